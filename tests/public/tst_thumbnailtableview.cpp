/*
 * Tests ThumbnailTableView, the photo grid, against a FakeOrderService that serves solid-coloured
 * PNGs over HTTP, so the picture a card shows can be identified by colour alone. The grid's
 * behaviour is observed from outside. Cards appear in timer batches after setPhotos returns,
 * requests surface through loadPhotoRequest carrying an index and a generation, and the tests
 * inspect each card through its dynamic properties. initTestCase starts the server once and
 * installs a message handler for the whole run. init and cleanup reset the fake's delays, request
 * log and faults and the BaseReq time limits, and cleanup fails any test that produced warnings
 * about threads.
 */
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/handover.h"
#include "base/k.h"
#include "public/thumbnailloadworker.h"
#include "public/thumbnailphoto.h"
#include "public/thumbnailtableview.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/public/widgetrender.h"
#include "tests/support/colourfixture.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/slowshare.h"

namespace {

// Encodes a solid w × h image (160 × 120 by default) as PNG in memory, for the fake to serve.
QByteArray pngBytes(const QColor &colour, int w = 160, int h = 120)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QLabel *photoLabelOf(QWidget *card)
{
    // Cards expose their child widgets as QObject* dynamic properties. A null card gives null, so
    // callers may pass cardAt() for a card that is not built yet.
    return card ? qobject_cast<QLabel *>(card->property("photoLabel").value<QObject *>()) : nullptr;
}

QPushButton *buttonOf(QWidget *card)
{
    return card ? qobject_cast<QPushButton *>(card->property("selectButton").value<QObject *>()) : nullptr;
}

// The colour in the middle of the picture a card shows, or an invalid colour.
QColor shownColour(QWidget *card)
{
    // Returns an invalid colour both before any picture arrives and after a failure, so a
    // comparison with red, green or blue is simply false in either case. The centre pixel is
    // enough because every served picture is one colour.
    QLabel *label = photoLabelOf(card);
    if (!label)
        return QColor();
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull())
        return QColor();
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Warnings about objects used from the wrong thread, caught for the whole run.
QStringList g_threadWarnings;
// The previous handler is chained so messages still reach their usual output, and cleanupTestCase
// restores it.
QtMessageHandler g_previousHandler = nullptr;

// Keeps warnings that mention a thread or Qt's "Cannot create children" message, which appears
// when a QObject is given a parent living in another thread.
void recordThreadWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message.contains(QLatin1String("thread")) || message.contains(QLatin1String("Cannot create children"))))
        g_threadWarnings.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestThumbnailTableView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void buildsCardsInBatchesAndLoadsVisibleOnes();
    void fiveThousandRecordsSelection();
    void secondListMidLoadNeverShowsOldPicture();
    void answerOfOlderGenerationIsDropped();
    void replacingBuiltCardsShowsOnlyTheNewList();
    void iconPathLoadsWithoutNetwork_data();
    void iconPathLoadsWithoutNetwork();
    void hungServerEndsInFailure();
    void undecodableBodyFails();
    void servedPortraitIsUprightInSrgb_data();
    void servedPortraitIsUprightInSrgb();
    void hostilePictureFailsAndOthersLoad_data();
    void hostilePictureFailsAndOthersLoad();
    void selectAllFromSelectionChangedHandlerReturns();
    void setPhotosRunsNoPendingEvents();
    void cardClickLandsOnButtonAtSmallScale();
    void notSelectableCardStaysOut();
    void temporaryFilesAreNeverShown();
    void preselectedRecordsCountAndShow();
    void recyclingKeepsAtMostFiftyCards();
    void photoAtOutOfRangeGivesDefault();
    void emptyListMakesNothing();
    void destroyWithRequestsInFlight();
    void closingNeverWaitsOnAHungShare_data();
    void closingNeverWaitsOnAHungShare();
    void renderStates();

private:
    // Builds count records that all point at one URL, so the colour that URL serves tells which
    // list a card belongs to.
    QList<ThumbnailPhoto> networkPhotos(int count, const QString &prefix, const QString &url);

    // Created and started once in initTestCase, with the test object as its parent; the four URLs
    // are filled in at the same time.
    FakeOrderService *fake = nullptr;
    QString redUrl;
    QString greenUrl;
    QString blueUrl;
    QString junkUrl;
};

void TestThumbnailTableView::initTestCase()
{
    // The grid writes one debug line per record; thousands of them only slow
    // the run down.
    QLoggingCategory::setFilterRules(QStringLiteral("velquora.public.debug=false"));
    // Installed before any grid exists, so warnings from every test are caught.
    g_previousHandler = qInstallMessageHandler(recordThreadWarnings);

    fake = new FakeOrderService(this);
    QVERIFY(fake->start(FakeOrderService::Mode::Http));
    redUrl = fake->addFile(QStringLiteral("red.png"), pngBytes(Qt::red), QStringLiteral("image/png"));
    greenUrl = fake->addFile(QStringLiteral("green.png"), pngBytes(Qt::green), QStringLiteral("image/png"));
    blueUrl = fake->addFile(QStringLiteral("blue.png"), pngBytes(Qt::blue), QStringLiteral("image/png"));
    // Bytes that are not a picture at all, served with an image MIME type, for the
    // decoding-failure cases.
    junkUrl = fake->addFile(QStringLiteral("junk.jpg"), QByteArray("this is not a picture"), QStringLiteral("image/jpeg"));
}

