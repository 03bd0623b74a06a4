// The lock probe against every kind of lock a program on Linux takes on a
// file, each held by another process as a program would hold it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "base/lockprobe.h"
#include "tests/support/lockholder.h"
#include "tests/support/meetgate.h"

class TestLockProbe : public QObject
{
    Q_OBJECT

private slots:
    void heldByAnotherProcess_data();
    void heldByAnotherProcess();
    void ownOpenFileLockIsSeen();
    void notARegularFile();
    void probesAtOnceFindNoHolder();
};

void TestLockProbe::heldByAnotherProcess_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : LockHolder::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestLockProbe::heldByAnotherProcess()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("photo") == 5);
    file.close();

    {
        LockHolder holder;
        QString error;
        QVERIFY2(holder.hold(kind, path, &error), qPrintable(error));
        QCOMPARE(LockProbe::isLocked(path), LockHolder::locks(kind));
        // Looking takes nothing away: the lock is still there.
        QCOMPARE(LockProbe::isLocked(path), LockHolder::locks(kind));
    }
    // Once the holder lets go, nothing holds the file.
    QVERIFY(!LockProbe::isLocked(path));
}

// A lock bound to an open file is seen even when this very program holds
// it; a process-bound one of this program's own is not a case the deleters
// meet (they take none), and closing the probe's descriptor would drop it.
void TestLockProbe::ownOpenFileLockIsSeen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0002.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("photo") == 5);
    file.close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    QVERIFY(LockProbe::isLocked(path));
    ::close(fd);
    QVERIFY(!LockProbe::isLocked(path));
}

void TestLockProbe::notARegularFile()
{
    QTemporaryDir dir;
    QVERIFY(!LockProbe::isLocked(dir.path()));
    QVERIFY(!LockProbe::isLocked(dir.filePath(QStringLiteral("missing.jpg"))));
    // A pipe is never opened, so the look does not wait for a writer.
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!LockProbe::isLocked(pipe));
}

// Deleters of the program probing one free file at the same moment, as two
// deleters of one order do: a probe's own short lock is no other
// program's, so no probe may call the file held. The probers start
// together and each probes many times, so that their probes overlap.
void TestLockProbe::probesAtOnceFindNoHolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0003.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("photo") == 5);
    file.close();

    constexpr int kProbers = 4;
    constexpr int kProbes = 5000;
    MeetGate start(kProbers, std::chrono::seconds(60));
    std::atomic_int held{0};
    std::vector<std::thread> probers;
    for (int i = 0; i < kProbers; ++i) {
        probers.emplace_back([&start, &held, path]() {
            start.hook()(QStringLiteral("start"));
            for (int probe = 0; probe < kProbes; ++probe) {
                if (LockProbe::isLocked(path))
                    ++held;
            }
        });
    }
    for (std::thread &prober : probers)
        prober.join();
    QCOMPARE(start.came(QStringLiteral("start")), kProbers);
    QCOMPARE(held.load(), 0);
}

QTEST_GUILESS_MAIN(TestLockProbe)
#include "tst_lockprobe.moc"
