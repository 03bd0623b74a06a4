// The slow share the window tests stand on (tests/support/slowshare.h), and
// what base's looks at a path make of a share that fails: a look that fails
// on a dead share is not a missing file.

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "base/heldfolder.h"
#include "base/pathutil.h"
#include "tests/support/slowshare.h"

class TestSlowShare : public QObject
{
    Q_OBJECT

private slots:
    void mirrorsItsSource();
    void delaysEveryCall();
    void hangHoldsCallsUntilReleased();
    void hungShareIsReleasedByItsEnd();
    void failingShareIsNotMissing_data();
    void failingShareIsNotMissing();
    void failedSyncFailsNothingElse();
};

#define REQUIRE_SHARE(share)                                                                                         \
    if (!(share).isValid())                                                                                          \
    QSKIP(qPrintable((share).unavailableReason()))

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TestSlowShare::mirrorsItsSource()
{
    SlowShare share;
    REQUIRE_SHARE(share);
    QVERIFY(writeFile(share.sourcePath(QStringLiteral("a.jpg")), "abc"));
    QCOMPARE(QFileInfo(share.filePath(QStringLiteral("a.jpg"))).size(), 3);
    // Written through the share, it lands in the source.
    QVERIFY(QDir(share.path()).mkpath(QStringLiteral("订单/原片")));
    QVERIFY(writeFile(share.filePath(QStringLiteral("订单/原片/b.jpg")), "hello"));
    QCOMPARE(QFileInfo(share.sourcePath(QStringLiteral("订单/原片/b.jpg"))).size(), 5);
    QVERIFY(QFile::remove(share.filePath(QStringLiteral("订单/原片/b.jpg"))));
    QVERIFY(!QFileInfo::exists(share.sourcePath(QStringLiteral("订单/原片/b.jpg"))));
}

void TestSlowShare::delaysEveryCall()
{
    SlowShare share;
    REQUIRE_SHARE(share);
    QVERIFY(writeFile(share.sourcePath(QStringLiteral("a.jpg")), "abc"));
    QVERIFY(share.delay(200));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(QFileInfo(share.filePath(QStringLiteral("a.jpg"))).exists());
    // Nothing cached: a second look pays again.
    QVERIFY(QFileInfo(share.filePath(QStringLiteral("a.jpg"))).exists());
    QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(share.normal());
    timer.restart();
    QVERIFY(QFileInfo(share.filePath(QStringLiteral("a.jpg"))).exists());
    QVERIFY2(timer.elapsed() < 150, qPrintable(QString::number(timer.elapsed())));
}

void TestSlowShare::hangHoldsCallsUntilReleased()
{
    SlowShare share;
    REQUIRE_SHARE(share);
    QVERIFY(writeFile(share.sourcePath(QStringLiteral("a.jpg")), "abc"));
    QVERIFY(share.hang());
    std::atomic<qint64> size{-2};
    std::thread looker([&]() { size = QFileInfo(share.filePath(QStringLiteral("a.jpg"))).size(); });
    QTest::qWait(300);
    QCOMPARE(size.load(), qint64(-2));
    // The share says the look is held, as long as it is.
    QTRY_COMPARE_WITH_TIMEOUT(share.hungCalls(), 1, 10000);
    QVERIFY(share.release());
    QTRY_COMPARE_WITH_TIMEOUT(size.load(), qint64(3), 10000);
    looker.join();
    QCOMPARE(share.hungCalls(), 0);

    // A hang with a time limit lets calls go by itself.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(share.hang(400));
    QCOMPARE(QFileInfo(share.filePath(QStringLiteral("a.jpg"))).size(), qint64(3));
    QVERIFY2(timer.elapsed() >= 350, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(QFileInfo(share.filePath(QStringLiteral("a.jpg"))).size(), qint64(3));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

// A test that ends while a call hangs must not leave it (or the mount) hung.
void TestSlowShare::hungShareIsReleasedByItsEnd()
{
    std::atomic<bool> done{false};
    std::thread looker;
    QString mountPoint;
    {
        SlowShare share;
        REQUIRE_SHARE(share);
        mountPoint = share.path();
        QVERIFY(writeFile(share.sourcePath(QStringLiteral("a.jpg")), "abc"));
        QVERIFY(share.hang());
        looker = std::thread([&done, path = share.filePath(QStringLiteral("a.jpg"))]() {
            QFileInfo(path).exists();
            done = true;
        });
        QTest::qWait(200);
        QVERIFY(!done);
    }
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    looker.join();
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    QVERIFY(mounts.open(QIODevice::ReadOnly));
    QVERIFY(!mounts.readAll().contains(QFile::encodeName(QFileInfo(mountPoint).fileName())));
}

void TestSlowShare::failingShareIsNotMissing_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("EIO") << EIO;
    QTest::newRow("ENOTCONN") << ENOTCONN;
    QTest::newRow("ESTALE") << ESTALE;
    QTest::newRow("EHOSTDOWN") << EHOSTDOWN;
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT;
}

void TestSlowShare::failingShareIsNotMissing()
{
    QFETCH(int, code);
    SlowShare share;
    REQUIRE_SHARE(share);
    QVERIFY(writeFile(share.sourcePath(QStringLiteral("a.jpg")), "abc"));
    QVERIFY(share.fail(code));
    const int why = PathUtil::lookFailure(share.filePath(QStringLiteral("a.jpg")));
    QCOMPARE(why, code);
    QVERIFY(!PathUtil::isMissingCode(why));
    QVERIFY2(HeldFolder::errorText(why).contains(QStringLiteral("共享")), qPrintable(HeldFolder::errorText(why)));
    QVERIFY(share.normal());
    QCOMPARE(PathUtil::lookFailure(share.filePath(QStringLiteral("a.jpg"))), 0);

    // Failing now and then: the next look fails, the one after it not. The
    // kernel looks up a stale name once more before it gives up.
    QVERIFY(share.fail(code, code == ESTALE ? 2 : 1));
    QCOMPARE(PathUtil::lookFailure(share.filePath(QStringLiteral("a.jpg"))), code);
    QCOMPARE(PathUtil::lookFailure(share.filePath(QStringLiteral("a.jpg"))), 0);
}

// A share whose write-back fails only at the sync: the bytes are taken and
// the close succeeds, fsync and fdatasync say EIO, until the share is normal.
void TestSlowShare::failedSyncFailsNothingElse()
{
    SlowShare share;
    REQUIRE_SHARE(share);
    QVERIFY(share.failSync(EIO));
    const QByteArray path = QFile::encodeName(share.filePath(QStringLiteral("a.jpg")));
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
    QCOMPARE(::fsync(fd), -1);
    QCOMPARE(errno, EIO);
    QCOMPARE(::fdatasync(fd), -1);
    QCOMPARE(errno, EIO);
    QCOMPARE(::close(fd), 0);
    QFile written(share.sourcePath(QStringLiteral("a.jpg")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("abc"));

    QVERIFY(share.normal());
    fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::fsync(fd), 0);
    QCOMPARE(::close(fd), 0);
}

QTEST_GUILESS_MAIN(TestSlowShare)
#include "tst_slowshare.moc"
