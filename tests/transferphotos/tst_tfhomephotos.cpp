// The photo list: one card per picked photo or video, found by the index of
// its first entry; statuses of the four copies of a photo; switching orders
// while thumbnails are still being made; names and columns.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "base/handover.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/slowshare.h"
#include "transferphotos/tfhomephotos.h"
#include "base/orderreplies.h"

class TestTfHomePhotos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cardsPerPickedFile_data();
    void cardsPerPickedFile();
    void emptyOrder();
    void titleKeepsOrderNumberAsGiven();
    void photoStatusFollowsAllFourCopies_data();
    void photoStatusFollowsAllFourCopies();
    void videoStatus();
    void statusBeforeCardExists();
    void switchingOrdersDropsOldThumbnails();
    void longNameShortened();
    void cardsAddedWithoutThumbnails();
    void longListMakesCardsNearTheView();
    void closingNeverWaitsOnAHungShare();

private:
    QStringList makePhotos(const QString &sub, int count, const QString &prefix = QStringLiteral("IMG_"));
    OrderInfo makeOrder(const QString &number, const QStringList &files, int type);

    QTemporaryDir m_dir;
};

void TestTfHomePhotos::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestTfHomePhotos::init()
{
    g_uploadType = int(UploadType::Photos);
}

QStringList TestTfHomePhotos::makePhotos(const QString &sub, int count, const QString &prefix)
{
    const QString folder = m_dir.path() + QLatin1Char('/') + sub;
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/%1%2.jpg").arg(prefix).arg(i + 1);
        if (!QFile::exists(path))
            JpegFixture::writeUprightQuadrants(path, 60, 40, 1);
        files << path;
    }
    return files;
}

OrderInfo TestTfHomePhotos::makeOrder(const QString &number, const QStringList &files, int type)
{
    OrderInfo order;
    order.order_photo_id = number;
    order.orderpayforkey = number;
    order.servicetimes = QStringLiteral("1");
    order.importPath = m_dir.path() + QStringLiteral("/import/") + number;
    order.row = 0;
    order.selectedFiles = OrderPicks::entriesFor(files, order, type);
    return order;
}

void TestTfHomePhotos::cardsPerPickedFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int>>("cardEntries");
    QTest::newRow("photos") << int(UploadType::Photos) << 3 << QList<int>{0, 4, 8};
    QTest::newRow("videos") << int(UploadType::TrialVideo) << 3 << QList<int>{0, 1, 2};
}

