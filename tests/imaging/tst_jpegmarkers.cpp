// The header walk against the decoder itself: every reader of a JPEG's
// header (the frame's coding, the orientation, the metadata and the colour
// profile made of its chunks, the wholeness checks) sees the segments
// libjpeg reads, whatever stands between them.

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>

#include <QBuffer>
#include <QtTest>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "imaging/colourprofile.h"
#include "imaging/exifblock.h"
#include "imaging/jpegmarkers.h"
#include "imaging/tfimageprocessing.h"
#include "imaging/tfjpeg.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jpegfixture.h"

// Checks the program's JPEG marker walk and header readers against libjpeg by building photos from
// fixtures, altering their bytes, reading each result both ways and comparing one-line summaries.
// The program's side (walkerView, or walkImage in the whole-file test) and the decoder's side
// (decoderView, readWholeByDecoder) each fill a View, and describe turns it into the string that
// QCOMPARE checks. The decoder readers catch libjpeg's errors with setjmp/longjmp through an
// Oracle whose first member is the error manager, and they record its trace and warning messages.
// Three tests use these: hand-made header cases with expected outcomes, whole files with segments
// placed after the header, and seeded random mutations of headers. Registering End as a metatype
// lets it serve as a QTest data column.
Q_DECLARE_METATYPE(JpegMarkers::End)

namespace {

// What a reader learns of a header.
struct View
{
    // Read up to its first scan, from the file's own bytes.
    bool read = false;
    // For example 0xc0 for a baseline frame or 0xc2 for a progressive one.
    int frame = 0; // the frame marker's code
    int width = 0;
    int height = 0;
    int components = 0;
    // Taken from the first start-of-scan header, e.g. 3 for an interleaved colour scan, or 1 when
    // each component has its own scan.
    int scanComponents = 0; // in the first scan
    // Every APPn and COM segment, in the order the reader met them.
    QList<TfJpeg::Segment> metadata;
    // EXIF orientation, or 0 when no segment supplies one.
    int orientation = 0;
    // Profile bytes put together from the segments, or empty when there are none.
    QByteArray profile;
    // Bytes the decoder skipped before a marker (its warnings).
    bool skipped = false;
};

// Everything compared goes into one string, so a failing QCOMPARE prints both readers side by
// side. Payloads are reduced to their size and qHash to keep that message short. An unread view
// yields only "not read", so two unread views compare equal whatever their other fields hold.
QString describe(const View &v)
{
    if (!v.read)
        return QStringLiteral("not read");
    QStringList parts;
    parts << QStringLiteral("frame %1, %2 x %3, %4 components, %5 in the first scan")
                 .arg(v.frame, 0, 16)
                 .arg(v.width)
                 .arg(v.height)
                 .arg(v.components)
                 .arg(v.scanComponents);
    for (const TfJpeg::Segment &s : v.metadata) {
        parts << QStringLiteral("%1: %2 bytes %3")
                     .arg(s.marker, 0, 16)
                     .arg(s.payload.size())
                     .arg(qHash(s.payload), 0, 16);
    }
    parts << QStringLiteral("orientation %1").arg(v.orientation);
    parts << QStringLiteral("profile %1 bytes %2").arg(v.profile.size()).arg(qHash(v.profile), 0, 16);
    return parts.join(QStringLiteral("; "));
}

// An APP1 whose ExifBlock gives 0 is passed over rather than ending the search, so a later APP1
// can still supply the orientation.
int orientationOf(const QList<TfJpeg::Segment> &segments)
{
    for (const TfJpeg::Segment &s : segments) {
        if (s.marker != 0xe1)
            continue;
        const int orientation = ExifBlock(s.payload).orientation();
        if (orientation != 0)
            return orientation;
    }
    return 0;
}

// libjpeg's header reader, every APPn and COM segment kept: what the
// decoder (and every viewer built on it) reads of the header.
struct Oracle
{
    // Must stay the first member: cinfo->err points here, and the callbacks cast that pointer back
    // to the whole Oracle.
    jpeg_error_mgr manager;
    // Set by setjmp in the reader, and jumped to by oracleExit when libjpeg fails.
    std::jmp_buf jump;
    // The first parameter of the JTRC_SOF trace message is the frame marker's code.
    int frame = 0;
    // Set when the memory source ran out of bytes and made up the file's end (JWRN_JPEG_EOF).
    bool endedEarly = false;
    // Set when libjpeg warned of extraneous bytes before a marker.
    bool skipped = false;
};

// Replaces libjpeg's default error_exit, which would end the process. Control returns to the
// reader's setjmp, which destroys the decompressor.
void oracleExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Oracle *>(cinfo->err)->jump, 1);
}

