#pragma once

#include <functional>

#include <QPointer>

class QObject;
class QRunnable;
class QThread;
class QThreadPool;

// Work that one thread builds and another runs: a job queued on a thread
// pool, a result sent back to a window's thread. Qt passes it under locks of
// its own, inside its libraries; Debian's Qt is not built with
// ThreadSanitizer, so in the tests' build with the tool (VQ_TSAN) it sees
// neither those locks nor the order they keep, and takes the sender's writes
// and the receiver's reads for a race. These calls pass the work the same way
// and also tell the tool, at both ends, the order Qt keeps; in any other
// build they are Qt's calls and nothing more.
namespace HandOver {

// Queues job on pool like QThreadPool::start: whatever this thread wrote
// before is seen by the job's run(). The pool takes the job (and deletes it
// after its run if it is autoDelete).
void start(QThreadPool *pool, QRunnable *job, int priority = 0);
void start(QThreadPool *pool, std::function<void()> work, int priority = 0);

// Runs call on context's thread, queued, if context is still there then:
// whatever this thread wrote before is seen by call.
void post(QObject *context, std::function<void()> call);

// Runs call on the application's thread, queued, if context (an object of
// that thread) is still there then. Unlike post(), context may go at any
// time, before or while this is called: a window closed while the work
// that answers it still waits on a share. call may use context freely.
void postIfAlive(const QPointer<QObject> &context, std::function<void()> call);

// Takes pool over from an owner that goes now and may not wait for it (a
// window closed while its jobs wait on a share that hangs): the jobs it
// holds run to their end, whenever the share lets them, and the pool is
// deleted once they have, on the application's thread. The jobs must hold
// what they work on themselves; what they send back is dropped with the
// owner (its queued connections go with it, and postIfAlive() drops the
// rest). When the program ends first, its pools are waited for a few
// seconds at most and then left to the end of the process. Called on the
// application's thread.
void adopt(QThreadPool *pool);

// The same for a thread of the owner's (a picture loader reading a file on
// a share that hangs), already told to end (quit() or its own stop flag):
// it ends whenever the share lets it and is deleted then, on the
// application's thread; one that has ended is deleted at once. What it
// holds it must delete itself as it ends (a worker deleted on its finished
// signal). When the program ends first, the few seconds of wait are shared
// with the pools.
void adopt(QThread *thread);

// How many pools and threads taken over have not ended and gone yet.
int adoptedCount();

} // namespace HandOver
