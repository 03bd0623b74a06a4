#include <atomic>
#include <thread>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include "base/runhold.h"

// A run held while its close question is open: what comes due waits and
// runs in order after "go on", is let go after "stop"; workers wait at the
// gate. The same hold serves one run after another.
class TestRunHold : public QObject
{
    Q_OBJECT

private slots:
    void keptStepsRunInOrderOnRelease();
    void stopDropsKeptSteps();
    void stepThatHoldsAgainKeepsTheRest();
    void stepThatClosesTheOwnerEndsTheRelease();
    void workersWaitAtTheGate_data();
    void workersWaitAtTheGate();
    void nextRunStartsClean();
};

void TestRunHold::keptStepsRunInOrderOnRelease()
{
    QObject owner;
    RunHold hold;
    QStringList ran;
    QVERIFY(!hold.defer([&]() { ran << "now"; }));
    hold.hold();
    QVERIFY(hold.isHeld());
    QVERIFY(hold.defer([&]() { ran << "a"; }));
    QVERIFY(hold.defer([&]() { ran << "b"; }, [&]() { ran << "b dropped"; }));
    QVERIFY(ran.isEmpty());
    hold.release(&owner);
    QCOMPARE(ran, (QStringList{"a", "b"}));
    QVERIFY(!hold.isHeld());
    // Nothing is kept twice.
    hold.release(&owner);
    QCOMPARE(ran.size(), 2);
}

void TestRunHold::stopDropsKeptSteps()
{
    QObject owner;
    RunHold hold;
    QStringList ran;
    hold.hold();
    hold.defer([&]() { ran << "a"; }, [&]() { ran << "a dropped"; });
    hold.defer([&]() { ran << "b"; });
    hold.stop();
    QCOMPARE(ran, QStringList{"a dropped"});
    hold.release(&owner);
    QCOMPARE(ran, QStringList{"a dropped"});
    QVERIFY(!hold.gate()->pass());
}

// The first kept step asks again (a box that holds the run): the second
// waits for that answer.
void TestRunHold::stepThatHoldsAgainKeepsTheRest()
{
    QObject owner;
    RunHold hold;
    QStringList ran;
    hold.hold();
    hold.defer([&]() {
        ran << "a";
        hold.hold();
    });
    hold.defer([&]() { ran << "b"; });
    hold.release(&owner);
    QCOMPARE(ran, QStringList{"a"});
    QVERIFY(hold.isHeld());
    hold.release(&owner);
    QCOMPARE(ran, (QStringList{"a", "b"}));
}

// A window whose hold this is goes with a step (its close went through):
// the release touches nothing of it afterwards.
void TestRunHold::stepThatClosesTheOwnerEndsTheRelease()
{
    struct Window : QObject
    {
        RunHold hold;
    };
    auto *window = new Window;
    QStringList ran;
    window->hold.hold();
    window->hold.defer([&]() {
        ran << "close";
        delete window;
    });
    window->hold.defer([&]() { ran << "after"; });
    QPointer<QObject> owner(window);
    window->hold.release(owner);
    QCOMPARE(ran, QStringList{"close"});
    QVERIFY(!owner);
}

void TestRunHold::workersWaitAtTheGate_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("go on") << true;
    QTest::newRow("stop") << false;
}

void TestRunHold::workersWaitAtTheGate()
{
    QFETCH(bool, goOn);
    QObject owner;
    RunHold hold;
    hold.hold();
    const std::shared_ptr<RunGate> gate = hold.gate();
    std::atomic<int> passed{-1};
    std::thread worker([gate, &passed]() { passed = gate->pass() ? 1 : 0; });
    // The worker stays at the gate while the run is held.
    QTest::qWait(100);
    QCOMPARE(passed.load(), -1);
    if (goOn)
        hold.release(&owner);
    else
        hold.stop();
    worker.join();
    QCOMPARE(passed.load(), goOn ? 1 : 0);
}

void TestRunHold::nextRunStartsClean()
{
    QObject owner;
    RunHold hold;
    const std::shared_ptr<RunGate> first = hold.gate();
    QStringList ran;
    hold.hold();
    hold.defer([&]() { ran << "first run"; });
    hold.stop();
    hold.reset();
    QVERIFY(!hold.isHeld());
    QVERIFY(hold.gate() != first);
    QVERIFY(hold.gate()->pass());
    QVERIFY(!first->pass());
    hold.release(&owner);
    QVERIFY(ran.isEmpty());
}

QTEST_MAIN(TestRunHold)
#include "tst_runhold.moc"