void TestThumbnailTableView::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void TestThumbnailTableView::init()
{
    g_uiScale = 1.0f;
    // Tests that slow the server down rely on these resets so their delays do not carry into the
    // next test.
    fake->setGetDelay(0);
    fake->clearRequests();
    g_threadWarnings.clear();
}

void TestThumbnailTableView::cleanup()
{
    // Puts back the limits that hungServerEndsInFailure and hostilePictureFailsAndOthersLoad
    // lower, to 60000 ms for transfers and 120000 ms per request.
    BaseReq::setTransferTimeout(60000);
    BaseReq::setRequestDeadline(120000);
    fake->clearFaults();
    // Any test that caused a thread warning fails here, with every caught message joined into the
    // failure text.
    QVERIFY2(g_threadWarnings.isEmpty(), qPrintable(g_threadWarnings.join(QLatin1Char('\n'))));
}

QList<ThumbnailPhoto> TestThumbnailTableView::networkPhotos(int count, const QString &prefix, const QString &url)
{
    QList<ThumbnailPhoto> list;
    for (int i = 0; i < count; ++i) {
        ThumbnailPhoto photo;
        photo.id = QString::number(i + 1);
        // Names are the prefix plus i + 1 zero-padded to four digits; for example, prefix IMG_ and
        // i = 0 give IMG_0001.jpg. Different lists can therefore share names exactly.
        photo.name = QStringLiteral("%1%2.jpg").arg(prefix).arg(i + 1, 4, 10, QLatin1Char('0'));
        photo.imageUrl = url;
        list.append(photo);
    }
    return list;
}

void TestThumbnailTableView::buildsCardsInBatchesAndLoadsVisibleOnes()
{
    ThumbnailTableView grid;
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // The spy is attached before setPhotos so that every request of this list is recorded.
    QSignalSpy requests(&grid, &ThumbnailTableView::loadPhotoRequest);
    grid.setPhotos(networkPhotos(20, QStringLiteral("IMG_"), redUrl));
    QCOMPARE(grid.photoCount(), 20);
    // Nothing is built inside the call: cards come with the batch timer.
    QVERIFY(!grid.cardAt(0));
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(19), 20000);

    for (int i = 0; i < 20; ++i) {
        QWidget *card = grid.cardAt(i);
        QVERIFY(card);
        // Each card's photoIndex and name label must match its slot, for example IMG_0020.jpg at
        // index 19.
        QCOMPARE(card->property("photoIndex").toInt(), i);
        QCOMPARE(qobject_cast<QLabel *>(card->property("nameLabel").value<QObject *>())->text(),
                 QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
    }
    // Rows follow the column count the width allows.
    const int columns = grid.columnCount();
    QVERIFY(columns > 1);
    // A card in the second row (index = columns) sits one card height plus scale(5) below card 0,
    // while card 1 shares card 0's row.
    QCOMPARE(grid.cardAt(columns)->y(), grid.cardAt(0)->y() + grid.cardAt(0)->height() + K::instance()->scale(5));
    QCOMPARE(grid.cardAt(1)->y(), grid.cardAt(0)->y());

    // The cards on screen get their picture, each asked for once.
    QTRY_VERIFY_WITH_TIMEOUT(shownColour(grid.cardAt(0)) == QColor(Qt::red), 20000);
    // The extra 400 ms gives any late or repeated requests time to show up before they are
    // counted.
    QTest::qWait(400);
    QSet<int> asked;
    for (const QList<QVariant> &args : qAsConst(requests)) {
        // Argument 3 of loadPhotoRequest is the record index; a second request for the same index
        // fails the test.
        const int index = args.at(3).toInt();
        QVERIFY2(!asked.contains(index), qPrintable(QStringLiteral("asked twice for %1").arg(index)));
        asked.insert(index);
    }
    const int viewportHeight = grid.findChild<QScrollArea *>()->viewport()->height();
    for (int i = 0; i < 20; ++i) {
        // A card counts as on screen when its top lies above the viewport's height. Exactly those
        // cards, and no others, must have asked for a picture.
        const bool onScreen = grid.cardAt(i)->y() < viewportHeight;
        QCOMPARE(asked.contains(i), onScreen);
    }
    const QList<FakeOrderService::Request> gets = fake->requests();
    QVERIFY(!gets.isEmpty());
    // The server saw the User-Agent that the request code sends.
    QCOMPARE(gets.first().header("User-Agent"), QByteArray("Mozilla/5.0"));
}

