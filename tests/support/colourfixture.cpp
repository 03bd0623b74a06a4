#include "tests/support/colourfixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <QColorSpace>
#include <QImageReader>

#include <lcms2.h>
// libjpeg's API, which writes CMYK and YCCK as asked; TurboJPEG's writes
// CMYK only as YCCK.
#include <jpeglib.h>
#include <turbojpeg.h>

namespace ColourFixture {

namespace {

QByteArray saved(cmsHPROFILE profile)
{
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

cmsHPROFILE rgbWith(const cmsCIExyYTRIPLE &primaries, cmsToneCurve *curve)
{
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

cmsToneCurve *srgbCurve()
{
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// The inks of the CMYK profile (0 none, 1 full) to Lab: light through
// inks whose densities and hues stray from the plain opposites of red,
// green and blue, so that a viewer that only inverts them is far off.
cmsInt32Number cmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    const double c = in[0] / 65535.0;
    const double m = in[1] / 65535.0;
    const double y = in[2] / 65535.0;
    const double k = in[3] / 65535.0;
    const double light = 1.0 - 0.97 * k;
    const double r = std::pow((1.0 - 0.85 * c) * (1.0 - 0.1 * m), 1.8) * light;
    const double g = std::pow((1.0 - 0.9 * m) * (1.0 - 0.25 * c) * (1.0 - 0.1 * y), 1.6) * light;
    const double b = std::pow((1.0 - 0.8 * y) * (1.0 - 0.3 * m), 2.0) * light;
    // Linear light to XYZ (D50) by sRGB's primaries, then Lab.
    cmsCIEXYZ xyz;
    xyz.X = 0.4361 * r + 0.3851 * g + 0.1431 * b;
    xyz.Y = 0.2225 * r + 0.7169 * g + 0.0606 * b;
    xyz.Z = 0.0139 * r + 0.0971 * g + 0.7141 * b;
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// The marker segments of a JPEG up to its first scan.
std::vector<std::pair<uchar, QByteArray>> segmentsOf(const QByteArray &jpeg)
{
    std::vector<std::pair<uchar, QByteArray>> found;
    const auto *d = reinterpret_cast<const uchar *>(jpeg.constData());
    int at = 2;
    while (at + 4 <= jpeg.size() && d[at] == 0xff) {
        const uchar marker = d[at + 1];
        if (marker == 0xda || marker == 0xd9)
            break;
        const int length = (d[at + 2] << 8) | d[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        found.emplace_back(marker, jpeg.mid(at + 4, length - 2));
        at += 2 + length;
    }
    return found;
}

QByteArray segment(uchar marker, const QByteArray &payload)
{
    QByteArray s;
    s.append(char(0xff));
    s.append(char(marker));
    s.append(char((payload.size() + 2) >> 8));
    s.append(char((payload.size() + 2) & 0xff));
    s.append(payload);
    return s;
}

} // namespace

QByteArray rgbProfile(Rgb kind)
{
    switch (kind) {
    case Rgb::Srgb:
        return saved(cmsCreate_sRGBProfile());
    case Rgb::QtSrgb:
        return QColorSpace(QColorSpace::SRgb).iccProfile();
    case Rgb::AdobeLike:
        return saved(rgbWith({{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}},
                             cmsBuildGamma(nullptr, 563.0 / 256.0)));
    case Rgb::P3Like:
        return saved(rgbWith({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}, srgbCurve()));
    case Rgb::Large: {
        std::vector<cmsUInt16Number> table(16384);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = cmsUInt16Number(std::lround(std::pow(double(i) / double(table.size() - 1), 563.0 / 256.0) * 65535.0));
        cmsToneCurve *curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
        // Three tables of their own: one shared is written once.
        cmsToneCurve *curves[3] = {curve, cmsDupToneCurve(curve), cmsDupToneCurve(curve)};
        const cmsCIExyYTRIPLE adobe = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &adobe, curves);
        for (cmsToneCurve *c : curves)
            cmsFreeToneCurve(c);
        return saved(profile);
    }
    }
    return QByteArray();
}

QByteArray grayProfile(double gamma)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return saved(profile);
}

QByteArray cmykProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Version 2: its table is written as a plain lut16.
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, cmykSampler, nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, table);
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    return saved(profile);
}

QByteArray withProfile(const QByteArray &jpeg, const QByteArray &icc, int chunks)
{
    constexpr int kMaxChunk = 65533 - 14;
    const int count = qMax(chunks, (icc.size() + kMaxChunk - 1) / kMaxChunk);
    const int each = (icc.size() + count - 1) / count;
    QByteArray segments;
    for (int i = 0; i < count; ++i) {
        QByteArray payload("ICC_PROFILE", 12);
        payload.append(char(i + 1));
        payload.append(char(count));
        payload.append(icc.mid(i * each, each));
        segments.append(segment(0xe2, payload));
    }
    // After SOI and the APPn segments already there.
    int at = 2;
    for (const auto &s : segmentsOf(jpeg)) {
        if (s.first < 0xe0 || s.first > 0xef)
            break;
        at += 4 + s.second.size();
    }
    QByteArray out = jpeg;
    out.insert(at, segments);
    return out;
}

QByteArray cmykJpeg(const QImage &picture, const JpegFixture::Options &options, const CmykOptions &cmyk,
                    const QByteArray &icc)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    std::vector<uchar> ink(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = rgb.pixel(x, y);
            const int c = 255 - qRed(p);
            const int m = 255 - qGreen(p);
            const int ye = 255 - qBlue(p);
            const int k = qMin(c, qMin(m, ye));
            const auto under = [k](int v) { return k == 255 ? 0 : (v - k) * 255 / (255 - k); };
            uchar *q = ink.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            // Stored inverted, as Adobe's files store ink: 255 is none.
            q[0] = uchar(255 - under(c));
            q[1] = uchar(255 - under(m));
            q[2] = uchar(255 - under(ye));
            q[3] = uchar(255 - k);
        }
    }
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, cmyk.ycck ? JCS_YCCK : JCS_CMYK);
    for (int c = 0; c < 4; ++c) {
        info.comp_info[c].h_samp_factor = cmyk.factors[c][0];
        info.comp_info[c].v_samp_factor = cmyk.factors[c][1];
    }
    jpeg_set_quality(&info, cmyk.quality, TRUE);
    if (cmyk.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = ink.data() + size_t(info.next_scanline) * size_t(w) * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char *>(memory), int(size));
    std::free(memory);
    jpeg = JpegFixture::withExif(jpeg, options, picture);
    return icc.isEmpty() ? jpeg : withProfile(jpeg, icc);
}

