/*
 * Tests the batch-delete window's order table and file panel against a fake order service that is
 * started once for the test case and reset before each test. Order-table tests add rows built by
 * makeOrder or parsed from the fake's records, then read each row's counter cell through counterOf
 * and its checkbox through rowBox. File-panel tests pass orders to showOrderFiles and wait on the
 * panel's FileScanThread children, checking the loading overlay, the refreshOrderFiles signal and
 * the model. Several tests drive a real BatchDeleteRun whose ScriptedProbe marks chosen files
 * read-only, so the panels follow the run's own signals. cleanup deletes every SimpleDialog left
 * open, so listDialog in the next test again finds exactly one.
 */
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "base/k.h"
#include "batchdelete/batchdelete_filelistwidget.h"
#include "batchdelete/batchdelete_orderlistwidget.h"
#include "batchdelete/batchdeletefilemodel.h"
#include "batchdelete/jobs/batchdeleterun.h"
#include "batchdelete/jobs/filescanthread.h"
#include "public/elementbutton.h"
#include "public/fullscreenloading.h"
#include "public/simpledialog.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/public/widgetrender.h"
#include "tests/support/batchdeletefixture.h"
#include "tests/support/widgetprobe.h"

namespace {

// Request query of the per-file confirmation call. renderPanels tells the fake service to delay
// replies to it, so the remaining files stay in their waiting state while the window is drawn.
const QString kAfter = QStringLiteral("&m=order&a=delete_pic_after");

// The values of shop "11" of the fake's test data.
const BatchDeleteRequests::Branch kBranch{QStringLiteral("11"), QStringLiteral("7001"), QStringLiteral("9001")};

// servicetimes is fixed at "2", so every order made here is labelled with its number plus "-2":
// for example, "A1" shows as "A1-2". An empty netpath leaves the file panel with an empty path to
// scan.
BatchDeleteOrderInfo makeOrder(const QString &id, const QString &number, const QString &mname, const QString &wname,
                               const QString &netpath = QString())
{
    BatchDeleteOrderInfo order;
    order.order_photo_id = id;
    order.orderpayforkey = number;
    order.servicetimes = QStringLiteral("2");
    order.mname = mname;
    order.wname = wname;
    order.role1 = QStringLiteral("郑摄影");
    order.fulfil_time = QStringLiteral("2024-05-07");
    order.netpath = netpath;
    return order;
}

// Names run from 'a' ("a.jpg", "b.jpg", …), all in folder "X". Each file's index equals its
// position, which matters because the panels find a file's row by its index.
QList<BatchDeleteFileInfo> makeFiles(int count)
{
    QList<BatchDeleteFileInfo> files;
    for (int i = 0; i < count; ++i) {
        BatchDeleteFileInfo file;
        file.fileName = QStringLiteral("%1.jpg").arg(QChar('a' + i));
        file.dirName = QStringLiteral("X");
        file.filePath = QStringLiteral("/srv/X/") + file.fileName;
        file.index = i;
        files << file;
    }
    return files;
}

// Takes the file by value, so the caller's list keeps its own statuses.
BatchDeleteFileInfo withStatus(BatchDeleteFileInfo file, int status, const QString &message = QString())
{
    file.status = status;
    file.errorMessage = message;
    return file;
}

// The visible state of one order row's counter cell. The label reads "ok/failed/total", as the
// splitting in counterStates shows. The cell also has a progress bar and two buttons that open the
// success list and the failure list.
struct Counter
{
    QString text;
    bool barVisible = false;
    int value = 0;
    int maximum = 0;
    bool okVisible = false;
    bool failVisible = false;
};

// Reads the cell's children by object name. A row whose counter column has no cell widget yields a
// default Counter: empty text, nothing visible, zero value and maximum.
Counter counterOf(BatchDelete_OrderListWidget &panel, int row)
{
    QWidget *cell = panel.table()->cellWidget(row, panel.column(BatchDelete_OrderListWidget::Column::Counter));
    Counter counter;
    if (!cell)
        return counter;
    counter.text = cell->findChild<QLabel *>(QStringLiteral("numLab"))->text();
    auto *bar = cell->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    counter.barVisible = !bar->isHidden();
    counter.value = bar->value();
    counter.maximum = bar->maximum();
    counter.okVisible = !cell->findChild<ElementButton *>(QStringLiteral("checkOkBtn"))->isHidden();
    counter.failVisible = !cell->findChild<ElementButton *>(QStringLiteral("checkFailBtn"))->isHidden();
    return counter;
}

// Whether every scan the panel started has ended.
bool scansIdle(BatchDelete_FileListWidget &panel)
{
    // Only threads that are still children of the panel are seen, so a scan the panel has already
    // disposed of no longer counts.
    for (FileScanThread *scan : panel.findChildren<FileScanThread *>()) {
        if (scan->isRunning())
            return false;
    }
    return true;
}

// What the panel's loading overlay says; empty without one.
QStringList overlayTexts(QWidget *panel)
{
    QStringList texts;
    // instance returns null when the panel shows no overlay, and the list then stays empty.
    if (FullScreenLoading *overlay = FullScreenLoading::instance(panel)) {
        for (QLabel *label : overlay->findChildren<QLabel *>())
            texts << label->text();
    }
    return texts;
}

// The row checkbox sits inside a cell widget in the Select column, not in a table item, so it is
// looked up as a child.
QCheckBox *rowBox(BatchDelete_OrderListWidget &panel, int row)
{
    return panel.table()->cellWidget(row, panel.column(BatchDelete_OrderListWidget::Column::Select))->findChild<QCheckBox *>();
}

// Runs the orders to their end on a run; false when it did not start or
// did not finish.
bool runToEnd(BatchDeleteRun &run, const QList<BatchDeleteOrderInfo> &orders)
{
    // The spy exists before start, so a finished signal emitted during start is still caught. If
    // start returns false, the && skips the 30-second wait entirely.
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    return run.start(kBranch, orders) && QTest::qWaitFor([&finished]() { return !finished.isEmpty(); }, 30000);
}

// What the dialog of a counter cell's button says: its title and its list.
QPair<QString, QString> listDialog(BatchDelete_OrderListWidget &panel, int row, const QString &button)
{
    // The click opens the dialog. Exactly one top-level SimpleDialog is expected; any other count
    // returns an empty pair. The dialog is deleted afterwards, so the next call again finds only
    // its own.
    QWidget *cell = panel.table()->cellWidget(row, panel.column(BatchDelete_OrderListWidget::Column::Counter));
    cell->findChild<ElementButton *>(button)->click();
    const QList<SimpleDialog *> dialogs = WidgetProbe::topLevels<SimpleDialog>();
    if (dialogs.size() != 1)
        return {};
    QString title;
    for (QLabel *label : dialogs.first()->findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("的照片")))
            title = label->text();
    }
    const QString text = dialogs.first()->findChild<QTextBrowser *>()->toPlainText();
    delete dialogs.first();
    return {title, text};
}

} // namespace

