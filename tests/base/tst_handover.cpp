// Work handed between threads when its owner may go first: a pool taken
// over from an owner that goes while a job still runs, and calls back to
// an owner that may be gone.

#include <atomic>

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include "base/handover.h"

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    void adoptedPoolEndsItsJobsAndGoes();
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
