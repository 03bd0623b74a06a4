/*
 * Shows the shop's orders in a table with a tick per row, together with a batch progress bar and
 * buttons that tick or untick every row. A search goes through OrderSearch: onReqShopInfo asks for
 * the shop; onShopSwitched stores the returned ids, publishes them and empties the list; the found
 * rows come to onOrdersFound, which adds them in runs through RowFeeder; endSearch then emits
 * emitReqOrderFinish. Mouse releases over the tick column are recorded by eventFilter before the
 * view turns them into cellClicked, so onCellClicked knows which part of the tick cell was hit.
 * Every change of a tick, from a click, a key or the buttons, comes back through itemChanged to
 * onRowToggled. setMode rebuilds the search and may swap the tick delegate, so it belongs right
 * after construction.
 */
#include "designsplit/fjleftpanel.h"

#include <utility>

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/globals.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "base/rowfeeder.h"
#include "base/servicetext.h"
#include "designsplit/fjtickdelegate.h"
#include "designsplit/jobs/fjlog.h"
#include "public/columnfit.h"
#include "public/tablelook.h"
#include "public/theme.h"

namespace {

// Turns a design size into the scaled number as text, for splicing into style sheets.
QString px(int value)
{
    return K::instance()->scaleText(value);
}

// The panel's own greys, narrower than the other tools' bars, the handle
// filling the track. The fifteen columns are wider than the panel on a
// laptop screen: the horizontal bar is in sight too and looks the same.
TableLook::ScrollBarLook scrollBarLook()
{
    TableLook::ScrollBarLook look;
    look.track = Theme::hairline.name();
    look.handle = Theme::controlFrame.name();
    look.hover = Theme::controlFrameHover.name();
    look.thickness = K::instance()->scale(6);
    look.radius = K::instance()->scale(3);
    look.minLength = 20;
    return look;
}

// Builds the table's style sheet with every pixel size scaled by px; the @ names are left for
// Theme::sheet to resolve. A transparent selection colour plus NoSelection leaves the ticks as the
// only mark a row carries.
QString tableStyle()
{
    return Theme::sheet(QStringLiteral("QTableWidget { background-color: @panel; border: 1px solid @separator; border-radius: ") + px(8)
        + QStringLiteral("px; gridline-color: @hairline; font-size: ") + px(13)
        + QStringLiteral("px; selection-background-color: transparent; }"
                         "QTableWidget::item { padding: ")
        + px(3) + QStringLiteral("px ") + px(5)
        + QStringLiteral("px; border-bottom: 1px solid @hairline; }"
                         "QTableWidget::item:hover { background-color: @itemHover; }"
                         "QHeaderView::section { background-color: @headerFace; font-weight: 600; font-size: ")
        + px(12) + QStringLiteral("px; padding: ") + px(8) + QStringLiteral("px ") + px(5)
        + QStringLiteral("px; border: none; border-bottom: 1px solid @separator; border-right: 1px solid @separator; }"
                         "QHeaderView::section:first { border-top-left-radius: ")
        + px(8) + QStringLiteral("px; }QHeaderView::section:last { border-top-right-radius: ") + px(8)
        + QStringLiteral("px; border-right: none; }")
        + TableLook::thinScrollBars(scrollBarLook()));
}

// Widest a column gets for its own text when room is short: a longer text
// (a package's long name) ends in "…" and shows whole in its tooltip. With
// room to spare it gets the whole text's width.
const int kLongestCell = 240;

// Assumes Price is the last enumerator and that Tick starts at 0: Tick=0 through Price=14 gives 15
// columns.
constexpr int kColumnCount = int(FJLeftPanel::Column::Price) + 1;

FJLeftPanel::Column columnAt(int c)
{
    // Plain cast with no range check; callers only pass 0 to kColumnCount-1.
    return FJLeftPanel::Column(c);
}

// Design widths before scaling; fitColumns treats them as the wanted width, not a limit. The tick
// column gets 100 when mode is 1 and 40 otherwise.
int columnWidth(FJLeftPanel::Column column, int mode)
{
    switch (column) {
    case FJLeftPanel::Column::Tick:
        return mode == 1 ? 100 : 40;
    case FJLeftPanel::Column::OrderNumber:
        return 150;
    case FJLeftPanel::Column::ManName:
    case FJLeftPanel::Column::WomanName:
        return 80;
    default:
        return 100;
    }
}

} // namespace

