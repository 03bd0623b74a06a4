#pragma once

#include <QString>

// The one home of path handling. Paths from the order service and from the
// import-path builder use "\" as Windows writes them; every file-system call
// goes through toFs() so that they also work where "\" is an ordinary character.
namespace PathUtil {

// The path as the file system of this platform takes it ("\" becomes "/"
// where the platform does not treat it as a separator).
QString toFs(const QString &path);

// Whether the path is absolute on this platform, after toFs(). A UNC path
// ("\\host\share") is absolute only where the platform knows shares by it:
// elsewhere it would name a folder at the file-system root.
bool isAbsolute(const QString &path);

// Whether the path begins with two separators, as a UNC path does.
bool isUnc(const QString &path);

// Whether any component of the path (split at "/" and "\") is "." or "..".
bool hasDotComponent(const QString &path);

// Whether a single name coming from the service may be used as one folder
// or file name: not empty, no separator, not "." or "..".
bool isPlainName(const QString &name);

// Whether both paths name the same existing file (device and inode, or the
// platform's file identity), whatever strings spell them.
bool sameFile(const QString &a, const QString &b);

// Whether path, with every symbolic link on its way resolved (also one whose
// target does not exist yet), lies inside folder or is folder itself. A write
// or delete at path stays inside folder only when this holds. Looks at the
// disk for both: never on a window's thread.
bool isInside(const QString &path, const QString &folder);

// The same for two forms cleanAbsolute() gave, nothing looked up: they are
// compared as the platform compares names (without case on Windows). A
// "\\" in a resolved name is part of the name.
bool isInsideResolved(const QString &resolvedPath, const QString &resolvedFolder);

// The same by the names as written, nothing looked up: both paths cleaned
// (separators, "." and "..", a trailing separator) and compared as
// isInsideResolved() does. A link on the way can make the disk's answer
// differ; where the names already say "inside", no link is needed for it.
bool isInsideByName(const QString &path, const QString &folder);

// Whether path lies inside folder, or is folder, as the file system finds
// them: isInside(), or else one of the folders on path's way (path itself
// included) is folder by identity (sameFile()): the same folder spelled in
// another case on a case-insensitive volume, or reached through another
// mount of it. Looks at the disk for each folder on the way: never on a
// window's thread.
bool liesInside(const QString &path, const QString &folder);

// The last modification time of the file at path in milliseconds since the
// epoch, or -1 when there is none. No local-time conversion is made: it is
// not needed to tell two versions of a file apart, and the C library's
// time-zone state it would touch is shared by every thread.
qint64 modifiedMSecs(const QString &path);

// Cleaned absolute form used for comparisons: symbolic links resolved, those
// whose target is missing included, and the part that does not exist yet
// appended as written.
QString cleanAbsolute(const QString &path);

// The path as the user reads it on this platform: toFs(), then the
// platform's own separators. Only for showing; what goes to the service or
// the file system keeps its own form.
QString toDisplay(const QString &path);

// Whether the folder is the root of a drive or file system (C:\ or /), of
// a network share (\\server\share) or of a mounted volume (/Volumes/name),
// whichever separators it is written with. An empty path counts as a root.
bool isRootFolder(const QString &folder);

// Why a look at path (its last component not followed) fails: the
// platform's error code (errno, GetLastError()) for HeldFolder::errorText(),
// 0 when something stands there.
int lookFailure(const QString &path);
// Why path may not be changed: the platform's error code of a check for
// write access (access(W_OK); on Windows a look at its attributes, and
// ERROR_ACCESS_DENIED for a read-only file), 0 when it may.
int writeFailure(const QString &path);

// What stands at a path, its last component not followed.
enum class Entry {
    File,
    Folder,
    Link,
    // A pipe, socket or device.
    Other,
};
// One look at path: 0 with *entry set to what stands there, or the code
// lookFailure() gives. What one look says is decided on: a second look at a
// share that fails now and then could find the file again and make the
// first look's failure read as an absence.
int look(const QString &path, Entry *entry);
// Whether a code of lookFailure() means nothing stands at the path (nothing
// there, or a file where a folder on the way should be).
bool isMissingCode(int code);
// Whether path (toFs() form) is longer than the platform looks a path up by:
// PATH_MAX bytes, or one name over NAME_MAX; MAX_PATH on Windows. Such a
// file may well exist while every look at its path fails.
bool passesPathLimit(const QString &path);

} // namespace PathUtil
