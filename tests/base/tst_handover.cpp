// Work handed between threads when its owner may go first: a pool taken
// over from an owner that goes while a job still runs, and calls back to
// an owner that may be gone.

#include <atomic>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include "base/handover.h"

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    void adoptedPoolEndsItsJobsAndGoes();
    void adoptedThreadEndsAndGoes();
    void programEndWaitsOnlyAWhile();
    void callsBackOnlyWhileTheContextLives();
};

// The owner goes while its pool's job waits (as on a share that hangs):
// handing the pool over takes no time, the job and the one queued behind it
// still run to their end, and the pool is deleted once they have.
void TestHandOver::adoptedPoolEndsItsJobsAndGoes()
{
    std::atomic_bool open{false};
    std::atomic_int ran{0};
    auto *owner = new QObject;
    auto *pool = new QThreadPool(owner);
    pool->setMaxThreadCount(1);
    bool poolGone = false;
    connect(pool, &QObject::destroyed, this, [&poolGone]() { poolGone = true; });
    HandOver::start(pool, [&open, &ran]() {
        for (int waited = 0; waited < 20000 && !open; ++waited)
            QThread::msleep(1);
        ++ran;
    });
    HandOver::start(pool, [&ran]() { ++ran; });

    QElapsedTimer clock;
    clock.start();
    HandOver::adopt(pool);
    delete owner;
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!poolGone);
    QCOMPARE(ran.load(), 0);

    open = true;
    QTRY_COMPARE_WITH_TIMEOUT(ran.load(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(poolGone, 10000);
}

// A thread with a worker on it, as a picture loader has, whose owner goes
// while the worker waits (as on a share that hangs): handing it over takes
// no time; once the wait ends the thread ends, its worker is deleted on it
// and the thread itself goes, on this thread. A second one goes the same
// way: the keeper outlives what it holds.
void TestHandOver::adoptedThreadEndsAndGoes()
{
    for (int round = 0; round < 2; ++round) {
        std::atomic_bool open{false};
        std::atomic_bool waited{false};
        auto *owner = new QObject;
        auto *thread = new QThread(owner);
        auto *worker = new QObject;
        worker->moveToThread(thread);
        connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        std::atomic<QThread *> workerDiedOn{nullptr};
        connect(worker, &QObject::destroyed, worker, [&workerDiedOn]() { workerDiedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        bool threadGone = false;
        connect(thread, &QObject::destroyed, this, [&threadGone]() { threadGone = true; });
        thread->start();
        QMetaObject::invokeMethod(worker, [&open, &waited]() {
            waited = true;
            for (int ms = 0; ms < 20000 && !open; ++ms)
                QThread::msleep(1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(waited, 10000);

        QElapsedTimer clock;
        clock.start();
        thread->quit();
        HandOver::adopt(thread);
        delete owner;
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!threadGone);
        QCOMPARE(HandOver::adoptedCount(), 1);

        open = true;
        QTRY_VERIFY_WITH_TIMEOUT(threadGone, 10000);
        QVERIFY(workerDiedOn.load() != nullptr);
        QVERIFY(workerDiedOn.load() != QThread::currentThread());
        QCOMPARE(HandOver::adoptedCount(), 0);
    }
    // One that has ended already goes at once.
    auto *ended = new QThread;
    bool endedGone = false;
    connect(ended, &QObject::destroyed, this, [&endedGone]() { endedGone = true; });
    ended->start();
    ended->quit();
    QVERIFY(ended->wait(10000));
    HandOver::adopt(ended);
    QVERIFY(endedGone);
}

// The program quits while a pool's job and a thread it handed over still
// wait (on its input, here, as on a share that hangs): it ends anyway,
// normally, with exit code 0, having waited a few seconds at most for both
// together.
void TestHandOver::programEndWaitsOnlyAWhile()
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/vq_handover_quit");
    if (!QFileInfo(helper).isExecutable())
        QSKIP("the helper vq_handover_quit was not built");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helper, QStringList());
    QVERIFY(process.waitForStarted(10000));
    QByteArray said;
    while (!said.contains('\n') && process.waitForReadyRead(20000))
        said += process.readAllStandardOutput();
    QCOMPARE(said.trimmed(), QByteArray("handed over"));
    // Its input stays open: the work never ends before the program does.
    const bool ended = process.waitForFinished(30000);
    process.closeWriteChannel();
    if (!ended) {
        process.kill();
        process.waitForFinished(10000);
    }
    QVERIFY2(ended, "the program waited for the work it had handed over");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray end = process.readAllStandardOutput().trimmed();
    QVERIFY2(end.startsWith("ended in ") && end.endsWith(" ms"), end.constData());
    const int took = end.mid(9, end.size() - 12).toInt();
    // Five seconds for both, not five for each.
    QVERIFY2(took < 8000, end.constData());
}

void TestHandOver::callsBackOnlyWhileTheContextLives()
{
    QThreadPool pool;
    auto *alive = new QObject;
    auto *gone = new QObject;
    std::atomic_bool open{false};
    QStringList called;
    const QPointer<QObject> aliveGuard(alive);
    const QPointer<QObject> goneGuard(gone);
    for (const auto &target : {std::make_pair(aliveGuard, QStringLiteral("alive")),
                               std::make_pair(goneGuard, QStringLiteral("gone"))}) {
        const QPointer<QObject> guard = target.first;
        const QString name = target.second;
        HandOver::start(&pool, [&open, &called, guard, name]() {
            for (int waited = 0; waited < 20000 && !open; ++waited)
                QThread::msleep(1);
            HandOver::postIfAlive(guard, [&called, name]() { called << name; });
        });
    }
    // Gone while its answer is still being worked out.
    delete gone;
    open = true;
    QVERIFY(pool.waitForDone(10000));
    QTRY_COMPARE_WITH_TIMEOUT(called, QStringList{QStringLiteral("alive")}, 10000);
    QCoreApplication::processEvents();
    QCOMPARE(called, QStringList{QStringLiteral("alive")});
    delete alive;
}

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
