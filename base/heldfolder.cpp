#include "base/heldfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <ctime>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <vector>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcHeld, "velquora.files")

namespace {

// The longest name a folder entry may have on the file systems the studio
// uses (bytes on POSIX, UTF-16 units on Windows).
constexpr int kMaxNameLength = 255;
// Temporary names: the marker, random characters, a dash, then the name
// they will take (cut where the whole would be too long). The leading dot
// hides them; the marker keeps every camera's and studio's names out of the
// form.
const QLatin1String kTempMarker(".vqtmp-");
constexpr int kTempRandomLength = 8;
constexpr int kTempPrefixLength = 7 + kTempRandomLength + 1;
// On a file system without locks a temporary file counts as stale only when
// no write could still be going on in it: a day after its last change.
constexpr qint64 kStaleAgeSeconds = 24 * 60 * 60;
// Bytes gathered before they go to the disk in one write.
constexpr qsizetype kBufferBytes = 1024 * 1024;

void setText(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void setFailure(FileError *failure, const FileError &value)
{
    if (failure)
        *failure = value;
}

QString cleaned(const QString &path)
{
#ifdef Q_OS_WIN
    // "E:" alone names the current folder of drive E, not its root.
    if (path.size() == 2 && path.at(1) == QLatin1Char(':'))
        return QDir::cleanPath(path + QLatin1Char('/'));
#endif
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The names from root down to path, or false when path is not root or
// below it by its names.
bool namesBelow(const QString &root, const QString &path, QStringList *names)
{
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (path.compare(root, cs) == 0) {
        names->clear();
        return true;
    }
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(prefix, cs))
        return false;
    *names = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !names->contains(QStringLiteral("..")) && !names->contains(QStringLiteral("."));
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString linkedFolderText(const QString &path)
{
    return QStringLiteral("目标目录是链接，拒绝写入: ") + QDir::toNativeSeparators(path);
}

QString notAFolderText(const QString &path)
{
    return QStringLiteral("路径中的同名文件不是目录: ") + QDir::toNativeSeparators(path);
}

// What makeFolder() says of a name that was taken already.
HeldFolder::MakeFolder existingFolder(HeldFolder::Kind kind, QString *error)
{
    switch (kind) {
    case HeldFolder::Kind::Folder:
        return HeldFolder::MakeFolder::Existed;
    case HeldFolder::Kind::Link:
        setText(error, QStringLiteral("是链接"));
        break;
    default:
        setText(error, QStringLiteral("已存在同名文件"));
        break;
    }
    return HeldFolder::MakeFolder::Failed;
}

// The temporary name for name: lower-case random characters only, as a
// folder on Windows does not tell names apart by case.
QString tempNameFor(const QString &name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString base = name;
#ifdef Q_OS_WIN
    const auto length = [](const QString &s) { return int(s.size()); };
#else
    const auto length = [](const QString &s) { return int(QFile::encodeName(s).size()); };
#endif
    while (!base.isEmpty() && length(base) + kTempPrefixLength > kMaxNameLength) {
        base.chop(1);
        if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate())
            base.chop(1);
    }
    QString prefix = kTempMarker;
    for (int i = 0; i < kTempRandomLength; ++i)
        prefix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))]);
    return prefix + QLatin1Char('-') + base;
}

// Whether this process has made a temporary file in the folder at path
// before; the first time, the caller clears the folder's stale ones. A
// folder is listed once, not before every file written into it.
bool firstTempIn(const QString &path)
{
    // The standard mutex, not Qt's: ThreadSanitizer sees its locking.
    static std::mutex mutex;
    static QSet<QString> folders;
#ifdef Q_OS_WIN
    const QString key = path.toCaseFolded();
#else
    const QString &key = path;
#endif
    const std::lock_guard<std::mutex> lock(mutex);
    if (folders.contains(key))
        return false;
    folders.insert(key);
    return true;
}

void warnNotRemoved(const QString &path, const QString &why)
{
    qCWarning(lcHeld).noquote() << QStringLiteral("无法删除残留的临时文件") << QDir::toNativeSeparators(path) << why;
}

} // namespace

namespace {

std::mutex gRemoveHookMutex;
HeldFolder::RemoveHook gRemoveHook;
// Read without the lock: only tests set a hook.
std::atomic_bool gRemoveHooked{false};

void beforeRemoval(const QString &path)
{
    if (!gRemoveHooked.load(std::memory_order_acquire))
        return;
    HeldFolder::RemoveHook hook;
    {
        std::lock_guard<std::mutex> lock(gRemoveHookMutex);
        hook = gRemoveHook;
    }
    if (hook)
        hook(path);
}

void setMissing(bool *missing, bool value)
{
    if (missing)
        *missing = value;
}

} // namespace

void HeldFolder::setRemoveHook(RemoveHook hook)
{
    std::lock_guard<std::mutex> lock(gRemoveHookMutex);
    gRemoveHook = std::move(hook);
    gRemoveHooked.store(bool(gRemoveHook), std::memory_order_release);
}

QString HeldFolder::diskFullText()
{
    return FileError::causeText(FileError::Cause::DiskFull);
}

QString HeldFolder::shareGoneText()
{
    return FileError::causeText(FileError::Cause::ShareGone);
}

