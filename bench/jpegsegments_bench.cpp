// What a JPEG crowded with tiny segments costs on each road a picture
// takes: the program's own header walk, the bounded decode (the thumbnail
// grid's loader, the production sheet, a download's conversion), the
// picked-photo thumbnail, and the engine's reduced and full-size copies.
// The files are made here from a 600 x 400 photo (SIZE=WxH for a photo of
// another size, with a camera's grain; COUNT 0 for the photo as it is):
// COUNT one-byte comments
// (COM), empty EXIF blocks (APP1 "Exif") or APP2 segments of no profile
// (Flashpix), put at each PLACE:
//   header              right after the start of image (baseline)
//   between-scans       before the second scan of a progressive photo
//   after-scan          before the end of image of a baseline photo
//   after-last-scan     before the end of image of a progressive photo
//   scans               no segments: the progressive photo's smallest
//                       refinement scan repeated until it has COUNT scans
// Each road is timed once per file (the first run of a quadratic road
// takes minutes), then the best of RUNS when it took under a second: this
// thread's CPU time and the wall time, in milliseconds.
//
//   jpegsegments_bench [RUNS] [COUNT...]     (default: 3 40000 160000)
//   PLACES="header after-scan" KINDS="com exif app2" to run some of them
//   (default: every place, every kind).
//
// It uses only what every version of the program has, so that the same
// file, built in a tree before the change, gives the figures before it.

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

#include "base/heaptuning.h"
#include "bench/benchfiles.h"
#include "bench/guistall.h"
#include "imaging/imagedecode.h"
#include "imaging/jpegmarkers.h"
#include "imaging/tfimageprocessing.h"
#include "transferphotos/jobs/tfthumbnailthread.h"

namespace {

QTextStream out(stdout);

struct Figure
{
    double wall = -1;
    double cpu = -1;
    bool ok = false;
};

Figure timeOnce(const std::function<bool()> &step)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = GuiStall::threadCpuMs();
    Figure f;
    f.ok = step();
    f.cpu = GuiStall::threadCpuMs() - cpuStart;
    f.wall = double(timer.nsecsElapsed()) / 1e6;
    return f;
}

Figure best(int runs, const std::function<bool()> &step)
{
    Figure fastest = timeOnce(step);
    for (int run = 1; run < runs && fastest.wall < 1000; ++run) {
        const Figure f = timeOnce(step);
        fastest.wall = qMin(fastest.wall, f.wall);
        fastest.cpu = qMin(fastest.cpu, f.cpu);
    }
    return fastest;
}

QByteArray photo(const QSize &size, bool grain, bool progressive)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width();
    const int h = size.height();
    quint32 seed = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A camera's grain: about as many bytes of file as pixels.
            seed = seed * 1664525u + 1013904223u;
            const int g = grain ? int(seed >> 27) - 16 : 0;
            image.setPixel(x, y, qRgb(qBound(0, x * 255 / w + g, 255), qBound(0, y * 255 / h + g, 255),
                                      qBound(0, ((x ^ y) & 0xff) + g, 255)));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Where the segments go: after the start of image, before the second scan
// or before the end of image. -1 when the photo has no such place.
int placeIn(const QByteArray &jpeg, const QString &place)
{
    if (place == QLatin1String("header"))
        return 2;
    if (place == QLatin1String("between-scans")) {
        const int first = jpeg.indexOf(QByteArray("\xff\xda", 2));
        return first < 0 ? -1 : jpeg.indexOf(QByteArray("\xff\xda", 2), first + 2);
    }
    return jpeg.endsWith(QByteArray("\xff\xd9", 2)) ? jpeg.size() - 2 : -1;
}

QByteArray crowded(const QByteArray &jpeg, int at, uchar marker, const QByteArray &payload, int count)
{
    QByteArray one;
    one.append(char(0xff));
    one.append(char(marker));
    one.append(char((payload.size() + 2) >> 8));
    one.append(char((payload.size() + 2) & 0xff));
    one.append(payload);
    QByteArray result = jpeg.left(at);
    result.reserve(jpeg.size() + one.size() * count);
    for (int i = 0; i < count; ++i)
        result.append(one);
    result.append(jpeg.mid(at));
    return result;
}

// The progressive photo with its smallest refinement scan repeated until
// it has scans scans: the decoder warns of the repeated refinement and
// goes over the scan's coefficients again for each.
QByteArray manyScans(const QByteArray &jpeg, int scans)
{
    const QByteArray sos("\xff\xda", 2);
    QByteArray smallest;
    int have = 0;
    for (int at = jpeg.indexOf(sos); at >= 0; ++have) {
        const int next = jpeg.indexOf(sos, at + 2);
        const QByteArray scan = jpeg.mid(at, (next < 0 ? jpeg.size() - 2 : next) - at);
        const int components = quint8(scan.at(4));
        const bool refinement = (quint8(scan.at(5 + 2 * components + 2)) >> 4) != 0;
        if (refinement && (smallest.isEmpty() || scan.size() < smallest.size()))
            smallest = scan;
        at = next;
    }
    if (smallest.isEmpty())
        return jpeg;
    QByteArray result = jpeg.left(jpeg.size() - 2);
    result.reserve(jpeg.size() + smallest.size() * qMax(0, scans - have));
    for (int i = have; i < scans; ++i)
        result.append(smallest);
    result.append(jpeg.right(2));
    return result;
}

