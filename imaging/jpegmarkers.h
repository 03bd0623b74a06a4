#pragma once

#include <functional>

#include <QtGlobal>

class QIODevice;

// The marker segments of a JPEG's header, walked as decoders walk them: any
// number of 0xFF fill bytes may stand before a marker, and the standalone
// markers (TEM, RSTn) carry no length. One walk for every reader of a
// header (the orientation, the metadata, the frame's coding, where the
// first scan starts), so that none stops where the decoder goes on.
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
    Scan,     // the first start of scan: the device stands right after its marker
    Image,    // an end of image before any scan
    Stopped,  // the visitor stopped the walk
    CutShort, // the data ends inside the header
    NotJpeg,  // no start of image, or a byte other than 0xFF where a marker belongs
    Broken,   // a segment length below 2
};

// Called for each marker after the start of image, up to the first start
// of scan or end of image (neither of which it sees), with the device at
// the marker's payload: it may read it, the walk goes on from the payload's
// end however much it read. False stops the walk.
using Visit = std::function<bool(const Marker &marker, QIODevice *device)>;

// Walks the JPEG on device from its first byte (a random-access device; the
// position is left where the walk ended).
End walk(QIODevice *device, const Visit &visit = nullptr);

// The standalone markers: no length follows them.
bool isStandalone(uchar code);
// The start-of-frame markers (SOF0-SOF15 without DHT, JPG and DAC).
bool isFrame(uchar code);
bool isProgressiveFrame(uchar code);

} // namespace JpegMarkers
