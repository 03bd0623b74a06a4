// Saving a downloaded picture or text into an order folder: bytes already in
// the format the name asks for are written as received (a camera JPEG keeps
// its EXIF block), another format is converted, anything else is refused
// without touching the folder. Pictures from the fake service over real
// sockets: a header that claims a huge picture, or a body over the byte cap,
// is refused while it arrives, names the picture, and leaves the older file.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>

#include "base/basereq.h"
#include "base/globals.h"
#include "designsplit/jobs/fjdownloadsave.h"
#include "imaging/imagedecode.h"
#include "tests/designsplit/fjwindowdriver.h"
#include "tests/fakeservice/fakemodel.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/splitorders.h"

namespace {

QByteArray encoded(const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    JpegFixture::quadrants(64, 48).save(&buffer, format);
    return bytes;
}

QByteArray cameraJpeg()
{
    JpegFixture::Options options;
    options.orientation = 6;
    return JpegFixture::encode(JpegFixture::storedFor(JpegFixture::quadrants(64, 48), 6), options);
}

// A photo large enough that half of it ends inside its scan.
QByteArray scenePhoto()
{
    return JpegFixture::encode(JpegFixture::scene(640, 480, 2), JpegFixture::Options());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small, valid PNG whose header claims width x height: what a decoder
// without a limit allocates before it reads a single row.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = encoded("PNG");
    // Signature (8), chunk length (4), "IHDR" (4), width, height, five
    // bytes of depth and methods, then the CRC of type and data.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// A small JPEG whose frame header claims width x height.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg = JpegFixture::encode(JpegFixture::quadrants(64, 48), JpegFixture::Options());
    // The baseline frame header: marker, length 17, precision 8, then the
    // height and width of 48 x 64.
    const QByteArray frame("\xFF\xC0\x00\x11\x08\x00\x30\x00\x40", 9);
    const int at = jpeg.indexOf(frame);
    if (at < 0)
        return QByteArray();
    qToBigEndian(quint16(height), jpeg.data() + at + 5);
    qToBigEndian(quint16(width), jpeg.data() + at + 7);
    return jpeg;
}

const qint64 kTestCap = 4 * 1024 * 1024;
const int kStallWindow = BaseReq::stallWindow();
// A window short enough for a test to see a picture stall. Only a batch
// whose pictures are meant to stall runs under it: the window starts with
// the request, and on a busy machine the first bytes of a picture that
// does not stall can come later than that (the fake shares this thread
// with the window, and the order's copies keep both from the processor).
const int kTestStallWindow = 4000;

// Every name in folder, hidden ones (a temporary file) included.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The order with its first marked photo's picture served at another address.
QJsonObject withMarkedPicture(QJsonObject order, const QString &url)
{
    QJsonArray marks = order.value(QStringLiteral("orderpicdescr")).toArray();
    QJsonObject mark = marks.at(0).toObject();
    mark.insert(QStringLiteral("cropping_imgurl"), url);
    marks.replace(0, mark);
    order.insert(QStringLiteral("orderpicdescr"), marks);
    return order;
}

} // namespace

class Receiver : public QObject
{
    Q_OBJECT

public:
    QList<QVariantList> reports;

public slots:
    void onDownloadSaved(int sequence, bool ok, QString path, QString message)
    {
        reports.append({sequence, ok, path, message});
    }
};

class TestFJDownloadSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void save_data();
    void save();
    void convertedPortraitInItsColours_data();
    void convertedPortraitInItsColours();
    void replacesOldPictureWhole();
    void reportsToOwner();
    void fromService_data();
    void fromService();
    void endBoxNamesRefusedPictures_data();
    void endBoxNamesRefusedPictures();
    void cutShortChunkedPictureIsNotDone();

private:
    // Runs the design-split batch of order, which shop 11 lists alone, into
    // output; *finalText is the batch's final box.
    void runOrderAlone(const QJsonObject &order, const QString &output, QString *finalText);

    FakeOrderService m_fake;
};