// Replaces emit_message, so nothing is printed and the message level is ignored. libjpeg calls
// this for trace messages as well as warnings, so JTRC_SOF arrives here without raising
// trace_level.
void oracleMessage(j_common_ptr cinfo, int)
{
    auto *oracle = reinterpret_cast<Oracle *>(cinfo->err);
    switch (cinfo->err->msg_code) {
    case JTRC_SOF:
        oracle->frame = cinfo->err->msg_parm.i[0];
        break;
    case JWRN_JPEG_EOF:
        oracle->endedEarly = true;
        break;
    case JWRN_EXTRANEOUS_DATA:
        oracle->skipped = true;
        break;
    default:
        break;
    }
}

// Free of objects with destructors: the codec's errors jump back into it.
void readByDecoder(const QByteArray &jpeg, View *view)
{
    jpeg_decompress_struct cinfo;
    // Zeroed first, so jpeg_destroy_decompress on the error path does nothing harmful even if the
    // error struck before creation finished.
    std::memset(&cinfo, 0, sizeof(cinfo));
    // Lives on the stack for as long as cinfo does, since cinfo.err points into it.
    Oracle oracle;
    cinfo.err = jpeg_std_error(&oracle.manager);
    oracle.manager.error_exit = oracleExit;
    oracle.manager.emit_message = oracleMessage;
    // Nonzero only when an error jumped back here. The view then keeps read == false.
    if (setjmp(oracle.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    // 0xffff keeps a whole payload, because a segment's 16-bit length, minus its own two bytes,
    // can never exceed it.
    jpeg_save_markers(&cinfo, JPEG_COM, 0xffff);
    // APP0 through APP15; APP0 and APP14, which libjpeg also examines itself, stay in the marker
    // list like the rest.
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xffff);
    // Reads the QByteArray's bytes in place, so jpeg must outlive cinfo.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    // With require_image TRUE, reading stops at the first SOS. A file that reaches its end of
    // image before any scan is an error and takes the setjmp path.
    jpeg_read_header(&cinfo, TRUE);
    // Read past the file's end, the header was made of the bytes the
    // source makes up there.
    view->read = !oracle.endedEarly;
    view->frame = oracle.frame;
    view->width = int(cinfo.image_width);
    view->height = int(cinfo.image_height);
    view->components = cinfo.num_components;
    // Filled by jpeg_read_header from the first SOS it met.
    view->scanComponents = cinfo.comps_in_scan;
    view->skipped = oracle.skipped;
    // The saved segments are in file order, including any met after stray bytes.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        TfJpeg::Segment s;
        s.marker = uchar(m->marker);
        // data_length is at most 65533, so the int conversion cannot overflow.
        s.payload = QByteArray(reinterpret_cast<const char *>(m->data), int(m->data_length));
        view->metadata.append(s);
    }
    jpeg_destroy_decompress(&cinfo);
}

// libjpeg reading the whole picture (every scanline, then its end), every
// APPn and COM segment kept, wherever it met them: *kept. False when it
// failed or made up the file's end. Free of objects with destructors.
bool readWholeByDecoder(const QByteArray &jpeg, QList<TfJpeg::Segment> *kept)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    Oracle oracle;
    cinfo.err = jpeg_std_error(&oracle.manager);
    oracle.manager.error_exit = oracleExit;
    oracle.manager.emit_message = oracleMessage;
    if (setjmp(oracle.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_save_markers(&cinfo, JPEG_COM, 0xffff);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xffff);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Any failure while decoding takes the setjmp path and returns false.
    jpeg_start_decompress(&cinfo);
    // One output row of output_width times output_components samples, in the image pool that
    // finish and destroy release.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * JDIMENSION(cinfo.output_components), 1);
    // Every scanline must be read before libjpeg moves on to the markers after the last scan.
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    // On to the end of image, as jpeg_finish_decompress reads, which then
    // lets go of the segments.
    int reached = JPEG_SUSPENDED;
    // Other results (a scan or row completed, a new SOS) keep the loop going. JPEG_SUSPENDED only
    // guards against looping forever.
    do {
        reached = jpeg_consume_input(&cinfo);
    } while (reached != JPEG_REACHED_EOI && reached != JPEG_SUSPENDED);
    // Includes segments met between scans, after the last scan, or inside coded data.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        TfJpeg::Segment s;
        s.marker = uchar(m->marker);
        s.payload = QByteArray(reinterpret_cast<const char *>(m->data), int(m->data_length));
        kept->append(s);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // A made-up end of file counts as failure even though decoding went through.
    return !oracle.endedEarly;
}

