#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

class ShareRoot;

// The hold and the stop of one batch of the design-split window, shared by
// the window and every job of the batch. A job passes the gate before its
// work: while the window holds it (the close question is open) a job that
// comes to it waits there, so nothing new is written before the answer;
// once the gate is stopped, a job that had not begun does nothing. A job
// already past the gate finishes its file.
//
// The gate also keeps the batch's root, the folder the user chose as
// target, as the batch found it (ShareRoot): each pass looks at it again,
// and a root that is gone, or lies on another volume now, stops the gate
// for good. Nothing more is written beside a share that went away.
class FJRunGate
{
public:
    explicit FJRunGate(std::shared_ptr<ShareRoot> root = nullptr);

    void hold();
    // Lets the waiting jobs go on.
    void release();
    // For good: waiting and later jobs do nothing.
    void stop();

    // Waits while the gate is held; false once it is stopped, or once the
    // root is found gone (one look at the disk, off the window's thread).
    bool pass();

    // The batch's root; none when the batch writes where it is told.
    const std::shared_ptr<ShareRoot> &root() const { return m_root; }
    // Whether a look found the root gone; no look at the disk.
    bool isRootLost() const;

private:
    // std's lock, not Qt's: Qt's waits inside its library, where the tests'
    // ThreadSanitizer does not see it order the jobs.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_stopped = false;
    const std::shared_ptr<ShareRoot> m_root;
};
