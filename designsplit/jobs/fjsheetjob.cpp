// The production-sheet job ("生成Html") and the sheet of the dispatcher.

#include "designsplit/jobs/fjdataoperate.h"
#include "designsplit/jobs/fjdatathread.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>

#include "base/confined.h"
#include "base/pathutil.h"
#include "base/safename.h"
#include "base/sourcefile.h"
#include "designsplit/jobs/fjlog.h"
#include "designsplit/jobs/fjproductionsheet.h"
#include "designsplit/jobs/fjwrites.h"
#include "imaging/imagedecode.h"

namespace {

// The sheet's one file name for both builders: the job writes it into the order's 其他 folder, the
// dispatcher into the folder it is given.
const QString kSheetName = QStringLiteral("明细制作单.pdf");

} // namespace

// Returns the picture as a data: URL, or empty when the file is missing, cannot be opened, cannot
// be decoded or cannot be encoded again. With w or h below 1 the file's bytes go in unchanged;
// otherwise the picture is decoded to fit w×h, centred on a white canvas and encoded again in the
// format its suffix names.
QString FJDataThread::imageToDataUrl(const QString &path, int w, int h)
{
    const QString fs = PathUtil::toFs(path);
    const QFileInfo info(fs);
    if (!info.exists())
        return QString();
    const QString suffix = info.suffix().toLower();
    // Only the suffix chooses the type: any suffix not listed, such as jpg or jpeg or none at all,
    // is labelled image/jpeg.
    QString mime = QStringLiteral("image/jpeg");
    if (suffix == QLatin1String("png"))
        mime = QStringLiteral("image/png");
    else if (suffix == QLatin1String("gif"))
        mime = QStringLiteral("image/gif");
    else if (suffix == QLatin1String("bmp"))
        mime = QStringLiteral("image/bmp");
    else if (suffix == QLatin1String("webp"))
        mime = QStringLiteral("image/webp");

    // A pipe or a device under a picture's name is never read: it would
    // block the sheet, or fill it with nothing. Read as it was opened: the
    // decode reads no byte past those its walk counted.
    SourceFile file(fs);
    if (!file.isOpen())
        return QString();
    QByteArray bytes;
    // Size 0, as the barcode asks for, keeps the stored bytes as they are, with no decode and no
    // size limit.
    if (w < 1 || h < 1) {
        bytes = file.readAll();
    } else {
        // A picture from the service or the share: decoded within the
        // limits, straight into the size it is drawn at, and sRGB: the
        // canvas it is painted on carries no profile.
        QString why;
        const QImage scaled = ImageDecode::decode(&file, QSize(w, h), &why, ImageDecode::Colour::Srgb);
        if (scaled.isNull()) {
            qCWarning(lcDesignSplit) << "图片无法读取:" << fs << why;
            return QString();
        }
        QImage canvas(w, h, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            // Centring example: if a 100×100 canvas gets a 100×60 decode, it is drawn at (0, 20),
            // and the 40 spare rows become white bands of 20 above and below.
            painter.drawImage((w - scaled.width()) / 2, (h - scaled.height()) / 2, scaled);
        }
        const char *format = "JPEG";
        int quality = 85;
        if (suffix == QLatin1String("png"))
            format = "PNG";
        else if (suffix == QLatin1String("gif"))
            format = "GIF";
        else if (suffix == QLatin1String("bmp"))
            format = "BMP";
        // Only JPEG gets an explicit quality of 85; -1 asks Qt for the other formats' defaults.
        if (qstrcmp(format, "JPEG") != 0)
            quality = -1;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!canvas.save(&buffer, format, quality))
            return QString();
    }
    return QStringLiteral("data:") + mime + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

