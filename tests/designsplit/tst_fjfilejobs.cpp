/*
 * Tests the file jobs of FJDataThread from end to end. Most tests build files in a QTemporaryDir,
 * make a job from a mode, a category, a source, a name and a destination, and run it through a
 * JobReceiver. They then check the report's ok, mode, source, detail and message, and look at what
 * landed on disk. The helpers in the anonymous namespace wrap TreeFixture, build camera-like JPEGs
 * and set each job's orderRoot the way its builders do. A rule that recurs across the cases is
 * that a failing job leaves an older copy as it was, with no stray file beside it.
 */
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "base/fileops.h"
#include "designsplit/jobs/fjdatathread.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jobreceiver.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/sourcechange.h"
#include "tests/support/tinyvolume.h"
#include "tests/support/treefixture.h"
#include "imaging/tfimageprocessing.h"

namespace {

// Forwards to TreeFixture::read. The tests compare its result with the exact bytes they expect a
// file to hold.
QByteArray readAll(const QString &path)
{
    return TreeFixture::read(path);
}

// Forwards to TreeFixture::write, and the result is wrapped in QVERIFY so a failed setup stops
// before any job runs. The tests write into folders they never made, such as share/ in
// copyIntoFolder, so they count on the parents being made here.
bool writeFile(const QString &path, const QByteArray &data)
{
    return TreeFixture::write(path, data);
}

// Forwards to TreeFixture::below. Results are compared with paths relative to root, such as
// "原始档/a.CR2", so the order and form of that list must match the expected lists.
QStringList filesBelow(const QString &root)
{
    return TreeFixture::below(root);
}

// A file job writing inside the order folder orderRoot, as its builders
// make it: the order folder is there (the planner made it), the folders in
// it are the job's to make.
FJDataThread *fileJob(const QString &mode, const QString &category, const QString &source, const QString &name,
                      const QString &dest, const QString &orderRoot, QObject *owner)
{
    // The result is ignored. In copyIntoFolder's "blocked" row a file already sits at out, so
    // mkpath fails, and the job itself is left to report that it cannot make its folder.
    QDir().mkpath(orderRoot);
    // The owner goes to the constructor last. The tests pass the JobReceiver that collects the
    // report, or a plain QObject in ownerWithoutSlotStillEnds.
    auto *job = new FJDataThread(mode, category, source, name, dest, owner);
    // orderRoot is set after construction and before runOne, so every job built here knows its
    // order folder before it starts.
    job->orderRoot = orderRoot;
    return job;
}

// The two delivery modes used by several tests. With kDelivery a turned JPEG is written upright
// and an older copy at the target is replaced. With kRawDelivery a different file already at the
// target is kept, and the job reports a failure.
const QString kDelivery = QStringLiteral("下载照片交付-拷贝原片");
const QString kRawDelivery = QStringLiteral("下载照片交付-拷贝原始档");

// A camera's photo: a real scene stored sideways (orientation 6), the
// camera's make, model and capture date, and its sRGB colour profile.
JpegFixture::Options cameraOptions()
{
    JpegFixture::Options options;
    options.orientation = 6;
    // Sampling and quality are what cameraJpegDeliveredUpright's size bound is measured against.
    // Rows there override quality, and fullDisk raises it to 98.
    options.sampling = 422;
    options.quality = 92;
    options.cameraMake = QStringLiteral("Canon");
    options.cameraModel = QStringLiteral("EOS R6");
    // The EXIF colon form of the date. The delivered copy's tag is compared with this string
    // verbatim.
    options.dateTaken = QStringLiteral("2024:05:01 10:20:30");
    // The sRGB profile bytes are taken from QColorSpace. cameraJpegDeliveredUpright checks that
    // the copy still contains these exact bytes.
    options.iccProfile = QColorSpace(QColorSpace::SRgb).iccProfile();
    return options;
}

// A photo of orientation with five megabytes after its end (as a phone's
// appended video): large enough that its copy reads it in more than one
// go, and that the engine reads it in two parts.
QByteArray photoWithTrailer(const QString &path, int orientation)
{
    // Builds a 64 x 48 quadrant picture stored for the given orientation. Any failure returns an
    // empty array, which the caller checks with isEmpty.
    if (!JpegFixture::writeUprightQuadrants(path, 64, 48, orientation))
        return QByteArray();
    QFile file(path);
    // Appends 5 * 1024 * 1024 = 5,242,880 bytes of 't'. A short write counts as a failure just
    // like a failed open.
    if (!file.open(QIODevice::Append) || file.write(QByteArray(5 * 1024 * 1024, 't')) != 5 * 1024 * 1024)
        return QByteArray();
    file.close();
    // Returns the whole file, trailer included, so the caller sees the photo as the job will read
    // it.
    return readAll(path);
}

// Past the photo's header (which the delivery job reads first, to know how
// to copy it) and at the engine's second read of the file.
constexpr qint64 kPastTheHeader = 128 * 1024;

} // namespace

class TestFJFileJobs : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs each X_data slot with X and runs X once for each row the data function adds.
    void copyIntoFolder_data();
    void copyIntoFolder();
    void unknownModeSendsNoReport_data();
    void unknownModeSendsNoReport();
    void ownerWithoutSlotStillEnds();
    void secondRawDelivery_data();
    void secondRawDelivery();
    void exifCopyTurnsUpright_data();
    void exifCopyTurnsUpright();
    void exifCopyOfUprightIsByteCopy();
    void cameraJpegDeliveredUpright_data();
    void cameraJpegDeliveredUpright();
    void printJpegDeliveredUpright_data();
    void printJpegDeliveredUpright();
    void cutShortJpegFails_data();
    void cutShortJpegFails();
    void exifCopyThatCannotBeWrittenFails();
    void fullDisk_data();
    void fullDisk();
    void exifCopyMissingSource();
    void sourceChangesWhileCopied_data();
    void sourceChangesWhileCopied();
    void turnedPhotoWhoseHeaderCannotBeRead_data();
    void turnedPhotoWhoseHeaderCannotBeRead();
    void dataUrlImage_data();
    void dataUrlImage();
    void dataUrlPortraitInItsColours_data();
    void dataUrlPortraitInItsColours();
    void category_data();
    void category();
    void categoryRewritesEscapedSource();
    void categorySecondRun_data();
    void categorySecondRun();

private:
    // Builds the photo tree of the photo-transfer layout under root.
    void makeTree(const QString &root);
};

