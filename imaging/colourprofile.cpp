#include "imaging/colourprofile.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <QColorSpace>
#include <QCryptographicHash>

#include <lcms2.h>

#include "imaging/imaginglog.h"

namespace ColourProfile {

namespace {

const char kIccTag[] = "ICC_PROFILE"; // and its terminating zero
constexpr int kIccTagBytes = 12;
// The tag, then the chunk's sequence number and the count of chunks.
constexpr int kChunkHeadBytes = kIccTagBytes + 2;
constexpr int kIccHeaderBytes = 128;

quint32 bigEndian32(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The header of a whole profile: its size and the file signature.
bool hasProfileHeader(const QByteArray &icc)
{
    return icc.size() >= kIccHeaderBytes && bigEndian32(icc, 0) >= quint32(kIccHeaderBytes)
        && bigEndian32(icc, 0) <= quint32(icc.size()) && std::memcmp(icc.constData() + 36, "acsp", 4) == 0;
}

void logLibraryError(cmsContext, cmsUInt32Number code, const char *text)
{
    qCDebug(lcImaging).noquote() << QStringLiteral("色彩管理库: %1 (%2)").arg(QString::fromLatin1(text)).arg(code);
}

// Four bytes a pixel as QImage's 32-bit formats lay out 0xAARRGGBB in
// memory; the fourth byte is left alone.
constexpr cmsUInt32Number kFourBytes = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;

bool isGrayFormat(QImage::Format format)
{
    return format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16;
}

// Within a level of the numbers each colour comes in as: a conversion
// that changes nothing more than the rounding of another sRGB profile.
bool nearlyEqual(int a, int b)
{
    return qAbs(a - b) <= 1;
}

} // namespace

// The library's transform, or a table of 256 sRGB colours for the grey
// levels; made whole by its constructor, never changed after, so that
// threads share it.
class Conversion::Transform
{
public:
    ~Transform()
    {
        if (m_four)
            cmsDeleteTransform(m_four);
        if (m_three)
            cmsDeleteTransform(m_three);
    }

