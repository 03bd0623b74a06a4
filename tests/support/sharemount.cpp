/*
 * ShareMount mounts a tmpfs over a folder. It counts the mounts stacked there in m_mounted:
 * replace() adds one, goAway() removes one, and the destructor detaches all that remain.
 * ShareScene builds one table row's temporary tree, with a ShareMount under "mnt" when the row's
 * "when" asks for one. It takes the root away as the row says and then checks what is left where
 * the root was.
 */
#include "tests/support/sharemount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "tests/support/tinyvolume.h"

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

ShareMount::ShareMount(const QString &mountPoint)
    : m_point(mountPoint)
{
    // Without isolated mounts nothing is mounted, m_mounted stays 0 and isValid() is false.
    if (TinyVolume::mountsIsolated())
        mountOne();
}

ShareMount::~ShareMount()
{
#ifdef Q_OS_LINUX
    // Pops the stacked mounts one lazy detach at a time and stops at the first failure. For
    // example, after replace() m_mounted is 2, which makes two unmounts.
    while (m_mounted > 0 && ::umount2(QFile::encodeName(m_point).constData(), MNT_DETACH) == 0)
        --m_mounted;
#endif
}

bool ShareMount::mountOne()
{
#ifdef Q_OS_LINUX
    // An 8 MiB memory file system, readable only by its owner, with no setuid programs or device
    // files honoured.
    if (::mount("tmpfs", QFile::encodeName(m_point).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=8m,mode=0700")
        != 0)
        return false;
    ++m_mounted;
    return true;
#else
    return false;
#endif
}

bool ShareMount::goAway()
{
#ifdef Q_OS_LINUX
    // With nothing mounted there is nothing to take away, so it fails.
    if (m_mounted == 0 || ::umount2(QFile::encodeName(m_point).constData(), MNT_DETACH) != 0)
        return false;
    --m_mounted;
    return true;
#else
    return false;
#endif
}

bool ShareMount::replace(const QStringList &folders)
{
    // The new tmpfs is stacked on the existing one and hides it. The folders are then made inside
    // the new one; for root "mnt/photos" that is "photos".
    if (m_mounted == 0 || !mountOne())
        return false;
    for (const QString &folder : folders) {
        if (!QDir(m_point).mkpath(folder))
            return false;
    }
    return true;
}

const char *ShareMount::unavailableReason()
{
    return "no private mount namespace to mount a share in here (needs root on Linux)";
}

// ------------------------------------------------------------ scene

namespace {

const QString kMountPoint = QStringLiteral("mnt");
const QString kMissing = QStringLiteral("gone");

} // namespace

void ShareScene::addRows()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("when");
    // Only these four whens are rows. "removed" and "gone before" are handled by the constructor
    // and takeAway() but added by no row here.
    QTest::newRow("root missing at the start") << kMissing << "start";
    QTest::newRow("mount point empty at the start") << "mnt/photos" << "start";
    QTest::newRow("share gone mid-run") << "mnt/photos" << "gone";
    QTest::newRow("other share mounted mid-run") << "mnt/photos" << "replaced";
}

// m_root is built from m_dir, which relies on m_dir being declared before it in the class.
ShareScene::ShareScene(const QString &root, const QString &when)
    : m_when(when)
    , m_relative(root)
    , m_root(m_dir.filePath(root))
{
    const QString mountPoint = m_dir.filePath(kMountPoint);
    QDir().mkpath(mountPoint);
    // Only these rows put their root on a mounted share.
    if (when == QLatin1String("gone") || when == QLatin1String("replaced") || when == QLatin1String("gone before"))
        m_share = std::make_unique<ShareMount>(mountPoint);
    // The root is made for every when but "start". It is not made when the share was wanted but
    // could not be mounted.
    if (when != QLatin1String("start") && !unavailable())
        QDir().mkpath(m_root);
}

bool ShareScene::unavailable() const
{
    // False when the row needs no share at all.
    return m_share && !m_share->isValid();
}

bool ShareScene::midRun() const
{
    return m_when == QLatin1String("gone") || m_when == QLatin1String("replaced");
}

bool ShareScene::takeAway()
{
    // "removed" just deletes the local folder; no share is involved.
    if (m_when == QLatin1String("removed"))
        return QDir(m_root).removeRecursively();
    if (!m_share)
        return false;
    // For root mnt/photos this passes "photos", so the new share holds a root of the same name.
    if (m_when == QLatin1String("replaced"))
        return m_share->replace({QDir(m_dir.filePath(kMountPoint)).relativeFilePath(m_root)});
    // Covers both "gone" and "gone before".
    return m_share->goAway();
}

bool ShareScene::nothingInItsPlace(QString *found) const
{
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QStringList there;
    if (QFileInfo::exists(m_dir.filePath(kMissing)))
        there << kMissing;
    const QString mountPoint = m_dir.filePath(kMountPoint);
    for (const QString &name : QDir(mountPoint).entryList(all)) {
        // In the replaced case the root on the new share is expected, so it is skipped here. Its
        // contents are checked below.
        if (m_when == QLatin1String("replaced") && mountPoint + QLatin1Char('/') + name == m_root)
            continue;
        there << kMountPoint + QLatin1Char('/') + name;
    }
    if (m_when == QLatin1String("replaced")) {
        for (const QString &name : QDir(m_root).entryList(all))
            there << m_relative + QLatin1Char('/') + name;
    }
    if (found)
        *found = there.join(QStringLiteral(", "));
    return there.isEmpty();
}
