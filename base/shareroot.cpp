#include "base/shareroot.h"

#include <QLoggingCategory>

#include "base/heldfolder.h"
#include "base/pathutil.h"

Q_LOGGING_CATEGORY(lcShareRoot, "velquora.files.root")

namespace {

// The volume of the folder at path, opened now; false when it cannot be.
bool volumeAt(const QString &path, quint64 *volume)
{
    // Links on the way are followed: a share is mounted, or linked, into
    // the place the studio named.
    const HeldFolder held = HeldFolder::open(PathUtil::toFs(path));
    return held.isValid() && held.volumeOf(volume);
}

} // namespace

ShareRoot::ShareRoot(const QString &path)
    : m_path(path)
{
    if (path.isEmpty() || !volumeAt(path, &m_volume)) {
        m_lost.store(true);
        qCWarning(lcShareRoot).noquote() << QStringLiteral("共享目录不可用:") << PathUtil::toDisplay(path);
    }
}

bool ShareRoot::isThere() const
{
    if (m_lost.load())
        return false;
    quint64 volume = 0;
    if (volumeAt(m_path, &volume) && volume == m_volume)
        return true;
    if (!m_lost.exchange(true))
        qCWarning(lcShareRoot).noquote() << QStringLiteral("共享目录已不可用（已断开或换成了别的磁盘）:")
                                         << PathUtil::toDisplay(m_path);
    return false;
}

QString ShareRoot::goneText() const
{
    return goneText(m_path);
}

QString ShareRoot::goneText(const QString &path)
{
    return HeldFolder::shareGoneText() + QStringLiteral(": ") + PathUtil::toDisplay(path);
}
