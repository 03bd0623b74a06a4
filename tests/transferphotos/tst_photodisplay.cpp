// The imported-photo grid: an order's photos fetched from the fake service,
// selection, and deleting with confirmation, on the service and on disk,
// never outside the order's own folders. No run may warn of an object used
// from another thread than its own.

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/handover.h"
#include "base/modalbox.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/slowshare.h"
#include "transferphotos/tfhomeorders_photodisplaywidget.h"

namespace {

// One modal box the hook caught: its window title and, for a message box only, its text; other
// dialogs leave the text empty.
struct Box
{
    QString title;
    QString text;
};

// Every box shown during the current test, in the order they came; init() empties it, so a test's
// counts include its confirmation prompt as well as any later result box.
QList<Box> s_boxes;
// The button each caught box reports as pressed, so no box waits for a person; init() sets it back
// to Yes before each test.
int s_answer = QMessageBox::Yes;

// Warnings about objects used from the wrong thread, caught for the whole run.
QStringList s_threadWarnings;
// The handler in place before this test's own, kept so messages still reach it and so
// cleanupTestCase() can put it back.
QtMessageHandler s_previousHandler = nullptr;

// Collects any warning whose text contains "thread" (matched case-sensitively), then passes every
// message on unchanged so the usual output still appears.
void recordThreadWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("thread")))
        s_threadWarnings.append(message);
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// Reads the card's picture through its "photoLabel" property; a null card, or a property that does
// not hold a QLabel, gives a null image, which the callers' comparisons then catch.
QImage shownPicture(QWidget *card)
{
    auto *label = card ? qobject_cast<QLabel *>(card->property("photoLabel").value<QObject *>()) : nullptr;
    return label ? label->pixmap(Qt::ReturnByValue).toImage() : QImage();
}

// Creates the file's parent folders first, then writes one byte; true only if the open succeeded
// and exactly that byte was written, so a test can QVERIFY the setup.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// Drives the photo grid widget against a local fake order service and a temporary folder; the
// modal-box hook and the thread-warning handler stay in place for the whole run.
class TestPhotoDisplay : public QObject
{
    Q_OBJECT

private slots:
    // One-time setup: the fake service, the shared JPEG, the message handler and the modal-box
    // hook.
    void initTestCase();
    // Per-test reset of the service, the boxes, the upload type and the request deadline.
    void init();
    // Fails the test just run if any thread warning was recorded during it.
    void cleanup();
    // Removes the hook and puts the earlier message handler back.
    void cleanupTestCase();

    void showsOrderPhotos();
    void newOrderDropsStaleThumbnails();
    void answerForEarlierOrderOfSameNamesIsDropped();
    void destroyedWhileLoadingThenNextGridLoads();
    void closingNeverWaitsOnAHungShare();
    void hostilePictureFailsAndOthersLoad_data();
    void hostilePictureFailsAndOthersLoad();
    void selectAllAndCardClick();
    void photosByName_data();
    void photosByName();
    void resultsGoInByName();
    void deletePermission_data();
    void deletePermission();
    void deleteAsksAndStaysInsideOrderFolder();
    void deleteVideosUsesVideoAction();
    void refusedDeleteTouchesNothing();
    void manyPhotosFilledAcrossTurns();
    void refillDuringFill_data();
    void refillDuringFill();
    void selectionBeforeItsCard();

private:
    // Shows the order without photos in a grid of this height, then all of
    // them at once, as the reload at the end of a run brings them.
    void growShownOrder(tfhomeorders_PhotoDisplayWidget &grid, const OrderInfo &all, int height);
    // The cards on the grid's page: each shows the photo of its index, once.
    void checkCards(const tfhomeorders_PhotoDisplayWidget &grid, const QString &prefix);
    // Builds an order whose id is "301", with count photos whose ids run from 500 and whose names
    // are number_i.jpg; a non-null images array gets the matching service records.
    OrderInfo orderWithPhotos(const QString &number, int count, QJsonArray *images);
    // Order 301 with photos of these names, in this order.
    OrderInfo orderNamed(const QStringList &names);
    // Replaces the "images" list of the fake service's stored order, so a delete on the service
    // has records to remove.
    void putImages(const QString &orderPhotoId, const QJsonArray &images);

    FakeOrderService m_fake;
    // Root for every order's import folder; photos' local paths and deleted copies live beneath
    // it.
    QTemporaryDir m_dir;
    // The one 60 x 40 JPEG served for every photo the fake service is given.
    QByteArray m_jpeg;
};

// Stops the whole run at once if the temporary folder or the fake service cannot start, since each
// test needs both.
void TestPhotoDisplay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_fake.start());
    // Points the application's requests at the fake service instead of a real one.
    g_indexUrl = m_fake.indexUrl();
    s_previousHandler = qInstallMessageHandler(recordThreadWarnings);
    // Encoded once and reused, so every photo served is the same small valid JPEG.
    m_jpeg = JpegFixture::encode(JpegFixture::quadrants(60, 40), JpegFixture::Options());
    // Every modal dialog the code under test opens goes through this hook: it is recorded and
    // answered with s_answer instead of waiting for a click.
    ModalBox::setHook([](QDialog *dialog) {
        Box box;
        box.title = dialog->windowTitle();
        if (auto *message = qobject_cast<QMessageBox *>(dialog))
            box.text = message->text();
        s_boxes << box;
        return s_answer;
    });
}