// The order table and the file panel of the batch-delete window.
class TestBatchDeletePanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void orderRows();
    void orderNumbersShowWhole_data();
    void orderNumbersShowWhole();
    void checkBoxesFollowEachOther();
    void counterStates();
    void fileListsInDialogs();
    void sharedIdActsOnFirst();
    void rowClickTellsTheWindow();

    void storedListShownAtOnce();
    void scanFillsPanel();
    void secondOrderCancelsFirstScan();
    void lookOverTakenByHandedList();
    void scanErrors();
    void cancelFromOverlay();
    void renderPanels();

private:
    // The orders as the fake service's orders and as the records of its
    // order list.
    QList<BatchDeleteOrderInfo> serviceOrders(const QList<QJsonObject> &orders);

    // Lives for the whole test case. init only resets its data, so each test loads its own orders
    // through serviceOrders.
    FakeOrderService m_fake;
    // Holds the fake service's data files. As a member, it lives as long as the service does.
    QTemporaryDir m_dataDir;
};

void TestBatchDeletePanels::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // The service is started once, in this folder, before any test runs.
    QVERIFY(BatchDeleteFixture::startService(m_fake, m_dataDir.path()));
}

void TestBatchDeletePanels::init()
{
    BatchDeleteFixture::resetService(m_fake);
}

QList<BatchDeleteOrderInfo> TestBatchDeletePanels::serviceOrders(const QList<QJsonObject> &orders)
{
    // The fake gets the same objects that are parsed here. Each record's row is its list position,
    // matching the order in which the tests add rows to the panel.
    BatchDeleteFixture::setOrders(m_fake, orders);
    QList<BatchDeleteOrderInfo> records;
    for (int i = 0; i < orders.size(); ++i)
        records << BatchDeleteOrderInfo::fromJson(orders.at(i), i);
    return records;
}

void TestBatchDeletePanels::cleanup()
{
    // Removes list dialogs that tests opened and did not close, so counts of top-level dialogs
    // start from zero.
    for (SimpleDialog *dialog : WidgetProbe::topLevels<SimpleDialog>())
        delete dialog;
}

