/*
 * Builds JPEG files for tests and takes them apart again. Pictures with a known layout (coloured
 * quadrants, seeded scenes, noise) are coded with Qt's writer, TurboJPEG or libjpeg. An EXIF APP1
 * block built byte by byte, plus optional XMP and ICC segments, is then spliced in right after the
 * SOI marker. The reading side walks the marker segments up to the first scan to recover EXIF
 * tags, orientation values and the XMP orientation, and compares decoded pictures by grid cells or
 * PSNR. A further group damages files on purpose: false frame sizes, cuts in or before a scan,
 * overwritten scan bytes, extra segments, repeated scans and coefficients that need wide Huffman
 * tables.
 */
#include "tests/support/jpegfixture.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace JpegFixture {

namespace {

// Writes v as two bytes, the high byte first when be is set: 0x0112 gives 01 12 big-endian and 12
// 01 little-endian.
void put16(QByteArray &out, quint16 v, bool be)
{
    if (be) {
        out.append(char(v >> 8));
        out.append(char(v & 0xff));
    } else {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    }
}

// Splits v into 16-bit halves and orders the halves the same way as the bytes, so 8 little-endian
// becomes 08 00 00 00.
void put32(QByteArray &out, quint32 v, bool be)
{
    if (be) {
        put16(out, quint16(v >> 16), true);
        put16(out, quint16(v & 0xffff), true);
    } else {
        put16(out, quint16(v & 0xffff), false);
        put16(out, quint16(v >> 16), false);
    }
}

// A marker segment is FF, the marker, a big-endian length, then the payload. The length counts its
// own two bytes plus the payload, so a 10-byte payload gives 00 0C. It is big-endian whatever
// order the EXIF block inside uses.
QByteArray segment(char marker, const QByteArray &payload)
{
    QByteArray seg;
    seg.append(char(0xff));
    seg.append(marker);
    put16(seg, quint16(payload.size() + 2), true);
    seg.append(payload);
    return seg;
}

QByteArray app1(const QByteArray &payload)
{
    return segment(char(0xe1), payload);
}

struct FixtureError
{
    // Must be the first member: libjpeg keeps only a pointer to it in cinfo->err, and
    // fixtureErrorExit casts that pointer back to the whole struct to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp of
// the function that set up the coder. That function then destroys the coder and returns an empty
// result.
void fixtureErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<FixtureError *>(cinfo->err)->jump, 1);
}

} // namespace

QColor quadrantColor(int quadrant)
{
    // Every pair of these colours differs by more than 80 on some channel, so no pixel can lie
    // within quadrantLayout's tolerance of 40 of two of them.
    static const QColor colours[4] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220),
                                      QColor(230, 220, 30)};
    // Masking with 3 maps any index, negative ones too, onto the four colours: 5 gives colour 1
    // and -1 gives colour 3.
    return colours[quadrant & 3];
}

QImage quadrants(int width, int height)
{
    // Colours 0 to 3 fill top-left, top-right, bottom-left and bottom-right. With odd sizes the
    // right and bottom quadrants get the extra pixel: width 5 makes the left quadrants 2 wide and
    // the right ones 3.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    const int hw = width / 2;
    const int hh = height / 2;
    p.fillRect(0, 0, hw, hh, quadrantColor(0));
    p.fillRect(hw, 0, width - hw, hh, quadrantColor(1));
    p.fillRect(0, hh, hw, height - hh, quadrantColor(2));
    p.fillRect(hw, hh, width - hw, height - hh, quadrantColor(3));
    return image;
}

// Turns an upright picture into the pixels stored under the given EXIF orientation, so a reader
// that applies the tag gets the upright picture back. Codes outside 2 to 8, 1 included, leave it
// as it is.
QImage storedFor(const QImage &upright, int orientation)
{
    // Each case undoes the turn the EXIF code asks of a viewer.
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 4:
        return upright.mirrored(false, true);
    case 5: // transpose: its own inverse
        return upright.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: // shown after a clockwise quarter turn
        return upright.transformed(QTransform().rotate(-90));
    case 7: // transverse: its own inverse
        return upright.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case 8:
        return upright.transformed(QTransform().rotate(90));
    default:
        return upright;
    }
}

