#include "transferphotos/jobs/tfunfinishednote.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include "base/confined.h"
#include "base/fileops.h"
#include "base/unfinishednote.h"
#include "transferphotos/jobs/tflog.h"
#include "transferphotos/jobs/tfunfinished.h"

namespace {

// The line after which the records follow; its number is the records'
// form, so a later form is told apart from this one.
const QByteArray kMarker = QByteArrayLiteral("#copies 1");
// An order of tens of thousands of photos is a few megabytes of records.
const qint64 kLongestNote = 64 * 1024 * 1024;

QString newHeadLine()
{
    return QStringLiteral("这个订单的导片还没有完成（开始于 %1）。")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// A path inside the order's folder on one line between tabs.
QByteArray escapePath(const QString &path)
{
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
    bool ok = false;
    *value = field.toLongLong(&ok);
    return ok;
}

// The note of the latest run of each order folder.
std::mutex &runsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, std::weak_ptr<TfUnfinishedNote>> &runs()
{
    static QHash<QString, std::weak_ptr<TfUnfinishedNote>> notes;
    return notes;
}

} // namespace

void TfUnfinishedNote::takeOver(const QString &folder)
{
    std::shared_ptr<TfUnfinishedNote> earlier;
    {
        std::lock_guard<std::mutex> lock(runsMutex());
        earlier = runs().take(folder).lock();
    }
    if (earlier)
        earlier->retire();
}

void TfUnfinishedNote::registerRun(const std::shared_ptr<TfUnfinishedNote> &note)
{
    std::lock_guard<std::mutex> lock(runsMutex());
    // Runs that ended are dropped as they go by.
    for (auto it = runs().begin(); it != runs().end();) {
        if (it.value().expired())
            it = runs().erase(it);
        else
            ++it;
    }
    runs().insert(note->folder(), note);
}

TfUnfinishedNote::TfUnfinishedNote(const QString &folder, const QString &headLine, const Copies &kept)
    : m_folder(folder)
    , m_headLine(headLine.isEmpty() ? newHeadLine() : headLine)
    , m_copies(kept)
{
}

QByteArray TfUnfinishedNote::text(const QString &headLine, const Copies &copies)
{
    QByteArray out = headLine.toUtf8() + '\n';
    out += QStringLiteral("再次导片时，来源照片没有变、拷贝也没有被改动过的保留，其余的重新拷贝；导片完成后本文件自动删除。\n"
                          "以下各行记录已完成的拷贝和它的来源照片（拷贝的大小、修改时间，来源的大小、修改时间和首尾摘要），"
                          "供再次导片时核对，请不要修改。\n")
               .toUtf8();
    out += kMarker + '\n';
    for (auto it = copies.constBegin(); it != copies.constEnd(); ++it) {
        const Copy &copy = it.value();
        out += escapePath(it.key()) + '\t' + QByteArray::number(copy.size) + '\t' + QByteArray::number(copy.modified)
            + '\t' + QByteArray::number(copy.source.size) + '\t' + QByteArray::number(copy.source.modified) + '\t'
            + copy.source.digest.toHex() + '\n';
    }
    return out;
}

TfUnfinishedNote::Copies TfUnfinishedNote::parse(const QByteArray &text)
{
    Copies copies;
    const QList<QByteArray> lines = text.split('\n');
    int first = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == kMarker) {
            first = i + 1;
            break;
        }
    }
    if (first < 0)
        return copies;
    for (int i = first; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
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
        copies.insert(unescapePath(fields.at(0)), copy);
    }
    return copies;
}

bool TfUnfinishedNote::read(const QString &folder, Copies *copies, QString *headLine)
{
    QByteArray text;
    if (!UnfinishedNote::read(folder, TfUnfinished::fileName(), kLongestNote, &text))
        return false;
    *copies = parse(text);
    *headLine = QString::fromUtf8(text.left(text.indexOf('\n'))).trimmed();
    // Only a line of ours is kept as the next note's first line.
    if (!headLine->startsWith(QStringLiteral("这个订单的导片还没有完成")))
        headLine->clear();
    return true;
}

TfUnfinishedNote::Source TfUnfinishedNote::sourceOf(const QString &source)
{
    Source mark;
    QFile file;
    if (!FileOps::openSource(source, &file))
        return mark;
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray head = file.read(qMin(size, kDigestSpan));
    if (head.size() != qMin(size, kDigestSpan))
        return mark;
    hash.addData(head);
    if (size > head.size()) {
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

bool TfUnfinishedNote::isRecordedCopy(const QString &target, const QString &folder, const Copy &copy)
{
    if (Confined::locate(target, folder) != Confined::Where::Inside)
        return false;
    const QFileInfo file(target);
    return file.isFile() && !file.isSymLink() && file.size() > 0 && file.size() == copy.size
        && file.lastModified().toMSecsSinceEpoch() == copy.modified;
}

TfUnfinishedNote::Copies TfUnfinishedNote::copies() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copies;
}

void TfUnfinishedNote::recordCopy(const QString &target, const QString &source)
{
    const QString prefix = m_folder + QLatin1Char('/');
    if (!target.startsWith(prefix) || Confined::locate(target, m_folder) != Confined::Where::Inside)
        return;
    Copy copy;
    copy.source = sourceOf(source);
    const QFileInfo file(target);
    if (!copy.source.isValid() || !file.isFile() || file.isSymLink() || file.size() <= 0)
        return;
    copy.size = file.size();
    copy.modified = file.lastModified().toMSecsSinceEpoch();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_copies.insert(target.mid(prefix.size()), copy);
        ++m_version;
    }
    if (m_writeThrough.load()) {
        write();
        return;
    }
    // While the run goes on, one write now and then; a thread that finds
    // another writing leaves its record to the next write.
    std::unique_lock<std::mutex> writing(m_writeMutex, std::try_to_lock);
    if (!writing.owns_lock() || std::chrono::steady_clock::now() - m_lastWrite < kWriteEvery)
        return;
    writeLocked(nullptr);
}

bool TfUnfinishedNote::write(QString *error)
{
    std::lock_guard<std::mutex> writing(m_writeMutex);
    return writeLocked(error);
}

bool TfUnfinishedNote::writeLocked(QString *error)
{
    if (m_retired)
        return true;
    Copies copies;
    quint64 version = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        copies = m_copies;
        version = m_version;
    }
    if (version == m_written)
        return true;
    QString why;
    if (!UnfinishedNote::write(m_folder, TfUnfinished::fileName(), QString::fromUtf8(text(m_headLine, copies)), &why)) {
        qCWarning(lcTransfer) << "导片未完成说明写入失败:" << m_folder << why;
        if (error)
            *error = why;
        return false;
    }
    m_written = version;
    m_lastWrite = std::chrono::steady_clock::now();
    return true;
}

void TfUnfinishedNote::writeThrough()
{
    m_writeThrough.store(true);
    write();
}

void TfUnfinishedNote::retire()
{
    std::lock_guard<std::mutex> writing(m_writeMutex);
    m_retired = true;
}
