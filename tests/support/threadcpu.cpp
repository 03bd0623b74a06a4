/*
 * Reads the calling thread's CPU time as kernel plus user time, through GetThreadTimes on Windows
 * and CLOCK_THREAD_CPUTIME_ID elsewhere, giving -1 when the call fails.
 */
#include "tests/support/threadcpu.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <time.h>
#endif

namespace ThreadCpu {

double ms()
{
#ifdef Q_OS_WIN
    FILETIME created;
    FILETIME exited;
    FILETIME kernel;
    FILETIME user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return -1;
    // In units of 100 ns.
    const auto ticks = [](const FILETIME &t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    // 10,000 ticks make a millisecond, so 25,000 ticks of kernel and user time together give 2.5.
    return double(ticks(kernel) + ticks(user)) / 1e4;
#else
    timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return -1;
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
#endif
}

} // namespace ThreadCpu
