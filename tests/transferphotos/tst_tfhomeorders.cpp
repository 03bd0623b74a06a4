// The order search panel against the in-process order service over real
// HTTP: what it sends, in which order, and what it does with each reply,
// late and mismatched replies included.

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "base/servicetext.h"
#include "base/pathutil.h"
#include "public/toastwidget.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/fakelogin.h"
#include "tests/support/searchfailures.h"
#include "transferphotos/tfhomeorders.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"
#include "transferphotos/tfhomeorders_photodisplaywidget.h"
#include "base/orderreplies.h"

namespace {

// Action suffixes that the fake files each recorded request under. requestsFor() and
// Request::action() are compared against them, so a request counts only when its action matches
// one of these exactly.
const QString kSwitch = QStringLiteral("&m=public&a=switch_shop");
const QString kPersons = QStringLiteral("&m=order&a=get_persons");
const QString kOrderList = QStringLiteral("&m=order&a=order_list");
const QString kPhotos = QStringLiteral("&m=order&a=getorderphotoimg");

// One dialog that the panel opened modally. The title comes from the window. The text stays empty
// for any dialog that is not a QMessageBox.
struct Box
{
    QString title;
    QString text;
};
// Dialogs in the order they were opened. The hook in initTestCase fills it and init empties it, so
// each test sees only its own boxes.
QList<Box> s_boxes;

// Joins title and text with a bar so that one comparison checks both, for example "温馨提示|未检索到订单"
// for a search that found nothing.
QStringList boxTexts()
{
    QStringList texts;
    for (const Box &box : s_boxes)
        texts << box.title + QLatin1Char('|') + box.text;
    return texts;
}

// One image entry in the shape the fake's order model stores, with url and localpath empty. In
// orderPhotosReply the types "1", "2", "3" and "" sort out as two photos (types "1" and ""), one
// trial video and one retouched video.
QJsonObject image(const QString &id, const QString &name, const QString &type)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("img_name"), name},
                       {QStringLiteral("url"), QString()},
                       {QStringLiteral("localpath"), QString()},
                       {QStringLiteral("type"), type}};
}

// No BaseReq child left means no request of the panel is still waiting for its reply. The tests
// treat this as "every reply handled", so it only covers requests that are parented to the panel.
bool idle(tfhomeorders *panel)
{
    return panel->findChildren<BaseReq *>().isEmpty();
}

} // namespace

// Each slot gets a fresh model and a cleared request log from init. Panels made through newPanel
// are deleted in cleanup, once their requests have drained.
class TestTfHomeOrders : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once, then every test slot in declaration order, with init before
    // and cleanup after each one.
    void initTestCase();
    void init();
    void cleanup();

    void newPanelAsksForRetouchers();
    void noBranch();
    void searchSwitchesShopFirst_data();
    void searchSwitchesShopFirst();
    void returnSearchesLikeTheButton();
    void retoucherChosen();
    void errorReplies_data();
    void errorReplies();
    void unreachableServiceSaysSo();
    void emptyResultKeepsRows();
    void hugeServiceValuesCut();
    void staleOrderListDropped();
    void staleRetoucherListDropped();
    void branchChangeOnlyReloadsRetouchers();
    void orderPhotosReply();
    void orderPhotosForReplacedRowDropped();
    void searchIgnoredWhileImporting();
    void refreshAfterImportKeepsRows();
    void refreshFindingNothingIsQuiet();
    void calendarPopupSetsDate();
    void demoOrdersSearchable();
    void importedNamesWhole_data();
    void importedNamesWhole();
    void largeSearchFillsAcrossTurns_data();
    void largeSearchFillsAcrossTurns();
    void newSearchReplacesRunningFill();
    void renderPanel();

private:
    // Shows a new panel at a fixed size and lets its start-up requests finish, so that each test
    // starts with an empty request log.
    tfhomeorders *newPanel();
    // Presses "搜索" and waits until the order list has arrived.
    void search(tfhomeorders *panel);
    // Picks one (empty) IMG_1.jpg in folder sub for the order of row 0.
    void pickOnePhoto(tfhomeorders *panel, const QString &sub);
    // "全部开始", then every copy of the started order done and the order
    // finished, as the window does with the engine's results.
    void importAsTheEngineWould(tfhomeorders *panel);
    // Orders "DD100000" on, one per customer "客户0" on, in the service.
    void loadManyOrders(int count);
    // Searches by keyword with the button, without waiting.
    void startKeywordSearch(tfhomeorders *panel, const QString &keyword);

    // One service for the whole run, started in initTestCase. Its model, faults, handlers and
    // request log are reset in init.
    FakeOrderService m_fake;
    // g_dataDir and every order's shared folder point into this directory.
    QTemporaryDir m_dir;
    // Panels owned by the test. cleanup waits until they are idle, then deletes them.
    QList<tfhomeorders *> m_panels;
};

void TestTfHomeOrders::initTestCase()
{
    // The temporary directory must exist before g_dataDir is pointed at it.
    QVERIFY(m_dir.isValid());
    // Lets QSignalSpy keep the QMap argument of changeShop, which searchSwitchesShopFirst reads
    // back.
    qRegisterMetaType<QMap<QString, QString>>();
    // The fake must be listening before its index URL is read and handed to the panel's requests.
    QVERIFY(m_fake.start(FakeOrderService::Mode::Http));
    g_indexUrl = m_fake.indexUrl();
    g_dataDir = m_dir.path() + QLatin1Char('/');
    // Long enough for the fake to build a reply of thousands of orders on a
    // machine that sanitizers and parallel tests slow down; no test here
    // waits for the client to give up.
    BaseReq::setTransferTimeout(30000);
    // Every modal dialog is recorded and answered with Ok without being shown, so no test blocks
    // on a box and each box can be compared afterwards.
    ModalBox::setHook([](QDialog *dialog) {
        Box box;
        box.title = dialog->windowTitle();
        if (auto *message = qobject_cast<QMessageBox *>(dialog))
            box.text = message->text();
        s_boxes << box;
        return int(QMessageBox::Ok);
    });
}

void TestTfHomeOrders::init()
{
    s_boxes.clear();
    // Each test starts with photo uploads, since a test can change this global.
    g_uploadType.store(int(UploadType::Photos));
    // The first shop, "11", is the one a new panel asks about. That is why the tests expect shopid
    // 11 until the branch combo is changed to index 1, shop "12".
    g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), QString()},
                  ShopInfo{QStringLiteral("12"), QStringLiteral("二号店"), QString()}};
    m_fake.loadModel(FakeModel::testData());
    // Orders with a shared folder, so files can be picked for them.
    QJsonArray orders = m_fake.modelStore().list(QStringLiteral("orders"));
    // QJsonArray hands out copies, so each order is changed and put back. The selection date set
    // to today is what lets the "selection date today" row find both orders.
    for (int i = 0; i < orders.size(); ++i) {
        QJsonObject order = orders.at(i).toObject();
        order.insert(QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), m_dir.path()}});
        order.insert(QStringLiteral("selectphototime"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        orders.replace(i, order);
    }
    m_fake.modelStore().setList(QStringLiteral("orders"), orders);
    // Faults and handlers set by one test would otherwise reach the next one's requests.
    m_fake.clearFaults();
    m_fake.clearHandlers();
    m_fake.clearRequests();
}

