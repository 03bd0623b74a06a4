#include "importfiles/jobs/importpick.h"

#include "importfiles/jobs/importfilecopyrunnable.h"

namespace ImportPick {

Prepared prepare(const ImportOrder &order, const QStringList &paths, int type)
{
    Prepared prepared;
    const QString folder = order.importPath;
    // The folders are made now, each inside the order folder and none
    // through a link: an order folder that leads elsewhere takes no pick.
    QStringList dirs{folder};
    for (const QString &sub : ImportRecords::subFolders(type))
        dirs << folder + QLatin1Char('/') + sub;
    for (const QString &dir : qAsConst(dirs)) {
        if (!ImportFileCopyRunnable::ensureDirectory(dir, folder, &prepared.folderError))
            return prepared;
    }
    for (const QString &path : paths)
        prepared.files.append(ImportRecords::fileFromPath(path, order, prepared.files.size(), type));
    return prepared;
}

} // namespace ImportPick
