// What the check that a JPEG decodes whole costs: the codec's decode at an
// eighth of the picture's size that keeps no pixels (TfJpeg::checkWhole),
// from memory and from the file a chunk at a time, and the delivery copy
// of an upright photo that makes it (TfImage::rotateCopy: the engine reads
// the file once, checks it, writes its bytes) against a plain copy of the
// same file. Each is timed RUNS times over every JPEG of DIR; the best run
// is printed, in milliseconds a photo.
//
//   wholecheck_bench DIR [RUNS]     (DIR: engine_bench --generate N DIR)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

#include <time.h>

#include "base/fileops.h"
#include "base/heaptuning.h"
#include "imaging/tfimageprocessing.h"
#include "imaging/tfjpeg.h"

namespace {

QTextStream out(stdout);

double threadCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The best of runs of step over every photo, in ms a photo: wall time and
// this thread's CPU time (which other work on a busy machine moves less).
struct Figure
{
    double wall = -1;
    double cpu = -1;
};

Figure best(int runs, const QStringList &photos, const std::function<bool(const QString &photo)> &step)
{
    Figure fastest;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        for (const QString &photo : photos) {
            if (!step(photo)) {
                out << "failed: " << photo << "\n";
                return Figure();
            }
        }
        const double wall = double(timer.nsecsElapsed()) / 1e6 / photos.size();
        const double cpu = (threadCpuMs() - cpuStart) / photos.size();
        fastest.wall = fastest.wall < 0 ? wall : qMin(fastest.wall, wall);
        fastest.cpu = fastest.cpu < 0 ? cpu : qMin(fastest.cpu, cpu);
    }
    return fastest;
}

QString shown(const Figure &f)
{
    return QStringLiteral("%1 ms wall, %2 ms CPU").arg(f.wall, 0, 'f', 1).arg(f.cpu, 0, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    HeapTuning::apply();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: wholecheck_bench DIR [RUNS]\n";
        return 2;
    }
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 3;
    QDir dir(args.at(1));
    QStringList photos;
    for (const QString &name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        photos << dir.filePath(name);
    if (photos.isEmpty()) {
        out << "no JPEG in " << args.at(1) << "\n";
        return 2;
    }
    // The upright ones: their delivery copy is the one the check was added to.
    QStringList upright;
    for (const QString &photo : photos) {
        if (TfImage::readExifOrientation(photo) == 1)
            upright << photo;
    }
    QTemporaryDir target;
    const qint64 noBound = 0;

    const Figure inMemory = best(runs, photos, [&](const QString &photo) {
        QFile file(photo);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        QString error;
        return TfJpeg::checkWhole(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), noBound, &error)
            == TfJpeg::Failure::None;
    });
    const Figure fromFile = best(runs, photos, [&](const QString &photo) {
        QFile file(photo);
        QString error;
        return file.open(QIODevice::ReadOnly) && TfJpeg::checkWhole(&file, noBound, &error) == TfJpeg::Failure::None;
    });
    const Figure plain = best(runs, upright, [&](const QString &photo) {
        return FileOps::copyAtomically(photo, target.filePath(QFileInfo(photo).fileName()));
    });
    const Figure checked = best(runs, upright, [&](const QString &photo) {
        return TfImage::rotateCopyUnconfined(photo, target.filePath(QFileInfo(photo).fileName()));
    });

    out << photos.size() << " photos (" << upright.size() << " upright), best of " << runs << " runs, ms a photo\n";
    out << "check, file read whole first   " << shown(inMemory) << "\n";
    out << "check, from the file           " << shown(fromFile) << "\n";
    out << "upright copy, plain            " << shown(plain) << "\n";
    out << "upright copy, checked (engine) " << shown(checked) << "\n";
    return 0;
}
