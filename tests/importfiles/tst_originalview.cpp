// The originals view against the fake service: the order in which originals
// and raw files are shown, answers that arrive after a newer request, and
// the delete with real files (on the disk first, then the service told of
// the photos gone), including paths from the service that must not be
// deleted and shares that fail under it.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/heldfolder.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "importfiles/jobs/originalsreply.h"
#include "importfiles/originalview.h"
#include "public/elementbutton.h"
#include "public/fullscreenloading.h"
#include "public/thumbnailtableview.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/importfiles/importfixture.h"
#include "tests/support/holdgate.h"
#include "tests/support/hostiletree.h"
#include "tests/support/meetgate.h"
#include "tests/support/slowshare.h"

#include <cerrno>

using namespace ImportFixture;

namespace {

const QString kPhotos = QStringLiteral("&m=order&a=getorder_pics");
const QString kDelete = QStringLiteral("&m=order&a=delete_pics");

QJsonObject image(const QString &id, const QString &name, const QString &localPath,
                  const QString &isdownload = QStringLiteral("0"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("img_name"), name},
                       {QStringLiteral("localpath"), localPath},
                       {QStringLiteral("isdownload"), isdownload}};
}

QStringList names(const QList<ThumbnailPhoto> &photos)
{
    QStringList result;
    for (const ThumbnailPhoto &photo : photos)
        result << photo.name;
    return result;
}

QStringList gridNames(ThumbnailTableView *grid)
{
    QStringList result;
    for (int i = 0; i < grid->photoCount(); ++i)
        result << grid->photoAt(i).name;
    return result;
}

QMap<QString, QString> orderMap(const QString &orderPhotoId, const QString &delyp, const QString &folder = QString())
{
    return {{QStringLiteral("order_photo_id"), orderPhotoId},
            {QStringLiteral("importPath"), folder},
            {QStringLiteral("shopid"), QStringLiteral("11")},
            {QStringLiteral("orderpayforkey"), QStringLiteral("A%1")},
            {QStringLiteral("servicetimes"), QStringLiteral("1")},
            {QStringLiteral("wname"), QStringLiteral("李娜")},
            {QStringLiteral("mname"), QStringLiteral("张伟")},
            {QStringLiteral("role1name"), QStringLiteral("郑摄影")},
            {QStringLiteral("delyp"), delyp}};
}

} // namespace

class TestOriginalView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mergeOrder_data();
    void mergeOrder();
    void buttonsFollowDeletePermission();
    void narrowHeaderKeepsButtonTexts();
    void staleAnswersAreNotShown();
    void deletesOnDiskThenTellsService();
    void refusedAndFailedDeletesAreListed();
    void deletesOnlyInTheOrderFolder();
    void leftoverTempsAreNeverShown();
    void failedSubmissionReturnsToIdle();
    void longRefusedListIsCutAndKeptWhole();
    void failingShareIsNotAMissingFile_data();
    void failingShareIsNotAMissingFile();
    void closedMidDeleteStillTellsTheService();
    void twoViewsDeleteTheSameFiles();
    void photosAlreadyGoneAreDeleted();
    void quitWhileAHandedOverDeleteHangs();

private:
    void setStored(const QString &orderPhotoId, const QJsonArray &originals, const QJsonArray &raws);
    OriginalView *openView(const QString &orderPhotoId, int expectedPhotos, const QString &folder);

    FakeOrderService m_fake;
    QTemporaryDir m_dir;
    // What each box said: its whole text, its details where it has them.
    QStringList m_boxes;
    // What each box showed.
    QStringList m_shown;
};

void TestOriginalView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_fake.start());
    g_indexUrl = m_fake.indexUrl();
    BaseReq::setTransferTimeout(10000);
}

void TestOriginalView::init()
{
    m_fake.loadModel(FakeModel::testData());
    m_fake.clearFaults();
    m_fake.clearHandlers();
    m_fake.clearRequests();
    m_boxes.clear();
    m_shown.clear();
    ModalBox::setHook([this](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box) {
            m_boxes << dialog->windowTitle();
            m_shown << dialog->windowTitle();
        } else {
            m_boxes << (box->detailedText().isEmpty() ? box->text() : box->detailedText());
            m_shown << box->text();
        }
        return 0;
    });
}

void TestOriginalView::cleanup()
{
    ModalBox::setHook(nullptr);
    closeDialogs();
}

