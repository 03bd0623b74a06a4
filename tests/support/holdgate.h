#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QString>
#include <QStringList>

// Holds the jobs whose source it is told to hold at their start, as a share
// that answers slowly would, until released; records every job that began.
// A tool's test installs hook() as that tool's own test hook and removes it
// when done. A job held longer than the gate's patience goes on by itself,
// so that a check waiting for it fails instead of hanging. std's lock, not
// Qt's: Qt's waits inside its library, where ThreadSanitizer does not see
// it order the jobs and the test.
class HoldGate
{
public:
    using Holds = std::function<bool(const QString &source)>;

    HoldGate(Holds holds, std::chrono::seconds patience)
        : m_state(std::make_shared<State>())
    {
        m_state->holds = std::move(holds);
        m_state->patience = patience;
    }
    ~HoldGate() { release(); }
    HoldGate(const HoldGate &) = delete;
    HoldGate &operator=(const HoldGate &) = delete;

    // What a job calls with its source at its start. It shares the gate's
    // state: a job let go late still finds it.
    std::function<void(const QString &source)> hook() const
    {
        const std::shared_ptr<State> state = m_state;
        return [state](const QString &source) {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->started << source;
            if (!state->holds(source))
                return;
            ++state->waiting;
            state->changed.wait_for(lock, state->patience, [&state] { return state->released; });
            --state->waiting;
        };
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    bool isReleased() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->released;
    }
    // Jobs waiting at the gate now.
    int waiting() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->waiting;
    }
    // The sources of the jobs that began, in the order they began.
    QStringList started() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->started;
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable changed;
        Holds holds;
        std::chrono::seconds patience{10};
        QStringList started;
        int waiting = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};
