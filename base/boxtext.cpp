#include "base/boxtext.h"

#include "base/servicetext.h"

namespace {

QString shownItem(const QString &item)
{
    return ServiceText::cut(item, ServiceText::kCellChars);
}

int weight(const QString &item)
{
    return BoxText::linesOf(item);
}

} // namespace

BoxText::BoxText(const QString &text)
{
    line(text);
}

BoxText &BoxText::line(const QString &text)
{
    Part part;
    part.text = text;
    m_parts.append(part);
    return *this;
}

BoxText &BoxText::gap()
{
    return line(QString());
}

BoxText &BoxText::list(const QStringList &items, const QString &noun)
{
    return list(items, [noun](int left) { return QStringLiteral("……另有 %1 个%2，见详细信息").arg(left).arg(noun); });
}

BoxText &BoxText::list(const QStringList &items, More more)
{
    Part part;
    part.items = items;
    part.more = std::move(more);
    part.isList = true;
    m_parts.append(part);
    return *this;
}

int BoxText::linesOf(const QString &item)
{
    int lines = 1;
    int columns = 0;
    for (const QChar c : item) {
        if (c == QLatin1Char('\n')) {
            ++lines;
            columns = 0;
            continue;
        }
        // Chinese characters and full-width forms take two columns.
        columns += c.unicode() >= 0x2e80 ? 2 : 1;
        if (columns > kLineColumns) {
            ++lines;
            columns = c.unicode() >= 0x2e80 ? 2 : 1;
        }
    }
    return lines;
}

bool BoxText::isEmpty() const
{
    for (const Part &part : m_parts) {
        if (!part.text.isEmpty() || !part.items.isEmpty())
            return false;
    }
    return true;
}

QVector<int> BoxText::shownItems() const
{
    QVector<int> shown(m_parts.size(), 0);
    // Each list's first item, and the line that says what it left out.
    int used = 0;
    for (int i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        if (!part.isList || part.items.isEmpty())
            continue;
        shown[i] = 1;
        used += weight(shownItem(part.items.first())) + (part.items.size() > 1 ? 1 : 0);
    }
    // Then one more item of each list in turn while the room lasts: a list
    // early in the box does not take the room of the sections after it.
    bool grew = true;
    while (grew) {
        grew = false;
        for (int i = 0; i < m_parts.size(); ++i) {
            const Part &part = m_parts.at(i);
            if (!part.isList || shown.at(i) == 0 || shown.at(i) >= part.items.size())
                continue;
            // The last item takes the place of the "……另有" line.
            const bool last = shown.at(i) + 1 == part.items.size();
            const int more = weight(shownItem(part.items.at(shown.at(i)))) - (last ? 1 : 0);
            if (used + more > kListLines)
                continue;
            used += more;
            ++shown[i];
            grew = true;
        }
    }
    return shown;
}

QString BoxText::text() const
{
    const QVector<int> shown = shownItems();
    QStringList lines;
    for (int i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        if (!part.isList) {
            lines << bounded(part.text);
            continue;
        }
        for (int k = 0; k < shown.at(i); ++k)
            lines << shownItem(part.items.at(k));
        if (shown.at(i) < part.items.size())
            lines << part.more(part.items.size() - shown.at(i));
    }
    return lines.join(QLatin1Char('\n'));
}

QString BoxText::details() const
{
    const QVector<int> shown = shownItems();
    for (int i = 0; i < m_parts.size(); ++i) {
        if (m_parts.at(i).isList && shown.at(i) < m_parts.at(i).items.size())
            return ServiceText::details(whole().trimmed());
    }
    return QString();
}

QString BoxText::whole() const
{
    QStringList lines;
    for (const Part &part : m_parts) {
        if (part.isList)
            lines << part.items;
        else
            lines << bounded(part.text);
    }
    return lines.join(QLatin1Char('\n'));
}

QString BoxText::bounded(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= kBoundLines && text.size() <= kBoundChars)
        return text;
    const QString first = ServiceText::cut(lines.first(), kBoundLineChars);
    if (lines.size() == 1)
        return first;
    const QString last = ServiceText::cut(lines.last(), kBoundLineChars);
    const QString elided = QString(2, QChar(0x2026));
    QStringList kept{first};
    int chars = first.size() + last.size() + elided.size() + 2;
    for (int i = 1; i < lines.size() - 1; ++i) {
        const QString middle = ServiceText::cut(lines.at(i), kBoundLineChars);
        if (kept.size() + 3 > kBoundLines || chars + middle.size() + 1 > kBoundChars)
            break;
        kept << middle;
        chars += middle.size() + 1;
    }
    if (kept.size() < lines.size() - 1)
        kept << elided;
    kept << last;
    return kept.join(QLatin1Char('\n'));
}