void TestOriginalView::setStored(const QString &orderPhotoId, const QJsonArray &originals, const QJsonArray &raws)
{
    FakeModel &model = m_fake.modelStore();
    const int index = model.orderIndex(orderPhotoId);
    QJsonObject order = model.list(QStringLiteral("orders")).at(index).toObject();
    order.insert(QStringLiteral("images_yuanpian"), originals);
    order.insert(QStringLiteral("images_yuanshidang"), raws);
    model.replaceAt(QStringLiteral("orders"), index, order);
}

OriginalView *TestOriginalView::openView(const QString &orderPhotoId, int expectedPhotos, const QString &folder)
{
    auto *view = new OriginalView;
    view->initUi();
    view->resize(900, 600);
    view->show();
    view->setOrder(orderMap(orderPhotoId, QStringLiteral("1"), folder));
    // The caller compares the count: a shortfall shows there.
    (void)QTest::qWaitFor([view, expectedPhotos] { return repliesHandled(view) && view->grid()->photoCount() == expectedPhotos; },
                    10000);
    return view;
}

void TestOriginalView::mergeOrder_data()
{
    QTest::addColumn<QJsonArray>("originals");
    QTest::addColumn<QJsonArray>("raws");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<bool>>("selectable");
    QTest::newRow("originals followed by their raws")
        << QJsonArray{image("1", "a.jpg", ""), image("2", "b.jpg", "")}
        << QJsonArray{image("10", "a.cr2", ""), image("11", "c.nef", "")}
        << QStringList{"a.jpg", "a.cr2", "b.jpg", "c.nef"} << QList<bool>{true, true, true, true};
    QTest::newRow("unmatched raws by id as text")
        << QJsonArray{image("1", "x.jpg", "")} << QJsonArray{image("10", "p.cr2", ""), image("9", "q.cr2", "")}
        << QStringList{"x.jpg", "p.cr2", "q.cr2"} << QList<bool>{true, true, true};
    QTest::newRow("downloaded raw locks its original")
        << QJsonArray{image("1", "a.jpg", ""), image("2", "b.jpg", "")}
        << QJsonArray{image("10", "a.cr2", "", "1")}
        << QStringList{"a.jpg", "a.cr2", "b.jpg"} << QList<bool>{false, false, true};
    QTest::newRow("raw after each original of its base name")
        << QJsonArray{image("1", "a.jpg", ""), image("2", "a.jpeg", "")} << QJsonArray{image("10", "a.cr2", "")}
        << QStringList{"a.jpg", "a.cr2", "a.jpeg", "a.cr2"} << QList<bool>{true, true, true, true};
}

void TestOriginalView::mergeOrder()
{
    QFETCH(QJsonArray, originals);
    QFETCH(QJsonArray, raws);
    QFETCH(QStringList, shown);
    QFETCH(QList<bool>, selectable);
    const QList<ThumbnailPhoto> photos = OriginalsReply::photos(
        QJsonObject{{QStringLiteral("images_yuanpian"), originals}, {QStringLiteral("images_yuanshidang"), raws}});
    QCOMPARE(names(photos), shown);
    QList<bool> actual;
    for (const ThumbnailPhoto &photo : photos) {
        actual << photo.selectable;
        // Raw files show the raw icon, originals their picture.
        QCOMPARE(photo.iconPath.isEmpty(), !photo.name.endsWith(QLatin1String("cr2"))
                                               && !photo.name.endsWith(QLatin1String("nef")));
    }
    QCOMPARE(actual, selectable);
}

void TestOriginalView::buttonsFollowDeletePermission()
{
    OriginalView view;
    view.initUi();
    view.show();
    for (const QString &delyp : {QStringLiteral("0"), QStringLiteral("1"), QString()}) {
        view.setOrder(orderMap(QStringLiteral("301"), delyp));
        QVERIFY(view.findChild<ElementButton *>(QStringLiteral("refreshButton"))->isVisible());
        for (const char *name : {"selectAllButton", "deselectAllButton", "deleteButton"})
            QCOMPARE(view.findChild<ElementButton *>(QLatin1String(name))->isVisible(), delyp == QLatin1String("1"));
    }
    // One arg() call: the "%1" of the order number stays as it is.
    QCOMPARE(view.title(), QStringLiteral("已导入 A%1-1 李娜 张伟 郑摄影"));
    QTRY_VERIFY_WITH_TIMEOUT(repliesHandled(&view), 10000);
}

