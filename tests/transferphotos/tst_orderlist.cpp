// The order table: cells and status texts, picking files through the picker
// seam, the import sequencer, identity checks on row writes, and "打开".

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "base/modalbox.h"
#include "base/servicetext.h"
#include "base/sharedfolderopener.h"
#include "public/ordernumberbuttondelegate.h"
#include "public/toastwidget.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"
#include "base/orderreplies.h"

// Drives the order table widget through its public calls and its row buttons, then checks its
// cells, stored orders, signals, boxes, toasts and picker captions. initTestCase installs three
// hooks once: recorders for the modal box, the file picker and the folder opener, each filling a
// file-level list. init empties those lists before every test, and cleanup deletes each table made
// by newTable. A test picks files by filling m_pick and clicking a row's pick button. It then
// plays the import engine by calling the table's photo status, progress, order status and
// startNext methods in that order, as finishOrder does. Q_DECLARE_METATYPE lets OrderRunState
// values travel in test data columns.
Q_DECLARE_METATYPE(OrderRunState)

namespace {

// What one recorded box showed: its window title, plus text and detailed text when it is a
// QMessageBox. For any other dialog the last two stay empty.
struct Box
{
    QString title;
    QString text;
    QString details;
};

// Boxes in the order they were shown. init clears the list, and tests clear it again just before
// the step whose boxes they count.
QList<Box> s_boxes;
// One caption each time the picker hook was asked for files. An empty list shows the table refused
// before it ever opened the picker.
QStringList s_pickerCaptions;
// Paths handed to the folder opener hook, in call order.
QStringList s_opened;
// What the opener hook answers. openFolderErrors sets it to false to make the next open report
// failure.
bool s_openResult = true;

// Answers a box with OK and notes what it said.
int recordBox(QDialog *dialog)
{
    Box box;
    box.title = dialog->windowTitle();
    // Only a QMessageBox carries text and details, so a plain QDialog is noted by its title alone.
    if (auto *message = qobject_cast<QMessageBox *>(dialog)) {
        box.text = message->text();
        box.details = message->detailedText();
    }
    s_boxes << box;
    // Returning Ok stands in for the user's answer, so the table carries on without a window
    // blocking the test.
    return int(QMessageBox::Ok);
}

// Replaces the system folder opener: it keeps the path and answers as s_openResult says, without
// opening anything.
bool recordOpen(const QString &path)
{
    s_opened << path;
    return s_openResult;
}

// Gathers the text of every label in every ToastWidget child of owner, so each toast still alive
// is counted. openFolderErrors relies on this as the count grows from 1 to 2 to 3.
QStringList toastTexts(QWidget *owner)
{
    QStringList texts;
    for (ToastWidget *toast : owner->findChildren<ToastWidget *>()) {
        for (QLabel *label : toast->findChildren<QLabel *>())
            texts << label->text();
    }
    return texts;
}

QPushButton *rowButton(tfhomeorders_OrderListWidget *table, int row, const QString &name)
{
    // Column 6 holds the cell widget with a row's buttons. A row with no cell widget there yields
    // null, which lets manyOrdersGetButtonsAsTheyShow detect rows whose buttons are not made yet.
    const int column = 6;
    QWidget *cell = table->tableWidget()->cellWidget(row, column);
    return cell ? cell->findChild<QPushButton *>(name) : nullptr;
}

QPushButton *startButton(tfhomeorders_OrderListWidget *table)
{
    // The single start/pause button. Its text shows the sequencer's state, and a click either
    // starts the waiting orders or pauses the running batch.
    return table->findChild<QPushButton *>(QStringLiteral("startAllButton"));
}

} // namespace

// QtTest runs each private slot as a test, with init before and cleanup after every one. A slot
// ending in _data supplies the rows for the slot of the same name, which reads them with QFETCH.
class TestOrderList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowCells();
    void pickPhotosAndVideos_data();
    void pickPhotosAndVideos();
    void duplicateNamesRefused();
    void pickWithoutFolder_data();
    void pickWithoutFolder();
    void cleanPicks();
    void progressCounts_data();
    void progressCounts();
    void sequencerRunsOrdersInTurn();
    void failedPhotoRestarted();
    void endBoxNamesTheOrdersJustRun();
    void endBoxOfALongBatch_data();
    void endBoxOfALongBatch();
    void startWithNothingWaiting();
    void pauseStopsSequence();
    void pausedOrderResumesFirst();
    void rowButtonsDisabledWhileImporting();
    void manyOrdersGetButtonsAsTheyShow();
    void rowWritesCheckIdentity();
    void staleRowButton();
    void uploadTypeChangeClearsSelectedPicks();
    void picksKeepTheirOwnType();
    void openFolderErrors();
    void pathsShownWithPlatformSeparators();
    void orderNumberCopiesNumberOnly();
    void orderNumberColumnIsALink();
    void statusColors_data();
    void statusColors();

private:
    // Order i gets id i+1, order_photo_id 301+i, key A<i>, row i and a path under the temp dir.
    // For example, i=2 gives id 3, order_photo_id 303, key A2 and path <tmp>/orders/A2.
    OrderInfo makeOrder(int i, const QString &status = QStringLiteral("未选择"));
    // Makes a shown table holding the given number of orders. openypml is set before the rows are
    // added; with openypml 0 the rows have no open-folder button (see rowCells).
    tfhomeorders_OrderListWidget *newTable(int orders, int openypml = 0);
    // Creates one-byte files under <tmp>/<sub> and returns their full paths in the order of names.
    // Reusing a sub and name overwrites the earlier file but still returns its path.
    QStringList makeFiles(const QString &sub, const QStringList &names);
    // Every picked entry of row reported as the engine would.
    void finishOrder(tfhomeorders_OrderListWidget *table, int row, int failIndex = -1);

    // Holds every order path and picked file. QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // What the picker hook returns next: the files of a pick, or an empty list, which the table
    // treats as a cancelled dialog.
    QStringList m_pick;
    // Tables made by newTable, owned here and deleted in cleanup after each test.
    QList<tfhomeorders_OrderListWidget *> m_tables;
};

void TestOrderList::initTestCase()
{
    // Every order path and every picked file lives under m_dir, so the remaining tests depend on
    // it existing.
    QVERIFY(m_dir.isValid());
    // Set once for the whole run. The picker lambda captures this and reads m_pick when called, so
    // a test changes what is picked by assigning m_pick before the click.
    ModalBox::setHook(recordBox);
    tfhomeorders_OrderListWidget::setFilePicker([this](QWidget *, const QString &caption, const QString &) {
        s_pickerCaptions << caption;
        return m_pick;
    });
    SharedFolderOpener::setOpenUrlHook(recordOpen);
}

void TestOrderList::init()
{
    // A test may have answered its boxes its own way.
    ModalBox::setHook(recordBox);
    s_boxes.clear();
    s_pickerCaptions.clear();
    s_opened.clear();
    s_openResult = true;
    m_pick.clear();
    // g_uploadType is shared state that a radio click in an earlier test may have left on a video
    // type, so each test starts in photo mode.
    g_uploadType.store(int(UploadType::Photos));
}