void TestThumbnailTableView::fiveThousandRecordsSelection()
{
    ThumbnailTableView grid;
    grid.resize(900, 600);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QSignalSpy changed(&grid, &ThumbnailTableView::selectionChanged);
    QSignalSpy counts(&grid, &ThumbnailTableView::selectedCountChanged);
    QList<ThumbnailPhoto> list = networkPhotos(5000, QStringLiteral("DSC_"), greenUrl);
    // The last record cannot be selected, so select-all must stop at 4999 of 5000.
    list[4999].selectable = false;
    grid.setPhotos(list);
    QCOMPARE(grid.photoCount(), 5000);

    // The first batches arrive and their pictures come from the image server.
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(7), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(shownColour(grid.cardAt(0)) == QColor(Qt::green), 20000);
    // Only visible cards fetch pictures, which keeps requests for 5000 records under 100.
    QVERIFY(fake->requests().size() < 100);

    // Select-all reaches records whose cards are not made yet, and reports
    // only the count.
    grid.selectAll();
    // selectAll emits no per-record selectionChanged at all; it only reports the new count, 4999.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(counts.last().at(0).toInt(), 4999);
    QCOMPARE(grid.selectedIndexes().size(), 4999);
    QVERIFY(!grid.selectedIndexes().contains(4999));
    QCOMPARE(buttonOf(grid.cardAt(0))->text(), QStringLiteral("✓"));

    // A click on a card takes it out of the selection.
    QWidget *card = grid.cardAt(3);
    // The click lands at the card's bottom centre, 8 px above its edge. Card 3 was selected, so
    // the click takes it out: one selectionChanged (3, false) and a count of 4998.
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, card->height() - 8));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 3);
    QCOMPARE(changed.last().at(1).toBool(), false);
    QCOMPARE(counts.last().at(0).toInt(), 4998);
    QVERIFY(!buttonOf(card)->isChecked());

    grid.deselectAll();
    QCOMPARE(counts.last().at(0).toInt(), 0);
    QVERIFY(grid.selectedIndexes().isEmpty());

    // A click on the check button itself.
    QPushButton *button = buttonOf(grid.cardAt(5));
    // Clicking the check button itself selects just that record, since deselectAll emptied the
    // selection first.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(grid.selectedIndexes(), QList<int>{5});
    QCOMPARE(counts.last().at(0).toInt(), 1);

    // Cards made after select-all by later batches show their state.
    grid.selectAll();
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(60), 20000);
    // Card 60 must show the state select-all gave it, however late its batch builds it.
    QVERIFY(buttonOf(grid.cardAt(60))->isChecked());
    // photoAt uses 0-based indexes while the names count from 1, so index 4321 is DSC_4322.jpg.
    QCOMPARE(grid.photoAt(4321).name, QStringLiteral("DSC_4322.jpg"));
}

void TestThumbnailTableView::secondListMidLoadNeverShowsOldPicture()
{
    ThumbnailTableView grid;
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // The same camera names in two orders; the first order's server is slow.
    fake->setGetDelay(400);
    grid.setPhotos(networkPhotos(40, QStringLiteral("IMG_"), redUrl));
    // Waiting for the first request makes sure the old list really has requests in flight.
    QTRY_VERIFY_WITH_TIMEOUT(!fake->requests().isEmpty(), 20000);

    fake->setGetDelay(0);
    grid.setPhotos(networkPhotos(40, QStringLiteral("IMG_"), blueUrl));

    // Watched until the slow answers of the first list have long arrived
    // and the second list's pictures show, however loaded the machine is.
    QElapsedTimer watch;
    watch.start();
    bool sawBlue = false;
    // The loop runs for at least 1500 ms, well past the old answers' 400 ms delay, and keeps going
    // until blue appears, up to 20 s. Every 10 ms it checks that no card shows red.
    while ((watch.elapsed() < 1500 || !sawBlue) && watch.elapsed() < 20000) {
        for (int i = 0; i < 40; ++i) {
            const QColor c = shownColour(grid.cardAt(i));
            QVERIFY2(c != QColor(Qt::red), qPrintable(QStringLiteral("card %1 shows the old list's picture").arg(i)));
            sawBlue = sawBlue || c == QColor(Qt::blue);
        }
        QTest::qWait(10);
    }
    QVERIFY(sawBlue);
}

// Every card a user can see shows the list's own name for its slot and no
// picture of the list it replaced.
static QString wrongCard(ThumbnailTableView &grid, const QList<ThumbnailPhoto> &list, const QColor &replaced)
{
    // Every widget named thumbnailCard is checked, including pooled ones, but cards with no
    // visible region are skipped.
    for (QWidget *card : grid.findChildren<QWidget *>(QStringLiteral("thumbnailCard"))) {
        if (card->visibleRegion().isEmpty())
            continue;
        const int index = card->property("photoIndex").toInt();
        auto *name = qobject_cast<QLabel *>(card->property("nameLabel").value<QObject *>());
        // A visible card passes only when its index is in range, the grid maps that index back to
        // this very card, and its label shows that record's name. The names repeat across lists,
        // so only the colour check below can tell an old picture from a new one.
        if (index < 0 || index >= list.size() || grid.cardAt(index) != card || !name || name->text() != list.at(index).name)
            return QStringLiteral("a card on screen is not slot %1's: %2").arg(index).arg(name ? name->text() : QString());
        if (shownColour(card) == replaced)
            return QStringLiteral("card %1 shows the replaced list's picture").arg(index);
    }
    return QString();
}

