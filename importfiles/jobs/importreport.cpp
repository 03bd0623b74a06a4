#include "importfiles/jobs/importreport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

#include "base/confined.h"
#include "base/heldfolder.h"
#include "base/k.h"
#include "base/pathutil.h"
#include "base/orderreplies.h"
#include "base/servicetext.h"
#include "public/theme.h"

namespace {

const QStringList kJpegPatterns{
    QStringLiteral("*.jpg"),
    QStringLiteral("*.JPG"),
    QStringLiteral("*.jpeg"),
    QStringLiteral("*.JPEG"),
};
const QStringList kRawPatterns{
    QStringLiteral("*.raw"),
    QStringLiteral("*.cr2"),
    QStringLiteral("*.cr3"),
    QStringLiteral("*.nef"),
    QStringLiteral("*.arw"),
    QStringLiteral("*.raf"),
};

// Lists one sub-folder of the order folder into *json, a compact JSON array,
// and *count, its length. Only regular files that lie in the order folder
// are the order's: a sub-folder that is a link (or an order folder that is
// one) lists nothing, and a link, pipe or device among the files is passed
// over, or the service would be told of files elsewhere as this order's. A
// sub-folder that is not there lists nothing: the order has no file of its
// kind. But a folder that could not be read, or not read whole (a share
// gone or failing, a disk error), is no empty folder: false, with
// *failure saying why.
bool listFolder(const HeldFolder &order, const QString &orderFolder, const QString &subFolder,
                const QStringList &patterns, QString *json, int *count, FileError *failure)
{
    *count = 0;
    *json = QStringLiteral("[]");
    const QDir folder(QDir(orderFolder).absoluteFilePath(subFolder));
    const auto unread = [&]() {
        *failure = FileError::of(FileError::Cause::ReadWrite, folder.path());
        return false;
    };
    switch (order.kindOf(subFolder)) {
    case HeldFolder::Kind::Folder:
        break;
    case HeldFolder::Kind::Unknown:
        return unread();
    default:
        return true;
    }
    if (Confined::locate(folder.path(), orderFolder) != Confined::Where::Inside)
        return true;
    // Listed from the folder held open, never from its path again: a
    // sub-folder swapped for a link meanwhile lists no file of the place
    // the link leads to.
    QString link;
    const HeldFolder held = HeldFolder::openBeneath(orderFolder, folder.path(), false, nullptr, &link);
    if (!held.isValid())
        return link.isEmpty() ? unread() : true;
    QVector<QRegularExpression> filters;
    for (const QString &pattern : patterns) {
        // Without case, so "*.jpg" also takes "A.Jpg".
        filters.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption));
    }
    bool complete = false;
    const QVector<HeldFolder::Entry> found = held.entries(&complete);
    if (!complete)
        return unread();
    QJsonArray entries;
    for (const HeldFolder::Entry &entry : found) {
        // The service reads a backslash in a name as a separator: such a
        // name would stand for another file.
        if (entry.kind != HeldFolder::Kind::File || entry.undecodable || entry.name.contains(QLatin1Char('\\')))
            continue;
        // Hidden files are the system's or another program's, not photos.
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (std::none_of(filters.cbegin(), filters.cend(),
                         [&entry](const QRegularExpression &filter) { return filter.match(entry.name).hasMatch(); }))
            continue;
        entries.append(QJsonObject{
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("size"), QString::number(entry.size)},
        });
    }
    *count = entries.size();
    *json = QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    return true;
}

QStringList names(const QJsonObject &reply, const char *key)
{
    QStringList result;
    for (const QJsonValue &value : reply.value(QLatin1String(key)).toArray())
        result.append(OrderReplies::text(value.toObject(), "name"));
    return result;
}

const QString kSpanEnd = QStringLiteral("</span>");

// The message's sizes follow the dialog's own text (K::scaleText): the order
// a step above it, the titles and names at its size. At fixed sizes of 23
// to 26 px the order number took a line of its own and the dialog's text
// area held no name at a 768-pixel-high screen.
QString fontSize(int px)
{
    return QStringLiteral("font-size: ") + K::instance()->scaleText(px) + QStringLiteral("px;");
}

