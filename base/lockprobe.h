#pragma once

#include <QString>

// The one home of the question "does another program hold this file so
// that it must not be deleted?", asked by every tool that deletes files
// before it removes one (the system would not refuse on its own except on
// Windows).
//
// Windows: a file counts as held when another program has it open without
// sharing deletion (an open that asks to delete, sharing everything, fails
// with a sharing violation: the removal would fail too), or has a
// byte-range lock (LockFileEx) on some part of it. The program's own
// handles share deletion: a thumbnail being read, or another deleter's
// removal, holds nothing. The program's own probes take turns, so that one
// probe's short lock is never another's holder.
//
// Linux: a file counts as held when any of the lock kinds programs use is on
// it: a flock() lock, shared or exclusive (an exclusive, non-blocking flock
// on a descriptor of our own fails), or a POSIX record lock, read or write,
// whether process-bound (lockf, fcntl F_SETLK, as file servers such as
// Samba and NFS take them) or bound to an open file (F_OFD_SETLK). Record
// locks are asked for with F_OFD_GETLK, which sees them whoever holds them,
// this program included. Where the kernel lacks F_OFD_GETLK (before 3.15)
// F_GETLK answers instead, and it cannot see a process-bound lock that this
// program itself holds: only locks of other programs are seen then. A lock
// on part of the file counts like one on the whole. Mandatory locks and
// leases are not looked at.
//
// Anything that is not a regular file, or that cannot be opened for the
// look, is not reported as locked: the removal itself then tells.
namespace LockProbe {

bool isLocked(const QString &path);

} // namespace LockProbe
