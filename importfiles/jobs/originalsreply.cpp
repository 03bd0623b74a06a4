/*
 * Builds the grid's list in two passes over the reply. Raw files are first indexed by base name
 * for matching and by id for leftovers. Each original is then appended, followed by its matching
 * raws, and each matched raw is struck from the id index. Whatever stays in that index is appended
 * at the end.
 */
#include "importfiles/jobs/originalsreply.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QMap>

#include "base/heldfolder.h"
#include "base/orderreplies.h"
#include "base/pathutil.h"

namespace OriginalsReply {

using OrderReplies::text;

bool answers(const QJsonObject &reply, const QString &stamp)
{
    // A missing or non-string "timestamp" never matches, not even a number equal to stamp.
    const QJsonValue echoed = reply.value(QStringLiteral("timestamp"));
    return echoed.isString() && echoed.toString() == stamp;
}

namespace {

// A temporary file of a write (one a killed run left, or one still being
// written) is no photo, whatever the service was once told: shown, it could
// be selected and deleted under its writer.
bool isTemp(const QJsonObject &object)
{
    // The path is put in file-system form before its file name is taken, so a temporary name is
    // caught in either the listed name or the stored file.
    const QString localPath = PathUtil::toFs(text(object, "localpath"));
    return HeldFolder::isTempName(text(object, "img_name")) || HeldFolder::isTempName(QFileInfo(localPath).fileName());
}

} // namespace

QList<ThumbnailPhoto> photos(const QJsonObject &reply)
{
    QHash<QString, QList<ThumbnailPhoto>> rawsByBase;
    // Ordered by id as text, so unmatched raws come out in that order.
    QMap<QString, ThumbnailPhoto> rawsById;
    for (const QJsonValue &value : reply.value(QStringLiteral("images_yuanshidang")).toArray()) {
        const QJsonObject object = value.toObject();
        if (isTemp(object))
            continue;
        ThumbnailPhoto raw;
        raw.id = text(object, "id");
        raw.name = text(object, "img_name");
        raw.localPath = text(object, "localpath");
        raw.iconPath = QStringLiteral(":/public/image/public/icon/raw.png");
        raw.selectable = text(object, "isdownload") != QLatin1String("1");
        // baseName cuts at the first dot: "IMG_1.CR2" is keyed "IMG_1" and matches an original
        // "IMG_1.JPG".
        rawsByBase[QFileInfo(raw.name).baseName()].append(raw);
        rawsById.insert(raw.id, raw);
    }

    QList<ThumbnailPhoto> result;
    for (const QJsonValue &value : reply.value(QStringLiteral("images_yuanpian")).toArray()) {
        const QJsonObject object = value.toObject();
        if (isTemp(object))
            continue;
        ThumbnailPhoto original;
        original.id = text(object, "id");
        original.name = text(object, "img_name");
        original.localPath = text(object, "localpath");
        original.imageUrl = text(object, "url");
        for (const char *key : {"localpath_90", "localpath_1920"}) {
            const QString companion = text(object, key);
            if (!companion.isEmpty())
                original.companionFiles.append(companion);
        }
        result.append(original);
        // An index rather than a reference, since appending the raws may reallocate result.
        const int originalIndex = result.size() - 1;
        // Two originals sharing a base name each get the raw, so it is listed twice; the delete
        // removes duplicates by id.
        for (const ThumbnailPhoto &raw : rawsByBase.value(QFileInfo(original.name).baseName())) {
            if (!raw.selectable)
                result[originalIndex].selectable = false;
            result.append(raw);
            rawsById.remove(raw.id);
        }
    }
    // Ordered as text, so id "10" comes before "9".
    for (const ThumbnailPhoto &raw : qAsConst(rawsById))
        result.append(raw);
    return result;
}

} // namespace OriginalsReply