// Every file in the tree holds its own relative path as its bytes. That lets category() tell which
// source a copy came from, because its content ends with the file's name.
void TestFJFileJobs::makeTree(const QString &root)
{
    // Folder x has a photo, its thumbnail under 90 and raw files under several names. These
    // include b.nef and b.c.raw, for cutting b.c.jpg's name at its first or its last dot. Folder y
    // has no raw folder, and all/z places a folder called all above the photo's own all.
    const QStringList files = {
        QStringLiteral("x/all/a.jpg"),       QStringLiteral("x/90/a.jpg"),     QStringLiteral("x/原始档/a.CR2"),
        QStringLiteral("x/all/b.c.jpg"),     QStringLiteral("x/原始档/b.nef"), QStringLiteral("x/原始档/b.c.raw"),
        QStringLiteral("y/all/n.jpg"),       QStringLiteral("y/90/n.jpg"),     QStringLiteral("all/z/all/t.jpg"),
        QStringLiteral("all/z/90/t.jpg"),
    };
    for (const QString &f : files)
        QVERIFY(writeFile(root + QLatin1Char('/') + f, f.toUtf8()));
}

void TestFJFileJobs::copyIntoFolder_data()
{
    // setup chooses what waits at the destination before the run. Empty means nothing, "target" a
    // different file, "same" identical bytes, and "blocked" a file where the out folder must go.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("message");

    // The detail p42 echoes the photoId set in copyIntoFolder. Successful rows expect it back, and
    // failing rows expect an empty detail.
    QTest::newRow("raw download into new folder") << QStringLiteral("下载原始档") << QString() << QStringLiteral("a.jpg")
                                                  << true << QStringLiteral("p42") << QString();
    QTest::newRow("retouched download") << QStringLiteral("下载精修片") << QString() << QStringLiteral("a.jpg") << true
                                        << QStringLiteral("p42") << QString();
    QTest::newRow("target exists") << QStringLiteral("下载精修片") << QStringLiteral("target") << QStringLiteral("a.jpg")
                                   << false << QString() << QStringLiteral("a.jpg 拷贝失败：已存在且内容不同，未覆盖");
    // Downloaded before (a second run, or one cut short): done, and
    // reported as downloaded.
    QTest::newRow("same file there") << QStringLiteral("下载原始档") << QStringLiteral("same") << QStringLiteral("a.jpg")
                                     << true << QStringLiteral("p42") << QString();
    // The message holds a <dest> placeholder, which copyIntoFolder swaps for the real destination
    // path before comparing.
    QTest::newRow("folder cannot be made") << QStringLiteral("下载原始档") << QStringLiteral("blocked")
                                           << QStringLiteral("a.jpg") << false << QString()
                                           << QStringLiteral("<dest> 路径创建失败/连接不上服务端");
    // Names holding .. or a backslash are refused as a whole, so no file is written anywhere for
    // them.
    QTest::newRow("name climbs out") << QStringLiteral("下载原始档") << QString() << QStringLiteral("../a.jpg") << false
                                     << QString() << QStringLiteral("../a.jpg 文件名非法");
    QTest::newRow("name with separator") << QStringLiteral("下载原始档") << QString() << QStringLiteral("sub\\a.jpg")
                                         << false << QString() << QStringLiteral("sub\\a.jpg 文件名非法");
}

void TestFJFileJobs::copyIntoFolder()
{
    QFETCH(QString, mode);
    QFETCH(QString, setup);
    QFETCH(QString, fileName);
    QFETCH(bool, ok);
    QFETCH(QString, detail);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("share/a.jpg"));
    QVERIFY(writeFile(source, "photo"));
    // For these download modes dest is a folder, and the job copies the file into it under
    // fileName.
    const QString dest = dir.filePath(QStringLiteral("out/原始档"));
    if (setup == QLatin1String("target"))
        QVERIFY(writeFile(dest + QStringLiteral("/a.jpg"), "older"));
    if (setup == QLatin1String("same"))
        QVERIFY(writeFile(dest + QStringLiteral("/a.jpg"), "photo"));
    if (setup == QLatin1String("blocked"))
        QVERIFY(writeFile(dir.filePath(QStringLiteral("out")), "a file where the folder goes"));

    JobReceiver receiver;
    // The order root is out/. In the blocked row this is a file, so fileJob's mkpath fails and
    // only the job's own folder step reports it.
    auto *job = fileJob(mode, QStringLiteral("jpg"), source, fileName, dest, dir.filePath(QStringLiteral("out/")), &receiver);
    job->photoId = QStringLiteral("p42");
    const JobReport report = receiver.runOne(job);
    QCOMPARE(report.ok, ok);
    QCOMPARE(report.mode, mode);
    QCOMPARE(report.source, source);
    QCOMPARE(report.detail, detail);
    // The message is copied into a QString first because replace changes its object in place.
    QCOMPARE(report.message, QString(message).replace(QStringLiteral("<dest>"), dest));

    if (ok)
        QCOMPARE(readAll(dest + QStringLiteral("/a.jpg")), QByteArray("photo"));
    if (setup == QLatin1String("target"))
        QCOMPARE(readAll(dest + QStringLiteral("/a.jpg")), QByteArray("older"));
    // Nothing lands outside the destination folder.
    QCOMPARE(filesBelow(dir.path()).filter(QStringLiteral("a.jpg")).size(), ok || setup == QLatin1String("target") ? 2 : 1);
}

void TestFJFileJobs::unknownModeSendsNoReport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("category");
    // The mode must match exactly. A trailing blank is not trimmed, so this row counts as an
    // unknown mode.
    QTest::newRow("trailing blank") << QStringLiteral("下载精修片 ") << QString();
    QTest::newRow("other text") << QStringLiteral("copy") << QString();
    QTest::newRow("empty") << QString() << QString();
    // The mode itself is known here, but the category is not one the copy mode takes, so the job
    // is still expected to stay silent.
    QTest::newRow("category outside the six") << QStringLiteral("拷贝照片") << QStringLiteral("精修");
}

void TestFJFileJobs::unknownModeSendsNoReport()
{
    QFETCH(QString, mode);
    QFETCH(QString, category);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("x/all/a.jpg"));
    QVERIFY(writeFile(source, "photo"));
    JobReceiver receiver;
    // The job is built directly, without fileJob, so neither orderRoot nor the out folder is made
    // beforehand. The check below can then see that the job never created out.
    const QList<JobReport> reports = receiver.run(
        {new FJDataThread(mode, category, source, QStringLiteral("a.jpg"), dir.filePath(QStringLiteral("out/")), &receiver)});
    // run returns every report the jobs sent. An empty list means this job sent none at all.
    QVERIFY(reports.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
}

