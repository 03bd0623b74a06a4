// Decoding pictures from outside for display: sizes checked from the header
// before any pixel is allocated, thumbnails decoded at their reduced size.

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <turbojpeg.h>

#include "imaging/imagedecode.h"
#include "imaging/tfimageprocessing.h"
#include "imaging/tfjpeg.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jpegfixture.h"

namespace {

QByteArray encoded(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(50);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A BMP whose header claims width x height.
QByteArray bmpClaiming(int width, int height)
{
    QByteArray bmp = encoded(QImage(4, 4, QImage::Format_RGB32), "BMP");
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::ReadWrite);
    QDataStream stream(&buffer);
    stream.setByteOrder(QDataStream::LittleEndian);
    buffer.seek(18);
    stream << qint32(width) << qint32(height);
    return bmp;
}

// How a photo stores its orientation: as the engine's reader reads every
// one of them, Qt's misses some.
struct Storage
{
    const char *name;
    bool asLong;
    bool xmpFirst;
    bool bigEndian;
};
const Storage kStorages[] = {
    {"SHORT", false, false, true},
    {"LONG", true, false, true},
    {"LONG, Intel order", true, false, false},
    {"behind an XMP block", false, true, true},
    {"LONG behind an XMP block", true, true, false},
};

JpegFixture::Options stored(const Storage &storage, int orientation)
{
    JpegFixture::Options options;
    options.orientation = orientation;
    options.orientationAsLong = storage.asLong;
    options.xmpFirst = storage.xmpFirst;
    options.bigEndian = storage.bigEndian;
    return options;
}

// jpeg as an editor leaves it, with as many segments as real files carry:
// a camera's EXIF, an editor's XMP with 64 chunks of extended XMP (a depth
// map, a history), Photoshop's print data in four APP13s, two comments, a
// camera's Flashpix data in eight APP2s, and a profile split over 255
// chunks, the most its numbering allows.
QByteArray editedPhoto(const QByteArray &jpeg)
{
    QByteArray extended("http://ns.adobe.com/xmp/extension/", 35);
    extended.append(QByteArray(32, 'A'));
    extended.append(QByteArray(8, '\0'));
    extended.append(QByteArray(1000, 'x'));
    QByteArray edited = JpegFixture::withSegments(jpeg, 0xe1, extended, 64);
    edited = JpegFixture::withSegments(edited, 0xed, QByteArray("Photoshop 3.0\08BIM", 18), 4);
    edited = JpegFixture::withSegments(edited, 0xfe, "edited", 2);
    edited = JpegFixture::withSegments(edited, 0xe2, QByteArray("FPXR\0\0", 6), 8);
    return ColourFixture::withProfile(edited, ColourFixture::rgbProfile(ColourFixture::Rgb::P3Like), 255);
}

} // namespace

Q_DECLARE_METATYPE(ImageDecode::Colour)

class TestImageDecode : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void hostileHeaderIsRefusedAtOnce();
    void cameraPhotosShowUpright_data();
    void cameraPhotosShowUpright();
    void files_data();
    void files();
    void profileOnlyOfItsOwnColours();
    void turnedAsTheEngineReadsIt_data();
    void turnedAsTheEngineReadsIt();
    void turnedKeepsItsColours_data();
    void turnedKeepsItsColours();
    void greyAndInkTurned_data();
    void greyAndInkTurned();
};