void TestPhotoDisplay::cleanupTestCase()
{
    // Clearing the hook first, so no dialog after the run is answered by this test's lambda.
    ModalBox::setHook(nullptr);
    qInstallMessageHandler(s_previousHandler);
}

void TestPhotoDisplay::init()
{
    s_boxes.clear();
    s_answer = QMessageBox::Yes;
    // The photo type is the default; the video test changes it and relies on this reset for the
    // tests after it.
    g_uploadType = int(UploadType::Photos);
    m_fake.clearRequests();
    m_fake.clearFaults();
    m_fake.clearHandlers();
    m_fake.setGetDelay(0);
    m_fake.loadModel(FakeModel::testData());
    // Back to a long deadline, since the trickle row lowers it to 1500 ms.
    BaseReq::setRequestDeadline(120000);
    s_threadWarnings.clear();
}

void TestPhotoDisplay::cleanup()
{
    // The joined warnings become the failure text, so the message shows which object was used from
    // the wrong thread.
    QVERIFY2(s_threadWarnings.isEmpty(), qPrintable(s_threadWarnings.join(QLatin1Char('\n'))));
}

OrderInfo TestPhotoDisplay::orderWithPhotos(const QString &number, int count, QJsonArray *images)
{
    // Only the fields the grid reads are filled; row 0 and servicetimes "1" stay fixed for every
    // order this helper makes.
    OrderInfo order;
    order.order_photo_id = QStringLiteral("301");
    order.orderpayforkey = number;
    order.servicetimes = QStringLiteral("1");
    // Each order number gets its own import folder, e.g. "G1" gives <temp>/import/G1.
    order.importPath = m_dir.path() + QStringLiteral("/import/") + number;
    order.row = 0;
    for (int i = 0; i < count; ++i) {
        PhotoInfo photo;
        // Ids follow the index, so photo 2 gets id 502; the delete tests rely on this when they
        // check the ids sent.
        photo.id = QString::number(500 + i);
        photo.img_name = QStringLiteral("%1_%2.jpg").arg(number).arg(i);
        // The fake service serves the shared JPEG under this name and returns the URL the grid
        // will download from.
        photo.url = m_fake.addFile(photo.img_name, m_jpeg, QStringLiteral("image/jpeg"));
        // The local copy lives in the order's "all" folder, where the delete test expects it to be
        // removed.
        photo.localpath = order.importPath + QStringLiteral("/all/") + photo.img_name;
        order.photos << photo;
        if (images) {
            // Type "1" marks a photo record, as against the "2" the video test stores.
            images->append(QJsonObject{{QStringLiteral("id"), photo.id},
                                       {QStringLiteral("img_name"), photo.img_name},
                                       {QStringLiteral("url"), photo.url},
                                       {QStringLiteral("localpath"), photo.localpath},
                                       {QStringLiteral("type"), QStringLiteral("1")}});
        }
    }
    return order;
}

OrderInfo TestPhotoDisplay::orderNamed(const QStringList &names)
{
    // The files are registered under the N1_i names, so renaming only changes what the grid sorts
    // and shows; each download still fetches the same JPEG.
    OrderInfo order = orderWithPhotos(QStringLiteral("N1"), names.size(), nullptr);
    for (int i = 0; i < names.size(); ++i)
        order.photos[i].img_name = names.at(i);
    return order;
}

void TestPhotoDisplay::putImages(const QString &orderPhotoId, const QJsonArray &images)
{
    FakeModel &model = m_fake.modelStore();
    // Looks the order up by id in the fake model, then writes back the changed copy at that same
    // index.
    const int index = model.orderIndex(orderPhotoId);
    QJsonObject order = model.list(QStringLiteral("orders")).at(index).toObject();
    order.insert(QStringLiteral("images"), images);
    model.replaceAt(QStringLiteral("orders"), index, order);
}

void TestPhotoDisplay::showsOrderPhotos()
{
    // Each test makes its own grid on the stack, so nothing shown carries over to the next test.
    tfhomeorders_PhotoDisplayWidget grid;
    grid.resize(900, 900);
    grid.show();
    const OrderInfo order = orderWithPhotos(QStringLiteral("G1"), 12, nullptr);
    grid.setOrder(order);
    // 12 photos of order G1; the title is expected in this form right after setOrder.
    QCOMPARE(grid.title(), QStringLiteral("已导入：12"));
    QCOMPARE(grid.itemCount(), 12);
    // Waiting for the last card shows all twelve cards get made in the 900 x 900 view.
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(11), 5000);
    // The cards on screen get their pictures over HTTP.
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0) && grid.isPhotoLoaded(4), 10000);
    // Names sort by value, so G1_0.jpg comes first even though G1_10 and G1_11 exist.
    QCOMPARE(grid.photoNames().first(), QStringLiteral("G1_0.jpg"));

    // A photo saved during an import is added at once.
    PhotoInfo added;
    added.id = QStringLiteral("900");
    added.img_name = QStringLiteral("new.jpg");
    added.url = m_fake.addFile(added.img_name, m_jpeg, QStringLiteral("image/jpeg"));
    // The added photo joins the list without a new setOrder, and the expected title takes its
    // other form.
    grid.addImportedPhoto(added);
    QCOMPARE(grid.itemCount(), 13);
    QCOMPARE(grid.title(), QStringLiteral("已导入照片：13张"));
    QVERIFY(grid.cardAt(12));
}

