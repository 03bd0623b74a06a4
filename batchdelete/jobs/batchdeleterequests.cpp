#include "batchdelete/jobs/batchdeleterequests.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/confined.h"
#include "base/pathutil.h"
#include "base/safename.h"

namespace BatchDeleteRequests {

OrderService::OrderQuery orderQuery(int searchType, const QString &keyword, const QDate &date, const QString &role7id)
{
    OrderService::OrderQuery query;
    if (searchType == 0) {
        query.keyword = keyword;
        query.searchBy = OrderService::SearchBy::Keyword;
    } else {
        query.keyword = date.toString(QStringLiteral("yyyy-MM-dd"));
        query.searchBy = OrderService::SearchBy::ClosingDate;
    }
    query.role7id = role7id;
    return query;
}

QByteArray orderListBody(int searchType, const QString &keyword, const QDate &date, const QString &role7id,
                         const Branch &branch)
{
    return OrderService::orderListBody(orderQuery(searchType, keyword, date, role7id), branch);
}

QByteArray picsJson(const QList<BatchDeleteFileInfo> &files)
{
    QJsonArray pics;
    for (const BatchDeleteFileInfo &file : files)
        pics.append(QJsonObject{{QStringLiteral("picname"), file.fileName},
                                {QStringLiteral("picpath"), file.filePath},
                                {QStringLiteral("picshortpath"), file.dirName}});
    return QJsonDocument(pics).toJson(QJsonDocument::Compact);
}

QByteArray deleteBeforeBody(const Branch &branch, const QString &orderPhotoId, const QList<BatchDeleteFileInfo> &files)
{
    return OrderService::deleteAnnounceBody(branch, orderPhotoId, picsJson(files));
}

QString refusedListText(const OrderService::Answer &answer)
{
    const QString refused = QStringLiteral("服务器未接受文件清单");
    return answer.message.isEmpty() ? refused : refused + QStringLiteral("：") + answer.message;
}

QByteArray deleteAfterBody(const Branch &branch, const QString &orderPhotoId, const BatchDeleteFileInfo &file)
{
    return OrderService::deleteConfirmBody(branch, orderPhotoId, file.filePath, file.fileName);
}

} // namespace BatchDeleteRequests

namespace {

// Each folder as the file system resolves it (links, "..", a share's case),
// looked at once however often it is compared: on a slow share every look
// costs, and a search holds hundreds of orders.
class Resolved
{
public:
    const QString &operator()(const QString &path)
    {
        auto it = m_forms.constFind(path);
        if (it == m_forms.constEnd())
            it = m_forms.insert(path, PathUtil::cleanAbsolute(path));
        return *it;
    }

private:
    QHash<QString, QString> m_forms;
};

// Whether path lies inside folder (or is it): by the names where they say
// so, else by the resolved forms.
bool holds(const QString &folder, const QString &path, Resolved &resolved)
{
    return PathUtil::isInsideByName(path, folder) || PathUtil::isInsideResolved(resolved(path), resolved(folder));
}

QString ownRefusal(const QString &netpath, const QString &commonRoot, Resolved &resolved)
{
    // The service gave the order no folder: not a folder with no files.
    if (netpath.trimmed().isEmpty())
        return QStringLiteral("订单没有设置导片路径，请在后台设置订单的导片路径");
    if (PathUtil::hasDotComponent(netpath))
        return QStringLiteral("订单目录含有非法的目录名: %1").arg(netpath);

    if (PathUtil::isRootFolder(netpath)) {
        return PathUtil::isUnc(netpath) ? QStringLiteral("订单目录是共享的根目录: %1").arg(netpath)
                                         : QStringLiteral("订单目录是磁盘的根目录: %1").arg(netpath);
    }
    // Windows reads "A2." as "A2", another order's folder, and "CON" as a
    // device: the run would empty what the service did not name.
    if (const SafeName::PathFault fault = SafeName::pathFault(netpath))
        return QStringLiteral("订单目录含有非法的目录名: %1（%2）").arg(netpath, SafeName::faultText(fault));
    if (!PathUtil::isUnc(netpath) && !PathUtil::isAbsolute(netpath))
        return QStringLiteral("订单目录不是绝对路径: %1").arg(netpath);
    // Spelled as the root or leading to it through links or "..".
    if (QDir(resolved(netpath)).isRoot())
        return QStringLiteral("订单目录是磁盘的根目录: %1").arg(netpath);
    if (!commonRoot.trimmed().isEmpty() && holds(netpath, commonRoot, resolved))
        return QStringLiteral("订单目录是分店的公共目录: %1").arg(netpath);
    // The account's home and the program's own folder, or a folder holding
    // either, are never an order's folder.
    for (const QString &own : {QDir::homePath(), QCoreApplication::applicationDirPath()}) {
        if (!own.isEmpty() && holds(netpath, own, resolved))
            return QStringLiteral("订单目录是用户或程序的目录: %1").arg(netpath);
    }
    return Confined::orderFolderRefusal(PathUtil::toFs(netpath));
}

QString searchRefusal(const BatchDeleteOrderInfo &order, const QList<BatchDeleteOrderInfo> &searched,
                      Resolved &resolved)
{
    const QString refusal = ownRefusal(order.netpath, order.publicNetpath, resolved);
    if (!refusal.isEmpty())
        return refusal;
    for (const BatchDeleteOrderInfo &other : searched) {
        // The same order listed twice is still one order.
        if (other.order_photo_id == order.order_photo_id || other.netpath.trimmed().isEmpty())
            continue;
        if (!holds(order.netpath, other.netpath, resolved))
            continue;
        if (holds(other.netpath, order.netpath, resolved))
            return QStringLiteral("订单目录也是订单 %1 的目录，不是一个订单的文件: %2").arg(other.label(), order.netpath);
        return QStringLiteral("订单目录包含订单 %1 的目录，不是一个订单的文件: %2").arg(other.label(), order.netpath);
    }
    return QString();
}

} // namespace

QString orderFolderRefusal(const QString &netpath, const QString &commonRoot)
{
    Resolved resolved;
    return ownRefusal(netpath, commonRoot, resolved);
}

QString orderFolderRefusal(const BatchDeleteOrderInfo &order, const QList<BatchDeleteOrderInfo> &searched)
{
    Resolved resolved;
    return searchRefusal(order, searched, resolved);
}

QStringList orderFolderRefusals(const QList<BatchDeleteOrderInfo> &orders, const QList<BatchDeleteOrderInfo> &searched,
                                QList<int> *outside)
{
    Resolved resolved;
    QStringList refusals;
    for (int i = 0; i < orders.size(); ++i) {
        const BatchDeleteOrderInfo &order = orders.at(i);
        refusals << searchRefusal(order, searched, resolved);
        if (!outside || !refusals.last().isEmpty() || order.publicNetpath.trimmed().isEmpty())
            continue;
        // Inside by the resolved forms already known, else by identity.
        if (!PathUtil::isInsideResolved(resolved(order.netpath), resolved(order.publicNetpath))
            && liesOutsideCommonRoot(order))
            *outside << i;
    }
    return refusals;
}

bool liesOutsideCommonRoot(const BatchDeleteOrderInfo &order)
{
    if (order.publicNetpath.trimmed().isEmpty())
        return false;
    return !PathUtil::liesInside(order.netpath, order.publicNetpath);
}
