#include "imaging/tfbufferpool.h"

#include <chrono>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <vector>

#include "imaging/imaginglog.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
// GetProcessMemoryInfo from kernel32 (K32GetProcessMemoryInfo): no psapi
// library to link.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#include <psapi.h>
#endif

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// What the photo jobs may hold at once, at most: the process around them
// (the program, Qt, the codec's small allocations, the C library's own
// slack and the part-used 2 MB pages) adds up to about 150 MB with
// 24-megapixel photos, so the whole stays under 1 GB.
constexpr qint64 kMaxBudget = 800 * kMiB;
// About one 24-megapixel photo in flight a core: a lossless turn holds
// about 100 MB, a re-encoded one about 115 MB, an upright one about 60 MB.
constexpr qint64 kBudgetPerCore = 110 * kMiB;
// Two photos in flight at least, also on a small machine, where the
// process may take that much.
constexpr qint64 kMinBudget = 220 * kMiB;

// Below this, the budget admits one photo at a time all the same: a job
// larger than the whole budget goes alone.
constexpr qint64 kLeastBudget = 32 * kMiB;
void takeLeast(qint64 *least, qint64 room)
{
    if (room >= 0)
        *least = *least < 0 ? room : qMin(*least, room);
}

#if !defined(Q_OS_WIN)
// Version 1's figure for no limit is the largest page count in bytes;
// anything this large is none.
constexpr qint64 kNoLimit = qint64(1) << 60;

// The first line of a file as text; empty when it cannot be read.
QByteArray readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readLine(256).trimmed();
}

// A cgroup's number file: its value; -1 for "max", a figure of no limit,
// or a file that is missing or not a number.
qint64 readBytes(const QString &path)
{
    const QByteArray text = readLine(path);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= 0 && value < kNoLimit ? value : -1;
}

// The value of key in a file of "key value" lines (memory.stat,
// /proc/meminfo, whose figures are in kB); -1 when it is not there.
qint64 readField(const QString &path, const QByteArray &key, qint64 unit = 1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine(256).simplified().split(' ');
        if (fields.size() >= 2 && (fields.at(0) == key || fields.at(0) == key + ':')) {
            bool ok = false;
            const qint64 value = fields.at(1).toLongLong(&ok);
            return ok && value >= 0 ? value * unit : -1;
        }
    }
    return -1;
}

// The room left under one cgroup's limit; -1 when it has none.
qint64 cgroupRoom(const QString &dir, bool v2)
{
    const qint64 limit = readBytes(dir + (v2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes")));
    if (limit < 0)
        return -1;
    const qint64 usage = readBytes(dir + (v2 ? QStringLiteral("/memory.current") : QStringLiteral("/memory.usage_in_bytes")));
    // A limit without a reading of what is used: the limit is all that is known.
    if (usage < 0)
        return limit;
    const qint64 cache = readField(dir + QStringLiteral("/memory.stat"),
                                   v2 ? QByteArrayLiteral("inactive_file") : QByteArrayLiteral("total_inactive_file"));
    return qMax<qint64>(0, limit - (usage - qBound<qint64>(0, cache, usage)));
}

// The least room under the limits of the cgroup at path (below root) and
// of each cgroup above it, up to root; -1 when none has a limit. A folder
// missing on the way (a cgroup namespace shows a shorter tree) is passed.
qint64 leastRoomUp(const QString &root, const QString &path, bool v2)
{
    qint64 least = -1;
    QString relative = QDir::cleanPath(QLatin1Char('/') + path);
    while (true) {
        const qint64 room = cgroupRoom(QDir::cleanPath(root + relative), v2);
        if (room >= 0)
            least = least < 0 ? room : qMin(least, room);
        if (relative == QLatin1String("/"))
            break;
        relative = QFileInfo(relative).path();
    }
    return least;
}

#endif

#if defined(Q_OS_WIN)
// The room under the memory limits of the job object the process runs in
// (a launcher or a service may put it in one); -1 when there is none.
qint64 jobRoom()
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    // A null handle asks about the job of the calling process.
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof(info), nullptr))
        return -1;
    qint64 least = -1;
    const DWORD flags = info.BasicLimitInformation.LimitFlags;
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) {
        PROCESS_MEMORY_COUNTERS_EX counters;
        ZeroMemory(&counters, sizeof(counters));
        qint64 used = 0;
        if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                                 sizeof(counters)))
            used = qint64(counters.PrivateUsage);
        takeLeast(&least, qMax<qint64>(0, qint64(info.ProcessMemoryLimit) - used));
    }
    // The job's present use is not told, only its peak: what the job has
    // held at most is taken as held.
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY)
        takeLeast(&least, qMax<qint64>(0, qint64(info.JobMemoryLimit) - qint64(info.PeakJobMemoryUsed)));
    return least;
}
#endif