// In a laptop-wide import window the heading and the four buttons do not
// all fit: the heading gives way, elided, and every button keeps its text.
void TestOriginalView::narrowHeaderKeepsButtonTexts()
{
    OriginalView view;
    view.initUi();
    view.resize(K::instance()->scale(420), 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QMap<QString, QString> order = orderMap(QStringLiteral("301"), QStringLiteral("1"));
    order.insert(QStringLiteral("orderpayforkey"), QStringLiteral("DD20240315001"));
    view.setOrder(order);
    QTRY_VERIFY_WITH_TIMEOUT(repliesHandled(&view), 10000);
    QTest::qWait(0);
    for (const char *name : {"refreshButton", "selectAllButton", "deselectAllButton", "deleteButton"}) {
        auto *button = view.findChild<ElementButton *>(QLatin1String(name));
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(button->text()).arg(button->width()).arg(button->sizeHint().width())));
    }
    auto *label = view.findChild<QLabel *>(QStringLiteral("titleLabel"));
    const QString whole = QStringLiteral("已导入 DD20240315001-1 李娜 张伟 郑摄影");
    QCOMPARE(view.title(), whole);
    QCOMPARE(label->toolTip(), whole);
    QVERIFY2(label->text() != whole && label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) < label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 > %2").arg(label->fontMetrics().horizontalAdvance(label->text())).arg(label->contentsRect().width())));
}

void TestOriginalView::staleAnswersAreNotShown()
{
    setStored(QStringLiteral("301"), QJsonArray{image("1", "old.jpg", "")}, QJsonArray());
    setStored(QStringLiteral("302"), QJsonArray{image("2", "new1.jpg", ""), image("3", "new2.jpg", "")}, QJsonArray());
    OriginalView view;
    view.initUi();
    view.show();

    // The first order's answer is held back until after the second's.
    m_fake.setFault(kPhotos, FakeOrderService::Fault::Delay, QString(), 1500);
    view.setOrder(orderMap(QStringLiteral("301"), QStringLiteral("1")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(kPhotos).size(), 1, 10000);
    m_fake.clearFaults();
    view.setOrder(orderMap(QStringLiteral("302"), QStringLiteral("1")));
    QTRY_VERIFY_WITH_TIMEOUT(repliesHandled(&view), 10000);
    QCOMPARE(gridNames(view.grid()), (QStringList{"new1.jpg", "new2.jpg"}));
    const QList<FakeOrderService::Request> sent = m_fake.requestsFor(kPhotos);
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.at(1).field(QStringLiteral("timestamp")).toLongLong()
            > sent.at(0).field(QStringLiteral("timestamp")).toLongLong());

    // A timestamp sent back as a number is no answer to this view.
    m_fake.setHandler(kPhotos, [](const FakeOrderService::Request &request) {
        return QJsonObject{{QStringLiteral("code"), QStringLiteral("1")},
                           {QStringLiteral("timestamp"), request.field(QStringLiteral("timestamp")).toDouble()},
                           {QStringLiteral("images_yuanpian"), QJsonArray{image("9", "numeric.jpg", "")}}};
    });
    view.reqPhotoData();
    QTRY_VERIFY_WITH_TIMEOUT(repliesHandled(&view), 10000);
    QCOMPARE(gridNames(view.grid()), (QStringList{"new1.jpg", "new2.jpg"}));
    QVERIFY(m_boxes.isEmpty());
}