void TestPhotoDisplay::newOrderDropsStaleThumbnails()
{
    tfhomeorders_PhotoDisplayWidget grid;
    grid.resize(900, 900);
    grid.show();
    // A 300 ms delay keeps the old order's downloads open while the next order is set.
    m_fake.setGetDelay(300);
    grid.setOrder(orderWithPhotos(QStringLiteral("OLD"), 4, nullptr));
    grid.createAllCards();
    // At least one request of the old order has gone out before the switch.
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.requests().size() >= 1, 5000);
    // The new order's downloads answer at once, so any old answer arrives after them.
    m_fake.setGetDelay(0);
    grid.setOrder(orderWithPhotos(QStringLiteral("NEW"), 2, nullptr));
    grid.createAllCards();
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0) && grid.isPhotoLoaded(1), 10000);
    // Only the new order's names and count remain; a late answer for OLD must not add or replace a
    // card.
    QCOMPARE(grid.photoNames(), QStringList({QStringLiteral("NEW_0.jpg"), QStringLiteral("NEW_1.jpg")}));
    QCOMPARE(grid.itemCount(), 2);
}

void TestPhotoDisplay::answerForEarlierOrderOfSameNamesIsDropped()
{
    tfhomeorders_PhotoDisplayWidget grid;
    grid.resize(900, 900);
    grid.show();
    // Records each load request; argument 4 is the generation the grid gives the request.
    QSignalSpy requests(&grid, &tfhomeorders_PhotoDisplayWidget::loadPhotoRequest);
    const OrderInfo first = orderWithPhotos(QStringLiteral("C1"), 2, nullptr);
    grid.setOrder(first);
    grid.createAllCards();
    QTRY_VERIFY_WITH_TIMEOUT(!requests.isEmpty(), 5000);
    // The generation of the first order's requests, kept to send a late answer with it below.
    const int oldGeneration = requests.first().at(4).toInt();

    // Camera names repeat across orders: the next order has the same ones.
    OrderInfo second = orderWithPhotos(QStringLiteral("C2"), 2, nullptr);
    for (int i = 0; i < second.photos.size(); ++i)
        second.photos[i].img_name = first.photos.at(i).img_name;
    requests.clear();
    grid.setOrder(second);
    grid.createAllCards();
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0), 10000);
    QVERIFY(!requests.isEmpty());
    const int generation = requests.first().at(4).toInt();
    // A new order must start a new generation, otherwise an old answer could not be told apart.
    QVERIFY(generation != oldGeneration);
    const QImage shown = shownPicture(grid.cardAt(0));
    QVERIFY(!shown.isNull());

    // An answer of the first order that was already on its way: same index,
    // same name, earlier order.
    QImage red(90, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The 90 x 90 red image, name and index all fit card 0; only the old generation should keep it
    // out.
    grid.onPhotoLoaded(red, first.photos.first().img_name, 0, oldGeneration);
    QCOMPARE(shownPicture(grid.cardAt(0)), shown);
    // The same answer for the shown order is taken.
    grid.onPhotoLoaded(red, first.photos.first().img_name, 0, generation);
    // Sent with the current generation the same image is shown; (45, 45) is the centre of the 90 x
    // 90 picture.
    QCOMPARE(shownPicture(grid.cardAt(0)).pixelColor(45, 45), QColor(Qt::red));
}

void TestPhotoDisplay::destroyedWhileLoadingThenNextGridLoads()
{
    // A grid closed with downloads still open ends its loader's network
    // objects on the loader's own thread; the next grid loads as the first
    // would have.
    m_fake.setGetDelay(2000);
    // Each grid is destroyed at the end of its round while its 2000 ms downloads are still open;
    // cleanup() fails the test if ending them warns of a wrong thread.
    for (int round = 0; round < 2; ++round) {
        m_fake.clearRequests();
        tfhomeorders_PhotoDisplayWidget grid;
        grid.resize(900, 900);
        grid.show();
        grid.setOrder(orderWithPhotos(QStringLiteral("Z%1").arg(round), 6, nullptr));
        grid.createAllCards();
        // Two requests on the way show the loader is busy when the grid goes.
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.requests().size() >= 2, 10000);
    }
    // With the delay off, a third grid must load as if the earlier two had never existed.
    m_fake.setGetDelay(0);
    tfhomeorders_PhotoDisplayWidget grid;
    grid.resize(900, 900);
    grid.show();
    grid.setOrder(orderWithPhotos(QStringLiteral("Z2"), 3, nullptr));
    grid.createAllCards();
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0) && grid.isPhotoLoaded(2), 10000);
}