void TestThumbnailTableView::replacingBuiltCardsShowsOnlyTheNewList()
{
    ThumbnailTableView grid;
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Far more built cards than the pool keeps, so that a replacement reuses
    // some and takes the others down; the same camera names in every list.
    const int count = 300;
    const QList<ThumbnailPhoto> red = networkPhotos(count, QStringLiteral("IMG_"), redUrl);
    const QList<ThumbnailPhoto> blue = networkPhotos(count, QStringLiteral("IMG_"), blueUrl);
    grid.setPhotos(red);
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(count - 1), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(shownColour(grid.cardAt(0)) == QColor(Qt::red), 20000);

    // Twice, back and forth: the second replacement starts from a grid that
    // already went through one.
    const QList<QPair<QList<ThumbnailPhoto>, QColor>> rounds{{blue, Qt::red}, {red, Qt::blue}};
    for (const auto &round : rounds) {
        const QList<ThumbnailPhoto> &list = round.first;
        const QColor replaced = round.second;
        const QColor wanted = replaced == QColor(Qt::red) ? QColor(Qt::blue) : QColor(Qt::red);
        // QPointers to every old card let the test count how many survive once deletion is over.
        QList<QPointer<QWidget>> old;
        for (int i = 0; i < count; ++i)
            old << grid.cardAt(i);
        // A press on an old card waits in the queue as the list changes.
        QWidget *pressed = grid.cardAt(2);
        const QPoint at(pressed->width() / 2, pressed->height() - 6);
        // A posted press is delivered only when events next run, that is after setPhotos, at a
        // card that now belongs to another slot or is retired.
        QCoreApplication::postEvent(pressed, new QMouseEvent(QEvent::MouseButtonPress, at, pressed->mapToGlobal(at),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));

        grid.setPhotos(list);
        // Checked right after setPhotos returns, before any event runs, so the grid must already
        // show nothing wrong without waiting for a batch.
        QVERIFY2(wrongCard(grid, list, replaced).isEmpty(), qPrintable(wrongCard(grid, list, replaced)));
        // Right after the call the pool holds exactly 50 cards, whatever number was built before.
        QCOMPARE(grid.poolSize(), 50);

        QElapsedTimer watch;
        watch.start();
        bool shown = false;
        while ((watch.elapsed() < 1500 || !shown) && watch.elapsed() < 20000) {
            const QString wrong = wrongCard(grid, list, replaced);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            shown = shownColour(grid.cardAt(0)) == wanted;
            QTest::qWait(10);
        }
        QVERIFY(shown);
        // The late press on an old card must not select any record of the new list.
        QVERIFY(grid.selectedIndexes().isEmpty());

        // The cards the pool could not take are all gone in the end; the
        // grid holds the new list's cards and what is left in the pool.
        QTRY_COMPARE_WITH_TIMEOUT(grid.retiredCardCount(), 0, 20000);
        int kept = 0;
        for (const QPointer<QWidget> &card : old)
            kept += card.isNull() ? 0 : 1;
        // Exactly 50 old cards survive, the ones the pool kept, and the others are gone.
        QCOMPARE(kept, 50);
        QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(count - 1), 20000);
        // Every card left is either one of the 300 slots or still sits in the pool.
        QCOMPARE(grid.findChildren<QWidget *>(QStringLiteral("thumbnailCard")).size(), count + grid.poolSize());
    }
}

void TestThumbnailTableView::answerOfOlderGenerationIsDropped()
{
    ThumbnailTableView grid;
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QSignalSpy requests(&grid, &ThumbnailTableView::loadPhotoRequest);
    // A 300 ms delay keeps the first list's answers pending while the list is replaced.
    fake->setGetDelay(300);
    grid.setPhotos(networkPhotos(8, QStringLiteral("IMG_"), redUrl));
    QTRY_VERIFY_WITH_TIMEOUT(!requests.isEmpty(), 20000);
    // Argument 4 of loadPhotoRequest is the generation the request belongs to; replacing the list
    // must change it.
    const int oldGeneration = requests.first().at(4).toInt();

    requests.clear();
    grid.setPhotos(networkPhotos(8, QStringLiteral("IMG_"), blueUrl));
    QTRY_VERIFY_WITH_TIMEOUT(!requests.isEmpty(), 20000);
    QVERIFY(requests.first().at(4).toInt() != oldGeneration);

    // An answer that was already on its way when the list changed: same
    // index, same name, older list.
    QImage red(90, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The slot is called by name, and invokeMethod's result is checked, so a renamed slot or a
    // changed signature fails here. The answer names index 0 and the same file name but carries
    // the old generation.
    QVERIFY(QMetaObject::invokeMethod(&grid, "onPhotoLoaded", Q_ARG(QImage, red), Q_ARG(QString, QStringLiteral("IMG_0001.jpg")),
                                      Q_ARG(int, 0), Q_ARG(int, oldGeneration)));
    // The old-generation answer is dropped. The new list's own answer is still held back by the
    // 300 ms delay, so card 0 shows no picture at all.
    QCOMPARE(shownColour(grid.cardAt(0)), QColor());
    QTRY_VERIFY_WITH_TIMEOUT(shownColour(grid.cardAt(0)) == QColor(Qt::blue), 20000);

    // And the same answer under the current generation is taken.
    const int current = requests.first().at(4).toInt();
    QVERIFY(QMetaObject::invokeMethod(&grid, "onPhotoLoaded", Q_ARG(QImage, red), Q_ARG(QString, QStringLiteral("IMG_0001.jpg")),
                                      Q_ARG(int, 0), Q_ARG(int, current)));
    // The same answer under the current generation is shown at once, with no event loop in
    // between.
    QCOMPARE(shownColour(grid.cardAt(0)), QColor(Qt::red));
}

void TestThumbnailTableView::iconPathLoadsWithoutNetwork_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("loads");

    // The markers starting with @ are replaced in the test by paths inside a temporary folder; the
    // resource path is used as given.
    QTest::newRow("raw-file resource") << QStringLiteral(":/public/image/public/icon/raw.png") << true;
    QTest::newRow("local file") << QStringLiteral("@file") << true;
    QTest::newRow("missing file") << QStringLiteral("@missing") << false;
    QTest::newRow("folder") << QStringLiteral("@folder") << false;
    QTest::newRow("not a picture") << QStringLiteral("@text") << false;
}

