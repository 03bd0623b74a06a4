#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <turbojpeg.h>

#include "base/pathutil.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/sourcechange.h"
#include "tests/support/treefixture.h"
#include "imaging/imagedecode.h"
#include "imaging/tfbufferpool.h"
#include "imaging/tfimageprocessing.h"
#include "imaging/tfjpeg.h"
#include "imaging/tfphotojob.h"
#include "imaging/tfphotoplan.h"

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QImage readStored(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

// What a viewer shows: the picture turned by its EXIF orientation.
QImage readAsViewer(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// The JPEG in memory as 32-bit pixels, turned by its orientation as a
// viewer does or as stored.
QImage readBytes(const QByteArray &jpeg, bool asViewer)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(asViewer);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

JpegFixture::Options cameraOptions(int orientation, int sampling)
{
    JpegFixture::Options o;
    o.orientation = orientation;
    o.sampling = sampling;
    o.quality = 92;
    o.cameraMake = QStringLiteral("Velquora Optics");
    o.cameraModel = QStringLiteral("VQ-5D Mark II");
    o.dateTaken = QStringLiteral("2024:05:09 10:11:12");
    o.pixelSize = true;
    o.thumbnail = true;
    o.xmpOrientation = true;
    return o;
}

// The job of one photo with its full-size copy and three reduced copies,
// each in its size folder of the order's folder, as the import manager
// lays them out.
std::shared_ptr<TfPhotoJob> fourCopies(const QString &source, const QString &orderFolder,
                                       const QList<int> &sizes = {1920, 190, 90})
{
    const QString name = QFileInfo(source).fileName();
    QList<TfPhotoJob::Output> outputs;
    TfPhotoJob::Output all;
    all.size = 0;
    all.target = orderFolder + QStringLiteral("/all/") + name;
    all.folder = orderFolder;
    outputs.append(all);
    for (int size : sizes) {
        TfPhotoJob::Output reduced = all;
        reduced.size = size;
        reduced.target = orderFolder + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + name;
        outputs.append(reduced);
    }
    for (const TfPhotoJob::Output &output : qAsConst(outputs))
        QDir().mkpath(QFileInfo(output.target).absolutePath());
    return std::make_shared<TfPhotoJob>(source, outputs);
}

// The wide-gamut table's grey photo in a grey profile.
constexpr int kGrey = 100;

// Runs every copy of the job on this thread; false with the first
// failure's message when one fails.
bool runAll(TfPhotoJob &job, QString *failure)
{
    job.run();
    for (int i = 0; i < job.outputCount(); ++i) {
        QString message;
        if (!job.result(i, &message) || !message.isEmpty()) {
            *failure = QStringLiteral("copy %1: %2").arg(i).arg(message);
            return false;
        }
    }
    return true;
}

// How far a reduced copy is from what a colour-managed viewer shows of its
// source, upright: the PSNR against the view scaled to the copy's size.
double reducedScore(const QImage &uprightView, const QImage &copy)
{
    return JpegFixture::psnr(uprightView.scaled(copy.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                             copy.convertToFormat(QImage::Format_RGB32));
}

// Runs job on this thread: the message of each copy in output order,
// empty for one made.
QStringList messagesOf(const std::shared_ptr<TfPhotoJob> &job)
{
    job->run();
    QStringList messages;
    for (int i = 0; i < job->outputCount(); ++i) {
        QString message = QStringLiteral("<not told>");
        job->result(i, &message);
        messages << message;
    }
    return messages;
}

QStringList allMade(int outputs)
{
    return QStringList(QVector<QString>(outputs).toList());
}

} // namespace

class TestPhotoJob : public QObject
{
    Q_OBJECT

private slots:
    void init() { TfPhotoJob::resetStats(); }

    // Every orientation, a size that allows a lossless turn and one that
    // does not, 4:2:0 and 4:4:4: each copy shows what a viewer shows of the
    // source, the turned full-size copy keeps the camera's metadata and
    // says orientation 1 everywhere, so no viewer turns it again.
    // A photo cut short, saved over or failing to read while the engine
    // reads it gives no copy at all, each saying why: the full-size copy
    // and the reduced ones are all made of that one read.
    void sourceChangesWhileRead_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<SourceChange::Kind>("kind");
        QTest::addColumn<QString>("reason");
        const QString changed = QStringLiteral("拷贝时原文件已改变");
        using K = SourceChange::Kind;
        for (int orientation : {1, 6}) {
            QTest::addRow("code %d, cut short", orientation) << orientation << K::Truncate << changed;
            QTest::addRow("code %d, written over", orientation) << orientation << K::Rewrite << changed;
            QTest::addRow("code %d, grown", orientation) << orientation << K::Grow << changed;
            QTest::addRow("code %d, read fails", orientation) << orientation << K::FailRead
                                                             << QStringLiteral("源文件读取失败");
        }
    }
    void sourceChangesWhileRead()
    {
        QFETCH(int, orientation);
        QFETCH(SourceChange::Kind, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("IMG_3.jpg"));
        JpegFixture::Options o;
        o.orientation = orientation;
        QVERIFY(JpegFixture::write(source, JpegFixture::noise(640, 480, 3), o));
        // The engine reads the first 128 KiB for the header, the rest after.
        QVERIFY(QFileInfo(source).size() > 256 * 1024);
        const QString order = dir.filePath(QStringLiteral("order"));
        const std::shared_ptr<TfPhotoJob> job = fourCopies(source, order);
        {
            SourceChange change(source, 128 * 1024, kind);
            job->run();
            QVERIFY(change.happened());
        }
        for (int i = 0; i < job->outputCount(); ++i) {
            QString message;
            QVERIFY(job->result(i, &message));
            QCOMPARE(message, reason);
        }
        QCOMPARE(TreeFixture::below(order), QStringList());
    }

    // Strips and specks are photos too: each of the four copies is made,
    // its short side never rounded away to nothing.
    void degeneratePhotosMakeEveryCopy_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        for (const QSize &size : {QSize(1, 10000), QSize(10000, 1), QSize(1, 1), QSize(8, 8), QSize(3, 2500)}) {
            for (int o : {1, 6})
                QTest::addRow("%dx%d, code %d", size.width(), size.height(), o) << size << o;
        }
    }
    void degeneratePhotosMakeEveryCopy()
    {
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("DSC_0002.jpg"));
        const QImage upright = JpegFixture::scene(size.width(), size.height(), 3);
        QVERIFY(JpegFixture::write(source, JpegFixture::storedFor(upright, orientation), cameraOptions(orientation, 420)));
        const QString order = dir.filePath(QStringLiteral("order"));
        auto job = fourCopies(source, order);
        job->run();
        for (int i = 0; i < job->outputCount(); ++i) {
            QString message;
            QVERIFY2(job->result(i, &message), qPrintable(message));
        }
        QCOMPARE(readStored(order + QStringLiteral("/all/DSC_0002.jpg")).size(), size);
        for (int target : {1920, 190, 90}) {
            const QImage reduced = readStored(order + QStringLiteral("/%1/DSC_0002.jpg").arg(target));
            QVERIFY2(!reduced.isNull() && reduced.width() >= 1 && reduced.height() >= 1,
                     qPrintable(QString::number(target)));
            // Upright: the long side stays the long side.
            QCOMPARE(reduced.width() >= reduced.height(), size.width() >= size.height());
        }
    }

    void copiesShowWhatAViewerShows_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("sampling");
        QTest::addColumn<bool>("lossless");
        QTest::addColumn<bool>("progressive");
        for (int sampling : {420, 444}) {
            for (int o = 1; o <= 8; ++o) {
                // Whole blocks of either sampling: every turn is lossless.
                QTest::addRow("%d, code %d, 320x240", sampling, o) << o << QSize(320, 240) << sampling << true << false;
                // Cut blocks on both edges: only the transposition (code 5),
                // which keeps the cut blocks at the far edges, is lossless.
                QTest::addRow("%d, code %d, 319x239", sampling, o)
                    << o << QSize(319, 239) << sampling << (o == 5) << false;
            }
        }
        // As an editor or a phone may save them: decoded and encoded again
        // like the others, with the camera's metadata.
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("progressive 420, code %d, 319x239", o) << o << QSize(319, 239) << 420 << (o == 5) << true;
    }
    void copiesShowWhatAViewerShows()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(int, sampling);
        QFETCH(bool, lossless);
        QFETCH(bool, progressive);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("DSC_0001.jpg"));
        const QImage upright = JpegFixture::scene(size.width(), size.height(), 7);
        JpegFixture::Options options = cameraOptions(orientation, sampling);
        options.progressive = progressive;
        QVERIFY(JpegFixture::write(source, JpegFixture::storedFor(upright, orientation), options));
        const QImage viewer = readAsViewer(source);
        QCOMPARE(viewer.size(), size);

        const QString order = dir.filePath(QStringLiteral("order"));
        auto job = fourCopies(source, order);
        job->run();
        for (int i = 0; i < job->outputCount(); ++i) {
            QString message;
            QVERIFY(job->result(i, &message));
            QVERIFY2(message.isEmpty(), qPrintable(message));
        }

        const QString all = order + QStringLiteral("/all/DSC_0001.jpg");
        const QByteArray copy = fileBytes(all);
        const QImage stored = readStored(all);
        QCOMPARE(stored.size(), size);
        const double fullPsnr = JpegFixture::psnr(viewer, stored);
        const JpegFixture::ExifTags exif = JpegFixture::readExif(copy);
        QVERIFY(exif.found);
        QCOMPARE(exif.cameraMake, QStringLiteral("Velquora Optics"));
        QCOMPARE(exif.cameraModel, QStringLiteral("VQ-5D Mark II"));
        QCOMPARE(exif.dateTaken, QStringLiteral("2024:05:09 10:11:12"));
        const TfPhotoJob::Stats stats = TfPhotoJob::stats();
        QCOMPARE(stats.reads, 1);
        if (orientation == 1) {
            QCOMPARE(copy, fileBytes(source));
        } else {
            QCOMPARE(exif.orientation, 1);
            QCOMPARE(JpegFixture::xmpOrientation(copy), 1);
            QCOMPARE(QSize(exif.pixelWidth, exif.pixelHeight), size);
            QCOMPARE(readAsViewer(all), stored);
            QCOMPARE(stats.losslessTurns, lossless ? 1 : 0);
            QCOMPARE(stats.reencodedTurns, lossless ? 0 : 1);
            // Moved coded pixels decode to the source's within rounding;
            // a re-encode at quality 95 loses a little more.
            QVERIFY2(fullPsnr >= (lossless ? 50.0 : 38.0), qPrintable(QString::number(fullPsnr)));
            // The embedded thumbnail, when kept, is turned too.
            if (!exif.thumbnail.isEmpty()) {
                const QImage thumb = QImage::fromData(exif.thumbnail);
                QVERIFY(!thumb.isNull());
                const double thumbPsnr = JpegFixture::psnr(
                    viewer.scaled(thumb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), thumb);
                QVERIFY2(thumbPsnr >= 24.0, qPrintable(QString::number(thumbPsnr)));
            }
        }
        // The reduced copies are upright pixels, sized from the upright view.
        for (int target : {1920, 190, 90}) {
            const QString path = order + QStringLiteral("/%1/DSC_0001.jpg").arg(target);
            const QImage reduced = readStored(path);
            const QSize expected = size.scaled(target, target, Qt::KeepAspectRatio);
            QVERIFY2(qAbs(reduced.width() - expected.width()) <= 1 && qAbs(reduced.height() - expected.height()) <= 1,
                     qPrintable(QStringLiteral("%1: %2x%3").arg(target).arg(reduced.width()).arg(reduced.height())));
            const double p = JpegFixture::psnr(
                viewer.scaled(reduced.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), reduced);
            QVERIFY2(p >= 28.0, qPrintable(QStringLiteral("%1: %2 dB").arg(target).arg(p)));
        }
    }

    // A photo whose data is missing though its file ends as a whole one
    // does (cut in its scan and closed again with an end marker; a
    // progressive one cut between two scans) gives no copy at all, as one
    // cut without its end marker gives none: a decoder would fill the rest
    // with grey, or show only the coarse first scans, without an error.
    void cutShortPhotoGivesNoCopy_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QList<int>>("sizes");
        const QImage scene = JpegFixture::scene(320, 240, 5);
        const QImage odd = JpegFixture::scene(318, 238, 5);
        JpegFixture::Options upright = cameraOptions(1, 420);
        JpegFixture::Options turned = cameraOptions(6, 444);
        JpegFixture::Options progressive = cameraOptions(1, 420);
        progressive.progressive = true;
        JpegFixture::Options progressiveTurned = cameraOptions(6, 444);
        progressiveTurned.progressive = true;
        const QList<int> reduced{1920, 190, 90};
        const QList<int> fullOnly;
        const auto cut = [](const QImage &image, const JpegFixture::Options &o) {
            return JpegFixture::cutInScan(JpegFixture::encode(image, o), 0.5);
        };
        const auto cutBetween = [](const QImage &image, const JpegFixture::Options &o) {
            return JpegFixture::cutBeforeScan(JpegFixture::encode(image, o), 4);
        };
        QTest::newRow("upright, cut in its scan") << cut(scene, upright) << reduced;
        QTest::newRow("upright, full-size copy only") << cut(scene, upright) << fullOnly;
        QTest::newRow("turned losslessly") << cut(scene, turned) << reduced;
        QTest::newRow("turned losslessly, full-size copy only") << cut(scene, turned) << fullOnly;
        QTest::newRow("re-encoded") << cut(odd, turned) << reduced;
        QTest::newRow("re-encoded, full-size copy only") << cut(odd, turned) << fullOnly;
        QTest::newRow("progressive, cut in a scan") << cut(scene, progressive) << reduced;
        QTest::newRow("progressive, cut between scans") << cutBetween(scene, progressive) << reduced;
        QTest::newRow("progressive, cut between scans, full-size copy only")
            << cutBetween(scene, progressive) << fullOnly;
        QTest::newRow("progressive turned, cut between scans") << cutBetween(scene, progressiveTurned) << fullOnly;
        QTest::newRow("progressive re-encoded, cut between scans") << cutBetween(odd, progressiveTurned) << reduced;
    }
    void cutShortPhotoGivesNoCopy()
    {
        QFETCH(QByteArray, source);
        QFETCH(QList<int>, sizes);
        QVERIFY(!source.isEmpty());
        // What a lenient viewer makes of it: a picture, no error.
        QVERIFY(!readBytes(source, false).isNull());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(TreeFixture::write(path, source));
        const QString order = dir.filePath(QStringLiteral("order"));
        for (int run = 0; run < 2; ++run) {
            const QStringList messages = messagesOf(fourCopies(path, order, sizes));
            QCOMPARE(messages, QStringList(QVector<QString>(sizes.size() + 1, TfImage::truncatedText()).toList()));
            QCOMPARE(TreeFixture::below(order), QStringList());
        }
    }

    // What some cameras write around a whole picture is no damage: bytes
    // between its coded data and its end marker, padding after the marker.
    void cameraPaddingIsNoDamage_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QList<int>>("sizes");
        const QImage scene = JpegFixture::scene(320, 240, 5);
        const QByteArray upright = JpegFixture::encode(scene, cameraOptions(1, 420));
        const QByteArray turned = JpegFixture::encode(scene, cameraOptions(6, 444));
        const auto beforeEnd = [](QByteArray jpeg) {
            return jpeg.insert(jpeg.lastIndexOf(QByteArray("\xff\xd9", 2)), QByteArray(200, '\0'));
        };
        const QByteArray after(4096, '\0');
        QTest::newRow("bytes before the end marker") << beforeEnd(upright) << QList<int>{1920, 190, 90};
        QTest::newRow("bytes before the end marker, full-size copy only") << beforeEnd(upright) << QList<int>();
        QTest::newRow("padding after the end marker, full-size copy only") << upright + after << QList<int>();
        QTest::newRow("both, turned") << beforeEnd(turned) + after << QList<int>{1920, 190, 90};
    }
    void cameraPaddingIsNoDamage()
    {
        QFETCH(QByteArray, source);
        QFETCH(QList<int>, sizes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(TreeFixture::write(path, source));
        const QString order = dir.filePath(QStringLiteral("order"));
        QCOMPARE(messagesOf(fourCopies(path, order, sizes)), allMade(sizes.size() + 1));
        const QString all = order + QStringLiteral("/all/IMG_0001.jpg");
        if (JpegFixture::orientationValues(source) == QList<int>{1})
            QCOMPARE(fileBytes(all), source);
        const double p = JpegFixture::psnr(readBytes(source, true), readAsViewer(all).convertToFormat(QImage::Format_RGB32));
        QVERIFY2(p >= 40.0, qPrintable(QString::number(p)));
    }

    // A bad sector of a card: random bytes over the scan. The decoder reads
    // on, and where it lost its way its coefficients may be anything, even
    // beyond what a copy's coding can hold. Each copy shows what a viewer
    // shows of the source (damage included), or is refused with a message:
    // never noise where the source shows its picture.
    void damagedScanCopiesShowTheSource_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 10; ++seed) {
            QTest::addRow("turned losslessly, seed %u", seed) << 6 << seed;
            QTest::addRow("upright, seed %u", seed) << 1 << seed;
        }
    }
    void damagedScanCopiesShowTheSource()
    {
        QFETCH(int, orientation);
        QFETCH(quint32, seed);
        JpegFixture::Options o = cameraOptions(orientation, 444);
        o.quality = 95;
        const QImage upright = JpegFixture::noisyQuadrants(640, 480, 3);
        const QByteArray source = JpegFixture::damagedScan(JpegFixture::encode(JpegFixture::storedFor(upright, orientation), o), seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(TreeFixture::write(path, source));
        const QImage viewer = readBytes(source, true);
        const QString order = dir.filePath(QStringLiteral("order"));
        const QStringList messages = messagesOf(fourCopies(path, order));
        for (int i = 0; i < messages.size(); ++i) {
            const QString &message = messages.at(i);
            const int size = i == 0 ? 0 : QList<int>{1920, 190, 90}.at(i - 1);
            const QString copy = order + QStringLiteral("/%1/IMG_0001.jpg").arg(size == 0 ? QStringLiteral("all") : QString::number(size));
            if (!message.isEmpty()) {
                QVERIFY(!QFileInfo::exists(copy));
                continue;
            }
            const QImage shown = readAsViewer(copy).convertToFormat(QImage::Format_RGB32);
            QVERIFY(!shown.isNull());
            if (size == 0) {
                const double p = JpegFixture::psnr(viewer, shown);
                QVERIFY2(p >= 30.0, qPrintable(QStringLiteral("%1: %2 dB").arg(copy).arg(p)));
            }
            // Noise scaled two ways differs pixel by pixel; in cells, the
            // damage shows where the source shows it.
            const QString difference = JpegFixture::cellDifference(viewer, shown, 24, 24);
            QVERIFY2(difference.isEmpty(), qPrintable(copy + QLatin1Char(' ') + difference));
        }
    }

    // Coefficients beyond what the standard Huffman tables code, as a
    // damaged scan's decoder may make them up: turned without decoding,
    // the copy would be noise from the first such block on. The copy is
    // decoded, turned and encoded instead, and shows what the source shows.
    void uncodableCoefficientsAreReencoded_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("quarter turn") << 6 << QList<int>{1920, 190, 90};
        QTest::newRow("quarter turn, full-size copy only") << 6 << QList<int>();
        QTest::newRow("half turn") << 3 << QList<int>{1920, 190, 90};
        QTest::newRow("other quarter turn, full-size copy only") << 8 << QList<int>();
    }
    void uncodableCoefficientsAreReencoded()
    {
        QFETCH(int, orientation);
        QFETCH(QList<int>, sizes);
        JpegFixture::Options plain;
        plain.sampling = 444;
        const QImage upright = JpegFixture::scene(320, 240, 9);
        const QByteArray damaged =
            JpegFixture::beyondStandardTables(JpegFixture::encode(JpegFixture::storedFor(upright, orientation), plain));
        QVERIFY(!damaged.isEmpty());
        JpegFixture::Options tagged = cameraOptions(orientation, 444);
        const QByteArray source = JpegFixture::withExif(damaged, tagged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(TreeFixture::write(path, source));
        const QImage viewer = readBytes(source, true);
        QCOMPARE(viewer.size(), upright.size());

        const QString order = dir.filePath(QStringLiteral("order"));
        QCOMPARE(messagesOf(fourCopies(path, order, sizes)), allMade(sizes.size() + 1));
        const QString all = order + QStringLiteral("/all/IMG_0001.jpg");
        QCOMPARE(JpegFixture::orientationValues(fileBytes(all)), QList<int>{1});
        const double p = JpegFixture::psnr(viewer, readAsViewer(all).convertToFormat(QImage::Format_RGB32));
        QVERIFY2(p >= 35.0, qPrintable(QString::number(p)));
        for (int target : sizes) {
            const QImage reduced = readStored(order + QStringLiteral("/%1/IMG_0001.jpg").arg(target));
            const QString difference = JpegFixture::cellDifference(viewer, reduced, 16, 12);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // EXIF forms that viewers read: the engine reads the orientation the
    // same way, turns the pixels by it, and leaves no orientation other
    // than 1 in the full-size copy for a viewer to turn by a second time.
    void oddExifFormsAreReadAndRewrittenAlike_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<bool>("overruns");
        QTest::addColumn<int>("fillBytes");
        QTest::addColumn<bool>("xmpFirst");
        QTest::addColumn<QByteArray>("stray");
        const QSize lossless(320, 240);
        const QSize reencoded(318, 238);
        const QByteArray none;
        QTest::newRow("SLONG") << 6 << lossless << 9 << true << false << 0 << false << none;
        QTest::newRow("SLONG, little-endian, re-encoded") << 8 << reencoded << 9 << false << false << 0 << false
                                                          << none;
        QTest::newRow("SSHORT") << 3 << lossless << 8 << false << false << 0 << false << none;
        QTest::newRow("IFD0 overruns its block") << 6 << lossless << 3 << true << true << 0 << false << none;
        QTest::newRow("IFD0 overruns, re-encoded") << 7 << reencoded << 4 << false << true << 0 << false << none;
        QTest::newRow("a fill byte before EXIF") << 6 << lossless << 3 << true << false << 1 << false << none;
        QTest::newRow("fill bytes before EXIF, XMP first") << 8 << reencoded << 3 << true << false << 3 << true
                                                           << none;
        // Decoders skip bytes other than 0xFF between segments, with a
        // warning, and read the orientation behind them.
        const QByteArray zero(1, '\0');
        QTest::newRow("a stray zero before EXIF") << 6 << lossless << 3 << true << false << 0 << false << zero;
        QTest::newRow("a stray zero before EXIF, re-encoded") << 6 << reencoded << 3 << false << false << 0 << false
                                                              << zero;
        QTest::newRow("stray bytes and fill before EXIF, XMP first")
            << 8 << lossless << 4 << true << false << 2 << true << QByteArray("\x00\x12\xfe", 3);
    }
    void oddExifFormsAreReadAndRewrittenAlike()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(int, type);
        QFETCH(bool, bigEndian);
        QFETCH(bool, overruns);
        QFETCH(int, fillBytes);
        QFETCH(bool, xmpFirst);
        QFETCH(QByteArray, stray);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("IMG_0001.jpg"));
        JpegFixture::Options options;
        options.sampling = 444;
        options.orientationType = type;
        options.bigEndian = bigEndian;
        options.ifd0Overruns = overruns;
        options.fillBytesBeforeExif = fillBytes;
        options.xmpFirst = xmpFirst;
        options.strayBeforeExif = stray;
        QVERIFY(JpegFixture::writeUprightQuadrants(source, size.width(), size.height(), orientation, options));
        QCOMPARE(JpegFixture::orientationValues(fileBytes(source)), QList<int>{orientation});

        const QString order = dir.filePath(QStringLiteral("order"));
        QCOMPARE(messagesOf(fourCopies(source, order)), allMade(4));
        const QList<int> upright{0, 1, 2, 3};
        const QString all = order + QStringLiteral("/all/IMG_0001.jpg");
        QCOMPARE(JpegFixture::quadrantLayout(readStored(all)), upright);
        for (int value : JpegFixture::orientationValues(fileBytes(all)))
            QCOMPARE(value, 1);
        for (int target : {1920, 190, 90})
            QCOMPARE(JpegFixture::quadrantLayout(readStored(order + QStringLiteral("/%1/IMG_0001.jpg").arg(target))),
                     upright);
    }

    // The thumbnail in a turned photo's EXIF block is turned by Qt's
    // reader, which is not let at a header crowded with segments (the
    // block's 64 KB could hold 16,000 of them, a third of a second of Qt's
    // reader):
    // the copy goes without it, as without any thumbnail that cannot be
    // turned.
    void crowdedThumbnailIsLeftOut_data()
    {
        QTest::addColumn<int>("segments");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a thousand comments") << 1000 << true;
        QTest::newRow("one segment past the bound") << ImageDecode::kMaxSegments + 1 << false;
    }
    void crowdedThumbnailIsLeftOut()
    {
        QFETCH(int, segments);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("IMG_0002.jpg"));
        JpegFixture::Options options = cameraOptions(6, 420);
        const QByteArray thumbnail =
            JpegFixture::encode(JpegFixture::storedFor(JpegFixture::quadrants(160, 120), 6), JpegFixture::Options());
        options.thumbnailBytes = JpegFixture::withSegments(thumbnail, 0xfe, "x", segments);
        QVERIFY(options.thumbnailBytes.size() < 60000);
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 320, 240, 6, options));

        const QString order = dir.filePath(QStringLiteral("order"));
        QCOMPARE(messagesOf(fourCopies(source, order)), allMade(4));
        const QString all = order + QStringLiteral("/all/IMG_0002.jpg");
        QCOMPARE(TfPhotoJob::stats().losslessTurns, 1);
        QCOMPARE(JpegFixture::quadrantLayout(readStored(all)), QList<int>({0, 1, 2, 3}));
        const JpegFixture::ExifTags exif = JpegFixture::readExif(fileBytes(all));
        QCOMPARE(exif.orientation, 1);
        QCOMPARE(!exif.thumbnail.isEmpty(), kept);
        if (kept)
            QCOMPARE(JpegFixture::quadrantLayout(QImage::fromData(exif.thumbnail)), QList<int>({0, 1, 2, 3}));
    }

    // Codings a camera or an editor also writes, turned without decoding:
    // the copy shows what a viewer shows of the source, within rounding.
    void losslessTurnOfOtherCodings_data()
    {
        QTest::addColumn<int>("sampling");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("orientation");
        for (int o : {3, 6, 7, 8}) {
            QTest::addRow("progressive 4:2:0, code %d", o) << 420 << true << o;
            QTest::addRow("4:2:2, code %d", o) << 422 << false << o;
            QTest::addRow("grey, code %d", o) << 400 << false << o;
            QTest::addRow("progressive 4:4:4, code %d", o) << 444 << true << o;
        }
    }
    void losslessTurnOfOtherCodings()
    {
        QFETCH(int, sampling);
        QFETCH(bool, progressive);
        QFETCH(int, orientation);
        JpegFixture::Options o = cameraOptions(orientation, sampling);
        o.progressive = progressive;
        QImage upright = JpegFixture::scene(256, 192, 3);
        if (sampling == 400)
            upright = upright.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        const QByteArray source = JpegFixture::encode(JpegFixture::storedFor(upright, orientation), o);
        QVERIFY(!source.isEmpty());
        QByteArray turned;
        QString error;
        QCOMPARE(TfJpeg::turnLossless(reinterpret_cast<const uchar *>(source.constData()), source.size(), orientation,
                                      &turned, &error),
                 TfJpeg::TurnResult::Turned);
        const QImage expected = readBytes(source, true);
        const QImage copy = readBytes(turned, false);
        QCOMPARE(copy.size(), upright.size());
        const double p = JpegFixture::psnr(expected, copy);
        QVERIFY2(p >= 50.0, qPrintable(QString::number(p)));
        const JpegFixture::ExifTags exif = JpegFixture::readExif(turned);
        QCOMPARE(exif.orientation, 1);
        QCOMPARE(exif.cameraModel, o.cameraModel);
    }

    // One read per photo and one decode, at the smallest DCT-scaled size
    // that still covers the largest reduced copy; a full decode only when
    // the full-size copy needs one or a copy is larger than any scaled one.
    void oneReadAndTheSmallestDecode_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("scaled");
        QTest::addColumn<int>("full");
        QTest::newRow("1920 from half of 4000x3000") << QSize(4000, 3000) << 1 << QList<int>{1920, 190, 90} << 1 << 0;
        QTest::newRow("1920 from half, turned losslessly") << QSize(4000, 3008) << 6 << QList<int>{1920, 190, 90} << 1
                                                           << 0;
        QTest::newRow("190 from a quarter of 1600x1200") << QSize(1600, 1200) << 1 << QList<int>{190, 90} << 1 << 0;
        QTest::newRow("1920 enlarged from 800x600") << QSize(800, 600) << 1 << QList<int>{1920, 90} << 0 << 1;
        QTest::newRow("re-encoded turn shares its decode") << QSize(1000, 750) << 6 << QList<int>{190, 90} << 0 << 1;
    }
    void oneReadAndTheSmallestDecode()
    {
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        QFETCH(QList<int>, sizes);
        QFETCH(int, scaled);
        QFETCH(int, full);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("p.jpg"));
        JpegFixture::Options o;
        o.orientation = orientation;
        QVERIFY(JpegFixture::write(source, JpegFixture::scene(size.width(), size.height()), o));
        auto job = fourCopies(source, dir.filePath(QStringLiteral("order")), sizes);
        job->run();
        for (int i = 0; i < job->outputCount(); ++i) {
            QString message;
            QVERIFY(job->result(i, &message));
            QVERIFY2(message.isEmpty(), qPrintable(message));
        }
        const TfPhotoJob::Stats stats = TfPhotoJob::stats();
        QCOMPARE(stats.reads, 1);
        QCOMPARE(stats.scaledDecodes, scaled);
        QCOMPARE(stats.fullDecodes, full);
    }

    // A job cancelled before it ran writes nothing and reports no copy.
    void cancelledJobWritesNothing()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 64, 48, 6));
        auto job = fourCopies(source, dir.filePath(QStringLiteral("order")));
        job->cancel();
        QString message;
        QVERIFY(!job->result(0, &message));
        job->run();
        QCOMPARE(TreeFixture::below(dir.filePath(QStringLiteral("order"))), QStringList());
        QCOMPARE(TfPhotoJob::stats().reads, 0);
    }

    // Copies given no folder to stay inside (a folder lost on the way)
    // are refused, each saying why, and nothing is written, not even where
    // their targets lead: upright photos copied byte for byte, turned ones
    // turned losslessly, and the reduced copies of both.
    void outputsWithoutFolderWriteNothing_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("upright") << 1;
        QTest::newRow("turned") << 6;
    }
    void outputsWithoutFolderWriteNothing()
    {
        QFETCH(int, orientation);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(source, 64, 48, orientation));
        const QString order = dir.filePath(QStringLiteral("order"));
        QList<TfPhotoJob::Output> outputs;
        for (int size : {0, 1920, 90}) {
            TfPhotoJob::Output output;
            output.size = size;
            output.target = order + QLatin1Char('/') + (size ? QString::number(size) : QStringLiteral("all"))
                + QStringLiteral("/p.jpg");
            QVERIFY(QDir().mkpath(QFileInfo(output.target).path()));
            outputs.append(output);
        }
        TfPhotoJob job(source, outputs);
        job.run();
        for (int i = 0; i < outputs.size(); ++i) {
            QString message;
            QVERIFY(job.result(i, &message));
            QCOMPARE(message, QStringLiteral("未指定目标所在的目录，拒绝写入: ") + PathUtil::toDisplay(outputs.at(i).target));
        }
        QCOMPARE(TreeFixture::below(order), QStringList());
    }

    // A photo in a wide-gamut profile (a camera's Adobe RGB, a phone's
    // Display P3, a profile too large for one APP2 segment): its reduced
    // copies show what a colour-managed viewer shows of it, in sRGB numbers
    // and with no profile; its full-size copy keeps the source's numbers and
    // its profile, upright, turned without decoding or decoded and turned.
    // An sRGB photo, or one without a profile, is left as it is.
    void wideGamutCopies_data()
    {
        QTest::addColumn<int>("profile"); // ColourFixture::Rgb; -1: none; kGrey
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        using ColourFixture::Rgb;
        QTest::newRow("Adobe RGB, upright") << int(Rgb::AdobeLike) << 1 << QSize(240, 160);
        QTest::newRow("Display P3, turned without decoding") << int(Rgb::P3Like) << 6 << QSize(240, 160);
        QTest::newRow("Display P3, decoded and turned") << int(Rgb::P3Like) << 8 << QSize(243, 161);
        QTest::newRow("two segments, turned without decoding") << int(Rgb::Large) << 3 << QSize(240, 160);
        QTest::newRow("two segments, decoded and turned") << int(Rgb::Large) << 6 << QSize(243, 161);
        QTest::newRow("sRGB") << int(Rgb::Srgb) << 6 << QSize(240, 160);
        QTest::newRow("no profile") << -1 << 6 << QSize(243, 161);
        // A grey photo in a grey profile of another curve than sRGB's.
        QTest::newRow("grey, decoded and turned") << kGrey << 6 << QSize(243, 161);
        QTest::newRow("grey, turned without decoding") << kGrey << 8 << QSize(240, 160);
    }
    void wideGamutCopies()
    {
        QFETCH(int, profile);
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("IMG_0001.jpg"));
        const bool grey = profile == kGrey;
        const QByteArray icc = profile < 0 ? QByteArray()
            : grey                         ? ColourFixture::grayProfile(1.8)
                                           : ColourFixture::rgbProfile(ColourFixture::Rgb(profile));
        // The scene as a camera set to that profile writes it.
        const QImage scene = JpegFixture::scene(size.width(), size.height(), 11);
        const QImage numbers = icc.isEmpty() ? scene : ColourFixture::inProfile(scene, icc);
        QByteArray jpeg = JpegFixture::encode(JpegFixture::storedFor(numbers, orientation),
                                              cameraOptions(orientation, grey ? 400 : 420));
        if (!icc.isEmpty())
            jpeg = ColourFixture::withProfile(jpeg, icc);
        QVERIFY(TreeFixture::write(source, jpeg));
        const QImage view =
            TfImage::rotateImageByExif(ColourFixture::managedView(jpeg, icc), orientation);

        const QString order = dir.filePath(QStringLiteral("order"));
        auto job = fourCopies(source, order);
        QString failure;
        QVERIFY2(runAll(*job, &failure), qPrintable(failure));

        const QByteArray full = fileBytes(order + QStringLiteral("/all/IMG_0001.jpg"));
        QCOMPARE(ColourFixture::profileOf(full), icc);
        if (orientation == 1)
            QCOMPARE(full, jpeg);
        // The full-size copy's numbers are the source's: through its
        // profile it shows the same.
        const double fullScore = JpegFixture::psnr(view, ColourFixture::managedView(full, icc));
        QVERIFY2(fullScore >= 36.0, qPrintable(QString::number(fullScore)));
        for (int target : {1920, 190, 90}) {
            const QByteArray bytes = fileBytes(order + QStringLiteral("/%1/IMG_0001.jpg").arg(target));
            QVERIFY2(ColourFixture::profileOf(bytes).isEmpty(), "a reduced copy carries a profile");
            const QImage copy = QImage::fromData(bytes);
            const double score = reducedScore(view, copy);
            QVERIFY2(score >= 30.0, qPrintable(QStringLiteral("%1: %2 dB").arg(target).arg(score)));
        }
    }

    // A flat colour in a wide-gamut profile's numbers keeps its colour in
    // the smallest copy: sRGB red written as Adobe RGB (219,0,0) or Display
    // P3 (234,51,35) is red again, not the darker or paler red of its
    // numbers read as sRGB.
    void wideGamutColour_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QRgb>("expected");
        using ColourFixture::Rgb;
        QTest::newRow("Adobe RGB red") << int(Rgb::AdobeLike) << qRgb(255, 0, 0);
        QTest::newRow("Display P3 red") << int(Rgb::P3Like) << qRgb(255, 0, 0);
        QTest::newRow("Display P3 green") << int(Rgb::P3Like) << qRgb(0, 255, 0);
        QTest::newRow("Adobe RGB skin") << int(Rgb::AdobeLike) << qRgb(224, 172, 140);
    }
    void wideGamutColour()
    {
        QFETCH(int, profile);
        QFETCH(QRgb, expected);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("red.jpg"));
        const QByteArray icc = ColourFixture::rgbProfile(ColourFixture::Rgb(profile));
        QImage flat(400, 300, QImage::Format_RGB32);
        flat.fill(expected);
        flat = ColourFixture::inProfile(flat, icc);
        JpegFixture::Options options;
        options.sampling = 444;
        QVERIFY(TreeFixture::write(source, ColourFixture::withProfile(JpegFixture::encode(flat, options), icc)));
        const QString order = dir.filePath(QStringLiteral("order"));
        auto job = fourCopies(source, order);
        QString failure;
        QVERIFY2(runAll(*job, &failure), qPrintable(failure));
        const QImage copy = readStored(order + QStringLiteral("/90/red.jpg"));
        const QRgb got = copy.pixel(copy.width() / 2, copy.height() / 2);
        const int off = qMax(qMax(qAbs(qRed(got) - qRed(expected)), qAbs(qGreen(got) - qGreen(expected))),
                             qAbs(qBlue(got) - qBlue(expected)));
        QVERIFY2(off <= 6, qPrintable(QStringLiteral("%1,%2,%3").arg(qRed(got)).arg(qGreen(got)).arg(qBlue(got))));
    }

    // CMYK and YCCK photos, as photo editors save print work: every RGB
    // copy shows what a colour-managed viewer shows of it (through its
    // profile; without one, the ink taken off white) and carries no CMYK
    // profile; the full-size copy keeps the file's ink and profile where it
    // is upright or turned without decoding, and one decoded, turned and
    // made RGB keeps the camera's metadata.
    void cmykCopies_data()
    {
        QTest::addColumn<bool>("ycck");
        QTest::addColumn<bool>("profiled");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("lossless");
        QTest::addColumn<bool>("progressive");
        // As an editor may save it: the decoder holds every coefficient.
        QTest::newRow("CMYK, profile, progressive, decoded and turned")
            << false << true << 6 << QSize(243, 161) << false << true;
        for (bool ycck : {false, true}) {
            for (bool profiled : {true, false}) {
                const char *kind = ycck ? "YCCK" : "CMYK";
                const char *with = profiled ? "profile" : "no profile";
                QTest::addRow("%s, %s, upright", kind, with)
                    << ycck << profiled << 1 << QSize(240, 160) << false << false;
                QTest::addRow("%s, %s, turned without decoding", kind, with)
                    << ycck << profiled << 6 << QSize(240, 160) << true << false;
                QTest::addRow("%s, %s, decoded and turned", kind, with)
                    << ycck << profiled << 8 << QSize(243, 161) << false << false;
            }
        }
    }
    void cmykCopies()
    {
        QFETCH(bool, ycck);
        QFETCH(bool, profiled);
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(bool, lossless);
        QFETCH(bool, progressive);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("print.jpg"));
        const QByteArray icc = profiled ? ColourFixture::cmykProfile() : QByteArray();
        ColourFixture::CmykOptions cmyk;
        cmyk.ycck = ycck;
        cmyk.progressive = progressive;
        if (ycck) {
            // As editors write YCCK: luma and black at twice the chroma.
            const int factors[4][2] = {{2, 2}, {1, 1}, {1, 1}, {2, 2}};
            std::memcpy(cmyk.factors, factors, sizeof(factors));
        }
        const QImage scene = JpegFixture::scene(size.width(), size.height(), 5);
        const QByteArray jpeg = ColourFixture::cmykJpeg(JpegFixture::storedFor(scene, orientation),
                                                        cameraOptions(orientation, 444), cmyk, icc);
        QCOMPARE(ColourFixture::colorspaceOf(jpeg), ycck ? TJCS_YCCK : TJCS_CMYK);
        QVERIFY(TreeFixture::write(source, jpeg));
        const QImage view = TfImage::rotateImageByExif(ColourFixture::managedView(jpeg, icc), orientation);

        const QString order = dir.filePath(QStringLiteral("order"));
        auto job = fourCopies(source, order);
        QString failure;
        QVERIFY2(runAll(*job, &failure), qPrintable(failure));

        const QByteArray full = fileBytes(order + QStringLiteral("/all/print.jpg"));
        if (orientation == 1) {
            QCOMPARE(full, jpeg);
        } else {
            const JpegFixture::ExifTags exif = JpegFixture::readExif(full);
            QVERIFY2(exif.found, "the turned copy lost its EXIF block");
            QCOMPARE(exif.orientation, 1);
            QCOMPARE(exif.cameraModel, QStringLiteral("VQ-5D Mark II"));
            QCOMPARE(exif.dateTaken, QStringLiteral("2024:05:09 10:11:12"));
            if (lossless) {
                // Still the file's ink, and so still its profile.
                QCOMPARE(ColourFixture::colorspaceOf(full), ycck ? TJCS_YCCK : TJCS_CMYK);
                QCOMPARE(ColourFixture::profileOf(full), icc);
                QVERIFY(ColourFixture::hasAdobeSegment(full));
            } else {
                QCOMPARE(ColourFixture::colorspaceOf(full), int(TJCS_YCbCr));
                QVERIFY2(ColourFixture::profileOf(full).isEmpty(), "an RGB copy carries the CMYK profile");
                QVERIFY(!ColourFixture::hasAdobeSegment(full));
            }
            const double score = JpegFixture::psnr(view, ColourFixture::managedView(full, ColourFixture::profileOf(full)));
            QVERIFY2(score >= 32.0, qPrintable(QString::number(score)));
        }
        for (int target : {1920, 190, 90}) {
            const QByteArray bytes = fileBytes(order + QStringLiteral("/%1/print.jpg").arg(target));
            QCOMPARE(ColourFixture::colorspaceOf(bytes), int(TJCS_YCbCr));
            QVERIFY2(ColourFixture::profileOf(bytes).isEmpty(), "an RGB copy carries the CMYK profile");
            const double score = reducedScore(view, QImage::fromData(bytes));
            QVERIFY2(score >= 30.0, qPrintable(QStringLiteral("%1: %2 dB").arg(target).arg(score)));
        }
    }

    // The metadata of an upright copy: what would turn it again or no longer
    // fits it is mended or dropped, the rest kept byte for byte.
    void uprightMetadata()
    {
        const QImage stored = JpegFixture::scene(64, 48);
        JpegFixture::Options o = cameraOptions(6, 420);
        const QByteArray source = JpegFixture::encode(stored, o);
        QList<TfJpeg::Segment> segments;
        QVERIFY(TfJpeg::metadataOf(source, &segments));
        const auto segment = [](uchar marker, const QByteArray &payload) {
            TfJpeg::Segment s;
            s.marker = marker;
            s.payload = payload;
            return s;
        };
        const QByteArray icc = QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(300, 'p');
        segments << segment(0xe2, icc) << segment(0xe2, QByteArray("MPF\0MM\0\x2a", 8))
                 << segment(0xe0, QByteArray("JFXX\0\x10", 6)) << segment(0xee, QByteArray("Adobe\0\x64", 7))
                 << segment(0xfe, QByteArray("a comment"));
        for (bool keepAdobe : {false, true}) {
            TfJpeg::UprightMetadata metadata;
            metadata.segments = &segments;
            metadata.size = QSize(48, 64);
            metadata.orientation = 6;
            metadata.keepAdobe = keepAdobe;
            QByteArray out;
            QString error;
            QVERIFY2(TfJpeg::encode(stored.transformed(QTransform().rotate(90)), 90, TfJpeg::kSampling420, &out, &error,
                                    &metadata),
                     qPrintable(error));
            QList<TfJpeg::Segment> kept;
            QVERIFY(TfJpeg::metadataOf(out, &kept));
            QStringList markers;
            for (const TfJpeg::Segment &s : qAsConst(kept))
                markers << QString::number(s.marker, 16) + QLatin1Char(':') + QString::fromLatin1(s.payload.left(4));
            QVERIFY2(markers.contains(QStringLiteral("e2:ICC_")), qPrintable(markers.join(',')));
            QVERIFY(markers.contains(QStringLiteral("fe:a co")));
            QVERIFY(!markers.contains(QStringLiteral("e2:MPF") + QChar(0)));
            QVERIFY(!markers.contains(QStringLiteral("e0:JFXX")));
            QCOMPARE(markers.contains(QStringLiteral("ee:Adob")), keepAdobe);
            const JpegFixture::ExifTags exif = JpegFixture::readExif(out);
            QCOMPARE(exif.orientation, 1);
            QCOMPARE(exif.cameraModel, o.cameraModel);
            QCOMPARE(JpegFixture::xmpOrientation(out), 1);
            QBuffer buffer;
            buffer.setData(out);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            QCOMPARE(reader.read().size(), QSize(48, 64));
        }
    }

    // A picture whose encoding is larger than the room first given to the
    // encoder (pure noise at quality 95, 4:4:4: about three bytes a pixel)
    // is still encoded whole and turned, and nothing is left behind.
    void reencodeLargerThanItsFirstBuffer()
    {
        const QImage noise = JpegFixture::noise(300, 200);
        QByteArray encoded;
        QString error;
        QVERIFY2(TfJpeg::encodeUpright(noise, 6, 95, 0 /* 4:4:4 */, &encoded, &error), qPrintable(error));
        QVERIFY(encoded.size() > noise.width() * noise.height() + 65536);
        const QImage copy = readBytes(encoded, false);
        QCOMPARE(copy.size(), QSize(200, 300));
        const QImage expected = TfImage::rotateImageByExif(noise, 6);
        const double p = JpegFixture::psnr(expected, copy);
        QVERIFY2(p >= 25.0, qPrintable(QString::number(p)));
    }

    // A photo of much fine detail passes 30 MB (pure noise at quality 100,
    // 4:4:4, ten megapixels) and its turn cannot be lossless (the edge
    // that moves is no whole block): it is turned at its own size. Decoded smaller and scaled
    // back, its copy lost its detail and a line of pixels.
    void largeFileTurnedAtItsOwnSize()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QImage upright = JpegFixture::noise(2401, 4401, 7);
        JpegFixture::Options options = cameraOptions(6, 444);
        options.quality = 100;
        const QString source = dir.filePath(QStringLiteral("large.jpg"));
        QVERIFY(JpegFixture::write(source, JpegFixture::storedFor(upright, 6), options));
        QVERIFY2(QFileInfo(source).size() > 30 * 1024 * 1024, qPrintable(QString::number(QFileInfo(source).size())));
        const QImage shown = readAsViewer(source).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(2401, 4401));

        const std::shared_ptr<TfPhotoJob> job = fourCopies(source, dir.filePath(QStringLiteral("order")));
        job->run();
        for (int i = 0; i < job->outputCount(); ++i) {
            QString message;
            QVERIFY2(job->result(i, &message), qPrintable(message));
            QVERIFY2(message.isEmpty(), qPrintable(message));
        }
        const QString full = dir.filePath(QStringLiteral("order/all/large.jpg"));
        const QImage copy = readStored(full).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(copy.size(), QSize(2401, 4401));
        const double p = JpegFixture::psnr(shown, copy);
        QVERIFY2(p >= 25.0, qPrintable(QString::number(p)));
        QCOMPARE(JpegFixture::readExif(fileBytes(full)).orientation, 1);
    }

    // Idle blocks kept for the next photo never pass the budget beside
    // what the jobs hold, whether the jobs hold blocks of ours or the
    // codec's own memory.
    void idleBlocksStayWithinTheBudget()
    {
        TfBufferPool &pool = TfBufferPool::instance();
        const qint64 mib = 1024 * 1024;
        const qint64 before = pool.budget();
        pool.trim();
        pool.setBudget(100 * mib);
        {
            TfBufferPool::Reservation first;
            QVERIFY(pool.reserve(40 * mib, &first, {}));
            TfBufferPool::Block block = pool.take(30 * mib);
            QVERIFY(!block.isNull());
        }
        // One job's block is idle now; the next job holds codec memory only.
        QVERIFY(pool.blockBytes() > 0);
        {
            TfBufferPool::Reservation second;
            QVERIFY(pool.reserve(80 * mib, &second, {}));
            QVERIFY2(pool.blockBytes() + pool.reservedBytes() <= pool.budget(),
                     qPrintable(QString::number(pool.blockBytes() / mib)));
        }
        pool.setBudget(before);
        pool.trim();
    }

    // A job is admitted while its own bytes fit beside what the others
    // hold and waits for them otherwise, then goes once they are given
    // back; a job larger than the whole budget goes alone.
    void reserveCountsTheAskingJob_data()
    {
        const qint64 mib = 1024 * 1024;
        QTest::addColumn<qint64>("held");
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<bool>("waits");
        QTest::newRow("fills the budget exactly") << 60 * mib << 40 * mib << false;
        QTest::newRow("a byte over the budget") << 60 * mib << 40 * mib + 1 << true;
        QTest::newRow("fits alone, not beside the other") << 60 * mib << 50 * mib << true;
        QTest::newRow("nothing held, larger than the budget") << qint64(0) << 150 * mib << false;
        QTest::newRow("behind a job larger than the budget") << 150 * mib << qint64(1) << true;
    }
    void reserveCountsTheAskingJob()
    {
        QFETCH(qint64, held);
        QFETCH(qint64, asked);
        QFETCH(bool, waits);
        TfBufferPool &pool = TfBufferPool::instance();
        const qint64 before = pool.budget();
        pool.setBudget(100 * 1024 * 1024);
        const auto restoreBudget = qScopeGuard([&]() { pool.setBudget(before); });
        QCOMPARE(pool.reservedBytes(), qint64(0));

        TfBufferPool::Reservation first;
        QVERIFY(pool.reserve(held, &first, {}));
        enum { Pending, Admitted, Refused };
        std::atomic<int> outcome{Pending};
        std::atomic<bool> giveUp{false};
        TfBufferPool::Reservation second;
        std::thread asking([&]() {
            const bool admitted = pool.reserve(asked, &second, [&]() { return giveUp.load(); });
            outcome.store(admitted ? Admitted : Refused);
        });
        const auto stopAsking = qScopeGuard([&]() {
            giveUp.store(true);
            asking.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.load() != Pending || pool.waitingReservations() > 0, 10000);
        if (!waits) {
            QTRY_COMPARE_WITH_TIMEOUT(outcome.load(), int(Admitted), 10000);
            QCOMPARE(pool.reservedBytes(), held + asked);
            return;
        }
        QCOMPARE(outcome.load(), int(Pending));
        QCOMPARE(pool.reservedBytes(), held);
        first = TfBufferPool::Reservation();
        QTRY_COMPARE_WITH_TIMEOUT(outcome.load(), int(Admitted), 10000);
        QCOMPARE(pool.reservedBytes(), asked);
    }

    // A caller of reserve() has no other work to go to (a worker waiting
    // for its own photo): while it waits, nothing is admitted past it
    // without waiting, however small; once it is in, room is taken again.
    void aWaitingCallerGoesFirst()
    {
        TfBufferPool &pool = TfBufferPool::instance();
        const qint64 mib = 1024 * 1024;
        const qint64 before = pool.budget();
        pool.setBudget(100 * mib);
        const auto restoreBudget = qScopeGuard([&]() { pool.setBudget(before); });
        TfBufferPool::Reservation held;
        QVERIFY(pool.reserve(60 * mib, &held, {}));
        std::atomic<bool> admitted{false};
        TfBufferPool::Reservation waiting;
        std::thread caller([&]() { admitted.store(pool.reserve(50 * mib, &waiting, {})); });
        const auto join = qScopeGuard([&]() { caller.join(); });
        QTRY_COMPARE_WITH_TIMEOUT(pool.waitingReservations(), 1, 10000);
        TfBufferPool::Reservation small;
        QVERIFY(!pool.tryReserve(mib, &small));
        QCOMPARE(small.bytes(), qint64(0));
        held = TfBufferPool::Reservation();
        QTRY_VERIFY_WITH_TIMEOUT(admitted.load(), 10000);
        QVERIFY(pool.tryReserve(mib, &small));
        QCOMPARE(pool.reservedBytes(), 51 * mib);
        // What a job gives back before it ends is free for the next at once.
        waiting.shrinkTo(10 * mib);
        QCOMPARE(pool.reservedBytes(), 11 * mib);
    }

    // Jobs wait for their memory without a thread. With room for one large
    // job, a small one queued behind a large one that waits is made while
    // the first large one runs; smalls go past the waiting one until it
    // has been passed kPassesBeforeFirst times, then none does until it is
    // in. The jobs never hold more than the budget.
    void waitingJobsHoldNoThread_data()
    {
        QTest::addColumn<int>("threads");
        // In the order submitted: L a large job, S a small one.
        QTest::addColumn<QString>("queue");
        // Smalls made while the first large one runs.
        QTest::addColumn<int>("passing");
        QTest::newRow("a small passes a waiting large") << 2 << QStringLiteral("LLS") << 1;
        QTest::newRow("three threads, two larges waiting") << 3 << QStringLiteral("LLLSS") << 2;
        QTest::newRow("smalls pass until the large has waited its turn")
            << 2 << QStringLiteral("LL") + QString(12, QLatin1Char('S')) << TfPhotoPool::kPassesBeforeFirst;
    }
    void waitingJobsHoldNoThread()
    {
        QFETCH(int, threads);
        QFETCH(QString, queue);
        QFETCH(int, passing);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        TfBufferPool &memory = TfBufferPool::instance();
        const qint64 mib = 1024 * 1024;
        const qint64 before = memory.budget();
        memory.setBudget(100 * mib);
        const auto restoreBudget = qScopeGuard([&]() { memory.setBudget(before); });
        // The rest of the process holds a tenth: a large job (a picture the
        // job cannot look into reserves half the budget) fits once, not
        // twice; smalls fit beside one.
        TfBufferPool::Reservation others;
        QVERIFY(memory.reserve(10 * mib, &others, {}));
        memory.resetPeak();
        const QString large = dir.filePath(QStringLiteral("large.png"));
        QVERIFY(JpegFixture::scene(64, 48).save(large));
        const QString small = dir.filePath(QStringLiteral("small.jpg"));
        QVERIFY(JpegFixture::write(small, JpegFixture::scene(64, 48), JpegFixture::Options()));

        // The large ones are made their own way, each held until the gate
        // opens; each tells how many smalls were made when it started.
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::vector<int> smallsAtLargeStart;
        std::vector<std::shared_ptr<TfPhotoJob>> larges;
        std::vector<std::shared_ptr<TfPhotoJob>> smalls;
        const auto smallsMade = [&]() {
            return int(std::count_if(smalls.begin(), smalls.end(),
                                     [](const std::shared_ptr<TfPhotoJob> &job) { return job->isFinished(); }));
        };
        std::vector<std::shared_ptr<TfPhotoJob>> jobs;
        for (int i = 0; i < queue.size(); ++i) {
            TfPhotoJob::Output output;
            output.target = dir.filePath(QStringLiteral("out/%1.jpg").arg(i));
            output.folder = dir.path();
            TfPhotoJob::Hooks hooks;
            hooks.produce = [&](int, const QString &, QString *) {
                std::unique_lock<std::mutex> lock(mutex);
                smallsAtLargeStart.push_back(smallsMade());
                changed.wait(lock, [&]() { return open; });
                return true;
            };
            const bool isLarge = queue.at(i) == QLatin1Char('L');
            jobs.push_back(std::make_shared<TfPhotoJob>(isLarge ? large : small, QList<TfPhotoJob::Output>{output},
                                                        isLarge ? hooks : TfPhotoJob::Hooks()));
            (isLarge ? larges : smalls).push_back(jobs.back());
        }
        TfPhotoPool pool(threads);
        const auto openGate = qScopeGuard([&]() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                open = true;
            }
            changed.notify_all();
        });
        for (const auto &job : jobs)
            pool.submit(job);

        // Every thread but the one the first large holds has run out of
        // what it may start: the smalls it made are all it will make.
        QTRY_VERIFY_WITH_TIMEOUT(smallsMade() == passing && pool.idleThreads() == threads - 1, 20000);
        {
            std::lock_guard<std::mutex> lock(mutex);
            QCOMPARE(int(smallsAtLargeStart.size()), 1);
        }
        // Every job that waits for memory is the pool's, holding no thread.
        QVERIFY(pool.waitingJobs() >= 1);
        QCOMPARE(memory.waitingReservations(), pool.waitingJobs());

        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(jobs.begin(), jobs.end(),
                                             [](const std::shared_ptr<TfPhotoJob> &job) { return job->isFinished(); }),
                                 20000);
        // The second large one came before any small behind it.
        std::lock_guard<std::mutex> lock(mutex);
        QCOMPARE(int(smallsAtLargeStart.size()), int(larges.size()));
        QCOMPARE(smallsAtLargeStart.at(1), passing);
        for (const auto &job : jobs) {
            QString message;
            QVERIFY(job->result(0, &message));
            QVERIFY2(message.isEmpty(), qPrintable(message));
        }
        QVERIFY2(memory.peakReservedBytes() <= memory.budget(),
                 qPrintable(QString::number(memory.peakReservedBytes() / mib)));
    }

    // What a job makes of a photo itself and what it leaves to the worker's
    // own copy, for the photos too large or too odd to make in a test:
    // a file beyond the decode limit is never decoded here, only turned
    // losslessly when the budget holds the file and the turn; a picture
    // the codec does not decode, or too large to decode whole, has its
    // full-size copy made by the worker. The file is read whole only when
    // the job makes a copy of it.
    void planLeavesTheWorkerWhatItCannotMake_data()
    {
        const qint64 mib = 1024 * 1024;
        const qint64 overTheLimit = TfImage::kNeverDecodeBytes + 1;
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("colorspace");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("full");
        QTest::addColumn<QList<int>>("theirOwn");
        QTest::newRow("upright, over the decode limit")
            << QSize(4000, 3000) << int(TJCS_YCbCr) << 1 << overTheLimit << 800 * mib << int(TfPhotoPlan::Full::OnItsOwn)
            << QList<int>{0, 1, 2, 3};
        QTest::newRow("turned losslessly, over the decode limit")
            << QSize(4000, 3008) << int(TJCS_YCbCr) << 6 << overTheLimit << 800 * mib << int(TfPhotoPlan::Full::Lossless)
            << QList<int>{1, 2, 3};
        QTest::newRow("over the decode limit, budget short of file and turn")
            << QSize(4000, 3008) << int(TJCS_YCbCr) << 6 << overTheLimit << 128 * mib << int(TfPhotoPlan::Full::OnItsOwn)
            << QList<int>{0, 1, 2, 3};
        QTest::newRow("cut blocks, decoded whole") << QSize(4001, 3001) << int(TJCS_YCbCr) << 6 << 8 * mib << 800 * mib
                                                   << int(TfPhotoPlan::Full::Reencode) << QList<int>{};
        // Ink is decoded and made RGB by the job itself, through its profile.
        QTest::newRow("cut blocks, CMYK") << QSize(4001, 3001) << int(TJCS_CMYK) << 6 << 8 * mib << 800 * mib
                                          << int(TfPhotoPlan::Full::Reencode) << QList<int>{};
        QTest::newRow("cut blocks, a colour space the codec has no name for")
            << QSize(4001, 3001) << -1 << 6 << 8 * mib << 800 * mib << int(TfPhotoPlan::Full::OnItsOwn)
            << QList<int>{0, 1, 2, 3};
        QTest::newRow("cut blocks, too large to decode whole")
            << QSize(9001, 6001) << int(TJCS_YCbCr) << 6 << 30 * mib << 800 * mib << int(TfPhotoPlan::Full::OnItsOwn)
            << QList<int>{0};
    }
    void planLeavesTheWorkerWhatItCannotMake()
    {
        QFETCH(QSize, size);
        QFETCH(int, colorspace);
        QFETCH(int, orientation);
        QFETCH(qint64, fileSize);
        QFETCH(qint64, budget);
        QFETCH(int, full);
        QFETCH(QList<int>, theirOwn);
        TfJpeg::Header header;
        header.width = size.width();
        header.height = size.height();
        header.colorspace = colorspace;
        header.subsampling = colorspace == TJCS_CMYK ? TJSAMP_444 : TJSAMP_420;
        header.quality = 92;
        QList<TfPhotoPlan::Copy> copies;
        for (int longSide : {0, 1920, 190, 90}) {
            TfPhotoPlan::Copy copy;
            copy.output = copies.size();
            copy.size = longSide;
            copies.append(copy);
        }
        const TfPhotoPlan plan(header, orientation, copies, fileSize, budget, budget / 8);
        QCOMPARE(int(plan.full), full);
        QCOMPARE(plan.theirOwn, theirOwn);
        QCOMPARE(plan.makesNothing(), theirOwn.size() == copies.size());
    }

    // A lossless turn packs the source's coefficients only when whole they
    // would not leave a photo in flight for every core (4:4:4 of fine
    // detail at 24 megapixels), and only when its coding bounds what its
    // file holds; packed, the job reserves less than whole.
    void planPacksTheTurnsThatHoldTheCoresBack_data()
    {
        const qint64 mib = 1024 * 1024;
        QTest::addColumn<int>("subsampling");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<bool>("packs");
        QTest::newRow("4:4:4 of fine detail") << int(TJSAMP_444) << false << 15 * mib << true;
        QTest::newRow("4:2:0 from a camera") << int(TJSAMP_420) << false << 12 * mib << false;
        QTest::newRow("4:4:4, progressive") << int(TJSAMP_444) << true << 15 * mib << false;
        QTest::newRow("4:4:4 as dense as noise") << int(TJSAMP_444) << false << 60 * mib << false;
    }
    void planPacksTheTurnsThatHoldTheCoresBack()
    {
        QFETCH(int, subsampling);
        QFETCH(bool, progressive);
        QFETCH(qint64, fileSize);
        QFETCH(bool, packs);
        const qint64 mib = 1024 * 1024;
        TfJpeg::Header header;
        header.width = 6000;
        header.height = 4000;
        header.subsampling = subsampling;
        header.colorspace = TJCS_YCbCr;
        header.components = 3;
        header.progressive = progressive;
        // The standard tables' shortest AC code; none bounds a progressive file.
        header.shortestAcCode = progressive ? 0 : 2;
        header.quality = 92;
        QList<TfPhotoPlan::Copy> copies;
        for (int longSide : {0, 1920, 190, 90}) {
            TfPhotoPlan::Copy copy;
            copy.output = copies.size();
            copy.size = longSide;
            copies.append(copy);
        }
        const TfPhotoPlan plan(header, 6, copies, fileSize, 800 * mib, 100 * mib);
        QCOMPARE(int(plan.full), int(TfPhotoPlan::Full::Lossless));
        QCOMPARE(plan.turnMemory == TfJpeg::TurnMemory::Packed, packs);
        const qint64 whole = TfJpeg::coefficientBytes(header);
        QCOMPARE(plan.turnBytes - plan.madeBytes - mib < whole, packs);
        QVERIFY(plan.bytes >= plan.turnBytes);
    }

    // The photos' memory fits what the process may take: a share a core,
    // two photos at least where there is room for them, never more than
    // half of what the process may still take (the rest is the process's
    // own around the photos), and the whole process under 1 GB however
    // many cores it has.
    void budgetFitsTheMachine_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<qint64>("usableMiB");
        QTest::addColumn<qint64>("budgetMiB");
        QTest::newRow("2 cores, 8 GB free") << 2 << qint64(8192) << qint64(220);
        QTest::newRow("4 cores, 16 GB free") << 4 << qint64(16384) << qint64(440);
        QTest::newRow("8 cores, 24 GB free") << 8 << qint64(24576) << qint64(800);
        QTest::newRow("64 cores, 256 GB free") << 64 << qint64(262144) << qint64(800);
        QTest::newRow("8 cores, 1 GB free") << 8 << qint64(1024) << qint64(512);
        QTest::newRow("1 core, 600 MB free") << 1 << qint64(600) << qint64(220);
        QTest::newRow("8 cores under a 600 MB limit, 60 MB used") << 8 << qint64(540) << qint64(270);
        QTest::newRow("8 cores under a 300 MB limit, 60 MB used") << 8 << qint64(240) << qint64(120);
        QTest::newRow("8 cores, 40 MB free") << 8 << qint64(40) << qint64(32);
        QTest::newRow("nothing free") << 8 << qint64(0) << qint64(32);
        QTest::newRow("memory not known") << 4 << qint64(-1) << qint64(440);
    }
    void budgetFitsTheMachine()
    {
        QFETCH(int, cores);
        QFETCH(qint64, usableMiB);
        QFETCH(qint64, budgetMiB);
        const qint64 usable = usableMiB < 0 ? -1 : usableMiB * 1024 * 1024;
        QCOMPARE(TfBufferPool::budgetFor(cores, usable) / (1024 * 1024), budgetMiB);
    }

    // An EXIF block cut anywhere, or with offsets pointing anywhere, is
    // never read or written outside itself.
    void brokenExifIsHarmless()
    {
        const QByteArray source = JpegFixture::encode(JpegFixture::scene(64, 48), cameraOptions(8, 420));
        QList<TfJpeg::Segment> segments;
        QVERIFY(TfJpeg::metadataOf(source, &segments));
        QByteArray exif;
        for (const TfJpeg::Segment &s : qAsConst(segments)) {
            if (s.payload.startsWith(QByteArray("Exif\0\0", 6)))
                exif = s.payload;
        }
        QVERIFY(!exif.isEmpty());
        for (int cut = 0; cut <= exif.size(); ++cut) {
            const QByteArray out = TfJpeg::uprightExif(exif.left(cut), QSize(48, 64), 8);
            QCOMPARE(out.size(), cut);
        }
        for (int at = 6; at < qMin(exif.size(), 200); ++at) {
            QByteArray scrambled = exif;
            scrambled[at] = char(0xff);
            QCOMPARE(TfJpeg::uprightExif(scrambled, QSize(48, 64), 8).size(), scrambled.size());
        }
    }
};

QTEST_MAIN(TestPhotoJob)
#include "tst_photojob.moc"