void TestTfHomeOrders::cleanup()
{
    // QTRY_VERIFY fails after its default five seconds. A reply that is still outstanding
    // therefore fails the test instead of arriving for a deleted panel.
    for (tfhomeorders *panel : qAsConst(m_panels))
        QTRY_VERIFY(idle(panel));
    qDeleteAll(m_panels);
    m_panels.clear();
}

tfhomeorders *TestTfHomeOrders::newPanel()
{
    auto *panel = new tfhomeorders();
    m_panels << panel;
    panel->resize(1200, 700);
    panel->show();
    // A timeout here only warns. The test goes on, and any late start-up request would later show
    // up in its counts.
    if (!QTest::qWaitFor([panel]() { return idle(panel); }, 5000))
        qWarning("面板的请求未在 5 秒内结束");
    // Drops the start-up retoucher request, so that counts such as requestsFor(kPersons).size() in
    // a test start from zero.
    m_fake.clearRequests();
    return panel;
}

void TestTfHomeOrders::search(tfhomeorders *panel)
{
    // Waiting for one more list request, then for idle, proves both that the shop switch went
    // through and that the list reply has been handled.
    const int before = m_fake.requestsFor(kOrderList).size();
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), before + 1);
    QTRY_VERIFY(idle(panel));
}

void TestTfHomeOrders::pickOnePhoto(tfhomeorders *panel, const QString &sub)
{
    // The file is created empty in folder sub of the temporary directory.
    QDir().mkpath(m_dir.path() + QLatin1Char('/') + sub);
    const QString photo = m_dir.path() + QLatin1Char('/') + sub + QStringLiteral("/IMG_1.jpg");
    QFile file(photo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The picker is replaced for this one click and returns the file without a dialog. In
    // refreshAfterImportKeepsRows this one pick gives the order four selected entries.
    tfhomeorders_OrderListWidget::setFilePicker(
        [photo](QWidget *, const QString &, const QString &) { return QStringList{photo}; });
    // Column 6 of row 0 holds the row's button widget, where the select button lives.
    QTest::mouseClick(panel->orderListWidget()->tableWidget()->cellWidget(0, 6)->findChild<QPushButton *>(
                          QStringLiteral("selectPhotosButton")),
                      Qt::LeftButton);
    // Clears the picker again, so that no later click gets this file.
    tfhomeorders_OrderListWidget::setFilePicker(nullptr);
}

void TestTfHomeOrders::importAsTheEngineWould(tfhomeorders *panel)
{
    auto *table = panel->orderListWidget();
    // Both spies must fire exactly once: the table emits for the click and the panel relays it,
    // together with the orders to run.
    QSignalSpy started(table, &tfhomeorders_OrderListWidget::startImportAllOrders);
    QSignalSpy relayed(panel, &tfhomeorders::startImportAllOrders);
    QTest::mouseClick(table->findChild<QPushButton *>(QStringLiteral("startAllButton")), Qt::LeftButton);
    QCOMPARE(started.size(), 1);
    QCOMPARE(relayed.size(), 1);
    // The first relayed order is the one being run, and its row is used below to move on.
    const OrderInfo running = relayed.first().at(0).value<QList<OrderInfo>>().first();
    // Four copies, one for each selected entry that pickOnePhoto gives. Each is reported done with
    // status 0 before the order is marked Done and startNext is called for its row.
    for (int i = 0; i < 4; ++i)
        panel->updatePhotoStatus(running, i, QStringLiteral("IMG_1.jpg"), 0);
    panel->setOrderStatus(running, OrderRunState::Done);
    panel->startNext(running.row);
}

void TestTfHomeOrders::newPanelAsksForRetouchers()
{
    // The panel is not shown here, yet the retoucher request still goes out on construction.
    auto *panel = new tfhomeorders();
    m_panels << panel;
    QTRY_COMPARE(m_fake.requestsFor(kPersons).size(), 1);
    const auto request = m_fake.requestsFor(kPersons).first();
    // Shop 11 is the first entry of g_shopList.
    QCOMPARE(request.field(QStringLiteral("shopid")), QStringLiteral("11"));
    // The id fields are sent but are empty, because no shop switch has supplied them yet.
    for (const char *name : {"eid", "superid", "personid"}) {
        QVERIFY(request.hasField(QLatin1String(name)));
        QVERIFY(request.field(QLatin1String(name)).isEmpty());
    }
    auto *combo = panel->findChild<QComboBox *>(QStringLiteral("m_tiaoseCombo"));
    // "全部" comes first and the fake's one retoucher second, with "全部" chosen.
    QTRY_COMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("全部"));
    QCOMPARE(combo->itemText(1), QStringLiteral("周修图"));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(panel->objectName(), QStringLiteral("tfhomeorders"));
    QVERIFY(panel->findChild<tfhomeorders_OrderListWidget *>(QStringLiteral("m_orderListWidget")));
    QVERIFY(panel->findChild<tfhomeorders_PhotoDisplayWidget *>(QStringLiteral("m_photoDisplayWidget")));
    // Opening a panel neither switches the shop nor lists orders; only a search does that.
    QVERIFY(m_fake.requestsFor(kSwitch).isEmpty());
    QVERIFY(m_fake.requestsFor(kOrderList).isEmpty());
}