View decoderView(const QByteArray &jpeg)
{
    // Orientation and profile are derived from the decoder's segments with the same
    // ColourProfile::ofSegments the program's side uses. The comparison therefore tests which
    // segments each reader finds, not how the profile is put together.
    View view;
    readByDecoder(jpeg, &view);
    view.orientation = orientationOf(view.metadata);
    view.profile = ColourProfile::ofSegments(view.metadata);
    return view;
}

// The program's readers: the walk itself (the frame, the first scan), the
// metadata, the orientation reader and the profile of its chunks.
View walkerView(const QByteArray &jpeg, JpegMarkers::End *end)
{
    View view;
    QBuffer buffer;
    buffer.setData(jpeg);
    // The walk, the orientation reader and the later three-byte read all share this one buffer.
    buffer.open(QIODevice::ReadOnly);
    *end = JpegMarkers::walk(&buffer, [&view](const JpegMarkers::Marker &marker, QIODevice *device) {
        // Reads the frame header from the payload's start: precision, then height and width as
        // big-endian 16-bit values, then the component count. A 96 x 64 frame, for example, gives
        // bytes 1..4 of 00 40 00 60.
        if (JpegMarkers::isFrame(marker.code)) {
            view.frame = marker.code;
            const QByteArray frame = device->read(6);
            // A frame cut short leaves width, height and components at 0.
            if (frame.size() == 6) {
                view.height = (quint8(frame.at(1)) << 8) | quint8(frame.at(2));
                view.width = (quint8(frame.at(3)) << 8) | quint8(frame.at(4));
                view.components = quint8(frame.at(5));
            }
        }
        // True keeps the walk going to its end.
        return true;
    });
    // Only a walk that stopped at the first scan counts as read, matching the decoder, which needs
    // an SOS.
    view.read = *end == JpegMarkers::End::Scan;
    if (view.read) {
        // These three bytes are read as the scan header's length followed by its component count.
        const QByteArray scan = buffer.read(3);
        view.scanComponents = scan.size() == 3 ? quint8(scan.at(2)) : 0;
    }
    // The metadata come from the program's own reader of the raw bytes, independent of the walk
    // above.
    TfJpeg::metadataOf(jpeg, &view.metadata);
    // The program's orientation reader is compared against orientationOf over the decoder's
    // segments.
    view.orientation = TfImage::jpegExifOrientation(&buffer);
    view.profile = ColourProfile::ofSegments(view.metadata);
    return view;
}

// Where each marker of a clean file stands (its 0xFF), up to the first
// scan, then every later start of scan.
QList<int> markerOffsets(const QByteArray &jpeg, QList<uchar> *codes = nullptr)
{
    // Starts at 2, just past the start-of-image marker.
    QList<int> offsets;
    int at = 2;
    // Stops at the first byte that is not 0xFF, so this only works on files without stray bytes in
    // the header.
    while (at + 4 <= jpeg.size() && quint8(jpeg.at(at)) == 0xff) {
        const uchar code = quint8(jpeg.at(at + 1));
        offsets << at;
        if (codes)
            *codes << code;
        // Coded data follows an SOS, so lengths are no longer followed from here.
        if (code == 0xda)
            break;
        // Next marker = current offset + 2 + the big-endian length. For example, a DQT at 20 with
        // length 67 puts the next marker at 89.
        at += 2 + ((quint8(jpeg.at(at + 2)) << 8) | quint8(jpeg.at(at + 3)));
    }
    // Later scans are found by searching for FF DA. indexOf returns -1 when there are no more,
    // which ends the loop.
    for (int scan = jpeg.indexOf(QByteArray("\xff\xda", 2), at + 2); scan > 0;
         scan = jpeg.indexOf(QByteArray("\xff\xda", 2), scan + 2)) {
        offsets << scan;
        if (codes)
            *codes << 0xda;
    }
    return offsets;
}

