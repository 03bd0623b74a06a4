#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

// Real folder trees for tests: files written with their folders, read back,
// and listed.
namespace TreeFixture {

// Writes data to path, making its folders; false when it cannot.
bool write(const QString &path, const QByteArray &data);
// The file's bytes, or "<missing>".
QByteArray read(const QString &path);
// Every entry below root that matches filters, as sorted paths relative to root.
QStringList below(const QString &root, QDir::Filters filters = QDir::Files | QDir::Hidden);
// bytes of noise: data no file system or codec makes smaller, for a file
// larger than what a nearly full volume has left.
QByteArray noise(int bytes, quint32 seed = 7);

// Writes data to a file named name at least minLength characters below
// root, deeper than a path may be looked up by (PATH_MAX): folders of 200
// characters, each made from the one above. The file's full path, or empty
// when it could not be made.
QString writeDeep(const QString &root, int minLength, const QString &name, const QByteArray &data);
// Whether a regular file stands at path, looked for folder by folder (so
// also past PATH_MAX).
bool deepFileExists(const QString &root, const QString &path);

} // namespace TreeFixture
