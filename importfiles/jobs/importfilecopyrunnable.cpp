#include "importfiles/jobs/importfilecopyrunnable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/confined.h"
#include "base/copyrecordnote.h"
#include "base/fileops.h"
#include "base/pathutil.h"
#include "base/shareroot.h"
#include "importfiles/jobs/importlog.h"

namespace {

const QString kCancelled = QStringLiteral("任务已取消");

// The text of a copy that failed, naming the file the cause is about.
QString copyFailure(const QString &file, const QString &cause)
{
    return QStringLiteral("拷贝失败: ") + file + QStringLiteral(" (") + cause + QLatin1Char(')');
}

// Whether the regular file at target holds exactly the source's bytes: the
// same photo, imported before under the name its copy gets.
bool holdsSameBytes(const QString &source, const QString &target, qint64 size)
{
    const QFileInfo info(target);
    if (info.isSymLink() || !info.isFile() || info.size() != size)
        return false;
    QFile picked;
    return FileOps::openSource(source, &picked) && FileOps::sameContent(picked, target);
}

ImportFileCopyRunnable::CheckpointHook &checkpointHook()
{
    static ImportFileCopyRunnable::CheckpointHook hook;
    return hook;
}

} // namespace

void ImportFileCopyRunnable::setCheckpointHook(CheckpointHook hook)
{
    checkpointHook() = std::move(hook);
}

bool ImportFileCopyRunnable::cancelledAt(Checkpoint point)
{
    if (checkpointHook())
        checkpointHook()(point, file, *m_cancelFlag);
    return isCancelled();
}

ImportFileCopyRunnable::ImportFileCopyRunnable(const ImportFile &file, CancelFlag cancel, ClaimFlag claim,
                                               std::shared_ptr<ShareRoot> root, std::shared_ptr<CopyRecordNote> note,
                                               Report report)
    : file(file)
    , m_cancelFlag(cancel ? std::move(cancel) : std::make_shared<std::atomic_bool>(false))
    , m_claimFlag(std::move(claim))
    , m_root(std::move(root))
    , m_note(std::move(note))
    , m_report(std::move(report))
{
    setAutoDelete(true);
}

ImportFileCopyRunnable::~ImportFileCopyRunnable() = default;

void ImportFileCopyRunnable::cancel()
{
    m_cancelFlag->store(true);
}

bool ImportFileCopyRunnable::isCancelled() const
{
    return m_cancelFlag->load();
}

bool ImportFileCopyRunnable::drop(const ClaimFlag &claim)
{
    int expected = Queued;
    return claim && claim->compare_exchange_strong(expected, Dropped);
}

void ImportFileCopyRunnable::finish(int status, const QString &message)
{
    file.status = status;
    file.message = message;
    if (m_report)
        m_report(file, false);
}

void ImportFileCopyRunnable::failAtTarget(const QString &message)
{
    // A write that failed on a share that went away meanwhile failed for
    // that: said so, and the root, lost from this look on, stops the run.
    if (m_root && !m_root->isThere())
        return finish(Failed, m_root->goneText());
    finish(Failed, message);
}

void ImportFileCopyRunnable::cancelled()
{
    file.status = Failed;
    file.message = kCancelled;
    if (m_report)
        m_report(file, true);
}

