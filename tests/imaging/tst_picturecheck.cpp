// Whether a picture that arrives a piece at a time came whole: every
// format the check judges, whole, cut anywhere, and with what may follow
// a whole picture; the verdict is the same however the pieces fall.

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include "imaging/imagedecode.h"
#include "imaging/picturecheck.h"
#include "tests/support/jpegfixture.h"

namespace {

// Encodes the image into an in-memory byte array with QImageWriter; if the format cannot be
// written, the bytes stay empty, and the QVERIFY below then fails the data function.
QByteArray written(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// A GIF of two frames, its global table of two colours, an extension
// before each frame: what the walk follows block by block.
QByteArray twoFrameGif()
{
    // The length is passed explicitly because the literal holds zero bytes, which would otherwise
    // end the array at the first one.
    QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13);
    gif += QByteArray("\xff\xff\xff\x00\x00\x00", 6);
    for (int frame = 0; frame < 2; ++frame) {
        // Each frame is 23 bytes: an 8-byte extension, a 10-byte image descriptor and 5 bytes of
        // image data, starting at offset 19 after the 13-byte header and 6-byte colour table.
        gif += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        gif += QByteArray("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
        gif += QByteArray("\x02\x02\x44\x01\x00", 5);
    }
    // The one-byte trailer closes the stream; the row at 109 appends bytes after it.
    gif += ';';
    return gif;
}

using Verdict = PictureCheck::Verdict;

} // namespace

// Lets QTest::addColumn and QFETCH carry the Verdict enum in the data table.
Q_DECLARE_METATYPE(PictureCheck::Verdict)

class TestPictureCheck : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Verdict>("verdict");
        // One scene feeds every encoder, so only the format differs between rows.
        const QImage scene = JpegFixture::scene(200, 150, 6);
        JpegFixture::Options progressive;
        progressive.progressive = true;
        const QList<QPair<QByteArray, QByteArray>> pictures{
            {"jpeg", JpegFixture::encode(scene, JpegFixture::Options())},
            {"jpeg", JpegFixture::encode(scene, progressive)},
            {"png", written(scene, "png")},
            {"gif", twoFrameGif()},
            {"bmp", written(scene, "bmp")},
            {"webp", written(scene, "webp")},
        };
        for (const auto &picture : pictures) {
            const QByteArray &format = picture.first;
            const QByteArray &whole = picture.second;
            QVERIFY(!whole.isEmpty());
            QTest::addRow("%s, whole (%d bytes)", format.constData(), int(whole.size()))
                << format << whole << Verdict::Whole;
            for (int percent : {1, 30, 50, 99}) {
                // For example, a 1000-byte picture cut at 30 % keeps 300 bytes; qMax keeps at
                // least one byte, and the qMin below always drops at least one, so no cut row is
                // the whole picture.
                const int keep = qMax(1, int(whole.size() * percent / 100));
                QTest::addRow("%s, cut at %d %%", format.constData(), percent)
                    << format << whole.left(qMin(keep, int(whole.size()) - 1)) << Verdict::CutShort;
            }
            QTest::addRow("%s, the last byte missing", format.constData())
                << format << whole.left(whole.size() - 1) << Verdict::CutShort;
            // What a server or a store may add after a whole picture: no
            // part of it, as every decoder reads it.
            const QList<QPair<const char *, QByteArray>> trailers{
                {"a line feed", QByteArray("\n")},
                {"CR LF", QByteArray("\r\n")},
                {"zero padding", QByteArray(3000, '\0')},
                {"text", QByteArray("<!-- cached -->")},
                {"its own first bytes", whole.left(64)},
            };
            for (const auto &trailer : trailers)
                QTest::addRow("%s, whole, then %s", format.constData(), trailer.first)
                    << format << whole + trailer.second << Verdict::Whole;
        }
        // Index 2 is the PNG entry in the list above.
        const QByteArray png = pictures.at(2).second;
        // Chunk by chunk: a PNG cut right after a chunk ends is still cut.
        const int imageEnd = png.size() - 12;
        QTest::newRow("png cut before its end chunk") << QByteArray("png") << png.left(imageEnd) << Verdict::CutShort;
        QTest::newRow("png cut in its end chunk's CRC")
            << QByteArray("png") << png.left(png.size() - 2) << Verdict::CutShort;
        QTest::newRow("png cut before its end chunk, then a line feed")
            << QByteArray("png") << png.left(imageEnd) + "\n" << Verdict::CutShort;
        // Half the data followed by a genuine end chunk: a well-formed ending must not hide the
        // missing middle.
        QTest::newRow("png cut in its data, then an end chunk")
            << QByteArray("png") << png.left(png.size() / 2) + png.right(12) << Verdict::CutShort;
        QTest::newRow("not a png") << QByteArray("png") << QByteArray("<html>502</html>") << Verdict::Broken;
        QTest::newRow("jpeg cut in its scan, closed again")
            << QByteArray("jpeg") << JpegFixture::cutInScan(pictures.at(0).second, 0.5) << Verdict::CutShort;
        QTest::newRow("jpeg, padding after its end")
            << QByteArray("jpeg") << pictures.at(0).second + QByteArray(3000, 'Z') << Verdict::Whole;
        QTest::newRow("gif, bytes after its trailer") << QByteArray("gif") << twoFrameGif() + "junk" << Verdict::Whole;
        // Offset 19 is the first block's introducer; replacing it leaves the walk a byte that
        // starts no block.
        QTest::newRow("gif whose block is none") << QByteArray("gif")
                                                 << twoFrameGif().left(19) + "\x99" + twoFrameGif().mid(20)
                                                 << Verdict::Broken;
        QTest::newRow("no jpeg") << QByteArray("jpeg") << QByteArray("<html>502</html>") << Verdict::Broken;
        // A format the check does not judge gets that verdict even when cut to 100 bytes.
        QTest::newRow("tiff is not judged") << QByteArray("tiff") << written(scene, "tiff").left(100)
                                            << Verdict::NotJudged;
    }

    void verdict()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, body);
        QFETCH(Verdict, verdict);
        // The same body is fed one byte, five bytes, 4096 bytes, and all of it at a time; every
        // split must give the row's verdict.
        for (int piece : {1, 5, 4096, int(body.size())}) {
            // Byte-at-a-time feeding is skipped above 50000 bytes to keep the run short; the other
            // sizes still run.
            if (piece == 1 && body.size() > 50000)
                continue;
            // A fresh check for each piece size, so no state carries over from the previous split.
            PictureCheck check(format, ImageDecode::kMaxCheckBytes);
            for (int at = 0; at < body.size(); at += piece)
                check.add(body.mid(at, piece));
            // The verdict is read only after every piece has been added.
            QCOMPARE(check.finish(), verdict);
        }
    }
};

QTEST_MAIN(TestPictureCheck)
#include "tst_picturecheck.moc"
