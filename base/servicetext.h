#pragma once

#include <QString>
#include <QStringList>

class QJsonValue;

// Text that comes from the order service is data: it is shown as plain text
// and only as much of it as a window can lay out. A message of megabytes
// froze a box for seconds and a customer name of two million characters
// stalled an order table, while the whole value still goes wherever it is
// used as data (folder names, reports).
namespace ServiceText {

// The most characters of a service value shown in a table cell, a label or
// a tool tip: far more than any name or path the service holds.
constexpr int kCellChars = 500;
// The most characters and lines of a service message shown in a box.
constexpr int kMessageChars = 500;
constexpr int kMessageLines = 15;
// The most names of a service list a dialog shows (it scrolls), and the
// most characters of each name: no file name has more. A list of a hundred
// thousand names froze the dialog for seconds, and one name of a megabyte
// was still being laid out after minutes.
constexpr int kListNames = 200;
constexpr int kNameChars = 255;

// text as it is when it has at most maxChars characters, else its first
// characters followed by "…" (never half of a surrogate pair), maxChars in all.
QString cut(const QString &text, int maxChars);

// A service value for a table cell, label or tool tip.
QString cell(const QString &text);

// The most characters of a service value inside a sentence of a box (a
// shop's name): the box's own words after it stay within the line a box
// keeps of a one-line text (BoxText::bounded).
constexpr int kInLineChars = 120;

// A service value inside a sentence of a box.
QString inLine(const QString &text);

// A service message for a box: at most kMessageLines lines and
// kMessageChars characters.
QString message(const QString &text);

// The names of a service list a dialog shows: the first of list, at most
// maxNames of them, each cut to kNameChars. *left is set to the number of
// names left out. The list itself is not touched: it stays whole wherever
// it is used as data.
QStringList names(const QStringList &list, int maxNames, int *left);

// An id or similar value of a reply as text, whatever its JSON type: a
// service may send the number 42 where another sends the text "42". A text
// stays as it is, a whole number is written in digits, any other number in
// its shortest exact form; true, false, null, arrays, objects and an absent
// key read as empty text.
QString idText(const QJsonValue &value);

} // namespace ServiceText
