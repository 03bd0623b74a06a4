#include "imaging/tfimageprocessing.h"

#include <cstring>
#include <exception>
#include <vector>

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include "base/fileops.h"
#include "base/pathutil.h"
#include "base/sourcefile.h"
#include "imaging/colourprofile.h"
#include "imaging/exifblock.h"
#include "imaging/jpegmarkers.h"
#include "imaging/tfbufferpool.h"
#include "imaging/tfjpeg.h"
#include "imaging/tfphotojob.h"
#include "imaging/imaginglog.h"
#include "imaging/writescope.h"

namespace TfImage {

namespace {

// One pixel of Format_RGB888, copied as a whole.
struct Rgb888
{
    uchar bytes[3];
};

} // namespace

namespace {

QString mb(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

// A quarter turn of a 32-bit picture, moving pixels tile by tile so both
// pictures stay in cache; QImage::transformed paints instead and takes
// seconds on a 24-megapixel photo. Pixels land exactly where Qt's own
// reader puts them (a test holds this).
QImage quarterTurn(const QImage &src, bool clockwise)
{
    if (src.depth() != 32) {
        return src.transformed(QTransform().rotate(clockwise ? 90 : -90), Qt::FastTransformation);
    }
    const int w = src.width();
    const int h = src.height();
    QImage dst(h, w, src.format());
    if (dst.isNull())
        return QImage();
    dst.setDotsPerMeterX(src.dotsPerMeterY());
    dst.setDotsPerMeterY(src.dotsPerMeterX());
    dst.setColorSpace(src.colorSpace());
    const uchar *srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    uchar *dstBits = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();
    constexpr int tile = 64;
    for (int ty = 0; ty < h; ty += tile) {
        const int yEnd = qMin(ty + tile, h);
        for (int tx = 0; tx < w; tx += tile) {
            const int xEnd = qMin(tx + tile, w);
            for (int y = ty; y < yEnd; ++y) {
                const auto *line = reinterpret_cast<const quint32 *>(srcBits + y * srcStride);
                if (clockwise) {
                    const int dx = h - 1 - y;
                    for (int x = tx; x < xEnd; ++x)
                        reinterpret_cast<quint32 *>(dstBits + x * dstStride)[dx] = line[x];
                } else {
                    for (int x = tx; x < xEnd; ++x)
                        reinterpret_cast<quint32 *>(dstBits + (w - 1 - x) * dstStride)[y] = line[x];
                }
            }
        }
    }
    return dst;
}

// Whether a confined copy was given no folder to stay inside: then nothing
// is read or written, and *reason (when given) is the refusal.
bool lacksFolder(const WriteScope &scope, const QString &target, QString *reason)
{
    if (!scope.lacksFolder())
        return false;
    const QString refusal = scope.refusal(target);
    qCWarning(lcImaging) << refusal;
    if (reason)
        *reason = refusal;
    return true;
}

// Whether the source of a copy is open: a regular file, never a pipe or a
// device, never through a link at its name. False with *reason (the cause,
// for the user) and a log line otherwise.
bool opened(const SourceFile &file, QString *reason)
{
    if (file.isOpen())
        return true;
    qCWarning(lcImaging) << "无法读取图片:" << file.path() << file.openError();
    if (reason)
        *reason = QStringLiteral("源文件") + file.openError();
    return false;
}

// Whether Qt's reader may read the header of file: not one crowded with
// segments (ImageDecode::qtMayRead). False with *reason (the cause)
// and a log line otherwise.
bool qtMayRead(SourceFile *file, QString *reason)
{
    QString crowded;
    if (ImageDecode::qtMayRead(file, &crowded))
        return true;
    qCWarning(lcImaging) << "无法读取图片:" << file->path() << crowded;
    if (reason)
        *reason = crowded;
    return false;
}

// Whether what was decoded from file is the file as it was opened: no read
// failed, and it was not cut short or written over meanwhile. False with
// *reason (the cause) and a log line otherwise.
bool readAsOpened(const SourceFile &file, QString *reason)
{
    const SourceFile::Check read = file.check();
    if (read == SourceFile::Check::Whole)
        return true;
    qCWarning(lcImaging) << "无法读取图片:" << file.path() << SourceFile::causeOf(read);
    if (reason)
        *reason = SourceFile::causeOf(read);
    return false;
}

// Why Qt's reader could not read file's picture, for *reason: the file
// that changed or failed to read meanwhile, else the reader's own reason.
void undecodable(const SourceFile &file, const QImageReader &reader, QString *reason)
{
    if (readAsOpened(file, reason) && reason)
        *reason = QStringLiteral("图片无法解码：") + ImageDecode::readerFailure(reader);
}

} // namespace

QSize calcIntermediateSize(const QSize &sourceSize, int target)
{
    const qint64 w = sourceSize.width();
    const qint64 h = sourceSize.height();
    const qint64 t = target;
    const qint64 longSide = qMax(w, h);
    if (4 * t >= longSide)
        return sourceSize;
    qint64 c = qMin<qint64>(4 * t, 4096);
    if (longSide > 20000)
        c = qMin<qint64>(3 * t, 2048);
    else if (longSide > 15000)
        c = qMin<qint64>(3 * t, 3072);
    QSize result;
    if (w > h)
        result = QSize(int(c), int(c * h / w));
    else
        result = QSize(int(c * w / h), int(c));
    if (result.width() > sourceSize.width() || result.height() > sourceSize.height())
        return sourceSize;
    qCDebug(lcImaging).noquote() << QStringLiteral("计算中间尺寸: %1x%2 -> %3x%4 (目标: %5)")
                                         .arg(QString::number(w), QString::number(h),
                                              QString::number(result.width()), QString::number(result.height()),
                                              QString::number(target));
    return result;
}

int jpegExifOrientation(QIODevice *device)
{
    if (!device || !device->isReadable() || device->isSequential())
        return 0;
    const qint64 start = device->pos();
    int found = 0;
    // The reader may already have read the header: the walk starts from the
    // beginning. APP1 may hold XMP or other blocks before (or instead of)
    // the EXIF one.
    JpegMarkers::walk(device, [&found](const JpegMarkers::Marker &marker, QIODevice *from) {
        if (marker.code != 0xe1)
            return true;
        const QByteArray payload = from->read(marker.payloadBytes);
        if (payload.size() != marker.payloadBytes)
            return false;
        found = ExifBlock(payload).orientation();
        return found == 0;
    });
    device->seek(start);
    return found;
}

bool isTruncatedJpeg(QIODevice *device)
{
    if (!device || !device->isReadable() || device->isSequential())
        return false;
    const qint64 start = device->pos();
    const qint64 size = device->size();
    bool truncated = false;
    if (JpegMarkers::startsJpeg(device)) {
        uchar tail[2];
        const bool endsWithMarker = size >= 4 && device->seek(size - 2)
            && device->read(reinterpret_cast<char *>(tail), 2) == 2 && tail[0] == 0xff && tail[1] == 0xd9;
        qint64 scanAt = 0;
        if (!endsWithMarker) {
            const JpegMarkers::End found = JpegMarkers::walk(device);
            scanAt = device->pos();
            if (found == JpegMarkers::End::CutShort) {
                truncated = true;
            } else if (found == JpegMarkers::End::Scan) {
                // Inside the scans a 0xff byte is always followed by 0x00 or
                // a restart marker, so the first FF D9 after the first scan
                // is the image's end. Not found: the file was cut short.
                truncated = true;
                constexpr qint64 chunk = 1024 * 1024;
                bool lastWasFf = false;
                while (truncated && device->seek(scanAt) && scanAt < size) {
                    const QByteArray data = device->read(chunk);
                    if (data.isEmpty())
                        break;
                    for (const char c : data) {
                        const uchar b = uchar(c);
                        if (lastWasFf && b == 0xd9) {
                            truncated = false;
                            break;
                        }
                        lastWasFf = b == 0xff;
                    }
                    scanAt += data.size();
                }
            }
        }
    }
    device->seek(start);
    return truncated;
}

bool isTruncatedJpeg(const QString &path)
{
    QFile file;
    return FileOps::openSource(PathUtil::toFs(path), &file) && isTruncatedJpeg(&file);
}

bool isCutShortJpeg(QIODevice *device, qint64 maxMemory)
{
    if (isTruncatedJpeg(device))
        return true;
    if (!device || !device->isReadable() || device->isSequential())
        return false;
    const qint64 start = device->pos();
    bool cutShort = false;
    if (JpegMarkers::startsJpeg(device)) {
        QString error;
        const qint64 bound = maxMemory > 0 ? maxMemory : TfBufferPool::instance().budget() / 2;
        const TfJpeg::Failure failure = TfJpeg::checkWhole(device, bound, &error);
        cutShort = failure == TfJpeg::Failure::CutShort;
        if (failure == TfJpeg::Failure::TooLarge)
            qCWarning(lcImaging) << "图片过大，只检查结束标记:" << error;
        else if (cutShort)
            qCWarning(lcImaging) << "图片文件不完整:" << error;
    }
    device->seek(start);
    return cutShort;
}

bool isCutShortJpeg(const QString &path, qint64 maxMemory)
{
    QFile file;
    return FileOps::openSource(PathUtil::toFs(path), &file) && isCutShortJpeg(&file, maxMemory);
}

QString truncatedText()
{
    return QStringLiteral("图片文件不完整");
}

QString notTurnedText()
{
    return QStringLiteral("无法按方向旋转图片");
}

int orientationFromTransformation(QImageIOHandler::Transformations transformation)
{
    switch (int(transformation)) {
    case QImageIOHandler::TransformationNone:
        return 1;
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

int orientationOf(QIODevice *device, const QImageReader &reader)
{
    // Qt's JPEG reader misses the orientation behind an XMP block and when it
    // is stored as LONG, so JPEG files are read here.
    const int fromJpeg = jpegExifOrientation(device);
    if (fromJpeg > 0)
        return fromJpeg;
    if (reader.format() == "jpeg" || reader.format() == "jpg")
        return 1;
    return orientationFromTransformation(reader.transformation());
}

int readExifOrientation(const QString &path)
{
    QFile file;
    if (!FileOps::openSource(PathUtil::toFs(path), &file)) {
        qCDebug(lcImaging) << "无法读取图片EXIF信息:" << path;
        return 1;
    }
    QImageReader reader(&file);
    if (!reader.canRead()) {
        qCDebug(lcImaging) << "无法读取图片EXIF信息:" << path;
        return 1;
    }
    return orientationOf(&file, reader);
}

QImage rotateImageByExif(const QImage &image, int orientation)
{
    if (image.isNull()) {
        qCWarning(lcImaging) << "传入的图片为空，无法旋转";
        return QImage();
    }
    QImage result;
    switch (orientation) {
    case 1:
        qCDebug(lcImaging) << "EXIF方向1：正常方向，无需旋转";
        result = image;
        break;
    case 2:
        qCDebug(lcImaging) << "EXIF方向2：水平翻转";
        result = image.mirrored(true, false);
        break;
    case 3:
        qCDebug(lcImaging) << "EXIF方向3：180度旋转";
        result = image.mirrored(true, true);
        break;
    case 4:
        qCDebug(lcImaging) << "EXIF方向4：垂直翻转";
        result = image.mirrored(false, true);
        break;
    case 5:
        qCDebug(lcImaging) << "EXIF方向5：图片逆时针90度+翻转，执行顺时针90度+水平翻转纠正";
        result = quarterTurn(image, true).mirrored(true, false);
        break;
    case 6:
        // The stored picture is turned a quarter anticlockwise; a clockwise
        // quarter turn shows it upright, as Qt's own reader does.
        qCDebug(lcImaging) << "EXIF方向6：图片需顺时针旋转90度纠正";
        result = quarterTurn(image, true);
        break;
    case 7:
        qCDebug(lcImaging) << "EXIF方向7：图片顺时针90度+翻转，执行逆时针90度+水平翻转纠正";
        result = quarterTurn(image, false).mirrored(true, false);
        break;
    case 8:
        qCDebug(lcImaging) << "EXIF方向8：图片需逆时针旋转90度纠正";
        result = quarterTurn(image, false);
        break;
    default:
        qCDebug(lcImaging).noquote() << QStringLiteral("未知的EXIF方向值: %1").arg(orientation);
        result = image;
        break;
    }
    if (result.isNull()) {
        qCWarning(lcImaging).noquote() << QStringLiteral("图片旋转失败，EXIF方向: %1").arg(orientation);
        return image;
    }
    // Qt's turn of a picture that is not 32-bit (a grey one) drops its
    // colour space: the numbers are the same, and so is what they mean.
    if (result.colorSpace() != image.colorSpace())
        result.setColorSpace(image.colorSpace());
    qCDebug(lcImaging).noquote() << QStringLiteral("图片旋转成功，EXIF方向: %1, 原尺寸: %2x%3, 新尺寸: %4x%5")
                                         .arg(QString::number(orientation), QString::number(image.width()),
                                              QString::number(image.height()), QString::number(result.width()),
                                              QString::number(result.height()));
    return result;
}

QSize uprightSize(const QSize &stored, int orientation)
{
    return (orientation >= 5 && orientation <= 8) ? stored.transposed() : stored;
}

bool orientInto(const QImage &src, int orientation, QImage *dst)
{
    if (src.depth() != 32 || dst->depth() != 32 || dst->size() != uprightSize(src.size(), orientation))
        return false;
    orientRows(src, orientation, 0, dst->height(), dst->bits(), dst->bytesPerLine());
    return true;
}

void orientRows(const QImage &src, int orientation, int firstRow, int rowCount, uchar *dst, qsizetype dstStride)
{
    const qint64 w = src.width();
    const qint64 h = src.height();
    // Source pixel of upright (x, y): sx = ax*x + bx*y + cx, sy = ay*x + by*y + cy.
    qint64 ax = 1, bx = 0, cx = 0, ay = 0, by = 1, cy = 0;
    switch (orientation) {
    case 2:
        ax = -1, cx = w - 1;
        break;
    case 3:
        ax = -1, cx = w - 1, by = -1, cy = h - 1;
        break;
    case 4:
        by = -1, cy = h - 1;
        break;
    case 5:
        ax = 0, bx = 1, ay = 1, by = 0;
        break;
    case 6:
        ax = 0, bx = 1, ay = -1, by = 0, cy = h - 1;
        break;
    case 7:
        ax = 0, bx = -1, cx = w - 1, ay = -1, by = 0, cy = h - 1;
        break;
    case 8:
        ax = 0, bx = -1, cx = w - 1, ay = 1, by = 0;
        break;
    default:
        break;
    }
    const uchar *srcBits = src.constBits();
    const qint64 srcStride = src.bytesPerLine();
    const qint64 dw = uprightSize(src.size(), orientation).width();
    const qint64 rowEnd = firstRow + rowCount;
    // Tiles keep both pictures' lines in cache when a turn reads columns.
    constexpr qint64 tile = 64;
    const auto copyTiles = [&](auto pixelType) {
        using Pixel = decltype(pixelType);
        const qint64 step = ax * qint64(sizeof(Pixel)) + ay * srcStride;
        for (qint64 ty = firstRow; ty < rowEnd; ty += tile) {
            const qint64 yEnd = qMin(ty + tile, rowEnd);
            for (qint64 tx = 0; tx < dw; tx += tile) {
                const qint64 xEnd = qMin(tx + tile, dw);
                for (qint64 y = ty; y < yEnd; ++y) {
                    const uchar *from = srcBits + (ay * tx + by * y + cy) * srcStride
                        + (ax * tx + bx * y + cx) * qint64(sizeof(Pixel));
                    auto *to = reinterpret_cast<Pixel *>(dst + (y - firstRow) * dstStride) + tx;
                    for (qint64 x = tx; x < xEnd; ++x, from += step)
                        std::memcpy(to++, from, sizeof(Pixel));
                }
            }
        }
    };
    if (src.depth() == 24)
        copyTiles(Rgb888());
    else
        copyTiles(quint32());
}

namespace {

// shrinkInto for pixels of Bytes bytes with red, green and blue at R, G, B.
template<int Bytes, int R, int G, int B>
void shrinkPixels(const QImage &src, int f, QImage *dst)
{
    const int w = src.width();
    const int h = src.height();
    const int dw = dst->width();
    // By two, the common case of a 24-megapixel photo's largest reduced
    // copy: each pixel from two pixels of two lines, without the sums. An
    // odd last line or column averages what there is.
    if (f == 2) {
        for (int dy = 0; dy < dst->height(); ++dy) {
            const uchar *a = src.constScanLine(2 * dy);
            const uchar *b = src.constScanLine(qMin(h - 1, 2 * dy + 1));
            auto *out = reinterpret_cast<QRgb *>(dst->scanLine(dy));
            const int pairs = w / 2;
            for (int dx = 0; dx < pairs; ++dx, a += 2 * Bytes, b += 2 * Bytes) {
                const auto avg = [&](int c) { return (a[c] + a[c + Bytes] + b[c] + b[c + Bytes] + 2) >> 2; };
                out[dx] = 0xff000000u | (quint32(avg(R)) << 16) | (quint32(avg(G)) << 8) | quint32(avg(B));
            }
            if (w % 2) {
                const auto avg = [&](int c) { return (a[c] + b[c] + 1) >> 1; };
                out[pairs] = 0xff000000u | (quint32(avg(R)) << 16) | (quint32(avg(G)) << 8) | quint32(avg(B));
            }
        }
        return;
    }
    std::vector<quint32> sums(size_t(dw) * 3);
    for (int dy = 0; dy < dst->height(); ++dy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = dy * f;
        const int y1 = qMin(h, y0 + f);
        for (int y = y0; y < y1; ++y) {
            const uchar *p = src.constScanLine(y);
            quint32 *sum = sums.data();
            for (int x0 = 0; x0 < w; x0 += f, sum += 3) {
                const int n = qMin(f, w - x0);
                quint32 r = 0;
                quint32 g = 0;
                quint32 b = 0;
                for (int k = 0; k < n; ++k, p += Bytes) {
                    r += p[R];
                    g += p[G];
                    b += p[B];
                }
                sum[0] += r;
                sum[1] += g;
                sum[2] += b;
            }
        }
        auto *out = reinterpret_cast<QRgb *>(dst->scanLine(dy));
        const quint32 rows = quint32(y1 - y0);
        for (int dx = 0; dx < dw; ++dx) {
            const quint32 count = quint32(qMin(f, w - dx * f)) * rows;
            const quint32 *sum = sums.data() + size_t(dx) * 3;
            out[dx] = qRgb(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                           int((sum[2] + count / 2) / count));
        }
    }
}

} // namespace

void shrinkInto(const QImage &src, int factor, QImage *dst)
{
    const int f = qMax(1, factor);
    // Channel order in memory: R, G, B for Format_RGB888; B, G, R, X for a
    // 32-bit picture on a little-endian machine, X, R, G, B on a big one.
    if (src.depth() == 24)
        shrinkPixels<3, 0, 1, 2>(src, f, dst);
    else if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        shrinkPixels<4, 2, 1, 0>(src, f, dst);
    else
        shrinkPixels<4, 1, 2, 3>(src, f, dst);
}

bool decodesWhole(const QSize &size)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    return pixels <= kWholeDecodePixels && size.width() <= kWholeDecodeSide && size.height() <= kWholeDecodeSide;
}

bool rotateDecodesWhole(const QSize &size, qint64 fileSize)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    return pixels <= kWholeDecodePixels && fileSize <= kWholeRotateBytes;
}

QSize rotateDecodeSize(const QSize &size)
{
    const qint64 w = size.width();
    const qint64 h = size.height();
    if (w <= 4096 && h <= 4096)
        return size;
    if (w > h)
        return QSize(4096, int(h * 4096 / w));
    return QSize(int(w * 4096 / h), 4096);
}

QSize rotateBox(const QSize &size, int orientation)
{
    const qint64 w = size.width();
    const qint64 h = size.height();
    QSize box = size;
    if (w * h > 100000000) {
        if (w > h) {
            const qint64 m = qMin<qint64>(w, 8192);
            box = QSize(int(m), int(m * h / w));
        } else {
            const qint64 m = qMin<qint64>(h, 8192);
            box = QSize(int(m * w / h), int(m));
        }
    }
    // The decoded picture is already turned; a quarter turn swaps the box.
    if (orientation >= 5 && orientation <= 8)
        box.transpose();
    return box;
}

QSize reducedSize(const QSize &decoded, int targetSize)
{
    const qint64 w = decoded.width();
    const qint64 h = decoded.height();
    const qint64 t = targetSize;
    // The long side is the size named; the short side keeps the picture's
    // proportion, rounded to the nearest pixel (a 6048 x 4024 photo gives
    // 1920 x 1277, 190 x 126 and 90 x 60). A strip (a panorama slice, a
    // 1-pixel line) would round its short side to nothing and fail the
    // photo; it keeps at least one pixel.
    const auto shortSide = [t](qint64 side, qint64 longSide) {
        return longSide > 0 ? int(qMax<qint64>(1, (2 * t * side + longSide) / (2 * longSide))) : 0;
    };
    if (h >= w)
        return QSize(shortSide(w, h), int(t));
    return QSize(int(t), shortSide(h, w));
}

QSize reducedCopySize(const QSize &decoded, int targetSize)
{
    // Rounded once, in reducedSize: fitting the picture into that size
    // again would shorten the long side by the short side's rounding.
    const QSize target = reducedSize(decoded, targetSize);
    if (qAbs(decoded.width() - target.width()) <= 9 && qAbs(decoded.height() - target.height()) <= 9)
        return decoded;
    return target;
}

QImage makeReduced(const QImage &decoded, int orientation, int targetSize)
{
    if (decoded.isNull())
        return QImage();
    QImage image = decoded;
    const QSize size = reducedCopySize(decoded.size(), targetSize);
    if (size == decoded.size()) {
        qCDebug(lcImaging) << "当前尺寸已接近目标尺寸，跳过缩放";
    } else {
        image = decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.isNull()) {
            qCWarning(lcImaging) << "最终缩放失败:" << size;
            return QImage();
        }
    }
    if (orientation != 1) {
        qCDebug(lcImaging).noquote() << QStringLiteral("缩小后检测到需要旋转，EXIF方向: %1").arg(orientation);
        image = rotateImageByExif(image, orientation);
        if (image.isNull()) {
            qCWarning(lcImaging) << "缩小图片旋转失败:" << orientation;
            return QImage();
        }
        qCDebug(lcImaging).noquote() << QStringLiteral("缩小图片旋转成功，最终尺寸: %1x%2")
                                             .arg(QString::number(image.width()), QString::number(image.height()));
    }
    return image;
}

QByteArray formatOf(const QString &path)
{
    return QFileInfo(PathUtil::toFs(path)).suffix().toLower().toUtf8();
}

namespace {

// The copies below, each written in scope: plainCopy, processImage and
// rotateCopy, confined or not.
bool copyIn(const QString &source, const QString &target, QString *error, const WriteScope &scope)
{
    if (lacksFolder(scope, target, error))
        return false;
    return scope.copyFile(source, target, error);
}

bool reduceIn(const QString &source, const QString &target, int targetSize, QString *reason,
              const WriteScope &scope)
{
    if (reason)
        reason->clear();
    if (lacksFolder(scope, target, reason))
        return false;
    const QString src = PathUtil::toFs(source);
    const QString dst = PathUtil::toFs(target);
    if (targetSize < kMinTargetSize || targetSize > kMaxTargetSize) {
        qCWarning(lcImaging) << "目标尺寸无效:" << targetSize << source;
        return false;
    }
    SourceFile file(src);
    if (!opened(file, reason))
        return false;
    if (PathUtil::sameFile(src, dst)) {
        // The picked file is the reduced copy itself: writing would destroy it.
        qCWarning(lcImaging) << "源文件与目标文件相同，不覆盖:" << source;
        return false;
    }
    // A JPEG goes the codec's way, which reads the file once and checks it
    // is whole: decoded at the smallest DCT-scaled size that is large enough.
    // It goes before Qt's reader reads the header: the codec reads a header
    // crowded with segments in linear time, Qt's reader in minutes.
    const QByteArray format = formatOf(source);
    if ((format == "jpg" || format == "jpeg") && !TfPhotoJob::runningHere()) {
        file.close();
        return TfPhotoJob::makeCopy(src, dst, targetSize, reason, scope);
    }
    if (!qtMayRead(&file, reason))
        return false;
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        qCWarning(lcImaging) << "无法读取图片:" << source;
        if (reason && readAsOpened(file, reason))
            *reason = QStringLiteral("无法识别的图片");
        return false;
    }
    const QSize size = reader.size();
    if (size.width() < 0 || size.height() < 0) {
        qCWarning(lcImaging) << "无法获取图片尺寸:" << source;
        undecodable(file, reader, reason);
        return false;
    }
    qCDebug(lcImaging).noquote() << QStringLiteral("原图尺寸: %1x%2")
                                         .arg(QString::number(size.width()), QString::number(size.height()));
    if (isCutShortJpeg(&file)) {
        qCWarning(lcImaging) << "图片文件不完整:" << source;
        if (reason)
            *reason = truncatedText();
        return false;
    }