void TestBatchDeletePanels::orderRows()
{
    BatchDelete_OrderListWidget panel;
    QSignalSpy clicked(&panel, &BatchDelete_OrderListWidget::singleOrderClicked);
    BatchDeleteOrderInfo one = makeOrder(QStringLiteral("1"), QStringLiteral("A1"), QString(), QStringLiteral("B"),
                                         QStringLiteral("/srv/A1"));
    // These are set only on the caller's copy. The checks below show that the panel keeps its own
    // unchecked copy and sets the row from the row's position.
    one.checked = true;
    one.row = 9;
    panel.addOrderRow(one);
    panel.addOrderRow(makeOrder(QStringLiteral("2"), QStringLiteral("A2"), QStringLiteral("甲"), QStringLiteral("乙")));
    QCOMPARE(panel.table()->rowCount(), 2);
    // Seven columns, counter and select cells included.
    QCOMPARE(panel.table()->columnCount(), 7);
    using Column = BatchDelete_OrderListWidget::Column;
    // Each cell under its own header.
    const auto text = [&panel](int row, Column column, const QString &title) {
        const int c = panel.column(column);
        // A header mismatch returns a marker text instead of the cell's text, so the failing
        // comparison names the header that was expected.
        return panel.table()->horizontalHeaderItem(c)->text() == title ? panel.table()->item(row, c)->text()
                                                                        : QStringLiteral("not under ") + title;
    };
    // Number "A1" with servicetimes "2" shows as "A1-2".
    QCOMPARE(text(0, Column::OrderNumber, QStringLiteral("订单号")), QStringLiteral("A1-2"));
    // With mname empty, only wname is shown. With both names set (row 1), they are joined by '/'.
    QCOMPARE(text(0, Column::CustomerName, QStringLiteral("客户姓名")), QStringLiteral("B"));
    QCOMPARE(text(1, Column::CustomerName, QStringLiteral("客户姓名")), QStringLiteral("甲/乙"));
    QCOMPARE(text(0, Column::Photographer, QStringLiteral("摄影师")), QStringLiteral("郑摄影"));
    QCOMPARE(text(0, Column::ClosingDate, QStringLiteral("结单日期")), QStringLiteral("2024-05-07"));
    QCOMPARE(text(0, Column::Folder, QStringLiteral("导片路径")), QStringLiteral("/srv/A1"));
    // Before any files are known, the counter reads "0/0/0" and its bar is hidden.
    QCOMPARE(counterOf(panel, 0).text, QStringLiteral("0/0/0"));
    QVERIFY(!counterOf(panel, 0).barVisible);
    // The widget's own copy: not checked, row by position.
    QCOMPARE(panel.allOrders().at(0).row, 0);
    QVERIFY(panel.getCheckedOrders().isEmpty());
    // Each row box carries its row number as a dynamic property.
    QCOMPARE(rowBox(panel, 1)->property("row").toInt(), 1);
    QCOMPARE(clicked.count(), 0);
}

void TestBatchDeletePanels::orderNumbersShowWhole_data()
{
    // Three lengths: one that fits the first width, and two long enough that the column has to
    // grow.
    QTest::addColumn<QString>("number");
    QTest::newRow("short") << QStringLiteral("A1");
    QTest::newRow("studio number") << QStringLiteral("BD20240601001");
    QTest::newRow("long with letters") << QStringLiteral("WEDDING-2024-SUMMER-000123");
}

// The order number column keeps its first width for short numbers and
// grows for a studio's long ones, which it cut off (without an ellipsis).
void TestBatchDeletePanels::orderNumbersShowWhole()
{
    QFETCH(QString, number);
    BatchDelete_OrderListWidget panel;
    // The panel is shown at a fixed size so the column widths are laid out before they are
    // measured.
    panel.resize(900, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.addOrderRow(makeOrder(QStringLiteral("1"), number, QStringLiteral("张伟"), QStringLiteral("李娜")));
    QTableWidget *table = panel.table();
    const int column = panel.column(BatchDelete_OrderListWidget::Column::OrderNumber);
    const QString text = table->item(0, column)->text();
    QCOMPARE(text, number + QStringLiteral("-2"));
    // The cell as drawn (the grid line takes its last pixel) holds the
    // text, the item padding and the text margins on both sides.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int needed = table->fontMetrics().horizontalAdvance(text) + 2 * K::instance()->scale(4) + 2 * margin;
    // The drawn rect is compared, not columnWidth, because the grid line takes the cell's last
    // pixel. The failure message still prints columnWidth for reference.
    QVERIFY2(table->visualRect(table->model()->index(0, column)).width() >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(table->columnWidth(column)).arg(needed)));
    // The column never shrinks below its starting width of scale(100), even for "A1".
    QVERIFY(table->columnWidth(column) >= K::instance()->scale(100));
}

void TestBatchDeletePanels::checkBoxesFollowEachOther()
{
    BatchDelete_OrderListWidget panel;
    QSignalSpy clicked(&panel, &BatchDelete_OrderListWidget::singleOrderClicked);
    QSignalSpy selection(&panel, &BatchDelete_OrderListWidget::orderSelectionChanged);
    for (int i = 0; i < 3; ++i)
        panel.addOrderRow(makeOrder(QString::number(i), QStringLiteral("A%1").arg(i), QString(), QString()));

    for (int i = 0; i < 3; ++i)
        rowBox(panel, i)->setChecked(true);
    // With every row checked, the select-all box is Checked. Unchecking one row makes it
    // PartiallyChecked, and unchecking all rows makes it Unchecked.
    QCOMPARE(panel.selectAllBox()->checkState(), Qt::Checked);
    rowBox(panel, 1)->setChecked(false);
    QCOMPARE(panel.selectAllBox()->checkState(), Qt::PartiallyChecked);
    QCOMPARE(panel.getCheckedOrders().size(), 2);
    rowBox(panel, 0)->setChecked(false);
    rowBox(panel, 2)->setChecked(false);
    QCOMPARE(panel.selectAllBox()->checkState(), Qt::Unchecked);

    // Checking select-all checks every row, and getCheckedOrders returns the rows in table order,
    // so the third one has id "2".
    panel.selectAllBox()->setChecked(true);
    const QList<BatchDeleteOrderInfo> all = panel.getCheckedOrders();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(2).order_photo_id, QStringLiteral("2"));
    QVERIFY(rowBox(panel, 2)->isChecked());
    panel.selectAllBox()->setChecked(false);
    QVERIFY(panel.getCheckedOrders().isEmpty());
    QVERIFY(!rowBox(panel, 0)->isChecked());

    // Disabling affects the select-all box and every row box together.
    panel.setCheckBoxesEnabled(false);
    QVERIFY(!panel.selectAllBox()->isEnabled());
    QVERIFY(!rowBox(panel, 1)->isEnabled());
    panel.setCheckBoxesEnabled(true);
    QVERIFY(rowBox(panel, 1)->isEnabled());

    panel.selectAllBox()->setChecked(true);
    // clearOrders also resets select-all to Unchecked, even though it was checked just before.
    panel.clearOrders();
    QCOMPARE(panel.table()->rowCount(), 0);
    QCOMPARE(panel.selectAllBox()->checkState(), Qt::Unchecked);
    QVERIFY(panel.getCheckedOrders().isEmpty());
    // Programmatic checkbox changes raise neither the row-click nor the selection signal, so their
    // counts stay at zero.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(selection.count(), 0);
}