namespace {

// One IFD entry: its value bytes already in the block's byte order.
struct IfdEntry
{
    quint16 tag;
    // TIFF field type: this file builds 2 (ASCII), 3 (SHORT) and 4 (LONG), or whatever
    // orientationType puts on the orientation entry.
    quint16 type;
    // A count of values of the type, not of bytes; for ASCII it includes the closing NUL.
    quint32 count;
    QByteArray value;
};

// A single SHORT in two bytes; ifdBlock pads it to the four-byte value field, left-justified.
IfdEntry shortEntry(quint16 tag, quint16 v, bool be)
{
    QByteArray value;
    put16(value, v, be);
    return {tag, 3, 1, value};
}

IfdEntry longEntry(quint16 tag, quint32 v, bool be)
{
    QByteArray value;
    put32(value, v, be);
    return {tag, 4, 1, value};
}

// The NUL is part of the value. "abcde" gives count 6, which is more than 4, so its bytes go to
// the data area after the IFD.
IfdEntry asciiEntry(quint16 tag, const QString &text)
{
    QByteArray value = text.toLatin1();
    value.append('\0');
    return {tag, 2, quint32(value.size()), value};
}

// An IFD takes 2 bytes of count, 12 per entry and 4 of next offset, plus each value over 4 bytes
// rounded up to even. Three entries, one of them a 7-byte ASCII value, take 2 + 36 + 4 + 8 = 50
// bytes.
int ifdSize(const QList<IfdEntry> &entries)
{
    int size = 2 + 12 * entries.size() + 4;
    for (const IfdEntry &e : entries) {
        if (e.value.size() > 4)
            size += (e.value.size() + 1) & ~1;
    }
    return size;
}

// The IFD at offset at, followed by its values that do not fit an entry.
QByteArray ifdBlock(const QList<IfdEntry> &entries, quint32 at, quint32 next, bool be)
{
    QByteArray out;
    QByteArray data;
    // Out-of-line values start right after the next-IFD offset. Offsets count from the TIFF
    // header, so at must be where this block will sit in it.
    const quint32 dataAt = at + 2 + 12 * quint32(entries.size()) + 4;
    put16(out, quint16(entries.size()), be);
    for (const IfdEntry &e : entries) {
        put16(out, e.tag, be);
        put16(out, e.type, be);
        put32(out, e.count, be);
        // Values of 4 bytes or fewer sit in the entry itself, left-justified and zero-padded.
        if (e.value.size() <= 4) {
            out.append(e.value);
            out.append(QByteArray(4 - e.value.size(), '\0'));
        } else {
            // Otherwise the entry holds the value's offset in the data area. Odd-sized values get
            // a pad byte, so every value starts at an even offset.
            put32(out, dataAt + quint32(data.size()), be);
            data.append(e.value);
            if (data.size() & 1)
                data.append('\0');
        }
    }
    put32(out, next, be);
    return out + data;
}

// A thumbnail that fits 160x120 keeping its aspect, coded at quality 75: 640x480 gives 160x120,
// and 400x100 gives 160x40.
QByteArray thumbnailOf(const QImage &stored)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(75);
    writer.write(stored.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return jpeg;
}

} // namespace

QByteArray exifSegment(const Options &options, const QImage &stored)
{
    const bool be = options.bigEndian;
    QByteArray tiff;
    tiff.append(be ? "MM" : "II");
    put16(tiff, 0x2a, be);
    put32(tiff, 8, be); // IFD0 right after the header
    // Any camera field, a pixel-size request or a thumbnail switches to the laid-out path with
    // several IFDs.
    const bool camera = !options.cameraMake.isEmpty() || !options.cameraModel.isEmpty() || !options.dateTaken.isEmpty()
        || options.pixelSize || options.thumbnail || !options.thumbnailBytes.isEmpty();
    // Type of the orientation entry: orientationType wins when non-zero; otherwise it is LONG (4)
    // with orientationAsLong and SHORT (3) without.
    const int type = options.orientationType ? options.orientationType : (options.orientationAsLong ? 4 : 3);
    if (!camera) {
        // One entry; a count that overruns claims a hundred more.
        put16(tiff, options.ifd0Overruns ? 101 : 1, be);
        put16(tiff, 0x0112, be);
        put16(tiff, quint16(type), be);
        put32(tiff, 1, be);
        // LONG and SLONG (9) take all four value bytes. Any other type gets the value as a SHORT
        // followed by two zero bytes.
        if (type == 4 || type == 9) {
            put32(tiff, quint32(options.orientation), be);
        } else {
            put16(tiff, quint16(options.orientation), be);
            put16(tiff, 0, be);
        }
        put32(tiff, 0, be); // no next IFD
    } else {
        QList<IfdEntry> ifd0;
        if (!options.cameraMake.isEmpty())
            ifd0.append(asciiEntry(0x010f, options.cameraMake));
        if (!options.cameraModel.isEmpty())
            ifd0.append(asciiEntry(0x0110, options.cameraModel));
        IfdEntry orientation = type == 4 || type == 9 ? longEntry(0x0112, quint32(options.orientation), be)
                                                      : shortEntry(0x0112, quint16(options.orientation), be);
        // The declared type is then overwritten with type itself, so an override such as 9 keeps
        // the bytes chosen above under the asked-for type.
        orientation.type = quint16(type);
        ifd0.append(orientation);
        // A zero placeholder for the EXIF IFD pointer. It has the same size as the real entry, so
        // ifdSize can lay out the offsets before the pointer's value is known.
        ifd0.append(longEntry(0x8769, 0, be)); // set below
        QList<IfdEntry> exif;
        if (!options.dateTaken.isEmpty())
            exif.append(asciiEntry(0x9003, options.dateTaken));
        if (options.pixelSize) {
            exif.append(longEntry(0xa002, quint32(stored.width()), be));
            exif.append(longEntry(0xa003, quint32(stored.height()), be));
        }
        QByteArray thumb = options.thumbnailBytes;
        if (thumb.isEmpty() && options.thumbnail && !stored.isNull())
            thumb = thumbnailOf(stored);
        // Offsets count from the TIFF header. Say IFD0 holds only orientation and the pointer (30
        // bytes) and the EXIF IFD holds the two pixel sizes (30 bytes). Then the EXIF IFD sits at
        // 38 and IFD1 at 68. With IFD1's three entries (42 bytes), the thumbnail starts at 110.
        const quint32 ifd0At = 8;
        const quint32 exifAt = ifd0At + quint32(ifdSize(ifd0));
        const quint32 ifd1At = exifAt + quint32(ifdSize(exif));
        QList<IfdEntry> ifd1;
        if (!thumb.isEmpty()) {
            // Compression 6 and the thumbnail's offset and length. The offset is again a
            // placeholder until thumbAt is known.
            ifd1.append(shortEntry(0x0103, 6, be));
            ifd1.append(longEntry(0x0201, 0, be)); // set below
            ifd1.append(longEntry(0x0202, quint32(thumb.size()), be));
        }
        const quint32 thumbAt = ifd1At + quint32(ifdSize(ifd1));
        // Each replaced entry keeps its 4-byte value, so the offsets computed above still hold.
        ifd0.last() = longEntry(0x8769, exifAt, be);
        if (!thumb.isEmpty())
            ifd1[1] = longEntry(0x0201, thumbAt, be);
        // IFD0 links on to IFD1 only when there is a thumbnail; the EXIF IFD is reached through
        // its pointer, not through the chain.
        tiff.append(ifdBlock(ifd0, ifd0At, thumb.isEmpty() ? 0 : ifd1At, be));
        tiff.append(ifdBlock(exif, exifAt, 0, be));
        if (!thumb.isEmpty()) {
            tiff.append(ifdBlock(ifd1, ifd1At, 0, be));
            tiff.append(thumb);
        }
    }
    // The size is given so that both NUL bytes are kept.
    QByteArray payload("Exif\0\0", 6);
    payload.append(tiff);
    return app1(payload);
}

