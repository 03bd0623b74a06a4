/*
 * Works out where equal cards stand in a grid placed by position, from the card size, spacing,
 * margin and the current column count. columnsFor only computes a count; setColumns stores it, and
 * position, contentSize and range all read the stored count, so a caller resizing the view sets it
 * before placing cards.
 */
#include "public/cardgrid.h"

#include <QtGlobal>

CardGrid::CardGrid(const QSize &card, int spacing, int margin)
    : m_card(card)
    , m_spacing(spacing)
    , m_margin(margin)
{
}

int CardGrid::columnsFor(int width) const
{
    // One spacing is added because n cards need only n-1 gaps. For example, width 500, margin 10,
    // spacing 10 and card width 110 give (500-20+10)/120 = 4 columns.
    return qMax(1, (width - 2 * m_margin + m_spacing) / qMax(1, m_card.width() + m_spacing));
}

bool CardGrid::setColumns(int columns)
{
    columns = qMax(1, columns);
    if (columns == m_columns)
        return false;
    m_columns = columns;
    return true;
}

QPoint CardGrid::position(int index) const
{
    return QPoint(m_margin + (index % m_columns) * (m_card.width() + m_spacing),
                  m_margin + (index / m_columns) * rowPitch());
}

QSize CardGrid::contentSize(int count) const
{
    const int rows = (qMax(0, count) + m_columns - 1) / m_columns;
    const int width = 2 * m_margin + m_columns * m_card.width() + (m_columns - 1) * m_spacing;
    const int height = rows == 0 ? 0 : 2 * m_margin + rows * m_card.height() + (rows - 1) * m_spacing;
    return QSize(width, height);
}

void CardGrid::range(int count, int top, int bottom, int *first, int *end) const
{
    const int pitch = qMax(1, rowPitch());
    // The first row discounts the top margin, while the last row divides bottom without it, so the
    // range may take one extra row. For example, pitch 100, margin 10, top 250, bottom 450 and 3
    // columns give rows 2 to 4, so cards 6 to 15.
    const int firstRow = qMax(0, (top - m_margin) / pitch);
    const int lastRow = qMax(firstRow, bottom / pitch);
    *first = qBound(0, firstRow * m_columns, count);
    *end = qBound(*first, (lastRow + 1) * m_columns, count);
}
