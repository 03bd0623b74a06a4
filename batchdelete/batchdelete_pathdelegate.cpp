/*
 * Draws the batch-delete tables' path cells. paint() sets up the cell the way the style would,
 * works out how many pixels the text may take, and hands the text to cutPath(). cutPath() shortens
 * it by hand, so the style is told not to elide it again.
 */
#include "batchdelete/batchdelete_pathdelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

#include "base/textelide.h"

void BatchDelete_PathDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // A selected cell draws its text in the same brush as an unselected one, so the item's own
    // colour stays.
    cell.palette.setBrush(QPalette::HighlightedText, cell.palette.brush(QPalette::Text));
    cell.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = cell.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The style draws the text a focus-frame margin in from each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).width() - 2 * margin;
    cell.text = cutPath(cell.fontMetrics, cell.text, room);
    // The text already fits, so the style must not cut it a second time.
    cell.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

QString BatchDelete_PathDelegate::cutPath(const QFontMetrics &metrics, const QString &path, int room)
{
    if (metrics.horizontalAdvance(path) <= room)
        return path;
    // Both separators are tried, so the rule works for Windows and Unix paths alike.
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // A separator at index 0 (as in "/photo.jpg") leaves nothing before it to cut, so the middle
    // cut below is used instead.
    const QString last = slash > 0 ? path.mid(slash) : QString();
    const QString head = path.left(path.size() - last.size());
    const QString cutHead = TextElide::elided(metrics, head, room - metrics.horizontalAdvance(last), Qt::ElideRight);
    // The head keeps at least its ellipsis and a character before it.
    if (!last.isEmpty() && cutHead.size() >= 2 && cutHead != head)
        return cutHead + last;
    // Used when there is no last name, when the last name alone is too wide, or when the head
    // could not keep a character before its ellipsis.
    return TextElide::elided(metrics, path, room, Qt::ElideMiddle);
}