void TestFJFileJobs::ownerWithoutSlotStillEnds()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(source, "photo"));
    // A plain QObject as owner has no method for the job's report to call. The call then draws
    // Qt's "No such method" warning, which ignoreMessage expects so that the test does not fail on
    // it.
    QObject plain;
    JobReceiver receiver;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));
    // The destination "out" has no trailing slash, and the order root is the temporary folder
    // itself.
    receiver.run({fileJob(QStringLiteral("下载原始档"), QString(), source, QStringLiteral("a.jpg"),
                          dir.filePath(QStringLiteral("out")), dir.path(), &plain)});
    // The copy is made even though nobody received the report.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("out/a.jpg"))), QByteArray("photo"));
}

void TestFJFileJobs::secondRawDelivery_data()
{
    QTest::addColumn<QByteArray>("there");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("the same bytes: done") << QByteArray("raw") << true << QString();
    QTest::newRow("another file: kept and said")
        << QByteArray("worked on by the studio") << false << QStringLiteral("a.CR2 拷贝失败：已存在且内容不同，未覆盖");
}

void TestFJFileJobs::secondRawDelivery()
{
    // The same delivery run twice into the same folder: the raw file of the
    // first run is found there, or one the studio put in its place.
    QFETCH(QByteArray, there);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("share/原始档/a.CR2"));
    QVERIFY(writeFile(source, "raw"));
    const QString order = dir.filePath(QStringLiteral("out/"));
    const QString target = order + QStringLiteral("原始档/a.CR2");
    // The folder is made beforehand. For delivery modes the destination is the full target file
    // path, not a folder.
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    // Builds a new job for each run, identical each time, so the second run is a true repeat of
    // the first.
    const auto job = [&](JobReceiver *receiver) {
        return fileJob(kRawDelivery, QStringLiteral("原始档"), source, QStringLiteral("a.CR2"), target, order, receiver);
    };

    JobReceiver receiver;
    JobReport r = receiver.runOne(job(&receiver));
    QVERIFY(r.ok);
    QCOMPARE(r.source, source);
    QCOMPARE(readAll(target), QByteArray("raw"));

    // Between the runs the target is set to `there`. Identical bytes make the second run count as
    // done, while different bytes are kept and the job reports a failure.
    QVERIFY(writeFile(target, there));
    r = receiver.runOne(job(&receiver));
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.message, message);
    QCOMPARE(readAll(target), there);
    // Only the raw file is below the order folder, so no temporary or renamed file is left by
    // either run.
    QCOMPARE(filesBelow(order), QStringList{QStringLiteral("原始档/a.CR2")});
}

void TestFJFileJobs::exifCopyTurnsUpright_data()
{
    QTest::addColumn<int>("orientation");
    // xmpFirst places an XMP block before the EXIF block, and asLong stores the orientation tag as
    // LONG instead of SHORT.
    QTest::addColumn<bool>("xmpFirst");
    QTest::addColumn<bool>("asLong");
    QTest::addColumn<QString>("name");
    QTest::newRow("6") << 6 << false << false << QStringLiteral("a.jpg");
    // The upper-case .JPG row and the .jpeg row show that the suffix check accepts both spellings.
    QTest::newRow("8, upper-case suffix") << 8 << false << false << QStringLiteral("a.JPG");
    QTest::newRow("3, .jpeg") << 3 << false << false << QStringLiteral("a.jpeg");
    // Orientations Qt's own reader does not see.
    QTest::newRow("6 behind an XMP block") << 6 << true << false << QStringLiteral("a.jpg");
    QTest::newRow("6 stored as LONG") << 6 << false << true << QStringLiteral("a.jpg");
}

void TestFJFileJobs::exifCopyTurnsUpright()
{
    QFETCH(int, orientation);
    QFETCH(bool, xmpFirst);
    QFETCH(bool, asLong);
    QFETCH(QString, name);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("share/") + name);
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share"))));
    JpegFixture::Options options;
    options.xmpFirst = xmpFirst;
    options.orientationAsLong = asLong;
    // The 60 x 40 picture shows quadrants 0, 1, 2, 3 in order when upright. It is stored turned
    // for the row's orientation.
    QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, orientation, options));
    const QString target = dir.filePath(QStringLiteral("out/原片/") + name);
    // An older copy at the target shows that a delivery replaces it once the turned copy is made.
    QVERIFY(writeFile(target, "an older delivery copy"));

    JobReceiver receiver;
    const JobReport r = receiver.runOne(
        fileJob(kDelivery, QStringLiteral("原片"), source, name, target, dir.filePath(QStringLiteral("out/")), &receiver));
    // The message is compared before ok, so a failing run shows its reason in the test output.
    QCOMPARE(r.message, QString());
    QVERIFY(r.ok);

    // Upright as stored: no orientation is left to turn it again, and read
    // without any transformation it shows the upright quadrants.
    QCOMPARE(TfImage::readExifOrientation(target), 1);
    QImageReader reader(target);
    // Auto-transform is off, so a copy still tagged with a turning orientation would show
    // misplaced quadrants instead of being turned back by the reader.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(60, 40));
    QCOMPARE(JpegFixture::quadrantLayout(image), QList<int>({0, 1, 2, 3}));
    // Hidden entries are listed as well, so a leftover temporary or dot file next to the copy
    // would fail the test.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out/原片"))).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestFJFileJobs::exifCopyOfUprightIsByteCopy()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.jpg"));
    // With orientation 1 there is nothing to turn, so the delivery must replace "older" with the
    // source's exact bytes.
    QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, 1));
    const QString target = dir.filePath(QStringLiteral("out/a.jpg"));
    QVERIFY(writeFile(target, "older"));
    JobReceiver receiver;
    const JobReport r = receiver.runOne(
        fileJob(kDelivery, QString(), source, QStringLiteral("a.jpg"), target, dir.filePath(QStringLiteral("out/")), &receiver));
    QVERIFY(r.ok);
    QCOMPARE(readAll(target), readAll(source));
}

void TestFJFileJobs::cameraJpegDeliveredUpright_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("quality");
    // A camera's own size is whole blocks: turned without decoding. A
    // cropped one is not: decoded, turned and encoded again at about its
    // own quality.
    QTest::newRow("turned without loss") << QSize(640, 480) << 92;
    QTest::newRow("re-encoded") << QSize(642, 478) << 92;
    QTest::newRow("re-encoded, lower quality") << QSize(642, 478) << 75;
}