void TestFJDownloadSave::initTestCase()
{
    FakeOrderService::trustTestCa();
    QVERIFY(m_fake.start(FakeOrderService::Mode::Tls));
    g_indexUrl = m_fake.indexUrl();
    g_barcodeUrl = g_indexUrl + g_groupParam + QStringLiteral("&m=order&a=getbarcodegen");
}

void TestFJDownloadSave::cleanup()
{
    FJDownloader::setMaxBodyBytes(ImageDecode::kMaxDownloadBytes);
    BaseReq::setStallWindow(kStallWindow);
    ModalBox::setHook(nullptr);
    ModalBox::setFolderHook(nullptr);
}

void TestFJDownloadSave::save_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<bool>("ok");
    // "same": the file holds the bytes received; otherwise the format the
    // file must be in; empty when no file may exist.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("message");

    QTest::newRow("camera jpeg kept byte for byte") << cameraJpeg() << "p1.jpg" << false << true << QByteArray("same") << "";
    QTest::newRow("jpeg under .JPEG") << cameraJpeg() << "p1.JPEG" << false << true << QByteArray("same") << "";
    QTest::newRow("png as png") << encoded("PNG") << "mark.png" << false << true << QByteArray("same") << "";
    QTest::newRow("png named jpg is converted") << encoded("PNG") << "条形码.jpg" << false << true << QByteArray("jpeg") << "";
    QTest::newRow("jpeg named png is converted") << cameraJpeg() << "crop.png" << false << true << QByteArray("png") << "";
    QTest::newRow("no suffix keeps the bytes") << encoded("PNG") << "barcode" << false << true << QByteArray("same") << "";
    QTest::newRow("html error page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << "p2.jpg" << false
                                     << false << QByteArray() << "p2.jpg 不是有效的图片";
    QTest::newRow("truncated png named jpg") << encoded("PNG").left(40) << "p3.jpg" << false << false << QByteArray()
                                             << "p3.jpg 不是有效的图片";
    // Its size is never asked of Qt's reader, which would keep every one.
    QTest::newRow("jpeg whose header is crowded with comments")
        << JpegFixture::withSegments(cameraJpeg(), 0xfe, "x", ImageDecode::kMaxSegments + 1) << "p4.jpg"
        << false << false << QByteArray()
        << QStringLiteral("p4.jpg 未下载：图片文件的标记段过多（超过 %1 个）").arg(ImageDecode::kMaxSegments);
    QTest::newRow("name leaving the folder") << cameraJpeg() << "../p1.jpg" << false << false << QByteArray()
                                             << "../p1.jpg 文件名非法";
    QTest::newRow("name with a separator") << cameraJpeg() << "a\\b.jpg" << false << false << QByteArray()
                                           << "a\\b.jpg 文件名非法";
    // Names Windows reads as a device or as another file.
    QTest::newRow("name a port with a superscript digit") << cameraJpeg() << "COM\u00B9.jpg" << false << false
                                                          << QByteArray() << "COM\u00B9.jpg 文件名非法";
    QTest::newRow("name a device in lower case") << cameraJpeg() << "nul.jpg" << false << false << QByteArray()
                                                 << "nul.jpg 文件名非法";
    QTest::newRow("name ending in a dot") << cameraJpeg() << "p1.jpg." << false << false << QByteArray()
                                          << "p1.jpg. 文件名非法";
    QTest::newRow("name with a stream") << cameraJpeg() << "p1.jpg:x" << false << false << QByteArray()
                                        << "p1.jpg:x 文件名非法";
    QTest::newRow("courier text") << QString("顺丰 SF1\n地址：城南路").toUtf8() << "快递信息.txt" << true << true
                                  << QByteArray("same") << "";
}