// Marks bytes of the heap's free room for large pages, where the system
// gives them on request: the heap is grown by that much in a few chunks,
// each chunk's whole 2 MB pages are marked, and the chunks are freed again
// untouched, for the photos' buffers and the codec's working memory to be
// carved from. A fresh 4 KB page costs a fault on first touch: on a fresh
// heap about a fifth of a photo's CPU time went to them, and a 2 MB page
// costs one fault for 512 of them.
void adviseLargePages(qint64 bytes)
{
    // A sanitizer's allocator keeps freed memory poisoned aside: the
    // chunks would only cost it shadow memory.
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr quintptr kLargePage = 2 * kMiB;
    // Below the size the C library maps on its own (keepFreedMemory).
    constexpr qint64 kChunk = 128 * kMiB;
    std::vector<void *> chunks;
    for (qint64 left = bytes; left > 0; left -= kChunk) {
        const size_t size = size_t(qMin(left, kChunk));
        void *chunk = std::malloc(size);
        if (!chunk)
            break;
        chunks.push_back(chunk);
        const quintptr first = (quintptr(chunk) + kLargePage - 1) & ~(kLargePage - 1);
        const quintptr end = (quintptr(chunk) + size) & ~(kLargePage - 1);
        if (end > first)
            madvise(reinterpret_cast<void *>(first), size_t(end - first), MADV_HUGEPAGE);
    }
    for (void *chunk : chunks)
        std::free(chunk);
#else
    Q_UNUSED(bytes);
#endif
}

} // namespace

qint64 TfBufferPool::budgetFor(int cores, qint64 usableBytes)
{
    qint64 budget = qBound(kMinBudget, qint64(qMax(1, cores)) * kBudgetPerCore, kMaxBudget);
    // Never more than half of what the process may still take, when it is
    // known: under a cgroup's or a job's limit the system stops the process
    // when the photos, the codec's working memory and the C library's slack
    // pass it.
    if (usableBytes >= 0)
        budget = qMin(budget, qMax(kLeastBudget, usableBytes / 2));
    return budget;
}

TfBufferPool::MemorySources::MemorySources()
    : selfCgroup(QStringLiteral("/proc/self/cgroup"))
    , cgroupRoot(QStringLiteral("/sys/fs/cgroup"))
    , meminfo(QStringLiteral("/proc/meminfo"))
{
}

qint64 TfBufferPool::usableMemory(const MemorySources &sources)
{
    qint64 least = -1;
#if defined(Q_OS_WIN)
    Q_UNUSED(sources);
    takeLeast(&least, jobRoom());
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        takeLeast(&least, qint64(status.ullAvailPhys));
#else
    // "0::<path>" is the process's version 2 cgroup, "<n>:...memory...:<path>"
    // its version 1 memory cgroup.
    QString v2Path;
    QString v1Path;
    QFile cgroups(sources.selfCgroup);
    if (cgroups.open(QIODevice::ReadOnly)) {
        while (!cgroups.atEnd()) {
            const QString line = QString::fromUtf8(cgroups.readLine(4096)).trimmed();
            const QStringList parts = line.split(QLatin1Char(':'));
            if (parts.size() < 3)
                continue;
            const QString path = parts.mid(2).join(QLatin1Char(':'));
            if (parts.at(0) == QLatin1String("0") && parts.at(1).isEmpty())
                v2Path = path;
            else if (parts.at(1).split(QLatin1Char(',')).contains(QLatin1String("memory")))
                v1Path = path;
        }
    }
    qint64 room = -1;
    if (!v2Path.isEmpty())
        room = leastRoomUp(sources.cgroupRoot, v2Path, true);
    if (room < 0 && !v1Path.isEmpty())
        room = leastRoomUp(sources.cgroupRoot + QStringLiteral("/memory"), v1Path, false);
    takeLeast(&least, room);
    takeLeast(&least, readField(sources.meminfo, QByteArrayLiteral("MemAvailable"), 1024));
#endif
    return least;
}