void TestFJFileJobs::cameraJpegDeliveredUpright()
{
    QFETCH(QSize, size);
    QFETCH(int, quality);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("share/IMG_0001.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share"))));
    JpegFixture::Options options = cameraOptions();
    options.quality = quality;
    const QImage upright = JpegFixture::scene(size.width(), size.height());
    // storedFor lays the upright scene out as a camera storing orientation 6 would. A correct
    // delivery must then undo the turn.
    QVERIFY(JpegFixture::write(source, JpegFixture::storedFor(upright, 6), options));
    const QString order = dir.filePath(QStringLiteral("out/"));
    const QString target = order + QStringLiteral("原片/IMG_0001.jpg");
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));

    JobReceiver receiver;
    const JobReport r = receiver.runOne(
        fileJob(kDelivery, QStringLiteral("原片"), source, QStringLiteral("IMG_0001.jpg"), target, order, &receiver));
    QCOMPARE(r.message, QString());
    QVERIFY(r.ok);

    const QByteArray copy = readAll(target);
    const JpegFixture::ExifTags exif = JpegFixture::readExif(copy);
    // The copy must keep an EXIF block. Its orientation drops to 1 while make, model and capture
    // date carry over from the source.
    QVERIFY(exif.found);
    QCOMPARE(exif.orientation, 1);
    QCOMPARE(exif.cameraMake, options.cameraMake);
    QCOMPARE(exif.cameraModel, options.cameraModel);
    QCOMPARE(exif.dateTaken, options.dateTaken);
    QVERIFY2(copy.contains(options.iccProfile), "the colour profile is lost");
    // Stored upright, and near the camera's own quality: no larger than the
    // camera's file by more than a tenth.
    QImageReader reader(target);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    QCOMPARE(image.size(), size);
    // The copy is compared with the upright scene cell by cell on a 16 x 12 grid. An empty string
    // is the passing result.
    QCOMPARE(JpegFixture::cellDifference(upright, image, 16, 12), QString());
    const qint64 sourceSize = QFileInfo(source).size();
    // This is integer arithmetic. A 100,000-byte source allows a copy of at most 110,000 bytes.
    QVERIFY2(copy.size() <= sourceSize * 11 / 10, qPrintable(QStringLiteral("%1 bytes from %2").arg(copy.size()).arg(sourceSize)));
    // Only the delivered file is in the order folder, with no temporary left by the re-encoding
    // path.
    QCOMPARE(filesBelow(order), QStringList{QStringLiteral("原片/IMG_0001.jpg")});
}

// Print work saved by a photo editor (CMYK or YCCK with its print profile)
// of a size that cannot be turned without decoding: the delivery copy is
// made RGB through the profile, carries no CMYK profile (viewers would read
// it as the RGB picture's) and keeps the camera's metadata.
void TestFJFileJobs::printJpegDeliveredUpright_data()
{
    QTest::addColumn<bool>("ycck");
    QTest::newRow("CMYK") << false;
    QTest::newRow("YCCK") << true;
}

void TestFJFileJobs::printJpegDeliveredUpright()
{
    QFETCH(bool, ycck);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("share/IMG_0002.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share"))));
    JpegFixture::Options options = cameraOptions();
    // The sRGB profile is dropped so that the only profile in the source is the CMYK one passed to
    // cmykJpeg.
    options.iccProfile.clear(); // the print profile instead
    ColourFixture::CmykOptions cmyk;
    cmyk.ycck = ycck;
    const QByteArray icc = ColourFixture::cmykProfile();
    // At 322 x 214, neither side is a whole number of 16-pixel blocks, so the job has to decode
    // and re-encode.
    const QImage upright = JpegFixture::scene(322, 214);
    const QByteArray jpeg = ColourFixture::cmykJpeg(JpegFixture::storedFor(upright, 6), options, cmyk, icc);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    file.close();
    const QString order = dir.filePath(QStringLiteral("out/"));
    const QString target = order + QStringLiteral("原片/IMG_0002.jpg");
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));

    JobReceiver receiver;
    const JobReport r = receiver.runOne(
        fileJob(kDelivery, QStringLiteral("原片"), source, QStringLiteral("IMG_0002.jpg"), target, order, &receiver));
    QCOMPARE(r.message, QString());
    QVERIFY(r.ok);

    const QByteArray copy = readAll(target);
    const JpegFixture::ExifTags exif = JpegFixture::readExif(copy);
    QVERIFY2(exif.found, "the delivery copy lost its EXIF block");
    QCOMPARE(exif.orientation, 1);
    QCOMPARE(exif.cameraModel, options.cameraModel);
    QCOMPARE(exif.dateTaken, options.dateTaken);
    QVERIFY2(ColourFixture::profileOf(copy).isEmpty(), "the RGB copy carries the CMYK profile");
    // The reference is the source seen through its print profile, then turned for orientation 6.
    // The copy is viewed with no profile, as an RGB file.
    const QImage managed = TfImage::rotateImageByExif(ColourFixture::managedView(jpeg, icc), 6);
    const double score = JpegFixture::psnr(managed, ColourFixture::managedView(copy, QByteArray()));
    // The copy must reach a PSNR of at least 32 against that reference. The score is printed when
    // it falls short.
    QVERIFY2(score >= 32.0, qPrintable(QString::number(score)));
}

void TestFJFileJobs::cutShortJpegFails_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("name");
    // Each orientation gets the same five ways of cutting, so both the turned path and the
    // byte-copy path are covered.
    for (int orientation : {6, 1}) {
        const QString turn = orientation == 1 ? QStringLiteral("upright") : QStringLiteral("turned");
        QTest::addRow("%s, first delivery", qPrintable(turn)) << false << orientation << "no end" << "IMG_0001.jpg";
        QTest::addRow("%s, over an older delivery copy", qPrintable(turn))
            << true << orientation << "no end" << "IMG_0001.jpg";
        QTest::addRow("%s, closed again with an end marker", qPrintable(turn))
            << false << orientation << "closed" << "IMG_0001.jpg";
        QTest::addRow("%s, closed again, over an older copy", qPrintable(turn))
            << true << orientation << "closed" << "IMG_0001.jpg";
        QTest::addRow("%s progressive, cut between scans", qPrintable(turn))
            << false << orientation << "between scans" << "IMG_0001.jpg";
    }
    // The .jpe row shows that damage is also caught for this suffix. The target is still named
    // IMG_0001.jpg.
    QTest::newRow("upright, closed again, named otherwise") << false << 1 << "closed" << "IMG_0001.jpe";
}

