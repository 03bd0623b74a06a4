#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

namespace TfJpeg {
class WholeCheck;
}

// Whether a picture that arrives a piece at a time (a download written to
// its file as it comes, never held whole) came whole, judged as it
// arrives: a JPEG is decoded at an eighth of its size as its bytes come,
// every scan to its end (TfJpeg::WholeCheck); a PNG's chunks are followed
// to its end chunk; a GIF's blocks are followed to its trailer; a BMP and a
// WebP must be as long as their headers say. Bytes after a whole picture
// (a server's line feed, padding) are no part of it, as decoders read them. The network stack cannot always tell a
// body cut short (a chunked body broken at a chunk-size line ends without
// an error); the picture can.
class PictureCheck
{
public:
    enum class Verdict {
        Whole,
        CutShort,  // its data ends before the picture does
        Broken,    // no picture of its format, or one damaged beyond decoding
        TooLarge,  // checking it would hold more memory than allowed
        NotJudged, // a format whose wholeness is not checked (TIFF and others)
    };

    // format as Qt's reader names it ("jpeg", "png", ...); maxMemory bounds
    // what the JPEG decoder holds (the coefficients of a progressive one).
    PictureCheck(const QByteArray &format, qint64 maxMemory);
    ~PictureCheck();
    PictureCheck(const PictureCheck &) = delete;
    PictureCheck &operator=(const PictureCheck &) = delete;

    void add(const QByteArray &piece);
    // The body has ended. *error, when given, is the decoder's reason.
    Verdict finish(QString *error = nullptr);

private:
    enum class Kind {
        Jpeg,
        Png,
        Gif,
        Bmp,
        Webp,
        Other,
    };
    // A GIF's blocks, followed as they come: the bytes of the item being
    // read, and what to skip before the next.
    struct GifWalk
    {
        enum class Stage {
            Header,
            Block,
            Label,
            Image,
            CodeSize,
            SubBlock,
            Done,
            Broken,
        } stage = Stage::Header;
        QByteArray item;
        qint64 skip = 0;
    };

    // A PNG's chunks, followed as they come: the bytes of the signature or
    // of a chunk's length and type, and what to skip of its data and CRC.
    struct PngWalk
    {
        enum class Stage {
            Signature,
            Chunk,
            End,
            Done,
            Broken,
        } stage = Stage::Signature;
        QByteArray item;
        qint64 skip = 0;
    };

    void walkGif(const QByteArray &piece);
    void walkPng(const QByteArray &piece);

    Kind m_kind = Kind::Other;
    std::unique_ptr<TfJpeg::WholeCheck> m_jpeg;
    // The first bytes (a header).
    QByteArray m_head;
    qint64 m_size = 0;
    GifWalk m_gif;
    PngWalk m_png;
};
