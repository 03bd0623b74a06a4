#include "imaging/tfjpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QtAlgorithms>
#include <QtEndian>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <turbojpeg.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/colourprofile.h"
#include "imaging/exifblock.h"
#include "imaging/imagedecode.h"
#include "imaging/jpegmarkers.h"
#include "imaging/tfimageprocessing.h"

namespace TfJpeg {

static_assert(kSampling420 == TJSAMP_420, "kSampling420 names TurboJPEG's 4:2:0");
static_assert(kSamplingGray == TJSAMP_GRAY, "kSamplingGray names TurboJPEG's grey");

namespace {

bool isQuarterTurn(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The embedded thumbnail turned upright and encoded within room bytes;
// empty when it cannot be.
QByteArray turnedThumbnail(const uchar *data, qint64 size, int orientation, qint64 room, QSize *turnedSize)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The thumbnail's 64 KB could hold 16,000 segments, which would cost
    // Qt's reader a third of a second.
    if (!ImageDecode::qtMayRead(&buffer))
        return QByteArray();
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    const QSize claimed = reader.size();
    // A thumbnail is small; a block that claims more is not one.
    if (!claimed.isValid() || qint64(claimed.width()) * claimed.height() > 1024 * 1024)
        return QByteArray();
    QImage image = reader.read();
    if (image.isNull())
        return QByteArray();
    image = TfImage::rotateImageByExif(image.convertToFormat(QImage::Format_RGB32), orientation);
    *turnedSize = image.size();
    for (int quality : {90, 80, 70, 55, 40}) {
        QByteArray encoded;
        QString error;
        if (!encode(image, quality, TJSAMP_420, &encoded, &error))
            return QByteArray();
        if (encoded.size() <= room)
            return encoded;
    }
    return QByteArray();
}

QByteArray uprightXmp(QByteArray payload)
{
    // tiff:Orientation as an attribute or an element; one digit in each.
    static const char *const openers[] = {"tiff:Orientation=\"", "tiff:Orientation='", "<tiff:Orientation>"};
    for (const char *opener : openers) {
        const int openerLength = int(std::strlen(opener));
        int from = 0;
        for (;;) {
            const int at = payload.indexOf(opener, from);
            if (at < 0)
                break;
            const int digit = at + openerLength;
            if (digit + 1 < payload.size() && payload.at(digit) >= '1' && payload.at(digit) <= '8'
                && !(payload.at(digit + 1) >= '0' && payload.at(digit + 1) <= '9'))
                payload[digit] = '1';
            from = digit;
        }
    }
    return payload;
}

bool startsWith(const QByteArray &payload, const char *prefix, int length)
{
    return payload.size() >= length && std::memcmp(payload.constData(), prefix, size_t(length)) == 0;
}

} // namespace

bool decodesToRgb(const Header &header)
{
    return header.subsampling >= 0
        && (header.colorspace == TJCS_YCbCr || header.colorspace == TJCS_GRAY || header.colorspace == TJCS_RGB
            || isCmyk(header));
}

bool isCmyk(const Header &header)
{
    return header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK;
}

bool isPerfectTurn(const Header &header, int orientation)
{
    if (header.subsampling < 0 || header.subsampling >= TJ_NUMSAMP)
        return false;
    const bool wholeWidth = header.width % tjMCUWidth[header.subsampling] == 0;
    const bool wholeHeight = header.height % tjMCUHeight[header.subsampling] == 0;
    switch (orientation) {
    case 2:
    case 8:
        return wholeWidth;
    case 4:
    case 6:
        return wholeHeight;
    case 3:
    case 7:
        return wholeWidth && wholeHeight;
    case 5:
        return true;
    default:
        return false;
    }
}

qint64 coefficientBytes(const Header &header)
{
    // Two bytes a coefficient, one coefficient a sample, over the picture
    // padded to whole blocks: the first component and a K one at full
    // size, the chroma ones at their share of it (times four: 4:4:4 4,
    // 4:2:2 2, 4:2:0 1).
    int chromaShare;
    switch (header.subsampling) {
    case TJSAMP_GRAY:
        chromaShare = 0;
        break;
    case TJSAMP_420:
    case TJSAMP_411:
        chromaShare = 1;
        break;
    case TJSAMP_422:
    case TJSAMP_440:
        chromaShare = 2;
        break;
    default:
        chromaShare = 4;
        break;
    }
    // Not known: as many as the sampling has at most (a K component).
    const int components = header.components > 0 ? header.components : (chromaShare ? 4 : 1);
    const int fullSize = components == 4 ? 2 : 1;
    const qint64 perPixelTimesFour = 4 * fullSize + qint64(components - fullSize) * chromaShare;
    const qint64 w = (qint64(header.width) + 31) / 32 * 32;
    const qint64 h = (qint64(header.height) + 31) / 32 * 32;
    return w * h * perPixelTimesFour / 4 * 2;
}

namespace {

// The packed coefficients are kept in chunks, each record (a block) whole
// in one chunk: a sixteenth of the room or so, a power of two from 16 KB
// to 4 MB, unless the caller names the size (from 256 bytes).
constexpr int kMinChunkBits = 14;
constexpr int kMaxChunkBits = 22;
constexpr int kSmallestChunkBits = 8;
// A record at most: its mask and 64 values of three bytes.
constexpr int kMaxRecord = 8 + DCTSIZE2 * 3;
// Where a record is: a 32-bit offset over the chunks.
constexpr qint64 kMaxPackedBytes = 0xffffffffLL - (qint64(1) << kMaxChunkBits);

// What packed coefficients of a picture take at most: the chunks (each of
// 1 << chunkBits bytes), and the index of its blocks (four bytes each).
// chunks -1: no bound (see shortestAcCode).
struct PackedRoom
{
    qint64 chunks = -1;
    qint64 index = 0;
    int chunkBits = kMinChunkBits;
};

// The chunk size a caller names, as bits: 0 when it leaves it to the file.
int chunkBitsFor(int packedChunkBytes)
{
    if (packedChunkBytes <= 0)
        return 0;
    int bits = kSmallestChunkBits;
    while (bits < kMaxChunkBits && (1 << bits) < packedChunkBytes)
        ++bits;
    return bits;
}

PackedRoom packedRoom(const Header &header, qint64 fileSize, int packedChunkBytes)
{
    PackedRoom room;
    if (header.shortestAcCode <= 0 || header.progressive)
        return room;
    const qint64 blocks = coefficientBytes(header) / (DCTSIZE2 * 2);
    // A non-zero AC coefficient costs at least the shortest code and one
    // bit, and one of three bytes here (beyond a byte's range) at least
    // the code and eight bits; the DC one is coded as a difference, so it
    // may take three bytes in any block. Each block has its mask.
    const qint64 bits = fileSize * 8;
    const int code = header.shortestAcCode;
    const qint64 values = qMax(bits / (code + 1), bits * 3 / (code + 8)) + 1;
    const qint64 records = blocks * (8 + 3) + values;
    room.chunkBits = chunkBitsFor(packedChunkBytes);
    if (room.chunkBits == 0) {
        room.chunkBits = kMinChunkBits;
        while (room.chunkBits < kMaxChunkBits && (qint64(1) << (room.chunkBits + 4)) < records)
            ++room.chunkBits;
    }
    // A chunk's end too short for a record, and the last chunk partly used.
    // A chunk is left for the next only once less than a record is free in
    // it: each one before the last holds that much, which for small chunks
    // is the larger bound.
    const qint64 chunkBytes = qint64(1) << room.chunkBits;
    const qint64 heldAtLeast = chunkBytes - 8 - (kMaxRecord - 1);
    room.chunks = qMax(records + 2 * chunkBytes, (records / heldAtLeast + 1) * chunkBytes);
    room.index = blocks * 4;
    return room;
}

// A caller that names the chunks' size has the picture packed wherever its
// coding bounds the room, whether or not that holds less than whole.
bool packs(const Header &header, qint64 fileSize, TurnMemory memory, int packedChunkBytes)
{
    const PackedRoom room = packedRoom(header, fileSize, packedChunkBytes);
    return memory == TurnMemory::Packed && room.chunks > 0 && room.chunks <= kMaxPackedBytes
        && (packedChunkBytes > 0 || room.chunks + room.index < coefficientBytes(header));
}

// The shortest code of the AC tables of a sequential Huffman scan over
// every component, the first one read; 0 for any other.
int shortestAcCode(const jpeg_decompress_struct &d)
{
    if (d.progressive_mode || d.arith_code || d.comps_in_scan != d.num_components)
        return 0;
    int shortest = 0;
    for (int i = 0; i < d.comps_in_scan; ++i) {
        const int table = d.cur_comp_info[i]->ac_tbl_no;
        const JHUFF_TBL *huffman = table >= 0 && table < NUM_HUFF_TBLS ? d.ac_huff_tbl_ptrs[table] : nullptr;
        if (!huffman)
            return 0;
        int length = 1;
        while (length <= 16 && huffman->bits[length] == 0)
            ++length;
        if (length > 16)
            return 0;
        shortest = shortest == 0 ? length : qMin(shortest, length);
    }
    return shortest;
}

} // namespace

qint64 turnBytes(const Header &header, qint64 fileSize, TurnMemory memory, int packedChunkBytes)
{
    if (!packs(header, fileSize, memory, packedChunkBytes))
        return coefficientBytes(header);
    const PackedRoom room = packedRoom(header, fileSize, packedChunkBytes);
    return room.chunks + room.index;
}

namespace {

// The codec reports a fatal error by jumping back to the caller. So does a
// warning that data is missing: the decoder would fill what is missing
// with grey (or the previous scans' coarser picture) and go on, and a copy
// made of that would be counted as made while it shows less than the
// photo. Other warnings (bytes before a marker, which some cameras write;
// a bad code in a damaged but readable stretch) are accepted, as viewers
// accept them.
struct CodecError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The picture's data ended, or a marker came, before the picture did.
    bool cutShort = false;
};

void onCodecError(j_common_ptr cinfo)
{
    auto *error = reinterpret_cast<CodecError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Fails the call as cut short, with message as its reason.
void failCutShort(j_common_ptr cinfo, const char *message)
{
    auto *error = reinterpret_cast<CodecError *>(cinfo->err);
    error->cutShort = true;
    std::snprintf(error->message, JMSG_LENGTH_MAX, "%s", message);
    std::longjmp(error->jump, 1);
}

// The warnings that say the picture's data is missing: the file ends
// (JWRN_JPEG_EOF), a marker stands in the middle of a scan (JWRN_HIT_MARKER,
// a cut file that still ends in an end-of-image marker), restart markers
// are missing (JWRN_MUST_RESYNC), or progressive scans come without the
// ones they refine (JWRN_BOGUS_PROGRESSION).
bool isDataMissing(int code)
{
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC
        || code == JWRN_BOGUS_PROGRESSION;
}

void onCodecMessage(j_common_ptr cinfo, int level)
{
    // Level 0 and above are trace messages.
    if (level >= 0)
        return;
    ++cinfo->err->num_warnings;
    if (!isDataMissing(cinfo->err->msg_code))
        return;
    auto *error = reinterpret_cast<CodecError *>(cinfo->err);
    error->cutShort = true;
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

void quietly(j_common_ptr) {}

void setUpErrors(CodecError *error)
{
    jpeg_std_error(&error->manager);
    error->manager.error_exit = onCodecError;
    error->manager.emit_message = onCodecMessage;
    error->manager.output_message = quietly;
    error->message[0] = 0;
    error->cutShort = false;
}

// Why a call that jumped back failed.
Failure failureOf(const CodecError &error)
{
    if (error.cutShort)
        return Failure::CutShort;
    return error.manager.msg_code == JERR_NO_BACKING_STORE ? Failure::TooLarge : Failure::Other;
}

// A progressive picture whose scans stop before every coefficient is
// refined to its last bit shows a coarser picture than the photo, without
// any warning: a file cut at the end of a scan and closed again.
void requireEveryScan(j_decompress_ptr cinfo)
{
    if (!cinfo->progressive_mode || !cinfo->coef_bits)
        return;
    for (int c = 0; c < cinfo->num_components; ++c) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (cinfo->coef_bits[c][k] != 0)
                failCutShort(reinterpret_cast<j_common_ptr>(cinfo), "Progressive JPEG ends before its last scan");
        }
    }
}

// Where the encoder writes: a QByteArray of ours, grown as needed, handed
// to the caller as it is (no copy) and freed by its owner however the codec
// ends.
struct GrowingDestination
{
    jpeg_destination_mgr manager;
    QByteArray buffer;
    bool ok = true;