bool HeldFolder::isTempName(const QString &name)
{
    if (name.size() < kTempPrefixLength || !name.startsWith(kTempMarker))
        return false;
    for (int i = kTempMarker.size(); i < kTempPrefixLength - 1; ++i) {
        const QChar c = name.at(i);
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return name.at(kTempPrefixLength - 1) == QLatin1Char('-');
}

namespace {

// The text of a platform code; an unknown code is logged with its number,
// which the user never reads.
QString codeText(FileError::Cause cause, const char *system, quint32 code)
{
    if (cause == FileError::Cause::Unknown)
        qCWarning(lcHeld).noquote() << QStringLiteral("未知的系统错误 (%1 %2)").arg(QLatin1String(system)).arg(code);
    return FileError::causeText(cause);
}

} // namespace

QString HeldFolder::posixErrorText(int code)
{
    return codeText(FileError::posixCause(code), "errno", quint32(code));
}

QString HeldFolder::windowsErrorText(quint32 code)
{
    return codeText(FileError::windowsCause(code), "Windows", code);
}

bool HeldFolder::isPermissionCode(int code)
{
    return FileError::ofCode(code).isPermission();
}

QString HeldFolder::errorText(int code)
{
#ifdef Q_OS_WIN
    return windowsErrorText(quint32(code));
#else
    return posixErrorText(code);
#endif
}

// ---------------------------------------------------------------------------
#ifndef Q_OS_WIN

struct HeldFolder::Handle
{
    int fd = -1;
    QString path;
    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct HeldFolder::TempFile::Private
{
    int dirFd = -1;
    int fd = -1;
    QByteArray tempName;
    QByteArray name;
    QByteArray buffer;
    qint64 pos = 0;
    qint64 size = 0;
    int failure = 0;
    bool finished = false;
};

namespace {

int openFolderAt(int at, const QByteArray &name, bool follow)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!follow)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::openat(at, name.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

HeldFolder::Kind kindOfMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return HeldFolder::Kind::Link;
    if (S_ISDIR(mode))
        return HeldFolder::Kind::Folder;
    if (S_ISREG(mode))
        return HeldFolder::Kind::File;
    return HeldFolder::Kind::Special;
}

// An open-file lock, which the system drops when its holder dies: another
// open of the same file conflicts with it, in this process too.
bool lockFile(int fd, bool exclusive)
{
#ifdef F_OFD_SETLK
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
#endif
}

bool heldByOther(int why)
{
    return why == EAGAIN || why == EWOULDBLOCK || why == EACCES;
}

// Makes the new temporary file fd the writer's own: locked, and still in
// the folder. False when a sweep got to it first (it took the lock, or has
// removed the file already): the caller tries another name.
bool claimTemp(int fd)
{
    // Where the file system has no locks, the age guards the file instead.
    if (!lockFile(fd, true) && heldByOther(errno))
        return false;
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

enum class Sweep {
    Removed,
    Kept, // held by a writer, gone already, or not a file of ours
    Failed,
};

// Removes the temporary file name of the folder dirFd unless a writer still
// holds it. The lock taken tells: a writer's stops it, and once it is taken
// no writer can claim the file any more.
Sweep removeIfStale(int dirFd, const QByteArray &name, int *why)
{
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno;
        // Gone meanwhile, or a link that only looks like ours.
        return *why == ENOENT || *why == ELOOP ? Sweep::Kept : Sweep::Failed;
    }
    struct stat opened;
    bool stale = false;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        if (lockFile(fd, false))
            stale = true;
        else if (!heldByOther(errno))
            stale = opened.st_mtime < ::time(nullptr) - kStaleAgeSeconds;
    }
    // Removed by name: the name must still be the file locked.
    struct stat now;
    if (stale
        && (::fstatat(dirFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != opened.st_dev
            || now.st_ino != opened.st_ino))
        stale = false;
    Sweep result = Sweep::Kept;
    if (stale) {
        if (::unlinkat(dirFd, name.constData(), 0) == 0) {
            result = Sweep::Removed;
        } else if (errno != ENOENT) {
            *why = errno;
            result = Sweep::Failed;
        }
    }
    ::close(fd);
    return result;
}

// Calls visit with every name of the folder folderFd but "." and "..".
// False when the listing broke off.
template<typename Visit>
bool readNames(int folderFd, Visit visit)
{
    // A descriptor of its own: closedir() closes it, not the held one.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool complete = false;
    for (;;) {
        // Only readdir's own errno tells an end from a failed read.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw != "." && raw != "..")
            visit(raw);
    }
    ::closedir(dir);
    return complete;
}

bool writeAll(int fd, const char *data, qint64 size, int *failure)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *failure = errno;
            return false;
        }
        if (n == 0) {
            *failure = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

HeldFolder HeldFolder::open(const QString &path, QString *error, FileError *failure)
{
    const QString p = cleaned(path);
    const int fd = openFolderAt(AT_FDCWD, QFile::encodeName(p), true);
    if (fd < 0) {
        const int why = errno;
        setText(error, errorText(why) + QStringLiteral(": ") + QDir::toNativeSeparators(p));
        setFailure(failure, FileError::ofCode(why, p));
        return HeldFolder();
    }
    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    handle->path = p;
    return HeldFolder(std::move(handle));
}

HeldFolder HeldFolder::openBeneath(const QString &root, const QString &path, bool create, QString *error,
                                   QString *link)
{
    if (root.isEmpty() || path.isEmpty()) {
        setText(error, QStringLiteral("目标路径为空"));
        return HeldFolder();
    }
    const QString r = cleaned(root);
    const QString p = cleaned(path);
    QStringList names;
    if (!namesBelow(r, p, &names)) {
        setText(error, QStringLiteral("目标路径指向订单目录之外，拒绝写入: ") + QDir::toNativeSeparators(p));
        return HeldFolder();
    }
    // The root may lie below links (a mounted share); it may not be one,
    // or everything in it lies elsewhere.
    const QByteArray rootName = QFile::encodeName(r);
    const int fd = openFolderAt(AT_FDCWD, rootName, false);
    if (fd < 0) {
        const int why = errno;
        struct stat st;
        if ((why == ELOOP || why == ENOTDIR) && ::lstat(rootName.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            setText(link, r);
            setText(error, linkedFolderText(r));
        } else if (why == ENOENT) {
            setText(error, QStringLiteral("目录不存在: ") + QDir::toNativeSeparators(r));
        } else if (why == ENOTDIR) {
            setText(error, notAFolderText(r));
        } else {
            setText(error, errorText(why) + QStringLiteral(": ") + QDir::toNativeSeparators(r));
        }
        return HeldFolder();
    }
    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    handle->path = r;
    for (const QString &name : qAsConst(names)) {
        const QByteArray n = QFile::encodeName(name);
        const QString at = joined(handle->path, name);
        int next = openFolderAt(handle->fd, n, false);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(handle->fd, n.constData(), 0777) != 0 && errno != EEXIST) {
                setText(error, QStringLiteral("无法创建目录(") + errorText(errno) + QStringLiteral("): ")
                            + QDir::toNativeSeparators(at));
                return HeldFolder();
            }
            next = openFolderAt(handle->fd, n, false);
        }
        if (next < 0) {
            const int why = errno;
            struct stat st;
            const bool looked = ::fstatat(handle->fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (looked && S_ISLNK(st.st_mode)) {
                setText(link, at);
                setText(error, linkedFolderText(at));
            } else if (looked && !S_ISDIR(st.st_mode)) {
                setText(error, notAFolderText(at));
            } else if (why == ENOENT) {
                setText(error, QStringLiteral("目录不存在: ") + QDir::toNativeSeparators(at));
            } else {
                setText(error, errorText(why) + QStringLiteral(": ") + QDir::toNativeSeparators(at));
            }
            return HeldFolder();
        }
        ::close(handle->fd);
        handle->fd = next;
        handle->path = at;
    }
    return HeldFolder(std::move(handle));
}

HeldFolder::Kind HeldFolder::kindOf(const QString &name) const
{
    if (!m_handle)
        return Kind::Unknown;
    struct stat st;
    if (::fstatat(m_handle->fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Unknown;
    return kindOfMode(st.st_mode);
}

bool HeldFolder::removeFile(const QString &name, QString *error, bool *missing) const
{
    setMissing(missing, false);
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        return false;
    }
    const QByteArray n = QFile::encodeName(name);
    struct stat st;
    if (::fstatat(m_handle->fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int why = errno;
        setMissing(missing, why == ENOENT);
        setText(error, why == ENOENT ? QStringLiteral("文件不存在") : errorText(why));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setText(error, S_ISLNK(st.st_mode) ? QStringLiteral("是链接") : QStringLiteral("不是普通文件"));
        return false;
    }
    beforeRemoval(filePath(name));
    if (::unlinkat(m_handle->fd, n.constData(), 0) != 0) {
        const int why = errno;
        setMissing(missing, why == ENOENT);
        // A file in a folder the user may not change.
        setText(error, why == EACCES || why == EPERM ? QStringLiteral("没有删除权限") : errorText(why));
        return false;
    }
    return true;
}

bool HeldFolder::canList() const
{
    return m_handle && readNames(m_handle->fd, [](const QByteArray &) {});
}

namespace {

// The temporary file name in the folder fd removed when it is stale; false
// when that failed (logged).
bool sweepTemp(int fd, const QString &folder, const QByteArray &raw)
{
    int why = 0;
    if (removeIfStale(fd, raw, &why) != Sweep::Failed)
        return true;
    warnNotRemoved(joined(folder, QFile::decodeName(raw)), HeldFolder::errorText(why));
    return false;
}

} // namespace

QVector<HeldFolder::Entry> HeldFolder::entries(bool *complete) const
{
    QVector<Entry> result;
    if (complete)
        *complete = false;
    if (!m_handle)
        return result;
    const bool whole = readNames(m_handle->fd, [&](const QByteArray &raw) {
        Entry e;
        e.name = QFile::decodeName(raw);
        if (isTempName(e.name)) {
            sweepTemp(m_handle->fd, m_handle->path, raw);
            return;
        }
        e.undecodable = QFile::encodeName(e.name) != raw;
        struct stat st;
        if (::fstatat(m_handle->fd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            e.kind = kindOfMode(st.st_mode);
            if (e.kind == Kind::File)
                e.size = qint64(st.st_size);
        }
        result.append(e);
    });
    if (complete)
        *complete = whole;
    return result;
}

bool HeldFolder::clearStaleTemps() const
{
    if (!m_handle)
        return false;
    bool ok = true;
    const bool whole = readNames(m_handle->fd, [&](const QByteArray &raw) {
        if (isTempName(QFile::decodeName(raw)) && !sweepTemp(m_handle->fd, m_handle->path, raw))
            ok = false;
    });
    return ok && whole;
}

HeldFolder::MakeFolder HeldFolder::makeFolder(const QString &name, QString *error) const
{
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        return MakeFolder::Failed;
    }
    if (::mkdirat(m_handle->fd, QFile::encodeName(name).constData(), 0777) == 0)
        return MakeFolder::Made;
    const int why = errno;
    if (why != EEXIST) {
        setText(error, errorText(why));
        return MakeFolder::Failed;
    }
    return existingFolder(kindOf(name), error);
}

std::unique_ptr<HeldFolder::TempFile> HeldFolder::createTemp(const QString &name, bool ownerOnly,
                                                             QString *error, FileError *failure) const
{
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        setFailure(failure, FileError::of(FileError::Cause::Other));
        return nullptr;
    }
    auto d = std::make_unique<TempFile::Private>();
    d->name = QFile::encodeName(name);
    if (firstTempIn(m_handle->path))
        clearStaleTemps();
    int why = EEXIST;
    // Photos, videos and data: made as any new file is (the mode below less
    // the umask), never with the mode of the file replaced or copied, which
    // another user may have made executable, set-ID or world-writable.
    for (int attempt = 0; attempt < 64 && d->fd < 0 && why == EEXIST; ++attempt) {
        d->tempName = QFile::encodeName(tempNameFor(name));
        const int fd = ::openat(m_handle->fd, d->tempName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0666);
        if (fd < 0)
            why = errno;
        else if (claimTemp(fd))
            d->fd = fd;
        else
            ::close(fd); // the sweep that took it removes it
    }
    if (d->fd < 0) {
        setText(error, errorText(why));
        setFailure(failure, FileError::ofCode(why, filePath(name)));
        return nullptr;
    }
    d->dirFd = ::fcntl(m_handle->fd, F_DUPFD_CLOEXEC, 0);
    if (d->dirFd < 0) {
        why = errno;
        ::close(d->fd);
        ::unlinkat(m_handle->fd, d->tempName.constData(), 0);
        setText(error, errorText(why));
        setFailure(failure, FileError::ofCode(why, filePath(name)));
        return nullptr;
    }
    std::unique_ptr<TempFile> file(new TempFile(std::move(d)));
    file->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return file;
}

bool HeldFolder::openSource(const QString &path, QFile *file, QString *error)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0) {
        setText(error, errno == ENOENT ? QStringLiteral("不存在") : errorText(errno));
        return false;
    }
    // A pipe would block the open or the read for ever, a device would
    // give endless or no bytes: neither is ever opened.
    if (!S_ISREG(st.st_mode)) {
        setText(error, S_ISLNK(st.st_mode) ? QStringLiteral("是链接，未读取")
                                           : S_ISDIR(st.st_mode) ? QStringLiteral("是一个目录")
                                                                 : QStringLiteral("不是普通文件"));
        return false;
    }
    int fd;
    do {
        fd = ::open(p.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setText(error, errno == ELOOP ? QStringLiteral("是链接，未读取") : errorText(errno));
        return false;
    }
    // What was opened may have been put there after the look above.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        setText(error, QStringLiteral("不是普通文件"));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setText(error, QStringLiteral("无法打开文件"));
        return false;
    }
    return true;
}

bool HeldFolder::volumeOf(quint64 *volume) const
{
    struct stat st;
    if (!m_handle || ::fstat(m_handle->fd, &st) != 0)
        return false;
    *volume = quint64(st.st_dev);
    return true;
}

bool HeldFolder::stampOf(const QFile &file, Stamp *stamp)
{
    struct stat st;
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return false;
    stamp->size = qint64(st.st_size);
#if defined(Q_OS_DARWIN)
    stamp->modified = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    stamp->modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return true;
}

HeldFolder::TempFile::~TempFile()
{
    discard();
}

bool HeldFolder::TempFile::seekFile(qint64 pos)
{
    if (::lseek(d->fd, off_t(pos), SEEK_SET) < 0) {
        d->failure = errno;
        return false;
    }
    return true;
}

bool HeldFolder::TempFile::drain()
{
    if (d->failure)
        return false;
    if (d->buffer.isEmpty())
        return true;
    const bool ok = writeAll(d->fd, d->buffer.constData(), d->buffer.size(), &d->failure);
    d->buffer.clear();
    return ok;
}

qint64 HeldFolder::TempFile::writeThrough(const char *data, qint64 size)
{
    if (d->fd < 0 || d->failure)
        return -1;
    if (d->buffer.size() + size <= kBufferBytes) {
        if (d->buffer.capacity() < kBufferBytes)
            d->buffer.reserve(kBufferBytes);
        d->buffer.append(data, int(size));
        if (d->buffer.size() < kBufferBytes)
            return size;
        if (drain())
            return size;
        setErrorString(errorText(d->failure));
        return -1;
    }
    if (!drain() || !writeAll(d->fd, data, size, &d->failure)) {
        setErrorString(errorText(d->failure));
        return -1;
    }
    return size;
}

HeldFolder::TempFile::Commit HeldFolder::TempFile::commit(QString *error, FileError *failure)
{
    if (d->finished || d->fd < 0) {
        setText(error, QStringLiteral("临时文件已关闭"));
        setFailure(failure, FileError::of(FileError::Cause::Other));
        return Commit::WriteFailed;
    }
    bool ok = drain();
    if (ok && ::fsync(d->fd) != 0) {
        d->failure = errno;
        ok = false;
    }
    // The lock lasts as long as a descriptor of the file is open: one is
    // kept until the file has its name, or a sweep could take the closed,
    // complete file for a stale one and remove it before the rename.
    const int lockHolder = ok ? ::fcntl(d->fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (::close(d->fd) != 0 && ok) {
        d->failure = errno;
        ok = false;
    }
    d->fd = -1;
    QIODevice::close();
    const auto release = [lockHolder] {
        if (lockHolder >= 0)
            ::close(lockHolder);
    };
    if (!ok) {
        release();
        setText(error, errorText(d->failure));
        setFailure(failure, FileError::ofCode(d->failure));
        discard();
        return Commit::WriteFailed;
    }
    if (::renameat(d->dirFd, d->tempName.constData(), d->dirFd, d->name.constData()) != 0) {
        const int why = errno;
        release();
        setText(error, errorText(why));
        setFailure(failure, FileError::ofCode(why));
        discard();
        return Commit::ReplaceFailed;
    }
    release();
    d->finished = true;
    ::close(d->dirFd);
    d->dirFd = -1;
    return Commit::Done;
}

void HeldFolder::TempFile::discard()
{
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    if (!d->finished && d->dirFd >= 0)
        ::unlinkat(d->dirFd, d->tempName.constData(), 0);
    d->finished = true;
    if (d->dirFd >= 0) {
        ::close(d->dirFd);
        d->dirFd = -1;
    }
    if (isOpen())
        QIODevice::close();
}

// ---------------------------------------------------------------------------
#else // Q_OS_WIN

struct HeldFolder::Handle
{
    // The folder and every folder above it up to the root the job named,
    // held without delete sharing: none of them can be renamed, removed or
    // replaced by a junction while the job works.
    std::vector<HANDLE> chain;
    QString path;
    ~Handle()
    {
        for (HANDLE h : chain)
            ::CloseHandle(h);
    }
};

struct HeldFolder::TempFile::Private
{
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring tempPath;
    std::wstring path;
    QByteArray buffer;
    qint64 pos = 0;
    qint64 size = 0;
    int failure = 0;
    bool finished = false;
};

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Share modes bind only opens that ask for data access (reading, listing,
// writing, executing, traversing, deleting): a handle with attribute access
// alone stops no rename. Listing and traversal are such accesses, and the
// share mode without FILE_SHARE_DELETE refuses every later open that asks
// to delete or rename the folder while the handle is open.
HANDLE openFolderHandle(const QString &path, bool follow)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!follow)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return ::CreateFileW(native(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Removes the temporary file at path unless a writer still holds it: the
// writer's handle shares nothing, so the delete fails while it is open.
// False when it failed for another reason (logged).
bool sweepTemp(const QString &path)
{
    if (::DeleteFileW(native(path).c_str()))
        return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return true;
    warnNotRemoved(path, HeldFolder::errorText(int(code)));
    return false;
}

DWORD attributesOf(HANDLE handle);

// Calls visit with the name and find data of every entry of the folder at
// path, held by folder, but "." and "..". False when the listing broke off.
template<typename Visit>
bool readNames(HANDLE folder, const QString &path, Visit visit)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(native(joined(path, QStringLiteral("*"))).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // A volume's root has no "." or "..": empty, it matches nothing.
        // Any other folder, or a share that failed, is no such answer
        // unless the folder held still answers too.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND && attributesOf(folder) != INVALID_FILE_ATTRIBUTES;
    }
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            visit(name, data);
    } while (::FindNextFileW(find, &data));
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(find);
    return complete;
}

// Whether find data is that of a regular file, the only kind a temporary
// file of ours is; anything else that merely looks like one is left alone.
bool isPlainFile(const WIN32_FIND_DATAW &data)
{
    return !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// Gives the open file handle (opened with DELETE access) the name path,
// replacing a file there.
bool renameByHandle(HANDLE handle, const std::wstring &path)
{
    const size_t bytes = sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t);
    std::vector<char> buffer(bytes, 0);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(path.size() * sizeof(wchar_t));
    std::copy(path.begin(), path.end(), info->FileName);
    return ::SetFileInformationByHandle(handle, FileRenameInfo, info, DWORD(bytes));
}

DWORD attributesOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return INVALID_FILE_ATTRIBUTES;
    return info.dwFileAttributes;
}

// The handle's path as the system resolved it, for comparing a folder
// with the one above it (childFinalPath()).
QString finalPathOf(HANDLE handle)
{
    wchar_t buffer[32768];
    const DWORD n = ::GetFinalPathNameByHandleW(handle, buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= std::size(buffer))
        return QString();
    return QString::fromWCharArray(buffer, int(n));
}

// The final path of the folder name right below the folder whose final
// path is above. A volume's root ends in its separator already
// ("\\?\E:\"), and so may a share's root ("\\?\UNC\server\share\"):
// a second one would never match.
QString childFinalPath(const QString &above, const QString &name)
{
    return above.endsWith(QLatin1Char('\\')) ? above + name : above + QLatin1Char('\\') + name;
}

// Whether the file at path is marked for deletion already (another
// deleter's DeleteFileW while a handle of the file is still open): until
// that handle closes, a DeleteFileW of it fails with ERROR_ACCESS_DENIED,
// and so does every open of it, the status then being STATUS_DELETE_PENDING.
bool deletePending(const std::wstring &path)
{
    constexpr LONG kStatusDeletePending = LONG(0xC0000056);
    using LastStatus = LONG(WINAPI *)();
    // Looked up before the open: nothing may run between the failed open
    // and the reading of its status.
    static const auto lastStatus = reinterpret_cast<LastStatus>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const LONG status = lastStatus ? lastStatus() : 0;
        return ::GetLastError() == ERROR_ACCESS_DENIED && status == kStatusDeletePending;
    }
    FILE_STANDARD_INFO info = {};
    const bool pending = ::GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.DeletePending;
    ::CloseHandle(h);
    return pending;
}

