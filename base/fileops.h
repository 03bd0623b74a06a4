#pragma once

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QFileDevice>
#ifdef QT_GUI_LIB
#include <QImage>
#endif
#include <QString>

#include "base/heldfolder.h"

class QFile;

// The one home of file replacement. Paths are the file system's own
// (PathUtil::toFs() of a service path): a name read from the disk may hold
// a backslash that is no separator. Every write first goes to a temporary
// file in the target's folder, held open (HeldFolder) from before the file
// is made until it is renamed; its bytes are checked to have reached the
// disk (every write, then a sync) before the rename, so a failed or
// interrupted write never leaves a truncated file and never removes the old
// one before its replacement exists. A link, folder, pipe or device at the
// target is never written through or replaced.
//
// Error texts are Chinese causes ("磁盘空间不足", "没有权限", "源文件不是普通
// 文件"); the caller names the file. A caller that decides on a failure (a
// full volume stops a batch, a cancel is no failure of the file) reads the
// FileError that every write also gives, never the text.
namespace FileOps {

// The error text of a write that failed because the target's volume is
// full, as the user sees it.
QString diskFullText();

// The cause of a copy whose source was cut short or written over while it
// was read; the caller names the file.
QString sourceChangedText();

// Opens the source of a copy or a decode: see HeldFolder::openSource().
bool openSource(const QString &path, QFile *file, QString *error = nullptr);
// Whether the open file, read from where it stands, holds the same bytes
// as the regular file at path (opened as a source is: never a link or a
// pipe); for telling a file imported before from another of its name.
bool sameContent(QFile &open, const QString &path);

// Each function below sets *error to diskFullText() when it failed for want of
// space on the target's volume, and to the cause otherwise; *failure, when
// given, to the failure as a value (FileError::Cause::DiskFull for a full
// volume, Cancelled for a cancel, Refused for a target that may not be
// written).

// Writes data to path atomically. With ownerOnly the file is readable and
// writable by its owner only (login data, remembered passwords).
bool writeAtomically(const QString &path, const QByteArray &data, bool ownerOnly = false, QString *error = nullptr,
                     FileError *failure = nullptr);

// Makes the folder path with the folders above it that are missing, each
// one made for its owner only (0700 on POSIX), for login data and
// remembered passwords. A folder already there keeps its mode: it may be
// one the user shares on purpose. On Windows a user's profile folders are
// already private and a new folder takes its parent's access list.
bool makeOwnerOnlyPath(const QString &path);

// Writes to path atomically what fill writes to the device it is given, for
// data made as it is written (a picture encoded a chunk at a time, never
// held whole in memory). fill returns false to fail: with its own message
// in *fillError, or leaving it empty for the file's error.
bool writeAtomicallyWith(const QString &path, const std::function<bool(QIODevice *device, QString *fillError)> &fill,
                         QString *error = nullptr, FileError *failure = nullptr);

// Copies src to dst atomically, in chunks, checking cancel between chunks.
// An existing dst is replaced only when the copy is complete. Copying a file
// onto itself (same file identity) succeeds without touching it. The source
// is read as it was when opened (SourceFile): exactly its size then, and its
// size and time unchanged before the rename; a source that changed fails the
// copy with sourceChangedText().
bool copyAtomically(const QString &src, const QString &dst, QString *error = nullptr,
                    const std::atomic_bool *cancel = nullptr, FileError *failure = nullptr);

// Where a checked copy ended, for callers that word each failure themselves.
enum class CopyOutcome {
    Copied,
    SourceFailed,  // the source could not be opened or read
    SourceChanged, // the source was cut short or written over while it was read
    WriteFailed,   // the temporary file could not be made, written or flushed
    Cancelled,     // cancel was set before the rename
    CheckRefused,  // the caller's check of the complete temporary file said no
    ReplaceFailed, // the complete copy could not be renamed over the target
    Refused,       // a link, folder or special file at the target, or a path leaving its folder (Confined)
};

// Copies like copyAtomically. The temporary file ("<target>.XXXXXX" beside
// the target) is complete and flushed when check (when given) sees the
// number of bytes written; refusing it, a cancel or any failure removes only
// the temporary file, so an existing target is kept as it was.
CopyOutcome copyChecked(const QString &src, const QString &dst, const std::function<bool(qint64 written)> &check,
                        QString *error = nullptr, const std::atomic_bool *cancel = nullptr,
                        FileError *failure = nullptr);

#ifdef QT_GUI_LIB
// Encodes image to path atomically with the given format and quality (-1:
// the writer's default). An existing file is replaced only when the encoded
// file is complete. Built where QtGui is (not in the Windows tests' build,
// which has QtCore alone).
bool writeImageAtomically(const QString &path, const QImage &image, const QByteArray &format, int quality = -1,
                          QString *error = nullptr, FileError *failure = nullptr);
#endif

// The same writes into name, one name of a folder held open.
bool writeIn(const HeldFolder &folder, const QString &name, const QByteArray &data, bool ownerOnly = false,
             QString *error = nullptr, FileError *failure = nullptr);
bool writeWithIn(const HeldFolder &folder, const QString &name,
                 const std::function<bool(QIODevice *device, QString *fillError)> &fill, QString *error = nullptr,
                 FileError *failure = nullptr);
#ifdef QT_GUI_LIB
bool writeImageIn(const HeldFolder &folder, const QString &name, const QImage &image, const QByteArray &format,
                  int quality = -1, QString *error = nullptr, FileError *failure = nullptr);
#endif
CopyOutcome copyInto(const QString &src, const HeldFolder &folder, const QString &name,
                     const std::function<bool(qint64 written)> &check = nullptr, QString *error = nullptr,
                     const std::atomic_bool *cancel = nullptr, FileError *failure = nullptr);

// Why nothing may be written at name of folder, for the user (a link, or
// something that is no regular file); empty when it may.
QString targetRefusal(const HeldFolder &folder, const QString &name);

// A write whose bytes come over time (a download as it arrives): the
// temporary file is made now in the held folder, the caller writes it piece
// by piece, and commitStreamed() renames it over name once every byte
// reached the disk. Dropped without a commit, the temporary file goes and
// name keeps what it had. Null with *error set when nothing may be written
// at name or no temporary file can be made.
std::unique_ptr<HeldFolder::TempFile> beginStreamed(const HeldFolder &folder, const QString &name,
                                                    QString *error = nullptr, FileError *failure = nullptr);
bool commitStreamed(std::unique_ptr<HeldFolder::TempFile> temp, QString *error = nullptr,
                    FileError *failure = nullptr);

} // namespace FileOps
