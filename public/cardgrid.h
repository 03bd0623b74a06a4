#pragma once

#include <QPoint>
#include <QSize>

// Where the cards of a long grid of equal cards stand, when they are placed
// by position rather than by a layout: a grid layout of thousands of cards
// lays them all out again on each card added, and keeps a widget for every
// card. With positions worked out here, a grid makes cards only for the
// rows near the view (a slice a turn, RowFeeder) and sizes its content for
// all rows, so the scroll bar tells the list's length from the start.
class CardGrid
{
public:
    // Cards of size card, spacing apart, margin from the content's edges.
    CardGrid(const QSize &card, int spacing, int margin);

    // The whole columns that fit width with the margins (at least one).
    int columnsFor(int width) const;
    // False when the grid had these columns already.
    bool setColumns(int columns);
    int columns() const { return m_columns; }

    // Top-left of the card at index, in the content.
    QPoint position(int index) const;
    // The content that holds count cards with the margins; no height
    // without cards.
    QSize contentSize(int count) const;
    // The cards [*first, *end) of count whose rows lie within the band from
    // top to bottom of the content (a row beyond it may be counted in).
    void range(int count, int top, int bottom, int *first, int *end) const;

private:
    int rowPitch() const { return m_card.height() + m_spacing; }

    QSize m_card;
    int m_spacing = 0;
    int m_margin = 0;
    int m_columns = 1;
};
