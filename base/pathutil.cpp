/*
 * Turns the Windows-style paths the program receives into forms this platform's file system takes,
 * and answers questions about them: containment, identity, existence, writability and length
 * limits. Most checks pass a path through toFs() before touching the disk. cleanAbsolute()
 * resolves links, dangling ones included, so isInside() compares where a write would really land.
 * isInsideResolved() is the bare string test shared by the three containment checks, and
 * liesInside() adds a walk up the parents comparing file identity. look() and writeFailure()
 * return raw platform error codes, which isMissingCode() sorts out.
 */
#include "base/pathutil.h"

#include <algorithm>

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PathUtil {

QString toFs(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    QString p = path;
    // "orders\2024\a.jpg" becomes "orders/2024/a.jpg"; a path with no backslash comes back
    // unchanged.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
#endif
}

bool isUnc(const QString &path)
{
    auto separator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    // Any mix of the two separators counts: "\\host", "//host" and "/\host" all begin a UNC path.
    return path.size() >= 2 && separator(path.at(0)) && separator(path.at(1));
}

bool isAbsolute(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifndef Q_OS_WIN
    // Without this check QDir would call "//host/share" absolute, taking it as a folder under the
    // root.
    if (isUnc(path))
        return false;
#endif
    return QDir::isAbsolutePath(toFs(path));
}

bool hasDotComponent(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return true;
    }
    return false;
}

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    auto identity = [](const QString &p, BY_HANDLE_FILE_INFORMATION *info) {
        // Access 0 asks for metadata only, and FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW
        // open a folder, so folders can be compared too; the share flags keep the open from
        // blocking other handles.
        HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(p).utf16()), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle(h, info);
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia, ib;
    // A path that cannot be opened makes the answer false, even when both strings are equal.
    if (!identity(a, &ia) || !identity(b, &ib))
        return false;
    // The volume serial number together with the 64-bit file index is the file's identity on
    // Windows.
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh
        && ia.nFileIndexLow == ib.nFileIndexLow;
