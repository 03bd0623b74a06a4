/*
 * Exercises the picture-copy code: block-averaged shrinking, the size arithmetic for reduced,
 * intermediate and turned copies, EXIF orientation reading and turning, JPEG wholeness checks, and
 * file copies that must fail without touching an older target. The helpers in the unnamed
 * namespace read and write files and build damaged fixtures. Each test slot writes a picture into
 * a QTemporaryDir, runs one TfImage or tfimportworker call, then checks the result's size,
 * quadrant layout, reason text and the files left behind. Each slot ending in _data supplies the
 * rows its twin reads through QFETCH, and init runs before every slot to reset the job statistics.
 */
#include <cstring>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QImageWriter>
#include <QtTest>

#include "base/pathutil.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/sourcechange.h"
#include "imaging/imagedecode.h"
#include "imaging/picturecheck.h"
#include "imaging/tfimageprocessing.h"
#include "imaging/tfjpeg.h"
#include "transferphotos/jobs/tfimportworker.h"
#include "imaging/tfphotojob.h"

namespace {

// Decodes the pixels as stored, ignoring any orientation tag, so a test can tell whether a copy
// was physically turned.
QImage readRaw(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

// Decodes with Qt's automatic transformation, giving the picture a viewer would show; this is the
// reference the engine's own turning must match.
QImage readUpright(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// The open result is not checked, so a missing file gives an empty array, which then fails any
// comparison with real content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// True only when the file opened and every byte was written; a short write counts as failure.
bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Pads a JPEG after its end marker; readers ignore what follows.
bool writePadded(const QString &path, const QByteArray &jpeg, qint64 totalSize)
{
    // QFile::resize fills the growth with zero bytes up to totalSize, so the JPEG keeps its own
    // end marker while the file reaches the size a test needs to cross a limit; a totalSize below
    // the JPEG's length would cut it instead.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
        return false;
    return f.resize(totalSize);
}

// Hidden and system entries are included, so a dot-named temporary file would still show; only
// files are listed, never folders, and an empty result means nothing stray remains.
QStringList leftovers(const QString &folder, const QStringList &expected)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : expected)
        names.removeAll(e);
    return names;
}


// A little-endian TIFF whose first directory holds entries entries (the
// picture's width and length, then tags no reader knows), and no strips.
QByteArray tiffOfEntries(int entries)
{
    // The eight-byte header: "II" for little-endian order, the magic 42, and 8 as the first
    // directory's offset, so the directory starts right after the header.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // Appends the lowest bytes bytes of value, low byte first.
    const auto le = [&tiff](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            tiff.append(char((value >> (8 * i)) & 0xff));
    };
    // Two-byte entry count; each entry below takes twelve bytes (tag 2, type 2, count 4, value 4),
    // so 12 entries make a 144-byte directory.
    le(quint32(entries), 2);
    for (int i = 0; i < entries; ++i) {
        // Unknown tags start at 40002 because indexes 0 and 1 went to width and length, which
        // keeps every tag distinct and ascending.
        le(i < 2 ? 256 + i : 40000 + i, 2); // tag: width, length, then unknown ones in order
        le(3, 2);                           // SHORT
        le(1, 4);                           // one value
        // The value 64 fits inside the entry's own value field, so width and length are both 64
        // and no entry points elsewhere in the file.
        le(64, 4);
    }
    le(0, 4); // no further directory
    // 4096 filler bytes give the file a body past the directory, but no entry refers to them, so
    // the picture has no strips.
    tiff.append(QByteArray(4096, '\x55'));
    return tiff;
}

// A PNG whose pixel data is damaged: its checksum no longer holds.
QByteArray pngOfDamagedData()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    JpegFixture::noise(64, 64).save(&buffer, "PNG");
    // Finds the chunk's four-letter type; the chunk's data starts four bytes further on.
    const int data = png.indexOf("IDAT");
    // With no IDAT chunk the helper returns an empty array, which the test then writes as an empty
    // file.
    if (data < 0)
        return QByteArray();
    // XOR with 0x5a changes the byte whatever its value, so the chunk's stored CRC no longer
    // matches its data.
    png[data + 40] = char(png.at(data + 40) ^ 0x5a);
    return png;
}

} // namespace

// Registers the enum with Qt's meta-type system so it can serve as a QTest column and be read back
// by QFETCH.
Q_DECLARE_METATYPE(JpegFixture::Place)

