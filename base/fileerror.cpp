/*
 * Sorts the system's error numbers into FileError's causes and gives each cause a short Chinese
 * text for the user. On Windows a code is read as a Windows system error code, elsewhere as an
 * errno value; causeOfCode() picks the table, and ofCode() keeps the raw code beside the cause it
 * found. The Windows numbers are written out in WindowsError so that table builds on every
 * platform, and on Windows each one but the quota error is checked against the SDK's name at
 * compile time. Causes such as Refused, Cancelled and SourceChanged come from no code: neither
 * table returns them, and they reach a FileError only through of().
 */
#include "base/fileerror.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The system error codes of Windows the file calls return, by number, so
// the table is one on every platform (and checked against the SDK's names
// where they exist).
enum WindowsError : quint32 {
    // Only the numbers windowsCause() looks for; any other code falls to its default.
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
// A number written wrong in WindowsError stops the Windows build here instead of sorting errors
// into the wrong cause.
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

} // namespace

// No code is set, so the error carries the cause alone, as for a refusal or a cancel that the
// system never reported.
FileError FileError::of(Cause cause, const QString &path)
{
    FileError error;
    error.cause = cause;
    error.path = path;
    return error;
}

// The raw code is kept beside its cause, so a code that sorts to Unknown still leaves its number
// to show or log.
FileError FileError::ofCode(int code, const QString &path)
{
    FileError error;
    error.cause = causeOfCode(code);
    error.code = code;
    error.path = path;
    return error;
}

FileError::Cause FileError::causeOfCode(int code)
{
#ifdef Q_OS_WIN
    // The int is read back as unsigned, so a code the caller stored in an int gets the same bits
    // on the way out.
    return windowsCause(quint32(code));
#else
    return posixCause(code);
#endif
}

QString FileError::causeText(Cause cause)
{
    // Each cause is listed by itself, so a cause added to the enum without text here is caught by
    // the compiler's switch warning.
    switch (cause) {
    case Cause::DiskFull:
        return QStringLiteral("磁盘空间不足");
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
        return QStringLiteral("共享目录不可用（网络断开或共享已失效）");
    case Cause::NoMemory:
        return QStringLiteral("内存不足");
    case Cause::Unsupported:
        return QStringLiteral("该磁盘不支持此操作");
    case Cause::Interrupted:
        return QStringLiteral("操作被中断");
    case Cause::BeingDeleted:
        return QStringLiteral("文件正在被删除");
    case Cause::Cancelled:
        return QStringLiteral("已取消");
    case Cause::SourceChanged:
        return QStringLiteral("拷贝时原文件已改变");
    case Cause::Refused:
        return QStringLiteral("拒绝写入");
    // None has no text, so a caller can append causeText() without testing for an error first.
    case Cause::None:
        return QString();
    // Unknown and Other share the generic text after the switch.
    case Cause::Unknown:
    case Cause::Other:
        break;
    }
    return QStringLiteral("未知的系统错误");
}

FileError::Cause FileError::posixCause(int code)
{
    switch (code) {
    // EDQUOT and EFBIG show as a full disk: out of quota, or a file too large for the disk, leaves
    // the user the same way out, more room.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return Cause::DiskFull;
    // EPERM reads like EACCES to the user: both say the system will not allow it.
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
    // ENOTEMPTY sorts with EEXIST: a folder that cannot go because it still holds files is
    // reported as something being in the way.
    case EEXIST:
    case ENOTEMPTY:
        return Cause::Exists;
    case EBUSY:
    case ETXTBSY:
    // EWOULDBLOCK is the same number as EAGAIN on some systems, where two equal case labels would
    // not compile; the #if keeps the label only where the numbers differ.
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
    // ENXIO and ENODEV come from opening a device or pipe rather than a file, so they read as not
    // a regular file.
    case ENXIO:
    case ENODEV:
        return Cause::NotRegular;
    case EXDEV:
        return Cause::OtherDisk;
    // Lost connections, stale handles and unreachable hosts all mean the share can no longer be
    // reached, whichever one the system reports.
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
    // ENOTSUP and EOPNOTSUPP are one number on some systems; the #if avoids a duplicate case label
    // there.
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS:
        return Cause::Unsupported;
    // ECANCELED sorts as Interrupted, not Cancelled: Cancelled comes only from of(), for a cancel
    // asked for by this program.
    case EINTR:
    case ECANCELED:
        return Cause::Interrupted;
    // Any number not listed, including one not defined on this system, is Unknown, which
    // causeText() shows as the generic text.
    default:
        return Cause::Unknown;
    }
}

FileError::Cause FileError::windowsCause(quint32 code)
{
    // Grouped like posixCause(), so the same failure reads the same on either system.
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
    // ERROR_DIRECTORY is the system's 'directory name is invalid', which is why it reads as a
    // piece of the path not being a folder.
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
    // Disk faults and a drive that is not ready all read as a read or write error, as EIO does
    // elsewhere.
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
    // Besides the network errors, a semaphore timeout and a device that no longer exists read as a
    // lost share, as they do on a dropped network drive.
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
    // BeingDeleted comes only from this table; posixCause() has no code for it.
    case WinDeletePending:
        return Cause::BeingDeleted;
    default:
        return Cause::Unknown;
    }
}