void TestOriginalView::deletesOnDiskThenTellsService()
{
    const QString dir = m_dir.filePath(QStringLiteral("delete"));
    for (const char *name : {"原片/a.jpg", "原片/a.jpeg", "原始档/a.cr2", "原片/b.jpg", "90/a.jpg", "1920/a.jpg"})
        QVERIFY(writeFile(dir + QLatin1Char('/') + QString::fromUtf8(name), "x"));
    QJsonObject a = image("1", "a.jpg", dir + QStringLiteral("\\原片\\a.jpg"));
    a.insert(QStringLiteral("localpath_90"), dir + QStringLiteral("/90/a.jpg"));
    a.insert(QStringLiteral("localpath_1920"), dir + QStringLiteral("/1920/a.jpg"));
    setStored(QStringLiteral("301"),
              QJsonArray{a, image("2", "a.jpeg", dir + QStringLiteral("/原片/a.jpeg")),
                         image("3", "b.jpg", dir + QStringLiteral("/原片/b.jpg"))},
              QJsonArray{image("10", "a.cr2", dir + QStringLiteral("/原始档/a.cr2"))});
    OriginalView *view = openView(QStringLiteral("301"), 5, dir);
    QScopedPointer<OriginalView> owner(view);
    QCOMPARE(view->grid()->photoCount(), 5);

    // Nothing selected: nothing is sent.
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QVERIFY(m_fake.requestsFor(kDelete).isEmpty());

    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    QCOMPARE(view->grid()->selectedIndexes().size(), 5);
    view->findChild<ElementButton *>(QStringLiteral("deselectAllButton"))->click();
    QVERIFY(view->grid()->selectedIndexes().isEmpty());
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QVERIFY(!view->isIdle());
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle(), 10000);
    // The raw shown after both originals is one photo: asked for and
    // deleted once.
    QCOMPARE(m_fake.requestsFor(kDelete).size(), 1);
    QCOMPARE(m_fake.requestsFor(kDelete).first().field(QStringLiteral("ids")), QStringLiteral("1,10,2,3"));
    QVERIFY(entries(dir + QStringLiteral("/原片")).isEmpty());
    QVERIFY(entries(dir + QStringLiteral("/原始档")).isEmpty());
    QVERIFY(entries(dir + QStringLiteral("/90")).isEmpty());
    QVERIFY(entries(dir + QStringLiteral("/1920")).isEmpty());
    // All went: no list of failures; the grid is loaded again, now empty.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(kPhotos).size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(repliesHandled(view), 10000);
    QCOMPARE(view->grid()->photoCount(), 0);
    QVERIFY(m_boxes.isEmpty());
}

void TestOriginalView::refusedAndFailedDeletesAreListed()
{
    const QString dir = m_dir.filePath(QStringLiteral("refused"));
    QVERIFY(writeFile(dir + QStringLiteral("/keep/secret.jpg"), "keep"));
    QVERIFY(writeFile(dir + QStringLiteral("/原片/ok.jpg"), "x"));
    setStored(QStringLiteral("302"),
              QJsonArray{image("1", "ok.jpg", dir + QStringLiteral("/原片/ok.jpg")),
                         image("2", "climb.jpg", dir + QStringLiteral("/原片/../keep/secret.jpg")),
                         image("3", "gone.jpg", dir + QStringLiteral("/原片/gone.jpg")),
                         image("4", "nopath.jpg", QString())},
              QJsonArray{image("10", "rel.cr2", QStringLiteral("keep/secret.jpg"))});
    OriginalView *view = openView(QStringLiteral("302"), 5, dir);
    QScopedPointer<OriginalView> owner(view);
    QCOMPARE(view->grid()->photoCount(), 5);
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);

    // The photo without a local path is not sent, nor are the refused: the
    // service hears of the photo deleted and of the one truly not there.
    // Each refusal or failure has its line in the list the user is shown.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(kDelete).size(), 1, 10000);
    QCOMPARE(m_fake.requestsFor(kDelete).first().field(QStringLiteral("ids")), QStringLiteral("1,3"));
    const QString text = m_boxes.first();
    QVERIFY2(text.startsWith(QStringLiteral("本地文件删除失败，请检查手动删除以下照片！")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("climb.jpg 的路径含有\".\"或\"..\"，未删除")));
    // The photo truly not there is told, and not the user's to delete.
    QVERIFY2(!text.contains(QStringLiteral("gone.jpg")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("rel.cr2 不是完整的文件路径，未删除")));
    QCOMPARE(readFile(dir + QStringLiteral("/keep/secret.jpg")), QByteArray("keep"));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/原片/ok.jpg")));
    QTRY_VERIFY_WITH_TIMEOUT(repliesHandled(view), 10000);
}

