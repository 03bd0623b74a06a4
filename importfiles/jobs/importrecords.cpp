/*
 * Turns order-list JSON into ImportOrder records and picked paths into ImportFile records, and
 * derives what the import needs from them. It settles each order's folder and share root, picks a
 * sub-folder by import type and suffix, and computes each copy's target name and a case- and
 * Unicode-folded key for spotting clashes. The rest turns statuses and order states into table
 * texts and counts the files a run still has to copy or report.
 */
#include "importfiles/jobs/importrecords.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QMap>

#include "base/k.h"
#include "base/pathutil.h"
#include "base/safename.h"
#include "importfiles/jobs/importlog.h"
#include "base/orderreplies.h"

namespace {

using OrderReplies::text;

// Suffixes that go to the originals folder, compared as written: a "Jpg"
// goes with the raw files, as the studio's service expects.
bool isJpegSuffix(const QString &suffix)
{
    // Only these four exact spellings count: "Jpg" or "jPeg" return false, so folderFor sends such
    // files to Raws.
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG") || suffix == QLatin1String("jpeg")
        || suffix == QLatin1String("JPEG");
}

} // namespace

QString ImportFile::fileName() const
{
    // The dot is added only for a non-empty suffix, so a file with no suffix gets no trailing dot
    // here.
    QString name = suffix.isEmpty() ? baseName : baseName + QLatin1Char('.') + suffix;
    int end = name.size();
    // Trailing dots and blanks are stripped: baseName "a" with suffix "jpg  " gives "a.jpg  ",
    // then "a.jpg". A name made only of dots or blanks ends up empty, which run() refuses.
    while (end > 0 && (name.at(end - 1) == QLatin1Char('.') || name.at(end - 1) == QLatin1Char(' ')))
        --end;
    name.truncate(end);
    return name;
}

QString ImportFile::sourceName() const
{
    return QFileInfo(sourcePath).fileName();
}

QString ImportFile::shownName() const
{
    if (!nameChanged())
        return fileName();
    // Shown only when nameChanged(): the picked name in quotes, then the saved name.
    return QStringLiteral("“%1”（保存为 %2）").arg(sourceName(), fileName());
}

QString ImportFile::targetPath() const
{
    return QDir(targetDir).filePath(fileName());
}

QString ImportFile::targetFsPath() const
{
    // Only the folder is converted to file-system form; the name is kept as read from the source
    // disk.
    return QDir(PathUtil::toFs(targetDir)).filePath(fileName());
}

