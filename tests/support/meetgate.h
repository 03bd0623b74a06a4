#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QHash>
#include <QString>

// Makes two deleters of the same file meet: each caller with a key (a
// file's path) waits until as many callers as the gate was made for have
// come with that key, so all of them have looked at the file before any
// goes on to remove it; one removal then finds the file gone. A caller
// left alone longer than the gate's patience goes on by itself, so a check
// waiting for it fails instead of hanging. std's lock, as HoldGate's.
class MeetGate
{
public:
    MeetGate(int callers, std::chrono::seconds patience)
        : m_state(std::make_shared<State>())
    {
        m_state->callers = callers;
        m_state->patience = patience;
    }
    MeetGate(const MeetGate &) = delete;
    MeetGate &operator=(const MeetGate &) = delete;

    // What a caller calls with its key. It shares the gate's state: a
    // caller let go late still finds it.
    std::function<void(const QString &key)> hook() const
    {
        const std::shared_ptr<State> state = m_state;
        return [state](const QString &key) {
            std::unique_lock<std::mutex> lock(state->mutex);
            const int came = ++state->came[key];
            state->changed.notify_all();
            state->changed.wait_for(lock, state->patience,
                                    [&state, &key, came] { return state->came.value(key) >= state->callers || came > state->callers; });
        };
    }

    // How many callers came with key.
    int came(const QString &key) const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->came.value(key);
    }
    // Every key and how many came with it.
    QHash<QString, int> all() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->came;
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int callers = 2;
        std::chrono::seconds patience{5};
        QHash<QString, int> came;
    };
    std::shared_ptr<State> m_state;
};