#else
    struct stat sa;
    struct stat sb;
    const QByteArray pa = QFile::encodeName(toFs(a));
    const QByteArray pb = QFile::encodeName(toFs(b));
    // stat() follows links, so a link and its target count as the same file.
    if (::stat(pa.constData(), &sa) != 0 || ::stat(pb.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

namespace {

// Links followed one after another before a path counts as a loop.
constexpr int kMaxLinkDepth = 40;

QString resolved(const QString &abs, int depth)
{
    // canonicalFilePath() is empty when the path does not exist; only then is the walk below
    // needed.
    const QString canonical = QFileInfo(abs).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A path that does not exist yet: resolve the deepest part that does and
    // append the rest, so a symbolic link above it is still seen through.
    QString head = abs;
    QString tail;
    // For "/a/link/new/f.txt" where only "/a/link" exists: the tail grows to "/f.txt", then
    // "/new/f.txt", and then "/a/link" resolves, say to "/real", giving "/real/new/f.txt".
    while (!head.isEmpty()) {
        QString probe = head;
#ifdef Q_OS_WIN
        // "C:" alone names the current folder of drive C, not its root.
        if (probe.size() == 2 && probe.at(1) == QLatin1Char(':'))
            probe += QLatin1Char('/');
#endif
        const QFileInfo info(probe);
        const QString c = info.canonicalFilePath();
        if (!c.isEmpty())
            return QDir::cleanPath(c + tail);
        // A link whose target does not exist: a write through it creates
        // the target, so the path is where the link points.
        if (info.isSymLink() && depth < kMaxLinkDepth) {
            const QString target = info.symLinkTarget();
            if (!target.isEmpty())
                return resolved(QDir::cleanPath(target + tail), depth + 1);
        }
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        // A slash at 0 is the root "/", and -1 means there is no separator left; the path then
        // comes back as given.
        if (slash <= 0)
            break;
        tail.prepend(head.mid(slash));
        head.truncate(slash);
    }
    return abs;
}

} // namespace

QString cleanAbsolute(const QString &path)
{
    // absoluteFilePath() joins a relative path to the current folder, and cleanPath() folds "."
    // and ".." before any link is resolved, so "link/.." is taken by name.
    return resolved(QDir::cleanPath(QFileInfo(toFs(path)).absoluteFilePath()), 0);
}

qint64 modifiedMSecs(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
#else
    struct stat st;
    if (::stat(QFile::encodeName(toFs(path)).constData(), &st) != 0)
        return -1;
#ifdef Q_OS_DARWIN
    const struct timespec &t = st.st_mtimespec;
#else
    const struct timespec &t = st.st_mtim;
#endif
    // For 12 s and 345678901 ns this gives 12345 ms; the sub-millisecond part is cut off, not
    // rounded.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
#endif
}

bool isInsideResolved(const QString &resolvedPath, const QString &resolvedFolder)
{
    if (resolvedPath.isEmpty() || resolvedFolder.isEmpty())
        return false;
    const QString &p = resolvedPath;
    QString f = resolvedFolder;
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (p.compare(f, cs) == 0)
        return true;
    // The added "/" keeps "/data/ab/x" from counting as inside "/data/a". A root such as "/"
    // already ends with one.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f, cs);
}

bool isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Both sides are resolved, so a link in either the path or the folder is seen through.
    return isInsideResolved(cleanAbsolute(path), cleanAbsolute(folder));
}

bool isInsideByName(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Only string work is done here: no disk lookup, no links followed.
    return isInsideResolved(QDir::cleanPath(toFs(path)), QDir::cleanPath(toFs(folder)));
}

bool liesInside(const QString &path, const QString &folder)
{
    if (isInside(path, folder))
        return true;
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Links are resolved already: each folder on the way is a real one.
    QString at = cleanAbsolute(path);
    for (;;) {
        if (sameFile(at, folder))
            return true;
        const QString up = QFileInfo(at).path();
        // At the root, path() returns the same string ("/" stays "/"), so the size does not shrink
        // and the walk ends.
        if (up.isEmpty() || up.size() >= at.size())
            return false;
        at = up;
    }
}

QString toDisplay(const QString &path)
{
    return QDir::toNativeSeparators(toFs(path));
}

bool isRootFolder(const QString &folder)
{
    QString p = folder;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "//server/share" splits into two non-empty parts and counts as a root; "//server/share/x"
    // has three and does not.
    const bool share = p.startsWith(QLatin1String("//"));
    QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (share)
        return parts.size() <= 2;
    // "/Volumes/disk" has two parts and is a root; "/Volumes" alone has one and counts too.
    if (p.startsWith(QLatin1Char('/')) && !parts.isEmpty() && parts.first().compare(QLatin1String("Volumes"), Qt::CaseInsensitive) == 0)
        return parts.size() <= 2;
    // With "C:" dropped, "C:/" leaves no parts and is a root, while "C:/x" leaves ["x"]; "/" and
    // "" also leave none.
    if (!parts.isEmpty() && parts.first().size() == 2 && parts.first().at(1) == QLatin1Char(':'))
        parts.removeFirst();
    return parts.isEmpty();
}

int lookFailure(const QString &path)
{
    // Only the code is wanted here; the entry kind is thrown away.
    Entry entry;
    return look(path, &entry);
}

int look(const QString &path, Entry *entry)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return int(::GetLastError());
    // The reparse bit is tested first, so a junction or folder link, which also carries the folder
    // bit, reads as Link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        *entry = Entry::Link;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        *entry = Entry::Folder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE)
        *entry = Entry::Other;
    else
        *entry = Entry::File;
    return 0;
#else
    struct stat st;
    // lstat() does not follow the last component, so a symbolic link there reads as Link and not
    // as its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno;
    if (S_ISREG(st.st_mode))
        *entry = Entry::File;
    else if (S_ISDIR(st.st_mode))
        *entry = Entry::Folder;
    else if (S_ISLNK(st.st_mode))
        *entry = Entry::Link;
    else
        *entry = Entry::Other;
    return 0;
#endif
}

int writeFailure(const QString &path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return int(::GetLastError());
    // Only a file's read-only attribute yields ERROR_ACCESS_DENIED; on a folder the attribute is
    // passed over.
    return (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? int(ERROR_ACCESS_DENIED)
                                                                                              : 0;
#else
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 ? 0 : errno;
#endif
}

bool isMissingCode(int code)
{
#ifdef Q_OS_WIN
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
#else
    return code == ENOENT || code == ENOTDIR;
#endif
}

bool passesPathLimit(const QString &path)
{
#ifdef Q_OS_WIN
    // MAX_PATH counts the terminating null, hence >=: a 260-character path already passes the
    // limit.
    return QDir::toNativeSeparators(path).size() >= MAX_PATH;
#else
    const QByteArray bytes = QFile::encodeName(path);
    // PATH_MAX also counts the terminating null. The length is taken in encoded bytes, so any
    // non-ASCII character counts as more than one.
    if (bytes.size() >= PATH_MAX)
        return true;
    const QList<QByteArray> names = bytes.split('/');
    // Each name between slashes is checked on its own; NAME_MAX excludes the null, hence >.
    return std::any_of(names.cbegin(), names.cend(), [](const QByteArray &name) { return name.size() > NAME_MAX; });
#endif
}

} // namespace PathUtil