FJLeftPanel::FJLeftPanel(QWidget *parent)
    : QWidget(parent)
{
    // The headers must be filled first: forgetWidths sizes its vectors from them and buildUi takes
    // the column count from them.
    for (int c = 0; c < kColumnCount; ++c)
        headers << columnLabel(columnAt(c));
    forgetWidths();
    buildUi();
    makeSearch();
}

void FJLeftPanel::makeSearch()
{
    // Deleting the old search also drops its connections, so an answer to an earlier search cannot
    // reach the panel. On the first call m_search is null, and deleting null does nothing.
    delete m_search;
    OrderSearch::Setup setup;
    // The raw-file download lists the orders whose raw files can be picked.
    setup.listAction = mode == DownloadRawFiles ? OrderService::Action::RawOrderList : OrderService::Action::OrderList;
    setup.switchText = OrderService::TextField::MessageOrMsg;
    setup.listText = OrderService::TextField::MessageOrMsg;
    m_search = new OrderSearch(setup, this);
    connect(m_search, &OrderSearch::switched, this, &FJLeftPanel::onShopSwitched);
    // The line the result came on is ignored; the panel has only one list.
    connect(m_search, &OrderSearch::found, this,
            [this](OrderSearch::Line, const QJsonArray &data) { onOrdersFound(data); });
    connect(m_search, &OrderSearch::failed, this, [this](OrderSearch::Line, const OrderSearch::Failure &failure) {
        // A failure ends the search like a success, but shows the failure's text first.
        endSearch(OrderSearch::failureText(failure));
    });
}

