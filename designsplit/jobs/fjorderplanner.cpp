/*
 * Turns the service's detail of one order into copy jobs and queued downloads, in two steps.
 * prepareFolder reads the detail, makes the order folder under the split directory, and reads the
 * unfinished note if that folder already existed. Depending on the mode, it also makes the
 * delivery subfolders and lists the share's raw files. plan reads the same reply again, loads
 * FJDataOperate with the order, resets the thread pool and hands the mode's work to one of the
 * plan* helpers, which start FJDataThread jobs and append URLs to data's download lists. A skipped
 * plan on a folder this planner made is marked for removal. The convenience overload runs both
 * steps and removes that folder at once.
 */
#include "designsplit/jobs/fjorderplanner.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include "base/confined.h"
#include "base/formfield.h"
#include "base/globals.h"
#include "base/handover.h"
#include "base/k.h"
#include "base/orderservice.h"
#include "base/pathutil.h"
#include "base/safename.h"
#include "designsplit/jobs/fjdataoperate.h"
#include "designsplit/jobs/fjdatathread.h"
#include "designsplit/jobs/fjlog.h"
#include "designsplit/jobs/fjunfinished.h"

namespace {

// A missing key or a non-string value gives an empty string, which the checks on share and courier
// text treat as absent.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// A missing or non-array value gives an empty array, so the loops over it simply run zero times.
QJsonArray array(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toArray();
}

// A folder of the order's, made inside the order folder and never through
// a link; one that cannot be made shows in the failures of the jobs that
// write into it.
void makeFolder(const QString &path, const QString &orderRoot)
{
    QString error;
    // Only logged: the caller goes on planning and starting jobs that target this folder.
    if (!Confined::makePath(PathUtil::toFs(path), PathUtil::toFs(orderRoot), &error))
        qCWarning(lcDesignSplit) << "文件夹创建失败:" << path << error;
}

// Every job writes only inside the order folder, and passes the batch's
// gate.
FJDataThread *confined(FJDataThread *job, const FJDataOperate &data)
{
    // Both are set here, before startJob hands the job to the pool.
    job->orderRoot = data.orderRoot;
    job->m_gate = data.gate;
    return job;
}

void queueDownload(FJDataOperate &data, const QString &url, QJsonObject item, const QString &type)
{
    // The item arrives by value, so the tag is added to this copy only, not to the detail's array.
    item.insert(QStringLiteral("image_type"), type);
    data.downImgUrls.append(url);
    data.downImgInfos.insert(url, item);
}

void startJob(QThreadPool *pool, FJDataThread *job)
{
    HandOver::start(pool, job);
}

// "a.JPG" -> "a.jpg": how a finished photo and its retouched version are
// matched.
QString matchKey(const QString &name)
{
    const QFileInfo info(name);
    // baseName stops at the first dot and only the suffix is lowered: "a.b.JPG" gives "a.jpg",
    // while "A.jpg" stays distinct from "a.jpg".
    return info.baseName() + QLatin1Char('.') + info.suffix().toLower();
}

// Takes back an order folder that this plan made and that nothing went
// into: only empty folders go (rmdir refuses any other), links are not
// followed, and a folder that was there before the plan is left alone.
void removeEmptyTree(const QString &rootFs)
{
    QStringList folders;
    // Hidden folders are listed too, so they are removed when empty; files are not listed, since
    // only folders are removed.
    QDirIterator it(rootFs, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // A link to a folder is not collected, and the iterator, lacking FollowSymlinks, does not
        // descend into it, so rmdir never works through a link.
        if (!it.fileInfo().isSymLink())
            folders.append(it.filePath());
    }
    // Deepest first.
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    QDir dir;
    // rmdir fails on a folder that still holds anything and the failure is ignored, so a filled
    // folder and all its ancestors stay.
    for (const QString &folder : qAsConst(folders))
        dir.rmdir(folder);
    // The root goes last, and only if everything under it went.
    dir.rmdir(rootFs);
}

// The raw files ticked in the order's lists, downloaded ones first.
QList<ThumbnailPhoto> pickedRaws(const FJPlanInput &input)
{
    QList<ThumbnailPhoto> picked;
    for (const ThumbnailPhoto &photo : input.order.downloadedImages) {
        if (photo.selected)
            picked.append(photo);
    }
    for (const ThumbnailPhoto &photo : input.order.undownloadedImages) {
        if (photo.selected)
            picked.append(photo);
    }
    return picked;
}

// What both halves of a plan read from the service's detail.
struct Detail
{
    // The reply is a success: the rest holds.
    bool usable = false;
    // Why not, for the box.
    QString failure;
    QJsonObject obj;
    QJsonObject order;
    QString label;
    // The order's share folder in local form; empty when it names none.
    QString share;
    QString orderRoot;
};

Detail readDetail(bool ok, const QJsonDocument &reply, const FJPlanInput &input)
{
    Detail detail;
    const QString number = input.order.orderpayforkey;
    if (!ok) {
        detail.failure = number + QStringLiteral("订单详情获取失败");
        return detail;
    }
    // reply.object() is empty when the document holds no object; OrderService::check is left to
    // judge that.
    detail.obj = reply.object();
    const OrderService::Answer answer = OrderService::check(detail.obj, OrderService::TextField::MessageOrMsg);
    // Removed whatever the verdict, so the detail later kept in data.orderDetail carries no code
    // field.
    detail.obj.remove(QStringLiteral("code"));
    if (!answer.ok) {
        detail.failure = number + answer.message;
        return detail;
    }
    // From here on the reply is usable, though order, label and share may still be empty when the
    // reply lacks their keys.
    detail.usable = true;
    detail.order = detail.obj.value(QStringLiteral("order")).toObject();
    // orderpayforkey "A100" and servicetimes "2" give "A100-2", the prefix of every skip or
    // warning line of this order.
    detail.label = text(detail.order, "orderpayforkey") + QLatin1Char('-') + text(detail.order, "servicetimes");
    detail.share = K::instance()->toLocalPath(text(detail.order, "netpath"));
    // Ends in '/', so subfolder names are appended directly, as in root + "原片/".
    detail.orderRoot = input.splitDirectory + QLatin1Char('/') + FJOrderPlanner::orderFolderName(detail.order) + QLatin1Char('/');
    return detail;
}

FJPlan skipped(const QString &line)
{
    FJPlan plan;
    plan.outcome = FJPlan::Outcome::Skipped;
    plan.message = line;
    return plan;
}

void planDelivery(const QJsonObject &obj, const FJPlanInput &input, const FJOrderFolder &folder, const QString &label,
                  FJDataOperate &data, QThreadPool *pool, QObject *owner, FJPlan *plan)
{
    // Each ticked folder is handled on its own: copies start at once as pool jobs, and downloads
    // are only queued in data.
    const QString root = plan->orderRoot;
    // Ticking rejects also queues the full simple-retouch set from images_all, not only the
    // rejects.
    if (input.simpleRetouch || input.simpleRetouchRejects) {
        for (const QJsonValue &value : array(obj, "images_all")) {
            const QJsonObject item = value.toObject();
            queueDownload(data, text(item, "url"), item, QStringLiteral("简修"));
        }
    }
    if (input.raw) {
        // Asked for and not there: said, not passed over in silence.
        if (!folder.shareRawsFound)
            plan->warning = label + QStringLiteral(" 连接不上共享目录;");
        // When the share folder was not found, shareRaws is empty and this loop does nothing; only
        // the warning records it.
        for (const FJOrderFolder::ShareFile &file : folder.shareRaws) {
            startJob(pool, confined(new FJDataThread(QStringLiteral("下载照片交付-拷贝原始档"), QStringLiteral("原始档"),
                                                     file.path, file.name, root + QStringLiteral("原始档/") + file.name,
                                                     owner),
                                    data));
            ++plan->copyPicTotal;
        }
    }
    if (input.original) {
        for (const QJsonValue &value : array(obj, "images_yuanpian")) {
            const QJsonObject item = value.toObject();
            const QString name = text(item, "img_name");
            startJob(pool, confined(new FJDataThread(QStringLiteral("下载照片交付-拷贝原片"), QStringLiteral("原片"),
                                                     text(item, "localpath"), name,
                                                     root + QStringLiteral("原片/") + name, owner),
                                    data));
            ++plan->copyPicTotal;
        }
    }
    if (input.simpleRetouchRejects) {
        for (const QJsonValue &value : array(obj, "images_taipian")) {
            const QJsonObject item = value.toObject();
            queueDownload(data, text(item, "url_all"), item, QStringLiteral("汰片"));
        }
    }
    if (input.fineRetouch) {
        for (const QJsonValue &value : array(obj, "images_jingxiu")) {
            const QJsonObject item = value.toObject();
            queueDownload(data, text(item, "url"), item, QStringLiteral("精修"));
        }
    }
    // plan() cleared data's lists before calling here, so this size counts only this order's
    // downloads; total is copies plus downloads.
    plan->downImgTotal = data.downImgUrls.size();
    plan->total = plan->downImgTotal + plan->copyPicTotal;
}

void planRawDownload(const FJPlanInput &input, const FJOrderFolder &folder, const QString &label,
                     const FJDataOperate &data, QThreadPool *pool, QObject *owner, FJPlan *plan)
{
    if (!folder.shareRawsFound) {
        *plan = skipped(label + QStringLiteral(" 连接不上共享目录;"));
        return;
    }
    // This is the same selection prepareFolder checked before making the raw folder, so for the
    // same input the folder exists exactly when jobs start here.
    const QList<ThumbnailPhoto> picked = pickedRaws(input);
    if (picked.isEmpty()) {
        *plan = skipped(label + QStringLiteral(" 没有选择原始档;"));
        return;
    }
    const QString root = plan->orderRoot;
    for (const ThumbnailPhoto &photo : qAsConst(picked)) {
        // The second argument is the file's last suffix, for example "IMG_1.CR2" gives "CR2".
        auto *job = confined(new FJDataThread(QStringLiteral("下载原始档"), QFileInfo(photo.name).suffix(),
                                              photo.filePath, photo.name, root + QStringLiteral("原始档"), owner),
                             data);
        job->photoId = photo.id;
        startJob(pool, job);
    }
    // Nothing is queued for download in this mode, so total and copyPicTotal are equal.
    plan->total = picked.size();
    plan->copyPicTotal = picked.size();
}

void planSelection(const QJsonObject &obj, const QString &share, FJDataOperate &data, QThreadPool *pool,
                   QObject *owner, FJPlan *plan)
{
    const QString other = plan->orderRoot + QStringLiteral("其他/");
    // The share is handed to data before any of the copy calls below.
    data.setAllDir(share);
    const QJsonArray all = array(obj, "images_all");
    data.copyFinishedOnly(all, other, pool, owner);
    QSet<QString> names;
    for (const QJsonValue &value : all)
        names.insert(QFileInfo(text(value.toObject(), "img_name")).completeBaseName());
    const QJsonArray base = array(obj, "images_rudi");
    data.copyBasePhotos(base, other, pool, owner);
    data.collectCropImages(array(obj, "orderpicdescr"));
    data.normaliseOrders(array(obj, "servicetime"));

    int raws = 0;
    const QJsonObject shop = obj.value(QStringLiteral("shop_message")).toObject();
    // Only the exact value "1" copies the finished photos' raw originals; any other value,
    // including a missing one, skips them.
    if (text(shop, "isbdyxzysd") == QLatin1String("1")) {
        const QJsonObject ysd = obj.value(QStringLiteral("ysdimgs")).toObject();
        // No de-duplication across the two lists: a name present in both starts two jobs and
        // counts twice in raws.
        for (const char *key : {"images_1_1", "images_1_0"}) {
            for (const QJsonValue &value : array(ysd, key)) {
                const QJsonObject item = value.toObject();
                const QString name = text(item, "img_name");
                // Raws whose base name matches no finished photo in images_all are not copied.
                if (!names.contains(QFileInfo(name).completeBaseName()))
                    continue;
                auto *job = confined(new FJDataThread(QStringLiteral("下载原始档"), QFileInfo(name).suffix(),
                                                      text(item, "localpath"), name,
                                                      other + QStringLiteral("成品原始档"), owner),
                                     data);
                job->photoId = text(item, "id");
                startJob(pool, job);
                ++raws;
            }
        }
    }
    queueDownload(data, data.barcodeUrl, QJsonObject{{QStringLiteral("img_name"), QStringLiteral("条形码.jpg")}},
                  QStringLiteral("条形码"));
    // Counted from the array sizes rather than from the jobs the copy helpers started.
    plan->copyPicTotal = all.size() + base.size() + raws;
    plan->downImgTotal = data.downImgUrls.size();
    // Three finished photos, one base photo and two raws, with only the barcode queued, give 6 + 1
    // + 1 = 8.
    plan->total = plan->copyPicTotal + 1 + plan->downImgTotal;
}

void planDesignSplit(const QJsonObject &obj, const FJPlanInput &input, const QString &share, FJDataOperate &data,
                     QThreadPool *pool, QObject *owner, FJPlan *plan)
{
    const QString other = plan->orderRoot + QStringLiteral("其他/");
    data.setAllDir(share);
    QJsonArray finished;
    QJsonArray thumbs;
    // Any value but "2", the empty one included, copies images as finished photos. With "2" they
    // are copied as thumbnails, plus the retouched photos that match them.
    if (input.issjfenjianms != QLatin1String("2")) {
        finished = array(obj, "images");
        data.copyFinishedPhotos(finished, other, pool, owner);
    } else {
        thumbs = array(obj, "images");
        QSet<QString> keys;
        for (const QJsonValue &value : qAsConst(thumbs))
            keys.insert(matchKey(text(value.toObject(), "img_name")));
        data.copyFinishedThumbnails(thumbs, other, pool, owner);
        for (const QJsonValue &value : array(obj, "images_jingxiu")) {
            // Matched by matchKey: thumbnail "a.JPG" keeps retouched "a.jpg", but "A.jpg" differs
            // in its base name and is left out.
            if (keys.contains(matchKey(text(value.toObject(), "img_name"))))
                finished.append(value);
        }
        data.copyRetouchedPhotos(finished, other, pool, owner);
    }
    QJsonArray rejected;
    const QJsonObject shop = obj.value(QStringLiteral("shop_message")).toObject();
    // Otherwise rejected stays empty, and copyRejectedPhotos is still called with it.
    if (text(shop, "xztp") == QLatin1String("1"))
        rejected = array(obj, "images_taipian");
    data.copyRejectedPhotos(rejected, other, pool, owner);
    const QJsonArray base = array(obj, "images_rudi");
    data.copyBasePhotos(base, other, pool, owner);
    data.collectCropImages(array(obj, "orderpicdescr"));
    data.normaliseOrders(array(obj, "servicetime"));

    queueDownload(data, data.barcodeUrl, QJsonObject{{QStringLiteral("img_name"), QStringLiteral("条形码.jpg")}},
                  QStringLiteral("条形码"));
    const QString courier = text(obj, "down_txt");
    // No courier file is queued when down_txt is empty or missing.
    if (!courier.isEmpty()) {
        queueDownload(data, courier, QJsonObject{{QStringLiteral("img_name"), QStringLiteral("快递信息.txt")}},
                      QStringLiteral("快递信息"));
    }
    // thumbs is empty outside mode "2", and finished holds only the matched retouched photos in
    // it, so no list is counted twice.
    plan->copyPicTotal = thumbs.size() + finished.size() + rejected.size() + base.size();
    plan->downImgTotal = data.downImgUrls.size();
    // Stored on data for later use; the rule is not read here.
    data.namingRule = input.namingRule;
    // Adds one step per entry in data.pros, plus one.
    plan->total = plan->copyPicTotal + plan->downImgTotal + data.pros.size() + 1;
    // An order with no finished, rejected or base photos but two products gets total = downloads +
    // 2 + 1 and startProductsNow true.
    plan->startProductsNow = plan->copyPicTotal == 0 && !data.pros.isEmpty();
    qCDebug(lcDesignSplit) << "chenpins 总数:" << finished.size();
    qCDebug(lcDesignSplit) << "images_taipians 总数:" << rejected.size();
    qCDebug(lcDesignSplit) << "images_rudis 总数:" << base.size();
    qCDebug(lcDesignSplit) << "downImgUrls 总数:" << data.downImgUrls.size();
    qCDebug(lcDesignSplit) << "pros 总数:" << data.pros.size();
    qCDebug(lcDesignSplit) << "开始拷贝数据了 总进度:" << plan->total;
}

} // namespace

