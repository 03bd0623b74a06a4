#include "imaging/jpegmarkers.h"

#include <QIODevice>

namespace JpegMarkers {

bool isStandalone(uchar code)
{
    return code == 0x01 || (code >= 0xd0 && code <= 0xd8);
}

bool isFrame(uchar code)
{
    return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
}

bool isProgressiveFrame(uchar code)
{
    return code == 0xc2 || code == 0xc6 || code == 0xca || code == 0xce;
}

End walk(QIODevice *device, const Visit &visit)
{
    if (!device || !device->isReadable() || device->isSequential() || !device->seek(0))
        return End::NotJpeg;
    char soi[2];
    const qint64 got = device->read(soi, 2);
    if (got == 2 && (uchar(soi[0]) != 0xff || uchar(soi[1]) != 0xd8))
        return End::NotJpeg;
    if (got != 2)
        return got < 0 || device->size() >= 2 ? End::NotJpeg : End::CutShort;
    const qint64 size = device->size();
    for (;;) {
        char byte = 0;
        if (!device->getChar(&byte))
            return End::CutShort;
        if (uchar(byte) != 0xff)
            return End::NotJpeg;
        // Any number of fill bytes may precede the marker's code.
        do {
            if (!device->getChar(&byte))
                return End::CutShort;
        } while (uchar(byte) == 0xff);
        const uchar code = uchar(byte);
        if (code == 0xda)
            return End::Scan;
        if (code == 0xd9)
            return End::Image;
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
        if (bytes < 2)
            return End::Broken;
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
