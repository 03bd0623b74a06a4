#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QtTest>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "tests/support/jpegfixture.h"
#include "imaging/tfimageprocessing.h"
#include "imaging/tfjpeg.h"

namespace {

QImage decoded(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The picture through the codec's own decode, as the engine reads it.
QImage decodedByCodec(const QByteArray &jpeg, QString *error)
{
    TfJpeg::Header header;
    const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
    if (!TfJpeg::readHeader(data, jpeg.size(), &header)) {
        *error = QStringLiteral("header");
        return QImage();
    }
    QImage image(header.width, header.height, QImage::Format_RGB32);
    if (!TfJpeg::decode(data, jpeg.size(), 1, image.bits(), int(image.bytesPerLine()), error))
        return QImage();
    return image;
}

// The picture with each colour sample spread over the pixels it covers,
// not upsampled smoothly. A warning of a damaged scan fails it, unless it
// is to be read past as viewers read past it.
QImage decodedPlainly(const QByteArray &jpeg, bool readPastDamage = false)
{
    const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int sampling = 0;
    int colorspace = 0;
    QImage image;
    if (tjDecompressHeader3(handle, data, (unsigned long)jpeg.size(), &width, &height, &sampling, &colorspace) == 0) {
        image = QImage(width, height, QImage::Format_RGB32);
        if (tjDecompress2(handle, data, (unsigned long)jpeg.size(), image.bits(), width, int(image.bytesPerLine()),
                          height, TJPF_BGRX, TJFLAG_FASTUPSAMPLE)
                != 0
            && !(readPastDamage && tjGetErrorCode(handle) == TJERR_WARNING))
            image = QImage();
    }
    tjDestroy(handle);
    return image;
}

// A sequence of encodes on one thread, each checked against the same
// picture encoded by a codec of its own; an empty string when all match.
QString encodeSequence(const QList<QSize> &sizes, int sampling, quint32 seed)
{
    for (int i = 0; i < sizes.size(); ++i) {
        const QImage noise = JpegFixture::noise(sizes.at(i).width(), sizes.at(i).height(), seed + quint32(i));
        QByteArray encoded;
        QString error;
        if (!TfJpeg::encode(noise, 90, sampling, &encoded, &error))
            return QStringLiteral("encode %1: %2").arg(i).arg(error);
        const QImage copy = decoded(encoded);
        if (copy.size() != noise.size())
            return QStringLiteral("encode %1: size %2x%3").arg(i).arg(copy.width()).arg(copy.height());
        // Noise at quality 90 keeps its luma well; a damaged scan does not.
        const QImage grey = noise.convertToFormat(QImage::Format_Grayscale8);
        const double p = JpegFixture::psnr(grey, copy.convertToFormat(QImage::Format_Grayscale8));
        if (p < 24.0)
            return QStringLiteral("encode %1: PSNR %2").arg(i).arg(p);
    }
    return QString();
}

// How a picture is coded for the packed turn's cases.
struct Coding
{
    int components = 3; // 1: grey
    int hSamp = 1;      // the first component's factors
    int vSamp = 1;
    int quality = 92;
    int restartRows = 0; // restart markers every so many MCU rows
    bool scanPerComponent = false;
    bool progressive = false;
    bool arithmetic = false;
};

// A JPEG made by the codec itself, for codings the fixture has no option
// for (restart markers, a scan per component).
QByteArray encodedWith(const QImage &picture, const Coding &coding)
{
    const QImage pixels = coding.components == 1 ? picture.convertToFormat(QImage::Format_Grayscale8)
                                                 : picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(pixels.width());
    cinfo.image_height = JDIMENSION(pixels.height());
    cinfo.input_components = coding.components;
    cinfo.in_color_space = coding.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, coding.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = coding.hSamp;
    cinfo.comp_info[0].v_samp_factor = coding.vSamp;
    cinfo.restart_in_rows = coding.restartRows;
    jpeg_scan_info scans[3];
    if (coding.scanPerComponent) {
        for (int c = 0; c < coding.components; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Ss = 0;
            scans[c].Se = DCTSIZE2 - 1;
            scans[c].Ah = 0;
            scans[c].Al = 0;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = coding.components;
    }
    if (coding.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = coding.arithmetic;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uchar *>(pixels.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), int(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

// The first component's sampling factors of TurboJPEG's samplings.
const int kHSamp[TJ_NUMSAMP] = {1, 2, 2, 1, 1, 4};
const int kVSamp[TJ_NUMSAMP] = {1, 1, 2, 1, 2, 1};

// Fills a block of a component (its row and column in the component's own
// blocks) with quantised coefficients in natural order; blocks start zero.
using BlockFill = std::function<void(int component, int row, int col, JCOEF *block)>;

// A JPEG whose coefficients are exactly the ones filled, every quantisation
// step 1: pictures no encoder of pixels makes, to the block. fill is asked
// only for the picture's own blocks; the encoder pads each MCU past them
// with blocks of the DC before and no AC. setup, when given, adjusts the
// encoder before it writes (its Huffman tables).
QByteArray fromCoefficients(int width, int height, int sampling, const BlockFill &fill,
                            const std::function<void(jpeg_compress_struct *)> &setup = nullptr)
{
    const bool grey = sampling == TJSAMP_GRAY;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    const int maxH = grey ? 1 : kHSamp[sampling];
    const int maxV = grey ? 1 : kVSamp[sampling];
    cinfo.comp_info[0].h_samp_factor = maxH;
    cinfo.comp_info[0].v_samp_factor = maxV;
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const int h = cinfo.comp_info[ci].h_samp_factor;
        const int v = cinfo.comp_info[ci].v_samp_factor;
        const int cols = (width * h + maxH * DCTSIZE - 1) / (maxH * DCTSIZE);
        const int rows = (height * v + maxV * DCTSIZE - 1) / (maxV * DCTSIZE);
        arrays[ci] = (*cinfo.mem->request_virt_barray)(common, JPOOL_IMAGE, TRUE, JDIMENSION((cols + h - 1) / h * h),
                                                       JDIMENSION((rows + v - 1) / v * v), JDIMENSION(v));
    }
    (*cinfo.mem->realize_virt_arrays)(common);
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const int h = cinfo.comp_info[ci].h_samp_factor;
        const int v = cinfo.comp_info[ci].v_samp_factor;
        const int cols = (width * h + maxH * DCTSIZE - 1) / (maxH * DCTSIZE);
        const int rows = (height * v + maxV * DCTSIZE - 1) / (maxV * DCTSIZE);
        for (int r = 0; r < (rows + v - 1) / v * v; ++r) {
            JBLOCKROW row = (*cinfo.mem->access_virt_barray)(common, arrays[ci], JDIMENSION(r), 1, TRUE)[0];
            for (int c = 0; c < (cols + h - 1) / h * h; ++c) {
                std::memset(row[c], 0, sizeof(JBLOCK));
                if (r < rows && c < cols)
                    fill(ci, r, c, row[c]);
            }
        }
    }
    if (setup)
        setup(&cinfo);
    jpeg_write_coefficients(&cinfo, arrays);
    jpeg_finish_compress(&cinfo);
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), int(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

// The coefficients of a JPEG as every decoder reads them, a list per
// component of its blocks row by row in natural order (the picture's own
// blocks, not the padding of its MCUs); empty when the codec cannot read
// them. Warnings of a damaged scan are read past, as viewers read past them.
using Coefficients = std::vector<std::vector<JCOEF>>;

struct CoefficientError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void coefficientErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<CoefficientError *>(cinfo->err)->jump, 1);
}

void quietCoefficientMessage(j_common_ptr) {}

// Free of objects with destructors: the codec's errors jump back into it.
void readComponents(const QByteArray &jpeg, Coefficients *coefficients)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    CoefficientError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = coefficientErrorExit;
    error.manager.output_message = quietCoefficientMessage;
    if (setjmp(error.jump)) {
        coefficients->clear();
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(&cinfo);
    coefficients->resize(size_t(cinfo.num_components));
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info &component = cinfo.comp_info[ci];
        for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
            JBLOCKARRAY blocks =
                (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[ci], row, 1, FALSE);
            for (JDIMENSION col = 0; col < component.width_in_blocks; ++col)
                (*coefficients)[size_t(ci)].insert((*coefficients)[size_t(ci)].end(), blocks[0][col],
                                                   blocks[0][col] + DCTSIZE2);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

Coefficients componentsOf(const QByteArray &jpeg)
{
    Coefficients coefficients;
    readComponents(jpeg, &coefficients);
    return coefficients;
}

std::vector<JCOEF> firstComponent(const QByteArray &jpeg)
{
    const Coefficients coefficients = componentsOf(jpeg);
    return coefficients.empty() ? std::vector<JCOEF>() : coefficients.front();
}

// A block the packed store keeps in a record of exactly bytes (9 to 72,
// or an even count to 200): its mask of eight bytes, then a byte for each
// value within a byte's range and three for each past it. The values are
// the highest frequencies; 200 bytes, all 64 past a byte's range, is the
// largest record there is.
void blockOfRecord(int bytes, JCOEF *block)
{
    const int values = qMin(DCTSIZE2, bytes - 8);
    const int wide = (bytes - 8 - values) / 2;
    for (int i = 0; i < values; ++i)
        block[DCTSIZE2 - 1 - i] = JCOEF(i < wide ? (i % 2 ? 200 : -300) : (i % 2 ? 5 : -7));
}

// The smallest chunks packed coefficients are kept in.
constexpr int kSmallestChunk = 256;

QString samplingName(int sampling)
{
    switch (sampling) {
    case TJSAMP_444: return QStringLiteral("4:4:4");
    case TJSAMP_422: return QStringLiteral("4:2:2");
    case TJSAMP_420: return QStringLiteral("4:2:0");
    case TJSAMP_440: return QStringLiteral("4:4:0");
    case TJSAMP_GRAY: return QStringLiteral("grey");
    default: return QString::number(sampling);
    }
}

// Blocks of one colour each, far apart: DC coefficients past a byte's range.
QImage colourBlocks(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int block = (x / 8 + y / 8 * 3) % 4;
            image.setPixel(x, y, block == 0 ? qRgb(0, 0, 0) : block == 1 ? qRgb(255, 255, 255)
                                                          : block == 2 ? qRgb(255, 0, 0)
                                                                       : qRgb(0, 64, 255));
        }
    }
    return image;
}

// Checks of two pixels: AC coefficients past a byte's range, in a small file.
QImage fineChecks(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / 2 + y / 2) & 1) ? qRgb(250, 250, 250) : qRgb(5, 5, 5));
    }
    return image;
}

} // namespace

