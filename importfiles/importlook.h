#pragma once

#include <QString>

class QTableView;

// What the import window's two tables share in their look.
namespace ImportLook {

// The tables' style sheet pads an item by 5 px a side, a cell widget too:
// at 8 px the order table's paddings alone took the room a path's end
// needs at 1366 pixels.
constexpr int kItemPadding = 2 * 5;

// A size scaled for a style sheet.
QString px(int value);

// What a text column keeps when it gives way: three characters (a whole
// name, a count, a status) and the ellipsis.
int textMinimum(const QTableView *table);

// Whole rows, one at a time, read-only, no grid, one line a cell; type is
// the table's class name for its style sheet.
void setUpTable(QTableView *table, const QString &type, int rowHeight);

} // namespace ImportLook
