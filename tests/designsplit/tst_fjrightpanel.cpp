// The options panel: the search it asks for, the target folder, the start
// guard, the shop's naming rule (loaded, reset, saved to the shop it was
// sent for, back in the next login) and the raw-file lists.

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QParallelAnimationGroup>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/modalbox.h"
#include "designsplit/dropzone.h"
#include "designsplit/namingrulebuttons.h"
#include "designsplit/foldernamingrule.h"
#include "designsplit/fjrightpanel.h"
#include "public/datepopup.h"
#include "public/thumbnailtableview.h"
#include "public/toastwidget.h"
#include "tests/designsplit/fjwindowdriver.h"

namespace {

// Drives a real FJRightPanel against a FakeOrderService that is started once for the whole run.
// g_indexUrl points at the fake, and a ModalBox hook records each message box's text in s_boxes
// and answers Ok, so no dialog waits for a user. Before each test, init() reloads the fake's
// model, clears its faults and its request log, and resets g_shopList to three shops. Each test
// then builds a fresh panel, works its public widgets and slots, spies on its signals, and checks
// the globals and the requests the fake recorded. Saves answer asynchronously, so their effects
// are awaited with QTRY_ macros.
const QString kSave = QStringLiteral("&m=public&a=save_goodsfoldernamerule");
// kRuleA has three fields, with a separator on every field but the last, and kRuleB has one field.
// Rules are compared as parsed arrays, so spacing and key order in the text do not matter.
const QString kRuleA = QStringLiteral(
    R"([{"key":"orderpayforkey","name":"订单号","separator":"_"},{"key":"customername","name":"客人姓名","separator":"-"},{"key":"name","name":"产品名称"}])");
const QString kRuleB = QStringLiteral(R"([{"key":"id","name":"产品ID"}])");

// Filled by the ModalBox hook in the order the boxes appear. It is emptied in init() and between
// the passes of longRuleRefused.
QStringList s_boxes;

// QJsonDocument::array() is empty when the text is not a JSON array, so a stored rule like "not
// json" compares equal to QJsonArray().
QJsonArray parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

ThumbnailPhoto photo(const QString &name)
{
    // id and name both take the file name, so a row can be matched by either.
    ThumbnailPhoto p;
    p.id = name;
    p.name = name;
    return p;
}

} // namespace

class TestFJRightPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void searchAsks_data();
    void searchAsks();
    void calendarPicksDate();
    void folderLabel_data();
    void folderLabel();
    void startNeedsFolder_data();
    void startNeedsFolder();
    void ruleOfShops();
    void ruleLaidOutAtRealWidth();
    void longRuleRefused_data();
    void longRuleRefused();
    void saveRule();
    void saveAnswersSentShop();
    void saveRefused_data();
    void saveRefused();
    void imageLists();
    void deliveryBoxes();

private:
    // Started in initTestCase and kept for every test; init() resets its data instead of
    // restarting it.
    FakeOrderService m_fake;
};

void TestFJRightPanel::initTestCase()
{
    // The fake must be listening before its URL is read into g_indexUrl, the base address the
    // requests use.
    QVERIFY(m_fake.start());
    g_indexUrl = m_fake.indexUrl();
    BaseReq::setTransferTimeout(10000);
    // Every dialog gets Ok, whatever its kind, but only QMessageBox texts are recorded. Tests
    // therefore compare s_boxes against the exact warnings expected.
    ModalBox::setHook([](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            s_boxes << box->text();
        return int(QMessageBox::Ok);
    });
}

void TestFJRightPanel::cleanupTestCase()
{
    // Removes the hook so that no dialog shown after the run reaches a lambda that writes to
    // s_boxes.
    ModalBox::setHook(nullptr);
}

