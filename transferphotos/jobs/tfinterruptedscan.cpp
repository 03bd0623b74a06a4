#include "transferphotos/jobs/tfinterruptedscan.h"

#include <QVector>

#include "base/k.h"
#include "transferphotos/jobs/tfunfinished.h"

namespace {

OrderInfo folderFieldsOf(const OrderInfo &order)
{
    OrderInfo probe;
    probe.row = order.row;
    probe.order_photo_id = order.order_photo_id;
    probe.importPath = order.importPath;
    probe.publicImportPath = order.publicImportPath;
    probe.shotdate_year = order.shotdate_year;
    probe.shotdate_month = order.shotdate_month;
    probe.shotdate_day = order.shotdate_day;
    probe.orderpayforkey = order.orderpayforkey;
    probe.servicetimes = order.servicetimes;
    probe.mname = order.mname;
    probe.wname = order.wname;
    return probe;
}

} // namespace

TfInterruptedScan::TfInterruptedScan(QObject *parent)
    : UnfinishedScan(TfUnfinished::fileName(), parent)
{
}

void TfInterruptedScan::start(const QList<OrderInfo> &orders)
{
    // What the folder is built from, without the photo lists: those hold
    // pictures, which the scan's thread must never be the last to free.
    QVector<OrderInfo> probes;
    probes.reserve(orders.size());
    for (const OrderInfo &order : orders)
        probes.append(folderFieldsOf(order));
    UnfinishedScan::start(probes.size(), [probes](int i) {
        const OrderInfo &order = probes.at(i);
        return Probe{order.row, order.order_photo_id, K::instance()->buildImportPath(order)};
    });
}
