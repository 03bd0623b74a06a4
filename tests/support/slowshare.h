#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A network share that slows down, hangs or fails on command: the FUSE file
// system of tests/helpers' vq_slow_share mirrors a temporary source folder
// at a temporary mount point. Tests make their files in source() (which the
// commands do not touch) and hand the program paths under path().
//
// FUSE is not everywhere (no /dev/fuse, a container that refuses mounts): a
// share that could not be mounted is not valid, and unavailableReason() says
// why, for QSKIP. The destructor lets every hung call go, then unmounts
// (fusermount3 -u, else a lazy unmount) even when the test failed; the
// helper unmounts itself too when the test process dies.
class SlowShare
{
public:
    // For the tests of a window over a hung share: how long the share hangs
    // at most, and the longest the window's thread may stand still
    // meanwhile. A thread that waits on the share stands still for the
    // whole hang; one that does not stays far below half of it, however
    // busy the machine keeps the thread.
    static constexpr int kTestHangMs = 20000;
    static constexpr qint64 kTestLongestStallMs = kTestHangMs / 2;

    SlowShare();
    ~SlowShare();
    SlowShare(const SlowShare &) = delete;
    SlowShare &operator=(const SlowShare &) = delete;

    bool isValid() const { return m_mounted; }
    QString unavailableReason() const { return m_reason; }

    // The mirrored folder, reached directly: never slowed.
    QString source() const { return m_source.path(); }
    QString sourcePath(const QString &name) const { return m_source.filePath(name); }
    // The mount point: every call through it pays what the commands say.
    QString path() const { return m_mount.path(); }
    QString filePath(const QString &name) const { return m_mount.filePath(name); }

    // Every call through the share waits ms milliseconds first (0: none).
    bool delay(int ms);
    // Every call waits until release() or normal(), or with releaseAfterMs
    // until that much time has passed: a test whose code under test blocks
    // the test's own thread on the share gets it back, and can fail on the
    // time it lost instead of waiting for ever.
    bool hang(int releaseAfterMs = 0);
    // Hung calls go on; a delay or failure set stays.
    bool release();
    // Every call fails with this errno (EIO, ENOTCONN, ESTALE, ...); with
    // calls, only the next that many do, as a share failing now and then.
    bool fail(int errnoCode, int calls = 0);
    // Every fsync or fdatasync fails with this errno and nothing else does:
    // the share's write-back fails only when a file is synced, while its
    // writes and its close succeed.
    bool failSync(int errnoCode);
    // How many calls the hang holds now; -1 when the helper did not say.
    // A test waits on it to know that the code under test is stuck on the
    // share, not merely about to be.
    int hungCalls();
    // No delay, no hang, no failure.
    bool normal();

private:
    bool command(const QByteArray &line);
    // What the helper answers to line; empty when it said nothing.
    QByteArray ask(const QByteArray &line);
    // The next line the helper says, without its newline; empty with
    // *ended set when it ended or said nothing within ms.
    QByteArray readLine(int ms, bool *ended);
    void unmount();

    QTemporaryDir m_source;
    QTemporaryDir m_mount;
    QProcess m_process;
    QString m_mountPoint;
    QByteArray m_pending;
    bool m_mounted = false;
    QString m_reason;
};
