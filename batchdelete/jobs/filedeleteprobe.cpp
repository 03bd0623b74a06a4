/*
 * The platform's own file-delete probe: it asks the system about drives, locks and write access,
 * and refuses no removal itself. One shared instance, made on first use, serves every caller.
 */
#include "batchdelete/jobs/filedeleteprobe.h"

#include <QDir>
#include <QFileInfo>

#include "base/lockprobe.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

FileDeleteProbe::~FileDeleteProbe() = default;

bool FileDeleteProbe::isRemoteDrive(const QString &driveRoot) const
{
#ifdef Q_OS_WIN
    // The first three characters of a root such as "X:/" become "X:\", the root form GetDriveTypeW
    // takes.
    const QString root = QDir::toNativeSeparators(driveRoot.left(3));
    return GetDriveTypeW(reinterpret_cast<const wchar_t *>(root.utf16())) == DRIVE_REMOTE;
#else
    Q_UNUSED(driveRoot)
    return false;
#endif
}

bool FileDeleteProbe::isLocked(const QString &path) const
{
    return LockProbe::isLocked(path);
}

bool FileDeleteProbe::isWritable(const QString &path) const
{
    return QFileInfo(path).isWritable();
}

bool FileDeleteProbe::remove(const QString &path) const
{
    Q_UNUSED(path)
    return true;
}

bool FileDeleteProbe::systemRefusesBusyFiles()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

std::shared_ptr<const FileDeleteProbe> FileDeleteProbe::system()
{
    // A function-local static is built once, even with concurrent first calls, so every call
    // shares this one probe.
    static const std::shared_ptr<const FileDeleteProbe> probe = std::make_shared<FileDeleteProbe>();
    return probe;
}