// The grid goes while its loader reads a picture from a share that hangs:
// it goes at once, twice in a row; the loaders end on their own once the
// share answers, and the grid made again shows the pictures.
void TestPhotoDisplay::closingNeverWaitsOnAHungShare()
{
    SlowShare share;
    // Skipped where the hanging share cannot be set up on this machine.
    if (!share.isValid())
        QSKIP(qPrintable(share.unavailableReason()));
    OrderInfo order = orderWithPhotos(QStringLiteral("H1"), 2, nullptr);
    QVERIFY(QDir().mkpath(share.sourcePath(QStringLiteral("all"))));
    for (PhotoInfo &photo : order.photos) {
        // The JPEG is written through the share's source path and read back through the share, so
        // the loader's reads are the ones the hang blocks.
        QFile file(share.sourcePath(QStringLiteral("all/") + photo.img_name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(m_jpeg), qint64(m_jpeg.size()));
        photo.url = QUrl::fromLocalFile(share.filePath(QStringLiteral("all/") + photo.img_name)).toString();
    }
    // What earlier tests handed over has ended: the count is this test's.
    QTRY_COMPARE_WITH_TIMEOUT(HandOver::adoptedCount(), 0, 20000);

    // From here on reads through the share block for up to kTestHangMs.
    QVERIFY(share.hang(SlowShare::kTestHangMs));
    for (int round = 1; round <= 2; ++round) {
        auto *grid = new tfhomeorders_PhotoDisplayWidget;
        grid->resize(900, 900);
        grid->show();
        grid->setOrder(order);
        grid->createAllCards();
        // Waiting until this round's read is stuck in the share makes the delete below happen
        // mid-read.
        QTRY_VERIFY_WITH_TIMEOUT(share.hungCalls() >= round, 10000);
        QElapsedTimer clock;
        clock.start();
        delete grid;
        // A close that waited on the share would take the whole hang.
        QVERIFY2(clock.elapsed() < SlowShare::kTestLongestStallMs, qPrintable(QString::number(clock.elapsed())));
    }
    // Each deleted grid is expected to have handed one stuck loader over, so two rounds give two.
    QCOMPARE(HandOver::adoptedCount(), 2);
    QVERIFY(share.release());
    // Once the share answers, both handed-over loaders must end by themselves within 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(HandOver::adoptedCount(), 0, 10000);

    tfhomeorders_PhotoDisplayWidget grid;
    grid.resize(900, 900);
    grid.show();
    grid.setOrder(order);
    grid.createAllCards();
    // The pictures still load through the share after the release.
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0) && grid.isPhotoLoaded(1), 10000);
}

void TestPhotoDisplay::hostilePictureFailsAndOthersLoad_data()
{
    QTest::addColumn<QString>("kind");
    // The fixture's header claims a 60000 x 60000 picture.
    QTest::newRow("header claims 60000 x 60000") << "huge";
    QTest::newRow("picture trickles in without end") << "trickle";
}

void TestPhotoDisplay::hostilePictureFailsAndOthersLoad()
{
    QFETCH(QString, kind);
    OrderInfo order = orderWithPhotos(QStringLiteral("H1"), 2, nullptr);
    // Only photo 0 is made hostile; photo 1 keeps the normal JPEG and must still load.
    if (kind == QLatin1String("huge")) {
        order.photos[0].url = m_fake.addFile(QStringLiteral("huge.jpg"), JpegFixture::hugeClaim(),
                                             QStringLiteral("image/jpeg"));
    } else {
        // The short deadline lets the trickled download time out within the 8000 ms wait below.
        BaseReq::setRequestDeadline(1500);
        // Requests for the trickle action get the Trickle fault, so the body arrives slowly
        // without end.
        m_fake.setFault(QStringLiteral("&m=file&a=trickle"), FakeOrderService::Fault::Trickle, QString(), 200);
        order.photos[0].url = m_fake.indexUrl() + QStringLiteral("g=QuorplexDPc&m=file&a=trickle");
    }

    tfhomeorders_PhotoDisplayWidget grid;
    grid.resize(900, 900);
    grid.show();
    grid.setOrder(order);
    // The healthy photo loads first, so the hostile one does not hold up the others.
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(1), 10000);
    auto *label = qobject_cast<QLabel *>(grid.cardAt(0)->property("photoLabel").value<QObject *>());
    QVERIFY(label);
    // The failing card shows the failure text instead of a picture.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("加载失败"), 8000);
    QVERIFY(!grid.isPhotoLoaded(0));
}

void TestPhotoDisplay::selectAllAndCardClick()
{
    tfhomeorders_PhotoDisplayWidget grid;
    // Permission 1 makes the select-all and delete buttons usable.
    grid.setDeletePermission(1);
    grid.resize(900, 900);
    grid.show();
    grid.setOrder(orderWithPhotos(QStringLiteral("S1"), 3, nullptr));
    grid.createAllCards();
    auto *selectAll = grid.findChild<QPushButton *>(QStringLiteral("selectAllButton"));
    auto *remove = grid.findChild<QPushButton *>(QStringLiteral("deleteButton"));
    QVERIFY(selectAll && remove);
    // Delete stays disabled until some photo is selected.
    QVERIFY(!remove->isEnabled());

    // A click on the card away from its small button selects it.
    QWidget *card = grid.cardAt(1);
    QVERIFY(card);
    // Clicking 10 px above the bottom at mid-width stays clear of the card's small button.
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, card->height() - 10));
    QVERIFY(grid.isPhotoSelected(1));
    QVERIFY(remove->isEnabled());

    selectAll->click();
    // Select all selects all three, and its text turns to the cancel form.
    QCOMPARE(grid.selectedPhotoCount(), 3);
    QCOMPARE(selectAll->text(), QStringLiteral("取消全选"));
    // A second click clears every selection and disables delete again.
    selectAll->click();
    QCOMPARE(grid.selectedPhotoCount(), 0);
    QCOMPARE(selectAll->text(), QStringLiteral("全选"));
    QVERIFY(!remove->isEnabled());
}

