#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <QList>

#include <QMap>
#include <QString>
#include <QStringList>

#include "base/heldfolder.h"

// Hostile folder trees for the tests of every job that writes or deletes:
// an "outside" folder whose files no job may touch, and links planted where
// a job expects a file or a folder. Each test maps the cases onto its own
// job's layout with addCases() and plant().
class HostileTree
{
public:
    enum Case {
        LinkAsTarget,      // the file the job writes or deletes is a link to a file outside
        DanglingLink,      // the same, its target missing (a write would create it outside)
        LinkedSubFolder,   // a folder of the order's is a link to the outside folder
        OrderFolderIsLink, // the order's folder itself is a link to the outside folder
        BackslashName,     // a file named "deep\deeper\victim.jpg" (Linux: one name)
        FifoAsTarget,      // a named pipe where the job's file goes: never opened, a conflict
        SocketAsTarget,    // a socket there
        DeviceAsTarget,    // a character device there (as /dev/null)
        FlippingFolder,    // a folder of the order's keeps flipping between itself and a link to outside (FolderFlipper)
        FullVolume,        // the order lies on a nearly full volume, an older file at the job's target (TinyVolume)
    };

    // Adds the column "hostile" (int, a Case) and one row per case, with
    // the row names prefixed.
    static void addCases(const char *prefix = "");

    // Sources that are no regular file: a job must fail the file, naming
    // it, without blocking and without writing anything.
    enum Source {
        FifoSource,
        SocketSource,
        DeviceSource,
    };
    // Adds the column "source" (int, a Source) and one row per kind.
    static void addSourceCases(const char *prefix = "");

    // A special file of the kind at path (its folders made): a pipe, a
    // bound socket or a character device. False with *why (for QSKIP) where
    // this system does not allow it (a device needs root).
    static bool plantSpecial(Case kind, const QString &path, QString *why = nullptr);
    static bool plantSource(Source kind, const QString &path, QString *why = nullptr);
    static bool isSpecialTarget(Case kind) { return kind == FifoAsTarget || kind == SocketAsTarget || kind == DeviceAsTarget; }
    // Why the case cannot be planted on this system (for QSKIP), empty
    // where it can. Off POSIX: links (QFile::link makes a .lnk shortcut on
    // Windows, which is no link; real links and junctions are left out),
    // special files, and a backslash in a name, which is a separator there.
    static QString unplantable(Case kind);
    // Why no link can be planted here, empty where one can (POSIX).
    static QString noLinks();
    // Whether a special file (not regular, not a folder, not a link) is at path.
    static bool isSpecialAt(const QString &path);

    // Makes root/outside with a few files whose contents are recorded.
    explicit HostileTree(const QString &root);

    QString outside() const;
    // A file outside that a link points at.
    QString victim() const;

    // A symbolic link at path (its folders made) to target.
    static bool link(const QString &target, const QString &path);
    // A link at path to victim(), or to a missing file outside when dangling.
    bool linkToVictim(const QString &path, bool dangling = false) const;
    // A link at path to the outside folder.
    bool linkToOutside(const QString &path) const;

    // Whether the outside folder holds what it held at the start, nothing
    // more, nothing less, nothing changed; *what says what differs.
    bool untouched(QString *what = nullptr) const;

private:
    QString m_root;
    QMap<QString, QByteArray> m_files;
};

// Flips a folder between itself and a link to another folder, as fast as it
// can, on a thread of its own, until destroyed: the folder is renamed to a
// name beside it (still inside the order), a link takes its place, then the
// link goes and the folder comes back. A job that looks a path up again
// after checking it is sent through the link now and then; one that holds
// what it checked never is. Destroyed, it leaves the real folder in place.
class FolderFlipper
{
public:
    FolderFlipper(const QString &folder, const QString &linkTarget);
    ~FolderFlipper();
    FolderFlipper(const FolderFlipper &) = delete;
    FolderFlipper &operator=(const FolderFlipper &) = delete;