// Whether another handle of the file at path keeps it from being replaced
// or removed: open without delete sharing (a viewer, an editor). Renaming
// over such a file fails with ERROR_ACCESS_DENIED, which is no permission
// the user lacks.
bool heldWithoutDeleteSharing(const std::wstring &path)
{
    const HANDLE h = ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(h);
    return false;
}

HeldFolder::Kind kindOfAttributes(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return HeldFolder::Kind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return HeldFolder::Kind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return HeldFolder::Kind::Special;
    return HeldFolder::Kind::File;
}

bool writeAll(HANDLE file, const char *data, qint64 size, int *failure)
{
    while (size > 0) {
        DWORD written = 0;
        const DWORD want = DWORD(qMin<qint64>(size, 1 << 30));
        if (!::WriteFile(file, data, want, &written, nullptr)) {
            *failure = int(::GetLastError());
            return false;
        }
        if (written == 0) {
            *failure = ERROR_DISK_FULL;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

HeldFolder HeldFolder::open(const QString &path, QString *error, FileError *failure)
{
    const QString p = cleaned(path);
    const HANDLE h = openFolderHandle(p, true);
    if (h == INVALID_HANDLE_VALUE) {
        const int why = int(::GetLastError());
        setText(error, errorText(why) + QStringLiteral(": ") + QDir::toNativeSeparators(p));
        setFailure(failure, FileError::ofCode(why, p));
        return HeldFolder();
    }
    auto handle = std::make_unique<Handle>();
    handle->chain.push_back(h);
    handle->path = p;
    return HeldFolder(std::move(handle));
}

HeldFolder HeldFolder::openBeneath(const QString &root, const QString &path, bool create, QString *error,
                                   QString *link)
{
    if (root.isEmpty() || path.isEmpty()) {
        setText(error, QStringLiteral("目标路径为空"));
        return HeldFolder();
    }
    const QString r = cleaned(root);
    const QString p = cleaned(path);
    QStringList names;
    if (!namesBelow(r, p, &names)) {
        setText(error, QStringLiteral("目标路径指向订单目录之外，拒绝写入: ") + QDir::toNativeSeparators(p));
        return HeldFolder();
    }
    auto handle = std::make_unique<Handle>();
    handle->path = r;
    const auto fail = [&](const QString &at, DWORD attributes, DWORD code) {
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            setText(link, at);
            setText(error, linkedFolderText(at));
        } else if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            setText(error, notAFolderText(at));
        } else if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            setText(error, QStringLiteral("目录不存在: ") + QDir::toNativeSeparators(at));
        } else {
            setText(error, errorText(int(code)) + QStringLiteral(": ") + QDir::toNativeSeparators(at));
        }
        return HeldFolder();
    };
    HANDLE h = openFolderHandle(r, false);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        return fail(r, ::GetFileAttributesW(native(r).c_str()), code);
    }
    handle->chain.push_back(h);
    DWORD attributes = attributesOf(h);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(r, attributes, ::GetLastError());
    QString above = finalPathOf(h);
    for (const QString &name : qAsConst(names)) {
        const QString at = joined(handle->path, name);
        h = openFolderHandle(at, false);
        if (h == INVALID_HANDLE_VALUE && create) {
            DWORD code = ::GetLastError();
            if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
                && !::CreateDirectoryW(native(at).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
                setText(error, QStringLiteral("无法创建目录(") + errorText(int(::GetLastError()))
                            + QStringLiteral("): ") + QDir::toNativeSeparators(at));
                return HeldFolder();
            }
            h = openFolderHandle(at, false);
        }
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            return fail(at, ::GetFileAttributesW(native(at).c_str()), code);
        }
        handle->chain.push_back(h);
        attributes = attributesOf(h);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail(at, attributes, ::GetLastError());
        // The folder opened is the one below the held folder by that name,
        // not one a reparse point above it leads to.
        const QString here = finalPathOf(h);
        if (!above.isEmpty() && !here.isEmpty()
            && here.compare(childFinalPath(above, name), Qt::CaseInsensitive) != 0) {
            setText(link, at);
            setText(error, linkedFolderText(at));
            return HeldFolder();
        }
        above = here;
        handle->path = at;
    }
    return HeldFolder(std::move(handle));
}