// The counters of the rows a real run deletes: the panel reads the run's
// records, while each file goes and once the order is done.
void TestBatchDeletePanels::counterStates()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("A1"));
    const QString second = dir.filePath(QStringLiteral("A2"));
    // Order A1 has three files and A2 has one, which gives the totals 3 and 1 that the counters
    // show.
    QVERIFY(BatchDeleteFixture::writeFiles(first, {"a.jpg", "b.jpg", "c.jpg"}));
    QVERIFY(BatchDeleteFixture::writeFiles(second, {"a.jpg"}));
    const QList<BatchDeleteOrderInfo> orders =
        serviceOrders({BatchDeleteFixture::order(QStringLiteral("1"), QStringLiteral("A1"), first, dir.path()),
                       BatchDeleteFixture::order(QStringLiteral("2"), QStringLiteral("A2"), second, dir.path())});
    BatchDelete_OrderListWidget panel;
    panel.show();
    for (const BatchDeleteOrderInfo &order : orders)
        panel.addOrderRow(order);
    BatchDeleteRun run;
    auto probe = std::make_shared<ScriptedProbe>();
    // Only A1's b.jpg is refused, so A1 ends at "2/1/3": two deleted, one failed, three in total.
    probe->readOnly.insert(first + QStringLiteral("/b.jpg"));
    run.setFileProbe(probe);
    // The panel connects to the run before the lambdas below do. Qt calls a signal's slots in
    // connection order, so each lambda sees the row as the panel has just updated it.
    panel.followRun(&run);

    // The first row when its files are announced, the state its record
    // gives each file being deleted, and the row after each result.
    QList<Counter> announced;
    QList<int> deleting;
    QList<Counter> results;
    // Records order 1's counter at the moment its file list is announced, before any file is
    // deleted.
    connect(&run, &BatchDeleteRun::orderFilesAnnounced, this, [&](const BatchDeleteOrderInfo &order) {
        if (order.order_photo_id == QLatin1String("1"))
            announced << counterOf(panel, 0);
    });
    connect(&run, &BatchDeleteRun::fileDeleting, this,
            [&](const BatchDeleteOrderInfo &order, const BatchDeleteFileInfo &file) {
                // Records the status held in the panel's record when the run reports a file as
                // being deleted. The index in the signal picks the record's file.
                if (order.order_photo_id == QLatin1String("1"))
                    deleting << panel.orderAt(0).allFiles.at(file.index).status;
            });
    connect(&run, &BatchDeleteRun::fileFinished, this, [&](const BatchDeleteOrderInfo &order) {
        if (order.order_photo_id == QLatin1String("1"))
            results << counterOf(panel, 0);
    });
    // The run deletes both orders for real, in the temporary folders.
    QVERIFY(runToEnd(run, orders));

    QCOMPARE(announced.size(), 1);
    // Once files are announced, the total is known ("0/0/3") and the bar's maximum is 3, but the
    // bar is still hidden.
    QCOMPARE(announced.first().text, QStringLiteral("0/0/3"));
    QVERIFY(!announced.first().barVisible && !announced.first().okVisible && !announced.first().failVisible);
    QCOMPARE(announced.first().maximum, 3);
    QCOMPARE(deleting, (QList<int>{BatchDeleteFileStatus::Deleting, BatchDeleteFileStatus::Deleting,
                                   BatchDeleteFileStatus::Deleting}));
    QCOMPARE(results.size(), 3);
    // Only the first two results are checked here; the third is the final state read below. After
    // the i-th file, ok plus failed is i+1: after the second file, that is either "2/0/3" or
    // "1/1/3".
    for (int i = 0; i < 2; ++i) {
        // Under way: the bar counts, no list is offered yet.
        const QStringList counts = results.at(i).text.split(QLatin1Char('/'));
        QCOMPARE(counts.at(0).toInt() + counts.at(1).toInt(), i + 1);
        QCOMPARE(counts.at(2), QStringLiteral("3"));
        QVERIFY(results.at(i).barVisible);
        QCOMPARE(results.at(i).value, i + 1);
        QVERIFY(!results.at(i).okVisible && !results.at(i).failVisible);
    }
    Counter c = counterOf(panel, 0);
    // When the run is done, the bar is hidden again and both list buttons appear, because there
    // are both deleted and refused files.
    QCOMPARE(c.text, QStringLiteral("2/1/3"));
    QVERIFY(!c.barVisible);
    QVERIFY(c.okVisible && c.failVisible);
    // File index 1 is b.jpg, the one the probe made read-only.
    QCOMPARE(panel.orderAt(0).allFiles.at(1).status, int(BatchDeleteFileStatus::NoPermission));
    QCOMPARE(panel.orderAt(0).allFiles.at(1).errorMessage, QStringLiteral("没有删除权限"));
    // The panel's own rows hold no copy of the run's files.
    QVERIFY(panel.allOrders().at(0).allFiles.isEmpty());

    // All deleted: only the success list is offered.
    c = counterOf(panel, 1);
    QCOMPARE(c.text, QStringLiteral("1/0/1"));
    QVERIFY(c.okVisible && !c.failVisible && !c.barVisible);

    // A look at the folder returns the row to its files-known state.
    panel.updateOrderFiles(QStringLiteral("1"), makeFiles(3));
    c = counterOf(panel, 0);
    QCOMPARE(c.text, QStringLiteral("0/0/3"));
    QVERIFY(!c.okVisible && !c.failVisible && !c.barVisible);
    QCOMPARE(panel.orderAt(0).allFiles.at(1).status, int(BatchDeleteFileStatus::NotDeleted));

    // A look at an order that has no row changes nothing.
    panel.updateOrderFiles(QStringLiteral("9"), makeFiles(1));
    QCOMPARE(counterOf(panel, 0).text, QStringLiteral("0/0/3"));
    QCOMPARE(counterOf(panel, 1).text, QStringLiteral("1/0/1"));
}