QImage managedView(const QByteArray &jpeg, const QByteArray &icc)
{
    tjhandle handle = tjInitDecompress();
    int w = 0;
    int h = 0;
    int sampling = 0;
    int colorspace = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(jpeg.constData());
    QImage view;
    if (tjDecompressHeader3(handle, data, jpeg.size(), &w, &h, &sampling, &colorspace) == 0) {
        const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
        cmsHPROFILE source = icc.isEmpty() ? nullptr : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        // A grey profile on a grey picture: its one channel converted.
        const bool grey = source && cmsGetColorSpace(source) == cmsSigGrayData && colorspace == TJCS_GRAY;
        const int channels = cmyk ? 4 : grey ? 1 : 3;
        std::vector<uchar> pixels(size_t(w) * size_t(h) * size_t(channels));
        if (tjDecompress2(handle, data, jpeg.size(), pixels.data(), w, 0, h,
                          cmyk ? TJPF_CMYK : grey ? TJPF_GRAY : TJPF_RGB, 0)
            == 0) {
            view = QImage(w, h, QImage::Format_RGB888);
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            cmsHTRANSFORM transform =
                source ? cmsCreateTransform(source, cmyk ? TYPE_CMYK_8_REV : grey ? TYPE_GRAY_8 : TYPE_RGB_8, srgb,
                                            TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
                       : nullptr;
            for (int y = 0; y < h; ++y) {
                const uchar *in = pixels.data() + size_t(y) * size_t(w) * size_t(channels);
                uchar *out = view.scanLine(y);
                if (transform) {
                    cmsDoTransform(transform, in, out, cmsUInt32Number(w));
                } else if (cmyk) {
                    for (int x = 0; x < w; ++x) {
                        const uchar *p = in + x * 4;
                        out[x * 3] = uchar(p[3] * p[0] / 255);
                        out[x * 3 + 1] = uchar(p[3] * p[1] / 255);
                        out[x * 3 + 2] = uchar(p[3] * p[2] / 255);
                    }
                } else {
                    std::memcpy(out, in, size_t(w) * 3);
                }
            }
            if (transform)
                cmsDeleteTransform(transform);
            cmsCloseProfile(srgb);
        }
        if (source)
            cmsCloseProfile(source);
    }
    tjDestroy(handle);
    return view.convertToFormat(QImage::Format_RGB32);
}

QImage inProfile(const QImage &picture, const QByteArray &icc)
{
    QImage out = picture.convertToFormat(QImage::Format_RGB888);
    cmsHPROFILE target = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // A grey profile: the grey of each pixel, in all three channels.
    const bool grey = target && cmsGetColorSpace(target) == cmsSigGrayData;
    cmsHTRANSFORM transform = target ? cmsCreateTransform(srgb, TYPE_RGB_8, target, grey ? TYPE_GRAY_8 : TYPE_RGB_8,
                                                          INTENT_RELATIVE_COLORIMETRIC, 0)
                                     : nullptr;
    if (!transform)
        out = QImage();
    std::vector<uchar> levels(size_t(out.width()));
    for (int y = 0; transform && y < out.height(); ++y) {
        uchar *line = out.scanLine(y);
        if (!grey) {
            cmsDoTransform(transform, line, line, cmsUInt32Number(out.width()));
            continue;
        }
        cmsDoTransform(transform, line, levels.data(), cmsUInt32Number(out.width()));
        for (int x = 0; x < out.width(); ++x)
            std::memset(line + x * 3, levels[size_t(x)], 3);
    }
    if (transform)
        cmsDeleteTransform(transform);
    if (target)
        cmsCloseProfile(target);
    cmsCloseProfile(srgb);
    return out.convertToFormat(QImage::Format_RGB32);
}

QImage shownFrom(const QImage &picture, const QByteArray &icc)
{
    QImage out = picture.convertToFormat(QImage::Format_RGB888);
    out.setColorSpace(QColorSpace());
    if (icc.isEmpty())
        return out.convertToFormat(QImage::Format_RGB32);
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        source ? cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0) : nullptr;
    for (int y = 0; transform && y < out.height(); ++y)
        cmsDoTransform(transform, out.scanLine(y), out.scanLine(y), cmsUInt32Number(out.width()));
    if (!transform)
        out = QImage();
    if (transform)
        cmsDeleteTransform(transform);
    if (source)
        cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    return out.convertToFormat(QImage::Format_RGB32);
}