void TestPhotoDisplay::photosByName_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("in the order they finished")
        << QStringList{"IMG_1001.jpg", "IMG_1003.jpg", "IMG_1002.jpg", "IMG_1004.jpg"}
        << QStringList{"IMG_1001.jpg", "IMG_1002.jpg", "IMG_1003.jpg", "IMG_1004.jpg"};
    QTest::newRow("numbers by their value")
        << QStringList{"IMG_10.jpg", "IMG_2.jpg", "IMG_1.jpg", "IMG_100.jpg"}
        << QStringList{"IMG_1.jpg", "IMG_2.jpg", "IMG_10.jpg", "IMG_100.jpg"};
    QTest::newRow("case and leading zeros")
        << QStringList{"img_3.jpg", "IMG_02.jpg", "Img_1.jpg", "DSC_9.jpg"}
        << QStringList{"DSC_9.jpg", "Img_1.jpg", "IMG_02.jpg", "img_3.jpg"};
    QTest::newRow("names that tie apart from case")
        << QStringList{"b.jpg", "A.jpg", "a.jpg", "B.jpg"} << QStringList{"A.jpg", "a.jpg", "B.jpg", "b.jpg"};
    // A write's temporary file the service was once told of is no photo.
    QTest::newRow("temporary files left out")
        << QStringList{"b.jpg", ".vqtmp-k1lled00-a.jpg", "a.jpg"} << QStringList{"a.jpg", "b.jpg"};
}

// The grid shows an order's photos by name, numbers by their value,
// whatever order the service keeps them in.
void TestPhotoDisplay::photosByName()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, shown);
    tfhomeorders_PhotoDisplayWidget grid;
    grid.resize(900, 900);
    grid.show();
    grid.setOrder(orderNamed(saved));
    // The names come straight from setOrder, with no cards needed.
    QCOMPARE(grid.photoNames(), shown);
}

// Photos saved during an import, in the order they finish, go in where
// their names put them: the cards already shown stay, with their pictures
// and their selection, and their buttons act on their own photos.
void TestPhotoDisplay::resultsGoInByName()
{
    tfhomeorders_PhotoDisplayWidget grid;
    grid.setDeletePermission(1);
    grid.resize(900, 900);
    grid.show();
    // Order of saving; sorted they should read 1001, 1002, 1003, 1004.
    const QStringList names{"IMG_1001.jpg", "IMG_1004.jpg", "IMG_1003.jpg", "IMG_1002.jpg"};
    const OrderInfo all = orderNamed(names);
    OrderInfo stored = all;
    // The grid starts with the first two saved, 1001 and 1004, as cards 0 and 1.
    stored.photos = all.photos.mid(0, 2);
    grid.setOrder(stored);
    grid.createAllCards();
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0) && grid.isPhotoLoaded(1), 10000);
    QWidget *first = grid.cardAt(0);
    QWidget *last = grid.cardAt(1);
    // 1004 is selected before the later photos push it to the end.
    grid.setPhotoSelected(1, true);

    for (int saved = 3; saved <= 4; ++saved) {
        stored.photos = all.photos.mid(0, saved);
        // followOrder brings each longer list in turn: three photos, then all four.
        grid.followOrder(stored);
    }
    QCOMPARE(grid.photoNames(), (QStringList{"IMG_1001.jpg", "IMG_1002.jpg", "IMG_1003.jpg", "IMG_1004.jpg"}));
    QCOMPARE(grid.cardAt(0), first);
    // The same card widget for 1004 moves from index 1 to index 3 instead of being remade.
    QCOMPARE(grid.cardAt(3), last);
    // The selection follows the photo by name, not the index it had.
    QCOMPARE(grid.selectedNames(), QStringList{"IMG_1004.jpg"});
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(1) && grid.isPhotoLoaded(2) && grid.isPhotoLoaded(3), 10000);
    // The moved card's button still stands for its photo.
    auto *button = qobject_cast<QPushButton *>(last->property("selectButton").value<QObject *>());
    QVERIFY(button);
    // The moved card's button now clears 1004, proving it acts on index 3.
    button->click();
    QVERIFY(grid.selectedNames().isEmpty());
    // Card 2 now holds 1003, which a click away from its button selects.
    QTest::mouseClick(grid.cardAt(2), Qt::LeftButton, Qt::NoModifier,
                      QPoint(grid.cardAt(2)->width() / 2, grid.cardAt(2)->height() - 10));
    QCOMPARE(grid.selectedNames(), QStringList{"IMG_1003.jpg"});
}

void TestPhotoDisplay::deletePermission_data()
{
    QTest::addColumn<int>("permission");
    QTest::addColumn<QString>("issample");
    QTest::addColumn<bool>("visible");
    // Buttons are expected visible only with permission 1 on an order that is not a sample.
    QTest::newRow("allowed") << 1 << QStringLiteral("0") << true;
    QTest::newRow("no permission") << 0 << QStringLiteral("0") << false;
    QTest::newRow("sample order") << 1 << QStringLiteral("1") << false;
}

void TestPhotoDisplay::deletePermission()
{
    QFETCH(int, permission);
    QFETCH(QString, issample);
    QFETCH(bool, visible);
    tfhomeorders_PhotoDisplayWidget grid;
    grid.show();
    grid.setDeletePermission(permission);
    OrderInfo order = orderWithPhotos(QStringLiteral("P1"), 1, nullptr);
    order.issample = issample;
    grid.setOrder(order);
    // Both buttons share one rule, so both are checked against the same expected value.
    QCOMPARE(grid.findChild<QPushButton *>(QStringLiteral("deleteButton"))->isVisible(), visible);
    QCOMPARE(grid.findChild<QPushButton *>(QStringLiteral("selectAllButton"))->isVisible(), visible);
}