    explicit GrowingDestination(qint64 initial)
    {
        std::memset(&manager, 0, sizeof(manager));
        ok = resizeTo(qBound<qint64>(65536, initial, 0x7fff0000LL));
        manager.init_destination = [](j_compress_ptr cinfo) {
            auto *d = reinterpret_cast<GrowingDestination *>(cinfo->dest);
            d->manager.next_output_byte = reinterpret_cast<JOCTET *>(d->buffer.data());
            d->manager.free_in_buffer = size_t(d->buffer.size());
        };
        manager.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
            auto *d = reinterpret_cast<GrowingDestination *>(cinfo->dest);
            const qint64 had = d->buffer.size();
            // By half: the first guess is near the size, and a copy of a
            // photo grown twice as large would pass its reservation.
            if (had >= 0x7fff0000LL || !d->resizeTo(qMin<qint64>(had + had / 2, 0x7fff0000LL)))
                ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
            d->manager.next_output_byte = reinterpret_cast<JOCTET *>(d->buffer.data()) + had;
            d->manager.free_in_buffer = size_t(d->buffer.size() - had);
            return TRUE;
        };
        manager.term_destination = [](j_compress_ptr cinfo) {
            auto *d = reinterpret_cast<GrowingDestination *>(cinfo->dest);
            d->buffer.truncate(int(d->buffer.size() - qint64(d->manager.free_in_buffer)));
        };
    }
    GrowingDestination(const GrowingDestination &) = delete;
    GrowingDestination &operator=(const GrowingDestination &) = delete;

    // No exception may cross the codec's C frames: a failed allocation is
    // told apart here and becomes the codec's own error.
    bool resizeTo(qint64 bytes)
    {
        try {
            // Exactly that much: a plain resize would round the capacity up
            // to a power of two.
            buffer.reserve(int(bytes));
            buffer.resize(int(bytes));
        } catch (...) {
            return false;
        }
        return buffer.size() == bytes;
    }
};

// Where the encoder writes to a file: a chunk at a time as it is made, so
// that no copy of the whole picture is held in memory. A refused write
// fails the codec (the device's own error tells why).
struct DeviceDestination
{
    jpeg_destination_mgr manager;
    QIODevice *device = nullptr;
    std::vector<uchar> chunk;
    bool writeFailed = false;

    // Without a device (an encode into memory) it holds no chunk.
    explicit DeviceDestination(QIODevice *to)
        : device(to)
        , chunk(to ? size_t(1024 * 1024) : 0)
    {
        std::memset(&manager, 0, sizeof(manager));
        manager.init_destination = [](j_compress_ptr cinfo) {
            auto *d = reinterpret_cast<DeviceDestination *>(cinfo->dest);
            d->manager.next_output_byte = d->chunk.data();
            d->manager.free_in_buffer = d->chunk.size();
        };
        manager.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
            auto *d = reinterpret_cast<DeviceDestination *>(cinfo->dest);
            if (!d->put(qint64(d->chunk.size())))
                ERREXIT(cinfo, JERR_FILE_WRITE);
            d->manager.next_output_byte = d->chunk.data();
            d->manager.free_in_buffer = d->chunk.size();
            return TRUE;
        };
        manager.term_destination = [](j_compress_ptr cinfo) {
            auto *d = reinterpret_cast<DeviceDestination *>(cinfo->dest);
            if (!d->put(qint64(d->chunk.size() - d->manager.free_in_buffer)))
                ERREXIT(cinfo, JERR_FILE_WRITE);
        };
    }
    DeviceDestination(const DeviceDestination &) = delete;
    DeviceDestination &operator=(const DeviceDestination &) = delete;

    // No exception may cross the codec's C frames.
    bool put(qint64 bytes)
    {
        bool ok = false;
        try {
            ok = device->write(reinterpret_cast<const char *>(chunk.data()), bytes) == bytes;
        } catch (...) {
            ok = false;
        }
        writeFailed = writeFailed || !ok;
        return ok;
    }
};

// The metadata segments of an upright copy, written by the encoder right
// after its start of image, in place of its own.
struct Markers
{
    QList<Segment> segments;
    bool given = false;
};

void writeMarkers(j_compress_ptr cinfo, const Markers *markers)
{
    if (!markers || !markers->given)
        return;
    for (const Segment &s : markers->segments)
        jpeg_write_marker(cinfo, s.marker, reinterpret_cast<const JOCTET *>(s.payload.constData()),
                          unsigned(s.payload.size()));
}

// A picture of more scans than that is no photo but a decoder trap: each
// scan goes over every coefficient again.
void limitScans(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > ImageDecode::kMaxScans) {
        auto *error = reinterpret_cast<CodecError *>(cinfo->err);
        std::snprintf(error->message, JMSG_LENGTH_MAX, "Progressive JPEG with more than %d scans",
                      ImageDecode::kMaxScans);
        std::longjmp(error->jump, 1);
    }
}