void TestThumbnailTableView::iconPathLoadsWithoutNetwork()
{
    QFETCH(QString, icon);
    QFETCH(bool, loads);

    // The temporary folder and everything made in it are removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (icon == QLatin1String("@file")) {
        icon = dir.filePath(QStringLiteral("icon.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QVERIFY(image.save(icon));
    } else if (icon == QLatin1String("@missing")) {
        icon = dir.filePath(QStringLiteral("gone.png"));
    } else if (icon == QLatin1String("@folder")) {
        icon = dir.filePath(QStringLiteral("folder.png"));
        QVERIFY(QDir().mkdir(icon));
    } else if (icon == QLatin1String("@text")) {
        icon = dir.filePath(QStringLiteral("text.png"));
        QFile file(icon);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
    }

    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    ThumbnailPhoto photo;
    photo.name = QStringLiteral("RAW_0001.CR2");
    // Must not be fetched when an icon is given. An address of its own: a
    // request of an earlier test can still reach the server now.
    photo.imageUrl = fake->addFile(QStringLiteral("raw.png"), pngBytes(Qt::red), QStringLiteral("image/png"));
    photo.iconPath = icon;
    grid.setPhotos({photo});

    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(0), 20000);
    QLabel *label = photoLabelOf(grid.cardAt(0));
    if (loads) {
        // A loaded icon leaves a pixmap and no text; a failed one leaves the 加载失败 text and no
        // pixmap.
        QTRY_VERIFY_WITH_TIMEOUT(!label->pixmap(Qt::ReturnByValue).isNull(), 20000);
        QVERIFY(label->text().isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("加载失败"), 20000);
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
    }
    // No request that reached the server may have asked for the record's own image path, whether
    // the icon loaded or not.
    const QString path = QUrl(photo.imageUrl).path(QUrl::FullyDecoded);
    for (const FakeOrderService::Request &request : fake->requests())
        QVERIFY2(request.path != path, qPrintable(request.path));
}

void TestThumbnailTableView::hungServerEndsInFailure()
{
    // A 300 ms transfer time-out against a file delayed by 20 s: only the time-out can end these
    // requests, and both cards must end in failure.
    BaseReq::setTransferTimeout(300);
    const QString slowUrl = fake->addFile(QStringLiteral("slow.png"), pngBytes(Qt::red), QStringLiteral("image/png"));
    fake->setFileDelay(slowUrl, 20000);

    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setPhotos(networkPhotos(2, QStringLiteral("IMG_"), slowUrl));

    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(1), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(photoLabelOf(grid.cardAt(0))->text(), QStringLiteral("加载失败"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(photoLabelOf(grid.cardAt(1))->text(), QStringLiteral("加载失败"), 20000);
}

void TestThumbnailTableView::undecodableBodyFails()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QList<ThumbnailPhoto> list = networkPhotos(3, QStringLiteral("IMG_"), junkUrl);
    // Three different failures: a body that is not a picture, an empty URL, and a path the server
    // does not have.
    list[1].imageUrl.clear();
    list[2].imageUrl = fake->baseUrl() + QStringLiteral("/no/such/file.jpg");
    grid.setPhotos(list);
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(2), 20000);
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(photoLabelOf(grid.cardAt(i))->text(), QStringLiteral("加载失败"), 20000);
    // The failure look: pink background behind the text.
    QVERIFY(photoLabelOf(grid.cardAt(0))->property("loadFailed").toBool());
}

void TestThumbnailTableView::hostilePictureFailsAndOthersLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("header claims 60000 x 60000") << "huge";
    QTest::newRow("picture trickles in without end") << "trickle";
}

void TestThumbnailTableView::hostilePictureFailsAndOthersLoad()
{
    QFETCH(QString, kind);
    QString url;
    if (kind == QLatin1String("huge")) {
        // JpegFixture::hugeClaim gives a JPEG whose header claims the size named in the row.
        url = fake->addFile(QStringLiteral("huge.jpg"), JpegFixture::hugeClaim(), QStringLiteral("image/jpeg"));
    } else {
        // One byte every 200 ms never trips the idle time-out; only the
        // overall deadline ends it.
        BaseReq::setRequestDeadline(1500);
        fake->setFault(QStringLiteral("&m=file&a=trickle"), FakeOrderService::Fault::Trickle, QString(), 200);
        url = fake->indexUrl() + QStringLiteral("g=QuorplexDPc&m=file&a=trickle");
    }

    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<ThumbnailPhoto> list = networkPhotos(2, QStringLiteral("IMG_"), url);
    // The second record is an ordinary green picture, which must still load while the first one
    // fails.
    list[1].imageUrl = greenUrl;
    grid.setPhotos(list);
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(1), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(grid.cardAt(1)), QColor(Qt::green), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(photoLabelOf(grid.cardAt(0))->text(), QStringLiteral("加载失败"), 20000);
}

// A phone's wide-gamut portrait the service serves (stored on its side,
// its orientation as SHORT, as LONG or behind an XMP block): its card's
// picture is upright, fitted to the card, and in sRGB, as the list shows it.
void TestThumbnailTableView::servedPortraitIsUprightInSrgb_data()
{
    QTest::addColumn<QByteArray>("photo");
    const QByteArray p3 = ColourFixture::rgbProfile(ColourFixture::Rgb::P3Like);
    // One row per variant that ColourFixture::turnedPhonePhotos builds from a 240 × 320 marked
    // scene with a wide-gamut profile, tagged by the variant's name.
    for (const auto &photo : ColourFixture::turnedPhonePhotos(ColourFixture::markedScene(240, 320), p3))
        QTest::newRow(photo.first.constData()) << photo.second;
}

