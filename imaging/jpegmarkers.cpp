#include "imaging/jpegmarkers.h"

#include <QIODevice>

namespace JpegMarkers {

namespace {

constexpr uchar kSoi = 0xd8;
constexpr uchar kEoi = 0xd9;
constexpr uchar kSos = 0xda;

// The markers libjpeg's header reader knows: TEM, the frames, DHT, JPG and
// DAC, RSTn, SOI, EOI, SOS, DQT, DNL, DRI, APPn and COM. It refuses any
// other (the reserved ones, DHP, EXP, JPGn).
bool isKnown(uchar code)
{
    return code == 0x01 || (code >= 0xc0 && code <= 0xdd) || isMetadata(code);
}

// The segments the decoder skips by their length without reading their
// content (APPn, COM, DNL): a length below 2 there skips nothing.
bool isSkippedByLength(uchar code)
{
    return isMetadata(code) || code == 0xdc;
}

// Moves the device past the next marker's code, which *code receives:
// skips bytes other than 0xFF, fill bytes, and stuffed zeros (FF 00), as
// libjpeg's next_marker does. False when the data ends first.
bool nextMarker(QIODevice *device, uchar *code)
{
    // Most often the marker stands right here: taken without reading ahead.
    // A chunk read ahead is sought back, and a file then drops its read
    // buffer and reads it again: a system call and 16 KB a marker, which a
    // header of tiny segments pays thousands of times.
    const qint64 start = device->pos();
    char pair[2];
    if (device->read(pair, 2) == 2 && uchar(pair[0]) == 0xff && uchar(pair[1]) != 0x00 && uchar(pair[1]) != 0xff) {
        *code = uchar(pair[1]);
        return true;
    }
    if (!device->seek(start))
        return false;
    char chunk[4096];
    bool afterFf = false;
    for (;;) {
        const qint64 at = device->pos();
        const qint64 got = device->read(chunk, sizeof chunk);
        if (got <= 0)
            return false;
        for (qint64 i = 0; i < got; ++i) {
            const uchar byte = uchar(chunk[i]);
            if (!afterFf) {
                afterFf = byte == 0xff;
            } else if (byte == 0x00) {
                afterFf = false;
            } else if (byte != 0xff) {
                *code = byte;
                return device->seek(at + i + 1);
            }
        }
    }
}

} // namespace

bool isStandalone(uchar code)
{
    return code == 0x01 || (code >= 0xd0 && code <= 0xd8);
}

bool isMetadata(uchar code)
{
    return (code >= 0xe0 && code <= 0xef) || code == 0xfe;
}

bool isFrame(uchar code)
{
    return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
}

bool isProgressiveFrame(uchar code)
{
    return code == 0xc2 || code == 0xc6 || code == 0xca || code == 0xce;
}

bool startsJpeg(QIODevice *device)
{
    char soi[2];
    return device && device->isReadable() && !device->isSequential() && device->seek(0)
        && device->read(soi, 2) == 2 && uchar(soi[0]) == 0xff && uchar(soi[1]) == kSoi;
}

End walk(QIODevice *device, const Visit &visit)
{
    if (!startsJpeg(device)) {
        const bool readable = device && device->isReadable() && !device->isSequential();
        return readable && device->size() < 2 ? End::CutShort : End::NotJpeg;
    }
    const qint64 size = device->size();
    for (;;) {
        uchar code = 0;
        if (!nextMarker(device, &code))
            return End::CutShort;
        if (code == kSos)
            return End::Scan;
        if (code == kEoi)
            return End::Image;
        if (!isKnown(code) || code == kSoi)
            return End::Broken;
        Marker marker;
        marker.code = code;
        if (isStandalone(code)) {
            marker.payloadAt = device->pos();
            if (visit && !visit(marker, device))
                return End::Stopped;
            if (!device->seek(marker.payloadAt))
                return End::CutShort;
            continue;
        }
        char length[2];
        if (device->read(length, 2) != 2)
            return End::CutShort;
        const int bytes = (uchar(length[0]) << 8) | uchar(length[1]);
        if (bytes < 2) {
            if (isSkippedByLength(code))
                continue;
            return End::Broken;
        }
        marker.payloadAt = device->pos();
        marker.payloadBytes = bytes - 2;
        const qint64 next = marker.payloadAt + marker.payloadBytes;
        if (next > size)
            return End::CutShort;
        if (visit && !visit(marker, device))
            return End::Stopped;
        if (!device->seek(next))
            return End::CutShort;
    }
}

} // namespace JpegMarkers