// Copies the order detail's sections into the sheet's data and builds the HTML with pictures read
// from the order's 其他 folder. It then prints 其他/明细制作单.pdf and ends with a single reportResult: a
// failure carries the reason after the file name, and success carries no text.
void FJDataThread::buildProductionSheet()
{
    QElapsedTimer timer;
    timer.start();
    order = orderDetail.value(QLatin1String("order")).toObject();

    FJProductionSheet::Data data;
    data.order = order;
    data.visits = orderDetail.value(QLatin1String("servicetime")).toArray();
    data.serviceCount = orderDetail.value(QLatin1String("count_order_sample_infoservicetimes")).toString();
    data.markedPhotos = orderDetail.value(QLatin1String("orderpicdescr")).toArray();
    data.selectedPhotos = orderDetail.value(QLatin1String("images")).toArray();
    data.basePhotos = orderDetail.value(QLatin1String("images_rudi")).toArray();

    const QString other = orderRoot + QStringLiteral("其他/");
    // A picture that appears in several places (a selected photo that is also
    // a product's) is read and encoded once.
    QHash<QString, QString> encoded;
    const auto picture = [&](const QString &path, int size) {
        // The key joins the path and the size with a newline, so each pair is read once. A failed
        // read is cached as empty and is not tried again for that pair.
        const QString key = path + QLatin1Char('\n') + QString::number(size);
        auto it = encoded.constFind(key);
        if (it == encoded.constEnd())
            it = encoded.insert(key, imageToDataUrl(path, size, size));
        return it.value();
    };
    using Picture = FJProductionSheet::Picture;
    const auto source = [&](Picture kind, const QJsonObject &record) -> QString {
        // The barcode is the only picture taken at size 0, and the only one whose path does not
        // come from the record's name.
        if (kind == Picture::Barcode)
            return picture(other + QStringLiteral("条形码.jpg"), 0);
        const QString name = record.value(QLatin1String("img_name")).toString();
        // A picture name with a separator would read a file outside the
        // order folder into the sheet.
        if (!SafeName::isClean(name))
            return QString();
        switch (kind) {
        case Picture::Marked:
            return picture(other + QStringLiteral("标记/") + name, 120);
        case Picture::Product:
        case Picture::SubProduct:
            // A product or sub-product with a cropping URL uses its cropped copy in 裁剪; every
            // other picture uses the thumbnail in 缩略图.
            if (!record.value(QLatin1String("cropping_imgurl")).toString().isEmpty())
                return picture(other + QStringLiteral("裁剪/") + name, 100);
            return picture(other + QStringLiteral("缩略图/") + name, 100);
        default:
            return picture(other + QStringLiteral("缩略图/") + name, 100);
        }
    };
    const QString html = FJProductionSheet(data, source).html();

    const QString folder = PathUtil::toFs(other);
    const QString path = QDir(folder).absoluteFilePath(kSheetName);
    QString error;
    FileError failure;
    QString why;
    // The folder is made before printing, and its error is shown as it is. A print failure goes
    // through FJWrites::cause, which reports a link found at the path as a refusal rather than as
    // a plain write error.
    bool ok = makeFolder(other, &error);
    if (!ok)
        why = error;
    else if (!(ok = FJProductionSheet::print(html, path, orderFolder(), &error, &failure)))
        why = FJWrites::cause(path, orderFolder(), error, failure);
    if (!ok) {
        qCWarning(lcDesignSplit) << "明细制作单生成失败:" << other << error;
        reportResult(false, QString(),
                     kSheetName + QStringLiteral(" 生成失败") + (why.isEmpty() ? QString() : QStringLiteral("：") + why));
        return;
    }
    // encoded.size() counts distinct path-and-size pairs, failed reads included, not the pictures
    // placed on the sheet.
    qCDebug(lcDesignSplit).noquote() << QStringLiteral("明细制作单已生成: %1 (%2 张图片, 耗时: %3ms)")
                                            .arg(other + kSheetName, QString::number(encoded.size()),
                                                 QString::number(timer.elapsed()));
    reportResult(true, QString(), QString());
}

// Builds the dispatcher's sheet from data it already holds, in the older layout. Pictures are
// looked up in pictureSources rather than read from disk. Returns false, after logging, when the
// folder cannot be made or the print fails.
bool FJDataOperate::buildProductionSheet(const QString &folder)
{
    using Picture = FJProductionSheet::Picture;
    // Carries each map key into its record under a field whose name starts with \x01, so the
    // Marked case below can look the picture up by that key.
    const QString keyField = QStringLiteral("\x01key");
    // QMap walks its keys in ascending order, so the photos are listed sorted by key rather than
    // in the order they were inserted.
    const auto inKeyOrder = [&](const QMap<QString, QJsonObject> &map) {
        QJsonArray array;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            QJsonObject record = it.value();
            record.insert(keyField, it.key());
            array.append(record);
        }
        return array;
    };
    FJProductionSheet::Data data;
    data.order = order;
    data.visits = visits;
    data.serviceCount = serviceCount;
    data.markedPhotos = inKeyOrder(markedPhotos);
    data.selectedPhotos = inKeyOrder(selectedPhotos);
    data.basePhotos = inKeyOrder(basePhotos);
    const auto source = [&](Picture kind, const QJsonObject &record) -> QString {
        const auto text = [&record](const char *key) { return record.value(QLatin1String(key)).toString(); };
        switch (kind) {
        case Picture::Barcode:
            return pictureSources.value(barcodeUrl);
        case Picture::Marked:
            return pictureSources.value(record.value(keyField).toString());
        case Picture::Product:
            // A product prefers its cropping URL and falls back to url2; a sub-product falls back
            // to url. Selected and base photos always use url.
            return pictureSources.value(text("cropping_imgurl").isEmpty() ? text("url2") : text("cropping_imgurl"));
        case Picture::SubProduct:
            return pictureSources.value(text("cropping_imgurl").isEmpty() ? text("url") : text("cropping_imgurl"));
        default:
            return pictureSources.value(text("url"));
        }
    };
    const QString html = FJProductionSheet(data, source, true).html();
    const QString fs = PathUtil::toFs(folder);
    QString error;
    // The folder itself is the confining root for both the folder's creation and the print. No
    // FileError is asked for, so the logged error is the print's own text.
    if (!Confined::makePath(fs, fs, &error)
        || !FJProductionSheet::print(html, QDir(fs).absoluteFilePath(kSheetName), fs, &error)) {
        qCWarning(lcDesignSplit) << "明细制作单生成失败:" << folder << error;
        return false;
    }
    return true;
}
