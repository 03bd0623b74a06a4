#include "base/handover.h"

#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#if defined(__SANITIZE_THREAD__)
#define VQ_HANDOVER_MARKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VQ_HANDOVER_MARKS 1
#endif
#endif

#ifdef VQ_HANDOVER_MARKS
#include <sanitizer/tsan_interface.h>
#endif

Q_LOGGING_CATEGORY(lcHandOver, "velquora.handover")

namespace HandOver {

namespace {

// The tool's own happens-before marks, on an address that names the
// hand-over. They read and write nothing there, so the receiving end can
// mark before it reads anything the sending end wrote.
void sent(const void *key)
{
#ifdef VQ_HANDOVER_MARKS
    __tsan_release(const_cast<void *>(key));
#else
    Q_UNUSED(key)
#endif
}

void received(const void *key)
{
#ifdef VQ_HANDOVER_MARKS
    __tsan_acquire(const_cast<void *>(key));
#else
    Q_UNUSED(key)
#endif
}

// What the pool gets: built whole before it is marked sent, under its own
// address, which its run() knows without reading anything.
class MarkedJob : public QRunnable
{
public:
    explicit MarkedJob(QRunnable *job)
        : m_job(job)
    {
    }

    explicit MarkedJob(std::function<void()> work)
        : m_work(std::move(work))
    {
    }

    // A pool cleared before the job ran deletes this one: the job goes with
    // it if the pool would have deleted it.
    ~MarkedJob() override
    {
        if (m_job && m_job->autoDelete())
            delete m_job;
    }

    void run() override
    {
        received(this);
        if (!m_job) {
            m_work();
            return;
        }
        m_job->run();
        if (m_job->autoDelete())
            delete m_job;
        m_job = nullptr;
    }

private:
    QRunnable *m_job = nullptr;
    std::function<void()> m_work;
};

void startMarked(QThreadPool *pool, MarkedJob *job, int priority)
{
    sent(job);
    pool->start(job, priority);
}

// Every call posted back is marked under this one address: the receiving
// end cannot read a per-call key before it has received.
const char s_posted = 0;

// The pools and threads whose owners went before their work ended. A child
// of the application object: it goes when the program ends.
class Adopted : public QObject
{
public:
    // How often the work is looked at, and how long the end of the program
    // waits for what is still running, all of it together.
    static constexpr int kSweepMs = 200;
    static constexpr int kExitWaitMs = 5000;

    explicit Adopted(QObject *parent)
        : QObject(parent)
    {
        m_sweep.setInterval(kSweepMs);
        connect(&m_sweep, &QTimer::timeout, this, &Adopted::sweep);
    }

    ~Adopted() override
    {
        // Work still waiting on a share that hangs is left to the end of the
        // process: deleting its pool or thread would wait as long.
        const QDeadlineTimer deadline(kExitWaitMs);
        bool left = false;
        for (QThreadPool *pool : qAsConst(m_pools)) {
            if (pool->waitForDone(int(qMax<qint64>(0, deadline.remainingTime()))))
                delete pool;
            else
                left = true;
        }
        for (QThread *thread : qAsConst(m_threads)) {
            if (thread->wait(deadline))
                delete thread;
            else
                left = true;
        }
        if (left)
            qCWarning(lcHandOver) << "程序退出时仍有任务在等待共享目录，未再等待";
    }

    void take(QThreadPool *pool)
    {
        pool->setParent(nullptr);
        m_pools.append(pool);
        keepSweeping();
    }

    void take(QThread *thread)
    {
        thread->setParent(nullptr);
        m_threads.append(thread);
        keepSweeping();
    }

    int count() const { return m_pools.size() + m_threads.size(); }

private:
    void keepSweeping()
    {
        if (!m_sweep.isActive())
            m_sweep.start();
    }

    void sweep()
    {
        for (auto it = m_pools.begin(); it != m_pools.end();) {
            if ((*it)->waitForDone(0)) {
                delete *it;
                it = m_pools.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if ((*it)->wait(0)) {
                delete *it;
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        if (count() == 0)
            m_sweep.stop();
    }

    QList<QThreadPool *> m_pools;
    QList<QThread *> m_threads;
    QTimer m_sweep;
};

// The one keeper of the program, made when it is first needed; none
// without an application object.
Adopted *keeper(bool make)
{
    static QPointer<Adopted> adopted;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!adopted && make)
        adopted = new Adopted(app);
    return adopted;
}

} // namespace

void start(QThreadPool *pool, QRunnable *job, int priority)
{
    startMarked(pool, new MarkedJob(job), priority);
}

void start(QThreadPool *pool, std::function<void()> work, int priority)
{
    startMarked(pool, new MarkedJob(std::move(work)), priority);
}

void post(QObject *context, std::function<void()> call)
{
    // The lambda below is copied into Qt's queued call after the mark, on
    // this thread: that copy is Qt's own hand-over, which the tests'
    // ThreadSanitizer suppressions name; what call holds was written before.
    sent(&s_posted);
    QMetaObject::invokeMethod(
        context,
        [call = std::move(call)]() {
            received(&s_posted);
            call();
        },
        Qt::QueuedConnection);
}

void postIfAlive(const QPointer<QObject> &context, std::function<void()> call)
{
    // Through the application object, which outlives every context: the
    // context itself is only looked at on its own thread, once the call
    // has arrived there.
    post(QCoreApplication::instance(), [context, call = std::move(call)]() {
        if (context)
            call();
    });
}

void adopt(QThreadPool *pool)
{
    if (!pool)
        return;
    Adopted *adopted = keeper(true);
    if (!adopted) {
        delete pool;
        return;
    }
    adopted->take(pool);
}

void adopt(QThread *thread)
{
    if (!thread)
        return;
    Adopted *adopted = keeper(true);
    // Without an application there is no one to hand it to: it is waited
    // for, as deleting a running thread would end the process.
    if (!adopted || thread->wait(0)) {
        thread->wait();
        delete thread;
        return;
    }
    adopted->take(thread);
}

int adoptedCount()
{
    Adopted *adopted = keeper(false);
    return adopted ? adopted->count() : 0;
}

} // namespace HandOver