// An account without a branch: the panel asks the service nothing, says so
// once when it opens, in the words every tool uses, and in the branch
// field; 搜索 (also after an import run ends) and Enter in the keyword
// field say it again.
void TestTfHomeOrders::noBranch()
{
    // This login leaves the shop list empty, which the next check confirms.
    const FakeLogin noShop(QStringLiteral("noshop"), QStringLiteral("demo123"));
    QVERIFY(noShop.ok());
    QVERIFY(g_shopList.isEmpty());
    // Anything recorded before the panel exists is dropped, so the last check counts only the
    // panel's requests.
    m_fake.clearRequests();
    QWidget window;
    // The panel is parented to the window and dies with it, so it is not added to m_panels.
    auto *panel = new tfhomeorders(&window);
    window.resize(1200, 700);
    window.show();
    QTRY_COMPARE(s_boxes.size(), 1);
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("温馨提示|") + OrderService::noShopText()});
    // After a pause the count is still one, so the notice on opening is not repeated.
    QTest::qWait(200);
    QCOMPARE(s_boxes.size(), 1);
    QVERIFY(!window.findChild<ToastWidget *>());
    auto *branch = panel->findChild<QComboBox *>(QStringLiteral("m_branchCombo"));
    QCOMPARE(branch->count(), 0);
    QCOMPARE(branch->placeholderText(), OrderService::noShopBoxText());
    auto *button = panel->findChild<QPushButton *>(QStringLiteral("searchButton"));
    // An import run that starts and ends must leave the button enabled, so the click below still
    // reaches the no-branch notice.
    panel->setImporting(true);
    panel->setImporting(false);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(s_boxes.size(), 2);
    QTest::keyClick(panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit")), Qt::Key_Return);
    QTRY_COMPARE(s_boxes.size(), 3);
    for (const Box &box : qAsConst(s_boxes))
        QCOMPARE(box.text, OrderService::noShopText());
    // None of the three notices came from a service reply.
    QVERIFY(m_fake.requests().isEmpty());
}

void TestTfHomeOrders::searchSwitchesShopFirst_data()
{
    // type is the search-type combo index, keyword is the value the list request must carry,
    // searchType is the code sent for that type, and found is the number of orders expected.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("searchType");
    QTest::addColumn<int>("found");
    // The selection-date field is left at its default, today, and both orders match because init
    // gave them today's selection date.
    QTest::newRow("selection date today") << 2 << QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) << "5"
                                          << 2;
    QTest::newRow("shot date") << 1 << "2024-05-07" << "4" << 1;
    QTest::newRow("keyword") << 0 << "A20240612002" << "1" << 1;
    // Spaces, non-ASCII text and the characters &, +, %, = and # must come through form encoding
    // unchanged, leading and trailing spaces included. Nothing matches, so the no-result notice
    // opens.
    QTest::newRow("keyword with form characters") << 0 << " a&b+c%d=e# 张 " << "1" << 0;
}

void TestTfHomeOrders::searchSwitchesShopFirst()
{
    QFETCH(int, type);
    QFETCH(QString, keyword);
    QFETCH(QString, searchType);
    QFETCH(int, found);
    auto *panel = newPanel();
    panel->findChild<QComboBox *>(QStringLiteral("m_searchTypeCombo"))->setCurrentIndex(type);
    // For type 2 nothing is set, so the field keeps its default date.
    if (type == 0)
        panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit"))->setText(keyword);
    else if (type == 1)
        panel->findChild<QDateEdit *>(QStringLiteral("m_shotDateEdit"))->setDate(QDate::fromString(keyword, Qt::ISODate));
    // Changing the search type or a date sends nothing.
    QVERIFY(m_fake.requests().isEmpty());
    QSignalSpy shops(panel, &tfhomeorders::changeShop);

    const int before = m_fake.requestsFor(kOrderList).size();
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), before + 1);
    // For the empty result, the notice is awaited as well as the end of the requests.
    if (found == 0)
        QTRY_COMPARE(s_boxes.size(), 1);
    QTRY_VERIFY(idle(panel));

    const QList<FakeOrderService::Request> requests = m_fake.requests();
    // Exactly two requests: the switch first, then the list. The list carries the ids the switch
    // reply supplied, eid and personid 7001 and superid 9001.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).action(), kSwitch);
    QCOMPARE(requests.at(0).field(QStringLiteral("shopid")), QStringLiteral("11"));
    const FakeOrderService::Request list = requests.at(1);
    QCOMPARE(list.action(), kOrderList);
    QCOMPARE(list.field(QStringLiteral("keyword")), keyword);
    QCOMPARE(list.field(QStringLiteral("searchtype")), searchType);
    QVERIFY(list.hasField(QStringLiteral("role7id")));
    // With "全部" chosen, role7id is sent but empty.
    QVERIFY(list.field(QStringLiteral("role7id")).isEmpty());
    QCOMPARE(list.field(QStringLiteral("ratio")), QStringLiteral("90"));
    QCOMPARE(list.field(QStringLiteral("shopid")), QStringLiteral("11"));
    QCOMPARE(list.field(QStringLiteral("eid")), QStringLiteral("7001"));
    QCOMPARE(list.field(QStringLiteral("superid")), QStringLiteral("9001"));
    QCOMPARE(list.field(QStringLiteral("personid")), QStringLiteral("7001"));
    // The order of the body's fields is fixed. The shot-date row needs no escaping, so its exact
    // leading bytes can be compared.
    QVERIFY(list.body.startsWith("keyword="));
    if (type == 1)
        QVERIFY(list.body.startsWith("keyword=2024-05-07&searchtype=4&role7id=&ratio=90&shopid=11&eid=7001"
                                     "&superid=9001&personid=7001"));

    // The switch is announced once, with the manager id equal to the eid.
    QCOMPARE(shops.size(), 1);
    const auto shop = shops.first().at(0).value<QMap<QString, QString>>();
    QCOMPARE(shop.value(QStringLiteral("shopid")), QStringLiteral("11"));
    QCOMPARE(shop.value(QStringLiteral("superid")), QStringLiteral("9001"));
    QCOMPARE(shop.value(QStringLiteral("managerid")), QStringLiteral("7001"));
    QCOMPARE(panel->eid(), QStringLiteral("7001"));
    // The photo grid receives the same shop and ids that the switch returned.
    auto *grid = panel->photoDisplayWidget();
    QCOMPARE(grid->shopId, QStringLiteral("11"));
    QCOMPARE(grid->eid, QStringLiteral("7001"));
    QCOMPARE(grid->superId, QStringLiteral("9001"));

    auto *table = panel->orderListWidget();
    QCOMPARE(table->orderCount(), found);
    // An empty result shows the notice and fills no row.
    if (found == 0) {
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("温馨提示|未检索到订单")});
        return;
    }
    QVERIFY(s_boxes.isEmpty());
    // Each order's row field matches the table row that shows it.
    for (int row = 0; row < found; ++row)
        QCOMPARE(table->orderAt(row).row, row);
    // The service allows opening folders ("openypml" 1).
    QVERIFY(table->tableWidget()->cellWidget(0, 6)->findChild<QPushButton *>(QStringLiteral("openFolderButton")));
}

