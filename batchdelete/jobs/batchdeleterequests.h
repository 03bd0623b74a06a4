#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include "base/orderservice.h"
#include "batchdelete/jobs/batchdeleterecords.h"

// The batch-delete window's records as the bodies of its service requests
// (OrderService builds them). Every value goes through the program's form
// encoder, so a name with "&", "+" or "%" reaches the service as it is on
// disk.
namespace BatchDeleteRequests {

// The branch values every order request carries; a run keeps its own copy.
using Branch = OrderService::Branch;

// searchType 0 searches by keyword, 1 by closing date.
OrderService::OrderQuery orderQuery(int searchType, const QString &keyword, const QDate &date, const QString &role7id);
QByteArray orderListBody(int searchType, const QString &keyword, const QDate &date, const QString &role7id,
                         const Branch &branch);
// The whole file list of an order, announced before anything is deleted.
QByteArray deleteBeforeBody(const Branch &branch, const QString &orderPhotoId, const QList<BatchDeleteFileInfo> &files);
// What a run stopped by a refused file list says. The service's own text
// alone can read "提交成功" while nothing was deleted, so it only follows
// the refusal (already cut to what a box shows).
QString refusedListText(const OrderService::Answer &answer);
// One deleted file, confirmed.
QByteArray deleteAfterBody(const Branch &branch, const QString &orderPhotoId, const BatchDeleteFileInfo &file);
// The "pics" value: a compact JSON array of {"picname", "picpath", "picshortpath"}.
QByteArray picsJson(const QList<BatchDeleteFileInfo> &files);

} // namespace BatchDeleteRequests

// Why an order's folder must not be emptied as a whole, or an empty text
// when it may: an empty or relative path, a drive, file-system or share root,
// the branch's common root, the account's home or the program's folder (or a
// folder holding one of them), a folder that is itself a link or lies below
// one (Confined::orderFolderRefusal). These look at the disk (links, the
// folder's place): never on a window's thread.
QString orderFolderRefusal(const QString &netpath, const QString &commonRoot);

// The same for an order of a search, which also refuses a folder that holds
// the folder of another order of the search, or is that folder: a root the
// orders' folders share is not one order's files, whether or not the
// service names it as the branch's common root.
QString orderFolderRefusal(const BatchDeleteOrderInfo &order, const QList<BatchDeleteOrderInfo> &searched);

// The same for every order of a batch, in its order, against one search.
// Where the names already say one folder holds another, nothing is looked
// up; the rest is compared by the folders as the disk resolves them, each
// resolved once for the whole batch, however many orders the search holds.
// With outside, also the indexes of the orders not refused whose folder
// lies outside the branch's common root (liesOutsideCommonRoot).
QStringList orderFolderRefusals(const QList<BatchDeleteOrderInfo> &orders, const QList<BatchDeleteOrderInfo> &searched,
                                QList<int> *outside = nullptr);

// Whether the order's folder lies outside the branch's common root, with
// links, ".." and the case of a case-insensitive volume resolved. The
// service may set an order's folder elsewhere, so such a folder is not
// refused, but nothing in it is deleted before the user has said so. False
// when the service names no common root. Looks at the disk: never on a
// window's thread.
bool liesOutsideCommonRoot(const BatchDeleteOrderInfo &order);