HeldFolder::Kind HeldFolder::kindOf(const QString &name) const
{
    if (!m_handle)
        return Kind::Unknown;
    const DWORD attributes = ::GetFileAttributesW(native(filePath(name)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Kind::Missing : Kind::Unknown;
    }
    return kindOfAttributes(attributes);
}

bool HeldFolder::removeFile(const QString &name, QString *error, bool *missing) const
{
    setMissing(missing, false);
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        return false;
    }
    switch (kindOf(name)) {
    case Kind::File:
        break;
    case Kind::Missing:
        setMissing(missing, true);
        setText(error, QStringLiteral("文件不存在"));
        return false;
    case Kind::Link:
        setText(error, QStringLiteral("是链接"));
        return false;
    default:
        setText(error, QStringLiteral("不是普通文件"));
        return false;
    }
    beforeRemoval(filePath(name));
    const std::wstring path = native(filePath(name));
    if (!::DeleteFileW(path.c_str())) {
        const DWORD code = ::GetLastError();
        // Another deleter got there first and the file only waits for a
        // handle to close: it is going, as one already gone is.
        const bool going = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                           || (code == ERROR_ACCESS_DENIED && (deletePending(path) || kindOf(name) == Kind::Missing));
        setMissing(missing, going);
        if (going)
            setText(error, QStringLiteral("文件不存在"));
        else
            setText(error, code == ERROR_ACCESS_DENIED ? QStringLiteral("没有删除权限") : errorText(int(code)));
        return false;
    }
    return true;
}

