/* A network share that misbehaves on command, for the tests: a pass-through
 * FUSE file system that mirrors SOURCE at MOUNTPOINT and reads one command a
 * line on its standard input, answering "ok" (or "error ...") on standard
 * output:
 *
 *   delay N     every call waits N milliseconds first (0: none)
 *   hang [MS]   every call waits until "release" or "normal", or with MS
 *               until MS milliseconds have passed: a test whose code under
 *               test blocks the test's own thread on the share still gets
 *               its thread back, and fails by the time it lost
 *   release     hung calls go on; the delay and failure stay as they are
 *   fail NAME [N]  every call fails with that errno (EIO, ENOTCONN, ESTALE,
 *               EHOSTDOWN, ETIMEDOUT, EACCES, ENOENT) or a number; with N
 *               only the next N calls do, as a share that fails now and then
 *   failsync NAME  every fsync and fdatasync fails with that errno, and
 *               nothing else does: a share whose write-back fails only when
 *               a file is synced (writes and close succeed)
 *   waiting     answers "ok N": N calls are held by the hang now
 *   normal      no delay, no hang, no failure
 *
 * It says "ready" once the kernel has sent the mount's first request. When
 * its standard input closes (the test ended, or died) it lets every hung
 * call go, unmounts lazily and exits, so no hung mount outlives the test.
 *
 *   vq_slow_share SOURCE MOUNTPOINT
 *
 * The kernel caches nothing (attribute and entry time-outs 0, direct I/O):
 * every look at the share reaches this program and pays its delay, as a
 * look at a slow share does.
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char g_source[PATH_MAX];
static char g_mountpoint[PATH_MAX];

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
/* Waits on the monotonic clock (set up in main). */
static pthread_cond_t g_changed;
static int g_delayMs = 0;
static int g_hang = 0;
/* When a hang with a time limit ends by itself; unset without one. */
static int g_hangTimed = 0;
static struct timespec g_hangEnds;
static int g_failErrno = 0;
/* Calls still to fail; 0: every call while g_failErrno is set. */
static int g_failCount = 0;
/* The errno every sync fails with; 0: syncs pass. */
static int g_failSyncErrno = 0;
/* Calls held by the hang now. */
static int g_waiting = 0;
/* Counts releases, so a call hung before one goes on even when "hang"
 * comes again before it wakes. */
static unsigned long g_releases = 0;
static int g_ending = 0;

static void say(const char *line)
{
    printf("%s\n", line);
    fflush(stdout);
}

static int hangOver(void)
{
    if (!g_hangTimed)
        return 0;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > g_hangEnds.tv_sec || (now.tv_sec == g_hangEnds.tv_sec && now.tv_nsec >= g_hangEnds.tv_nsec)) {
        g_hang = 0;
        g_hangTimed = 0;
        return 1;
    }
    return 0;
}