void TestFJDownloadSave::save()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QFETCH(bool, asText);
    QFETCH(bool, ok);
    QFETCH(QByteArray, stored);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString order = dir.path() + QStringLiteral("/订单/");
    const QString folder = order + QStringLiteral("其他/标记/");
    // The planner has made the order folder: the save makes what lies in it.
    QVERIFY(QDir().mkpath(order));
    QString path;
    QString error;
    QCOMPARE(FJDownloadSave::save(data, order, folder, name, asText, &path, &error), ok);
    QCOMPARE(error, message);
    QCOMPARE(path, folder + name);
    if (stored.isEmpty()) {
        // Nothing written, here or a level up.
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(order + QStringLiteral("其他/p1.jpg")));
        return;
    }
    if (stored == "same") {
        QCOMPARE(readAll(path), data);
        return;
    }
    QImageReader reader(path);
    QCOMPARE(reader.format(), stored);
    reader.setAutoTransform(true);
    // Converted upright: what a viewer showed of the downloaded picture.
    QCOMPARE(JpegFixture::quadrantLayout(reader.read()), (QList<int>{0, 1, 2, 3}));
}

// A phone's wide-gamut portrait (stored on its side, its orientation as
// SHORT, as LONG or behind an XMP block) downloaded under another format's
// name: converted upright, and shown in the photo's colours through the
// profile it keeps.
void TestFJDownloadSave::convertedPortraitInItsColours_data()
{
    QTest::addColumn<QByteArray>("photo");
    const QByteArray p3 = ColourFixture::rgbProfile(ColourFixture::Rgb::P3Like);
    for (const auto &photo : ColourFixture::turnedPhonePhotos(ColourFixture::markedScene(240, 320), p3))
        QTest::newRow(photo.first.constData()) << photo.second;
}

void TestFJDownloadSave::convertedPortraitInItsColours()
{
    QFETCH(QByteArray, photo);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QString path;
    QString error;
    QVERIFY2(FJDownloadSave::save(photo, folder, folder, QStringLiteral("crop.png"), false, &path, &error),
             qPrintable(error));
    const QString wrong = ColourFixture::wrongCopy(path, ColourFixture::markedScene(240, 320), 30.0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestFJDownloadSave::replacesOldPictureWhole()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QString path;
    QVERIFY(FJDownloadSave::save(encoded("PNG"), folder, folder, QStringLiteral("条形码.jpg"), false, &path, nullptr));
    const QByteArray first = readAll(path);
    // A later download that is no picture leaves the earlier one in place.
    QVERIFY(!FJDownloadSave::save(QByteArray("oops"), folder, folder, QStringLiteral("条形码.jpg"), false, &path, nullptr));
    QCOMPARE(readAll(path), first);
    QVERIFY(FJDownloadSave::save(cameraJpeg(), folder, folder, QStringLiteral("条形码.jpg"), false, &path, nullptr));
    QCOMPARE(readAll(path), cameraJpeg());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("条形码.jpg")});
}

void TestFJDownloadSave::reportsToOwner()
{
    QTemporaryDir dir;
    Receiver receiver;
    QThreadPool pool;
    const QString order = dir.path() + QLatin1Char('/');
    // Bodies that arrived whole, as the downloader hands them over.
    const auto arrived = [&order](const QByteArray &body, const QString &name) {
        auto target = std::make_shared<FJDownloadTarget>(order, order, name, false);
        if (target->prepare())
            target->write(body);
        return target;
    };
    pool.start(new FJDownloadSave(arrived(cameraJpeg(), QStringLiteral("a.jpg")), 7, &receiver));
    pool.start(new FJDownloadSave(arrived(QByteArray("x"), QStringLiteral("b.jpg")), 8, &receiver));
    pool.waitForDone();
    QTRY_COMPARE(receiver.reports.size(), 2);
    std::sort(receiver.reports.begin(), receiver.reports.end(),
              [](const QVariantList &a, const QVariantList &b) { return a.at(0).toInt() < b.at(0).toInt(); });
    QCOMPARE(receiver.reports.at(0), (QVariantList{7, true, dir.path() + QStringLiteral("/a.jpg"), QString()}));
    QCOMPARE(receiver.reports.at(1),
             (QVariantList{8, false, dir.path() + QStringLiteral("/b.jpg"), QStringLiteral("b.jpg 不是有效的图片")}));
}

