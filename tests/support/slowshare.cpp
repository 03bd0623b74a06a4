/*
 * Controls the vq_slow_share FUSE helper over a line protocol: each command is one line written to
 * its input, and one answer line is read from its output. The constructor finds the helper and
 * starts it on the source and mount folders. It waits for "ready" and confirms the mount in the
 * mount table; any failure leaves a reason and isValid() false. m_pending keeps bytes read past a
 * newline for the next readLine. The destructor sets the share back to normal, then unmounts and
 * stops the helper.
 */
#include "tests/support/slowshare.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/mount.h>
#endif

namespace {

// How long a mount, a command or an unmount may take before the fixture
// gives up on it.
constexpr int kMountMs = 15000;
constexpr int kCommandMs = 10000;
constexpr int kUnmountMs = 10000;

#ifdef Q_OS_LINUX
QString helperProgram()
{
    // Prefers a helper beside the test binary, then the path fixed at build time, and otherwise
    // returns empty.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/vq_slow_share");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef VQ_SLOW_SHARE_HELPER
    return QStringLiteral(VQ_SLOW_SHARE_HELPER);
#else
    return QString();
#endif
}

// The names the helper takes for the failures the tests use.
QByteArray errnoName(int code)
{
    // Five errnos are sent by name. Any other code is sent as its decimal number.
    switch (code) {
    case EIO:
        return "EIO";
    case ENOTCONN:
        return "ENOTCONN";
    case ESTALE:
        return "ESTALE";
    case EHOSTDOWN:
        return "EHOSTDOWN";
    case ETIMEDOUT:
        return "ETIMEDOUT";
    default:
        return QByteArray::number(code);
    }
}

// Whether something is mounted at path, read from the mount table: a look
// at a mount whose helper has gone fails (ENOTCONN) however mounted it is.
bool isMountPoint(const QString &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    // The fifth field of each mountinfo line is the mount point. It must match byte for byte,
    // which is why the constructor keeps the canonical path.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields.at(4) == wanted)
            return true;
    }
    return false;
}
#endif

} // namespace

SlowShare::SlowShare()
{
#ifndef Q_OS_LINUX
    m_reason = QStringLiteral("the slow share needs FUSE on Linux");
#else
    if (!m_source.isValid() || !m_mount.isValid()) {
        m_reason = QStringLiteral("no temporary folders for the share");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_reason = QStringLiteral("FUSE is not available here (no /dev/fuse)");
        return;
    }
    const QString program = helperProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_reason = QStringLiteral("the slow-share helper vq_slow_share was not built (libfuse3-dev missing?)");
        return;
    }
    // As the mount table names it, known before anything is mounted there.
    m_mountPoint = QFileInfo(m_mount.path()).canonicalFilePath();
    m_process.setProgram(program);
    m_process.setArguments({m_source.path(), m_mount.path()});
    m_process.start();
    if (!m_process.waitForStarted(kCommandMs)) {
        m_reason = QStringLiteral("the slow-share helper did not start: ") + m_process.errorString();
        return;
    }
    bool ended = false;
    const QByteArray said = readLine(kMountMs, &ended);
    // The mount counts only when the helper said exactly "ready" within the time and the table
    // shows it.
    if (said != "ready" || !isMountPoint(m_mountPoint)) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kUnmountMs))
            m_process.kill();
        // Waits once more after a kill so the helper is reaped and its error output is complete.
        m_process.waitForFinished(kUnmountMs);
        const QString error = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        // The helper's error output is preferred as the reason, with its stdout line as the
        // fallback.
        m_reason = QStringLiteral("FUSE cannot be used here (mount refused): ")
            + (error.isEmpty() ? QString::fromLocal8Bit(said) : error);
        return;
    }
    m_mounted = true;
#endif
}

SlowShare::~SlowShare()
{
    // A call still hung would keep the unmount (and whoever waits on the
    // call) waiting.
    if (m_process.state() != QProcess::NotRunning)
        command("normal");
    // The helper is stopped even when it never got the mount confirmed.
    if (m_mounted || m_process.state() != QProcess::NotRunning)
        unmount();
}

