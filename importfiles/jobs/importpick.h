#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "importfiles/jobs/importrecords.h"

// What the files picked for an order become before the window takes them:
// the order's folder and its sub-folders made (inside the order folder,
// none through a link), and a record of each picked file with its size
// read from the disk it was picked from. Both look at disks that may be
// slow shares: run it off the GUI thread.
namespace ImportPick {

struct Prepared
{
    // Why the order's folder cannot be used (the folder or link named);
    // empty when it was made.
    QString folderError;
    QList<ImportFile> files;
};

// order carries its settled folder (ImportRecords::settleOrderFolder) in
// importPath; type is the window's ImportType.
Prepared prepare(const ImportOrder &order, const QStringList &paths, int type);

} // namespace ImportPick

Q_DECLARE_METATYPE(ImportPick::Prepared)
