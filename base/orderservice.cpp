/*
 * Provides the plumbing of the order service's requests. action maps each Action to the query part
 * BaseReq::post takes, and send runs one post on a fresh BaseReq that is a child of the owner.
 * check reads a reply's code and refusal text, and the body builders lay out the form fields of
 * each action. Most builders add their own fields and then the branch tail from addBranch.
 * savedBatchBody, the originals bodies and the two delete bodies lay out the branch differently.
 * The functions keep no state and return new values.
 */
#include "base/orderservice.h"

#include <QJsonValue>
#include <QObject>

#include "base/basereq.h"
#include "base/formfield.h"
#include "base/servicetext.h"

namespace OrderService {

namespace {

// The tail of most bodies. The service reads the branch's EID as the
// person id as well.
FormBody &addBranch(FormBody &body, const Branch &branch)
{
    // The four fields are appended in this order after whatever the body already holds. The same
    // body is returned, so a builder can return the result directly.
    return body.add(QStringLiteral("shopid"), branch.shopId)
        .add(QStringLiteral("eid"), branch.eid)
        .add(QStringLiteral("superid"), branch.superId)
        .add(QStringLiteral("personid"), branch.eid);
}

QString searchTypeText(SearchBy by)
{
    // Keyword has no case of its own. It breaks out and shares the trailing "1" with any value
    // outside the enum.
    switch (by) {
    case SearchBy::ShotDate:
        return QStringLiteral("4");
    case SearchBy::SelectDate:
        return QStringLiteral("5");
    case SearchBy::ClosingDate:
        return QStringLiteral("6");
    case SearchBy::Keyword:
        break;
    }
    return QStringLiteral("1");
}

} // namespace

QString noShopText()
{
    return QStringLiteral("该账号没有可用的分店，无法查询订单。请联系管理员为账号分配分店后重新登录。");
}

QString noShopBoxText()
{
    // The windows call a shop a branch ("分店选择:"), and so does the box.
    return QStringLiteral("没有可用的分店");
}

QString action(Action action)
{
    // The value after the switch is reached only by a value outside the enum.
    switch (action) {
    case Action::Login:
        return QStringLiteral("&m=public&a=dologin");
    case Action::SwitchShop:
        return QStringLiteral("&m=public&a=switch_shop");
    case Action::SaveNamingRule:
        return QStringLiteral("&m=public&a=save_goodsfoldernamerule");
    case Action::Persons:
        return QStringLiteral("&m=order&a=get_persons");
    case Action::OrderList:
        return QStringLiteral("&m=order&a=order_list");
    case Action::RawOrderList:
        return QStringLiteral("&m=order&a=order_list_type_1");
    case Action::OrderPhotos:
        return QStringLiteral("&m=order&a=getorderphotoimg");
    case Action::SavePhoto:
        return QStringLiteral("&m=order&a=savepicpath");
    case Action::SaveVideo:
        return QStringLiteral("&m=order&a=savepicpathmv");
    case Action::SaveBatch:
        return QStringLiteral("&m=order&a=savepicpath_batch");
    case Action::SaveOrderFolder:
        return QStringLiteral("&m=order&a=saveorderphotopath");
    case Action::LogImport:
        return QStringLiteral("&m=order&a=logreadpic");
    case Action::DeletePhotos:
        return QStringLiteral("&m=order&a=delimages");
    case Action::DeleteVideos:
        return QStringLiteral("&m=order&a=delmv");
    case Action::Originals:
        return QStringLiteral("&m=order&a=getorder_pics");
    case Action::DeleteOriginals:
        return QStringLiteral("&m=order&a=delete_pics");
    case Action::OrderDetail:
        return QStringLiteral("&m=order&a=orderphotodetail");
    case Action::DownloadDone:
        return QStringLiteral("&m=order&a=download_success");
    case Action::DeleteAnnounce:
        return QStringLiteral("&m=order&a=delete_pic_before");
    case Action::DeleteConfirm:
        return QStringLiteral("&m=order&a=delete_pic_after");
    case Action::Barcode:
        return QStringLiteral("&m=order&a=getbarcodegen");
    }
    return QString();
}

void send(QObject *owner, Action action, const QByteArray &body, Callback callback)
{
    // The request is created with owner as its parent. deleteLater only queues the deletion, so
    // request stays valid while callback runs and is freed once control returns to the event loop.
    auto *request = new BaseReq(owner);
    request->post(OrderService::action(action), body,
                  [request, callback = std::move(callback)](bool ok, const QJsonDocument &reply) {
                      request->deleteLater();
                      callback(ok, reply);
                  });
}

void send(QObject *owner, Action action, const QByteArray &body, OutcomeCallback callback)
{
    // This has the same life cycle as the bool overload; only the callback differs. That
    // difference lets OrderSearch tell a failed line from an unreadable reply.
    auto *request = new BaseReq(owner);
    request->post(OrderService::action(action), body,
                  [request, callback = std::move(callback)](BaseReq::Outcome outcome, const QJsonDocument &reply) {
                      request->deleteLater();
                      callback(outcome, reply);
                  });
}

Answer check(const QJsonObject &reply, TextField field)
{
    Answer answer;
    const QJsonValue code = reply.value(QStringLiteral("code"));
    // codeIsText and ok are read independently. "code":"0" sets codeIsText and leaves ok false.
    // The number 1 leaves both false, because toString() of a value that is not a string is empty.
    answer.codeIsText = code.isString();
    answer.ok = code.toString() == QLatin1String("1");
    const QString message = reply.value(QStringLiteral("message")).toString();
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    switch (field) {
    case TextField::Message:
        answer.message = message;
        break;
    case TextField::Msg:
        answer.message = msg;
        break;
    case TextField::MessageOrMsg:
        // MessageOrMsg prefers "message". With "message" empty and "msg" set to "busy", the
        // answer's text is "busy".
        answer.message = message.isEmpty() ? msg : message;
        break;
    }
    // Every window shows this text (a box, a toast, a list of failures):
    // only as much of it as one can lay out.
    answer.message = ServiceText::message(answer.message);
    return answer;
}

Answer check(const QJsonDocument &reply, TextField field)
{
    // A document holding an array, or nothing, yields an empty object here, so ok and codeIsText
    // both stay false.
    return check(reply.object(), field);
}

Branch switchedBranch(const QString &shopId, const QJsonObject &reply)
{
    // shopId is the one the switch was sent for, not read from the reply. EID and SUPERID are read
    // under upper-case keys through ServiceText::idText.
    return Branch{shopId,
                  ServiceText::idText(reply.value(QStringLiteral("EID"))),
                  ServiceText::idText(reply.value(QStringLiteral("SUPERID")))};
}

QByteArray loginBody(const QString &username, const QString &password)
{
    return FormBody().add(QStringLiteral("username"), username).add(QStringLiteral("password"), password);
}

QByteArray switchShopBody(const QString &shopId)
{
    // The switch body carries only the shop id, none of the branch tail.
    return FormBody().add(QStringLiteral("shopid"), shopId);
}

QByteArray personsBody(const Branch &branch)
{
    FormBody body;
    return addBranch(body, branch);
}

OrderQuery barQuery(int typeIndex, const QString &keyword, const QDate &shotDate, const QDate &selectDate)
{
    OrderQuery query;
    // Index 1 sends the shooting date as yyyy-MM-dd text with searchtype 4, and index 2 sends the
    // selection date with searchtype 5. Index 0, and any index other than 1 and 2, sends the typed
    // keyword with searchtype 1.
    switch (typeIndex) {
    case 1:
        query.keyword = shotDate.toString(QStringLiteral("yyyy-MM-dd"));
        query.searchBy = SearchBy::ShotDate;
        break;
    case 2:
        query.keyword = selectDate.toString(QStringLiteral("yyyy-MM-dd"));
        query.searchBy = SearchBy::SelectDate;
        break;
    default:
        query.keyword = keyword;
        query.searchBy = SearchBy::Keyword;
        break;
    }
    // role7id is cleared explicitly so that orderListBody leaves the field out. ratio keeps its
    // default of true.
    query.role7id = std::nullopt;
    return query;
}

QByteArray orderListBody(const OrderQuery &query, const Branch &branch)
{
    FormBody body;
    // The keyword is always sent, even when empty.
    body.add(QStringLiteral("keyword"), query.keyword);
    // Example: {keyword "abc", Keyword, role7id unset, ratio true} gives keyword=abc, searchtype=1
    // and ratio=90, followed by shopid, eid, superid and personid.
    if (query.searchBy)
        body.add(QStringLiteral("searchtype"), searchTypeText(*query.searchBy));
    // An engaged but empty role7id is still sent as a field. Only an unset one is left out.
    if (query.role7id)
        body.add(QStringLiteral("role7id"), *query.role7id);
    // The flag decides only whether the field is sent; its value is fixed.
    if (query.ratio)
        body.add(QStringLiteral("ratio"), QStringLiteral("90"));
    return addBranch(body, branch);
}

QByteArray orderPhotosBody(const QString &orderPhotoId, const Branch &branch)
{
    FormBody body;
    // Unlike the list body, this body always sends ratio.
    body.add(QStringLiteral("order_photo_id"), orderPhotoId).add(QStringLiteral("ratio"), QStringLiteral("90"));
    return addBranch(body, branch);
}

QByteArray savedFileBody(const SavedFile &file, const Branch &branch)
{
    FormBody body;
    // The optional fields ratio, type and photonames appear only when set, in this order around
    // path, followed by the branch tail.
    body.add(QStringLiteral("order_photo_id"), file.orderPhotoId)
        .add(QStringLiteral("person_id"), file.personId)
        .add(QStringLiteral("size"), file.size);
    if (file.ratio)
        body.add(QStringLiteral("ratio"), *file.ratio);
    body.add(QStringLiteral("path"), file.path);
    if (file.type)
        body.add(QStringLiteral("type"), *file.type);
    if (file.photoNames)
        body.add(QStringLiteral("photonames"), *file.photoNames);
    return addBranch(body, branch);
}

QByteArray orderFolderBody(const QString &orderPhotoId, const QString &personId, const QString &path,
                           const Branch &branch)
{
    FormBody body;
    body.add(QStringLiteral("order_photo_id"), orderPhotoId)
        .add(QStringLiteral("person_id"), personId)
        .add(QStringLiteral("path"), path);
    return addBranch(body, branch);
}

QByteArray importLogBody(const QString &orderPhotoId, int count, const QString &folder, const QString &names,
                         const QString &type, const Branch &branch)
{
    FormBody body;
    // count goes through the same qint64 form that SavedFile::size uses.
    body.add(QStringLiteral("order_photo_id"), orderPhotoId)
        .add(QStringLiteral("picnumber"), qint64(count))
        .add(QStringLiteral("orderpicpath"), folder)
        .add(QStringLiteral("photonames"), names)
        .add(QStringLiteral("type"), type);
    return addBranch(body, branch);
}

QByteArray deleteImportedBody(const QString &orderPhotoId, const QStringList &ids, const Branch &branch)
{
    FormBody body;
    // ids {"3","7"} become "3,7".
    body.add(QStringLiteral("order_photo_id"), orderPhotoId).add(QStringLiteral("ids"), ids.join(QLatin1Char(',')));
    return addBranch(body, branch);
}

QByteArray savedBatchBody(const QString &orderPhotoId, const QString &orderId, const QString &imageNames,
                          const std::optional<QString> &rawNames, const QString &localPath, const Branch &branch)
{
    FormBody body;
    // This body does not use addBranch. It starts with shopid and sends the EID three times, as
    // eid, personid and person_id.
    body.add(QStringLiteral("shopid"), branch.shopId).add(QStringLiteral("imgnames"), imageNames);
    // With rawNames set, the body gets rawimgnames and type 1. Without them it gets type 5 and no
    // rawimgnames field.
    if (rawNames)
        body.add(QStringLiteral("rawimgnames"), *rawNames).add(QStringLiteral("type"), QStringLiteral("1"));
    else
        body.add(QStringLiteral("type"), QStringLiteral("5"));
    body.add(QStringLiteral("order_photo_id"), orderPhotoId)
        .add(QStringLiteral("eid"), branch.eid)
        .add(QStringLiteral("superid"), branch.superId)
        .add(QStringLiteral("personid"), branch.eid)
        .add(QStringLiteral("person_id"), branch.eid)
        .add(QStringLiteral("orderid"), orderId)
        .add(QStringLiteral("localpath"), localPath);
    return body;
}

QByteArray originalsBody(const QString &shopId, const QString &orderPhotoId, const QString &stamp)
{
    // The originals bodies carry the bare shop id and the stamp, with none of the branch's EID or
    // SUPERID.
    return FormBody()
        .add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("order_photo_id"), orderPhotoId)
        .add(QStringLiteral("timestamp"), stamp);
}