    QImage image;
    if (decodesWhole(size)) {
        const int orientation = orientationOf(&file, reader);
        const QImage decoded = reader.read();
        if (decoded.isNull()) {
            qCWarning(lcImaging) << "图片读取失败:" << source << reader.errorString();
            undecodable(file, reader, reason);
            return false;
        }
        if (!readAsOpened(file, reason))
            return false;
        image = makeReduced(decoded, orientation, targetSize);
        if (image.isNull())
            return false;
        ColourProfile::makeSrgb(&image, decoded.colorSpace().iccProfile());
    } else {
        qCDebug(lcImaging).noquote() << QStringLiteral("检测到超大图片 (%1x%2)，使用渐进式缩放处理")
                                             .arg(QString::number(size.width()), QString::number(size.height()));
        const int orientation = orientationOf(&file, reader);
        QSize scaled = calcIntermediateSize(size, targetSize);
        reader.setScaledSize(scaled);
        QImage decoded = reader.read();
        if (decoded.isNull()) {
            qCWarning(lcImaging) << "超大图片渐进式读取失败:" << source;
            scaled = QSize(qMin(scaled.width(), 2048), qMin(scaled.height(), 2048));
            file.seek(0);
            QImageReader retry(&file);
            retry.setAutoTransform(false);
            retry.setScaledSize(scaled);
            decoded = retry.read();
            if (decoded.isNull()) {
                qCWarning(lcImaging) << "保守模式读取仍然失败:" << source;
                undecodable(file, retry, reason);
                return false;
            }
        }
        if (!readAsOpened(file, reason))
            return false;
        qCDebug(lcImaging).noquote() << QStringLiteral("渐进式缩放成功，中间尺寸: %1x%2")
                                             .arg(QString::number(decoded.width()), QString::number(decoded.height()));
        image = makeReduced(decoded, orientation, targetSize);
        if (image.isNull())
            return false;
        ColourProfile::makeSrgb(&image, decoded.colorSpace().iccProfile());
    }