void TestImageDecode::decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("size");     // expected size; invalid when refused
    QTest::addColumn<QString>("error");  // part of the reason when refused

    const QImage photo = JpegFixture::quadrants(600, 400);
    const QByteArray jpeg = JpegFixture::encode(photo, JpegFixture::Options());
    const QByteArray tiny = encoded(JpegFixture::quadrants(16, 16), "JPEG");
    const QByteArray tinyProgressive = encoded(JpegFixture::quadrants(16, 16), "JPEG", true);
    const QSize box(90, 90);

    QTest::newRow("jpeg scaled into the box") << jpeg << box << QSize(90, 60) << QString();
    QTest::newRow("small picture enlarged") << encoded(JpegFixture::quadrants(40, 30), "JPEG") << box
                                            << QSize(40, 30).scaled(box, Qt::KeepAspectRatio) << QString();
    QTest::newRow("own size without a box") << jpeg << QSize() << QSize(600, 400) << QString();
    QTest::newRow("png scaled") << encoded(JpegFixture::quadrants(300, 200), "PNG") << box << QSize(90, 60) << QString();
    QTest::newRow("very wide picture keeps a pixel") << encoded(QImage(2000, 4, QImage::Format_RGB32), "PNG") << box
                                                     << QSize(90, 1) << QString();
    QTest::newRow("header claims 60000 x 60000") << JpegFixture::hugeClaim() << box << QSize()
                                                 << QStringLiteral("60000 x 60000");
    QTest::newRow("baseline 8000 x 8000 decodes reduced") << JpegFixture::claimingSize(tiny, 8000, 8000) << box << QSize(90, 90)
                                                          << QString();
    QTest::newRow("progressive 8000 x 8000 holds it whole") << JpegFixture::claimingSize(tinyProgressive, 8000, 8000) << box
                                                            << QSize() << QStringLiteral("8000 x 8000");
    const QByteArray progressiveBomb = JpegFixture::claimingSize(tinyProgressive, 8000, 8000);
    QTest::newRow("progressive 8000 x 8000, a standalone marker before its frame")
        << progressiveBomb.left(2) + QByteArray("\xff\x01", 2) + progressiveBomb.mid(2) << box << QSize()
        << QStringLiteral("8000 x 8000");
    QTest::newRow("progressive 8000 x 8000, restart markers before its frame")
        << progressiveBomb.left(2) + QByteArray("\xff\xd0\xff\xff\xd7", 5) + progressiveBomb.mid(2) << box
        << QSize() << QStringLiteral("8000 x 8000");
    // Decoders skip bytes other than 0xFF between segments: a stray zero
    // before the frame hides nothing from them, nor from the limits.
    const QByteArray frame("\xff\xc2", 2);
    const QByteArray bigBomb = JpegFixture::claimingSize(tinyProgressive, 15000, 15000);
    const int bigFrameAt = bigBomb.indexOf(frame);
    QTest::newRow("progressive 15000 x 15000, a stray zero before its frame")
        << bigBomb.left(bigFrameAt) + QByteArray(1, '\0') + bigBomb.mid(bigFrameAt) << box << QSize()
        << QStringLiteral("15000 x 15000");
    QTest::newRow("progressive 15000 x 15000, stray bytes and a stuffed zero before its frame")
        << bigBomb.left(bigFrameAt) + QByteArray("\x12\xff\x00\x7f", 4) + bigBomb.mid(bigFrameAt) << box
        << QSize() << QStringLiteral("15000 x 15000");
    const QByteArray baselineBomb = JpegFixture::claimingSize(tiny, 8000, 8000);
    const int baselineFrameAt = baselineBomb.indexOf(QByteArray("\xff\xc0", 2));
    QTest::newRow("baseline 8000 x 8000, a stray zero before its frame, decodes reduced")
        << baselineBomb.left(baselineFrameAt) + QByteArray(1, '\0') + baselineBomb.mid(baselineFrameAt) << box
        << QSize(90, 90) << QString();
    JpegFixture::Options perComponent;
    perComponent.scanPerComponent = true;
    QTest::newRow("a scan per component, 8000 x 8000, holds it whole")
        << JpegFixture::claimingSize(JpegFixture::encode(JpegFixture::quadrants(16, 16), perComponent), 8000, 8000)
        << box << QSize() << QStringLiteral("8000 x 8000");
    QTest::newRow("a scan per component decodes") << JpegFixture::encode(photo, perComponent) << box << QSize(90, 60)
                                                  << QString();
    QTest::newRow("baseline 8000 x 8000 at its own size") << JpegFixture::claimingSize(tiny, 8000, 8000) << QSize() << QSize()
                                                          << QStringLiteral("8000 x 8000");
    QTest::newRow("bmp cannot decode reduced") << bmpClaiming(8000, 8000) << box << QSize()
                                               << QStringLiteral("8000 x 8000");
    // Headers crowded with tiny segments, which Qt's reader would spend
    // minutes keeping, are refused; a photo's own segments, many as they
    // may be, are read.
    const QString crowded = QStringLiteral("标记段过多（超过 %1 个）").arg(ImageDecode::kMaxSegments);
    QTest::newRow("160,000 one-byte comments") << JpegFixture::withSegments(jpeg, 0xfe, "x", 160000) << box << QSize()
                                               << crowded;
    QTest::newRow("40,000 empty EXIF blocks")
        << JpegFixture::withSegments(jpeg, 0xe1, QByteArray("Exif\0\0", 6), 40000) << box << QSize() << crowded;
    QTest::newRow("40,000 APP2 segments of no profile")
        << JpegFixture::withSegments(jpeg, 0xe2, QByteArray("FPXR\0\0", 6), 40000) << QSize() << QSize() << crowded;
    QList<TfJpeg::Segment> own;
    QVERIFY(TfJpeg::metadataOf(jpeg, &own) && !own.isEmpty());
    const int room = ImageDecode::kMaxSegments - own.size();
    QTest::newRow("as many segments as a header may carry") << JpegFixture::withSegments(jpeg, 0xfe, "", room) << box
                                                            << QSize(90, 60) << QString();
    QTest::newRow("one segment more") << JpegFixture::withSegments(jpeg, 0xfe, "", room + 1) << box << QSize()
                                      << crowded;
    // Qt's reader keeps the segments between scans and after the last one
    // as it keeps the header's, and each scan goes over every coefficient
    // again: counted wherever they lie.
    using P = JpegFixture::Place;
    const QByteArray exif("Exif\0\0", 6);
    JpegFixture::Options progressive;
    progressive.progressive = true;
    const QByteArray scans = JpegFixture::encode(photo, progressive);
    QTest::newRow("4,000 comments between progressive scans")
        << JpegFixture::withSegments(scans, 0xfe, "x", 4000, P::BetweenScans) << box << QSize() << crowded;
    QTest::newRow("4,000 empty EXIF blocks after the scan")
        << JpegFixture::withSegments(jpeg, 0xe1, exif, 4000, P::AfterLastScan) << box << QSize() << crowded;
    QTest::newRow("4,000 APP2s after the last progressive scan, own size")
        << JpegFixture::withSegments(scans, 0xe2, QByteArray("FPXR\0\0", 6), 4000, P::AfterLastScan) << QSize()
        << QSize() << crowded;
    const QByteArray split = JpegFixture::withSegments(jpeg, 0xfe, "", room / 2, P::AfterLastScan);
    QTest::newRow("as many segments as a file may carry, half after its scan")
        << JpegFixture::withSegments(split, 0xfe, "", room - room / 2) << box << QSize(90, 60) << QString();
    QTest::newRow("one segment more, after its scan")
        << JpegFixture::withSegments(split, 0xfe, "", room - room / 2 + 1, P::AfterLastScan) << box << QSize()
        << crowded;
    QTest::newRow("as many scans as a picture may have")
        << JpegFixture::withRepeatedScan(scans, ImageDecode::kMaxScans) << box << QSize(90, 60) << QString();
    QTest::newRow("one scan more") << JpegFixture::withRepeatedScan(scans, ImageDecode::kMaxScans + 1) << box
                                   << QSize() << QStringLiteral("扫描段过多（超过 %1 个）").arg(ImageDecode::kMaxScans);
    QTest::newRow("a photo's own segments: a profile in 255 chunks, extended XMP, print data")
        << editedPhoto(jpeg) << box << QSize(90, 60) << QString();
    QTest::newRow("not a picture") << QByteArray("<html>502 Bad Gateway</html>") << box << QSize()
                                   << QStringLiteral("无法识别");
    QTest::newRow("empty") << QByteArray() << box << QSize() << QStringLiteral("无法识别");
}