void TestFJDownloadSave::fromService_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    // "same": the file holds the bytes served; "jpeg": a converted JPEG;
    // "old": the older file stays as it was.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("message");

    const QByteArray camera = cameraJpeg();
    QTest::newRow("png claiming 23000 x 23000, named jpg")
        << m_fake.addFile(QStringLiteral("huge.png"), pngClaiming(23000, 23000), QStringLiteral("image/png"))
        << "huge.jpg" << false << QByteArray("old")
        << QStringLiteral("huge.jpg 未下载：图片尺寸过大（23000 x 23000，超过 25000 万像素）");
    QTest::newRow("jpeg claiming 60000 x 60000")
        << m_fake.addFile(QStringLiteral("wide.jpg"), jpegClaiming(60000, 60000), QStringLiteral("image/jpeg"))
        << "wide.jpg" << false << QByteArray("old")
        << QStringLiteral("wide.jpg 未下载：图片尺寸过大（60000 x 60000，超过 25000 万像素）");
    // A medium-format back's 150 megapixels are a studio's photo.
    QTest::newRow("jpeg of 14204 x 10652 kept as received")
        << m_fake.addFile(QStringLiteral("back.jpg"), JpegFixture::flat(14204, 10652), QStringLiteral("image/jpeg"))
        << "back.jpg" << true << QByteArray("same") << QString();
    // A header that claims more than its data holds is no whole photo.
    QTest::newRow("jpeg claiming 14204 x 10652, its data of 64 x 48")
        << m_fake.addFile(QStringLiteral("back.jpg"), jpegClaiming(14204, 10652), QStringLiteral("image/jpeg"))
        << "back.jpg" << false << QByteArray("old") << QStringLiteral("back.jpg 未下载：图片文件不完整");
    QTest::newRow("body over the cap, length declared")
        << m_fake.addStreamedFile(QStringLiteral("big.jpg"), camera, 3 * kTestCap / 2, true, QStringLiteral("image/jpeg"))
        << "big.jpg" << false << QByteArray("old") << QStringLiteral("big.jpg 未下载：文件过大（超过 4 MB）");
    QTest::newRow("body over the cap, length undeclared")
        << m_fake.addStreamedFile(QStringLiteral("big.jpg"), camera, 3 * kTestCap, false, QStringLiteral("image/jpeg"))
        << "big.jpg" << false << QByteArray("old") << QStringLiteral("big.jpg 未下载：文件过大（超过 4 MB）");
    QTest::newRow("body just under the cap, streamed whole")
        << m_fake.addStreamedFile(QStringLiteral("full.jpg"), camera, kTestCap, false, QStringLiteral("image/jpeg"))
        << "full.jpg" << true << QByteArray("same") << QString();
    QTest::newRow("camera jpeg kept byte for byte")
        << m_fake.addFile(QStringLiteral("p1.jpg"), camera, QStringLiteral("image/jpeg")) << "p1.jpg" << true
        << QByteArray("same") << QString();
    QTest::newRow("png named jpg is converted")
        << m_fake.addFile(QStringLiteral("mark.png"), encoded("PNG"), QStringLiteral("image/png")) << "mark.jpg"
        << true << QByteArray("jpeg") << QString();
    QTest::newRow("error page")
        << m_fake.addFile(QStringLiteral("p2.jpg"), QByteArray("<html><body>502 Bad Gateway</body></html>"),
                          QStringLiteral("text/html"))
        << "p2.jpg" << false << QByteArray("old") << QStringLiteral("p2.jpg 不是有效的图片");
    // A byte every 200 ms: without a stall limit it holds the batch for the
    // half hour of the overall deadline.
    QTest::newRow("picture that drips")
        << m_fake.addDrippedFile(QStringLiteral("drip.jpg"), cameraJpeg().left(600), 200, QStringLiteral("image/jpeg"))
        << "drip.jpg" << false << QByteArray("old")
        << QStringLiteral("drip.jpg 未下载：下载停滞（4 秒内几乎没有收到数据）");
    QTest::newRow("missing on the service") << m_fake.baseUrl() + QStringLiteral("/files/none.jpg") << "p3.jpg" << false
                                            << QByteArray("old") << QString();
    // A body in chunks that a proxy broke at a chunk-size line: the network
    // stack reads the line as the last chunk and ends the download without
    // an error, half the picture in hand.
    using Chunked = FakeOrderService::ChunkedEnd;
    QTest::newRow("chunked jpeg, whole")
        << m_fake.addChunkedFile(QStringLiteral("p1.jpg"), cameraJpeg(), QStringLiteral("image/jpeg"), Chunked::Whole)
        << "p1.jpg" << true << QByteArray("same") << QString();
    QTest::newRow("chunked jpeg broken at a chunk-size line")
        << m_fake.addChunkedFile(QStringLiteral("p1.jpg"), scenePhoto(), QStringLiteral("image/jpeg"),
                                 Chunked::MalformedSize)
        << "p1.jpg" << false << QByteArray("old") << QStringLiteral("p1.jpg 未下载：图片文件不完整");
    QTest::newRow("chunked png broken at a chunk-size line")
        << m_fake.addChunkedFile(QStringLiteral("p4.png"), encoded("PNG"), QStringLiteral("image/png"),
                                 Chunked::MalformedSize)
        << "p4.png" << false << QByteArray("old") << QStringLiteral("p4.png 未下载：图片文件不完整");
    QTest::newRow("chunked png broken, named jpg")
        << m_fake.addChunkedFile(QStringLiteral("p4.png"), encoded("PNG"), QStringLiteral("image/png"),
                                 Chunked::MalformedSize)
        << "p4.jpg" << false << QByteArray("old") << QStringLiteral("p4.jpg 未下载：图片文件不完整");
    QTest::newRow("chunked jpeg, no last chunk")
        << m_fake.addChunkedFile(QStringLiteral("p1.jpg"), cameraJpeg(), QStringLiteral("image/jpeg"),
                                 Chunked::NoLastChunk)
        << "p1.jpg" << false << QByteArray("old") << QString();
}