void TestFJRightPanel::init()
{
    s_boxes.clear();
    // Each test starts from the same model with no faults and an empty request log. That is why
    // requestsFor(kSave).first() sees only the current test's save.
    m_fake.loadModel(FakeModel::testData());
    m_fake.clearFaults();
    m_fake.clearRequests();
    // Two shops of the same name: the combo's index, not its text, names one.
    g_shopList = {{QStringLiteral("11"), QStringLiteral("同名店"), kRuleA},
                  {QStringLiteral("12"), QStringLiteral("同名店"), kRuleB},
                  {QStringLiteral("13"), QStringLiteral("三号店"), QStringLiteral("not json")}};
    // Clears any folder answer a previous test installed; tests that need a folder install their
    // own.
    ModalBox::setFolderHook(nullptr);
}

void TestFJRightPanel::searchAsks_data()
{
    // type is the search combo's index; keyword is the text typed, or a yyyy-MM-dd date for the
    // date rows.
    QTest::addColumn<int>("type");
    QTest::addColumn<FJSearchType>("searchType");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<QString>("keyword");
    QTest::newRow("keyword, not trimmed") << 0 << FJSearchType::BasicInfo << "基本信息" << " A1001 ";
    QTest::newRow("shot date") << 1 << FJSearchType::ShotDate << "拍照日期" << "2024-05-01";
    QTest::newRow("selection date") << 2 << FJSearchType::SelectDate << "选片日期" << "2023-12-31";
}

