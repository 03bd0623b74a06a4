/*
 * The order list panel: a table of orders, each row with a check box and a counter cell, filled a
 * row at a time by a RowFeeder through fillOrders. Each row's state lives in the orders list (its
 * ticked flag and file lists), kept beside showsRun, which says whether the row's counts come from
 * the followed BatchDeleteRun. The cell widgets are made only for the first rows and for those
 * scrolled near view. followRun wires the run's signals to showRunOf and onRunFileFinished, which
 * refresh counter cells; updateOrderFiles hands a scanned list in and takes the row back from the
 * run. Selecting a row emits singleOrderClicked, and the counter's buttons open dialogs listing
 * the files or the reason an order was left.
 */
#include "batchdelete/batchdelete_orderlistwidget.h"

#include <utility>

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/k.h"
#include "base/rowfeeder.h"
#include "base/servicetext.h"
#include "batchdelete/batchdelete_pathdelegate.h"
#include "batchdelete/batchdeletestyles.h"
#include "batchdelete/jobs/batchdeleterun.h"
#include "public/columnfit.h"
#include "public/elementbutton.h"
#include "public/simpledialog.h"
#include "public/tablelook.h"
#include "public/theme.h"

namespace {

using Column = BatchDelete_OrderListWidget::Column;
// Counts the columns as Folder's value plus one, so the loops over columns cover each value from 0
// through Folder; setupUI's widths table has one entry for each of these seven.
constexpr int kColumnCount = int(Column::Folder) + 1;

// Rows that get their cell widgets as they are added: more than a screen
// shows. Later rows get them when they are scrolled into view.
constexpr int kEagerRows = 64;
// Rows beyond each edge of the viewport that createVisibleRowWidgets also gives widgets, e.g. rows
// 92 to 123 when rows 100 to 115 are in view.
constexpr int kRowMargin = 8;

} // namespace

BatchDelete_OrderListWidget::BatchDelete_OrderListWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

BatchDelete_OrderListWidget::~BatchDelete_OrderListWidget() = default;

// Gives the header text of a column; a value outside the switch gives an empty string.
QString BatchDelete_OrderListWidget::columnTitle(Column column)
{
    switch (column) {
    case Column::Select:
        return QStringLiteral("选择");
    case Column::OrderNumber:
        return QStringLiteral("订单号");
    case Column::CustomerName:
        return QStringLiteral("客户姓名");
    case Column::Photographer:
        return QStringLiteral("摄影师");
    case Column::ClosingDate:
        return QStringLiteral("结单日期");
    case Column::Counter:
        return QStringLiteral("成功/失败/总数");
    case Column::Folder:
        return QStringLiteral("导片路径");
    }
    return QString();
}