// Paths the service gives that leave the order's folder, by a linked
// folder or by naming another folder, are not deleted, and the user is
// told which.
void TestOriginalView::deletesOnlyInTheOrderFolder()
{
    const QString dir = m_dir.filePath(QStringLiteral("confined"));
    const HostileTree tree(dir);
    const QString order = dir + QStringLiteral("/order");
    QVERIFY(writeFile(order + QStringLiteral("/原片/own.jpg"), "x"));
    QVERIFY(tree.linkToOutside(order + QStringLiteral("/原始档")));
    setStored(QStringLiteral("301"),
              QJsonArray{image("1", "own.jpg", order + QStringLiteral("\\原片\\own.jpg")),
                         image("2", "other.jpg", dir + QStringLiteral("\\outside\\原片\\IMG_0001.jpg"))},
              QJsonArray{image("10", "victim.cr2", order + QStringLiteral("\\原始档\\victim.jpg"))});
    OriginalView *view = openView(QStringLiteral("301"), 3, order);
    QScopedPointer<OriginalView> owner(view);
    QCOMPARE(view->grid()->photoCount(), 3);
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);
    const QString text = m_boxes.first();
    QVERIFY2(text.contains(QStringLiteral("other.jpg 文件不在订单目录中，未删除")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("victim.cr2 路径经过链接目录，未删除: ")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("own.jpg")));
    QVERIFY(!QFileInfo::exists(order + QStringLiteral("/原片/own.jpg")));
    QString what;
    QVERIFY2(tree.untouched(&what), qPrintable(what));
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle() && repliesHandled(view), 10000);
}

// A service that was once told of temporary files (a killed run's, one
// still written) names them among the originals: the view never shows
// them, so a delete of everything shown never removes another run's file.
void TestOriginalView::leftoverTempsAreNeverShown()
{
    const QString dir = m_dir.filePath(QStringLiteral("temps"));
    QVERIFY(writeFile(dir + QStringLiteral("/原片/a.jpg"), "x"));
    LeftoverTemps temps(dir + QStringLiteral("/原片"));
    QVERIFY(temps.isValid());
    const QString stale = QFileInfo(temps.stale()).fileName();
    const QString live = QFileInfo(temps.live()).fileName();
    setStored(QStringLiteral("301"),
              QJsonArray{image("1", "a.jpg", dir + QStringLiteral("/原片/a.jpg")),
                         image("2", stale, temps.stale()), image("3", live, temps.live())},
              QJsonArray{image("10", live, temps.live())});
    OriginalView *view = openView(QStringLiteral("301"), 1, dir);
    QScopedPointer<OriginalView> owner(view);
    QCOMPARE(gridNames(view->grid()), QStringList{QStringLiteral("a.jpg")});

    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle() && repliesHandled(view), 10000);
    QCOMPARE(m_fake.requestsFor(kDelete).first().field(QStringLiteral("ids")), QStringLiteral("1"));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/原片/a.jpg")));
    QVERIFY(QFileInfo::exists(temps.live()));
    QVERIFY(temps.commitLive());
}

// The service does not take the delete: the file is gone already, the user
// is told just that (no "本地文件删除失败", no empty lines) and which photos
// the service still lists, and the buttons work again.
// Deleted once more, the photo is found absent and the service is told.
void TestOriginalView::failedSubmissionReturnsToIdle()
{
    const QString dir = m_dir.filePath(QStringLiteral("submission"));
    QVERIFY(writeFile(dir + QStringLiteral("/a.jpg"), "x"));
    setStored(QStringLiteral("301"), QJsonArray{image("1", "a.jpg", dir + QStringLiteral("/a.jpg"))}, QJsonArray());
    OriginalView *view = openView(QStringLiteral("301"), 1, dir);
    QScopedPointer<OriginalView> owner(view);
    QCOMPARE(view->grid()->photoCount(), 1);
    m_fake.setFault(kDelete, FakeOrderService::Fault::CodeZeroMessage, QStringLiteral("无权删除"));
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);
    QCOMPARE(m_boxes.first(),
             QStringLiteral("以下 1 张照片的文件已从本地删除，但服务器没有更新：\n无权删除\n请点击“刷新”，再删除一次这些照片：\na.jpg"));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/a.jpg")));
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle() && repliesHandled(view), 10000);
    QCOMPARE(view->grid()->photoCount(), 1);
    m_boxes.clear();

    m_fake.clearFaults();
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(kDelete).size(), 2, 10000);
    QCOMPARE(m_fake.requestsFor(kDelete).last().field(QStringLiteral("ids")), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle() && repliesHandled(view), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(view->grid()->photoCount(), 0, 10000);
}