bool HeldFolder::canList() const
{
    return m_handle
        && readNames(m_handle->chain.back(), m_handle->path, [](const QString &, const WIN32_FIND_DATAW &) {});
}

QVector<HeldFolder::Entry> HeldFolder::entries(bool *complete) const
{
    QVector<Entry> result;
    if (complete)
        *complete = false;
    if (!m_handle)
        return result;
    // The folder and those above it are held without delete sharing: its
    // path still names it.
    const bool whole = readNames(m_handle->chain.back(), m_handle->path,
                                 [&](const QString &name, const WIN32_FIND_DATAW &data) {
        if (isTempName(name)) {
            if (isPlainFile(data))
                sweepTemp(filePath(name));
            return;
        }
        Entry e;
        e.name = name;
        e.kind = kindOfAttributes(data.dwFileAttributes);
        if (e.kind == Kind::File)
            e.size = (qint64(data.nFileSizeHigh) << 32) | qint64(data.nFileSizeLow);
        result.append(e);
    });
    if (complete)
        *complete = whole;
    return result;
}

bool HeldFolder::clearStaleTemps() const
{
    if (!m_handle)
        return false;
    bool ok = true;
    const bool whole = readNames(m_handle->chain.back(), m_handle->path,
                                 [&](const QString &name, const WIN32_FIND_DATAW &data) {
        if (isTempName(name) && isPlainFile(data) && !sweepTemp(filePath(name)))
            ok = false;
    });
    return ok && whole;
}

