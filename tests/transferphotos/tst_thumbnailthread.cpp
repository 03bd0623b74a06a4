/*
 * Tests the thumbnail thread both as a running thread and through direct calls. setPhotos starts a
 * run that emits thumbnailGenerated for each entry with an empty ratio and then allTasksCompleted,
 * and ThumbnailRelay brings those signals onto the test thread. generateThumbnail and
 * loadThumbnail are called directly to check size, upright turning, conversion to sRGB and the
 * JPEG cache kept in a kCache folder beside each photo. Broken, oversized and crowded files must
 * give the placeholder or a null image cheaply and cache nothing, and a stale, planted or linked
 * cache must not be used or written through. cleanup restores g_uploadType, which
 * videosShowTheIcon changes.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "imaging/tfimageprocessing.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/threadcpu.h"
#include "transferphotos/jobs/tfthumbnailthread.h"

namespace {

// Makes perFile entries per path, the first with an empty ratio and the rest "100", "200" and so
// on; three paths at four each give twelve entries, of which only indices 0, 4 and 8 get
// thumbnails.
QList<PhotoInfo> entriesFor(const QStringList &paths, int perFile)
{
    QList<PhotoInfo> entries;
    for (const QString &path : paths) {
        for (int i = 0; i < perFile; ++i) {
            PhotoInfo p;
            p.url = path;
            p.img_name = QFileInfo(path).fileName();
            p.ratio = i == 0 ? QString() : QString::number(i * 100);
            entries.append(p);
        }
    }
    return entries;
}

const QString kCache = QStringLiteral("DP_缩略图");


} // namespace

// Re-emits the thread's signals on the test's thread: QSignalSpy records in
// the emitting thread, which would race with the test reading it.
class ThumbnailRelay : public QObject
{
    Q_OBJECT

public:
    // Queued connections deliver each signal through the event loop of the relay's thread, the
    // test thread, so the spies are touched only there and only while QTRY spins that loop.
    explicit ThumbnailRelay(tfthumbnailthread *thread)
    {
        connect(thread, &tfthumbnailthread::thumbnailGenerated, this, &ThumbnailRelay::thumbnailGenerated,
                Qt::QueuedConnection);
        connect(thread, &tfthumbnailthread::allTasksCompleted, this, &ThumbnailRelay::allTasksCompleted, Qt::QueuedConnection);
    }

signals:
    // Arguments keep the thread's order: file name, file path, image, entry index.
    void thumbnailGenerated(QString fileName, QString filePath, QImage thumbnail, int index);
    void allTasksCompleted();
};

class TestThumbnailThread : public QObject
{
    Q_OBJECT

private slots:
    // videosShowTheIcon switches the global to TrialVideo; resetting it after every test keeps
    // later tests on photos.
    void cleanup() { g_uploadType = static_cast<int>(UploadType::Photos); }

    // 1000×800 is kept; larger sizes are fitted to a long side that shrinks as the photo grows
    // (2048 for 4097 to 4800, 1600 for 6000 and 9000, 800 for 20000) with the short side
    // truncated, e.g. 4000 × 1600 / 6000 = 1066.67 → 1066 and 100 × 2048 / 4097 = 49.99 → 49.
    void readSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("small kept") << QSize(1000, 800) << QSize(1000, 800);
        QTest::newRow("4097 halved") << QSize(4097, 100) << QSize(2048, 49);
        QTest::newRow("4098 by rule") << QSize(4098, 100) << QSize(2048, 49);
        QTest::newRow("20000 square") << QSize(20000, 20000) << QSize(800, 800);
        QTest::newRow("portrait 3000x9000") << QSize(3000, 9000) << QSize(533, 1600);
        QTest::newRow("6000x4000") << QSize(6000, 4000) << QSize(1600, 1066);
        QTest::newRow("4800x4200") << QSize(4800, 4200) << QSize(2048, 1792);
    }
    void readSize()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        // Static, so no thread is started.
        QCOMPARE(tfthumbnailthread::calcThumbnailReadSize(size), expected);
    }

    // Three picked photos (twelve entries): three thumbnails for entries 0,
    // 4 and 8, upright whatever the EXIF orientation, then the end signal.
    void photosAreDrawnUprightInOrder()
    {
        QTemporaryDir dir;
        QStringList paths;
        // Orientation 1 leaves the stored pixels as they are while 6 and 7 store them turned; the
        // quadrant check below expects the same upright layout for all three.
        const int orientations[3] = {1, 6, 7};
        for (int i = 0; i < 3; ++i) {
            paths << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            QVERIFY(JpegFixture::writeUprightQuadrants(paths.last(), 60, 40, orientations[i]));
        }
        tfthumbnailthread thread;
        ThumbnailRelay relay(&thread);
        QSignalSpy made(&relay, &ThumbnailRelay::thumbnailGenerated);
        QSignalSpy done(&relay, &ThumbnailRelay::allTasksCompleted);
        // Starts the run; the ten-second QTRY both waits and spins the loop that delivers the
        // relay's queued signals.
        thread.setPhotos(entriesFor(paths, 4));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        QCOMPARE(made.count(), 3);
        for (int i = 0; i < 3; ++i) {
            const QList<QVariant> args = made.at(i);
            QCOMPARE(args.at(0).toString(), QStringLiteral("p%1.jpg").arg(i));
            QCOMPARE(args.at(1).toString(), paths.at(i));
            // The index is the entry's place in the list of twelve (0, 4, 8), not the photo's
            // number.
            QCOMPARE(args.at(3).toInt(), i * 4);
            const QImage image = args.at(2).value<QImage>();
            // The 60×40 photo is enlarged to fit 160×120: 160 wide and 40 × 160 / 60 = 106.67 →
            // 106 high.
            QCOMPARE(image.size(), QSize(160, 106));
            QCOMPARE(JpegFixture::quadrantLayout(image), QList<int>({0, 1, 2, 3}));
            QVERIFY(QFileInfo::exists(dir.filePath(kCache + QStringLiteral("/p%1.jpg").arg(i))));
        }
    }

    // A wide-gamut photo's thumbnail, shown in the list and cached beside
    // it, is made sRGB through the photo's profile and carries none.
    void wideGamutThumbnailIsSrgb_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QRgb>("expected");
        using ColourFixture::Rgb;
        QTest::newRow("Display P3 red") << int(Rgb::P3Like) << qRgb(255, 0, 0);
        QTest::newRow("Adobe RGB green") << int(Rgb::AdobeLike) << qRgb(0, 255, 0);
        QTest::newRow("Adobe RGB skin") << int(Rgb::AdobeLike) << qRgb(224, 172, 140);
    }
    void wideGamutThumbnailIsSrgb()
    {
        QFETCH(int, profile);
        QFETCH(QRgb, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        const QByteArray icc = ColourFixture::rgbProfile(ColourFixture::Rgb(profile));
        // A flat 600×400 fill puts the colour in the centre pixel away from any edge; it is put
        // into the profile before encoding, so only a reader that converts through the profile
        // gets the sRGB value back.
        QImage flat(600, 400, QImage::Format_RGB32);
        flat.fill(expected);
        JpegFixture::Options options;
        options.sampling = 444;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ColourFixture::withProfile(JpegFixture::encode(ColourFixture::inProfile(flat, icc), options), icc));
        file.close();

        // Largest per-channel difference at the centre; 6 of 255 allows for JPEG loss and rounding
        // in the conversion.
        auto offBy = [expected](const QImage &image) {
            const QRgb got = image.pixel(image.width() / 2, image.height() / 2);
            return qMax(qMax(qAbs(qRed(got) - qRed(expected)), qAbs(qGreen(got) - qGreen(expected))),
                        qAbs(qBlue(got) - qBlue(expected)));
        };
        tfthumbnailthread thread;
        const QImage shown = thread.generateThumbnail(path);
        QVERIFY(!shown.isNull());
        QVERIFY2(offBy(shown) <= 6, qPrintable(QString::number(offBy(shown))));
        QFile cached(dir.filePath(kCache + QStringLiteral("/p.jpg")));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        const QByteArray bytes = cached.readAll();
        // The cached JPEG has no embedded profile yet decodes to the expected colour, so its
        // pixels were stored already converted.
        QVERIFY(ColourFixture::profileOf(bytes).isEmpty());
        const QImage stored = QImage::fromData(bytes);
        QVERIFY2(offBy(stored) <= 6, qPrintable(QString::number(offBy(stored))));
    }

    // A grey photo with a grey profile (linear light) and a print photo of
    // CMYK ink with a printer's profile: each thumbnail is made sRGB
    // through the profile, as the engine's reduced copy of the same file is,
    // turned or not, decoded whole or (a side over 5000) at a reduced size.
    void greyAndInkThumbnailsAreConverted_data()
    {
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<QSize>("upright");
        // A gamma of 1.0 describes linear light, so its values differ from sRGB grey of the same
        // numbers everywhere but at black and white.
        const QByteArray grey = ColourFixture::grayProfile(1.0);
        const auto greyPhoto = [&](const QImage &upright, int orientation) {
            JpegFixture::Options options;
            options.orientation = orientation;
            options.sampling = 400;
            // storedFor turns the upright picture into the pixels to store for the given
            // orientation, so the file shows the upright scene once turned.
            const QImage stored = JpegFixture::storedFor(ColourFixture::inProfile(upright, grey), orientation);
            return ColourFixture::withProfile(JpegFixture::encode(stored, options), grey);
        };
        const auto inkPhoto = [&](const QImage &upright, int orientation) {
            JpegFixture::Options options;
            options.orientation = orientation;
            return ColourFixture::cmykJpeg(JpegFixture::storedFor(upright, orientation), options,
                                           ColourFixture::CmykOptions(), ColourFixture::cmykProfile());
        };
        const QImage landscape = JpegFixture::scene(640, 480, 3);
        const QImage portrait = JpegFixture::scene(480, 640, 3);
        // 5008 wide passes 5000, so these rows take the reduced-size decode the comment above
        // describes.
        const QImage wide = JpegFixture::scene(5008, 600, 3);
        QTest::newRow("linear grey") << greyPhoto(landscape, 1) << landscape.size();
        QTest::newRow("linear grey, turned") << greyPhoto(portrait, 6) << portrait.size();
        QTest::newRow("linear grey, over 5000 wide") << greyPhoto(wide, 1) << wide.size();
        QTest::newRow("CMYK with a profile") << inkPhoto(landscape, 1) << landscape.size();
        QTest::newRow("CMYK with a profile, turned") << inkPhoto(portrait, 8) << portrait.size();
        QTest::newRow("CMYK with a profile, over 5000 wide") << inkPhoto(wide, 1) << wide.size();
    }
    void greyAndInkThumbnailsAreConverted()
    {
        QFETCH(QByteArray, photo);
        QFETCH(QSize, upright);
        QVERIFY(!photo.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(photo) == photo.size());
        file.close();
        QString reason;
        const QString copyPath = dir.filePath(QStringLiteral("copy.jpg"));
        // The engine's own 160-side copy of the same file is the reference; reason carries its
        // failure into the message.
        QVERIFY2(TfImage::processImageUnconfined(path, copyPath, 160, &reason), qPrintable(reason));
        const QImage engineCopy(copyPath);
        QVERIFY(!engineCopy.isNull());

        tfthumbnailthread thread;
        const QImage shown = thread.generateThumbnail(path);
        // The thumbnail fits 160×120 keeping the upright shape: 640×480 → 160×120, 480×640 →
        // 90×120, and 5008×600 → 160×19 since 600 × 160 / 5008 = 19.2.
        QCOMPARE(shown.size(), upright.scaled(160, 120, Qt::KeepAspectRatio));
        const QImage expected =
            engineCopy.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        // Above 30 dB allows for resampling and JPEG loss; both images are compared as RGB32 so
        // format does not count.
        const double psnr = JpegFixture::psnr(expected, shown.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(psnr > 30.0, qPrintable(QString::number(psnr)));
        // Cached as shown.
        const QImage cached(dir.filePath(kCache + QStringLiteral("/p.jpg")));
        // The cache file must match the reference just as closely as the shown image.
        const double cachedPsnr = JpegFixture::psnr(expected, cached.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(cachedPsnr > 30.0, qPrintable(QString::number(cachedPsnr)));
    }

    // A cached thumbnail older than its photo is made again.
    void staleCacheIsRegenerated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(path, 60, 40, 1));
        QVERIFY(QDir(dir.path()).mkdir(kCache));
        const QString cached = dir.filePath(kCache + QStringLiteral("/p.jpg"));
        // A black 160×120 image is put in the cache, where a thumbnail of the photo would lie.
        QImage stale(160, 120, QImage::Format_RGB32);
        stale.fill(Qt::black);
        QVERIFY(stale.save(cached));
        QFile cachedFile(cached);
        QVERIFY(cachedFile.open(QIODevice::ReadWrite));
        // Setting it a day back makes the cache older than the photo just written, the case that
        // must make a new thumbnail.
        QVERIFY(cachedFile.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        cachedFile.close();

        tfthumbnailthread thread;
        const QImage fresh = thread.generateThumbnail(path);
        // The quadrants show the result came from the photo, not from the black cache.
        QCOMPARE(JpegFixture::quadrantLayout(fresh), QList<int>({0, 1, 2, 3}));
        // A cache newer than its photo is used as it is.
        QVERIFY(stale.save(cached));
        // Saving again makes the cache newer than the photo, so the black image comes back as it
        // is: its centre pixel (80, 60) is black.
        QCOMPARE(thread.generateThumbnail(path).pixelColor(80, 60), QColor(Qt::black));
    }

    // A link at the cache folder or the cache file never lets a thumbnail
    // overwrite another file: the thumbnail is shown, not written.
    void cacheNeverWritesThroughALink_data()
    {
        QTest::addColumn<QString>("linkAt");
        QTest::addColumn<QString>("linkTo");
        // linkTo is relative to the temporary folder; the last row points at a file that does not
        // exist, so following it would create elsewhere/new.jpg.
        QTest::newRow("cache folder links out") << kCache << "elsewhere";
        QTest::newRow("cache file links out") << kCache + QStringLiteral("/p.jpg") << "elsewhere/p.jpg";
        QTest::newRow("cache file links to nothing") << kCache + QStringLiteral("/p.jpg") << "elsewhere/new.jpg";
    }
    void cacheNeverWritesThroughALink()
    {
        QFETCH(QString, linkAt);
        QFETCH(QString, linkTo);
        QTemporaryDir dir;
        // The real cache folder and a photo at orientation 6 exist first, so the link replaces
        // something a normal run would use.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("photos/") + kCache));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
        const QString path = dir.filePath(QStringLiteral("photos/p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(path, 60, 40, 6));
        const QString other = dir.filePath(QStringLiteral("elsewhere/p.jpg"));
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a thumbnail");
        f.close();
        // Older than the photo, so it would be made again.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        f.close();
        const QString link = dir.filePath(QStringLiteral("photos/") + linkAt);
        // For the folder row this removes the cache folder made above so the link can take its
        // name; for the file rows no folder is at that path.
        QDir(link).removeRecursively();
        QVERIFY(QFile::link(dir.filePath(linkTo), link));

        tfthumbnailthread thread;
        const QImage image = thread.generateThumbnail(path);
        // The thumbnail is still built and upright; only the write is left out.
        QCOMPARE(JpegFixture::quadrantLayout(image), QList<int>({0, 1, 2, 3}));
        QFile check(other);
        QVERIFY(check.open(QIODevice::ReadOnly));
        // The file behind the link keeps its bytes and elsewhere holds only p.jpg, so no new.jpg
        // was created through the dangling link.
        QCOMPARE(check.readAll(), QByteArray("not a thumbnail"));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("elsewhere"))).entryList(QDir::Files), QStringList({QStringLiteral("p.jpg")}));
    }

    // A file that is not an image gives the 160×120 placeholder; comparing both as
    // ARGB32_Premultiplied ignores a mere difference in format, and no cache entry is made.
    void unreadableFileGivesPlaceholder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        tfthumbnailthread thread;
        const QImage image = thread.generateThumbnail(path);
        QCOMPARE(image.size(), QSize(160, 120));
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 tfthumbnailthread::placeholder().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QVERIFY(!QFileInfo::exists(dir.filePath(kCache + QStringLiteral("/broken.jpg"))));
    }

    // A picked file of a few hundred bytes that claims 15000 x 15000 and
    // whose decoder would hold every coefficient (about 700 MB) is never
    // decoded: it shows the placeholder at once, and nothing is cached.
    void headerBombsGiveThePlaceholder_data()
    {
        // Each row is a real 16×16 JPEG whose header is rewritten to claim 15000×15000.
        QTest::addColumn<QByteArray>("bomb");
        JpegFixture::Options progressive;
        progressive.progressive = true;
        JpegFixture::Options perComponent;
        perComponent.scanPerComponent = true;
        const QImage tiny = JpegFixture::quadrants(16, 16);
        const QByteArray progressiveBomb = JpegFixture::claimingSize(JpegFixture::encode(tiny, progressive), 15000, 15000);
        QTest::newRow("progressive") << progressiveBomb;
        // Bytes are put right after the file's two-byte start; the size check must still find the
        // frame past them.
        QTest::newRow("progressive, a standalone marker before its frame")
            << progressiveBomb.left(2) + QByteArray("\xff\x01", 2) + progressiveBomb.mid(2);
        QTest::newRow("progressive, a restart marker before its frame")
            << progressiveBomb.left(2) + QByteArray("\xff\xd0", 2) + progressiveBomb.mid(2);
        // Decoders skip a stray byte between segments and read the frame.
        const int frameAt = progressiveBomb.indexOf(QByteArray("\xff\xc2", 2));
        QTest::newRow("progressive, a stray zero before its frame")
            << progressiveBomb.left(frameAt) + QByteArray(1, '\0') + progressiveBomb.mid(frameAt);
        // The same claimed size in a file coded with one scan per component.
        QTest::newRow("a scan per component")
            << JpegFixture::claimingSize(JpegFixture::encode(tiny, perComponent), 15000, 15000);
    }
    void headerBombsGiveThePlaceholder()
    {
        QFETCH(QByteArray, bomb);
        // Under 4096 bytes, so the file is tiny while it claims 15000 × 15000 = 225,000,000
        // pixels.
        QVERIFY(!bomb.isEmpty() && bomb.size() < 4096);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bomb.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bomb);
        f.close();
        tfthumbnailthread thread;
        const QImage image = thread.generateThumbnail(path);
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 tfthumbnailthread::placeholder().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // No cache file is written for a rejected photo.
        QVERIFY(!QFileInfo::exists(dir.filePath(kCache + QStringLiteral("/bomb.jpg"))));
    }

    // A photo crowded with tiny segments, wherever they lie, shows the
    // placeholder at the cost of reading it once: Qt's reader, which would
    // keep every segment, walking its list for each (seconds of CPU at
    // 80,000), is never let at it. The thread's own CPU time is bounded,
    // not the clock's: a busy machine gives it less of the processor, not
    // more work.
    void crowdedPhotosCostLittle_data()
    {
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<bool>("load"); // loadThumbnail, else generateThumbnail
        JpegFixture::Options progressive;
        progressive.progressive = true;
        const QByteArray baseline = JpegFixture::encode(JpegFixture::quadrants(60, 40), JpegFixture::Options());
        const QByteArray scans = JpegFixture::encode(JpegFixture::quadrants(60, 40), progressive);
        using P = JpegFixture::Place;
        // 80,000 tiny segments per photo, the figure the comment above is about.
        constexpr int kCount = 80000;
        // The explicit length of 6 keeps the two zero bytes, at which a plain C string would end.
        const QByteArray exif("Exif\0\0", 6);
        // Comment segments (0xfe) go in the header; the progressive file gets them between scans,
        // and the baseline file gets APP1 (0xe1) blocks holding only the EXIF header after its
        // last scan.
        const QByteArray inHeader = JpegFixture::withSegments(baseline, 0xfe, "x", kCount);
        const QByteArray betweenScans = JpegFixture::withSegments(scans, 0xfe, "x", kCount, P::BetweenScans);
        const QByteArray afterScan = JpegFixture::withSegments(baseline, 0xe1, exif, kCount, P::AfterLastScan);
        QTest::newRow("comments in the header") << inHeader << false;
        QTest::newRow("comments in the header, read reduced") << inHeader << true;
        QTest::newRow("comments between progressive scans") << betweenScans << false;
        QTest::newRow("comments between progressive scans, read reduced") << betweenScans << true;
        QTest::newRow("empty EXIF blocks after the scan") << afterScan << false;
        QTest::newRow("empty EXIF blocks after the scan, read reduced") << afterScan << true;
    }
    void crowdedPhotosCostLittle()
    {
        QFETCH(QByteArray, photo);
        QFETCH(bool, load);
        QVERIFY(!photo.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crowded.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(photo) == photo.size());
        f.close();
        tfthumbnailthread thread;
        // A negative reading means the platform cannot report a thread's CPU time, so the test is
        // skipped rather than timed by the clock.
        const double before = ThreadCpu::ms();
        if (before < 0)
            QSKIP("this platform does not tell a thread's CPU time");
        const QImage image = load ? thread.loadThumbnail(path) : thread.generateThumbnail(path);
        const double spent = ThreadCpu::ms() - before;
        if (load) {
            // loadThumbnail gives a null image for such a file; generateThumbnail gives the
            // placeholder and caches nothing.
            QVERIFY(image.isNull());
        } else {
            QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     tfthumbnailthread::placeholder().convertToFormat(QImage::Format_ARGB32_Premultiplied));
            QVERIFY(!QFileInfo::exists(dir.filePath(kCache + QStringLiteral("/crowded.jpg"))));
        }
        // A few milliseconds here, tens under the sanitizers.
        QVERIFY2(spent < 1000, qPrintable(QStringLiteral("%1 ms of CPU").arg(spent)));
    }

    // The cache lies in the user's folder: a file put there in place of a
    // thumbnail is read within the decode's limits too, and a thumbnail is
    // made again from the photo.
    void bombInTheCacheIsMadeAgain()
    {
        // The photo is sound; the cache beside it holds a 15000×15000 bomb written after the
        // photo, so it is not older than the photo and its age alone would not replace it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(path, 60, 40, 1));
        JpegFixture::Options progressive;
        progressive.progressive = true;
        const QByteArray bomb =
            JpegFixture::claimingSize(JpegFixture::encode(JpegFixture::quadrants(16, 16), progressive), 15000, 15000);
        QVERIFY(QDir().mkpath(dir.filePath(kCache)));
        QFile cache(dir.filePath(kCache + QStringLiteral("/p.jpg")));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(bomb);
        cache.close();
        tfthumbnailthread thread;
        const QImage image = thread.generateThumbnail(path);
        // A 160×106 upright thumbnail shows it was made from the 60×40 photo, not read from the
        // cache.
        QCOMPARE(image.size(), QSize(160, 106));
        QCOMPARE(JpegFixture::quadrantLayout(image), QList<int>({0, 1, 2, 3}));
    }

    void videosShowTheIcon()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.mp4"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("video");
        f.close();
        // With TrialVideo as upload type each entry gets the video icon from resources instead of
        // a decoded image; cleanup resets the global.
        g_uploadType = static_cast<int>(UploadType::TrialVideo);
        tfthumbnailthread thread;
        ThumbnailRelay relay(&thread);
        QSignalSpy made(&relay, &ThumbnailRelay::thumbnailGenerated);
        QSignalSpy done(&relay, &ThumbnailRelay::allTasksCompleted);
        // The same path twice, one entry each with an empty ratio, gives two thumbnails.
        thread.setPhotos(entriesFor({path, path}, 1));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        QCOMPARE(made.count(), 2);
        const QImage icon(QStringLiteral(":/transferphotos/image/transferphotos/home/video.png"));
        QVERIFY(!icon.isNull());
        QCOMPARE(made.at(1).at(2).value<QImage>(), icon);
        // No cache folder is created for videos.
        QVERIFY(!QFileInfo::exists(dir.filePath(kCache)));
    }

    void emptyListAndStop()
    {
        tfthumbnailthread thread;
        ThumbnailRelay relay(&thread);
        QSignalSpy made(&relay, &ThumbnailRelay::thumbnailGenerated);
        QSignalSpy done(&relay, &ThumbnailRelay::allTasksCompleted);
        // A path that does not exist, with four entries.
        QList<PhotoInfo> entries = entriesFor({QStringLiteral("/nowhere/a.jpg")}, 4);
        entries.removeFirst(); // no "all" entry left
        thread.setPhotos(entries);
        // The thread runs, yet in the 100 ms that follow it emits neither a thumbnail nor the end
        // signal.
        QTRY_VERIFY_WITH_TIMEOUT(thread.isRunning(), 5000);
        QTest::qWait(100);
        QCOMPARE(made.count(), 0);
        QCOMPARE(done.count(), 0);
        // The thread has to be ended before it is destroyed at the end of the test, since
        // destroying a running QThread aborts; stop, quit and a five-second wait do that.
        thread.stop();
        thread.quit();
        QVERIFY(thread.wait(5000));
    }
};

// QTEST_MAIN gives the tests an application event loop, which the QTRY macros spin so queued
// signals reach the relay.
QTEST_MAIN(TestThumbnailThread)
#include "tst_thumbnailthread.moc"