void TestImageDecode::decode()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, box);
    QFETCH(QSize, size);
    QFETCH(QString, error);
    QVERIFY(!data.isEmpty() || error == QStringLiteral("无法识别"));

    QString reason;
    const QImage image = ImageDecode::decode(data, box, &reason);
    if (!size.isValid()) {
        QVERIFY(image.isNull());
        QVERIFY2(reason.contains(error), qPrintable(reason));
        return;
    }
    QVERIFY2(!image.isNull(), qPrintable(reason));
    QCOMPARE(image.size(), size);
    if (size == QSize(90, 60)) {
        // The picture itself, not a blank of the right size.
        QCOMPARE(JpegFixture::quadrantLayout(image), QList<int>({0, 1, 2, 3}));
    }
}

void TestImageDecode::hostileHeaderIsRefusedAtOnce()
{
    const QByteArray data = JpegFixture::hugeClaim();
    QVERIFY(data.size() < 1024);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i)
        QVERIFY(ImageDecode::decode(data, QSize(90, 90)).isNull());
    // Only the header is read: a hundred refusals take no time at all.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestImageDecode::cameraPhotosShowUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("box");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("orientation %d, thumbnail", orientation) << orientation << QSize(90, 90);
        QTest::addRow("orientation %d, wide box", orientation) << orientation << QSize(120, 60);
    }
    QTest::newRow("orientation 6, own size") << 6 << QSize();
}

