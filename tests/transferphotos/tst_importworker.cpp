/*
 * Drives one import worker on its own thread and checks what it reports and writes for each kind
 * of task. Each test builds its files in a temporary folder with the fixture helpers and passes
 * one task at a time to run(). run() waits until the worker is idle, assigns the task and waits
 * for a single photoImported report, which WorkerRelay brings back to the test's thread. It then
 * checks the echoed task fields and returns the success flag and message. init() makes and starts
 * a fresh worker and relay for every test, and cleanup() deletes both.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "tests/support/hostiletree.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/sourcechange.h"
#include "tests/support/tinyvolume.h"
#include "tests/support/treefixture.h"
#include "imaging/tfimageprocessing.h"
#include "transferphotos/jobs/tfimportworker.h"
#include "imaging/tfphotojob.h"

namespace {

// Holds what one photoImported report carried. The defaults (failure, empty message) are what
// run() returns when no report arrives.
struct Report
{
    bool success = false;
    QString message;
};

// The result of open is not checked, so a missing or unreadable file reads as an empty array.
// Comparing that against real content then fails.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The ids are fixed (task 7, photo 3 of 4) so that run() can check the worker echoes them.
// sizeFolder is always the order folder joined with the tag, with no check, so a tag like "../x"
// yields a folder outside the order.
ImportTask makeTask(const QString &source, const QString &orderFolder, const QString &tag, const QString &ratio)
{
    // The manager has made the order's folder before its files reach a
    // worker: a worker makes the size folders in it, never the order's own.
    QDir().mkpath(orderFolder);
    ImportTask task;
    // The name comes from the source path. Tests that need an odd name, such as "..", overwrite it
    // after the call.
    task.photo.img_name = QFileInfo(source).fileName();
    task.photo.url = source;
    task.photo.sizeTag = tag;
    task.photo.ratio = ratio;
    task.orderFolder = orderFolder;
    task.sizeFolder = orderFolder + QLatin1Char('/') + tag;
    task.taskId = 7;
    task.photoIndex = 3;
    task.totalCount = 4;
    return task;
}


} // namespace

// Re-emits the worker's reports on the test's thread: QSignalSpy records in
// the emitting thread, which would race with the test reading it.
class WorkerRelay : public QObject
{
    Q_OBJECT

public:
    // Queued connections post each emission to the relay's thread, the test thread where init()
    // created it. The re-emitted signal therefore reaches the spies only while a QTRY or wait loop
    // spins that thread's event loop.
    explicit WorkerRelay(tfimportworker *worker)
    {
        connect(worker, &tfimportworker::photoImported, this, &WorkerRelay::photoImported, Qt::QueuedConnection);
        connect(worker, &tfimportworker::workerFinished, this, &WorkerRelay::workerFinished, Qt::QueuedConnection);
    }

signals:
    // The argument order matches the worker's signal. run() reads taskId, name, photoIndex,
    // success and message at positions 0 to 4.
    void photoImported(int taskId, QString name, int photoIndex, bool success, QString message);
    void workerFinished(int index);
};

class TestImportWorker : public QObject
{
    Q_OBJECT

private:
    // Both are created in init() and deleted in cleanup(), so no state carries from one test
    // function to the next.
    tfimportworker *worker = nullptr;
    WorkerRelay *relay = nullptr;

    // Runs a single task to its report. The spy is attached before assignTask, so a report cannot
    // arrive before anyone is listening.
    Report run(const ImportTask &task)
    {
        QSignalSpy spy(relay, &WorkerRelay::photoImported);
        // The QTRY/QCOMPARE macros return from the function they sit in when they fail. Wrapping
        // them in a void lambda lets them record the failure while run() itself goes on and still
        // returns a Report.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(worker->isIdle(), 10000); }();
        worker->assignTask(task);
        Report report;
        // Waits up to 30 seconds for exactly one report. A second report within that time also
        // fails the count.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000); }();
        // With no single report there is nothing to read. The default failed Report makes the
        // caller's own checks fail too.
        if (spy.count() != 1)
            return report;
        const QList<QVariant> args = spy.takeFirst();
        // The report must belong to this task: same task id, file name and photo index as
        // assigned.
        [&] {
            QCOMPARE(args.at(0).toInt(), task.taskId);
            QCOMPARE(args.at(1).toString(), task.photo.img_name);
            QCOMPARE(args.at(2).toInt(), task.photoIndex);
        }();
        report.success = args.at(3).toBool();
        report.message = args.at(4).toString();
        // Waits for idle again, so the next run() or cleanup() never meets a worker still busy
        // with this task.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(worker->isIdle(), 10000); }();
        return report;
    }

    void flippingFolders(const HostileTree &tree, const QString &order, const QString &source);

private slots:
    // Stats are reset before each test so counts from earlier tests do not carry over. The worker
    // is built with index 0, which stopWhileWaiting expects back in workerFinished.
    void init()
    {
        TfPhotoJob::resetStats();
        worker = new tfimportworker(0, nullptr);
        relay = new WorkerRelay(worker);
        worker->start();
    }
    // The worker goes first, so nothing can be queued to the relay after the relay is deleted.
    void cleanup()
    {
        delete worker;
        worker = nullptr;
        delete relay;
        relay = nullptr;
    }

    // Every orientation gives upright copies in all four folders, also with
    // an XMP block before the EXIF one and with a LONG value.
    void orientationEndToEnd_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("xmpFirst");
        QTest::addColumn<bool>("asLong");
        // Codes 1 to 8 each get a plain row, and three extra rows mix an XMP block ahead of EXIF
        // with the orientation stored as LONG.
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("code %d", o) << o << false << false;
        QTest::newRow("code 6 after XMP") << 6 << true << false;
        QTest::newRow("code 8 as LONG") << 8 << false << true;
        QTest::newRow("code 5 after XMP as LONG") << 5 << true << true;
    }
    // The source lives in "picked", beside the order folder and not inside it, because sources
    // picked from inside the order are refused.
    void orientationEndToEnd()
    {
        QFETCH(int, orientation);
        QFETCH(bool, xmpFirst);
        QFETCH(bool, asLong);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("picked/IMG_1.jpg"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("picked")));
        JpegFixture::Options o;
        o.xmpFirst = xmpFirst;
        o.orientationAsLong = asLong;
        // Writes a 60×40 picture whose upright view has four distinct quadrants, stored so that
        // the given orientation tag is needed to show it upright.
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, orientation, o));
        const QString order = dir.filePath(QStringLiteral("order"));

        // A ratio is the long side of the copy, and the short side scales with it: 190 gives
        // 190×(40·190/60)=190×126.67, checked as 126 within the one-pixel tolerance. 1920 shows
        // that reduced copies may also be enlarged, and "all" keeps the source's 60×40.
        const struct
        {
            QString tag;
            QString ratio;
            QSize size;
        } copies[] = {
            {QStringLiteral("all"), QString(), QSize(60, 40)},
            {QStringLiteral("90"), QStringLiteral("90"), QSize(90, 60)},
            {QStringLiteral("190"), QStringLiteral("190"), QSize(190, 126)},
            {QStringLiteral("1920"), QStringLiteral("1920"), QSize(1920, 1280)},
        };
        // All four copies go to the same order folder, one task each, in the order listed.
        for (const auto &copy : copies) {
            const Report r = run(makeTask(source, order, copy.tag, copy.ratio));
            QVERIFY2(r.success, qPrintable(r.message));
            const QString out = order + QLatin1Char('/') + copy.tag + QStringLiteral("/IMG_1.jpg");
            QImageReader reader(out);
            reader.setAutoTransform(false); // what any viewer shows, EXIF or not
            const QImage image = reader.read();
            // One pixel of slack absorbs the rounding of the scaled short side.
            QVERIFY2(qAbs(image.width() - copy.size.width()) <= 1, qPrintable(copy.tag));
            QVERIFY2(qAbs(image.height() - copy.size.height()) <= 1, qPrintable(copy.tag));
            // The pixels themselves must show the quadrants in their upright order, whatever tag
            // the copy carries.
            QCOMPARE(JpegFixture::quadrantLayout(image), QList<int>({0, 1, 2, 3}));
        }
        // An already upright photo needs no turning, so its full-size copy must match the source
        // byte for byte.
        if (orientation == 1)
            QCOMPARE(fileBytes(order + QStringLiteral("/all/IMG_1.jpg")), fileBytes(source));
    }

    // The source does not exist. Success here shows an entry already marked Uploaded is reported
    // done without the source being read, and with an empty message.
    void alreadyDoneEntryIsReportedWithoutCopy()
    {
        QTemporaryDir dir;
        ImportTask task = makeTask(dir.filePath(QStringLiteral("missing.jpg")), dir.filePath(QStringLiteral("o")),
                                   QStringLiteral("all"), QString());
        task.photo.importFlag = static_cast<int>(PhotoStatus::Uploaded);
        const Report r = run(task);
        QVERIFY(r.success);
        QVERIFY(r.message.isEmpty());
        // Nothing made in the order's folder, not even its size folder.
        QVERIFY(QDir(dir.filePath(QStringLiteral("o"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // Each row gives the tag, ratio and picked name, and the exact failure message expected.
    void failures_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing source") << "all" << "" << "nothere.jpg" << QStringLiteral("原图拷贝失败：源文件不存在");
        // A ratio that is not a number shows up as target size 0 in the message, and it fails.
        QTest::newRow("ratio not a number") << "90" << "abc" << "p.jpg" << QStringLiteral("图片压缩失败 (目标尺寸: 0)");
        // 20001 is refused as a target size, and its message quotes the number as given.
        QTest::newRow("ratio too large") << "1920" << "20001" << "p.jpg"
                                         << QStringLiteral("图片压缩失败 (目标尺寸: 20001)");
        QTest::newRow("negative ratio") << "90" << "-5" << "p.jpg" << QStringLiteral("图片压缩失败 (目标尺寸: -5)");
        QTest::newRow("name climbing out") << "all" << "" << ".." << QStringLiteral("原图拷贝失败");
        // Here the size folder becomes order/../x, which is the test folder's "x". failures()
        // checks that it was never created.
        QTest::newRow("tag climbing out") << "../x" << "90" << "p.jpg" << QStringLiteral("图片压缩失败 (目标尺寸: 90)");
        QTest::newRow("missing video") << QStringLiteral("试拍视频") << "" << "v.mp4"
                                       << QStringLiteral("试拍视频拷贝失败：源文件不存在");
    }
    // Only p.jpg is written, with orientation 6. Rows naming "nothere.jpg" or "v.mp4" therefore
    // point at files that do not exist.
    void failures()
    {
        QFETCH(QString, tag);
        QFETCH(QString, ratio);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(JpegFixture::writeUprightQuadrants(dir.filePath(QStringLiteral("p.jpg")), 60, 40, 6));
        ImportTask task = makeTask(dir.filePath(name), dir.filePath(QStringLiteral("order")), tag, ratio);
        // Sets the name as given, so the ".." row keeps its climbing name on the task.
        task.photo.img_name = name;
        const Report r = run(task);
        QVERIFY(!r.success);
        QCOMPARE(r.message, message);
        // No row, including the climbing tag, may create anything at the test folder's "x".
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    }

    // The folder a copy must stay in is the order's, as the task carries
    // it, never taken back from the size folder: a task without one, or
    // whose size folder lies elsewhere, writes nothing; a photo picked from
    // anywhere in the order's folder is refused.
    void orderFolderComesFromTheTask_data()
    {
        // "@" stands for the test's folder.
        for (const char *column : {"orderFolder", "sizeFolder", "source", "message"})
            QTest::addColumn<QString>(column);
        const QString failed = QStringLiteral("原图拷贝失败");
        // The one good row: a size folder inside the order folder. Its empty message marks
        // success.
        QTest::newRow("size folder in the order folder") << "@/o" << "@/o/all" << "@/p.jpg" << "";
        QTest::newRow("no order folder") << "" << "@/o/all" << "@/p.jpg" << failed;
        QTest::newRow("relative order folder") << "o" << "@/o/all" << "@/p.jpg" << failed;
        QTest::newRow("order folder climbing out") << "@/o/../o" << "@/o/all" << "@/p.jpg" << failed;
        // A trailing "*" means only the message's start is compared. The rest, which names the
        // folder, is not fixed.
        QTest::newRow("size folder elsewhere") << "@/o" << "@/elsewhere/all" << "@/p.jpg" << failed + "：*";
        // The source lies inside the order folder, beside a size folder nested in "sub", and the
        // message must name the source's path.
        QTest::newRow("picked beside the size folders") << "@/o" << "@/o/sub/all" << "@/o/p.jpg"
                                                        << failed + "：源文件位于本订单的导片目录中: @/o/p.jpg";
    }
    void orderFolderComesFromTheTask()
    {
        QFETCH(QString, orderFolder);
        QFETCH(QString, sizeFolder);
        QFETCH(QString, source);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Swaps "@" for the temporary folder in every column, message included, so paths in the
        // expected text match.
        for (QString *path : {&orderFolder, &sizeFolder, &source, &message})
            path->replace(QLatin1Char('@'), dir.path());
        // Both folders are there: only the task says which is the order's.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("o"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
        // In the last row the source is written inside "o". That works because "o" was created
        // just above.
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, 1));
        // makeTask creates "o" with a valid layout. Both folder fields are then replaced with the
        // row's values, which are what the worker sees.
        ImportTask task = makeTask(source, dir.filePath(QStringLiteral("o")), QStringLiteral("all"), QString());
        task.orderFolder = orderFolder;
        task.sizeFolder = sizeFolder;
        const Report r = run(task);
        const QString target = sizeFolder + QStringLiteral("/p.jpg");
        if (message.isEmpty()) {
            QVERIFY2(r.success, qPrintable(r.message));
            // Orientation 1 means no turning, so a successful full-size copy equals the source.
            QCOMPARE(fileBytes(target), fileBytes(source));
            return;
        }
        QVERIFY(!r.success);
        // The prefix rule for rows ending in "*".
        if (message.endsWith(QLatin1Char('*')))
            QVERIFY2(r.message.startsWith(message.chopped(1)), qPrintable(r.message));
        else
            QCOMPARE(r.message, message);
        QVERIFY(!QFileInfo::exists(target));
    }

    // A plain file called "order" stands where the order folder would be, so the size folder
    // beneath it cannot be created. The message must name that folder.
    void targetFolderCannotBeMade()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, 1));
        // A file where the order folder should be.
        QFile blocker(dir.filePath(QStringLiteral("order")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Report r = run(makeTask(source, dir.filePath(QStringLiteral("order")), QStringLiteral("90"), "90"));
        QVERIFY(!r.success);
        QVERIFY2(r.message.contains(QStringLiteral("无法创建目标目录: ") + dir.filePath(QStringLiteral("order/90"))),
                 qPrintable(r.message));
    }

    // The tag is a video tag, so the file is copied as is. 100000 'v' bytes are enough, since no
    // decoding takes place.
    void videoCopyReplacesAndFails()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("clip.mp4"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'v'));
        f.close();
        const QString order = dir.filePath(QStringLiteral("order"));
        const QString tag = QStringLiteral("精修视频");
        QVERIFY(QDir().mkpath(order + QLatin1Char('/') + tag));
        const QString target = order + QLatin1Char('/') + tag + QStringLiteral("/clip.mp4");
        // An older regular file at the target must be replaced with the new copy.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Report r = run(makeTask(source, order, tag, QString()));
        QVERIFY(r.success);
        QCOMPARE(fileBytes(target), fileBytes(source));

        // An old target that cannot be replaced is a failure, not a success.
        QVERIFY(QFile::remove(target));
        // The target is now a folder with content. The worker must report it as not a regular
        // file, leave it untouched and fail.
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        r = run(makeTask(source, order, tag, QString()));
        QVERIFY(!r.success);
        QCOMPARE(r.message, QStringLiteral("精修视频拷贝失败：目标已存在且不是普通文件，未覆盖: ") + target);
        QVERIFY(QFileInfo(target).isDir());

        // Picked from the order's own video folder: refused, left as it is.
        QVERIFY(QDir(target).removeRecursively());
        QVERIFY(QFile::copy(source, target));
        r = run(makeTask(target, order, tag, QString()));
        QVERIFY(!r.success);
        QCOMPARE(r.message, QStringLiteral("精修视频拷贝失败：源文件位于本订单的导片目录中: ") + target);
        QCOMPARE(fileBytes(target), fileBytes(source));
    }

    // A photo cut short, or one whose picture needs turning but that the
    // decoder refuses, fails in all four copies and writes none of them.
    void brokenPhotosFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("reducedFail");
        JpegFixture::Options turned;
        turned.orientation = 6;
        // Each pixel is set from a mix of x and y, so the picture is not uniform.
        QImage noise(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, 0xff000000u | quint32((x * 7919) ^ (y * 104729) ^ (x * y)));
        const QByteArray jpegTurned = JpegFixture::encode(noise, turned);
        const QByteArray jpegPlain = JpegFixture::encode(noise, JpegFixture::Options());
        // Two thirds of each encoding is kept, cutting it short. Both the turned and the upright
        // variants expect the incomplete-file reason, also in reduced copies.
        QTest::newRow("cut short, turned") << jpegTurned.left(jpegTurned.size() * 2 / 3)
                                           << QStringLiteral("图片文件不完整") << true;
        QTest::newRow("cut short, upright") << jpegPlain.left(jpegPlain.size() * 2 / 3)
                                            << QStringLiteral("图片文件不完整") << true;
        QByteArray lossless = jpegTurned;
        // Rewrites the first baseline start-of-frame marker (0xFFC0) into the lossless one
        // (0xFFC3), which the decoder refuses. reducedFail is false, so for this row the reduced
        // copies' messages are not compared; they must still fail and write nothing.
        lossless[lossless.indexOf(QByteArray("\xff\xc0", 2)) + 1] = char(0xc3);
        QTest::newRow("turned, decoder refuses") << lossless << QStringLiteral("无法按方向旋转图片") << false;
    }
    void brokenPhotosFail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(bool, reducedFail);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("broken.jpg"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The full byte count must be written, or the row would test something other than what it
        // names.
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        f.close();
        const QString order = dir.filePath(QStringLiteral("order"));
        Report r = run(makeTask(source, order, QStringLiteral("all"), QString()));
        QVERIFY(!r.success);
        // The full-size copy fails first, with the row's reason after the copy prefix.
        QCOMPARE(r.message, QStringLiteral("原图拷贝失败：") + reason);
        QVERIFY(!QFileInfo::exists(order + QStringLiteral("/all/broken.jpg")));
        // Reduced copies at 90 and 1920 must also fail and leave no file.
        for (const QString &size : {QStringLiteral("90"), QStringLiteral("1920")}) {
            r = run(makeTask(source, order, size, size));
            QVERIFY(!r.success);
            if (reducedFail)
                QCOMPARE(r.message, QStringLiteral("图片压缩失败 (目标尺寸: %1)：%2").arg(size, reason));
            QVERIFY(!QFileInfo::exists(order + QLatin1Char('/') + size + QStringLiteral("/broken.jpg")));
        }
    }

    // Every copy onto a full disk says so, and nothing half-written stays.
    // A picked photo or video cut short, saved over or failing to read
    // while it is copied fails with its cause, and the older copy stays.
    // Five megabytes after the photo's end: its copy reads it in more than
    // one go, and the engine reads it in two parts, the second from 128 KiB.
    void sourceChangesWhileCopied_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<SourceChange::Kind>("kind");
        QTest::addColumn<QString>("message");
        const QString all = QStringLiteral("原图拷贝失败：");
        const QString changed = QStringLiteral("拷贝时原文件已改变");
        using K = SourceChange::Kind;
        QTest::newRow("full size, upright, cut short") << "all" << 1 << K::Truncate << all + changed;
        QTest::newRow("full size, upright, written over") << "all" << 1 << K::Rewrite << all + changed;
        QTest::newRow("full size, turned, cut short") << "all" << 6 << K::Truncate << all + changed;
        QTest::newRow("full size, turned, written over") << "all" << 6 << K::Rewrite << all + changed;
        QTest::newRow("full size, turned, read fails") << "all" << 6 << K::FailRead
                                                       << all + QStringLiteral("源文件读取失败");
        QTest::newRow("video, cut short") << QStringLiteral("试拍视频") << 1 << K::Truncate
                                          << QStringLiteral("试拍视频拷贝失败：") + changed;
        QTest::newRow("video, written over") << QStringLiteral("试拍视频") << 1 << K::Rewrite
                                             << QStringLiteral("试拍视频拷贝失败：") + changed;
    }
    void sourceChangesWhileCopied()
    {
        QFETCH(QString, tag);
        QFETCH(int, orientation);
        QFETCH(SourceChange::Kind, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("picked")));
        const QString source = dir.filePath(QStringLiteral("picked/IMG_5.jpg"));
        // 64×48 upright quadrants with the row's orientation, before the padding is appended.
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 64, 48, orientation));
        {
            QFile f(source);
            // Adds 5 MiB past the JPEG's end, so reading the file takes more than one pass as the
            // comment above describes.
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(QByteArray(5 * 1024 * 1024, 'v')), qint64(5 * 1024 * 1024));
        }
        const QString order = dir.filePath(QStringLiteral("order"));
        const QString target = order + QLatin1Char('/') + tag + QStringLiteral("/IMG_5.jpg");
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        {
            // An older copy is already at the target. A failed copy must leave it exactly as it
            // is.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the older copy");
        }
        Report r;
        {
            // The change is set at the 128 KiB offset and lives only for this block. It is
            // destroyed before the results are checked.
            SourceChange change(source, 128 * 1024, kind);
            r = run(makeTask(source, order, tag, QString()));
            // Proves the change took place during the run, so the failure is due to it.
            QVERIFY(change.happened());
        }
        QVERIFY(!r.success);
        QCOMPARE(r.message, message);
        // The older copy survives byte for byte.
        QCOMPARE(fileBytes(target), QByteArray("the older copy"));
        // The folder holds only the target name, hidden files included, so no temporary file is
        // left behind.
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("IMG_5.jpg")});
    }

    void fullDiskSaysSo_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QSize>("size");
        // Rows differ by tag and orientation, and one uses 641×481 instead of 640×480. The row
        // names take the odd size as the case rotated by re-encoding.
        const QSize even(640, 480);
        QTest::newRow("full size, upright") << "all" << 1 << QStringLiteral("原图拷贝失败：磁盘空间不足") << even;
        QTest::newRow("full size, turned losslessly") << "all" << 6 << QStringLiteral("原图拷贝失败：磁盘空间不足") << even;
        QTest::newRow("full size, turned by re-encoding")
            << "all" << 6 << QStringLiteral("原图拷贝失败：磁盘空间不足") << QSize(641, 481);
        // Only the 1920 row is a reduced copy. Its message carries the target size before the
        // cause.
        QTest::newRow("reduced") << "1920" << 6 << QStringLiteral("图片压缩失败 (目标尺寸: 1920)：磁盘空间不足") << even;
        QTest::newRow("video") << QStringLiteral("试拍视频") << 1 << QStringLiteral("试拍视频拷贝失败：磁盘空间不足")
                               << even;
    }
    void fullDiskSaysSo()
    {
        QFETCH(QString, tag);
        QFETCH(int, orientation);
        QFETCH(QString, message);
        QFETCH(QSize, size);
        // A 128 KiB volume. The test is skipped, not failed, where one cannot be made.
        TinyVolume volume(128 * 1024);
        if (!volume.isValid())
            QSKIP(TinyVolume::unavailableReason());
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("IMG_9.jpg"));
        const QImage noise = JpegFixture::noise(size.width(), size.height(), 99);
        JpegFixture::Options o;
        o.orientation = orientation;
        QVERIFY(JpegFixture::write(source, noise, o));
        // The source must be larger than the whole volume, so no copy of it can fit.
        QVERIFY(QFileInfo(source).size() > 128 * 1024);
        const QString order = volume.filePath(QStringLiteral("order"));
        // Only the 1920 tag gets a ratio. The other tags copy at full size or as video.
        const Report r = run(makeTask(source, order, tag, tag == QLatin1String("1920") ? tag : QString()));
        QVERIFY(!r.success);
        QCOMPARE(r.message, message);
        // Nothing may stay in the size folder after the failure, hidden files included.
        QCOMPARE(QDir(order + QLatin1Char('/') + tag).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A link inside the order folder never takes a copy out of it: the
    // copy fails, naming the path, and nothing outside changes.
    void linksNeverRedirectWrites_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("linkAt");
        QTest::addColumn<QString>("linkTo");
        QTest::addColumn<QString>("reason");
        const QString file = QStringLiteral("目标文件是链接，拒绝写入: ");
        const QString away = QStringLiteral("目标目录是链接，拒绝写入: ");
        // Each row names where a link sits under the order folder and where it points, relative to
        // the test folder. "new.jpg" and "made" do not exist, which makes those links dangling.
        QTest::newRow("full-size copy is a link to a file") << "all" << "all/p.jpg" << "outside/keep.jpg" << file;
        QTest::newRow("full-size copy is a link to nothing") << "all" << "all/p.jpg" << "outside/new.jpg" << file;
        QTest::newRow("size folder is a link to a folder") << "1920" << "1920" << "outside" << away;
        QTest::newRow("size folder is a link to nothing") << "90" << "90" << "outside/made" << away;
        QTest::newRow("reduced copy is a link inside the order") << "190" << "190/p.jpg" << "order/all/p.jpg" << file;
    }
    void linksNeverRedirectWrites()
    {
        QFETCH(QString, tag);
        QFETCH(QString, linkAt);
        QFETCH(QString, linkTo);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("picked/p.jpg"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("picked")));
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, 6));
        const QString order = dir.filePath(QStringLiteral("order"));
        // Makes each size folder unless the link itself takes that place: linkAt has no slash and
        // starts with the folder's name. For "1920" both "190" and "1920" are skipped, since
        // "1920" also starts with "190".
        for (const char *sub : {"all", "90", "190", "1920"}) {
            if (!linkAt.startsWith(QString::fromUtf8(sub)) || linkAt.contains(QLatin1Char('/')))
                QVERIFY(QDir(order).mkpath(QString::fromUtf8(sub)));
        }
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("outside")));
        QFile keep(dir.filePath(QStringLiteral("outside/keep.jpg")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
        keep.close();
        QFile inOrder(order + QStringLiteral("/all/p.jpg"));
        if (!linkAt.startsWith(QLatin1String("all"))) {
            QVERIFY(inOrder.open(QIODevice::WriteOnly));
            inOrder.write("full");
            inOrder.close();
        }
        // Makes the link at order/linkAt pointing to the test folder's linkTo.
        QVERIFY(QFile::link(dir.filePath(linkTo), order + QLatin1Char('/') + linkAt));

        // "all" copies at full size with no ratio, and every other tag uses itself as the ratio.
        const Report r = run(makeTask(source, order, tag, tag == QLatin1String("all") ? QString() : tag));
        QVERIFY(!r.success);
        // The link met is named: the file, or the folder on its way.
        const QString named = order + QLatin1Char('/') + tag + (linkAt.contains(QLatin1Char('/')) ? QStringLiteral("/p.jpg") : QString());
        QVERIFY2(r.message.endsWith(reason + named), qPrintable(r.message));
        // The outside folder must hold only keep.jpg, so nothing was created through a dangling
        // link.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("outside"))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("keep.jpg")}));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("outside/keep.jpg"))), QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("outside/new.jpg"))));
        if (!linkAt.startsWith(QLatin1String("all")))
            QCOMPARE(fileBytes(order + QStringLiteral("/all/p.jpg")), QByteArray("full"));
    }

    // The hostile trees every job that writes meets: for each copy of a
    // turned photo, nothing outside the order's folder changes and no copy
    // is reported made.
    void hostileTrees_data() { HostileTree::addCases(); }
    // Each case plants one hostile layout under the order folder, then runs a full-size and a 90
    // copy of a turned photo. Both must fail, and tree.untouched() must confirm that nothing
    // outside changed.
    void hostileTrees()
    {
        QFETCH(int, hostile);
        const auto kind = HostileTree::Case(hostile);
        QTemporaryDir dir;
        const HostileTree tree(dir.path());
        // A volume is made only for the full-volume case. There the order folder moves onto it,
        // and if it cannot be made the test is skipped.
        std::unique_ptr<TinyVolume> volume;
        QString order = dir.filePath(QStringLiteral("order"));
        if (kind == HostileTree::FullVolume) {
            volume = std::make_unique<TinyVolume>(512 * 1024);
            if (!volume->isValid())
                QSKIP(TinyVolume::unavailableReason());
            order = volume->filePath(QStringLiteral("order"));
        }
        QString source = dir.filePath(QStringLiteral("picked/p.jpg"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("picked")));
        for (const char *sub : {"all", "90"})
            QVERIFY(QDir(order).mkpath(QString::fromUtf8(sub)));
        // The two copies the loop below makes, in the order of its tags.
        const QStringList targets{order + QStringLiteral("/all/p.jpg"), order + QStringLiteral("/90/p.jpg")};
        switch (kind) {
        case HostileTree::LinkAsTarget:
            QVERIFY(tree.linkToVictim(targets.at(0)));
            QVERIFY(tree.linkToVictim(targets.at(1)));
            break;
        case HostileTree::DanglingLink:
            QVERIFY(tree.linkToVictim(targets.at(0), true));
            QVERIFY(tree.linkToVictim(targets.at(1), true));
            break;
        case HostileTree::LinkedSubFolder:
            // Size folders are removed, then replaced by links to the outside folder.
            QVERIFY(QDir(order + QStringLiteral("/all")).removeRecursively());
            QVERIFY(QDir(order + QStringLiteral("/90")).removeRecursively());
            QVERIFY(tree.linkToOutside(order + QStringLiteral("/all")));
            QVERIFY(tree.linkToOutside(order + QStringLiteral("/90")));
            break;
        case HostileTree::OrderFolderIsLink:
            // The whole order folder is replaced by a link to the outside folder.
            QVERIFY(QDir(order).removeRecursively());
            QVERIFY(tree.linkToOutside(order));
            break;
        case HostileTree::BackslashName:
            // The picked name itself contains backslashes, which are not separators on this
            // platform.
            source = dir.filePath(QStringLiteral("picked/deep\\deeper\\p.jpg"));
            break;
        case HostileTree::FifoAsTarget:
        case HostileTree::SocketAsTarget:
        case HostileTree::DeviceAsTarget:
            for (const QString &target : targets) {
                QString why;
                // Plants a FIFO, socket or device node at both targets, or skips when the platform
                // or rights do not allow it.
                if (!HostileTree::plantSpecial(kind, target, &why))
                    QSKIP(qPrintable(why));
            }
            break;
        case HostileTree::FlippingFolder:
            QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, 6));
            // This case loops for a while instead of making one pass, and ends the test there.
            return flippingFolders(tree, order, source);
        case HostileTree::FullVolume:
            for (const QString &target : targets)
                QVERIFY(TreeFixture::write(target, "older copy"));
            break;
        }
        if (kind == HostileTree::FullVolume) {
            // Noise: no copy of it fits in the few kilobytes left.
            const QImage noise = JpegFixture::noise(600, 400, 5);
            JpegFixture::Options o;
            o.orientation = 6;
            QVERIFY(JpegFixture::write(source, noise, o));
            // Fills the volume after the source is written outside it, leaving only the few
            // kilobytes the comment above mentions.
            QVERIFY(volume->fill(1024));
        } else {
            QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, 6));
        }
        // Watches the special targets only. The check that released() stays false follows the
        // loop.
        FifoReleaser releaser(HostileTree::isSpecialTarget(kind) ? targets : QStringList());
        for (const QString &tag : {QStringLiteral("all"), QStringLiteral("90")}) {
            ImportTask task = makeTask(source, order, tag, tag == QLatin1String("all") ? QString() : tag);
            const Report r = run(task);
            QVERIFY2(!r.success, qPrintable(tag));
            QVERIFY(!r.message.isEmpty());
            // The full-volume case must fail on space, with that cause at the end of the message.
            if (kind == HostileTree::FullVolume)
                QVERIFY2(r.message.endsWith(QStringLiteral("：磁盘空间不足")), qPrintable(r.message));
            if (HostileTree::isSpecialTarget(kind))
                QVERIFY2(r.message.contains(QStringLiteral("不是普通文件")), qPrintable(r.message));
        }
        QVERIFY(!releaser.released());
        // The special files must still be where they were planted, not replaced by copies.
        if (HostileTree::isSpecialTarget(kind)) {
            for (const QString &target : targets)
                QVERIFY(HostileTree::isSpecialAt(target));
        }
        if (kind == HostileTree::FullVolume) {
            for (const QString &target : targets)
                QCOMPARE(TreeFixture::read(target), QByteArray("older copy"));
            // Only the two older copies stay under the order folder, listed in sorted order.
            QCOMPARE(TreeFixture::below(order), (QStringList{QStringLiteral("90/p.jpg"), QStringLiteral("all/p.jpg")}));
        }
        QString what;
        QVERIFY2(tree.untouched(&what), qPrintable(what));
    }

    // Sources that are no regular file: each copy fails at once, saying so,
    // and writes nothing; none blocks on a pipe.
    void specialSources_data() { HostileTree::addSourceCases(); }
    void specialSources()
    {
        // The row gives a HostileTree::Source kind as an int, converted below.
        QFETCH(int, source);
        QTemporaryDir dir;
        const QString order = dir.filePath(QStringLiteral("order"));
        const QString picked = dir.filePath(QStringLiteral("picked/p.jpg"));
        QString why;
        // Plants the kind of non-regular file at the picked path, or skips with the reason given.
        if (!HostileTree::plantSource(HostileTree::Source(source), picked, &why))
            QSKIP(qPrintable(why));
        FifoReleaser releaser({picked});
        // The full-size, 90 and video paths must each refuse the source. Only "90" gets a ratio.
        for (const QString &tag : {QStringLiteral("all"), QStringLiteral("90"), QStringLiteral("试拍视频")}) {
            const Report r = run(makeTask(picked, order, tag, tag == QLatin1String("90") ? tag : QString()));
            QVERIFY2(!r.success, qPrintable(tag));
            QVERIFY2(r.message.contains(QStringLiteral("不是普通文件")), qPrintable(r.message));
        }
        QVERIFY(!releaser.released());
        // Not a single file may appear under the order folder, whatever the source was.
        QCOMPARE(TreeFixture::below(order), QStringList());
    }

    // Files picked from the order's own folder are its copies: importing
    // one would put it in place of the full-size copy. Refused, naming it.
    void sourceInsideOrderIsRefused_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("tag");
        QTest::newRow("reduced copy as full size") << "order/90/p.jpg" << "all";
        QTest::newRow("full-size copy itself") << "order/all/p.jpg" << "all";
        QTest::newRow("full-size copy as reduced") << "order/all/p.jpg" << "190";
        QTest::newRow("through a link to the order") << "link/90/p.jpg" << "all";
        QTest::newRow("the order's originals folder") << QStringLiteral("order/原始档/p.jpg") << "1920";
    }
    void sourceInsideOrderIsRefused()
    {
        QFETCH(QString, picked);
        QFETCH(QString, tag);
        QTemporaryDir dir;
        const QString order = dir.filePath(QStringLiteral("order"));
        QVERIFY(JpegFixture::writeUprightQuadrants(dir.filePath(QStringLiteral("p.jpg")), 60, 40, 6));
        // Each folder, the originals folder among them, gets its own copy of the turned photo. The
        // copy is made with the unconfined rotate, which the worker's confinement does not limit.
        for (const char *sub : {"all", "90", "190", "1920", "原始档"}) {
            QVERIFY(QDir(order).mkpath(QString::fromUtf8(sub)));
            QVERIFY(TfImage::rotateCopyUnconfined(dir.filePath(QStringLiteral("p.jpg")),
                                                   order + QLatin1Char('/') + QString::fromUtf8(sub) + QStringLiteral("/p.jpg")));
        }
        // A link beside the order folder, so a source path can reach the order's files without
        // naming the order.
        QVERIFY(QFile::link(order, dir.filePath(QStringLiteral("link"))));
        // Snapshot of the four size copies, compared after the run to show none was replaced.
        QMap<QString, QByteArray> before;
        for (const char *sub : {"all", "90", "190", "1920"})
            before.insert(QString::fromUtf8(sub), fileBytes(order + QLatin1Char('/') + QString::fromUtf8(sub) + QStringLiteral("/p.jpg")));

        const QString source = dir.filePath(picked);
        const Report r = run(makeTask(source, order, tag, tag == QLatin1String("all") ? QString() : tag));
        QVERIFY(!r.success);
        // The message ends with the source path as passed, even when it went through the link.
        QVERIFY2(r.message.endsWith(QStringLiteral("：源文件位于本订单的导片目录中: ") + source), qPrintable(r.message));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(fileBytes(order + QLatin1Char('/') + it.key() + QStringLiteral("/p.jpg")), it.value());
    }

    void targetNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        // Full-size copies keep the name as it is, while a reduced copy of a name without a dot
        // gets a trailing dot: "abc" becomes "abc.". A name that already has dots, such as
        // "a.b.jpg", stays unchanged.
        QTest::newRow("full size keeps name") << "abc" << "all" << "abc";
        QTest::newRow("reduced gets trailing dot") << "abc" << "90" << "abc.";
        QTest::newRow("several dots kept") << "a.b.jpg" << "190" << "a.b.jpg";
        QTest::newRow("video") << "v.MP4" << QStringLiteral("试拍视频") << "v.MP4";
    }
    void targetNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        // Only the target path is computed, so "/src" and "/o" need not exist, even though
        // makeTask tries to create "/o".
        ImportTask task = makeTask(QStringLiteral("/src/") + name, QStringLiteral("/o"), tag, QString());
        QCOMPARE(worker->buildTargetPath(task), QStringLiteral("/o/") + tag + QLatin1Char('/') + expected);
    }

    // With no task assigned, stop() must still end the worker. It reports finishing with the index
    // given at construction (0), and its thread must exit.
    void stopWhileWaiting()
    {
        QSignalSpy finished(relay, &WorkerRelay::workerFinished);
        worker->stop();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QVERIFY(worker->wait(5000));
    }
};

// The loop runs for at least 1.5 s and until the two flippers together reach 40 flips, but never
// past 15 s. Each pass copies both tags, and results are ignored, since a run may or may not meet
// the link.
void TestImportWorker::flippingFolders(const HostileTree &tree, const QString &order, const QString &source)
{
    // The size folders flip to a link to the outside folder while the
    // copies are made again and again: whatever each run says, nothing
    // lands outside.
    int runs = 0;
    {
        // Each flipper swaps its size folder with a link to the outside folder for as long as it
        // lives, so both stop at the end of this block, before the checks.
        FolderFlipper all(order + QStringLiteral("/all"), tree.outside());
        FolderFlipper reduced(order + QStringLiteral("/90"), tree.outside());
        QElapsedTimer timer;
        timer.start();
        while ((timer.elapsed() < 1500 || all.flips() + reduced.flips() < 40) && timer.elapsed() < 15000) {
            for (const QString &tag : {QStringLiteral("all"), QStringLiteral("90")})
                run(makeTask(source, order, tag, tag == QLatin1String("all") ? QString() : tag));
            ++runs;
        }
        // Both folders must have flipped at least once, or the loop never exposed the worker to a
        // link.
        QVERIFY(all.flips() > 0 && reduced.flips() > 0);
    }
    qInfo("%d runs", runs);
    QString what;
    // After the flipping stops, the outside folder must be as it was, whatever each run reported.
    QVERIFY2(tree.untouched(&what), qPrintable(what));
}

TINYVOLUME_TEST_MAIN(TestImportWorker)
#include "tst_importworker.moc"