// Inserts extra segments after SOI in this order: an empty XMP packet when xmpFirst is set, then
// the stray and 0xFF fill bytes, then the EXIF block. After these come an XMP packet carrying
// tiff:Orientation and one ICC chunk. The rest of jpeg follows unchanged, so its own segments come
// after all of these.
QByteArray withExif(const QByteArray &jpeg, const Options &options, const QImage &stored)
{
    QByteArray segments;
    if (options.xmpFirst) {
        QByteArray xmp("http://ns.adobe.com/xap/1.0/");
        xmp.append('\0');
        xmp.append("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>");
        segments.append(app1(xmp));
    }
    // Stray and fill bytes go in raw, with no marker frame. A reader must skip them, as
    // app1Payloads does, to reach the EXIF block.
    segments.append(options.strayBeforeExif);
    segments.append(QByteArray(options.fillBytesBeforeExif, char(0xff)));
    segments.append(exifSegment(options, stored));
    if (options.xmpOrientation) {
        QByteArray xmp("http://ns.adobe.com/xap/1.0/");
        xmp.append('\0');
        xmp.append(QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                  "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                  "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"%1\"/>"
                                  "</rdf:RDF></x:xmpmeta>")
                       .arg(options.orientation)
                       .toLatin1());
        segments.append(app1(xmp));
    }
    if (!options.iccProfile.isEmpty()) {
        // One chunk of one: a profile under 64 KB, as cameras write sRGB.
        QByteArray icc("ICC_PROFILE", 12);
        icc.append(char(1));
        icc.append(char(1));
        icc.append(options.iccProfile);
        segments.append(segment(char(0xe2), icc));
    }
    // Keeps the first two bytes of jpeg, taken to be SOI, ahead of the new segments and everything
    // after them.
    QByteArray out = jpeg.left(2); // SOI
    out.append(segments);
    out.append(jpeg.mid(2));
    return out;
}

namespace {

// A baseline JPEG of RGB rows of width x height coded by libjpeg, made
// a row at a time (row(y) gives row y); setup adjusts the encoder after its
// defaults. Empty when it cannot be made.
QByteArray compressRows(int width, int height, int quality, const std::function<void(jpeg_compress_struct *)> &setup,
                        const std::function<const uchar *(int y)> &row)
{
    jpeg_compress_struct cinfo;
    FixtureError error;
    // The standard error manager with its exit replaced: from here on, any libjpeg error lands at
    // the setjmp below.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = fixtureErrorExit;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // Reached again only through fixtureErrorExit. The coder and any buffer jpeg_mem_dest has
    // already allocated are released, and the caller gets an empty array.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates and grows buffer itself; it is released with free() once the bytes are
    // copied out.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults resets tables and sampling, so the quality and setup's changes come after
    // it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (setup)
        setup(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // next_scanline counts the rows written so far, so row(y) is asked for rows 0 to height-1 in
    // order, one per call.
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const row pointers but only reads input rows.
        JSAMPROW rows[1] = {const_cast<uchar *>(row(int(cinfo.next_scanline)))};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied into a QByteArray before the library's buffer is freed.
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), int(size));
    std::free(buffer);
    return jpeg;
}