// Where the occurrence (from 1) of marker code stands in a clean file.
int markerAt(const QByteArray &jpeg, uchar code, int occurrence = 1)
{
    QList<uchar> codes;
    const QList<int> offsets = markerOffsets(jpeg, &codes);
    for (int i = 0; i < offsets.size(); ++i) {
        // Counts occurrences down, so code 0xe2 with occurrence 2 gives the second APP2's offset.
        // It returns -1 when there are fewer.
        if (codes.at(i) == code && --occurrence == 0)
            return offsets.at(i);
    }
    return -1;
}

QByteArray inserted(const QByteArray &jpeg, int at, const QByteArray &bytes)
{
    // A marker that was not found gives an empty array, which the tests' QVERIFY(!jpeg.isEmpty())
    // rejects.
    return at < 0 ? QByteArray() : jpeg.left(at) + bytes + jpeg.mid(at);
}

QByteArray before(const QByteArray &jpeg, uchar code, const QByteArray &bytes, int occurrence = 1)
{
    // The bytes land just before that marker's 0xFF, between it and the previous segment.
    return inserted(jpeg, markerAt(jpeg, code, occurrence), bytes);
}

// A camera's photo: EXIF orientation 6, a wide-gamut profile in two APP2
// chunks, baseline 4:2:0.
QByteArray cameraPhoto()
{
    JpegFixture::Options o;
    o.orientation = 6;
    o.cameraModel = QStringLiteral("X-100");
    o.thumbnail = true;
    const QByteArray jpeg = JpegFixture::encode(JpegFixture::scene(96, 64, 5), o);
    // Adds the profile split over two APP2 chunks, so the profile reader must join them.
    return ColourFixture::withProfile(jpeg, ColourFixture::rgbProfile(ColourFixture::Rgb::P3Like), 2);
}

// A progressive photo, 4:4:4, EXIF orientation 8.
QByteArray progressivePhoto()
{
    JpegFixture::Options o;
    o.orientation = 8;
    o.sampling = 444;
    o.progressive = true;
    return JpegFixture::encode(JpegFixture::scene(80, 48, 6), o);
}

// A baseline photo of a scan per component, no EXIF.
QByteArray scanPerComponentPhoto()
{
    JpegFixture::Options o;
    o.scanPerComponent = true;
    return JpegFixture::encode(JpegFixture::scene(64, 64, 7), o);
}

} // namespace

