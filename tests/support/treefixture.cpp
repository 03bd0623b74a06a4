/*
 * Builds, reads and lists real folder trees with Qt's file classes. Deep paths go through
 * HeldFolder, which opens each folder beneath the one above instead of by its full path.
 */
#include "tests/support/treefixture.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "base/fileops.h"
#include "base/heldfolder.h"

namespace TreeFixture {

bool write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QStringList below(const QString &root, QDir::Filters filters)
{
    QStringList out;
    QDirIterator it(root, filters | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray noise(int bytes, quint32 seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char &c : data) {
        // A linear congruential step. The top byte of the seed is kept, and the same seed always
        // gives the same bytes.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return data;
}

QString writeDeep(const QString &root, int minLength, const QString &name, const QByteArray &data)
{
    const QString part = QString(200, QLatin1Char('d'));
    QString folder = root;
    // With a root of 20 characters, a name of 5 and minLength 300, one part makes 221 and 221+1+5
    // = 227 < 300, so a second part is added, giving 422 and a file path of 428.
    while (folder.size() + 1 + name.size() < minLength)
        folder += QLatin1Char('/') + part;
    const HeldFolder held = HeldFolder::openBeneath(root, folder, true);
    if (!held.isValid() || !FileOps::writeIn(held, name, data))
        return QString();
    return folder + QLatin1Char('/') + name;
}

bool deepFileExists(const QString &root, const QString &path)
{
    const QFileInfo info(path);
    const HeldFolder held = HeldFolder::openBeneath(root, info.path(), false);
    return held.isValid() && held.kindOf(info.fileName()) == HeldFolder::Kind::File;
}

} // namespace TreeFixture