void TestFJDownloadSave::fromService()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(QByteArray, stored);
    QFETCH(QString, message);

    FJDownloader::setMaxBodyBytes(kTestCap);
    BaseReq::setStallWindow(kTestStallWindow);
    QTemporaryDir dir;
    const QString order = dir.path() + QStringLiteral("/订单/");
    const QString folder = order + QStringLiteral("其他/标记/");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(FJDownloadSave::save(encoded("JPEG"), order, folder, name, false, nullptr, nullptr));
    // As saved under its name (converted to the format the name asks for).
    const QByteArray older = readAll(folder + name);

    FJDownloader downloader;
    const auto target = std::make_shared<FJDownloadTarget>(order, folder, name, false);
    int calls = 0;
    bool downloaded = false;
    downloader.fetch(url, target, [&](bool fetched, const std::shared_ptr<FJDownloadTarget> &) {
        ++calls;
        downloaded = fetched;
    });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    const bool saved = downloaded && target->finish();
    QCOMPARE(saved, ok);
    QCOMPARE(target->message(), message);
    // No temporary file is left, whatever the outcome.
    QCOMPARE(namesIn(folder), QStringList{name});
    const QByteArray file = readAll(folder + name);
    if (stored == "old") {
        QCOMPARE(file, older);
    } else if (stored == "same") {
        if (name == QLatin1String("full.jpg")) {
            QVERIFY(file.startsWith(cameraJpeg()));
            QCOMPARE(file.size(), int(kTestCap));
        } else if (name == QLatin1String("back.jpg")) {
            QCOMPARE(file, JpegFixture::flat(14204, 10652));
        } else {
            QCOMPARE(file, cameraJpeg());
        }
    } else {
        QCOMPARE(QImageReader(folder + name).format(), stored);
    }
}

