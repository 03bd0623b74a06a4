/*
 * Paints the retry button in the file table's action column and turns a mouse release in that cell
 * into retryClicked with the row. A row gets the button only when ImportRecords::mayRetry accepts
 * its status, read from Qt::UserRole. Other columns get the default painting, and every row is 40
 * pixels high.
 */
#include "importfiles/filebuttondelegate.h"

#include <QEvent>
#include <QPainter>

#include "importfiles/jobs/importrecords.h"
#include "public/theme.h"

namespace {

constexpr int kActionColumn = 2;

bool isFailed(const QModelIndex &index)
{
    // An index with no model never counts as failed, so it gets neither a button nor a retry.
    return index.model() && ImportRecords::mayRetry(index.data(Qt::UserRole).toInt());
}

} // namespace

FileButtonDelegate::FileButtonDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

FileButtonDelegate::~FileButtonDelegate() = default;

void FileButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != kActionColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Only failed files get anything in this cell, not even the selection.
    if (!isFailed(index))
        return;
    painter->save();
    // The button is inset 10 pixels on each side and 5 at top and bottom, so in a 40-pixel row it
    // is 30 pixels high.
    const QRect area = option.rect.adjusted(10, 5, -10, -5);
    const QColor fill =
        (option.state.testFlag(QStyle::State_MouseOver) ? Theme::smallDangerHover : Theme::smallDanger).color();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(fill);
    painter->setPen(Qt::NoPen);
    painter->drawRoundedRect(area, 4.0, 4.0);
    painter->setPen(Qt::white);
    painter->drawText(area, Qt::AlignCenter, QStringLiteral("重新导入"));
    painter->restore();
}

QSize FileButtonDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(40);
    return size;
}

bool FileButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (index.column() == kActionColumn && event->type() == QEvent::MouseButtonRelease && isFailed(index)) {
        emit retryClicked(index.row());
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