void TestFJRightPanel::searchAsks()
{
    QFETCH(int, type);
    QFETCH(FJSearchType, searchType);
    QFETCH(QString, typeText);
    QFETCH(QString, keyword);
    FJRightPanel panel;
    // Index 1 picks shop "12". It has the same name as shop "11", so g_splitShopId being "12"
    // shows the panel went by index.
    panel.setSplitType(2);
    panel.shopCombo->setCurrentIndex(1);
    panel.searchTypeCombo->setCurrentIndex(type);
    // The panel is never shown, so isHidden checks that only the editor for the chosen type was
    // explicitly made visible.
    QCOMPARE(panel.keywordEdit->isHidden(), type != 0);
    QCOMPARE(panel.shotDateEdit->isHidden(), type != 1);
    QCOMPARE(panel.selectDateEdit->isHidden(), type != 2);
    if (type == 0)
        panel.keywordEdit->setText(keyword);
    else
        (type == 1 ? panel.shotDateEdit : panel.selectDateEdit)->setDate(QDate::fromString(keyword, "yyyy-MM-dd"));

    QSignalSpy asked(&panel, &FJRightPanel::searchRequested);
    QTest::mouseClick(panel.searchButton, Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(panel.searchTypeCombo->currentText(), typeText);
    // searchRequested carries three values: the search type, the keyword or date text (untrimmed,
    // as the " A1001 " row shows), and the shop id.
    QCOMPARE(asked.first().size(), 3);
    QCOMPARE(asked.first().at(0).value<FJSearchType>(), searchType);
    QCOMPARE(asked.first().mid(1), (QVariantList{keyword, QStringLiteral("12")}));
    QCOMPARE(g_splitShopId, QStringLiteral("12"));
    // A click disables the button and changes its text until onSetSearchBtnStatus(true) reports
    // the end of the search.
    QVERIFY(!panel.searchButton->isEnabled());
    QCOMPARE(panel.searchButton->text(), QStringLiteral("搜索中..."));
    panel.onSetSearchBtnStatus(true);
    QVERIFY(panel.searchButton->isEnabled());
    // A search that ends during a batch leaves the button off.
    panel.setControlsEnabled(false);
    panel.onSetSearchBtnStatus(false);
    panel.onSetSearchBtnStatus(true);
    // With controls disabled, the end of the search restores the button's text but keeps it
    // disabled.
    QVERIFY(!panel.searchButton->isEnabled());
    QCOMPARE(panel.searchButton->text(), QStringLiteral("搜索订单"));
}

void TestFJRightPanel::calendarPicksDate()
{
    FJRightPanel panel;
    panel.setSplitType(0);
    panel.resize(600, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.searchTypeCombo->setCurrentIndex(1);
    QSignalSpy shown(panel.m_datePopup, &DatePopup::popupShown);
    panel.shotDateEdit->setFocus();
    // Space on the focused date edit opens the DatePopup. The test waits up to 2 s for popupShown
    // before reading the calendar.
    QTest::keyClick(panel.shotDateEdit, Qt::Key_Space);
    QVERIFY(shown.wait(2000));
    QCalendarWidget *calendar = panel.m_datePopup->currentPopup();
    QVERIFY(calendar);
    QCOMPARE(calendar->size(), QSize(500, 500));
    const QDate day(2024, 3, 5);
    calendar->setSelectedDate(day);
    // The signal is emitted here as a mouse click would emit it, and the edit's date is then
    // expected to follow the clicked day.
    emit calendar->clicked(day);
    QCOMPARE(panel.shotDateEdit->date(), day);
    QSignalSpy asked(&panel, &FJRightPanel::searchRequested);
    panel.onSearchOrderClicked();
    // The picked day 2024-03-05 reaches the search request in the same yyyy-MM-dd form.
    QCOMPARE(asked.first().at(1).toString(), QStringLiteral("2024-03-05"));
}

void TestFJRightPanel::folderLabel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << "/tmp/输出" << false;
    // This path is far wider than the 420 px panel, so the label has to shorten it.
    QTest::newRow("long") << "/mnt/studio-share/2024年/六月/婚纱客片/设计分件输出目录/第二批次/加急订单/最终版本/已核对" << true;
}

void TestFJRightPanel::folderLabel()
{
    QFETCH(QString, path);
    QFETCH(bool, elided);
    FJRightPanel panel;
    panel.setSplitType(0);
    panel.resize(420, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The folder hook answers the directory dialog with the row's path, without opening a window.
    ModalBox::setFolderHook([path](QWidget *, const QString &) { return path; });
    QTest::mouseClick(panel.chooseDirectoryButton, Qt::LeftButton);
    QCOMPARE(panel.splitDirectory, path);
    QCOMPARE(g_splitDirectory, path);
    QCOMPARE(panel.directoryLabel->toolTip(), path);
    const QString text = panel.directoryLabel->text();
    if (!elided) {
        QCOMPARE(text, path);
    } else {
        // Elision is on the left: the text starts with "...", the rest is a tail of the path, and
        // it fits the label's width less 20 px.
        QVERIFY(text.startsWith(QStringLiteral("...")));
        QVERIFY(path.endsWith(text.mid(3)));
        QVERIFY(QFontMetrics(panel.directoryLabel->font()).horizontalAdvance(text) <= panel.directoryLabel->width() - 20);
    }
    // A cancelled dialog keeps the folder.
    ModalBox::setFolderHook([](QWidget *, const QString &) { return QString(); });
    QTest::mouseClick(panel.chooseDirectoryButton, Qt::LeftButton);
    // An empty answer from the dialog leaves splitDirectory as it was.
    QCOMPARE(panel.splitDirectory, path);
}

void TestFJRightPanel::startNeedsFolder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("button");
    QTest::newRow("design split") << 0 << QStringLiteral("开始分件");
    // Only the raw-files mode shows a different start button text.
    QTest::newRow("raw files") << 1 << QStringLiteral("开始下载");
    QTest::newRow("selection results") << 2 << QStringLiteral("开始分件");
    QTest::newRow("photo delivery") << 3 << QStringLiteral("开始分件");
}

// The warning names the start button as the window shows it.
void TestFJRightPanel::startNeedsFolder()
{
    QFETCH(int, type);
    QFETCH(QString, button);
    FJRightPanel panel;
    panel.setSplitType(type);
    QCOMPARE(panel.startButton->text(), button);
    // Counts how often the folder dialog opens. The first click, with no folder, shows the
    // warning, opens the dialog once and emits nothing; the second click, with the folder now set,
    // starts.
    int asked = 0;
    ModalBox::setFolderHook([&asked](QWidget *, const QString &) {
        ++asked;
        return QStringLiteral("/tmp/输出");
    });
    QSignalSpy start(&panel, &FJRightPanel::startProcessRequested);
    QTest::mouseClick(panel.startButton, Qt::LeftButton);
    // The warning is built by putting the button's own text into the %1 slot.
    QCOMPARE(s_boxes, QStringList{QStringLiteral("请选择分件目录后再点击%1按钮").arg(button)});
    QCOMPARE(asked, 1);
    QCOMPARE(start.size(), 0);
    QCOMPARE(panel.splitDirectory, QStringLiteral("/tmp/输出"));
    QTest::mouseClick(panel.startButton, Qt::LeftButton);
    QCOMPARE(start.size(), 1);
}

void TestFJRightPanel::ruleOfShops()
{
    FJRightPanel panel;
    panel.setSplitType(0);
    // The first shop's rule is there from the start.
    QCOMPARE(panel.namingRule(), parsed(kRuleA));
    QCOMPARE(panel.namingRuleEditor->ruleJson(), parsed(kRuleA));
    // shopChange fires once per index change, and shopId and the loaded rule follow the new index.
    QSignalSpy changed(&panel, &FJRightPanel::shopChange);
    panel.shopCombo->setCurrentIndex(1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(panel.shopId, QStringLiteral("12"));
    QCOMPARE(panel.namingRule(), parsed(kRuleB));
    // Shop "13" stores text that is not a JSON array, so both the panel and the editor hold an
    // empty rule.
    panel.shopCombo->setCurrentIndex(2);
    QCOMPARE(panel.namingRule(), QJsonArray());
    QCOMPARE(panel.namingRuleEditor->ruleJson(), QJsonArray());
    panel.shopCombo->setCurrentIndex(0);
    QCOMPARE(panel.namingRule(), parsed(kRuleA));

    // Edits count only once saved; reset brings the stored rule back.
    panel.namingRuleEditor->setRule(parsed(kRuleB));
    // Editing changes only editedRule; namingRule() keeps the stored rule until a save succeeds.
    QCOMPARE(panel.editedRule, parsed(kRuleB));
    QCOMPARE(panel.namingRule(), parsed(kRuleA));
    // Reset copies the stored rule back into editedRule and into the editor's chips.
    QTest::mouseClick(panel.m_resetRuleButton, Qt::LeftButton);
    QCOMPARE(panel.editedRule, parsed(kRuleA));
    QCOMPARE(panel.namingRuleEditor->ruleJson(), parsed(kRuleA));
}

void TestFJRightPanel::ruleLaidOutAtRealWidth()
{
    // The rule is loaded while the panel is still hidden and narrow.
    FJRightPanel panel;
    panel.setSplitType(0);
    // The panel gets its real width only after the rule was loaded, so this checks that the chips
    // are laid out again for that width.
    panel.resize(700, 900);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    DropZone *zone = panel.namingRuleEditor->dropZone();
    QCOMPARE(zone->entries().size(), 3);
    // Once no chip move runs any more, the chips stand where they stay.
    QTRY_VERIFY(zone->findChildren<QParallelAnimationGroup *>().isEmpty());
    for (const auto &entry : zone->entries()) {
        // Every chip shares the first chip's y and lies inside the zone, so the three chips sit on
        // one row that fits.
        QCOMPARE(entry.chip->y(), zone->entries().first().chip->y());
        QVERIFY(zone->rect().contains(entry.chip->geometry()));
    }
}

void TestFJRightPanel::longRuleRefused_data()
{
    // fields and nameChars size the stored rule built below; box is a fragment the warning must
    // contain, and empty means the rule loads with no warning.
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("nameChars");
    QTest::addColumn<QString>("box");
    QTest::newRow("at the most fields") << 64 << 4 << "";
    // 64 fields still load; 65 get a warning that gives both the count and the limit. The
    // 2,000-field row and the very long name row expect the same other fragment.
    QTest::newRow("one field more") << 65 << 4 << "有 65 个字段，超过了 64 个";
    QTest::newRow("2,000 fields") << 2000 << 4 << "长 ";
    QTest::newRow("few fields, an endless name") << 2 << 20000 << "长 ";
}

// A shop's stored rule past what a folder name can hold is not loaded,
// field by field, into the editor: the shop is named, the rule left out,
// and the product folders take the fixed pattern. The shop chosen first
// and a switch to it take the same road.
void TestFJRightPanel::longRuleRefused()
{
    QFETCH(int, fields);
    QFETCH(int, nameChars);
    QFETCH(QString, box);
    QJsonArray rule;
    // Each field has key "id" and a name of nameChars copies of one character; every field but the
    // last gets "_". For example, fields = 2 gives one field with a separator and one without.
    for (int i = 0; i < fields; ++i) {
        QJsonObject field{{"key", "id"}, {"name", QString(nameChars, QChar(0x5B57))}};
        if (i + 1 < fields)
            field.insert("separator", "_");
        rule.append(field);
    }
    const QString text = QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact));
    g_shopList = {{QStringLiteral("11"), QStringLiteral("长规则店"), text},
                  {QStringLiteral("12"), QStringLiteral("二号店"), kRuleB}};
    // When no warning is expected, the whole rule must load; otherwise nothing of it may load.
    const QJsonArray loaded = box.isEmpty() ? rule : QJsonArray();

    FJRightPanel panel;
    panel.setSplitType(0);
    panel.resize(1000, 700);
    panel.show();
    // Pass 0 checks the load at construction; pass 1 checks it after switching to shop "12" and
    // back to index 0.
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(panel.namingRule(), loaded);
        QCOMPARE(panel.editedRule, loaded);
        QCOMPARE(panel.namingRuleEditor->ruleJson(), loaded);
        QCOMPARE(panel.namingRuleEditor->dropZone()->entries().size(), loaded.size());
        if (box.isEmpty()) {
            // A short wait gives a deferred box time to appear, so that its absence counts.
            QTest::qWait(50);
            QCOMPARE(s_boxes, QStringList());
        } else {
            // The warning may arrive only once the event loop runs, so its count is awaited.
            QTRY_COMPARE(s_boxes.size(), 1);
            QVERIFY2(s_boxes.first().startsWith(QStringLiteral("长规则店 的产品文件夹命名规则")), qPrintable(s_boxes.first()));
            QVERIFY2(s_boxes.first().contains(box), qPrintable(s_boxes.first()));
            QVERIFY(s_boxes.first().contains(QStringLiteral("没有载入")));
        }
        s_boxes.clear();
        panel.shopCombo->setCurrentIndex(1);
        QCOMPARE(panel.namingRule(), parsed(kRuleB));
        panel.shopCombo->setCurrentIndex(0);
    }
    // Nothing was sent: the stored rule stays the service's until a save.
    QVERIFY(m_fake.requestsFor(kSave).isEmpty());
    // The shop list still holds the service's original text, unchanged by the refusal.
    QCOMPARE(g_shopList.first().goodsfoldernamerule, text);
}