void TestTfHomePhotos::cardsPerPickedFile()
{
    QFETCH(int, type);
    QFETCH(int, files);
    QFETCH(QList<int>, cardEntries);
    g_uploadType = type;

    const QStringList picked = makePhotos(QStringLiteral("cards"), files);
    const OrderInfo order = makeOrder(QStringLiteral("A001"), picked, type);
    tfhomephotos panel;
    panel.resize(600, 400);
    panel.show();
    panel.setOrderPhotos(0, order);
    QCOMPARE(panel.title(), QStringLiteral("照片列表 - A001 (3张)"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.cards().size(), files, 10000);

    for (int i = 0; i < cardEntries.size(); ++i) {
        PhotoItem *card = panel.cardForEntry(cardEntries.at(i));
        QVERIFY(card);
        QCOMPARE(card->entry().img_name, QStringLiteral("IMG_%1.jpg").arg(i + 1));
        QTRY_VERIFY_WITH_TIMEOUT(card->hasThumbnail(), 5000);
        QCOMPARE(card->badgeText(), QStringLiteral("●"));
    }
    if (type == int(UploadType::Photos)) {
        // Only a photo's first ("all") entry has a card.
        QVERIFY(!panel.cardForEntry(1));
        QVERIFY(!panel.cardForEntry(5));
    }
    // Cards are laid out in pick order, left to right.
    QVERIFY(panel.cardForEntry(cardEntries.at(0))->x() < panel.cardForEntry(cardEntries.at(1))->x());
}

void TestTfHomePhotos::emptyOrder()
{
    tfhomephotos panel;
    panel.setOrderPhotos(0, makeOrder(QStringLiteral("E1"), {}, int(UploadType::Photos)));
    QCOMPARE(panel.title(), QStringLiteral("照片列表 - E1 (0张)"));
    QVERIFY(panel.cards().isEmpty());
}

void TestTfHomePhotos::titleKeepsOrderNumberAsGiven()
{
    // An order number is the service's text: a "%2" in it is not a place for
    // the count.
    tfhomephotos panel;
    panel.setOrderPhotos(0, makeOrder(QStringLiteral("A%2-%1"), {}, int(UploadType::Photos)));
    QCOMPARE(panel.title(), QStringLiteral("照片列表 - A%2-%1 (0张)"));
}

void TestTfHomePhotos::photoStatusFollowsAllFourCopies_data()
{
    QTest::addColumn<QList<int>>("order");  // entry offsets within the photo
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("badges"); // badge after each result

    QTest::newRow("all ok, all last")
        << QList<int>{3, 1, 2, 0} << QList<int>{0, 0, 0, 0}
        << QStringList{QStringLiteral("●"), QStringLiteral("●"), QStringLiteral("●"), QStringLiteral("✓")};
    QTest::newRow("1920 90 all 190")
        << QList<int>{3, 1, 0, 2} << QList<int>{0, 0, 0, 0}
        << QStringList{QStringLiteral("●"), QStringLiteral("●"), QStringLiteral("●"), QStringLiteral("✓")};
    QTest::newRow("one copy failed")
        << QList<int>{1, 2, 0, 3} << QList<int>{0, 2, 0, 0}
        << QStringList{QStringLiteral("●"), QStringLiteral("✕"), QStringLiteral("✕"), QStringLiteral("✕")};
}

void TestTfHomePhotos::photoStatusFollowsAllFourCopies()
{
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, badges);

    const QStringList picked = makePhotos(QStringLiteral("status"), 2);
    const OrderInfo shown = makeOrder(QStringLiteral("S1"), picked, int(UploadType::Photos));
    tfhomephotos panel;
    panel.show();
    panel.setOrderPhotos(0, shown);
    QTRY_COMPARE_WITH_TIMEOUT(panel.cards().size(), 2, 10000);
    PhotoItem *second = panel.cardForEntry(4);
    QVERIFY(second);
    for (int i = 0; i < order.size(); ++i) {
        panel.updatePhotoStatus(4 + order.at(i), QStringLiteral("IMG_2.jpg"), states.at(i));
        QCOMPARE(second->badgeText(), badges.at(i));
    }
    // The other photo is untouched.
    QCOMPARE(panel.cardForEntry(0)->badgeText(), QStringLiteral("●"));
}

void TestTfHomePhotos::videoStatus()
{
    g_uploadType = int(UploadType::RetouchedVideo);
    const QStringList picked = makePhotos(QStringLiteral("video"), 2, QStringLiteral("V_"));
    tfhomephotos panel;
    panel.show();
    panel.setOrderPhotos(0, makeOrder(QStringLiteral("V1"), picked, int(UploadType::RetouchedVideo)));
    QTRY_COMPARE_WITH_TIMEOUT(panel.cards().size(), 2, 10000);
    panel.updatePhotoStatus(1, QStringLiteral("V_2.jpg"), 2);
    QCOMPARE(panel.cardForEntry(1)->badgeText(), QStringLiteral("✕"));
    QCOMPARE(panel.cardForEntry(0)->badgeText(), QStringLiteral("●"));
    panel.updatePhotoStatus(0, QStringLiteral("V_1.jpg"), 0);
    QCOMPARE(panel.cardForEntry(0)->badgeText(), QStringLiteral("✓"));
    // A result naming another file than the entry is dropped.
    panel.updatePhotoStatus(0, QStringLiteral("V_2.jpg"), 2);
    QCOMPARE(panel.cardForEntry(0)->badgeText(), QStringLiteral("✓"));
}

