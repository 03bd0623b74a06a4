// Takes one kind of lock on a file, says "locked" on its standard output
// and keeps the lock until its standard input closes or it is killed.
// Record locks belong to a process, so a test that wants to see one as
// another program's must have it taken here.
//
//   vq_lock_holder KIND PATH
//   KIND on POSIX: flock-shared, flock-exclusive, fcntl-read, fcntl-write,
//         lockf, ofd-write, none
//   KIND on Windows: share-none (open sharing nothing), share-read-write
//         (open sharing all but deletion, as a viewer does), lockfile-shared,
//         lockfile-exclusive (LockFileEx on the whole file of a handle that
//         shares everything), none
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
bool holdWindows(const char *kind, const char *path)
{
    if (std::strcmp(kind, "none") == 0)
        return true;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (std::strcmp(kind, "share-none") == 0)
        share = 0;
    else if (std::strcmp(kind, "share-read-write") == 0)
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    else if (std::strcmp(kind, "lockfile-shared") != 0 && std::strcmp(kind, "lockfile-exclusive") != 0)
        return false;
    // Left open until the process ends.
    const HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "CreateFile: error %lu\n", ::GetLastError());
        return false;
    }
    if (std::strncmp(kind, "lockfile-", 9) != 0)
        return true;
    OVERLAPPED whole = {};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (std::strcmp(kind, "lockfile-exclusive") == 0 ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole);
}
#else
bool recordLock(int fd, int command, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(fd, command, &lock) == 0;
}

bool holdPosix(const char *kind, const char *path)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open");
        return false;
    }
    // The descriptor stays open until the process ends.
    if (std::strcmp(kind, "flock-shared") == 0)
        return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (std::strcmp(kind, "flock-exclusive") == 0)
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (std::strcmp(kind, "fcntl-read") == 0)
        return recordLock(fd, F_SETLK, F_RDLCK);
    if (std::strcmp(kind, "fcntl-write") == 0)
        return recordLock(fd, F_SETLK, F_WRLCK);
    if (std::strcmp(kind, "ofd-write") == 0)
        return recordLock(fd, F_OFD_SETLK, F_WRLCK);
    if (std::strcmp(kind, "lockf") == 0)
        return ::lockf(fd, F_TLOCK, 0) == 0;
    return std::strcmp(kind, "none") == 0;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vq_lock_holder KIND PATH\n");
        return 2;
    }
    const char *kind = argv[1];
#ifdef _WIN32
    // "locked\n" as the test waits for it, not "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    const bool ok = holdWindows(kind, argv[2]);
#else
    const bool ok = holdPosix(kind, argv[2]);
#endif
    if (!ok) {
        std::fprintf(stderr, "%s: the lock was not taken\n", kind);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    // Until the test closes the pipe.
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