void TestTfHomeOrders::returnSearchesLikeTheButton()
{
    auto *panel = newPanel();
    auto *combo = panel->findChild<QComboBox *>(QStringLiteral("m_searchTypeCombo"));
    // Return only searches from the keyword field, which type 0 makes visible.
    combo->setCurrentIndex(0);
    auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit"));
    QVERIFY(edit->isVisible());
    edit->setText(QStringLiteral("张伟"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 1);
    QTRY_VERIFY(idle(panel));
    // Return goes through the same shop switch first.
    QCOMPARE(m_fake.requests().first().action(), kSwitch);
    QCOMPARE(panel->orderListWidget()->orderCount(), 1);
    QCOMPARE(panel->orderListWidget()->orderAt(0).mname, QStringLiteral("张伟"));
    QCOMPARE(panel->orderListWidget()->orderAt(0).shotdate_month, QStringLiteral("05"));
}

void TestTfHomeOrders::retoucherChosen()
{
    auto *panel = newPanel();
    // Index 1 is the fake's one retoucher, whose id 41 goes out as role7id. Going back to index 0
    // sends it empty.
    panel->findChild<QComboBox *>(QStringLiteral("m_tiaoseCombo"))->setCurrentIndex(1);
    search(panel);
    QCOMPARE(m_fake.requestsFor(kOrderList).last().field(QStringLiteral("role7id")), QStringLiteral("41"));
    panel->findChild<QComboBox *>(QStringLiteral("m_tiaoseCombo"))->setCurrentIndex(0);
    search(panel);
    QVERIFY(m_fake.requestsFor(kOrderList).last().field(QStringLiteral("role7id")).isEmpty());
}

void TestTfHomeOrders::errorReplies_data()
{
    // A search that fails says so, whichever of its two requests failed.
    SearchFailures::addRows(QStringLiteral("温馨提示|"));
    // One more row for this panel: the list reply carries a numeric code, and the box shows the
    // text the row gives.
    QTest::newRow("numeric code") << kOrderList << FakeOrderService::Fault::NumericCode << "温馨提示|获取成功";
}

void TestTfHomeOrders::errorReplies()
{
    QFETCH(QString, action);
    QFETCH(FakeOrderService::Fault, fault);
    QFETCH(QString, box);
    auto *panel = newPanel();
    // A good search first fills two rows, so it can be checked that a failing search leaves them
    // alone.
    search(panel);
    const OrderInfo before = panel->orderListWidget()->orderAt(0);
    QVERIFY(before.row == 0);
    // Later, only the failing search's boxes and requests are counted.
    s_boxes.clear();
    m_fake.clearRequests();

    m_fake.setFault(action, fault, QStringLiteral("门店已停用"));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    // A closed connection is tried once more by the network layer.
    QTRY_VERIFY(!m_fake.requestsFor(action).isEmpty());
    QTRY_VERIFY(idle(panel));
    // Exactly one box per failure, whichever request failed.
    QTRY_COMPARE(boxTexts(), QStringList{box});
    // When the switch fails, the list is never asked for.
    if (action == kSwitch)
        QVERIFY(m_fake.requestsFor(kOrderList).isEmpty());
    QCOMPARE(panel->orderListWidget()->orderCount(), 2);
    QCOMPARE(panel->orderListWidget()->orderAt(0).order_photo_id, before.order_photo_id);
}

// The service cannot be reached at all: the search says so.
void TestTfHomeOrders::unreachableServiceSaysSo()
{
    auto *panel = newPanel();
    const QString served = g_indexUrl;
    // The guard puts the fake's URL back even when a check fails, so the later tests still reach
    // it.
    const auto restore = qScopeGuard([served]() { g_indexUrl = served; });
    {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer probe;
        // The probe's port is released when the block ends, which leaves a local address with no
        // listener.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        g_indexUrl = QStringLiteral("http://127.0.0.1:%1/index.php?").arg(probe.serverPort());
    }
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    QTRY_COMPARE(boxTexts(), QStringList{QStringLiteral("温馨提示|搜索订单失败：网络连接失败，请稍后重试")});
    QTRY_VERIFY(idle(panel));
    // newPanel made no search, so the table is still empty after the failure.
    QCOMPARE(panel->orderListWidget()->orderCount(), 0);
}

void TestTfHomeOrders::emptyResultKeepsRows()
{
    auto *panel = newPanel();
    search(panel);
    QCOMPARE(panel->orderListWidget()->orderCount(), 2);
    // Keyword search for text that matches no order.
    panel->findChild<QComboBox *>(QStringLiteral("m_searchTypeCombo"))->setCurrentIndex(0);
    panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit"))->setText(QStringLiteral("没有这个订单"));
    search(panel);
    QTRY_COMPARE(boxTexts(), QStringList{QStringLiteral("温馨提示|未检索到订单")});
    // The two rows of the earlier search stay, and the notice is the only sign of the empty
    // result.
    QCOMPARE(panel->orderListWidget()->orderCount(), 2);
}

// A customer name of two million characters stalled the window for
// seconds while the table measured it: what reaches the table is cut.
void TestTfHomeOrders::hugeServiceValuesCut()
{
    QJsonArray orders = m_fake.modelStore().list(QStringLiteral("orders"));
    QJsonObject first = orders.at(0).toObject();
    // The text is 张 followed by two million w characters, 2,000,001 characters in all.
    const QString huge = QStringLiteral("张") + QString(2 * 1000 * 1000, QLatin1Char('w'));
    first.insert(QStringLiteral("mname"), huge);
    // The first order's customer and photographer values carry the huge text.
    first.insert(QStringLiteral("wname"), QString());
    first.insert(QStringLiteral("role1"), huge);
    orders.replace(0, first);
    m_fake.modelStore().setList(QStringLiteral("orders"), orders);

    auto *panel = newPanel();
    search(panel);
    QCOMPARE(panel->orderListWidget()->orderCount(), 2);
    QTableWidget *table = panel->orderListWidget()->tableWidget();
    int hugeRows = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (const auto column : {tfhomeorders_OrderListWidget::Column::CustomerName,
                                  tfhomeorders_OrderListWidget::Column::Photographer}) {
            const QString text = panel->orderListWidget()->cellText(row, column);
            // No checked cell may be longer than ServiceText::kCellChars.
            QVERIFY2(text.size() <= ServiceText::kCellChars, qPrintable(QString::number(text.size())));
            // U+2026 is the horizontal ellipsis that marks a cut value.
            if (text.startsWith(QStringLiteral("张w")) && text.endsWith(QChar(0x2026)))
                ++hugeRows;
        }
    }
    // Two cells, the customer name and photographer of the huge order, are cut. The other order's
    // cells are not.
    QCOMPARE(hugeRows, 2);
}