void TestTfHomePhotos::statusBeforeCardExists()
{
    const QStringList picked = makePhotos(QStringLiteral("early"), 1);
    tfhomephotos panel;
    panel.show();
    panel.setOrderPhotos(0, makeOrder(QStringLiteral("P1"), picked, int(UploadType::Photos)));
    // All four copies done before the thumbnail arrived.
    for (int i = 0; i < 4; ++i)
        panel.updatePhotoStatus(i, QStringLiteral("IMG_1.jpg"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(panel.cards().size(), 1, 10000);
    QCOMPARE(panel.cardForEntry(0)->badgeText(), QStringLiteral("✓"));
}

void TestTfHomePhotos::switchingOrdersDropsOldThumbnails()
{
    const QStringList first = makePhotos(QStringLiteral("first"), 30, QStringLiteral("F_"));
    const QStringList second = makePhotos(QStringLiteral("second"), 3, QStringLiteral("S_"));
    tfhomephotos panel;
    panel.show();
    panel.setOrderPhotos(0, makeOrder(QStringLiteral("O1"), first, int(UploadType::Photos)));
    panel.setOrderPhotos(1, makeOrder(QStringLiteral("O2"), second, int(UploadType::Photos)));
    QCOMPARE(panel.title(), QStringLiteral("照片列表 - O2 (3张)"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.cards().size(), 3, 10000);
    // Let anything of the first order still queued arrive.
    QTRY_VERIFY_WITH_TIMEOUT(panel.cardForEntry(8) && panel.cardForEntry(8)->hasThumbnail(), 5000);
    QCoreApplication::processEvents();
    QCOMPARE(panel.cards().size(), 3);
    for (PhotoItem *card : panel.cards())
        QVERIFY2(card->entry().img_name.startsWith(QStringLiteral("S_")), qPrintable(card->entry().img_name));
}

void TestTfHomePhotos::longNameShortened()
{
    const QString name = QStringLiteral("ABCDEFGHIJKLMNOPQRSTU.jpg"); // 25 characters
    PhotoInfo entry;
    entry.img_name = name;
    PhotoItem item(entry);
    auto *label = item.findChild<QLabel *>(QStringLiteral("nameLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), name.left(17) + QStringLiteral("..."));
    QCOMPARE(label->toolTip(), name);
}

// Photos listed at once for a list of entries: their cards stand in list
// order, row by row, are found by their entries, follow status updates, and
// are not made a second time when the thumbnails arrive.
void TestTfHomePhotos::cardsAddedWithoutThumbnails()
{
    const QStringList picked = makePhotos(QStringLiteral("direct"), 7, QStringLiteral("D_"));
    const OrderInfo shown = makeOrder(QStringLiteral("D1"), picked, int(UploadType::Photos));
    tfhomephotos panel;
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setOrderPhotos(0, shown);
    QList<PhotoInfo> heads;
    for (int i = 0; i < shown.selectedFiles.size(); i += 4)
        heads << shown.selectedFiles.at(i);
    panel.addPhotoItems(heads);
    QCOMPARE(panel.itemCount(), 7);
    QTRY_COMPARE(panel.cards().size(), 7);

    const auto cardAt = [&panel](int k) { return panel.cardForEntry(4 * k); };
    int columns = 0;
    while (columns < 7 && cardAt(columns)->y() == cardAt(0)->y())
        ++columns;
    QVERIFY2(columns >= 1 && columns < 7, qPrintable(QString::number(columns)));
    const int stepX = columns > 1 ? cardAt(1)->x() - cardAt(0)->x() : 0;
    const int stepY = cardAt(columns)->y() - cardAt(0)->y();
    QVERIFY(stepY >= cardAt(0)->height());
    for (int k = 0; k < 7; ++k) {
        PhotoItem *card = cardAt(k);
        QVERIFY(card);
        QVERIFY(card->isVisible());
        QCOMPARE(card->entry().img_name, QStringLiteral("D_%1.jpg").arg(k + 1));
        QCOMPARE(card->pos(), cardAt(0)->pos() + QPoint(k % columns * stepX, k / columns * stepY));
    }
    // Every card lies within the list's width.
    QWidget *viewport = panel.findChild<QScrollArea *>()->viewport();
    QVERIFY(cardAt(columns - 1)->geometry().right() < viewport->width());

    // A wider panel takes more cards per row.
    panel.resize(900, 400);
    QTRY_COMPARE(cardAt(columns)->y(), cardAt(0)->y());

    panel.updatePhotoStatus(8 + 1, QStringLiteral("D_3.jpg"), 2);
    QCOMPARE(cardAt(2)->badgeText(), QStringLiteral("✕"));
    // The thumbnails land on the same cards.
    QTRY_VERIFY_WITH_TIMEOUT(cardAt(6) && cardAt(6)->hasThumbnail(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(panel.itemCount(), 7);
    QCOMPARE(panel.cards().size(), 7);
}

// An order of 600 picked photos in a short panel: the list is as tall as
// all its rows, and cards exist only for the rows near the view, each at
// its photo's place. A scroll to the end brings the last photos' cards
// (the first rows' cards go to them), a state recorded while a photo had no
// card shows when it comes into view, and another order takes the cards.
void TestTfHomePhotos::longListMakesCardsNearTheView()
{
    const int count = 600;
    // Files that are not there: their thumbnails are the drawn placeholder,
    // made at once.
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked << m_dir.path() + QStringLiteral("/absent/IMG_%1.jpg").arg(i + 1);
    tfhomephotos panel;
    panel.resize(400, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setOrderPhotos(0, makeOrder(QStringLiteral("L1"), picked, int(UploadType::Photos)));
    QTRY_COMPARE_WITH_TIMEOUT(panel.itemCount(), count, 20000);
    QTRY_VERIFY(!panel.isFilling());

    auto *area = panel.findChild<QScrollArea *>();
    QScrollBar *bar = area->verticalScrollBar();
    PhotoItem *first = panel.cardForEntry(0);
    QVERIFY(first);
    int columns = 1;
    while (panel.cardForEntry(4 * columns) && panel.cardForEntry(4 * columns)->y() == first->y())
        ++columns;
    const QPoint step(columns > 1 ? panel.cardForEntry(4)->x() - first->x() : 0,
                      panel.cardForEntry(4 * columns)->y() - first->y());
    const int rows = (count + columns - 1) / columns;
    QVERIFY(area->widget()->height() >= rows * step.y());
    // The first card goes to other photos as the view moves: its place is
    // kept.
    const QPoint origin = first->pos();
    // A card of each photo near the view and none beyond: a few screens of
    // rows, not six hundred cards.
    const auto checkCards = [&]() {
        const QList<PhotoItem *> cards = panel.cards();
        QVERIFY(!cards.isEmpty());
        QVERIFY2(panel.findChildren<PhotoItem *>().size() <= 6 * columns * (area->viewport()->height() / step.y() + 2),
                 qPrintable(QString::number(panel.findChildren<PhotoItem *>().size())));
        for (PhotoItem *card : cards) {
            QVERIFY(card->isVisible());
            const int k = card->entry().img_name.mid(4).section(QLatin1Char('.'), 0, 0).toInt() - 1;
            QCOMPARE(panel.cardForEntry(4 * k), card);
            QCOMPARE(card->pos(), origin + QPoint(k % columns * step.x(), k / columns * step.y()));
            const int top = card->y() - bar->value();
            QVERIFY2(top > -2 * area->viewport()->height() - step.y() && top < 3 * area->viewport()->height() + step.y(),
                     qPrintable(card->entry().img_name));
        }
    };
    checkCards();
    QVERIFY(!panel.cardForEntry(4 * (count - 1)));

    // The last photo is done while it has no card.
    for (int i = 0; i < 4; ++i)
        panel.updatePhotoStatus(4 * (count - 1) + i, QStringLiteral("IMG_%1.jpg").arg(count), 0);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(!panel.isFilling());
    PhotoItem *last = panel.cardForEntry(4 * (count - 1));
    QVERIFY(last);
    QCOMPARE(last->entry().img_name, QStringLiteral("IMG_%1.jpg").arg(count));
    QCOMPARE(last->badgeText(), QStringLiteral("✓"));
    QVERIFY(last->hasThumbnail());
    QVERIFY(!panel.cardForEntry(0));
    checkCards();
    // A failed copy of a photo in view shows at once.
    panel.updatePhotoStatus(4 * (count - 2) + 1, QStringLiteral("IMG_%1.jpg").arg(count - 1), 2);
    QCOMPARE(panel.cardForEntry(4 * (count - 2))->badgeText(), QStringLiteral("✕"));

    // Back at the top the first photos have cards again, as they were.
    bar->setValue(0);
    QTRY_VERIFY(!panel.isFilling());
    QVERIFY(panel.cardForEntry(0));
    QCOMPARE(panel.cardForEntry(0)->pos(), origin);
    QCOMPARE(panel.cardForEntry(0)->badgeText(), QStringLiteral("●"));
    checkCards();

    // Another order takes the cards: only its own photos show.
    const QStringList second = makePhotos(QStringLiteral("after_long"), 3, QStringLiteral("S_"));
    panel.setOrderPhotos(1, makeOrder(QStringLiteral("L2"), second, int(UploadType::Photos)));
    QTRY_COMPARE_WITH_TIMEOUT(panel.itemCount(), 3, 10000);
    QTRY_VERIFY(!panel.isFilling());
    QCOMPARE(panel.cards().size(), 3);
    for (PhotoItem *card : panel.cards()) {
        QVERIFY2(card->entry().img_name.startsWith(QStringLiteral("S_")), qPrintable(card->entry().img_name));
        QCOMPARE(card->badgeText(), QStringLiteral("●"));
    }
    int shown = 0;
    for (PhotoItem *card : panel.findChildren<PhotoItem *>())
        shown += card->isVisible() ? 1 : 0;
    QCOMPARE(shown, 3);
    QVERIFY(area->widget()->height() <= area->viewport()->height());
}

// The list goes while its thread makes a thumbnail of a picked photo on a
// share that hangs: it goes at once, twice in a row; the threads end on
// their own once the share answers, and the list made again shows the
// photos' thumbnails.
void TestTfHomePhotos::closingNeverWaitsOnAHungShare()
{
    SlowShare share;
    if (!share.isValid())
        QSKIP(qPrintable(share.unavailableReason()));
    QStringList picked;
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("相机/IMG_%1.jpg").arg(i);
        QVERIFY(QDir().mkpath(QFileInfo(share.sourcePath(name)).absolutePath()));
        JpegFixture::writeUprightQuadrants(share.sourcePath(name), 60, 40, 1);
        picked << share.filePath(name);
    }
    const OrderInfo order = makeOrder(QStringLiteral("H1"), picked, int(UploadType::Photos));
    // What earlier tests handed over has ended: the count is this test's.
    QTRY_COMPARE_WITH_TIMEOUT(HandOver::adoptedCount(), 0, 20000);

    QVERIFY(share.hang(SlowShare::kTestHangMs));
    for (int round = 1; round <= 2; ++round) {
        auto *panel = new tfhomephotos;
        panel->resize(600, 400);
        panel->show();
        panel->setOrderPhotos(0, order);
        QTRY_VERIFY_WITH_TIMEOUT(share.hungCalls() >= round, 10000);
        QElapsedTimer clock;
        clock.start();
        delete panel;
        // A close that waited on the share would take the whole hang.
        QVERIFY2(clock.elapsed() < SlowShare::kTestLongestStallMs, qPrintable(QString::number(clock.elapsed())));
    }
    QCOMPARE(HandOver::adoptedCount(), 2);
    QVERIFY(share.release());
    QTRY_COMPARE_WITH_TIMEOUT(HandOver::adoptedCount(), 0, 10000);

    tfhomephotos panel;
    panel.resize(600, 400);
    panel.show();
    panel.setOrderPhotos(0, order);
    QTRY_COMPARE_WITH_TIMEOUT(panel.cards().size(), 2, 10000);
    // The photo's own thumbnail in its 3:2 shape, not the 4:3 placeholder
    // of a file that could not be read.
    for (const int entry : {0, 4}) {
        QTRY_VERIFY_WITH_TIMEOUT(panel.cardForEntry(entry) && panel.cardForEntry(entry)->hasThumbnail(), 10000);
        const QSize shown = panel.cardForEntry(entry)->entry().thumbnail.size();
        QVERIFY2(qAbs(shown.width() * 2 - shown.height() * 3) <= 3,
                 qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    }
}

QTEST_MAIN(TestTfHomePhotos)
#include "tst_tfhomephotos.moc"