// A camera stores a portrait photo as a landscape picture with an EXIF
// orientation; its thumbnail lay on its side. It is shown upright, and the
// box holds the upright picture.
void TestImageDecode::cameraPhotosShowUpright()
{
    QFETCH(int, orientation);
    QFETCH(QSize, box);
    const QSize upright(400, 600);
    JpegFixture::Options options;
    options.orientation = orientation;
    const QByteArray data = JpegFixture::encode(JpegFixture::storedFor(JpegFixture::quadrants(upright.width(), upright.height()),
                                                                       orientation),
                                                options);
    QVERIFY(!data.isEmpty());
    QString reason;
    const QImage image = ImageDecode::decode(data, box, &reason);
    QVERIFY2(!image.isNull(), qPrintable(reason));
    const QSize expected = box.isEmpty() ? upright : upright.scaled(box, Qt::KeepAspectRatio);
    QVERIFY2(qAbs(image.width() - expected.width()) <= 1 && qAbs(image.height() - expected.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
    QCOMPARE(JpegFixture::quadrantLayout(image), QList<int>({0, 1, 2, 3}));
}

void TestImageDecode::files_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");

    QTest::newRow("picture") << "picture" << QString();
    QTest::newRow("resource") << "resource" << QString();
    QTest::newRow("file over 100 MB") << "huge" << QStringLiteral("过大");
    QTest::newRow("missing file") << "missing" << QStringLiteral("无法打开");
}

void TestImageDecode::files()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/照片 1.jpg");
    if (kind == QLatin1String("picture")) {
        QVERIFY(JpegFixture::write(path, JpegFixture::quadrants(120, 80), JpegFixture::Options()));
    } else if (kind == QLatin1String("resource")) {
        path = QStringLiteral(":/public/image/public/icon/raw.png");
    } else if (kind == QLatin1String("huge")) {
        // Sparse: the size alone refuses it, nothing is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(ImageDecode::kMaxFileBytes + 1));
    }
    QString reason;
    const QImage image = ImageDecode::decodeFile(path, QSize(), &reason);
    if (error.isEmpty()) {
        QVERIFY2(!image.isNull(), qPrintable(reason));
    } else {
        QVERIFY(image.isNull());
        QVERIFY2(reason.contains(error), qPrintable(reason));
    }
}

