/*
 * Turns the service's order replies (JSON) into OrderInfo and PhotoInfo values, and keeps the
 * picked entries of an order as the import runs. OrderPicks::entriesFor lays out selectedFiles,
 * and everything after it depends on that layout: a photo is a group of four entries in the order
 * all, 90, 190, 1920, and a video is one entry. applyResult writes each import result into that
 * list, and a photo's "all" entry gathers the states of its four copies into statusOrigin. The
 * counting functions read only statusOrigin, and for photos they read only the "all" entries.
 */
#include "base/orderreplies.h"

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include "base/k.h"
#include "base/pathutil.h"

Q_LOGGING_CATEGORY(lcOrders, "velquora.orders")

namespace {

// The long sides of the reduced copies when the service names none.
const QString kSmallSize = QStringLiteral("90");
const QString kMiddleSize = QStringLiteral("190");
const QString kBigSize = QStringLiteral("1920");

// PhotoInfo keeps its states as plain ints, so the two states the results are compared with are
// kept as ints too.
constexpr int kDone = static_cast<int>(PhotoStatus::Uploaded);
constexpr int kFailed = static_cast<int>(PhotoStatus::Failed);

// Only the ASCII digits 0 to 9 pass, so digits of other scripts are refused; an empty part is
// refused as well.
bool isDigits(const QString &part)
{
    if (part.isEmpty())
        return false;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString sizeOr(const QString &size, const QString &fallback)
{
    return size.isEmpty() ? fallback : size;
}

// The service sends "0" for a size it leaves to the tool. An empty size is kept as it is;
// entriesFor fills that case in later with sizeOr.
QString defaultSize(const QString &size, const QString &replacement)
{
    return size == QLatin1String("0") ? replacement : size;
}

bool isVideoType(UploadType type)
{
    return type == UploadType::TrialVideo || type == UploadType::RetouchedVideo;
}

} // namespace

namespace OrderReplies {

// A missing key or a value that is not a string gives an empty string, so every field read through
// here is a string and never fails.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Month and day are padded to two digits and the year is kept as given, so parts 5 and 7 become 05
// and 07. Any other input falls back to the fixed default date. Only a three-part value with a
// non-digit part is logged: an empty date or a wrong number of parts falls back without a warning.
void splitShotDate(const QString &shotdate, QString *year, QString *month, QString *day)
{
    const QStringList parts = shotdate.split(QLatin1Char('-'));
    if (parts.size() == 3 && isDigits(parts.at(0)) && isDigits(parts.at(1)) && isDigits(parts.at(2))) {
        *year = parts.at(0);
        *month = parts.at(1).size() == 1 ? QLatin1Char('0') + parts.at(1) : parts.at(1);
        *day = parts.at(2).size() == 1 ? QLatin1Char('0') + parts.at(2) : parts.at(2);
        return;
    }
    if (!shotdate.isEmpty() && parts.size() == 3)
        qCWarning(lcOrders) << "拍照日期含有非数字部分，按1970-01-01处理:" << shotdate;
    *year = QStringLiteral("1970");
    *month = QStringLiteral("01");
    *day = QStringLiteral("01");
}

QString cleanFolderValue(const QString &value)
{
    const QString cleaned = K::instance()->sanitizeName(value);
    if (cleaned != value)
        qCWarning(lcOrders) << "目录名中的非法字符已去除:" << value << "->" << cleaned;
    // A name of "." or ".." would point at the current or parent folder once it is used as a path
    // part, so an empty value is returned instead.
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QString();
    return cleaned;
}

PhotoInfo serverPhoto(const QJsonObject &object)
{
    PhotoInfo photo;
    photo.id = text(object, "id");
    photo.img_name = text(object, "img_name");
    photo.url = text(object, "url");
    photo.localpath = text(object, "localpath");
    return photo;
}

// Type "2" goes to trialVideos, "3" to retouchedVideos, and any other type, a missing one
// included, to photos. The lists are appended to, never cleared, so two arrays can be poured into
// one order.
void sortServerPhotos(const QJsonArray &images, OrderInfo *order)
{
    for (const QJsonValue &value : images) {
        const QJsonObject object = value.toObject();
        const QString type = text(object, "type");
        if (type == QLatin1String("2"))
            order->trialVideos.append(serverPhoto(object));
        else if (type == QLatin1String("3"))
            order->retouchedVideos.append(serverPhoto(object));
        else
            order->photos.append(serverPhoto(object));
    }
}

// Counters and the run state start from zero and "未选择". row records where the order sits in the
// table.
OrderInfo orderFromJson(const QJsonObject &object, int row)
{
    OrderInfo order;
    order.id = text(object, "id");
    order.order_photo_id = text(object, "order_photo_id");
    // The order number and service count name the order's folder.
    order.orderpayforkey = cleanFolderValue(text(object, "orderpayforkey"));
    order.servicetimes = cleanFolderValue(text(object, "servicetimes"));
    order.mname = text(object, "mname");
    order.wname = text(object, "wname");
    order.shotdate = text(object, "shotdate");
    splitShotDate(order.shotdate, &order.shotdate_year, &order.shotdate_month, &order.shotdate_day);
    order.imagesize_small = defaultSize(text(object, "imagesize_small"), kSmallSize);
    order.imagesize_middle = defaultSize(text(object, "imagesize_middle"), kMiddleSize);
    order.imagesize_big = defaultSize(text(object, "imagesize_big"), kBigSize);
    order.issample = text(object, "issample");
    order.tiaosename = text(object, "tiaosename");
    order.storesname = text(object, "storesname");
    order.selectphotoname = text(object, "selectphotoname");
    order.wphone = text(object, "wphone");
    order.mphone = text(object, "mphone");
    order.selectphototime = text(object, "selectphototime");
    order.role1 = text(object, "role1");
    order.role2 = text(object, "role2");
    order.selectedCount = 0;
    order.uploadStatus = QStringLiteral("未选择");
    order.netpath = text(object, "netpath");
    order.importedCount = 0;
    // A missing picpathnew object reads as empty, which leaves both public paths empty.
    const QString publicNetpath = text(object.value(QStringLiteral("picpathnew")).toObject(), "netpath");
    order.publicImportPath = K::instance()->toLocalPath(publicNetpath);
    order.publicNetpath = publicNetpath;
    order.importPath = K::instance()->toLocalPath(order.netpath);
    // resolvedImportPath is built from both the order's own netpath and the public one.
    order.resolvedImportPath = K::instance()->shareHost(order.netpath, publicNetpath);
    sortServerPhotos(object.value(QStringLiteral("images")).toArray(), &order);
    sortServerPhotos(object.value(QStringLiteral("images_taipian")).toArray(), &order);
    order.failedCount = 0;
    order.spareFlag = false;
    order.row = row;
    return order;
}

// Only the ids and the photo lists are filled. Orders are keyed by order_photo_id, so when a key
// repeats, the later order replaces the earlier one.
QMap<QString, OrderInfo> importedCounts(const QJsonArray &data)
{
    QMap<QString, OrderInfo> result;
    for (const QJsonValue &value : data) {
        const QJsonObject object = value.toObject();
        OrderInfo order;
        order.id = text(object, "id");
        order.order_photo_id = text(object, "order_photo_id");
        sortServerPhotos(object.value(QStringLiteral("images")).toArray(), &order);
        sortServerPhotos(object.value(QStringLiteral("images_taipian")).toArray(), &order);
        result.insert(order.order_photo_id, order);
    }
    return result;
}

} // namespace OrderReplies

namespace OrderPicks {

// The path the service gave wins; the tool builds a path only when the order has none.
QString targetFolder(const OrderInfo &order)
{
    if (!order.importPath.isEmpty())
        return order.importPath;
    return K::instance()->buildImportPath(order);
}

// Three photo files give twelve entries, four per file, all sharing the file's name, path and
// target folder. The "all" entry has an empty ratio, and each reduced entry carries the order's
// long side, or its default when that side is empty. An unknown upload type still appends one
// default entry per file.
QList<PhotoInfo> entriesFor(const QStringList &files, const OrderInfo &order, int uploadType)
{
    const QString folder = targetFolder(order);
    QList<PhotoInfo> entries;
    for (const QString &file : files) {
        const QFileInfo info(PathUtil::toFs(file));
        PhotoInfo entry;
        entry.img_name = info.fileName();
        entry.url = info.absoluteFilePath();
        entry.targetDir = folder;
        switch (uploadType) {
        case static_cast<int>(UploadType::Photos): {
            const QStringList &reduced = SizeTag::reduced();
            const QList<QPair<QString, QString>> sizes{
                {SizeTag::all(), QString()},
                {reduced.at(0), sizeOr(order.imagesize_small, kSmallSize)},
                {reduced.at(1), sizeOr(order.imagesize_middle, kMiddleSize)},
                {reduced.at(2), sizeOr(order.imagesize_big, kBigSize)},
            };
            for (const auto &size : sizes) {
                PhotoInfo sized = entry;
                sized.sizeTag = size.first;
                sized.ratio = size.second;
                entries.append(sized);
            }
            break;
        }
        case static_cast<int>(UploadType::TrialVideo):
            entry.sizeTag = SizeTag::trialVideo();
            entries.append(entry);
            break;
        case static_cast<int>(UploadType::RetouchedVideo):
            entry.sizeTag = SizeTag::retouchedVideo();
            entries.append(entry);
            break;
        default:
            entries.append(PhotoInfo());
            break;
        }
    }
    return entries;
}

QStringList duplicateNames(const QStringList &files)
{
    QHash<QString, int> seen;
    QStringList duplicates;
    for (const QString &file : files) {
        const QString name = QFileInfo(PathUtil::toFs(file)).fileName();
        // Names are compared without case. Each repeated name is listed once, when it is met the
        // second time, and it keeps that file's spelling: X.jpg then x.JPG then x.jpg gives x.JPG.
        const int count = ++seen[name.toLower()];
        if (count == 2)
            duplicates.append(name);
    }
    return duplicates;
}

// The first entry with a known tag decides the type and entries with other tags are skipped. An
// empty list gives the fallback.
UploadType typeOfPicks(const OrderInfo &order, UploadType fallback)
{
    for (const PhotoInfo &entry : order.selectedFiles) {
        if (entry.sizeTag == SizeTag::trialVideo())
            return UploadType::TrialVideo;
        if (entry.sizeTag == SizeTag::retouchedVideo())
            return UploadType::RetouchedVideo;
        if (entry.sizeTag == SizeTag::all() || SizeTag::reduced().contains(entry.sizeTag))
            return UploadType::Photos;
    }
    return fallback;
}

int pickedCount(const OrderInfo &order, UploadType type)
{
    if (type == UploadType::Photos)
        return order.selectedFiles.size() / 4;
    return order.selectedFiles.size();
}

// A result is taken only when its index and file name match the picked entry. A false return means
// it was dropped and logged.
bool applyResult(OrderInfo *order, UploadType type, int index, const QString &name, int state)
{
    QList<PhotoInfo> &entries = order->selectedFiles;
    if (index < 0 || index >= entries.size()) {
        qCWarning(lcOrders) << "导片结果的序号超出已选列表，已丢弃:" << order->orderpayforkey << index;
        return false;
    }
    if (entries.at(index).img_name != name) {
        qCWarning(lcOrders) << "导片结果的文件名与已选条目不符，已丢弃:" << order->orderpayforkey << index << name
                              << entries.at(index).img_name;
        return false;
    }

    if (isVideoType(type)) {
        PhotoInfo &entry = entries[index];
        entry.importFlag = state;
        entry.status2 = state;
        entry.status3 = state;
        entry.status4 = state;
        // A state that is neither done nor failed, such as one still running, leaves the earlier
        // result in statusOrigin.
        if (state == kDone || state == kFailed)
            entry.statusOrigin = state;
        return true;
    }

    // Index 6 gives base 4. Entry 6 is the 190 copy, so its state goes to status3 of the "all"
    // entry at 4.
    const int base = index - index % 4;
    // The group must be whole, start with an "all" entry and belong to the same file, or the
    // result is dropped.
    if (base + 3 >= entries.size() || entries.at(base).sizeTag != SizeTag::all() || entries.at(base).img_name != name) {
        qCWarning(lcOrders) << "导片结果找不到照片的原图条目，已丢弃:" << order->orderpayforkey << index << name;
        return false;
    }
    entries[index].importFlag = state;
    PhotoInfo &all = entries[base];
    // For the "all" entry itself this gives -1, so only its importFlag was written above.
    const int reduced = SizeTag::reduced().indexOf(entries.at(index).sizeTag);
    if (reduced == 0)
        all.status2 = state;
    else if (reduced == 1)
        all.status3 = state;
    else if (reduced == 2)
        all.status4 = state;
    const int states[] = {all.importFlag, all.status2, all.status3, all.status4};
    bool anyFailed = false;
    bool allDone = true;
    for (const int s : states) {
        anyFailed = anyFailed || s == kFailed;
        allDone = allDone && s == kDone;
    }
    // One failed copy marks the photo failed, and all four done marks it done. A mix of done and
    // unfinished copies leaves statusOrigin as it was.
    if (anyFailed) {
        all.statusOrigin = kFailed;
    } else if (allDone) {
        all.statusOrigin = kDone;
        qCDebug(lcOrders) << "照片状态已上传并且已更新:" << all.img_name;
    }
    return true;
}

int countUploaded(const OrderInfo &order, UploadType type, QString *names)
{
    const QStringList counted = uploadedNames(order, type);
    // names may be null; the names are joined with "|:|".
    if (names)
        *names = counted.join(QStringLiteral("|:|"));
    return counted.size();
}

QStringList uploadedNames(const OrderInfo &order, UploadType type)
{
    qCDebug(lcOrders) << "获取当前订单的上传照片数量";
    QStringList counted;
    for (const PhotoInfo &entry : order.selectedFiles) {
        qCDebug(lcOrders) << entry.img_name << " size:" << entry.sizeTag;
        // Every video entry counts, but only a photo's "all" entry counts.
        if (isVideoType(type)) {
            const bool uploaded = entry.statusOrigin == kDone;
            qCDebug(lcOrders) << "photoinfo.statusOrigin == PhotoStatus::Uploaded: " << (uploaded ? "true" : "false");
            if (uploaded)
                counted.append(entry.img_name);
        } else if (entry.sizeTag == SizeTag::all() && entry.statusOrigin == kDone) {
            // One count per photo: its "all" entry stands for all four copies.
            counted.append(entry.img_name);
        }
    }
    return counted;
}

Tally tally(const OrderInfo &order, UploadType type)
{
    Tally result;
    for (const PhotoInfo &entry : order.selectedFiles) {
        // Entries that are neither done nor failed add to total only.
        if (!isVideoType(type) && entry.sizeTag != SizeTag::all())
            continue;
        ++result.total;
        if (entry.statusOrigin == kDone)
            ++result.succeeded;
        else if (entry.statusOrigin == kFailed)
            ++result.failed;
    }
    return result;
}

bool hasFailedEntry(const OrderInfo &order)
{
    for (const PhotoInfo &entry : order.selectedFiles) {
        // This reads importFlag, so a single failed reduced copy is enough even while its photo's
        // statusOrigin has not changed.
        if (entry.importFlag == kFailed)
            return true;
    }
    return false;
}

} // namespace OrderPicks