void TestFJFileJobs::cutShortJpegFails()
{
    // A photo whose copy onto the share broke off at 60 %, maybe closed
    // again with an end marker by a recovery tool: decoded, it would show a
    // grey band; it is not delivered at all, upright or turned.
    QFETCH(bool, older);
    QFETCH(int, orientation);
    QFETCH(QString, cut);
    QFETCH(QString, name);
    QTemporaryDir dir;
    JpegFixture::Options options = cameraOptions();
    options.orientation = orientation;
    options.progressive = cut == QStringLiteral("between scans");
    const QByteArray whole =
        JpegFixture::encode(JpegFixture::storedFor(JpegFixture::scene(320, 240), orientation), options);
    // The default cut keeps six tenths of the bytes. A 100,000-byte file keeps 60,000, with no end
    // marker.
    QByteArray damaged = whole.left(whole.size() * 6 / 10);
    if (cut == QStringLiteral("closed"))
        damaged = JpegFixture::cutInScan(whole, 0.6);
    else if (cut == QStringLiteral("between scans"))
        damaged = JpegFixture::cutBeforeScan(whole, 4);
    // A helper that could not cut the file returns nothing, which would leave no damaged file to
    // test.
    QVERIFY(!damaged.isEmpty());
    const QString source = dir.filePath(QStringLiteral("share/") + name);
    QVERIFY(writeFile(source, damaged));
    const QString order = dir.filePath(QStringLiteral("out/"));
    const QString target = order + QStringLiteral("原片/IMG_0001.jpg");
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    if (older)
        QVERIFY(writeFile(target, "an older delivery copy"));

    JobReceiver receiver;
    const JobReport r = receiver.runOne(
        fileJob(kDelivery, QStringLiteral("原片"), source, name, target, order, &receiver));
    QVERIFY(!r.ok);
    // The expected message takes its cause text from TfImage::truncatedText.
    QCOMPARE(r.message, name + QStringLiteral(" 拷贝失败：") + TfImage::truncatedText());
    // A first delivery leaves the order folder empty. Otherwise only the older copy remains, with
    // its bytes untouched.
    QCOMPARE(filesBelow(order), older ? QStringList{QStringLiteral("原片/IMG_0001.jpg")} : QStringList());
    if (older)
        QCOMPARE(readAll(target), QByteArray("an older delivery copy"));
}

void TestFJFileJobs::exifCopyThatCannotBeWrittenFails()
{
    // A turned JPEG under a suffix no image writer knows: it cannot be
    // written upright, so it is not delivered (an unturned copy would show
    // sideways), the older copy stays and nothing is left beside it.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.vqx"));
    // The content is a real JPEG stored for orientation 6. Only the suffix is unknown.
    QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, 6));
    const QString target = dir.filePath(QStringLiteral("out/a.vqx"));
    QVERIFY(writeFile(target, "older"));
    JobReceiver receiver;
    const JobReport r = receiver.runOne(
        fileJob(kDelivery, QString(), source, QStringLiteral("a.vqx"), target, dir.filePath(QStringLiteral("out/")), &receiver));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("a.vqx 拷贝失败：不支持的图片格式"));
    QCOMPARE(readAll(target), QByteArray("older"));
    // The older copy is the only entry, so no partial upright file is left beside it.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{"a.vqx"});
}

void TestFJFileJobs::fullDisk_data()
{
    QTest::addColumn<QString>("mode");
    // Zero means the raw rows. The name then ends in .CR2, although the bytes are still a JPEG.
    QTest::addColumn<int>("orientation"); // 0: a raw file
    QTest::newRow("delivery copy turned upright") << kDelivery << 6;
    QTest::newRow("delivery copy of an upright photo") << kDelivery << 1;
    QTest::newRow("raw delivery") << kRawDelivery << 0;
    QTest::newRow("raw download") << QStringLiteral("下载原始档") << 0;
}

void TestFJFileJobs::fullDisk()
{
    // The order folder on a volume without room for the copy: the job says
    // the disk is full, never delivers an unturned copy instead, and an
    // older delivery copy stays whole.
    QFETCH(QString, mode);
    QFETCH(int, orientation);
    // A 256 KiB volume. Where one cannot be made, the test is skipped with the reason TinyVolume
    // gives.
    TinyVolume volume(256 * 1024);
    if (!volume.isValid())
        QSKIP(TinyVolume::unavailableReason());
    QTemporaryDir dir;
    const QString name = orientation ? QStringLiteral("IMG_0001.jpg") : QStringLiteral("IMG_0001.CR2");
    const QString source = dir.filePath(QStringLiteral("share/") + name);
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share"))));
    JpegFixture::Options options = cameraOptions();
    // qMax lifts the raw rows' 0 to 1, so their file is an upright JPEG.
    options.orientation = qMax(orientation, 1);
    options.quality = 98;
    // Noise does not compress: twice the volume and more.
    QVERIFY(JpegFixture::write(source, JpegFixture::noise(720, 540), options));
    // More than 512 KiB, which is twice the volume, so no copy can fit.
    QVERIFY(QFileInfo(source).size() > 512 * 1024);

    const QString order = volume.path() + QLatin1Char('/');
    // Only kDelivery replaces an older copy, so only its rows place one at the target beforehand.
    const bool replaces = mode == kDelivery;
    const QString folder = order + (orientation ? QStringLiteral("原片") : QStringLiteral("原始档"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QLatin1Char('/') + name;
    if (replaces)
        QVERIFY(writeFile(target, "an older delivery copy"));
    JobReceiver receiver;
    const JobReport r = receiver.runOne(
        fileJob(mode, QString(), source, name, mode == QStringLiteral("下载原始档") ? folder : target, order, &receiver));
    QVERIFY(!r.ok);
    // The cause comes from FileOps::diskFullText, whatever the mode.
    QCOMPARE(r.message, name + QStringLiteral(" 拷贝失败：") + FileOps::diskFullText());
    // Raw rows leave the volume empty. Delivery rows leave exactly the older copy under its
    // folder.
    QCOMPARE(filesBelow(order), replaces ? QStringList{QFileInfo(folder).fileName() + QLatin1Char('/') + name} : QStringList());
    if (replaces)
        QCOMPARE(readAll(target), QByteArray("an older delivery copy"));
}

void TestFJFileJobs::exifCopyMissingSource()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out/a.jpg"));
    QVERIFY(writeFile(target, "older"));
    JobReceiver receiver;
    const QString source = dir.filePath(QStringLiteral("missing.jpg"));
    const JobReport r = receiver.runOne(
        fileJob(kDelivery, QString(), source, QStringLiteral("a.jpg"), target, dir.filePath(QStringLiteral("out/")), &receiver));
    QVERIFY(!r.ok);
    // The report still names the missing source path, and the older copy is left as it was.
    QCOMPARE(r.source, source);
    QCOMPARE(r.message, QStringLiteral("a.jpg 源文件不存在"));
    QCOMPARE(readAll(target), QByteArray("older"));
}

void TestFJFileJobs::sourceChangesWhileCopied_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<SourceChange::Kind>("kind");
    QTest::addColumn<QString>("cause");
    // The shared cause for a source cut short or written over. A failed read has its own cause.
    const QString changed = QStringLiteral("拷贝时原文件已改变");
    using K = SourceChange::Kind;
    QTest::newRow("delivery of an upright photo, cut short") << kDelivery << 1 << K::Truncate << changed;
    QTest::newRow("delivery of an upright photo, written over") << kDelivery << 1 << K::Rewrite << changed;
    QTest::newRow("delivery of a turned photo, cut short") << kDelivery << 6 << K::Truncate << changed;
    QTest::newRow("delivery of a turned photo, written over") << kDelivery << 6 << K::Rewrite << changed;
    QTest::newRow("delivery of a turned photo, read fails") << kDelivery << 6 << K::FailRead
                                                            << QStringLiteral("源文件读取失败");
    // Named: a copy that adds nothing says which source changed.
    QTest::newRow("raw download, cut short") << QStringLiteral("下载原始档") << 1 << K::Truncate
                                             << changed + QStringLiteral("：<source>");
    QTest::newRow("raw download, written over") << QStringLiteral("下载原始档") << 1 << K::Rewrite
                                                << changed + QStringLiteral("：<source>");
}