qint64 TfBufferPool::blockSize(qint64 bytes)
{
    const qint64 padded = qMax<qint64>(1, bytes) + bytes / 16;
    const qint64 grain = padded >= 16 * 1024 * 1024 ? 1024 * 1024 : 64 * 1024;
    return (padded + grain - 1) / grain * grain;
}

TfBufferPool &TfBufferPool::instance()
{
    static TfBufferPool pool;
    return pool;
}

TfBufferPool::TfBufferPool()
{
    const qint64 usable = usableMemory();
    m_budget = budgetFor(QThread::idealThreadCount(), usable);
    qCDebug(lcImaging).noquote() << QStringLiteral("照片内存预算 %1 MB（进程还可使用 %2）")
                                        .arg(m_budget / kMiB)
                                        .arg(usable < 0 ? QStringLiteral("未知") : QStringLiteral("%1 MB").arg(usable / kMiB));
}

TfBufferPool::~TfBufferPool()
{
    for (auto &idle : m_idle)
        std::free(idle.second);
}

TfBufferPool::Block::Block(Block &&other) noexcept
    : m_pool(other.m_pool)
    , m_data(other.m_data)
    , m_capacity(other.m_capacity)
{
    other.m_pool = nullptr;
    other.m_data = nullptr;
    other.m_capacity = 0;
}

TfBufferPool::Block &TfBufferPool::Block::operator=(Block &&other) noexcept
{
    if (this != &other) {
        if (m_pool && m_data)
            m_pool->give(m_data, m_capacity);
        m_pool = other.m_pool;
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        other.m_pool = nullptr;
        other.m_data = nullptr;
        other.m_capacity = 0;
    }
    return *this;
}

TfBufferPool::Block::~Block()
{
    if (m_pool && m_data)
        m_pool->give(m_data, m_capacity);
}

TfBufferPool::Reservation::Reservation(Reservation &&other) noexcept
    : m_pool(other.m_pool)
    , m_bytes(other.m_bytes)
{
    other.m_pool = nullptr;
    other.m_bytes = 0;
}

TfBufferPool::Reservation &TfBufferPool::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        if (m_pool)
            m_pool->release(m_bytes);
        m_pool = other.m_pool;
        m_bytes = other.m_bytes;
        other.m_pool = nullptr;
        other.m_bytes = 0;
    }
    return *this;
}

TfBufferPool::Reservation::~Reservation()
{
    if (m_pool)
        m_pool->release(m_bytes);
}

void TfBufferPool::Reservation::shrinkTo(qint64 bytes)
{
    bytes = qMax<qint64>(0, bytes);
    if (!m_pool || bytes >= m_bytes)
        return;
    const qint64 given = m_bytes - bytes;
    m_bytes = bytes;
    m_pool->release(given);
}

bool TfBufferPool::fitsLocked(qint64 bytes) const
{
    return m_reserved == 0 || m_reserved + bytes <= m_budget;
}

void TfBufferPool::admitLocked(qint64 bytes, Reservation *reservation)
{
    if (!m_heapPrepared) {
        // The first photo of an import: the heap it and the next ones use.
        m_heapPrepared = true;
        adviseLargePages(m_budget);
    }
    m_reserved += bytes;
    m_peakReserved = qMax(m_peakReserved, m_reserved);
    freeIdleLocked(0);
    reservation->m_pool = this;
    reservation->m_bytes = bytes;
}

bool TfBufferPool::reserve(qint64 bytes, Reservation *reservation, const std::function<bool()> &cancelled)
{
    bytes = qMax<qint64>(0, bytes);
    // Whatever it held goes first, outside the lock.
    *reservation = Reservation();
    std::unique_lock<std::mutex> lock(m_mutex);
    bool waited = false;
    while (!fitsLocked(bytes)) {
        if (cancelled && cancelled())
            break;
        // Cancellation is a flag of the caller's: look at it now and then.
        waited = true;
        ++m_waiting;
        m_released.wait_for(lock, std::chrono::milliseconds(50));
        --m_waiting;
    }
    if (cancelled && cancelled()) {
        lock.unlock();
        // Those it kept from taking room may take it now.
        if (waited)
            tellRoom();
        return false;
    }
    admitLocked(bytes, reservation);
    return true;
}

bool TfBufferPool::tryReserve(qint64 bytes, Reservation *reservation)
{
    bytes = qMax<qint64>(0, bytes);
    Q_ASSERT(!reservation->m_pool);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (reservation->m_pool || m_waiting > 0 || !fitsLocked(bytes))
        return false;
    admitLocked(bytes, reservation);
    return true;
}