void FJLeftPanel::buildUi()
{
    K *k = K::instance();
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(k->scale(13), k->scale(13), k->scale(7), k->scale(13));
    mainLayout->setSpacing(k->scale(10));

    progressLabel = new QLabel(QStringLiteral("分件进度"), this);
    progressLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel { font-size: ") + px(11)
                                              + QStringLiteral("px; font-weight: 600; color: @textDark; margin-bottom: ") + px(7)
                                              + QStringLiteral("px; padding: ") + px(3) + QStringLiteral("px 0px; }")));
    mainLayout->addWidget(progressLabel);

    progressBar = new QProgressBar(this);
    progressBar->setFixedHeight(k->scale(13));
    progressBar->setTextVisible(true);
    progressBar->setValue(0);
    progressBar->setStyleSheet(Theme::sheet(
        QStringLiteral("QProgressBar { background-color: @separator; border: none; border-radius: ") + px(7)
        + QStringLiteral("px; text-align: center; font-size: ") + px(9)
        + QStringLiteral("px; color: @textDark; }"
                         "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                         " stop:0 @accent, stop:1 @success); border-radius: ")
        + px(6) + QStringLiteral("px; margin: 1px; }")));
    mainLayout->addWidget(progressBar);

    table = new QTableWidget(this);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setAlternatingRowColors(false);
    table->setShowGrid(true);
    table->setSortingEnabled(false);
    table->horizontalHeader()->setSortIndicatorShown(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(33);
    table->setStyleSheet(tableStyle());
    // A clicked cell draws no focus box, and the row keeps its items' own
    // colours.
    TableLook::keepItemColours(table);
    // Starts with the plain tick delegate; setMode swaps it for the raw-file one.
    m_tickDelegate = new FJTickDelegate(false, table);
    table->setItemDelegateForColumn(0, m_tickDelegate);
    table->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    table->setTextElideMode(Qt::ElideRight);
    // The viewport filter sees mouse moves, releases and leaves; the table filter sees keys and
    // focus changes.
    table->viewport()->installEventFilter(this);
    // Without tracking, the viewport would send MouseMove only while a button is down, and hover
    // over the link would never show.
    table->viewport()->setMouseTracking(true);
    table->installEventFilter(this);
    connect(table, &QTableWidget::cellClicked, this, &FJLeftPanel::onCellClicked);
    connect(table, &QTableWidget::itemChanged, this, &FJLeftPanel::onItemChanged);
    // The keyboard's row shows on its tick box.
    connect(table, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        updateTickCell(previousRow);
        updateTickCell(row);
    });
    // Parented to the panel, so it is freed with it; every path that empties or refills the table
    // goes through it.
    m_feeder = new RowFeeder(this);
    mainLayout->addWidget(table, 1);

    buttonBar = new QHBoxLayout;
    buttonBar->setSpacing(k->scale(7));
    buttonBar->setContentsMargins(0, 0, 0, 0);
    const QString common = QStringLiteral("border-radius: ") + px(5) + QStringLiteral("px; font-size: ") + px(11)
        + QStringLiteral("px; font-weight: 500; padding: ") + px(5) + QStringLiteral("px ") + px(11)
        + QStringLiteral("px;");
    selectAllButton = new QPushButton(QStringLiteral("全选"), this);
    selectAllButton->setFixedHeight(k->scale(23));
    selectAllButton->setMinimumWidth(k->scale(53));
    // Both buttons are off while a batch runs, and look it.
    selectAllButton->setStyleSheet(Theme::sheet(QStringLiteral("QPushButton { background-color: @accent; color: white; border: none; ")
                                                + common
                                                + QStringLiteral(" }QPushButton:hover { background-color: @accentHover; }"
                                                                 "QPushButton:pressed { background-color: @accentPressed; }"
                                                                 "QPushButton:disabled { background-color: @disabledFill; color: @textMuted; }")));
    unselectAllButton = new QPushButton(QStringLiteral("取消全选"), this);
    unselectAllButton->setFixedHeight(k->scale(23));
    unselectAllButton->setMinimumWidth(k->scale(53));
    unselectAllButton->setStyleSheet(Theme::sheet(
        QStringLiteral("QPushButton { background-color: @groupedFace; color: @textDark; border: 1px solid @separator; ") + common
        + QStringLiteral(" }QPushButton:hover { background-color: @greyHover; }"
                         "QPushButton:pressed { background-color: @greyPressed; }"
                         "QPushButton:disabled { color: @disabledFill; }")));
    connect(selectAllButton, &QPushButton::clicked, this, &FJLeftPanel::onSelectAllClicked);
    connect(unselectAllButton, &QPushButton::clicked, this, &FJLeftPanel::onUnselectAllClicked);
    buttonBar->addWidget(selectAllButton);
    buttonBar->addWidget(unselectAllButton);
    buttonBar->addStretch();
    mainLayout->addLayout(buttonBar);
}

// Sets the mode the search, the delegate, the buttons and the widths depend on.
void FJLeftPanel::setMode(int value)
{
    mode = value;
    // The list action depends on mode, so the search is made again.
    makeSearch();
    if (mode == DownloadRawFiles) {
        // The new delegate is installed before the old one is deleted, so column 0 never points at
        // a freed delegate.
        FJTickDelegate *plain = m_tickDelegate;
        m_tickDelegate = new FJTickDelegate(true, table);
        table->setItemDelegateForColumn(0, m_tickDelegate);
        delete plain;
    }
    if (mode == DownloadPhotoDelivery) {
        // Only one order is ticked at a time here: ticking all would run onRowToggled for each
        // row, and each run would untick the rest.
        selectAllButton->hide();
        unselectAllButton->hide();
    }
    // Photo delivery too: at the header view's default width its order
    // numbers showed cut off.
    for (int c = 0; c < headers.size(); ++c)
        table->setColumnWidth(c, K::instance()->scale(columnWidth(columnAt(c), mode)));
    fitColumns();
}

