#pragma once

#include <QString>

// A studio share for tests of what a run does when it goes away: a small
// memory file system mounted over a folder, in the test process's own mount
// namespace (TinyVolume::isolateMounts(), so the test's main() must be
// TINYVOLUME_TEST_MAIN). Mid-run the test lets it go away as a share whose
// server went (lazily unmounted: the mount point stays, an empty local
// folder) or mounts another share over it. Where mounts cannot be made
// (no root, no mount namespace) it is invalid and the test skips.
class ShareMount
{
public:
    // Mounts a share at mountPoint, an existing empty folder.
    explicit ShareMount(const QString &mountPoint);
    // Unmounts whatever it still has mounted there.
    ~ShareMount();
    ShareMount(const ShareMount &) = delete;
    ShareMount &operator=(const ShareMount &) = delete;

    bool isValid() const { return m_mounted > 0; }
    QString path() const { return m_point; }

    // The share goes away: its mount point is the local folder again.
    bool goAway();
    // Another share, empty but for the folders named (relative to the mount
    // point), is mounted over it.
    bool replace(const QStringList &folders);

    // Why no share could be mounted (for QSKIP).
    static const char *unavailableReason();

private:
    bool mountOne();

    QString m_point;
    int m_mounted = 0;
};
