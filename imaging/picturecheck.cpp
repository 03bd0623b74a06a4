/*
 * Judges whether a picture received in pieces came whole, without holding it. The constructor
 * picks a kind from the format name; add() counts the bytes, keeps the first 32 as a header and
 * feeds each piece to the JPEG check or to the PNG or GIF walk; finish() turns the state reached
 * into a verdict. The PNG and GIF walks carry their state across pieces: item gathers a fixed-size
 * item's bytes until it is complete, and skip counts the bytes still to pass over. BMP and WebP
 * are judged only in finish(), from the header and the total byte count.
 */
#include "imaging/picturecheck.h"

#include <cstring>

#include <QtEndian>

#include "imaging/tfjpeg.h"

namespace {

// Enough for what finish() reads of a header: 6 bytes of a BMP's, 12 of a WebP's.
constexpr int kHeadBytes = 32;

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
// A PNG's end chunk: no data, and the CRC of its type alone.
const QByteArray kPngEnd("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
// A chunk's length and type.
constexpr int kPngChunkHead = 8;

// A chunk type is four ASCII letters: anything else is no chunk, as where
// a walk has lost its way in damaged data.
bool isPngChunkType(const char *type)
{
    for (int i = 0; i < 4; ++i) {
        const char c = type[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// The colour table a GIF's screen or image descriptor announces in its
// flags: three bytes for each of its 2 to 256 colours, or none.
qint64 gifTableBytes(uchar flags)
{
    // Bit 0x80 announces a table, and the low three bits give its size: flags 0x87 give 3 * 256 =
    // 768 bytes, and flags 0x80 give 3 * 2 = 6.
    return (flags & 0x80) ? 3 * (qint64(1) << ((flags & 7) + 1)) : 0;
}

} // namespace

// Any other format leaves m_kind at Other, so finish() gives NotJudged. Only a JPEG gets a
// decoder, and maxMemory goes to it.
PictureCheck::PictureCheck(const QByteArray &format, qint64 maxMemory)
{
    if (format == "jpeg" || format == "jpg") {
        m_kind = Kind::Jpeg;
        m_jpeg = std::make_unique<TfJpeg::WholeCheck>(maxMemory);
    } else if (format == "png") {
        m_kind = Kind::Png;
    } else if (format == "gif") {
        m_kind = Kind::Gif;
    } else if (format == "bmp") {
        m_kind = Kind::Bmp;
    } else if (format == "webp") {
        m_kind = Kind::Webp;
    }
}

PictureCheck::~PictureCheck() = default;

void PictureCheck::add(const QByteArray &piece)
{
    if (piece.isEmpty())
        return;
    m_size += piece.size();
    // The header fills across pieces: pieces of 20 and 20 bytes give it 20 and then 12.
    if (m_head.size() < kHeadBytes)
        m_head += piece.left(kHeadBytes - m_head.size());
    // A BMP or a WebP needs nothing per piece, only the count and the header.
    if (m_jpeg)
        m_jpeg->add(piece.constData(), piece.size());
    else if (m_kind == Kind::Gif)
        walkGif(piece);
    else if (m_kind == Kind::Png)
        walkPng(piece);
}

void PictureCheck::walkPng(const QByteArray &piece)
{
    using Stage = PngWalk::Stage;
    PngWalk &p = m_png;
    int at = 0;
    // Once Done or Broken, the rest of this piece and of any later one is ignored.
    while (at < piece.size() && p.stage != Stage::Done && p.stage != Stage::Broken) {
        // A skip may span many pieces. It is a qint64 because a chunk's length plus its CRC can
        // reach 2^31 + 3.
        if (p.skip > 0) {
            const int n = int(qMin<qint64>(p.skip, piece.size() - at));
            p.skip -= n;
            at += n;
            continue;
        }
        const int need = p.stage == Stage::Signature ? int(kPngSignature.size())
            : p.stage == Stage::End                  ? int(kPngEnd.size())
                                                     : kPngChunkHead;
        // An item cut between pieces keeps its bytes, and the return resumes it with the next
        // piece.
        const int n = qMin(need - int(p.item.size()), int(piece.size()) - at);
        p.item += piece.mid(at, n);
        at += n;
        if (p.item.size() < need)
            return;
        switch (p.stage) {
        case Stage::Signature:
            p.stage = p.item == kPngSignature ? Stage::Chunk : Stage::Broken;
            p.item.clear();
            break;
        case Stage::Chunk: {
            const quint32 length = qFromBigEndian<quint32>(p.item.constData());
            const char *type = p.item.constData() + 4;
            // A length above 2^31 - 1 is beyond what PNG allows, so it is taken as damage, like a
            // type that is not four letters.
            if (length > 0x7fffffffu || !isPngChunkType(type)) {
                p.stage = Stage::Broken;
            } else if (std::memcmp(type, "IEND", 4) == 0) {
                // Kept: the end chunk is judged whole, its CRC included.
                p.stage = Stage::End;
                // At the End stage, need is 12, so only the 4 bytes of the CRC are read on top of
                // the 8 already held.
                break;
            } else {
                // For example, an IHDR of length 13 skips 17 bytes.
                p.skip = qint64(length) + 4; // its data and CRC
            }
            p.item.clear();
            break;
        }
        case Stage::End:
            // The picture ends here: whatever follows is no part of it.
            p.stage = p.item == kPngEnd ? Stage::Done : Stage::Broken;
            p.item.clear();
            break;
        case Stage::Done:
        case Stage::Broken:
            break;
        }
    }
}

void PictureCheck::walkGif(const QByteArray &piece)
{
    using Stage = GifWalk::Stage;
    GifWalk &g = m_gif;
    int at = 0;
    while (at < piece.size() && g.stage != Stage::Done && g.stage != Stage::Broken) {
        if (g.skip > 0) {
            const int n = int(qMin<qint64>(g.skip, piece.size() - at));
            g.skip -= n;
            at += n;
            continue;
        }
        // The bytes the item being read has.
        int need = 1;
        // Block, Label, CodeSize and SubBlock read one byte each.
        switch (g.stage) {
        case Stage::Header:
            need = 13; // signature, screen descriptor
            break;
        case Stage::Image:
            need = 9; // image descriptor after its separator
            break;
        default:
            break;
        }
        const int n = qMin(need - int(g.item.size()), int(piece.size()) - at);
        g.item += piece.mid(at, n);
        at += n;
        if (g.item.size() < need)
            return;
        // The item is copied before it is cleared, because the switch below reads it.
        const QByteArray item = g.item;
        g.item.clear();
        const uchar first = uchar(item.at(0));
        switch (g.stage) {
        case Stage::Header:
            if (!item.startsWith("GIF8")) {
                g.stage = Stage::Broken;
                break;
            }
            // Byte 10 is the screen descriptor's flags, after the 6-byte signature and the 4 bytes
            // of width and height.
            g.skip = gifTableBytes(uchar(item.at(10)));
            g.stage = Stage::Block;
            break;
        case Stage::Block:
            if (first == 0x21)
                g.stage = Stage::Label;
            else if (first == 0x2c)
                g.stage = Stage::Image;
            else if (first == 0x3b)
                g.stage = Stage::Done;
            else
                g.stage = Stage::Broken;
            break;
        // After the extension's label, its data follows as sub-blocks.
        case Stage::Label:
            g.stage = Stage::SubBlock;
            break;
        case Stage::Image:
            // Byte 8 holds the flags, after the left, top, width and height of 2 bytes each.
            g.skip = gifTableBytes(uchar(item.at(8)));
            g.stage = Stage::CodeSize;
            break;
        // This byte is the LZW minimum code size; the image data follows as sub-blocks.
        case Stage::CodeSize:
            g.stage = Stage::SubBlock;
            break;
        case Stage::SubBlock:
            // A block of data, or the empty one that ends them.
            if (first == 0)
                g.stage = Stage::Block;
            else
                g.skip = first;
            break;
        case Stage::Done:
        case Stage::Broken:
            break;
        }
    }
}

PictureCheck::Verdict PictureCheck::finish(QString *error)
{
    switch (m_kind) {
    case Kind::Jpeg:
        switch (m_jpeg->finish(error)) {
        case TfJpeg::Failure::None:
            return Verdict::Whole;
        case TfJpeg::Failure::CutShort:
            return Verdict::CutShort;
        case TfJpeg::Failure::TooLarge:
            return Verdict::TooLarge;
        // The decoder's other failures fall through to Broken.
        case TfJpeg::Failure::Other:
            break;
        }
        return Verdict::Broken;
    case Kind::Png:
        if (m_png.stage == PngWalk::Stage::Done)
            return Verdict::Whole;
        // A walk that stopped in any other stage ran out of data, even an empty body, which is
        // still at Signature.
        return m_png.stage == PngWalk::Stage::Broken ? Verdict::Broken : Verdict::CutShort;
    case Kind::Gif:
        if (m_gif.stage == GifWalk::Stage::Done)
            return Verdict::Whole;
        return m_gif.stage == GifWalk::Stage::Broken ? Verdict::Broken : Verdict::CutShort;
    case Kind::Bmp: {
        // The file's size, as its header says; 0 from some writers.
        if (m_head.size() < 6 || !m_head.startsWith("BM"))
            return Verdict::Broken;
        const quint32 declared = qFromLittleEndian<quint32>(m_head.constData() + 2);
        if (declared == 0)
            return Verdict::NotJudged;
        // A body longer than declared is still Whole, since trailing bytes are no part of the
        // picture.
        return m_size >= qint64(declared) ? Verdict::Whole : Verdict::CutShort;
    }
    case Kind::Webp: {
        // "RIFF", the size of what follows the first eight bytes, "WEBP".
        if (m_head.size() < 12 || !m_head.startsWith("RIFF"))
            return Verdict::Broken;
        const quint32 declared = qFromLittleEndian<quint32>(m_head.constData() + 4);
        // The declared size leaves out the first 8 bytes: a declared 1000 needs 1008 bytes.
        return m_size >= qint64(declared) + 8 ? Verdict::Whole : Verdict::CutShort;
    }
    case Kind::Other:
        break;
    }
    return Verdict::NotJudged;
}
