#include "batchdelete/jobs/filescanthread.h"

#include <algorithm>
#include <climits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include "base/heldfolder.h"
#include "base/pathutil.h"
#include "batchdelete/jobs/batchdeleteunfinished.h"

Q_LOGGING_CATEGORY(lcScan, "velquora.batchdelete.scan")

namespace {

// Whether the system's calls by path cannot reach path: the delete thread
// and its probes name each file by its whole path, and a longer one fails
// there (on Windows without the long-path prefix, which they do not add).
bool beyondPathLimit(const QString &path)
{
#ifdef Q_OS_WIN
    constexpr int kMaxPath = 260;
    return QDir::toNativeSeparators(path).size() >= kMaxPath;
#else
    return QFile::encodeName(path).size() >= PATH_MAX;
#endif
}

} // namespace

FileScanWorker::FileScanWorker(QObject *parent)
    : QObject(parent)
{
}

void FileScanWorker::cancel()
{
    cancelRequested.storeRelease(1);
}

void FileScanWorker::startScan(const QString &tag, const QString &path, int depthLimit)
{
    cancelRequested.storeRelease(0);
    filesFound = 0;
    maxDepth = depthLimit;
    FileScanResult result;
    result.path = path;
    result.tag = tag;

    if (path.isEmpty()) {
        result.errorCode = FileScanError::EmptyPath;
        result.errorMessage = QStringLiteral("扫描路径为空");
        emit scanFinished(result);
        return;
    }
    if (cancelled()) {
        result.errorCode = FileScanError::Cancelled;
        result.errorMessage = QStringLiteral("用户取消");
        emit scanFinished(result);
        return;
    }
    QString message;
    const int code = checkDirectory(path, &message);
    if (code != FileScanError::None) {
        result.errorCode = code;
        result.errorMessage = message;
        emit scanFinished(result);
        return;
    }

    // One form for every path the scan hands out (the service is sent
    // them): "/" between folders, none doubled or trailing, whichever
    // separators the service wrote the order's folder with.
    scanRoot = QDir::cleanPath(PathUtil::toFs(path));
    scanDirectory(scanRoot, &result, 1);
    if (cancelled()) {
        result.errorCode = FileScanError::Cancelled;
        result.errorMessage = QStringLiteral("用户取消");
        emit scanFinished(result);
        return;
    }
    for (int i = 0; i < result.files.size(); ++i)
        result.files[i].index = i;
    result.spareInt = result.files.size();
    emit scanFinished(result);
}

int FileScanWorker::checkDirectory(const QString &path, QString *errorMessage)
{
    const QString fs = PathUtil::toFs(path);
    // One look decides whether anything is there; a folder (or a link to
    // one, which the listing refuses with its reason) is then asked about.
    PathUtil::Entry entry = PathUtil::Entry::Other;
    const int code = PathUtil::look(fs, &entry);
    const QFileInfo info(fs);
    if (code == 0 && (entry == PathUtil::Entry::Folder || entry == PathUtil::Entry::Link) && info.isDir()) {
        if (!info.isReadable()) {
            *errorMessage = QStringLiteral("没有权限访问目录: %1").arg(path);
            return FileScanError::NoAccess;
        }
        return FileScanError::None;
    }
    // A share that fails is no proof the folder is gone.
    if (code != 0 && !PathUtil::isMissingCode(code) && !PathUtil::isUnc(path)) {
        *errorMessage = QStringLiteral("无法访问目录（%1）: %2").arg(HeldFolder::errorText(code), path);
        return FileScanError::ShareUnreachable;
    }
    if (PathUtil::isUnc(path)) {
        *errorMessage = QStringLiteral("共享目录连接失败: %1\n请检查网络连接或共享目录权限").arg(path);
        return FileScanError::ShareUnreachable;
    }
    *errorMessage = QStringLiteral("目录不存在: %1").arg(path);
    return FileScanError::NotFound;
}

