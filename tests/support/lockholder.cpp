/*
 * Lets a separate process hold a lock on a file. kinds() names the platform's lock kinds. hold()
 * starts the vq_lock_holder program found beside the test binary, passing the kind and the path,
 * and reads its output until it prints "locked". The destructor closes the holder's input and
 * waits up to ten seconds for it to end, killing it if it does not.
 */
#include "tests/support/lockholder.h"

#include <QCoreApplication>
#include <QStringList>

QStringList LockHolder::kinds()
{
#ifdef Q_OS_WIN
    // What holds a file on Windows: a handle that does not share deletion,
    // and a byte-range lock on a handle that shares everything.
    return {QStringLiteral("share-none"), QStringLiteral("share-read-write"), QStringLiteral("lockfile-shared"),
            QStringLiteral("lockfile-exclusive"), QStringLiteral("none")};
#else
    return {QStringLiteral("flock-shared"), QStringLiteral("flock-exclusive"), QStringLiteral("fcntl-read"),
            QStringLiteral("fcntl-write"), QStringLiteral("lockf"), QStringLiteral("ofd-write"),
            QStringLiteral("none")};
#endif
}

bool LockHolder::hold(const QString &kind, const QString &path, QString *error)
{
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vq_lock_holder"));
    process.setArguments({kind, path});
    // Only the holder's error output goes to the test's own; standard output stays readable here
    // for the "locked" line.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(10000)) {
        *error = process.errorString();
        return false;
    }
    QByteArray said;
    // Output can come in pieces, so it is gathered. The loop ends once the line is in, the holder
    // stops running, or 30 seconds pass with nothing said.
    while (!said.contains("locked\n") && process.state() == QProcess::Running && process.waitForReadyRead(30000))
        said += process.readAllStandardOutput();
    // Picks up whatever the holder wrote before it ended or the last wait returned.
    said += process.readAllStandardOutput();
    if (!said.contains("locked\n")) {
        *error = QStringLiteral("the holder did not take the lock: ") + QString::fromLocal8Bit(said);
        return false;
    }
    return true;
}

LockHolder::~LockHolder()
{
    // Nothing to stop when hold() never started the holder or it has already ended.
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}
