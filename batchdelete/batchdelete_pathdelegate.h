#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

// A path column of the batch-delete tables: a path too long for its cell
// is cut in its middle, before its last name, which stays whole while it
// fits, so that the user reads which folder a run empties, or which file;
// the start tells the share. Drawn as the tables' other cells are
// (TableLook): each item's own colour when selected, no focus box.
class BatchDelete_PathDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // path as it fits room pixels in metrics' font.
    static QString cutPath(const QFontMetrics &metrics, const QString &path, int room);
};