void TestFJRightPanel::saveRule()
{
    FJRightPanel panel;
    panel.setSplitType(0);
    // eid is expected to reach the service as personid; the shop id comes from the current shop,
    // "11".
    panel.eid = QStringLiteral("7001");
    panel.superId = QStringLiteral("9001");
    panel.namingRuleEditor->setRule(parsed(kRuleB));
    panel.saveNamingRule();
    // The stored rule changes only when the answer arrives, so it is awaited. A ToastWidget child
    // then shows the success, with no message box.
    QTRY_COMPARE(panel.namingRule(), parsed(kRuleB));
    QVERIFY(panel.findChild<ToastWidget *>());
    const FakeOrderService::Request request = m_fake.requestsFor(kSave).first();
    // The rule is sent as compact JSON text of the array, and g_shopList takes exactly the text
    // that was sent.
    QCOMPARE(request.field("goodsfoldernamerule"), QString::fromUtf8(QJsonDocument(parsed(kRuleB)).toJson(QJsonDocument::Compact)));
    QCOMPARE(request.field("shopid"), QStringLiteral("11"));
    QCOMPARE(request.field("personid"), QStringLiteral("7001"));
    QCOMPARE(g_shopList.first().goodsfoldernamerule, request.field("goodsfoldernamerule"));
    QCOMPARE(s_boxes, QStringList());

    // The next login's shop list carries the saved rule.
    QVERIFY(FJDriver::login(QStringLiteral("tester"), QStringLiteral("secret")));
    QCOMPARE(parsed(g_shopList.first().goodsfoldernamerule), parsed(kRuleB));

    // An empty rule is saved as an empty value.
    FJRightPanel again;
    again.setSplitType(0);
    again.namingRuleEditor->setRule(QJsonArray());
    again.saveNamingRule();
    QTRY_VERIFY(g_shopList.first().goodsfoldernamerule.isEmpty());
    QCOMPARE(m_fake.requestsFor(kSave).last().field("goodsfoldernamerule"), QString());
    // hasField tells an empty value from a missing field: the empty rule must be present in the
    // request, with no text.
    QVERIFY(m_fake.requestsFor(kSave).last().hasField("goodsfoldernamerule"));
}