// The sampling of a frame by TurboJPEG's names: the first component's
// factors, every chroma component at 1x1 and a K component like the first.
// -1 for any other layout.
int samplingOf(const jpeg_decompress_struct &d)
{
    if (d.num_components == 1 && d.jpeg_color_space == JCS_GRAYSCALE)
        return TJSAMP_GRAY;
    if (d.num_components != 3 && d.num_components != 4)
        return -1;
    const int h = d.comp_info[0].h_samp_factor;
    const int v = d.comp_info[0].v_samp_factor;
    for (int c = 1; c < d.num_components; ++c) {
        const bool k = c == 3;
        if (d.comp_info[c].h_samp_factor != (k ? h : 1) || d.comp_info[c].v_samp_factor != (k ? v : 1))
            return -1;
    }
    for (int s = 0; s < TJ_NUMSAMP; ++s) {
        if (s != TJSAMP_GRAY && tjMCUWidth[s] == h * 8 && tjMCUHeight[s] == v * 8)
            return s;
    }
    return -1;
}

int colorspaceOf(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE: return TJCS_GRAY;
    case JCS_RGB: return TJCS_RGB;
    case JCS_YCbCr: return TJCS_YCbCr;
    case JCS_CMYK: return TJCS_CMYK;
    case JCS_YCCK: return TJCS_YCCK;
    default: return -1;
    }
}

// The encoder's quality whose luminance table is closest to table: the
// standard table scaled as the encoder scales it for a quality.
int qualityOf(const JQUANT_TBL *table)
{
    static const int standard[DCTSIZE2] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
    };
    if (!table)
        return -1;
    qint64 sum = 0;
    qint64 standardSum = 0;
    for (int i = 0; i < DCTSIZE2; ++i) {
        sum += table->quantval[i];
        standardSum += standard[i];
    }
    const double scale = double(sum) * 100.0 / double(standardSum);
    const double quality = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
    return qBound(1, int(quality + 0.5), 100);
}

// Every codec call below runs on a codec object of its own, made and
// destroyed within the call: nothing of one picture, one failure or one
// buffer reaches the next. (A reused TurboJPEG handle keeps the state of a
// failed header read, so that every later picture on that thread fails, and
// keeps a pointer to the last output buffer it grew, which it frees again
// later under whoever owns that memory by then.)

// The header read proper, free of objects with destructors.
bool readHeaderInto(const uchar *data, qint64 size, Header *header)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    CodecError error;
    setUpErrors(&error);
    cinfo.err = &error.manager;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    header->width = int(cinfo.image_width);
    header->height = int(cinfo.image_height);
    header->subsampling = samplingOf(cinfo);
    header->colorspace = colorspaceOf(cinfo.jpeg_color_space);
    header->progressive = cinfo.progressive_mode;
    header->holdsCoefficients = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    header->quality = qualityOf(cinfo.quant_tbl_ptrs[0]);
    header->components = cinfo.num_components;
    header->shortestAcCode = shortestAcCode(cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Where a decode reads: the file's bytes in memory.
struct Input
{
    const uchar *data = nullptr;
    qint64 size = 0;
};

void readFrom(j_decompress_ptr cinfo, const Input &input)
{
    jpeg_mem_src(cinfo, input.data, (unsigned long)input.size);
}

// What a decode gives: rows of pixels of the expected size.
struct DecodeOutput
{
    QSize expected;
    uchar *pixels = nullptr;
    int bytesPerLine = 0;
    int bytesPerPixel = 4;
    // A CMYK picture's rows of ink (kDecodeBandRows of them), decoded here
    // before they are made RGB into pixels through cmyk, or without it by
    // taking the ink off white: the codec makes no light of ink.
    uchar *inkRows = nullptr;
    const ColourProfile::Conversion *cmyk = nullptr;
};

constexpr int kDecodeBandRows = 16;

// A bound of the codec's memory as it counts it: in a long, which holds
// no more than 2 GB on Windows.
long codecMemory(qint64 bytes)
{
    return long(qMin<qint64>(bytes, LONG_MAX));
}

// How a decode ended.
struct Ending
{
    char message[JMSG_LENGTH_MAX] = {0};
    Failure failure = Failure::Other;
};

// The decode proper, free of objects with destructors. A fatal error fails
// it, and so does a warning that data is missing (see CodecError); other
// warnings, a damaged but readable picture, are accepted as viewers do.
// maxMemory (0: no bound) bounds what the codec holds of the picture: the
// coefficients of a progressive picture or of one coded in a scan per
// component, all held until the last scan.
bool decodeInto(const Input &input, int denominator, const DecodeOutput &output, long maxMemory, Ending *ending)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    CodecError error;
    jpeg_progress_mgr progress;
    setUpErrors(&error);
    cinfo.err = &error.manager;
    if (setjmp(error.jump)) {
        std::snprintf(ending->message, JMSG_LENGTH_MAX, "%s", error.message);
        ending->failure = failureOf(error);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = maxMemory;
    std::memset(&progress, 0, sizeof(progress));
    progress.progress_monitor = limitScans;
    cinfo.progress = &progress;
    readFrom(&cinfo, input);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = JDIMENSION(denominator);
    // Ink is decoded as CMYK (the codec makes YCCK so) and made RGB below.
    const bool inked = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // The alpha forms set the fourth byte to 0xff, as Format_RGB32 wants.
    cinfo.out_color_space = inked ? JCS_CMYK
        : output.bytesPerPixel == 3 ? JCS_EXT_RGB
                                    : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    jpeg_start_decompress(&cinfo);
    if ((int(cinfo.output_width) != output.expected.width() || int(cinfo.output_height) != output.expected.height()
            || cinfo.output_components != (inked ? 4 : output.bytesPerPixel) || (inked && !output.inkRows))) {
        std::snprintf(ending->message, JMSG_LENGTH_MAX, "Unexpected decoded size %ux%u", cinfo.output_width,
                      cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const qsizetype inkStride = qsizetype(cinfo.output_width) * 4;
    JSAMPROW rows[kDecodeBandRows];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = int(cinfo.output_scanline);
        const int count = qMin<int>(kDecodeBandRows, int(cinfo.output_height) - first);
        for (int r = 0; r < count; ++r)
            rows[r] = inked ? output.inkRows + r * inkStride : output.pixels + qsizetype(first + r) * output.bytesPerLine;
        const int read = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count)));
        for (int r = 0; inked && r < read; ++r) {
            uchar *to = output.pixels + qsizetype(first + r) * output.bytesPerLine;
            if (output.cmyk)
                output.cmyk->fromCmyk(rows[r], to, output.expected.width(), output.bytesPerPixel);
            else
                ColourProfile::Conversion::invertCmyk(rows[r], to, output.expected.width(), output.bytesPerPixel);
        }
    }
    requireEveryScan(&cinfo);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

int roundUp(int value, int multiple)
{
    return multiple > 1 ? (value + multiple - 1) / multiple * multiple : value;
}

// One component of the turned picture. The encoder asks for its blocks a
// band of block rows at a time; each band is made then from the source's
// coefficients, so the turned picture is never held whole.
struct PackedComponent;

struct TurnedComponent
{
    // The source's blocks: whole rows, or packed.
    JBLOCKROW *sourceRows = nullptr;
    const PackedComponent *packed = nullptr;
    int sourceRowCount = 0; // rows and columns held, whole MCUs
    int sourceColCount = 0;
    int sourceWidth = 0; // blocks of the picture itself
    int sourceHeight = 0;
    JBLOCKARRAY band = nullptr;
    int bandRows = 0;
    int bandCols = 0;
};

// One component of the source, packed (TurnMemory::Packed). The decoder
// fills one band of block rows at a time, in order, each taken by it as a
// virtual array of the codec's; a band is packed when the next is asked for.
struct PackedComponent
{
    JBLOCKARRAY band = nullptr;
    int bandRows = 0;
    int bandStart = -1; // the band's first block row; -1: none yet
    int rows = 0;       // rows and columns held, whole MCUs
    int cols = 0;
    // Each block's record; 0 is the record of a block of zeros.
    quint32 *records = nullptr;
};

// The packed source: records in chunks, within the room of its file.
// Owned outside the codec's frames: a fatal error jumps over them.
// Record 0, every block's until it is packed and that of each block of
// zeros, is the first chunk's first eight bytes: the first chunk is made
// before the decoder starts, so that a picture with no coefficient but
// zeros (a grey card) still has it.
struct PackedStore
{
    std::vector<uchar *> chunks;
    qint64 limit = 0;
    int chunkBits = 0;
    qint64 chunkBytes = 0;
    qint64 used = 0; // in the last chunk
    int requested = 0;
    bool tooDense = false;
    PackedComponent components[MAX_COMPONENTS];

    explicit PackedStore(const PackedRoom &room)
        : limit(room.chunks)
        , chunkBits(room.chunkBits)
        , chunkBytes(qint64(1) << room.chunkBits)
    {
        // Grown within the codec's frames, where nothing may throw.
        chunks.reserve(size_t(limit / chunkBytes + 1));
    }
    ~PackedStore()
    {
        for (uchar *chunk : chunks)
            std::free(chunk);
    }
    PackedStore(const PackedStore &) = delete;
    PackedStore &operator=(const PackedStore &) = delete;