void TestPhotoDisplay::deleteAsksAndStaysInsideOrderFolder()
{
    QJsonArray images;
    // The same three photos go to the service model and the local order.
    OrderInfo order = orderWithPhotos(QStringLiteral("D1"), 3, &images);
    // The service names a file outside the order's folder for the third
    // photo: it must stay where it is.
    const QString outside = m_dir.path() + QStringLiteral("/elsewhere/all/D1_2.jpg");
    // Photo 2's path now leaves the order's folder, while the service model keeps the inside path
    // from orderWithPhotos.
    order.photos[2].localpath = outside;
    putImages(QStringLiteral("301"), images);
    const QString folder = order.importPath;
    QStringList copies;
    // Photo 0 is copied into "all" and the three size folders; every copy must go.
    for (const QString &sub : {QStringLiteral("all"), QStringLiteral("90"), QStringLiteral("190"), QStringLiteral("1920")})
        copies << folder + QLatin1Char('/') + sub + QStringLiteral("/D1_0.jpg");
    for (const QString &path : copies)
        QVERIFY(touch(path));
    // Photo 1 is not selected, so its file must stay.
    const QString kept = folder + QStringLiteral("/all/D1_1.jpg");
    QVERIFY(touch(kept));
    QVERIFY(touch(outside));
    // The same name inside the order folder is not what the service named.
    QVERIFY(touch(folder + QStringLiteral("/all/D1_2.jpg")));

    tfhomeorders_PhotoDisplayWidget grid;
    // Shop, person and super ids go with the request; personid is checked below.
    grid.shopId = QStringLiteral("11");
    grid.eid = QStringLiteral("7001");
    grid.superId = QStringLiteral("9001");
    grid.setDeletePermission(1);
    grid.resize(900, 900);
    grid.show();
    grid.setOrder(order);
    grid.createAllCards();
    grid.setPhotoSelected(0, true);
    grid.setPhotoSelected(2, true);
    // The reload signal marks that the delete finished on the service.
    QSignalSpy reload(&grid, &tfhomeorders_PhotoDisplayWidget::reloadOrderThumbnail);

    // "No" deletes nothing.
    s_answer = QMessageBox::No;
    grid.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    QCOMPARE(s_boxes.size(), 1);
    QCOMPARE(s_boxes.first().title, QStringLiteral("温馨提示"));
    // The prompt must name the count of selected photos, here 2.
    QVERIFY2(s_boxes.first().text.contains(QStringLiteral("2 个照片")), qPrintable(s_boxes.first().text));
    // A "No" answer leaves no delete request on the service.
    QVERIFY(m_fake.requestsFor(QStringLiteral("&m=order&a=delimages")).isEmpty());

    s_answer = QMessageBox::Yes;
    grid.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    QVERIFY(reload.wait(5000));
    QCOMPARE(reload.first().first().toString(), QStringLiteral("301"));
    const auto requests = m_fake.requestsFor(QStringLiteral("&m=order&a=delimages"));
    QCOMPARE(requests.size(), 1);
    // The ids are expected from the highest index down: photos 2 and 0 give "502,500".
    QCOMPARE(requests.first().field(QStringLiteral("ids")), QStringLiteral("502,500"));
    QCOMPARE(requests.first().field(QStringLiteral("order_photo_id")), QStringLiteral("301"));
    QCOMPARE(requests.first().field(QStringLiteral("personid")), QStringLiteral("7001"));

    for (const QString &path : copies)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    QVERIFY(QFile::exists(kept));
    QVERIFY(QFile::exists(outside));
    // The same name inside the order folder stays too, since the path named for photo 2 lies
    // elsewhere.
    QVERIFY(QFile::exists(folder + QStringLiteral("/all/D1_2.jpg")));
    // Three boxes: the refused prompt, the accepted prompt, then the result.
    QTRY_COMPARE_WITH_TIMEOUT(s_boxes.size(), 3, 5000);
    // The result names the one local file left, in native separators.
    QCOMPARE(s_boxes.last().text, QStringLiteral("删除成功，1 个本地文件未能删除：\n") + QDir::toNativeSeparators(outside));
    const QJsonArray left = m_fake.modelStore().order(QStringLiteral("301")).value(QStringLiteral("images")).toArray();
    QCOMPARE(left.size(), 1);
    // Of the three service records only photo 1 (id 501) remains.
    QCOMPARE(left.first().toObject().value(QStringLiteral("id")).toString(), QStringLiteral("501"));
}

