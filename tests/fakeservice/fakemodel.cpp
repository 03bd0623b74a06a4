/*
 * Keeps the fake service's data as one JSON object whose arrays "accounts", "shops", "orders" and
 * "persons" act as its tables, seeded from testData when constructed. indexOf scans a named array
 * for an item whose field equals a string. find, replaceAt, append and removeAt build on list:
 * they copy the array out, change the copy and pass it to setList. newId hands out increasing ids
 * from a "nextId" counter kept in the same object. merge adds another data set's arrays onto the
 * existing ones.
 */
#include "tests/fakeservice/fakemodel.h"

#include <QUrl>

namespace {

// Only the shop, the ids, the order number, the two names, the shot date and the store vary. Sizes
// are "0", image lists are empty, and staff names and phone numbers are fixed for every order
// built here.
QJsonObject makeOrder(const QString &shopId, const QString &id, const QString &orderPhotoId, const QString &number,
                      const QString &man, const QString &woman, const QString &shotDate, const QString &store)
{
    QJsonObject order;
    order.insert(QStringLiteral("shopid"), shopId);
    order.insert(QStringLiteral("id"), id);
    order.insert(QStringLiteral("order_photo_id"), orderPhotoId);
    order.insert(QStringLiteral("orderpayforkey"), number);
    order.insert(QStringLiteral("servicetimes"), QStringLiteral("1"));
    order.insert(QStringLiteral("mname"), man);
    order.insert(QStringLiteral("wname"), woman);
    order.insert(QStringLiteral("shotdate"), shotDate);
    order.insert(QStringLiteral("imagesize_small"), QStringLiteral("0"));
    order.insert(QStringLiteral("imagesize_middle"), QStringLiteral("0"));
    order.insert(QStringLiteral("imagesize_big"), QStringLiteral("0"));
    order.insert(QStringLiteral("issample"), QStringLiteral("0"));
    order.insert(QStringLiteral("tiaosename"), QStringLiteral("周修图"));
    order.insert(QStringLiteral("storesname"), store);
    order.insert(QStringLiteral("selectphotoname"), QStringLiteral("吴选片"));
    order.insert(QStringLiteral("wphone"), QStringLiteral("13900000001"));
    order.insert(QStringLiteral("mphone"), QStringLiteral("13800000001"));
    order.insert(QStringLiteral("selectphototime"), QString());
    order.insert(QStringLiteral("role1"), QStringLiteral("郑摄影"));
    order.insert(QStringLiteral("role2"), QStringLiteral("王化妆"));
    order.insert(QStringLiteral("netpath"), QString());
    // "picpathnew" is a nested object with its own empty "netpath", separate from the top-level
    // one.
    order.insert(QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), QString()}});
    order.insert(QStringLiteral("images"), QJsonArray());
    order.insert(QStringLiteral("images_taipian"), QJsonArray());
    return order;
}

} // namespace

FakeModel::FakeModel()
{
    // Every model starts from the built-in data; a later load replaces it entirely rather than
    // adding to it.
    load(testData());
}

// Replaces the whole data set, then fills the gaps the other methods rely on. Any of the four
// table keys that is absent or not an array becomes an empty array.
void FakeModel::load(const QJsonObject &data)
{
    m_data = data;
    for (const char *key : {"accounts", "shops", "orders", "persons"}) {
        if (!m_data.value(QLatin1String(key)).isArray())
            m_data.insert(QLatin1String(key), QJsonArray());
    }
    // Only absence is checked: a "nextId" that is present is kept even if it is not a number.
    // newId then falls back to 1000.
    if (!m_data.contains(QStringLiteral("nextId")))
        m_data.insert(QStringLiteral("nextId"), 1000);
}

// A path starting with two backslashes is passed on with its backslashes. Any other path has them
// turned to slashes first, e.g. "C:\a\b.jpg" becomes "C:/a/b.jpg".
QString FakeModel::fileUrl(const QString &path)
{
    QString local = path;
    if (!local.startsWith(QLatin1String("\\\\")))
        local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(local).toString();
}

