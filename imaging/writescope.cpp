/*
 * Carries out each write of a WriteScope in one of two ways: an unconfined scope passes the target
 * straight to FileOps's atomic writes, while a folder scope passes it, with its folder, to
 * Confined, which checks it and writes. The two static factories are the only way to build a
 * scope, and no method changes the folder or the flag afterwards.
 */
#include "imaging/writescope.h"

#include "base/confined.h"
#include "base/fileops.h"

WriteScope::WriteScope(const QString &folder, bool unconfined)
    : m_folder(folder)
    , m_unconfined(unconfined)
{
}

WriteScope WriteScope::inside(const QString &folder)
{
    return WriteScope(folder, false);
}

WriteScope WriteScope::unconfined()
{
    return WriteScope(QString(), true);
}

QString WriteScope::refusal(const QString &target) const
{
    return m_unconfined ? QString() : Confined::writeRefusal(target, m_folder);
}

bool WriteScope::writeImage(const QString &target, const QImage &image, const QByteArray &format, int quality,
                            QString *error) const
{
    if (m_unconfined)
        return FileOps::writeImageAtomically(target, image, format, quality, error);
    return Confined::writeImage(target, m_folder, image, format, quality, error);
}

bool WriteScope::copyFile(const QString &source, const QString &target, QString *error) const
{
    if (m_unconfined)
        return FileOps::copyAtomically(source, target, error);
    // Only a copy that Confined reports as Copied counts as success; every other outcome returns
    // false.
    return Confined::copyFile(source, target, m_folder, nullptr, error) == FileOps::CopyOutcome::Copied;
}

bool WriteScope::writeWith(const QString &target,
                           const std::function<bool(QIODevice *device, QString *fillError)> &fill,
                           QString *error) const
{
    if (m_unconfined)
        return FileOps::writeAtomicallyWith(target, fill, error);
    return Confined::writeWith(target, m_folder, fill, error);
}