// Three data-driven tests: hand-made header cases, whole files with segments after the header, and
// random header mutations.
class TestJpegMarkers : public QObject
{
    Q_OBJECT

private slots:
    // Headers made to the byte: what stands between segments, lengths that
    // say too little or too much, files cut short. Where the decoder reads
    // the header, the program reads the same; where it does not, the walk
    // says why.
    void headersReadAsTheDecoderReads_data()
    {
        // orientation and profile are checked only when the decoder reads the header, while
        // truncated and cutShort are checked for every row.
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<JpegMarkers::End>("end");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("truncated"); // isTruncatedJpeg
        QTest::addColumn<bool>("cutShort");  // isCutShortJpeg

        using End = JpegMarkers::End;
        const QByteArray camera = cameraPhoto();
        const QByteArray progressive = progressivePhoto();
        // A single zero byte.
        const QByteArray zero(1, '\0');
        QVERIFY(!camera.isEmpty() && !progressive.isEmpty());
        // The row of stray bytes between progressive scans needs at least a third SOS.
        QVERIFY(markerOffsets(progressive).count() > 4);

        QTest::newRow("camera photo") << camera << End::Scan << 6 << true << false << false;
        QTest::newRow("a stray zero before EXIF") << before(camera, 0xe1, zero) << End::Scan << 6 << true << false
                                                  << false;
        QTest::newRow("other bytes before EXIF") << before(camera, 0xe1, QByteArray("abc\x01\xfe", 5)) << End::Scan
                                                 << 6 << true << false << false;
        QTest::newRow("fill bytes before EXIF") << before(camera, 0xe1, QByteArray(5, char(0xff))) << End::Scan << 6
                                                << true << false << false;
        QTest::newRow("a stuffed zero before EXIF") << before(camera, 0xe1, QByteArray("\xff\x00", 2)) << End::Scan
                                                    << 6 << true << false << false;
        QTest::newRow("fill, a stuffed zero and a stray byte before EXIF")
            << before(camera, 0xe1, QByteArray("\xff\xff\x00\x12", 4)) << End::Scan << 6 << true << false << false;
        QTest::newRow("a stray zero before the profile's second chunk") << before(camera, 0xe2, zero, 2)
                                                                        << End::Scan << 6 << true << false << false;
        QTest::newRow("stray bytes before DQT") << before(camera, 0xdb, QByteArray("\x00\x01\x02", 3)) << End::Scan
                                                << 6 << true << false << false;
        QTest::newRow("stray bytes before DHT") << before(camera, 0xc4, QByteArray("\x7f\xfe", 2)) << End::Scan << 6
                                                << true << false << false;
        QTest::newRow("a stray zero before the frame") << before(camera, 0xc0, zero) << End::Scan << 6 << true
                                                       << false << false;
        // The progressive photo carries no profile, hence false.
        QTest::newRow("a stray zero before SOF2") << before(progressive, 0xc2, zero) << End::Scan << 8 << false
                                                  << false << false;
        QTest::newRow("stray bytes before SOS") << before(camera, 0xda, QByteArray("\x00\x00", 2)) << End::Scan << 6
                                                << true << false << false;
        // The inner insertion shifts the later scans, but the outer before() searches the altered
        // file again. Its header is still clean, so markerOffsets still finds the second SOS.
        QTest::newRow("stray bytes between progressive scans")
            << before(before(progressive, 0xda, zero, 3), 0xda, QByteArray("\x01\xff\x00", 3), 2) << End::Scan << 8
            << false << false << false;
        // A length under the length field's own two bytes, which both readers are expected to get
        // past on an APP segment. A DQT of length 0 below is broken instead.
        QTest::newRow("an APP3 of length 0 before EXIF") << before(camera, 0xe1, QByteArray("\xff\xe3\x00\x00", 4))
                                                         << End::Scan << 6 << true << false << false;
        QTest::newRow("a COM of length 1 before the frame")
            << before(camera, 0xc0, QByteArray("\xff\xfe\x00\x01", 4)) << End::Scan << 6 << true << false << false;
        // FF 01 (TEM) stands alone with no length, so the following 00 is a stray byte.
        QTest::newRow("a standalone marker before EXIF") << before(camera, 0xe1, QByteArray("\xff\x01\x00", 3))
                                                         << End::Scan << 6 << true << false << false;
        const QByteArray strayAfterSoi = inserted(camera, 2, zero);
        QTest::newRow("a stray zero after the start of image") << strayAfterSoi << End::Scan << 6 << true << false
                                                               << false;
        const int scanData = JpegFixture::firstScanData(camera);
        // The +1 allows for the inserted zero, which shifts the coded data by one byte. The cut
        // falls halfway through it, leaving the header whole.
        QTest::newRow("a stray zero after the start of image, cut in its scan")
            << strayAfterSoi.left(scanData + 1 + (camera.size() - scanData) / 2) << End::Scan << 6 << true << true
            << true;
        // This cut file is expected to report cut short without reporting truncated.
        QTest::newRow("a stray zero after the start of image, cut in its scan and closed")
            << inserted(JpegFixture::cutInScan(camera, 0.5), 2, zero) << End::Scan << 6 << true << false << true;

        const int exifAt = markerAt(camera, 0xe1);
        // 40 bytes into EXIF: the decoder makes up the end and reads nothing, and the walk ends
        // CutShort.
        QTest::newRow("cut inside EXIF") << camera.left(exifAt + 40) << End::CutShort << 0 << false << true << true;
        QByteArray pastTheEnd = camera;
        pastTheEnd[exifAt + 2] = char(0xff);
        pastTheEnd[exifAt + 3] = char(0xff);
        // A length of 0xffff then runs past the end of any file shorter than 65535 bytes.
        QVERIFY(camera.size() < 0xffff);
        QTest::newRow("an EXIF length past the end") << pastTheEnd << End::CutShort << 0 << false << false << true;
        QTest::newRow("a second start of image") << before(camera, 0xdb, QByteArray("\xff\xd8", 2)) << End::Broken
                                                 << 0 << false << false << false;
        QTest::newRow("a marker the decoder does not know")
            << before(camera, 0xdb, QByteArray("\xff\x02\x00\x04\x00\x00", 6)) << End::Broken << 0 << false << false
            << false;
        QByteArray emptyTable = camera;
        const int dqtAt = markerAt(camera, 0xdb);
        emptyTable[dqtAt + 2] = 0;
        emptyTable[dqtAt + 3] = 0;
        QTest::newRow("a DQT of length 0") << emptyTable << End::Broken << 0 << false << false << false;
        // Any byte before the start of image makes the file not a JPEG to the walk.
        QTest::newRow("a stray zero before the start of image") << zero + camera << End::NotJpeg << 0 << false
                                                                << false << false;
    }
    void headersReadAsTheDecoderReads()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(JpegMarkers::End, end);
        QFETCH(int, orientation);
        QFETCH(bool, profile);
        QFETCH(bool, truncated);
        QFETCH(bool, cutShort);
        QVERIFY(!jpeg.isEmpty());