    // RGB in place: one transform for each pixel layout (a transform's
    // formats are fixed when it is made; changing them is not safe for
    // threads that share it).
    cmsHTRANSFORM m_four = nullptr;
    cmsHTRANSFORM m_three = nullptr;
    // Grey: the sRGB colour of each level.
    std::vector<uchar> m_grayTable;
};

Conversion::Conversion(From from, std::unique_ptr<Transform> transform)
    : m_from(from)
    , m_transform(std::move(transform))
{
}

Conversion::~Conversion() = default;

bool isProfileSegment(const TfJpeg::Segment &segment)
{
    return segment.marker == 0xe2 && segment.payload.size() >= kChunkHeadBytes
        && std::memcmp(segment.payload.constData(), kIccTag, kIccTagBytes) == 0;
}

QByteArray ofSegments(const QList<TfJpeg::Segment> &segments)
{
    // Chunks by sequence number, 1 to the count every chunk names.
    std::vector<const QByteArray *> chunks;
    for (const TfJpeg::Segment &s : segments) {
        if (!isProfileSegment(s))
            continue;
        const int sequence = uchar(s.payload.at(kIccTagBytes));
        const int count = uchar(s.payload.at(kIccTagBytes + 1));
        if (count == 0 || sequence == 0 || sequence > count || (!chunks.empty() && int(chunks.size()) != count))
            return QByteArray();
        if (chunks.empty())
            chunks.resize(size_t(count), nullptr);
        const QByteArray *&slot = chunks[size_t(sequence - 1)];
        // A writer that repeats a chunk word for word still gives one
        // profile; two different chunks of one number give none.
        if (slot && slot->mid(kChunkHeadBytes) != s.payload.mid(kChunkHeadBytes))
            return QByteArray();
        slot = &s.payload;
    }
    if (chunks.empty())
        return QByteArray();
    QByteArray icc;
    for (const QByteArray *chunk : chunks) {
        if (!chunk)
            return QByteArray();
        icc.append(chunk->constData() + kChunkHeadBytes, chunk->size() - kChunkHeadBytes);
    }
    if (!hasProfileHeader(icc))
        return QByteArray();
    // A writer may pad the last chunk: the profile is as long as it says.
    icc.truncate(int(bigEndian32(icc, 0)));
    return icc;
}

Space spaceOf(const QByteArray &icc)
{
    if (!hasProfileHeader(icc))
        return Space::None;
    const char *signature = icc.constData() + 16;
    if (std::memcmp(signature, "RGB ", 4) == 0)
        return Space::Rgb;
    if (std::memcmp(signature, "GRAY", 4) == 0)
        return Space::Gray;
    if (std::memcmp(signature, "CMYK", 4) == 0)
        return Space::Cmyk;
    return Space::Other;
}

bool fitsCopy(const QByteArray &icc, bool grey, bool fromInk)
{
    return !fromInk && spaceOf(icc) == (grey ? Space::Gray : Space::Rgb);
}

std::shared_ptr<const Conversion> Conversion::toSrgb(const QByteArray &icc, From from)
{
    // The usual photo has no profile: nothing to look up.
    if (icc.isEmpty())
        return nullptr;
    static std::once_flag logged;
    std::call_once(logged, []() { cmsSetLogErrorHandler(logLibraryError); });

    // Each profile's conversion once: a batch of photos from one camera or
    // one editor shares it. Made under the lock, so that two threads never
    // make the same one; a handful of profiles are met in a day's work.
    static std::mutex mutex;
    static std::map<QByteArray, std::shared_ptr<const Conversion>> made;
    constexpr size_t kMaxKept = 16;
    const QByteArray key = QByteArray(1, char('0' + int(from))) + QCryptographicHash::hash(icc, QCryptographicHash::Md5);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = made.find(key);
    if (found != made.end())
        return found->second;
    if (made.size() >= kMaxKept)
        made.erase(made.begin());
    std::shared_ptr<const Conversion> conversion = make(icc, from);
    made.emplace(key, conversion);
    return conversion;
}

std::shared_ptr<const Conversion> Conversion::make(const QByteArray &icc, From from)
{
    static const cmsColorSpaceSignature spaces[] = {cmsSigRgbData, cmsSigGrayData, cmsSigCmykData};
    if (!hasProfileHeader(icc))
        return nullptr;
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!source)
        return nullptr;
    const cmsProfileClassSignature kind = cmsGetDeviceClass(source);
    // A device link, an abstract or a named-colour profile describes no
    // picture's colours.
    const bool describesPixels = kind == cmsSigInputClass || kind == cmsSigDisplayClass || kind == cmsSigOutputClass
        || kind == cmsSigColorSpaceClass;
    if (!describesPixels || cmsGetColorSpace(source) != spaces[int(from)]) {
        cmsCloseProfile(source);
        return nullptr;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    auto transform = std::make_unique<Transform>();
    // Perceptual, as viewers render a CMYK photo from its A2B0 table; a
    // matrix profile has one way only. No one-pixel cache, so that
    // threads may share the transform.
    const auto create = [&](cmsUInt32Number in, cmsUInt32Number out) {
        return srgb ? cmsCreateTransform(source, in, srgb, out, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE) : nullptr;
    };
    bool ok = false;
    bool changes = true;
    switch (from) {
    case From::Rgb: {
        transform->m_four = create(kFourBytes, kFourBytes);
        transform->m_three = create(TYPE_RGB_8, TYPE_RGB_8);
        ok = transform->m_four && transform->m_three;
        if (ok) {
            // An sRGB profile of any maker changes no colour of a grid
            // through the cube.
            std::vector<uchar> in;
            for (int r = 0; r < 8; ++r) {
                for (int g = 0; g < 8; ++g) {
                    for (int b = 0; b < 8; ++b)
                        in.insert(in.end(), {uchar(r * 255 / 7), uchar(g * 255 / 7), uchar(b * 255 / 7)});
                }
            }
            std::vector<uchar> out(in.size());
            cmsDoTransform(transform->m_three, in.data(), out.data(), cmsUInt32Number(in.size() / 3));
            changes = false;
            for (size_t i = 0; i < in.size() && !changes; ++i)
                changes = !nearlyEqual(in[i], out[i]);
        }
        break;
    }
    case From::Gray: {
        cmsHTRANSFORM gray = create(TYPE_GRAY_8, TYPE_RGB_8);
        ok = gray != nullptr;
        if (ok) {
            uchar levels[256];
            for (int v = 0; v < 256; ++v)
                levels[v] = uchar(v);
            transform->m_grayTable.resize(256 * 3);
            cmsDoTransform(gray, levels, transform->m_grayTable.data(), 256);
            cmsDeleteTransform(gray);
            changes = false;
            for (int i = 0; i < 256 * 3 && !changes; ++i)
                changes = !nearlyEqual(transform->m_grayTable[size_t(i)], i / 3);
        }
        break;
    }
    case From::Cmyk:
        transform->m_three = create(TYPE_CMYK_8_REV, TYPE_RGB_8);
        ok = transform->m_three != nullptr;
        break;
    }
    if (srgb)
        cmsCloseProfile(srgb);
    // The transform holds what it needs of the profiles.
    cmsCloseProfile(source);
    if (!ok) {
        qCWarning(lcImaging) << "色彩配置文件无法使用，按未标记处理";
        return nullptr;
    }
    if (!changes)
        return nullptr;
    return std::shared_ptr<const Conversion>(new Conversion(from, std::move(transform)));
}

void Conversion::convertRows(uchar *rows, int width, int count, qsizetype stride, int bytesPerPixel) const
{
    if (width <= 0 || m_from == From::Cmyk)
        return;
    for (int y = 0; y < count; ++y) {
        uchar *row = rows + qsizetype(y) * stride;
        if (m_from == From::Rgb) {
            // The same buffer in and out: the library allows it for one
            // format.
            cmsDoTransform(bytesPerPixel == 4 ? m_transform->m_four : m_transform->m_three, row, row,
                           cmsUInt32Number(width));
            continue;
        }
        const uchar *table = m_transform->m_grayTable.data();
        if (bytesPerPixel == 4) {
            auto *pixel = reinterpret_cast<QRgb *>(row);
            for (int x = 0; x < width; ++x) {
                const uchar *c = table + qGreen(pixel[x]) * 3;
                pixel[x] = qRgba(c[0], c[1], c[2], qAlpha(pixel[x]));
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const uchar *c = table + row[x * 3 + 1] * 3;
                std::memcpy(row + x * 3, c, 3);
            }
        }
    }
}

void Conversion::convert(QImage *image) const
{
    if (!image || image->isNull() || m_from == From::Cmyk)
        return;
    if (m_from == From::Gray && image->format() == QImage::Format_Grayscale8) {
        const uchar *table = m_transform->m_grayTable.data();
        for (int y = 0; y < image->height(); ++y) {
            uchar *row = image->scanLine(y);
            // sRGB grey: the three channels are one level apart at most.
            for (int x = 0; x < image->width(); ++x)
                row[x] = table[row[x] * 3 + 1];
        }
        return;
    }
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 && format != QImage::Format_RGB888)
        *image = image->convertToFormat(image->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image->isNull())
        return;
    convertRows(image->bits(), image->width(), image->height(), image->bytesPerLine(), image->depth() / 8);
}

void Conversion::fromCmyk(const uchar *cmyk, uchar *out, int width, int bytesPerPixel) const
{
    if (width <= 0 || m_from != From::Cmyk)
        return;
    // Three bytes a pixel first, then spread over four from the last pixel
    // back: a pixel's four bytes start no earlier than its three, so none
    // is written over before it is read.
    cmsDoTransform(m_transform->m_three, cmyk, out, cmsUInt32Number(width));
    if (bytesPerPixel != 4)
        return;
    for (int x = width - 1; x >= 0; --x) {
        const uchar *c = out + x * 3;
        const QRgb rgb = qRgb(c[0], c[1], c[2]);
        std::memcpy(out + x * 4, &rgb, 4);
    }
}

void Conversion::invertCmyk(const uchar *cmyk, uchar *out, int width, int bytesPerPixel)
{
    // Adobe's files store ink inverted: 255 is none. Black darkens the
    // rest as a multiplier.
    for (int x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        const int r = k * cmyk[0] / 255;
        const int g = k * cmyk[1] / 255;
        const int b = k * cmyk[2] / 255;
        if (bytesPerPixel == 4) {
            const QRgb rgb = qRgb(r, g, b);
            std::memcpy(out + x * 4, &rgb, 4);
        } else {
            out[x * 3] = uchar(r);
            out[x * 3 + 1] = uchar(g);
            out[x * 3 + 2] = uchar(b);
        }
    }
}

void makeSrgb(QImage *image, const QByteArray &icc, bool fromGrey)
{
    if (!image || image->isNull())
        return;
    const Space space = spaceOf(icc);
    const bool gray = fromGrey || isGrayFormat(image->format());
    if ((space == Space::Rgb && !gray) || (space == Space::Gray && gray)) {
        const auto conversion = Conversion::toSrgb(icc, gray ? Conversion::From::Gray : Conversion::From::Rgb);
        if (conversion)
            conversion->convert(image);
    }
    image->setColorSpace(QColorSpace());
}

void keepFittingProfile(QImage *image)
{
    if (!image || image->isNull())
        return;
    const QByteArray icc = image->colorSpace().iccProfile();
    if (icc.isEmpty())
        return;
    if (!fitsCopy(icc, isGrayFormat(image->format())))
        image->setColorSpace(QColorSpace());
}

} // namespace ColourProfile