// The lists behind a done row's buttons are the run's; a later batch that
// finds the folder empty leaves them as they were.
void TestBatchDeletePanels::fileListsInDialogs()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("X"));
    // b.jpg will be refused, so the first run leaves a failure list with one entry and a success
    // list with one entry.
    QVERIFY(BatchDeleteFixture::writeFiles(folder, {"a.jpg", "b.jpg"}));
    const QList<BatchDeleteOrderInfo> orders =
        serviceOrders({BatchDeleteFixture::order(QStringLiteral("1"), QStringLiteral("A1"), folder, dir.path())});
    BatchDelete_OrderListWidget panel;
    panel.show();
    panel.addOrderRow(orders.first());
    BatchDeleteRun run;
    auto probe = std::make_shared<ScriptedProbe>();
    probe->readOnly.insert(folder + QStringLiteral("/b.jpg"));
    run.setFileProbe(probe);
    panel.followRun(&run);

    // On pass 2, a.jpg is already gone and b.jpg has been removed, so the run finds nothing left.
    // The counter and both lists must still show what pass 1 recorded.
    for (int pass = 1; pass <= 2; ++pass) {
        QVERIFY(runToEnd(run, orders));
        QCOMPARE(counterOf(panel, 0).text, QStringLiteral("1/1/2"));
        const QPair<QString, QString> failed = listDialog(panel, 0, QStringLiteral("checkFailBtn"));
        QCOMPARE(failed.first, QStringLiteral("A1-1 删除失败的照片"));
        // The list starts with a newline. Each entry is the file's folder and name, followed by
        // its reason after a colon.
        QCOMPARE(failed.second, QStringLiteral("\nX/b.jpg: 没有删除权限"));
        const QPair<QString, QString> deleted = listDialog(panel, 0, QStringLiteral("checkOkBtn"));
        QCOMPARE(deleted.first, QStringLiteral("A1-1 删除成功的照片"));
        QCOMPARE(deleted.second, QStringLiteral("\nX/a.jpg"));
        // Nothing left for the second batch to find.
        if (pass == 1)
            QVERIFY(QFile::remove(folder + QStringLiteral("/b.jpg")));
    }
    // The record still holds pass 1's two files, not the empty second batch.
    QCOMPARE(panel.orderAt(0).allFiles.size(), 2);
}

void TestBatchDeletePanels::sharedIdActsOnFirst()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("A1"));
    QVERIFY(BatchDeleteFixture::writeFiles(folder, {"a.jpg", "b.jpg"}));
    const QList<BatchDeleteOrderInfo> orders =
        serviceOrders({BatchDeleteFixture::order(QStringLiteral("7"), QStringLiteral("A1"), folder, dir.path())});
    BatchDelete_OrderListWidget panel;
    // Two rows share id "7". Every lookup by id is expected to act on the first of them.
    panel.addOrderRow(makeOrder(QStringLiteral("7"), QStringLiteral("A1"), QString(), QString()));
    panel.addOrderRow(makeOrder(QStringLiteral("7"), QStringLiteral("A2"), QString(), QString()));
    // A look goes to the first row of the id, and so do the run's files.
    panel.updateOrderFiles(QStringLiteral("7"), makeFiles(2));
    QCOMPARE(panel.allOrders().at(0).allFiles.size(), 2);
    QCOMPARE(panel.allOrders().at(1).allFiles.size(), 0);
    BatchDeleteRun run;
    panel.followRun(&run);
    QVERIFY(runToEnd(run, orders));
    // The run's order has id "7", so its two deletions are counted on row 0. Row 1 keeps "0/0/0"
    // and has no files.
    QCOMPARE(counterOf(panel, 0).text, QStringLiteral("2/0/2"));
    QCOMPARE(counterOf(panel, 1).text, QStringLiteral("0/0/0"));
    QVERIFY(panel.orderAt(1).allFiles.isEmpty());
}

