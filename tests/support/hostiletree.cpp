#include "tests/support/hostiletree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <chrono>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include "tests/support/treefixture.h"

void HostileTree::addCases(const char *prefix)
{
    QTest::addColumn<int>("hostile");
    const QString p = QString::fromUtf8(prefix);
    QTest::newRow(qPrintable(p + QStringLiteral("link as target"))) << int(LinkAsTarget);
    QTest::newRow(qPrintable(p + QStringLiteral("dangling link as target"))) << int(DanglingLink);
    QTest::newRow(qPrintable(p + QStringLiteral("linked sub-folder"))) << int(LinkedSubFolder);
    QTest::newRow(qPrintable(p + QStringLiteral("order folder is a link"))) << int(OrderFolderIsLink);
    QTest::newRow(qPrintable(p + QStringLiteral("name with a backslash"))) << int(BackslashName);
    QTest::newRow(qPrintable(p + QStringLiteral("pipe at the target"))) << int(FifoAsTarget);
    QTest::newRow(qPrintable(p + QStringLiteral("socket at the target"))) << int(SocketAsTarget);
    QTest::newRow(qPrintable(p + QStringLiteral("device at the target"))) << int(DeviceAsTarget);
    QTest::newRow(qPrintable(p + QStringLiteral("folder flipping to a link"))) << int(FlippingFolder);
    QTest::newRow(qPrintable(p + QStringLiteral("full volume, older file at the target"))) << int(FullVolume);
}

void HostileTree::addSourceCases(const char *prefix)
{
    QTest::addColumn<int>("source");
    const QString p = QString::fromUtf8(prefix);
    QTest::newRow(qPrintable(p + QStringLiteral("pipe as source"))) << int(FifoSource);
    QTest::newRow(qPrintable(p + QStringLiteral("socket as source"))) << int(SocketSource);
    QTest::newRow(qPrintable(p + QStringLiteral("device as source"))) << int(DeviceSource);
}

QString HostileTree::noLinks()
{
#ifdef Q_OS_UNIX
    return QString();
#else
    return QStringLiteral("QFile::link makes a .lnk shortcut here, no link");
#endif
}

QString HostileTree::unplantable(Case kind)
{
    switch (kind) {
    case LinkAsTarget:
    case DanglingLink:
    case LinkedSubFolder:
    case OrderFolderIsLink:
    case FlippingFolder:
        return noLinks();
    case BackslashName:
#ifdef Q_OS_UNIX
        return QString();
#else
        return QStringLiteral("a backslash is a separator here, no part of a name");
#endif
    case FifoAsTarget:
    case SocketAsTarget:
    case DeviceAsTarget:
#ifdef Q_OS_UNIX
        return QString();
#else
        return QStringLiteral("pipes, sockets and devices in a folder are a POSIX thing");
#endif
    case FullVolume:
        break;
    }
    return QString();
}

bool HostileTree::plantSpecial(Case kind, const QString &path, QString *why)
{
    const auto fail = [why](const char *text) {
        if (why)
            *why = QString::fromUtf8(text);
        return false;
    };
#ifdef Q_OS_UNIX
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = QFile::encodeName(path);
    switch (kind) {
    case FifoAsTarget:
        return ::mkfifo(p.constData(), 0666) == 0 || fail("mkfifo failed");
    case SocketAsTarget: {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (size_t(p.size()) >= sizeof(address.sun_path))
            return fail("the socket's path is too long for a socket address here");
        memcpy(address.sun_path, p.constData(), size_t(p.size()));
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0)
            return fail("no socket");
        // The socket file stays after the descriptor is closed.
        const bool bound = ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::close(s);
        return bound || fail("bind failed");
    }
    case DeviceAsTarget:
        // The device /dev/null is: endless nothing to read, anything to write.
        return ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0
            || fail("a device node needs root (mknod refused)");
    default:
        return fail("not a special file");
    }
#else
    Q_UNUSED(kind)
    Q_UNUSED(path)
    return fail("special files are a POSIX thing");
#endif
}

bool HostileTree::plantSource(Source kind, const QString &path, QString *why)
{
    switch (kind) {
    case FifoSource:
        return plantSpecial(FifoAsTarget, path, why);
    case SocketSource:
        return plantSpecial(SocketAsTarget, path, why);
    case DeviceSource:
        break;
    }
    return plantSpecial(DeviceAsTarget, path, why);
}

bool HostileTree::isSpecialAt(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)
        && !S_ISLNK(st.st_mode);
#else
    Q_UNUSED(path)
    return false;
#endif
}