// A share's photo cut short or saved over while it is delivered or
// downloaded is never reported done: the job fails, naming the cause, and
// an older delivery copy stays as it was.
void TestFJFileJobs::sourceChangesWhileCopied()
{
    QFETCH(QString, mode);
    QFETCH(int, orientation);
    QFETCH(SourceChange::Kind, kind);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share"))));
    const QString source = dir.filePath(QStringLiteral("share/a.jpg"));
    // A 64 x 48 photo followed by a 5 MiB trailer, so the job reads past kPastTheHeader.
    QVERIFY(!photoWithTrailer(source, orientation).isEmpty());
    const QString order = dir.filePath(QStringLiteral("out/"));
    const bool delivery = mode == kDelivery;
    const QString folder = order + (delivery ? QStringLiteral("原片") : QStringLiteral("原始档"));
    const QString target = folder + QStringLiteral("/a.jpg");
    QVERIFY(QDir().mkpath(folder));
    if (delivery)
        QVERIFY(writeFile(target, "an older delivery copy"));

    JobReceiver receiver;
    JobReport r;
    {
        // The change is armed at 128 KiB into the source and applies the row's kind there. The
        // inner block ends it before the report and the folder are checked.
        SourceChange change(source, kPastTheHeader, kind);
        r = receiver.runOne(fileJob(mode, QString(), source, QStringLiteral("a.jpg"), delivery ? target : folder, order,
                                    &receiver));
        // This confirms the job really read up to the offset. Without it a job that stopped early
        // would pass for the wrong reason.
        QVERIFY(change.happened());
    }
    QVERIFY(!r.ok);
    // A copy of cause is taken so that replace does not change the fetched value.
    QCOMPARE(r.message, QStringLiteral("a.jpg 拷贝失败：") + QString(cause).replace(QLatin1String("<source>"), source));
    if (delivery)
        QCOMPARE(readAll(target), QByteArray("an older delivery copy"));
    // The folder holds only the older copy for deliveries, and nothing for the raw download.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), delivery ? QStringList{"a.jpg"} : QStringList());
}

void TestFJFileJobs::turnedPhotoWhoseHeaderCannotBeRead_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("turned") << 6;
    QTest::newRow("upright") << 1;
}

// The header of a turned camera photo cannot be read (an I/O error on the
// share, gone at the next read): the photo is not copied as it is, which
// would deliver it sideways in place of its upright copy. The job fails,
// says why, and the older copy stays.
void TestFJFileJobs::turnedPhotoWhoseHeaderCannotBeRead()
{
    QFETCH(int, orientation);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("share/IMG_7.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share"))));
    // Both rows fail. The upright row shows that an unreadable header fails even when there is
    // nothing to turn.
    QVERIFY(JpegFixture::writeUprightQuadrants(source, 60, 40, orientation));
    const QString target = dir.filePath(QStringLiteral("out/原片/IMG_7.jpg"));
    QVERIFY(writeFile(target, "the older upright copy"));
    JobReceiver receiver;
    JobReport r;
    {
        // Offset 0 with FailRead makes the very first read of the source fail.
        SourceChange change(source, 0, SourceChange::Kind::FailRead);
        r = receiver.runOne(fileJob(kDelivery, QStringLiteral("原片"), source, QStringLiteral("IMG_7.jpg"), target,
                                    dir.filePath(QStringLiteral("out/")), &receiver));
        QVERIFY(change.happened());
    }
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("IMG_7.jpg 拷贝失败：源文件读取失败"));
    QCOMPARE(readAll(target), QByteArray("the older upright copy"));
    // The older copy stays alone in its folder.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out/原片"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("IMG_7.jpg")});

    // Read as it is, the same photo is delivered upright.
    r = receiver.runOne(fileJob(kDelivery, QStringLiteral("原片"), source, QStringLiteral("IMG_7.jpg"), target,
                                dir.filePath(QStringLiteral("out/")), &receiver));
    QVERIFY(r.ok);
    QImageReader reader(target);
    reader.setAutoTransform(false);
    QCOMPARE(JpegFixture::quadrantLayout(reader.read()), QList<int>({0, 1, 2, 3}));
}

void TestFJFileJobs::dataUrlImage_data()
{
    // An 8 x 6 red picture encoded as PNG and then as Base64. Its size is checked on the saved
    // file.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString base64 = QString::fromLatin1(png.toBase64());

    QTest::addColumn<QString>("dataUrl");
    QTest::addColumn<QString>("imgName");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("data URL") << QStringLiteral("data:image/png;base64,") + base64 << QStringLiteral("m.png") << true
                              << QString();
    // Base64 with no "data:" prefix is also accepted.
    QTest::newRow("bare Base64 saved as JPEG") << base64 << QStringLiteral("m.jpg") << true << QString();
    QTest::newRow("empty") << QString() << QStringLiteral("m.png") << false << QStringLiteral("文件不存在");
    // The prefix with no payload decodes to nothing, and gets the same message as an empty string.
    QTest::newRow("decodes to nothing") << QStringLiteral("data:image/png;base64,") << QStringLiteral("m.png") << false
                                        << QStringLiteral("文件不存在");
    // The payload decodes fine, but to bytes that are no image.
    QTest::newRow("no picture") << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("hello").toBase64())
                                << QStringLiteral("m.png") << false << QStringLiteral("无法从数据创建图像");
    QTest::newRow("name climbs out") << base64 << QStringLiteral("../m.png") << false
                                     << QStringLiteral("../m.png 文件名非法");
    // A few hundred bytes that claim a progressive 15000 x 15000 picture
    // (its coefficients some 700 MB) are never decoded.
    JpegFixture::Options progressive;
    progressive.progressive = true;
    // claimingSize changes the header of a 16 x 16 progressive JPEG so that it claims 15000 x
    // 15000. The job must refuse it without decoding.
    const QByteArray bomb =
        JpegFixture::claimingSize(JpegFixture::encode(JpegFixture::quadrants(16, 16), progressive), 15000, 15000);
    QTest::newRow("header bomb") << QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bomb.toBase64())
                                 << QStringLiteral("m.jpg") << false << QStringLiteral("无法从数据创建图像");
}

