#include "base/boxtext.h"

#include "base/servicetext.h"

namespace {

const QChar kEllipsis(0x2026);

// Chinese characters and full-width forms take two columns.
int columnsOf(QChar c)
{
    return c.unicode() >= 0x2e80 ? 2 : 1;
}

// The longest start of text that, with an ellipsis after it, takes at most
// lines lines of columns.
QString prefixIn(const QString &text, int lines, int columns)
{
    int line = 1;
    int used = 0;
    int end = 0;
    for (; end < text.size(); ++end) {
        const QChar c = text.at(end);
        if (c == QLatin1Char('\n')) {
            if (line == lines)
                break;
            ++line;
            used = 0;
            continue;
        }
        const int w = columnsOf(c);
        // The last line keeps two columns for the ellipsis.
        const int room = line == lines ? columns - 2 : columns;
        if (used + w > room) {
            if (line == lines)
                break;
            ++line;
            used = 0;
        }
        used += w;
    }
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// The longest end of text, after its last line break, of at most columns.
QString suffixIn(const QString &text, int columns)
{
    int used = 0;
    int start = text.size();
    while (start > 0) {
        const QChar c = text.at(start - 1);
        if (c == QLatin1Char('\n') || used + columnsOf(c) > columns)
            break;
        used += columnsOf(c);
        --start;
    }
    if (start < text.size() && text.at(start).isLowSurrogate())
        ++start;
    return text.mid(start);
}

// text in at most lines lines: its start and its end (where a box's own
// words say what to do), with an ellipsis for what is left out between.
QString fitPart(const QString &text, int lines, int columns)
{
    if (BoxText::linesOf(text, columns) <= lines)
        return text;
    const int lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    const QString lastLine = text.mid(lastBreak + 1);
    if (lastBreak > 0 && BoxText::linesOf(lastLine, columns) == 1)
        return prefixIn(text.left(lastBreak), lines - 1, columns) + kEllipsis + QLatin1Char('\n') + lastLine;
    const QString head = prefixIn(text, lines - 1, columns);
    const QString tail = suffixIn(text, columns - 2);
    if (head.size() + tail.size() >= text.size())
        return prefixIn(text, lines, columns) + kEllipsis;
    return head + kEllipsis + QLatin1Char('\n') + kEllipsis + tail;
}

// An item of a list as the box shows it: at most lines lines.
QString shownItem(const QString &item, int columns, int lines = BoxText::kItemLines)
{
    // No more characters than the lines could hold, before they are counted.
    const QString start = ServiceText::cut(item, lines * columns + 1);
    if (start.size() == item.size() && BoxText::linesOf(item, columns) <= lines)
        return item;
    return prefixIn(start, lines, columns) + kEllipsis;
}

QString detailsItem(const QString &item)
{
    return ServiceText::cut(item, BoxText::kDetailItemChars);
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
    const int all = items.size();
    return list(items, [noun, all](int left) {
        if (left == all)
            return QStringLiteral("……共 %1 个%2").arg(left).arg(noun);
        return QStringLiteral("……另有 %1 个%2").arg(left).arg(noun);
    });
}

BoxText &BoxText::lead()
{
    if (!m_parts.isEmpty() && m_parts.last().isList)
        m_parts.last().lead = true;
    return *this;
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

int BoxText::linesOf(const QString &item, int columns)
{
    int lines = 1;
    int used = 0;
    for (const QChar c : item) {
        if (c == QLatin1Char('\n')) {
            ++lines;
            used = 0;
            continue;
        }
        const int w = columnsOf(c);
        used += w;
        if (used > columns) {
            ++lines;
            used = w;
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

BoxText::Shape BoxText::shape(const Room &room) const
{
    Shape s;
    const int count = m_parts.size();
    s.own.resize(count);
    s.hidden.fill(false, count);
    s.shown.fill(0, count);
    s.firstLines.fill(kItemLines, count);
    s.columns = qMax(16, room.columns);
    s.lines = qMax(int(kMinRoomLines), room.lines);

    int lists = 0;
    for (int i = 0; i < count; ++i) {
        const Part &part = m_parts.at(i);
        if (part.isList) {
            lists += part.items.isEmpty() ? 0 : 1;
            continue;
        }
        s.own[i] = bounded(part.text);
        s.cut = s.cut || s.own.at(i).size() != part.text.size();
    }
    const auto ownLines = [this, &s]() {
        int lines = 0;
        for (int i = 0; i < m_parts.size(); ++i) {
            if (!m_parts.at(i).isList && !s.hidden.at(i))
                lines += linesOf(s.own.at(i), s.columns);
        }
        return lines;
    };
    // A box too short for its own words and a count of each list: the
    // longest of its own parts give way first, then the empty lines.
    if (ownLines() + lists > s.lines) {
        for (int i = 0; i < count; ++i) {
            if (m_parts.at(i).isList)
                continue;
            const QString fitted = fitPart(s.own.at(i), kPartLines, s.columns);
            s.cut = s.cut || fitted.size() != s.own.at(i).size();
            s.own[i] = fitted;
        }
    }
    // The lead list first (the reason a run stopped), then the others in
    // their order.
    QVector<int> order;
    for (int i = 0; i < count; ++i) {
        if (m_parts.at(i).isList && m_parts.at(i).lead)
            order.prepend(i);
        else if (m_parts.at(i).isList)
            order.append(i);
    }
    // Each list's count, and its first item while the screen has room;
    // then one more item of each list in turn while the lists' share
    // lasts: a list early in the box does not take the room of the
    // sections after it. False when not even the counts fit.
    const auto fill = [this, &s, &order, lists](int free) {
        s.shown.fill(0, s.shown.size());
        s.firstLines.fill(kItemLines, s.shown.size());
        if (free < lists || (lists == 0 && free < 0))
            return false;
        int used = lists;
        const auto grow = [this, &s, &used](int i, int bound) {
            const Part &part = m_parts.at(i);
            const int shown = s.shown.at(i);
            if (shown >= part.items.size())
                return false;
            // The last item takes the place of the "……另有" line.
            const bool last = shown + 1 == part.items.size();
            const QString &item = part.items.at(shown);
            int cost = linesOf(shownItem(item, s.columns), s.columns) - (last ? 1 : 0);
            // A first item too long for the room left is cut to it: the
            // start of a reason says more than a count alone.
            const int room = bound - used + (last ? 1 : 0);
            if (used + cost > bound && shown == 0 && room >= 2) {
                s.firstLines[i] = room;
                cost = linesOf(shownItem(item, s.columns, room), s.columns) - (last ? 1 : 0);
            }
            if (used + cost > bound)
                return false;
            used += cost;
            ++s.shown[i];
            return true;
        };
        for (int i : order)
            grow(i, free);
        const int listRoom = qMin(int(kListLines), free);
        bool grew = true;
        while (grew) {
            grew = false;
            for (int i : order) {
                if (s.shown.at(i) > 0 && grow(i, listRoom))
                    grew = true;
            }
        }
        return true;
    };
    const auto firstItemMissing = [this, &s, &order]() {
        for (int i : order) {
            if (!m_parts.at(i).items.isEmpty() && s.shown.at(i) == 0)
                return true;
        }
        return false;
    };
    // The empty lines between sections give way before a list's first item.
    if (!fill(s.lines - ownLines()) || firstItemMissing()) {
        for (int i = 0; i < count; ++i)
            s.hidden[i] = !m_parts.at(i).isList && s.own.at(i).isEmpty();
        if (!fill(s.lines - ownLines())) {
            s.squeezed = true;
            s.cut = true;
            return s;
        }
    }
    for (int i = 0; i < count; ++i) {
        const Part &part = m_parts.at(i);
        if (!part.isList)
            continue;
        if (s.shown.at(i) < part.items.size())
            s.cut = true;
        for (int k = 0; k < s.shown.at(i) && !s.cut; ++k) {
            const int lines = k == 0 ? s.firstLines.at(i) : int(kItemLines);
            s.cut = shownItem(part.items.at(k), s.columns, lines).size() != part.items.at(k).size();
        }
    }
    return s;
}

QVector<int> BoxText::inDetails() const
{
    QVector<int> held(m_parts.size(), 0);
    qint64 chars = 0;
    for (const Part &part : m_parts) {
        if (!part.isList)
            chars += detailsItem(part.text).size() + 1;
    }
    bool full = false;
    for (int i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        if (!part.isList)
            continue;
        for (const QString &item : part.items) {
            const qint64 size = detailsItem(item).size() + 1;
            if (full || chars + size > kDetailsChars) {
                full = true;
                break;
            }
            chars += size;
            ++held[i];
        }
    }
    return held;
}

QString BoxText::moreLine(int part, int left) const
{
    return m_parts.at(part).more(left);
}

QString BoxText::text(const Room &room) const
{
    const Shape s = shape(room);
    const QVector<int> held = s.cut ? inDetails() : QVector<int>(m_parts.size(), 0);
    // What the details hold of the items the box leaves out.
    const auto where = [&held](const Part &part, int i, int shown) {
        const int left = part.items.size() - shown;
        const int listed = qMax(0, held.at(i) - shown);
        if (listed >= left)
            return QStringLiteral("，见详细信息");
        if (listed > 0)
            return QStringLiteral("，详细信息列出其中 %1 个").arg(listed);
        return QStringLiteral("，详细信息中未能列出");
    };
    QStringList lines;
    for (int i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        if (!part.isList) {
            if (!s.hidden.at(i))
                lines << s.own.at(i);
            continue;
        }
        if (part.items.isEmpty())
            continue;
        const int shown = s.squeezed ? 0 : s.shown.at(i);
        for (int k = 0; k < shown; ++k)
            lines << shownItem(part.items.at(k), s.columns, k == 0 ? s.firstLines.at(i) : int(kItemLines));
        if (shown < part.items.size())
            lines << moreLine(i, part.items.size() - shown) + where(part, i, shown);
    }
    if (!s.squeezed || lines.isEmpty())
        return lines.join(QLatin1Char('\n'));

    // Not even the counts fit: the first lines and the last (the question,
    // or what to do), and the details for the rest.
    const QString marker = QStringLiteral("……（见详细信息）");
    const QString last = m_parts.last().isList || lines.size() == 1 ? QString() : lines.takeLast();
    const int lastLines = last.isEmpty() ? 0 : qMin(linesOf(last, s.columns), int(kPartLines));
    int budget = s.lines - 1 - lastLines;
    QStringList kept;
    for (const QString &line : qAsConst(lines)) {
        const int need = linesOf(line, s.columns);
        if (need > budget) {
            if (kept.isEmpty() && budget > 0)
                kept << prefixIn(line, budget, s.columns) + kEllipsis;
            break;
        }
        kept << line;
        budget -= need;
    }
    kept << marker;
    if (!last.isEmpty())
        kept << fitPart(last, kPartLines, s.columns);
    return kept.join(QLatin1Char('\n'));
}

QString BoxText::details(const Room &room) const
{
    if (!shape(room).cut)
        return QString();
    return whole().trimmed();
}

QString BoxText::whole() const
{
    const QVector<int> held = inDetails();
    QStringList lines;
    for (int i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        if (!part.isList) {
            lines << detailsItem(part.text);
            continue;
        }
        for (int k = 0; k < held.at(i); ++k)
            lines << detailsItem(part.items.at(k));
        if (held.at(i) < part.items.size())
            lines << QStringLiteral("……另有 %1 项未能列出（详细信息最多列出 %2 万字）")
                         .arg(part.items.size() - held.at(i))
                         .arg(kDetailsChars / 10000);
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
    const QString elided = QString(2, kEllipsis);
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
