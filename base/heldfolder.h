#pragma once

#include <functional>
#include <memory>

#include <QIODevice>
#include <QString>
#include <QVector>

#include "base/fileerror.h"

class QFile;

// The platform layer under every write and delete in a user's folders. A
// folder is held open while a job works in it, and each name is looked up
// relative to the held folder: a folder renamed, or swapped for a link,
// after it was checked cannot send the write or the delete elsewhere.
//
// Paths are in the file system's own form (PathUtil::toFs()).
//
// What holding promises differs by system. On POSIX a held folder is a
// directory descriptor reached with openat() and O_NOFOLLOW: the folder can
// still be renamed or replaced by another program, but every name is looked
// up in the folder that was checked, wherever it now is, so nothing is sent
// through a link put in its place. On Windows it is a chain of handles, one
// per folder from the root the job named down to the held folder, each
// opened without following reparse points, for listing and traversal (an
// access the system checks against share modes; attribute-only access is
// not checked, and would stop nothing) and without delete sharing: neither
// the held folder nor any folder above it up to that root can be renamed,
// removed or replaced by a junction while it is held. Folders above the root
// are not held.
//
// Temporary files. Every write goes to a temporary file beside its target
// (createTemp()), which has one form that only this class makes: a hidden
// name (a leading dot, and FILE_ATTRIBUTE_HIDDEN on Windows) with a fixed
// marker, see isTempName(). The writer holds it locked while it is open (an
// open-file lock on POSIX; on Windows the handle, opened without any
// sharing, is itself the lock), so a run killed mid-write leaves a file that
// no one holds: a stale one. Listings never show temporary files, and a
// folder listed, or written to for the first time in a process, loses its
// stale ones.
class HeldFolder
{
public:
    // What stands at a name of the folder, the name itself not followed.
    enum class Kind {
        Missing,
        File,    // a regular file
        Folder,
        Link,    // a symbolic link or junction, also a dangling one
        Special, // a pipe, socket or device
        Unknown, // the look itself failed (permission, I/O)
    };

    HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    ~HeldFolder();

    // The folder at path, links on its way followed (a configuration
    // folder, a folder the user chose). Invalid with *error set otherwise,
    // and *failure, when given, to its cause.
    static HeldFolder open(const QString &path, QString *error = nullptr, FileError *failure = nullptr);

    // The folder at path, which is root or lies below it. root is opened as
    // it is (it may lie below links, as a mounted share does, but may not be
    // one); each folder below is reached from the one above without
    // following a link. With create, missing folders below root are made;
    // root itself never is: a share that is not mounted leaves its mount
    // point an empty local folder, and what was made there would fill the
    // local disk in its place. On failure *error says why for the user and
    // *link, when a link stood on the way, names it.
    static HeldFolder openBeneath(const QString &root, const QString &path, bool create, QString *error = nullptr,
                                  QString *link = nullptr);

    bool isValid() const;
    // The path the folder was reached by, for messages and for names.
    QString path() const;

    // The volume the held folder lies on, as the system numbers it: the
    // device on POSIX, the volume serial number on Windows. A share mounted
    // anew, or another volume mounted in its place, gives another number.
    // False when the system cannot say.
    bool volumeOf(quint64 *volume) const;
    QString filePath(const QString &name) const;

    Kind kindOf(const QString &name) const;

    // Removes the regular file name. False with *error set (and nothing
    // removed) when name is no regular file or the file system refuses.
    // *missing, when given, says whether the refusal was that nothing stood
    // at the name any more: another deleter got there first, or a share
    // that failed answered so. Which of the two, the caller asks
    // canList() and kindOf().
    bool removeFile(const QString &name, QString *error = nullptr, bool *missing = nullptr) const;

    // Whether the folder's names can be read to their end now. A share that
    // has gone, or fails, may answer a look at one name with "nothing
    // there"; it cannot list the folder.
    bool canList() const;

    // For tests: called on the removing thread with the file's path right
    // before removeFile() removes it, after the look that found a regular
    // file there. Empty: no hook.
    using RemoveHook = std::function<void(const QString &path)>;
    static void setRemoveHook(RemoveHook hook);

    // What the folder holds, read from the held folder itself (never from
    // its path looked up again), links not followed; "." and ".." left out,
    // and so are temporary files (isTempName()): the stale ones met on the
    // way are removed, those a writer still holds are only passed over.
    // size is that of a regular file, else 0. A name the system's encoding
    // cannot decode is listed with undecodable set: it cannot be named again.
    struct Entry
    {
        QString name;
        Kind kind = Kind::Unknown;
        qint64 size = 0;
        bool undecodable = false;
    };
    // *complete, when given, says whether the whole folder was read (false
    // when the listing broke off: an I/O error, a share gone).
    QVector<Entry> entries(bool *complete = nullptr) const;

