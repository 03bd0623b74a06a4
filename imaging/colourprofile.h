#pragma once

#include <memory>

#include <QByteArray>
#include <QImage>
#include <QList>

#include "imaging/tfjpeg.h"

// The colour of the copies the engine makes. A photo's numbers mean what
// its embedded ICC profile says (Adobe RGB or Display P3 from cameras and
// phones, a printer's CMYK from a photo editor); a picture without one is
// shown as sRGB. The full-size copy keeps the source's numbers and its
// profile; a copy whose numbers are made anew (a reduced copy, the RGB copy
// of a CMYK photo) is converted to sRGB through the profile and carries
// none, so that a 3 KB thumbnail does not carry a 500 KB profile. A picture
// without a profile, or with an sRGB one, is left as it is and costs
// nothing. The conversions are LittleCMS's: colour is managed by a library
// made for it, never by hand.
namespace ColourProfile {

enum class Space {
    None, // no profile, or no readable header
    Rgb,
    Gray,
    Cmyk,
    Other,
};

// The ICC profile of a JPEG's APP2 "ICC_PROFILE" segments (as metadataOf
// gives them), its chunks joined by their sequence numbers; empty when
// there is none, or when its chunks do not make one whole profile (one
// missing, one twice with other bytes, numbers out of range, a header
// that does not fit).
QByteArray ofSegments(const QList<TfJpeg::Segment> &segments);

// Whether a segment is a chunk of an ICC profile.
bool isProfileSegment(const TfJpeg::Segment &segment);

// The colour space a profile's header names.
Space spaceOf(const QByteArray &icc);

// Whether a copy keeps profile icc: only one of the copy's own colour space
// (grey for a grey copy, RGB otherwise), and none on numbers made from ink,
// which are made sRGB as they are decoded.
bool fitsCopy(const QByteArray &icc, bool grey, bool fromInk = false);

// The conversion of pixels in a profile's colour to sRGB. Made once for
// each profile and kept; one conversion may run on any number of threads
// at once.
class Conversion
{
public:
    // What the pixels to convert are: decoded from a colour JPEG (or read
    // by Qt in colour), decoded from a grey one (grey in every channel), or
    // CMYK as an Adobe JPEG stores it, four bytes a pixel with the ink
    // inverted (0 is full ink), which is how photo editors write print work.
    enum class From {
        Rgb,
        Gray,
        Cmyk,
    };

    // The conversion of such pixels in profile icc to sRGB; null when there
    // is nothing to convert: no profile, an sRGB one (any of its variants:
    // the conversion is tried and found to change nothing), a profile of
    // another colour space than the pixels', or one the library cannot use.
    static std::shared_ptr<const Conversion> toSrgb(const QByteArray &icc, From from);

    ~Conversion();
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    // count rows of width RGB pixels made sRGB in place, rows of stride
    // bytes: four bytes a pixel as Format_RGB32 and Format_ARGB32 hold them
    // (alpha kept), or three as Format_RGB888. Not for a CMYK conversion.
    void convertRows(uchar *rows, int width, int count, qsizetype stride, int bytesPerPixel) const;
    // A picture made sRGB in place; one of another format than those above
    // (or Format_Grayscale8 for a grey conversion) is first made 32-bit.
    void convert(QImage *image) const;

    // One row of CMYK pixels (four bytes each) made sRGB into out, four or
    // three bytes a pixel as above; cmyk and out must not overlap. A CMYK
    // conversion only.
    void fromCmyk(const uchar *cmyk, uchar *out, int width, int bytesPerPixel) const;

    // The same without a profile: the ink taken off white, as viewers show
    // such a file when they do not manage colour.
    static void invertCmyk(const uchar *cmyk, uchar *out, int width, int bytesPerPixel);

private:
    class Transform;
    Conversion(From from, std::unique_ptr<Transform> transform);
    static std::shared_ptr<const Conversion> make(const QByteArray &icc, From from);

    From m_from;
    std::unique_ptr<Transform> m_transform;
};

// For pictures Qt's reader decoded, which keep the source's profile bytes
// in their colour space whatever the profile (even one Qt cannot read, as a
// CMYK one on pixels Qt made RGB), and which Qt's writer writes back.
// A picture made anew at another size from one that had profile icc:
// converted to sRGB through it where it is an RGB or grey one, and left
// with no profile. fromGrey: its pixels were decoded grey, though they are
// held in colour now (Qt's smooth scaling makes a grey picture 32-bit).
void makeSrgb(QImage *image, const QByteArray &icc, bool fromGrey = false);
// A full-size copy: its profile kept only where its colour space is the
// picture's (grey for a grey picture, RGB otherwise).
void keepFittingProfile(QImage *image);

} // namespace ColourProfile