// The service refuses the delete of hundreds of photos: the box says what
// to do and shows the first names, and its details hold every one.
void TestOriginalView::longRefusedListIsCutAndKeptWhole()
{
    const QString dir = m_dir.filePath(QStringLiteral("many"));
    QJsonArray stored;
    QStringList all;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(writeFile(dir + QLatin1Char('/') + name, "x"));
        stored.append(image(QString::number(i + 1), name, dir + QLatin1Char('/') + name));
        all << name;
    }
    setStored(QStringLiteral("301"), stored, QJsonArray());
    OriginalView *view = openView(QStringLiteral("301"), all.size(), dir);
    QScopedPointer<OriginalView> owner(view);
    QCOMPARE(view->grid()->photoCount(), all.size());
    m_fake.setFault(kDelete, FakeOrderService::Fault::CodeZeroMessage, QStringLiteral("无权删除"));
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 20000);
    const QString shown = m_shown.first();
    QVERIFY2(shown.startsWith(QStringLiteral("以下 300 张照片的文件已从本地删除，但服务器没有更新：\n无权删除\n"
                                             "请点击“刷新”，再删除一次这些照片：\nIMG_0000.jpg\n")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("\n……另有 \\d+ 张照片，见详细信息$"))), qPrintable(shown));
    const QStringList details = m_boxes.first().split(QLatin1Char('\n'));
    for (const QString &name : qAsConst(all))
        QVERIFY2(details.contains(name), qPrintable(name));
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle() && repliesHandled(view), 10000);
}

void TestOriginalView::failingShareIsNotAMissingFile_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("calls");
    QTest::newRow("EIO") << EIO << 0;
    QTest::newRow("ENOTCONN") << ENOTCONN << 0;
    QTest::newRow("ESTALE") << ESTALE << 0;
    // Its mount point gone, a share finds no file at all.
    QTest::newRow("ENOENT, the share vanished") << ENOENT << 0;
    QTest::newRow("EIO once") << EIO << 1;
    QTest::newRow("ENOTCONN once") << ENOTCONN << 1;
    QTest::newRow("ENOENT once") << ENOENT << 1;
}

// The share fails, for good or for one look, when the delete begins: the
// photo is still there, the service is not told of it, and the list the
// user is shown says the file could not be reached, never "文件不存在".
void TestOriginalView::failingShareIsNotAMissingFile()
{
    QFETCH(int, code);
    QFETCH(int, calls);
    SlowShare share;
    if (!share.isValid())
        QSKIP(qPrintable(share.unavailableReason()));
    QVERIFY(writeFile(share.sourcePath(QStringLiteral("order/原片/a.jpg")), "x"));
    const QString order = share.filePath(QStringLiteral("order"));
    setStored(QStringLiteral("301"), QJsonArray{image("1", "a.jpg", order + QStringLiteral("/原片/a.jpg"))}, QJsonArray());
    OriginalView *view = openView(QStringLiteral("301"), 1, order);
    QScopedPointer<OriginalView> owner(view);
    QCOMPARE(view->grid()->photoCount(), 1);
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    QVERIFY(share.fail(code, calls));
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);
    const QString text = m_boxes.first();
    QVERIFY2(!text.contains(QStringLiteral("不存在")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("a.jpg 无法访问（")) && text.contains(QStringLiteral("），未删除")),
             qPrintable(text));
    if (calls == 0)
        QVERIFY2(text.contains(HeldFolder::shareGoneText()), qPrintable(text));
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle() && repliesHandled(view), 10000);
    QVERIFY(m_fake.requestsFor(kDelete).isEmpty());
    QVERIFY(share.normal());
    QCOMPARE(readFile(share.sourcePath(QStringLiteral("order/原片/a.jpg"))), QByteArray("x"));
}

