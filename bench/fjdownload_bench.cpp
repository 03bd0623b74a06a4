// Peak memory of a design-split download of an oversized picture from the
// order service: the fake service on 127.0.0.1 (TLS, in this process)
// serves either a 1.6 MB PNG of 23000 x 23000 pixels named ".jpg", or a
// camera JPEG followed by 200 MB, and the program fetches it once, either
// the way the window does (FJDownloader: the body streamed to the order
// folder's temporary file, judged by its header, converted by the bounded
// decode) or whole (BaseReq::downloadImage, then a decode of the whole
// picture: the window's way before). Each case runs in a process of its
// own, since the peak (VmHWM) only grows; the program starts one per case
// and prints the peak before and after the download.

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <memory>

#include <zlib.h>

#include "base/basereq.h"
#include "base/heaptuning.h"
#include "bench/guistall.h"
#include "designsplit/jobs/fjdownloadsave.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/jpegfixture.h"

namespace {

void appendChunk(QByteArray *png, const char *type, const QByteArray &data)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc.data());
    *png += length + body + crc;
}

// A real, complete PNG of side x side black RGB pixels: every row is a
// filter byte and zeros, which deflate packs about a thousand to one.
QByteArray flatPng(int side)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(side), header.data());
    qToBigEndian(quint32(side), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    appendChunk(&png, "IHDR", header);

    z_stream stream{};
    deflateInit(&stream, 9);
    const QByteArray row(1 + 3 * side, '\0');
    QByteArray out(1 << 20, '\0');
    QByteArray compressed;
    for (int y = 0; y < side; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(out.constData(), out.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(&png, "IDAT", compressed);
    appendChunk(&png, "IEND", QByteArray());
    return png;
}

int runCase(const QString &picture, bool whole)
{
    HeapTuning::apply();
    FakeOrderService::trustTestCa();
    FakeOrderService fake;
    if (!fake.start(FakeOrderService::Mode::Tls))
        return 2;
    QString url;
    QString name;
    if (picture == QLatin1String("huge")) {
        const QByteArray png = flatPng(23000);
        std::printf("served: %d x %d PNG of %.1f MB named huge.jpg\n", 23000, 23000, png.size() / 1e6);
        url = fake.addFile(QStringLiteral("huge.png"), png, QStringLiteral("image/png"));
        name = QStringLiteral("huge.jpg");
    } else {
        JpegFixture::Options options;
        const QByteArray head = JpegFixture::encode(JpegFixture::quadrants(640, 480), options);
        const qint64 size = 200LL * 1024 * 1024;
        std::printf("served: camera JPEG and filler, %lld MB, named body.jpg\n", size / (1024 * 1024));
        url = fake.addStreamedFile(QStringLiteral("body.jpg"), head, size, true, QStringLiteral("image/jpeg"));
        name = QStringLiteral("body.jpg");
    }
    QTemporaryDir dir;
    const QString order = dir.path() + QStringLiteral("/订单/");
    const QString folder = order + QStringLiteral("其他/标记/");

    const qint64 before = GuiStall::peakRssKiB();
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    bool ok = false;
    QString message;
    std::unique_ptr<BaseReq> client;
    std::unique_ptr<FJDownloader> downloader;
    if (whole) {
        // The earlier way: the whole body in memory, then the whole picture.
        client.reset(new BaseReq);
        client->downloadImage(url, [&](bool fetched, const QByteArray &data, const QString &) {
            ok = fetched;
            if (fetched) {
                QByteArray copy = data;
                QBuffer buffer(&copy);
                buffer.open(QIODevice::ReadOnly);
                const QByteArray format = FJDownloadSave::formatOf(data);
                if (format != FJDownloadSave::formatForName(name)) {
                    QImageReader reader(&buffer, format);
                    const QImage image = reader.read();
                    message = QStringLiteral("decoded %1 x %2").arg(image.width()).arg(image.height());
                } else {
                    ok = FJDownloadSave::save(data, order, folder, name, false, nullptr, &message);
                }
            }
            done = true;
        });
    } else {
        downloader.reset(new FJDownloader);
        const auto target = std::make_shared<FJDownloadTarget>(order, folder, name, false);
        downloader->fetch(url, target, [&](bool fetched, const std::shared_ptr<FJDownloadTarget> &got) {
            ok = fetched && got->finish();
            message = got->message();
            done = true;
        });
    }
    if (!GuiStall::waitFor([&]() { return done; }, 600000))
        return 3;
    const qint64 after = GuiStall::peakRssKiB();
    std::printf("way: %s\n", whole ? "whole (before)" : "streamed (now)");
    std::printf("saved: %s %s\n", ok ? "yes" : "no", qPrintable(message));
    std::printf("time: %.2f s\n", timer.elapsed() / 1000.0);
    std::printf("peak resident memory: %lld MB before the download, %lld MB after (+%lld MB)\n", before / 1024,
                after / 1024, (after - before) / 1024);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3)
        return runCase(args.at(1), args.at(2) == QLatin1String("whole"));
    // Every case in a process of its own.
    for (const char *picture : {"huge", "body"}) {
        for (const char *way : {"streamed", "whole"}) {
            std::printf("== %s, %s\n", picture, way);
            std::fflush(stdout);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), {QLatin1String(picture), QLatin1String(way)});
            child.waitForFinished(-1);
        }
    }
    return 0;
}