/* What every call goes through first: the failure, the hang, the delay. */
static int gate(void)
{
    pthread_mutex_lock(&g_lock);
    const unsigned long released = g_releases;
    ++g_waiting;
    while (g_hang && !g_ending && g_releases == released && !hangOver()) {
        if (g_hangTimed)
            pthread_cond_timedwait(&g_changed, &g_lock, &g_hangEnds);
        else
            pthread_cond_wait(&g_changed, &g_lock);
    }
    --g_waiting;
    const int fail = g_ending ? 0 : g_failErrno;
    if (fail && g_failCount > 0 && --g_failCount == 0)
        g_failErrno = 0;
    const int delay = g_ending ? 0 : g_delayMs;
    pthread_mutex_unlock(&g_lock);
    if (fail)
        return -fail;
    if (delay > 0) {
        struct timespec ts = {delay / 1000, (long)(delay % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    return 0;
}

static void full(char *out, const char *path)
{
    snprintf(out, PATH_MAX, "%s%s", g_source, path);
}

#define GATE()                                                                                                       \
    do {                                                                                                             \
        const int gated = gate();                                                                                    \
        if (gated)                                                                                                   \
            return gated;                                                                                            \
    } while (0)

#define PATH(var, path)                                                                                              \
    char var[PATH_MAX];                                                                                              \
    full(var, path)

static void *ss_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->hard_remove = 1;
    say("ready");
    return NULL;
}

static int ss_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    GATE();
    int res;
    if (fi)
        res = fstat((int)fi->fh, st);
    else {
        PATH(p, path);
        res = lstat(p, st);
    }
    return res == -1 ? -errno : 0;
}

static int ss_access(const char *path, int mask)
{
    GATE();
    PATH(p, path);
    return access(p, mask) == -1 ? -errno : 0;
}

static int ss_readlink(const char *path, char *buf, size_t size)
{
    GATE();
    PATH(p, path);
    const ssize_t n = readlink(p, buf, size - 1);
    if (n == -1)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int ss_opendir(const char *path, struct fuse_file_info *fi)
{
    GATE();
    PATH(p, path);
    DIR *dir = opendir(p);
    if (!dir)
        return -errno;
    fi->fh = (uint64_t)(uintptr_t)dir;
    return 0;
}

static int ss_readdir(const char *path, void *buf, fuse_fill_dir_t filler, off_t offset, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags)
{
    (void)path;
    (void)flags;
    GATE();
    DIR *dir = (DIR *)(uintptr_t)fi->fh;
    if (offset == 0)
        rewinddir(dir);
    else
        seekdir(dir, offset);
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)(DTTOIF(entry->d_type));
        if (filler(buf, entry->d_name, &st, telldir(dir), 0))
            break;
    }
    return 0;
}

static int ss_releasedir(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    closedir((DIR *)(uintptr_t)fi->fh);
    return 0;
}

static int ss_mknod(const char *path, mode_t mode, dev_t rdev)
{
    GATE();
    PATH(p, path);
    const int res = S_ISFIFO(mode) ? mkfifo(p, mode) : mknod(p, mode, rdev);
    return res == -1 ? -errno : 0;
}

static int ss_mkdir(const char *path, mode_t mode)
{
    GATE();
    PATH(p, path);
    return mkdir(p, mode) == -1 ? -errno : 0;
}

static int ss_unlink(const char *path)
{
    GATE();
    PATH(p, path);
    return unlink(p) == -1 ? -errno : 0;
}

static int ss_rmdir(const char *path)
{
    GATE();
    PATH(p, path);
    return rmdir(p) == -1 ? -errno : 0;
}

static int ss_symlink(const char *target, const char *path)
{
    GATE();
    PATH(p, path);
    return symlink(target, p) == -1 ? -errno : 0;
}

static int ss_rename(const char *from, const char *to, unsigned int flags)
{
    GATE();
    PATH(a, from);
    PATH(b, to);
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, flags) == -1 ? -errno : 0;
}

static int ss_link(const char *from, const char *to)
{
    GATE();
    PATH(a, from);
    PATH(b, to);
    return link(a, b) == -1 ? -errno : 0;
}

static int ss_chmod(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    GATE();
    if (fi)
        return fchmod((int)fi->fh, mode) == -1 ? -errno : 0;
    PATH(p, path);
    return chmod(p, mode) == -1 ? -errno : 0;
}

static int ss_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi)
{
    GATE();
    if (fi)
        return fchown((int)fi->fh, uid, gid) == -1 ? -errno : 0;
    PATH(p, path);
    return lchown(p, uid, gid) == -1 ? -errno : 0;
}

static int ss_truncate(const char *path, off_t size, struct fuse_file_info *fi)
{
    GATE();
    if (fi)
        return ftruncate((int)fi->fh, size) == -1 ? -errno : 0;
    PATH(p, path);
    return truncate(p, size) == -1 ? -errno : 0;
}

static int ss_utimens(const char *path, const struct timespec ts[2], struct fuse_file_info *fi)
{
    GATE();
    if (fi)
        return futimens((int)fi->fh, ts) == -1 ? -errno : 0;
    PATH(p, path);
    return utimensat(AT_FDCWD, p, ts, AT_SYMLINK_NOFOLLOW) == -1 ? -errno : 0;
}

