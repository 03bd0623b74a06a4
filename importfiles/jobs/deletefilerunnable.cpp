#include "importfiles/jobs/deletefilerunnable.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "base/confined.h"
#include "base/heldfolder.h"
#include "base/lockprobe.h"
#include "base/pathutil.h"
#include "base/shareroot.h"
#include "importfiles/jobs/importlog.h"

namespace {

void addLine(QString *message, const QString &text)
{
    if (!message->isEmpty())
        message->append(QLatin1Char('\n'));
    message->append(text);
}

// A failure of the job; one that leaves a file on disk is also the user's
// to see to.
void addFailure(DeleteFileResult *result, const QString &text, bool leftOnDisk = true)
{
    addLine(&result->message, text);
    if (leftOnDisk)
        addLine(&result->leftOnDisk, text);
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
QString lookRefusal(const QString &fsPath, const QString &label, int code, bool *missing)
{
    if (PathUtil::passesPathLimit(fsPath))
        return label + QStringLiteral(" 的路径过长（超出系统限制），无法删除");
    if (PathUtil::isMissingCode(code)) {
        if (missing)
            *missing = true;
        return label + QStringLiteral(" 文件不存在");
    }
    return label + QStringLiteral(" 无法访问（") + HeldFolder::errorText(code) + QStringLiteral("），未删除");
}

QString unreachable(const QString &label)
{
    return label + QStringLiteral(" 无法访问（") + HeldFolder::shareGoneText() + QStringLiteral("），未删除");
}

} // namespace

DeleteFileRunnable::DeleteFileRunnable(const ThumbnailPhoto &photo, const QString &orderFolder,
                                       std::shared_ptr<ShareRoot> root, Report report)
    : m_photo(photo)
    , m_orderFolder(orderFolder)
    , m_root(std::move(root))
    , m_report(std::move(report))
{
    setAutoDelete(true);
}

DeleteFileRunnable::~DeleteFileRunnable()
{
    qCDebug(lcImport) << "DeleteFileRunnable 析构";
}

QString DeleteFileRunnable::refusal(const QString &path, const QString &label, bool *missing)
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
        return lookRefusal(fs, label, code, missing);
    if (entry != PathUtil::Entry::File)
        return label + QStringLiteral(" 不是普通文件，未删除");
    if (!QFileInfo(fs).isWritable()) {
        // A share gone since the look answers no question at all.
        const int again = PathUtil::lookFailure(fs);
        if (again != 0)
            return lookRefusal(fs, label, again, missing);
        return label + QStringLiteral(" 没有删除权限");
    }
    // Only Windows refuses to remove a file another program holds; elsewhere
    // the removal would pull it from under that program.
    if (LockProbe::isLocked(fs))
        return label + QStringLiteral(" 文件被其他程序占用，未删除");
    return QString();
}

void DeleteFileRunnable::finish(const DeleteFileResult &result)
{
    if (m_report)
        m_report(result);
}

bool DeleteFileRunnable::shareGone() const
{
    return m_root && !m_root->isThere();
}

bool DeleteFileRunnable::isAbsent(const QString &path) const
{
    const QString top = m_root ? m_root->path() : m_orderFolder;
    if (top.isEmpty())
        return false;
    const QString highest = QDir::cleanPath(PathUtil::toFs(top));
    // A drive's root ("E:/") ends in its separator already.
    const QString below = highest.endsWith(QLatin1Char('/')) ? highest : highest + QLatin1Char('/');
    QString at = QDir::cleanPath(PathUtil::toFs(path));
    // Up from the file's folder to the first that opens: that folder must
    // say that nothing of the name is there. A folder that does not open
    // for another cause than its absence says nothing.
    for (;;) {
        const int slash = at.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        const QString folder = slash + 1 == below.size() ? below : at.left(slash);
        if (folder != highest && !folder.startsWith(below))
            return false;
        FileError failure;
        const HeldFolder held = HeldFolder::open(folder, nullptr, &failure);
        if (held.isValid())
            return held.kindOf(at.mid(slash + 1)) == HeldFolder::Kind::Missing && !shareGone();
        if (failure.cause != FileError::Cause::Missing)
            return false;
        at = folder;
    }
}

bool DeleteFileRunnable::remove(const QString &path, const QString &label, const QString &failed,
                                QString *reason, bool *missing) const
{
    // Looked at again right before: a share mounted in the place of the one
    // taken holds other files under the same names.
    if (shareGone()) {
        *reason = unreachable(label);
        return false;
    }
    QString error;
    switch (Confined::removeFile(PathUtil::toFs(path), PathUtil::toFs(m_orderFolder), &error)) {
    case Confined::Removal::Removed:
        return true;
    case Confined::Removal::Missing:
        *reason = label + QStringLiteral(" 文件不存在");
        if (missing)
            *missing = true;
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
        addFailure(&result, m_photo.name + QStringLiteral(" 文件路径为空"));
        finish(result);
        return;
    }
    // Nothing is deleted once the share has gone, and nothing found there
    // is missing: its empty mount point shows no file at all.
    if (shareGone()) {
        addFailure(&result, unreachable(m_photo.name));
        finish(result);
        return;
    }
    // A file not there is gone only when a folder that could be read says
    // so; otherwise the share is why.
    const auto absence = [this, &result](const QString &text) {
        if (isAbsent(m_photo.localPath)) {
            result.gone = true;
            addFailure(&result, text, false);
        } else {
            addFailure(&result, unreachable(m_photo.name));
        }
    };
    bool missing = false;
    const QString refused = refusal(m_photo.localPath, m_photo.name, &missing);
    if (!refused.isEmpty()) {
        if (missing)
            absence(refused);
        else
            addFailure(&result, refused);
        finish(result);
        return;
    }
    QString reason;
    if (remove(m_photo.localPath, m_photo.name, QStringLiteral("删除失败:"), &reason, &missing)) {
        result.success = true;
        result.gone = true;
        qCDebug(lcImport) << "文件删除成功:" << m_photo.localPath;
    } else {
        if (missing)
            absence(reason);
        else
            addFailure(&result, reason);
        qCDebug(lcImport) << "文件删除失败:" << m_photo.localPath << "错误:" << result.message;
    }

    for (const QString &companion : m_photo.companionFiles) {
        if (companion.isEmpty())
            continue;
        const QString shown = displayForm(companion);
        if (shown.isEmpty())
            addFailure(&result, companion + QStringLiteral(" 的路径错误"));
        bool companionMissing = false;
        const QString companionRefused = refusal(companion, shown.isEmpty() ? companion : shown, &companionMissing);
        if (!companionRefused.isEmpty()) {
            addFailure(&result, companionRefused, !(companionMissing && isAbsent(companion)));
            continue;
        }
        QString reason;
        if (remove(companion, shown, QStringLiteral(" 删除失败 "), &reason, &companionMissing)) {
            result.success = true;
        } else {
            addFailure(&result, reason, !(companionMissing && isAbsent(companion)));
            qCDebug(lcImport) << "文件删除失败:" << companion << "错误:" << result.message;
        }
    }
    finish(result);
}