void TestTfHomeOrders::staleOrderListDropped()
{
    auto *panel = newPanel();
    panel->findChild<QComboBox *>(QStringLiteral("m_searchTypeCombo"))->setCurrentIndex(0);
    auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit"));

    // The first search's answer is slow and arrives after the second's.
    m_fake.setFault(kOrderList, FakeOrderService::Fault::Delay, QString(), 1000);
    edit->setText(QStringLiteral("A20240507001"));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 1);
    m_fake.clearFaults();
    edit->setText(QStringLiteral("A20240612002"));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 2);
    // The second search's single order shows first.
    QTRY_COMPARE(panel->orderListWidget()->orderCount(), 1);
    QCOMPARE(panel->orderListWidget()->orderAt(0).orderpayforkey, QStringLiteral("A20240612002"));
    // Once the slow answer is in too, the table still shows the newer search.
    QTRY_VERIFY(idle(panel));
    QCOMPARE(panel->orderListWidget()->orderCount(), 1);
    QCOMPARE(panel->orderListWidget()->orderAt(0).orderpayforkey, QStringLiteral("A20240612002"));
}

void TestTfHomeOrders::staleRetoucherListDropped()
{
    auto *panel = newPanel();
    auto *branch = panel->findChild<QComboBox *>(QStringLiteral("m_branchCombo"));
    auto *combo = panel->findChild<QComboBox *>(QStringLiteral("m_tiaoseCombo"));
    // Only the retoucher request for shop 12 is delayed by a second. Switching back to shop 11
    // sends a fast one.
    m_fake.setFault(kPersons, FakeOrderService::Fault::Delay, QString(), 1000);
    branch->setCurrentIndex(1);
    QTRY_COMPARE(m_fake.requestsFor(kPersons).size(), 1);
    m_fake.clearFaults();
    branch->setCurrentIndex(0);
    QTRY_COMPARE(m_fake.requestsFor(kPersons).size(), 2);
    QTRY_VERIFY(idle(panel));
    // The combo holds shop 11's list, "周修图", and not the "孙修图" that shop 12 gives, although shop
    // 12's answer came last.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("全部"));
    QCOMPARE(combo->itemText(1), QStringLiteral("周修图"));

    // Two answers that both count leave one "全部" and one list.
    panel->reqTiaoseList();
    QTRY_VERIFY(idle(panel));
    QCOMPARE(combo->count(), 2);
    combo->setCurrentIndex(1);
    search(panel);
    // The retoucher's id still reaches the search after the reload.
    QCOMPARE(m_fake.requestsFor(kOrderList).last().field(QStringLiteral("role7id")), QStringLiteral("41"));
}

void TestTfHomeOrders::branchChangeOnlyReloadsRetouchers()
{
    auto *panel = newPanel();
    search(panel);
    m_fake.clearRequests();
    // Index 1 is shop 12. Changing the branch only asks for its retouchers.
    panel->findChild<QComboBox *>(QStringLiteral("m_branchCombo"))->setCurrentIndex(1);
    QTRY_COMPARE(m_fake.requestsFor(kPersons).size(), 1);
    QTRY_VERIFY(idle(panel));
    // One request in total: no switch and no order list until the next search.
    QCOMPARE(m_fake.requests().size(), 1);
    const auto request = m_fake.requestsFor(kPersons).first();
    QCOMPARE(request.field(QStringLiteral("shopid")), QStringLiteral("12"));
    // The ids of the previous switch until the next search.
    QCOMPARE(request.field(QStringLiteral("eid")), QStringLiteral("7001"));
    // The rows of the earlier search stay.
    QCOMPARE(panel->orderListWidget()->orderCount(), 2);
    auto *combo = panel->findChild<QComboBox *>(QStringLiteral("m_tiaoseCombo"));
    QCOMPARE(combo->itemText(1), QStringLiteral("孙修图"));

    search(panel);
    // The next search switches to shop 12, takes its eid 7002 and lists its one order.
    QCOMPARE(m_fake.requestsFor(kSwitch).last().field(QStringLiteral("shopid")), QStringLiteral("12"));
    QCOMPARE(panel->eid(), QStringLiteral("7002"));
    QCOMPARE(panel->orderListWidget()->orderCount(), 1);
    QCOMPARE(panel->orderListWidget()->orderAt(0).order_photo_id, QStringLiteral("303"));
}

void TestTfHomeOrders::orderPhotosReply()
{
    auto *panel = newPanel();
    search(panel);
    auto *table = panel->orderListWidget();
    // Row 1 becomes the current order, which the grid then shows.
    table->tableWidget()->selectRow(1);
    QCOMPARE(panel->currentOrder().row, 1);

    // Order 301 is the one the search put in row 0, as the request below confirms.
    const int index = m_fake.modelStore().orderIndex(QStringLiteral("301"));
    QJsonObject stored = m_fake.modelStore().list(QStringLiteral("orders")).at(index).toObject();
    stored.insert(QStringLiteral("images"), QJsonArray{image("1", "a.jpg", "1"), image("2", "t.mp4", "2"),
                                                       image("3", "r.mp4", "3"), image("4", "b.jpg", "")});
    m_fake.modelStore().replaceAt(QStringLiteral("orders"), index, stored);

    // Not the current order: the table's copy changes, the grid does not.
    panel->getOrderImportPhotos(table->orderAt(0));
    QTRY_VERIFY(idle(panel));
    const auto request = m_fake.requestsFor(kPhotos).last();
    QCOMPARE(request.field(QStringLiteral("order_photo_id")), QStringLiteral("301"));
    QCOMPARE(request.field(QStringLiteral("ratio")), QStringLiteral("90"));
    QCOMPARE(request.field(QStringLiteral("personid")), QStringLiteral("7001"));
    // The table's copy of row 0 gets the sorted lists. The grid keeps order 302, which it showed
    // before.
    QCOMPARE(table->orderAt(0).photos.size(), 2);
    QCOMPARE(table->orderAt(0).trialVideos.size(), 1);
    QCOMPARE(table->orderAt(0).retouchedVideos.size(), 1);
    QCOMPARE(panel->photoDisplayWidget()->shownOrder().order_photo_id, QStringLiteral("302"));

    // The current order: the grid shows the new lists.
    table->tableWidget()->selectRow(0);
    // Order 301 is current now, so the new single-photo list reaches the grid.
    stored.insert(QStringLiteral("images"), QJsonArray{image("5", "c.jpg", "1")});
    m_fake.modelStore().replaceAt(QStringLiteral("orders"), index, stored);
    panel->getOrderImportPhotos(table->orderAt(0));
    QTRY_VERIFY(idle(panel));
    QCOMPARE(table->orderAt(0).photos.size(), 1);
    QCOMPARE(panel->photoDisplayWidget()->shownOrder().photos.size(), 1);
    QCOMPARE(panel->photoDisplayWidget()->shownOrder().photos.first().img_name, QStringLiteral("c.jpg"));

    // An error reply changes nothing and shows nothing.
    m_fake.setFault(kPhotos, FakeOrderService::Fault::CodeZeroMsg, QStringLiteral("失败"));
    panel->getOrderImportPhotos(table->orderAt(0));
    QTRY_VERIFY(idle(panel));
    QCOMPARE(table->orderAt(0).photos.size(), 1);
    QVERIFY(s_boxes.isEmpty());
}