void TestFJRightPanel::saveAnswersSentShop()
{
    FJRightPanel panel;
    panel.setSplitType(0);
    // The fake holds the save's answer for 300 ms, so the shop can be switched while the request
    // is still open.
    m_fake.setFault(kSave, FakeOrderService::Fault::Delay, QString(), 300);
    panel.namingRuleEditor->setRule(parsed(kRuleB));
    panel.saveNamingRule();
    // Another shop is chosen before the answer comes.
    panel.shopCombo->setCurrentIndex(2);
    QTRY_COMPARE(g_shopList.at(0).goodsfoldernamerule,
                 QString::fromUtf8(QJsonDocument(parsed(kRuleB)).toJson(QJsonDocument::Compact)));
    // The answer updates shop "11", the shop it was sent for. Shop "13", now current, keeps its
    // own text and its empty rule.
    QCOMPARE(g_shopList.at(2).goodsfoldernamerule, QStringLiteral("not json"));
    QCOMPARE(panel.namingRule(), QJsonArray());
    QCOMPARE(m_fake.modelStore().shop(QStringLiteral("11")).value(QStringLiteral("goodsfoldernamerule")).toString(),
             g_shopList.at(0).goodsfoldernamerule);
    panel.shopCombo->setCurrentIndex(0);
    // Back on shop "11", the saved rule is what loads.
    QCOMPARE(panel.namingRule(), parsed(kRuleB));
}