// "tester" owns shops 11 and 12, and "noshop" owns none. Both shops share a SUPERID but differ in
// EID. Shop 12 alone has a folder-name rule. Two orders belong to shop 11 and one to shop 12. The
// first order's shot date has no zero padding, unlike the others.
QJsonObject FakeModel::testData()
{
    QJsonObject account{
        {QStringLiteral("username"), QStringLiteral("tester")},
        {QStringLiteral("password"), QStringLiteral("secret")},
        {QStringLiteral("UID"), QStringLiteral("501")},
        {QStringLiteral("SUPERID"), QStringLiteral("9001")},
        {QStringLiteral("EID"), QStringLiteral("7001")},
        {QStringLiteral("shops"), QJsonArray{QStringLiteral("11"), QStringLiteral("12")}},
    };
    // An account the service gives no shop.
    const QJsonObject noShop{
        {QStringLiteral("username"), QStringLiteral("noshop")},
        {QStringLiteral("password"), QStringLiteral("demo123")},
        {QStringLiteral("UID"), QStringLiteral("10087")},
        {QStringLiteral("SUPERID"), QStringLiteral("8802")},
        {QStringLiteral("EID"), QStringLiteral("6603")},
        {QStringLiteral("shops"), QJsonArray()},
    };
    // The rule is kept as JSON text inside a string value, not as a parsed array.
    const QString rule = QStringLiteral(
        R"([{"name":"订单号","key":"orderpayforkey","separator":"_"},{"name":"产品名称","key":"name"}])");
    QJsonArray shops{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("11")},
                    {QStringLiteral("name"), QStringLiteral("一号店")},
                    {QStringLiteral("goodsfoldernamerule"), QString()},
                    {QStringLiteral("SUPERID"), QStringLiteral("9001")},
                    {QStringLiteral("EID"), QStringLiteral("7001")}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("12")},
                    {QStringLiteral("name"), QStringLiteral("二号店")},
                    {QStringLiteral("goodsfoldernamerule"), rule},
                    {QStringLiteral("SUPERID"), QStringLiteral("9001")},
                    {QStringLiteral("EID"), QStringLiteral("7002")}},
    };
    QJsonArray orders{
        makeOrder(QStringLiteral("11"), QStringLiteral("1"), QStringLiteral("301"), QStringLiteral("A20240507001"),
                  QStringLiteral("张伟"), QStringLiteral("李娜"), QStringLiteral("2024-5-7"), QStringLiteral("一号店")),
        makeOrder(QStringLiteral("11"), QStringLiteral("2"), QStringLiteral("302"), QStringLiteral("A20240612002"),
                  QStringLiteral("王强"), QStringLiteral("刘芳"), QStringLiteral("2024-06-12"), QStringLiteral("一号店")),
        makeOrder(QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("303"), QStringLiteral("B20240701001"),
                  QStringLiteral("陈杰"), QStringLiteral("赵敏"), QStringLiteral("2024-07-01"), QStringLiteral("二号店")),
    };
    QJsonArray persons{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("41")}, {QStringLiteral("name"), QStringLiteral("周修图")}, {QStringLiteral("shopid"), QStringLiteral("11")}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("42")}, {QStringLiteral("name"), QStringLiteral("孙修图")}, {QStringLiteral("shopid"), QStringLiteral("12")}},
    };
    return QJsonObject{
        {QStringLiteral("accounts"), QJsonArray{account, noShop}},
        {QStringLiteral("shops"), shops},
        {QStringLiteral("orders"), orders},
        {QStringLiteral("persons"), persons},
        {QStringLiteral("nextId"), 1000},
    };
}

// Linear scan where the first match wins. Values are compared through toString, which gives an
// empty string for a JSON number. So ids and shop ids must be stored as strings to be found.
int FakeModel::indexOf(const QString &key, const QString &field, const QString &value) const
{
    const QJsonArray items = list(key);
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).toObject().value(field).toString() == value)
            return i;
    }
    return -1;
}

// A miss gives an empty object, which callers test with isEmpty.
QJsonObject FakeModel::find(const QString &key, const QString &field, const QString &value) const
{
    const int index = indexOf(key, field, value);
    return index < 0 ? QJsonObject() : list(key).at(index).toObject();
}

// An out-of-range index is ignored, so passing indexOf's -1 straight through changes nothing.
void FakeModel::replaceAt(const QString &key, int index, const QJsonObject &item)
{
    QJsonArray items = list(key);
    if (index < 0 || index >= items.size())
        return;
    items.replace(index, item);
    setList(key, items);
}

void FakeModel::append(const QString &key, const QJsonObject &item)
{
    QJsonArray items = list(key);
    items.append(item);
    setList(key, items);
}

// Same bounds rule as replaceAt. Items after the removed one move down by one, so indexes taken
// earlier go stale.
void FakeModel::removeAt(const QString &key, int index)
{
    QJsonArray items = list(key);
    if (index < 0 || index >= items.size())
        return;
    items.removeAt(index);
    setList(key, items);
}

// Follows the account's "shops" id list in its order. Ids that resolve to no shop are dropped, so
// an account may list more shops than it gets.
QJsonArray FakeModel::shopsOf(const QJsonObject &account) const
{
    QJsonArray result;
    for (const QJsonValue &id : account.value(QStringLiteral("shops")).toArray()) {
        const QJsonObject s = shop(id.toString());
        if (!s.isEmpty())
            result.append(s);
    }
    return result;
}

QJsonArray FakeModel::ordersOf(const QString &shopId) const
{
    QJsonArray result;
    for (const QJsonValue &value : list(QStringLiteral("orders"))) {
        if (value.toObject().value(QStringLiteral("shopid")).toString() == shopId)
            result.append(value);
    }
    return result;
}

// Returns the current counter and stores the next one. On a fresh model the first call gives
// "1000" and the second "1001".
QString FakeModel::newId()
{
    const int id = m_data.value(QStringLiteral("nextId")).toInt(1000);
    m_data.insert(QStringLiteral("nextId"), id + 1);
    return QString::number(id);
}

// Non-array values overwrite. An array is appended to the array under the same key; if that key is
// not an array, it is replaced by the new items. Nothing is de-duplicated, and for equal ids
// indexOf finds the older item.
void FakeModel::merge(const QJsonObject &data)
{
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (!it.value().isArray()) {
            m_data.insert(it.key(), it.value());
            continue;
        }
        QJsonArray items = m_data.value(it.key()).toArray();
        for (const QJsonValue &item : it.value().toArray())
            items.append(item);
        m_data.insert(it.key(), items);
    }
}

// Copies the template count times without adding them to the model. With count 2, prefix "T" and
// firstId 500, the ids and photo ids are "500" and "501", the numbers "T500" and "T501", and the
// names are numbered 0 and 1.
QJsonArray FakeModel::manyOrders(const QJsonObject &order, int count, const QString &prefix, int firstId)
{
    QJsonArray orders;
    for (int i = 0; i < count; ++i) {
        QJsonObject copy = order;
        const QString id = QString::number(firstId + i);
        copy.insert(QStringLiteral("id"), id);
        copy.insert(QStringLiteral("order_photo_id"), id);
        copy.insert(QStringLiteral("orderpayforkey"), prefix + id);
        copy.insert(QStringLiteral("mname"), QStringLiteral("客户%1").arg(i));
        orders.append(copy);
    }
    return orders;
}
