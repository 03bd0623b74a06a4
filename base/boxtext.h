#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QVector>

#include "base/servicetext.h"

// The text of a box, made of its parts so that a long box keeps its shape
// and fits on the screen.
//
// A box's own words (its head line, its totals, the title of each section,
// its question and closing words) are shown whole while the box has room
// for them: a box that cut them away had the user answer a question they
// could not read. A list between them (orders, folders, failed files) is
// the part that may be long. The lists of a box share the room its own
// words leave: they show their first items in turn, and where one is cut a
// line says how many more there are ("……另有 3 个订单，见详细信息"); the
// box's details then hold the whole text with every item of every list.
//
// The room is that of the screen the box is shown on, at the box's text
// size (ModalBox measures it): a box is never taller than its screen,
// whatever it lists. On a short screen the lists show fewer items; the
// empty lines between sections go before a list's first item does; a box
// too short for its own words cuts the longest of them (their start and
// their end kept), and last the middle of the box: its first and last
// lines stay, and the details hold everything.
class BoxText
{
public:
    // What a cut list says of the items it leaves out, without where they
    // are ("……另有 3 个订单"): the box adds that the details hold them.
    // left is the list's whole length when the box shows none of it.
    using More = std::function<QString(int left)>;

    // What a box has room for: lines of text, and columns of a line (a
    // Chinese character takes two).
    struct Room
    {
        int lines = 0;
        int columns = 0;
    };

    // The most lines the lists of one box show together, their "……另有"
    // lines included: a box that says how a run went is read at a glance.
    static constexpr int kListLines = 12;
    // The room of a box on a large screen: what boxes are shaped for where
    // no screen is measured.
    static constexpr int kRoomLines = 30;
    static constexpr int kLineColumns = 70;
    // The fewest lines a box is given, whatever the screen: its head, a
    // list's count and its question.
    static constexpr int kMinRoomLines = 6;
    // The most lines one item of a list takes in the box; the details hold
    // the rest of it.
    static constexpr int kItemLines = 6;
    // The lines an own part keeps when the box has no room for all of it.
    static constexpr int kPartLines = 4;
    // The bound of any text shown in a box without a shape of its own (a
    // service message, a box built elsewhere), and of each of a box's own
    // parts: that many lines and characters, its first and last line kept.
    static constexpr int kBoundLines = ServiceText::kMessageLines;
    static constexpr int kBoundChars = ServiceText::kMessageChars;
    // What of one line a bounded text keeps: room for its first and its
    // last line together.
    static constexpr int kBoundLineChars = (kBoundChars - 4) / 2;
    // The details scroll, and the box takes them in only once they open, a
    // slice a turn (ModalBox): no run lists as much as these bounds allow. One item of a list beyond kDetailItemChars
    // is cut there (a service that sends a megabyte for a path); items past
    // kDetailsChars are counted, not listed, and the box says so.
    static constexpr int kDetailsChars = 8000000;
    static constexpr int kDetailItemChars = 40000;

    BoxText() = default;
    // A text of the box's own words. Implicit: a plain text is a box of one
    // part, bounded as bounded() says.
    BoxText(const QString &text);

    // Lines of the box's own words.
    BoxText &line(const QString &text);
    // An empty line between two sections.
    BoxText &gap();
    // A list that may be cut; "……另有 N 个<noun>" says what it left out.
    BoxText &list(const QStringList &items, const QString &noun);
    BoxText &list(const QStringList &items, More more);
    // Makes the list just added the one whose first item the box shows
    // before any other list's: the one line the user must read (why a run
    // stopped).
    BoxText &lead();

    bool isEmpty() const;
    // The lines of a box an item takes, with the breaks the box makes in it
    // at columns.
    static int linesOf(const QString &item, int columns = kLineColumns);
    // What a box with room shows: its own words, each list as far as the
    // room lets it.
    QString text(const Room &room = largeRoom()) const;
    // The whole text with every list whole, when text(room) left anything
    // out; else empty.
    QString details(const Room &room = largeRoom()) const;
    // The whole text with every list whole (as far as kDetailsChars).
    QString whole() const;

    // The room a box is shaped for where no screen is measured.
    static Room largeRoom() { return Room{kRoomLines, kLineColumns}; }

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
        bool lead = false;
    };

    // What text(room) shows of each part.
    struct Shape
    {
        // Own parts: their text as shown; empty and hidden for a gap that
        // went.
        QVector<QString> own;
        QVector<bool> hidden;
        // Lists: how many of their first items are shown, and the lines
        // the first of them keeps.
        QVector<int> shown;
        QVector<int> firstLines;
        int columns = kLineColumns;
        // Not even the lists' counts fitted: the box keeps its first and
        // last lines.
        int lines = 0;
        bool squeezed = false;
        // Something of the whole text is not shown.
        bool cut = false;
    };

    Shape shape(const Room &room) const;
    QString moreLine(int part, int left) const;
    // How many items of each list the details hold.
    QVector<int> inDetails() const;

    QVector<Part> m_parts;
};
