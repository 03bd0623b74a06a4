#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Another process holding one kind of lock on a file (tests/helpers'
// vq_lock_holder): record locks belong to a process, so a lock the test
// process took itself would not stand for another program's. The lock is
// dropped when the holder goes out of scope. The kinds are the platform's:
// POSIX locks, or Windows share modes and LockFileEx.
class LockHolder
{
public:
    // The kinds the tests put in a table, "none" for an unlocked file.
    static QStringList kinds();
    // Whether kind leaves the file locked (every kind but "none").
    static bool locks(const QString &kind) { return kind != QStringLiteral("none"); }

    // Starts the holder and waits until it holds the lock; false with
    // *error when it could not.
    bool hold(const QString &kind, const QString &path, QString *error);
    ~LockHolder();

private:
    QProcess process;
};