// A section of the names to import again: its title, then the names of
// local and of server, as many as *budget still lets the dialog show (the
// budget is shared by the sections), each cut to a file name's length, and
// how many were left out.
QString section(const QString &title, const QStringList &local, const QStringList &server, int *budget)
{
    QString text = QStringLiteral("<br/> <span style=\"") + fontSize(11) + QStringLiteral(" font-weight: 550 \">") + title
        + kSpanEnd;
    const QString itemStart = Theme::sheet(QStringLiteral("<br/><span style=\"") + fontSize(11)
                                           + QStringLiteral(" color: @reportMissing;\">"));
    int left = 0;
    const QStringList shown = ServiceText::names(local + server, *budget, &left);
    *budget -= shown.size();
    for (const QString &name : shown)
        text += itemStart + name.toHtmlEscaped() + kSpanEnd;
    if (left > 0) {
        text += QStringLiteral("<br/><span style=\"") + fontSize(11) + QStringLiteral("\">")
            + QStringLiteral("…… 另有 %1 个文件未列出").arg(left) + kSpanEnd;
    }
    return text;
}

} // namespace

namespace ImportReport {

FolderListing listOrderFolder(const QString &importPath, int type)
{
    FolderListing listing;
    using ImportRecords::Folder;
    using ImportRecords::folderName;
    const QString orderFolder = PathUtil::toFs(importPath);
    // The order folder itself must open: one that is not there, or that
    // the share no longer answers for, says nothing of what the order holds.
    const HeldFolder order = HeldFolder::open(orderFolder, nullptr, &listing.failure);
    if (!order.isValid())
        return listing;
    if (type == Retouched) {
        listFolder(order, orderFolder, folderName(Folder::Retouched), kJpegPatterns, &listing.imgnames,
                   &listing.jpegCount, &listing.failure);
        return listing;
    }
    if (listFolder(order, orderFolder, folderName(Folder::Originals), kJpegPatterns, &listing.imgnames,
                   &listing.jpegCount, &listing.failure))
        listFolder(order, orderFolder, folderName(Folder::Raws), kRawPatterns, &listing.rawimgnames,
                   &listing.rawCount, &listing.failure);
    return listing;
}

QString localPathFor(const ImportOrder &order)
{
    QString path = K::instance()->fixSharePath(order.resolvedImportPath, order.importPath);
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

QByteArray batchBody(const ImportOrder &order, const FolderListing &listing, int type, const Branch &branch)
{
    // A retouched batch has no raw files to list.
    const std::optional<QString> rawNames =
        type == Retouched ? std::nullopt : std::optional<QString>(listing.rawimgnames);
    return OrderService::savedBatchBody(order.order_photo_id, order.id, listing.imgnames, rawNames,
                                        localPathFor(order), branch);
}

QByteArray orderPathBody(const ImportOrder &order, const QString &enterpriseId, const Branch &branch)
{
    return OrderService::orderFolderBody(order.order_photo_id, enterpriseId,
                                         K::instance()->fixSharePath(order.resolvedImportPath, order.importPath),
                                         branch);
}

Reimport reimportNames(const QJsonObject &reply, int type)
{
    Reimport result;
    result.localImages = names(reply, "local_imgnames");
    result.serverImages = names(reply, "server_imgnames");
    if (type != Retouched) {
        result.localRaws = names(reply, "local_rawimgnames");
        result.serverRaws = names(reply, "server_rawimgnames");
    }
    return result;
}

QString reimportMessage(const ImportOrder &order, const Reimport &names, int type)
{
    QString text = Theme::sheet(QStringLiteral("<span style=\"") + fontSize(12)
                                + QStringLiteral(" font-weight: 600; color: @reportHeading; \"> 订单: "))
        + ImportRecords::orderLabel(order).toHtmlEscaped() + kSpanEnd;
    int budget = ServiceText::kListNames;
    if (type == Retouched) {
        text += section(QStringLiteral("以下精修照片需要重新导入:"), names.localImages, names.serverImages, &budget);
        return text;
    }
    if (!names.localImages.isEmpty() || !names.serverImages.isEmpty())
        text += section(QStringLiteral("以下原片需要重新导入:"), names.localImages, names.serverImages, &budget);
    if (!names.localRaws.isEmpty() || !names.serverRaws.isEmpty())
        text += section(QStringLiteral("以下原始档需要重新导入:"), names.localRaws, names.serverRaws, &budget);
    return text;
}

} // namespace ImportReport