HeldFolder::MakeFolder HeldFolder::makeFolder(const QString &name, QString *error) const
{
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        return MakeFolder::Failed;
    }
    if (::CreateDirectoryW(native(filePath(name)).c_str(), nullptr))
        return MakeFolder::Made;
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) {
        setText(error, errorText(int(code)));
        return MakeFolder::Failed;
    }
    return existingFolder(kindOf(name), error);
}

std::unique_ptr<HeldFolder::TempFile> HeldFolder::createTemp(const QString &name, bool ownerOnly,
                                                             QString *error, FileError *failure) const
{
    Q_UNUSED(ownerOnly) // the per-user folders' own access lists apply
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        setFailure(failure, FileError::of(FileError::Cause::Other));
        return nullptr;
    }
    if (firstTempIn(m_handle->path))
        clearStaleTemps();
    auto d = std::make_unique<TempFile::Private>();
    d->path = native(filePath(name));
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 64 && d->file == INVALID_HANDLE_VALUE && code == ERROR_FILE_EXISTS; ++attempt) {
        d->tempPath = native(filePath(tempNameFor(name)));
        // Made and opened in one step, sharing nothing: no sweep can delete
        // it while this handle is open. DELETE lets the handle rename it.
        d->file = ::CreateFileW(d->tempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (d->file == INVALID_HANDLE_VALUE)
            code = ::GetLastError();
    }
    if (d->file == INVALID_HANDLE_VALUE) {
        setText(error, errorText(int(code)));
        setFailure(failure, FileError::ofCode(int(code), filePath(name)));
        return nullptr;
    }
    std::unique_ptr<TempFile> file(new TempFile(std::move(d)));
    file->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return file;
}

