#include "imaging/imagedecode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "base/fileops.h"
#include "imaging/colourprofile.h"
#include "imaging/jpegmarkers.h"

namespace ImageDecode {

namespace {

// Why a reader failed, in the user's words: Qt's own texts are English.
QString readerErrorText(QImageReader::ImageReaderError code)
{
    switch (code) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("文件不存在");
    case QImageReader::DeviceError:
        return QStringLiteral("读取失败");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("不支持的图片格式");
    case QImageReader::InvalidDataError:
        return QStringLiteral("图片数据已损坏");
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("未知错误");
}

QImage refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return QImage();
}

// Whether the device holds a JPEG whose decoder holds every coefficient of
// the picture until its last scan, whatever size it is asked to decode at:
// a progressive one, or one whose first scan lacks a component (a scan per
// component). Reads from the start and restores the position.
bool holdsEveryCoefficient(QIODevice *device)
{
    const qint64 start = device->pos();
    bool progressive = false;
    int components = 0;
    const JpegMarkers::End end =
        JpegMarkers::walk(device, [&](const JpegMarkers::Marker &marker, QIODevice *from) {
            if (JpegMarkers::isFrame(marker.code)) {
                progressive = JpegMarkers::isProgressiveFrame(marker.code);
                // Precision, height and width come before the count.
                const QByteArray frame = from->read(6);
                components = frame.size() == 6 ? quint8(frame.at(5)) : 0;
            }
            return true;
        });
    bool holds = progressive;
    if (!holds && end == JpegMarkers::End::Scan && components > 1) {
        // The scan's length, then its count of components.
        const QByteArray scan = device->read(3);
        holds = scan.size() == 3 && quint8(scan.at(2)) < components;
    }
    device->seek(start);
    return holds;
}

// The bounded decode; upright: turned by the reader's transformation, box
// fitted to the turned picture.
QImage decodeFrom(QIODevice *device, const QSize &box, QString *error, bool upright)
{
    if (!device || !device->isReadable())
        return refuse(error, QStringLiteral("图片无法读取"));
    if (device->size() > kMaxFileBytes)
        return refuse(error, QStringLiteral("图片文件过大（%1 MB），不予加载").arg(device->size() / 1048576));
    const bool holdsWhole = holdsEveryCoefficient(device);

    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    // Shown as the camera meant it: a portrait photo is stored on its side
    // with an EXIF orientation that says how to turn it.
    reader.setAutoTransform(upright);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refuse(error, QStringLiteral("图片格式无法识别或已损坏"));

    // Only a decoder that scales while it decodes keeps its memory to the
    // reduced size; any other holds the whole picture first.
    const bool reduced = !box.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize) && !holdsWhole;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > (reduced ? kMaxReducedPixels : kMaxWholePixels)) {
        return refuse(error,
                      QStringLiteral("图片尺寸过大（%1 x %2），不予加载").arg(size.width()).arg(size.height()));
    }
    if (!box.isEmpty()) {
        // The reader scales the stored picture and turns it afterwards: a
        // picture turned by a quarter is fitted into the turned box.
        const bool quarterTurn = upright && (reader.transformation() & QImageIOHandler::TransformationRotate90);
        const QSize storedBox = quarterTurn ? box.transposed() : box;
        reader.setScaledSize(size.scaled(storedBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return refuse(error, QStringLiteral("图片无法解码：%1").arg(readerErrorText(reader.error())));
    // Qt's reader makes RGB of a CMYK picture yet keeps its CMYK profile,
    // which a picture saved from this one would carry.
    ColourProfile::keepFittingProfile(&image);
    return image;
}

} // namespace

QImage decode(QIODevice *device, const QSize &box, QString *error)
{
    return decodeFrom(device, box, error, true);
}

QImage decodeStored(QIODevice *device, const QSize &box, QString *error)
{
    if (device && !device->isSequential())
        device->seek(0);
    return decodeFrom(device, box, error, false);
}

QImage decode(const QByteArray &data, const QSize &box, QString *error)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, box, error);
}

QImage decodeFile(const QString &path, const QSize &box, QString *error)
{
    QFile file;
    QString why;
    if (!FileOps::openSource(path, &file, &why))
        return refuse(error, QStringLiteral("无法打开图片文件：%1（%2）").arg(path, why));
    return decode(&file, box, error);
}

} // namespace ImageDecode