void TestOrderList::cleanup()
{
    // Only tables listed in m_tables are deleted here; each test gets its tables from newTable.
    qDeleteAll(m_tables);
    m_tables.clear();
}

OrderInfo TestOrderList::makeOrder(int i, const QString &status)
{
    OrderInfo order;
    order.id = QString::number(i + 1);
    // order_photo_id is what updateImportedCounts matches on, and one of the fields row writes are
    // checked against. Giving each row a distinct value lets a changed id stand for another order
    // in rowWritesCheckIdentity.
    order.order_photo_id = QString::number(301 + i);
    order.orderpayforkey = QStringLiteral("A%1").arg(i);
    // The order number cell shows the key joined to servicetimes. Key A0 with servicetimes 1 shows
    // as A0-1 (rowCells).
    order.servicetimes = QStringLiteral("1");
    order.mname = QStringLiteral("张伟");
    order.wname = QStringLiteral("李娜");
    order.storesname = QStringLiteral("一号店");
    order.uploadStatus = status;
    order.importPath = m_dir.path() + QStringLiteral("/orders/A%1").arg(i);
    // Every order gets the same three image sizes. The tests expect four selectedFiles entries per
    // picked photo and one per picked video.
    order.imagesize_small = QStringLiteral("90");
    order.imagesize_middle = QStringLiteral("190");
    order.imagesize_big = QStringLiteral("1920");
    // row ties the order to its table row. Writes naming a row that does not exist are ignored
    // (rowWritesCheckIdentity).
    order.row = i;
    return order;
}

tfhomeorders_OrderListWidget *TestOrderList::newTable(int orders, int openypml)
{
    auto *table = new tfhomeorders_OrderListWidget();
    m_tables << table;
    table->openypml = openypml;
    for (int i = 0; i < orders; ++i)
        table->addOrderRow(makeOrder(i));
    // The window is sized and shown because row buttons are made for rows as they come into view
    // (manyOrdersGetButtonsAsTheyShow). rowButton relies on the first rows having theirs.
    table->resize(1200, 600);
    table->show();
    return table;
}

QStringList TestOrderList::makeFiles(const QString &sub, const QStringList &names)
{
    QStringList paths;
    // mkpath creates nested folders and succeeds if they already exist, so the same sub can be
    // used again.
    QDir().mkpath(m_dir.path() + QLatin1Char('/') + sub);
    for (const QString &name : names) {
        const QString path = m_dir.path() + QLatin1Char('/') + sub + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        paths << path;
    }
    return paths;
}

void TestOrderList::finishOrder(tfhomeorders_OrderListWidget *table, int row, int failIndex)
{
    // Reading the order back from the table passes its current row, id, path and picked entries.
    // The table checks these before accepting any of the writes below.
    const OrderInfo order = table->orderAt(row);
    // Each entry reports status 0, except the one at failIndex, which reports 2; -1 fails none.
    // With 10 photos (40 entries) and failIndex 13, only entry 13 fails and the Selected cell
    // reads 9/10 失败:1.
    for (int i = 0; i < order.selectedFiles.size(); ++i)
        table->updatePhotoStatus(order, i, order.selectedFiles.at(i).img_name, i == failIndex ? 2 : 0);
    // Reports 100% progress, then Done, then calls startNext. The tests expect the engine to
    // report in this order.
    table->updateProgress(order, 100);
    table->setOrderStatus(order, OrderRunState::Done);
    // startNext hands on the next waiting order after this row. If there is none, it ends the
    // batch and queues the summary box, which appears only once the event loop runs.
    table->startNext(row);
}

void TestOrderList::rowCells()
{
    // openypml 1 gives the rows an open-folder button, checked for below.
    auto *table = newTable(0, 1);
    OrderInfo order = makeOrder(0);
    order.tiaosename = QStringLiteral("周修图");
    // Two photos and one retouched video make the Imported cell 2/0/1. The counts are photos,
    // trial videos and retouched videos in that order; two trial videos give 0/2/0 in
    // rowWritesCheckIdentity.
    order.photos.append(PhotoInfo());
    order.photos.append(PhotoInfo());
    order.retouchedVideos.append(PhotoInfo());
    order.mphone = QStringLiteral("138");
    table->addOrderRow(order);
    OrderInfo womanOnly = makeOrder(1);
    // With one of mname or wname cleared, the customer cell shows the other name alone, without
    // the slash.
    womanOnly.mname.clear();
    table->addOrderRow(womanOnly);
    OrderInfo manOnly = makeOrder(2);
    manOnly.wname.clear();
    table->addOrderRow(manOnly);

    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::OrderNumber), QStringLiteral("A0-1"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::CustomerName), QStringLiteral("张伟/李娜"));
    QCOMPARE(table->cellText(1, tfhomeorders_OrderListWidget::Column::CustomerName), QStringLiteral("李娜"));
    QCOMPARE(table->cellText(2, tfhomeorders_OrderListWidget::Column::CustomerName), QStringLiteral("张伟"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Retoucher), QStringLiteral("周修图"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Imported), QStringLiteral("2/0/1"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("未选择"));
    // Before any pick, the Status and Selected cells show the same unselected text.
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Selected), QStringLiteral("未选择"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Path), order.importPath);
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::ManPhone), QStringLiteral("138"));
    QVERIFY(rowButton(table, 0, QStringLiteral("selectPhotosButton")));
    QVERIFY(rowButton(table, 0, QStringLiteral("cleanPhotosButton")));
    QVERIFY(rowButton(table, 0, QStringLiteral("openFolderButton")));

    auto *plain = newTable(1, 0);
    QVERIFY(!rowButton(plain, 0, QStringLiteral("openFolderButton")));
    // With no selected row, and for rows out of range either way, the accessors return an order
    // whose row is -1 instead of failing.
    QCOMPARE(plain->currentOrder().row, -1);
    QCOMPARE(plain->orderAt(5).row, -1);
    QCOMPARE(plain->orderAt(-1).row, -1);
}

void TestOrderList::pickPhotosAndVideos_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("perFile");
    QTest::addColumn<QString>("caption");
    // Photos give four entries per picked file and the photo caption. Both video types give one
    // entry per file and share the video caption.
    QTest::newRow("photos") << "photoTypeButton" << 4 << "选择照片文件 (可使用Cmd+A全选)";
    QTest::newRow("trial videos") << "trialVideoButton" << 1 << "选择视频文件 (可使用Cmd+A全选)";
    QTest::newRow("retouched videos") << "retouchedVideoButton" << 1 << "选择视频文件 (可使用Cmd+A全选)";
}