void TestFJRightPanel::saveRefused_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("box");
    // The two code-zero faults carry the refusal text in different fields, msg and message. Either
    // way the service's text is shown as given.
    QTest::newRow("service says no in msg") << int(FakeOrderService::Fault::CodeZeroMsg) << "规则过长";
    QTest::newRow("service says no in message") << int(FakeOrderService::Fault::CodeZeroMessage) << "规则过长";
    // A lost connection shows a fixed failure text instead of the service's.
    QTest::newRow("connection lost") << int(FakeOrderService::Fault::CloseConnection) << "提交失败";
}

void TestFJRightPanel::saveRefused()
{
    QFETCH(int, fault);
    QFETCH(QString, box);
    FJRightPanel panel;
    panel.setSplitType(0);
    m_fake.setFault(kSave, FakeOrderService::Fault(fault), QStringLiteral("规则过长"));
    panel.namingRuleEditor->setRule(parsed(kRuleB));
    panel.saveNamingRule();
    QTRY_COMPARE(s_boxes, QStringList{box});
    // After a refusal, the stored rule and g_shopList keep kRuleA, while editedRule keeps the
    // user's edit, so nothing typed is lost.
    QCOMPARE(panel.namingRule(), parsed(kRuleA));
    QCOMPARE(panel.editedRule, parsed(kRuleB));
    QCOMPARE(g_shopList.first().goodsfoldernamerule, kRuleA);
}