void TestTfHomeOrders::orderPhotosForReplacedRowDropped()
{
    auto *panel = newPanel();
    search(panel);
    auto *table = panel->orderListWidget();
    const int index = m_fake.modelStore().orderIndex(QStringLiteral("301"));
    QJsonObject stored = m_fake.modelStore().list(QStringLiteral("orders")).at(index).toObject();
    stored.insert(QStringLiteral("images"), QJsonArray{image("1", "a.jpg", "1")});
    m_fake.modelStore().replaceAt(QStringLiteral("orders"), index, stored);

    // The delay gives time to rebuild the rows before the photos reply for order 301 comes in.
    m_fake.setFault(kPhotos, FakeOrderService::Fault::Delay, QString(), 300);
    panel->getOrderImportPhotos(table->orderAt(0));
    QTRY_COMPARE(m_fake.requestsFor(kPhotos).size(), 1);
    // The rows are rebuilt before the answer comes: row 0 is another order.
    table->clearOrders();
    // The new row 0 holds order 999, not the order the reply is for.
    OrderInfo other = table->orderAt(0);
    other.order_photo_id = QStringLiteral("999");
    other.orderpayforkey = QStringLiteral("X1");
    table->addOrderRow(other);
    QTRY_VERIFY(idle(panel));
    QCOMPARE(table->orderAt(0).order_photo_id, QStringLiteral("999"));
    // The late reply for 301 is not written into the order that now holds row 0.
    QVERIFY(table->orderAt(0).photos.isEmpty());
}

void TestTfHomeOrders::searchIgnoredWhileImporting()
{
    auto *panel = newPanel();
    search(panel);
    m_fake.clearRequests();
    auto *button = panel->findChild<QPushButton *>(QStringLiteral("searchButton"));
    panel->setImporting(true);
    // While importing, the button is disabled.
    QVERIFY(!button->isEnabled());
    // Return in the keyword box is no way around it.
    panel->findChild<QComboBox *>(QStringLiteral("m_searchTypeCombo"))->setCurrentIndex(0);
    QTest::keyClick(panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit")), Qt::Key_Return);
    // Neither Return nor a direct call starts a request. The panel is idle at once, with no
    // waiting.
    panel->onSearchClick();
    QVERIFY(idle(panel));

    panel->setImporting(false);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 1);
    QTRY_VERIFY(idle(panel));
    // Once the import ends, a search runs its full switch and list again.
    QCOMPARE(m_fake.requestsFor(kSwitch).size(), 1);

    // A full answer that arrives once an import has begun is not applied.
    m_fake.setFault(kOrderList, FakeOrderService::Fault::Delay, QString(), 300);
    panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit"))->setText(QStringLiteral("A20240612002"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 2);
    panel->setImporting(true);
    QTRY_VERIFY(idle(panel));
    // This search would have given one order, so two rows prove its reply was not applied.
    QCOMPARE(panel->orderListWidget()->orderCount(), 2);
    panel->setImporting(false);
}

void TestTfHomeOrders::refreshAfterImportKeepsRows()
{
    auto *panel = newPanel();
    search(panel);
    auto *table = panel->orderListWidget();
    pickOnePhoto(panel, QStringLiteral("in"));
    // One picked file gives four selected entries. Their folder sits under the shot date and the
    // order's key.
    QCOMPARE(table->orderAt(0).selectedFiles.size(), 4);
    QVERIFY(PathUtil::toFs(table->orderAt(0).selectedFiles.first().targetDir)
                .startsWith(m_dir.path() + QStringLiteral("/2024/05/07/A20240507001-1")));

    const int index = m_fake.modelStore().orderIndex(QStringLiteral("301"));
    QJsonObject stored = m_fake.modelStore().list(QStringLiteral("orders")).at(index).toObject();
    // The fake now reports IMG_1.jpg for order 301. After the refresh, the imported column reads
    // "1/0/0".
    stored.insert(QStringLiteral("images"), QJsonArray{image("1", "IMG_1.jpg", "1")});
    m_fake.modelStore().replaceAt(QStringLiteral("orders"), index, stored);
    s_boxes.clear();
    m_fake.clearRequests();

    importAsTheEngineWould(panel);

    // Ending the run refreshes the list once, without a shop switch.
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 1);
    QTRY_VERIFY(idle(panel));
    QVERIFY(m_fake.requestsFor(kSwitch).isEmpty());
    QCOMPARE(table->orderCount(), 2);
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Imported), QStringLiteral("1/0/0"));
    // The picks, the rows and the finished status survive the refresh.
    QCOMPARE(table->orderAt(0).selectedFiles.size(), 4);
    QCOMPARE(table->orderAt(0).uploadStatus, QStringLiteral("导片完成"));
    QTRY_COMPARE(s_boxes.size(), 1);
    // The refresh ends with one box, the summary titled "全部导完".
    QCOMPARE(s_boxes.first().title, QStringLiteral("全部导完"));
}

// The refresh after a batch finds none of the orders (another branch
// took them, the day changed): the summary box stays the only box.
void TestTfHomeOrders::refreshFindingNothingIsQuiet()
{
    auto *panel = newPanel();
    search(panel);
    auto *table = panel->orderListWidget();
    pickOnePhoto(panel, QStringLiteral("quiet"));
    // Every list request now gets a success code with no orders.
    m_fake.setHandler(kOrderList, [](const FakeOrderService::Request &) {
        return QJsonObject{{QStringLiteral("code"), QStringLiteral("1")}, {QStringLiteral("data"), QJsonArray()}};
    });
    s_boxes.clear();
    m_fake.clearRequests();

    importAsTheEngineWould(panel);

    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 1);
    QTRY_VERIFY(idle(panel));
    // A box of the reply would have been queued by now: let it open.
    QCoreApplication::processEvents();
    QTRY_COMPARE(s_boxes.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts().first().startsWith(QStringLiteral("全部导完|")), qPrintable(boxTexts().join(QLatin1Char(','))));
    // An empty refresh clears no rows.
    QCOMPARE(table->orderCount(), 2);
}

