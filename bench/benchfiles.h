#pragma once

// Fixture files the benchmarks write before they measure.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace BenchFiles {

// Writes data to path, making its folder first; false when any of it failed.
inline bool write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace BenchFiles
