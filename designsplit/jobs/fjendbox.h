#pragma once

#include <QString>
#include <QStringList>

#include "base/boxtext.h"

// What the box at the end of a design-split or download batch says: how
// many orders were done and how many not, what the batch did over of runs
// cut short, and every failure, one line each.
namespace FJEndBox {

// doing names the work ("分件", "下载").
BoxText make(int ordersDone, int ordersNotDone, const QString &doing, const QStringList &redone,
             const QStringList &failures);

} // namespace FJEndBox