// Mouse events are only read and are always passed on at the end; only Space and Select on a tick
// row are consumed.
bool FJLeftPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == table->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            fitColumns();
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            // Seen before the view handles it: the cell click that a release
            // makes reads where in the tick cell it landed.
            const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
            const QModelIndex index = table->indexAt(pos);
            const bool tickCell = m_tickDelegate && index.isValid() && index.column() == 0;
            // The part is 0 anywhere outside the tick cell.
            const int part = tickCell ? int(m_tickDelegate->partAt(table->visualRect(index), pos)) : 0;
            const int row = tickCell ? index.row() : -1;
            if (event->type() == QEvent::MouseButtonRelease) {
                // The view raises cellClicked after this filter returns, and onCellClicked reads
                // these two values then.
                m_clickRow = row;
                m_clickPart = part;
            } else if (row != m_hoverRow || part != m_hoverPart) {
                updateTickCell(m_hoverRow);
                m_hoverRow = row;
                m_hoverPart = part;
                updateTickCell(m_hoverRow);
                table->viewport()->setCursor(part == int(FJTickDelegate::Part::Link) ? Qt::PointingHandCursor
                                                                                       : Qt::ArrowCursor);
            }
            break;
        }
        case QEvent::Leave:
            // The old cell is repainted before the hover is forgotten, or its hover look would
            // remain.
            updateTickCell(m_hoverRow);
            m_hoverRow = -1;
            m_hoverPart = 0;
            break;
        default:
            break;
        }
    } else if (watched == table) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const int row = table->currentRow();
            // Space ticks the keyboard's row, as a click on its box.
            if ((key == Qt::Key_Space || key == Qt::Key_Select) && tickAt(row)) {
                toggle(row);
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            updateTickCell(table->currentRow());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FJLeftPanel::updateTickCell(int row)
{
    // Out-of-range rows, including -1 for none, are ignored, so callers can pass stale or empty
    // rows.
    if (row >= 0 && row < table->rowCount())
        table->viewport()->update(table->visualRect(table->model()->index(row, 0)));
}

void FJLeftPanel::fitColumns()
{
    // The header's font and paddings come from the style sheet.
    table->ensurePolished();
    QHeaderView *header = table->horizontalHeader();
    K *k = K::instance();
    QVector<ColumnFit::Column> fit(headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        const int specified = k->scale(columnWidth(columnAt(c), mode));
        if (columnAt(c) == Column::Tick) {
            // The tick column is pinned at its specified width.
            fit[c] = {specified, specified, 0};
            continue;
        }
        // The stored row can be stale after the table is emptied, hence the check against
        // rowCount.
        const int row = c < m_widestRow.size() ? m_widestRow.at(c) : -1;
        const int text = row >= 0 && row < table->rowCount()
                             ? TableLook::cellWidth(table, table->model()->index(row, c))
                             : 0;
        const int label = header->sectionSizeHint(c);
        // At scale 1, with a header of 60 and a widest text of 300: least = max(60, min(300, 240))
        // = 240 and wanted = max(240, max(100, 300)) = 300. The order number's least is instead
        // max(300, 240) = 300, so its text is never cut.
        const int least = qMax(label, qMin(text, k->scale(kLongestCell)));
        const int wanted = qMax(least, qMax(specified, text));
        // The order number is what the user acts on: never cut.
        const bool number = columnAt(c) == Column::OrderNumber;
        fit[c] = {wanted, number ? qMax(text, least) : least, number ? 0 : 1};
    }
    const QVector<int> widths = ColumnFit::widths(fit, table->viewport()->width(), true);
    // The widths computed here already fill the viewport; a stretching last section would override
    // them.
    header->setStretchLastSection(false);
    for (int c = 0; c < widths.size(); ++c) {
        // Sections already at their width are left alone.
        if (header->sectionSize(c) != widths.at(c))
            header->resizeSection(c, widths.at(c));
    }
}

void FJLeftPanel::warn(const QString &text)
{
    ModalBox::showMessage(this, QMessageBox::Warning, QStringLiteral("温馨提示"), text);
}

void FJLeftPanel::endSearch(const QString &warning)
{
    // warn shows a message box; if the panel is destroyed while it is open, the guard skips the
    // signal.
    QPointer<FJLeftPanel> self(this);
    if (!warning.isEmpty())
        warn(warning);
    if (self)
        emit emitReqOrderFinish(true);
}

// Maps the search type to the service's field; None leaves searchBy empty, so only the keyword is
// sent.
OrderService::OrderQuery FJLeftPanel::queryFor(FJSearchType searchType, const QString &keyword)
{
    OrderService::OrderQuery query;
    query.keyword = keyword;
    query.ratio = false;
    switch (searchType) {
    case FJSearchType::BasicInfo:
        query.searchBy = OrderService::SearchBy::Keyword;
        break;
    case FJSearchType::ShotDate:
        query.searchBy = OrderService::SearchBy::ShotDate;
        break;
    case FJSearchType::SelectDate:
        query.searchBy = OrderService::SearchBy::SelectDate;
        break;
    case FJSearchType::None:
        query.searchBy = std::nullopt;
        break;
    }
    return query;
}

void FJLeftPanel::onReqShopInfo(FJSearchType searchType, const QString &keyword, const QString &shop)
{
    // Stored before searching, because onShopSwitched emits shopId with the new ids.
    shopId = shop;
    m_search->search(shopId, queryFor(searchType, keyword));
}

void FJLeftPanel::onShopSwitched(const OrderService::Branch &branch, const QJsonObject &reply)
{
    superId = branch.superId;
    eid = branch.eid;
    issjfenjianms = FJReplies::text(reply, QStringLiteral("issjfenjianms"));
    // Also written to globals, where the rest of the split tool reads the current shop's ids.
    g_splitSuperId = superId;
    g_splitEnterpriseId = eid;
    emit userInfoChange(shopId, eid, superId);
    dropListForSearch();
}

void FJLeftPanel::reqOrderList(FJSearchType searchType, const QString &keyword)
{
    // The Branch is built from the ids of the last switch; before any switch they are empty
    // strings.
    dropListForSearch();
    m_search->list(OrderSearch::Line::Search, OrderService::Branch{shopId, eid, superId}, queryFor(searchType, keyword));
}

void FJLeftPanel::dropListForSearch()
{
    qCDebug(lcDesignSplit) << "要开始刷新数据量 222";
    // Cancelling first stops runs of the old reply from adding rows to the new list.
    m_feeder->cancel();
    // onOrdersFound disables the buttons while it fills the table; this restores them to what
    // setControlsEnabled last set.
    selectAllButton->setEnabled(m_controlsEnabled);
    unselectAllButton->setEnabled(m_controlsEnabled);
    dropRows();
    emit ordersReset();
}

void FJLeftPanel::onOrdersFound(const QJsonArray &data)
{
    // Records and rows are made a run at a time, so a list of thousands of
    // orders does not freeze the window. A run's rows and records are made
    // in the same turn: between turns a row that exists has its record, and
    // one still to come is neither ticked nor counted. Ticking every row
    // waits until all are there.
    orders.reserve(data.size());
    // The buttons stay off until the last run is in, so ticking all cannot miss rows that are
    // still to come.
    selectAllButton->setEnabled(false);
    unselectAllButton->setEnabled(false);
    // Each run covers rows first to end-1; data is captured by value, so the runs outlive the
    // reply.
    m_feeder->startRanges(
        data.size(),
        [this, data](int first, int end) {
            // One insertion for the run: the view lays itself out once for
            // it, not once per row.
            table->blockSignals(true);
            table->setRowCount(end);
            bool wider = false;
            for (int i = first; i < end; ++i) {
                const OrderData order = FJReplies::orderFromJson(data.at(i).toObject(), i);
                orders.append(order);
                // fillRow comes first so it runs for every row; with wider first, short-circuiting
                // would skip it.
                wider = fillRow(i, order) || wider;
            }
            table->blockSignals(false);
            // Columns are fitted again only when a run brought a wider text, not once per run.
            if (wider)
                fitColumns();
        },
        [this]() {
            selectAllButton->setEnabled(m_controlsEnabled);
            unselectAllButton->setEnabled(m_controlsEnabled);
            // An empty warning shows nothing and only signals the end.
            endSearch(QString());
        });
}

// The tick column breaks out of the switch to the empty label.
QString FJLeftPanel::columnLabel(Column column)
{
    switch (column) {
    case Column::Tick:
        break;
    case Column::OrderNumber:
        return QStringLiteral("订单号");
    case Column::ManName:
        return QStringLiteral("男士姓名");
    case Column::WomanName:
        return QStringLiteral("女士姓名");
    case Column::Photographer:
        return QStringLiteral("摄影师");
    case Column::Package:
        return QStringLiteral("套系");
    case Column::ShotDate:
        return QStringLiteral("拍照日期");
    case Column::Counts:
        return QStringLiteral("初修数/精修数");
    case Column::MakeupArtist:
        return QStringLiteral("化妆师");
    case Column::Selector:
        return QStringLiteral("选片师");
    case Column::SelectDate:
        return QStringLiteral("选片日期");
    case Column::SelectDone:
        return QStringLiteral("选片完成时间");
    case Column::ManPhone:
        return QStringLiteral("男士电话");
    case Column::WomanPhone:
        return QStringLiteral("女士电话");
    case Column::Price:
        return QStringLiteral("订单金额");
    }
    return QString();
}

QString FJLeftPanel::cellText(Column column, const OrderData &order)
{
    switch (column) {
    case Column::Tick:
        break;
    case Column::OrderNumber:
        // Joined with a hyphen: a key of "A12" with servicetimes "2" shows as "A12-2".
        return order.orderpayforkey + QLatin1Char('-') + order.servicetimes;
    case Column::ManName:
        return order.mname;
    case Column::WomanName:
        return order.wname;
    case Column::Photographer:
        return order.role1;
    case Column::Package:
        return order.comboname;
    case Column::ShotDate:
        return order.shotdate;
    case Column::Counts:
        return QStringLiteral("%1 / %2").arg(order.imageCount, order.number_jingxiu);
    case Column::MakeupArtist:
        return order.role2;
    case Column::Selector:
        return order.selectphotoname;
    case Column::SelectDate:
        return order.sampledate;
    case Column::SelectDone:
        return order.selectphototime;
    case Column::ManPhone:
        return order.mphone;
    case Column::WomanPhone:
        return order.wphone;
    case Column::Price:
        return order.order_price;
    }
    return QString();
}

bool FJLeftPanel::fillRow(int row, const OrderData &order)
{
    // The tick cell holds only a check state: the user can check it but not edit it.
    auto *tick = new QTableWidgetItem;
    tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    tick->setCheckState(Qt::Unchecked);
    table->setItem(row, 0, tick);

    const QFontMetrics metrics = table->fontMetrics();
    const int longest = K::instance()->scale(kLongestCell);
    bool wider = false;
    for (int c = 0; c < headers.size(); ++c) {
        if (columnAt(c) == Column::Tick)
            continue;
        const QString text = ServiceText::cell(cellText(columnAt(c), order));
        auto *item = new QTableWidgetItem(text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Measuring through the view's delegate is dear: the font's advance
        // finds the widest text of a column, the delegate measures only it.
        const int width = metrics.horizontalAdvance(text);
        // Only texts past the scaled bound can end in "…", so only they get a tooltip.
        if (width > longest)
            item->setToolTip(text);
        table->setItem(row, c, item);
        // A tie keeps the earlier row; only a strictly wider text marks the column for refitting.
        if (c < m_widestText.size() && width > m_widestText.at(c)) {
            m_widestText[c] = width;
            m_widestRow[c] = row;
            wider = true;
        }
    }
    return wider;
}

void FJLeftPanel::forgetWidths()
{
    // Zero widths and -1 rows mean nothing has been measured, so fitColumns uses the header and
    // the specified widths.
    m_widestText = QVector<int>(headers.size(), 0);
    m_widestRow = QVector<int>(headers.size(), -1);
}

QTableWidgetItem *FJLeftPanel::tickAt(int row) const
{
    // Null for rows out of range as well as for a row whose tick item is not set yet.
    return row >= 0 && row < table->rowCount() ? table->item(row, 0) : nullptr;
}

bool FJLeftPanel::isTicked(int row) const
{
    const QTableWidgetItem *tick = tickAt(row);
    return tick && tick->checkState() == Qt::Checked;
}

QRect FJLeftPanel::tickBoxRect(int row) const
{
    if (!tickAt(row) || !m_tickDelegate)
        return QRect();
    // Empty when there is no tick or no delegate; otherwise the delegate places the box inside the
    // cell's rectangle in viewport coordinates.
    return m_tickDelegate->boxRect(table->visualRect(table->model()->index(row, 0)));
}

QRect FJLeftPanel::pickLinkRect(int row) const
{
    if (!tickAt(row) || !m_tickDelegate)
        return QRect();
    return m_tickDelegate->linkRect(table->visualRect(table->model()->index(row, 0)));
}

void FJLeftPanel::toggle(int row)
{
    // Goes through setCheckState, so itemChanged fires and onRowToggled runs just as it does for a
    // mouse tick.
    if (QTableWidgetItem *tick = tickAt(row))
        tick->setCheckState(tick->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void FJLeftPanel::onItemChanged(QTableWidgetItem *item)
{
    // Every change of a tick, whoever made it, is a toggle of the row.
    if (item && item->column() == 0)
        onRowToggled(item->row(), item->checkState() == Qt::Checked);
}

void FJLeftPanel::onOrderSelectionChanged(int, int, int, int)
{
}

void FJLeftPanel::onCellClicked(int row, int column)
{
    if (!tickAt(row))
        return;
    // The recorded part counts only for a click in the tick cell of the same row; a click anywhere
    // else is treated as part 0.
    const bool inTickCell = column == 0 && row == m_clickRow;
    const auto part = FJTickDelegate::Part(inTickCell ? m_clickPart : 0);
    // Cleared after reading, so a later click that had no release recorded cannot reuse them.
    m_clickRow = -1;
    m_clickPart = 0;
    // The link shows the order's files and leaves its tick alone.
    if (part == FJTickDelegate::Part::Link) {
        emit orderSelected(row, true);
        return;
    }
    toggle(row);
    // A click on the box itself only ticks; one elsewhere on the row picks
    // the order too.
    if (mode == DownloadRawFiles && part != FJTickDelegate::Part::Box)
        emit orderSelected(row, isTicked(row));
}

void FJLeftPanel::onRowToggled(int row, bool checked)
{
    // Unticking, and every mode but photo delivery, has no effect here.
    if (!checked || mode != DownloadPhotoDelivery)
        return;
    emit orderSelected(row, true);
    // At most one order at a time: the delivery options follow the ticked one.
    for (int r = 0; r < table->rowCount(); ++r) {
        if (r != row && isTicked(r))
            tickAt(r)->setCheckState(Qt::Unchecked);
    }
}

void FJLeftPanel::onSelectAllClicked()
{
    // Each row's tick raises its own itemChanged.
    for (int r = 0; r < table->rowCount(); ++r) {
        if (QTableWidgetItem *tick = tickAt(r))
            tick->setCheckState(Qt::Checked);
    }
}

void FJLeftPanel::onUnselectAllClicked()
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (QTableWidgetItem *tick = tickAt(r))
            tick->setCheckState(Qt::Unchecked);
    }
}

QList<int> FJLeftPanel::selectedRows() const
{
    QList<int> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (isTicked(r))
            rows.append(r);
    }
    return rows;
}

void FJLeftPanel::setControlsEnabled(bool enabled)
{
    m_controlsEnabled = enabled;
    table->setEnabled(enabled);
    // Even when enabled, the buttons stay off while a list is still filling.
    selectAllButton->setEnabled(enabled && !isFilling());
    unselectAllButton->setEnabled(enabled && !isFilling());
}

bool FJLeftPanel::isFilling() const
{
    return m_feeder->isRunning();
}

void FJLeftPanel::clearTable()
{
    // Like dropListForSearch, but without ordersReset.
    m_feeder->cancel();
    selectAllButton->setEnabled(m_controlsEnabled);
    unselectAllButton->setEnabled(m_controlsEnabled);
    dropRows();
}

void FJLeftPanel::dropRows()
{
    // The old list's items and records are freed over the next turns.
    m_feeder->freeLater(std::exchange(orders, QList<OrderData>()));
    m_feeder->emptyTable(table);
    // Widths restart, so the next list's columns fit its own texts and not the old ones.
    forgetWidths();
    // Stale rows would otherwise be read by the next click or repaint.
    m_clickRow = -1;
    m_hoverRow = -1;
}