    // A chunk for the next records, its first eight bytes the record of a
    // block of zeros; false when the room (tooDense) or the memory is out.
    bool addChunk()
    {
        if (qint64(chunks.size() + 1) * chunkBytes > limit) {
            tooDense = true;
            return false;
        }
        auto *chunk = static_cast<uchar *>(std::malloc(size_t(chunkBytes)));
        if (!chunk)
            return false;
        // Reserved: no reallocation, nothing thrown.
        chunks.push_back(chunk);
        std::memset(chunk, 0, sizeof(quint64));
        used = sizeof(quint64);
        return true;
    }

    const uchar *record(quint32 at) const { return chunks[at >> chunkBits] + (at & (chunkBytes - 1)); }
};

struct TurnContext
{
    int orientation = 1;
    TurnedComponent components[MAX_COMPONENTS];
    PackedStore *packed = nullptr;
    // How each block turns (see turnBlock): transposed or not, and the
    // turned block's coefficients whose sign turns (all bits set).
    bool transpose = false;
    qint16 flip[DCTSIZE2] = {};
    // How the turn failed: the source's data is missing, or a turned block
    // holds a coefficient the copy's coding cannot hold.
    bool cutShort = false;
    bool outOfRange = false;
};

// The block at (row, col) of the turned component, and the source block it
// comes from.
void sourceBlockOf(int orientation, const TurnedComponent &c, int row, int col, int *sourceRow, int *sourceCol)
{
    const int w = c.sourceWidth;
    const int h = c.sourceHeight;
    switch (orientation) {
    case 2: *sourceRow = row; *sourceCol = w - 1 - col; break;
    case 3: *sourceRow = h - 1 - row; *sourceCol = w - 1 - col; break;
    case 4: *sourceRow = h - 1 - row; *sourceCol = col; break;
    case 5: *sourceRow = col; *sourceCol = row; break;
    case 6: *sourceRow = h - 1 - col; *sourceCol = row; break;
    case 7: *sourceRow = h - 1 - col; *sourceCol = w - 1 - row; break;
    case 8: *sourceRow = col; *sourceCol = w - 1 - row; break;
    default: *sourceRow = row; *sourceCol = col; break;
    }
}

// The coefficients of a block turned like its pixels: a transposition
// swaps the frequencies, a mirror negates the odd ones across it.
void setBlockTurn(int orientation, TurnContext *context)
{
    context->transpose = orientation >= 5;
    // Mirrors after any transposition: across columns (odd horizontal
    // frequencies) and across rows (odd vertical ones).
    const bool mirrorColumns = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    const bool mirrorRows = orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
    for (int v = 0; v < DCTSIZE; ++v) {
        for (int u = 0; u < DCTSIZE; ++u)
            context->flip[v * DCTSIZE + u] = (mirrorColumns && (u & 1)) != (mirrorRows && (v & 1)) ? -1 : 0;
    }
}

void turnBlock(const JCOEF *in, JCOEF *out, const TurnContext &context)
{
#if defined(__SSE2__)
    __m128i r[DCTSIZE];
    for (int i = 0; i < DCTSIZE; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i * DCTSIZE));
    if (context.transpose) {
        const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
        const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
        const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
        const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
        const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
        const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
        const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
        const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
        const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
        const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
        const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
        const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
        const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
        const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
        const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
        const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
        r[0] = _mm_unpacklo_epi64(b0, b4);
        r[1] = _mm_unpackhi_epi64(b0, b4);
        r[2] = _mm_unpacklo_epi64(b1, b5);
        r[3] = _mm_unpackhi_epi64(b1, b5);
        r[4] = _mm_unpacklo_epi64(b2, b6);
        r[5] = _mm_unpackhi_epi64(b2, b6);
        r[6] = _mm_unpacklo_epi64(b3, b7);
        r[7] = _mm_unpackhi_epi64(b3, b7);
    }
    for (int i = 0; i < DCTSIZE; ++i) {
        // x ^ -1 - -1 is -x; x ^ 0 - 0 is x.
        const __m128i flip = _mm_loadu_si128(reinterpret_cast<const __m128i *>(context.flip + i * DCTSIZE));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i * DCTSIZE),
                         _mm_sub_epi16(_mm_xor_si128(r[i], flip), flip));
    }
#else
    for (int v = 0; v < DCTSIZE; ++v) {
        for (int u = 0; u < DCTSIZE; ++u) {
            const int at = v * DCTSIZE + u;
            const int value = context.transpose ? in[u * DCTSIZE + v] : in[at];
            out[at] = JCOEF(context.flip[at] ? -value : value);
        }
    }
#endif
}

// The bit of each non-zero coefficient of a block, in natural order.
quint64 nonZeroMask(const JCOEF *block)
{
    quint64 mask = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < DCTSIZE2; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
        mask |= quint64(~quint32(_mm_movemask_epi8(zeros)) & 0xffffu) << i;
    }
#else
    for (int i = 0; i < DCTSIZE2; ++i)
        mask |= quint64(block[i] != 0) << i;
#endif
    return mask;
}

// A block's record: its mask, then each non-zero value in order, one byte
// where it fits, else 0x80 and two bytes. Returns the record's end.
uchar *packBlock(const JCOEF *block, quint64 mask, uchar *out)
{
    std::memcpy(out, &mask, sizeof(mask));
    out += sizeof(mask);
    while (mask) {
        const int at = int(qCountTrailingZeroBits(mask));
        mask &= mask - 1;
        const int value = block[at];
        if (value > -128 && value < 128) {
            *out++ = uchar(qint8(value));
        } else {
            *out++ = 0x80;
            const qint16 wide = qint16(value);
            std::memcpy(out, &wide, sizeof(wide));
            out += sizeof(wide);
        }
    }
    return out;
}

// A packed block, turned.
void unpackTurned(const uchar *record, const TurnContext &context, JCOEF *out)
{
    JBLOCK block;
#if defined(__SSE2__)
    // Not memset: its string instruction starts slowly for 128 bytes.
    for (int i = 0; i < DCTSIZE2; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(block + i), _mm_setzero_si128());
#else
    std::memset(block, 0, sizeof(block));
#endif
    quint64 mask;
    std::memcpy(&mask, record, sizeof(mask));
    const uchar *in = record + sizeof(mask);
    while (mask) {
        const int at = int(qCountTrailingZeroBits(mask));
        mask &= mask - 1;
        int value = qint8(*in++);
        if (value == -128) {
            qint16 wide;
            std::memcpy(&wide, in, sizeof(wide));
            in += sizeof(wide);
            value = wide;
        }
        block[at] = JCOEF(value);
    }
    turnBlock(block, out, context);
}

// Packs the band the decoder has filled, then clears it for the next (the
// decoder writes only the non-zero coefficients of a block).
void packBand(j_common_ptr cinfo, PackedStore *store, PackedComponent *c)
{
    const int rows = qMin(c->bandRows, c->rows - c->bandStart);
    for (int r = 0; r < rows; ++r) {
        JBLOCKROW row = c->band[r];
        quint32 *records = c->records + qsizetype(c->bandStart + r) * c->cols;
        for (int col = 0; col < c->cols; ++col) {
            const quint64 mask = nonZeroMask(row[col]);
            if (!mask)
                continue;
            if (store->used + kMaxRecord > store->chunkBytes && !store->addChunk())
                ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
            uchar *at = store->chunks.back() + store->used;
            records[col] = quint32((qint64(store->chunks.size() - 1) << store->chunkBits) + store->used);
            store->used = packBlock(row[col], mask, at) - store->chunks.back();
        }
    }
    for (int r = 0; r < c->bandRows; ++r)
        std::memset(c->band[r], 0, sizeof(JBLOCK) * size_t(c->cols));
}

// The decoder's whole-picture arrays, one a component, replaced by packed
// ones: the band the decoder asks for is handed out, the one before packed.
jvirt_barray_ptr requestPacked(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
                               JDIMENSION maxAccess)
{
    PackedStore *store = static_cast<TurnContext *>(cinfo->client_data)->packed;
    if (store->requested >= MAX_COMPONENTS)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    PackedComponent &c = store->components[store->requested++];
    c.cols = int(blocksPerRow);
    c.rows = int(rows);
    c.bandRows = int(maxAccess);
    c.band = (*cinfo->mem->alloc_barray)(cinfo, JPOOL_IMAGE, blocksPerRow, maxAccess);
    for (int r = 0; r < c.bandRows; ++r)
        std::memset(c.band[r], 0, sizeof(JBLOCK) * size_t(c.cols));
    const size_t recordsBytes = sizeof(quint32) * size_t(c.cols) * size_t(c.rows);
    c.records = static_cast<quint32 *>((*cinfo->mem->alloc_large)(cinfo, JPOOL_IMAGE, recordsBytes));
    std::memset(c.records, 0, recordsBytes);
    return reinterpret_cast<jvirt_barray_ptr>(&c);
}