class TestImageProcessing : public QObject
{
    Q_OBJECT

private slots:
    // A decode shrunk by whole blocks: every pixel the mean of its block,
    // channels in their places, the blocks on the right and bottom edges
    // as far as the picture goes, from three- and four-byte pixels.
    // A picture decoded for a copy (a reduced copy of a PNG, the upright
    // copy of a turned TIFF) that is cut short or saved over meanwhile gives
    // no copy: the older one stays, and the cause is said.
    void decodedSourceChanges_data()
    {
        // A targetSize of 90 sends the PNG through processImage, 0 sends the TIFF through
        // rotateCopy; the reason column holds the exact text expected, shared by the cut-short and
        // written-over rows, with a separate text for a failed read.
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("targetSize"); // 0: the upright full-size copy
        QTest::addColumn<SourceChange::Kind>("kind");
        QTest::addColumn<QString>("reason");
        const QString changed = QStringLiteral("拷贝时原文件已改变");
        using K = SourceChange::Kind;
        QTest::newRow("reduced PNG, cut short") << QByteArray("png") << 90 << K::Truncate << changed;
        QTest::newRow("reduced PNG, written over") << QByteArray("png") << 90 << K::Rewrite << changed;
        QTest::newRow("reduced PNG, read fails") << QByteArray("png") << 90 << K::FailRead
                                                 << QStringLiteral("源文件读取失败");
        QTest::newRow("upright TIFF, cut short") << QByteArray("tif") << 0 << K::Truncate << changed;
        QTest::newRow("upright TIFF, written over") << QByteArray("tif") << 0 << K::Rewrite << changed;
    }
    void decodedSourceChanges()
    {
        QFETCH(QByteArray, format);
        QFETCH(int, targetSize);
        QFETCH(SourceChange::Kind, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString name = QStringLiteral("IMG_4.") + QString::fromLatin1(format);
        const QString source = dir.filePath(name);
        {
            // The TIFF carries a Rotate90 transformation so that its upright copy needs a turn
            // rather than being upright already.
            QImageWriter writer(source, format);
            if (targetSize == 0)
                writer.setTransformation(QImageIOHandler::TransformationRotate90);
            QVERIFY2(writer.write(JpegFixture::noise(400, 300, 4)), qPrintable(writer.errorString()));
        }
        // Keeps the source well past the 128 * 1024 handed to SourceChange below, so that figure
        // lies inside the file.
        QVERIFY(QFileInfo(source).size() > 256 * 1024);
        const QString order = dir.filePath(QStringLiteral("order"));
        // The target lies one level inside order, the folder passed to the copy as its last
        // argument.
        const QString target = order + QStringLiteral("/copy/") + name;
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        {
            // An older copy placed first, so the test can prove a failed copy leaves it byte for
            // byte.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the older copy");
        }
        QString why;
        bool made = true;
        {
            // The SourceChange lives only in this block, so its effect overlaps the copy call;
            // happened() confirms it actually fired, without which the failure below would prove
            // nothing.
            SourceChange change(source, 128 * 1024, kind);
            made = targetSize ? TfImage::processImage(source, target, targetSize, &why, order)
                              : TfImage::rotateCopy(source, target, &why, order);
            QVERIFY(change.happened());
        }
        // The copy must report failure, keep the older bytes, and leave only the original name in
        // the target folder, with no temporary or partial file.
        QVERIFY(!made);
        QCOMPARE(why, reason);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the older copy"));
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    void shrinkByBlocks_data()
    {
        // Each size and factor runs for both three-byte RGB888 and four-byte RGB32 sources; odd
        // and thin sizes leave partial edge blocks, e.g. 63 x 47 by 2 gives 32 x 24 whose last
        // column of blocks is one pixel wide, and 9 x 3 by 8 gives 2 x 1 whose second block holds
        // one column of three pixels.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("factor");
        QTest::addColumn<bool>("threeBytes");
        for (bool three : {true, false}) {
            const char *kind = three ? "RGB888" : "RGB32";
            QTest::addRow("%s, 2, even", kind) << QSize(64, 48) << 2 << three;
            QTest::addRow("%s, 2, odd", kind) << QSize(63, 47) << 2 << three;
            QTest::addRow("%s, 4, odd", kind) << QSize(61, 37) << 4 << three;
            QTest::addRow("%s, 8, thin", kind) << QSize(9, 3) << 8 << three;
            QTest::addRow("%s, 1", kind) << QSize(5, 4) << 1 << three;
        }
    }
    void shrinkByBlocks()
    {
        QFETCH(QSize, size);
        QFETCH(int, factor);
        QFETCH(bool, threeBytes);
        QImage source = JpegFixture::noise(size.width(), size.height(), 3);
        if (threeBytes)
            source = source.convertToFormat(QImage::Format_RGB888);
        // Ceiling division, so a partial block at the edge still yields an output pixel: 61 by 4
        // gives (61 + 3) / 4 = 16.
        const QSize shrunkSize((size.width() + factor - 1) / factor, (size.height() + factor - 1) / factor);
        QImage shrunk(shrunkSize, QImage::Format_RGB32);
        TfImage::shrinkInto(source, factor, &shrunk);
        for (int y = 0; y < shrunkSize.height(); ++y) {
            for (int x = 0; x < shrunkSize.width(); ++x) {
                int sum[3] = {0, 0, 0};
                int count = 0;
                // Rows and columns stop at the picture's edge, so edge blocks average only the
                // pixels that exist and count ends as the number actually summed.
                for (int sy = y * factor; sy < qMin(size.height(), (y + 1) * factor); ++sy) {
                    for (int sx = x * factor; sx < qMin(size.width(), (x + 1) * factor); ++sx) {
                        const QRgb p = source.pixel(sx, sy);
                        sum[0] += qRed(p);
                        sum[1] += qGreen(p);
                        sum[2] += qBlue(p);
                        ++count;
                    }
                }
                const QRgb got = shrunk.pixel(x, y);
                // Integer division truncates the expected mean; the one-step tolerance below
                // accepts a shrink that rounds instead.
                const int expected[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
                const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
                for (int c = 0; c < 3; ++c)
                    QVERIFY2(qAbs(channels[c] - expected[c]) <= 1,
                             qPrintable(QStringLiteral("(%1, %2) channel %3").arg(x).arg(y).arg(c)));
            }
        }
        // A three-byte decode shrunk into its own memory, as the engine does
        // to drop the full-size pixels: the same picture.
        if (threeBytes && factor >= 2) {
            // Factor 2 or more is required: the four-byte output then needs fewer bytes than the
            // three-byte source, while at factor 1 the 5 x 4 output would need 80 bytes against
            // the source's 64 (15-byte rows padded to 16). own is a private copy because its
            // memory gets overwritten.
            QImage own = source.copy();
            // inPlace wraps own's memory without copying, four bytes per output pixel and no row
            // padding.
            QImage inPlace(own.bits(), shrunkSize.width(), shrunkSize.height(), shrunkSize.width() * 4,
                           QImage::Format_RGB32);
            // To match, each source row must be read before the output overtakes its bytes; every
            // output line is then compared with the separately shrunk picture.
            TfImage::shrinkInto(own, factor, &inPlace);
            for (int y = 0; y < shrunkSize.height(); ++y)
                QVERIFY2(std::memcmp(inPlace.constScanLine(y), shrunk.constScanLine(y), size_t(shrunkSize.width()) * 4) == 0,
                         qPrintable(QStringLiteral("line %1").arg(y)));
        }
    }

    // Qt runs init before every test slot, so the statistics TfPhotoJob keeps start from zero in
    // each.
    void init() { TfPhotoJob::resetStats(); }

    void intermediateSize_data()
    {
        // Expected sizes keep the source's proportions: 3072/16000 equals 1728/9000, and 270 x 180
        // is three times 90 on the long side. 7500 x 7000 and 300 x 200 stay whole, and in the
        // strip row the long side stops at 2048 while the short side, 100 x 2048 / 21000 ≈ 9.75,
        // is expected as 9.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("target");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("16000x9000 to 1920") << QSize(16000, 9000) << 1920 << QSize(3072, 1728);
        QTest::newRow("30000x20000 to 90") << QSize(30000, 20000) << 90 << QSize(270, 180);
        QTest::newRow("12000x12000 to 1920") << QSize(12000, 12000) << 1920 << QSize(4096, 4096);
        QTest::newRow("7500x7000 kept whole") << QSize(7500, 7000) << 1920 << QSize(7500, 7000);
        QTest::newRow("portrait 9000x16000 to 1920") << QSize(9000, 16000) << 1920 << QSize(1728, 3072);
        QTest::newRow("21000x100 to 1920 capped at 2048") << QSize(21000, 100) << 1920 << QSize(2048, 9);
        QTest::newRow("small source") << QSize(300, 200) << 90 << QSize(300, 200);
    }
    void intermediateSize()
    {
        QFETCH(QSize, source);
        QFETCH(int, target);
        QFETCH(QSize, expected);
        QCOMPARE(tfimportworker::calcIntermediateSize(source, target), expected);
    }

    void reducedSize_data()
    {
        // The long side becomes the target, up or down, and the short side follows: 800 x 600 to
        // 1920 gives 600 x 1920 / 800 = 1440. A side never drops below one pixel (1 x 10000 to 90
        // gives 1 x 90), and 1 x 1 is enlarged to the target on both sides.
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<int>("target");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("landscape 6000x4000 to 1920") << QSize(6000, 4000) << 1920 << QSize(1920, 1280);
        QTest::newRow("portrait 4000x6000 to 1920") << QSize(4000, 6000) << 1920 << QSize(1280, 1920);
        QTest::newRow("enlarged 800x600 to 1920") << QSize(800, 600) << 1920 << QSize(1920, 1440);
        QTest::newRow("square to 90") << QSize(500, 500) << 90 << QSize(90, 90);
        QTest::newRow("1x10000 strip to 90") << QSize(1, 10000) << 90 << QSize(1, 90);
        QTest::newRow("10000x1 strip to 190") << QSize(10000, 1) << 190 << QSize(190, 1);
        QTest::newRow("1x1 to 1920") << QSize(1, 1) << 1920 << QSize(1920, 1920);
    }
    void reducedSize()
    {
        QFETCH(QSize, decoded);
        QFETCH(int, target);
        QFETCH(QSize, expected);
        QCOMPARE(TfImage::reducedSize(decoded, target), expected);
    }

    // The long side of a reduced copy is exactly the size named, and its
    // short side is rounded once: a 24-megapixel sensor's 6048 x 4024 gave
    // 1919 x 1277, 189 x 126 and 88 x 59 when the short side was cut and
    // the long side cut again to fit it.
    void reducedCopySize_data()
    {
        // Short sides round to the nearest pixel: 4024 x 1920 / 6048 ≈ 1277.46 gives 1277, 4024 x
        // 90 / 6048 ≈ 59.88 gives 60, and 3000 x 190 / 4000 = 142.5 gives 143. A long side of 1925
        // against 1920 keeps its size, and the 20000 x 1 strip keeps a one-pixel short side.
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<int>("target");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("6048x4024 to 1920") << QSize(6048, 4024) << 1920 << QSize(1920, 1277);
        QTest::newRow("6048x4024 to 190") << QSize(6048, 4024) << 190 << QSize(190, 126);
        QTest::newRow("6048x4024 to 90") << QSize(6048, 4024) << 90 << QSize(90, 60);
        QTest::newRow("6001x4001 to 1920") << QSize(6001, 4001) << 1920 << QSize(1920, 1280);
        QTest::newRow("4024x6048 to 90") << QSize(4024, 6048) << 90 << QSize(60, 90);
        QTest::newRow("4000x3000 to 190, half rounds up") << QSize(4000, 3000) << 190 << QSize(190, 143);
        QTest::newRow("within 9 px kept") << QSize(1925, 1283) << 1920 << QSize(1925, 1283);
        QTest::newRow("20000x1 strip") << QSize(20000, 1) << 90 << QSize(90, 1);
    }
    void reducedCopySize()
    {
        QFETCH(QSize, decoded);
        QFETCH(int, target);
        QFETCH(QSize, expected);
        QCOMPARE(TfImage::reducedCopySize(decoded, target), expected);
    }

    void decodePlan_data()
    {
        // 10000 x 5000 is exactly 50,000,000 pixels and decodes whole for both copies; one more
        // row does not. A 10001-pixel side alone stops the reduced copy's whole decode but not the
        // turned copy's, and only the turned copy looks at file size: whole at 30 MiB, not one
        // byte over.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<bool>("reducedWhole");
        QTest::addColumn<bool>("rotateWhole");
        const qint64 mib = 1024 * 1024;
        QTest::newRow("exactly 50 MP") << QSize(10000, 5000) << 10 * mib << true << true;
        QTest::newRow("one pixel row over 50 MP") << QSize(10000, 5001) << 10 * mib << false << false;
        QTest::newRow("10001 px side") << QSize(10001, 100) << mib << false << true;
        QTest::newRow("exactly 30 MiB") << QSize(6000, 4000) << 30 * mib << true << true;
        QTest::newRow("one byte over 30 MiB") << QSize(6000, 4000) << 30 * mib + 1 << true << false;
    }
    void decodePlan()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, fileSize);
        QFETCH(bool, reducedWhole);
        QFETCH(bool, rotateWhole);
        QCOMPARE(TfImage::decodesWhole(size), reducedWhole);
        QCOMPARE(TfImage::rotateDecodesWhole(size, fileSize), rotateWhole);
    }

    void rotateBox_data()
    {
        // Orientations 5, 6 and 8 swap width and height, 3 keeps them; the last row swaps 16000 x
        // 8000 to 8000 x 16000 and then halves both sides so the long side is 8192, giving 4096 x
        // 8192.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("half turn keeps box") << QSize(10000, 8000) << 3 << QSize(10000, 8000);
        QTest::newRow("quarter turn swaps box") << QSize(10000, 8000) << 6 << QSize(8000, 10000);
        QTest::newRow("transpose swaps box") << QSize(10000, 8000) << 5 << QSize(8000, 10000);
        QTest::newRow("over 100 MP capped at 8192") << QSize(16000, 8000) << 8 << QSize(4096, 8192);
    }
    void rotateBox()
    {
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        QFETCH(QSize, expected);
        QCOMPARE(TfImage::rotateBox(size, orientation), expected);
    }

    void orientationRead_data()
    {
        // Every code 1 to 8 is written four ways: a SHORT value in big-endian (MM) and
        // little-endian (II) order, a LONG value, and an EXIF block after an XMP block, so the
        // reader must find the tag whatever its byte order, type or position.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<bool>("asLong");
        QTest::addColumn<bool>("xmpFirst");
        for (int o = 1; o <= 8; ++o) {
            QTest::addRow("code %d MM short", o) << o << true << false << false;
            QTest::addRow("code %d II short", o) << o << false << false << false;
            QTest::addRow("code %d LONG", o) << o << true << true << false;
            QTest::addRow("code %d after XMP", o) << o << false << false << true;
        }
    }
    void orientationRead()
    {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        QFETCH(bool, asLong);
        QFETCH(bool, xmpFirst);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        JpegFixture::Options o;
        o.bigEndian = bigEndian;
        o.orientationAsLong = asLong;
        o.xmpFirst = xmpFirst;
        // Only the tag read back is compared here, not the pixels.
        QVERIFY(JpegFixture::writeUprightQuadrants(path, 60, 40, orientation, o));
        QCOMPARE(tfimportworker::readExifOrientation(path), orientation);
    }

    void orientationOfBrokenFiles()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("none.jpg"));
        // A missing file reads as 1, the upright code, rather than as an error.
        QCOMPARE(tfimportworker::readExifOrientation(missing), 1);
        // An EXIF block cut short must not be read past its end.
        JpegFixture::Options o;
        o.orientation = 6;
        QByteArray jpeg = JpegFixture::encode(JpegFixture::quadrants(60, 40), o);
        const int exifAt = jpeg.indexOf("Exif");
        QByteArray cut = jpeg;
        // Skips "Exif" and its two zero bytes (6), the TIFF byte-order and magic words (4), and
        // lands on the last byte of the four-byte first-directory offset.
        cut[exifAt + 6 + 4 + 3] = char(0x7f); // IFD offset far beyond the block
        const QString path = dir.filePath(QStringLiteral("cut.jpg"));
        QVERIFY(writeBytes(path, cut));
        // Such a block yields 1, as does the PNG below, which has no EXIF at all.
        QCOMPARE(tfimportworker::readExifOrientation(path), 1);
        const QString png = dir.filePath(QStringLiteral("p.png"));
        QVERIFY(JpegFixture::quadrants(60, 40).save(png));
        QCOMPARE(tfimportworker::readExifOrientation(png), 1);
    }

    // Decoded pictures are turned by our own code instead of Qt's automatic
    // transformation: this holds only if the pixels are the same, byte for
    // byte, also when turned into a reused buffer.
    void uprightMatchesReader_data()
    {
        // One row per EXIF orientation code, 1 through 8.
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("code %d", o) << o;
    }
    void uprightMatchesReader()
    {
        QFETCH(int, orientation);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        // 61 x 37 is not a multiple of the 8-pixel JPEG block on either side, so partial edge
        // blocks are turned too.
        const QImage noise = JpegFixture::noise(61, 37);
        JpegFixture::Options o;
        o.orientation = orientation;
        QVERIFY(JpegFixture::write(path, noise, o));
        const QImage reference = readUpright(path);
        const QImage raw = readRaw(path);
        // Both the pixel format and the pixels must equal Qt's own transformed read.
        const QImage ours = tfimportworker::rotateImageByExif(raw, orientation);
        QCOMPARE(ours.format(), reference.format());
        QCOMPARE(ours, reference);
        // A buffer the QImage does not own, laid out as RGB32 without row padding, standing for
        // memory reused across pictures.
        QVector<uchar> memory(reference.width() * reference.height() * 4);
        QImage into(memory.data(), reference.width(), reference.height(), reference.width() * 4, QImage::Format_RGB32);
        QVERIFY(TfImage::orientInto(raw, orientation, &into));
        QCOMPARE(into, reference);
    }

    void rotateImageTurnsUpright_data()
    {
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("code %d", o) << o;
    }
    void rotateImageTurnsUpright()
    {
        QFETCH(int, orientation);
        // storedFor gives the stored form of the upright quadrants for that code, so turning back
        // must restore the order 0, 1, 2, 3 and the 60 x 40 size.
        const QImage upright = JpegFixture::quadrants(60, 40);
        const QImage turned = tfimportworker::rotateImageByExif(JpegFixture::storedFor(upright, orientation), orientation);
        QCOMPARE(turned.size(), upright.size());
        QCOMPARE(JpegFixture::quadrantLayout(turned), QList<int>({0, 1, 2, 3}));
        // A null image comes back null for every code.
        QVERIFY(tfimportworker::rotateImageByExif(QImage(), orientation).isNull());
    }

    void processImageSizes_data()
    {
        // Each row runs once as JPEG and once as PNG, and both roads must give the same size: 400
        // x 190 / 600 ≈ 126.67 rounds to 127, 402 x 190 / 605 ≈ 126.25 to 126, and 201 x 1920 /
        // 302 ≈ 1277.9 to 1278.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("target");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QString>("suffix"); // jpg: the codec's road; png: Qt's
        for (const QString &suffix : {QStringLiteral("jpg"), QStringLiteral("png")}) {
            const QByteArray s = suffix.toLatin1();
            QTest::addRow("%s, within 9 px kept", s.data()) << QSize(1925, 1283) << 1920 << QSize(1925, 1283) << suffix;
            QTest::addRow("%s, enlarged", s.data()) << QSize(800, 600) << 1920 << QSize(1920, 1440) << suffix;
            QTest::addRow("%s, portrait, 126.7 rounds up", s.data()) << QSize(400, 600) << 190 << QSize(127, 190) << suffix;
            // A 24-megapixel sensor's proportions (6048 x 4024).
            QTest::addRow("%s, 605x402 to 190", s.data()) << QSize(605, 402) << 190 << QSize(190, 126) << suffix;
            QTest::addRow("%s, 605x402 to 90", s.data()) << QSize(605, 402) << 90 << QSize(90, 60) << suffix;
            QTest::addRow("%s, 302x201 enlarged", s.data()) << QSize(302, 201) << 1920 << QSize(1920, 1278) << suffix;
        }
    }
    void processImageSizes()
    {
        QFETCH(QSize, source);
        QFETCH(int, target);
        QFETCH(QSize, expected);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("p.") + suffix);
        const QImage picture = JpegFixture::quadrants(source.width(), source.height());
        // The suffix picks the writer, so the file's type decides which decoding road processImage
        // takes.
        QVERIFY(suffix == QLatin1String("png") ? picture.save(src, "png")
                                               : JpegFixture::write(src, picture, JpegFixture::Options()));
        const QString dst = dir.filePath(QStringLiteral("out.") + suffix);
        QVERIFY(tfimportworker::processImage(src, dst, target));
        // QImageReader::size reads the header, so the size is checked without decoding the copy.
        QCOMPARE(QImageReader(dst).size(), expected);
    }

    void processImageRefusesBadTargets()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(src, 60, 40, 1));
        // Target sizes 0 and 20001 are both refused, and the refused a.jpg is not even created.
        QVERIFY(!tfimportworker::processImage(src, dir.filePath(QStringLiteral("a.jpg")), 0));
        QVERIFY(!tfimportworker::processImage(src, dir.filePath(QStringLiteral("b.jpg")), 20001));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.jpg"))));
        const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
        QVERIFY(writeBytes(broken, QByteArray("not a picture")));
        // Text under a .jpg name fails rather than being copied.
        QVERIFY(!tfimportworker::processImage(broken, dir.filePath(QStringLiteral("c.jpg")), 90));
    }

    // A photo whose header is crowded with tiny segments: the engine reads
    // it as it reads any photo, in time linear in its size. Qt's reader,
    // which would keep every segment at a cost that grows with the square
    // of their number, is not let at it: a copy that needs it fails, and
    // says why.
    void crowdedJpegOnEveryRoad_data()
    {
        // The bytes are always the same JPEG; only the suffix chooses the road, .jpg for the
        // engine, .png and .tif for Qt's reader. place puts the extra segments in the header or
        // after the last scan.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("targetSize"); // 0: the upright full-size copy
        QTest::addColumn<JpegFixture::Place>("place");
        QTest::addColumn<bool>("made");
        using P = JpegFixture::Place;
        QTest::newRow("JPEG, reduced by the engine") << "p.jpg" << 90 << P::Header << true;
        QTest::newRow("JPEG, turned by the engine") << "p.jpg" << 0 << P::Header << true;
        QTest::newRow("JPEG under a PNG's name, reduced by Qt's reader") << "p.png" << 90 << P::Header << false;
        QTest::newRow("JPEG under a TIFF's name, turned by Qt's reader") << "p.tif" << 0 << P::Header << false;
        QTest::newRow("after its scan, reduced by the engine") << "p.jpg" << 90 << P::AfterLastScan << true;
        QTest::newRow("after its scan, under a PNG's name, reduced by Qt's reader")
            << "p.png" << 90 << P::AfterLastScan << false;
        QTest::newRow("after its scan, under a TIFF's name, turned by Qt's reader")
            << "p.tif" << 0 << P::AfterLastScan << false;
    }
    void crowdedJpegOnEveryRoad()
    {
        QFETCH(QString, name);
        QFETCH(int, targetSize);
        QFETCH(JpegFixture::Place, place);
        QFETCH(bool, made);
        QTemporaryDir dir;
        const QString src = dir.filePath(name);
        JpegFixture::Options o;
        o.orientation = 6;
        // The upright 64 x 48 quadrants are stored turned with orientation 6, so a correct copy
        // must come out wider than tall with its quarters in order.
        const QByteArray jpeg = JpegFixture::encode(JpegFixture::storedFor(JpegFixture::quadrants(64, 48), 6), o);
        // withSegments adds ImageDecode::kMaxSegments + 1 segments of marker 0xfe, a JPEG comment
        // marker, each holding "x".
        QVERIFY(writeBytes(src, JpegFixture::withSegments(jpeg, 0xfe, "x", ImageDecode::kMaxSegments + 1, place)));
        const QString dst = dir.filePath(QStringLiteral("out.") + QFileInfo(name).suffix());
        QString reason;
        QCOMPARE(targetSize ? TfImage::processImageUnconfined(src, dst, targetSize, &reason)
                            : TfImage::rotateCopyUnconfined(src, dst, &reason),
                 made);
        // On refusal the reason must contain the text checked, and no target file may exist.
        if (!made) {
            QVERIFY2(reason.contains(QStringLiteral("标记段过多")), qPrintable(reason));
            QVERIFY(!QFile::exists(dst));
            return;
        }
        const QImage copy = readRaw(dst);
        QVERIFY(copy.width() > copy.height());
        QCOMPARE(JpegFixture::quadrantLayout(copy), QList<int>({0, 1, 2, 3}));
    }

    // A picture Qt's reader refuses fails its reduced copy with the
    // reader's reason, in words, not the bare failure: a TIFF whose
    // directory libtiff's sanity checks refuse (more than 4,096 entries),
    // one it finds no strips in, a PNG of damaged data.
    void refusedPicturesSayWhy_data()
    {
        // The reason column holds the full text expected, not a prefix; both TIFF rows share one
        // text, the PNG row has its own.
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        const QString noHeader = QStringLiteral("图片无法解码：图片文件头无法读取，已损坏或不受支持");
        // 5000 entries exceed the 4,096 named above; 12 entries give a well-formed directory with
        // no strips.
        QTest::newRow("TIFF of 5,000 directory entries") << tiffOfEntries(5000) << "p.tif" << noHeader;
        QTest::newRow("TIFF without strips") << tiffOfEntries(12) << "p.tiff" << noHeader;
        QTest::newRow("PNG of damaged data") << pngOfDamagedData() << "p.png"
                                             << QStringLiteral("图片无法解码：图片数据已损坏");
    }
    void refusedPicturesSayWhy()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString src = dir.filePath(name);
        QVERIFY(writeBytes(src, picture));
        const QString dst = dir.filePath(QStringLiteral("r90.") + QFileInfo(name).suffix());
        QString why;
        // processImageUnconfined takes no folder argument; the failure must still leave no r90
        // file.
        QVERIFY(!TfImage::processImageUnconfined(src, dst, 90, &why));
        QCOMPARE(why, reason);
        QVERIFY(!QFile::exists(dst));
    }

    // A stored picture over 30 MiB takes the reduced-decode path; a quarter
    // turn must still give the source's own (turned) pixel dimensions.
    void largeRotateCopyKeepsDimensions()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("big.jpg"));
        JpegFixture::Options o;
        o.orientation = 6;
        o.quality = 80;
        const QImage upright = JpegFixture::quadrants(100, 5000);
        const QByteArray jpeg = JpegFixture::encode(JpegFixture::storedFor(upright, 6), o);
        // 31 MiB is past the 30 MiB at which rotateDecodesWhole returns false in decodePlan, while
        // the JPEG itself is far smaller.
        QVERIFY(writePadded(src, jpeg, 31 * 1024 * 1024));
        const QString dst = dir.filePath(QStringLiteral("out.jpg"));
        QVERIFY(tfimportworker::rotateCopy(src, dst));
        const QImage out(dst);
        // The width may miss 100 by up to 3 pixels, while the height must be exactly 5000.
        QVERIFY(qAbs(out.width() - 100) <= 3);
        QCOMPARE(out.height(), 5000);
        QCOMPARE(JpegFixture::quadrantLayout(out), QList<int>({0, 1, 2, 3}));
    }

    // A file too large to decode is never decoded. It is turned losslessly
    // where its size and the memory budget allow; otherwise it is copied
    // as it is with its orientation tag, so that a viewer still shows it
    // upright. A file cut short still fails and leaves nothing.
    void rotateCopyFileSizeLimit_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("outcome");
        // 104857600 is 100 x 1024 x 1024, i.e. 100 MiB.
        const qint64 limit = 104857600;
        // At the limit the file is decoded and turned; one byte over, 64 x 48, whose sides are
        // whole multiples of 16, is expected to turn losslessly, while 60 x 40 is not and gets a
        // tagged copy.
        QTest::newRow("exactly 100 MiB is turned") << limit << QSize(60, 40) << false << "turned";
        QTest::newRow("one byte more, turned losslessly") << limit + 1 << QSize(64, 48) << false << "turned";
        QTest::newRow("one byte more, no lossless turn: tagged copy") << limit + 1 << QSize(60, 40) << false
                                                                      << "tagged";
        QTest::newRow("one byte more, cut short") << limit + 1 << QSize(60, 40) << true << "fails";
    }
    void rotateCopyFileSizeLimit()
    {
        QFETCH(qint64, fileSize);
        QFETCH(QSize, upright);
        QFETCH(bool, cut);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("huge.jpg"));
        JpegFixture::Options o;
        o.orientation = 6;
        QByteArray jpeg = JpegFixture::encode(JpegFixture::storedFor(JpegFixture::quadrants(upright.width(),
                                                                                            upright.height()), 6), o);
        // A third of the encoded bytes is dropped before padding, leaving a JPEG with no end
        // marker followed by zeros.
        if (cut)
            jpeg.chop(jpeg.size() / 3);
        QVERIFY(writePadded(src, jpeg, fileSize));
        const QString dst = dir.filePath(QStringLiteral("out.jpg"));
        QString reason;
        // Success is expected for every outcome except "fails".
        QCOMPARE(TfImage::rotateCopyUnconfined(src, dst, &reason), outcome != QLatin1String("fails"));
        if (outcome == QLatin1String("fails")) {
            QCOMPARE(reason, TfImage::truncatedText());
            QVERIFY(!QFileInfo::exists(dst));
            return;
        }
        QVERIFY(reason.isEmpty());
        // Either way the copy must look upright to a reader that applies the tag.
        QCOMPARE(JpegFixture::quadrantLayout(readUpright(dst)), QList<int>({0, 1, 2, 3}));
        if (outcome == QLatin1String("turned")) {
            // A turned file holds upright stored pixels and lacks the zero padding, so it is
            // smaller than the source.
            QCOMPARE(readRaw(dst).size(), upright);
            QVERIFY(QFileInfo(dst).size() < fileSize);
        } else {
            // A tagged copy keeps the stored pixels, orientation 6 and the padded source's exact
            // size.
            QCOMPARE(readRaw(dst).size(), upright.transposed());
            QCOMPARE(QFileInfo(dst).size(), fileSize);
            QCOMPARE(TfImage::readExifOrientation(dst), 6);
        }
    }

    // A picture that needs turning but cannot be turned (the decoder refuses
    // it, or the writer cannot encode its format) fails; the old target
    // stays whole and no temporary file is left.
    void unturnablePictureFails_data()
    {
        // photo.xyz holds a valid JPEG; only its suffix names a format the writer cannot encode.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("undecodable");
        QTest::newRow("format the writer cannot encode") << "photo.xyz" << false;
        QTest::newRow("coding the decoder refuses") << "photo.jpg" << true;
    }
    void unturnablePictureFails()
    {
        QFETCH(QString, name);
        QFETCH(bool, undecodable);
        QTemporaryDir dir;
        const QString src = dir.filePath(name);
        JpegFixture::Options o;
        o.orientation = 6;
        QByteArray jpeg = JpegFixture::encode(JpegFixture::storedFor(JpegFixture::quadrants(60, 40), 6), o);
        if (undecodable) {
            // Baseline frame marked as lossless, which the decoder does not do.
            const int sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
            QVERIFY(sof > 0);
            jpeg[sof + 1] = char(0xc3);
        }
        QVERIFY(writeBytes(src, jpeg));
        // The EXIF tag survives the change, so the file still asks to be turned.
        QCOMPARE(tfimportworker::readExifOrientation(src), 6);
        QDir(dir.path()).mkdir(QStringLiteral("all"));
        const QString dst = dir.filePath(QStringLiteral("all/") + name);
        QVERIFY(writeBytes(dst, QByteArray("old copy")));
        QString reason;
        QVERIFY(!TfImage::rotateCopyUnconfined(src, dst, &reason));
        // The cause: the picture that cannot be read, or the format that
        // cannot be written.
        QCOMPARE(reason, undecodable ? TfImage::notTurnedText() : QStringLiteral("不支持的图片格式"));
        QCOMPARE(fileBytes(dst), QByteArray("old copy"));
        // Only the target's own name remains in all: no temporary file is left.
        QCOMPARE(leftovers(dir.filePath(QStringLiteral("all")), {name}), QStringList());
    }

    // A target that cannot be replaced (a folder of that name) fails and
    // leaves what was there.
    void unreplaceableTargetFails()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(src, 60, 40, 6));
        const QString dst = dir.filePath(QStringLiteral("taken.jpg"));
        // taken.jpg is a folder holding another folder, so no file can be put in its place.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.jpg/inner")));
        QVERIFY(!tfimportworker::rotateCopy(src, dst));
        QVERIFY(!tfimportworker::processImage(src, dst, 90));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.jpg/inner"))).isDir());
        // leftovers lists only files, so the folder taken.jpg does not appear; an empty result
        // shows neither call left a file behind.
        QCOMPARE(leftovers(dir.path(), {QStringLiteral("p.jpg")}), QStringList());
    }

    // The source reached through another spelling of the same folder (a
    // link) is the target itself: it is never replaced.
    void sameFileIsNeverReplaced()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("order/all")));
        // link names the same folder as order, so viaLink and real are two paths of one file.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("order")), dir.filePath(QStringLiteral("link"))));
        const QString real = dir.filePath(QStringLiteral("order/all/p.jpg"));
        QVERIFY(JpegFixture::writeUprightQuadrants(real, 60, 40, 6));
        const QByteArray before = fileBytes(real);
        const QString viaLink = dir.filePath(QStringLiteral("link/all/p.jpg"));
        // rotateCopy reports success here while leaving the bytes untouched; processImage instead
        // reports failure, also without writing.
        QVERIFY(tfimportworker::rotateCopy(viaLink, real));
        QCOMPARE(fileBytes(real), before);
        QVERIFY(!tfimportworker::processImage(viaLink, real, 90));
        QCOMPARE(fileBytes(real), before);
    }

    // A confined copy given no folder to stay inside (a folder lost on the
    // way) writes nothing, not even where its target's path leads: it
    // fails, says why, and the old copy stays. Each way a copy is made:
    // the JPEG codec's, a decode of another format, a byte copy.
    void copyWithoutFolderWritesNothing_data()
    {
        // targetSize picks the call: above zero processImage, zero rotateCopy, minus one
        // plainCopy. The already-upright JPEG row checks that a copy needing no turn refuses too.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("targetSize"); // 0: the upright copy; -1: the byte copy
        QTest::newRow("reduced JPEG") << "p.jpg" << 1 << 90;
        QTest::newRow("reduced TIFF") << "p.tif" << 1 << 90;
        QTest::newRow("upright JPEG, turned") << "p.jpg" << 6 << 0;
        QTest::newRow("upright JPEG, already upright") << "p.jpg" << 1 << 0;
        QTest::newRow("upright TIFF, turned") << "p.tif" << 6 << 0;
        QTest::newRow("byte copy") << "p.jpg" << 1 << -1;
    }
    void copyWithoutFolderWritesNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, orientation);
        QFETCH(int, targetSize);
        QTemporaryDir dir;
        const QString src = dir.filePath(name);
        if (name.endsWith(QLatin1String(".jpg"))) {
            QVERIFY(JpegFixture::writeUprightQuadrants(src, 60, 40, orientation));
        } else {
            // The TIFF is written 40 x 60, and with orientation 6 it carries a Rotate90
            // transformation so it needs a turn like the matching JPEG row.
            QImageWriter writer(src, "tif");
            if (orientation == 6)
                writer.setTransformation(QImageIOHandler::TransformationRotate90);
            QVERIFY2(writer.write(JpegFixture::quadrants(40, 60)), qPrintable(writer.errorString()));
        }
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("order/all")));
        const QString dst = dir.filePath(QStringLiteral("order/all/") + name);
        QVERIFY(writeBytes(dst, QByteArray("old copy")));
        QString reason;
        bool made = true;
        // Each call gets an empty QString as its folder.
        if (targetSize > 0)
            made = TfImage::processImage(src, dst, targetSize, &reason, QString());
        else if (targetSize == 0)
            made = TfImage::rotateCopy(src, dst, &reason, QString());
        else
            made = TfImage::plainCopy(src, dst, &reason, QString());
        QVERIFY(!made);
        // The reason ends with the target path in the form PathUtil::toDisplay gives.
        QCOMPARE(reason, QStringLiteral("未指定目标所在的目录，拒绝写入: ") + PathUtil::toDisplay(dst));
        QCOMPARE(fileBytes(dst), QByteArray("old copy"));
        QCOMPARE(leftovers(dir.filePath(QStringLiteral("order/all")), {name}), QStringList());
    }

    // Pictures the codec leaves to Qt's reader: a PNG in a wide-gamut
    // profile, a CMYK JPEG of a sampling the codec has no name for. A
    // reduced copy is made sRGB and carries no profile; no copy carries a
    // profile of another colour space than its own (Qt's writer would write
    // the CMYK profile back on the RGB pixels its reader made of the ink);
    // a turned JPEG keeps the camera's metadata.
    void qtReadersCopies_data()
    {
        // ink chooses the CMYK JPEG over the wide-gamut PNG; targetSize 0 asks for a turned copy
        // instead of a reduced one.
        QTest::addColumn<bool>("ink");
        QTest::addColumn<int>("targetSize"); // 0: the upright full-size copy
        QTest::newRow("PNG in Adobe RGB, reduced") << false << 90;
        QTest::newRow("CMYK of an unnamed sampling, reduced") << true << 190;
        QTest::newRow("CMYK of an unnamed sampling, turned") << true << 0;
    }
    void qtReadersCopies()
    {
        QFETCH(bool, ink);
        QFETCH(int, targetSize);
        QTemporaryDir dir;
        const QString src = dir.filePath(ink ? QStringLiteral("print.jpg") : QStringLiteral("scan.png"));
        const QString dst = dir.filePath(ink ? QStringLiteral("out.jpg") : QStringLiteral("out.png"));
        const QRgb red = qRgb(255, 0, 0);
        if (ink) {
            ColourFixture::CmykOptions cmyk;
            // An entry in factors that gives the unnamed sampling; the header check below confirms
            // the codec would not decode this file to RGB, so Qt's reader has to.
            cmyk.factors[0][0] = 2;
            JpegFixture::Options options;
            options.orientation = 6;
            options.cameraModel = QStringLiteral("VQ-5D Mark II");
            options.dateTaken = QStringLiteral("2024:05:09 10:11:12");
            const QByteArray jpeg = ColourFixture::cmykJpeg(JpegFixture::scene(160, 96), options, cmyk,
                                                            ColourFixture::cmykProfile());
            TfJpeg::Header header;
            QVERIFY(TfJpeg::readHeader(reinterpret_cast<const uchar *>(jpeg.constData()), jpeg.size(), &header));
            QVERIFY(!TfJpeg::decodesToRgb(header));
            QVERIFY(writeBytes(src, jpeg));
        } else {
            const QByteArray adobe = ColourFixture::rgbProfile(ColourFixture::Rgb::AdobeLike);
            QImage flat(300, 200, QImage::Format_RGB32);
            flat.fill(red);
            // flat goes through inProfile and is then tagged with the profile; the read-back check
            // below proves the saved PNG carries it.
            flat = ColourFixture::inProfile(flat, adobe);
            flat.setColorSpace(QColorSpace::fromIccProfile(adobe));
            QVERIFY(flat.save(src, "png"));
            QCOMPARE(QImageReader(src).read().colorSpace().iccProfile(), adobe);
        }
        QString reason;
        // The temporary folder itself is the folder argument, so these copies have a folder to
        // stay inside.
        const bool made = targetSize ? TfImage::processImage(src, dst, targetSize, &reason, dir.path())
                                     : TfImage::rotateCopy(src, dst, &reason, dir.path());
        QVERIFY2(made, qPrintable(reason));
        const QImage copy = QImageReader(dst).read();
        QVERIFY(!copy.isNull());
        // No copy may carry an ICC profile, whichever road made it.
        QVERIFY2(copy.colorSpace().iccProfile().isEmpty(), "the copy carries a profile");
        if (!ink) {
            // The centre must be near pure sRGB red, within 4 steps per channel, showing the
            // colours were converted and not just the profile dropped.
            const QRgb got = copy.pixel(copy.width() / 2, copy.height() / 2);
            QVERIFY2(qAbs(qRed(got) - 255) <= 4 && qGreen(got) <= 4 && qBlue(got) <= 4,
                     qPrintable(QStringLiteral("%1,%2,%3").arg(qRed(got)).arg(qGreen(got)).arg(qBlue(got))));
        } else if (targetSize == 0) {
            // The 160 x 96 scene tagged 6 comes out 96 x 160 once turned.
            QCOMPARE(copy.size(), QSize(96, 160));
            const JpegFixture::ExifTags exif = JpegFixture::readExif(fileBytes(dst));
            QVERIFY2(exif.found, "the turned copy lost its EXIF block");
            // The turned copy's tag is reset to 1 while camera model and date taken carry over.
            QCOMPARE(exif.orientation, 1);
            QCOMPARE(exif.cameraModel, QStringLiteral("VQ-5D Mark II"));
            QCOMPARE(exif.dateTaken, QStringLiteral("2024:05:09 10:11:12"));
        }
    }

    void rotateInPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        // Orientation 8 turns the stored pixels; afterwards the same file must hold the upright 60
        // x 40 quadrants and tag 1.
        QVERIFY(JpegFixture::writeUprightQuadrants(path, 60, 40, 8));
        QVERIFY(tfimportworker::rotateInPlace(path));
        const QImage raw = readRaw(path);
        QCOMPARE(raw.size(), QSize(60, 40));
        QCOMPARE(JpegFixture::quadrantLayout(raw), QList<int>({0, 1, 2, 3}));
        QCOMPARE(tfimportworker::readExifOrientation(path), 1);
        // Replacing the file in place must leave no temporary file beside it.
        QCOMPARE(leftovers(dir.path(), {QStringLiteral("p.jpg")}), QStringList());
    }

    // A JPEG cut short (no end-of-image marker after its image data) is told
    // from a whole one, whatever follows the marker or precedes the scan.
    void truncatedJpeg_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("truncated");
        JpegFixture::Options o;
        o.orientation = 6;
        const QByteArray jpeg = JpegFixture::encode(JpegFixture::noise(200, 150), o);
        // Keeps 60 % of the bytes, ending inside the image data.
        const QByteArray cut = jpeg.left(jpeg.size() * 6 / 10);
        // An APP1 block whose bytes hold an end marker, as an embedded
        // thumbnail does.
        QByteArray app1("\xff\xe1\x00\x0a" "Exif\x00\x00\xff\xd9", 12);
        QByteArray withThumbnail = jpeg;
        withThumbnail.insert(2, app1);
        QTest::newRow("whole") << jpeg << false;
        QTest::newRow("cut in the image data") << cut << true;
        QTest::newRow("cut in the headers") << jpeg.left(40) << true;
        // Zeros after a cut still count as truncated.
        QTest::newRow("cut, then zero padding") << cut + QByteArray(4096, '\0') << true;
        // Bytes after a whole picture, here resembling the start of an MP4 box, do not make it
        // truncated.
        QTest::newRow("data after the end marker") << jpeg + QByteArray("....ftypmp42") + QByteArray(5000, 'v') << false;
        QTest::newRow("end marker only in a header block")
            << withThumbnail.left(withThumbnail.size() * 6 / 10) << true;
        QTest::newRow("whole, with that header block") << withThumbnail << false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        JpegFixture::noise(20, 20).save(&buffer, "PNG");
        // Half a PNG reports false: only JPEG data counts as truncated.
        QTest::newRow("not a JPEG") << png.left(png.size() / 2) << false;
    }
    void truncatedJpeg()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, truncated);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(writeBytes(path, bytes));
        QCOMPARE(TfImage::isTruncatedJpeg(path), truncated);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The device overload gets a file already at position 7 and must hand it back at 7.
        QVERIFY(file.seek(7));
        QCOMPARE(TfImage::isTruncatedJpeg(&file), truncated);
        QCOMPARE(file.pos(), qint64(7));
    }

    // One rule for a JPEG's wholeness on every road: a file on disk, its
    // bytes in memory (the engine's read), and a body as it arrives (a
    // download) give the same answer, for every coding, wherever the data
    // ends and whatever follows a whole picture.
    void cutShortAlikeOnEveryRoad_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("cutShort");
        const QImage scene = JpegFixture::scene(320, 240, 5);
        JpegFixture::Options baseline;
        JpegFixture::Options progressive;
        progressive.progressive = true;
        JpegFixture::Options grey;
        grey.sampling = 400;
        JpegFixture::Options perComponent;
        perComponent.scanPerComponent = true;
        JpegFixture::Options turned;
        turned.orientation = 6;
        turned.thumbnail = true;
        // Five codings of one 320 x 240 scene: baseline, progressive, grey with sampling 400, one
        // scan per component, and orientation 6 with an EXIF thumbnail.
        const QList<QPair<const char *, JpegFixture::Options>> codings{
            {"baseline", baseline},
            {"progressive", progressive},
            {"grey", grey},
            {"a scan per component", perComponent},
            {"with an EXIF thumbnail", turned},
        };
        const QByteArray end("\xff\xd9", 2);
        QList<QPair<const char *, QByteArray>> files;
        for (const auto &coding : codings)
            files.append({coding.first, JpegFixture::encode(scene, coding.second)});
        // Past the chunk a device is read in, and pictures of a block or less.
        files.append({"noise, 700 x 500", JpegFixture::encode(JpegFixture::noise(700, 500), baseline)});
        files.append({"progressive noise, 700 x 500", JpegFixture::encode(JpegFixture::noise(700, 500), progressive)});
        files.append({"one pixel", JpegFixture::encode(JpegFixture::scene(1, 1), baseline)});
        files.append({"one block", JpegFixture::encode(JpegFixture::scene(8, 8), baseline)});
        files.append({"flat grey 64 x 64", JpegFixture::flat(64, 64)});
        for (const auto &file : files) {
            const QByteArray whole = file.second;
            // Every fixture must end in the 0xFFD9 end marker, or its "whole" rows would be wrong.
            QVERIFY(whole.endsWith(end));
            const char *name = file.first;
            QTest::addRow("%s, whole", name) << whole << false;
            // Each file yields twelve rows: a missing marker or last byte, zeros or a line feed
            // after a missing marker, cuts at 3, 50 and 95 % and a cut scan all count as cut
            // short; a line feed, zeros or other data after a whole file never does.
            QTest::addRow("%s, its end marker missing", name) << whole.left(whole.size() - 2) << true;
            QTest::addRow("%s, its last byte missing", name) << whole.left(whole.size() - 1) << true;
            QTest::addRow("%s, its end marker missing, then zeros", name)
                << whole.left(whole.size() - 2) + QByteArray(64, '\0') << true;
            QTest::addRow("%s, its end marker missing, then a line feed", name)
                << whole.left(whole.size() - 2) + "\n" << true;
            for (int percent : {3, 50, 95})
                QTest::addRow("%s, cut at %d %%", name, percent) << whole.left(whole.size() * percent / 100) << true;
            // The scan is cut at 0.6 and the file closed again, so a file ending in an end marker
            // can still be cut short.
            QTest::addRow("%s, cut in its scan, closed again", name) << JpegFixture::cutInScan(whole, 0.6) << true;
            QTest::addRow("%s, whole, then a line feed", name) << whole + "\n" << false;
            QTest::addRow("%s, whole, then zeros", name) << whole + QByteArray(4096, '\0') << false;
            QTest::addRow("%s, whole, then a video", name) << whole + QByteArray("....ftypmp42") + QByteArray(500, 'v')
                                                           << false;
        }
    }
    void cutShortAlikeOnEveryRoad()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, cutShort);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(writeBytes(path, jpeg));
        QCOMPARE(TfImage::isCutShortJpeg(path), cutShort);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The device check starts from position 5 and must leave the file there.
        QVERIFY(file.seek(5));
        QCOMPARE(TfImage::isCutShortJpeg(&file), cutShort);
        QCOMPARE(file.pos(), qint64(5));
        QBuffer buffer;
        buffer.setData(jpeg);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // A QBuffer stands for bytes held in memory, opened from their start.
        QCOMPARE(TfImage::isCutShortJpeg(&buffer), cutShort);
        QString error;
        const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
        // Only the CutShort result counts; any other failure kind is read as not cut short here.
        QCOMPARE(TfJpeg::checkWhole(data, jpeg.size(), 0, &error) == TfJpeg::Failure::CutShort, cutShort);
        // PictureCheck is fed the bytes one at a time and in 4096-byte pieces; mid shortens the
        // last piece, and finish gives the verdict once everything has arrived.
        for (int piece : {1, 4096}) {
            PictureCheck arriving("jpeg", 0);
            for (int at = 0; at < jpeg.size(); at += piece)
                arriving.add(jpeg.mid(at, piece));
            QCOMPARE(arriving.finish() == PictureCheck::Verdict::CutShort, cutShort);
        }
        // The engine's copy of it, from one read of the file.
        QString reason;
        // A reduced copy to 90 pixels must succeed exactly for the whole files.
        QCOMPARE(TfImage::processImageUnconfined(path, dir.filePath(QStringLiteral("r.jpg")), 90, &reason), !cutShort);
    }

    // A photo read while incomplete is read again later: the failed read is
    // not kept for the same name, size and time.
    void failedDecodeIsNotKept()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("p.jpg"));
        const QByteArray jpeg = JpegFixture::encode(JpegFixture::noise(200, 150), JpegFixture::Options());
        // A fixed modification time a minute back, set by both writes, so the second file matches
        // the first in name, size and time.
        const QDateTime stamp = QDateTime::currentDateTime().addSecs(-60);
        auto place = [&](const QByteArray &bytes) {
            QFile f(src);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()
                && f.setFileTime(stamp, QFileDevice::FileModificationTime);
        };
        // The same size as the whole file: the second half not written yet.
        QVERIFY(place(jpeg.left(jpeg.size() / 2) + QByteArray(jpeg.size() - jpeg.size() / 2, '\0')));
        QString reason;
        QVERIFY(!TfImage::processImageUnconfined(src, dir.filePath(QStringLiteral("a.jpg")), 90, &reason));
        // truncatedText is the reason given for a cut-short source.
        QCOMPARE(reason, TfImage::truncatedText());
        QVERIFY(place(jpeg));
        // With the whole bytes in place under the same name, size and time, the copy must succeed,
        // so the earlier failure was not remembered; 200 x 150 enlarged to 1920 gives 150 x 1920 /
        // 200 = 1440.
        QVERIFY(TfImage::processImageUnconfined(src, dir.filePath(QStringLiteral("b.jpg")), 1920, &reason));
        QCOMPARE(QImageReader(dir.filePath(QStringLiteral("b.jpg"))).size(), QSize(1920, 1440));
        // The copy ends in the 0xFFD9 end marker, so it was written out whole.
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("b.jpg"))).right(2), QByteArray("\xff\xd9", 2));
    }
};

// QTEST_MAIN supplies main, creating the application object and running every slot; the moc
// include builds the meta-object code that Q_OBJECT needs in a .cpp file.
QTEST_MAIN(TestImageProcessing)
#include "tst_imageprocessing.moc"
