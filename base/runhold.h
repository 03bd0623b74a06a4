#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QList>
#include <QPointer>

class QObject;

// The gate the workers of one run pass before each piece of work: while the
// run is held (its window asks whether to close), a worker that comes to it
// waits there, so nothing new is written before the answer; once the run is
// stopped, a worker that had not begun does nothing. Work already past the
// gate finishes. Shared by the run and its workers, which may outlive it.
class RunGate
{
public:
    void hold();
    // Lets the waiting workers go on.
    void release();
    // For good: waiting and later workers do nothing.
    void stop();
    // Waits while the gate is held; false once it is stopped.
    bool pass();

private:
    // The standard library's lock, not Qt's: Qt's waits inside its library,
    // where the tests' ThreadSanitizer does not see it order the workers.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_stopped = false;
};

// Holds a run while a question about it is open (the close question): on
// the run's own thread, a step that comes due meanwhile (a result, the next
// file, a reply) is kept and run when the question is answered with "go
// on"; its workers wait at the gate. Answered with "stop", the kept steps
// are dropped, each with its own way to let go of what it holds.
class RunHold
{
public:
    RunHold();

    bool isHeld() const { return m_held; }
    // The gate the run's workers pass (see RunGate).
    std::shared_ptr<RunGate> gate() const { return m_gate; }

    void hold();
    // While held, keeps step (and drop, called instead of it if the run is
    // stopped) and returns true; otherwise returns false and the caller
    // goes on with the step itself.
    bool defer(std::function<void()> step, std::function<void()> drop = nullptr);
    // Lets the workers go on, then runs the kept steps in the order they
    // came due. A step may end the run, hold it again or close its window:
    // the rest wait again, or go, once owner is gone.
    void release(const QPointer<QObject> &owner);
    // For good: the kept steps are dropped, the workers stop at the gate.
    void stop();
    // A new run: nothing held or kept, a new gate for its workers (the last
    // run's workers keep the stopped one).
    void reset();

private:
    struct Kept
    {
        std::function<void()> step;
        std::function<void()> drop;
    };

    std::shared_ptr<RunGate> m_gate;
    QList<Kept> m_kept;
    bool m_held = false;
};