JBLOCKARRAY accessPacked(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION numRows,
                         boolean)
{
    PackedStore *store = static_cast<TurnContext *>(cinfo->client_data)->packed;
    auto *c = reinterpret_cast<PackedComponent *>(array);
    // Bands in order, each whole: the one sequential scan over every
    // component (the codec allows no second one) never goes back.
    if (int(numRows) > c->bandRows || int(startRow) + int(numRows) > c->rows || int(startRow) < c->bandStart)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (int(startRow) != c->bandStart) {
        if (c->bandStart >= 0)
            packBand(cinfo, store, c);
        c->bandStart = int(startRow);
    }
    return c->band;
}

// Asks the processor for memory soon needed: a quarter turn reads the
// source a column at a time, one block from each row, where no prefetcher
// of its own guesses the next.
inline void prefetch(const void *at)
{
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    Q_UNUSED(at);
#endif
}

// Blocks ahead of the one turned whose memory is asked for: the index of
// a packed source twice as far ahead, as its record's place is read there.
constexpr int kPrefetchAhead = 8;

void prefetchSource(const TurnContext &context, const TurnedComponent &c, int row, int col)
{
    int sr = 0;
    int sc = 0;
    sourceBlockOf(context.orientation, c, row, col, &sr, &sc);
    if (sr < 0 || sc < 0 || sr >= c.sourceRowCount || sc >= c.sourceColCount)
        return;
    if (!c.packed) {
        const auto *block = reinterpret_cast<const uchar *>(c.sourceRows[sr][sc]);
        prefetch(block);
        prefetch(block + 64);
        return;
    }
    const quint32 *at = c.packed->records + qsizetype(sr) * c.packed->cols + sc;
    const uchar *record = context.packed->record(*at);
    prefetch(record);
    prefetch(record + 64);
    sourceBlockOf(context.orientation, c, row, col + kPrefetchAhead, &sr, &sc);
    if (sr >= 0 && sc >= 0 && sr < c.sourceRowCount && sc < c.sourceColCount)
        prefetch(c.packed->records + qsizetype(sr) * c.packed->cols + sc);
}

// Whether the turned copy's Huffman coding (the standard tables of 8-bit
// samples) holds every coefficient of the block: an AC one within 10 bits
// (-1023..1023) and the DC one within -1024..1023, so that its difference
// to any other block's fits the 11 bits of a DC code. A camera's picture
// always does; the decoder of a damaged scan (a bad card sector) may make
// up any value, and a DC one that drifts with every block. Coded anyway,
// such a block would corrupt the rest of the copy.
bool codable(const JCOEF *block)
{
#if defined(__SSE2__)
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block));
    __m128i high = low;
    for (int i = DCTSIZE; i < DCTSIZE2; i += DCTSIZE) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + i));
        low = _mm_min_epi16(low, v);
        high = _mm_max_epi16(high, v);
    }
    const __m128i beyond = _mm_or_si128(_mm_cmpgt_epi16(high, _mm_set1_epi16(1023)),
                                        _mm_cmplt_epi16(low, _mm_set1_epi16(-1023)));
    if (!_mm_movemask_epi8(beyond))
        return true;
#endif
    if (block[0] < -1024 || block[0] > 1023)
        return false;
    for (int k = 1; k < DCTSIZE2; ++k) {
        if (block[k] < -1023 || block[k] > 1023)
            return false;
    }
    return true;
}

JBLOCKARRAY turnedBand(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION numRows,
                       boolean)
{
    auto *context = static_cast<TurnContext *>(cinfo->client_data);
    auto *c = reinterpret_cast<TurnedComponent *>(array);
    if (int(numRows) > c->bandRows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    for (int r = 0; r < int(numRows); ++r) {
        JBLOCKROW out = c->band[r];
        for (int col = 0; col < c->bandCols; ++col) {
            if (col + kPrefetchAhead < c->bandCols)
                prefetchSource(*context, *c, int(startRow) + r, col + kPrefetchAhead);
            int sr = 0;
            int sc = 0;
            sourceBlockOf(context->orientation, *c, int(startRow) + r, col, &sr, &sc);
            if (sr < 0 || sc < 0 || sr >= c->sourceRowCount || sc >= c->sourceColCount)
                std::memset(out[col], 0, sizeof(JBLOCK));
            else if (c->packed)
                unpackTurned(context->packed->record(c->packed->records[qsizetype(sr) * c->packed->cols + sc]),
                             *context, out[col]);
            else
                turnBlock(c->sourceRows[sr][sc], out[col], *context);
            if (!codable(out[col])) {
                context->outOfRange = true;
                ERREXIT(cinfo, JERR_BAD_DCT_COEF);
            }
        }
    }
    return c->band;
}

// The coefficients of the JPEG read whole, turned and written again, the
// turned ones made a band at a time as the encoder takes them. Free of
// objects with destructors: a fatal error jumps back into it.
bool turnCoefficients(const uchar *data, qint64 size, int orientation, jpeg_destination_mgr *destination,
                      const Markers *markers, TurnContext *context, char *message)
{
    jpeg_decompress_struct source;
    jpeg_compress_struct turned;
    // Zeroed, either is destroyed safely however far it got.
    std::memset(&source, 0, sizeof(source));
    std::memset(&turned, 0, sizeof(turned));
    CodecError error;
    jpeg_progress_mgr progress;
    setUpErrors(&error);
    source.err = &error.manager;
    turned.err = &error.manager;
    if (setjmp(error.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        context->cutShort = error.cutShort;
        jpeg_destroy_compress(&turned);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    std::memset(&progress, 0, sizeof(progress));
    progress.progress_monitor = limitScans;
    source.progress = &progress;
    jpeg_mem_src(&source, data, (unsigned long)size);
    jpeg_read_header(&source, TRUE);
    if (context->packed) {
        source.client_data = context;
        source.mem->request_virt_barray = requestPacked;
        source.mem->access_virt_barray = accessPacked;
    }
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&source);
    requireEveryScan(&source);
    if (context->packed) {
        // The last band of each: no later one was asked for.
        for (int ci = 0; ci < context->packed->requested; ++ci) {
            PackedComponent &c = context->packed->components[ci];
            if (c.bandStart >= 0)
                packBand(reinterpret_cast<j_common_ptr>(&source), context->packed, &c);
        }
        if (context->packed->requested != source.num_components)
            ERREXIT(&source, JERR_BAD_VIRTUAL_ACCESS);
    }

    jpeg_create_compress(&turned);
    turned.client_data = context;
    turned.dest = destination;
    jpeg_copy_critical_parameters(&source, &turned);
    const bool quarter = orientation >= 5;
    if (quarter) {
        std::swap(turned.image_width, turned.image_height);
        for (int ci = 0; ci < turned.num_components; ++ci)
            std::swap(turned.comp_info[ci].h_samp_factor, turned.comp_info[ci].v_samp_factor);
        // Swapped frequencies: the quantisation steps swap with them.
        for (JQUANT_TBL *table : turned.quant_tbl_ptrs) {
            if (!table)
                continue;
            for (int i = 0; i < DCTSIZE; ++i) {
                for (int j = 0; j < i; ++j)
                    std::swap(table->quantval[i * DCTSIZE + j], table->quantval[j * DCTSIZE + i]);
            }
        }
    }
    // The encoder reads the turned blocks through its memory manager: it
    // is handed components of ours, filled when it asks for them.
    turned.mem->access_virt_barray = turnedBand;
    context->orientation = orientation;
    jvirt_barray_ptr arrays[MAX_COMPONENTS];
    for (int ci = 0; ci < source.num_components; ++ci) {
        const jpeg_component_info &from = source.comp_info[ci];
        TurnedComponent &c = context->components[ci];
        c.sourceWidth = int(from.width_in_blocks);
        c.sourceHeight = int(from.height_in_blocks);
        // The codec holds whole MCUs.
        c.sourceColCount = roundUp(int(from.width_in_blocks), from.h_samp_factor);
        c.sourceRowCount = roundUp(int(from.height_in_blocks), from.v_samp_factor);
        if (context->packed) {
            c.packed = reinterpret_cast<const PackedComponent *>(coefficients[ci]);
            if (c.packed->cols != c.sourceColCount || c.packed->rows != c.sourceRowCount)
                ERREXIT(&source, JERR_BAD_VIRTUAL_ACCESS);
        } else {
            c.sourceRows = static_cast<JBLOCKROW *>(
                (*source.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&source), JPOOL_IMAGE,
                                           sizeof(JBLOCKROW) * size_t(c.sourceRowCount)));
            for (int r = 0; r < c.sourceRowCount; ++r) {
                c.sourceRows[r] = (*source.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&source),
                                                                    coefficients[ci], JDIMENSION(r), 1, FALSE)[0];
            }
        }
        // A band of the turned component: as many block rows as it has
        // in an MCU, as many columns as it holds.
        const jpeg_component_info &to = turned.comp_info[ci];
        c.bandRows = to.v_samp_factor;
        c.bandCols = quarter ? c.sourceRowCount : c.sourceColCount;
        c.band = (*turned.mem->alloc_barray)(reinterpret_cast<j_common_ptr>(&turned), JPOOL_IMAGE,
                                             JDIMENSION(c.bandCols), JDIMENSION(c.bandRows));
        arrays[ci] = reinterpret_cast<jvirt_barray_ptr>(&c);
    }
    if (markers && markers->given) {
        turned.write_JFIF_header = FALSE;
        turned.write_Adobe_marker = FALSE;
    }
    jpeg_write_coefficients(&turned, arrays);
    writeMarkers(&turned, markers);
    jpeg_finish_compress(&turned);
    jpeg_finish_decompress(&source);
    jpeg_destroy_compress(&turned);
    jpeg_destroy_decompress(&source);
    return true;
}

} // namespace