// A baseline JPEG of one scan per component, 4:2:0.
QByteArray encodeScanPerComponent(const QImage &image, int quality)
{
    // RGB888 rows are the packed three bytes per pixel that input_components 3 and JCS_RGB expect.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return QByteArray();
    // One component per scan, in component order, each with the full spectrum 0 to 63 and no
    // successive approximation. The scans array is local here, so it lives for the whole of
    // compressRows, which reads it.
    jpeg_scan_info scans[3];
    for (int c = 0; c < 3; ++c) {
        scans[c].comps_in_scan = 1;
        scans[c].component_index[0] = c;
        scans[c].Ss = 0;
        scans[c].Se = DCTSIZE2 - 1;
        scans[c].Ah = 0;
        scans[c].Al = 0;
    }
    return compressRows(
        rgb.width(), rgb.height(), quality,
        [&](jpeg_compress_struct *cinfo) {
            cinfo->scan_info = scans;
            cinfo->num_scans = 3;
        },
        [&](int y) { return rgb.constScanLine(y); });
}

} // namespace

// restart_in_rows counts MCU rows. With libjpeg's default 2x2 luma sampling one MCU row is 16
// pixel rows, so rows 2 puts a restart marker every 32 pixel rows.
QByteArray withRestartMarkers(const QImage &image, int rows, int quality)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return QByteArray();
    return compressRows(
        rgb.width(), rgb.height(), quality, [rows](jpeg_compress_struct *cinfo) { cinfo->restart_in_rows = rows; },
        [&](int y) { return rgb.constScanLine(y); });
}

// Picks the coder. scanPerComponent goes through libjpeg, sampling 420 through Qt's writer, and
// any other sampling through TurboJPEG: 444, 400 as grey, and anything else as 422. A coded result
// then goes through withExif.
QByteArray encode(const QImage &image, const Options &options)
{
    QByteArray jpeg;
    if (options.scanPerComponent) {
        jpeg = encodeScanPerComponent(image, options.quality);
        if (jpeg.isEmpty())
            return QByteArray();
    } else if (options.sampling == 420) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(options.quality);
        writer.setProgressiveScanWrite(options.progressive);
        // Without the picture there is no file to give an EXIF block to: an
        // empty result, not a header-only file that a caller would take for
        // a photo.
        if (!writer.write(image))
            return QByteArray();
        buffer.close();
    } else {
        // RGB32 holds 0xAARRGGBB per pixel, which lies in memory as B, G, R, X on a little-endian
        // machine: the TJPF_BGRX layout given below.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        if (rgb.isNull())
            return QByteArray();
        tjhandle handle = tjInitCompress();
        unsigned char *data = nullptr;
        unsigned long size = 0;
        const int sampling =
            options.sampling == 444 ? TJSAMP_444 : (options.sampling == 400 ? TJSAMP_GRAY : TJSAMP_422);
        const int rc = tjCompress2(handle, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(),
                                   TJPF_BGRX, &data, &size, sampling, options.quality,
                                   options.progressive ? TJFLAG_PROGRESSIVE : 0);
        // tjCompress2 allocates data itself; tjFree releases it whether or not the call succeeded.
        if (rc == 0)
            jpeg = QByteArray(reinterpret_cast<const char *>(data), int(size));
        tjFree(data);
        tjDestroy(handle);
        if (jpeg.isEmpty())
            return QByteArray();
    }
    return withExif(jpeg, options, image);
}