    // Makes the folder name in this folder. Made when it did, Existed when a
    // folder (not a link) of that name was there already, Failed with
    // *error set otherwise (a file, a link or a pipe of that name, a full
    // volume, no permission).
    enum class MakeFolder { Made, Existed, Failed };
    MakeFolder makeFolder(const QString &name, QString *error = nullptr) const;

    // A new temporary file in this folder that will take name's place: see
    // TempFile. Null with *error (and *failure) set when it cannot be made. With ownerOnly
    // the file is readable by its owner only; otherwise it has a new file's
    // permissions (on POSIX 0666 less the umask, whatever was at name). The
    // first temporary file a process makes in a folder clears the folder's
    // stale ones.
    class TempFile;
    std::unique_ptr<TempFile> createTemp(const QString &name, bool ownerOnly, QString *error = nullptr,
                                         FileError *failure = nullptr) const;

    // Whether name is that of a temporary file this class makes. Every
    // lister of a user's folder leaves such names out: they are no photos,
    // and the service must never hear of one.
    static bool isTempName(const QString &name);

    // Removes the temporary files in this folder that no writer holds any
    // more (left by a run that was killed, or lost its power, mid-write).
    // False when one could not be removed; that is logged, the rest still
    // go. Only names of isTempName()'s form are ever touched.
    bool clearStaleTemps() const;

    // The text of a platform error code (errno, GetLastError()) as the user
    // reads it, in Chinese (FileError's text of its cause); diskFullText()
    // for a full volume or quota. A code of no known cause reads as a
    // generic cause, never as a number (the number goes to the log).
    static QString errorText(int code);
    // The two tables errorText() reads on its platform, both kept on every
    // platform so each is checked everywhere.
    static QString posixErrorText(int code);
    static QString windowsErrorText(quint32 code);
    static QString diskFullText();
    // Whether a platform error code means the user or the volume may not
    // change the file (no permission, a read-only volume), as opposed to a
    // disk or share that failed.
    static bool isPermissionCode(int code);
    // The cause of a share that is gone (the network is down, the share was
    // unmounted or replaced), as errorText() words it.
    static QString shareGoneText();

    // Opens the regular file at path for reading into file, without
    // blocking and without following a link at path. A pipe, socket or
    // device is never opened for reading, nor read. False with *error set
    // otherwise, to a cause the caller puts after the file's name or
    // "源文件": "不存在", "不是普通文件", "是链接，未读取", "是一个目录",
    // errorText().
    static bool openSource(const QString &path, QFile *file, QString *error = nullptr);

    // The size and last-write time of an open file, read from its handle
    // (never from its path, which may name another file by now). The time
    // is in the finest unit the system keeps (nanoseconds on POSIX, 100 ns
    // on Windows); two stamps of one file are only compared.
    struct Stamp
    {
        qint64 size = -1;
        qint64 modified = 0;
        bool operator==(const Stamp &other) const { return size == other.size && modified == other.modified; }
    };
    // False when file has no handle or the system cannot say.
    static bool stampOf(const QFile &file, Stamp *stamp);

    struct Handle;

private:
    explicit HeldFolder(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> m_handle;
};

// The temporary file of one atomic write: written through this device (with
// its own buffer, whose every flush is checked), then committed: the rest of
// the buffer written, the file synced to the disk and renamed over its name
// in the held folder. A write that fails (a full disk) fails every later
// write and the commit. Destroyed without a commit, the temporary file is
// removed and whatever was at the name stays. It stays locked until it has
// taken its name, so no sweep of stale files removes it on the way.
class HeldFolder::TempFile : public QIODevice
{
public:
    enum class Commit {
        Done,
        WriteFailed,   // the rest of the bytes, or the sync, did not reach the disk
        ReplaceFailed, // complete and synced, but could not take the name's place
    };

    ~TempFile() override;

    // Writes out what the device holds back, so a full disk shows now.
    bool flushBuffer();
    // *failure, when given, is set to the cause of a commit that is not Done.
    Commit commit(QString *error = nullptr, FileError *failure = nullptr);
    // Removes the temporary file; the name keeps what it had.
    void discard();
    // The platform error code of the first failed write, 0 when none failed.
    int failure() const;

    // Seekable, for writers that go back (TIFF): a seek writes the buffer
    // out first.
    bool seek(qint64 pos) override;
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    friend class HeldFolder;
    struct Private;
    explicit TempFile(std::unique_ptr<Private> d);
    bool drain();
    bool seekFile(qint64 pos);
    qint64 writeThrough(const char *data, qint64 size);

    std::unique_ptr<Private> d;
};