void TestTfHomeOrders::calendarPopupSetsDate()
{
    auto *panel = newPanel();
    auto *edit = panel->findChild<QDateEdit *>(QStringLiteral("m_selectDateEdit"));
    QVERIFY(edit->isVisible());
    // The date can only be chosen through the calendar, not typed.
    QVERIFY(edit->isReadOnly());
    // The field's own calendar opens as a popup below it; the stand-alone
    // calendar only where that one cannot show.
    const auto popup = [edit]() -> QCalendarWidget * {
        if (edit->calendarWidget() && edit->calendarWidget()->isVisible())
            return edit->calendarWidget();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *calendar = qobject_cast<QCalendarWidget *>(widget);
            if (calendar && calendar->objectName() == QLatin1String("calendarPopup") && calendar->isVisible())
                return calendar;
        }
        return nullptr;
    };
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(popup() != nullptr);
    QCOMPARE(popup()->selectedDate(), QDate::currentDate());
    const QDate day(2024, 3, 5);
    // The field's own calendar takes the date as if a day were clicked. The stand-alone one gets
    // its clicked signal sent through the meta-object system.
    if (popup() == edit->calendarWidget())
        popup()->setSelectedDate(day); // a click on a day of the field's own calendar
    else
        QMetaObject::invokeMethod(popup(), "clicked", Q_ARG(QDate, day));
    QCOMPARE(edit->date(), day);
    // The popup closes and the field is read-only again.
    QTRY_VERIFY(popup() == nullptr);
    QTRY_VERIFY(edit->isReadOnly());
    // Choosing a date sends nothing; the next search carries it.
    QVERIFY(m_fake.requests().isEmpty());
    // The search-type combo is not touched, so the default type sends the selection date with code
    // 5.
    search(panel);
    QCOMPARE(m_fake.requestsFor(kOrderList).last().field(QStringLiteral("keyword")), QStringLiteral("2024-03-05"));
    QCOMPARE(m_fake.requestsFor(kOrderList).last().field(QStringLiteral("searchtype")), QStringLiteral("5"));
}

// The demo data set as the demo service serves it: today's selections show
// under the panel's first search, with shared folders in the home folder.
void TestTfHomeOrders::loadManyOrders(int count)
{
    // The first stored order is the template that FakeModel::manyOrders copies count times.
    const QJsonObject model = m_fake.modelStore().list(QStringLiteral("orders")).at(0).toObject();
    m_fake.modelStore().setList(QStringLiteral("orders"), FakeModel::manyOrders(model, count));
}

void TestTfHomeOrders::startKeywordSearch(tfhomeorders *panel, const QString &keyword)
{
    // Type 0 searches by keyword. An empty keyword matches every order in the model.
    panel->findChild<QComboBox *>(QStringLiteral("m_searchTypeCombo"))->setCurrentIndex(0);
    panel->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit"))->setText(keyword);
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
}

void TestTfHomeOrders::importedNamesWhole_data()
{
    QTest::addColumn<QSize>("size");
    // The panel as the window lays it out on the screens studios use.
    QTest::newRow("1366x768") << QSize(880, 700);
    QTest::newRow("1920x1080") << QSize(1100, 1000);
}

// The imported photos' names under their pictures are whole, however short
// the screen leaves the panel.
void TestTfHomeOrders::importedNamesWhole()
{
    QFETCH(QSize, size);
    auto *panel = newPanel();
    panel->resize(size);
    OrderInfo order;
    order.row = 0;
    order.order_photo_id = QStringLiteral("1");
    // Twelve photos named DSC_4001.jpg to DSC_4012.jpg.
    for (int i = 0; i < 12; ++i) {
        PhotoInfo photo;
        photo.id = QString::number(i + 1);
        photo.img_name = QStringLiteral("DSC_%1.jpg").arg(4001 + i);
        order.photos << photo;
    }
    auto *grid = panel->photoDisplayWidget();
    grid->setOrder(order);
    grid->createAllCards();
    QTRY_VERIFY(grid->cardAt(0) && grid->cardAt(0)->isVisible());
    QTest::qWait(150); // the grid counts its columns after a resize
    for (int i : {0, 1}) {
        // Each card exposes its name label through the dynamic property "nameLabel".
        auto *name = qobject_cast<QLabel *>(grid->cardAt(i)->property("nameLabel").value<QObject *>());
        QVERIFY(name);
        QCOMPARE(name->text(), order.photos.at(i).img_name);
        // The label must be tall enough for its wrapped text at its width, and fully visible
        // inside its card.
        QVERIFY2(name->height() >= name->heightForWidth(name->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(name->height()).arg(name->heightForWidth(name->width()))));
        QCOMPARE(name->visibleRegion().boundingRect(), name->rect());
    }
}

void TestTfHomeOrders::largeSearchFillsAcrossTurns_data()
{
    QTest::addColumn<int>("pick");
    // A row whose order is in when it is chosen, and one still to come.
    QTest::newRow("filled row") << 1;
    // 3999 is the last of 4000 rows, which has no order yet when it is chosen.
    QTest::newRow("row still empty") << 3999;
}

// Thousands of orders reach the table a slice per turn; a row chosen while
// they arrive is the order the table, the grid and the window see, then and
// when the last order is in.
void TestTfHomeOrders::largeSearchFillsAcrossTurns()
{
    QFETCH(int, pick);
    // 4000 orders, keys DD100000 to DD103999.
    const int count = 4000;
    loadManyOrders(count);
    auto *panel = newPanel();
    auto *table = panel->orderListWidget();
    QTableWidget *view = table->tableWidget();
    QSignalSpy chosen(panel, &tfhomeorders::orderSelChanged);

    // Right after the first slice, on the next turn of the event loop.
    int addedWhenPicked = -1;
    bool fillingWhenPicked = false;
    OrderInfo currentWhenPicked;
    QMetaObject::Connection once;
    // The first rowsInserted disconnects this handler at once. The pick then runs on the next turn
    // of the event loop, after the first slice.
    once = connect(view->model(), &QAbstractItemModel::rowsInserted, this, [&]() {
        disconnect(once);
        QTimer::singleShot(0, this, [&]() {
            addedWhenPicked = table->orderCount();
            fillingWhenPicked = table->isFilling();
            view->selectRow(pick);
            currentWhenPicked = table->currentOrder();
        });
    });
    startKeywordSearch(panel, QString());
    // The long timeout covers the fake building a reply of 4000 orders.
    QTRY_VERIFY_WITH_TIMEOUT(addedWhenPicked >= 0, 20000);
    QVERIFY(fillingWhenPicked);
    QVERIFY(addedWhenPicked > 0 && addedWhenPicked < count);
    // All 4000 rows exist at once, while only the first slice has orders.
    QCOMPARE(view->rowCount(), count);
    if (pick < addedWhenPicked) {
        // A filled row is current at once and announced once.
        QCOMPARE(currentWhenPicked.orderpayforkey, QStringLiteral("DD%1").arg(100000 + pick));
        QCOMPARE(chosen.size(), 1);
    } else {
        // Nothing to show yet, and nothing said about it.
        QCOMPARE(currentWhenPicked.row, -1);
        QCOMPARE(chosen.size(), 0);
    }

    // Up to sixty seconds for the rest of the slices.
    QTRY_COMPARE_WITH_TIMEOUT(table->orderCount(), count, 60000);
    QVERIFY(!table->isFilling());
    QCOMPARE(view->rowCount(), count);
    for (int row : {0, 1, 2000, count - 1}) {
        QCOMPARE(table->orderAt(row).row, row);
        QCOMPARE(table->orderAt(row).orderpayforkey, QStringLiteral("DD%1").arg(100000 + row));
        QVERIFY(table->cellText(row, tfhomeorders_OrderListWidget::Column::CustomerName).startsWith(QStringLiteral("客户%1/").arg(row)));
    }
    const QString wanted = QString::number(100000 + pick);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view->selectionModel()->selectedRows().first().row(), pick);
    QCOMPARE(table->currentOrder().order_photo_id, wanted);
    // One announcement in total: the first one for a filled row, and for an empty row the one made
    // when its order arrives.
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.last().at(0).toInt(), pick);
    QCOMPARE(chosen.last().at(1).value<OrderInfo>().order_photo_id, wanted);
    QCOMPARE(panel->photoDisplayWidget()->shownOrder().order_photo_id, wanted);
    // Its buttons come with the order.
    view->scrollToBottom();
    QTRY_VERIFY(view->cellWidget(count - 1, 6));
}

