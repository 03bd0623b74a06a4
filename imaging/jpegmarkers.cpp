#include "imaging/jpegmarkers.h"

#include <QByteArray>
#include <QIODevice>

#include <cstring>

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

// The standalone markers coded data may hold: the restart markers, which
// the entropy reader steps over, and TEM, which ends the scan's data and
// which the decoder then skips. A start of image there is an error to it.
bool isSteppedInData(uchar code)
{
    return code == 0x01 || (code >= 0xd0 && code <= 0xd7);
}

// Moves the device past the next marker's code, which *code receives:
// skips bytes other than 0xFF, fill bytes, and stuffed zeros (FF 00), as
// libjpeg's next_marker does. In coded data (inData) the restart markers
// and TEM are stepped over too. False when the data ends first.
bool nextMarker(QIODevice *device, uchar *code, bool inData)
{
    // Most often the marker stands right here: taken without reading ahead.
    // A chunk read ahead is sought back, and a file then drops its read
    // buffer and reads it again: a system call and 16 KB a marker, which a
    // header of tiny segments pays thousands of times.
    const qint64 start = device->pos();
    char pair[2];
    if (device->read(pair, 2) == 2 && uchar(pair[0]) == 0xff && uchar(pair[1]) != 0x00 && uchar(pair[1]) != 0xff
        && !(inData && isSteppedInData(uchar(pair[1])))) {
        *code = uchar(pair[1]);
        return true;
    }
    if (!device->seek(start))
        return false;
    // Coded data is most of a file: its chunks double up to 64 KB, so a
    // long scan costs a read per 64 KB and a short one (a tiny scan, or
    // segments a few bytes apart) no more than about twice its bytes.
    char first[4096];
    QByteArray larger;
    char *chunk = first;
    qint64 chunkBytes = sizeof first;
    bool afterFf = false;
    for (;;) {
        const qint64 at = device->pos();
        const qint64 got = device->read(chunk, chunkBytes);
        if (got <= 0)
            return false;
        qint64 i = 0;
        while (i < got) {
            if (!afterFf) {
                const void *ff = std::memchr(chunk + i, 0xff, size_t(got - i));
                if (!ff)
                    break;
                i = static_cast<const char *>(ff) - chunk + 1;
                afterFf = true;
                continue;
            }
            const uchar byte = uchar(chunk[i++]);
            if (byte == 0xff)
                continue;
            afterFf = false;
            if (byte == 0x00 || (inData && isSteppedInData(byte)))
                continue;
            *code = byte;
            return device->seek(at + i);
        }
        if (inData && chunkBytes < 65536) {
            larger.resize(int(chunkBytes * 2));
            chunk = larger.data();
            chunkBytes = larger.size();
        }
    }
}

End walkFrom(QIODevice *device, const Visit &visit, bool wholeImage)
{
    if (!startsJpeg(device)) {
        const bool readable = device && device->isReadable() && !device->isSequential();
        return readable && device->size() < 2 ? End::CutShort : End::NotJpeg;
    }
    const qint64 size = device->size();
    bool inData = false;
    for (;;) {
        uchar code = 0;
        if (!nextMarker(device, &code, inData))
            return End::CutShort;
        if (code == kSos && !wholeImage)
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
        // From the first scan on, what lies between segments is coded data
        // or what the decoder skips as it skips the rest of a scan.
        inData = inData || code == kSos;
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
    return walkFrom(device, visit, false);
}

End walkImage(QIODevice *device, const Visit &visit)
{
    return walkFrom(device, visit, true);
}

} // namespace JpegMarkers