// False when coding fails, the file cannot be opened, or fewer bytes than the whole are written.
bool write(const QString &path, const QImage &image, const Options &options)
{
    const QByteArray data = encode(image, options);
    if (data.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(data) == data.size();
}

// The orientation argument overrides the one in options. A reader that honours the tag then shows
// colours 0 to 3 in reading order.
bool writeUprightQuadrants(const QString &path, int width, int height, int orientation, const Options &options)
{
    Options o = options;
    o.orientation = orientation;
    return write(path, storedFor(quadrants(width, height), orientation), o);
}

// Samples the centre of each quarter in reading order and reports which quadrant colour lies
// within 40 of it on every channel, or -1 where none does. An upright picture gives [0, 1, 2, 3];
// one mirrored left to right gives [1, 0, 3, 2].
QList<int> quadrantLayout(const QImage &image)
{
    QList<int> layout;
    const int w = image.width();
    const int h = image.height();
    const QPoint centres[4] = {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                               QPoint(3 * w / 4, 3 * h / 4)};
    for (const QPoint &c : centres) {
        const QColor got = image.pixelColor(c);
        int found = -1;
        for (int q = 0; q < 4; ++q) {
            const QColor want = quadrantColor(q);
            if (qAbs(got.red() - want.red()) < 40 && qAbs(got.green() - want.green()) < 40
                && qAbs(got.blue() - want.blue()) < 40)
                found = q;
        }
        layout.append(found);
    }
    return layout;
}

namespace {

quint16 read16(const uchar *p, bool be)
{
    // Reads in the TIFF block's byte order; callers check first that the bytes lie inside the
    // block.
    return be ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
}

quint32 read32(const uchar *p, bool be)
{
    return be ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

// The APP1 payloads of a JPEG that start with prefix.
QList<QByteArray> app1Payloads(const QByteArray &jpeg, const QByteArray &prefix)
{
    QList<QByteArray> found;
    // Starts right after SOI and stops at the first SOS or EOI, so segments after the first scan
    // are never seen.
    int at = 2;
    while (at + 4 <= jpeg.size()) {
        // Stray bytes, fill bytes and stuffed zeros before a marker, as
        // decoders skip them.
        const quint8 marker = quint8(jpeg.at(at + 1));
        // A byte other than FF, or an FF followed by another FF, moves the walk on by one. A run
        // FF FF FF E1 is walked until its last FF, which pairs with E1.
        if (quint8(jpeg.at(at)) != 0xff || marker == 0xff) {
            ++at;
            continue;
        }
        // FF 00 is a stuffed zero, not a marker; both bytes are skipped.
        if (marker == 0x00) {
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)
            break;
        const int length = (quint8(jpeg.at(at + 2)) << 8) | quint8(jpeg.at(at + 3));
        // A length under 2, or one that runs past the end, stops the walk; payloads already found
        // are kept.
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        // The payload without the length field, since the length counts its own two bytes.
        const QByteArray payload = jpeg.mid(at + 4, length - 2);
        if (marker == 0xe1 && payload.startsWith(prefix))
            found.append(payload);
        at += 2 + length;
    }
    return found;
}

} // namespace

// Reads the first EXIF block only. IFD0 gives make, model, orientation and the EXIF pointer; the
// EXIF IFD gives the date and pixel sizes; IFD1 gives the thumbnail. found is set as soon as an
// 8-byte TIFF header is present, even when no IFD can be read.
ExifTags readExif(const QByteArray &jpeg)
{
    ExifTags tags;
    const QList<QByteArray> blocks = app1Payloads(jpeg, QByteArray("Exif\0\0", 6));
    if (blocks.isEmpty())
        return tags;
    // Dropping "Exif\0\0" puts the TIFF header at 0, which is where every offset inside counts
    // from.
    const QByteArray tiffBytes = blocks.first().mid(6);
    const auto *tiff = reinterpret_cast<const uchar *>(tiffBytes.constData());
    const qint64 len = tiffBytes.size();
    if (len < 8)
        return tags;
    // Any first byte other than 'M' is read as little-endian.
    const bool be = tiff[0] == 'M';
    tags.found = true;
    // An ASCII value is inline when its count is 4 or less and at the entry's offset otherwise. It
    // is cut at the first NUL and comes back empty when it runs past the block.
    auto text = [&](qint64 entry) {
        const quint32 count = read32(tiff + entry + 4, be);
        const qint64 at = count <= 4 ? entry + 8 : read32(tiff + entry + 8, be);
        if (at + count > len)
            return QString();
        return QString::fromLatin1(reinterpret_cast<const char *>(tiff + at), int(count)).section(QChar(0), 0, 0);
    };
    // A SHORT sits in the first two value bytes; every other type is read as 32 bits.
    auto number = [&](qint64 entry) {
        return read16(tiff + entry + 2, be) == 3 ? quint32(read16(tiff + entry + 8, be)) : read32(tiff + entry + 8, be);
    };
    // Visits each entry and returns the next-IFD offset. It returns 0 when ifd is below 8 (0
    // meaning none) or the table does not fit the block, and a 0 passed on makes the next walk
    // visit nothing.
    auto walk = [&](qint64 ifd, const std::function<void(quint16, qint64)> &visit) -> qint64 {
        if (ifd < 8 || ifd + 2 > len)
            return 0;
        const int count = read16(tiff + ifd, be);
        if (ifd + 2 + count * 12 + 4 > len)
            return 0;
        for (int i = 0; i < count; ++i) {
            const qint64 entry = ifd + 2 + i * 12;
            visit(read16(tiff + entry, be), entry);
        }
        return read32(tiff + ifd + 2 + count * 12, be);
    };
    qint64 exifIfd = 0;
    // IFD0's offset is at byte 4 of the header, and its next-IFD link leads to IFD1.
    const qint64 ifd1 = walk(read32(tiff + 4, be), [&](quint16 tag, qint64 entry) {
        if (tag == 0x010f)
            tags.cameraMake = text(entry);
        else if (tag == 0x0110)
            tags.cameraModel = text(entry);
        else if (tag == 0x0112)
            tags.orientation = int(number(entry));
        else if (tag == 0x8769)
            exifIfd = number(entry);
    });
    walk(exifIfd, [&](quint16 tag, qint64 entry) {
        if (tag == 0x9003)
            tags.dateTaken = text(entry);
        else if (tag == 0xa002)
            tags.pixelWidth = int(number(entry));
        else if (tag == 0xa003)
            tags.pixelHeight = int(number(entry));
    });
    quint32 thumbAt = 0;
    quint32 thumbLength = 0;
    walk(ifd1, [&](quint16 tag, qint64 entry) {
        if (tag == 0x0201)
            thumbAt = number(entry);
        else if (tag == 0x0202)
            thumbLength = number(entry);
    });
    // Both thumbnail fields must be non-zero and the bytes must lie inside the block; otherwise
    // thumbnail stays empty.
    if (thumbAt && thumbLength && qint64(thumbAt) + thumbLength <= len)
        tags.thumbnail = tiffBytes.mid(int(thumbAt), int(thumbLength));
    return tags;
}

// Collects every orientation entry in IFD0 of every EXIF block, in file order, so duplicated tags
// or blocks all show up. No other IFD is read.
QList<int> orientationValues(const QByteArray &jpeg)
{
    QList<int> values;
    for (const QByteArray &block : app1Payloads(jpeg, QByteArray("Exif\0\0", 6))) {
        const QByteArray tiffBytes = block.mid(6);
        const auto *tiff = reinterpret_cast<const uchar *>(tiffBytes.constData());
        const qint64 len = tiffBytes.size();
        if (len < 8)
            continue;
        const bool be = tiff[0] == 'M';
        const qint64 ifd = read32(tiff + 4, be);
        if (ifd < 8 || ifd + 2 > len)
            continue;
        const int count = read16(tiff + ifd, be);
        // Entries are read one at a time while they fit. A count that overruns, as ifd0Overruns
        // writes, yields the entries present and no more.
        for (int i = 0; i < count && ifd + 2 + (i + 1) * 12 <= len; ++i) {
            const uchar *entry = tiff + ifd + 2 + i * 12;
            if (read16(entry, be) != 0x0112)
                continue;
            const quint16 type = read16(entry + 2, be);
            values.append(int(type == 4 || type == 9 ? read32(entry + 8, be) : read16(entry + 8, be)));
        }
    }
    return values;
}

// The first XMP packet holding tiff:Orientation gives the value: the single character after the
// 18-character attribute start, so "6" gives 6. Returns 0 when no packet has the attribute.
int xmpOrientation(const QByteArray &jpeg)
{
    QByteArray prefix("http://ns.adobe.com/xap/1.0/");
    prefix.append('\0');
    for (const QByteArray &xmp : app1Payloads(jpeg, prefix)) {
        const int at = xmp.indexOf("tiff:Orientation=\"");
        if (at >= 0)
            return xmp.at(at + 18) - '0';
    }
    return 0;
}

QImage scene(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Each pixel advances the state by one linear congruential step, and bits 24 to 27 give noise
    // n from -8 to 7. The same seed and size always give the same picture.
    quint32 s = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const int n = int((s >> 24) & 0x0f) - 8;
            // Light rising to the right, colour to the bottom, and rings
            // around a point off the centre: no turn or mirror maps it onto
            // itself.
            const int dx = x - width / 3;
            const int dy = y - height / 4;
            // Rings up to 60 high, one period per about 38 pixels of distance (2π × 6), centred a
            // third across and a quarter down.
            const int ring = int(60.0 * std::sin(std::sqrt(double(dx * dx + dy * dy)) / 6.0));
            // Red rises from 30 at the left edge to 230 at the right before noise. qMax(1, …)
            // keeps a width or height of 1 from dividing by zero.
            const int r = qBound(0, x * 200 / qMax(1, width - 1) + 30 + n, 255);
            const int g = qBound(0, y * 200 / qMax(1, height - 1) + 30 + ring / 2 + n, 255);
            const int b = qBound(0, 128 + ring + n, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QImage noise(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 s = seed * 2654435761u + 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            // The state's top 24 bits become R, G and B, with alpha opaque.
            line[x] = 0xff000000u | (s >> 8);
        }
    }
    return image;
}

QImage noisyQuadrants(int width, int height, quint32 seed)
{
    QImage image = quadrants(width, height).convertToFormat(QImage::Format_RGB32);
    quint32 s = seed * 2654435761u + 777;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            // Each channel takes its own byte of the state, shifted by -128 to 127 and clamped to
            // 0..255: red 220 becomes anything from 92 to 255.
            const auto jitter = [&](int value, int shift) { return qBound(0, value + int((s >> shift) & 0xff) - 128, 255); };
            line[x] = qRgb(jitter(qRed(line[x]), 8), jitter(qGreen(line[x]), 16), jitter(qBlue(line[x]), 24));
        }
    }
    return image;
}