void TestFJDownloadSave::endBoxNamesRefusedPictures_data()
{
    QTest::addColumn<bool>("drips");
    QTest::addColumn<QStringList>("lines");
    // The marked photo's picture claims 23000 x 23000; the album's crop
    // picture is larger than the cap. Each is refused by what arrives,
    // whenever it arrives: the program's own stall window.
    QTest::newRow("refused as they arrive")
        << false
        << QStringList{QStringLiteral("A1001-1 p1.jpg 未下载：图片尺寸过大（23000 x 23000，超过 25000 万像素）"),
                       QStringLiteral("A1001-1 p1.jpg 未下载：文件过大（超过 4 MB）")};
    // The stand's picture drips a byte at a time, in a short window.
    QTest::newRow("stalled") << true
                             << QStringList{QStringLiteral("A1001-1 p2.jpg 未下载：下载停滞（4 秒内几乎没有收到数据）")};
}

// The design-split batch lists a refused picture with its order in its
// final box, as not downloaded, and goes on with the rest of the order.
void TestFJDownloadSave::endBoxNamesRefusedPictures()
{
    QFETCH(bool, drips);
    QFETCH(QStringList, lines);
    m_fake.loadModel(FakeModel::testData());
    QTemporaryDir dir;
    const QString share = dir.path() + QStringLiteral("/共享/A1001");
    const QString output = dir.path() + QStringLiteral("/输出");
    QVERIFY(SplitOrders::writeShare(share));
    QVERIFY(QDir().mkpath(output));
    QJsonObject order = SplitOrders::order(QStringLiteral("11"), QStringLiteral("501"), QStringLiteral("A1001"), share);
    QJsonArray visits = order.value(QStringLiteral("servicetime")).toArray();
    QJsonObject visit = visits.at(0).toObject();
    QJsonArray goods = visit.value(QStringLiteral("goods")).toArray();
    if (!drips) {
        order = withMarkedPicture(
            order, m_fake.addFile(QStringLiteral("huge.png"), pngClaiming(23000, 23000), QStringLiteral("image/png")));
        QJsonObject album = goods.at(0).toObject();
        QJsonArray imgs = album.value(QStringLiteral("imgs")).toArray();
        QJsonObject crop = imgs.at(0).toObject();
        crop.insert(QStringLiteral("cropping_imgurl"),
                    m_fake.addStreamedFile(QStringLiteral("crop.jpg"), cameraJpeg(), 2 * kTestCap, false,
                                           QStringLiteral("image/jpeg")));
        imgs.replace(0, crop);
        album.insert(QStringLiteral("imgs"), imgs);
        goods.replace(0, album);
    } else {
        QJsonObject stand = goods.at(1).toObject();
        QJsonArray standImgs = stand.value(QStringLiteral("imgs")).toArray();
        QJsonObject standImg = standImgs.at(0).toObject();
        standImg.insert(QStringLiteral("cropping_imgurl"),
                        m_fake.addDrippedFile(QStringLiteral("drip.jpg"), cameraJpeg().left(600), 200,
                                              QStringLiteral("image/jpeg")));
        standImgs.replace(0, standImg);
        stand.insert(QStringLiteral("imgs"), standImgs);
        goods.replace(1, stand);
        BaseReq::setStallWindow(kTestStallWindow);
    }
    visit.insert(QStringLiteral("goods"), goods);
    visits.replace(0, visit);
    order.insert(QStringLiteral("servicetime"), visits);
    FJDownloader::setMaxBodyBytes(kTestCap);
    QString text;
    runOrderAlone(order, output, &text);
    QVERIFY(!text.isEmpty());
    for (const QString &line : qAsConst(lines))
        QVERIFY2(text.contains(line), qPrintable(text));
    const QString root = output + QLatin1Char('/') + SplitOrders::orderFolder(QStringLiteral("A1001"));
    // No refused picture left a file, nor a temporary one.
    if (drips) {
        // The album's crop picture, which does not stall, may be there.
        for (const QString &name : namesIn(root + QStringLiteral("/其他/裁剪")))
            QCOMPARE(name, QStringLiteral("p1.jpg"));
        return;
    }
    QCOMPARE(namesIn(root + QStringLiteral("/其他/标记")), QStringList());
    QCOMPARE(namesIn(root + QStringLiteral("/其他/裁剪")), QStringList());
    // The rest of the order is there.
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/其他/条形码.jpg")));
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/其他/明细制作单.pdf")));
}

