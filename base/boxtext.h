#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QVector>

#include "base/servicetext.h"

// The text of a box, made of its parts so that a long box keeps its shape.
//
// A box's own words (its head line, its totals, the title of each section,
// its question and closing words) are shown whole, always: a box that cut
// them away had the user answer a question they could not read. A list
// between them (orders, folders, failed files) is the part that may be
// long. The lists of a box share the room a box has for lists: each shows
// its first items, at least one, and where it is cut a line says how many
// more there are ("……另有 3 个订单，见详细信息"); the box's details then hold
// the whole text with every list whole.
//
// Service text put into a box is bounded where it is put in (ServiceText):
// a box's own words are never cut here, beyond the bound of any text
// (bounded()) that keeps megabytes from freezing a box.
class BoxText
{
public:
    // What a cut list says of the items it leaves out.
    using More = std::function<QString(int left)>;

    // The most lines the lists of one box show together, their "……另有"
    // lines included. Each list shows its first item whatever the room.
    static constexpr int kListLines = 12;
    // Columns of a line of a box, a Chinese character taking two: a box
    // breaks a longer item over several lines, which take the room of the
    // others.
    static constexpr int kLineColumns = 70;
    // The bound of any text shown in a box without a shape of its own (a
    // service message, a box built elsewhere), and of each of a box's own
    // lines: that many lines and characters, its first and last line kept.
    static constexpr int kBoundLines = ServiceText::kMessageLines;
    static constexpr int kBoundChars = ServiceText::kMessageChars;
    // What of one line a bounded text keeps: room for its first and its
    // last line together.
    static constexpr int kBoundLineChars = (kBoundChars - 4) / 2;

    BoxText() = default;
    // A text of the box's own words. Implicit: a plain text is a box of one
    // part, bounded as bounded() says.
    BoxText(const QString &text);

    // Lines of the box's own words, shown whole.
    BoxText &line(const QString &text);
    // An empty line between two sections.
    BoxText &gap();
    // A list that may be cut; "……另有 N 个<noun>，见详细信息" says what it left out.
    BoxText &list(const QStringList &items, const QString &noun);
    BoxText &list(const QStringList &items, More more);

    bool isEmpty() const;
    // The lines of a box an item of a list takes, with the breaks the box
    // makes in it.
    static int linesOf(const QString &item);
    // What a box shows: its own words whole, each list as far as the room
    // lets it.
    QString text() const;
    // The whole text with every list whole, when text() left some of a list
    // out; else empty.
    QString details() const;
    // The whole text with every list whole.
    QString whole() const;

    // text as it is when it has at most kBoundLines lines and kBoundChars
    // characters; else its first line and its last line (where a box asks
    // its question), each cut to kBoundLineChars, and as many of the
    // lines between, from the first, as the bound leaves room for, followed
    // by a line "……".
    static QString bounded(const QString &text);

private:
    struct Part
    {
        QString text;
        QStringList items;
        More more;
        bool isList = false;
    };

    // How many items of each list text() shows.
    QVector<int> shownItems() const;

    QVector<Part> m_parts;
};