QString shown(const Figure &f)
{
    return QStringLiteral("%1 ms CPU, %2 ms wall%3")
        .arg(f.cpu, 9, 'f', 1)
        .arg(f.wall, 9, 'f', 1)
        .arg(f.ok ? QString() : QStringLiteral(", refused or failed"));
}

} // namespace

int main(int argc, char **argv)
{
    HeapTuning::apply();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;
    QList<int> counts;
    for (int i = 2; i < args.size(); ++i)
        counts << args.at(i).toInt();
    if (counts.isEmpty())
        counts = {40000, 160000};

    struct Kind
    {
        const char *key;
        const char *name;
        uchar marker;
        QByteArray payload;
    };
    const Kind kinds[] = {
        {"com", "one-byte COM", 0xfe, QByteArray("x")},
        {"exif", "empty EXIF APP1", 0xe1, QByteArray("Exif\0\0", 6)},
        {"app2", "foreign APP2", 0xe2, QByteArray("FPXR\0\0", 6)},
    };
    const QStringList allPlaces = {QStringLiteral("header"), QStringLiteral("between-scans"),
                                   QStringLiteral("after-scan"), QStringLiteral("after-last-scan"),
                                   QStringLiteral("scans")};
    const auto picked = [](const char *variable, const QStringList &all) {
        const QString value = qEnvironmentVariable(variable);
        return value.isEmpty() ? all : value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    const QStringList places = picked("PLACES", allPlaces);
    const QStringList kindKeys = picked("KINDS", {QStringLiteral("com"), QStringLiteral("exif"), QStringLiteral("app2")});
    QSize size(600, 400);
    const QStringList sides = qEnvironmentVariable("SIZE").split(QLatin1Char('x'));
    if (sides.size() == 2 && sides.at(0).toInt() > 0 && sides.at(1).toInt() > 0)
        size = QSize(sides.at(0).toInt(), sides.at(1).toInt());
    const bool grain = size != QSize(600, 400);
    const QByteArray baseline = photo(size, grain, false);
    const QByteArray progressive = photo(size, grain, true);
    QTemporaryDir dir;
    out << "best of " << runs << " runs (roads over a second: one run), this thread's CPU and wall time\n";
    for (const QString &place : places) {
        const bool scans = place == QLatin1String("scans");
        const QByteArray &base =
            place == QLatin1String("header") || place == QLatin1String("after-scan") ? baseline : progressive;
        for (const Kind &kind : kinds) {
            if (!scans && !kindKeys.contains(QLatin1String(kind.key)))
                continue;
            for (int count : counts) {
                const QByteArray jpeg =
                    scans ? manyScans(base, count) : crowded(base, placeIn(base, place), kind.marker, kind.payload, count);
                const QString path = dir.filePath(QStringLiteral("crowded.jpg"));
                if (!BenchFiles::write(path, jpeg))
                    return 1;
                out << "\n" << place << ": " << count << " x " << (scans ? "scans" : kind.name) << ", "
                    << jpeg.size() / 1024 << " KB\n";
                out.flush();

                const auto line = [](const char *road, const Figure &f) {
                    out << QStringLiteral("  %1 ").arg(QLatin1String(road), -34) << shown(f) << "\n";
                    out.flush();
                };
                if (place == QLatin1String("header")) {
                    line("header walk, in memory", best(runs, [&]() {
                             QBuffer buffer;
                             buffer.setData(jpeg);
                             buffer.open(QIODevice::ReadOnly);
                             return JpegMarkers::walk(&buffer) == JpegMarkers::End::Scan;
                         }));
                    line("header walk, from the file", best(runs, [&]() {
                             QFile read(path);
                             return read.open(QIODevice::ReadOnly) && JpegMarkers::walk(&read) == JpegMarkers::End::Scan;
                         }));
                }
                line("bounded decode, 90 px, sRGB", best(runs, [&]() {
                         return !ImageDecode::decode(jpeg, QSize(90, 90), nullptr, ImageDecode::Colour::Srgb).isNull();
                     }));
                line("bounded decode, own size", best(runs, [&]() {
                         return !ImageDecode::decode(jpeg, QSize()).isNull();
                     }));
                line("picked-photo thumbnail", best(runs, [&]() {
                         QDir(dir.filePath(QStringLiteral("DP_缩略图"))).removeRecursively();
                         tfthumbnailthread thread;
                         return thread.generateThumbnail(path) != tfthumbnailthread::placeholder();
                     }));
                line("engine, 90 px copy", best(runs, [&]() {
                         return TfImage::processImageUnconfined(path, dir.filePath(QStringLiteral("r90.jpg")), 90);
                     }));
                line("engine, full-size copy", best(runs, [&]() {
                         return TfImage::rotateCopyUnconfined(path, dir.filePath(QStringLiteral("full.jpg")));
                     }));
            }
            if (scans)
                break;
        }
    }
    return 0;
}