QByteArray deleteOriginalsBody(const QString &shopId, const QString &orderPhotoId, const QStringList &ids,
                               const QString &stamp)
{
    // ids are comma-joined in the same way as in deleteImportedBody.
    return FormBody()
        .add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("order_photo_id"), orderPhotoId)
        .add(QStringLiteral("ids"), ids.join(QLatin1Char(',')))
        .add(QStringLiteral("timestamp"), stamp);
}

QByteArray orderDetailBody(const QString &orderPhotoId, const Branch &branch)
{
    FormBody body;
    body.add(QStringLiteral("order_photo_id"), orderPhotoId);
    return addBranch(body, branch);
}

QByteArray downloadDoneBody(const QString &photoId, const Branch &branch)
{
    FormBody body;
    // The id goes under "id", not under "order_photo_id".
    body.add(QStringLiteral("id"), photoId);
    return addBranch(body, branch);
}

QByteArray namingRuleBody(const QString &ruleText, const Branch &branch)
{
    FormBody body;
    body.add(QStringLiteral("goodsfoldernamerule"), ruleText);
    return addBranch(body, branch);
}

QByteArray deleteAnnounceBody(const Branch &branch, const QString &orderPhotoId, const QByteArray &picsJson)
{
    FormBody body;
    // Here the branch fields come first and the order fields follow. pics carries picsJson decoded
    // as UTF-8 text.
    addBranch(body, branch);
    body.add(QStringLiteral("order_photo_id"), orderPhotoId).add(QStringLiteral("pics"), QString::fromUtf8(picsJson));
    return body;
}

QByteArray deleteConfirmBody(const Branch &branch, const QString &orderPhotoId, const QString &path,
                             const QString &name)
{
    FormBody body;
    addBranch(body, branch);
    // Only path and name go through addPercentEncoded; the order id goes through plain add.
    body.add(QStringLiteral("order_photo_id"), orderPhotoId)
        .addPercentEncoded(QStringLiteral("picpath"), path)
        .addPercentEncoded(QStringLiteral("picname"), name);
    return body;
}

} // namespace OrderService