HostileTree::HostileTree(const QString &root)
    : m_root(root)
{
    m_files.insert(QStringLiteral("victim.jpg"), QByteArray("outside victim"));
    m_files.insert(QStringLiteral("合同.pdf"), QByteArray("another order's contract"));
    m_files.insert(QStringLiteral("all/IMG_0001.jpg"), QByteArray("another order's photo"));
    m_files.insert(QStringLiteral("原片/IMG_0001.jpg"), QByteArray("another order's original"));
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        TreeFixture::write(outside() + QLatin1Char('/') + it.key(), it.value());
}

QString HostileTree::outside() const
{
    return m_root + QStringLiteral("/outside");
}

QString HostileTree::victim() const
{
    return outside() + QStringLiteral("/victim.jpg");
}

bool HostileTree::link(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return QFile::link(target, path);
}

bool HostileTree::linkToVictim(const QString &path, bool dangling) const
{
    return link(dangling ? outside() + QStringLiteral("/missing.jpg") : victim(), path);
}

bool HostileTree::linkToOutside(const QString &path) const
{
    return link(outside(), path);
}

bool HostileTree::untouched(QString *what) const
{
    const QStringList now = TreeFixture::below(outside(), QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs
                                                               | QDir::NoDotAndDotDot);
    QStringList expected;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        expected << it.key();
        const QString dir = QFileInfo(it.key()).path();
        if (dir != QLatin1String(".") && !expected.contains(dir))
            expected << dir;
    }
    expected.sort();
    if (now != expected) {
        if (what)
            *what = QStringLiteral("outside holds %1").arg(now.join(QStringLiteral(", ")));
        return false;
    }
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (TreeFixture::read(outside() + QLatin1Char('/') + it.key()) != it.value()) {
            if (what)
                *what = QStringLiteral("outside file changed: ") + it.key();
            return false;
        }
    }
    return true;
}

FolderFlipper::FolderFlipper(const QString &folder, const QString &linkTarget)
    : m_folder(QDir::cleanPath(folder))
    , m_parked(QDir::cleanPath(folder) + QStringLiteral(".parked"))
    , m_target(linkTarget)
{
    m_thread = std::thread([this] {
        const QByteArray folderName = QFile::encodeName(m_folder);
        const QByteArray parkedName = QFile::encodeName(m_parked);
        const QByteArray target = QFile::encodeName(m_target);
        while (!m_stop.load()) {
#ifdef Q_OS_UNIX
            // Not there (yet): the job may make it.
            if (::rename(folderName.constData(), parkedName.constData()) != 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (::symlink(target.constData(), folderName.constData()) == 0) {
                m_flips.fetch_add(1);
                std::this_thread::yield();
                ::unlink(folderName.constData());
            }
            // A job that found the folder gone may have made a new one (and
            // written into it) meanwhile: that one is moved aside, still
            // inside the order, so the real folder always comes back.
            for (int aside = 0; ::rename(parkedName.constData(), folderName.constData()) != 0; ++aside) {
                const QByteArray made = folderName + ".made." + QByteArray::number(aside);
                ::rename(folderName.constData(), made.constData());
            }
            std::this_thread::yield();
#else
            break;
#endif
        }
    });
}

FolderFlipper::~FolderFlipper()
{
    m_stop.store(true);
    m_thread.join();
}

FifoReleaser::FifoReleaser(const QStringList &fifos, int afterMs)
    : m_fifos(fifos)
{
    m_thread = std::thread([this, afterMs] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
        while (!m_stop.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_stop.load())
            return;
#ifdef Q_OS_UNIX
        // Keep releasing until the test is done with the job: a job that
        // opens the pipe again after a release would block again.
        while (!m_stop.load()) {
            for (const QString &fifo : qAsConst(m_fifos)) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) {
                    m_released.store(true);
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
#endif
    });
}

FifoReleaser::~FifoReleaser()
{
    m_stop.store(true);
    m_thread.join();
}

LeftoverTemps::LeftoverTemps(const QString &folder, const QString &name)
    : m_folder(HeldFolder::open(folder))
{
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The live writer first: the first temporary file made in a folder
    // clears its stale ones, and the stale one must outlive that.
    m_live = m_folder.createTemp(name, false);
    if (!m_live || m_live->write("live bytes") != 10 || !m_live->flushBuffer()) {
        m_live.reset();
        return;
    }
    for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!before.contains(entry))
            m_livePath = QDir(folder).filePath(entry);
    }
    // Its name of the same form, made by another run that was killed.
    const QString staleName = QStringLiteral(".vqtmp-k1lled00-") + name;
    if (!HeldFolder::isTempName(staleName))
        return;
    QFile file(QDir(folder).filePath(staleName));
    if (file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 's')) == 4096)
        m_stale = file.fileName();
}

LeftoverTemps::~LeftoverTemps() = default;

