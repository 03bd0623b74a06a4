// Takes one kind of lock on a file, says "locked" on its standard output
// and keeps the lock until its standard input closes or it is killed.
// Record locks belong to a process, so a test that wants to see one as
// another program's must have it taken here.
//
//   vq_lock_holder KIND PATH
//   KIND: flock-shared, flock-exclusive, fcntl-read, fcntl-write, lockf,
//         ofd-write, none
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool recordLock(int fd, int command, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(fd, command, &lock) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vq_lock_holder KIND PATH\n");
        return 2;
    }
    const char *kind = argv[1];
    const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    bool ok = true;
    if (std::strcmp(kind, "flock-shared") == 0)
        ok = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    else if (std::strcmp(kind, "flock-exclusive") == 0)
        ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    else if (std::strcmp(kind, "fcntl-read") == 0)
        ok = recordLock(fd, F_SETLK, F_RDLCK);
    else if (std::strcmp(kind, "fcntl-write") == 0)
        ok = recordLock(fd, F_SETLK, F_WRLCK);
    else if (std::strcmp(kind, "ofd-write") == 0)
        ok = recordLock(fd, F_OFD_SETLK, F_WRLCK);
    else if (std::strcmp(kind, "lockf") == 0)
        ok = ::lockf(fd, F_TLOCK, 0) == 0;
    else if (std::strcmp(kind, "none") != 0)
        ok = false;
    if (!ok) {
        std::perror(kind);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    return 0;
}
