#pragma once

#include <QList>
#include <QString>

#include "base/orderreplies.h"

// What the "全部导完" box says at the end of a batch: one line for each
// order the batch ran, those with failures first. A box has room for a
// dozen orders or so; when a batch ran more, the box names as many as fit
// and says how many more there are, and its details list them all.
namespace TfRunSummary {

// One order the batch ran.
struct Order
{
    // Order number and service times, as the order table shows them.
    QString label;
    OrderPicks::Tally tally;
    // What the run did over of an earlier run cut short; may be empty.
    QString note;
};

struct Box
{
    // The box's text, beginning with a line break; empty when the batch ran
    // no order.
    QString text;
    // Every order's line, when the text could not hold them all; else empty.
    QString details;
};

// An order some of whose photos failed or never ended imported.
bool hasFailures(const OrderPicks::Tally &tally);

// "A20240507001-1  总数:10  成功:9  失败:1": the line of one order.
QString line(const Order &order);

Box make(const QList<Order> &orders);

} // namespace TfRunSummary
