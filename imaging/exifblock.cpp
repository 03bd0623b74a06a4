/*
 * Parses the TIFF header and IFDs inside an EXIF payload, and reads or writes single numeric
 * values and IFD links at the offsets found. The constructor checks the "Exif\0\0" prefix, picks
 * the byte order, checks the 0x2a magic, then reads IFD0. get16 and get32 read in that byte order,
 * and every other member goes through them. Offsets are counted from the TIFF header. The writers
 * take a buffer laid out like this payload and are bounded by m_length.
 */
#include "imaging/exifblock.h"

#include <cstring>

#include <QtEndian>

namespace {

constexpr int kHeaderBytes = 6; // "Exif\0\0"
constexpr int kEntryBytes = 12;

enum Type : quint16 {
    Short = 3,
    Long = 4,
    SignedShort = 8,
    SignedLong = 9,
};

bool isShort(quint16 type)
{
    return type == Short || type == SignedShort;
}

bool isLong(quint16 type)
{
    return type == Long || type == SignedLong;
}

} // namespace

ExifBlock::ExifBlock(const QByteArray &payload)
    : m_payload(payload)
{
    // The 8 bytes cover the byte-order mark, the magic and the IFD0 offset, so get16(2) and
    // get32(4) below stay inside the block.
    if (m_payload.size() < kHeaderBytes + 8 || std::memcmp(m_payload.constData(), "Exif\0\0", kHeaderBytes) != 0)
        return;
    m_tiff = reinterpret_cast<const uchar *>(m_payload.constData()) + kHeaderBytes;
    m_length = m_payload.size() - kHeaderBytes;
    m_tiffOffset = kHeaderBytes;
    // The byte order must be known before get16 reads the magic.
    if (m_tiff[0] == 'M' && m_tiff[1] == 'M')
        m_bigEndian = true;
    else if (!(m_tiff[0] == 'I' && m_tiff[1] == 'I'))
        return;
    if (get16(2) != 0x2a)
        return;
    // Set before ifdAt, which returns no entries while the block is invalid.
    m_valid = true;
    m_ifd0 = ifdAt(get32(4));
}

quint16 ExifBlock::get16(qint64 at) const
{
    return m_bigEndian ? qFromBigEndian<quint16>(m_tiff + at) : qFromLittleEndian<quint16>(m_tiff + at);
}

quint32 ExifBlock::get32(qint64 at) const
{
    return m_bigEndian ? qFromBigEndian<quint32>(m_tiff + at) : qFromLittleEndian<quint32>(m_tiff + at);
}

ExifBlock::Ifd ExifBlock::ifdAt(qint64 offset) const
{
    Ifd ifd;
    // An offset below 8 would land inside the TIFF header. Two more bytes are needed to read the
    // entry count.
    if (!m_valid || offset < 8 || offset + 2 > m_length)
        return ifd;
    const int count = get16(offset);
    const qint64 first = offset + 2;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.at = first + qint64(i) * kEntryBytes;
        // Example: count 3 at offset 8 puts entries at 10, 22 and 34. With m_length 40, the entry
        // at 34 would end at 46, so only two entries are kept.
        if (e.at + kEntryBytes > m_length)
            return ifd;
        e.tag = get16(e.at);
        e.type = get16(e.at + 2);
        e.count = get32(e.at + 4);
        ifd.entries.append(e);
    }
    // With all three entries, the link lies at 10 + 3 * 12 = 46.
    const qint64 linkAt = first + qint64(count) * kEntryBytes;
    if (linkAt + 4 <= m_length)
        ifd.linkAt = linkAt;
    return ifd;
}

qint64 ExifBlock::linkFrom(qint64 linkAt) const
{
    if (!m_valid || linkAt < 0 || linkAt + 4 > m_length)
        return 0;
    return get32(linkAt);
}

bool ExifBlock::isOrientation(const Entry &entry)
{
    return entry.tag == kOrientationTag && entry.count == 1 && (isShort(entry.type) || isLong(entry.type));
}

int ExifBlock::orientation() const
{
    for (const Entry &e : m_ifd0.entries) {
        if (e.tag != kOrientationTag)
            continue;
        quint32 value = 0;
        if (!isOrientation(e) || !numberOf(e, &value))
            return 0;
        // A value outside 1..8, such as 9, counts as no orientation.
        return value >= 1 && value <= 8 ? int(value) : 0;
    }
    return 0;
}

bool ExifBlock::numberOf(const Entry &entry, quint32 *value) const
{
    if (!m_valid || entry.count != 1 || entry.at + kEntryBytes > m_length)
        return false;
    // A single SHORT or LONG value sits inline in the entry's last four bytes, at at + 8.
    if (isShort(entry.type))
        *value = get16(entry.at + 8);
    else if (isLong(entry.type))
        *value = get32(entry.at + 8);
    else
        return false;
    return true;
}

bool ExifBlock::setNumber(uchar *tiff, const Entry &entry, quint32 value) const
{
    if (!m_valid || entry.count != 1 || entry.at + kEntryBytes > m_length)
        return false;
    uchar *v = tiff + entry.at + 8;
    if (isShort(entry.type)) {
        // For SSHORT the limit is 0x7fff, so the value stays non-negative when read as signed.
        // SLONG below works the same way.
        if (value > (entry.type == Short ? 0xffffu : 0x7fffu))
            return false;
        if (m_bigEndian)
            qToBigEndian(quint16(value), v);
        else
            qToLittleEndian(quint16(value), v);
        return true;
    }
    if (isLong(entry.type)) {
        if (entry.type == SignedLong && value > 0x7fffffffu)
            return false;
        if (m_bigEndian)
            qToBigEndian(value, v);
        else
            qToLittleEndian(value, v);
        return true;
    }
    return false;
}

void ExifBlock::setLink(uchar *tiff, qint64 linkAt, quint32 offset) const
{
    if (!m_valid || linkAt < 0 || linkAt + 4 > m_length)
        return;
    if (m_bigEndian)
        qToBigEndian(offset, tiff + linkAt);
    else
        qToLittleEndian(offset, tiff + linkAt);
}