void BatchDelete_OrderListWidget::setupUI()
{
    K *k = K::instance();
    // headerLabels must be filled before the table is made: the column count, the widths loop and
    // the fit list below all take their size from it.
    for (int c = 0; c < kColumnCount; ++c)
        headerLabels << columnTitle(Column(c));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("orderListParentWidget"));
    container->setStyleSheet(BatchDeleteStyles::panel(QStringLiteral("orderListParentWidget")));
    outer->addWidget(container);

    contentLayout = new QVBoxLayout(container);
    contentLayout->setContentsMargins(k->scale(10), k->scale(10), k->scale(10), k->scale(10));
    contentLayout->setSpacing(k->scale(8));

    auto *header = new QHBoxLayout;
    selectAllCheckBox = new QCheckBox(QStringLiteral("全选"), container);
    selectAllCheckBox->setStyleSheet(Theme::sheet(
        QStringLiteral("QCheckBox { font-size: %1px; font-weight: 500; color: @text; spacing: %2px; }"
                       "QCheckBox::indicator { width: %3px; height: %3px; border: 2px solid @tickFrame; border-radius: %4px;"
                       " background-color: @panel; }"
                       "QCheckBox::indicator:checked { background-color: @accent; border-color: @accent;"
                       " image: url(:/public/image/public/icon/check_white.png); }"
                       "QCheckBox::indicator:hover { border-color: @accent; }")
            .arg(k->scaleText(12), k->scaleText(6), k->scaleText(16), k->scaleText(4))));
    countLabel = new QLabel(container);
    countLabel->setStyleSheet(Theme::sheet(
        QStringLiteral("QLabel { font-size: %1px; font-weight: 500; color: @text; }").arg(k->scaleText(12))));
    header->addWidget(selectAllCheckBox);
    header->addWidget(countLabel);
    header->addStretch();
    contentLayout->addLayout(header);

    orderTable = new QTableWidget(container);
    orderTable->setColumnCount(headerLabels.size());
    orderTable->setHorizontalHeaderLabels(headerLabels);
    orderTable->setStyleSheet(BatchDeleteStyles::table() + BatchDeleteStyles::orderRowWidgets());
    orderTable->verticalScrollBar()->setStyleSheet(scrollBarStyleSheet());
    orderTable->horizontalScrollBar()->setStyleSheet(scrollBarStyleSheet());
    orderTable->horizontalHeader()->setStyleSheet(headerStyleSheet());
    orderTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    orderTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    orderTable->setSelectionMode(QAbstractItemView::SingleSelection);
    orderTable->setAlternatingRowColors(true);
    orderTable->verticalHeader()->setVisible(false);
    orderTable->verticalHeader()->setDefaultSectionSize(k->scale(45));
    orderTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    orderTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    orderTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    orderTable->horizontalHeader()->setStretchLastSection(true);
    // Unscaled widths by column index, passed through k->scale; the fit list below starts each
    // column from the same values.
    const int widths[] = {40, 100, 100, 80, 100, 170, 300};
    for (int i = 0; i < headerLabels.size(); ++i)
        orderTable->setColumnWidth(i, k->scale(widths[i]));
    // One line per cell: a wrapped text is cut at the row's bottom with no
    // sign that more follows; a single line ends in an ellipsis instead.
    orderTable->setWordWrap(false);
    orderTable->setTextElideMode(Qt::ElideRight);
    TableLook::keepItemColours(orderTable);
    // The check boxes and the counters are what a user acts on: the path,
    // then the names give way before them. The path keeps room for an
    // order's own folder, the part that tells which folder a run empties.
    // An order number keeps the width fitted to it, a closing date its
    // whole text (date and time).
    orderTable->ensurePolished();
    // Worked with sample numbers: an advance of 120, a padding scale(4) of 4 and a focus margin of
    // 1 give 120 + 8 + 2 * 2 + 4 = 136 pixels, the room for the sample date-time text plus padding
    // on both sides, the focus frame on both sides and 4 spare.
    const int dateWidth = orderTable->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00"))
        + 2 * k->scale(4) + 2 * (orderTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, orderTable) + 1)
        + k->scale(4);
    QVector<ColumnFit::Column> fit;
    // The Folder, CustomerName and Photographer entries get a second value below their first and a
    // third of 1, 2 and 3, matching the order in which the comment above says they give way; the
    // others keep 0.
    for (int i = 0; i < headerLabels.size(); ++i) {
        ColumnFit::Column column{k->scale(widths[i]), k->scale(widths[i]), 0};
        switch (Column(i)) {
        case Column::OrderNumber:
            // The order number's width is set cell by cell by TableLook::fitCell in addOrderRow.
            column.preferred = -1;
            break;
        case Column::Folder:
            column = {k->scale(widths[i]), k->scale(140), 1};
            break;
        case Column::CustomerName:
            column = {k->scale(widths[i]), k->scale(50), 2};
            break;
        case Column::Photographer:
            column = {k->scale(widths[i]), k->scale(40), 3};
            break;
        case Column::ClosingDate:
            column = {dateWidth, dateWidth, 0};
            break;
        case Column::Select:
        case Column::Counter:
            break;
        }
        fit.append(column);
    }
    new ColumnFit(orderTable, fit);
    orderTable->setItemDelegateForColumn(column(Column::Folder), new BatchDelete_PathDelegate(orderTable));
    contentLayout->addWidget(orderTable);

    feeder = new RowFeeder(this);
    // Scrolling makes the widgets of rows that come into view; rangeChanged also covers rows added
    // or a resize that moves no scroll bar.
    connect(orderTable->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &BatchDelete_OrderListWidget::createVisibleRowWidgets);
    connect(orderTable->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &BatchDelete_OrderListWidget::createVisibleRowWidgets);

    // Code that sets this box's state itself blocks its signals, since a change here rewrites
    // every row through setAllChecked.
    connect(selectAllCheckBox, &QCheckBox::stateChanged, this, &BatchDelete_OrderListWidget::onSelectAllChanged);
    connect(orderTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BatchDelete_OrderListWidget::onTableSelectionChanged);
}