bool FileScanWorker::scanDirectory(const QString &path, FileScanResult *result, int depth)
{
    if (cancelled())
        return false;
    // Not listed for deletion, but never passed over in silence: what such
    // a folder holds stays, and the run says how much and where.
    if (maxDepth > 0 && depth > maxDepth)
        return leaveFolder(path, BatchDeleteLeftEntry::BelowDepth, result);
    if (beyondPathLimit(path))
        return leaveFolder(path, BatchDeleteLeftEntry::PathTooLong, result);
    // A subfolder gone since its parent was listed is skipped; one that is
    // there but cannot be looked at is left, and said.
    if (depth > 1 && !QFileInfo(path).isDir() && isGone(path))
        return true;
    if (cancelled())
        return false;
    emit scanProgress(filesFound, path);

    QVector<FolderEntry> entries;
    int cause = BatchDeleteLeftEntry::UnreadableFolder;
    // The order's folder may lie below links (a mounted share); a folder in
    // it that became a link since it was seen is not entered.
    if (!listFolder(path, depth > 1, &entries, &cause)) {
        // Whatever it holds stays, and the run must not call the order
        // emptied.
        if (cause == BatchDeleteLeftEntry::Link)
            result->leftEntries.append({path, cause});
        else
            result->leftEntries.append({path, cause, -1, true});
        return true;
    }
    for (const FolderEntry &entry : qAsConst(entries)) {
        if (cancelled())
            return false;
        const QString entryPath = path + QLatin1Char('/') + entry.name;
        switch (entry.kind) {
        case FolderEntry::Folder:
            if (!scanDirectory(entryPath, result, depth + 1))
                return false;
            continue;
        case FolderEntry::Left:
            qCDebug(lcScan) << "不删除:" << entryPath << BatchDeleteLeftEntry::causeText(entry.cause);
            result->leftEntries.append({entryPath, entry.cause});
            continue;
        case FolderEntry::File:
            // The note of a run cut short is the program's, not the order's.
            if (depth == 1 && entry.name == BatchDeleteUnfinished::fileName()) {
                result->unfinishedNote = true;
                continue;
            }
            break;
        case FolderEntry::LinkedFile:
            break;
        }
        if (beyondPathLimit(entryPath)) {
            result->leftEntries.append({entryPath, BatchDeleteLeftEntry::PathTooLong});
            continue;
        }
        BatchDeleteFileInfo file;
        file.fileName = entry.name;
        file.filePath = entryPath;
        file.dirName = parentDirName(file.filePath);
        // A linked file is listed so that the run can say it was not
        // deleted (links are never deleted); the size it points at is not
        // the order's.
        file.size = entry.kind == FolderEntry::LinkedFile ? 0 : entry.size;
        file.index = result->files.size();
        result->files.append(file);
        ++filesFound;
        if (filesFound % 100 == 0)
            emit scanProgress(filesFound, path);
    }
    return true;
}

bool FileScanWorker::isGone(const QString &path) const
{
    const HeldFolder parent = HeldFolder::openBeneath(scanRoot, QFileInfo(path).path(), false);
    return parent.isValid() && parent.kindOf(QFileInfo(path).fileName()) == HeldFolder::Kind::Missing;
}

// Counts what the folder holds, all the way down, each folder reached from
// the scanned one without following a link (HeldFolder), so that a path
// longer than the system's calls take is still read. Hidden entries are no
// more counted than listed; a name that does not decode counts as one
// entry and is not entered, since the decoded name would address another
// folder.
bool FileScanWorker::leaveFolder(const QString &folder, int cause, FileScanResult *result)
{
    int files = 0;
    QStringList unreadable;
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        if (cancelled())
            return false;
        const QString at = pending.takeFirst();
        const HeldFolder held = HeldFolder::openBeneath(scanRoot, at, false);
        bool complete = false;
        const QVector<HeldFolder::Entry> listed = held.isValid() ? held.entries(&complete) : QVector<HeldFolder::Entry>();
        if (!complete && !isGone(at))
            unreadable << at;
        for (const HeldFolder::Entry &item : listed) {
            if (item.name.startsWith(QLatin1Char('.')) || item.kind == HeldFolder::Kind::Missing)
                continue;
            if (item.kind == HeldFolder::Kind::Folder && !item.undecodable)
                pending << at + QLatin1Char('/') + item.name;
            else
                ++files;
        }
    }
    if (files > 0)
        result->leftEntries.append({folder, cause, files, true});
    for (const QString &at : qAsConst(unreadable))
        result->leftEntries.append({at, BatchDeleteLeftEntry::UnreadableFolder, -1, true});
    return true;
}