void TestFJRightPanel::imageLists()
{
    FJRightPanel panel;
    panel.setSplitType(1);
    // The raw-files mode builds neither the naming rule editor nor the delivery checkboxes, so
    // both pointers are null.
    QVERIFY(!panel.namingRuleEditor);
    QVERIFY(!panel.rawBox);
    QSignalSpy changed(&panel, &FJRightPanel::downAndUnDownImgSelectedChange);
    // Nothing shown yet: select-all still reports.
    panel.onUndownloadSelectAllClicked();
    QCOMPARE(changed.size(), 1);

    // The order is set directly. showOrderImages titles each list with its photo count, then
    // orderpayforkey-servicetimes, mname, wname and role1, separated by two spaces; for example,
    // three undownloaded photos give "(3张)".
    panel.currentRow = 3;
    panel.currentOrder.orderpayforkey = QStringLiteral("A1001");
    panel.currentOrder.servicetimes = QStringLiteral("2");
    panel.currentOrder.mname = QStringLiteral("张伟");
    panel.currentOrder.wname = QStringLiteral("李娜");
    panel.currentOrder.role1 = QStringLiteral("郑摄影");
    panel.currentOrder.undownloadedImages = {photo("a.CR2"), photo("b.CR2"), photo("c.CR2")};
    panel.currentOrder.downloadedImages = {photo("d.CR2")};
    panel.showOrderImages();
    QCOMPARE(panel.undownloadedTitle->text(), QStringLiteral("未下载:  (3张)  A1001-2  张伟  李娜  郑摄影"));
    QCOMPARE(panel.downloadedTitle->text(), QStringLiteral("已下载:  (1张)  A1001-2  张伟  李娜  郑摄影"));
    QCOMPARE(panel.undownloadedGrid->photoCount(), 3);

    emit panel.undownloadedGrid->selectionChanged(1, true);
    QVERIFY(panel.currentOrder.undownloadedImages.at(1).selected);
    emit panel.undownloadedGrid->selectionChanged(7, true); // outside the list
    // The valid selection and the one past the end of the three photos together add only one
    // emission to the spy.
    QCOMPARE(changed.size(), 2);
    panel.onDownloadedSelectAllClicked();
    QVERIFY(panel.currentOrder.downloadedImages.first().selected);
    panel.onUndownloadSelectAllClicked();
    // Clearing the undownloaded list leaves the downloaded list's selection as it was.
    panel.onUndownloadClearAllClicked();
    for (const ThumbnailPhoto &p : panel.currentOrder.undownloadedImages)
        QVERIFY(!p.selected);
    QVERIFY(panel.currentOrder.downloadedImages.first().selected);

    // Clearing resets currentRow to -1 and empties both grids.
    panel.clearCurrentOrder();
    QCOMPARE(panel.currentRow, -1);
    QCOMPARE(panel.undownloadedGrid->photoCount(), 0);
    QCOMPARE(panel.downloadedGrid->photoCount(), 0);
}

void TestFJRightPanel::deliveryBoxes()
{
    FJRightPanel panel;
    panel.setSplitType(3);
    QCOMPARE(panel.startButton->text(), QStringLiteral("开始分件"));
    // The five checkboxes that photo delivery adds, in the order their texts are expected.
    const QList<QCheckBox *> boxes{panel.rawBox, panel.originalBox, panel.simpleRetouchBox,
                                   panel.simpleRetouchRejectsBox, panel.fineRetouchBox};
    QStringList texts;
    for (QCheckBox *box : boxes) {
        // A "*" marks each checked box, so one compare covers both the texts and the default
        // state; only the last box starts checked.
        texts << box->text() + (box->isChecked() ? QStringLiteral("*") : QString());
        QVERIFY(box->isEnabled());
    }
    QCOMPARE(texts, (QStringList{"原始档", "原图", "简修", "简修含汰片", "精修*"}));
    // setControlsEnabled turns every one of the five boxes off and back on.
    panel.setControlsEnabled(false);
    for (QCheckBox *box : boxes)
        QVERIFY(!box->isEnabled());
    panel.setControlsEnabled(true);
    for (QCheckBox *box : boxes)
        QVERIFY(box->isEnabled());
}

// QTEST_MAIN creates the application object the widgets need. The moc include is needed because
// the Q_OBJECT test class is defined in this .cpp.
QTEST_MAIN(TestFJRightPanel)
#include "tst_fjrightpanel.moc"