void SlowShare::unmount()
{
#ifdef Q_OS_LINUX
    const QString fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    // A mount already gone from the table skips fusermount3 altogether.
    bool gone = !isMountPoint(m_mountPoint);
    if (!gone && !fusermount.isEmpty()) {
        QProcess umount;
        umount.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        umount.start(fusermount, {QStringLiteral("-u"), QStringLiteral("-q"), m_mount.path()});
        // Counts only when fusermount3 finishes within the time and exits with 0.
        gone = umount.waitForFinished(kUnmountMs) && umount.exitCode() == 0;
        if (!gone) {
            // Something still has a file open on it: it goes once that is
            // closed, and nothing new can reach it.
            umount.start(fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), QStringLiteral("-q"), m_mount.path()});
            gone = umount.waitForFinished(kUnmountMs) && umount.exitCode() == 0;
        }
    }
    // The table is asked again, since the mount may be gone even though fusermount3 reported a
    // failure.
    if (!gone && !isMountPoint(m_mountPoint))
        gone = true;
    // A last lazy detach; its result is not checked.
    if (!gone)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
#endif
    // Without its input the helper lets hung calls go and unmounts itself
    // too, then ends.
    m_process.closeWriteChannel();
    // Asks with terminate, then forces with kill, giving each the unmount time.
    if (!m_process.waitForFinished(kUnmountMs)) {
        m_process.terminate();
        if (!m_process.waitForFinished(kUnmountMs)) {
            m_process.kill();
            m_process.waitForFinished(kUnmountMs);
        }
    }
    m_mounted = false;
}

bool SlowShare::delay(int ms)
{
    return command("delay " + QByteArray::number(ms));
}

bool SlowShare::hang(int releaseAfterMs)
{
    // With 0 or less the line is a bare "hang" that waits for release() or normal().
    return command(releaseAfterMs > 0 ? "hang " + QByteArray::number(releaseAfterMs) : QByteArray("hang"));
}

bool SlowShare::release()
{
    return command("release");
}

bool SlowShare::fail(int errnoCode, int calls)
{
#ifdef Q_OS_LINUX
    // For example, fail(EIO, 3) sends "fail EIO 3", while calls of 0 sends no count, so every call
    // fails.
    QByteArray line = "fail " + errnoName(errnoCode);
    if (calls > 0)
        line += ' ' + QByteArray::number(calls);
    return command(line);
#else
    Q_UNUSED(errnoCode)
    Q_UNUSED(calls)
    return false;
#endif
}

bool SlowShare::failSync(int errnoCode)
{
#ifdef Q_OS_LINUX
    return command("failsync " + errnoName(errnoCode));
#else
    Q_UNUSED(errnoCode)
    return false;
#endif
}

int SlowShare::hungCalls()
{
    // An answer of "ok 2" gives 2; any other answer gives -1.
    const QByteArray answer = ask("waiting");
    if (!answer.startsWith("ok "))
        return -1;
    bool ok = false;
    const int count = answer.mid(3).toInt(&ok);
    return ok ? count : -1;
}

bool SlowShare::normal()
{
    return command("normal");
}

bool SlowShare::command(const QByteArray &line)
{
    // Only the exact line "ok" counts, so "ok 2" would be false.
    return ask(line) == "ok";
}

QByteArray SlowShare::ask(const QByteArray &line)
{
    // Once the helper has ended, every command returns empty, and so false.
    if (m_process.state() != QProcess::Running)
        return QByteArray();
    m_process.write(line + '\n');
    if (!m_process.waitForBytesWritten(kCommandMs))
        return QByteArray();
    bool ended = false;
    const QByteArray answer = readLine(kCommandMs, &ended);
    // On a timeout or an ended helper, any partial text is dropped.
    return ended ? QByteArray() : answer;
}

QByteArray SlowShare::readLine(int ms, bool *ended)
{
    *ended = false;
    // One deadline covers every wait of this read, however many there are.
    const QDeadlineTimer deadline(ms);
    for (;;) {
        m_pending += m_process.readAllStandardOutput();
        // Returns one line per call; what follows the newline stays pending for the next call.
        const int end = m_pending.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            return line;
        }
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
            *ended = true;
            // Returns the unterminated bytes gathered so far, which also stay in m_pending.
            return m_pending;
        }
        // Waits only for the time left, but at least 1 ms; after that the check above ends the
        // loop.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}