void TestBatchDeletePanels::rowClickTellsTheWindow()
{
    BatchDelete_OrderListWidget panel;
    panel.show();
    panel.addOrderRow(makeOrder(QStringLiteral("1"), QStringLiteral("A1"), QString(), QString()));
    panel.addOrderRow(makeOrder(QStringLiteral("2"), QStringLiteral("A2"), QString(), QString()));
    // The spy is created after the rows are added, so only the mouse click below is counted.
    QSignalSpy clicked(&panel, &BatchDelete_OrderListWidget::singleOrderClicked);
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QRect cell = panel.table()->visualItemRect(panel.table()->item(1, panel.column(BatchDelete_OrderListWidget::Column::OrderNumber)));
    // A real left click at the centre of row 1's order-number cell.
    QTest::mouseClick(panel.table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().value<BatchDeleteOrderInfo>().order_photo_id, QStringLiteral("2"));
    QCOMPARE(panel.currentOrder().order_photo_id, QStringLiteral("2"));
    // clearOrders emits no click and resets the current order's row to -1.
    panel.clearOrders();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(panel.currentOrder().row, -1);
}

void TestBatchDeletePanels::storedListShownAtOnce()
{
    BatchDelete_FileListWidget panel;
    QSignalSpy refreshed(&panel, &BatchDelete_FileListWidget::refreshOrderFiles);
    // An empty list leaves the model empty and starts no scan.
    panel.showOrderFiles({});
    QCOMPARE(panel.model()->rowCount(), 0);
    BatchDeleteOrderInfo first = makeOrder(QStringLiteral("1"), QStringLiteral("A1"), QString(), QString());
    first.allFiles = makeFiles(3);
    const BatchDeleteOrderInfo second = makeOrder(QStringLiteral("2"), QStringLiteral("A2"), QString(), QString());
    // Only the first order is shown. Because it already carries files, the list appears at once,
    // with no overlay and no scan.
    panel.showOrderFiles({first, second});
    QCOMPARE(panel.currentOrder().order_photo_id, QStringLiteral("1"));
    QCOMPARE(panel.model()->rowCount(), 3);
    QVERIFY(!FullScreenLoading::instance(&panel));
    QCOMPARE(panel.scanCount(), 0);
    bool counted = false;
    // The panel's file count label reads "共 3 个文件" for three files.
    for (QLabel *label : panel.findChildren<QLabel *>())
        counted = counted || label->text() == QStringLiteral("共 3 个文件");
    QVERIFY(counted);

    // Updates find the row by the file's index; other orders and rows past
    // the end change nothing.
    panel.updateFile(first, withStatus(first.allFiles.at(2), BatchDeleteFileStatus::Deleting));
    // Status 1 is Deleting, set on row 2 because the update carries index 2.
    QCOMPARE(panel.model()->file(2).status, 1);
    // The update is for a different order than the one shown, so row 1 keeps status 0.
    panel.updateFile(second, withStatus(first.allFiles.at(1), BatchDeleteFileStatus::Deleted));
    QCOMPARE(panel.model()->file(1).status, 0);
    BatchDeleteFileInfo past = first.allFiles.at(0);
    past.index = 5;
    panel.updateFile(first, withStatus(past, BatchDeleteFileStatus::Deleted));
    QCOMPARE(panel.model()->rowCount(), 3);
    QCOMPARE(refreshed.count(), 0);
}

void TestBatchDeletePanels::scanFillsPanel()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("A1-2"));
    // Two files in the folder and one in a subfolder. The scan counts all three.
    QVERIFY(BatchDeleteFixture::writeFiles(folder, {"b.jpg", "a.jpg", "原片/c.jpg"}));
    BatchDelete_FileListWidget panel;
    panel.show();
    QSignalSpy refreshed(&panel, &BatchDelete_FileListWidget::refreshOrderFiles);
    BatchDeleteOrderInfo order = makeOrder(QStringLiteral("70001"), QStringLiteral("A1"), QString(), QString(), folder);
    panel.showOrderFiles({order});
    // The overlay names the order's label (A1 with servicetimes 2), not the folder path.
    QVERIFY(overlayTexts(&panel).contains(QStringLiteral("查找A1-2的文件中...")));
    QVERIFY(refreshed.wait(10000));
    // The signal carries the order id first and the scanned list second.
    QCOMPARE(refreshed.first().at(0).toString(), QStringLiteral("70001"));
    QCOMPARE(refreshed.first().at(1).value<QList<BatchDeleteFileInfo>>().size(), 3);
    QCOMPARE(panel.model()->rowCount(), 3);
    // a.jpg comes first in the model although b.jpg was written first.
    QCOMPARE(panel.model()->file(0).fileName, QStringLiteral("a.jpg"));
    QVERIFY(!FullScreenLoading::instance(&panel));
    // The scan that reported is disposed of.
    QCOMPARE(panel.scanCount(), 0);

    // Refresh scans again, also with a list already shown.
    QVERIFY(BatchDeleteFixture::writeFile(folder + QStringLiteral("/d.jpg")));
    panel.findChild<ElementButton *>()->click();
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(panel.model()->rowCount(), 4);
}