QString BatchDelete_OrderListWidget::scrollBarStyleSheet() const
{
    return BatchDeleteStyles::scrollBar();
}

QString BatchDelete_OrderListWidget::headerStyleSheet() const
{
    return BatchDeleteStyles::header();
}

void BatchDelete_OrderListWidget::clearOrders()
{
    // Twenty thousand rows freed in one turn held the window: the table is
    // emptied now, its items and the records freed over the next turns.
    feeder->emptyTable(orderTable);
    // Both the table and the records start again from zero, so a record's row and its table row
    // stay the same number for the next fill.
    feeder->freeLater(std::exchange(orders, {}));
    showsRun.clear();
    // Unticks 全选 without running setAllChecked; addOrderRow reads this box, so the next fill's
    // rows start unticked.
    const QSignalBlocker blocker(selectAllCheckBox);
    selectAllCheckBox->setCheckState(Qt::Unchecked);
}

void BatchDelete_OrderListWidget::addOrderRow(const BatchDeleteOrderInfo &order)
{
    // The caller's ticked flag is dropped: a new row is ticked only when 全选 is, and its row is its
    // index in orders.
    BatchDeleteOrderInfo copy = order;
    copy.checked = false;
    copy.row = orders.size();
    // "全选" ticked while a search's rows still arrive covers them too.
    if (selectAllCheckBox->checkState() == Qt::Checked)
        copy.checked = true;
    // orders and showsRun grow together, so the same index reaches a row's record and its run
    // flag.
    orders.append(copy);
    showsRun.append(false);

    const int r = orderTable->rowCount();
    orderTable->insertRow(r);
    for (int c = 0; c < headerLabels.size(); ++c) {
        const Column kind = Column(c);
        QString text;
        switch (kind) {
        case Column::Select:
        case Column::Counter:
            // These two columns get no item: their content is the cell widgets made by
            // createRowWidgets.
            continue;
        case Column::OrderNumber:
            // Shown as key-servicetimes, the same form showFileList puts in its dialog titles.
            text = order.orderpayforkey + QLatin1Char('-') + order.servicetimes;
            break;
        case Column::CustomerName:
            text = BatchDeleteOrderInfo::customerNameOf(order.mname, order.wname);
            break;
        case Column::Photographer:
            text = order.role1;
            break;
        case Column::ClosingDate:
            text = order.fulfil_time;
            break;
        case Column::Folder:
            text = order.netpath;
            break;
        }
        auto *item = new QTableWidgetItem(ServiceText::cell(text));
        // The whole folder, where the cell cuts it.
        if (kind == Column::Folder)
            item->setToolTip(ServiceText::cell(text));
        orderTable->setItem(r, c, item);
        // A studio's order numbers are longer than the column's first
        // width, and a cut one cannot be told from its neighbours.
        if (kind == Column::OrderNumber)
            TableLook::fitCell(orderTable, orderTable->model()->index(r, c));
    }
    // The first kEagerRows rows get their widgets now; later ones wait for
    // createVisibleRowWidgets.
    if (r < kEagerRows)
        createRowWidgets(r);
}


