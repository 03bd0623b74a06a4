#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>

#include "tests/support/jpegfixture.h"

// Colour profiles and the photos that carry them, made in code with
// LittleCMS: wide-gamut RGB ones like those cameras and phones embed, a
// grey one, and a small CMYK print profile made from a table, as photo
// editors embed in print work; and what a colour-managed viewer shows of
// such a photo, computed apart from the program (another decoder, the
// whole picture at once).
namespace ColourFixture {

enum class Rgb {
    Srgb,      // LittleCMS's own sRGB profile
    QtSrgb,    // Qt's sRGB profile, another maker's bytes for the same colours
    AdobeLike, // Adobe RGB (1998)'s primaries and gamma
    P3Like,    // Display P3: wider primaries, sRGB's curve
    Large,     // Adobe-like, its curves as tables: 96 KB, two APP2 segments
};
QByteArray rgbProfile(Rgb kind);

// A grey profile of the given gamma.
QByteArray grayProfile(double gamma);

// A CMYK print profile of a 9-point table (about 40 KB) whose colours are
// not the plain opposites of the inks: a viewer that ignores it is far off.
QByteArray cmykProfile();

// jpeg with icc in at least chunks APP2 "ICC_PROFILE" segments (more when a
// chunk would pass a segment's size), after its other APPn segments.
QByteArray withProfile(const QByteArray &jpeg, const QByteArray &icc, int chunks = 1);

struct CmykOptions
{
    // YCCK instead of CMYK (the Adobe segment says which).
    bool ycck = false;
    // The sampling factors of the four components (h, v each), as
    // photo editors write 1x1 everywhere; others make samplings that have
    // no name.
    int factors[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    int quality = 92;
    bool progressive = false;
};

// A CMYK JPEG of picture's colours as ink (grey taken out into black),
// stored inverted with an Adobe segment as photo editors write it, with
// the EXIF block of options (its orientation, camera, date) and icc (none
// when empty). The picture is the stored one.
QByteArray cmykJpeg(const QImage &picture, const JpegFixture::Options &options, const CmykOptions &cmyk,
                    const QByteArray &icc);

// What a colour-managed viewer shows of a JPEG (as stored, its orientation
// not applied): decoded by TurboJPEG and converted to sRGB through icc (an
// RGB, grey or CMYK one) as a whole; CMYK without a profile as the ink
// taken off white. Null when it cannot be decoded.
QImage managedView(const QByteArray &jpeg, const QByteArray &icc);

// The numbers of picture, taken as sRGB, expressed in profile icc (an RGB
// one, or a grey one: then the grey in every channel): the photo a camera
// set to that profile writes of the same scene.
QImage inProfile(const QImage &picture, const QByteArray &icc);

// What a colour-managed viewer shows of picture's numbers in profile icc
// (an RGB one; the numbers as they are when icc is empty), converted apart
// from the program.
QImage shownFrom(const QImage &picture, const QByteArray &icc);

// A camera-like upright picture (JpegFixture::scene) whose top-left corner
// is marked with a square of pure red, so that any turn or mirror shows
// there.
QImage markedScene(int width, int height);
// Whether picture shows the mark of markedScene at its top-left corner.
bool markedTopLeft(const QImage &picture);

// A phone's photo of upright: its numbers in profile icc (an RGB one),
// stored for options.orientation as options say (SHORT or LONG, behind an
// XMP block or not), 4:4:4, with icc embedded.
QByteArray phonePhoto(const QImage &upright, JpegFixture::Options options, const QByteArray &icc);

// What is wrong with the picture file at path as a copy of upright (a
// markedScene), shown by a colour-managed viewer through the profile it
// carries: its size, its marked corner, or its colours (a PSNR below
// minPsnr). Empty when nothing is.
QString wrongCopy(const QString &path, const QImage &upright, double minPsnr);

// phonePhoto of upright stored on its side (orientation 6) in each way a
// writer stores the orientation (SHORT, LONG, behind an XMP block), by a
// name for a test row.
QList<QPair<QByteArray, QByteArray>> turnedPhonePhotos(const QImage &upright, const QByteArray &icc);

// The ICC profile a JPEG carries (its APP2 chunks joined in order), read
// apart from the program; empty when it has none.
QByteArray profileOf(const QByteArray &jpeg);

// Whether a JPEG carries an Adobe (APP14) segment, and its colour space
// by TurboJPEG's names (TJCS_*), -1 when it cannot be read.
bool hasAdobeSegment(const QByteArray &jpeg);
int colorspaceOf(const QByteArray &jpeg);

} // namespace ColourFixture