        // Stopped is only an initial value; the walk overwrites it.
        JpegMarkers::End walked = JpegMarkers::End::Stopped;
        const View walker = walkerView(jpeg, &walked);
        const View decoder = decoderView(jpeg);
        QCOMPARE(int(walked), int(end));
        // Ties the program's Scan verdict to whether libjpeg reads the header at all.
        QCOMPARE(decoder.read, end == JpegMarkers::End::Scan);
        if (decoder.read) {
            // Frame, sizes, components, first scan, every segment's code, size and hash,
            // orientation and profile must all agree.
            QCOMPARE(describe(walker), describe(decoder));
            QCOMPARE(walker.orientation, orientation);
            QCOMPARE(!walker.profile.isEmpty(), profile);
        }

        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(TfImage::isTruncatedJpeg(&buffer), truncated);
        QCOMPARE(TfImage::isCutShortJpeg(&buffer), cutShort);
        if (end == JpegMarkers::End::Scan && !cutShort) {
            // Whole to the decoder too, its warnings of skipped bytes
            // notwithstanding.
            QString error;
            QCOMPARE(TfJpeg::checkWhole(reinterpret_cast<const uchar *>(jpeg.constData()), jpeg.size(), 0, &error),
                     TfJpeg::Failure::None);
        }
    }

    // Whole files, the segments placed after the header: between scans,
    // after the last one, in the middle of coded data, among restart
    // markers, behind fill and stray bytes, past the end of image. The
    // walk through the whole file visits every segment the decoder keeps
    // reading the whole picture, and no other.
    void wholeFilesWalkedAsTheDecoderReads_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<JpegMarkers::End>("end");
        // kept counts segments in the decoder's marker list; -1 rows expect readWholeByDecoder to
        // fail.
        QTest::addColumn<int>("kept"); // segments the decoder keeps; -1 when it reads no whole picture
        using End = JpegMarkers::End;
        using P = JpegFixture::Place;
        const QByteArray camera = cameraPhoto();
        const QByteArray progressive = progressivePhoto();
        const QByteArray restarts = JpegFixture::withRestartMarkers(JpegFixture::scene(64, 160, 3), 1);
        QList<TfJpeg::Segment> own;
        // The photos' own segment counts are the base that each row adds to.
        QVERIFY(TfJpeg::metadataOf(camera, &own) && own.size() > 2);
        const int cameraOwn = own.size();
        own.clear();
        QVERIFY(TfJpeg::metadataOf(progressive, &own) && !own.isEmpty());
        const int progressiveOwn = own.size();
        // Checks that restart markers exist, up to at least RST3.
        QVERIFY(restarts.count(QByteArray("\xff\xd3", 2)) > 0);
        // A COM segment built on a bare start of image, whose two bytes are then dropped.
        const QByteArray comment = JpegFixture::withSegments(QByteArray("\xff\xd8", 2), 0xfe, "note", 1).mid(2);
        // The length is given explicitly so both zero bytes are kept.
        const QByteArray exif("Exif\0\0", 6);
        const int data = JpegFixture::firstScanData(camera);
        // The second SOS is searched for from the first scan's coded data onward.
        const int secondScan = progressive.indexOf(QByteArray("\xff\xda", 2), JpegFixture::firstScanData(progressive));
        QVERIFY(data > 0 && secondScan > 0);

        QTest::newRow("camera photo") << camera << End::Image << cameraOwn;
        QTest::newRow("comments after the scan")
            << JpegFixture::withSegments(camera, 0xfe, "after", 3, P::AfterLastScan) << End::Image << cameraOwn + 3;
        QTest::newRow("EXIF blocks between progressive scans")
            << JpegFixture::withSegments(progressive, 0xe1, exif, 4, P::BetweenScans) << End::Image
            << progressiveOwn + 4;
        QTest::newRow("APP2s after the last progressive scan")
            << JpegFixture::withSegments(progressive, 0xe2, QByteArray("FPXR\0\0", 6), 2, P::AfterLastScan)
            << End::Image << progressiveOwn + 2;
        QTest::newRow("a comment in the middle of coded data")
            << inserted(camera, data + (camera.size() - data) / 2, comment) << End::Image << cameraOwn + 1;
        QTest::newRow("fill, a stuffed zero and stray bytes before a comment between scans")
            << inserted(progressive, secondScan, QByteArray("\x12\xff\x00\x7f\xff\xff", 6) + comment.mid(1))
            << End::Image << progressiveOwn + 1;
        QTest::newRow("restart markers in coded data, a comment after")
            << JpegFixture::withSegments(restarts, 0xfe, "after", 1, P::AfterLastScan) << End::Image << 2;
        // TEM (FF 01) has no length, so the comment follows it directly.
        QTest::newRow("a comment past a TEM in coded data")
            << inserted(camera, data + 16, QByteArray("\xff\x01", 2) + comment) << End::Image << cameraOwn + 1;
        QTest::newRow("a segment of length 0 after the scan")
            << inserted(camera, camera.size() - 2, QByteArray("\xff\xe3\x00\x00", 4) + comment) << End::Image
            << cameraOwn + 1;
        QTest::newRow("segments past the end of image, as a second picture")
            << JpegFixture::withSegments(camera, 0xfe, "x", 2) + camera << End::Image << cameraOwn + 2;
        QTest::newRow("cut in the comments after the scan")
            << JpegFixture::withSegments(camera, 0xfe, "after", 3, P::AfterLastScan).chopped(9) << End::CutShort << -1;
        QTest::newRow("a start of image in coded data")
            << inserted(camera, data + 16, QByteArray("\xff\xd8", 2)) << End::Broken << -1;
    }
    void wholeFilesWalkedAsTheDecoderReads()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(JpegMarkers::End, end);
        QFETCH(int, kept);
        QVERIFY(!jpeg.isEmpty());
        QList<TfJpeg::Segment> walked;
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        const JpegMarkers::End ended =
            JpegMarkers::walkImage(&buffer, [&walked](const JpegMarkers::Marker &marker, QIODevice *device) {
                // Only APPn and COM segments are collected, their payloads read as payloadBytes
                // from the device.
                if (JpegMarkers::isMetadata(marker.code)) {
                    TfJpeg::Segment s;
                    s.marker = marker.code;
                    s.payload = device->read(marker.payloadBytes);
                    walked.append(s);
                }
                return true;
            });
        QCOMPARE(int(ended), int(end));
        QList<TfJpeg::Segment> decoded;
        const bool whole = readWholeByDecoder(jpeg, &decoded);
        // A row marked -1 must fail for the decoder, and any other row must succeed.
        QCOMPARE(whole, kept >= 0);
        if (!whole)
            return;
        QCOMPARE(decoded.size(), kept);
        // Only metadata are filled on both sides, so describe compares just the segments.
        View walker;
        walker.read = true;
        walker.metadata = walked;
        View decoder;
        decoder.read = true;
        decoder.metadata = decoded;
        QCOMPARE(describe(walker), describe(decoder));
    }

    // Real photos changed at random in their headers (bytes written over,
    // put in, taken out, lengths made up, the file cut): wherever the
    // decoder reads the header, the program reads the same frame, first
    // scan, metadata, orientation and profile.
    void mutatedHeadersReadAlike_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<quint32>("seed");
        // Fixed, distinct seeds keep each row's mutants the same from run to run.
        QTest::newRow("camera photo") << cameraPhoto() << 1u;
        QTest::newRow("progressive") << progressivePhoto() << 2u;
        QTest::newRow("a scan per component") << scanPerComponentPhoto() << 3u;
    }
    void mutatedHeadersReadAlike()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(quint32, seed);
        QVERIFY(!jpeg.isEmpty());
        // Offsets of the unaltered photo, used as the places where segments meet.
        const QList<int> offsets = markerOffsets(jpeg);
        // Mutations stay within the header plus 8 bytes into the first scan's coded data.
        const int header = JpegFixture::firstScanData(jpeg) + 8;
        QVERIFY(header > 8 && offsets.size() > 4);

        std::mt19937 random(seed);
        // A number in 0..n-1; n below 1 gives 0.
        auto below = [&random](int n) { return int(random() % quint32(qMax(1, n))); };
        constexpr int kMutants = 1500;
        int read = 0;
        int readPastSkipped = 0;
        for (int i = 0; i < kMutants; ++i) {
            QByteArray mutant = jpeg;
            // One or two changes per mutant.
            const int changes = 1 + below(2);
            for (int c = 0; c < changes; ++c) {
                // Kept inside both the header span and the mutant's current size, since earlier
                // changes may have shortened it.
                const int at = below(qMin(header, int(mutant.size())));
                // Half the insertions go between segments, where stray
                // bytes stand.
                const int boundary = offsets.at(below(offsets.size()));
                switch (below(6)) {
                case 0:
                    // Overwrite a byte with any value.
                    mutant[at] = char(below(256));
                    break;
                case 1:
                    // Overwrite with 0xff or 0, the bytes that fill and stuffing are made of.
                    mutant[at] = below(2) ? char(0xff) : char(0);
                    break;
                case 2: {
                    QByteArray bytes;
                    // One to three bytes, each 0xff one time in three.
                    for (int n = 1 + below(3); n > 0; --n)
                        bytes.append(below(3) == 0 ? char(0xff) : char(below(256)));
                    mutant.insert(below(2) && boundary < mutant.size() ? boundary : at, bytes);
                    break;
                }
                case 3:
                    // Remove 1 to 4 bytes.
                    mutant.remove(at, 1 + below(4));
                    break;
                case 4:
                    // Cut to a length from at up to one byte short of the original size.
                    mutant.truncate(at + below(jpeg.size() - at));
                    break;
                default:
                    // A segment's length made up.
                    if (boundary + 3 < mutant.size()) {
                        // The high byte is zero three times in four, so most made-up lengths are
                        // small.
                        mutant[boundary + 2] = below(4) ? char(0) : char(below(256));
                        mutant[boundary + 3] = char(below(256));
                    }
                    break;
                }
            }
            JpegMarkers::End end = JpegMarkers::End::Stopped;
            const View walker = walkerView(mutant, &end);
            const View decoder = decoderView(mutant);
            // Only mutants the decoder reads are compared; the program may read more or fewer.
            if (!decoder.read)
                continue;
            ++read;
            if (decoder.skipped)
                ++readPastSkipped;
            const QString walked = describe(walker);
            const QString decoded = describe(decoder);
            if (walked != decoded) {
                // Prints the mutant's index and up to 512 header bytes in hex, enough to rebuild
                // the case.
                QFAIL(qPrintable(QStringLiteral("mutant %1 (%2):\n  program %3\n  decoder %4")
                                     .arg(i)
                                     .arg(QString::fromLatin1(mutant.left(qMin(header, 512)).toHex(' ')))
                                     .arg(walked, decoded)));
            }
        }
        // The mutants the decoder reads, and among them ones it read past
        // skipped bytes: the comparison is not an empty one.
        QVERIFY2(read > kMutants / 4, qPrintable(QString::number(read)));
        // With 1500 mutants this requires more than 375 read, and more than 75 read past skipped
        // bytes.
        QVERIFY2(readPastSkipped > kMutants / 20, qPrintable(QString::number(readPastSkipped)));
    }
};

// No GUI application is needed to run these tests.
QTEST_GUILESS_MAIN(TestJpegMarkers)
#include "tst_jpegmarkers.moc"
