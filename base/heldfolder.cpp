#include "base/heldfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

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

QString cleaned(const QString &path)
{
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

QString HeldFolder::diskFullText()
{
    return QStringLiteral("磁盘空间不足");
}

QString HeldFolder::shareGoneText()
{
    return QStringLiteral("共享目录不可用（网络断开或共享已失效）");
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

// The causes a file operation meets, each worded once for every platform.
enum class Cause {
    Unknown,
    DiskFull,
    NoPermission,
    ReadOnly,
    Missing,
    NotAFolder,
    IsAFolder,
    LinkOnWay,
    BadName,
    TooLong,
    Exists,
    InUse,
    TooManyOpen,
    ReadWrite,
    NotRegular,
    OtherDisk,
    ShareGone,
    NoMemory,
    Unsupported,
    Interrupted,
    BeingDeleted,
};

QString causeText(Cause cause)
{
    switch (cause) {
    case Cause::DiskFull:
        return HeldFolder::diskFullText();
    case Cause::NoPermission:
        return QStringLiteral("没有权限");
    case Cause::ReadOnly:
        return QStringLiteral("磁盘是只读的");
    case Cause::Missing:
        return QStringLiteral("文件或目录不存在");
    case Cause::NotAFolder:
        return QStringLiteral("路径中有一段不是目录");
    case Cause::IsAFolder:
        return QStringLiteral("是一个目录");
    case Cause::LinkOnWay:
        return QStringLiteral("路径中有链接");
    case Cause::BadName:
        return QStringLiteral("文件名含有该磁盘不允许的字符");
    case Cause::TooLong:
        return QStringLiteral("路径或文件名过长");
    case Cause::Exists:
        return QStringLiteral("已存在同名的文件或目录");
    case Cause::InUse:
        return QStringLiteral("文件正被占用");
    case Cause::TooManyOpen:
        return QStringLiteral("打开的文件过多");
    case Cause::ReadWrite:
        return QStringLiteral("读写出错（磁盘或共享故障）");
    case Cause::NotRegular:
        return QStringLiteral("不是普通文件");
    case Cause::OtherDisk:
        return QStringLiteral("源和目标不在同一个磁盘上");
    case Cause::ShareGone:
        return HeldFolder::shareGoneText();
    case Cause::NoMemory:
        return QStringLiteral("内存不足");
    case Cause::Unsupported:
        return QStringLiteral("该磁盘不支持此操作");
    case Cause::Interrupted:
        return QStringLiteral("操作被中断");
    case Cause::BeingDeleted:
        return QStringLiteral("文件正在被删除");
    case Cause::Unknown:
        break;
    }
    return QStringLiteral("未知的系统错误");
}

// The text of a cause; an unknown code is logged with its number, which
// the user never reads.
QString codeText(Cause cause, const char *system, quint32 code)
{
    if (cause == Cause::Unknown)
        qCWarning(lcHeld).noquote() << QStringLiteral("未知的系统错误 (%1 %2)").arg(QLatin1String(system)).arg(code);
    return causeText(cause);
}

Cause posixCause(int code)
{
    switch (code) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return Cause::DiskFull;
    case EACCES:
    case EPERM:
        return Cause::NoPermission;
    case EROFS:
        return Cause::ReadOnly;
    case ENOENT:
        return Cause::Missing;
    case ENOTDIR:
        return Cause::NotAFolder;
    case EISDIR:
        return Cause::IsAFolder;
    case ELOOP:
        return Cause::LinkOnWay;
    // A share or a Windows disk refuses a name it cannot hold (":", "?",
    // a trailing dot) with EINVAL, or with EILSEQ for characters outside
    // its encoding.
    case EINVAL:
    case EILSEQ:
        return Cause::BadName;
    case ENAMETOOLONG:
        return Cause::TooLong;
    case EEXIST:
    case ENOTEMPTY:
        return Cause::Exists;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return Cause::InUse;
    case EMFILE:
    case ENFILE:
        return Cause::TooManyOpen;
    case EIO:
        return Cause::ReadWrite;
    case ENXIO:
    case ENODEV:
        return Cause::NotRegular;
    case EXDEV:
        return Cause::OtherDisk;
    case ENOTCONN:
#ifdef ESTALE
    case ESTALE:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED:
    case ECONNREFUSED:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
        return Cause::ShareGone;
    case ENOMEM:
        return Cause::NoMemory;
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS:
        return Cause::Unsupported;
    case EINTR:
    case ECANCELED:
        return Cause::Interrupted;
    default:
        return Cause::Unknown;
    }
}

// The system error codes of Windows the file calls return, by number, so
// the table is one on every platform (and checked against the SDK's names
// where they exist).
enum WindowsError : quint32 {
    WinFileNotFound = 2,
    WinPathNotFound = 3,
    WinTooManyOpenFiles = 4,
    WinAccessDenied = 5,
    WinNotEnoughMemory = 8,
    WinOutOfMemory = 14,
    WinInvalidDrive = 15,
    WinNotSameDevice = 17,
    WinWriteProtect = 19,
    WinNotReady = 21,
    WinCrc = 23,
    WinSeek = 25,
    WinSectorNotFound = 27,
    WinWriteFault = 29,
    WinReadFault = 30,
    WinGenFailure = 31,
    WinSharingViolation = 32,
    WinLockViolation = 33,
    WinHandleDiskFull = 39,
    WinNotSupported = 50,
    WinRemNotList = 51,
    WinBadNetpath = 53,
    WinNetworkBusy = 54,
    WinDevNotExist = 55,
    WinBadNetResp = 58,
    WinUnexpNetErr = 59,
    WinNetnameDeleted = 64,
    WinNetworkAccessDenied = 65,
    WinBadNetName = 67,
    WinFileExists = 80,
    WinDriveLocked = 108,
    WinDiskFull = 112,
    WinSemTimeout = 121,
    WinInvalidName = 123,
    WinDirNotEmpty = 145,
    WinPathBusy = 148,
    WinBadPathname = 161,
    WinBusy = 170,
    WinAlreadyExists = 183,
    WinFilenameExcedRange = 206,
    WinVcDisconnected = 240,
    WinDirectory = 267,
    WinDeletePending = 303,
    WinOperationAborted = 995,
    WinIoDevice = 1117,
    WinNoNetwork = 1222,
    WinUserMappedFile = 1224,
    WinNetworkUnreachable = 1231,
    WinHostUnreachable = 1232,
    WinConnectionAborted = 1236,
    WinDiskQuotaExceeded = 1295, // missing from older SDK headers
    WinPrivilegeNotHeld = 1314,
    WinCantResolveFilename = 1921,
};

#ifdef Q_OS_WIN
static_assert(WinFileNotFound == quint32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND");
static_assert(WinPathNotFound == quint32(ERROR_PATH_NOT_FOUND), "ERROR_PATH_NOT_FOUND");
static_assert(WinTooManyOpenFiles == quint32(ERROR_TOO_MANY_OPEN_FILES), "ERROR_TOO_MANY_OPEN_FILES");
static_assert(WinAccessDenied == quint32(ERROR_ACCESS_DENIED), "ERROR_ACCESS_DENIED");
static_assert(WinNotEnoughMemory == quint32(ERROR_NOT_ENOUGH_MEMORY), "ERROR_NOT_ENOUGH_MEMORY");
static_assert(WinOutOfMemory == quint32(ERROR_OUTOFMEMORY), "ERROR_OUTOFMEMORY");
static_assert(WinInvalidDrive == quint32(ERROR_INVALID_DRIVE), "ERROR_INVALID_DRIVE");
static_assert(WinNotSameDevice == quint32(ERROR_NOT_SAME_DEVICE), "ERROR_NOT_SAME_DEVICE");
static_assert(WinWriteProtect == quint32(ERROR_WRITE_PROTECT), "ERROR_WRITE_PROTECT");
static_assert(WinNotReady == quint32(ERROR_NOT_READY), "ERROR_NOT_READY");
static_assert(WinCrc == quint32(ERROR_CRC), "ERROR_CRC");
static_assert(WinSeek == quint32(ERROR_SEEK), "ERROR_SEEK");
static_assert(WinSectorNotFound == quint32(ERROR_SECTOR_NOT_FOUND), "ERROR_SECTOR_NOT_FOUND");
static_assert(WinWriteFault == quint32(ERROR_WRITE_FAULT), "ERROR_WRITE_FAULT");
static_assert(WinReadFault == quint32(ERROR_READ_FAULT), "ERROR_READ_FAULT");
static_assert(WinGenFailure == quint32(ERROR_GEN_FAILURE), "ERROR_GEN_FAILURE");
static_assert(WinSharingViolation == quint32(ERROR_SHARING_VIOLATION), "ERROR_SHARING_VIOLATION");
static_assert(WinLockViolation == quint32(ERROR_LOCK_VIOLATION), "ERROR_LOCK_VIOLATION");
static_assert(WinHandleDiskFull == quint32(ERROR_HANDLE_DISK_FULL), "ERROR_HANDLE_DISK_FULL");
static_assert(WinNotSupported == quint32(ERROR_NOT_SUPPORTED), "ERROR_NOT_SUPPORTED");
static_assert(WinRemNotList == quint32(ERROR_REM_NOT_LIST), "ERROR_REM_NOT_LIST");
static_assert(WinBadNetpath == quint32(ERROR_BAD_NETPATH), "ERROR_BAD_NETPATH");
static_assert(WinNetworkBusy == quint32(ERROR_NETWORK_BUSY), "ERROR_NETWORK_BUSY");
static_assert(WinDevNotExist == quint32(ERROR_DEV_NOT_EXIST), "ERROR_DEV_NOT_EXIST");
static_assert(WinBadNetResp == quint32(ERROR_BAD_NET_RESP), "ERROR_BAD_NET_RESP");
static_assert(WinUnexpNetErr == quint32(ERROR_UNEXP_NET_ERR), "ERROR_UNEXP_NET_ERR");
static_assert(WinNetnameDeleted == quint32(ERROR_NETNAME_DELETED), "ERROR_NETNAME_DELETED");
static_assert(WinNetworkAccessDenied == quint32(ERROR_NETWORK_ACCESS_DENIED), "ERROR_NETWORK_ACCESS_DENIED");
static_assert(WinBadNetName == quint32(ERROR_BAD_NET_NAME), "ERROR_BAD_NET_NAME");
static_assert(WinFileExists == quint32(ERROR_FILE_EXISTS), "ERROR_FILE_EXISTS");
static_assert(WinDriveLocked == quint32(ERROR_DRIVE_LOCKED), "ERROR_DRIVE_LOCKED");
static_assert(WinDiskFull == quint32(ERROR_DISK_FULL), "ERROR_DISK_FULL");
static_assert(WinSemTimeout == quint32(ERROR_SEM_TIMEOUT), "ERROR_SEM_TIMEOUT");
static_assert(WinInvalidName == quint32(ERROR_INVALID_NAME), "ERROR_INVALID_NAME");
static_assert(WinDirNotEmpty == quint32(ERROR_DIR_NOT_EMPTY), "ERROR_DIR_NOT_EMPTY");
static_assert(WinPathBusy == quint32(ERROR_PATH_BUSY), "ERROR_PATH_BUSY");
static_assert(WinBadPathname == quint32(ERROR_BAD_PATHNAME), "ERROR_BAD_PATHNAME");
static_assert(WinBusy == quint32(ERROR_BUSY), "ERROR_BUSY");
static_assert(WinAlreadyExists == quint32(ERROR_ALREADY_EXISTS), "ERROR_ALREADY_EXISTS");
static_assert(WinFilenameExcedRange == quint32(ERROR_FILENAME_EXCED_RANGE), "ERROR_FILENAME_EXCED_RANGE");
static_assert(WinVcDisconnected == quint32(ERROR_VC_DISCONNECTED), "ERROR_VC_DISCONNECTED");
static_assert(WinDirectory == quint32(ERROR_DIRECTORY), "ERROR_DIRECTORY");
static_assert(WinDeletePending == quint32(ERROR_DELETE_PENDING), "ERROR_DELETE_PENDING");
static_assert(WinOperationAborted == quint32(ERROR_OPERATION_ABORTED), "ERROR_OPERATION_ABORTED");
static_assert(WinIoDevice == quint32(ERROR_IO_DEVICE), "ERROR_IO_DEVICE");
static_assert(WinNoNetwork == quint32(ERROR_NO_NETWORK), "ERROR_NO_NETWORK");
static_assert(WinUserMappedFile == quint32(ERROR_USER_MAPPED_FILE), "ERROR_USER_MAPPED_FILE");
static_assert(WinNetworkUnreachable == quint32(ERROR_NETWORK_UNREACHABLE), "ERROR_NETWORK_UNREACHABLE");
static_assert(WinHostUnreachable == quint32(ERROR_HOST_UNREACHABLE), "ERROR_HOST_UNREACHABLE");
static_assert(WinConnectionAborted == quint32(ERROR_CONNECTION_ABORTED), "ERROR_CONNECTION_ABORTED");
static_assert(WinPrivilegeNotHeld == quint32(ERROR_PRIVILEGE_NOT_HELD), "ERROR_PRIVILEGE_NOT_HELD");
static_assert(WinCantResolveFilename == quint32(ERROR_CANT_RESOLVE_FILENAME), "ERROR_CANT_RESOLVE_FILENAME");
#endif

Cause windowsCause(quint32 code)
{
    switch (code) {
    case WinDiskFull:
    case WinHandleDiskFull:
    case WinDiskQuotaExceeded:
        return Cause::DiskFull;
    case WinAccessDenied:
    case WinNetworkAccessDenied:
    case WinPrivilegeNotHeld:
        return Cause::NoPermission;
    case WinWriteProtect:
        return Cause::ReadOnly;
    case WinFileNotFound:
    case WinPathNotFound:
    case WinInvalidDrive:
        return Cause::Missing;
    case WinDirectory:
        return Cause::NotAFolder;
    case WinCantResolveFilename:
        return Cause::LinkOnWay;
    case WinInvalidName:
    case WinBadPathname:
        return Cause::BadName;
    case WinFilenameExcedRange:
        return Cause::TooLong;
    case WinAlreadyExists:
    case WinFileExists:
    case WinDirNotEmpty:
        return Cause::Exists;
    case WinSharingViolation:
    case WinLockViolation:
    case WinUserMappedFile:
    case WinBusy:
    case WinPathBusy:
    case WinDriveLocked:
        return Cause::InUse;
    case WinTooManyOpenFiles:
        return Cause::TooManyOpen;
    case WinCrc:
    case WinIoDevice:
    case WinReadFault:
    case WinWriteFault:
    case WinGenFailure:
    case WinSeek:
    case WinSectorNotFound:
    case WinNotReady:
        return Cause::ReadWrite;
    case WinNotSameDevice:
        return Cause::OtherDisk;
    case WinNetnameDeleted:
    case WinBadNetpath:
    case WinNetworkUnreachable:
    case WinHostUnreachable:
    case WinUnexpNetErr:
    case WinSemTimeout:
    case WinDevNotExist:
    case WinBadNetName:
    case WinNetworkBusy:
    case WinRemNotList:
    case WinBadNetResp:
    case WinVcDisconnected:
    case WinNoNetwork:
    case WinConnectionAborted:
        return Cause::ShareGone;
    case WinNotEnoughMemory:
    case WinOutOfMemory:
        return Cause::NoMemory;
    case WinNotSupported:
        return Cause::Unsupported;
    case WinOperationAborted:
        return Cause::Interrupted;
    case WinDeletePending:
        return Cause::BeingDeleted;
    default:
        return Cause::Unknown;
    }
}

} // namespace

QString HeldFolder::posixErrorText(int code)
{
    return codeText(posixCause(code), "errno", quint32(code));
}

QString HeldFolder::windowsErrorText(quint32 code)
{
    return codeText(windowsCause(code), "Windows", code);
}

bool HeldFolder::isPermissionCode(int code)
{
#ifdef Q_OS_WIN
    const Cause cause = windowsCause(quint32(code));
#else
    const Cause cause = posixCause(code);
#endif
    return cause == Cause::NoPermission || cause == Cause::ReadOnly;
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

HeldFolder HeldFolder::open(const QString &path, QString *error)
{
    const QString p = cleaned(path);
    const int fd = openFolderAt(AT_FDCWD, QFile::encodeName(p), true);
    if (fd < 0) {
        setText(error, errorText(errno) + QStringLiteral(": ") + QDir::toNativeSeparators(p));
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

bool HeldFolder::removeFile(const QString &name, QString *error) const
{
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        return false;
    }
    const QByteArray n = QFile::encodeName(name);
    struct stat st;
    if (::fstatat(m_handle->fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        setText(error, errno == ENOENT ? QStringLiteral("文件不存在") : errorText(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setText(error, S_ISLNK(st.st_mode) ? QStringLiteral("是链接") : QStringLiteral("不是普通文件"));
        return false;
    }
    if (::unlinkat(m_handle->fd, n.constData(), 0) != 0) {
        const int why = errno;
        // A file in a folder the user may not change.
        setText(error, why == EACCES || why == EPERM ? QStringLiteral("没有删除权限") : errorText(why));
        return false;
    }
    return true;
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
                                                             QString *error) const
{
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        return nullptr;
    }
    auto d = std::make_unique<TempFile::Private>();
    d->name = QFile::encodeName(name);
    mode_t keptMode = 0;
    struct stat st;
    if (!ownerOnly && ::fstatat(m_handle->fd, d->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode))
        keptMode = st.st_mode & 07777;
    if (firstTempIn(m_handle->path))
        clearStaleTemps();
    int why = EEXIST;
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
        return nullptr;
    }
    // Kept from the file replaced, as a plain overwrite would keep them; a
    // new file has the user's default (the mode above less the umask).
    if (keptMode)
        ::fchmod(d->fd, keptMode);
    d->dirFd = ::fcntl(m_handle->fd, F_DUPFD_CLOEXEC, 0);
    if (d->dirFd < 0) {
        why = errno;
        ::close(d->fd);
        ::unlinkat(m_handle->fd, d->tempName.constData(), 0);
        setText(error, errorText(why));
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

void HeldFolder::TempFile::keepPermissionsOf(const QFile &source)
{
    struct stat st;
    if (d->fd >= 0 && source.handle() >= 0 && ::fstat(source.handle(), &st) == 0)
        ::fchmod(d->fd, st.st_mode & 07777);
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

HeldFolder::TempFile::Commit HeldFolder::TempFile::commit(QString *error)
{
    if (d->finished || d->fd < 0) {
        setText(error, QStringLiteral("临时文件已关闭"));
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
        discard();
        return Commit::WriteFailed;
    }
    if (::renameat(d->dirFd, d->tempName.constData(), d->dirFd, d->name.constData()) != 0) {
        const int why = errno;
        release();
        setText(error, errorText(why));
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

// Calls visit with the name and find data of every entry of the folder at
// path but "." and "..". False when the listing broke off.
template<typename Visit>
bool readNames(const QString &path, Visit visit)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(native(joined(path, QStringLiteral("*"))).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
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
// with the one above it.
QString finalPathOf(HANDLE handle)
{
    wchar_t buffer[32768];
    const DWORD n = ::GetFinalPathNameByHandleW(handle, buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= std::size(buffer))
        return QString();
    return QString::fromWCharArray(buffer, int(n));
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

HeldFolder HeldFolder::open(const QString &path, QString *error)
{
    const QString p = cleaned(path);
    const HANDLE h = openFolderHandle(p, true);
    if (h == INVALID_HANDLE_VALUE) {
        setText(error, errorText(int(::GetLastError())) + QStringLiteral(": ") + QDir::toNativeSeparators(p));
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
            && here.compare(above + QLatin1Char('\\') + name, Qt::CaseInsensitive) != 0) {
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

bool HeldFolder::removeFile(const QString &name, QString *error) const
{
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
        return false;
    }
    switch (kindOf(name)) {
    case Kind::File:
        break;
    case Kind::Missing:
        setText(error, QStringLiteral("文件不存在"));
        return false;
    case Kind::Link:
        setText(error, QStringLiteral("是链接"));
        return false;
    default:
        setText(error, QStringLiteral("不是普通文件"));
        return false;
    }
    if (!::DeleteFileW(native(filePath(name)).c_str())) {
        const DWORD code = ::GetLastError();
        setText(error, code == ERROR_ACCESS_DENIED ? QStringLiteral("没有删除权限") : errorText(int(code)));
        return false;
    }
    return true;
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
    const bool whole = readNames(m_handle->path, [&](const QString &name, const WIN32_FIND_DATAW &data) {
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
    const bool whole = readNames(m_handle->path, [&](const QString &name, const WIN32_FIND_DATAW &data) {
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
                                                             QString *error) const
{
    Q_UNUSED(ownerOnly) // the per-user folders' own access lists apply
    if (!m_handle) {
        setText(error, QStringLiteral("目录未打开"));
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

void HeldFolder::TempFile::keepPermissionsOf(const QFile &source)
{
    Q_UNUSED(source) // a new file takes its folder's access list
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

HeldFolder::TempFile::Commit HeldFolder::TempFile::commit(QString *error)
{
    if (d->finished || d->file == INVALID_HANDLE_VALUE) {
        setText(error, QStringLiteral("临时文件已关闭"));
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
        setText(error, errorText(int(::GetLastError())));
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