void TestOrderList::pickPhotosAndVideos()
{
    QFETCH(QString, radio);
    QFETCH(int, perFile);
    QFETCH(QString, caption);
    auto *table = newTable(2);
    // The upload type is set before the pick. It decides both the picker caption and how many
    // entries each file becomes.
    table->findChild<QRadioButton *>(radio)->setChecked(true);
    m_pick = makeFiles(QStringLiteral("in"), {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"});
    QSignalSpy selection(table, &tfhomeorders_OrderListWidget::orderSelectionChanged);

    // One click asks the picker hook once, stores the picks on row 1, marks the row waiting,
    // selects it and shows one success box.
    QTest::mouseClick(rowButton(table, 1, QStringLiteral("selectPhotosButton")), Qt::LeftButton);

    QCOMPARE(s_pickerCaptions, QStringList{caption});
    const OrderInfo order = table->orderAt(1);
    // Three files give 3*perFile entries, which is 12 for photos and 3 for videos. selectedCount
    // counts files, so it is 3 in every case.
    QCOMPARE(order.selectedFiles.size(), 3 * perFile);
    QCOMPARE(order.selectedCount, 3);
    QCOMPARE(order.uploadStatus, QStringLiteral("等待中"));
    QCOMPARE(table->cellText(1, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("等待中"));
    QCOMPARE(table->cellText(1, tfhomeorders_OrderListWidget::Column::Selected), QStringLiteral("3"));
    // Each entry's targetDir is the importPath of the order it was picked for.
    QCOMPARE(order.selectedFiles.first().targetDir, makeOrder(1).importPath);
    QVERIFY(!selection.isEmpty());
    // The selection signal carries the picked row, 1.
    QCOMPARE(selection.first().at(0).toInt(), 1);
    QCOMPARE(table->currentOrder().row, 1);
    QCOMPARE(s_boxes.size(), 1);
    QCOMPARE(s_boxes.first().title, QStringLiteral("成功"));
    // The expected text ends with a space after the count, and QCOMPARE checks it exactly.
    QCOMPARE(s_boxes.first().text, QStringLiteral("已选择 3 "));
    // The other order keeps nothing.
    QVERIFY(table->orderAt(0).selectedFiles.isEmpty());

    // A second pick replaces the first.
    m_pick = makeFiles(QStringLiteral("in"), {"IMG_9.jpg"});
    QTest::mouseClick(rowButton(table, 1, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    // One new file leaves exactly perFile entries, so none of the three earlier files survive.
    QCOMPARE(table->orderAt(1).selectedFiles.size(), perFile);
    QCOMPARE(table->orderAt(1).selectedFiles.first().img_name, QStringLiteral("IMG_9.jpg"));

    // Cancelled dialog: nothing changes.
    m_pick.clear();
    QTest::mouseClick(rowButton(table, 1, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    // The entries from the previous pick are kept as they were.
    QCOMPARE(table->orderAt(1).selectedFiles.size(), perFile);
}

void TestOrderList::duplicateNamesRefused()
{
    auto *table = newTable(1);
    // IMG_1.jpg appears in both folders. The whole pick is refused, not just the repeated file.
    m_pick = makeFiles(QStringLiteral("day1"), {"IMG_1.jpg", "IMG_2.jpg"})
        + makeFiles(QStringLiteral("day2"), {"IMG_1.jpg", "IMG_3.jpg"});
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    QCOMPARE(s_boxes.size(), 1);
    QCOMPARE(s_boxes.first().title, QStringLiteral("温馨提示"));
    QVERIFY(s_boxes.first().text.contains(QStringLiteral("IMG_1.jpg")));
    // The box names only the repeated name; IMG_3.jpg is unique, so it is not mentioned.
    QVERIFY(!s_boxes.first().text.contains(QStringLiteral("IMG_3.jpg")));
    QVERIFY(table->orderAt(0).selectedFiles.isEmpty());
    QCOMPARE(table->orderAt(0).uploadStatus, QStringLiteral("未选择"));
}

void TestOrderList::pickWithoutFolder_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a shop") << QStringLiteral("一号店") << QStringLiteral("一号店");
    // The box's words after a name of any length stay whole.
    const QString long_ = QString(1000, QChar(0x5e97));
    // The expected name is the 1000-character name as ServiceText::cut shortens it to
    // kInLineChars. Only the name part of the box is shortened.
    QTest::newRow("a name of 1,000 characters") << long_ << ServiceText::cut(long_, ServiceText::kInLineChars);
}

void TestOrderList::pickWithoutFolder()
{
    QFETCH(QString, shop);
    QFETCH(QString, shown);
    auto *table = newTable(0);
    OrderInfo order = makeOrder(0);
    order.storesname = shop;
    // With both importPath and publicNetpath cleared the order has no folder. The table refuses
    // before it opens the picker.
    order.importPath.clear();
    order.publicNetpath.clear();
    table->addOrderRow(order);
    m_pick = makeFiles(QStringLiteral("in"), {"IMG_1.jpg"});
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    QVERIFY(s_pickerCaptions.isEmpty());
    QCOMPARE(s_boxes.size(), 1);
    QCOMPARE(s_boxes.first().title, QStringLiteral("温馨提示"));
    // The box text is the shown shop name followed by a fixed sentence.
    QCOMPARE(s_boxes.first().text, shown + QStringLiteral(" 没有设置本地云导片路径, 请在后台设置本地云导片路径！"));
    QVERIFY(table->orderAt(0).selectedFiles.isEmpty());
}

void TestOrderList::cleanPicks()
{
    auto *table = newTable(1);
    m_pick = makeFiles(QStringLiteral("in"), {"IMG_1.jpg"});
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    // The spy is made after the pick, so it sees only what the clean click emits, and the clean
    // click emits no selection change.
    QSignalSpy selection(table, &tfhomeorders_OrderListWidget::orderSelectionChanged);
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("cleanPhotosButton")), Qt::LeftButton);
    QVERIFY(table->orderAt(0).selectedFiles.isEmpty());
    QCOMPARE(table->orderAt(0).selectedCount, 0);
    QCOMPARE(table->orderAt(0).uploadStatus, QStringLiteral("未选择"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("未选择"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Selected), QStringLiteral("未选择"));
    QVERIFY(selection.isEmpty());
}

void TestOrderList::progressCounts_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("text");
    QTest::newRow("three videos") << "trialVideoButton" << 3 << "50% 3张";
    // At 50% the Selected cell shows the percentage and the number of picked files, not entries.
    // Four photos make 16 entries yet show 4张.
    QTest::newRow("four photos") << "photoTypeButton" << 4 << "50% 4张";
}

void TestOrderList::progressCounts()
{
    QFETCH(QString, radio);
    QFETCH(int, files);
    QFETCH(QString, text);
    auto *table = newTable(1);
    table->findChild<QRadioButton *>(radio)->setChecked(true);
    QStringList names;
    for (int i = 0; i < files; ++i)
        names << QStringLiteral("F%1.mp4").arg(i);
    m_pick = makeFiles(QStringLiteral("in"), names);
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    table->updateProgress(table->orderAt(0), 50);
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Selected), text);
    // importedCount holds the last progress value the table was given, here 50.
    QCOMPARE(table->orderAt(0).importedCount, 50);
}

void TestOrderList::sequencerRunsOrdersInTurn()
{
    auto *table = newTable(3);
    // Rows 0 and 2 get picks and row 1 none, so the sequencer has a row to skip.
    for (int row : {0, 2}) {
        m_pick = makeFiles(QStringLiteral("in%1").arg(row), {"IMG_1.jpg", "IMG_2.jpg"});
        QTest::mouseClick(rowButton(table, row, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    }
    // Clears the two pick boxes so that only the summary box is counted.
    s_boxes.clear();
    QSignalSpy started(table, &tfhomeorders_OrderListWidget::startImportAllOrders);
    QSignalSpy status(table, &tfhomeorders_OrderListWidget::importStatusChange);
    QSignalSpy finished(table, &tfhomeorders_OrderListWidget::importAllFinish);

    // Start hands on only the first waiting order, as a one-element list, and marks it importing.
    // It also turns the button into the pause button and disables the type radios.
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QCOMPARE(started.size(), 1);
    auto handed = started.takeFirst().at(0).value<QList<OrderInfo>>();
    QCOMPARE(handed.size(), 1);
    QCOMPARE(handed.first().row, 0);
    QCOMPARE(handed.first().uploadStatus, QStringLiteral("导片中"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("导片中"));
    QCOMPARE(startButton(table)->text(), QStringLiteral("全部暂停"));
    QVERIFY(!table->findChild<QRadioButton *>(QStringLiteral("photoTypeButton"))->isEnabled());
    QVERIFY(!status.isEmpty());
    // importStatusChange carries true while a batch runs and false once it ends.
    QCOMPARE(status.last().at(0).toBool(), true);

    // Row 1 has no picks and is skipped; row 2 follows.
    finishOrder(table, 0);
    // takeFirst emptied started earlier, so size 1 here is exactly one new hand-off, which must be
    // for row 2.
    QCOMPARE(started.size(), 1);
    handed = started.takeFirst().at(0).value<QList<OrderInfo>>();
    QCOMPARE(handed.first().row, 2);
    QVERIFY(finished.isEmpty());

    finishOrder(table, 2);
    // With no order left, nothing more is handed on and importAllFinish is emitted once. The
    // button and radios return to their idle state.
    QVERIFY(started.isEmpty());
    QCOMPARE(finished.size(), 1);
    QVERIFY(!table->isImporting());
    QCOMPARE(startButton(table)->text(), QStringLiteral("全部开始"));
    QCOMPARE(status.last().at(0).toBool(), false);
    QVERIFY(table->findChild<QRadioButton *>(QStringLiteral("photoTypeButton"))->isEnabled());
    // The summary opens after startNext has returned.
    QVERIFY(s_boxes.isEmpty());
    // QTRY_COMPARE runs the event loop until the queued summary box has been shown.
    QTRY_COMPARE(s_boxes.size(), 1);
    QCOMPARE(s_boxes.first().title, QStringLiteral("全部导完"));
    // The summary starts with a newline, then one line per order run in this batch: number, total
    // files and successes. Two files per order give 总数:2 here, although each order had eight
    // entries.
    QCOMPARE(s_boxes.first().text, QStringLiteral("\nA0-1  总数:2  成功:2\nA2-1  总数:2  成功:2"));
}

// A working day in one window: order after order picked and run on its
// own. Each run's box speaks of that run's order, the twentieth as the
// first, whatever the orders run before it; the last one's failure too.
void TestOrderList::endBoxNamesTheOrdersJustRun()
{
    auto *table = newTable(20);
    // Each pass picks, starts and finishes one order, so every batch holds exactly one order.
    for (int row = 0; row < 20; ++row) {
        m_pick = makeFiles(QStringLiteral("day%1").arg(row), {"IMG_1.jpg", "IMG_2.jpg"});
        QTest::mouseClick(rowButton(table, row, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
        // Clears the pick's success box so that only the summary remains to count.
        s_boxes.clear();
        QTest::mouseClick(startButton(table), Qt::LeftButton);
        QVERIFY(table->isImporting());
        // On row 19 entry 1 fails. That entry belongs to IMG_1.jpg, so the summary reports 1
        // success and 1 failure out of 2 files.
        finishOrder(table, row, row == 19 ? 1 : -1);
        QTRY_COMPARE(s_boxes.size(), 1);
        QCOMPARE(s_boxes.first().title, QStringLiteral("全部导完"));
        const QString expected = row == 19 ? QStringLiteral("\nA19-1  总数:2  成功:1  失败:1")
                                           : QStringLiteral("\nA%1-1  总数:2  成功:2").arg(row);
        QCOMPARE(s_boxes.first().text, expected);
        // A short batch leaves the box with no detailed text.
        QVERIFY(s_boxes.first().details.isEmpty());
    }
    // The order with a failure is run again on the next start: that batch
    // is its own.
    s_boxes.clear();
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QVERIFY(table->isImporting());
    // This time no entry fails, so both files count as successes.
    finishOrder(table, 19);
    QTRY_COMPARE(s_boxes.size(), 1);
    QCOMPARE(s_boxes.first().text, QStringLiteral("\nA19-1  总数:2  成功:2"));
}

void TestOrderList::endBoxOfALongBatch_data()
{
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("more");

    // With 20 orders and room for 11 lines, 9 are left out. The last line counts them and, if any
    // of them failed, how many did.
    QTest::newRow("three with failures at the end")
        << QList<int>{3, 17, 19} << 11 << QStringLiteral("……另有 9 个订单全部成功，见详细信息");
    QList<int> all;
    for (int row = 0; row < 20; ++row)
        all << row;
    QTest::newRow("every order with a failure")
        << all << 11 << QStringLiteral("……另有 9 个订单，其中 9 个有失败，见详细信息");
    QTest::newRow("none failed") << QList<int>{} << 11 << QStringLiteral("……另有 9 个订单全部成功，见详细信息");
}

// One batch of twenty orders: the box has room for eleven. It names the
// orders with failures first, says how many it leaves out and what they
// were; its details list every order.
void TestOrderList::endBoxOfALongBatch()
{
    QFETCH(QList<int>, failing);
    QFETCH(int, shown);
    QFETCH(QString, more);
    auto *table = newTable(20);
    // One file per order, so each summary line has a total of 1.
    for (int row = 0; row < 20; ++row) {
        m_pick = makeFiles(QStringLiteral("long%1").arg(row), {"IMG_1.jpg"});
        QTest::mouseClick(rowButton(table, row, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    }
    s_boxes.clear();
    // The box as the user sees it: each of its lines on one line of the
    // screen, and the whole box on the screen.
    int brokenHeight = 0;
    // brokenHeight and wholeHeight start at different values, so the later comparison fails if the
    // hook never found the label.
    int wholeHeight = -1;
    QSize boxSize;
    // This hook shows the dialog for real, so the label's width and the dialog's size can be
    // measured before it answers Ok.
    ModalBox::setHook([&](QDialog *dialog) {
        recordBox(dialog);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            qWarning("提示框没有显示");
        // The message box's own text label, found by its object name.
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            // The text as the label breaks it at its width, and unbroken.
            const QFontMetrics metrics = label->fontMetrics();
            // The height of the label text when wrapped at a given width. At 100000 nothing wraps,
            // so equal heights mean no line of the box is broken.
            const auto heightAt = [&metrics, label](int width) {
                return metrics.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, label->text()).height();
            };
            brokenHeight = heightAt(label->contentsRect().width());
            wholeHeight = heightAt(100000);
        }
        boxSize = dialog->size();
        // Hiding the dialog and returning Ok lets the table carry on as if the user had closed it.
        dialog->hide();
        return int(QMessageBox::Ok);
    });
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    for (int row = 0; row < 20; ++row) {
        QVERIFY(table->isImporting());
        // failIndex 2 fails the third entry of the order's one file. A failing order therefore
        // counts 0 successes and 1 failure out of 1 file.
        finishOrder(table, row, failing.contains(row) ? 2 : -1);
    }
    QTRY_COMPARE(s_boxes.size(), 1);
    // Puts back the plain recorder right away, so any later box in this test is only recorded, not
    // shown.
    ModalBox::setHook(recordBox);
    const Box box = s_boxes.first();
    QCOMPARE(brokenHeight, wholeHeight);
    const QSize screen = table->screen()->availableGeometry().size();
    // The dialog must fit inside the screen's available area.
    QVERIFY(boxSize.width() <= screen.width() && boxSize.height() <= screen.height());

    QStringList lines;
    // Expected order: failing rows first, in the order given, then the rest by row. For {3,17,19}
    // that is A3, A17, A19, A0, A1, A2, A4 and so on, and the box shows the first 11.
    for (int row : failing)
        lines << QStringLiteral("A%1-1  总数:1  成功:0  失败:1").arg(row);
    for (int row = 0; row < 20; ++row) {
        if (!failing.contains(row))
            lines << QStringLiteral("A%1-1  总数:1  成功:1").arg(row);
    }
    // The text is a newline, the first shown lines, a newline and the closing line.
    QCOMPARE(box.text, QLatin1Char('\n') + QStringList(lines.mid(0, shown)).join(QLatin1Char('\n')) + QLatin1Char('\n') + more);
    // The box shows all of it: nothing of it is cut with a bare "…".
    QCOMPARE(ServiceText::message(box.text), box.text);
    // The details list all 20 lines in the same order, with no leading newline.
    QCOMPARE(box.details, lines.join(QLatin1Char('\n')));
}

// "全部开始" with no order waiting, after a batch whose box was shown: no
// box of the orders run before, but a word of what to do.
void TestOrderList::startWithNothingWaiting()
{
    auto *table = newTable(2);
    m_pick = makeFiles(QStringLiteral("idle"), {"IMG_1.jpg"});
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    s_boxes.clear();
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    finishOrder(table, 0);
    // The first batch ends with its summary box, so the second start below follows a batch whose
    // box was shown.
    QTRY_COMPARE(s_boxes.size(), 1);

    s_boxes.clear();
    QSignalSpy started(table, &tfhomeorders_OrderListWidget::startImportAllOrders);
    // Nothing is waiting now, since row 0 is done and row 1 was never picked. No order is handed
    // on and the batch does not start.
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QVERIFY(started.isEmpty());
    QVERIFY(!table->isImporting());
    QTRY_VERIFY(toastTexts(table).contains(QStringLiteral("没有等待导片的订单，请先为订单选择照片/视频")));
    // Lets any queued box appear before checking that none did.
    QCoreApplication::processEvents();
    QVERIFY(s_boxes.isEmpty());
}

void TestOrderList::failedPhotoRestarted()
{
    auto *table = newTable(1);
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("P%1.jpg").arg(i);
    m_pick = makeFiles(QStringLiteral("ten"), names);
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    // Ten photos at four entries each give 40 entries.
    QCOMPARE(table->orderAt(0).selectedFiles.size(), 40);
    s_boxes.clear();
    QSignalSpy started(table, &tfhomeorders_OrderListWidget::startImportAllOrders);

    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QCOMPARE(started.size(), 1);
    // Index 13 is 3*4+1, the second entry of the fourth file.
    finishOrder(table, 0, 13); // P3's "90" copy fails
    // Selected shows successful files over total files and the failure count: 9 of 10 with 1
    // failure.
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Selected), QStringLiteral("9/10 失败:1"));
    QCOMPARE(table->orderAt(0).failedCount, 1);
    // After a failure the start button offers to upload the failed photos as well.
    QCOMPARE(startButton(table)->text(), QStringLiteral("全部开始/上传失败照片"));
    QTRY_COMPARE(s_boxes.size(), 1);
    QCOMPARE(s_boxes.first().text, QStringLiteral("\nA0-1  总数:10  成功:9  失败:1"));

    // The next start takes the order again; only its failed copy is pending.
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QCOMPARE(started.size(), 2);
    const OrderInfo again = started.last().at(0).value<QList<OrderInfo>>().first();
    QCOMPARE(again.row, 0);
    // Entry 13 keeps the failure status 2 and entry 12 keeps 0. The handed order carries each
    // entry's earlier result.
    QCOMPARE(again.selectedFiles.at(13).importFlag, 2);
    QCOMPARE(again.selectedFiles.at(12).importFlag, 0);
}

void TestOrderList::pauseStopsSequence()
{
    auto *table = newTable(2);
    for (int row : {0, 1}) {
        m_pick = makeFiles(QStringLiteral("p%1").arg(row), {"IMG_1.jpg"});
        QTest::mouseClick(rowButton(table, row, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    }
    QSignalSpy started(table, &tfhomeorders_OrderListWidget::startImportAllOrders);
    QSignalSpy stopped(table, &tfhomeorders_OrderListWidget::stopAllImport);
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QCOMPARE(started.size(), 1);

    // A second click while importing pauses the batch. It emits stopAllImport once and returns the
    // running order to waiting, in the waiting colour.
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(table->orderAt(0).uploadStatus, QStringLiteral("等待中"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("等待中"));
    // The item at column 4 of row 0 takes #ff9500, the colour statusColor gives for Waiting.
    QCOMPARE(table->tableWidget()->item(0, 4)->foreground().color(), QColor(QStringLiteral("#ff9500")));
    // The type radios are enabled again once paused.
    QVERIFY(table->findChild<QRadioButton *>(QStringLiteral("trialVideoButton"))->isEnabled());
    QCOMPARE(startButton(table)->text(), QStringLiteral("全部开始"));

    // The engine may still report the interrupted order: nothing more starts.
    table->setOrderStatus(table->orderAt(0), OrderRunState::Done);
    // After a pause, startNext hands nothing on, so started still holds only the first hand-off.
    table->startNext(0);
    QCOMPARE(started.size(), 1);
}

// The order paused in the engine waits again: the next start takes it
// before the orders after it, and leaves the finished one alone.
void TestOrderList::pausedOrderResumesFirst()
{
    auto *table = newTable(3);
    for (int row : {0, 1, 2}) {
        m_pick = makeFiles(QStringLiteral("r%1").arg(row), {"IMG_1.jpg"});
        QTest::mouseClick(rowButton(table, row, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    }
    QSignalSpy started(table, &tfhomeorders_OrderListWidget::startImportAllOrders);
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    finishOrder(table, 0);
    // Finishing row 0 hands on row 1, so row 1 is the running order when the pause comes.
    QCOMPARE(started.size(), 2);
    QCOMPARE(started.last().at(0).value<QList<OrderInfo>>().first().row, 1);

    // Pausing returns row 1 to Waiting and leaves row 0 Done.
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QCOMPARE(table->orderAt(1).runState, OrderRunState::Waiting);
    QCOMPARE(table->cellText(1, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("等待中"));

    // The restart resumes row 1 before row 2, marks it importing, and leaves finished row 0 alone.
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QCOMPARE(started.size(), 3);
    const OrderInfo resumed = started.last().at(0).value<QList<OrderInfo>>().first();
    QCOMPARE(resumed.row, 1);
    QCOMPARE(resumed.runState, OrderRunState::Importing);
    QCOMPARE(resumed.uploadStatus, QStringLiteral("导片中"));
    QCOMPARE(table->orderAt(0).runState, OrderRunState::Done);
    QCOMPARE(table->orderAt(2).runState, OrderRunState::Waiting);
}

void TestOrderList::rowButtonsDisabledWhileImporting()
{
    auto *table = newTable(2, 1);
    m_pick = makeFiles(QStringLiteral("in"), {"IMG_1.jpg"});
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    QTest::mouseClick(startButton(table), Qt::LeftButton);
    QVERIFY(table->isImporting());
    // While importing, the pick and clean buttons are disabled on every row, including row 1,
    // which has no picks; open-folder stays enabled.
    for (int row : {0, 1}) {
        QVERIFY(!rowButton(table, row, QStringLiteral("selectPhotosButton"))->isEnabled());
        QVERIFY(!rowButton(table, row, QStringLiteral("cleanPhotosButton"))->isEnabled());
        QVERIFY(rowButton(table, row, QStringLiteral("openFolderButton"))->isEnabled());
    }
    // A click that still arrives (a queued one) changes nothing either.
    s_pickerCaptions.clear();
    // invokeMethod emits the button's clicked signal directly, bypassing its disabled state. The
    // table itself must ignore these clicks.
    QMetaObject::invokeMethod(rowButton(table, 0, QStringLiteral("cleanPhotosButton")), "clicked");
    QMetaObject::invokeMethod(rowButton(table, 1, QStringLiteral("selectPhotosButton")), "clicked");
    // Row 0 keeps its four entries and row 1 stays empty.
    QCOMPARE(table->orderAt(0).selectedFiles.size(), 4);
    QVERIFY(table->orderAt(1).selectedFiles.isEmpty());
    QVERIFY(s_pickerCaptions.isEmpty());

    // Leaving import mode re-enables the row buttons.
    table->setImporting(false);
    QVERIFY(rowButton(table, 0, QStringLiteral("selectPhotosButton"))->isEnabled());
    QVERIFY(rowButton(table, 1, QStringLiteral("cleanPhotosButton"))->isEnabled());
}

void TestOrderList::manyOrdersGetButtonsAsTheyShow()
{
    auto *table = newTable(500, 1);
    QVERIFY(QTest::qWaitForWindowExposed(table));
    QTableWidget *view = table->tableWidget();
    QCOMPARE(view->rowCount(), 500);
    QCOMPARE(table->cellText(499, tfhomeorders_OrderListWidget::Column::OrderNumber), QStringLiteral("A499-1"));
    // Rows far off screen have no buttons yet: with a cell widget in every
    // row, each added row laid the whole table out again.
    int cells = 0;
    for (int row = 0; row < view->rowCount(); ++row)
        cells += view->cellWidget(row, 6) ? 1 : 0;
    // Fewer than 100 of the 500 rows may have a button cell. The actual count is printed if the
    // check fails.
    QVERIFY2(cells < 100, qPrintable(QString::number(cells)));
    QVERIFY(rowButton(table, 0, QStringLiteral("selectPhotosButton")));
    QVERIFY(!view->cellWidget(450, 6));

    // A far row gets its buttons as it scrolls into view, for its own order
    // and in the table's state.
    table->setImporting(true);
    view->scrollToItem(view->item(450, 0));
    // Waits up to two seconds for the row scrolled into view to get its buttons.
    QTRY_VERIFY_WITH_TIMEOUT(rowButton(table, 450, QStringLiteral("cleanPhotosButton")), 2000);
    QVERIFY(!rowButton(table, 450, QStringLiteral("cleanPhotosButton"))->isEnabled());
    QVERIFY(rowButton(table, 450, QStringLiteral("openFolderButton")));
    table->setImporting(false);
    // Leaving import mode also re-enables the buttons that were made late.
    QVERIFY(rowButton(table, 450, QStringLiteral("selectPhotosButton"))->isEnabled());
    m_pick = makeFiles(QStringLiteral("far"), {"IMG_9.jpg"});
    QTest::mouseClick(rowButton(table, 450, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    // The pick lands on row 450 alone, with its four entries; row 449 stays empty.
    QCOMPARE(table->orderAt(450).selectedFiles.size(), 4);
    QCOMPARE(table->cellText(450, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("等待中"));
    QVERIFY(table->orderAt(449).selectedFiles.isEmpty());

    // A new search drops the rows with their buttons.
    table->clearOrders();
    table->addOrderRow(makeOrder(7));
    QCOMPARE(view->rowCount(), 1);
    // The new row's button carries row property 0, so it acts on the new order.
    QCOMPARE(rowButton(table, 0, QStringLiteral("selectPhotosButton"))->property("row").toInt(), 0);
}

void TestOrderList::rowWritesCheckIdentity()
{
    auto *table = newTable(2);
    m_pick = makeFiles(QStringLiteral("in"), {"IMG_1.jpg"});
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    const OrderInfo before = table->orderAt(0);

    // The same row, another order (the table was reloaded meanwhile).
    OrderInfo stranger = before;
    stranger.order_photo_id = QStringLiteral("999");
    stranger.importPath = QStringLiteral("/elsewhere");
    table->setOrderStatus(stranger, OrderRunState::Done);
    table->updateProgress(stranger, 80);
    table->updatePhotoStatus(stranger, 0, QStringLiteral("IMG_1.jpg"), 0);
    // Emptying selectedFiles means that if updateOrder accepted the stranger, the picks would
    // vanish, which the size check below would catch.
    stranger.selectedFiles.clear();
    table->updateOrder(stranger);
    // A row that no longer exists.
    OrderInfo gone = before;
    // Row 7 does not exist, so both writes are ignored and orderCount stays 2.
    gone.row = 7;
    table->setOrderStatus(gone, OrderRunState::Done);
    table->updateOrder(gone);
    // The right order but a result for another file.
    table->updatePhotoStatus(before, 1, QStringLiteral("OTHER.jpg"), 0);

    const OrderInfo after = table->orderAt(0);
    QCOMPARE(after.uploadStatus, QStringLiteral("等待中"));
    QCOMPARE(after.importPath, before.importPath);
    QCOMPARE(after.importedCount, 0);
    QCOMPARE(after.selectedFiles.size(), 4);
    for (const PhotoInfo &entry : after.selectedFiles)
        QCOMPARE(entry.importFlag, int(PhotoStatus::NotUploaded));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("等待中"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Path), before.importPath);
    QCOMPARE(table->orderCount(), 2);

    // The matching writes land.
    table->updatePhotoStatus(before, 1, QStringLiteral("IMG_1.jpg"), 0);
    // With the file name matching, entry 1's importFlag becomes 0.
    QCOMPARE(table->orderAt(0).selectedFiles.at(1).importFlag, 0);
    QCOMPARE(table->orderAt(0).selectedFiles.at(0).status2, 0);
    OrderInfo resolved = before;
    resolved.importPath = m_dir.path() + QStringLiteral("/resolved");
    // A matching setOrderStatus also takes the order's new importPath, and the path cell follows
    // it.
    table->setOrderStatus(resolved, OrderRunState::Failed);
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Status), QStringLiteral("导片失败"));
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Path), resolved.importPath);

    // A written-back order shows its imported counts.
    OrderInfo withPhotos = table->orderAt(1);
    // Two trial videos make the middle count of the Imported cell 2.
    withPhotos.trialVideos = {PhotoInfo(), PhotoInfo()};
    table->updateOrder(withPhotos);
    QCOMPARE(table->cellText(1, tfhomeorders_OrderListWidget::Column::Imported), QStringLiteral("0/2/0"));
    QCOMPARE(table->orderAt(1).trialVideos.size(), 2);

    // Refreshing imported counts matches rows by id.
    OrderInfo counts;
    counts.order_photo_id = before.order_photo_id;
    counts.photos = {PhotoInfo(), PhotoInfo(), PhotoInfo()};
    counts.trialVideos = {PhotoInfo()};
    // Counts are matched by order_photo_id. The key that matches no row is ignored.
    table->updateImportedCounts({{counts.order_photo_id, counts}, {QStringLiteral("404"), counts}});
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Imported), QStringLiteral("3/1/0"));
    // Row 1 keeps the 0/2/0 it got from updateOrder.
    QCOMPARE(table->cellText(1, tfhomeorders_OrderListWidget::Column::Imported), QStringLiteral("0/2/0"));
    // Refreshing counts leaves the picked entries untouched.
    QCOMPARE(table->orderAt(0).selectedFiles.size(), 4);
}

void TestOrderList::staleRowButton()
{
    auto *table = newTable(2);
    // QPointer becomes null once the button is deleted, so the QVERIFY below proves it still
    // exists.
    QPointer<QPushButton> button = rowButton(table, 1, QStringLiteral("selectPhotosButton"));
    table->clearOrders();
    table->addOrderRow(makeOrder(0));
    m_pick = makeFiles(QStringLiteral("in"), {"IMG_1.jpg"});
    // The old button of row 1 is deleted only later and may still deliver a
    // click.
    QVERIFY(button);
    // The stale click opens no picker and adds no row.
    QMetaObject::invokeMethod(button, "clicked");
    QVERIFY(s_pickerCaptions.isEmpty());
    QCOMPARE(table->orderCount(), 1);
}

void TestOrderList::uploadTypeChangeClearsSelectedPicks()
{
    auto *table = newTable(2);
    for (int row : {0, 1}) {
        m_pick = makeFiles(QStringLiteral("u%1").arg(row), {"IMG_1.jpg"});
        QTest::mouseClick(rowButton(table, row, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    }
    // Row 1 is selected (the last pick selected it).
    QSignalSpy selection(table, &tfhomeorders_OrderListWidget::orderSelectionChanged);
    // Changing the type updates g_uploadType and clears the picks of the selected row only, row 1.
    // It then emits a selection change for that row.
    table->findChild<QRadioButton *>(QStringLiteral("trialVideoButton"))->setChecked(true);
    QCOMPARE(g_uploadType.load(), int(UploadType::TrialVideo));
    QVERIFY(table->orderAt(1).selectedFiles.isEmpty());
    QCOMPARE(table->orderAt(1).uploadStatus, QStringLiteral("未选择"));
    QCOMPARE(table->cellText(1, tfhomeorders_OrderListWidget::Column::Selected), QStringLiteral("未选择"));
    // Row 0 is not selected, so its four entries stay.
    QCOMPARE(table->orderAt(0).selectedFiles.size(), 4);
    QVERIFY(!selection.isEmpty());
    QCOMPARE(selection.last().at(0).toInt(), 1);
}

void TestOrderList::picksKeepTheirOwnType()
{
    auto *table = newTable(2);
    m_pick = makeFiles(QStringLiteral("photos"), {"IMG_1.jpg", "IMG_2.jpg"});
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("selectPhotosButton")), Qt::LeftButton);
    // Selecting row 1, which has no picks, before switching type keeps row 0's photo picks from
    // being cleared.
    table->tableWidget()->selectRow(1);
    table->findChild<QRadioButton *>(QStringLiteral("trialVideoButton"))->setChecked(true);
    m_pick = makeFiles(QStringLiteral("videos"), {"V1.mp4", "V2.mp4", "V3.mp4"});
    QTest::mouseClick(rowButton(table, 1, QStringLiteral("selectPhotosButton")), Qt::LeftButton);

    QCOMPARE(g_uploadType.load(), int(UploadType::TrialVideo));
    const OrderInfo photos = table->orderAt(0);
    const OrderInfo videos = table->orderAt(1);
    // Two photos at four entries each give 8 entries.
    QCOMPARE(photos.selectedFiles.size(), 8);
    QCOMPARE(uploadTypeOf(photos), UploadType::Photos);
    QCOMPARE(uploadTypeOf(videos), UploadType::TrialVideo);

    // Results, progress and counts of the photo order follow its own type.
    table->updateProgress(photos, 50);
    // The photo order shows 2 files at 50% while the table's type is now a video type.
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Selected), QStringLiteral("50% 2张"));
    for (int i = 0; i < 4; ++i)
        table->updatePhotoStatus(photos, i, QStringLiteral("IMG_1.jpg"), 0);
    QCOMPARE(table->orderAt(0).selectedFiles.at(0).statusOrigin, 0);
    QCOMPARE(table->orderAt(0).selectedFiles.at(1).statusOrigin, 1);
    int count = -1;
    QString names;
    // countUploadedPhotos reports through the callback a count and the names. IMG_1.jpg counts
    // once after its four entries are reported.
    table->countUploadedPhotos(0, [&](int c, QString n) {
        count = c;
        names = n;
    });
    QCOMPARE(count, 1);
    QCOMPARE(names, QStringLiteral("IMG_1.jpg"));

    // For the video order, one result for V3.mp4 at entry 2 makes the count 1.
    table->updatePhotoStatus(videos, 2, QStringLiteral("V3.mp4"), 0);
    table->countUploadedPhotos(1, [&](int c, QString n) {
        count = c;
        names = n;
    });
    QCOMPARE(count, 1);
    QCOMPARE(names, QStringLiteral("V3.mp4"));
}

void TestOrderList::openFolderErrors()
{
    auto *table = newTable(0, 1);
    OrderInfo missing = makeOrder(0);
    table->addOrderRow(missing);
    OrderInfo present = makeOrder(1);
    QDir().mkpath(present.importPath);
    table->addOrderRow(present);
    OrderInfo none = makeOrder(2);
    none.importPath.clear();
    // Three rows: a path whose folder does not exist, one whose folder exists, and none at all.
    table->addOrderRow(none);

    QTest::mouseClick(rowButton(table, 0, QStringLiteral("openFolderButton")), Qt::LeftButton);
    // For the missing folder the opener is not called; a toast gives the missing-folder text and
    // the path.
    QVERIFY(s_opened.isEmpty());
    QStringList toasts = toastTexts(table);
    QCOMPARE(toasts.size(), 1);
    QVERIFY2(toasts.first().startsWith(QStringLiteral("文件夹不存在")), qPrintable(toasts.first()));
    QVERIFY(toasts.first().contains(missing.importPath));

    QTest::mouseClick(rowButton(table, 1, QStringLiteral("openFolderButton")), Qt::LeftButton);
    QCOMPARE(s_opened.size(), 1);
    // For the existing folder the opener is called once and no toast is added.
    QCOMPARE(toastTexts(table).size(), 1);

    s_openResult = false;
    // The opener reports failure, which adds a second toast.
    QTest::mouseClick(rowButton(table, 1, QStringLiteral("openFolderButton")), Qt::LeftButton);
    toasts = toastTexts(table);
    QCOMPARE(toasts.size(), 2);
    QVERIFY(toasts.last().startsWith(QStringLiteral("无法打开文件夹")));

    QTest::mouseClick(rowButton(table, 2, QStringLiteral("openFolderButton")), Qt::LeftButton);
    toasts = toastTexts(table);
    QCOMPARE(toasts.size(), 3);
    // With no path, the toast names the order by its key, A2, without the servicetimes suffix.
    QCOMPARE(toasts.last(), QStringLiteral("订单 A2 没有导片路径"));
}

// The import-path builder writes "\\" as Windows does; the user reads the
// path in this platform's own form, the order keeps it as it came.
void TestOrderList::pathsShownWithPlatformSeparators()
{
    auto *table = newTable(0, 1);
    OrderInfo order = makeOrder(0);
    // The path joins the temp dir with '/' and the rest with '\\'.
    order.importPath = m_dir.path() + QStringLiteral("/share\\2024\\03\\15\\A0-1");
#ifdef Q_OS_WIN
    // On Windows every separator shows as '\\'; elsewhere every one shows as '/'.
    const QString shown = QDir::toNativeSeparators(m_dir.path()) + QStringLiteral("\\share\\2024\\03\\15\\A0-1");
#else
    const QString shown = m_dir.path() + QStringLiteral("/share/2024/03/15/A0-1");
#endif
    table->addOrderRow(order);
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Path), shown);
    QCOMPARE(table->orderAt(0).importPath, order.importPath);

    // Writing the same order back shows the path cell in the same native form and keeps importPath
    // unchanged.
    table->setOrderStatus(order, OrderRunState::Done);
    QCOMPARE(table->cellText(0, tfhomeorders_OrderListWidget::Column::Path), shown);
    QCOMPARE(table->orderAt(0).importPath, order.importPath);

    // The folder does not exist: the toast names it as the user reads paths.
    QTest::mouseClick(rowButton(table, 0, QStringLiteral("openFolderButton")), Qt::LeftButton);
    const QStringList toasts = toastTexts(table);
    QCOMPARE(toasts.size(), 1);
    // The toast joins its prefix to the path in the form shown in the cell.
    QCOMPARE(toasts.first(), QStringLiteral("文件夹不存在：") + shown);
}

void TestOrderList::orderNumberCopiesNumberOnly()
{
    auto *table = newTable(2);
    table->onOrderNumberClicked(1, QStringLiteral("A1-1"));
    // The clicked text A1-1 is the key plus servicetimes; only the key A1 reaches the clipboard,
    // and one toast confirms it.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("A1"));
    QCOMPARE(toastTexts(table), QStringList{QStringLiteral("订单号已复制")});
}

void TestOrderList::orderNumberColumnIsALink()
{
    auto *table = newTable(2);
    QTableWidget *grid = table->tableWidget();
    int column = -1;
    // The column is found by its header text.
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (grid->horizontalHeaderItem(c)->text() == QStringLiteral("订单号"))
            column = c;
    }
    QVERIFY(column >= 0);
    // The order number column has its own delegate, whose signal the table listens to.
    auto *delegate = qobject_cast<OrderNumberButtonDelegate *>(grid->itemDelegateForColumn(column));
    QVERIFY(delegate);
    // A click on the link copies that row's order number.
    emit delegate->orderNumberClicked(1, grid->item(1, column)->text());
    // The clipboard gets row 1's orderpayforkey, A1.
    QCOMPARE(QApplication::clipboard()->text(), table->orderAt(1).orderpayforkey);
}

void TestOrderList::statusColors_data()
{
    QTest::addColumn<OrderRunState>("state");
    QTest::addColumn<QString>("color");
    QTest::newRow("waiting") << OrderRunState::Waiting << "#ff9500";
    QTest::newRow("not uploaded") << OrderRunState::NotUploaded << "#8e8e93";
    QTest::newRow("interrupted") << OrderRunState::Interrupted << "#ff3b30";
    // Done, Importing and NotSelected share #333333; only Waiting, NotUploaded and Interrupted get
    // their own colour.
    QTest::newRow("done") << OrderRunState::Done << "#333333";
    QTest::newRow("importing") << OrderRunState::Importing << "#333333";
    QTest::newRow("not selected") << OrderRunState::NotSelected << "#333333";
}

void TestOrderList::statusColors()
{
    QFETCH(OrderRunState, state);
    QFETCH(QString, color);
    // statusColor is static and returns the colour as a string, so no table is needed.
    QCOMPARE(tfhomeorders_OrderListWidget::statusColor(state), color);
}

// Creates the application object that the widgets and clipboard need, then runs every test slot in
// turn.
QTEST_MAIN(TestOrderList)
#include "tst_orderlist.moc"
