#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;
class QImageReader;

// Decoding of pictures that come from outside (service downloads, local
// icons) for display: the size the header claims is read first and checked
// against the limits below, so a tiny file that claims a huge picture is
// refused before any pixel is allocated, and a thumbnail is decoded at its
// reduced size where the format allows it (JPEG scales while decoding).
namespace ImageDecode {

// Files larger than this are never decoded (the import engine's limit too).
constexpr qint64 kMaxFileBytes = 104857600; // 100 MiB
// Largest picture decoded whole: formats that cannot decode at a reduced
// size, and JPEGs whose decoder holds every coefficient of the picture
// (progressive ones, and those coded in a scan per component), are refused
// above it.
constexpr qint64 kMaxWholePixels = 50000000;
// Largest picture decoded at a reduced size: 250 megapixels is beyond every
// camera and most panoramas.
constexpr qint64 kMaxReducedPixels = 250000000;

// Pictures the order service sends (crop and mark pictures, barcodes,
// delivered photos) are taken by the same measures. Their header may claim
// at most kMaxReducedPixels: a medium-format back's 150 megapixels (14204 x
// 10652) fit with room to spare, while a small file that claims 23000 x
// 23000 (529 megapixels, 2 GB once decoded) does not. One that must be
// converted to the format its name asks for is decoded whole, so it is held
// to kMaxWholePixels and kMaxFileBytes; past them it is kept as it came.
// A body is written to its file as it arrives, never held whole, so its cap
// guards the disk and the line rather than memory: 1 GiB holds a 150
// megapixel photo as the largest JPEG (about 225 MB at quality 100 with
// fine grain) or as an uncompressed 16-bit TIFF (900 MB).
constexpr qint64 kMaxDownloadPixels = kMaxReducedPixels;
// What the check that a downloaded picture came whole (PictureCheck) may
// hold of it: the coefficients of a progressive JPEG of kMaxWholePixels in
// full colour (three components of two bytes a pixel). A sequential JPEG of
// any size allowed takes a few megabytes.
constexpr qint64 kMaxCheckBytes = kMaxWholePixels * 6;
constexpr qint64 kMaxDownloadBytes = 1073741824; // 1 GiB

// Most APPn and COM segments a JPEG may carry for Qt's reader to read it,
// wherever they lie: in its header, between its scans or after the last.
// Qt's reader has libjpeg keep every one of them, and libjpeg appends each
// to its list by walking the list: their cost grows with the square of
// their number, and a file of under 1 MB with 160,000 one-byte comments
// takes minutes of CPU. A camera writes a handful of segments, an editor
// tens, a profile at most 255 chunks, extended XMP some dozens of 64 KB
// each; 2048 segments of 64 KB would hold 128 MB, more than any file
// decoded. The bound costs Qt's reader a few milliseconds.
constexpr int kMaxSegments = 2048;
// Most scans a JPEG may have, for any decoder: each scan of a progressive
// picture goes over every coefficient again, so a small file of tiny scans
// costs minutes. Encoders write ten or so; a custom scan script some
// dozens.
constexpr int kMaxScans = 500;

// What a decode does with the picture's colour.
enum class Colour {
    // Its own numbers, with its profile where the profile is of the
    // picture's colour space (none from a CMYK photo, whose ink Qt's reader
    // makes RGB): what a copy saved of it keeps, as the engine's full-size
    // copy keeps its source's.
    Kept,
    // Made sRGB through its profile and carrying none, as the engine's
    // reduced copies are: an RGB or grey profile, or a CMYK one on a
    // JPEG's ink. For pictures shown or painted, where a profile is lost.
    Srgb,
};

// The picture scaled to fit box, aspect ratio kept (also enlarged when
// smaller); at its own size when box is empty. Turned upright by its EXIF
// orientation, as the program's own orientation reader reads it
// (TfImage::orientationOf), the box fitted to the turned picture. Null when
// it cannot be decoded or lies over the limits; *error then says why, in
// words for the user. Safe on any thread.
QImage decode(const QByteArray &data, const QSize &box, QString *error = nullptr, Colour colour = Colour::Kept);
QImage decode(QIODevice *device, const QSize &box, QString *error = nullptr, Colour colour = Colour::Kept);
// The same for a local file or a ":/" resource.
QImage decodeFile(const QString &path, const QSize &box, QString *error = nullptr, Colour colour = Colour::Kept);

// Whether Qt's reader may read the picture on device (a random-access
// one), its header or its pixels: false for a JPEG that carries more than
// kMaxSegments APPn and COM segments or more than kMaxScans scans, *error
// then saying why, in words for the user. Every decode here asks it first;
// a caller that reads a picture from outside with a QImageReader of its own
// (its size, its pixels) asks it before the reader reads, and reads the
// bytes it asked about: a buffer, or a file as it was opened (SourceFile).
// The program's own walk of the whole file, its coded data skipped,
// stopped past the bounds: its cost is linear in the file's size. Reads
// from the device's start and restores its position; true for any other
// picture, and for a file cut short within the bounds.
bool qtMayRead(QIODevice *device, QString *error = nullptr);

// Why reader failed to read a picture's size or pixels, in words for the
// user (Qt's own texts are English): its error, or that the header could
// not be read when it gives none.
QString readerFailure(const QImageReader &reader);

// The picture as stored, not turned by its orientation, fitted into box
// as it is stored: for a caller that turns it itself, by the program's own
// orientation reader (TfImage::orientationOf). Read from the device's start.
QImage decodeStored(QIODevice *device, const QSize &box, QString *error = nullptr, Colour colour = Colour::Kept);

} // namespace ImageDecode
