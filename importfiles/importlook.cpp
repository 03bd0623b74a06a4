#include "importfiles/importlook.h"

#include <QHeaderView>
#include <QTableView>

#include "base/k.h"
#include "public/tablelook.h"
#include "public/theme.h"

namespace {

QString tableStyle(const QString &type)
{
    using ImportLook::px;
    return Theme::sheet(type + QStringLiteral(" { font-size: ") + px(11)
        + QStringLiteral("px; border: 1px solid @border; border-radius: 6px; background-color: white;"
                         " alternate-background-color: @importAlternateRow; color: @text; }")
        + type + QStringLiteral("::item { padding: 8px 5px; }") + type
        + QStringLiteral("::item:selected { background-color: @selection; }") + type
        + QStringLiteral("::item:hover { background-color: @rowHover; }") + type
        // The cell under the pointer (the one just clicked) keeps its
        // selected row's blue instead of a grey patch in it.
        + QStringLiteral("::item:selected:hover { background-color: @selection; }"
                         "QHeaderView::section { background-color: @lightFace; border: none;"
                         " border-bottom: 1px solid @border; padding: 6px; font-weight: 600; color: @text;"
                         " font-size: ")
        + px(11) + QStringLiteral("px; }") + TableLook::thinScrollBars());
}

} // namespace

namespace ImportLook {

QString px(int value)
{
    return K::instance()->scaleText(value);
}

int textMinimum(const QTableView *table)
{
    return table->fontMetrics().horizontalAdvance(QStringLiteral("中中中\u2026")) + kItemPadding + 2;
}

void setUpTable(QTableView *table, const QString &type, int rowHeight)
{
    table->setStyleSheet(tableStyle(type));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setShowGrid(false);
    // One line a cell, cut with an ellipsis: a wrapped name or path in a
    // narrow column showed two or three broken lines. Cut at the start: a
    // path's last folders and a file's number and suffix are what tell the
    // rows apart.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideLeft);
    // A selected row keeps its status colours; a clicked cell draws no box.
    TableLook::keepItemColours(table);
}

} // namespace ImportLook
