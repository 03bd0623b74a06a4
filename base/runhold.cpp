/*
 * RunGate is a mutex-guarded pair of flags that worker threads wait on, and RunHold drives it from
 * the run's own thread while queueing steps that come due. hold() sets both; release() opens the
 * gate before running the kept steps, stop() ends the gate for good and calls each drop, and
 * reset() puts in a fresh gate.
 */
#include "base/runhold.h"

#include <utility>

#include <QObject>

void RunGate::hold()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = true;
}

void RunGate::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
    }
    // Notifying after the lock is released keeps woken workers from blocking at once on the mutex.
    m_changed.notify_all();
}

void RunGate::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_held = false;
    }
    m_changed.notify_all();
}

bool RunGate::pass()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked again after each wakeup, so a spurious wakeup never lets a worker
    // through while the gate is held.
    m_changed.wait(lock, [this]() { return !m_held || m_stopped; });
    return !m_stopped;
}

RunHold::RunHold()
    : m_gate(std::make_shared<RunGate>())
{
}

void RunHold::hold()
{
    m_held = true;
    m_gate->hold();
}

bool RunHold::defer(std::function<void()> step, std::function<void()> drop)
{
    if (!m_held)
        return false;
    m_kept.append({std::move(step), std::move(drop)});
    return true;
}

void RunHold::release(const QPointer<QObject> &owner)
{
    m_held = false;
    m_gate->release();
    // A step may have closed the window this hold is part of: the owner is
    // looked at before anything of this object after every step.
    for (;;) {
        // A step that calls hold() again leaves the remaining steps kept for the next release.
        if (!owner || m_held || m_kept.isEmpty())
            return;
        // The step leaves the list before it runs, so a step that re-enters release() cannot run
        // twice.
        const Kept kept = m_kept.takeFirst();
        kept.step();
    }
}

void RunHold::stop()
{
    m_held = false;
    m_gate->stop();
    // std::exchange empties the list before any drop runs, so a drop that defers or stops again
    // finds nothing kept.
    for (const Kept &kept : std::exchange(m_kept, {})) {
        if (kept.drop)
            kept.drop();
    }
}

void RunHold::reset()
{
    m_held = false;
    m_kept.clear();
    // Workers already given the old gate keep it alive through their own shared pointers.
    m_gate = std::make_shared<RunGate>();
}