namespace ImportRecords {

ImportOrder orderFromJson(const QJsonObject &object, int row)
{
    ImportOrder order;
    order.id = text(object, "id");
    order.order_photo_id = text(object, "order_photo_id");
    order.row = row;
    order.orderpayforkey = text(object, "orderpayforkey");
    order.servicetimes = text(object, "servicetimes");
    order.wname = text(object, "wname");
    order.mname = text(object, "mname");
    order.comboname = text(object, "comboname");
    order.shotdate = text(object, "shotdate");
    // Digits only, or 1970-01-01: the parts become folder names.
    OrderReplies::splitShotDate(order.shotdate, &order.shotdate_year, &order.shotdate_month, &order.shotdate_day);
    order.sampledate = text(object, "sampledate");
    order.order_price = text(object, "order_price");
    order.selectphotoname = text(object, "selectphotoname");
    order.storesname = text(object, "storesname");
    order.number_yuanshidang = text(object, "number_yuanshidang");
    order.number_yuanpian = text(object, "number_yuanpian");
    order.number_jingxiu = text(object, "number_jingxiu");
    order.wphone = text(object, "wphone");
    order.mphone = text(object, "mphone");
    order.selectphototime = text(object, "selectphototime");
    order.role1 = text(object, "role1");
    order.role2 = text(object, "role2");

    K *k = K::instance();
    const QString netpath = text(object, "netpath");
    // The public netpath sits in a nested "picpathnew" object, not at the top level.
    order.publicNetpath = text(object.value(QStringLiteral("picpathnew")).toObject(), "netpath");
    order.importPath = k->toLocalPath(netpath);
    order.resolvedImportPath = k->shareHost(netpath, order.publicNetpath);
    order.publicImportPath = k->toLocalPath(order.publicNetpath);
    // With its own import path, the root is the parent of that path's cleaned file-system form:
    // "/mnt/share/orders/A" gives "/mnt/share/orders". Without one, it is the public import path
    // itself.
    order.shareRoot = order.importPath.isEmpty()
        ? order.publicImportPath
        : QFileInfo(QDir::cleanPath(PathUtil::toFs(order.importPath))).path();

    for (const QJsonValue &value : object.value(QStringLiteral("images")).toArray())
        order.selectedNames.append(selectedName(text(value.toObject(), "img_name")));
    return order;
}

QString selectedName(const QString &imgName)
{
    const QFileInfo info(imgName);
    // baseName stops at the first dot and suffix is the last one, lowered: "IMG.01.JPG" gives
    // "IMG.jpg". A name with no suffix keeps a trailing dot: "a" gives "a.".
    return info.baseName() + QLatin1Char('.') + info.suffix().toLower();
}

QString settleOrderFolder(ImportOrder *order)
{
    if (!order->importPath.isEmpty()) {
        // The service's own folder for the order: used as given, but never
        // a relative one or one that climbs out of where it points.
        if (!PathUtil::isAbsolute(order->importPath) || PathUtil::hasDotComponent(order->importPath)
            || SafeName::pathFault(order->importPath)) {
            qCWarning(lcImport) << "订单的导片路径无效:" << order->orderpayforkey << order->importPath;
            // The rejected path stays in importPath; only the return value is empty.
            return QString();
        }
        return order->importPath;
    }
    // With no path of its own, the fields go in by key name and the result is both stored into
    // importPath and returned.
    QMap<QString, QString> map;
    map.insert(QStringLiteral("importPublicPath"), order->publicImportPath);
    map.insert(QStringLiteral("shotdate_year"), order->shotdate_year);
    map.insert(QStringLiteral("shotdate_month"), order->shotdate_month);
    map.insert(QStringLiteral("shotdate_day"), order->shotdate_day);
    map.insert(QStringLiteral("orderNumber"), order->orderpayforkey);
    map.insert(QStringLiteral("photoNum"), order->servicetimes);
    map.insert(QStringLiteral("mname"), order->mname);
    map.insert(QStringLiteral("wname"), order->wname);
    order->importPath = K::instance()->buildImportPath(map);
    return order->importPath;
}

QString folderName(Folder folder)
{
    switch (folder) {
    case Folder::Originals:
        return QStringLiteral("原片");
    case Folder::Raws:
        return QStringLiteral("原始档");
    case Folder::Retouched:
        // Retouched falls through to the final return, which any other value also reaches.
        break;
    }
    return QStringLiteral("精修片");
}

Folder folderFor(int type, const QString &suffix)
{
    // For Retouched the suffix is ignored; every other type value, not just Originals, sorts by
    // suffix.
    if (type == Retouched)
        return Folder::Retouched;
    return isJpegSuffix(suffix) ? Folder::Originals : Folder::Raws;
}

QStringList subFolders(int type)
{
    if (type == Retouched)
        return {folderName(Folder::Retouched)};
    // A non-retouched pick creates both the originals and the raws folder, whatever suffixes it
    // holds.
    return {folderName(Folder::Originals), folderName(Folder::Raws)};
}

QString subFolderFor(int type, const QString &suffix)
{
    return folderName(folderFor(type, suffix));
}

QString orderLabel(const ImportOrder &order)
{
    return order.orderpayforkey + QLatin1Char('-') + order.servicetimes;
}

QString statusText(const ImportFile &file)
{
    switch (file.status) {
    case Waiting:
        return QStringLiteral("等待导入");
    case Succeeded:
        return QStringLiteral("导入成功");
    case Failed:
        // A failed file shows its own failure text when it has one.
        return file.message.isEmpty() ? QStringLiteral("导入失败") : file.message;
    case WantedAgain:
        return QStringLiteral("需重新导入");
    default:
        return QString();
    }
}

bool mayRetry(int status)
{
    return status == Failed || status == WantedAgain;
}

QString stateText(const ImportOrderState &state)
{
    switch (state.phase) {
    case ImportOrderState::Unpicked:
        return QStringLiteral("未选择");
    case ImportOrderState::Picked:
        return QStringLiteral("已选择");
    case ImportOrderState::Started:
        return QStringLiteral("导入中");
    case ImportOrderState::Copying:
        // For example, 3 of 10 files with a result reads "3/10" after the prefix.
        return QStringLiteral("导入中 %1/%2").arg(state.done).arg(state.total);
    case ImportOrderState::Finished:
        // Only a run with no failures gets the plain completion text; otherwise it shows both
        // counts.
        if (state.failed == 0)
            return QStringLiteral("导入完成");
        return QStringLiteral("成功:%1, 失败:%2").arg(state.done).arg(state.failed);
    case ImportOrderState::ReportFailed:
        return QStringLiteral("上报失败");
    case ImportOrderState::Interrupted:
        return QStringLiteral("导片中断");
    case ImportOrderState::Reimport:
        break;
    }
    return QStringLiteral("需重新导入");
}

QString stateHint(const ImportOrderState &state)
{
    switch (state.phase) {
    case ImportOrderState::ReportFailed:
        return QStringLiteral("订单的导入结果没有提交给服务器。再次点击“开始全部导入”时重新提交。");
    case ImportOrderState::Interrupted:
        return QStringLiteral("上次导入被中断，订单没有完成。再次选择文件导入时，已导入的文件保留，只补齐其余的文件。");
    default:
        return QString();
    }
}

ListOptions listOptions(const QJsonObject &reply)
{
    ListOptions options;
    // A number only: "1" as text grants nothing.
    options.openypml = reply.value(QStringLiteral("openypml")).toInt(0);
    options.delyp = reply.value(QStringLiteral("delyp")).toInt(0);
    return options;
}

ImportFile fileFromPath(const QString &path, const ImportOrder &order, int fileIndex, int type)
{
    // A path the file dialog read from the disk: on Linux a backslash in
    // it is part of a name.
    const QFileInfo info(path);
    ImportFile file;
    file.sourcePath = path;
    file.baseName = info.completeBaseName();
    file.suffix = info.suffix();
    // The size is read now, from the disk the file was picked from, and not read again before the
    // copy.
    file.size = info.size();
    file.status = Waiting;
    file.orderRow = order.row;
    file.fileIndex = fileIndex;
    // The sub-folder comes from the source's own suffix, not from the trimmed fileName().
    file.targetDir = order.importPath + QLatin1Char('/') + subFolderFor(type, file.suffix);
    file.orderFolder = order.importPath;
    file.orderPhotoId = order.order_photo_id;
    // Copied so a later copy result can be checked against the order's current pick.
    file.pickGeneration = order.pickGeneration;
    return file;
}

QString targetKey(const ImportFile &file)
{
    // Lowered first: a lowered letter may compose with its accent anew.
    return QDir::cleanPath(file.targetFsPath()).toLower().normalized(QString::NormalizationForm_C);
}

QStringList sameTargetNames(const QList<ImportFile> &files)
{
    QHash<QString, int> seen;
    QStringList names;
    for (const ImportFile &file : files) {
        // The same key is derived for every file, so case and composed/decomposed accents match.
        const QString key = targetKey(file);
        // A name is appended only at the second hit of a key: three files with one key yield one
        // name, the second file's.
        if (++seen[key] == 2)
            names.append(file.shownName());
    }
    return names;
}

QStringList unselectedNames(const QList<ImportFile> &files, const QStringList &selectedNames)
{
    QStringList names;
    for (const ImportFile &file : files) {
        // The trimmed copy name is normalized like the order's names before the comparison; a
        // duplicate unselected file is listed once per occurrence.
        if (!selectedNames.contains(selectedName(file.fileName())))
            names.append(file.fileName());
    }
    return names;
}

int finishedCount(const ImportOrder &order)
{
    int count = 0;
    for (const ImportFile &file : order.files) {
        // Waiting and WantedAgain files are not counted as finished.
        if (file.status == Succeeded || file.status == Failed)
            ++count;
    }
    return count;
}

int pendingCount(const ImportOrder &order)
{
    int count = 0;
    for (const ImportFile &file : order.files) {
        // Failed and WantedAgain files count as pending, as well as waiting ones.
        if (file.status != Succeeded)
            ++count;
    }
    return count;
}

bool isDue(const ImportOrder &order)
{
    // An owed report alone makes the order due only while it still has files.
    return pendingCount(order) > 0 || (order.reportOwed && !order.files.isEmpty());
}

} // namespace ImportRecords