    qCDebug(lcImaging) << "要保存图片了:" << target;
    const int quality = (format == "jpg" || format == "jpeg" || format == "webp") ? 90 : -1;
    QString error;
    if (!scope.writeImage(dst, image, format, quality, &error)) {
        qCWarning(lcImaging) << "图片保存失败:" << error;
        if (reason)
            *reason = error;
        return false;
    }
    qCDebug(lcImaging).noquote() << QStringLiteral("图片处理成功: %1 -> %2 (最终尺寸: %3x%4)")
                                         .arg(source, target, QString::number(image.width()),
                                              QString::number(image.height()));
    return true;
}

// The upright picture of an open file, for decodeUpright: null when the
// picture cannot be decoded, with *truncated set when it was cut short, and
// *reason when its header is one Qt's reader is not let at.
QImage decodeUprightFrom(SourceFile &file, qint64 fileSize, bool forCopy, bool *truncated, QString *reason)
{
    const QString &src = file.path();
    if (!qtMayRead(&file, reason))
        return QImage();
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        qCWarning(lcImaging) << (forCopy ? "无法读取图片进行旋转拷贝:" : "旋转时无法读取图片:") << src;
        return QImage();
    }
    const QSize size = reader.size();
    if (size.width() < 0 || size.height() < 0) {
        qCWarning(lcImaging) << (forCopy ? "无法获取图片尺寸进行旋转拷贝:" : "无法获取图片尺寸进行旋转:") << src;
        return QImage();
    }
    if (isCutShortJpeg(&file)) {
        qCWarning(lcImaging) << "图片文件不完整:" << src;
        *truncated = true;
        return QImage();
    }
    if (rotateDecodesWhole(size, fileSize)) {
        const int orientation = orientationOf(&file, reader);
        const QImage image = reader.read();
        if (image.isNull()) {
            qCWarning(lcImaging) << (forCopy ? "旋转拷贝时无法读取图片:" : "旋转时无法读取图片:") << src;
            return image;
        }
        return rotateImageByExif(image, orientation);
    }
    const qint64 pixels = qint64(size.width()) * size.height();
    qCDebug(lcImaging).noquote() << QString(forCopy ? QStringLiteral("超大图片旋转拷贝处理 (%1x%2, %3MP)")
                                                     : QStringLiteral("超大图片旋转处理 (%1x%2, %3MP)"))
                                         .arg(QString::number(size.width()), QString::number(size.height()),
                                              QString::number(double(pixels) / 1000000.0, 'f', 1));
    const int orientation = orientationOf(&file, reader);
    const QSize decodeSize = rotateDecodeSize(size);
    if (decodeSize != size)
        reader.setScaledSize(decodeSize);
    QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcImaging) << (forCopy ? "超大图片渐进式旋转拷贝读取失败:" : "超大图片渐进式旋转读取失败:") << src;
        return QImage();
    }
    image = rotateImageByExif(image, orientation);
    if (decodeSize != size) {
        const QSize box = rotateBox(size, orientation);
        qCDebug(lcImaging).noquote() << QStringLiteral("缩放回目标尺寸: %1x%2 -> %3x%4")
                                             .arg(QString::number(image.width()), QString::number(image.height()),
                                                  QString::number(box.width()), QString::number(box.height()));
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// The upright picture rotateCopy and rotateInPlace write; null when the
// picture cannot be decoded, with *truncated set when it was cut short, or
// when the file changed or failed to read while it was decoded (*reason
// says so). forCopy tells the two callers' log lines apart. Its numbers are
// the source's, and so is its profile where it fits the picture.
QImage decodeUpright(const QString &src, qint64 fileSize, bool forCopy, bool *truncated, QString *reason = nullptr)
{
    *truncated = false;
    SourceFile file(src);
    if (!opened(file, reason))
        return QImage();
    QImage image = decodeUprightFrom(file, fileSize, forCopy, truncated, reason);
    ColourProfile::keepFittingProfile(&image);
    // Also when the decode failed: a file that changed under it says so
    // rather than that it is no picture.
    if (!readAsOpened(file, reason)) {
        *truncated = false;
        return QImage();
    }
    return image;
}

// What an upright copy of a JPEG that Qt's reader decoded keeps of its
// source, read from the file's first bytes (its header, up to the first
// scan): the metadata, the frame header and the orientation. False when the
// file is no JPEG the codec reads the header of.
struct JpegSource
{
    QList<TfJpeg::Segment> metadata;
    TfJpeg::Header header;
    int orientation = 1;
};

bool readJpegSource(const QString &src, JpegSource *jpeg)
{
    QFile file;
    if (!FileOps::openSource(src, &file))
        return false;
    QByteArray head;
    // Its profile may run to 16 MB in APP2 segments.
    for (qint64 want : {qint64(256 * 1024), qint64(4 * 1024 * 1024), qint64(32 * 1024 * 1024)}) {
        head.append(file.read(want - head.size()));
        jpeg->metadata.clear();
        if (TfJpeg::metadataOf(head, &jpeg->metadata)) {
            QBuffer buffer(&head);
            buffer.open(QIODevice::ReadOnly);
            const int orientation = jpegExifOrientation(&buffer);
            jpeg->orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
            return TfJpeg::readHeader(reinterpret_cast<const uchar *>(head.constData()), head.size(), &jpeg->header);
        }
        if (head.size() < want)
            return false;
    }
    return false;
}

// The upright picture of a JPEG, written as the engine writes its turned
// copies: by the codec, at the source's sampling, with the camera's
// metadata made upright (Qt's writer keeps none of it), and with the
// source's profile only where it still fits the picture (never a CMYK one
// on the RGB pixels Qt's reader made of ink).
bool writeUprightJpeg(const QString &dst, const QImage &image, const JpegSource &source, const WriteScope &scope,
                      QString *error)
{
    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
    const QImage pixels = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    TfJpeg::UprightMetadata metadata;
    metadata.segments = &source.metadata;
    metadata.size = pixels.size();
    metadata.orientation = source.orientation;
    metadata.keepProfile =
        ColourProfile::fitsCopy(ColourProfile::ofSegments(source.metadata), grey, TfJpeg::isCmyk(source.header));
    const int sampling =
        grey ? TfJpeg::kSamplingGray : TfJpeg::uprightSampling(source.header.subsampling, source.orientation);
    return scope.writeWith(
        dst,
        [&](QIODevice *device, QString *fillError) {
            bool refused = false;
            return TfJpeg::encodeUprightTo(pixels, 1, 95, sampling, device, fillError, &metadata, &refused);
        },
        error);
}

bool turnIn(const QString &source, const QString &target, QString *reason, const WriteScope &scope)
{
    QString why;
    const bool ok = [&]() {
        if (lacksFolder(scope, target, &why))
            return false;
        const QString src = PathUtil::toFs(source);
        const QString dst = PathUtil::toFs(target);
        if (PathUtil::sameFile(src, dst)) {
            // Picked from the order's own folder: the photo is already in place.
            qCWarning(lcImaging) << "源文件与目标文件相同，保留原文件:" << source;
            return true;
        }
        // A JPEG is turned without decoding where its size and the memory
        // budget allow it, and keeps the camera's metadata either way.
        const QByteArray jpegFormat = formatOf(source);
        if ((jpegFormat == "jpg" || jpegFormat == "jpeg") && !TfPhotoJob::runningHere()) {
            const bool made = TfPhotoJob::makeCopy(src, dst, 0, &why, scope);
            return made;
        }
        // Never decoded: the copy keeps the source's pixels and its
        // orientation tag, so that viewers still show it upright.
        SourceFile sourceFile(src);
        if (!opened(sourceFile, &why))
            return false;
        const qint64 fileSize = sourceFile.size();
        if (fileSize > kNeverDecodeBytes) {
            if (isCutShortJpeg(&sourceFile)) {
                qCWarning(lcImaging) << "图片文件不完整:" << source;
                why = truncatedText();
                return false;
            }
            if (!qtMayRead(&sourceFile, &why))
                return false;
            if (!QImageReader(&sourceFile).size().isValid()) {
                qCWarning(lcImaging) << "无法读取图片进行旋转拷贝:" << source;
                why = notTurnedText();
                return false;
            }
            qCWarning(lcImaging).noquote()
                << QStringLiteral("文件过大 (%1MB)，不旋转像素，保留方向标记直接拷贝: %2").arg(mb(fileSize), source);
            sourceFile.close();
            QString error;
            if (!copyIn(src, dst, &error, scope)) {
                qCWarning(lcImaging) << "文件拷贝失败:" << error;
                why = error;
                return false;
            }
            return true;
        }
        sourceFile.close();
        why = notTurnedText();
        try {
            qCDebug(lcImaging).noquote() << QStringLiteral("开始旋转拷贝，文件大小: %1MB, 源文件: %2")
                                                 .arg(mb(fileSize), source);
            QElapsedTimer timer;
            timer.start();
            bool truncated = false;
            const QImage image = decodeUpright(src, fileSize, true, &truncated, &why);
            if (image.isNull()) {
                if (truncated)
                    why = truncatedText();
                return false;
            }
            if (timer.elapsed() > 10000)
                qCDebug(lcImaging).noquote()
                    << QStringLiteral("图片旋转拷贝读取耗时较长: %1秒").arg(seconds(timer.elapsed()));
            const QByteArray format = formatOf(source);
            const bool jpeg = format == "jpg" || format == "jpeg";
            JpegSource jpegSource;
            QString error;
            const bool written = jpeg && readJpegSource(src, &jpegSource)
                ? writeUprightJpeg(dst, image, jpegSource, scope, &error)
                : scope.writeImage(dst, image, format, jpeg ? 95 : -1, &error);
            if (!written) {
                qCWarning(lcImaging).noquote()
                    << QStringLiteral("图片旋转拷贝保存失败: %1, 错误: %2").arg(target, error);
                why = error;
                return false;
            }
            qCDebug(lcImaging).noquote() << QStringLiteral("图片旋转拷贝成功: %1 -> %2 (耗时: %3秒)")
                                                 .arg(source, target, seconds(timer.elapsed()));
            return true;
        } catch (const std::exception &e) {
            qCWarning(lcImaging).noquote() << QStringLiteral("图片旋转拷贝异常: %1, 错误: %2")
                                                   .arg(source, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            qCWarning(lcImaging).noquote() << QStringLiteral("图片旋转拷贝未知异常: %1").arg(source);
        }
        return false;
    }();
    if (reason)
        *reason = ok ? QString() : why;
    return ok;
}

} // namespace

bool plainCopy(const QString &source, const QString &target, QString *error, const QString &folder)
{
    return copyIn(source, target, error, WriteScope::inside(folder));
}

bool processImage(const QString &source, const QString &target, int targetSize, QString *reason,
                  const QString &folder)
{
    return reduceIn(source, target, targetSize, reason, WriteScope::inside(folder));
}

bool processImageUnconfined(const QString &source, const QString &target, int targetSize, QString *reason)
{
    return reduceIn(source, target, targetSize, reason, WriteScope::unconfined());
}

bool rotateCopy(const QString &source, const QString &target, QString *reason, const QString &folder)
{
    return turnIn(source, target, reason, WriteScope::inside(folder));
}

bool rotateCopyUnconfined(const QString &source, const QString &target, QString *reason)
{
    return turnIn(source, target, reason, WriteScope::unconfined());
}

bool rotateInPlace(const QString &path)
{
    const QString fs = PathUtil::toFs(path);
    const qint64 fileSize = QFileInfo(fs).size();
    if (fileSize > kNeverDecodeBytes) {
        qCDebug(lcImaging).noquote() << QStringLiteral("文件过大 (%1MB)，跳过旋转处理: %2").arg(mb(fileSize), path);
        return true;
    }
    const int orientation = readExifOrientation(fs);
    if (orientation == 1) {
        qCDebug(lcImaging) << "图片方向正常，无需旋转:" << path;
        return true;
    }
    try {
        qCDebug(lcImaging).noquote() << QStringLiteral("检测到图片需要旋转，EXIF方向: %1, 文件大小: %2MB, 文件: %3")
                                             .arg(QString::number(orientation), mb(fileSize), path);
        QElapsedTimer timer;
        timer.start();
        bool truncated = false;
        const QImage image = decodeUpright(fs, fileSize, false, &truncated);
        if (image.isNull())
            return false;
        if (timer.elapsed() > 10000)
            qCDebug(lcImaging).noquote() << QStringLiteral("图片旋转读取耗时较长: %1秒").arg(seconds(timer.elapsed()));
        const QByteArray format = formatOf(path);
        int quality = -1;
        if (format == "jpg" || format == "jpeg")
            quality = fileSize <= 20971520 ? 95 : 85;
        QString error;
        if (!WriteScope::unconfined().writeImage(fs, image, format, quality, &error)) {
            qCWarning(lcImaging).noquote() << QStringLiteral("图片旋转保存失败: %1, 错误: %2").arg(path, error);
            return false;
        }
        qCDebug(lcImaging).noquote() << QStringLiteral("图片旋转成功: %1 (耗时: %2秒)").arg(path, seconds(timer.elapsed()));
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcImaging).noquote() << QStringLiteral("图片旋转异常: %1, 错误: %2")
                                               .arg(path, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        qCWarning(lcImaging).noquote() << QStringLiteral("图片旋转未知异常: %1").arg(path);
    }
    return false;
}

} // namespace TfImage
