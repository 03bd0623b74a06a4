// The lock probe against every kind of lock a program takes on a file (on
// Linux its locks, on Windows its share modes and byte-range locks), each
// held by another process as a program would hold it.

#include <atomic>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/heldfolder.h"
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
    void ownReaderHoldsNothing();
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
// On Windows a byte-range lock belongs to its handle, and this program's own
// is seen as any other's.
void TestLockProbe::ownOpenFileLockIsSeen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0002.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("photo") == 5);
    file.close();
#ifdef Q_OS_WIN
    const HANDLE handle = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(handle != INVALID_HANDLE_VALUE);
    OVERLAPPED whole = {};
    QVERIFY(::LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    QVERIFY(LockProbe::isLocked(path));
    ::CloseHandle(handle);
    QVERIFY(!LockProbe::isLocked(path));
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    QVERIFY(LockProbe::isLocked(path));
    ::close(fd);
    QVERIFY(!LockProbe::isLocked(path));
#endif
}

// The program's own reader of a photo (a thumbnail being made) is no other
// program: the photo is still free to delete, and the removal goes through
// while the reader has it open.
void TestLockProbe::ownReaderHoldsNothing()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("IMG_0004.jpg");
    QFile written(dir.filePath(name));
    QVERIFY(written.open(QIODevice::WriteOnly) && written.write("photo") == 5);
    written.close();
    QFile reader;
    QString error;
    QVERIFY2(HeldFolder::openSource(dir.filePath(name), &reader, &error), qPrintable(error));
    QCOMPARE(reader.read(2), QByteArray("ph"));
    QVERIFY(!LockProbe::isLocked(dir.filePath(name)));
    QVERIFY2(HeldFolder::open(dir.path()).removeFile(name, &error), qPrintable(error));
}

void TestLockProbe::notARegularFile()
{
    QTemporaryDir dir;
    QVERIFY(!LockProbe::isLocked(dir.path()));
    QVERIFY(!LockProbe::isLocked(dir.filePath(QStringLiteral("missing.jpg"))));
#ifndef Q_OS_UNIX
    QSKIP("a named pipe in a folder is a POSIX thing");
#else
    // A pipe is never opened, so the look does not wait for a writer.
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!LockProbe::isLocked(pipe));
#endif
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