// Decodes the whole picture with TurboJPEG. Success needs header and pixels to decode without even
// a warning (TJFLAG_STOPONWARNING), and on failure *why gets the library's last message.
bool decodesCleanly(const QByteArray &jpeg, QString *why)
{
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int sampling = 0;
    int colorspace = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(jpeg.constData());
    bool ok = tjDecompressHeader3(handle, data, (unsigned long)jpeg.size(), &width, &height, &sampling, &colorspace) == 0
        && width > 0 && height > 0;
    if (ok) {
        // Four bytes per pixel fit both BGRX and CMYK output.
        std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
        // Ink is decoded as ink: the codec makes no light of it.
        const bool ink = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
        ok = tjDecompress2(handle, data, (unsigned long)jpeg.size(), pixels.data(), width, width * 4, height,
                           ink ? TJPF_CMYK : TJPF_BGRX, TJFLAG_STOPONWARNING)
            == 0;
    }
    if (!ok && why)
        *why = QString::fromLocal8Bit(tjGetErrorStr2(handle));
    tjDestroy(handle);
    return ok;
}

QString cellDifference(const QImage &expected, const QImage &actual, int cells, int tolerance)
{
    if (expected.isNull() || actual.isNull())
        return QStringLiteral("no picture");
    // The grid keeps the expected picture's aspect ratio and is at least 1x1: 640x480 with cells 8
    // gives 8x6.
    const QSize grid = expected.size().scaled(cells, cells, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Each picture is shrunk to the grid, so each cell holds the smoothed colour of its region.
    // difference is the largest of the three channel gaps.
    const QImage a = expected.scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage b = actual.scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const auto difference = [](QRgb p, QRgb q) {
        return qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))), qAbs(qBlue(p) - qBlue(q)));
    };
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x) {
            // A cell on an edge of the expected picture is left out: a
            // rounding of the copy's size moves the edge within it.
            bool onEdge = false;
            // A cell is on an edge when any of its up to eight neighbours in the expected grid
            // differs from it by more than tolerance.
            for (int dy = -1; dy <= 1 && !onEdge; ++dy) {
                for (int dx = -1; dx <= 1 && !onEdge; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < grid.width() && ny < grid.height())
                        onEdge = difference(a.pixel(x, y), a.pixel(nx, ny)) > tolerance;
                }
            }
            // Reports the first cell off an edge that differs by more than tolerance; an empty
            // string means every such cell matched.
            const int d = difference(a.pixel(x, y), b.pixel(x, y));
            if (!onEdge && d > tolerance)
                return QStringLiteral("cell (%1, %2) of %3x%4 differs by %5")
                    .arg(x)
                    .arg(y)
                    .arg(grid.width())
                    .arg(grid.height())
                    .arg(d);
        }
    }
    return QString();
}