int TfBufferPool::addRoomListener(const std::function<void()> &listener)
{
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    const int id = ++m_nextListener;
    m_listeners.emplace(id, listener);
    return id;
}

void TfBufferPool::removeRoomListener(int id)
{
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    m_listeners.erase(id);
}

void TfBufferPool::tellRoom()
{
    m_released.notify_all();
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    for (const auto &listener : m_listeners)
        listener.second();
}

void TfBufferPool::release(qint64 bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reserved -= bytes;
    }
    tellRoom();
}

void TfBufferPool::freeIdleLocked(qint64 needed)
{
    // Idle blocks stay only beside what the jobs hold: a job's reservation
    // also counts the codec's own working memory, which is no block of
    // ours (a lossless turn's coefficients), so the blocks in use alone
    // would leave idle ones to pass the budget. Largest first: fewest
    // blocks freed for the room asked.
    const auto held = [&]() { return qMax(m_reserved, m_allocated - m_idleBytes + needed); };
    while (!m_idle.empty() && m_idleBytes + held() > m_budget) {
        auto last = std::prev(m_idle.end());
        std::free(last->second);
        m_allocated -= last->first;
        m_idleBytes -= last->first;
        m_idle.erase(last);
    }
}

TfBufferPool::Block TfBufferPool::take(qint64 bytes)
{
    Block block;
    bytes = qMax<qint64>(1, bytes);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_idle.lower_bound(bytes);
        // Not a block several times larger than asked: it is worth more to
        // the job that needs it.
        if (it != m_idle.end() && it->first <= blockSize(bytes) * 4) {
            block.m_pool = this;
            block.m_capacity = it->first;
            block.m_data = it->second;
            m_idleBytes -= it->first;
            m_idle.erase(it);
            return block;
        }
        freeIdleLocked(blockSize(bytes));
    }
    const qint64 capacity = blockSize(bytes);
    auto *data = static_cast<uchar *>(std::malloc(size_t(capacity)));
    if (!data)
        return block;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allocated += capacity;
    m_peakAllocated = qMax(m_peakAllocated, m_allocated);
    block.m_pool = this;
    block.m_data = data;
    block.m_capacity = capacity;
    return block;
}

void TfBufferPool::give(uchar *data, qint64 capacity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.emplace(capacity, data);
    m_idleBytes += capacity;
    // Blocks beyond the budget are of no use to the next job.
    freeIdleLocked(0);
}

void TfBufferPool::keepFreedMemory()
{
#if defined(__GLIBC__)
    static const bool done = []() {
        // One arena: what one thread frees, the next photo on any thread
        // reuses, so the memory held is the budget's, not a peak per thread.
        mallopt(M_ARENA_MAX, 1);
        // Blocks up to a whole decode come from the heap and go back to it;
        // mapped blocks would come back as fresh pages every time.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        // Above the budget: the room marked for large pages stays the
        // heap's until the import ends (trim).
        mallopt(M_TRIM_THRESHOLD, int(kMaxBudget + 256 * kMiB));
        return true;
    }();
    Q_UNUSED(done);
#endif
}

void TfBufferPool::trim()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &idle : m_idle)
            std::free(idle.second);
        m_allocated -= m_idleBytes;
        m_idleBytes = 0;
        m_idle.clear();
        m_heapPrepared = false;
    }
#if defined(__GLIBC__)
    // Handing hundreds of megabytes of free heap back to the system takes
    // tens of milliseconds: not on the caller's thread, often the window's.
    QThreadPool::globalInstance()->start([]() { malloc_trim(0); });
#endif
}

void TfBufferPool::setBudget(qint64 bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_budget = qMax<qint64>(0, bytes);
    }
    tellRoom();
}

qint64 TfBufferPool::budget() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_budget;
}

qint64 TfBufferPool::reservedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reserved;
}

void TfBufferPool::countWaiting(int change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waitingElsewhere += change;
}

int TfBufferPool::waitingReservations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting + m_waitingElsewhere;
}

qint64 TfBufferPool::peakReservedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peakReserved;
}

qint64 TfBufferPool::blockBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_allocated;
}

qint64 TfBufferPool::blocksInUseBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_allocated - m_idleBytes;
}

qint64 TfBufferPool::peakBlockBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peakAllocated;
}

void TfBufferPool::resetPeak()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peakReserved = m_reserved;
    m_peakAllocated = m_allocated;
}