class TestJpeg : public QObject
{
    Q_OBJECT

private slots:
    // Encodes that outgrow the first room given, then fit it, then outgrow
    // it again, one after another on the same threads: each copy is whole
    // and right. (A codec handle reused across encodes once freed a buffer
    // it had grown a second time, and took a new buffer at the old address
    // for the old, larger one, writing past its end.)
    void encodesOneAfterAnother_data()
    {
        QTest::addColumn<int>("sampling");
        QTest::addColumn<int>("threads");
        QTest::newRow("4:2:0, one thread") << int(TfJpeg::kSampling420) << 1;
        QTest::newRow("4:4:4, one thread") << 0 << 1;
        QTest::newRow("4:2:0, eight threads") << int(TfJpeg::kSampling420) << 8;
    }

    void encodesOneAfterAnother()
    {
        QFETCH(int, sampling);
        QFETCH(int, threads);
        const QList<QSize> sizes = {QSize(601, 433), QSize(97, 61), QSize(1023, 769), QSize(601, 433),
                                    QSize(33, 17), QSize(777, 555), QSize(777, 555), QSize(160, 90)};
        std::vector<QString> failures(static_cast<size_t>(threads));
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t]() {
                for (int round = 0; round < 3 && failures[size_t(t)].isEmpty(); ++round)
                    failures[size_t(t)] = encodeSequence(sizes, sampling, quint32(t * 100 + round * 10));
            });
        }
        for (std::thread &thread : running)
            thread.join();
        for (const QString &failure : failures)
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A copy written to its file as the codec makes it is the copy made in
    // memory, byte for byte, turned or re-encoded, larger than the chunk it
    // is written by or not; a device that refuses a write fails it and says
    // so apart from a failed encoding.
    void writtenAsMadeIsTheSameCopy_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        QTest::newRow("lossless quarter turn, several chunks") << QSize(1024, 768) << 6;
        QTest::newRow("lossless half turn, one chunk") << QSize(64, 48) << 3;
        QTest::newRow("re-encoded, odd size") << QSize(1023, 767) << 8;
    }
    void writtenAsMadeIsTheSameCopy()
    {
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        JpegFixture::Options options;
        options.sampling = 444;
        options.quality = 97;
        options.orientation = orientation;
        const QImage picture = JpegFixture::noise(size.width(), size.height(), 5);
        const QByteArray source = JpegFixture::encode(picture, options);
        const auto *data = reinterpret_cast<const uchar *>(source.constData());
        const bool lossless = size.width() % 8 == 0 && size.height() % 8 == 0;

        QByteArray inMemory;
        QBuffer device;
        device.open(QIODevice::WriteOnly);
        QString error;
        bool refused = true;
        if (lossless) {
            QCOMPARE(TfJpeg::turnLossless(data, source.size(), orientation, &inMemory, &error), TfJpeg::TurnResult::Turned);
            QCOMPARE(TfJpeg::turnLosslessTo(data, source.size(), orientation, &device, &error, nullptr, &refused),
                     TfJpeg::TurnResult::Turned);
        } else {
            QVERIFY2(TfJpeg::encodeUpright(picture, orientation, 95, 0, &inMemory, &error), qPrintable(error));
            QVERIFY2(TfJpeg::encodeUprightTo(picture, orientation, 95, 0, &device, &error, nullptr, &refused),
                     qPrintable(error));
        }
        QVERIFY(!refused);
        QVERIFY(inMemory.size() > 2000);
        QVERIFY(device.data() == inMemory);

        // A device that takes nothing.
        QBuffer closed;
        refused = false;
        if (lossless)
            QCOMPARE(TfJpeg::turnLosslessTo(data, source.size(), orientation, &closed, &error, nullptr, &refused),
                     TfJpeg::TurnResult::Failed);
        else
            QVERIFY(!TfJpeg::encodeUprightTo(picture, orientation, 95, 0, &closed, &error, nullptr, &refused));
        QVERIFY(refused);
    }

    // A turn with the source's coefficients packed makes the same file as
    // one with them whole, byte for byte, for every orientation: every
    // sampling, values past a byte's range, blocks of nothing but zeros,
    // restart markers. A picture whose coding bounds nothing (progressive,
    // a scan per component) or whose file is as dense as its coefficients
    // (noise at quality 100) is held whole all the same; one packed holds
    // less than whole. With chunks sized by the file, and with the smallest
    // chunks, which pack every picture whose coding bounds them and put
    // many blocks at a chunk's end.
    // A picture with no coefficient but zeros (a grey card) packs nothing:
    // its turn once read the record of a block of zeros from a chunk never
    // made, and wrote bands of garbage.
    void packedTurnIsTheWholeTurn_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("packs");
        const QImage scene = JpegFixture::scene(512, 384, 7);
        Coding c444;
        Coding c420;
        c420.hSamp = 2;
        c420.vSamp = 2;
        Coding c422 = c420;
        c422.vSamp = 1;
        c422.restartRows = 1;
        Coding grey;
        grey.components = 1;
        Coding exact = c444;
        exact.quality = 100;
        QTest::newRow("4:4:4 scene") << encodedWith(scene, c444) << true;
        QTest::newRow("4:2:0 scene") << encodedWith(scene, c420) << true;
        QTest::newRow("4:2:0, blocks past the edges")
            << encodedWith(JpegFixture::scene(520, 392, 7), c420) << true;
        QTest::newRow("4:2:2, restart markers every row") << encodedWith(scene, c422) << true;
        QTest::newRow("grey") << encodedWith(scene, grey) << true;
        QTest::newRow("one colour a block, quality 100") << encodedWith(colourBlocks(512, 384), exact) << true;
        QTest::newRow("fine checks, quality 100") << encodedWith(fineChecks(512, 384), exact) << true;
        // Black: the DC coefficients alone, the same in every block.
        QImage black(512, 384, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTest::newRow("flat") << encodedWith(black, c420) << true;
        QTest::newRow("noise, quality 100") << encodedWith(JpegFixture::noise(256, 192, 3), exact) << false;
        Coding perComponent = c420;
        perComponent.scanPerComponent = true;
        QTest::newRow("a scan per component") << encodedWith(scene, perComponent) << false;
        Coding progressive = c420;
        progressive.progressive = true;
        QTest::newRow("progressive") << encodedWith(scene, progressive) << false;

        // Mid grey: every coefficient zero, whatever the quality. Nearly:
        // one pixel apart, in the first or the last block.
        for (int sampling : {int(TJSAMP_444), int(TJSAMP_422), int(TJSAMP_420), int(TJSAMP_440), int(TJSAMP_GRAY)}) {
            Coding coding;
            coding.components = sampling == TJSAMP_GRAY ? 1 : 3;
            coding.hSamp = kHSamp[sampling];
            coding.vSamp = kVSamp[sampling];
            const QString name = samplingName(sampling);
            for (const QSize &size : {QSize(512, 384), QSize(520, 392)}) {
                QImage flat(size, QImage::Format_RGB32);
                flat.fill(qRgb(128, 128, 128));
                const QString at = QStringLiteral("%1 %2x%3").arg(name).arg(size.width()).arg(size.height());
                QTest::newRow(qPrintable(QStringLiteral("grey card, %1").arg(at))) << encodedWith(flat, coding) << true;
                QImage first = flat;
                first.setPixel(0, 0, qRgb(250, 20, 20));
                QTest::newRow(qPrintable(QStringLiteral("grey card, first pixel red, %1").arg(at)))
                    << encodedWith(first, coding) << true;
                QImage last = flat;
                last.setPixel(size.width() - 1, size.height() - 1, qRgb(20, 20, 250));
                QTest::newRow(qPrintable(QStringLiteral("grey card, last pixel blue, %1").arg(at)))
                    << encodedWith(last, coding) << true;
            }
            // Blocks past the picture's edge in each MCU, or none.
            for (const QSize &size : {QSize(64, 64), QSize(72, 40)}) {
                const QString at = QStringLiteral("%1 %2x%3").arg(name).arg(size.width()).arg(size.height());
                QTest::newRow(qPrintable(QStringLiteral("coefficients all zero, %1").arg(at)))
                    << fromCoefficients(size.width(), size.height(), sampling, [](int, int, int, JCOEF *) {}) << false;
                QTest::newRow(qPrintable(QStringLiteral("one block, the first, %1").arg(at)))
                    << fromCoefficients(size.width(), size.height(), sampling,
                                        [](int component, int row, int col, JCOEF *block) {
                                            if (component == 0 && row == 0 && col == 0)
                                                blockOfRecord(48, block);
                                        })
                    << false;
                const int lastComponent = sampling == TJSAMP_GRAY ? 0 : 2;
                const int rows = (size.height() + kVSamp[sampling] * 8 - 1) / (kVSamp[sampling] * 8);
                const int cols = (size.width() + kHSamp[sampling] * 8 - 1) / (kHSamp[sampling] * 8);
                QTest::newRow(qPrintable(QStringLiteral("one block, the last, %1").arg(at)))
                    << fromCoefficients(size.width(), size.height(), sampling,
                                        [=](int component, int row, int col, JCOEF *block) {
                                            if (component == lastComponent && row == rows - 1 && col == cols - 1)
                                                blockOfRecord(200, block);
                                        })
                    << false;
            }
            // The first and the last row of blocks, records of 48 and 200
            // bytes in turn: with chunks of 256 bytes, their first eight
            // bytes the record of a block of zeros, each chunk is full to
            // the byte, the last one too.
            QTest::newRow(qPrintable(QStringLiteral("chunks full to the byte, %1").arg(name)))
                << fromCoefficients(64, 64, sampling,
                                    [](int component, int row, int col, JCOEF *block) {
                                        if (component == 0 && (row == 0 || row == 7))
                                            blockOfRecord(col % 2 ? 200 : 48, block);
                                    })
                << false;
        }
        // Larger, chunks by the file four times as large.
        QImage card(2048, 1536, QImage::Format_RGB32);
        card.fill(qRgb(128, 128, 128));
        QTest::newRow("grey card, 4:2:0 2048x1536") << encodedWith(card, c420) << true;
    }
    void packedTurnIsTheWholeTurn()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, packs);
        const auto *data = reinterpret_cast<const uchar *>(source.constData());
        TfJpeg::Header header;
        QVERIFY(TfJpeg::readHeader(data, source.size(), &header));
        const qint64 packed = TfJpeg::turnBytes(header, source.size(), TfJpeg::TurnMemory::Packed);
        const qint64 whole = TfJpeg::turnBytes(header, source.size(), TfJpeg::TurnMemory::Whole);
        QCOMPARE(packed < whole, packs);
        // Named chunks pack whatever the picture gains by it.
        const bool bounded = header.shortestAcCode > 0;
        QCOMPARE(TfJpeg::turnBytes(header, source.size(), TfJpeg::TurnMemory::Packed, kSmallestChunk) != whole,
                 bounded);
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const TfJpeg::TurnResult expected = TfJpeg::isPerfectTurn(header, orientation)
                ? TfJpeg::TurnResult::Turned
                : TfJpeg::TurnResult::Imperfect;
            QByteArray byWhole;
            QString error;
            QCOMPARE(TfJpeg::turnLossless(data, source.size(), orientation, &byWhole, &error, nullptr,
                                          TfJpeg::TurnMemory::Whole),
                     expected);
            for (int chunkBytes : {TfJpeg::kPackedChunkBytesByFile, kSmallestChunk}) {
                QByteArray byPacked;
                QCOMPARE(TfJpeg::turnLossless(data, source.size(), orientation, &byPacked, &error, nullptr,
                                              TfJpeg::TurnMemory::Packed, chunkBytes),
                         expected);
                QVERIFY2(byPacked == byWhole,
                         qPrintable(QStringLiteral("orientation %1, chunks %2").arg(orientation).arg(chunkBytes)));
            }
        }
        // What a viewer shows, turned losslessly.
        QByteArray turned;
        QString error;
        QCOMPARE(TfJpeg::turnLossless(data, source.size(), 5, &turned, &error, nullptr, TfJpeg::TurnMemory::Packed),
                 TfJpeg::TurnResult::Turned);
        // Orientation 5 (a transposition): every size turns.
        const QImage expected = decoded(source).transformed(QTransform(0, 1, 1, 0, 0, 0));
        QVERIFY(JpegFixture::psnr(expected, decoded(turned)) >= 50.0);
    }

    // Pictures of one pixel, one block, one row or one column, in every
    // sampling, flat grey (every coefficient zero) or noise: encoded,
    // decoded whole and at every scale, re-encoded upright a band at a
    // time, and turned losslessly, whole and packed.
    void degeneratePictures_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("sampling");
        QTest::addColumn<bool>("flat");
        for (const QSize &size : {QSize(1, 1), QSize(8, 8), QSize(1, 10000), QSize(10000, 1), QSize(17, 9)}) {
            for (int sampling :
                 {int(TJSAMP_444), int(TJSAMP_422), int(TJSAMP_420), int(TJSAMP_440), int(TJSAMP_GRAY)}) {
                for (bool flat : {true, false}) {
                    QTest::newRow(qPrintable(QStringLiteral("%1x%2 %3 %4")
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(samplingName(sampling))
                                                 .arg(flat ? QStringLiteral("grey") : QStringLiteral("noise"))))
                        << size << sampling << flat;
                }
            }
        }
    }
    void degeneratePictures()
    {
        QFETCH(QSize, size);
        QFETCH(int, sampling);
        QFETCH(bool, flat);
        QImage picture = JpegFixture::noise(size.width(), size.height(), 11);
        if (flat)
            picture.fill(qRgb(128, 128, 128));
        QString error;
        QByteArray jpeg;
        QVERIFY2(TfJpeg::encode(picture, 90, sampling, &jpeg, &error), qPrintable(error));
        const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
        TfJpeg::Header header;
        QVERIFY(TfJpeg::readHeader(data, jpeg.size(), &header));
        QCOMPARE(QSize(header.width, header.height), size);
        QCOMPARE(header.subsampling, sampling);
        const QImage byQt = decoded(jpeg);
        QCOMPARE(byQt.size(), size);

        for (int denominator : {1, 2, 4, 8}) {
            const QSize scaled = TfJpeg::scaledSize(header, denominator);
            QCOMPARE(scaled, QSize((size.width() + denominator - 1) / denominator,
                                   (size.height() + denominator - 1) / denominator));
            QImage four(scaled, QImage::Format_RGB32);
            QImage three(scaled, QImage::Format_RGB888);
            QVERIFY2(TfJpeg::decode(data, jpeg.size(), denominator, four.bits(), int(four.bytesPerLine()), &error),
                     qPrintable(error));
            QVERIFY2(TfJpeg::decode(data, jpeg.size(), denominator, three.bits(), int(three.bytesPerLine()), &error,
                                    3),
                     qPrintable(error));
            QCOMPARE(three.convertToFormat(QImage::Format_RGB32), four);
            if (denominator == 1)
                QVERIFY(JpegFixture::psnr(byQt, four) >= 45.0);
            if (flat)
                QVERIFY(JpegFixture::cellDifference(picture.scaled(scaled), four, 1, 2).isEmpty());
        }

        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const QString where = QStringLiteral("orientation %1").arg(orientation);
            const QSize upright = TfImage::uprightSize(size, orientation);
            const QImage expected = TfImage::rotateImageByExif(grey, orientation);
            QByteArray reencoded;
            QVERIFY2(TfJpeg::encodeUpright(picture, orientation, 90, TfJpeg::uprightSampling(sampling, orientation),
                                           &reencoded, &error),
                     qPrintable(error));
            QBuffer device;
            device.open(QIODevice::WriteOnly);
            QVERIFY2(TfJpeg::encodeUprightTo(picture, orientation, 90, TfJpeg::uprightSampling(sampling, orientation),
                                             &device, &error),
                     qPrintable(error));
            QVERIFY2(device.data() == reencoded, qPrintable(where));
            const QImage shown = decoded(reencoded);
            QCOMPARE(shown.size(), upright);
            QVERIFY2(JpegFixture::psnr(expected, shown.convertToFormat(QImage::Format_Grayscale8)) >= 24.0,
                     qPrintable(where));
            if (orientation == 1)
                continue;

            const TfJpeg::TurnResult result = TfJpeg::isPerfectTurn(header, orientation)
                ? TfJpeg::TurnResult::Turned
                : TfJpeg::TurnResult::Imperfect;
            QByteArray byWhole;
            QCOMPARE(TfJpeg::turnLossless(data, jpeg.size(), orientation, &byWhole, &error, nullptr,
                                          TfJpeg::TurnMemory::Whole),
                     result);
            for (int chunkBytes : {TfJpeg::kPackedChunkBytesByFile, kSmallestChunk}) {
                QByteArray byPacked;
                QCOMPARE(TfJpeg::turnLossless(data, jpeg.size(), orientation, &byPacked, &error, nullptr,
                                              TfJpeg::TurnMemory::Packed, chunkBytes),
                         result);
                QVERIFY2(byPacked == byWhole, qPrintable(where));
            }
            if (result == TfJpeg::TurnResult::Turned) {
                const QImage turned = decoded(byWhole);
                QCOMPARE(turned.size(), upright);
                // Turned back, the very pixels.
                QByteArray back;
                const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
                QCOMPARE(TfJpeg::turnLossless(reinterpret_cast<const uchar *>(byWhole.constData()), byWhole.size(),
                                              inverse, &back, &error, nullptr, TfJpeg::TurnMemory::Packed,
                                              kSmallestChunk),
                         TfJpeg::TurnResult::Turned);
                QVERIFY2(decoded(back) == byQt, qPrintable(where));
                // What a viewer shows, turned. Smooth upsampling of the
                // colour treats a picture's right edge unlike its bottom
                // one, which noise a pixel wide shows: each sample is
                // spread over its pixels instead.
                QVERIFY2(JpegFixture::psnr(TfImage::rotateImageByExif(decodedPlainly(jpeg), orientation),
                                           decodedPlainly(byWhole))
                             >= 50.0,
                         qPrintable(where));
            }
        }
    }

    // The turned copy is coded with the standard Huffman tables of 8-bit
    // samples: an AC coefficient within ten bits (-1023..1023), a DC one
    // within -1024..1023, so that the difference of any two blocks' fits
    // the eleven bits of a DC code. At the bound the copy is turned and
    // holds the very values; one past it, the turn is refused (the photo is
    // then decoded and encoded instead), never coded into noise. Each value
    // past the bound stands alone, so that a bound moved on one side shows.
    void turnAtTheCodingBound_data()
    {
        QTest::addColumn<int>("dc");     // in every other block
        QTest::addColumn<int>("beside"); // the DC of the blocks between
        // Two AC coefficients of every block, at (0, 2) and (2, 0): each
        // turn moves them onto each other or leaves them, signs kept.
        QTest::addColumn<int>("ac1");
        QTest::addColumn<int>("ac2");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("turns");
        for (int orientation : {6, 3}) {
            const auto row = [orientation](const char *name) -> QTestData & {
                return QTest::addRow("%s, orientation %d", name, orientation);
            };
            row("DC -1024 beside 1023") << -1024 << 1023 << 0 << 0 << orientation << true;
            row("DC -1025") << -1025 << 0 << 0 << 0 << orientation << false;
            row("DC 1024") << 1024 << 0 << 0 << 0 << orientation << false;
            row("AC 1023 and -1023") << 0 << 0 << 1023 << -1023 << orientation << true;
            // A DC of -1024 is the one value in range that the quick check
            // of all 64 at once leaves to the exact one.
            row("DC -1024, AC 1023 and -1023") << -1024 << 0 << 1023 << -1023 << orientation << true;
            row("AC 1024") << 0 << 0 << 1024 << 0 << orientation << false;
            row("AC -1024") << 0 << 0 << 0 << -1024 << orientation << false;
        }
    }
    void turnAtTheCodingBound()
    {
        QFETCH(int, dc);
        QFETCH(int, beside);
        QFETCH(int, ac1);
        QFETCH(int, ac2);
        QFETCH(int, orientation);
        QFETCH(bool, turns);
        // Grey, 4 x 2 blocks, their DC dc and beside in a checkerboard: any
        // turn's order codes the difference of the two. Coded with tables
        // that hold any value.
        const QByteArray source = fromCoefficients(
            32, 16, TJSAMP_GRAY,
            [=](int, int row, int col, JCOEF *block) {
                block[0] = JCOEF((row + col) % 2 ? beside : dc);
                block[2] = JCOEF(ac1);
                block[2 * DCTSIZE] = JCOEF(ac2);
            },
            JpegFixture::useWideTables);
        QVERIFY(!source.isEmpty());
        QString why;
        QVERIFY2(JpegFixture::decodesCleanly(source, &why), qPrintable(why));
        const auto *data = reinterpret_cast<const uchar *>(source.constData());
        for (TfJpeg::TurnMemory memory : {TfJpeg::TurnMemory::Whole, TfJpeg::TurnMemory::Packed}) {
            QByteArray turned;
            QString error;
            const TfJpeg::TurnResult result =
                TfJpeg::turnLossless(data, source.size(), orientation, &turned, &error, nullptr, memory, kSmallestChunk);
            if (!turns) {
                QCOMPARE(int(result), int(TfJpeg::TurnResult::OutOfRange));
                continue;
            }
            QCOMPARE(int(result), int(TfJpeg::TurnResult::Turned));
            QVERIFY2(JpegFixture::decodesCleanly(turned, &why), qPrintable(why));
            // The very values, moved: the DC ones as they were, the AC ones
            // transposed by a quarter turn.
            const std::vector<JCOEF> coefficients = firstComponent(turned);
            QCOMPARE(int(coefficients.size()), 8 * DCTSIZE2);
            int ofDc = 0;
            int ofBeside = 0;
            for (size_t b = 0; b < coefficients.size(); b += DCTSIZE2) {
                const JCOEF *block = coefficients.data() + b;
                ofDc += block[0] == dc ? 1 : 0;
                ofBeside += block[0] == beside ? 1 : 0;
                const bool quarter = orientation >= 5;
                QCOMPARE(int(block[quarter ? 2 * DCTSIZE : 2]), ac1);
                QCOMPARE(int(block[quarter ? 2 : 2 * DCTSIZE]), ac2);
            }
            QCOMPARE(ofDc, dc == beside ? 8 : 4);
            QCOMPARE(ofBeside, dc == beside ? 8 : 4);
        }
    }

    // No camera writes an arithmetic-coded picture, but a crafted or damaged
    // one may hold coefficients only arithmetic coding codes. It is read
    // into the same coefficients as a Huffman-coded one, and its turned copy
    // is coded with the standard Huffman tables all the same (see
    // turnAtTheCodingBound): at the bound every turn that moves coefficients
    // is exact, as a viewer shows it and, turned back, to the coefficient;
    // one past it, on the picture's last block too, is refused. Sequential
    // and progressive, blocks past the picture's edges or none.
    // The arithmetic decoder reads no DC step of more than 32768: it warns
    // and reads the rest of the scan as zeros, and so does every viewer.
    // What was written after such a step is in no decoder's picture, however
    // far past the bound, and the copy is exact to the picture read.
    void turnArithmeticCoded_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("turns");
        const auto sequential = [](jpeg_compress_struct *cinfo) { cinfo->arith_code = TRUE; };
        const auto progressive = [](jpeg_compress_struct *cinfo) {
            cinfo->arith_code = TRUE;
            jpeg_simple_progression(cinfo);
        };
        // Every block of every component: its DC dc, or beside in every
        // other one, and the AC coefficients of the lowest frequency across
        // and down, which every turn moves onto each other, negates or both.
        const auto blocks = [](int dc, int beside, int across, int down) -> BlockFill {
            return [=](int, int row, int col, JCOEF *block) {
                block[0] = JCOEF((row + col) % 2 ? beside : dc);
                block[1] = JCOEF(across);
                block[DCTSIZE] = JCOEF(down);
            };
        };
        const BlockFill atTheBound = blocks(-1024, 1023, 1023, -1023);
        const int grey = TJSAMP_GRAY;
        QTest::newRow("grey, at the bound") << fromCoefficients(32, 16, grey, atTheBound, sequential) << true;
        QTest::newRow("4:2:0, blocks past the lower edge, at the bound")
            << fromCoefficients(32, 24, TJSAMP_420, atTheBound, sequential) << true;
        QTest::newRow("4:2:2, progressive, at the bound")
            << fromCoefficients(32, 32, TJSAMP_422, atTheBound, progressive) << true;
        QTest::newRow("grey, DC 1024") << fromCoefficients(32, 16, grey, blocks(1024, 0, 0, 0), sequential) << false;
        QTest::newRow("grey, DC -1025") << fromCoefficients(32, 16, grey, blocks(-1025, 0, 0, 0), sequential) << false;
        QTest::newRow("grey, far past: DC -20000, AC 30000")
            << fromCoefficients(32, 16, grey, blocks(-20000, 0, 30000, 0), sequential) << false;
        QTest::newRow("4:2:0, progressive, AC -1024")
            << fromCoefficients(32, 32, TJSAMP_420, blocks(0, 0, 0, -1024), progressive) << false;
        // Of the first component's 4 x 3 blocks, the last; the MCU's row
        // below it is past the edge.
        QTest::newRow("4:2:0, AC 1024 in the last block only")
            << fromCoefficients(32, 24, TJSAMP_420,
                                [](int component, int row, int col, JCOEF *block) {
                                    if (component == 0 && row == 2 && col == 3)
                                        block[1] = 1024;
                                },
                                sequential)
            << false;
        // 8 x 2 blocks: the sixth steps from -1000 to 32000, the rest
        // hold AC 5000.
        const QByteArray step = fromCoefficients(
            64, 16, grey,
            [](int, int row, int col, JCOEF *block) {
                const int at = row * 8 + col;
                block[0] = JCOEF(at < 4 ? -200 * at : at == 4 ? -1000 : at == 5 ? 32000 : 100);
                block[1] = JCOEF(at > 5 ? 5000 : 0);
            },
            sequential);
        const std::vector<JCOEF> read = firstComponent(step);
        QCOMPARE(int(read.size()), 16 * DCTSIZE2);
        QCOMPARE(int(read[4 * DCTSIZE2]), -1000);
        QVERIFY(std::all_of(read.begin() + 5 * DCTSIZE2, read.end(), [](JCOEF v) { return v == 0; }));
        QTest::newRow("grey, a DC step the decoder cannot read, far past the bound after it") << step << true;
    }
    void turnArithmeticCoded()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, turns);
        QVERIFY(!source.isEmpty());
        const auto *data = reinterpret_cast<const uchar *>(source.constData());
        TfJpeg::Header header;
        QVERIFY(TfJpeg::readHeader(data, source.size(), &header));
        const Coefficients read = componentsOf(source);
        QVERIFY(!read.empty());
        const QImage shown = decodedPlainly(source, true);
        QVERIFY(!shown.isNull());
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const TfJpeg::TurnResult expected = !TfJpeg::isPerfectTurn(header, orientation)
                ? TfJpeg::TurnResult::Imperfect
                : turns ? TfJpeg::TurnResult::Turned : TfJpeg::TurnResult::OutOfRange;
            for (TfJpeg::TurnMemory memory : {TfJpeg::TurnMemory::Whole, TfJpeg::TurnMemory::Packed}) {
                const QString where = QStringLiteral("orientation %1, %2")
                                          .arg(orientation)
                                          .arg(memory == TfJpeg::TurnMemory::Whole ? "whole" : "packed");
                QByteArray turned;
                QString error;
                const TfJpeg::TurnResult result = TfJpeg::turnLossless(data, source.size(), orientation, &turned,
                                                                       &error, nullptr, memory, kSmallestChunk);
                QVERIFY2(result == expected,
                         qPrintable(QStringLiteral("%1: %2 (%3)").arg(where).arg(int(result)).arg(error)));
                if (result != TfJpeg::TurnResult::Turned)
                    continue;
                QString why;
                QVERIFY2(JpegFixture::decodesCleanly(turned, &why), qPrintable(where + QStringLiteral(": ") + why));
                QVERIFY2(JpegFixture::psnr(TfImage::rotateImageByExif(shown, orientation), decodedPlainly(turned))
                             >= 50.0,
                         qPrintable(where));
                QByteArray back;
                const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
                QCOMPARE(TfJpeg::turnLossless(reinterpret_cast<const uchar *>(turned.constData()), turned.size(),
                                              inverse, &back, &error, nullptr, TfJpeg::TurnMemory::Whole),
                         TfJpeg::TurnResult::Turned);
                QVERIFY2(componentsOf(back) == read, qPrintable(where));
            }
        }
    }

    // The quality a picture was encoded at, read back from its tables, so
    // that a copy encoded again keeps about that quality.
    void qualityFromTheTables_data()
    {
        QTest::addColumn<int>("quality");
        for (int q : {30, 50, 75, 85, 92, 95, 100})
            QTest::newRow(qPrintable(QString::number(q))) << q;
    }
    void qualityFromTheTables()
    {
        QFETCH(int, quality);
        QByteArray encoded;
        QString error;
        QVERIFY(TfJpeg::encode(JpegFixture::scene(64, 48), quality, TfJpeg::kSampling420, &encoded, &error));
        TfJpeg::Header header;
        QVERIFY(TfJpeg::readHeader(reinterpret_cast<const uchar *>(encoded.constData()), encoded.size(), &header));
        QVERIFY2(qAbs(header.quality - quality) <= 1, qPrintable(QString::number(header.quality)));
    }

    // A header the codec refuses leaves nothing behind on its thread: the
    // next picture's header and pixels read as if it came first.
    void brokenHeaderSparesTheNextPicture_data()
    {
        QTest::addColumn<QByteArray>("broken");
        const QByteArray soi("\xff\xd8", 2);
        QTest::newRow("frame of height 0")
            << soi + QByteArray("\xff\xc0\x00\x0b\x08\x00\x00\x00\x40\x01\x01\x11\x00", 13);
        QTest::newRow("unknown marker") << soi + QByteArray("\xff\x48\x00\x04\x00\x00", 6);
        QTest::newRow("seven components in a frame of one")
            << soi + QByteArray("\xff\xc0\x00\x0b\x08\x00\x40\x00\x40\x07\x01\x11\x00", 13);
        QTest::newRow("cut inside a segment") << soi + QByteArray("\xff\xe1\x40\x00Exif\0\0", 10);
        QTest::newRow("huge claim") << JpegFixture::hugeClaim();
    }

    void brokenHeaderSparesTheNextPicture()
    {
        QFETCH(QByteArray, broken);
        JpegFixture::Options options;
        options.sampling = 444;
        const QImage picture = JpegFixture::scene(64, 48);
        const QByteArray good = JpegFixture::encode(picture, options);
        QString error;
        TfJpeg::Header header;
        const auto *brokenData = reinterpret_cast<const uchar *>(broken.constData());
        if (TfJpeg::readHeader(brokenData, broken.size(), &header) && qint64(header.width) * header.height < 1 << 24) {
            QImage scratch(header.width, header.height, QImage::Format_RGB32);
            QVERIFY(!TfJpeg::decode(brokenData, broken.size(), 1, scratch.bits(), int(scratch.bytesPerLine()), &error));
        }
        const QImage after = decodedByCodec(good, &error);
        QVERIFY2(!after.isNull(), qPrintable(error));
        QVERIFY(JpegFixture::psnr(decoded(good), after) > 40.0);
    }

    // Every coding, whole, cut in its scan (closed again with an end
    // marker, or not), missing a restart marker, a progressive one cut
    // between scans; and what cameras write around a whole picture. The
    // check, from memory and from a device a chunk at a time, and the
    // decode agree: a picture whose data is missing fails as cut short,
    // one with stray bytes before a marker or padding after its end does
    // not.
    void wholeness_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("failure");
        const QImage scene = JpegFixture::scene(256, 192, 4);
        Coding c444;
        Coding c420;
        c420.hSamp = 2;
        c420.vSamp = 2;
        Coding restarts = c420;
        restarts.vSamp = 1;
        restarts.restartRows = 1;
        Coding grey;
        grey.components = 1;
        Coding perComponent = c420;
        perComponent.scanPerComponent = true;
        Coding progressive = c444;
        progressive.progressive = true;
        Coding arithmetic = c420;
        arithmetic.arithmetic = true;
        Coding progressiveArithmetic = progressive;
        progressiveArithmetic.arithmetic = true;
        const QList<QPair<QString, QByteArray>> codings{
            {QStringLiteral("arithmetic-coded"), encodedWith(scene, arithmetic)},
            {QStringLiteral("progressive, arithmetic-coded"), encodedWith(scene, progressiveArithmetic)},
            {QStringLiteral("4:4:4"), encodedWith(scene, c444)},
            {QStringLiteral("4:2:0"), encodedWith(scene, c420)},
            {QStringLiteral("4:2:2 with restart markers"), encodedWith(scene, restarts)},
            {QStringLiteral("grey"), encodedWith(scene, grey)},
            {QStringLiteral("a scan per component"), encodedWith(scene, perComponent)},
            {QStringLiteral("progressive"), encodedWith(scene, progressive)},
        };
        const int none = int(TfJpeg::Failure::None);
        const int cutShort = int(TfJpeg::Failure::CutShort);
        const QByteArray end("\xff\xd9", 2);
        for (const auto &coding : codings) {
            const QByteArray &whole = coding.second;
            const QByteArray nameBytes = coding.first.toUtf8();
            const char *name = nameBytes.constData();
            QTest::addRow("%s, whole", name) << whole << none;
            // The arithmetic decoder reads a marker in a scan as the end of
            // its data without a word: a file closed again is not told.
            for (double at : {0.05, 0.5, 0.95}) {
                if (coding.first.contains(QStringLiteral("arithmetic")))
                    break;
                QTest::addRow("%s, cut at %d %%, closed again", name, int(at * 100))
                    << JpegFixture::cutInScan(whole, at) << cutShort;
            }
            QTest::addRow("%s, cut", name) << whole.left(whole.size() * 2 / 3) << cutShort;
            QTest::addRow("%s, its end marker missing", name) << whole.left(whole.size() - 2) << cutShort;
            QTest::addRow("%s, its last byte missing", name) << whole.left(whole.size() - 1) << cutShort;
            QByteArray padded = whole;
            padded.insert(padded.lastIndexOf(end), QByteArray(300, '\0'));
            QTest::addRow("%s, bytes before its end marker", name) << padded << none;
            QTest::addRow("%s, padding after its end", name) << whole + QByteArray(5000, '\0') << none;
        }
        const QByteArray withRestarts = encodedWith(scene, restarts);
        QByteArray missingRestart = withRestarts;
        missingRestart.remove(withRestarts.indexOf(QByteArray("\xff\xd3", 2)), 2);
        QTest::newRow("a restart marker missing") << missingRestart << cutShort;
        const QByteArray progressiveWhole = encodedWith(scene, progressive);
        for (int scan : {2, 5, 10})
            QTest::addRow("progressive, cut before scan %d", scan)
                << JpegFixture::cutBeforeScan(progressiveWhole, scan) << cutShort;
        QByteArray strayBytes = progressiveWhole;
        strayBytes.insert(JpegFixture::cutBeforeScan(progressiveWhole, 3).size() - 2, QByteArray(7, '\0'));
        QTest::newRow("progressive, bytes before a scan") << strayBytes << none;
        QTest::newRow("no JPEG") << QByteArray("<html>502</html>") << int(TfJpeg::Failure::Other);
    }
    void wholeness()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, failure);
        QVERIFY(!jpeg.isEmpty());
        QString error;
        const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
        QCOMPARE(int(TfJpeg::checkWhole(data, jpeg.size(), 0, &error)), failure);
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(int(TfJpeg::checkWhole(&buffer, 0, &error)), failure);
        // As a download brings it: in pieces of any size, a byte at a time
        // included.
        for (int piece : {1, 7, 4096, int(jpeg.size())}) {
            if (piece == 1 && jpeg.size() > 40000)
                continue;
            TfJpeg::WholeCheck streamed(0);
            for (int at = 0; at < jpeg.size(); at += piece)
                streamed.add(jpeg.constData() + at, qMin<qint64>(piece, jpeg.size() - at));
            QCOMPARE(int(streamed.finish(&error)), failure);
        }
        TfJpeg::Header header;
        if (!TfJpeg::readHeader(data, jpeg.size(), &header))
            return;
        for (int denominator : {1, 8}) {
            const QSize size = TfJpeg::scaledSize(header, denominator);
            QImage pixels(size, QImage::Format_RGB32);
            TfJpeg::Failure decoded = TfJpeg::Failure::Other;
            const bool ok = TfJpeg::decode(data, jpeg.size(), denominator, pixels.bits(), int(pixels.bytesPerLine()),
                                           &error, 4, &decoded);
            QCOMPARE(ok, failure == int(TfJpeg::Failure::None));
            QCOMPARE(int(decoded), failure);
        }
    }

    // A check holds no more than it is allowed: a few hundred bytes that
    // claim a progressive picture of 8000 x 8000 (its coefficients alone
    // some 380 MB) are refused as too large, not decoded.
    void wholenessWithinItsMemory()
    {
        Coding progressive;
        progressive.progressive = true;
        const QByteArray bomb = JpegFixture::claimingSize(encodedWith(JpegFixture::scene(16, 16), progressive), 8000, 8000);
        QVERIFY(bomb.size() < 2048);
        QString error;
        QBuffer buffer;
        buffer.setData(bomb);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(TfJpeg::checkWhole(&buffer, 64 * 1024 * 1024, &error), TfJpeg::Failure::TooLarge);
        QCOMPARE(TfJpeg::checkWhole(reinterpret_cast<const uchar *>(bomb.constData()), bomb.size(), 64 * 1024 * 1024,
                                    &error),
                 TfJpeg::Failure::TooLarge);
        TfJpeg::WholeCheck streamed(64 * 1024 * 1024);
        streamed.add(bomb.constData(), bomb.size());
        QCOMPARE(streamed.finish(), TfJpeg::Failure::TooLarge);

        // An arithmetic-coded body arriving in pieces is held until it
        // ends: within the bound, never past it.
        Coding arithmetic;
        arithmetic.arithmetic = true;
        const QByteArray coded = encodedWith(JpegFixture::scene(256, 192, 4), arithmetic);
        QVERIFY(coded.size() > 8192);
        for (const qint64 bound : {qint64(4096), qint64(coded.size()) + 1}) {
            TfJpeg::WholeCheck held(bound);
            for (int at = 0; at < coded.size(); at += 1000)
                held.add(coded.constData() + at, qMin(1000, int(coded.size()) - at));
            QCOMPARE(held.finish(), bound < coded.size() ? TfJpeg::Failure::TooLarge : TfJpeg::Failure::None);
        }
    }

    // A picture with a damaged but readable stretch decodes, as a viewer
    // shows it; one that fails after such a stretch fails, and is never
    // handed on as pixels the decoder did not write.
    void fatalErrorAfterAWarningFails()
    {
        JpegFixture::Options options;
        options.sampling = 444;
        options.progressive = true;
        const QByteArray good = JpegFixture::encode(JpegFixture::scene(64, 48), options);
        const int firstScan = good.indexOf(QByteArray("\xff\xda", 2));
        const int secondScan = good.indexOf(QByteArray("\xff\xda", 2), firstScan + 2);
        QVERIFY(firstScan > 0 && secondScan > firstScan);
        // Two stray bytes before the second scan: a warning.
        QByteArray warned = good;
        warned.insert(secondScan, QByteArray("\x00\x00", 2));
        QString error;
        const QImage readable = decodedByCodec(warned, &error);
        QVERIFY2(!readable.isNull(), qPrintable(error));
        QVERIFY(JpegFixture::psnr(decoded(good), readable) > 40.0);

        // Then a scan whose spectral range cannot be: a fatal error.
        QByteArray fatal = warned;
        const int components = uchar(fatal.at(secondScan + 2 + 4));
        fatal[secondScan + 2 + 5 + 2 * components] = char(70);
        QVERIFY(decodedByCodec(fatal, &error).isNull());
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestJpeg)
#include "tst_jpeg.moc"