// Peak signal-to-noise ratio in dB over R, G and B. It is -1 when the sizes differ or a is null,
// and 99 for identical pictures. A mean squared error of 1 gives 10·log10(65025) ≈ 48.1.
double psnr(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Rewrites height and width in the first SOF0 or SOF2 header and leaves the coded data alone;
// returns empty when there is no such header. After FF Cx come a 2-byte length and a 1-byte
// precision, so height is at i+5 and width at i+7, both big-endian.
QByteArray claimingSize(QByteArray jpeg, int width, int height)
{
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const quint8 marker = quint8(jpeg.at(i + 1));
        if (quint8(jpeg.at(i)) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    return QByteArray();
}

// Returns the offset of the first byte of entropy-coded data, just past the SOS header, walking
// segment by segment from after SOI. It returns -1 at EOI, at a bad length, at the end, or at any
// byte between segments that is not FF, so stray bytes before a marker give -1.
int firstScanData(const QByteArray &jpeg)
{
    int at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg.at(at)) == 0xff) {
        const quint8 marker = quint8(jpeg.at(at + 1));
        if (marker == 0xff) {
            ++at;
            continue;
        }
        const int length = (quint8(jpeg.at(at + 2)) << 8) | quint8(jpeg.at(at + 3));
        if (marker == 0xda)
            return at + 2 + length;
        if (marker == 0xd9 || length < 2)
            return -1;
        at += 2 + length;
    }
    return -1;
}

// Keeps the headers and the given fraction of the data up to the last EOI, then appends EOI. Data
// from 600 to an EOI at 10600 with fraction 0.5 keeps 5600 bytes plus FF D9. In a file of several
// scans the span covers them all, their headers included.
QByteArray cutInScan(const QByteArray &jpeg, double fraction)
{
    const int start = firstScanData(jpeg);
    if (start < 0)
        return QByteArray();
    const int end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    return jpeg.left(start + int((end - start) * fraction)) + QByteArray("\xff\xd9", 2);
}

// Keeps everything before the scan-th SOS marker, counting from 1, and appends EOI. Scan 1 leaves
// only the headers, and scan 2 leaves the first scan whole. Returns empty when the file has fewer
// scans.
QByteArray cutBeforeScan(const QByteArray &jpeg, int scan)
{
    int at = -1;
    for (int i = 0; i < scan; ++i) {
        at = jpeg.indexOf(QByteArray("\xff\xda", 2), at + 1);
        if (at < 0)
            return QByteArray();
    }
    return jpeg.left(at) + QByteArray("\xff\xd9", 2);
}

QByteArray damagedScan(const QByteArray &jpeg, quint32 seed, double fraction, int bytes)
{
    const int start = firstScanData(jpeg);
    if (start < 0)
        return QByteArray();
    const int end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    // Overwrites a run of bytes with seeded values and keeps the length. The run starts at
    // fraction of the room left before EOI: data 600 to 10600, 16 bytes and fraction 0.5 give
    // bytes 5592 to 5607.
    const int at = start + int((end - start - bytes) * fraction);
    QByteArray damaged = jpeg;
    quint32 s = seed * 2654435761u + 99991;
    for (int i = 0; i < bytes; ++i) {
        s = s * 1664525u + 1013904223u;
        damaged[at + i] = char(s >> 24);
    }
    return damaged;
}

namespace {

// A table that codes every symbol it may be asked for: 16 DC sizes at 5
// bits, or all 256 run/size symbols, 254 at 8 bits and the last two at 9
// (a count of codes of one length is a byte: 256 of them would be none).
void fillWideTable(JHUFF_TBL *table, bool dc)
{
    std::memset(table->bits, 0, sizeof(table->bits));
    std::memset(table->huffval, 0, sizeof(table->huffval));
    const int symbols = dc ? 16 : 256;
    if (dc) {
        table->bits[5] = UINT8(symbols);
    } else {
        table->bits[8] = 254;
        table->bits[9] = 2;
    }
    // Symbol i takes the i-th code of the lengths counted above, so every value the table is asked
    // for has a code.
    for (int i = 0; i < symbols; ++i)
        table->huffval[i] = UINT8(i);
    // FALSE makes the encoder write this table into the file.
    table->sent_table = FALSE;
}

} // namespace

