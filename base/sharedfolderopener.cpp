/*
 * Opens folders in the desktop's file manager and offers helpers for shared-folder paths.
 * openLocalFolder checks that the path is not blank, turns it into the file system's form with
 * PathUtil::toFs, and checks that it exists and is a folder before it hands it to the open hook.
 * The hook is the desktop call unless setOpenUrlHook replaced it. The result is empty on success,
 * otherwise a text for the user naming the path in its display form. clearBusy and isBusy both
 * pass the path through normalizePath first, so different spellings of one share meet in m_busy.
 * openWithExplorer and isHostReachable run an outside program and block the calling thread up to
 * their timeouts.
 */
#include "base/sharedfolderopener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "base/pathutil.h"

namespace {

bool openWithDesktop(const QString &localPath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(localPath));
}

// One pointer for the whole program, shared by every SharedFolderOpener; it starts at the desktop
// call.
bool (*s_openHook)(const QString &) = &openWithDesktop;

} // namespace

SharedFolderOpener::SharedFolderOpener(QObject *parent)
    : QObject(parent)
{
}

void SharedFolderOpener::setOpenUrlHook(bool (*hook)(const QString &))
{
    // A null hook puts the desktop call back, so the pointer called in openLocalFolder is never
    // null.
    s_openHook = hook ? hook : &openWithDesktop;
}

QString SharedFolderOpener::openLocalFolder(const QString &path)
{
    // A blank or whitespace-only path is refused before anything looks at the disk.
    if (path.trimmed().isEmpty())
        return QStringLiteral("文件夹路径为空");
    const QString local = PathUtil::toFs(path);
    const QFileInfo info(local);
    if (!info.exists())
        return QStringLiteral("文件夹不存在：") + PathUtil::toDisplay(path);
    // Something of that name stands there but is a file, not a folder.
    if (!info.isDir())
        return QStringLiteral("不是文件夹：") + PathUtil::toDisplay(path);
    // The hook gets the file system's form of the path, while every message shows the path as it
    // was given.
    if (!s_openHook(local))
        return QStringLiteral("无法打开文件夹：") + PathUtil::toDisplay(path);
    return QString();
}

QString SharedFolderOpener::normalizePath(const QString &path)
{
    QString p = path;
    if (p.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        p.remove(0, 7);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1String("//")))
        p.prepend(QLatin1String("smb:"));
    return p;
}

void SharedFolderOpener::clearBusy(const QString &path)
{
    const QString p = normalizePath(path);
    // stateChanged is emitted even when the path was never busy.
    m_busy.remove(p);
    emit stateChanged(p, false);
}

bool SharedFolderOpener::isBusy(const QString &path) const
{
    return m_busy.contains(normalizePath(path));
}

QPair<bool, QString> SharedFolderOpener::openWithExplorer(const QString &path, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(path)});
    if (!process.waitForStarted(3000))
        return {false, QStringLiteral("无法启动系统文件管理器")};
    // On a timeout the process is asked to end and given one more second, so it does not outlive
    // its QProcess.
    if (!process.waitForFinished(timeoutMs)) {
        process.terminate();
        process.waitForFinished(1000);
        return {false, QStringLiteral("操作超时：请检查网络或服务器状态")};
    }
    if (process.exitCode() == 0)
        return {true, QString()};
    // A nonzero exit code is a failure with whatever the program wrote to standard error, which
    // may be empty.
    return {false, QString::fromUtf8(process.readAllStandardError())};
}

bool SharedFolderOpener::isHostReachable(const QString &path, int timeoutMs)
{
    QString host = QUrl(path).host(QUrl::FullyDecoded);
    // When QUrl finds no host, a "//server/…" path gives the text between the second slash and the
    // next one, or the rest of the path.
    if (host.isEmpty() && path.startsWith(QLatin1String("//"))) {
        const int end = path.indexOf(QLatin1Char('/'), 2);
        host = end < 0 ? path.mid(2) : path.mid(2, end - 2);
    }
    // No host (a local path) counts as reachable without a ping.
    if (host.isEmpty())
        return true;
    QProcess process;
    // One echo request with the same wait. The process wait uses the same timeout, so a ping that
    // takes longer reads as unreachable.
    process.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("-w"),
                                           QString::number(timeoutMs), host});
    if (!process.waitForFinished(timeoutMs))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