// A second search while the first one's orders are still arriving: the
// table ends with the second search's orders only, and stays so.
void TestTfHomeOrders::newSearchReplacesRunningFill()
{
    const int count = 4000;
    loadManyOrders(count);
    auto *panel = newPanel();
    auto *table = panel->orderListWidget();
    QTableWidget *view = table->tableWidget();

    // The second search goes out as soon as the first one's rows are made.
    // The service answers on this thread too: the first fill's rows are
    // slowed down until the second answer replaces them, so that it is
    // still running then, however fast the machine.
    int addedWhenReplaced = -1;
    int added = 0;
    bool slow = true;
    // While slow, each column-0 change records the count and sleeps 1 ms. A full fill of 4000 rows
    // then takes at least four seconds, so it is still running when the second answer arrives.
    connect(view->model(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &topLeft) {
        if (!slow || topLeft.column() != 0)
            return;
        added = table->orderCount();
        QThread::msleep(1);
    });
    QMetaObject::Connection started;
    started = connect(view->model(), &QAbstractItemModel::rowsInserted, this, [&]() {
        disconnect(started);
        // The key "DD10000" matches DD100000 to DD100009, ten orders.
        QTimer::singleShot(0, this, [&]() { startKeywordSearch(panel, QStringLiteral("DD10000")); });
    });
    QMetaObject::Connection removed;
    // The first removal of rows is the second answer replacing the first fill. The slowing stops
    // there, and the count reached by then is kept.
    removed = connect(view->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [&]() {
        disconnect(removed);
        slow = false;
        addedWhenReplaced = added;
    });
    startKeywordSearch(panel, QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(kOrderList).size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(panel) && !table->isFilling(), 20000);
    // The first fill was cut short after some rows but before all 4000.
    QVERIFY2(addedWhenReplaced > 0 && addedWhenReplaced < count, qPrintable(QString::number(addedWhenReplaced)));

    // Longer than the first fill would have taken to end.
    QTest::qWait(500);
    QCOMPARE(table->orderCount(), 10);
    QCOMPARE(view->rowCount(), 10);
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(table->orderAt(row).row, row);
        QCOMPARE(table->orderAt(row).orderpayforkey, QStringLiteral("DD%1").arg(100000 + row));
        // The order-number cell starts with the key, before its first dash.
        QCOMPARE(table->cellText(row, tfhomeorders_OrderListWidget::Column::OrderNumber).section(QLatin1Char('-'), 0, 0),
                 QStringLiteral("DD%1").arg(100000 + row));
    }
    view->selectRow(9);
    QCOMPARE(table->currentOrder().orderpayforkey, QStringLiteral("DD100009"));
    QCOMPARE(panel->photoDisplayWidget()->shownOrder().orderpayforkey, QStringLiteral("DD100009"));
}

void TestTfHomeOrders::demoOrdersSearchable()
{
    const QString data = QFINDTESTDATA("../fakeservice/demo-data.json");
    QVERIFY(!data.isEmpty());
    QTemporaryDir home;
    // HOME points into a temporary folder, so the demo's shared folders are created under it. The
    // guard restores HOME even when a check fails.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([&]() { qputenv("HOME", oldHome); });
    // This replaces the model that init loaded. The next init loads it again.
    QVERIFY(m_fake.loadModelFile(data));
    // The panel's shop list becomes the demo's shops, so the first search uses the demo's first
    // shop.
    g_shopList.clear();
    for (const QJsonValue &value : m_fake.modelStore().list(QStringLiteral("shops"))) {
        const QJsonObject shop = value.toObject();
        g_shopList.append(ShopInfo{shop.value(QStringLiteral("id")).toString(),
                                   shop.value(QStringLiteral("name")).toString(), QString()});
    }
    auto *panel = newPanel();
    search(panel);
    auto *table = panel->orderListWidget();
    QCOMPARE(table->orderCount(), 3);
    const QString shared = home.path() + QStringLiteral("/velquora_demo/照片库/旗舰店");
    QVERIFY(QFileInfo(shared).isDir());
    // The first order imports into the shared folder, which now exists on disk.
    QCOMPARE(table->orderAt(0).publicImportPath, shared);
    QCOMPARE(table->orderAt(0).orderpayforkey, QStringLiteral("DD20240315001"));
    QCOMPARE(table->orderAt(0).photos.size(), 3);
    QVERIFY(PathUtil::isInside(PathUtil::toFs(OrderPicks::targetFolder(table->orderAt(0))), shared));
    QVERIFY(PathUtil::isInside(PathUtil::toFs(OrderPicks::targetFolder(table->orderAt(2))), shared));
    // The third order has its own subfolder inside the shared folder.
    QVERIFY(table->orderAt(2).importPath.startsWith(shared + QStringLiteral("/单独目录/")));
}

// Leaves a picture of a searched panel beside the other test pictures, for
// a look at the layout.
void TestTfHomeOrders::renderPanel()
{
    auto *panel = newPanel();
    panel->resize(1400, 800);
    search(panel);
    panel->orderListWidget()->tableWidget()->selectRow(0);
    // Lets the row selection paint before the grab.
    QCoreApplication::processEvents();
    const QImage picture = panel->grab().toImage();
    QVERIFY(!picture.isNull());
    // The picture goes to the system's temporary folder. Only the grab and the save are checked.
    QVERIFY(picture.save(QDir::tempPath() + QStringLiteral("/velquora_tfhomeorders.png")));
}

// QTEST_MAIN builds the application with widgets and runs the slots. The moc include is needed
// because the class is declared in this file.
QTEST_MAIN(TestTfHomeOrders)
#include "tst_tfhomeorders.moc"
