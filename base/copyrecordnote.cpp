/*
 * Keeps the record of finished copies of one run as a map from a path inside the order folder to
 * the copy's size and time and its source's size, time and head-and-tail SHA-1, and writes it as a
 * text note through UnfinishedNote. m_mutex guards the map and its version count, while
 * m_writeMutex puts writes one after another, so a slow write on a share never holds up
 * recordCopy() on other threads. A process-wide table of weak pointers lets a new run take over an
 * earlier run's note by folder and file name: takeOver() retires the old note and hands on its
 * records, then registerRun() enters the new one. parse() reads back the lines text() writes.
 */
#include "base/copyrecordnote.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include "base/confined.h"
#include "base/fileops.h"
#include "base/unfinishednote.h"

Q_LOGGING_CATEGORY(lcCopyNote, "velquora.files.note")

namespace {

// The line after which the records follow; its number is the records'
// form, so a later form is told apart from this one.
const QByteArray kMarker = QByteArrayLiteral("#copies 1");
// An order of tens of thousands of photos is a few megabytes of records.
const qint64 kLongestNote = 64 * 1024 * 1024;

// A path inside the order's folder on one line between tabs.
QByteArray escapePath(const QString &path)
{
    // '%' is escaped first so the '%' of the escapes added after it is not escaped again:
    // "a%b<tab>c" becomes "a%25b%09c", and unescapePath() turns it back into the same path.
    QByteArray bytes = path.toUtf8();
    bytes.replace('%', "%25");
    bytes.replace('\t', "%09");
    bytes.replace('\n', "%0A");
    bytes.replace('\r', "%0D");
    return bytes;
}

QString unescapePath(const QByteArray &bytes)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

bool toNumber(const QByteArray &field, qint64 *value)
{
    // Only the ok flag tells a bad field from a written 0, so a record is dropped rather than read
    // with a zero size or time.
    bool ok = false;
    *value = field.toLongLong(&ok);
    return ok;
}

// The note of the latest run of each order folder, by folder and name.
std::mutex &runsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, std::weak_ptr<CopyRecordNote>> &runs()
{
    // Entries are weak, so the table never keeps a finished run's note alive; an entry whose note
    // is gone reads as no earlier run.
    static QHash<QString, std::weak_ptr<CopyRecordNote>> notes;
    return notes;
}

QString runKey(const QString &folder, const QString &fileName)
{
    return folder + QLatin1Char('/') + fileName;
}

} // namespace

CopyRecordNote::Copies CopyRecordNote::takeOver(const QString &folder, const QString &fileName)
{
    std::shared_ptr<CopyRecordNote> earlier;
    {
        std::lock_guard<std::mutex> lock(runsMutex());
        // take() removes the entry under the table's lock, so of two runs starting on the same
        // folder and name only one is handed the earlier note; the table's lock is let go before
        // the note's write lock is taken.
        earlier = runs().take(runKey(folder, fileName)).lock();
    }
    if (!earlier)
        return Copies();
    // Retired under the write lock: a write under way ends first, and what
    // it held is what is handed on.
    std::lock_guard<std::mutex> writing(earlier->m_writeMutex);
    // A note already retired, its own run having deleted it, hands on nothing.
    if (earlier->m_retired)
        return Copies();
    // From here the earlier note's writeLocked() returns at once, so its file is never written
    // over the new run's note.
    earlier->m_retired = true;
    // copies() takes m_mutex while m_writeMutex is held, the same order writeLocked() takes them
    // in.
    return earlier->copies();
}

void CopyRecordNote::registerRun(const std::shared_ptr<CopyRecordNote> &note)
{
    std::lock_guard<std::mutex> lock(runsMutex());
    // Runs that ended are dropped as they go by.
    for (auto it = runs().begin(); it != runs().end();) {
        if (it.value().expired())
            it = runs().erase(it);
        else
            ++it;
    }
    // insert() replaces an entry of the same folder and name, so the table names only the latest
    // run's note.
    runs().insert(runKey(note->folder(), note->fileName()), note);
}

CopyRecordNote::CopyRecordNote(const Wording &wording, const QString &folder, const QString &headLine,
                               const Copies &kept)
    : m_wording(wording)
    , m_folder(folder)
    , m_headLine(headLine.isEmpty() ? newHeadLine(wording) : headLine)
    , m_copies(kept)
{
}