// Overwrites in place every Huffman table the encoder holds. It must come after the tables are set
// up and before writing starts. optimize_coding off keeps the encoder from computing its own
// tables over these.
void useWideTables(jpeg_compress_struct *cinfo)
{
    for (JHUFF_TBL *table : cinfo->dc_huff_tbl_ptrs) {
        if (table)
            fillWideTable(table, true);
    }
    for (JHUFF_TBL *table : cinfo->ac_huff_tbl_ptrs) {
        if (table)
            fillWideTable(table, false);
    }
    cinfo->optimize_coding = FALSE;
}

QByteArray flat(int width, int height, int grey)
{
    // One row shared by every y, with the grey level repeated for R, G and B.
    const std::vector<uchar> line(size_t(width) * 3, uchar(grey));
    return compressRows(
        width, height, 75, [](jpeg_compress_struct *cinfo) { cinfo->dct_method = JDCT_IFAST; },
        [&](int) { return line.data(); });
}

// Reads jpeg's coefficients without decoding pixels and edits the first component's lower half of
// block rows: each DC value rises by 2600 and the first AC coefficient becomes 1500. It then
// writes the coefficients back with the wide tables. The DC jump at the half and the AC value need
// magnitude categories the default Huffman tables lack.
QByteArray beyondStandardTables(const QByteArray &jpeg)
{
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    // Zeroed so the destroy calls in the error path find no memory pool in a struct that was never
    // created.
    std::memset(&in, 0, sizeof(in));
    std::memset(&out, 0, sizeof(out));
    FixtureError error;
    in.err = jpeg_std_error(&error.manager);
    // Both coders share one error manager and one jump, so a failure in either lands in the same
    // cleanup.
    out.err = &error.manager;
    error.manager.error_exit = fixtureErrorExit;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&in);
    const jpeg_component_info &first = in.comp_info[0];
    for (JDIMENSION row = first.height_in_blocks / 2; row < first.height_in_blocks; ++row) {
        // Writable access (TRUE) makes the edits visible to jpeg_write_coefficients; the block
        // rows are taken one at a time.
        JBLOCKARRAY blocks = (*in.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&in), coefficients[0], row,
                                                          1, TRUE);
        for (JDIMENSION col = 0; col < first.width_in_blocks; ++col) {
            blocks[0][col][0] = JCOEF(blocks[0][col][0] + 2600);
            blocks[0][col][1] = JCOEF(1500);
        }
    }
    jpeg_create_compress(&out);
    jpeg_mem_dest(&out, &buffer, &size);
    // Copies sizes, sampling and quantisation from the source; useWideTables then replaces the
    // Huffman tables this sets.
    jpeg_copy_critical_parameters(&in, &out);
    useWideTables(&out);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    // The coefficient arrays live in in's memory, so in is finished and destroyed only after out
    // has written them.
    jpeg_finish_decompress(&in);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    const QByteArray result(reinterpret_cast<const char *>(buffer), int(size));
    std::free(buffer);
    return result;
}

// A 16x16 file whose frame header claims 60000x60000, which is 3.6 billion pixels by the header.
QByteArray hugeClaim()
{
    Options options;
    options.quality = 50;
    return claimingSize(encode(quadrants(16, 16), options), 60000, 60000);
}

// Inserts count copies of one marker segment at one of three places: right after SOI, before the
// second SOS marker, or before the final EOI. Returns empty when that place does not exist, such
// as a second scan in a single-scan file or a file not ending in FF D9.
QByteArray withSegments(const QByteArray &jpeg, uchar marker, const QByteArray &payload, int count, Place place)
{
    int at = 2;
    if (place == Place::BetweenScans) {
        // Before the second scan's marker: within the coded data a 0xFF is
        // followed by a zero or a restart marker, never by FF DA.
        at = jpeg.indexOf(QByteArray("\xff\xda", 2), firstScanData(jpeg));
    } else if (place == Place::AfterLastScan) {
        at = jpeg.endsWith(QByteArray("\xff\xd9", 2)) ? jpeg.size() - 2 : -1;
    }
    if (at < 2)
        return QByteArray();
    const QByteArray one = segment(char(marker), payload);
    QByteArray out;
    out.reserve(jpeg.size() + one.size() * count);
    out.append(jpeg.left(at));
    for (int i = 0; i < count; ++i)
        out.append(one);
    out.append(jpeg.mid(at));
    return out;
}

// Appends copies of the last scan, from its SOS marker to just before EOI, until the file holds
// scans SOS markers, then ends it with EOI again. One scan with scans 3 gets two copies, and an
// equal count returns the file unchanged. Returns empty for fewer scans, no SOS or no final EOI.
QByteArray withRepeatedScan(const QByteArray &jpeg, int scans)
{
    const int last = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
    if (last < 0 || !jpeg.endsWith(QByteArray("\xff\xd9", 2)))
        return QByteArray();
    int have = 0;
    for (int at = jpeg.indexOf(QByteArray("\xff\xda", 2)); at >= 0; at = jpeg.indexOf(QByteArray("\xff\xda", 2), at + 2))
        ++have;
    if (scans < have)
        return QByteArray();
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    QByteArray out = jpeg.left(jpeg.size() - 2);
    out.reserve(out.size() + scan.size() * (scans - have) + 2);
    for (int i = have; i < scans; ++i)
        out.append(scan);
    out.append(jpeg.right(2));
    return out;
}

} // namespace JpegFixture
