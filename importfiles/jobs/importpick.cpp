#include "importfiles/jobs/importpick.h"

#include "importfiles/jobs/importfilecopyrunnable.h"

namespace ImportPick {

Prepared prepare(const ImportOrder &order, const QStringList &paths, int type)
{
    Prepared prepared;
    const QString folder = order.importPath;
    // The folders are made now, each below the order's root and none
    // through a link: an order folder that leads elsewhere takes no pick,
    // and neither does a share that is not there (its root is never made).
    QStringList dirs{folder};
    for (const QString &sub : ImportRecords::subFolders(type))
        dirs << folder + QLatin1Char('/') + sub;
    for (const QString &dir : qAsConst(dirs)) {
        if (!ImportFileCopyRunnable::ensureDirectory(dir, order.shareRoot, &prepared.folderError))
            return prepared;
    }
    for (const QString &path : paths)
        prepared.files.append(ImportRecords::fileFromPath(path, order, prepared.files.size(), type));
    return prepared;
}

} // namespace ImportPick
