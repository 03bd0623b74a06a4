// An order record from the service's reply. Apart from the other records:
// it maps the service's paths with the program's configuration (K), which
// the scanner and the delete thread, GUI-free, do not pull in with them.
#include "batchdelete/jobs/batchdeleterecords.h"

#include "base/k.h"

BatchDeleteOrderInfo BatchDeleteOrderInfo::fromJson(const QJsonObject &object, int row)
{
    const auto text = [&object](const char *key) { return object.value(QLatin1String(key)).toString(); };
    BatchDeleteOrderInfo order;
    order.id = text("id");
    order.order_photo_id = text("order_photo_id");
    order.orderpayforkey = text("orderpayforkey");
    order.servicetimes = text("servicetimes");
    order.mname = text("mname");
    order.wname = text("wname");
    order.customerName = customerNameOf(order.mname, order.wname);
    order.role1 = text("role1");
    order.tiaosename = text("tiaosename");
    order.netpath = K::instance()->toLocalPath(text("netpath"));
    order.fulfil_time = text("fulfil_time");
    order.row = row;
    const QJsonValue common = object.value(QStringLiteral("picpathnew"));
    order.publicNetpath = K::instance()->toLocalPath(
        common.isObject() ? common.toObject().value(QStringLiteral("netpath")).toString() : common.toString());
    return order;
}
