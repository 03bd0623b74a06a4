#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// Where a copy of a photo may be written, chosen by name at the call:
// inside a folder (an order's folder), never out of it and never through a
// link on the way (Confined); or unconfined, wherever the target's path
// leads, for a file that belongs to no order's folder. A folder scope with
// an empty folder refuses every write: a folder lost on the way must never
// turn a confined write into an unchecked one.
class WriteScope
{
public:
    static WriteScope inside(const QString &folder);
    static WriteScope unconfined();

    bool isUnconfined() const { return m_unconfined; }
    const QString &folder() const { return m_folder; }
    // A folder scope whose folder was never given.
    bool lacksFolder() const { return !m_unconfined && m_folder.isEmpty(); }

    // Why target may not be written, for the user; empty when it may.
    QString refusal(const QString &target) const;

    // FileOps's atomic writes, made only where refusal() is empty; *error
    // is then the refusal. The target's folders must exist.
    bool writeImage(const QString &target, const QImage &image, const QByteArray &format, int quality,
                    QString *error) const;
    bool copyFile(const QString &source, const QString &target, QString *error) const;
    bool writeWith(const QString &target, const std::function<bool(QIODevice *device, QString *fillError)> &fill,
                   QString *error) const;

private:
    WriteScope(const QString &folder, bool unconfined);

    QString m_folder;
    bool m_unconfined;
};