void TestFJFileJobs::dataUrlImage()
{
    QFETCH(QString, dataUrl);
    QFETCH(QString, imgName);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("out/"));
    QVERIFY(QDir().mkpath(dest));
    JobReceiver receiver;
    // The data constructor takes the mode, a JSON object whose img_name gives the file name, the
    // data, the destination and the owner.
    auto *job = new FJDataThread(QStringLiteral("存储照片"), QJsonObject{{QStringLiteral("img_name"), imgName}}, dataUrl,
                                 dest, &receiver);
    job->orderRoot = dest;
    const JobReport r = receiver.runOne(job);
    QCOMPARE(r.ok, ok);
    // A data job reports an empty source.
    QCOMPARE(r.source, QString());
    QCOMPARE(r.message, message);
    // A success writes exactly out/imgName, and a failure writes nothing anywhere in the temporary
    // folder.
    QCOMPARE(filesBelow(dir.path()), ok ? QStringList{QStringLiteral("out/") + imgName} : QStringList());
    if (ok)
        QCOMPARE(QImage(dest + imgName).size(), QSize(8, 6));
}

// A phone's wide-gamut portrait (stored on its side, its orientation as
// SHORT, as LONG or behind an XMP block) saved from a data URL: upright,
// and shown in the photo's colours through the profile it keeps.
void TestFJFileJobs::dataUrlPortraitInItsColours_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<QString>("imgName");
    // The P3-like profile is kept by the saved file. The check compares colours through it.
    const QByteArray p3 = ColourFixture::rgbProfile(ColourFixture::Rgb::P3Like);
    const auto photos = ColourFixture::turnedPhonePhotos(ColourFixture::markedScene(240, 320), p3);
    for (const QString &name : {QStringLiteral("m.jpg"), QStringLiteral("m.png")}) {
        // One row for each phone photo and each output name, so every stored form is saved both as
        // JPEG and as PNG.
        for (const auto &photo : photos)
            QTest::addRow("%s, as %s", photo.first.constData(), qPrintable(name)) << photo.second << name;
    }
}

void TestFJFileJobs::dataUrlPortraitInItsColours()
{
    QFETCH(QByteArray, photo);
    QFETCH(QString, imgName);
    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("out/"));
    QVERIFY(QDir().mkpath(dest));
    JobReceiver receiver;
    // The URL always says image/jpeg, including for the rows saved as m.png.
    const QString dataUrl = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(photo.toBase64());
    auto *job = new FJDataThread(QStringLiteral("存储照片"), QJsonObject{{QStringLiteral("img_name"), imgName}}, dataUrl,
                                 dest, &receiver);
    job->orderRoot = dest;
    const JobReport r = receiver.runOne(job);
    QVERIFY2(r.ok, qPrintable(r.message));
    // Compares the saved file with the upright marked scene at a threshold of 30. An empty string
    // means the copy is right.
    const QString wrong = ColourFixture::wrongCopy(dest + imgName, ColourFixture::markedScene(240, 320), 30.0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestFJFileJobs::category_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("outFiles");

    // Warnings are joined by a full-width semicolon.
    const QString sep = QStringLiteral("；");
    // Builds the expected warning for each raw suffix that was tried and not found, joined by sep.
    const auto missing = [&](const QString &name, const QStringList &suffixes) {
        QStringList w;
        for (const QString &s : suffixes)
            w << name + QStringLiteral("没有") + s;
        return w.join(sep);
    };

    // x/原始档 holds a.CR2, so .CR2 is the one suffix missing from the warning list. The found raw
    // file is copied next to the photo and its thumbnail.
    QTest::newRow("成品: thumbnail, raw companion, photo")
        << QStringLiteral("成品") << QStringLiteral("x/all/a.jpg") << QStringLiteral("a.jpg") << true
        << missing(QStringLiteral("a.jpg"), {".RAW", ".NEF", ".ARW", ".CR3", ".RAF"})
        << QStringList{"原始档/a.CR2", "成品/a.jpg", "缩略图/a.jpg"};
    QTest::newRow("精修成品: no thumbnail step")
        << QStringLiteral("精修成品") << QStringLiteral("x/all/a.jpg") << QStringLiteral("a.jpg") << true
        << missing(QStringLiteral("a.jpg"), {".RAW", ".NEF", ".ARW", ".CR3", ".RAF"})
        << QStringList{"原始档/a.CR2", "成品/a.jpg"};
    // 成品 names the raw file up to the last dot, "b.c", so b.c.raw is found and .RAW drops out of
    // the list. There is no x/90/b.c.jpg, so the thumbnail warning comes first.
    QTest::newRow("成品: raw named up to the last dot")
        << QStringLiteral("成品") << QStringLiteral("x/all/b.c.jpg") << QStringLiteral("b.c.jpg") << true
        << QStringLiteral("b.c.jpg缩略图不存在") + sep + missing(QStringLiteral("b.c.jpg"), {".CR2", ".NEF", ".ARW", ".CR3", ".RAF"})
        << QStringList{"原始档/b.c.raw", "成品/b.c.jpg"};
    // 精修成品 cuts the name at the first dot, "b", so b.nef is found and .NEF drops out.
    QTest::newRow("精修成品: raw named up to the first dot")
        << QStringLiteral("精修成品") << QStringLiteral("x/all/b.c.jpg") << QStringLiteral("b.c.jpg") << true
        << missing(QStringLiteral("b.c.jpg"), {".CR2", ".RAW", ".ARW", ".CR3", ".RAF"})
        << QStringList{"原始档/b.nef", "成品/b.c.jpg"};
    QTest::newRow("只要成品") << QStringLiteral("只要成品") << QStringLiteral("x/all/a.jpg") << QStringLiteral("a.jpg")
                           << true << QString() << QStringList{"成品/a.jpg", "缩略图/a.jpg"};
    // y has no raw folder, so no raw lookup takes place and no warning is given.
    QTest::newRow("成品 without raw folder beside")
        << QStringLiteral("成品") << QStringLiteral("y/all/n.jpg") << QStringLiteral("n.jpg") << true << QString()
        << QStringList{"成品/n.jpg", "缩略图/n.jpg"};
    QTest::newRow("成品缩略图") << QStringLiteral("成品缩略图") << QStringLiteral("x/90/a.jpg") << QStringLiteral("a.jpg")
                             << true << QString() << QStringList{"缩略图/a.jpg"};
    QTest::newRow("成品缩略图, thumbnail missing")
        << QStringLiteral("成品缩略图") << QStringLiteral("x/all/b.c.jpg") << QStringLiteral("b.c.jpg") << false
        << QStringLiteral("b.c.jpg缩略图不存在") << QStringList();
    QTest::newRow("汰片") << QStringLiteral("汰片") << QStringLiteral("x/all/a.jpg") << QStringLiteral("a.jpg") << true
                        << QString() << QStringList{"汰片/a.jpg"};
    QTest::newRow("入底") << QStringLiteral("入底") << QStringLiteral("x/all/a.jpg") << QStringLiteral("a.jpg") << true
                        << QString() << QStringList{"入底/a.jpg", "缩略图/a.jpg"};
    // When the photo itself is missing, only its own message is reported and the raw and thumbnail
    // warnings are dropped.
    QTest::newRow("photo missing drops the warnings")
        << QStringLiteral("成品") << QStringLiteral("x/all/m.jpg") << QStringLiteral("m.jpg") << false
        << QStringLiteral("m.jpg照片不存在") << QStringList();
    // Only the last "all" in the path becomes "90", so the thumbnail is found at all/z/90/t.jpg.
    QTest::newRow("only the photo's own folder all is swapped")
        << QStringLiteral("只要成品") << QStringLiteral("all/z/all/t.jpg") << QStringLiteral("t.jpg") << true << QString()
        << QStringList{"成品/t.jpg", "缩略图/t.jpg"};
    QTest::newRow("name climbs out") << QStringLiteral("成品") << QStringLiteral("x/all/a.jpg")
                                     << QStringLiteral("../../a.jpg") << false << QStringLiteral("../../a.jpg 文件名非法")
                                     << QStringList();
}