void TestPhotoDisplay::deleteVideosUsesVideoAction()
{
    // The video type is set before setOrder, so the grid shows the order's trial videos.
    g_uploadType = int(UploadType::TrialVideo);
    OrderInfo order;
    order.order_photo_id = QStringLiteral("301");
    order.importPath = m_dir.path() + QStringLiteral("/import/V1");
    PhotoInfo video;
    video.id = QStringLiteral("610");
    video.img_name = QStringLiteral("a.mp4");
    // A video's local file lives in its own subfolder of the import folder.
    video.localpath = order.importPath + QStringLiteral("/试拍视频/a.mp4");
    order.trialVideos << video;
    putImages(QStringLiteral("301"), QJsonArray{QJsonObject{{QStringLiteral("id"), video.id},
                                                            {QStringLiteral("img_name"), video.img_name},
                                                            {QStringLiteral("type"), QStringLiteral("2")}}});
    // The file must exist so its removal after the delete can be checked.
    QVERIFY(touch(video.localpath));

    tfhomeorders_PhotoDisplayWidget grid;
    grid.setDeletePermission(1);
    grid.resize(600, 600);
    grid.show();
    grid.setOrder(order);
    grid.createAllCards();
    // Videos show the video picture without asking the network.
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0), 5000);
    // The type selected later does not change what the shown list deletes.
    g_uploadType = int(UploadType::Photos);
    grid.setPhotoSelected(0, true);
    QSignalSpy reload(&grid, &tfhomeorders_PhotoDisplayWidget::reloadOrderThumbnail);
    grid.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    QVERIFY(reload.wait(5000));
    // Videos are deleted through the video action only, with no photo delete request.
    QCOMPARE(m_fake.requestsFor(QStringLiteral("&m=order&a=delmv")).size(), 1);
    QVERIFY(m_fake.requestsFor(QStringLiteral("&m=order&a=delimages")).isEmpty());
    QVERIFY(!QFile::exists(video.localpath));
    // value() gives an empty box while none has come yet, so polling is fine on an empty list.
    QTRY_COMPARE_WITH_TIMEOUT(s_boxes.value(s_boxes.size() - 1).text, QStringLiteral("删除成功"), 5000);
}

void TestPhotoDisplay::refusedDeleteTouchesNothing()
{
    QJsonArray images;
    const OrderInfo order = orderWithPhotos(QStringLiteral("R1"), 1, &images);
    putImages(QStringLiteral("301"), images);
    QVERIFY(touch(order.photos.first().localpath));
    // The service answers the delete with code zero and this message.
    m_fake.setFault(QStringLiteral("&m=order&a=delimages"), FakeOrderService::Fault::CodeZeroMessage,
                    QStringLiteral("订单已锁定"));

    tfhomeorders_PhotoDisplayWidget grid;
    grid.setDeletePermission(1);
    grid.show();
    grid.setOrder(order);
    grid.createAllCards();
    grid.setPhotoSelected(0, true);
    grid.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    // Two boxes: the confirmation, then the service's refusal.
    QTRY_COMPARE_WITH_TIMEOUT(s_boxes.size(), 2, 5000);
    QCOMPARE(s_boxes.last().text, QStringLiteral("订单已锁定"));
    // A refused delete must leave the local file in place.
    QVERIFY(QFile::exists(order.photos.first().localpath));
}

void TestPhotoDisplay::growShownOrder(tfhomeorders_PhotoDisplayWidget &grid, const OrderInfo &all, int height)
{
    grid.resize(900, height);
    grid.show();
    // Waits until the window is on screen, so the view has its real size before cards are made.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    OrderInfo stored = all;
    stored.photos.clear();
    grid.setOrder(stored);
    // A short wait lets the empty order settle before every photo comes at once.
    QTest::qWait(150);
    grid.followOrder(all);
}

void TestPhotoDisplay::checkCards(const tfhomeorders_PhotoDisplayWidget &grid, const QString &prefix)
{
    // Cards are looked up as direct children of the page, not through the grid's own accessors.
    auto *page = grid.findChild<QWidget *>(QStringLiteral("photoContainer"));
    QVERIFY(page);
    QSet<int> seen;
    const QStringList names = grid.photoNames();
    for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("photoCard"), Qt::FindDirectChildrenOnly)) {
        // Hidden cards are skipped; only shown ones must match the grid's count.
        if (card->isHidden())
            continue;
        const int index = card->property("photoIndex").toInt();
        // A repeated index means two shown cards for one photo; the index becomes the failure
        // text.
        QVERIFY2(!seen.contains(index), qPrintable(QString::number(index)));
        seen.insert(index);
        QCOMPARE(grid.cardAt(index), card);
        auto *name = qobject_cast<QLabel *>(card->property("nameLabel").value<QObject *>());
        QVERIFY(name);
        // Each card's name label must match the sorted name at its index.
        QCOMPARE(name->text(), names.at(index));
        QVERIFY2(name->text().startsWith(prefix), qPrintable(name->text()));
    }
    // Every card the grid counts is shown, once.
    QCOMPARE(seen.size(), grid.cardCount());
}

// A run's photos come to the grid all at once (the reload at its end): their
// cards are made a slice a turn, never all in the turn that brought them,
// and only as far as the view needs them.
void TestPhotoDisplay::manyPhotosFilledAcrossTurns()
{
    tfhomeorders_PhotoDisplayWidget grid;
    const OrderInfo all = orderWithPhotos(QStringLiteral("M1"), 600, nullptr);
    // A 1400 px tall view on an order that starts empty and then gets 600 photos at once.
    growShownOrder(grid, all, 1400);
    QCOMPARE(grid.itemCount(), 600);
    QCOMPARE(grid.title(), QStringLiteral("已导入照片：600张"));
    const int first = grid.cardCount();
    // Some cards exist straight after followOrder, before any event turn.
    QVERIFY2(first > 0, "the first cards come at once");
    QVERIFY(grid.isFilling());
    QTRY_VERIFY_WITH_TIMEOUT(!grid.isFilling(), 10000);
    const int made = grid.cardCount();
    // More cards come in later turns, so the fill does not end in one.
    QVERIFY2(first < made, qPrintable(QStringLiteral("%1 of %2 in one turn").arg(first).arg(made)));
    // The rows on screen and a screen below; the rest waits for a scroll.
    QVERIFY2(made < 600, qPrintable(QString::number(made)));
    // Cards made so far run from index 0 without a gap, ending at made - 1.
    QVERIFY(grid.cardAt(0) && grid.cardAt(made - 1) && !grid.cardAt(made));
    checkCards(grid, QStringLiteral("M1_"));
    QTRY_VERIFY_WITH_TIMEOUT(grid.isPhotoLoaded(0), 10000);

    // Scrolled to the end, the cards there are made.
    auto *scroll = grid.findChild<QScrollArea *>(QStringLiteral("photoScrollArea"));
    // Scrolling to the bottom asks for the last rows' cards.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(599), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!grid.isFilling(), 10000);
    checkCards(grid, QStringLiteral("M1_"));
}

