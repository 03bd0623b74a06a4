#pragma once

// The CPU time the calling thread has used, in milliseconds; negative where
// the platform cannot tell it. A measure of work done, not of time passed:
// a busy machine gives a thread less of the processor, not more work, so a
// bound on it holds on a slow machine where a bound on the wall clock would
// not.
namespace ThreadCpu {

double ms();

} // namespace ThreadCpu