    // How many times the link stood in the folder's place so far.
    int flips() const { return m_flips.load(); }
    // Where the real folder is while the link stands in its place.
    QString parked() const { return m_parked; }

private:
    QString m_folder;
    QString m_parked;
    QString m_target;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_flips{0};
    std::thread m_thread;
};

// Opens the pipes given, for both ends, once afterMs passed, so that a job
// blocked opening or reading one of them ends; released() then says a job
// blocked. The pipes are left in place.
class FifoReleaser
{
public:
    explicit FifoReleaser(const QStringList &fifos, int afterMs = 10000);
    ~FifoReleaser();
    FifoReleaser(const FifoReleaser &) = delete;
    FifoReleaser &operator=(const FifoReleaser &) = delete;

    bool released() const { return m_released.load(); }

private:
    QStringList m_fifos;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

// The program's temporary files in a folder, as runs leave them: a stale
// one, left by a run killed mid-write (nobody holds it), and a live one that
// a writer of this process is still writing (held open until destroyed).
// A lister must show neither; a run that holds the folder removes the stale
// one and leaves the live one.
class LeftoverTemps
{
public:
    // Both beside a future name in folder (which must exist).
    explicit LeftoverTemps(const QString &folder, const QString &name = QStringLiteral("k.jpg"));
    ~LeftoverTemps();
    LeftoverTemps(const LeftoverTemps &) = delete;
    LeftoverTemps &operator=(const LeftoverTemps &) = delete;

    bool isValid() const { return m_live != nullptr && !m_stale.isEmpty(); }
    QString stale() const { return m_stale; }
    // The live one's path, found by listing the folder with hidden files.
    QString live() const { return m_livePath; }
    // Whether any of names (file names or paths) is one of the two.
    bool anyListed(const QStringList &names) const;
    // The live writer finishes: its file takes the name.
    bool commitLive();

private:
    QString m_stale;
    QString m_livePath;
    HeldFolder m_folder;
    std::unique_ptr<HeldFolder::TempFile> m_live;
};

// Folder chains longer than the system's path limit (PATH_MAX on Linux).
// Only calls relative to the folder above reach them (openat(), mkdirat(),
// unlinkat()), so they are made and removed that way; QDir and
// QTemporaryDir cannot remove them. Everything it made below root goes
// when it is destroyed.
class DeepTree
{
public:
    // root is an existing folder (a QTemporaryDir's, say).
    explicit DeepTree(const QString &root);
    ~DeepTree();
    DeepTree(const DeepTree &) = delete;
    DeepTree &operator=(const DeepTree &) = delete;

    // Makes the folders names below root, each inside the one before, and
    // the small files at the bottom; false when the system refuses.
    bool make(const QStringList &names, const QStringList &files = {});
    // Whether the file stands at the bottom of names, looked at the same way.
    bool exists(const QStringList &names, const QString &file) const;

    // An ASCII name of bytes bytes, told apart by tag.
    static QString longName(char tag, int bytes = 200);
    // Names of longName() (200 bytes, the last one shorter) that, below
    // root, make a path of exactly bytes bytes.
    static QStringList namesFor(const QString &root, int bytes, char tag = 'd');
    // The longest path the system's calls by path take, in bytes.
    static int pathLimit();

private:
    QString m_root;
    QStringList m_made;
};

// While it lives, the thread that made it, and every thread that thread
// starts meanwhile, obeys the folders' modes even as root: the
// capabilities that override them are off in its effective set (root reads
// every folder otherwise). Destroyed, it turns them on again. A test of a
// folder that cannot be read needs it when it runs as root.
class ModesObeyed
{
public:
    ModesObeyed();
    ~ModesObeyed();
    ModesObeyed(const ModesObeyed &) = delete;
    ModesObeyed &operator=(const ModesObeyed &) = delete;

    // False where the capabilities could not be given up: a folder's mode
    // then does not stop this thread.
    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    bool m_dropped = false;
};