// A picture decoded from outside keeps its profile only where it describes
// the decoded pixels: a downloaded CMYK photo, which Qt's reader makes RGB,
// does not hand its CMYK profile on to the copy saved from it.
void TestImageDecode::profileOnlyOfItsOwnColours()
{
    const QByteArray adobe = ColourFixture::rgbProfile(ColourFixture::Rgb::AdobeLike);
    const QImage scene = JpegFixture::scene(64, 48);
    const QImage rgb = ImageDecode::decode(ColourFixture::withProfile(JpegFixture::encode(scene, JpegFixture::Options()), adobe),
                                           QSize());
    QCOMPARE(rgb.colorSpace().iccProfile(), adobe);
    const QByteArray print = ColourFixture::cmykJpeg(scene, JpegFixture::Options(), ColourFixture::CmykOptions(),
                                                     ColourFixture::cmykProfile());
    const QImage ink = ImageDecode::decode(print, QSize(32, 32));
    QVERIFY(!ink.isNull());
    QVERIFY2(ink.colorSpace().iccProfile().isEmpty(), "RGB pixels keep a CMYK profile");
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    QVERIFY(QImageWriter(&saved, "jpg").write(ink));
    QVERIFY(ColourFixture::profileOf(saved.data()).isEmpty());
}


// A photo's orientation is read as the engine reads it, however it is
// stored, and the picture turned by it: its size and its marked corner are
// the upright picture's, for a thumbnail and at its own size, from bytes
// and from a file.
void TestImageDecode::turnedAsTheEngineReadsIt_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("box");
    const QImage upright = ColourFixture::markedScene(240, 320);
    for (const Storage &storage : kStorages) {
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const JpegFixture::Options options = stored(storage, orientation);
            const QByteArray data = JpegFixture::encode(JpegFixture::storedFor(upright, orientation), options);
            QTest::addRow("%s, orientation %d, own size", storage.name, orientation) << data << QSize();
            QTest::addRow("%s, orientation %d, thumbnail", storage.name, orientation) << data << QSize(90, 90);
        }
    }
}

void TestImageDecode::turnedAsTheEngineReadsIt()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, box);
    QVERIFY(!data.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();
    const QSize upright(240, 320);
    const QSize expected = box.isEmpty() ? upright : upright.scaled(box, Qt::KeepAspectRatio);
    for (const QImage &image : {ImageDecode::decode(data, box), ImageDecode::decodeFile(path, box)}) {
        QCOMPARE(image.size(), expected);
        QVERIFY(ColourFixture::markedTopLeft(image));
        const QImage scene = ColourFixture::markedScene(240, 320).scaled(expected, Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation);
        const double psnr = JpegFixture::psnr(scene, image.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(psnr > 35.0, qPrintable(QString::number(psnr)));
    }
    // The engine's reader reads the same orientation.
    QVERIFY(TfImage::readExifOrientation(path) > 1);
}

// A phone's wide-gamut portrait photo, stored on its side, keeps what its
// numbers mean once turned: the saved copy's numbers with its profile, or
// made sRGB for the screen. Shown by a colour-managed viewer, it is the
// photo.
void TestImageDecode::turnedKeepsItsColours_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<ImageDecode::Colour>("colour");
    const QByteArray p3 = ColourFixture::rgbProfile(ColourFixture::Rgb::P3Like);
    const QImage upright = ColourFixture::markedScene(240, 320);
    for (const Storage &storage : kStorages) {
        for (int orientation : {1, 3, 6, 8}) {
            const QByteArray data = ColourFixture::phonePhoto(upright, stored(storage, orientation), p3);
            QTest::addRow("%s, orientation %d, kept", storage.name, orientation)
                << data << QSize() << ImageDecode::Colour::Kept;
            QTest::addRow("%s, orientation %d, sRGB thumbnail", storage.name, orientation)
                << data << QSize(120, 120) << ImageDecode::Colour::Srgb;
        }
    }
}

