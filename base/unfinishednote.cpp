/*
 * Reads, writes, finds and deletes a tool's note file in an order's folder, always at folder
 * joined with name. Writes and deletions go through Confined with folder as their bound. Reads
 * open through FileOps::openSource and take a limited number of bytes.
 */
#include "base/unfinishednote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/confined.h"
#include "base/fileops.h"

namespace {

// A note is a line and a sentence or two: anything longer is not one of ours.
const qint64 kLongestNote = 4096;

} // namespace

namespace UnfinishedNote {

bool write(const QString &folder, const QString &name, const QString &text, QString *error)
{
    // The text is stored as UTF-8.
    return Confined::writeFile(QDir(folder).filePath(name), folder, text.toUtf8(), error);
}

QString firstLine(const QString &folder, const QString &name)
{
    QFile file;
    if (!FileOps::openSource(QDir(folder).filePath(name), &file))
        return QString();
    // At most 4096 bytes are read. The first line is the text before the first '\n', trimmed. A
    // note that cannot be opened gives empty text.
    return QString::fromUtf8(file.read(kLongestNote)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool read(const QString &folder, const QString &name, qint64 longest, QByteArray *text)
{
    QFile file;
    // The size is checked first, and then longest + 1 bytes are read. A file that grew after the
    // check reads more than longest and is refused: with longest 100, 101 bytes read give false.
    if (!FileOps::openSource(QDir(folder).filePath(name), &file) || file.size() > longest)
        return false;
    *text = file.read(longest + 1);
    return text->size() <= longest;
}

bool exists(const QString &folder, const QString &name)
{
    const QFileInfo info(QDir(folder).filePath(name));
    // The link is checked first because isFile follows links.
    return !info.isSymLink() && info.isFile();
}

bool remove(const QString &folder, const QString &name, QString *error)
{
    const Confined::Removal removal = Confined::removeFile(QDir(folder).filePath(name), folder, error);
    // Missing counts as success, so deleting twice returns true both times.
    return removal == Confined::Removal::Removed || removal == Confined::Removal::Missing;
}

} // namespace UnfinishedNote