namespace {

// Every id the service was told of as deleted, in the order told.
QStringList toldIds(const FakeOrderService &fake)
{
    QStringList ids;
    for (const FakeOrderService::Request &request : fake.requestsFor(kDelete))
        ids << request.field(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return ids;
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// The view is closed while its delete runs on a share that answers slowly:
// it goes at once. Its jobs already under way are handed over and delete
// their photos once the share answers, and the service hears of each of
// them exactly once; the jobs that had not begun never run, and their
// photos, still on disk, are never told. A view opened again on the order
// shows those and deletes them, told once as well.
void TestOriginalView::closedMidDeleteStillTellsTheService()
{
    SlowShare share;
    if (!share.isValid())
        QSKIP(qPrintable(share.unavailableReason()));
    const QString order = share.filePath(QStringLiteral("order"));
    QJsonArray originals;
    QMap<QString, QString> sources;
    for (int i = 1; i <= 6; ++i) {
        const QString id = QString::number(i);
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
        QVERIFY(writeFile(share.sourcePath(QStringLiteral("order/原片/") + name), "x"));
        QVERIFY(writeFile(share.sourcePath(QStringLiteral("order/90/") + name), "x"));
        QJsonObject photo = image(id, name, order + QStringLiteral("/原片/") + name);
        photo.insert(QStringLiteral("localpath_90"), order + QStringLiteral("/90/") + name);
        originals.append(photo);
        sources.insert(id, share.sourcePath(QStringLiteral("order/原片/") + name));
    }
    setStored(QStringLiteral("301"), originals, QJsonArray());
    QScopedPointer<OriginalView> view(openView(QStringLiteral("301"), 6, order));
    QCOMPARE(view->grid()->photoCount(), 6);

    // Each job is held at its first removal: the pool's four threads are
    // busy, two jobs wait in its queue.
    HoldGate gate([](const QString &) { return true; }, std::chrono::seconds(30));
    HeldFolder::setRemoveHook(gate.hook());
    const auto unhook = qScopeGuard([] { HeldFolder::setRemoveHook(nullptr); });
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 4, 20000);

    // Closed while the share stands still, which it does for a while after.
    QVERIFY(share.hang(3000));
    QElapsedTimer closing;
    closing.start();
    view.reset();
    QVERIFY2(closing.elapsed() < SlowShare::kTestLongestStallMs, qPrintable(QString::number(closing.elapsed())));
    gate.release();

    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(kDelete).size(), 1, 20000);
    QStringList gone;
    QStringList kept;
    for (auto it = sources.begin(); it != sources.end(); ++it)
        (QFileInfo::exists(it.value()) ? kept : gone) << it.key();
    QCOMPARE(gone.size(), 4);
    QCOMPARE(sorted(toldIds(m_fake)), gone);
    // Told once: no later run, nor a second report of this one; and nothing
    // shown for a view that has gone.
    QVERIFY(!QTest::qWaitFor([this] { return m_fake.requestsFor(kDelete).size() > 1 || !m_boxes.isEmpty(); },
                             1000));
    QVERIFY(share.normal());

    HeldFolder::setRemoveHook(nullptr);
    view.reset(openView(QStringLiteral("301"), 2, order));
    QCOMPARE(view->grid()->photoCount(), 2);
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->isIdle() && repliesHandled(view.data()), 20000);
    QCOMPARE(sorted(toldIds(m_fake)), QStringList({"1", "2", "3", "4", "5", "6"}));
    for (const QString &source : qAsConst(sources))
        QVERIFY2(!QFileInfo::exists(source), qPrintable(source));
    QVERIFY(entries(share.sourcePath(QStringLiteral("order/90"))).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.requestsFor(kPhotos).size() == 3 && repliesHandled(view.data()), 10000);
    QCOMPARE(view->grid()->photoCount(), 0);
    QVERIFY(m_boxes.isEmpty());
}

