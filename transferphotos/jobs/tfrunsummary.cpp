#include "transferphotos/jobs/tfrunsummary.h"

#include <QStringList>

#include "base/servicetext.h"

namespace TfRunSummary {

namespace {

// The order number comes from the service: one line of it, and no more of
// it than an order number ever needs.
constexpr int kLabelChars = 40;

QString unreportedHead(const QString &label, int files)
{
    return QStringLiteral("订单 %1 有 %2 个文件未能上报：").arg(ServiceText::cut(label.simplified(), kLabelChars)).arg(files);
}

} // namespace

bool hasFailures(const Order &order)
{
    return order.notRun || order.tally.failed > 0 || order.tally.succeeded < order.tally.total;
}

QString line(const Order &order)
{
    QString text = ServiceText::cut(order.label.simplified(), kLabelChars) + QStringLiteral("  总数:")
        + QString::number(order.tally.total);
    if (order.notRun) {
        text += QStringLiteral("  未导入");
    } else {
        text += QStringLiteral("  成功:") + QString::number(order.tally.succeeded);
        if (order.tally.failed > 0)
            text += QStringLiteral("  失败:") + QString::number(order.tally.failed);
    }
    if (!order.note.isEmpty())
        text += QStringLiteral("  （") + order.note + QStringLiteral("）");
    return text;
}

BoxText make(const QList<Order> &orders)
{
    // Failures first, each group in the order the batch ran it: what needs
    // the user is never the part the box leaves out.
    QStringList failing;
    QStringList done;
    QStringList unreported;
    int unreportedOrders = 0;
    for (const Order &order : orders) {
        (hasFailures(order) ? failing : done) << line(order);
        if (order.unreported.isEmpty())
            continue;
        ++unreportedOrders;
        for (const QString &failure : order.unreported)
            unreported << QStringLiteral("订单 %1：%2").arg(ServiceText::cut(order.label.simplified(), kLabelChars), failure);
    }
    BoxText box;
    if (failing.isEmpty() && done.isEmpty())
        return box;
    // The empty first line: the box's text has always begun with a break.
    box.line(QString());
    // The files of every order in one list: a head line per order would
    // add lines no list's room counts, and a long batch's box ran off the
    // screen with its totals and its button.
    if (unreportedOrders == 1) {
        for (const Order &order : orders) {
            if (!order.unreported.isEmpty())
                box.line(unreportedHead(order.label, order.unreported.size())).list(order.unreported, QStringLiteral("文件"));
        }
        box.gap();
    } else if (unreportedOrders > 1) {
        box.line(QStringLiteral("%1 个订单共有 %2 个文件未能上报：").arg(unreportedOrders).arg(unreported.size()))
            .list(unreported, QStringLiteral("文件"))
            .gap();
    }
    const int withFailures = failing.size();
    const int all = failing.size() + done.size();
    box.list(failing + done, [withFailures, all](int left) {
        const int failedLeft = qMax(0, withFailures - (all - left));
        const QString count = left == all ? QStringLiteral("……共 %1 个订单").arg(left) : QStringLiteral("……另有 %1 个订单").arg(left);
        if (failedLeft == 0)
            return count + QStringLiteral("全部成功");
        return count + QStringLiteral("，其中 %1 个有失败").arg(failedLeft);
    });
    return box;
}

BoxText unreported(const QString &label, const QStringList &failures)
{
    BoxText box(unreportedHead(label, failures.size()));
    box.list(failures, QStringLiteral("文件"));
    return box;
}

} // namespace TfRunSummary