// The marked photo of an order comes in chunks broken at a chunk-size
// line: half of it arrives without an error. The batch names it as not
// downloaded among the order's failures; no half photo is left under its
// name.
void TestFJDownloadSave::cutShortChunkedPictureIsNotDone()
{
    m_fake.loadModel(FakeModel::testData());
    QTemporaryDir dir;
    const QString share = dir.path() + QStringLiteral("/共享/A1001");
    const QString output = dir.path() + QStringLiteral("/输出");
    QVERIFY(SplitOrders::writeShare(share));
    QVERIFY(QDir().mkpath(output));
    QJsonObject order = SplitOrders::order(QStringLiteral("11"), QStringLiteral("501"), QStringLiteral("A1001"), share);
    order = withMarkedPicture(order, m_fake.addChunkedFile(QStringLiteral("mark.jpg"), scenePhoto(),
                                                           QStringLiteral("image/jpeg"),
                                                           FakeOrderService::ChunkedEnd::MalformedSize));
    QString text;
    runOrderAlone(order, output, &text);
    QVERIFY2(text.contains(QStringLiteral("A1001-1 p1.jpg 未下载：图片文件不完整")), qPrintable(text));
    const QString root = output + QLatin1Char('/') + SplitOrders::orderFolder(QStringLiteral("A1001"));
    QCOMPARE(namesIn(root + QStringLiteral("/其他/标记")), QStringList());
}

void TestFJDownloadSave::runOrderAlone(const QJsonObject &order, const QString &output, QString *finalText)
{
    // Shop 11 lists this order alone.
    QJsonArray orders;
    for (const QJsonValue &value : m_fake.modelStore().list(QStringLiteral("orders"))) {
        if (value.toObject().value(QStringLiteral("shopid")).toString() != QLatin1String("11"))
            orders.append(value);
    }
    orders.append(order);
    m_fake.modelStore().setList(QStringLiteral("orders"), orders);

    FJDriver::recordBoxes();
    QVERIFY(FJDriver::login(QStringLiteral("tester"), QStringLiteral("secret")));
    ChooseTools chooser;
    QPointer<FJHome> window = FJDriver::openFromChooser(chooser, QStringLiteral("设计分件"));
    QVERIFY(window);
    QVERIFY(FJDriver::search(window, 1));
    QVERIFY(FJDriver::tick(window, QStringLiteral("A1001")));
    FJDriver::chooseFolder(window, output);
    const bool ran = FJDriver::runBatch(window);
    delete window.data();
    QVERIFY(ran);
    *finalText = FJDriver::finalBox().text + FJDriver::finalBox().detailedText;
}

QTEST_MAIN(TestFJDownloadSave)
#include "tst_fjdownloadsave.moc"
