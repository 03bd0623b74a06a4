#include "imaging/imagedecode.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include "base/sourcefile.h"
#include "imaging/colourprofile.h"
#include "imaging/imaginglog.h"
#include "imaging/jpegmarkers.h"
#include "imaging/tfimageprocessing.h"
#include "imaging/tfjpeg.h"

namespace ImageDecode {

namespace {

QImage refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return QImage();
}

// What the bounded decode reads of a JPEG before it decodes.
struct JpegHead
{
    // Whether its decoder holds every coefficient of the picture until its
    // last scan, whatever size it is asked to decode at: a progressive one,
    // or one whose first scan lacks a component (a scan per component).
    bool holdsWhole = false;
    int components = 0;
    // Why Qt's reader is not let at it, for the user; empty when it may
    // read it. The walk stopped there.
    QString refusal;
    // Its colour profile's segments (in its header), when asked for.
    QList<TfJpeg::Segment> profile;
};

// The JPEG on device, walked to its end (nothing for any other picture):
// Qt's reader has libjpeg keep every APPn and COM segment it meets, in the
// header, between the scans and after the last one, and each scan makes
// the decoder go over every coefficient again, so both are counted wherever
// they lie. Reads from the start and restores the position.
JpegHead readJpegHead(QIODevice *device, bool withProfile)
{
    const qint64 start = device->pos();
    JpegHead head;
    bool progressive = false;
    bool frameSeen = false;
    int segments = 0;
    int scans = 0;
    JpegMarkers::walkImage(device, [&](const JpegMarkers::Marker &marker, QIODevice *from) {
        if (JpegMarkers::isMetadata(marker.code) && ++segments > kMaxSegments) {
            head.refusal = QStringLiteral("图片文件的标记段过多（超过 %1 个）").arg(kMaxSegments);
            return false;
        }
        if (marker.code == 0xda && ++scans > kMaxScans) {
            head.refusal = QStringLiteral("图片的扫描段过多（超过 %1 个）").arg(kMaxScans);
            return false;
        }
        if (marker.code == 0xda && scans == 1 && !progressive && head.components > 1) {
            // The scan's count of components comes first.
            const QByteArray scan = from->read(1);
            head.holdsWhole = scan.size() == 1 && quint8(scan.at(0)) < head.components;
        } else if (JpegMarkers::isFrame(marker.code) && !frameSeen) {
            frameSeen = true;
            progressive = JpegMarkers::isProgressiveFrame(marker.code);
            // Precision, height and width come before the count.
            const QByteArray frame = from->read(6);
            head.components = frame.size() == 6 ? quint8(frame.at(5)) : 0;
        } else if (withProfile && scans == 0 && marker.code == 0xe2 && marker.payloadBytes > 0) {
            TfJpeg::Segment segment;
            segment.marker = marker.code;
            segment.payload = from->read(marker.payloadBytes);
            if (ColourProfile::isProfileSegment(segment))
                head.profile.append(segment);
        }
        return true;
    });
    head.holdsWhole = head.holdsWhole || progressive;
    device->seek(start);
    return head;
}

// A JPEG of ink (CMYK or YCCK, as photo editors save print work) with a
// CMYK profile, decoded by the codec at size and made sRGB through the
// profile, as the engine's copies of it are: Qt's reader takes the ink off
// white and cannot use the profile. Null for any other picture, or when
// the codec cannot decode it (Qt's reader then does). Restores the
// device's position.
QImage inkInSrgb(QIODevice *device, const JpegHead &head, const QSize &size)
{
    if (head.components != 4)
        return QImage();
    const QByteArray icc = ColourProfile::ofSegments(head.profile);
    if (ColourProfile::spaceOf(icc) != ColourProfile::Space::Cmyk)
        return QImage();
    const auto conversion = ColourProfile::Conversion::toSrgb(icc, ColourProfile::Conversion::From::Cmyk);
    if (!conversion)
        return QImage();
    const qint64 start = device->pos();
    QByteArray data;
    if (device->seek(0))
        data = device->read(kMaxFileBytes);
    device->seek(start);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    TfJpeg::Header header;
    if (!TfJpeg::readHeader(bytes, data.size(), &header) || !TfJpeg::isCmyk(header) || !TfJpeg::decodesToRgb(header))
        return QImage();
    // The smallest scaled decode that covers size: the codec's own scaling,
    // then a smooth one to size, as Qt's reader scales.
    int denominator = 8;
    while (denominator > 1) {
        const QSize scaled = TfJpeg::scaledSize(header, denominator);
        if (scaled.width() >= size.width() && scaled.height() >= size.height())
            break;
        denominator /= 2;
    }
    const QSize decodedSize = TfJpeg::scaledSize(header, denominator);
    QImage image(decodedSize, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    QString error;
    if (!TfJpeg::decode(bytes, data.size(), denominator, image.bits(), int(image.bytesPerLine()), &error, 4, nullptr,
                        conversion.get())) {
        qCDebug(lcImaging) << "印刷色图片无法按色彩配置文件解码:" << error;
        return QImage();
    }
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The bounded decode; upright: turned by the program's own orientation
// reader (Qt's reader misses an orientation behind an XMP block or stored
// as LONG, and its turn drops the picture's colour space), box fitted to
// the turned picture.
QImage decodeFrom(QIODevice *device, const QSize &box, QString *error, bool upright, Colour colour)
{
    if (!device || !device->isReadable())
        return refuse(error, QStringLiteral("图片无法读取"));
    if (device->size() > kMaxFileBytes)
        return refuse(error, QStringLiteral("图片文件过大（%1 MB），不予加载").arg(device->size() / 1048576));
    // Before any reader keeps a segment.
    const JpegHead head = readJpegHead(device, colour == Colour::Srgb);
    if (!head.refusal.isEmpty())
        return refuse(error, head.refusal + QStringLiteral("，不予加载"));

    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refuse(error, QStringLiteral("图片格式无法识别或已损坏"));

    // Only a decoder that scales while it decodes keeps its memory to the
    // reduced size; any other holds the whole picture first.
    const bool reduced = !box.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize) && !head.holdsWhole;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > (reduced ? kMaxReducedPixels : kMaxWholePixels)) {
        return refuse(error,
                      QStringLiteral("图片尺寸过大（%1 x %2），不予加载").arg(size.width()).arg(size.height()));
    }
    // Shown as the camera meant it: a portrait photo is stored on its side
    // with an EXIF orientation that says how to turn it.
    const int orientation = upright ? TfImage::orientationOf(device, reader) : 1;
    QSize stored = size;
    if (!box.isEmpty()) {
        // The stored picture is scaled, then turned: a picture turned by a
        // quarter is fitted into the turned box.
        stored = size.scaled(TfImage::uprightSize(box, orientation), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(stored);
    }
    // Read before decoding: the smooth scaling of Qt's reader holds a grey
    // picture in colour.
    const QImage::Format format = reader.imageFormat();
    const bool grey = format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16;
    QImage image = colour == Colour::Srgb ? inkInSrgb(device, head, stored) : QImage();
    if (image.isNull()) {
        image = reader.read();
        if (image.isNull())
            return refuse(error, QStringLiteral("图片无法解码：%1").arg(readerFailure(reader)));
        if (colour == Colour::Srgb) {
            ColourProfile::makeSrgb(&image, image.colorSpace().iccProfile(), grey);
        } else {
            // Qt's reader makes RGB of a CMYK picture yet keeps its CMYK
            // profile, which a picture saved from this one would carry.
            ColourProfile::keepFittingProfile(&image);
        }
    }
    return orientation == 1 ? image : TfImage::rotateImageByExif(image, orientation);
}

} // namespace

QString readerFailure(const QImageReader &reader)
{
    switch (reader.error()) {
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
    // Its format's reader refused the picture's header and said nothing
    // (a TIFF whose directory libtiff's sanity checks refuse).
    return QStringLiteral("图片文件头无法读取，已损坏或不受支持");
}

bool qtMayRead(QIODevice *device, QString *error)
{
    if (!device)
        return true;
    const QString refusal = readJpegHead(device, false).refusal;
    if (refusal.isEmpty())
        return true;
    if (error)
        *error = refusal;
    return false;
}

QImage decode(QIODevice *device, const QSize &box, QString *error, Colour colour)
{
    return decodeFrom(device, box, error, true, colour);
}

QImage decodeStored(QIODevice *device, const QSize &box, QString *error, Colour colour)
{
    if (device && !device->isSequential())
        device->seek(0);
    return decodeFrom(device, box, error, false, colour);
}

QImage decode(const QByteArray &data, const QSize &box, QString *error, Colour colour)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, box, error, colour);
}

QImage decodeFile(const QString &path, const QSize &box, QString *error, Colour colour)
{
    // Read as it was opened: no byte past those the walk counted.
    SourceFile file(path);
    if (!file.isOpen())
        return refuse(error, QStringLiteral("无法打开图片文件：%1（%2）").arg(path, file.openError()));
    return decode(&file, box, error, colour);
}

} // namespace ImageDecode