void TestBatchDeletePanels::secondOrderCancelsFirstScan()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big"));
    QStringList many;
    // Sixty subfolders make the first scan slow, so it is still running when the second order
    // arrives.
    for (int i = 0; i < 60; ++i)
        many << QStringLiteral("s%1/f.jpg").arg(i);
    QVERIFY(BatchDeleteFixture::writeFiles(big, many));
    const QString small = dir.filePath(QStringLiteral("small"));
    QVERIFY(BatchDeleteFixture::writeFiles(small, {"only.jpg"}));

    BatchDelete_FileListWidget panel;
    panel.show();
    QSignalSpy refreshed(&panel, &BatchDelete_FileListWidget::refreshOrderFiles);
    panel.showOrderFiles({makeOrder(QStringLiteral("1"), QStringLiteral("A1"), QString(), QString(), big)});
    panel.showOrderFiles({makeOrder(QStringLiteral("2"), QStringLiteral("A2"), QString(), QString(), small)});
    // The overlay already names the second order's label, "A2-2".
    QVERIFY(overlayTexts(&panel).contains(QStringLiteral("查找A2-2的文件中...")));
    QVERIFY(refreshed.wait(10000));
    // The first scan ends by itself; its result is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(scansIdle(panel), 10000);
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(refreshed.first().at(0).toString(), QStringLiteral("2"));
    QCOMPARE(panel.model()->rowCount(), 1);
    QCOMPARE(panel.model()->file(0).fileName, QStringLiteral("only.jpg"));
}

// The run hands the panel the order's list with its states while a look at
// the same folder is still under way: the look's answer (the folder as it
// was, every file "未删除") must not replace it, and the states that follow
// land on the rows they name.
void TestBatchDeletePanels::lookOverTakenByHandedList()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("A1-1"));
    QVERIFY(BatchDeleteFixture::writeFiles(folder, {"a.jpg", "b.jpg", "c.jpg"}));
    BatchDelete_FileListWidget panel;
    panel.show();
    QSignalSpy refreshed(&panel, &BatchDelete_FileListWidget::refreshOrderFiles);
    BatchDeleteOrderInfo order = makeOrder(QStringLiteral("70001"), QStringLiteral("A1"), QString(), QString(), folder);
    for (int pass = 1; pass <= 2; ++pass) {
        panel.showOrderFiles({order});
        // An order without files starts a scan of its folder.
        QCOMPARE(panel.scanCount(), 1);
        // Same turn of the event loop: the look cannot have answered yet.
        BatchDeleteOrderInfo handed = order;
        handed.allFiles = makeFiles(3);
        handed.allFiles[0].status = BatchDeleteFileStatus::Deleted;
        // The same order, now carrying files and statuses, is shown in the same event-loop turn,
        // before the scan can answer.
        panel.showOrderFiles({handed});
        panel.updateFile(handed, withStatus(handed.allFiles.at(1), BatchDeleteFileStatus::Deleted));
        QTRY_VERIFY_WITH_TIMEOUT(scansIdle(panel), 10000);
        // Waits a little longer after the threads stop, so a late queued answer from the look
        // would already have been delivered.
        QTest::qWait(50);
        // No refresh was emitted on either pass, so the look's result was dropped both times.
        QCOMPARE(refreshed.count(), 0);
        QVERIFY(!FullScreenLoading::instance(&panel));
        QCOMPARE(panel.model()->rowCount(), 3);
        QCOMPARE(panel.model()->file(0).status, int(BatchDeleteFileStatus::Deleted));
        QCOMPARE(panel.model()->file(1).status, int(BatchDeleteFileStatus::Deleted));
        // File 0 was handed in as Deleted and file 1 was updated to Deleted; file 2 keeps the
        // handed NotDeleted.
        QCOMPARE(panel.model()->file(2).status, int(BatchDeleteFileStatus::NotDeleted));
    }
}