// Rows come with their cell widgets only once they can be seen: a view
// with a widget in every row of a search of thousands of orders spends
// longer on them at every layout than a turn of the event loop may take.
// Until then a row's state lives in its record alone, and the widgets take
// it over when they are made.
void BatchDelete_OrderListWidget::createRowWidgets(int r)
{
    K *k = K::instance();
    const int selectColumn = column(Column::Select);
    const int counterColumn = column(Column::Counter);
    // Skipped when the row already has its widget: the scroll signals call this again for rows
    // already made.
    if (selectColumn >= 0 && !orderTable->cellWidget(r, selectColumn)) {
        const int column = selectColumn;
        auto *cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(k->scale(8), 0, 0, 0);
        layout->setAlignment(Qt::AlignCenter);
        auto *box = new QCheckBox(cell);
        // onCheckBoxStateChanged reads this to find the record; it stays right because rows are
        // only appended and cleared together with orders.
        box->setProperty("row", r);
        layout->addWidget(box);
        // The ticked and enabled states come from the record and boxesEnabled, so a box made late
        // matches setAllChecked or setCheckBoxesEnabled calls made before it existed.
        box->setChecked(orders.at(r).checked);
        box->setEnabled(boxesEnabled);
        connect(box, &QCheckBox::stateChanged, this, &BatchDelete_OrderListWidget::onCheckBoxStateChanged);
        orderTable->setCellWidget(r, column, cell);
    }
    if (counterColumn >= 0 && !orderTable->cellWidget(r, counterColumn)) {
        const int column = counterColumn;
        const BatchDeleteOrderInfo &order = orders.at(r);
        auto *cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(k->scale(8), 0, 0, 0);
        layout->setAlignment(Qt::AlignLeft);
        auto *num = new QLabel(QStringLiteral("%1/%2/%3")
                                   .arg(order.successFiles.size())
                                   .arg(order.failedFiles.size())
                                   .arg(order.allFiles.size()),
                               cell);
        num->setObjectName(QStringLiteral("numLab"));
        // The bar starts hidden; updateCounter sets its maximum to the file count and shows it
        // only while a run is part-way through the list.
        auto *bar = new QProgressBar(cell);
        bar->setObjectName(QStringLiteral("progressBar"));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setFixedSize(k->scale(80), k->scale(16));
        bar->setTextVisible(true);
        bar->hide();
        // Type 3 gets the failure look from resultLink; both buttons start hidden until
        // updateCounter finds them needed.
        const auto button = [](const QString &name, const QString &text, int type) {
            auto *b = new ElementButton;
            b->setObjectName(name);
            b->setText(text);
            b->setSize(0);
            b->setType(type);
            b->setAlternateScheme(true);
            // The text-only look at its smallest size was a pale green
            // that could not be read on white.
            b->setStyleSheet(BatchDeleteStyles::resultLink(type == 3));
            b->setCursor(Qt::PointingHandCursor);
            b->hide();
            return b;
        };
        ElementButton *okButton = button(QStringLiteral("checkOkBtn"), QStringLiteral("查看成功"), 2);
        ElementButton *failButton = button(QStringLiteral("checkFailBtn"), QStringLiteral("查看失败"), 3);
        layout->addWidget(num);
        layout->addWidget(bar);
        layout->addWidget(okButton);
        layout->addWidget(failButton);
        // The row is captured by value; it names the same record for as long as the row lives.
        connect(okButton, &ElementButton::clicked, this, [this, r]() { showSuccessPhotos(r); });
        connect(failButton, &ElementButton::clicked, this, [this, r]() { showFailedPhotos(r); });
        orderTable->setCellWidget(r, column, cell);
        // A row made after its order ran shows where the run left it.
        if (orderAt(r).isReached())
            updateCounter(r);
    }
}

