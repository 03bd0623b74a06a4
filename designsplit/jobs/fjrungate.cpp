/*
 * Implements the batch gate. Hold and release flip a flag under the mutex, and stop sets a flag
 * that nothing clears. Pass waits on the condition variable until the gate is free or stopped,
 * then checks the root outside the lock.
 */
#include "designsplit/jobs/fjrungate.h"

#include <utility>

#include "base/shareroot.h"

FJRunGate::FJRunGate(std::shared_ptr<ShareRoot> root)
    : m_root(std::move(root))
{
}

void FJRunGate::hold()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = true;
}

void FJRunGate::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
    }
    // Notified after the lock is dropped, so a woken job can take the mutex at once; notify_all
    // because every job waiting in pass must look again.
    m_changed.notify_all();
}

void FJRunGate::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_held = false;
    }
    m_changed.notify_all();
}

bool FJRunGate::pass()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this]() { return !m_held || m_stopped; });
        if (m_stopped)
            return false;
    }
    // Looked at outside the lock: a share slow to answer holds up no
    // other job at the gate.
    if (m_root && !m_root->isThere()) {
        // Stopping here makes the lost root final for every later pass, not only for this job.
        stop();
        return false;
    }
    return true;
}

bool FJRunGate::isRootLost() const
{
    return m_root && m_root->isLost();
}
