/*
 * Keeps the note that marks an order's folder as not finished. begin() reads any note a cut-short
 * run left and keeps each recorded copy whose file still matches its record and whose picked
 * source is unchanged. It marks those entries done, counts the photos still to redo, then
 * registers and writes a fresh note with only the kept copies. finish() deletes the note, and
 * wasCutShort() checks that it is there.
 */
#include "transferphotos/jobs/tfunfinished.h"

#include <QDir>
#include <QHash>

#include "base/pathutil.h"
#include "base/unfinishednote.h"
#include "transferphotos/jobs/tfimportworker.h"
#include "transferphotos/jobs/tflog.h"
#include "transferphotos/jobs/tfunfinishednote.h"

namespace {

// Where the run puts entry's copy, inside folder; empty for names that
// would leave it (the worker refuses those).
QString copyPathOf(const PhotoInfo &entry, const QString &folder)
{
    // An entry with a name or size tag that is not plain gets no path, so none of its copies is
    // ever kept.
    if (!PathUtil::isPlainName(entry.img_name) || !PathUtil::isPlainName(entry.sizeTag))
        return QString();
    ImportTask task;
    task.photo = entry;
    task.orderFolder = folder;
    task.sizeFolder = folder + QLatin1Char('/') + entry.sizeTag;
    return tfimportworker::targetPathOf(task);
}

} // namespace

namespace TfUnfinished {

QString fileName()
{
    return QStringLiteral("导片未完成.txt");
}

Resume begin(OrderInfo *order, const QString &orderFolder, std::shared_ptr<TfUnfinishedNote> *note)
{
    Resume resume;
    const QString folder = QDir::cleanPath(orderFolder);
    TfUnfinishedNote::Copies recorded;
    QString headLine;
    TfUnfinishedNote::Copies kept;
    TfUnfinishedNote::takeOver(folder);
    if (TfUnfinishedNote::read(folder, &recorded, &headLine)) {
        resume.resumed = true;
        const int done = static_cast<int>(PhotoStatus::Uploaded);
        // What each picked photo is now: read once, and only for photos
        // with a copy recorded.
        QHash<QString, TfUnfinishedNote::Source> sources;
        // Per photo (its source), whether a copy is still to make; in pick
        // order.
        QStringList picked;
        QHash<QString, bool> open;
        QList<PhotoInfo> &entries = order->selectedFiles;
        const QString prefix = folder + QLatin1Char('/');
        for (int i = 0; i < entries.size(); ++i) {
            PhotoInfo &entry = entries[i];
            const QString target = copyPathOf(entry, folder);
            // Records are keyed by the path inside the folder: folder "/o" and target "/o/L/a.jpg"
            // give key "L/a.jpg". A target outside the folder gets an empty key and no record.
            const QString key = target.startsWith(prefix) ? target.mid(prefix.size()) : QString();
            const auto record = key.isEmpty() ? recorded.constEnd() : recorded.constFind(key);
            if (record != recorded.constEnd() && TfUnfinishedNote::isRecordedCopy(target, folder, *record)) {
                // Sources are held by URL, so a photo picked for several sizes is read only once.
                auto source = sources.find(entry.url);
                if (source == sources.end())
                    source = sources.insert(entry.url, TfUnfinishedNote::sourceOf(PathUtil::toFs(entry.url)));
                if (source->isValid() && *source == record->source) {
                    kept.insert(key, *record);
                    // Only entries not already done are listed in kept, but the note keeps every
                    // verified record.
                    if (entry.importFlag != done) {
                        entry.importFlag = done;
                        resume.kept << i;
                    }
                }
            }
            if (!open.contains(entry.url))
                picked << entry.url;
            // A photo stays open while any of its entries is not done. With two sizes, one kept
            // and one not, it counts once, as redo.
            open[entry.url] = open.value(entry.url) || entry.importFlag != done;
        }
        for (const QString &source : qAsConst(picked))
            ++(open.value(source) ? resume.redo : resume.whole);
        qCDebug(lcTransfer) << "订单上次导片未完成，保留已核对的拷贝:" << order->orderpayforkey << resume.kept.size()
                            << "重新导入:" << resume.redo;
    }
    // Before the run's first copy, and without the records of copies not
    // kept: they are made again.
    auto made = std::make_shared<TfUnfinishedNote>(folder, headLine, kept);
    TfUnfinishedNote::registerRun(made);
    // Written even when no earlier note existed, with an empty head line, so that a run cut short
    // from here on leaves its mark.
    made->write();
    if (note)
        *note = made;
    return resume;
}

void finish(const QString &orderFolder)
{
    const QString folder = QDir::cleanPath(orderFolder);
    QString error;
    // A failed removal is only logged, and the next run then finds the note and resumes.
    if (!UnfinishedNote::remove(folder, fileName(), &error))
        qCWarning(lcTransfer) << "导片未完成说明删除失败:" << folder << error;
}

bool wasCutShort(const QString &orderFolder)
{
    // With no folder path there is nothing to look at, so the order counts as not cut short.
    if (orderFolder.isEmpty())
        return false;
    return UnfinishedNote::exists(QDir(PathUtil::toFs(orderFolder)).absolutePath(), fileName());
}

} // namespace TfUnfinished
