#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The TIFF structure of an EXIF block (an APP1 payload starting
// "Exif\0\0"), read once for whoever reads or rewrites it: the orientation
// reader and the upright copy's rewrite see the same entries, so that an
// orientation read is always one the rewrite can set to 1. Reading is as
// lenient as viewers are: an IFD whose entry count runs past the block
// keeps the entries that lie within it.
class ExifBlock
{
public:
    // One 12-byte IFD entry; at is its offset from the TIFF header.
    struct Entry
    {
        qint64 at = 0;
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
    };

    // An IFD's entries that lie within the block, and where its link to the
    // next IFD lies (-1 when that is outside the block).
    struct Ifd
    {
        QList<Entry> entries;
        qint64 linkAt = -1;
    };

    // The EXIF orientation tag, in IFD0 (and IFD1 for the thumbnail).
    static constexpr quint16 kOrientationTag = 0x0112;

    explicit ExifBlock(const QByteArray &payload);

    // Whether the payload is an EXIF block with a readable TIFF header.
    bool isValid() const { return m_valid; }
    // Where the TIFF header starts in the payload.
    int tiffOffset() const { return m_tiffOffset; }

    const Ifd &ifd0() const { return m_ifd0; }
    // The IFD at offset (from the TIFF header); no entries when it does not
    // start within the block.
    Ifd ifdAt(qint64 offset) const;
    // The offset the link at linkAt names; 0 when there is none.
    qint64 linkFrom(qint64 linkAt) const;

    // The orientation 1..8 of the first orientation tag of IFD0 (SHORT,
    // LONG, SSHORT or SLONG, one value); 0 when it has none or another.
    int orientation() const;
    // Whether entry is an orientation the block's readers take.
    static bool isOrientation(const Entry &entry);

    // The one value of a numeric entry (SHORT, LONG and their signed
    // forms); false for any other.
    bool numberOf(const Entry &entry, quint32 *value) const;
    // Sets the one value of a numeric entry in tiff (the TIFF header of a
    // copy of the payload, same layout); false when it has another form or
    // the value does not fit.
    bool setNumber(uchar *tiff, const Entry &entry, quint32 value) const;
    // Sets the link at linkAt in tiff (as setNumber) to offset.
    void setLink(uchar *tiff, qint64 linkAt, quint32 offset) const;

private:
    quint16 get16(qint64 at) const;
    quint32 get32(qint64 at) const;

    // Held (shared, never changed) so that m_tiff stays valid.
    QByteArray m_payload;
    const uchar *m_tiff = nullptr;
    qint64 m_length = 0;
    int m_tiffOffset = 0;
    bool m_bigEndian = false;
    bool m_valid = false;
    Ifd m_ifd0;
};
