#include "transferphotos/jobs/tfrunsummary.h"

#include <QStringList>

#include "base/servicetext.h"

namespace TfRunSummary {

namespace {

// The order number comes from the service: one line of it, and no more of
// it than an order number ever needs.
constexpr int kLabelChars = 40;

} // namespace

bool hasFailures(const OrderPicks::Tally &tally)
{
    return tally.failed > 0 || tally.succeeded < tally.total;
}

QString line(const Order &order)
{
    QString text = ServiceText::cut(order.label.simplified(), kLabelChars) + QStringLiteral("  总数:")
        + QString::number(order.tally.total) + QStringLiteral("  成功:") + QString::number(order.tally.succeeded);
    if (order.tally.failed > 0)
        text += QStringLiteral("  失败:") + QString::number(order.tally.failed);
    if (!order.note.isEmpty())
        text += QStringLiteral("  （") + order.note + QStringLiteral("）");
    return text;
}

Box make(const QList<Order> &orders)
{
    // Failures first, each group in the order the batch ran it: what needs
    // the user is never the part the box leaves out.
    QStringList failing;
    QStringList done;
    for (const Order &order : orders)
        (hasFailures(order.tally) ? failing : done) << line(order);
    const QStringList lines = failing + done;
    Box box;
    if (lines.isEmpty())
        return box;
    // The empty first line: the box's text has always begun with a break.
    const int withFailures = failing.size();
    const int all = lines.size();
    const QString text = ServiceText::fitLines(QStringList{QString()} + lines, [withFailures, all](int left) {
        const int failedLeft = qMax(0, withFailures - (all - left));
        if (failedLeft == 0)
            return QStringLiteral("……另有 %1 个订单全部成功，见详细信息").arg(left);
        return QStringLiteral("……另有 %1 个订单，其中 %2 个有失败，见详细信息").arg(left).arg(failedLeft);
    });
    const QString whole = lines.join(QLatin1Char('\n'));
    box.text = text.startsWith(QLatin1Char('\n')) ? text : QLatin1Char('\n') + text;
    if (box.text != QLatin1Char('\n') + whole)
        box.details = whole;
    return box;
}

} // namespace TfRunSummary
