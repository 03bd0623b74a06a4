#include "importfiles/jobs/deletefilerunnable.h"

#include <QFileInfo>
#include <QStringList>

#include "base/confined.h"
#include "base/heldfolder.h"
#include "base/lockprobe.h"
#include "base/pathutil.h"
#include "importfiles/jobs/importlog.h"

namespace {

void addLine(QString *message, const QString &text)
{
    if (!message->isEmpty())
        message->append(QLatin1Char('\n'));
    message->append(text);
}

// "\folder\name" of a companion path, or empty when it has no separator.
QString displayForm(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = p.split(QLatin1Char('\\'));
    if (parts.size() < 2)
        return QString();
    return QLatin1Char('\\') + parts.at(parts.size() - 2) + QLatin1Char('\\') + parts.last();
}

// Why a file whose look failed with code is not deleted: missing only when
// the system says nothing is there. A path past the system's limit fails
// every look at it while the file is there, and a disk or share error is
// not an absence either.
QString lookRefusal(const QString &fsPath, const QString &label, int code)
{
    if (PathUtil::passesPathLimit(fsPath))
        return label + QStringLiteral(" 的路径过长（超出系统限制），无法删除");
    if (PathUtil::isMissingCode(code))
        return label + QStringLiteral(" 文件不存在");
    return label + QStringLiteral(" 无法访问（") + HeldFolder::errorText(code) + QStringLiteral("），未删除");
}

} // namespace

DeleteFileRunnable::DeleteFileRunnable(const ThumbnailPhoto &photo, const QString &orderFolder, QObject *parent)
    : QObject(parent)
    , m_photo(photo)
    , m_orderFolder(orderFolder)
{
    setAutoDelete(true);
}

DeleteFileRunnable::~DeleteFileRunnable()
{
    qCDebug(lcImport) << "DeleteFileRunnable 析构";
}

QString DeleteFileRunnable::refusal(const QString &path, const QString &label)
{
    // A share path is judged by its place before this machine is asked
    // whether it can reach it, so a share's root is named as such everywhere.
    if (!PathUtil::isAbsolute(path) && !PathUtil::isUnc(path))
        return label + QStringLiteral(" 不是完整的文件路径，未删除");
    if (PathUtil::hasDotComponent(path))
        return label + QStringLiteral(" 的路径含有\".\"或\"..\"，未删除");
    QString parent = path;
    parent.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = parent.lastIndexOf(QLatin1Char('/'));
    parent.truncate(slash <= 0 ? slash + 1 : slash);
    if (PathUtil::isRootFolder(parent))
        return label + QStringLiteral(" 位于磁盘或共享的根目录，未删除");
    if (!PathUtil::isAbsolute(path))
        return label + QStringLiteral(" 不是完整的文件路径，未删除");
    const QString fs = PathUtil::toFs(path);
    // Decided on one look: a share failing under the delete makes a look
    // fail once, and the file is still there.
    PathUtil::Entry entry = PathUtil::Entry::Other;
    const int code = PathUtil::look(fs, &entry);
    if (code != 0)
        return lookRefusal(fs, label, code);
    if (entry != PathUtil::Entry::File)
        return label + QStringLiteral(" 不是普通文件，未删除");
    if (!QFileInfo(fs).isWritable()) {
        // A share gone since the look answers no question at all.
        const int again = PathUtil::lookFailure(fs);
        if (again != 0)
            return lookRefusal(fs, label, again);
        return label + QStringLiteral(" 没有删除权限");
    }
    // Only Windows refuses to remove a file another program holds; elsewhere
    // the removal would pull it from under that program.
    if (LockProbe::isLocked(fs))
        return label + QStringLiteral(" 文件被其他程序占用，未删除");
    return QString();
}

bool DeleteFileRunnable::remove(const QString &path, const QString &label, const QString &failed,
                                QString *reason) const
{
    QString error;
    switch (Confined::removeFile(PathUtil::toFs(path), PathUtil::toFs(m_orderFolder), &error)) {
    case Confined::Removal::Removed:
        return true;
    case Confined::Removal::Missing:
        *reason = label + QStringLiteral(" 文件不存在");
        return false;
    case Confined::Removal::Refused:
        *reason = label + QLatin1Char(' ') + error;
        return false;
    case Confined::Removal::Failed:
        break;
    }
    *reason = label + failed + error;
    return false;
}

void DeleteFileRunnable::run()
{
    DeleteFileResult result;
    result.photo = m_photo;

    if (m_photo.localPath.isEmpty()) {
        result.message = m_photo.name + QStringLiteral(" 文件路径为空");
        emit deleteFinished(result);
        return;
    }
    const QString refused = refusal(m_photo.localPath, m_photo.name);
    if (!refused.isEmpty()) {
        result.message = refused;
        emit deleteFinished(result);
        return;
    }
    QString reason;
    if (remove(m_photo.localPath, m_photo.name, QStringLiteral("删除失败:"), &reason)) {
        result.success = true;
        qCDebug(lcImport) << "文件删除成功:" << m_photo.localPath;
    } else {
        result.message = reason;
        qCDebug(lcImport) << "文件删除失败:" << m_photo.localPath << "错误:" << result.message;
    }

    for (const QString &companion : m_photo.companionFiles) {
        if (companion.isEmpty())
            continue;
        const QString shown = displayForm(companion);
        if (shown.isEmpty())
            addLine(&result.message, companion + QStringLiteral(" 的路径错误"));
        const QString companionRefused = refusal(companion, shown.isEmpty() ? companion : shown);
        if (!companionRefused.isEmpty()) {
            addLine(&result.message, companionRefused);
            continue;
        }
        QString reason;
        if (remove(companion, shown, QStringLiteral(" 删除失败 "), &reason)) {
            result.success = true;
        } else {
            addLine(&result.message, reason);
            qCDebug(lcImport) << "文件删除失败:" << companion << "错误:" << result.message;
        }
    }
    emit deleteFinished(result);
}
