#pragma once

#include <atomic>

#include <QString>

// The folder a run writes below: a branch's common folder on the studio's
// share, the folder the service's own order folder lies in, the folder the
// user chose as target. A run makes only the folders below it, never the
// folder itself: a share that is not mounted leaves an empty mount point,
// and folders made there would fill the local disk while the run reported
// every photo as done.
//
// Taken when a run begins, it records the volume the folder lies on, and
// each look again compares: a folder that is gone, or that lies on another
// volume now (the share went away and its mount point is an empty local
// folder, or another share was mounted there), is lost, for the rest of
// the run. One object is shared by every thread of a run; once one of them
// found it lost, isLost() says so everywhere without a look at the disk.
//
// The constructor and isThere() look at the disk (one open and one stat of
// the folder): never on a window's thread.
class ShareRoot
{
public:
    // The folder at path (the service's or the file system's form) as it
    // is now; lost at once when it is no folder that can be opened.
    explicit ShareRoot(const QString &path);
    ShareRoot(const ShareRoot &) = delete;
    ShareRoot &operator=(const ShareRoot &) = delete;

    QString path() const { return m_path; }

    // Whether the folder is still there, on the volume it lay on when it
    // was taken. False from the first look that found it otherwise on.
    bool isThere() const;
    bool isLost() const { return m_lost.load(); }

    // "共享目录不可用（网络断开或共享已失效）: <the folder>", as the user
    // reads it.
    QString goneText() const;
    static QString goneText(const QString &path);

private:
    const QString m_path;
    quint64 m_volume = 0;
    mutable std::atomic_bool m_lost{false};
};