namespace FJOrderPlanner {

QString orderFolderName(const QJsonObject &order)
{
    // One pass: a value holding "%2" stays as it is.
    const QString name = QStringLiteral("%1-服务%2 %3-%4 %5")
                             .arg(text(order, "orderpayforkey"), text(order, "servicetimes"), text(order, "mname"),
                                  text(order, "wname"), text(order, "pickuptypename"));
    return SafeName::clean(name);
}

QString barcodeUrl(const QString &orderPhotoId, const QString &shopId, const QString &superId)
{
    // The first parameter starts with '&', so g_barcodeUrl must already end inside a query. The
    // three ids are each encoded by FormField::encodeValue, while g_token is appended as it
    // stands.
    return g_barcodeUrl + QStringLiteral("&order_photo_id=") + QString::fromUtf8(FormField::encodeValue(orderPhotoId))
        + QStringLiteral("&shopid=") + QString::fromUtf8(FormField::encodeValue(shopId)) + QStringLiteral("&superid=")
        + QString::fromUtf8(FormField::encodeValue(superId)) + QStringLiteral("&token=") + g_token;
}

FJOrderFolder prepareFolder(bool ok, const QJsonDocument &reply, const FJPlanInput &input)
{
    FJOrderFolder folder;
    const Detail detail = readDetail(ok, reply, input);
    // An order without a share folder would read its photos from a relative
    // folder or the root of the drive; one Windows reads as another folder
    // ("A2." is "A2") another order's photos.
    if (!detail.usable || detail.share.trimmed().isEmpty() || SafeName::pathFault(detail.share))
        return folder;
    const QString &root = detail.orderRoot;
    folder.root = root;
    // The chosen folder may lie on a linked share; the order folder itself
    // may not be a link, or all the order's files would land elsewhere. It
    // is made in the chosen folder, which is never made itself: one that
    // is not there is a share that is not mounted.
    const QString rootFs = PathUtil::toFs(root);
    // Taken before makePath, so a folder made by this call counts as new and can be removed when
    // the plan comes to nothing.
    folder.rootExisted = QFileInfo::exists(rootFs);
    if (!Confined::makePath(rootFs, PathUtil::toFs(input.splitDirectory), &folder.error)) {
        qCWarning(lcDesignSplit) << "订单目录创建失败:" << root << folder.error;
        // makePath may fail with no reason given, and plan() detects failure only by a non-empty
        // error, so an empty one is filled in.
        if (folder.error.isEmpty())
            folder.error = QStringLiteral("未知错误");
        return folder;
    }
    // Only a folder that already existed can hold an earlier run's note.
    if (folder.rootExisted)
        folder.redo = FJUnfinished::read(root, input.mode);

    // The share's raw folder is read in place; only the two modes below use it.
    const QDir shareRaws(PathUtil::toFs(detail.share + QStringLiteral("/原始档")));
    switch (input.mode) {
    case DownloadPhotoDelivery:
        if (input.simpleRetouch || input.simpleRetouchRejects)
            makeFolder(root + QStringLiteral("简修"), root);
        if (input.raw) {
            makeFolder(root + QStringLiteral("原始档"), root);
            folder.shareRawsFound = shareRaws.exists();
            // Files only, sorted by name, so the copy jobs start in name order; subfolders of the
            // raw folder are not included.
            for (const QFileInfo &file : shareRaws.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
                folder.shareRaws.append({file.absoluteFilePath(), file.fileName()});
        }
        if (input.original)
            makeFolder(root + QStringLiteral("原片"), root);
        if (input.simpleRetouchRejects)
            makeFolder(root + QStringLiteral("汰片"), root);
        if (input.fineRetouch)
            makeFolder(root + QStringLiteral("精修"), root);
        break;
    case DownloadRawFiles:
        folder.shareRawsFound = shareRaws.exists();
        // The raw folder is made only when there is something to put in it, matching the two skips
        // in planRawDownload.
        if (folder.shareRawsFound && !pickedRaws(input).isEmpty())
            makeFolder(root + QStringLiteral("原始档"), root);
        break;
    default:
        break;
    }
    return folder;
}

FJPlan plan(bool ok, const QJsonDocument &reply, const FJPlanInput &input, const FJOrderFolder &folder,
            FJDataOperate &data, QThreadPool *pool, QObject *owner)
{
    FJPlan plan;
    // The reply is read again rather than passed on, so this half depends on prepareFolder only
    // through the folder result.
    const Detail detail = readDetail(ok, reply, input);
    if (!detail.usable) {
        if (!ok)
            qCDebug(lcDesignSplit) << "订单获取详情失败了";
        plan.outcome = FJPlan::Outcome::ServiceError;
        plan.message = detail.failure;
        return plan;
    }
    const QJsonObject &obj = detail.obj;
    data.orderDetail = obj;
    data.order = detail.order;
    // The list's selectphotoname replaces any value of that key the detail carried.
    data.order.insert(QStringLiteral("selectphotoname"), input.order.selectphotoname);
    data.serviceCount = text(obj, "count_order_sample_infoservicetimes");
    // data may still hold an earlier order's lists; clearing them before any helper appends keeps
    // the counts taken from them to this order.
    data.downImgUrls.clear();
    data.downImgInfos.clear();
    data.pros.clear();

    const QJsonObject &order = data.order;
    const QString &label = detail.label;
    const QString &share = detail.share;
    // These skips return before orderRoot is set and ask for no removal: prepareFolder made no
    // folder in these cases.
    if (share.trimmed().isEmpty())
        return skipped(label + QStringLiteral(" 没有共享目录;"));
    if (const SafeName::PathFault fault = SafeName::pathFault(share))
        return skipped(label + QStringLiteral(" 共享目录含有非法的目录名：") + SafeName::faultText(fault) + QLatin1Char(';'));

    plan.orderRoot = detail.orderRoot;
    qCDebug(lcDesignSplit) << "生成的导入路径是：" << plan.orderRoot;
    // The folder could not be made, so there is nothing to remove either.
    if (!folder.error.isEmpty())
        return skipped(label + QStringLiteral(" 订单目录创建失败：") + folder.error + QLatin1Char(';'));
    data.orderRoot = plan.orderRoot;
    plan.redo = folder.redo;

    data.barcodeUrl = barcodeUrl(text(order, "order_photo_id"), input.shopId, input.superId);
    // Drops jobs still queued from an earlier order; jobs already running are not stopped.
    pool->clear();
    // A quarter of the ideal thread count, but never below 3: 16 gives 4, and 8 gives 2, raised to
    // 3.
    pool->setMaxThreadCount(qMax(QThread::idealThreadCount() / 4, 3));
    // A negative timeout keeps idle threads alive instead of letting them expire.
    pool->setExpiryTimeout(-1);

    // Any mode other than the three named, including the DesignSplit default of FJPlanInput, goes
    // to planDesignSplit.
    switch (input.mode) {
    case DownloadPhotoDelivery:
        planDelivery(obj, input, folder, label, data, pool, owner, &plan);
        break;
    case DownloadRawFiles:
        planRawDownload(input, folder, label, data, pool, owner, &plan);
        break;
    case DownloadSelectionResults:
        planSelection(obj, share, data, pool, owner, &plan);
        break;
    default:
        planDesignSplit(obj, input, share, data, pool, owner, &plan);
        break;
    }
    // Nothing to copy or download (no delivery folder holds a file): said
    // as such, not as a finished order.
    if (plan.outcome == FJPlan::Outcome::Planned && plan.total == 0)
        plan = skipped(plan.warning.isEmpty() ? label + QStringLiteral(" 没有可下载的文件;") : plan.warning);
    // An order that came to nothing leaves no empty folder behind.
    if (plan.outcome == FJPlan::Outcome::Skipped && !folder.rootExisted) {
        // Set again because a skip inside planRawDownload replaced the whole plan, orderRoot
        // included.
        plan.orderRoot = detail.orderRoot;
        plan.removeRoot = true;
    }
    return plan;
}

FJPlan plan(bool ok, const QJsonDocument &reply, const FJPlanInput &input, FJDataOperate &data, QThreadPool *pool,
            QObject *owner)
{
    // prepareFolder runs on the calling thread here, so this call waits on the share and the disk.
    const FJPlan made = plan(ok, reply, input, prepareFolder(ok, reply, input), data, pool, owner);
    if (made.removeRoot)
        removeEmptyOrderFolder(made.orderRoot);
    return made;
}

void removeEmptyOrderFolder(const QString &orderRoot)
{
    removeEmptyTree(PathUtil::toFs(orderRoot));
}

} // namespace FJOrderPlanner