bool readHeader(const uchar *data, qint64 size, Header *header)
{
    if (!data || size < 4 || size > 0x7fffffffLL || data[0] != 0xff || data[1] != 0xd8)
        return false;
    Header read;
    if (!readHeaderInto(data, size, &read) || read.width <= 0 || read.height <= 0)
        return false;
    *header = read;
    return true;
}

namespace {

// The lossless turn into a destination made by makeDestination once the
// source is known to turn: null for want of memory.
template<typename MakeDestination>
TurnResult turnInto(const uchar *data, qint64 size, int orientation, QString *error,
                    const UprightMetadata *metadata, TurnMemory memory, int packedChunkBytes,
                    MakeDestination makeDestination)
{
    Header header;
    if (!readHeader(data, size, &header)) {
        *error = QStringLiteral("无法读取JPEG头");
        return TurnResult::Failed;
    }
    if (orientation < 2 || orientation > 8 || !isPerfectTurn(header, orientation))
        return TurnResult::Imperfect;
    QList<Segment> own;
    const QList<Segment> *segments = metadata ? metadata->segments : nullptr;
    if (!segments) {
        metadataOf(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)), &own);
        segments = &own;
    }
    Markers markers;
    markers.given = true;
    markers.segments =
        uprightSegments(*segments, TfImage::uprightSize(QSize(header.width, header.height), orientation), orientation,
                        true);
    jpeg_destination_mgr *destination = makeDestination();
    if (!destination) {
        *error = QStringLiteral("内存不足");
        return TurnResult::Failed;
    }
    TurnContext context;
    setBlockTurn(orientation, &context);
    std::unique_ptr<PackedStore> packed;
    if (packs(header, size, memory, packedChunkBytes)) {
        packed.reset(new PackedStore(packedRoom(header, size, packedChunkBytes)));
        if (!packed->addChunk()) {
            *error = QStringLiteral("内存不足");
            return TurnResult::Failed;
        }
        context.packed = packed.get();
    }
    char message[JMSG_LENGTH_MAX] = {0};
    if (!turnCoefficients(data, size, orientation, destination, &markers, &context, message)) {
        *error = QString::fromLocal8Bit(message);
        if (context.cutShort)
            return TurnResult::CutShort;
        if (context.outOfRange)
            return TurnResult::OutOfRange;
        return packed && packed->tooDense ? TurnResult::TooDense : TurnResult::Failed;
    }
    return TurnResult::Turned;
}

} // namespace

TurnResult turnLossless(const uchar *data, qint64 size, int orientation, QByteArray *out, QString *error,
                        const UprightMetadata *metadata, TurnMemory memory, int packedChunkBytes)
{
    // The turned data is about as large as the source.
    std::unique_ptr<GrowingDestination> destination;
    const TurnResult result = turnInto(data, size, orientation, error, metadata, memory, packedChunkBytes,
                                       [&]() -> jpeg_destination_mgr * {
        destination.reset(new GrowingDestination(size + size / 8 + 65536));
        return destination->ok ? &destination->manager : nullptr;
    });
    if (result == TurnResult::Turned)
        *out = std::move(destination->buffer);
    return result;
}

TurnResult turnLosslessTo(const uchar *data, qint64 size, int orientation, QIODevice *device, QString *error,
                          const UprightMetadata *metadata, bool *writeFailed, TurnMemory memory,
                          int packedChunkBytes)
{
    DeviceDestination destination(device);
    const TurnResult result = turnInto(data, size, orientation, error, metadata, memory, packedChunkBytes,
                                       [&]() -> jpeg_destination_mgr * { return &destination.manager; });
    if (writeFailed)
        *writeFailed = destination.writeFailed;
    return result;
}

QSize scaledSize(const Header &header, int denominator)
{
    const int d = qMax(1, denominator);
    return QSize((header.width + d - 1) / d, (header.height + d - 1) / d);
}

bool decode(const uchar *data, qint64 size, int denominator, uchar *pixels, int bytesPerLine, QString *error,
            int bytesPerPixel, Failure *failure, const ColourProfile::Conversion *cmyk)
{
    if (failure)
        *failure = Failure::Other;
    Header header;
    if (!readHeader(data, size, &header) || !decodesToRgb(header)) {
        *error = QStringLiteral("无法读取JPEG头");
        return false;
    }
    if (bytesPerPixel != 3 && bytesPerPixel != 4) {
        *error = QStringLiteral("图片格式不支持");
        return false;
    }
    Input input;
    input.data = data;
    input.size = size;
    DecodeOutput output;
    output.expected = scaledSize(header, denominator);
    output.pixels = pixels;
    output.bytesPerLine = bytesPerLine;
    output.bytesPerPixel = bytesPerPixel;
    std::vector<uchar> inkRows;
    if (isCmyk(header)) {
        inkRows.resize(size_t(kDecodeBandRows) * size_t(output.expected.width()) * 4);
        output.inkRows = inkRows.data();
        output.cmyk = cmyk;
    }
    Ending ending;
    if (!decodeInto(input, qBound(1, denominator, 8), output, 0, &ending)) {
        *error = QString::fromLocal8Bit(ending.message);
        if (failure)
            *failure = ending.failure;
        return false;
    }
    if (failure)
        *failure = Failure::None;
    return true;
}

// The decoder of a wholeness check and the bytes it has not read yet: one
// check for every road (bytes in memory, a device, a body arriving a piece
// at a time), so that each gives the same answer. Its source reads on from
// the device, when it has one, as the decoder asks; otherwise it suspends
// the decoder when the bytes run out before the body's end (the decoder
// backs up to the start of its marker or block and asks again once more
// has come). At the end it says so as a cut file does.
struct WholeCheck::State
{
    jpeg_decompress_struct cinfo;
    CodecError error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::vector<JOCTET> held;
    // What the check may hold: the codec's memory, and the bytes of an
    // arithmetic-coded body (0: no bound).
    qint64 maxMemory = 0;
    // Where the bytes come from when they are not handed in, and whether
    // it has given its last.
    QIODevice *device = nullptr;
    bool deviceEnded = false;
    bool readFailed = false;
    // Bytes still to skip that had not come when the decoder skipped them.
    qint64 skip = 0;
    bool ended = false;
    enum class Stage {
        Header,
        Start,
        Rows,
        Finish,
        Done,
    } stage = Stage::Header;
    JSAMPARRAY scratch = nullptr;
    Failure failure = Failure::None;
    char message[JMSG_LENGTH_MAX] = {0};