static int ss_create(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    GATE();
    PATH(p, path);
    const int fd = open(p, fi->flags, mode);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    fi->direct_io = 1;
    return 0;
}

static int ss_open(const char *path, struct fuse_file_info *fi)
{
    GATE();
    PATH(p, path);
    const int fd = open(p, fi->flags);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    fi->direct_io = 1;
    return 0;
}

static int ss_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    GATE();
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n == -1 ? -errno : (int)n;
}

static int ss_write(const char *path, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    GATE();
    const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
    return n == -1 ? -errno : (int)n;
}

static int ss_statfs(const char *path, struct statvfs *st)
{
    GATE();
    PATH(p, path);
    return statvfs(p, st) == -1 ? -errno : 0;
}

static int ss_flush(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    GATE();
    /* Closing a duplicate reports a deferred write error, as close does. */
    const int fd = dup((int)fi->fh);
    if (fd == -1)
        return -errno;
    return close(fd) == -1 ? -errno : 0;
}

static int ss_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int ss_fsync(const char *path, int datasync, struct fuse_file_info *fi)
{
    (void)path;
    GATE();
    pthread_mutex_lock(&g_lock);
    const int failSync = g_ending ? 0 : g_failSyncErrno;
    pthread_mutex_unlock(&g_lock);
    if (failSync)
        return -failSync;
    const int res = datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh);
    return res == -1 ? -errno : 0;
}

static int ss_fallocate(const char *path, int mode, off_t offset, off_t length, struct fuse_file_info *fi)
{
    (void)path;
    GATE();
    return fallocate((int)fi->fh, mode, offset, length) == -1 ? -errno : 0;
}

static int ss_flock(const char *path, struct fuse_file_info *fi, int op)
{
    (void)path;
    GATE();
    return flock((int)fi->fh, op) == -1 ? -errno : 0;
}

static off_t ss_lseek(const char *path, off_t off, int whence, struct fuse_file_info *fi)
{
    (void)path;
    const int gated = gate();
    if (gated)
        return gated;
    const off_t res = lseek((int)fi->fh, off, whence);
    return res == -1 ? -errno : res;
}

static const struct fuse_operations kOperations = {
    .init = ss_init,
    .getattr = ss_getattr,
    .access = ss_access,
    .readlink = ss_readlink,
    .opendir = ss_opendir,
    .readdir = ss_readdir,
    .releasedir = ss_releasedir,
    .mknod = ss_mknod,
    .mkdir = ss_mkdir,
    .symlink = ss_symlink,
    .unlink = ss_unlink,
    .rmdir = ss_rmdir,
    .rename = ss_rename,
    .link = ss_link,
    .chmod = ss_chmod,
    .chown = ss_chown,
    .truncate = ss_truncate,
    .utimens = ss_utimens,
    .create = ss_create,
    .open = ss_open,
    .read = ss_read,
    .write = ss_write,
    .statfs = ss_statfs,
    .flush = ss_flush,
    .release = ss_release,
    .fsync = ss_fsync,
    .fallocate = ss_fallocate,
    .flock = ss_flock,
    .lseek = ss_lseek,
};

static int errnoByName(const char *name)
{
    static const struct {
        const char *name;
        int code;
    } names[] = {
        {"EIO", EIO},         {"ENOTCONN", ENOTCONN}, {"ESTALE", ESTALE}, {"EHOSTDOWN", EHOSTDOWN},
        {"ETIMEDOUT", ETIMEDOUT}, {"EACCES", EACCES}, {"EPERM", EPERM},   {"ENOENT", ENOENT},
        {"ENOSPC", ENOSPC},   {"EROFS", EROFS},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (strcmp(names[i].name, name) == 0)
            return names[i].code;
    }
    char *end = NULL;
    const long code = strtol(name, &end, 10);
    return end && *end == '\0' && code > 0 && code < 4096 ? (int)code : 0;
}