QImage markedScene(int width, int height)
{
    QImage picture = JpegFixture::scene(width, height);
    const int side = qMax(4, qMin(width, height) / 8);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = qRgb(255, 0, 0);
    }
    return picture;
}

bool markedTopLeft(const QImage &picture)
{
    if (picture.width() < 4 || picture.height() < 4)
        return false;
    const QRgb corner = picture.pixel(1, 1);
    return qRed(corner) > 200 && qGreen(corner) < 70 && qBlue(corner) < 70;
}

QByteArray phonePhoto(const QImage &upright, JpegFixture::Options options, const QByteArray &icc)
{
    options.sampling = 444;
    const QImage stored = JpegFixture::storedFor(inProfile(upright, icc), options.orientation);
    return withProfile(JpegFixture::encode(stored, options), icc);
}

QList<QPair<QByteArray, QByteArray>> turnedPhonePhotos(const QImage &upright, const QByteArray &icc)
{
    JpegFixture::Options asShort;
    asShort.orientation = 6;
    JpegFixture::Options asLong = asShort;
    asLong.orientationAsLong = true;
    JpegFixture::Options behindXmp = asShort;
    behindXmp.xmpFirst = true;
    return {
        {"SHORT", phonePhoto(upright, asShort, icc)},
        {"LONG", phonePhoto(upright, asLong, icc)},
        {"behind XMP", phonePhoto(upright, behindXmp, icc)},
    };
}

QString wrongCopy(const QString &path, const QImage &upright, double minPsnr)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImage copy = reader.read();
    if (copy.isNull())
        return QStringLiteral("unreadable: ") + reader.errorString();
    if (copy.size() != upright.size())
        return QStringLiteral("%1 x %2").arg(copy.width()).arg(copy.height());
    const QImage shown = shownFrom(copy, copy.colorSpace().iccProfile());
    if (!markedTopLeft(shown))
        return QStringLiteral("the marked corner is elsewhere");
    const double psnr = JpegFixture::psnr(upright.convertToFormat(QImage::Format_RGB32), shown);
    if (psnr < minPsnr)
        return QStringLiteral("%1 dB").arg(psnr, 0, 'f', 1);
    return QString();
}

QByteArray profileOf(const QByteArray &jpeg)
{
    std::map<int, QByteArray> chunks;
    for (const auto &s : segmentsOf(jpeg)) {
        if (s.first == 0xe2 && s.second.startsWith(QByteArray("ICC_PROFILE", 12)) && s.second.size() >= 14)
            chunks[uchar(s.second.at(12))] = s.second.mid(14);
    }
    QByteArray icc;
    for (const auto &chunk : chunks)
        icc.append(chunk.second);
    return icc;
}

bool hasAdobeSegment(const QByteArray &jpeg)
{
    for (const auto &s : segmentsOf(jpeg)) {
        if (s.first == 0xee && s.second.startsWith("Adobe"))
            return true;
    }
    return false;
}

int colorspaceOf(const QByteArray &jpeg)
{
    tjhandle handle = tjInitDecompress();
    int w = 0;
    int h = 0;
    int sampling = 0;
    int colorspace = -1;
    if (tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(jpeg.constData()), jpeg.size(), &w, &h,
                            &sampling, &colorspace) != 0)
        colorspace = -1;
    tjDestroy(handle);
    return colorspace;
}

} // namespace ColourFixture