void TestImageDecode::turnedKeepsItsColours()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, box);
    QFETCH(ImageDecode::Colour, colour);
    QString why;
    const QImage image = ImageDecode::decode(data, box, &why, colour);
    QVERIFY2(!image.isNull(), qPrintable(why));
    const QByteArray icc = image.colorSpace().iccProfile();
    QCOMPARE(icc, colour == ImageDecode::Colour::Kept ? ColourFixture::profileOf(data) : QByteArray());
    const QSize expected = box.isEmpty() ? QSize(240, 320) : QSize(240, 320).scaled(box, Qt::KeepAspectRatio);
    QCOMPARE(image.size(), expected);
    QVERIFY(ColourFixture::markedTopLeft(ColourFixture::shownFrom(image, icc)));
    const QImage scene =
        ColourFixture::markedScene(240, 320).scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double psnr = JpegFixture::psnr(scene, ColourFixture::shownFrom(image, icc));
    QVERIFY2(psnr > 35.0, qPrintable(QString::number(psnr)));
}

// A grey photo with a grey profile (linear light) and a print photo of CMYK
// ink with a printer's profile, stored on their side: turned, the grey
// one keeps its profile for a saved copy, and both are made sRGB through
// their profiles for the screen, as a colour-managed viewer shows them.
void TestImageDecode::greyAndInkTurned_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<QByteArray>("uprightPhoto");
    QTest::addColumn<QByteArray>("icc");
    const QImage upright = ColourFixture::markedScene(240, 320);
    const QByteArray grey = ColourFixture::grayProfile(1.0);
    const QByteArray ink = ColourFixture::cmykProfile();
    const auto greyPhoto = [&](int orientation) {
        JpegFixture::Options options;
        options.orientation = orientation;
        options.orientationAsLong = true;
        options.sampling = 400;
        const QImage stored = JpegFixture::storedFor(ColourFixture::inProfile(upright, grey), orientation);
        return ColourFixture::withProfile(JpegFixture::encode(stored, options), grey);
    };
    const auto inkPhoto = [&](int orientation) {
        JpegFixture::Options options;
        options.orientation = orientation;
        options.xmpFirst = true;
        return ColourFixture::cmykJpeg(JpegFixture::storedFor(upright, orientation), options,
                                       ColourFixture::CmykOptions(), ink);
    };
    for (int orientation : {6, 3, 8}) {
        QTest::addRow("grey, orientation %d", orientation) << greyPhoto(orientation) << greyPhoto(1) << grey;
        QTest::addRow("CMYK, orientation %d", orientation) << inkPhoto(orientation) << inkPhoto(1) << ink;
    }
}

void TestImageDecode::greyAndInkTurned()
{
    QFETCH(QByteArray, photo);
    QFETCH(QByteArray, uprightPhoto);
    QFETCH(QByteArray, icc);
    QString why;
    const QImage kept = ImageDecode::decode(photo, QSize(), &why);
    QVERIFY2(!kept.isNull(), qPrintable(why));
    QCOMPARE(kept.size(), QSize(240, 320));
    const bool grey = ColourFixture::colorspaceOf(photo) == TJCS_GRAY;
    QCOMPARE(kept.colorSpace().iccProfile(), grey ? icc : QByteArray());

    const QImage expected = ColourFixture::managedView(uprightPhoto, icc);
    QCOMPARE(expected.size(), QSize(240, 320));
    for (const QSize &box : {QSize(), QSize(120, 120)}) {
        const QImage shown = ImageDecode::decode(photo, box, &why, ImageDecode::Colour::Srgb);
        QVERIFY2(!shown.isNull(), qPrintable(why));
        QVERIFY(shown.colorSpace().iccProfile().isEmpty());
        QCOMPARE(shown.size(), box.isEmpty() ? QSize(240, 320) : QSize(90, 120));
        // The mark is red in colour, some grey in grey: the upright view
        // of the same photo tells a turn either way.
        QVERIFY(grey || ColourFixture::markedTopLeft(shown));
        const QImage scaled = expected.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double psnr = JpegFixture::psnr(scaled, shown.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(psnr > 35.0, qPrintable(QString::number(psnr)));
    }
}

QTEST_MAIN(TestImageDecode)
#include "tst_imagedecode.moc"
