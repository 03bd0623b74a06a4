/*
 * Carries out the writes declared in the header by passing each through one template, save(),
 * which refuses an unfit target, makes a temporary file through a held folder, runs a fill
 * callback on it and commits it. The path-taking functions first hold the parent folder with
 * holdParent() and then call the folder-taking forms (writeIn, writeWithIn, writeImageIn,
 * copyInto). Each failure is reported twice, as Chinese text in *error and as a FileError in
 * *failure, and either pointer may be null. Streamed writes bypass save(): beginStreamed() makes
 * the temporary file and commitStreamed() checks and renames it once the caller has written
 * everything.
 */
#include "base/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef QT_GUI_LIB
#include <QImageWriter>
#endif

#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "base/pathutil.h"
#include "base/sourcefile.h"

namespace FileOps {

namespace {

// Both out-parameters are optional throughout the file; with a null pointer the report is simply
// dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void setFailure(FileError *failure, const FileError &value)
{
    if (failure)
        *failure = value;
}

// The folder of path, held open, and the name in it.
HeldFolder holdParent(const QString &path, QString *name, QString *error, FileError *failure)
{
    // A path ending in a separator, such as "/data/out/", has an empty file name, so nothing is
    // opened; otherwise the folder part, made absolute against the working directory, is held
    // open.
    const QFileInfo info(path);
    *name = info.fileName();
    if (name->isEmpty()) {
        setError(error, QStringLiteral("目标不是文件"));
        setFailure(failure, FileError::of(FileError::Cause::Other, path));
        return HeldFolder();
    }
    return HeldFolder::open(info.absolutePath(), error, failure);
}

// Why a fill gave up: its own text, and its cause (Other when the text says
// it all).
struct FillFailure
{
    // Left empty, save() reports the device's error code instead, or the generic "写入失败" when the
    // device has none.
    QString text;
    FileError::Cause cause = FileError::Cause::Other;
    // Empty means the failure concerns the target; copyInto() sets the source path here for source
    // failures.
    QString path;
};

// The stage at which save() stopped, which copyInto() maps onto its own CopyOutcome values.
enum class Saved {
    Done,
    Refused,       // something other than a regular file at the name
    NotCreated,    // no temporary file could be made
    FillFailed,    // fill said no, or its bytes did not reach the disk
    WriteFailed,   // the rest of the bytes or the sync failed
    ReplaceFailed, // the complete file could not take the name's place
};

// Makes a temporary file in folder, lets fill write it and renames it over
// name only when every byte fill wrote reached the disk. fill returns false
// with its own text and cause in *fillFailure, or leaves the text empty to
// report the device's error.
template<typename Fill>
Saved save(const HeldFolder &folder, const QString &name, bool ownerOnly, QString *error, FileError *failure,
           Fill fill)
{
    const QString target = folder.filePath(name);
    // Checked before any temporary file exists, so a refused target leaves nothing behind in the
    // folder.
    const QString refusal = targetRefusal(folder, name);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        setFailure(failure, FileError::of(FileError::Cause::Refused, target));
        return Saved::Refused;
    }
    QString text;
    FileError why;
    const std::unique_ptr<HeldFolder::TempFile> temp = folder.createTemp(name, ownerOnly, &text, &why);
    if (!temp) {
        setError(error, text);
        setFailure(failure, why);
        return Saved::NotCreated;
    }
    FillFailure fillFailure;
    if (!fill(*temp, &fillFailure)) {
        // A full disk the device met says more than a writer's own text
        // about the write it could not finish; a cancel is a cancel.
        const int code = temp->failure();
        // The device's failure code is read first, then the temporary file is dropped so that no
        // partial file ever takes the name.
        temp->discard();
        // Order of choice: a cancel's text always wins; the fill's own text wins only when the
        // device reported no code; a device code wins over the fill's text. For example, an image
        // writer saying "图片编码失败" while the device holds a full-disk code is reported as
        // FileError::ofCode with the device's text.
        if (fillFailure.cause == FileError::Cause::Cancelled || (!fillFailure.text.isEmpty() && !code)) {
            setError(error, fillFailure.text);
            // With no path of its own, the failure is charged to the target.
            setFailure(failure, FileError::of(fillFailure.cause, fillFailure.path.isEmpty() ? target : fillFailure.path));
        } else if (code) {
            setError(error, HeldFolder::errorText(code));
            setFailure(failure, FileError::ofCode(code, target));
        } else {
            setError(error, QStringLiteral("写入失败"));
            setFailure(failure, FileError::of(FileError::Cause::Other, target));
        }
        return Saved::FillFailed;
    }
    const HeldFolder::TempFile::Commit commit = temp->commit(&text, &why);
    if (commit != HeldFolder::TempFile::Commit::Done) {
        // Whatever path commit() reported, the failure is given against the target name the caller
        // asked for.
        why.path = target;
        setFailure(failure, why);
    }
    switch (commit) {
    case HeldFolder::TempFile::Commit::Done:
        return Saved::Done;
    case HeldFolder::TempFile::Commit::WriteFailed:
        setError(error, text);
        return Saved::WriteFailed;
    case HeldFolder::TempFile::Commit::ReplaceFailed:
        break;
    }
    // Only ReplaceFailed reaches here; its text is wrapped as "无法替换目标文件(<cause>)", while *failure
    // was already set above.
    setError(error, QStringLiteral("无法替换目标文件(") + text + QLatin1Char(')'));
    return Saved::ReplaceFailed;
}

#ifdef QT_GUI_LIB
// A negative quality keeps the writer's default; an unknown format and a failed encoding get
// different texts, and save() still prefers a device code when there is one.
bool writeImageTo(QIODevice *device, const QImage &image, const QByteArray &format, int quality, QString *fillError)
{
    QImageWriter writer(device, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (writer.write(image))
        return true;
    *fillError = writer.error() == QImageWriter::UnsupportedFormatError ? QStringLiteral("不支持的图片格式")
                                                                        : QStringLiteral("图片编码失败");
    return false;
}
#endif

} // namespace

QString diskFullText()
{
    return HeldFolder::diskFullText();
}

QString sourceChangedText()
{
    return SourceFile::changedText();
}

bool openSource(const QString &path, QFile *file, QString *error)
{
    // The program's own resources (icons, placeholders) are built in: no
    // pipe or link can stand there.
    if (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"))) {
        // mid(3) drops only "qrc", so "qrc:/icons/a.png" becomes ":/icons/a.png", the resource
        // form that QFile opens.
        file->setFileName(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
        if (file->open(QIODevice::ReadOnly))
            return true;
        if (error)
            *error = QStringLiteral("不存在");
        return false;
    }
    return HeldFolder::openSource(path, file, error);
}

bool sameContent(QFile &open, const QString &path)
{
    QFile other;
    // Different sizes settle the question without reading; the other file is opened the way a
    // source is.
    if (!openSource(path, &other) || open.size() != other.size())
        return false;
    // In chunks: raw files run to tens of megabytes.
    constexpr qint64 kChunk = 1 << 20;
    // Both files are read in lockstep; a chunk that comes back empty before both ends are reached
    // means a short read, which counts as different.
    while (!open.atEnd() || !other.atEnd()) {
        const QByteArray x = open.read(kChunk);
        const QByteArray y = other.read(kChunk);
        if (x.isEmpty() || x != y)
            return false;
    }
    return true;
}

QString targetRefusal(const HeldFolder &folder, const QString &name)
{
    // A missing name, a regular file, or a kind that cannot be told may be written; a link gets
    // its own text, and a folder or special file falls through to the "not a regular file" text.
    switch (folder.kindOf(name)) {
    case HeldFolder::Kind::Missing:
    case HeldFolder::Kind::File:
    case HeldFolder::Kind::Unknown: // the write itself will say why
        return QString();
    case HeldFolder::Kind::Link:
        return QStringLiteral("目标文件是链接，拒绝写入: ") + PathUtil::toDisplay(folder.filePath(name));
    case HeldFolder::Kind::Folder:
    case HeldFolder::Kind::Special:
        break;
    }
    return QStringLiteral("目标已存在且不是普通文件，未覆盖: ") + PathUtil::toDisplay(folder.filePath(name));
}

bool writeIn(const HeldFolder &folder, const QString &name, const QByteArray &data, bool ownerOnly, QString *error,
             FileError *failure)
{
    return save(folder, name, ownerOnly, error, failure, [&](QIODevice &file, FillFailure *) {
        // The fill fails only on a short write; it leaves FillFailure untouched, so save() reports
        // the device's code or the generic text.
        return file.write(data) == data.size();
    }) == Saved::Done;
}

bool writeWithIn(const HeldFolder &folder, const QString &name, const std::function<bool(QIODevice *, QString *)> &fill,
                 QString *error, FileError *failure)
{
    // Never owner-only; the callback's message goes into FillFailure.text with the default cause
    // Other.
    return save(folder, name, false, error, failure,
                [&](QIODevice &file, FillFailure *fillFailure) { return fill(&file, &fillFailure->text); })
        == Saved::Done;
}

#ifdef QT_GUI_LIB
bool writeImageIn(const HeldFolder &folder, const QString &name, const QImage &image, const QByteArray &format,
                  int quality, QString *error, FileError *failure)
{
    return save(folder, name, false, error, failure, [&](QIODevice &file, FillFailure *fillFailure) {
        return writeImageTo(&file, image, format, quality, &fillFailure->text);
    }) == Saved::Done;
}
#endif

CopyOutcome copyInto(const QString &src, const HeldFolder &folder, const QString &name,
                     const std::function<bool(qint64)> &check, QString *error, const std::atomic_bool *cancel,
                     FileError *failure)
{
    const QString to = folder.filePath(name);
    // Only an existing regular file that is the same file as src counts; it is reported as copied
    // without the source being opened or anything being written.
    if (folder.kindOf(name) == HeldFolder::Kind::File && PathUtil::sameFile(src, to))
        return CopyOutcome::Copied;

    SourceFile in(src);
    if (!in.isOpen()) {
        setError(error, QStringLiteral("源文件") + in.openError());
        // The source's own open error is prefixed with "源文件", and the failure is charged to src
        // rather than the target.
        setFailure(failure, FileError::of(FileError::Cause::Other, src));
        return CopyOutcome::SourceFailed;
    }
    // Set by the fill through fail(); it stays Copied when the fill succeeds or when save() stops
    // at a stage of its own.
    CopyOutcome outcome = CopyOutcome::Copied;
    const Saved saved = save(folder, name, false, error, failure, [&](HeldFolder::TempFile &out, FillFailure *fillFailure) {
        // Records how the copy ended for the mapping below; only source failures carry src as
        // their path, so every other failure falls back to the target in save(). It returns false
        // so that "return fail(...)" ends the fill.
        const auto fail = [&](CopyOutcome how, FileError::Cause cause, const QString &text) {
            outcome = how;
            fillFailure->cause = cause;
            fillFailure->text = text;
            if (how == CopyOutcome::SourceFailed || how == CopyOutcome::SourceChanged)
                fillFailure->path = src;
            return false;
        };
        constexpr qint64 chunk = 4 * 1024 * 1024;
        qint64 written = 0;
        QByteArray buffer;
        const QString cancelled = FileError::causeText(FileError::Cause::Cancelled);
        for (;;) {
            // Checked before each 4 MiB chunk, so a cancel takes effect within one chunk's read
            // and write.
            if (cancel && cancel->load())
                return fail(CopyOutcome::Cancelled, FileError::Cause::Cancelled, cancelled);
            buffer = in.read(chunk);
            // An empty read ends the loop both at the end of the file and on a read error;
            // in.check() below tells the two apart.
            if (buffer.isEmpty())
                break;
            if (out.write(buffer) != buffer.size())
                return fail(CopyOutcome::WriteFailed, FileError::Cause::Other, QString());
            written += buffer.size();
        }
        // Out now, so a full disk shows as a write failure and the check
        // sees bytes that are on the disk.
        if (!out.flushBuffer())
            return fail(CopyOutcome::WriteFailed, FileError::Cause::Other, QString());
        // The last look at the source before the rename: every byte of the
        // size it had at the open, and its size and time still those.
        const SourceFile::Check read = in.check();
        if (read == SourceFile::Check::ReadFailed)
            return fail(CopyOutcome::SourceFailed, FileError::Cause::ReadWrite, SourceFile::causeOf(read));
        // Example: a source that was 10 MiB when opened but gave only 8 MiB before reads ran dry
        // fails here as SourceChanged, even if check() found no change.
        if (read == SourceFile::Check::Changed || written != in.size())
            return fail(CopyOutcome::SourceChanged, FileError::Cause::SourceChanged, sourceChangedText());
        // Checked again after the last chunk, so a cancel that arrives during the final reads
        // still stops the copy before the caller's check and the rename.
        if (cancel && cancel->load())
            return fail(CopyOutcome::Cancelled, FileError::Cause::Cancelled, cancelled);
        // The caller sees the byte count of a complete, flushed temporary file; a refusal carries
        // no text, so save() reports a device code or the generic text.
        if (check && !check(written))
            return fail(CopyOutcome::CheckRefused, FileError::Cause::Other, QString());
        return true;
    });
    switch (saved) {
    case Saved::Done:
        return CopyOutcome::Copied;
    case Saved::Refused:
        return CopyOutcome::Refused;
    case Saved::NotCreated:
    // A temporary file that could not be made and a failed final write or sync both count as write
    // failures.
    case Saved::WriteFailed:
        return CopyOutcome::WriteFailed;
    case Saved::FillFailed:
        // The fill's recorded outcome is used; a fill failure with nothing recorded defaults to
        // WriteFailed.
        return outcome == CopyOutcome::Copied ? CopyOutcome::WriteFailed : outcome;
    case Saved::ReplaceFailed:
        break;
    }
    return CopyOutcome::ReplaceFailed;
}

bool writeAtomically(const QString &path, const QByteArray &data, bool ownerOnly, QString *error, FileError *failure)
{
    QString name;
    const HeldFolder folder = holdParent(path, &name, error, failure);
    // When the folder cannot be held, holdParent() has already set both reports.
    return folder.isValid() && writeIn(folder, name, data, ownerOnly, error, failure);
}

bool makeOwnerOnlyPath(const QString &path)
{
    // Example: "/home/u/.cfg/app" is walked as "/home", "/home/u", "/home/u/.cfg" and then
    // "/home/u/.cfg/app".
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    return QDir().mkpath(clean);
#else
    // QDir::mkpath makes every folder with 0777 less the umask.
    QString at;
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(at);
        struct stat st;
        // Anything already present is skipped and keeps its mode; only missing parts are made.
        if (::stat(native.constData(), &st) == 0)
            continue;
        // EEXIST is tolerated so that a folder made by someone else between the stat and the mkdir
        // does not fail the call.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // The final check catches a non-folder that stood in the way, since stat succeeds on a plain
    // file as well.
    return QFileInfo(clean).isDir();
#endif
}

bool writeAtomicallyWith(const QString &path, const std::function<bool(QIODevice *, QString *)> &fill, QString *error,
                         FileError *failure)
{
    QString name;
    const HeldFolder folder = holdParent(path, &name, error, failure);
    return folder.isValid() && writeWithIn(folder, name, fill, error, failure);
}

bool copyAtomically(const QString &src, const QString &dst, QString *error, const std::atomic_bool *cancel,
                    FileError *failure)
{
    return copyChecked(src, dst, nullptr, error, cancel, failure) == CopyOutcome::Copied;
}

CopyOutcome copyChecked(const QString &src, const QString &dst, const std::function<bool(qint64)> &check,
                        QString *error, const std::atomic_bool *cancel, FileError *failure)
{
    QString name;
    const HeldFolder folder = holdParent(dst, &name, error, failure);
    // When the destination's folder cannot be held, the result is WriteFailed, and holdParent()
    // has set both reports.
    if (!folder.isValid())
        return CopyOutcome::WriteFailed;
    return copyInto(src, folder, name, check, error, cancel, failure);
}

#ifdef QT_GUI_LIB
bool writeImageAtomically(const QString &path, const QImage &image, const QByteArray &format, int quality,
                          QString *error, FileError *failure)
{
    QString name;
    const HeldFolder folder = holdParent(path, &name, error, failure);
    return folder.isValid() && writeImageIn(folder, name, image, format, quality, error, failure);
}
#endif

std::unique_ptr<HeldFolder::TempFile> beginStreamed(const HeldFolder &folder, const QString &name, QString *error,
                                                    FileError *failure)
{
    // Applies the same refusal as save(), before any temporary file is made; the file is never
    // owner-only.
    const QString refusal = targetRefusal(folder, name);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        setFailure(failure, FileError::of(FileError::Cause::Refused, folder.filePath(name)));
        return nullptr;
    }
    return folder.createTemp(name, false, error, failure);
}

bool commitStreamed(std::unique_ptr<HeldFolder::TempFile> temp, QString *error, FileError *failure)
{
    if (!temp) {
        setError(error, QStringLiteral("写入失败"));
        setFailure(failure, FileError::of(FileError::Cause::Other));
        return false;
    }
    // A failure code left from the caller's piecewise writes stops the commit, and the FileError
    // carries no path because only the temporary file is at hand here.
    if (const int code = temp->failure()) {
        temp->discard();
        setError(error, HeldFolder::errorText(code));
        setFailure(failure, FileError::ofCode(code));
        return false;
    }
    QString text;
    // Any failure commit() reports is written straight into the caller's *failure.
    switch (temp->commit(&text, failure)) {
    case HeldFolder::TempFile::Commit::Done:
        return true;
    case HeldFolder::TempFile::Commit::WriteFailed:
        setError(error, text);
        return false;
    case HeldFolder::TempFile::Commit::ReplaceFailed:
        break;
    }
    setError(error, QStringLiteral("无法替换目标文件(") + text + QLatin1Char(')'));
    return false;
}

} // namespace FileOps