// Read from the folder held open (HeldFolder reads the raw names: QDir
// decodes a name lossily, and a name whose bytes do not decode would come
// back as another name, one that addresses another file or none). Nothing
// is opened but the folder; each entry is looked at without following it.
bool FileScanWorker::listFolder(const QString &path, bool noLink, QVector<FolderEntry> *entries, int *cause)
{
    QString link;
    const HeldFolder folder =
        noLink ? HeldFolder::openBeneath(QFileInfo(path).path(), path, false, nullptr, &link) : HeldFolder::open(path);
    if (!folder.isValid()) {
        if (!link.isEmpty())
            *cause = BatchDeleteLeftEntry::Link;
        return false;
    }
    bool complete = false;
    const QVector<HeldFolder::Entry> listed = folder.entries(&complete);
    if (!complete)
        return false;
    for (const HeldFolder::Entry &item : listed) {
        // Hidden entries, as QDir leaves them out.
        if (item.name.startsWith(QLatin1Char('.')))
            continue;
        FolderEntry entry;
        entry.name = item.name;
        if (item.undecodable) {
            entry.kind = FolderEntry::Left;
            entry.cause = BatchDeleteLeftEntry::UndecodableName;
            entries->append(entry);
            continue;
        }
        switch (item.kind) {
        case HeldFolder::Kind::Folder:
            entry.kind = FolderEntry::Folder;
            break;
        case HeldFolder::Kind::File:
            entry.kind = FolderEntry::File;
            entry.size = item.size;
            break;
        case HeldFolder::Kind::Link:
            // A link to a regular file is listed, to be refused by name; a
            // linked folder may lead anywhere, and a dangling link has
            // nothing behind it.
            entry.kind = QFileInfo(folder.filePath(item.name)).isFile() ? FolderEntry::LinkedFile : FolderEntry::Left;
            entry.cause = BatchDeleteLeftEntry::Link;
            break;
        case HeldFolder::Kind::Special:
            entry.kind = FolderEntry::Left;
            entry.cause = BatchDeleteLeftEntry::SpecialFile;
            break;
        case HeldFolder::Kind::Missing:
            // Gone since the folder was read: nothing to delete.
            continue;
        case HeldFolder::Kind::Unknown:
            // Named in the folder but not to be looked at (no right to,
            // an I/O error): it stays, whatever it is.
            entry.kind = FolderEntry::Left;
            entry.cause = BatchDeleteLeftEntry::Inaccessible;
            break;
        }
        entries->append(entry);
    }
    sortByName(entries);
    return true;
}

// The order the panel has always shown: names compared in lower case, the
// exact name telling apart names that differ in case only.
void FileScanWorker::sortByName(QVector<FolderEntry> *entries)
{
    std::sort(entries->begin(), entries->end(), [](const FolderEntry &a, const FolderEntry &b) {
        const int folded = a.name.toLower().compare(b.name.toLower());
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
}

QString FileScanWorker::parentDirName(const QString &filePath)
{
    const QDir folder = QFileInfo(filePath).dir();
    if (folder.isRoot())
        return QString();
    return folder.dirName();
}

FileScanThread::FileScanThread(QObject *parent)
    : QObject(parent)
{
    BatchDeleteRecords::registerMetaTypes();
    init();
}

FileScanThread::~FileScanThread()
{
    if (worker)
        worker->cancel();
    if (!thread)
        return;
    thread->quit();
    if (thread->wait(5000)) {
        // The worker goes here, once its thread has ended: deleted at that
        // thread's end, it reads this object there, ordered before this
        // destructor goes on only by QThread::wait, inside Qt, where the
        // tests' ThreadSanitizer does not see it.
        delete worker;
        delete thread;
        return;
    }
    qCWarning(lcScan) << "FileScanThread: 线程关闭超时，但不强制终止";
    // Deleted once it ends by itself; never while it still runs.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void FileScanThread::init()
{
    if (thread && worker)
        return;
    thread = new QThread;
    worker = new FileScanWorker;
    worker->moveToThread(thread);
    connect(this, &FileScanThread::startScanInternal, worker, &FileScanWorker::startScan, Qt::QueuedConnection);
    connect(worker, &FileScanWorker::scanFinished, this, &FileScanThread::onScanFinished, Qt::QueuedConnection);
    connect(worker, &FileScanWorker::scanProgress, this, &FileScanThread::scanProgress, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
}

void FileScanThread::startScan(const QString &tag, const QString &path, int maxDepth)
{
    if (running && worker)
        worker->cancel();
    running = true;
    emit startScanInternal(tag, path, maxDepth);
}

bool FileScanThread::cancel(int timeoutMs)
{
    Q_UNUSED(timeoutMs)
    cancelled = true;
    if (worker)
        worker->cancel();
    else
        running = false;
    return true;
}

void FileScanThread::onScanFinished(const FileScanResult &result)
{
    running = false;
    if (!cancelled)
        emit scanFinished(result);
}