    State()
    {
        std::memset(&cinfo, 0, sizeof(cinfo));
        std::memset(&source, 0, sizeof(source));
        std::memset(&progress, 0, sizeof(progress));
        setUpErrors(&error);
        source.init_source = [](j_decompress_ptr) {};
        source.fill_input_buffer = [](j_decompress_ptr cinfo) -> boolean {
            auto *state = static_cast<State *>(cinfo->client_data);
            if (state->device && !state->deviceEnded && state->readOn())
                return TRUE;
            if (!state->ended)
                return FALSE;
            // The body has ended: as the codec's own sources do, a warning
            // (which fails the check) and an end of image.
            WARNMS(cinfo, JWRN_JPEG_EOF);
            static const JOCTET end[2] = {0xff, JPEG_EOI};
            cinfo->src->next_input_byte = end;
            cinfo->src->bytes_in_buffer = 2;
            return TRUE;
        };
        source.skip_input_data = [](j_decompress_ptr cinfo, long count) {
            auto *state = static_cast<State *>(cinfo->client_data);
            jpeg_source_mgr *src = cinfo->src;
            if (count <= 0)
                return;
            if (size_t(count) <= src->bytes_in_buffer) {
                src->next_input_byte += count;
                src->bytes_in_buffer -= size_t(count);
                return;
            }
            state->skip += qint64(count) - qint64(src->bytes_in_buffer);
            src->next_input_byte += src->bytes_in_buffer;
            src->bytes_in_buffer = 0;
        };
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = [](j_decompress_ptr) {};
    }
    ~State() { jpeg_destroy_decompress(&cinfo); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // The device's next chunk, past what is still to skip; false at its
    // end, or when a read fails (readFailed then).
    bool readOn()
    {
        constexpr qint64 kChunk = 64 * 1024;
        held.resize(size_t(kChunk));
        qint64 got = 0;
        for (;;) {
            got = device->read(reinterpret_cast<char *>(held.data()), kChunk);
            if (got <= 0 || skip < got)
                break;
            skip -= got;
        }
        if (got <= 0) {
            readFailed = got < 0;
            deviceEnded = true;
            return false;
        }
        source.next_input_byte = held.data() + skip;
        source.bytes_in_buffer = size_t(got - skip);
        skip = 0;
        return true;
    }
};

namespace {

// Runs the check's decoder as far as the bytes held let it, free of
// objects with destructors: a failure jumps back into it.
void advance(WholeCheck::State *s)
{
    using Stage = WholeCheck::State::Stage;
    if (setjmp(s->error.jump)) {
        std::snprintf(s->message, JMSG_LENGTH_MAX, "%s", s->error.message);
        s->failure = failureOf(s->error);
        s->stage = Stage::Done;
        jpeg_abort_decompress(&s->cinfo);
        return;
    }
    for (;;) {
        switch (s->stage) {
        case Stage::Header:
            if (jpeg_read_header(&s->cinfo, TRUE) == JPEG_SUSPENDED)
                return;
            s->cinfo.scale_num = 1;
            s->cinfo.scale_denom = 8;
            s->stage = Stage::Start;
            break;
        case Stage::Start:
            // The arithmetic decoder cannot be suspended: its scans are
            // decoded once every byte is there.
            if (s->cinfo.arith_code && !s->ended && !s->device)
                return;
            if (!jpeg_start_decompress(&s->cinfo))
                return;
            s->scratch = (*s->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE,
                                                      s->cinfo.output_width * JDIMENSION(s->cinfo.output_components),
                                                      JDIMENSION(s->cinfo.rec_outbuf_height));
            s->stage = Stage::Rows;
            break;
        case Stage::Rows:
            while (s->cinfo.output_scanline < s->cinfo.output_height) {
                if (jpeg_read_scanlines(&s->cinfo, s->scratch, JDIMENSION(s->cinfo.rec_outbuf_height)) == 0)
                    return;
            }
            requireEveryScan(&s->cinfo);
            s->stage = Stage::Finish;
            break;
        case Stage::Finish:
            if (!jpeg_finish_decompress(&s->cinfo))
                return;
            s->stage = Stage::Done;
            return;
        case Stage::Done:
            return;
        }
    }
}

// Makes the check's decoder, bounded by maxMemory.
void begin(WholeCheck::State *s, qint64 maxMemory)
{
    s->maxMemory = maxMemory;
    s->cinfo.err = &s->error.manager;
    if (setjmp(s->error.jump)) {
        s->failure = Failure::Other;
        s->stage = WholeCheck::State::Stage::Done;
        return;
    }
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.client_data = s;
    s->cinfo.src = &s->source;
    s->cinfo.mem->max_memory_to_use = codecMemory(maxMemory);
    s->progress.progress_monitor = limitScans;
    s->cinfo.progress = &s->progress;
}

// The bytes have ended: the check's verdict.
Failure conclude(WholeCheck::State *s, QString *error)
{
    if (s->stage != WholeCheck::State::Stage::Done) {
        s->ended = true;
        advance(s);
    }
    if (s->stage != WholeCheck::State::Stage::Done) {
        s->failure = Failure::CutShort;
        std::snprintf(s->message, JMSG_LENGTH_MAX, "%s", "Premature end of JPEG file");
    }
    if (s->failure != Failure::None && error)
        *error = QString::fromLocal8Bit(s->message);
    return s->failure;
}

} // namespace

WholeCheck::WholeCheck(qint64 maxMemory)
    : d(new State)
{
    begin(d.get(), maxMemory);
}

WholeCheck::~WholeCheck() = default;

void WholeCheck::add(const char *data, qint64 size)
{
    State *s = d.get();
    if (s->stage == State::Stage::Done || size <= 0)
        return;
    const qint64 skipped = qMin(s->skip, size);
    s->skip -= skipped;
    data += skipped;
    size -= skipped;
    if (size == 0)
        return;
    // What the decoder has not read yet, then the new bytes.
    const size_t unread = s->source.bytes_in_buffer;
    if (unread > 0 && s->source.next_input_byte != s->held.data())
        std::memmove(s->held.data(), s->source.next_input_byte, unread);
    if (s->maxMemory > 0 && qint64(unread) + size > s->maxMemory) {
        // Only an arithmetic-coded body is held whole.
        s->failure = Failure::TooLarge;
        std::snprintf(s->message, JMSG_LENGTH_MAX, "%s", "Arithmetic-coded JPEG too large to hold");
        s->stage = State::Stage::Done;
        return;
    }
    s->held.resize(unread + size_t(size));
    std::memcpy(s->held.data() + unread, data, size_t(size));
    s->source.next_input_byte = s->held.data();
    s->source.bytes_in_buffer = s->held.size();
    advance(s);
}

Failure WholeCheck::finish(QString *error)
{
    return conclude(d.get(), error);
}

Failure checkWhole(const uchar *data, qint64 size, qint64 maxMemory, QString *error)
{
    if (!data || size < 4 || size > 0x7fffffffLL || data[0] != 0xff || data[1] != 0xd8) {
        *error = QStringLiteral("无法读取JPEG头");
        return Failure::Other;
    }
    // Every byte is there: read where it lies, never copied.
    WholeCheck::State state;
    begin(&state, maxMemory);
    state.source.next_input_byte = data;
    state.source.bytes_in_buffer = size_t(size);
    state.ended = true;
    return conclude(&state, error);
}

Failure checkWhole(QIODevice *device, qint64 maxMemory, QString *error)
{
    if (!device || !device->isReadable() || !device->seek(0)) {
        *error = QStringLiteral("读取失败");
        return Failure::Other;
    }
    WholeCheck::State state;
    begin(&state, maxMemory);
    state.device = device;
    const Failure failure = conclude(&state, error);
    if (state.readFailed) {
        // Not the picture's fault: the device failed to read.
        *error = device->errorString();
        return Failure::Other;
    }
    return failure;
}

int uprightSampling(int subsampling, int orientation)
{
    switch (subsampling) {
    case TJSAMP_444:
    case TJSAMP_420:
    case TJSAMP_GRAY:
        return subsampling;
    case TJSAMP_422:
        return isQuarterTurn(orientation) ? TJSAMP_440 : TJSAMP_422;
    case TJSAMP_440:
        return isQuarterTurn(orientation) ? TJSAMP_422 : TJSAMP_440;
    case TJSAMP_411:
        return isQuarterTurn(orientation) ? TJSAMP_444 : TJSAMP_411;
    default:
        return TJSAMP_444;
    }
}

namespace {

// The encoder proper, free of objects with destructors: a fatal error
// jumps back into it.
bool encodeBands(const QImage &stored, int orientation, int quality, int subsampling, bool fastDct, uchar *band,
                 qsizetype bandStride, int bandRows, jpeg_destination_mgr *destination, const Markers *markers,
                 char *message)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    CodecError error;
    setUpErrors(&error);
    cinfo.err = &error.manager;
    if (setjmp(error.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = destination;
    const QSize upright = TfImage::uprightSize(stored.size(), orientation);
    cinfo.image_width = JDIMENSION(upright.width());
    cinfo.image_height = JDIMENSION(upright.height());
    // Format_RGB888 holds R, G, B in memory; Format_RGB32 a 32-bit word.
    const bool threeBytes = stored.depth() == 24;
    cinfo.input_components = threeBytes ? 3 : 4;
    cinfo.in_color_space =
        threeBytes ? JCS_EXT_RGB : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB);
    jpeg_set_defaults(&cinfo);
    if (markers && markers->given) {
        cinfo.write_JFIF_header = FALSE;
        cinfo.write_Adobe_marker = FALSE;
    }
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (fastDct)
        cinfo.dct_method = JDCT_IFAST;
    if (subsampling == TJSAMP_GRAY) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    } else {
        static const int h[TJ_NUMSAMP] = {1, 2, 2, 1, 1, 4};
        static const int v[TJ_NUMSAMP] = {1, 1, 2, 1, 2, 1};
        const int s = subsampling >= 0 && subsampling < TJ_NUMSAMP ? subsampling : TJSAMP_444;
        cinfo.comp_info[0].h_samp_factor = h[s];
        cinfo.comp_info[0].v_samp_factor = v[s];
        for (int c = 1; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&cinfo, TRUE);
    writeMarkers(&cinfo, markers);
    JSAMPROW rows[64];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = int(cinfo.next_scanline);
        const int count = qMin(bandRows, upright.height() - first);
        if (orientation == 1) {
            // Read in place: the codec never writes to its input rows.
            for (int r = 0; r < count; ++r)
                rows[r] = const_cast<uchar *>(stored.constScanLine(first + r));
        } else {
            TfImage::orientRows(stored, orientation, first, count, band, bandStride);
            for (int r = 0; r < count; ++r)
                rows[r] = band + r * bandStride;
        }
        int done = 0;
        while (done < count)
            done += int(jpeg_write_scanlines(&cinfo, rows + done, JDIMENSION(count - done)));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Encodes stored turned upright for orientation into a destination of our
// own, which only we grow and free.
// With a device, it is written there as it is made instead (*out unused);
// *writeFailed then tells a refused write from a failed encoding.
bool encodeWith(const QImage &stored, int orientation, int quality, int subsampling, bool fastDct,
                qint64 initialBytes, QByteArray *out, QString *error, const UprightMetadata *metadata,
                QIODevice *device = nullptr, bool *writeFailed = nullptr)
{
    const QSize upright = TfImage::uprightSize(stored.size(), orientation);
    constexpr int bandRows = 32;
    const qsizetype bandStride = qsizetype(upright.width()) * (stored.depth() / 8);
    std::vector<uchar> band(orientation == 1 ? 0 : size_t(bandStride) * bandRows);
    Markers markers;
    if (metadata && metadata->segments) {
        markers.given = true;
        markers.segments =
            uprightSegments(*metadata->segments, metadata->size, metadata->orientation, metadata->keepAdobe,
                            metadata->keepProfile);
    }
    GrowingDestination memory(device ? 0 : initialBytes);
    DeviceDestination file(device);
    if (!device && !memory.ok) {
        *error = QStringLiteral("内存不足");
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {0};
    const bool encoded = encodeBands(stored, orientation, quality, subsampling, fastDct, band.data(), bandStride,
                                     bandRows, device ? &file.manager : &memory.manager, &markers, message);
    if (writeFailed)
        *writeFailed = file.writeFailed;
    if (!encoded) {
        *error = QString::fromLocal8Bit(message);
        return false;
    }
    if (!device)
        *out = std::move(memory.buffer);
    return true;
}

} // namespace

bool encode(const QImage &image, int quality, int subsampling, QByteArray *out, QString *error,
            const UprightMetadata *metadata, int orientation)
{
    QImage source = image;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32
        && source.format() != QImage::Format_RGB888)
        source = source.convertToFormat(QImage::Format_RGB32);
    if (source.isNull()) {
        *error = QStringLiteral("内存不足");
        return false;
    }
    const qint64 pixels = qint64(source.width()) * source.height();
    // Room for a photo at this quality; the destination grows when needed.
    // The fast transform below 96, as TurboJPEG chooses it for small copies.
    return encodeWith(source, orientation >= 1 && orientation <= 8 ? orientation : 1, quality, subsampling,
                      quality < 96, (quality >= 93 ? pixels : pixels / 2) + 65536, out, error, metadata);
}

bool encodeUpright(const QImage &stored, int orientation, int quality, int subsampling, QByteArray *out,
                   QString *error, const UprightMetadata *metadata, qint64 expectedBytes)
{
    if ((stored.depth() != 32 && stored.format() != QImage::Format_RGB888) || stored.isNull()) {
        *error = QStringLiteral("图片格式不支持");
        return false;
    }
    const QSize upright = TfImage::uprightSize(stored.size(), orientation);
    // Room for a photo at high quality; grown when needed.
    return encodeWith(stored, orientation, quality, subsampling, false,
                      expectedBytes > 0 ? expectedBytes : qint64(upright.width()) * upright.height() + 65536, out,
                      error, metadata);
}

bool encodeUprightTo(const QImage &stored, int orientation, int quality, int subsampling, QIODevice *device,
                     QString *error, const UprightMetadata *metadata, bool *writeFailed)
{
    if ((stored.depth() != 32 && stored.format() != QImage::Format_RGB888) || stored.isNull()) {
        *error = QStringLiteral("图片格式不支持");
        return false;
    }
    return encodeWith(stored, orientation, quality, subsampling, false, 0, nullptr, error, metadata, device,
                      writeFailed);
}

bool metadataOf(const QByteArray &jpeg, QList<Segment> *segments)
{
    QByteArray bytes = jpeg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const JpegMarkers::End end = JpegMarkers::walk(&buffer, [&](const JpegMarkers::Marker &m, QIODevice *device) {
        if (JpegMarkers::isMetadata(m.code)) {
            Segment s;
            s.marker = m.code;
            s.payload = device->read(m.payloadBytes);
            segments->append(s);
        }
        return true;
    });
    return end == JpegMarkers::End::Scan || end == JpegMarkers::End::Image;
}

QByteArray uprightExif(const QByteArray &payload, const QSize &size, int orientation)
{
    const ExifBlock exif(payload);
    if (!exif.isValid())
        return payload;
    QByteArray out = payload;
    auto *tiff = reinterpret_cast<uchar *>(out.data()) + exif.tiffOffset();

    // Every orientation the reader could take says 1 now: none is left for
    // a viewer to turn the upright pixels by a second time.
    qint64 exifIfd = 0;
    for (const ExifBlock::Entry &e : exif.ifd0().entries) {
        if (ExifBlock::isOrientation(e))
            exif.setNumber(tiff, e, 1);
        quint32 value = 0;
        if (e.tag == 0x8769 && exif.numberOf(e, &value))
            exifIfd = value;
    }
    if (exifIfd) {
        for (const ExifBlock::Entry &e : exif.ifdAt(exifIfd).entries) {
            if (e.tag == 0xa002)
                exif.setNumber(tiff, e, quint32(size.width()));
            else if (e.tag == 0xa003)
                exif.setNumber(tiff, e, quint32(size.height()));
        }
    }

    // IFD1 describes the embedded thumbnail: turned in place, or the link
    // to it cut so that no viewer shows it unturned.
    const qint64 ifd0Link = exif.ifd0().linkAt;
    const qint64 ifd1 = exif.linkFrom(ifd0Link);
    if (ifd1 == 0)
        return out;
    const qint64 len = out.size() - exif.tiffOffset();
    bool keep = false;
    const ExifBlock::Ifd entries = exif.ifdAt(ifd1);
    quint32 offset = 0;
    quint32 length = 0;
    const ExifBlock::Entry *lengthEntry = nullptr;
    for (const ExifBlock::Entry &e : entries.entries) {
        if (e.tag == 0x0201)
            exif.numberOf(e, &offset);
        else if (e.tag == 0x0202 && exif.numberOf(e, &length))
            lengthEntry = &e;
    }
    if (lengthEntry && offset >= 8 && length > 0 && qint64(offset) + length <= len) {
        QSize turned;
        const QByteArray thumbnail = orientation == 1
            ? QByteArray(reinterpret_cast<const char *>(tiff + offset), int(length))
            : turnedThumbnail(tiff + offset, length, orientation, length, &turned);
        if (!thumbnail.isEmpty() && exif.setNumber(tiff, *lengthEntry, quint32(thumbnail.size()))) {
            std::memcpy(tiff + offset, thumbnail.constData(), size_t(thumbnail.size()));
            // What is left of the old thumbnail's room is no part of it.
            std::memset(tiff + offset + thumbnail.size(), 0, size_t(length) - size_t(thumbnail.size()));
            for (const ExifBlock::Entry &e : entries.entries) {
                if (ExifBlock::isOrientation(e))
                    exif.setNumber(tiff, e, 1);
                else if (e.tag == 0x0100 && turned.isValid())
                    exif.setNumber(tiff, e, quint32(turned.width()));
                else if (e.tag == 0x0101 && turned.isValid())
                    exif.setNumber(tiff, e, quint32(turned.height()));
            }
            keep = true;
        }
    }
    if (!keep)
        exif.setLink(tiff, ifd0Link, 0);
    return out;
}

QList<Segment> uprightSegments(const QList<Segment> &source, const QSize &size, int orientation, bool keepAdobe,
                               bool keepProfile)
{
    QList<Segment> kept;
    for (const Segment &s : source) {
        Segment t = s;
        if (s.marker == 0xe0 && startsWith(s.payload, "JFIF\0", 5)) {
            // A JFIF thumbnail is stored unturned: only the header stays.
            if (s.payload.size() >= 14) {
                t.payload = s.payload.left(14);
                t.payload[12] = 0;
                t.payload[13] = 0;
            }
        } else if (s.marker == 0xe0 && startsWith(s.payload, "JFXX\0", 5)) {
            continue;
        } else if (s.marker == 0xe1 && startsWith(s.payload, "Exif\0\0", 6)) {
            t.payload = uprightExif(s.payload, size, orientation);
        } else if (s.marker == 0xe1 && startsWith(s.payload, "http://ns.adobe.com/xap/1.0/\0", 29)) {
            t.payload = uprightXmp(s.payload);
        } else if (s.marker == 0xe2 && startsWith(s.payload, "MPF\0", 4)) {
            continue;
        } else if (s.marker == 0xee && startsWith(s.payload, "Adobe", 5) && !keepAdobe) {
            continue;
        } else if (!keepProfile && ColourProfile::isProfileSegment(s)) {
            continue;
        }
        if (t.payload.size() > 65533)
            continue;
        kept.append(t);
    }
    return kept;
}

} // namespace TfJpeg