bool LeftoverTemps::anyListed(const QStringList &names) const
{
    const QString staleName = QFileInfo(m_stale).fileName();
    const QString liveName = QFileInfo(m_livePath).fileName();
    for (const QString &name : names) {
        const QString file = QFileInfo(name).fileName();
        if (file == staleName || file == liveName || HeldFolder::isTempName(file))
            return true;
    }
    return false;
}

bool LeftoverTemps::commitLive()
{
    if (!m_live)
        return false;
    const bool done = m_live->commit() == HeldFolder::TempFile::Commit::Done;
    m_live.reset();
    return done;
}

// ------------------------------------------------------------ DeepTree

namespace {

#ifdef Q_OS_UNIX
// Removes what fd's folder holds, each entry reached from the folder
// above; false when something stayed.
bool emptyFolderAt(int fd)
{
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    bool ok = true;
    for (const QByteArray &name : qAsConst(names)) {
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A folder made unreadable by a test comes back first.
            ::fchmodat(fd, name.constData(), 0700, 0);
            const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ok = emptyFolderAt(child) && ok;
                ::close(child);
            }
            ok = ::unlinkat(fd, name.constData(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(fd, name.constData(), 0) == 0 && ok;
        }
    }
    return ok;
}

// The folder at the bottom of names below root, opened from the one above
// each time (made first with create); -1 when it cannot be.
int openChain(const QString &root, const QStringList &names, bool create)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QString &name : names) {
        if (fd < 0)
            return -1;
        const QByteArray n = QFile::encodeName(name);
        if (create && ::mkdirat(fd, n.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            return -1;
        }
        const int next = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}
#endif

} // namespace

DeepTree::DeepTree(const QString &root)
    : m_root(root)
{
}

DeepTree::~DeepTree()
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const QString &top : qAsConst(m_made)) {
        const QByteArray n = QFile::encodeName(top);
        const int child = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            emptyFolderAt(child);
            ::close(child);
        }
        ::unlinkat(fd, n.constData(), AT_REMOVEDIR);
    }
    ::close(fd);
#endif
}

bool DeepTree::make(const QStringList &names, const QStringList &files)
{
#ifdef Q_OS_UNIX
    if (names.isEmpty())
        return false;
    if (!m_made.contains(names.first()))
        m_made << names.first();
    const int fd = openChain(m_root, names, true);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const QString &file : files) {
        const int out = ::openat(fd, QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = out >= 0 && ::write(out, "photo", 5) == 5 && ok;
        if (out >= 0)
            ::close(out);
    }
    ::close(fd);
    return ok;
#else
    Q_UNUSED(names)
    Q_UNUSED(files)
    return false;
#endif
}

bool DeepTree::exists(const QStringList &names, const QString &file) const
{
#ifdef Q_OS_UNIX
    const int fd = openChain(m_root, names, false);
    if (fd < 0)
        return false;
    struct stat st;
    const bool found = ::fstatat(fd, QFile::encodeName(file).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(fd);
    return found;
#else
    Q_UNUSED(names)
    Q_UNUSED(file)
    return false;
#endif
}

QString DeepTree::longName(char tag, int bytes)
{
    return QString(bytes, QLatin1Char(tag));
}

QStringList DeepTree::namesFor(const QString &root, int bytes, char tag)
{
    constexpr int kName = 200;
    QStringList names;
    int length = QFile::encodeName(root).size();
    for (char t = tag; length < bytes; ++t) {
        // The last name takes what is missing; one name too short to hold
        // it leaves a longer one before it.
        int take = qMin(kName, bytes - length - 1);
        if (bytes - length - 1 - take > 0 && bytes - length - 1 - take < 1 + 1)
            take -= 2;
        names << longName(t, qMax(take, 1));
        length += 1 + names.last().size();
    }
    return names;
}

int DeepTree::pathLimit()
{
#ifdef Q_OS_UNIX
    return PATH_MAX;
#else
    return 260;
#endif
}

// ------------------------------------------------------------ ModesObeyed

#ifdef Q_OS_LINUX
namespace {

// The two capabilities that let root read, search and write any folder.
constexpr quint32 kDacCaps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool setDacCaps(bool on, bool *wasOn)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    if (wasOn)
        *wasOn = (data[0].effective & kDacCaps) != 0;
    if (on)
        data[0].effective |= data[0].permitted & kDacCaps;
    else
        data[0].effective &= ~kDacCaps;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace
#endif

ModesObeyed::ModesObeyed()
{
#ifdef Q_OS_LINUX
    if (::geteuid() != 0) {
        m_active = true;
        return;
    }
    bool wasOn = false;
    m_dropped = setDacCaps(false, &wasOn) && wasOn;
    m_active = m_dropped || !wasOn;
#endif
}

ModesObeyed::~ModesObeyed()
{
#ifdef Q_OS_LINUX
    if (m_dropped)
        setDacCaps(true, nullptr);
#endif
}