void TestThumbnailTableView::servedPortraitIsUprightInSrgb()
{
    QFETCH(QByteArray, photo);
    const QString url = fake->addFile(QStringLiteral("%1.jpg").arg(QTest::currentDataTag()), photo,
                                      QStringLiteral("image/jpeg"));
    // The loader is used on its own, with no grid. It is asked through its loadPhoto signal, with
    // an empty icon path, index 0 and generation 1.
    ThumbnailLoadThread loader(120);
    QSignalSpy loaded(&loader, &ThumbnailLoadThread::photoLoaded);
    emit loader.loadPhoto(url, QStringLiteral("IMG_1.jpg"), QString(), 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    const QImage shown = loaded.at(0).at(0).value<QImage>();
    // 240 × 320 scaled by 3/8 gives 90 × 120, the size checked.
    QCOMPARE(shown.size(), QSize(90, 120));
    // An empty ICC profile means the pixels come back converted, with no wide-gamut profile
    // attached.
    QVERIFY(shown.colorSpace().iccProfile().isEmpty());
    // The scene's marker must be in the top-left corner, which shows the orientation was applied.
    QVERIFY(ColourFixture::markedTopLeft(shown));
    const QImage expected = ColourFixture::markedScene(240, 320).scaled(shown.size(), Qt::IgnoreAspectRatio,
                                                                        Qt::SmoothTransformation);
    // The result is compared with the scene scaled to the same size; a PSNR above 35 dB allows for
    // JPEG loss but not for a colour or orientation error.
    const double psnr = JpegFixture::psnr(expected, shown.convertToFormat(QImage::Format_RGB32));
    QVERIFY2(psnr > 35.0, qPrintable(QString::number(psnr)));
}

void TestThumbnailTableView::selectAllFromSelectionChangedHandlerReturns()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setPhotos(networkPhotos(12, QStringLiteral("IMG_"), greenUrl));
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(11), 20000);

    int calls = 0;
    // A direct connection makes the handler run inside the click's own handling, so selectAll and
    // selectedIndexes are called re-entrantly and must return.
    connect(&grid, &ThumbnailTableView::selectionChanged, &grid,
            [&](int, bool selected) {
                ++calls;
                if (selected) {
                    grid.selectAll();
                    (void)grid.selectedIndexes();
                }
            },
            Qt::DirectConnection);
    QSignalSpy counts(&grid, &ThumbnailTableView::selectedCountChanged);

    QWidget *card = grid.cardAt(2);
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, card->height() / 2));
    // One call only: selectAll emits no selectionChanged (as fiveThousandRecordsSelection shows),
    // so the handler does not run again.
    QCOMPARE(calls, 1);
    QCOMPARE(grid.selectedIndexes().size(), 12);
    // The count reported after the click is the one the handler left behind.
    QCOMPARE(counts.last().at(0).toInt(), 12);
}

void TestThumbnailTableView::setPhotosRunsNoPendingEvents()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setPhotos(networkPhotos(6, QStringLiteral("OLD_"), greenUrl));
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(5), 20000);

    // Grid calls made from handlers that the grid's own signals reach directly
    // must not find it locked.
    int requestsSeen = 0;
    connect(&grid, &ThumbnailTableView::loadPhotoRequest, &grid,
            [&](QString, QString, QString, int, int) {
                ++requestsSeen;
                (void)grid.photoCount();
            },
            Qt::DirectConnection);

    // A click on an old card and another pending job are waiting in the queue
    // when the list changes.
    QWidget *oldCard = grid.cardAt(3);
    const QPoint at(oldCard->width() / 2, oldCard->height() - 6);
    // The press and release are only queued, so they arrive after setPhotos has already replaced
    // the card's record.
    QCoreApplication::postEvent(oldCard, new QMouseEvent(QEvent::MouseButtonPress, at, oldCard->mapToGlobal(at),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(oldCard, new QMouseEvent(QEvent::MouseButtonRelease, at, oldCard->mapToGlobal(at),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    int countSeenByJob = -1;
    // A queued job that records the count when it runs; if setPhotos processed pending events, the
    // job would run during that call.
    QMetaObject::invokeMethod(&grid, [&] { countSeenByJob = grid.photoCount(); }, Qt::QueuedConnection);

    grid.setPhotos(networkPhotos(6, QStringLiteral("NEW_"), greenUrl));
    // Still -1 shows setPhotos ran no pending events of its own.
    QCOMPARE(countSeenByJob, -1); // nothing ran inside the call
    QCoreApplication::processEvents();
    // Once events run, the job sees the new list's 6 records.
    QCOMPARE(countSeenByJob, 6);
    // The late click named a card of the old list: no new record is chosen.
    QVERIFY(grid.selectedIndexes().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(requestsSeen > 0, 20000);
}

void TestThumbnailTableView::cardClickLandsOnButtonAtSmallScale()
{
    // A factor that makes the check button 9 px wide: a click at a fixed
    // (10, 10) would miss it.
    g_uiScale = 0.7f;
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setPhotos(networkPhotos(3, QStringLiteral("IMG_"), greenUrl));
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(2), 20000);
    // At this scale the check button is at most 10 px wide.
    QVERIFY(buttonOf(grid.cardAt(1))->width() <= 10);

    QWidget *card = grid.cardAt(1);
    // Clicking the card's bottom centre, 4 px above its edge, must still toggle that card's
    // selection.
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, card->height() - 4));
    QCOMPARE(grid.selectedIndexes(), QList<int>{1});
}

void TestThumbnailTableView::notSelectableCardStaysOut()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<ThumbnailPhoto> list = networkPhotos(3, QStringLiteral("IMG_"), greenUrl);
    list[1].selectable = false;
    list[1].selected = true; // says selected, but cannot be
    grid.setPhotos(list);
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(2), 20000);

    // A record that cannot be selected shows no check button, and its selected flag is ignored.
    QVERIFY(buttonOf(grid.cardAt(1))->isHidden());
    QSignalSpy changed(&grid, &ThumbnailTableView::selectionChanged);
    QWidget *card = grid.cardAt(1);
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, card->height() / 2));
    QCOMPARE(changed.count(), 0);
    grid.selectAll();
    // selectAll skips index 1, so the selection and the count both stay at two.
    QCOMPARE(grid.selectedIndexes(), (QList<int>{0, 2}));
    QCOMPARE(grid.selectedCount(), 2);
}

