#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "base/boxtext.h"
#include "base/orderreplies.h"

// What the "全部导完" box says at the end of a batch: the files whose
// reports the service did not take, as one list whose items name their
// order, then one line for each order the batch ran, those with failures
// first. A box has room for a dozen lines of its lists or so; when a batch
// ran more, the box names as many as fit and says how many more there are,
// and its details list them all.
namespace TfRunSummary {

// One order the batch ran.
struct Order
{
    // Order number and service times, as the order table shows them.
    QString label;
    OrderPicks::Tally tally;
    // What the run did over of an earlier run cut short; may be empty.
    QString note;
    // The order's files whose reports failed, one line each; may be empty.
    QStringList unreported;
    // The order was not run (its folder had gone): its tally holds what
    // earlier runs copied there, which went with the folder, and note why.
    bool notRun = false;
};

// An order some of whose photos failed or never ended imported, or that
// was not run.
bool hasFailures(const Order &order);

// "A20240507001-1  总数:10  成功:9  失败:1": the line of one order;
// "A20240507001-1  总数:4  未导入（…）" for one that was not run.
QString line(const Order &order);

// The box's text, beginning with a line break; empty when the batch ran
// no order.
BoxText make(const QList<Order> &orders);

// "订单 A1-1 有 2 个文件未能上报：" with the files under it: what the box
// says of an order's failed reports, and a box of its own says when they
// come after the batch's box.
BoxText unreported(const QString &label, const QStringList &failures);

} // namespace TfRunSummary
