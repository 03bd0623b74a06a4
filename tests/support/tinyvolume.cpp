/*
 * Mounts a size-limited tmpfs over a temporary folder, on Linux only, and only after
 * isolateMounts() has set g_isolated by moving the process into its own mount namespace. Every
 * later constructor checks that flag, and the destructor detaches the mount lazily. fill() then
 * packs the mounted volume.
 */
#include "tests/support/tinyvolume.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

bool g_isolated = false;

} // namespace

void TinyVolume::isolateMounts()
{
#ifdef Q_OS_LINUX
    if (g_isolated)
        return;
    // Mounts made from here on stay in this process, and a mount point made
    // private never passes a mount back to the parent namespace.
    if (::unshare(CLONE_NEWNS) != 0)
        return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    g_isolated = true;
#endif
}

bool TinyVolume::mountsIsolated()
{
    return g_isolated;
}

TinyVolume::TinyVolume(qint64 bytes)
{
#ifdef Q_OS_LINUX
    if (!g_isolated || !dir.isValid())
        return;
    // TinyVolume(262144) mounts with "size=262144,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      options.constData())
        == 0;
#else
    Q_UNUSED(bytes)
#endif
}

TinyVolume::~TinyVolume()
{
#ifdef Q_OS_LINUX
    if (mounted)
        ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
#endif
}

bool TinyVolume::fill(qint64 leaveBytes)
{
    if (!mounted)
        return false;
    QFile filler(filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'f');
    // Each block is flushed, so a full volume shows here as a short write or a failed flush, which
    // ends the loop.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    // Shrinking the filler by leaveBytes frees about that much. qMax keeps a filler smaller than
    // leaveBytes at length zero.
    return filler.resize(qMax<qint64>(0, filler.size() - leaveBytes));
}

const char *TinyVolume::unavailableReason()
{
#ifdef Q_OS_LINUX
    return "no private mount namespace for a small volume here (needs root on Linux)";
#else
    return "a small volume is mounted for a test on Linux only";
#endif
}
