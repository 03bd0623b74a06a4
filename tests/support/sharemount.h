#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// One row of every tool's test of a root that is not there or goes away,
// in a folder of its own. The root (a branch's common folder, the target
// the user chose) is "gone", a folder that never is there, or
// "mnt/photos", on a share mounted at "mnt" when the row needs one. "when"
// says what happens to it: "start", not there when the run begins (for
// "mnt/photos": an empty mount point); "gone" and "replaced", the share
// goes or another is mounted over it mid-run (takeAway()); "removed" and
// "gone before", there when the test prepares the run and taken away
// (takeAway()) before it begins.
class ShareScene
{
public:
    // The columns "root" and "when", and the rows every tool's test has.
    static void addRows();

    ShareScene(const QString &root, const QString &when);

    // Whether the row needs a share that could not be mounted (skip it).
    bool unavailable() const;
    // Whether the root goes while the run is under way.
    bool midRun() const;
    QString root() const { return m_root; }

    // Takes the root away as the row says.
    bool takeAway();

    // Whether nothing lies where the root was: no "gone" folder, nothing
    // in the mount point but the root of a share mounted in its place, and
    // nothing in that root. *found names what lies there otherwise.
    bool nothingInItsPlace(QString *found) const;

private:
    QTemporaryDir m_dir;
    QString m_when;
    QString m_relative;
    QString m_root;
    std::unique_ptr<ShareMount> m_share;
};
