#include "tests/support/sharemount.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "tests/support/tinyvolume.h"

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

ShareMount::ShareMount(const QString &mountPoint)
    : m_point(mountPoint)
{
    if (TinyVolume::mountsIsolated())
        mountOne();
}

ShareMount::~ShareMount()
{
#ifdef Q_OS_LINUX
    while (m_mounted > 0 && ::umount2(QFile::encodeName(m_point).constData(), MNT_DETACH) == 0)
        --m_mounted;
#endif
}

bool ShareMount::mountOne()
{
#ifdef Q_OS_LINUX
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