bool HeldFolder::openSource(const QString &path, QFile *file, QString *error)
{
    const std::wstring p = native(path);
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        setText(error, code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? QStringLiteral("不存在")
                                                                                       : errorText(int(code)));
        return false;
    }
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        setText(error, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? QStringLiteral("是链接，未读取")
                       : (attributes & FILE_ATTRIBUTE_DIRECTORY)  ? QStringLiteral("是一个目录")
                                                                   : QStringLiteral("不是普通文件"));
        return false;
    }
    const HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                   nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setText(error, errorText(int(::GetLastError())));
        return false;
    }
    const DWORD opened = attributesOf(h);
    if (::GetFileType(h) != FILE_TYPE_DISK || opened == INVALID_FILE_ATTRIBUTES
        || (opened & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        ::CloseHandle(h);
        setText(error, QStringLiteral("不是普通文件"));
        return false;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        setText(error, QStringLiteral("无法打开文件"));
        return false;
    }
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::_close(fd);
        setText(error, QStringLiteral("无法打开文件"));
        return false;
    }
    return true;
}

bool HeldFolder::volumeOf(quint64 *volume) const
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!m_handle || m_handle->chain.empty() || !::GetFileInformationByHandle(m_handle->chain.back(), &info))
        return false;
    *volume = quint64(info.dwVolumeSerialNumber);
    return true;
}

