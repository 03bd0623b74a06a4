/*
 * Builds the box shown when a batch ends: orders done and not done, the redone orders, then the
 * failures, with a closing count line for failures.
 */
#include "designsplit/jobs/fjendbox.h"

namespace FJEndBox {

BoxText make(int ordersDone, int ordersNotDone, const QString &doing, const QStringList &redone,
             const QStringList &failures)
{
    BoxText box(QString::number(ordersDone) + QStringLiteral("个订单%1完成!").arg(doing));
    if (ordersNotDone > 0)
        box.line(QStringLiteral("%1个订单未完成。").arg(ordersNotDone));
    box.list(redone, QStringLiteral("订单"));
    const int all = failures.size();
    box.list(failures, [all](int left) {
        // A count equal to all failures is worded as the total; any smaller count is worded as
        // further failures.
        if (left == all)
            return QStringLiteral("……共 %1 项失败").arg(left);
        return QStringLiteral("……另有 %1 项失败").arg(left);
    });
    return box;
}

} // namespace FJEndBox