// Two views delete the same twenty photos at once (two windows on one
// order), each removal of a file reached by both after both have looked at
// it: one of them finds the file gone. Every photo is gone and told to the
// service once, and neither view shows a failure.
void TestOriginalView::twoViewsDeleteTheSameFiles()
{
    const QString dir = m_dir.filePath(QStringLiteral("two"));
    QJsonArray originals;
    for (int i = 1; i <= 20; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(writeFile(dir + QStringLiteral("/原片/") + name, "x"));
        originals.append(image(QString::number(i), name, dir + QStringLiteral("/原片/") + name));
    }
    setStored(QStringLiteral("301"), originals, QJsonArray());
    QScopedPointer<OriginalView> first(openView(QStringLiteral("301"), 20, dir));
    QScopedPointer<OriginalView> second(openView(QStringLiteral("301"), 20, dir));
    QCOMPARE(first->grid()->photoCount(), 20);
    QCOMPARE(second->grid()->photoCount(), 20);

    MeetGate meet(2, std::chrono::seconds(5));
    HeldFolder::setRemoveHook(meet.hook());
    const auto unhook = qScopeGuard([] { HeldFolder::setRemoveHook(nullptr); });
    for (OriginalView *view : {first.data(), second.data()}) {
        view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
        view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(first->isIdle() && second->isIdle(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(repliesHandled(first.data()) && repliesHandled(second.data()), 10000);
    // Both reached every removal: each file was raced for.
    QCOMPARE(meet.all().size(), 20);
    for (const int came : meet.all())
        QCOMPARE(came, 2);
    QStringList all;
    for (int i = 1; i <= 20; ++i)
        all << QString::number(i);
    QCOMPARE(sorted(toldIds(m_fake)), sorted(all));
    QVERIFY(entries(dir + QStringLiteral("/原片")).isEmpty());
    // Both runs have ended and reloaded (after what they had to show).
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.requestsFor(kPhotos).size() == 4 && repliesHandled(first.data())
                                 && repliesHandled(second.data()),
                             10000);
    QCOMPARE(first->grid()->photoCount(), 0);
    QCOMPARE(second->grid()->photoCount(), 0);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
}

// Another deleter took every selected photo's files before this view's
// delete looked: the photos are gone as asked. The service is told, the
// view says the delete is done, and nothing is left to delete by hand.
void TestOriginalView::photosAlreadyGoneAreDeleted()
{
    const QString dir = m_dir.filePath(QStringLiteral("taken"));
    for (const char *name : {"a.jpg", "b.jpg"})
        QVERIFY(writeFile(dir + QStringLiteral("/原片/") + QLatin1String(name), "x"));
    setStored(QStringLiteral("301"),
              QJsonArray{image("1", "a.jpg", dir + QStringLiteral("/原片/a.jpg")),
                         image("2", "b.jpg", dir + QStringLiteral("/原片/b.jpg"))},
              QJsonArray());
    QScopedPointer<OriginalView> view(openView(QStringLiteral("301"), 2, dir));
    QCOMPARE(view->grid()->photoCount(), 2);
    QVERIFY(QDir(dir + QStringLiteral("/原片")).removeRecursively());
    // The list loaded after the delete closes the overlay: it comes late,
    // so what the overlay ends with can be read.
    m_fake.setFault(kPhotos, FakeOrderService::Fault::Delay, QString(), 3000);
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    int shown = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            const FullScreenLoading *overlay = FullScreenLoading::instance(view.data());
            shown = overlay ? overlay->currentState() : 0;
            return shown != 0;
        }(),
        10000);
    QCOMPARE(shown, 1); // its success state
    QCOMPARE(toldIds(m_fake), QStringList({"1", "2"}));
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.requestsFor(kPhotos).size() == 2 && repliesHandled(view.data()), 10000);
    QCOMPARE(view->grid()->photoCount(), 0);
    QVERIFY(m_boxes.isEmpty());
}

// The program ends while the delete of a view it closed still hangs: it
// ends all the same, with exit code 0. The program is this test run again,
// told by its environment to be the one that hangs.
void TestOriginalView::quitWhileAHandedOverDeleteHangs()
{
    if (qEnvironmentVariableIsSet("VQ_HANGING_DELETE")) {
        const QString dir = m_dir.filePath(QStringLiteral("quit"));
        QVERIFY(writeFile(dir + QStringLiteral("/a.jpg"), "x"));
        setStored(QStringLiteral("301"), QJsonArray{image("1", "a.jpg", dir + QStringLiteral("/a.jpg"))}, QJsonArray());
        // Never released: the job still waits when the program ends.
        static HoldGate *hang = new HoldGate([](const QString &) { return true; }, std::chrono::seconds(120));
        HeldFolder::setRemoveHook(hang->hook());
        QScopedPointer<OriginalView> view(openView(QStringLiteral("301"), 1, dir));
        view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
        view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(hang->waiting(), 1, 20000);
        view.reset();
        return;
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VQ_HANGING_DELETE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // What the program says when it fails, not its every request.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("quitWhileAHandedOverDeleteHangs")});
    QVERIFY(program.waitForStarted(10000));
    // Well before the job would end by itself.
    const bool ended = program.waitForFinished(60000);
    const QByteArray output = program.readAll();
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    QVERIFY2(ended, output.right(3000).constData());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             (QByteArray::number(program.exitCode()) + '\n' + output.right(3000)).constData());
    QVERIFY2(output.contains("PASS   : TestOriginalView::quitWhileAHandedOverDeleteHangs()"), output.right(3000).constData());
}

QTEST_MAIN(TestOriginalView)
#include "tst_originalview.moc"