void TestFJFileJobs::category()
{
    QFETCH(QString, category);
    QFETCH(QString, source);
    QFETCH(QString, fileName);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QStringList, outFiles);

    QTemporaryDir dir;
    const QString shareRoot = dir.filePath(QStringLiteral("share"));
    makeTree(shareRoot);
    const QStringList shareBefore = filesBelow(shareRoot);
    // The copies go into a folder inside the order folder, while orderRoot is the order folder
    // itself.
    const QString out = dir.filePath(QStringLiteral("order/其他/"));

    JobReceiver receiver;
    const JobReport r = receiver.runOne(fileJob(QStringLiteral("拷贝照片"), category, shareRoot + QLatin1Char('/') + source,
                                                fileName, out, dir.filePath(QStringLiteral("order/")), &receiver));
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.mode, QStringLiteral("拷贝照片"));
    QCOMPARE(r.detail, QString());
    QCOMPARE(r.message, message);
    // Sorted to match the form of the list that filesBelow returns.
    outFiles.sort();
    QCOMPARE(filesBelow(out), outFiles);
    // Each copy holds its own source's bytes.
    for (const QString &f : outFiles) {
        const QByteArray content = readAll(out + f);
        QVERIFY2(content.endsWith(QFileInfo(f).fileName().toUtf8()), qPrintable(f));
    }
    if (!outFiles.contains(QStringLiteral("原始档/a.CR2")) && !outFiles.filter(QStringLiteral("原始档/")).size())
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("原始档")) || category == QStringLiteral("精修成品"));
    // The share is unchanged, so the job copies and neither moves nor deletes its sources.
    QCOMPARE(filesBelow(shareRoot), shareBefore);
}

void TestFJFileJobs::categoryRewritesEscapedSource()
{
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("share")));
    // Each "/" becomes "\/". The job must turn the path back, since the report gives the plain
    // path.
    const QString escaped = dir.filePath(QStringLiteral("share/x/all/a.jpg")).replace(QLatin1Char('/'), QLatin1String("\\/"));
    const QString out = dir.filePath(QStringLiteral("order/其他/"));
    JobReceiver receiver;
    const JobReport r = receiver.runOne(fileJob(QStringLiteral("拷贝照片"), QStringLiteral("成品"), escaped,
                                                QStringLiteral("a.jpg"), out, dir.filePath(QStringLiteral("order/")),
                                                &receiver));
    QVERIFY(r.ok);
    QCOMPARE(r.source, dir.filePath(QStringLiteral("share/x/all/a.jpg")));
    QCOMPARE(filesBelow(out), QStringList({"原始档/a.CR2", "成品/a.jpg", "缩略图/a.jpg"}));
}

void TestFJFileJobs::categorySecondRun_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // The first run's copies are the second run's work already done.
    QTest::newRow("same bytes") << false << true << QString();
    // The photo was replaced on the share since: the copy in the order
    // folder stays, and the line says why.
    QTest::newRow("source changed") << true << false << QStringLiteral("a.jpg照片复制失败：已存在且内容不同，未覆盖");
}

void TestFJFileJobs::categorySecondRun()
{
    QFETCH(bool, changed);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    // The same order split twice into the same folder.
    QTemporaryDir dir;
    const QString share = dir.filePath(QStringLiteral("share"));
    makeTree(share);
    const QString out = dir.filePath(QStringLiteral("order/其他/"));
    JobReceiver receiver;
    // A new job is built for each split of the same order.
    const auto job = [&] {
        return fileJob(QStringLiteral("拷贝照片"), QStringLiteral("成品"), share + QStringLiteral("/x/all/a.jpg"),
                       QStringLiteral("a.jpg"), out, dir.filePath(QStringLiteral("order/")), &receiver);
    };
    const JobReport first = receiver.runOne(job());
    QVERIFY(first.ok);
    const QStringList made = filesBelow(out);
    // Writing "changed" over the share's photo makes its bytes differ from the copy made by the
    // first run.
    if (changed)
        QVERIFY(writeFile(share + QStringLiteral("/x/all/a.jpg"), "changed"));
    const JobReport second = receiver.runOne(job());
    QCOMPARE(second.ok, ok);
    // An unchanged rerun repeats the first run's message, which carries the raw-file warnings.
    QCOMPARE(second.message, ok ? first.message : message);
    // In both rows the copy keeps the first run's bytes, and the file list equals the first run's.
    QCOMPARE(readAll(out + QStringLiteral("成品/a.jpg")), QByteArray("x/all/a.jpg"));
    QCOMPARE(filesBelow(out), made);
}

TINYVOLUME_TEST_MAIN(TestFJFileJobs)
#include "tst_fjfilejobs.moc"