/* The mount goes even while something still has a file open on it. Root
 * unmounts itself; anyone else asks fusermount3. */
static void unmountLazily(void)
{
    if (geteuid() == 0 && umount2(g_mountpoint, MNT_DETACH) == 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        execlp("fusermount3", "fusermount3", "-u", "-z", "-q", g_mountpoint, (char *)NULL);
        _exit(127);
    }
    if (child > 0)
        waitpid(child, NULL, 0);
}

static void *readCommands(void *unused)
{
    (void)unused;
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        char word[32] = "";
        char arg[64] = "";
        int count = 0;
        if (sscanf(line, "%31s %63s %d", word, arg, &count) < 1)
            continue;
        const char *answer = "ok";
        char counted[32];
        pthread_mutex_lock(&g_lock);
        if (strcmp(word, "delay") == 0) {
            g_delayMs = atoi(arg) > 0 ? atoi(arg) : 0;
        } else if (strcmp(word, "hang") == 0) {
            g_hang = 1;
            g_hangTimed = atoi(arg) > 0;
            if (g_hangTimed) {
                const long ms = atol(arg);
                clock_gettime(CLOCK_MONOTONIC, &g_hangEnds);
                g_hangEnds.tv_sec += ms / 1000;
                g_hangEnds.tv_nsec += (ms % 1000) * 1000000L;
                if (g_hangEnds.tv_nsec >= 1000000000L) {
                    ++g_hangEnds.tv_sec;
                    g_hangEnds.tv_nsec -= 1000000000L;
                }
            }
        } else if (strcmp(word, "release") == 0) {
            g_hang = 0;
            g_hangTimed = 0;
            ++g_releases;
        } else if (strcmp(word, "fail") == 0) {
            const int code = errnoByName(arg);
            if (code) {
                g_failErrno = code;
                g_failCount = count > 0 ? count : 0;
            } else {
                answer = "error unknown errno";
            }
        } else if (strcmp(word, "failsync") == 0) {
            const int code = errnoByName(arg);
            if (code)
                g_failSyncErrno = code;
            else
                answer = "error unknown errno";
        } else if (strcmp(word, "waiting") == 0) {
            snprintf(counted, sizeof counted, "ok %d", g_waiting);
            answer = counted;
        } else if (strcmp(word, "normal") == 0) {
            g_delayMs = 0;
            g_hang = 0;
            g_hangTimed = 0;
            g_failErrno = 0;
            g_failCount = 0;
            g_failSyncErrno = 0;
            ++g_releases;
        } else {
            answer = "error unknown command";
        }
        pthread_cond_broadcast(&g_changed);
        pthread_mutex_unlock(&g_lock);
        say(answer);
    }
    pthread_mutex_lock(&g_lock);
    g_ending = 1;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_lock);
    /* The kernel ends the session once the mount is gone: fuse_main returns. */
    unmountLazily();
    return NULL;
}

int main(int argc, char *argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: vq_slow_share SOURCE MOUNTPOINT\n");
        return 2;
    }
    if (!realpath(argv[1], g_source) || !realpath(argv[2], g_mountpoint)) {
        perror("realpath");
        return 2;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        fprintf(stderr, "no usable /dev/fuse: %s\n", strerror(errno));
        return 3;
    }
    /* Root's processes (the tests) may use a mount made by anyone: allow_other
     * where the mounter is root, who needs no /etc/fuse.conf for it. */
    char *args[] = {argv[0], g_mountpoint, "-f", "-o",
                    geteuid() == 0 ? "fsname=vq_slow_share,subtype=vq_slow_share,allow_other,default_permissions"
                                   : "fsname=vq_slow_share,subtype=vq_slow_share",
                    NULL};
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_changed, &attr);
    pthread_condattr_destroy(&attr);
    pthread_t reader;
    if (pthread_create(&reader, NULL, readCommands, NULL) != 0) {
        perror("pthread_create");
        return 1;
    }
    pthread_detach(reader);
    umask(0);
    const int res = fuse_main(5, args, &kOperations, NULL);
    return res;
}