QString CopyRecordNote::newHeadLine(const Wording &wording)
{
    // The start time is the local time to the second, so a note kept over several runs shows when
    // the first of them began.
    return wording.headStart
        + QStringLiteral("（开始于 %1）。").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QByteArray CopyRecordNote::text(const Wording &wording, const QString &headLine, const Copies &copies)
{
    QByteArray out = headLine.toUtf8() + '\n';
    out += wording.explanation.toUtf8();
    out += kMarker + '\n';
    // QMap goes by key, so records come out sorted by path and the same records always give the
    // same text.
    for (auto it = copies.constBegin(); it != copies.constEnd(); ++it) {
        const Copy &copy = it.value();
        // Six tab-separated fields: escaped path, copy size, copy time, source size, source time
        // and source digest in hex; parse() takes exactly six.
        out += escapePath(it.key()) + '\t' + QByteArray::number(copy.size) + '\t' + QByteArray::number(copy.modified)
            + '\t' + QByteArray::number(copy.source.size) + '\t' + QByteArray::number(copy.source.modified) + '\t'
            + copy.source.digest.toHex() + '\n';
    }
    return out;
}

CopyRecordNote::Copies CopyRecordNote::parse(const QByteArray &text)
{
    Copies copies;
    const QList<QByteArray> lines = text.split('\n');
    int first = -1;
    for (int i = 0; i < lines.size(); ++i) {
        // trimmed() lets a marker line with a CR or spaces around it still count; only the first
        // marker is used, and nothing before it is read as a record.
        if (lines.at(i).trimmed() == kMarker) {
            first = i + 1;
            break;
        }
    }
    if (first < 0)
        return copies;
    for (int i = first; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // A note saved with CRLF line ends by an editor keeps its records.
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        // The empty piece after the final line break, and any line a person added, fail this check
        // and are skipped.
        if (fields.size() != 6 || fields.at(0).isEmpty())
            continue;
        Copy copy;
        if (!toNumber(fields.at(1), &copy.size) || !toNumber(fields.at(2), &copy.modified)
            || !toNumber(fields.at(3), &copy.source.size) || !toNumber(fields.at(4), &copy.source.modified))
            continue;
        copy.source.digest = QByteArray::fromHex(fields.at(5));
        // A line cut or edited by hand is no record.
        if (copy.size <= 0 || !copy.source.isValid()
            || copy.source.digest.size() != QCryptographicHash::hashLength(QCryptographicHash::Sha1))
            continue;
        // A path met on two lines keeps the later one.
        copies.insert(unescapePath(fields.at(0)), copy);
    }
    return copies;
}

bool CopyRecordNote::read(const Wording &wording, const QString &folder, Copies *copies, QString *headLine)
{
    QByteArray text;
    // On false (no note, or not a regular file) *copies and *headLine are left as they were.
    if (!UnfinishedNote::read(folder, wording.fileName, kLongestNote, &text))
        return false;
    *copies = parse(text);
    *headLine = QString::fromUtf8(text.left(text.indexOf('\n'))).trimmed();
    // Only a line of ours is kept as the next note's first line.
    if (wording.headStart.isEmpty() || !headLine->startsWith(wording.headStart))
        headLine->clear();
    return true;
}

CopyRecordNote::Source CopyRecordNote::sourceOf(const QString &source)
{
    Source mark;
    QFile file;
    if (!FileOps::openSource(source, &file))
        return mark;
    // An empty file still gives a valid Source: size 0 and the SHA-1 of no bytes.
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray head = file.read(qMin(size, kDigestSpan));
    // A short read (the file shrank, or the share failed) gives an invalid Source, never a digest
    // of part of the file.
    if (head.size() != qMin(size, kDigestSpan))
        return mark;
    hash.addData(head);
    if (size > head.size()) {
        // No byte is hashed twice: with 64 KiB spans, a 100 KiB (102400-byte) file has tailAt =
        // max(65536, 36864) = 65536 and hashes its last 36864 bytes, while a 1 MiB file hashes its
        // last 65536 bytes from 983040.
        const qint64 tailAt = qMax<qint64>(head.size(), size - kDigestSpan);
        if (!file.seek(tailAt))
            return mark;
        const QByteArray tail = file.read(size - tailAt);
        if (tail.size() != size - tailAt)
            return mark;
        hash.addData(tail);
    }
    mark.size = size;
    mark.modified = file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    mark.digest = hash.result();
    return mark;
}

bool CopyRecordNote::isRecordedCopy(const QString &target, const QString &folder, const Copy &copy)
{
    if (Confined::locate(target, folder) != Confined::Where::Inside)
        return false;
    const QFileInfo file(target);
    // The size > 0 check keeps an emptied file from matching a record, which parse() never holds
    // with size 0 anyway.
    return file.isFile() && !file.isSymLink() && file.size() > 0 && file.size() == copy.size
        && file.lastModified().toMSecsSinceEpoch() == copy.modified;
}

CopyRecordNote::Copies CopyRecordNote::copies() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copies;
}