void ImportFileCopyRunnable::run()
{
    if (m_claimFlag) {
        int expected = Queued;
        if (!m_claimFlag->compare_exchange_strong(expected, Running))
            return; // dropped by a stop before the pool got to it
    }
    if (cancelledAt(BeforeStart))
        return cancelled();

    // Read from the disk by the file dialog: used as it is. Only looked
    // at here, never opened: a pipe would block an open. The copy opens it
    // without blocking and reads it only if what it opened is a regular
    // file, so a file swapped after this look is still refused.
    const QString source = file.sourcePath;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return finish(Failed, QStringLiteral("原文件不存在: %1").arg(source));
    if (sourceInfo.isDir())
        return finish(Failed, QStringLiteral("路径不是文件: %1").arg(source));
    if (!sourceInfo.isFile())
        return finish(Failed, QStringLiteral("原文件不是普通文件（管道、设备或套接字）: %1").arg(source));
    if (!sourceInfo.isReadable())
        return finish(Failed, QStringLiteral("原文件无法读取: %1").arg(source));
    const qint64 sourceSize = sourceInfo.size();
    if (sourceSize == 0)
        return finish(Failed, QStringLiteral("文件大小为0KB，无法导入: %1").arg(source));
    if (cancelledAt(SourceChecked))
        return cancelled();

    // The service reads a backslash in a reported name as a separator: such
    // a file could never be named to it as what it is.
    if (file.fileName().contains(QLatin1Char('\\')))
        return finish(Failed, QStringLiteral("文件名含有\"\\\"，无法导入: %1").arg(source));
    if (file.fileName().isEmpty())
        return finish(Failed, QStringLiteral("文件名只有点或空格，无法导入: %1").arg(source));
    const QString target = file.targetPath();
    const QString fsTarget = file.targetFsPath();
    const QString folder = PathUtil::toFs(file.orderFolder);
    // The share went away: its mount point takes nothing.
    if (m_root && !m_root->isThere())
        return finish(Failed, m_root->goneText());
    const QString refusal = Confined::writeRefusal(fsTarget, folder);
    if (!refusal.isEmpty())
        return failAtTarget(refusal);
    // An existing file is replaced by a rename once the new copy is
    // complete, which a read-only file would not stop: it is left alone as
    // Windows leaves it. A folder, pipe or device there is refused by the
    // copy itself, in the folder it holds.
    const QFileInfo targetInfo(fsTarget);
    if (targetInfo.isFile() && !targetInfo.isSymLink() && !targetInfo.isWritable()
        && !PathUtil::sameFile(source, fsTarget))
        return failAtTarget(QStringLiteral("无法覆盖已存在的文件: %1 (目标文件是只读的)").arg(target));
    if (cancelledAt(TargetChecked))
        return cancelled();
    // A copy a run made before of this very file, unchanged since: kept.
    if (m_note && m_note->holdsCopyOf(QDir::cleanPath(fsTarget), source)) {
        file.kept = true;
        qCDebug(lcImport) << QStringLiteral("上次中断前已导入，保留: %1").arg(target);
        return finish(Succeeded, QStringLiteral("上次已导入，保留"));
    }

    // A name the copy changes (trailing dots or blanks) may be another
    // photo's: that photo is never replaced, only the same photo imported
    // before under the changed name.
    if (file.nameChanged()) {
        const QFileInfo existing(fsTarget);
        if ((existing.exists() || existing.isSymLink()) && !holdsSameBytes(source, fsTarget, sourceSize))
            return failAtTarget(QStringLiteral("未导入: “%1”保存时会改名为 %2（去掉末尾的点或空格），"
                                               "而目录中已有另一个同名文件: %3")
                                    .arg(file.sourceName(), file.fileName(), target));
    }

    // Success means the copy's own check saw every byte of the source
    // written and synced before the rename in the held folder: no second
    // look at the target by its path, which could lead elsewhere by now.
    QString error;
    if (!copyWithCheck(source, fsTarget, folder, sourceSize, &error, m_cancelFlag.get(),
                       [this]() { return cancelledAt(CopyWritten); })) {
        // A cancel wins over whatever else went wrong: the target is as it was.
        if (isCancelled())
            return cancelled();
        return failAtTarget(error);
    }
    // The new copy is in place; a cancel now would only throw it away.
    cancelledAt(Renamed);
    // In place on a share that went away meanwhile (unmounted, or another
    // mounted over it): nowhere the studio finds it.
    if (m_root && !m_root->isThere())
        return finish(Failed, m_root->goneText());
    if (m_note)
        m_note->recordCopy(QDir::cleanPath(fsTarget), source);
    qCDebug(lcImport) << QStringLiteral("文件拷贝成功: %1 -> %2").arg(source, target);
    if (file.nameChanged())
        return finish(Succeeded, QStringLiteral("拷贝成功，保存为 %1（去掉了末尾的点或空格）").arg(file.fileName()));
    finish(Succeeded, QStringLiteral("拷贝成功"));
}

bool ImportFileCopyRunnable::copyWithCheck(const QString &source, const QString &target, const QString &orderFolder,
                                           qint64 expectedSize, QString *error, const std::atomic_bool *cancel,
                                           const std::function<bool()> &cancelBeforeRename)
{
    qint64 written = -1;
    bool cancelledLate = false;
    const auto check = [&](qint64 bytes) {
        written = bytes;
        if (cancelBeforeRename && cancelBeforeRename()) {
            cancelledLate = true;
            return false;
        }
        return bytes > 0 && (expectedSize < 0 || bytes == expectedSize);
    };
    QString detail;
    const FileOps::CopyOutcome outcome = Confined::copyFile(source, target, orderFolder, check, &detail, cancel);
    switch (outcome) {
    case FileOps::CopyOutcome::Copied:
        return true;
    case FileOps::CopyOutcome::Cancelled:
        error->clear();
        return false;
    case FileOps::CopyOutcome::CheckRefused:
        if (cancelledLate) {
            error->clear();
            return false;
        }
        // The source changed between its look and its copy.
        *error = copyFailure(source, written == 0 ? QStringLiteral("拷贝时原文件已被清空")
                                                  : QStringLiteral("拷贝时原文件的大小已改变"));
        break;
    case FileOps::CopyOutcome::Refused:
        // Names the link or the file that stands at the target.
        *error = detail;
        break;
    case FileOps::CopyOutcome::SourceFailed:
    case FileOps::CopyOutcome::SourceChanged:
        *error = copyFailure(source, detail);
        break;
    case FileOps::CopyOutcome::WriteFailed:
    case FileOps::CopyOutcome::ReplaceFailed:
        *error = copyFailure(PathUtil::toDisplay(target), detail);
        break;
    }
    qCWarning(lcImport) << "文件拷贝失败:" << source << "->" << target << detail;
    return false;
}

bool ImportFileCopyRunnable::ensureDirectory(const QString &dir, const QString &root, QString *error)
{
    const QString fsDir = PathUtil::toFs(dir);
    const QString fsFolder = PathUtil::toFs(root);
    const bool existed = QFileInfo(fsDir).isDir();
    if (!existed && !QFileInfo(fsFolder).isDir()) {
        *error = ShareRoot::goneText(root);
        qCWarning(lcImport) << *error;
        return false;
    }
    // The error names the link on the way, or the folder and the system's
    // cause (no room, no permission, a name too long).
    if (!Confined::makePath(fsDir, fsFolder, error)) {
        qCWarning(lcImport) << *error;
        return false;
    }
    if (!existed)
        qCDebug(lcImport) << QStringLiteral("目录创建成功: %1").arg(dir);
    return true;
}
