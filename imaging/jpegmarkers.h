#pragma once

#include <functional>

#include <QtGlobal>

class QIODevice;

// The marker segments of a JPEG's header, walked as libjpeg's marker reader
// walks them, so that every reader of a header (the orientation, the
// metadata and its colour profile, the frame's coding, where the first
// scan starts, whether the file is whole) sees the segments the decoder
// sees, and none stops where the decoder reads on:
// - the file starts with a start of image (FF D8) and nothing else;
// - between segments, bytes other than 0xFF are skipped (libjpeg warns of
//   "extraneous bytes before marker" and reads on; some writers leave a
//   stray zero), as is a stuffed zero (FF 00) there;
// - any number of 0xFF fill bytes may precede a marker's code;
// - the standalone markers (TEM, RSTn) carry no length;
// - a length below 2 in a segment the decoder skips by its length (APPn,
//   COM, DNL) skips nothing: the walk reads on right after the length, and
//   the segment is not visited (the decoder keeps no such segment);
// - a marker the decoder does not know, a second start of image, and a
//   length below 2 in any other segment end the walk as broken, as they
//   end the decoder's.
// walk() ends at the first start of scan: what follows is coded data;
// walkImage() goes on to the end of the image.
namespace JpegMarkers {

// One marker after the start of image.
struct Marker
{
    uchar code = 0;
    // Where its payload starts (after the two length bytes) and its length;
    // -1 for a standalone marker, which has none.
    qint64 payloadAt = 0;
    int payloadBytes = -1;
};

enum class End {
    Scan,     // walk(): the first start of scan; the device stands right after its marker
    Image,    // an end of image (for walk(), before any scan)
    Stopped,  // the visitor stopped the walk
    CutShort, // the data ends first (inside the header, for walk())
    NotJpeg,  // no start of image at the first byte
    Broken,   // a marker or a segment length the decoder refuses
};

// Called for each marker after the start of image, up to the first start
// of scan or end of image (neither of which it sees), with the device at
// the marker's payload: it may read it, the walk goes on from the payload's
// end however much it read. False stops the walk.
using Visit = std::function<bool(const Marker &marker, QIODevice *device)>;

// Walks the JPEG on device from its first byte (a random-access device; the
// position is left where the walk ended).
End walk(QIODevice *device, const Visit &visit = nullptr);

// Walks the whole JPEG on device, as a decoder reads it to its end: the
// header, then each scan's segment (visited, its payload the scan's header)
// and the segments between scans and after the last one, up to the end of
// image (End::Image; End::CutShort when the data ends first). Each scan's
// coded data is skipped as the decoder's entropy reader reads it: a 0xFF
// followed by a zero is data, fill bytes precede a marker's code, and the
// standalone markers in it (RSTn, TEM) are stepped over, not visited. A
// marker in the middle of coded data ends the scan there, as it ends the
// decoder's. Linear in the file's size, read in large chunks.
End walkImage(QIODevice *device, const Visit &visit);

// Whether the device starts with a start of image, as a decoder requires:
// its first two bytes FF D8. Reads them from the device's start.
bool startsJpeg(QIODevice *device);

// The standalone markers: no length follows them.
bool isStandalone(uchar code);
// The APPn and COM markers: the header's metadata, the segments a decoder
// keeps when asked to (jpeg_save_markers) and otherwise skips by length.
bool isMetadata(uchar code);
// The start-of-frame markers (SOF0-SOF15 without DHT, JPG and DAC).
bool isFrame(uchar code);
bool isProgressiveFrame(uchar code);

} // namespace JpegMarkers
