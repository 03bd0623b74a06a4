#include "base/lockprobe.h"

#include <QDir>
#include <QFile>

#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Whether another handle holds a byte-range lock (LockFileEx) on some part
// of the file open at handle. The probe's own exclusive lock lasts only as
// long as the look.
bool hasRangeLock(HANDLE handle)
{
    OVERLAPPED whole = {};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
    return false;
}
#else
// Whether a record lock of any kind lies on some part of the file open at
// fd. A write lock is asked for since it conflicts with read and write
// locks alike.
bool hasRecordLock(int fd)
{
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 0; // to the end of the file, however it grows
#ifdef F_OFD_GETLK
    query.l_pid = 0; // the kernel requires it for open-file-description locks
    if (::fcntl(fd, F_OFD_GETLK, &query) == 0)
        return query.l_type != F_UNLCK;
    if (errno != EINVAL)
        return false;
    query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
#endif
    if (::fcntl(fd, F_GETLK, &query) == 0)
        return query.l_type != F_UNLCK;
    return false;
}

// Whether a flock() lock, shared or exclusive, is on the file. The probe's
// own exclusive lock lasts only as long as the look.
bool hasFlock(int fd)
{
    // Two probes of one file at once (two deleters of the program on the
    // same photos) would each find the other's short lock and call the
    // file held by another program: the program's own probes take turns.
    static std::mutex probing;
    const std::lock_guard<std::mutex> turn(probing);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}
#endif

} // namespace

namespace LockProbe {

bool isLocked(const QString &path)
{
#ifdef Q_OS_WIN
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES
        || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return false;
    // Two probes of one file at once (two deleters of the program on the
    // same photos) would each find the other's short lock and call the
    // file held by another program: the program's own probes take turns.
    static std::mutex probing;
    const std::lock_guard<std::mutex> turn(probing);
    // Asking to delete while sharing everything fails exactly when a handle
    // of another program does not share deletion, that is when the removal
    // would fail. The program's own handles share it (its readers, the
    // other deleter's removal), so they neither count as holders nor are
    // stopped by the look.
    const HANDLE handle = ::CreateFileW(native.c_str(), DELETE | FILE_READ_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    }
    const bool locked = hasRangeLock(handle);
    ::CloseHandle(handle);
    return locked;
#else
    const QByteArray native = QFile::encodeName(path);
    // Only a regular file is opened: opening a pipe would wait for a
    // writer, and a device may act on being opened. A pipe put in the
    // file's place after this look still does not block the open.
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Read access suffices: asking for a record lock needs no write access,
    // and flock() needs none at all.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool locked = hasFlock(fd) || hasRecordLock(fd);
    // close() also drops every process-bound record lock this process holds
    // on the file; the program takes none on the files it deletes.
    ::close(fd);
    return locked;
#endif
}

} // namespace LockProbe