void TestPhotoDisplay::refillDuringFill_data()
{
    QTest::addColumn<bool>("otherOrder");
    QTest::newRow("another order shown") << true;
    QTest::newRow("the same order refreshed") << false;
}

// What outlives one fill: another order shown while cards are still being
// made leaves exactly its own cards; the same order refreshed meanwhile
// leaves each photo one card.
void TestPhotoDisplay::refillDuringFill()
{
    QFETCH(bool, otherOrder);
    tfhomeorders_PhotoDisplayWidget grid;
    const OrderInfo all = orderWithPhotos(QStringLiteral("R1"), 400, nullptr);
    // 400 photos, so the fill is still running when the next order arrives.
    growShownOrder(grid, all, 1400);
    QVERIFY(grid.isFilling());
    // One event turn does not finish a 400-photo fill.
    QCoreApplication::processEvents();
    QVERIFY(grid.isFilling());

    QString prefix = QStringLiteral("R1_");
    if (otherOrder) {
        OrderInfo next = orderWithPhotos(QStringLiteral("R2"), 300, nullptr);
        // A different id and row, so it counts as another order.
        next.order_photo_id = QStringLiteral("302");
        next.row = 1;
        grid.setOrder(next);
        prefix = QStringLiteral("R2_");
        QCOMPARE(grid.itemCount(), 300);
    } else {
        // A refresh: the stored lists again, and once more with one photo
        // more, while the first fill still runs.
        grid.followOrder(all);
        OrderInfo grown = all;
        PhotoInfo extra = all.photos.first();
        extra.id = QStringLiteral("999");
        // R1_0a.jpg is expected right after R1_0.jpg, at index 1.
        extra.img_name = QStringLiteral("R1_0a.jpg");
        grown.photos.append(extra);
        grid.followOrder(grown);
        // 400 photos plus the extra one; the repeated list adds none.
        QCOMPARE(grid.itemCount(), 401);
        QCOMPARE(grid.photoNames().at(1), QStringLiteral("R1_0a.jpg"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!grid.isFilling() && grid.cardAt(0), 10000);
    // After a further 300 ms no fill may start again.
    QTest::qWait(300);
    QVERIFY(!grid.isFilling());
    QVERIFY(grid.cardCount() > 0);
    // Shown cards must all belong to the order on screen, one card per photo.
    checkCards(grid, prefix);
}

// A photo selected before its card exists (select all over a list still
// being filled) shows selected once its card is made, and is deleted with
// the others.
void TestPhotoDisplay::selectionBeforeItsCard()
{
    tfhomeorders_PhotoDisplayWidget grid;
    grid.setDeletePermission(1);
    const OrderInfo all = orderWithPhotos(QStringLiteral("P1"), 300, nullptr);
    // In a 700 px view photo 299 is far below, so its card is not made yet.
    growShownOrder(grid, all, 700);
    QVERIFY(!grid.cardAt(299));
    grid.setPhotoSelected(299, true);
    // Select all counts photos without cards, so all 300 are selected.
    grid.findChild<QPushButton *>(QStringLiteral("selectAllButton"))->click();
    QCOMPARE(grid.selectedPhotoCount(), 300);
    grid.findChild<QPushButton *>(QStringLiteral("selectAllButton"))->click();
    QCOMPARE(grid.selectedPhotoCount(), 0);
    grid.setPhotoSelected(299, true);
    grid.setPhotoSelected(1, true);
    // Selected names come in list order, 1 before 299, whatever order they were picked in.
    QCOMPARE(grid.selectedNames(), (QStringList{QStringLiteral("P1_1.jpg"), QStringLiteral("P1_299.jpg")}));

    auto *scroll = grid.findChild<QScrollArea *>(QStringLiteral("photoScrollArea"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Scrolling to the end makes card 299, which must show the earlier selection.
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(299), 10000);
    auto *button = qobject_cast<QPushButton *>(grid.cardAt(299)->property("selectButton").value<QObject *>());
    QVERIFY(button && button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("✓"));
    // Its button stands for its photo: a click clears it.
    button->click();
    QCOMPARE(grid.selectedNames(), QStringList{QStringLiteral("P1_1.jpg")});
    button->click();

    s_answer = QMessageBox::Yes;
    grid.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(QStringLiteral("&m=order&a=delimages")).size(), 1, 5000);
    const QString ids = m_fake.requestsFor(QStringLiteral("&m=order&a=delimages")).first().field(QStringLiteral("ids"));
    // Photo ids are 500 + index: index 299 gives 799 and index 1 gives 501, highest first.
    QCOMPARE(ids, QStringLiteral("799,501"));
}

// Gives the test a QApplication, which the widgets need.
QTEST_MAIN(TestPhotoDisplay)
#include "tst_photodisplay.moc"