void TestBatchDeletePanels::scanErrors()
{
    BatchDelete_FileListWidget panel;
    panel.show();
    QSignalSpy refreshed(&panel, &BatchDelete_FileListWidget::refreshOrderFiles);

    // Refresh before any order: an empty path, the overlay comes and goes.
    panel.findChild<ElementButton *>()->click();
    // With no order shown, the label's number and servicetimes are both empty, so the overlay
    // names the order as just "-".
    QVERIFY(overlayTexts(&panel).contains(QStringLiteral("查找-的文件中...")));
    QTRY_VERIFY_WITH_TIMEOUT(!FullScreenLoading::instance(&panel), 5000);
    // An empty path closes the overlay without a toast.
    QVERIFY(WidgetProbe::toastTexts(&panel).isEmpty());

    // A missing folder is named in a toast.
    const QString missing = QDir::tempPath() + QStringLiteral("/vq-no-such-order-folder");
    panel.showOrderFiles({makeOrder(QStringLiteral("1"), QStringLiteral("A1"), QString(), QString(), missing)});
    // The toast names the missing folder's full path after its prefix. Neither the model nor the
    // signal changes.
    QTRY_COMPARE_WITH_TIMEOUT(WidgetProbe::toastTexts(&panel), QStringList{QStringLiteral("目录不存在: ") + missing}, 5000);
    QVERIFY(!FullScreenLoading::instance(&panel));
    QCOMPARE(panel.model()->rowCount(), 0);
    QCOMPARE(refreshed.count(), 0);
}

void TestBatchDeletePanels::cancelFromOverlay()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("A1"));
    QVERIFY(BatchDeleteFixture::writeFiles(folder, {"a.jpg"}));
    BatchDelete_FileListWidget panel;
    panel.show();
    QSignalSpy refreshed(&panel, &BatchDelete_FileListWidget::refreshOrderFiles);
    panel.showOrderFiles({makeOrder(QStringLiteral("1"), QStringLiteral("A1"), QString(), QString(), folder)});
    FullScreenLoading *overlay = FullScreenLoading::instance(&panel);
    QVERIFY(overlay);
    // Emitted by hand, as the overlay's cancel button would do.
    emit overlay->cancelled();
    // The overlay goes away at once, without waiting for the scan.
    QVERIFY(!FullScreenLoading::instance(&panel));
    // The scan ends by itself; its result is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(scansIdle(panel), 10000);
    QCOMPARE(refreshed.count(), 0);
    // Stopping after the scan has ended leaves no scans and still delivers no result.
    panel.stopAllScans();
    QCOMPARE(panel.scanCount(), 0);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(panel.model()->rowCount(), 0);
}

void TestBatchDeletePanels::renderPanels()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("X"));
    QVERIFY(BatchDeleteFixture::writeFiles(folder, {"a.jpg", "b.jpg", "c.jpg"}));
    const QList<BatchDeleteOrderInfo> records =
        serviceOrders({BatchDeleteFixture::order(QStringLiteral("1"), QStringLiteral("A1"), folder, dir.path())});
    QWidget window;
    // Both panels share one parent window, side by side, so a single render captures them
    // together.
    auto *orders = new BatchDelete_OrderListWidget(&window);
    auto *files = new BatchDelete_FileListWidget(&window);
    orders->setGeometry(0, 0, 900, 400);
    files->setGeometry(900, 0, 1300, 400);
    window.resize(2200, 400);
    orders->addOrderRow(records.first());
    // A run under way: one file refused at once, the others waiting for
    // their confirmation.
    BatchDeleteRun run;
    auto probe = std::make_shared<ScriptedProbe>();
    // a.jpg is refused at once, without a request to the service.
    probe->readOnly.insert(folder + QStringLiteral("/a.jpg"));
    run.setFileProbe(probe);
    orders->followRun(&run);
    // Replies to the confirmation call are held for 1500 ms, so the other two files stay in
    // progress while the window is drawn.
    m_fake.setFault(kAfter, FakeOrderService::Fault::Delay, QString(), 1500);
    QVERIFY(run.start(kBranch, records));
    // No deletions yet, one failure and three files: "0/1/3", with the bar showing.
    QTRY_COMPARE_WITH_TIMEOUT(counterOf(*orders, 0).text, QStringLiteral("0/1/3"), 10000);
    QVERIFY(counterOf(*orders, 0).barVisible);
    // A copy of row 0's record with statuses set by hand, so the file panel shows one Deleted row
    // and one Deleting row.
    BatchDeleteOrderInfo shown = orders->orderAt(0);
    shown.allFiles[0].status = BatchDeleteFileStatus::Deleted;
    shown.allFiles[1].status = BatchDeleteFileStatus::Deleting;
    files->showOrderFiles({shown});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = renderWidget(&window, QStringLiteral("batchdelete_panels"));
    // The deleted file's status in green, the one being deleted in blue.
    QTableView *table = files->table();
    const auto statusColour = [&](int row) {
        // Column 3 is the status column.
        const QRect cell = table->visualRect(files->model()->index(row, 3));
        const QImage shot = table->viewport()->grab(cell).toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QColor(shot.pixel(x, y)).saturation() > 120)
                    return QColor(shot.pixel(x, y));
        return QColor();
    };
    // Deleted is drawn in a green, Deleting in a blue. The margins of 60 and 100 over red tell
    // these colours apart from grey text.
    QVERIFY2(statusColour(0).green() > statusColour(0).red() + 60, qPrintable(statusColour(0).name()));
    QVERIFY2(statusColour(1).blue() > statusColour(1).red() + 100, qPrintable(statusColour(1).name()));
    QVERIFY(!image.isNull());
    // The delayed confirmations keep the run busy past the checks. Waiting here lets it end before
    // run is destroyed at the end of the test.
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 15000);
}

QTEST_MAIN(TestBatchDeletePanels)
#include "tst_batchdeletepanels.moc"
