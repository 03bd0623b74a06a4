#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What a window imports: original camera files (JPEGs and their raw files)
// or retouched photos.
enum ImportType {
    Originals = 0,
    Retouched = 1,
};

// A file's import state, as the records carry it (ImportFile::status).
enum ImportFileStatus {
    Waiting = 0,
    Succeeded = 1,
    Failed = 2,
    // Copied, but the order's report was answered with the file's name
    // among those to import again: it is copied again like a failed file.
    WantedAgain = 3,
};

// One picked file of an order and, once a copy job has run, its outcome.
struct ImportFile
{
    QString sourcePath;
    QString baseName;
    QString suffix;
    QString targetDir;
    // The order's folder (service form): no write of the copy leaves it.
    QString orderFolder;
    int status = Waiting;
    QString message;
    int orderRow = 0;
    int fileIndex = 0;
    qint64 size = 0;
    // The order and the pick the record belongs to: a copy result is applied
    // only while the order at orderRow is still this pick of this order.
    QString orderPhotoId;
    int pickGeneration = 0;
    // Started by the row's retry button rather than by a run.
    bool retry = false;
    // The target held the copy a run made of this very file before, still
    // as it was: kept instead of copied again.
    bool kept = false;

    // The name the copy gets: the source's own without trailing dots and
    // blanks, which a Windows disk drops itself ("t.jpg." is written as
    // "t.jpg"). Made the same way on every disk, so the name reported is
    // the file's wherever the order folder lies.
    QString fileName() const;
    // The picked file's own name, as the disk it was picked from spells it.
    QString sourceName() const;
    // Whether the copy gets another name than the picked file has: that
    // name may be another photo's already.
    bool nameChanged() const { return !sourcePath.isEmpty() && fileName() != sourceName(); }
    // The name for the user: the picked file's, with the name its copy gets
    // when that differs.
    QString shownName() const;
    // targetDir joined with the file name, as the service and the user see it.
    QString targetPath() const;
    // The target in the file system's own form: the folder, from the
    // service, converted; the name, read from the disk, as it is.
    QString targetFsPath() const;
};

Q_DECLARE_METATYPE(ImportFile)

// One order of the import window, as the order list lists it, with the
// files picked for it and the results of its copies.
struct ImportOrder
{
    QString id;
    QString order_photo_id;
    int row = 0;
    QString orderpayforkey;
    QString servicetimes;
    QString wname;
    QString mname;
    QString comboname;
    QString shotdate;
    QString shotdate_year;
    QString shotdate_month;
    QString shotdate_day;
    QString sampledate;
    QString order_price;
    QString selectphotoname;
    QString storesname;
    QString number_yuanshidang;
    QString number_yuanpian;
    QString number_jingxiu;
    QString wphone;
    QString mphone;
    QString selectphototime;
    QString role1;
    QString role2;
    QString importPath;
    QString resolvedImportPath;
    QString publicNetpath;
    QString publicImportPath;
    // The folder the order's folder is made in, which must be there: the
    // folder the service's own order folder lies in, else the branch's
    // common folder. Never made itself: see ShareRoot.
    QString shareRoot;
    QList<ImportFile> files;
    QStringList selectedNames;
    QStringList failedNames;
    QList<ImportFile> failedFiles;
    QList<ImportFile> importedFiles;

    // Changes with every pick or clear of the order's files (and differs
    // between searches), so results of an earlier pick are told apart.
    int pickGeneration = 0;
    // Reports of the order to the service: the number of the latest one,
    // whether one is under way and whether another is wanted after it.
    int reportSeq = 0;
    bool reportInFlight = false;
    bool reportAgain = false;
    // Every file has its result, but the service has not taken a report of
    // what the order folder holds since (the folder could not be read, the
    // service refused, the run stopped first): a start reports it.
    bool reportOwed = false;
    // The run found the note of an earlier run that was cut short: it says
    // what it did over once the order is reported.
    bool resumed = false;
};

Q_DECLARE_METATYPE(ImportOrder)

// What the order table says of an order: where it stands and, while its
// files are copied and once each has a result, the counts.
struct ImportOrderState
{
    enum Phase {
        // No file picked, or the pick dropped.
        Unpicked,
        Picked,
        // A run came to the order; no copy has a result yet.
        Started,
        // done of total files have a result.
        Copying,
        // Every file has a result: done copied, failed not.
        Finished,
        // The service wants files of the order imported again.
        Reimport,
        // The order's report was not made or not taken (its folder could
        // not be read, the service refused and the user let it be): the
        // next start reports it.
        ReportFailed,
        // An earlier run of the order was cut short: its folder still holds
        // the run's note.
        Interrupted,
    };
    Phase phase = Unpicked;
    int done = 0;
    int total = 0;
    int failed = 0;
};

Q_DECLARE_METATYPE(ImportOrderState)

namespace ImportRecords {

// The order of one element of the order list's "data", at table row `row`.
ImportOrder orderFromJson(const QJsonObject &object, int row);

// A customer's selected photo name as the order keeps it: the base name up
// to the first dot, a dot and the last suffix in lower case.
QString selectedName(const QString &imgName);

// The order's folder: its own import path, or the one built under the
// branch's common root (stored into the order). Empty when neither gives a
// safe folder.
QString settleOrderFolder(ImportOrder *order);

// The sub-folders of an order folder that an import writes to.
enum class Folder {
    Originals,
    Raws,
    Retouched,
};
// The sub-folder's name on disk.
QString folderName(Folder folder);
// The sub-folder a file with this suffix goes to.
Folder folderFor(int type, const QString &suffix);

// The sub-folders a pick of this type creates in the order folder.
QStringList subFolders(int type);
// The name of the sub-folder a file with this suffix goes to.
QString subFolderFor(int type, const QString &suffix);

// The order as the user knows it: its number and its service count.
QString orderLabel(const ImportOrder &order);

// What the file table says of a file's state: its copy's failure text
// when it failed.
QString statusText(const ImportFile &file);
// What the order table says of an order.
QString stateText(const ImportOrderState &state);
// The tool tip of an order's state; empty when the text says it all.
QString stateHint(const ImportOrderState &state);
// Whether a file's row offers to import it again: failed, or wanted again.
bool mayRetry(int status);

// What an order list says beside its orders.
struct ListOptions
{
    // 1: the rows offer to open their folder.
    int openypml = 1;
    // Handed to the originals view: whether stored originals may be deleted.
    int delyp = 0;
};
ListOptions listOptions(const QJsonObject &reply);

// The record of a picked file: fileIndex is its place in the pick.
ImportFile fileFromPath(const QString &path, const ImportOrder &order, int fileIndex, int type);

// What two files share when they land on the same target: the target
// without case, as Windows folders compare names, and in one Unicode form
// (NFC). A name written composed ("é") and one written decomposed ("e" and
// its accent, as a Mac writes it) look alike to the user and are one file
// on a Mac's volumes.
QString targetKey(const ImportFile &file);

// File names of the pick that would land on the same target as an earlier
// file of the pick (same targetKey()).
QStringList sameTargetNames(const QList<ImportFile> &files);

// Names of picked retouched photos that are not among the customer's
// selected names.
QStringList unselectedNames(const QList<ImportFile> &files, const QStringList &selectedNames);

// Files with a final result (copied or failed).
int finishedCount(const ImportOrder &order);
// Files that a run copies: every file not yet copied.
int pendingCount(const ImportOrder &order);
// Whether a start has anything to do for the order: files to copy, or a
// report the service has not taken.
bool isDue(const ImportOrder &order);

} // namespace ImportRecords