void BatchDelete_OrderListWidget::createVisibleRowWidgets()
{
    // Nothing to make for an empty table.
    const int rows = orderTable->rowCount();
    if (rows == 0)
        return;
    // rowAt gives -1 where no row lies under the pixel: a missing top becomes row 0, and a missing
    // bottom (rows ending above the viewport's foot) becomes the last row.
    int first = orderTable->rowAt(0);
    int last = orderTable->rowAt(orderTable->viewport()->height() - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = rows - 1;
    // A few rows beyond each edge, so a scroll by a step shows them whole.
    first = std::max(0, first - kRowMargin);
    last = std::min(rows - 1, last + kRowMargin);
    // The orders bound keeps createRowWidgets from reading a record past the list.
    for (int r = first; r <= last && r < orders.size(); ++r)
        createRowWidgets(r);
}

// make is called once per index as the feeder adds rows over several turns; ordersFilled is
// emitted once all count rows are in, and the rows follow any already there.
void BatchDelete_OrderListWidget::fillOrders(int count, const std::function<BatchDeleteOrderInfo(int)> &make)
{
    feeder->start(count, [this, make](int i) { addOrderRow(make(i)); }, [this]() { emit ordersFilled(); });
}

bool BatchDelete_OrderListWidget::isFilling() const
{
    return feeder->isRunning();
}

// Returns copies of the records as held, rows without widgets included; unlike orderAt, nothing is
// merged from the run.
QList<BatchDeleteOrderInfo> BatchDelete_OrderListWidget::getCheckedOrders() const
{
    QList<BatchDeleteOrderInfo> checked;
    for (const BatchDeleteOrderInfo &order : orders) {
        if (order.checked)
            checked.append(order);
    }
    return checked;
}

// Gives nullptr for rows whose widgets have not been made yet.
QCheckBox *BatchDelete_OrderListWidget::rowCheckBox(int row) const
{
    QWidget *cell = orderTable->cellWidget(row, column(Column::Select));
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

QWidget *BatchDelete_OrderListWidget::counterCell(int row) const
{
    return orderTable->cellWidget(row, column(Column::Counter));
}

void BatchDelete_OrderListWidget::setCheckBoxesEnabled(bool enabled)
{
    // Kept for the boxes of rows made later; only existing boxes are changed here.
    boxesEnabled = enabled;
    selectAllCheckBox->setEnabled(enabled);
    for (int row = 0; row < orderTable->rowCount(); ++row) {
        if (QCheckBox *box = rowCheckBox(row))
            box->setEnabled(enabled);
    }
}

// A linear search giving the first record with the id, or -1 when none has it.
int BatchDelete_OrderListWidget::indexOf(const QString &orderPhotoId) const
{
    for (int i = 0; i < orders.size(); ++i) {
        if (orders.at(i).order_photo_id == orderPhotoId)
            return i;
    }
    return -1;
}

void BatchDelete_OrderListWidget::followRun(const BatchDeleteRun *deleteRun)
{
    // Only the old run's connections to this panel are cut; a null run stops following, and
    // orderAt then reads the records alone.
    if (run)
        disconnect(run, nullptr, this, nullptr);
    run = deleteRun;
    if (!run)
        return;
    connect(run, &BatchDeleteRun::orderFilesAnnounced, this, &BatchDelete_OrderListWidget::showRunOf);
    connect(run, &BatchDeleteRun::fileFinished, this, &BatchDelete_OrderListWidget::onRunFileFinished);
    connect(run, &BatchDeleteRun::orderSkipped, this, &BatchDelete_OrderListWidget::showRunOf);
}

// The row shows the run's state of the order from now on (its files, or
// why the run left it); a look's list of its files is stale.
void BatchDelete_OrderListWidget::showRunOf(const BatchDeleteOrderInfo &order)
{
    const int i = indexOf(order.order_photo_id);
    if (i < 0)
        return;
    // The record's own list is cleared because it is stale; while a run is followed, orderAt takes
    // the file lists from the run for this row.
    showsRun[i] = true;
    orders[i].allFiles.clear();
    updateCounter(i);
}

void BatchDelete_OrderListWidget::onRunFileFinished(const BatchDeleteOrderInfo &order)
{
    const int i = indexOf(order.order_photo_id);
    // A row given a scan's list since the run reached it ignores the run's file results.
    if (i >= 0 && showsRun.at(i))
        updateCounter(i);
}

void BatchDelete_OrderListWidget::updateOrderFiles(const QString &orderPhotoId, const QList<BatchDeleteFileInfo> &files)
{
    const int i = indexOf(orderPhotoId);
    if (i < 0)
        return;
    // A scanned list handed in takes the row back from the run, so its counter shows the record's
    // lists again.
    showsRun[i] = false;
    orders[i].allFiles = files;
    updateCounter(i);
}

BatchDeleteOrderInfo BatchDelete_OrderListWidget::orderAt(int row) const
{
    // An out-of-range row, such as -1 when the table has no current row, gives a blank record
    // marked with row -1.
    if (row < 0 || row >= orders.size()) {
        BatchDeleteOrderInfo none;
        none.row = -1;
        return none;
    }
    BatchDeleteOrderInfo order = orders.at(row);
    // For a row that shows the run, the file lists and the refusal come from the run's record; all
    // other fields stay as the row holds them.
    if (showsRun.at(row) && run) {
        const BatchDeleteOrderInfo record = run->order(order.order_photo_id);
        order.allFiles = record.allFiles;
        order.successFiles = record.successFiles;
        order.failedFiles = record.failedFiles;
        order.refusal = record.refusal;
    }
    return order;
}

void BatchDelete_OrderListWidget::updateCounter(int row)
{
    QWidget *cell = counterCell(row);
    // A row without widgets is skipped; createRowWidgets calls this once the widgets are made, if
    // the run has reached the order.
    if (!cell)
        return;
    const BatchDeleteOrderInfo order = orderAt(row);
    const int s = order.successFiles.size();
    const int f = order.failedFiles.size();
    const int n = order.allFiles.size();
    // Worked cases: s=3, f=1, n=10 shows the bar at 4 of 10 with both buttons hidden; s=9, f=1,
    // n=10 hides the bar and shows both buttons; with s and f at 0 neither bar nor buttons show. A
    // refused order reads 未删除 and shows only the reason button.
    const bool refused = order.isLeft();
    if (auto *num = cell->findChild<QLabel *>(QStringLiteral("numLab"))) {
        num->setText(refused ? QStringLiteral("未删除") : QStringLiteral("%1/%2/%3").arg(s).arg(f).arg(n));
        num->setToolTip(refused ? ServiceText::cell(order.refusal) : QString());
        // A property change does not restyle the label by itself; unpolish and polish apply the
        // sheet again, and only when the value flips.
        if (num->property("refused").toBool() != refused) {
            num->setProperty("refused", refused);
            num->style()->unpolish(num);
            num->style()->polish(num);
        }
    }
    auto *bar = cell->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    auto *okButton = cell->findChild<ElementButton *>(QStringLiteral("checkOkBtn"));
    auto *failButton = cell->findChild<ElementButton *>(QStringLiteral("checkFailBtn"));
    if (bar) {
        if (bar->maximum() != n)
            bar->setMaximum(n);
        bar->setValue(s + f);
        // A list nothing has been deleted from yet shows its count only.
        bar->setVisible(s + f > 0 && s + f < n);
    }
    const bool done = s + f > 0 && s + f >= n;
    if (okButton)
        okButton->setVisible(done && s > 0);
    if (failButton) {
        failButton->setText(refused ? QStringLiteral("查看原因") : QStringLiteral("查看失败"));
        failButton->setVisible(refused || (done && f > 0));
    }
}

// With no current row, the answer is the blank record whose row is -1.
BatchDeleteOrderInfo BatchDelete_OrderListWidget::currentOrder() const
{
    return orderAt(orderTable->currentRow());
}

// Changes the record only; a row's box, once made, is not updated here.
void BatchDelete_OrderListWidget::setOrderChecked(int row, bool checked)
{
    if (row >= 0 && row < orders.size())
        orders[row].checked = checked;
}

void BatchDelete_OrderListWidget::onCheckBoxStateChanged(int state)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const int row = box->property("row").toInt();
    if (row >= 0 && row < orders.size())
        orders[row].checked = state == Qt::Checked;

    // The 全选 box is set with its signals blocked so setAllChecked does not rewrite every row; e.g.
    // 3 of 5 ticked gives a partial tick, 5 of 5 a full one.
    int checkedCount = 0;
    for (const BatchDeleteOrderInfo &order : qAsConst(orders)) {
        if (order.checked)
            ++checkedCount;
    }
    const QSignalBlocker blocker(selectAllCheckBox);
    if (checkedCount > 0 && checkedCount == orders.size())
        selectAllCheckBox->setCheckState(Qt::Checked);
    else if (checkedCount > 0)
        selectAllCheckBox->setCheckState(Qt::PartiallyChecked);
    else
        selectAllCheckBox->setCheckState(Qt::Unchecked);
}

void BatchDelete_OrderListWidget::onSelectAllChanged(int state)
{
    // Any state other than Checked unticks every row.
    setAllChecked(state == Qt::Checked);
}

void BatchDelete_OrderListWidget::setAllChecked(bool checked)
{
    // Each box is changed with its signals blocked so onCheckBoxStateChanged does not recount for
    // every row; records of rows without boxes are set too.
    for (int row = 0; row < orderTable->rowCount(); ++row) {
        if (QCheckBox *box = rowCheckBox(row)) {
            const QSignalBlocker blocker(box);
            box->setChecked(checked);
        }
        if (row < orders.size())
            orders[row].checked = checked;
    }
}

void BatchDelete_OrderListWidget::onTableSelectionChanged()
{
    const int row = orderTable->currentRow();
    // The order sent is the merged view from orderAt, with the run's lists for a row that shows
    // the run.
    if (row >= 0 && row < orders.size())
        emit singleOrderClicked(orderAt(row));
}

void BatchDelete_OrderListWidget::showSuccessPhotos(int row)
{
    showFileList(row, false);
}

void BatchDelete_OrderListWidget::showFailedPhotos(int row)
{
    showFileList(row, true);
}

void BatchDelete_OrderListWidget::showFileList(int row, bool failed)
{
    if (row < 0 || row >= orders.size())
        return;
    const BatchDeleteOrderInfo order = orderAt(row);
    // For a refused order the failure button shows why the run left it instead of a file list.
    if (failed && order.isLeft()) {
        SimpleDialog::showQuestion(this, order.label() + QStringLiteral(" 未删除"),
                                   ServiceText::message(order.refusal), nullptr, false);
        return;
    }
    QString message;
    // Each file adds a line of its folder and name, with the error appended for a failed file, so
    // the message opens with a blank line.
    for (const BatchDeleteFileInfo &file : failed ? order.failedFiles : order.successFiles) {
        message += QLatin1Char('\n') + file.dirName + QLatin1Char('/') + file.fileName;
        if (failed)
            message += QStringLiteral(": ") + file.errorMessage;
    }
    const QString title = order.orderpayforkey + QLatin1Char('-') + order.servicetimes
        + (failed ? QStringLiteral(" 删除失败的照片") : QStringLiteral(" 删除成功的照片"));
    SimpleDialog::showQuestion(this, title, message, nullptr, false);
}