bool HeldFolder::stampOf(const QFile &file, Stamp *stamp)
{
    if (file.handle() < 0)
        return false;
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info))
        return false;
    stamp->size = (qint64(info.nFileSizeHigh) << 32) | qint64(info.nFileSizeLow);
    stamp->modified = (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | qint64(info.ftLastWriteTime.dwLowDateTime);
    return true;
}

HeldFolder::TempFile::~TempFile()
{
    discard();
}

bool HeldFolder::TempFile::seekFile(qint64 pos)
{
    LARGE_INTEGER to;
    to.QuadPart = pos;
    if (!::SetFilePointerEx(d->file, to, nullptr, FILE_BEGIN)) {
        d->failure = int(::GetLastError());
        return false;
    }
    return true;
}

bool HeldFolder::TempFile::drain()
{
    if (d->failure)
        return false;
    if (d->buffer.isEmpty())
        return true;
    const bool ok = writeAll(d->file, d->buffer.constData(), d->buffer.size(), &d->failure);
    d->buffer.clear();
    return ok;
}

qint64 HeldFolder::TempFile::writeThrough(const char *data, qint64 size)
{
    if (d->file == INVALID_HANDLE_VALUE || d->failure)
        return -1;
    if (d->buffer.size() + size <= kBufferBytes) {
        if (d->buffer.capacity() < kBufferBytes)
            d->buffer.reserve(kBufferBytes);
        d->buffer.append(data, int(size));
        if (d->buffer.size() < kBufferBytes)
            return size;
        if (drain())
            return size;
        setErrorString(errorText(d->failure));
        return -1;
    }
    if (!drain() || !writeAll(d->file, data, size, &d->failure)) {
        setErrorString(errorText(d->failure));
        return -1;
    }
    return size;
}

HeldFolder::TempFile::Commit HeldFolder::TempFile::commit(QString *error, FileError *failure)
{
    if (d->finished || d->file == INVALID_HANDLE_VALUE) {
        setText(error, QStringLiteral("临时文件已关闭"));
        setFailure(failure, FileError::of(FileError::Cause::Other));
        return Commit::WriteFailed;
    }
    bool ok = drain();
    if (ok && !::FlushFileBuffers(d->file)) {
        d->failure = int(::GetLastError());
        ok = false;
    }
    QIODevice::close();
    if (!ok) {
        setText(error, errorText(d->failure));
        setFailure(failure, FileError::ofCode(d->failure));
        discard();
        return Commit::WriteFailed;
    }
    // Renamed through the open handle: closed first, the complete file
    // would be a stale one to a sweep until the rename. The name it takes
    // is no hidden one, so neither is the file.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(d->file, FileBasicInfo, &basic, sizeof basic)
        || !renameByHandle(d->file, d->path)) {
        int why = int(::GetLastError());
        if (why == ERROR_ACCESS_DENIED && heldWithoutDeleteSharing(d->path))
            why = ERROR_SHARING_VIOLATION;
        setText(error, errorText(why));
        setFailure(failure, FileError::ofCode(why));
        discard();
        return Commit::ReplaceFailed;
    }
    ::CloseHandle(d->file);
    d->file = INVALID_HANDLE_VALUE;
    d->finished = true;
    return Commit::Done;
}

void HeldFolder::TempFile::discard()
{
    if (d->file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(d->file);
        d->file = INVALID_HANDLE_VALUE;
    }
    if (!d->finished)
        ::DeleteFileW(d->tempPath.c_str());
    d->finished = true;
    if (isOpen())
        QIODevice::close();
}

#endif // Q_OS_WIN
// ---------------------------------------------------------------------------

HeldFolder::HeldFolder() = default;
HeldFolder::HeldFolder(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}
HeldFolder::HeldFolder(HeldFolder &&other) noexcept = default;
HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept = default;
HeldFolder::~HeldFolder() = default;

bool HeldFolder::isValid() const
{
    return m_handle != nullptr;
}

QString HeldFolder::path() const
{
    return m_handle ? m_handle->path : QString();
}

QString HeldFolder::filePath(const QString &name) const
{
    return joined(path(), name);
}

HeldFolder::TempFile::TempFile(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

int HeldFolder::TempFile::failure() const
{
    return d->failure;
}

qint64 HeldFolder::TempFile::writeData(const char *data, qint64 size)
{
    const qint64 written = writeThrough(data, size);
    if (written > 0) {
        d->pos += written;
        d->size = qMax(d->size, d->pos);
    }
    return written;
}

bool HeldFolder::TempFile::flushBuffer()
{
    if (drain())
        return true;
    setErrorString(errorText(d->failure));
    return false;
}

qint64 HeldFolder::TempFile::size() const
{
    return d->size;
}

bool HeldFolder::TempFile::seek(qint64 pos)
{
    if (pos < 0 || !drain() || !seekFile(pos))
        return false;
    d->pos = pos;
    return QIODevice::seek(pos);
}

qint64 HeldFolder::TempFile::readData(char *, qint64)
{
    return -1;
}