// Records that name a write's temporary file (by name, or by a local path
// in the service's Windows form) get no card: selected, they would be
// deleted under their writer.
void TestThumbnailTableView::temporaryFilesAreNeverShown()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<ThumbnailPhoto> list = networkPhotos(4, QStringLiteral("IMG_"), greenUrl);
    // A name with the temporary prefix, and on the next record a local path whose file name has
    // it, both remove the record from the grid.
    list[1].name = QStringLiteral(".vqtmp-k1lled00-IMG_1.jpg");
    list[2].localPath = QStringLiteral("D:\\orders\\A1\\原片\\.vqtmp-0a1b2c3d-IMG_2.jpg");
    grid.setPhotos(list);
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(1), 20000);
    // Removed records leave no gap: of four records two remain, and index 1 now holds the record
    // that was fourth.
    QCOMPARE(grid.photoCount(), 2);
    QCOMPARE(grid.photoAt(0).name, list.at(0).name);
    QCOMPARE(grid.photoAt(1).name, list.at(3).name);
    grid.selectAll();
    QCOMPARE(grid.selectedCount(), 2);
}

void TestThumbnailTableView::preselectedRecordsCountAndShow()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<ThumbnailPhoto> list = networkPhotos(4, QStringLiteral("IMG_"), greenUrl);
    list[0].selected = true;
    list[3].selected = true;
    grid.setPhotos(list);
    // Preselected records are reported right after setPhotos, before any card exists.
    QCOMPARE(grid.selectedIndexes(), (QList<int>{0, 3}));
    QCOMPARE(grid.selectedCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(3), 20000);
    QVERIFY(buttonOf(grid.cardAt(0))->isChecked());
    QCOMPARE(buttonOf(grid.cardAt(3))->text(), QStringLiteral("✓"));

    // Taking one preselected photo out counts down from the real number.
    QSignalSpy counts(&grid, &ThumbnailTableView::selectedCountChanged);
    // The count falls from the real number of preselected records, 2, to 1.
    QTest::mouseClick(buttonOf(grid.cardAt(0)), Qt::LeftButton);
    QCOMPARE(counts.last().at(0).toInt(), 1);
}

void TestThumbnailTableView::recyclingKeepsAtMostFiftyCards()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setPhotos(networkPhotos(64, QStringLiteral("A_"), greenUrl));
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(63), 20000);
    QPointer<QWidget> lowest = grid.cardAt(0);
    QPointer<QWidget> highest = grid.cardAt(63);

    // Going from 64 to 5 records returns every card to the pool in order from slot 63 down to slot
    // 0. The pool keeps only 50, so cards 14 to 63 stay and card 0 is deleted.
    grid.setPhotos(networkPhotos(5, QStringLiteral("B_"), greenUrl));
    // Cards go back from the last slot to the first: the 50 highest are kept.
    QCOMPARE(grid.poolSize(), 50);
    QTRY_VERIFY_WITH_TIMEOUT(lowest.isNull(), 20000);
    QVERIFY(!highest.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(4), 20000);
    // The first card reused for the new list is the last one that went into the pool, the old slot
    // 63. The five new cards leave 45 in the pool.
    QCOMPARE(grid.cardAt(0), highest.data());
    QCOMPARE(grid.poolSize(), 45);
    QCOMPARE(qobject_cast<QLabel *>(grid.cardAt(0)->property("nameLabel").value<QObject *>())->text(),
             QStringLiteral("B_0001.jpg"));
}

void TestThumbnailTableView::photoAtOutOfRangeGivesDefault()
{
    ThumbnailTableView grid;
    // This grid is never shown; setPhotos and photoAt work on the records alone.
    QList<ThumbnailPhoto> list = networkPhotos(2, QStringLiteral("IMG_"), greenUrl);
    list[1].companionFiles = QStringList{QStringLiteral("/a/90/x.jpg")};
    grid.setPhotos(list);
    QCOMPARE(grid.photoAt(1).companionFiles, list[1].companionFiles);
    // Indexes below zero, equal to the count or far beyond all give a default record. It has an
    // empty name, is selectable, has no companion files, and has an icon path that is empty but
    // not null.
    for (int index : {-1, 2, 1000}) {
        const ThumbnailPhoto p = grid.photoAt(index);
        QVERIFY(p.name.isEmpty());
        QVERIFY(p.selectable);
        QVERIFY(!p.iconPath.isNull());
        QVERIFY(p.iconPath.isEmpty());
        QVERIFY(p.companionFiles.isEmpty());
    }
}

void TestThumbnailTableView::emptyListMakesNothing()
{
    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setPhotos(networkPhotos(3, QStringLiteral("IMG_"), greenUrl));
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(2), 20000);
    grid.setPhotos({});
    QCOMPARE(grid.photoCount(), 0);
    QVERIFY(grid.selectedIndexes().isEmpty());
    // The wait lets the cards go back to the pool; all three built cards end up there.
    QTest::qWait(200);
    QCOMPARE(grid.poolSize(), 3);
}

