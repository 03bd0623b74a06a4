/*
 * Tests the colour handling of pictures: joining an ICC profile from numbered APP2 segments,
 * telling a profile's colour space, and making cached conversions to sRGB from RGB, grey and CMYK
 * pixels. The profiles come from ColourFixture, so the expected colours are known. Each conversion
 * case feeds a colour in a profile's own numbers and checks the sRGB it becomes, within 3 per
 * channel. Other cases cover several row layouts, CMYK with and without a profile, pictures Qt's
 * reader already decoded, and one conversion shared by eight threads.
 */
#include <QColorSpace>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "imaging/colourprofile.h"
#include "imaging/tfjpeg.h"
#include "tests/support/colourfixture.h"

// Lets a list of segments be a data column for joinChunks.
Q_DECLARE_METATYPE(QList<TfJpeg::Segment>)

namespace {

using ColourFixture::Rgb;
using From = ColourProfile::Conversion::From;

// Builds an APP2 segment (marker 0xe2) the way ICC profiles sit in JPEG: the letters ICC_PROFILE
// and their NUL, then a sequence number, the chunk count and the chunk's bytes. The head is 14
// bytes, so chunk(1, 2, a) carries a from byte 14 on.
TfJpeg::Segment chunk(int sequence, int count, const QByteArray &bytes)
{
    TfJpeg::Segment s;
    s.marker = 0xe2;
    s.payload = QByteArray("ICC_PROFILE", 12);
    s.payload.append(char(sequence));
    s.payload.append(char(count));
    s.payload.append(bytes);
    return s;
}

// The colour one pixel of the given colour becomes.
QRgb converted(const ColourProfile::Conversion &conversion, QRgb colour)
{
    // A 1x1 RGB32 image, so the conversion sees one pixel in the four-byte layout.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.setPixel(0, 0, colour);
    conversion.convert(&pixel);
    return pixel.pixel(0, 0);
}

QString rgbText(QRgb c)
{
    return QStringLiteral("%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Each channel may differ by at most the tolerance, and alpha is ignored: near(qRgb(252, 0, 0),
// qRgb(255, 0, 0), 3) holds.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class TestColourProfile : public QObject
{
    Q_OBJECT

private slots:
    // A profile split over APP2 segments is joined by their numbers; any
    // set of chunks that is not one whole profile gives none (and so no
    // conversion), never a profile of the wrong bytes.
    void joinChunks_data()
    {
        // The fixture profile is split after 200 bytes into a and b, so a row can spread it over
        // two chunks.
        const QByteArray icc = ColourFixture::rgbProfile(Rgb::AdobeLike);
        const QByteArray a = icc.left(200);
        const QByteArray b = icc.mid(200);
        QTest::addColumn<QList<TfJpeg::Segment>>("segments");
        QTest::addColumn<QByteArray>("expected");
        // An APP2 segment that is not ICC_PROFILE and an APP1 Exif segment, both of which must be
        // passed over.
        TfJpeg::Segment mpf;
        mpf.marker = 0xe2;
        mpf.payload = QByteArray("MPF\0MM\0\x2a", 8);
        TfJpeg::Segment exif;
        exif.marker = 0xe1;
        exif.payload = QByteArray("Exif\0\0MM", 8);
        QTest::newRow("one chunk") << QList<TfJpeg::Segment>{exif, chunk(1, 1, icc)} << icc;
        QTest::newRow("two in order") << QList<TfJpeg::Segment>{chunk(1, 2, a), mpf, chunk(2, 2, b)} << icc;
        QTest::newRow("two out of order") << QList<TfJpeg::Segment>{chunk(2, 2, b), chunk(1, 2, a)} << icc;
        QTest::newRow("a chunk repeated word for word")
            << QList<TfJpeg::Segment>{chunk(1, 2, a), chunk(1, 2, a), chunk(2, 2, b)} << icc;
        // The profile records its own size, so the 37 zero bytes after it are dropped from the
        // result.
        QTest::newRow("padding after the profile's size")
            << QList<TfJpeg::Segment>{chunk(1, 1, icc + QByteArray(37, '\0'))} << icc;
        QTest::newRow("none") << QList<TfJpeg::Segment>{exif, mpf} << QByteArray();
        // A count of 3 with number 2 absent is incomplete, so nothing is returned.
        QTest::newRow("a chunk missing") << QList<TfJpeg::Segment>{chunk(1, 3, a), chunk(3, 3, b)} << QByteArray();
        QTest::newRow("counts that differ") << QList<TfJpeg::Segment>{chunk(1, 2, a), chunk(2, 3, b)} << QByteArray();
        // Number 1 comes with two different payloads, so nothing is returned; the identical repeat
        // in the row above is accepted.
        QTest::newRow("one number with other bytes")
            << QList<TfJpeg::Segment>{chunk(1, 2, a), chunk(1, 2, b), chunk(2, 2, b)} << QByteArray();
        // Numbers run from 1 to the count; number 0, count 0 and a number above the count are each
        // refused.
        QTest::newRow("number 0") << QList<TfJpeg::Segment>{chunk(0, 1, icc)} << QByteArray();
        QTest::newRow("count 0") << QList<TfJpeg::Segment>{chunk(1, 0, icc)} << QByteArray();
        QTest::newRow("number past the count") << QList<TfJpeg::Segment>{chunk(2, 1, icc)} << QByteArray();
        // One byte short of the size the profile states.
        QTest::newRow("cut short") << QList<TfJpeg::Segment>{chunk(1, 1, icc.left(icc.size() - 1))} << QByteArray();
        // 100 bytes, less than the 128-byte ICC header.
        QTest::newRow("header only") << QList<TfJpeg::Segment>{chunk(1, 1, icc.left(100))} << QByteArray();
        // Bytes 36 to 39 hold the acsp signature of an ICC header; overwriting them leaves bytes
        // of the right size that are no profile.
        QByteArray unsigned_ = icc;
        unsigned_.replace(36, 4, "xxxx");
        QTest::newRow("no profile signature") << QList<TfJpeg::Segment>{chunk(1, 1, unsigned_)} << QByteArray();
        QTest::newRow("empty chunk") << QList<TfJpeg::Segment>{chunk(1, 1, QByteArray())} << QByteArray();
    }
    void joinChunks()
    {
        QFETCH(QList<TfJpeg::Segment>, segments);
        QFETCH(QByteArray, expected);
        QCOMPARE(ColourProfile::ofSegments(segments), expected);
    }

    // Chunks of any numbers and bytes, joined or refused, never read past
    // their own bytes (the sanitizers watch).
    void joinAnyChunks()
    {
        // Seeded with 7, so every run draws the same 2000 rounds.
        std::mt19937 random(7);
        const QByteArray icc = ColourFixture::rgbProfile(Rgb::P3Like);
        for (int round = 0; round < 2000; ++round) {
            QList<TfJpeg::Segment> segments;
            // Zero to four segments, numbers and counts 0 to 3, slices of up to 299 bytes from any
            // offset; mid stops at the end, so slices near it come out shorter.
            const int n = int(random() % 5);
            for (int i = 0; i < n; ++i) {
                const int from = int(random() % quint32(icc.size()));
                TfJpeg::Segment s = chunk(int(random() % 4), int(random() % 4), icc.mid(from, int(random() % 300)));
                // Now and then a payload cut inside its own head.
                if (random() % 8 == 0)
                    s.payload.truncate(int(random() % 14));
                segments.append(s);
            }
            // Anything joined must be a profile spaceOf recognises; an empty result is a refusal
            // and needs no check.
            const QByteArray joined = ColourProfile::ofSegments(segments);
            if (!joined.isEmpty())
                QVERIFY(ColourProfile::spaceOf(joined) != ColourProfile::Space::None);
        }
    }

    void spaceOf_data()
    {
        QTest::addColumn<QByteArray>("icc");
        QTest::addColumn<int>("space");
        QTest::newRow("Adobe RGB") << ColourFixture::rgbProfile(Rgb::AdobeLike) << int(ColourProfile::Space::Rgb);
        QTest::newRow("grey") << ColourFixture::grayProfile(2.2) << int(ColourProfile::Space::Gray);
        QTest::newRow("CMYK") << ColourFixture::cmykProfile() << int(ColourProfile::Space::Cmyk);
        QTest::newRow("none") << QByteArray() << int(ColourProfile::Space::None);
        // 127 bytes, one short of the header, names no space.
        QTest::newRow("short") << QByteArray(127, 'x') << int(ColourProfile::Space::None);
    }
    void spaceOf()
    {
        QFETCH(QByteArray, icc);
        QFETCH(int, space);
        QCOMPARE(int(ColourProfile::spaceOf(icc)), space);
    }

    // Whether a profile's pixels are converted, and where the colours go:
    // sRGB red written in a wide-gamut profile's numbers shows as sRGB red
    // again; an sRGB profile of any maker, no profile, a profile of another
    // colour space than the pixels' or bytes that are no profile convert
    // nothing.
    void conversion_data()
    {
        QTest::addColumn<QByteArray>("icc");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<QRgb>("colour");   // in the profile's numbers
        QTest::addColumn<QRgb>("expected"); // sRGB
        const QRgb red = qRgb(255, 0, 0);
        // 219,0,0 in the Adobe-like profile's numbers is pure sRGB red; the P3-like red lies at
        // 234,51,35, and the table-based profile must agree with the matrix one.
        QTest::newRow("Adobe RGB red") << ColourFixture::rgbProfile(Rgb::AdobeLike) << int(From::Rgb) << true
                                       << qRgb(219, 0, 0) << red;
        QTest::newRow("Display P3 red") << ColourFixture::rgbProfile(Rgb::P3Like) << int(From::Rgb) << true
                                        << qRgb(234, 51, 35) << red;
        QTest::newRow("Adobe RGB in tables") << ColourFixture::rgbProfile(Rgb::Large) << int(From::Rgb) << true
                                             << qRgb(219, 0, 0) << red;
        QTest::newRow("Adobe RGB white") << ColourFixture::rgbProfile(Rgb::AdobeLike) << int(From::Rgb) << true
                                         << qRgb(255, 255, 255) << qRgb(255, 255, 255);
        // Mid grey 128 under gamma 1.8 comes out lighter, 146, in sRGB.
        QTest::newRow("grey of gamma 1.8") << ColourFixture::grayProfile(1.8) << int(From::Gray) << true
                                           << qRgb(128, 128, 128) << qRgb(146, 146, 146);
        // Profiles that already describe sRGB give no conversion, so the 0u colours are never
        // used.
        QTest::newRow("sRGB") << ColourFixture::rgbProfile(Rgb::Srgb) << int(From::Rgb) << false << 0u << 0u;
        QTest::newRow("Qt's sRGB") << ColourFixture::rgbProfile(Rgb::QtSrgb) << int(From::Rgb) << false << 0u << 0u;
        QTest::newRow("none") << QByteArray() << int(From::Rgb) << false << 0u << 0u;
        QTest::newRow("CMYK profile, RGB pixels") << ColourFixture::cmykProfile() << int(From::Rgb) << false << 0u
                                                  << 0u;
        QTest::newRow("RGB profile, CMYK pixels")
            << ColourFixture::rgbProfile(Rgb::AdobeLike) << int(From::Cmyk) << false << 0u << 0u;
        QTest::newRow("grey profile, RGB pixels") << ColourFixture::grayProfile(1.8) << int(From::Rgb) << false << 0u
                                                  << 0u;
        QByteArray broken = ColourFixture::rgbProfile(Rgb::AdobeLike);
        // The four bytes at offset 128 start an ICC profile's tag count; 0xffffffff tags cannot
        // fit in the profile, so it is refused.
        broken.replace(128, 4, "\xff\xff\xff\xff");
        QTest::newRow("broken tag table") << broken << int(From::Rgb) << false << 0u << 0u;
        QTest::newRow("not a profile") << QByteArray(500, 'x') << int(From::Rgb) << false << 0u << 0u;
    }
    void conversion()
    {
        QFETCH(QByteArray, icc);
        QFETCH(int, from);
        QFETCH(bool, converts);
        QFETCH(QRgb, colour);
        QFETCH(QRgb, expected);
        // From(from) turns the int column back into the enum; the result tests false when there is
        // nothing to convert.
        const auto conversion = ColourProfile::Conversion::toSrgb(icc, From(from));
        QCOMPARE(bool(conversion), converts);
        if (!converts)
            return;
        // Asked again, the same conversion: made once.
        QCOMPARE(ColourProfile::Conversion::toSrgb(icc, From(from)).get(), conversion.get());
        const QRgb got = converted(*conversion, colour);
        // On a miss the colour that came out is printed.
        QVERIFY2(near(got, expected, 3), qPrintable(rgbText(got)));
    }

    // Three- and four-byte rows and a grey picture give the same colours,
    // alpha kept; a row's padding is left alone.
    void convertLayouts()
    {
        const auto conversion = ColourProfile::Conversion::toSrgb(ColourFixture::rgbProfile(Rgb::AdobeLike), From::Rgb);
        QVERIFY(conversion);
        // ARGB32 with alpha 77 and an RGB888 copy of it: four and three bytes a pixel.
        QImage four(3, 2, QImage::Format_ARGB32);
        four.fill(qRgba(219, 0, 0, 77));
        QImage three = four.convertToFormat(QImage::Format_RGB888);
        conversion->convert(&four);
        conversion->convert(&three);
        // The converted colours must match across the two layouts, and the four-byte one keeps its
        // alpha of 77.
        QCOMPARE(four.pixel(2, 1), qRgba(qRed(three.pixel(2, 1)), qGreen(three.pixel(2, 1)), qBlue(three.pixel(2, 1)), 77));
        QVERIFY2(near(four.pixel(0, 0), qRgb(255, 0, 0), 3), qPrintable(rgbText(four.pixel(0, 0))));

        // The same grey gamma applied to an 8-bit grey image and to an RGB32 picture of equal
        // channels.
        const auto gray = ColourProfile::Conversion::toSrgb(ColourFixture::grayProfile(1.8), From::Gray);
        QImage level(2, 2, QImage::Format_Grayscale8);
        level.fill(128);
        QImage spread(2, 2, QImage::Format_RGB32);
        spread.fill(qRgb(128, 128, 128));
        gray->convert(&level);
        gray->convert(&spread);
        // The grey image stays one byte a pixel, and its level differs from the RGB result's green
        // by at most 1.
        QCOMPARE(level.format(), QImage::Format_Grayscale8);
        QVERIFY(qAbs(qGray(level.pixel(1, 1)) - qGreen(spread.pixel(1, 1))) <= 1);
    }

    // CMYK rows through a profile into four and three bytes a pixel alike;
    // without one, the ink taken off white as viewers show it.
    void inkToLight()
    {
        const auto conversion = ColourProfile::Conversion::toSrgb(ColourFixture::cmykProfile(), From::Cmyk);
        QVERIFY(conversion);
        // Stored inverted: no ink, full cyan, full black.
        const uchar ink[] = {255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 0};
        // Outputs for 3 pixels at four and three bytes each, matching the last argument of each
        // fromCmyk call.
        uchar four[3 * 4];
        uchar three[3 * 3];
        conversion->fromCmyk(ink, four, 3, 4);
        conversion->fromCmyk(ink, three, 3, 3);
        for (int x = 0; x < 3; ++x) {
            QRgb pixel;
            // The four-byte output, read as a QRgb, equals the three-byte colour with full alpha,
            // so both layouts hold the same colours.
            std::memcpy(&pixel, four + x * 4, 4);
            QCOMPARE(pixel, qRgb(three[x * 3], three[x * 3 + 1], three[x * 3 + 2]));
        }
        QVERIFY2(near(qRgb(three[0], three[1], three[2]), qRgb(255, 255, 255), 3), "no ink is white");
        // Pixel 1 is full cyan, so red comes out low and blue high.
        QVERIFY2(three[3] < 120 && three[5] > 200, "cyan takes red away, not blue");
        QVERIFY2(three[6] < 70 && three[7] < 70 && three[8] < 70, "black is dark");

        uchar plain[3 * 3];
        // Without a profile the stored bytes give light directly: no ink gives white, full cyan
        // gives 0,255,255 and full black gives 0,0,0.
        ColourProfile::Conversion::invertCmyk(ink, plain, 3, 3);
        const uchar expected[] = {255, 255, 255, 0, 255, 255, 0, 0, 0};
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(plain), 9),
                 QByteArray(reinterpret_cast<const char *>(expected), 9));
    }

    // Pictures Qt's reader decoded: a reduced one made sRGB and left with
    // no profile; a full-size one keeps a profile of its own colour space
    // only (Qt keeps a CMYK profile's bytes on the RGB pixels it makes).
    void qtPictures()
    {
        const QByteArray adobe = ColourFixture::rgbProfile(Rgb::AdobeLike);
        // A reduced picture in the Adobe-like space: makeSrgb converts its pixels with the given
        // profile and clears the profile, so 219,0,0 then reads as red.
        QImage reduced(4, 4, QImage::Format_RGB32);
        reduced.fill(qRgb(219, 0, 0));
        reduced.setColorSpace(QColorSpace::fromIccProfile(adobe));
        ColourProfile::makeSrgb(&reduced, adobe);
        QVERIFY(reduced.colorSpace().iccProfile().isEmpty());
        QVERIFY2(near(reduced.pixel(1, 1), qRgb(255, 0, 0), 3), qPrintable(rgbText(reduced.pixel(1, 1))));

        QImage full(4, 4, QImage::Format_RGB32);
        full.setColorSpace(QColorSpace::fromIccProfile(adobe));
        // An RGB profile on RGB pixels is kept as it is.
        ColourProfile::keepFittingProfile(&full);
        QCOMPARE(full.colorSpace().iccProfile(), adobe);
        // A CMYK profile set on RGB32 pixels keeps its bytes, as the next check shows, and
        // keepFittingProfile removes it.
        QImage fromInk(4, 4, QImage::Format_RGB32);
        fromInk.setColorSpace(QColorSpace::fromIccProfile(ColourFixture::cmykProfile()));
        QVERIFY(!fromInk.colorSpace().iccProfile().isEmpty());
        ColourProfile::keepFittingProfile(&fromInk);
        QVERIFY(fromInk.colorSpace().iccProfile().isEmpty());
        // An RGB profile on grey pixels is removed too.
        QImage grey(4, 4, QImage::Format_Grayscale8);
        grey.setColorSpace(QColorSpace::fromIccProfile(adobe));
        ColourProfile::keepFittingProfile(&grey);
        QVERIFY(grey.colorSpace().iccProfile().isEmpty());
    }

    // One conversion shared by many threads at once gives every thread the
    // colours one thread alone gets (ThreadSanitizer watches too).
    void sharedByThreads()
    {
        const QByteArray icc = ColourFixture::rgbProfile(Rgb::P3Like);
        // 97x61, so x*255/96 and y*255/60 each span 0 to 255, with blue varied by x*y.
        QImage alone(97, 61, QImage::Format_RGB32);
        for (int y = 0; y < alone.height(); ++y) {
            for (int x = 0; x < alone.width(); ++x)
                alone.setPixel(x, y, qRgb(x * 255 / 96, y * 255 / 60, (x * y) % 256));
        }
        // The unconverted pixels every thread starts from.
        const QImage source = alone;
        ColourProfile::Conversion::toSrgb(icc, From::Rgb)->convert(&alone);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Eight threads of 20 rounds make 160 conversions, each on its own copy and each
            // fetching the conversion through toSrgb again.
            threads.emplace_back([&]() {
                for (int round = 0; round < 20; ++round) {
                    QImage mine = source.copy();
                    ColourProfile::Conversion::toSrgb(icc, From::Rgb)->convert(&mine);
                    // Any picture that differs from the single-thread result counts as wrong.
                    if (mine != alone)
                        ++wrong;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
    }
};

// Runs with a non-GUI application object.
QTEST_GUILESS_MAIN(TestColourProfile)
#include "tst_colourprofile.moc"