QString CopyRecordNote::keyOf(const QString &target) const
{
    // For folder "/x/order" the target "/x/order/all/A.jpg" gives "all/A.jpg"; the folder itself,
    // or a path spelled another way, gives an empty key.
    const QString prefix = m_folder + QLatin1Char('/');
    if (!target.startsWith(prefix) || Confined::locate(target, m_folder) != Confined::Where::Inside)
        return QString();
    return target.mid(prefix.size());
}

bool CopyRecordNote::holdsCopyOf(const QString &target, const QString &source) const
{
    const QString key = keyOf(target);
    if (key.isEmpty())
        return false;
    Copy copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto record = m_copies.constFind(key);
        if (record == m_copies.constEnd())
            return false;
        // The record is copied out so the file checks and the source digest, slow on a share, run
        // without m_mutex.
        copy = *record;
    }
    if (!isRecordedCopy(target, m_folder, copy))
        return false;
    const Source now = sourceOf(source);
    return now.isValid() && now == copy.source;
}

void CopyRecordNote::recordCopy(const QString &target, const QString &source)
{
    const QString key = keyOf(target);
    if (key.isEmpty())
        return;
    Copy copy;
    copy.source = sourceOf(source);
    const QFileInfo file(target);
    // The target must pass the same file checks isRecordedCopy() will demand later, or the record
    // could never be matched.
    if (!copy.source.isValid() || !file.isFile() || file.isSymLink() || file.size() <= 0)
        return;
    copy.size = file.size();
    copy.modified = file.lastModified().toMSecsSinceEpoch();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_copies.insert(key, copy);
        // A new version makes the next writeLocked() write even when the write under way already
        // took its copy of the map.
        ++m_version;
    }
    // The flag is set before writeThrough() writes, so a record either lands in that write or is
    // written here by its own thread.
    if (m_writeThrough.load()) {
        write();
        return;
    }
    // While the run goes on, one write now and then; a thread that finds
    // another writing leaves its record to the next write.
    std::unique_lock<std::mutex> writing(m_writeMutex, std::try_to_lock);
    // Reading m_lastWrite is only done while holding the write lock, where writeLocked() sets it.
    if (!writing.owns_lock() || std::chrono::steady_clock::now() - m_lastWrite < kWriteEvery)
        return;
    writeLocked(nullptr);
}

bool CopyRecordNote::write(QString *error)
{
    std::lock_guard<std::mutex> writing(m_writeMutex);
    return writeLocked(error);
}

bool CopyRecordNote::writeLocked(QString *error)
{
    // Must run with m_writeMutex held. A retired note's file is deleted, and writing it would
    // bring it back.
    if (m_retired)
        return true;
    Copies copies;
    quint64 version = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        copies = m_copies;
        version = m_version;
    }
    // m_version starts at 1 and m_written at 0, so the first write goes out even with no records.
    if (version == m_written)
        return true;
    QString why;
    if (!UnfinishedNote::write(m_folder, m_wording.fileName, QString::fromUtf8(text(m_wording, m_headLine, copies)),
                               &why)) {
        qCWarning(lcCopyNote) << "未完成说明写入失败:" << m_folder << m_wording.fileName << why;
        if (error)
            *error = why;
        return false;
    }
    // On failure m_written keeps its old value, so the next call tries the same records again.
    m_written = version;
    m_lastWrite = std::chrono::steady_clock::now();
    return true;
}

void CopyRecordNote::writeThrough()
{
    m_writeThrough.store(true);
    write();
}

void CopyRecordNote::retire()
{
    std::lock_guard<std::mutex> writing(m_writeMutex);
    m_retired = true;
}