void TestThumbnailTableView::destroyWithRequestsInFlight()
{
    // A 2 s delay on every GET keeps replies open while the grid is destroyed at the end of the
    // block.
    fake->setGetDelay(2000);
    {
        ThumbnailTableView grid;
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setPhotos(networkPhotos(10, QStringLiteral("IMG_"), greenUrl));
        QTRY_VERIFY_WITH_TIMEOUT(fake->requests().size() >= 2, 20000);
    }
    // The destructor stopped the loader with its replies still open.
    QTest::qWait(50);
}

void TestThumbnailTableView::closingNeverWaitsOnAHungShare_data()
{
    QTest::addColumn<bool>("asIcon");
    QTest::newRow("picture address on the share") << false;
    QTest::newRow("icon file on the share") << true;
}

// The grid goes while its loader reads a picture from a share that hangs:
// it goes at once, twice in a row, and the loaders end on their own once
// the share answers, with nothing left behind. The same grid made again
// then shows the picture.
void TestThumbnailTableView::closingNeverWaitsOnAHungShare()
{
    QFETCH(bool, asIcon);
    SlowShare share;
    // The test is skipped where SlowShare cannot make a share to hang.
    if (!share.isValid())
        QSKIP(qPrintable(share.unavailableReason()));
    QVERIFY(QDir().mkpath(share.sourcePath(QStringLiteral("原片"))));
    QFile file(share.sourcePath(QStringLiteral("原片/IMG_0001.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(pngBytes(Qt::blue)) > 0);
    file.close();
    ThumbnailPhoto photo;
    photo.name = QStringLiteral("IMG_0001.png");
    const QString onShare = share.filePath(QStringLiteral("原片/IMG_0001.png"));
    // One row reaches the file through the icon path, the other through a file URL as the image
    // address.
    if (asIcon)
        photo.iconPath = onShare;
    else
        photo.imageUrl = QUrl::fromLocalFile(onShare).toString();
    // What earlier tests handed over has ended: the count is this test's.
    QTRY_COMPARE_WITH_TIMEOUT(HandOver::adoptedCount(), 0, 20000);

    // From here on, reads from the share block for SlowShare::kTestHangMs.
    QVERIFY(share.hang(SlowShare::kTestHangMs));
    for (int round = 1; round <= 2; ++round) {
        auto *grid = new ThumbnailTableView;
        grid->resize(600, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        grid->setPhotos({photo});
        // hungCalls counts across both rounds, so round n waits until the n-th grid's loader is
        // blocked on the share.
        QTRY_VERIFY_WITH_TIMEOUT(share.hungCalls() >= round, 10000);
        QElapsedTimer clock;
        clock.start();
        // The grid is deleted while its loader is still stuck in the share read.
        delete grid;
        // A close that waited on the share would take the whole hang.
        QVERIFY2(clock.elapsed() < SlowShare::kTestLongestStallMs, qPrintable(QString::number(clock.elapsed())));
    }
    // Both blocked loaders were handed over and are still alive after their grids have gone.
    QCOMPARE(HandOver::adoptedCount(), 2);
    QVERIFY(share.release());
    // Once the share answers, both loaders end by themselves and the count returns to zero.
    QTRY_COMPARE_WITH_TIMEOUT(HandOver::adoptedCount(), 0, 10000);

    ThumbnailTableView grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // A fresh grid on the released share loads the same file and shows blue.
    grid.setPhotos({photo});
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(0), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(grid.cardAt(0)), QColor(Qt::blue), 10000);
}

void TestThumbnailTableView::renderStates()
{
    ThumbnailTableView grid;
    grid.resize(700, 330);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Ten records covering the states drawn: 0 selected and blue, 1 failing on the junk body, 2
    // using a resource icon, 3 not selectable.
    QList<ThumbnailPhoto> list = networkPhotos(10, QStringLiteral("IMG_"), blueUrl);
    list[1].imageUrl = junkUrl;
    list[2].iconPath = QStringLiteral(":/public/image/public/icon/raw.png");
    list[2].name = QStringLiteral("IMG_0003.CR2");
    list[3].selectable = false;
    list[0].selected = true;
    grid.setPhotos(list);
    QTRY_VERIFY_WITH_TIMEOUT(grid.cardAt(9), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(shownColour(grid.cardAt(0)) == QColor(Qt::blue), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(photoLabelOf(grid.cardAt(1))->text(), QStringLiteral("加载失败"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!photoLabelOf(grid.cardAt(2))->pixmap(Qt::ReturnByValue).isNull(), 20000);

    const QImage image = renderWidget(&grid, QStringLiteral("thumbnailgrid"));
    // The selected card's check button is filled blue.
    QPushButton *button = buttonOf(grid.cardAt(0));
    const QPoint buttonCentre = button->mapTo(&grid, button->rect().center());
    // The sample is taken 3 px up and left of the button's centre, off the check mark, and allows
    // a tolerance of 30.
    QVERIFY(closeTo(image.pixel(buttonCentre + QPoint(-3, -3)), QColor(QStringLiteral("#007aff")), 30));
    // The failed card is pink around its text.
    QLabel *failed = photoLabelOf(grid.cardAt(1));
    // The sample is taken 8 px in from the failed label's bottom-right corner, away from its
    // centred text.
    const QPoint failedCorner = failed->mapTo(&grid, QPoint(failed->width() - 8, failed->height() - 8));
    QVERIFY(closeTo(image.pixel(failedCorner), QColor(QStringLiteral("#ffe6e6"))));
}

// QTEST_MAIN supplies main(), and the moc include is needed because a Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestThumbnailTableView)
#include "tst_thumbnailtableview.moc"
