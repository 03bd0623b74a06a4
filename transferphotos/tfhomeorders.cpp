/*
 * Searches a branch's orders and shows them in a table, with the selected order's photos in a grid
 * below it. The search bar builds a query that OrderSearch runs: a branch switch stores that
 * branch's ids, and found or failed rows come back through onOrdersFound and onSearchFailed. The
 * list widget's import requests leave this panel as its own signals. After a batch ends, a Refresh
 * search updates only the imported counts. Sequence counters discard stale retoucher-list and
 * order-photo replies, and the summary box is held while a refresh or a photo reload is still
 * outstanding.
 */
#include "transferphotos/tfhomeorders.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/branchbox.h"
#include "base/globals.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "public/datepopup.h"
#include "public/theme.h"
#include "public/textwidth.h"
#include "public/comboboxitemdelegate.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"
#include "transferphotos/tfhomeorders_photodisplaywidget.h"
#include "transferphotos/jobs/tflog.h"
#include "base/orderreplies.h"

namespace {

// Scales a design size through K and returns it as bare digits; callers append "px" themselves.
QString px(int value)
{
    return QString::number(K::instance()->scale(value));
}

// Only the font sizes pass through px here; the 30px drop-down width and the 60px item heights are
// written unscaled.
QString comboStyle()
{
    return Theme::fieldSheet(QStringLiteral("QComboBox"), QStringLiteral("6px 12px"), 10,
                             QStringLiteral("selection-background-color: @selection; color: black;"))
        + QStringLiteral("QComboBox::drop-down { width: 30px; border: none; }")
        + Theme::downArrowSheet(QStringLiteral("QComboBox"), 16)
        + Theme::sheet(QStringLiteral("QComboBox QAbstractItemView { border: 1px solid @border; background-color: white;"
                                      " selection-background-color: @selection; selection-color: white; font-size: ")
                       + px(10)
                       + QStringLiteral("px; min-height: 60px; }"
                                        "QComboBox QAbstractItemView::item { height: 60px; min-height: 60px; padding: 8px 12px;"
                                        " border: none; }"
                                        "QComboBox QAbstractItemView::item:hover { background-color: @listHover; color: white; }"
                                        "QComboBox QAbstractItemView::item:selected { background-color: @selection; color: black; }"));
}

// Set on the combo's view in styleCombo, so it applies to the popup list rather than the closed
// field.
QString comboViewStyle()
{
    return Theme::sheet(QStringLiteral("QListView { background-color: white; border: 1px solid @border; outline: none; font-size: ")
        + px(10) + QStringLiteral("px; show-decoration-selected: 1; }"));
}

// The readOnly selector matches the date edits made read-only in makeDateEdit, giving them a white
// field. The transparent selection keeps the date text from showing a highlight.
QString dateStyle()
{
    return Theme::fieldSheet(QStringLiteral("QDateEdit"), QStringLiteral("6px 12px"), 10,
                             QStringLiteral("selection-background-color: transparent; selection-color: @text;"))
        + Theme::sheet(QStringLiteral("QDateEdit[readOnly=\"true\"] { background-color: white; color: @text; }"
                                      "QDateEdit::drop-down { width: 30px; background: transparent; border: none; }"))
        + Theme::downArrowSheet(QStringLiteral("QDateEdit"), 16)
        + Theme::sheet(QStringLiteral("QCalendarWidget { background-color: white; border: 1px solid @border; font-size: ")
                       + px(8)
                       + QStringLiteral("px; }"
                                        "QCalendarWidget QToolButton { background-color: @lightFace; border: 1px solid @border;"
                                        " border-radius: 4px; padding: 4px; margin: 2px; font-size: ")
                       + px(8)
                       + QStringLiteral("px; }"
                                        "QCalendarWidget QToolButton:hover { background-color: @selection; border-color: @accent; }"
                                        "QCalendarWidget QWidget#qt_calendar_navigationbar QToolButton { color: @textBlack; }"
                                        "QCalendarWidget QAbstractItemView { selection-background-color: @accent;"
                                        " selection-color: @textOnColour; }"
                                        "QCalendarWidget QAbstractItemView:enabled { font-size: ")
                       + px(8) + QStringLiteral("px; color: @text; }"));
}

// While importing, the button gets one flat busy colour with no hover or pressed rules. Otherwise
// it gets the blue gradient with both of those states.
QString searchButtonStyle(bool importing)
{
    const QString common = QStringLiteral("color: white; border: 1px solid @accentDeep; border-radius: 6px; font-size: ")
        + px(10) + QStringLiteral("px; font-weight: 600;");
    if (importing)
        return Theme::sheet(QStringLiteral("QPushButton { background-color: @busyButton; ") + common + QStringLiteral(" }"));
    return Theme::sheet(QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @blueButtonTop,"
                                       " stop:1 @accent); ")
        + common
        + QStringLiteral(" }"
                         "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @blueButtonHoverTop,"
                         " stop:1 @blueButtonHoverBottom); border-color: @blueButtonHoverFrame; }"
                         "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @blueButtonPressedTop,"
                         " stop:1 @accentDeepest); border-color: @accentDeepest; }"));
}

// The delegate is parented to owner, so it is deleted with the panel rather than with the combo.
void styleCombo(QComboBox *combo, QWidget *owner)
{
    combo->setStyleSheet(comboStyle());
    combo->setItemDelegate(new ComboBoxItemDelegate(owner));
    combo->view()->setStyleSheet(comboViewStyle());
}

} // namespace

tfhomeorders::tfhomeorders(QWidget *parent)
    : QWidget(parent)
{
    // A default name is set only when none has been set on the object yet.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("tfhomeorders"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    buildPanel();
    // The widgets are built in either case; only the retoucher list is skipped when the account
    // has no branch.
    if (g_shopList.isEmpty()) {
        // An account without a branch has nothing to search: said once when
        // the window has come up, in the words every tool uses, and the
        // branch field keeps saying it.
        qCWarning(lcTransfer) << "账号没有可用的分店";
        QTimer::singleShot(0, this, [this]() { warnNoShop(); });
        return;
    }
    // Needs m_shopId, which buildPanel has just taken from the first branch.
    reqTiaoseList();
}

tfhomeorders::~tfhomeorders() = default;

void tfhomeorders::buildPanel()
{
    // onBranchSelectionChanged reads g_shopList by the combo's index. Taking the first entry here
    // therefore matches combo item 0 only while BranchBox::fill lists branches in g_shopList
    // order.
    if (!g_shopList.isEmpty())
        m_shopId = g_shopList.first().id;

    // The usual order list, refusals in "msg" and "message".
    m_search = new OrderSearch(OrderSearch::Setup{}, this);
    connect(m_search, &OrderSearch::switched, this, [this](const ReportContext &branch) { onShopSwitched(branch); });
    connect(m_search, &OrderSearch::found, this, &tfhomeorders::onOrdersFound);
    connect(m_search, &OrderSearch::failed, this, &tfhomeorders::onSearchFailed);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(10);
    auto *searchBar = new QHBoxLayout();
    searchBar->setContentsMargins(K::instance()->scale(15), K::instance()->scale(10), K::instance()->scale(15),
                                  K::instance()->scale(10));
    searchBar->setSpacing(8);

    auto *branchLabel = new QLabel(QStringLiteral("分店选择:"), this);
    branchLabel->setStyleSheet(Theme::captionSheet(12));
    m_branchCombo = new QComboBox(this);
    m_branchCombo->setObjectName(QStringLiteral("m_branchCombo"));
    BranchBox::fill(m_branchCombo);
    m_branchCombo->setFixedHeight(K::instance()->scale(30));
    styleCombo(m_branchCombo, this);
    // At least a scaled 120 wide, or wider when the longest branch name needs it.
    m_branchCombo->setMinimumWidth(qMax(K::instance()->scale(120), TextWidth::comboBox(m_branchCombo)));
    // Connected after the items are in: filling the combo is no branch change.
    connect(m_branchCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &tfhomeorders::onBranchSelectionChanged);

    auto *typeLabel = new QLabel(QStringLiteral("搜索类型:"), this);
    typeLabel->setStyleSheet(Theme::captionSheet(12));
    m_searchTypeCombo = new QComboBox(this);
    m_searchTypeCombo->setObjectName(QStringLiteral("m_searchTypeCombo"));
    m_searchTypeCombo->addItems({QStringLiteral("基本信息"), QStringLiteral("拍照日期"), QStringLiteral("选片日期")});
    m_searchTypeCombo->setFixedHeight(K::instance()->scale(30));
    styleCombo(m_searchTypeCombo, this);
    m_searchTypeCombo->setMinimumWidth(qMax(K::instance()->scale(60), TextWidth::comboBox(m_searchTypeCombo)));

    m_keywordEdit = new QLineEdit(this);
    m_keywordEdit->setObjectName(QStringLiteral("m_keywordEdit"));
    m_keywordEdit->setPlaceholderText(QStringLiteral("搜索订单号、姓名、电话、微信..."));
    m_keywordEdit->setFixedHeight(K::instance()->scale(30));
    m_keywordEdit->setStyleSheet(
        Theme::fieldSheet(QStringLiteral("QLineEdit"), QStringLiteral("6px 12px"), 10, QStringLiteral("color: black;")));
    // The width fits the placeholder text, so the whole hint stays readable.
    m_keywordEdit->setFixedWidth(qMax(K::instance()->scale(120), TextWidth::placeholder(m_keywordEdit)));

    // One look and one DatePopup serve both date edits; attach hooks each edit to that shared
    // popup.
    DatePopupLook look;
    look.ownCalendarSize = QSize(320, 360);
    look.popupSize = QSize(K::instance()->scale(160), K::instance()->scale(180));
    look.popupStyleSheet = DatePopup::transferPopupStyle();
    look.popupPalette = true;
    look.palettePass = true;
    auto *datePopup = new DatePopup(look, this);
    // Each edit starts at today and is read-only, so a date is picked only through the popup. It
    // is hidden until onSearchTypeChanged shows the one that matches the search type.
    const auto makeDateEdit = [this, datePopup](const QString &name, const QString &tip) {
        auto *edit = new QDateEdit(QDate::currentDate(), this);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setReadOnly(true);
        edit->setFixedHeight(K::instance()->scale(30));
        edit->setFixedWidth(K::instance()->scale(120));
        edit->setStyleSheet(dateStyle());
        edit->hide();
        datePopup->attach(edit);
        edit->setToolTip(tip);
        return edit;
    };
    m_shotDateEdit = makeDateEdit(QStringLiteral("m_shotDateEdit"), QStringLiteral("点击选择拍照日期"));
    m_selectDateEdit = makeDateEdit(QStringLiteral("m_selectDateEdit"), QStringLiteral("点击选择选片日期"));

    auto *tiaoseLabel = new QLabel(QStringLiteral("样前修片师:"), this);
    tiaoseLabel->setStyleSheet(Theme::captionSheet(12));
    m_tiaoseCombo = new QComboBox(this);
    m_tiaoseCombo->setObjectName(QStringLiteral("m_tiaoseCombo"));
    m_tiaoseCombo->setFixedHeight(K::instance()->scale(30));
    styleCombo(m_tiaoseCombo, this);
    // The combo is still empty here, so this gives the scaled 80 minimum; onTiaoseListReply refits
    // it once names arrive.
    fitTiaoseCombo();

    // This first sheet is replaced by searchButtonStyle the first time the list widget reports an
    // import state change.
    m_searchButton = new QPushButton(QStringLiteral("搜索"), this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setFixedHeight(K::instance()->scale(25));
    m_searchButton->setFixedWidth(K::instance()->scale(60));
    m_searchButton->setStyleSheet(Theme::sheet(QStringLiteral("QPushButton { background-color: @brandBlue; color: white;"
                                                              " border: 1px solid @accentDeep; border-radius: 6px; font-size: ")
                                               + px(10)
                                               + QStringLiteral("px; font-weight: 600; }"
                                                                "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0,"
                                                                " y2:1, stop:0 @blueButtonHoverTop, stop:1 @blueButtonHoverBottom); border-color: @blueButtonHoverFrame; }"
                                                                "QPushButton:pressed { background: qlineargradient(x1:0, y1:0,"
                                                                " x2:0, y2:1, stop:0 @blueButtonPressedTop, stop:1 @accentDeepest);"
                                                                " border-color: @accentDeepest; }")));
    connect(m_searchButton, &QPushButton::clicked, this, &tfhomeorders::onSearchClick);

    // The two stretches put the search-type group in the middle and the button at the right. The
    // keyword edit and the two date edits each take stretch 1, but only one of them is visible at
    // a time.
    searchBar->addWidget(branchLabel);
    searchBar->addWidget(m_branchCombo);
    searchBar->addStretch(1);
    searchBar->addWidget(typeLabel);
    searchBar->addWidget(m_searchTypeCombo);
    searchBar->addWidget(m_keywordEdit, 1);
    searchBar->addWidget(m_shotDateEdit, 1);
    searchBar->addWidget(m_selectDateEdit, 1);
    searchBar->addWidget(tiaoseLabel);
    searchBar->addWidget(m_tiaoseCombo);
    searchBar->addStretch(1);
    searchBar->addWidget(m_searchButton);

    connect(m_searchTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &tfhomeorders::onSearchTypeChanged);
    // clear() emits index -1, and an index past m_tiaoseIds can occur while items and ids are
    // refilled; both leave m_tiaoseId as it was. Item 0 maps to the empty id appended first.
    connect(m_tiaoseCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index != -1 && index < m_tiaoseIds.size())
            m_tiaoseId = m_tiaoseIds.at(index);
    });
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, &tfhomeorders::onSearchClick);

    m_orderListWidget = new tfhomeorders_OrderListWidget(this);
    m_orderListWidget->setObjectName(QStringLiteral("m_orderListWidget"));
    m_photoDisplayWidget = new tfhomeorders_PhotoDisplayWidget(this);
    m_photoDisplayWidget->setObjectName(QStringLiteral("m_photoDisplayWidget"));
    // The order table sits above the photo grid in one vertical splitter.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_orderListWidget);
    m_splitter->addWidget(m_photoDisplayWidget);
    // The orders get the larger part: on a short screen the grid keeps one
    // row of cards and the table shows more than four orders.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);

    connect(m_orderListWidget, &tfhomeorders_OrderListWidget::orderSelectionChanged, this,
            &tfhomeorders::onOrderSelectionChanged);
    connect(m_orderListWidget, &tfhomeorders_OrderListWidget::startImportOrder, this,
            &tfhomeorders::onStartImportOrder);
    connect(m_orderListWidget, &tfhomeorders_OrderListWidget::startImportAllOrders, this,
            &tfhomeorders::onStartImportAllOrders);
    connect(m_orderListWidget, &tfhomeorders_OrderListWidget::stopAllImport, this, &tfhomeorders::onStopAllImport);
    connect(m_orderListWidget, &tfhomeorders_OrderListWidget::importAllFinish, this,
            &tfhomeorders::onImportAllFinished);
    connect(m_photoDisplayWidget, &tfhomeorders_PhotoDisplayWidget::reloadOrderThumbnail, this,
            &tfhomeorders::onReloadOrderThumbnail);

    m_mainLayout->addLayout(searchBar, 0);
    m_mainLayout->addWidget(m_splitter, 1);

    // Selection date is the starting search type, so only m_selectDateEdit is shown when the panel
    // opens.
    m_searchTypeCombo->setCurrentIndex(2);
    onSearchTypeChanged(2);
    // Connected last, so the search button's style follows the list widget's import state from
    // here on.
    connect(m_orderListWidget, &tfhomeorders_OrderListWidget::importStatusChange, this,
            &tfhomeorders::restyleSearchButton);
}

void tfhomeorders::restyleSearchButton(bool importing)
{
    // Without a branch it stays on: pressed, it says what to do.
    m_searchButton->setEnabled(!importing);
    m_searchButton->setStyleSheet(searchButtonStyle(importing));
}

// This accessor and the ones after it forward straight to the list widget or the photo widget,
// which hold the rows and the grid.
OrderInfo tfhomeorders::currentOrder() const
{
    return m_orderListWidget->currentOrder();
}

OrderInfo tfhomeorders::orderAt(int index) const
{
    return m_orderListWidget->orderAt(index);
}

void tfhomeorders::updateProgress(const OrderInfo &order, int percent)
{
    m_orderListWidget->updateProgress(order, percent);
}

void tfhomeorders::setOrderStatus(const OrderInfo &order, OrderRunState state)
{
    m_orderListWidget->setOrderStatus(order, state);
}

void tfhomeorders::updatePhotoStatus(const OrderInfo &order, int index, const QString &name, int state)
{
    m_orderListWidget->updatePhotoStatus(order, index, name, state);
}

void tfhomeorders::setImporting(bool on)
{
    m_orderListWidget->setImporting(on);
}

void tfhomeorders::startNext(int row)
{
    m_orderListWidget->startNext(row);
}

void tfhomeorders::addImportedPhoto(const PhotoInfo &photo)
{
    m_photoDisplayWidget->addImportedPhoto(photo);
}

// Stores the order in its row first, then reads it back by row so the grid follows what the table
// now holds.
void tfhomeorders::updateOrder(const OrderInfo &order)
{
    m_orderListWidget->updateOrder(order);
    followGrid(m_orderListWidget->orderAt(order.row));
}

// Both row and id must match: after a new search the same row number can hold a different order. A
// row below 0 is the no-order value and never matches.
void tfhomeorders::followGrid(const OrderInfo &stored)
{
    const OrderInfo &shown = m_photoDisplayWidget->shownOrder();
    if (stored.row >= 0 && shown.row == stored.row && shown.order_photo_id == stored.order_photo_id)
        m_photoDisplayWidget->followOrder(stored);
}

// While refreshes are held, the wish is only recorded. Otherwise a Refresh search starts now, and
// the hold update that follows sees it running, so the summary box waits for its counts.
void tfhomeorders::onImportAllFinished()
{
    if (m_refreshHeld)
        m_refreshWanted = true;
    else
        reqOrderList(ListMode::RefreshCounts);
    updateSummaryHold();
}

// Several batch ends during a hold collapse into one bool, so releasing the hold runs at most one
// refresh. Setting the hold again starts nothing.
void tfhomeorders::holdImportCountRefresh(bool hold)
{
    m_refreshHeld = hold;
    if (hold || !m_refreshWanted)
        return;
    m_refreshWanted = false;
    reqOrderList(ListMode::RefreshCounts);
    updateSummaryHold();
}

// Settling means any of three things: a refresh still deferred, a Refresh search in flight, or an
// order's photo list still awaited.
bool tfhomeorders::isSettling() const
{
    return m_refreshWanted || m_search->isRunning(OrderSearch::Line::Refresh) || !m_photoReloads.isEmpty();
}

void tfhomeorders::updateSummaryHold()
{
    // Shown before, the box would sit over counts that still change under
    // it (photos reported after it opened, the refresh behind them).
    m_orderListWidget->holdSummary(isSettling());
}

void tfhomeorders::countUploadedPhotos(int row, const std::function<void(int, QString)> &done)
{
    m_orderListWidget->countUploadedPhotos(row, done);
}

// The shop id follows the combo at once, but eid and superId come from the last branch switch.
// Until a switch arrives they may still belong to the previous branch.
ReportContext tfhomeorders::currentBranch() const
{
    return ReportContext{m_shopId, m_eid, m_superId};
}

// The box opens on the next event-loop turn, after the current reply handler has returned; the
// text is captured by value for that turn.
void tfhomeorders::warnLater(const QString &text)
{
    QTimer::singleShot(0, this, [this, text]() {
        ModalBox::showMessage(this, QMessageBox::Warning, QStringLiteral("温馨提示"), text);
    });
}

void tfhomeorders::onSearchClick()
{
    // The table's rows are the engine's orders while it runs.
    if (m_orderListWidget->isImporting()) {
        qCDebug(lcTransfer) << "正在导片，忽略搜索";
        return;
    }
    // The answer comes back through m_search's switched, found or failed signals, not as a return
    // value.
    reqShopInfo();
}

void tfhomeorders::warnNoShop()
{
    ModalBox::showMessage(window(), QMessageBox::Warning, QStringLiteral("温馨提示"), OrderService::noShopText());
}

void tfhomeorders::reqShopInfo()
{
    m_search->search(m_shopId, searchQuery());
}

void tfhomeorders::onShopSwitched(const ReportContext &branch)
{
    // The ids of one branch together: the branch may have been changed in
    // the combo while the switch was on its way.
    m_switched = branch;
    // Stored as one struct first, so reqOrderList's Search line lists with the ids of the branch
    // that actually switched.
    m_superId = branch.superId;
    m_eid = branch.eid;
    m_photoDisplayWidget->shopId = branch.shopId;
    m_photoDisplayWidget->eid = m_eid;
    m_photoDisplayWidget->superId = m_superId;
    QMap<QString, QString> shop;
    shop.insert(QStringLiteral("shopid"), branch.shopId);
    shop.insert(QStringLiteral("superid"), m_superId);
    shop.insert(QStringLiteral("managerid"), m_eid);
    // Sent as string pairs under the keys shopid, superid and managerid, with managerid carrying
    // the eid.
    emit changeShop(shop);
}

void tfhomeorders::reqTiaoseList()
{
    // Each request takes a new number. If the branch changes twice quickly, requests 2 and 3 are
    // in flight; a late reply for 2 fails the check against 3 and is dropped.
    const int seq = ++m_tiaoseSeq;
    OrderService::send(this, OrderService::Action::Persons, OrderService::personsBody(currentBranch()),
                       [this, seq](bool ok, const QJsonDocument &reply) { onTiaoseListReply(seq, ok, reply); });
}

void tfhomeorders::onTiaoseListReply(int seq, bool ok, const QJsonDocument &reply)
{
    if (seq != m_tiaoseSeq) {
        qCDebug(lcTransfer) << "丢弃过期的修片师列表回复:" << seq;
        return;
    }
    // A failed transport leaves the list as it was without a message; only a refusal from the
    // service is shown.
    if (!ok)
        return;
    const OrderService::Answer answer = OrderService::check(reply);
    if (!answer.ok) {
        warnLater(answer.message);
        return;
    }
    const QJsonObject object = reply.object();
    // Filled from empty, so the combo's index always matches m_tiaoseIds.
    m_tiaoseIds.clear();
    m_tiaoseCombo->clear();
    m_tiaoseId.clear();
    m_tiaoseIds.append(QString());
    m_tiaoseCombo->addItem(QStringLiteral("全部"));
    // A reply without "persons" yields an empty array, leaving only the "全部" item and its empty
    // id.
    for (const QJsonValue &value : object.value(QStringLiteral("persons")).toArray()) {
        const QJsonObject person = value.toObject();
        m_tiaoseIds.append(OrderReplies::text(person, "id"));
        m_tiaoseCombo->addItem(OrderReplies::text(person, "name"));
    }
    fitTiaoseCombo();
}

void tfhomeorders::fitTiaoseCombo()
{
    // Compact, but never narrower than the longest retoucher's name.
    m_tiaoseCombo->setFixedWidth(qMax(K::instance()->scale(80), TextWidth::comboBox(m_tiaoseCombo)));
}

OrderService::OrderQuery tfhomeorders::searchQuery() const
{
    // The combo index selects which of the keyword and the two dates barQuery uses. The retoucher
    // id is added on top of that choice.
    OrderService::OrderQuery query = OrderService::barQuery(
        m_searchTypeCombo->currentIndex(), m_keywordEdit->text(), m_shotDateEdit->date(), m_selectDateEdit->date());
    query.role7id = m_tiaoseId;
    return query;
}

void tfhomeorders::reqOrderList(ListMode mode)
{
    // The Refresh line queries m_listed, the branch the table rows came from, so the counts match
    // those rows even if the combo has since changed branch.
    if (mode == ListMode::RefreshCounts)
        m_search->list(OrderSearch::Line::Refresh, m_listed, searchQuery());
    else
        m_search->list(OrderSearch::Line::Search, m_switched, searchQuery());
}

void tfhomeorders::onSearchFailed(OrderSearch::Line line, const OrderSearch::Failure &failure)
{
    // A missing branch is always reported through the shared no-shop box, whichever line failed.
    if (failure.kind == OrderSearch::FailureKind::NoShop) {
        warnNoShop();
        return;
    }
    // The refresh after a batch comes with the "全部导完" summary; a second
    // box over it would only say that the counts stay as they are.
    if (line == OrderSearch::Line::Refresh) {
        // Answered, whatever it says: the box of the batch waits no longer.
        updateSummaryHold();
        if (failure.kind == OrderSearch::FailureKind::NoOrders) {
            qCDebug(lcTransfer) << "刷新导入数量时未检索到订单，保留原有数量";
            return;
        }
    }
    warnLater(OrderSearch::failureText(failure));
}

void tfhomeorders::onOrdersFound(OrderSearch::Line line, const QJsonArray &data, const QJsonObject &reply,
                                 const ReportContext &branch)
{
    if (line == OrderSearch::Line::Refresh) {
        // The counts map is keyed by order photo id, which is why the shown order's id is looked
        // up in it.
        const QMap<QString, OrderInfo> counts = OrderReplies::importedCounts(data);
        m_orderListWidget->updateImportedCounts(counts);
        const OrderInfo shown = m_photoDisplayWidget->shownOrder();
        if (counts.contains(shown.order_photo_id))
            followGrid(m_orderListWidget->orderAt(shown.row));
        // The counts are in: the box of the batch waits no longer.
        updateSummaryHold();
        return;
    }

    // Rebuilding the rows would pull the orders from under the engine.
    if (m_orderListWidget->isImporting()) {
        qCWarning(lcTransfer) << "导片进行中，丢弃订单搜索结果";
        return;
    }
    // A missing key reads as 0. Both values go to the list widget, and delyp also sets the grid's
    // delete permission.
    m_openypml = reply.value(QStringLiteral("openypml")).toInt(0);
    m_delyp = reply.value(QStringLiteral("delyp")).toInt(0);
    m_orderListWidget->openypml = m_openypml;
    m_orderListWidget->delyp = m_delyp;
    m_photoDisplayWidget->setDeletePermission(m_delyp);
    // Later Refresh searches use this branch, the one these rows came from.
    m_listed = branch;
    // Each order is read from the reply as its row is filled.
    m_orderListWidget->fillOrders(data.size(), [data](int i) { return OrderReplies::orderFromJson(data.at(i).toObject(), i); });
}

// The per-order sequence number lets a newer reload for the same order supersede an older one. The
// id stays in m_photoReloads until its newest reply comes, and isSettling counts that as pending.
void tfhomeorders::getOrderImportPhotos(const OrderInfo &order)
{
    const int seq = ++m_photoSeq[order.order_photo_id];
    m_photoReloads.insert(order.order_photo_id);
    OrderService::send(this, OrderService::Action::OrderPhotos,
                       OrderService::orderPhotosBody(order.order_photo_id, currentBranch()),
                       [this, seq, order](bool ok, const QJsonDocument &reply) { onOrderPhotosReply(seq, order, ok, reply); });
}

void tfhomeorders::onOrderPhotosReply(int seq, const OrderInfo &sent, bool ok, const QJsonDocument &reply)
{
    // A stale reply returns before the id is removed, so with replies 1 and 2 outstanding, reply 1
    // leaves the order still pending and only reply 2 clears it.
    if (seq != m_photoSeq.value(sent.order_photo_id)) {
        qCDebug(lcTransfer) << "丢弃过期的订单照片回复:" << sent.order_photo_id << seq;
        return;
    }
    // The pending mark is cleared even when the reply then fails, so the summary box does not wait
    // on a failed reload.
    m_photoReloads.remove(sent.order_photo_id);
    updateSummaryHold();
    if (!ok || !OrderService::check(reply).ok)
        return;
    // A new search may have refilled the table while the request was out; the row must still hold
    // this order's id.
    OrderInfo stored = m_orderListWidget->orderAt(sent.row);
    if (stored.row < 0 || stored.order_photo_id != sent.order_photo_id) {
        qCWarning(lcTransfer) << "订单照片回复对应的行已不是该订单，已丢弃:" << sent.order_photo_id << sent.row;
        return;
    }
    // The server's images are sorted into a scratch order, and only its three lists are copied, so
    // the stored order's other fields keep their values.
    OrderInfo lists;
    OrderReplies::sortServerPhotos(reply.object().value(QStringLiteral("images")).toArray(), &lists);
    stored.photos = lists.photos;
    stored.trialVideos = lists.trialVideos;
    stored.retouchedVideos = lists.retouchedVideos;
    // The grid follows the stored order when it shows it.
    updateOrder(stored);
}

void tfhomeorders::onBranchSelectionChanged(int index)
{
    // Index -1 comes from a cleared combo; any index without a matching g_shopList entry is
    // ignored.
    if (index < 0 || index >= g_shopList.size())
        return;
    m_shopId = g_shopList.at(index).id;
    // The retoucher filter belongs to a branch, so it is dropped at once and refilled for the new
    // one. The order search itself waits for the next search click.
    m_tiaoseCombo->clear();
    m_tiaoseIds.clear();
    m_tiaoseId.clear();
    reqTiaoseList();
}

void tfhomeorders::onOrderSelectionChanged(int row, OrderInfo order)
{
    m_photoDisplayWidget->setOrder(order);
    emit orderSelChanged(row, order);
}

void tfhomeorders::onSearchTypeChanged(int index)
{
    // Index 1 shows the shot-date edit, index 2 the selection-date edit, and any other index the
    // keyword edit.
    m_keywordEdit->hide();
    m_shotDateEdit->hide();
    m_selectDateEdit->hide();
    if (index == 1)
        m_shotDateEdit->show();
    else if (index == 2)
        m_selectDateEdit->show();
    else
        m_keywordEdit->show();
    qCDebug(lcTransfer) << "搜索类型已切换到索引:" << index;
}

void tfhomeorders::onStartImportOrder(OrderInfo order)
{
    qCDebug(lcTransfer) << "启动单个订单导片:" << order.orderpayforkey;
    emit startImportOrder(order);
}

void tfhomeorders::onStartImportAllOrders(QList<OrderInfo> orders)
{
    qCDebug(lcTransfer) << "启动批量导片，订单数量:" << orders.size();
    emit startImportAllOrders(orders);
}

void tfhomeorders::onStopAllImport()
{
    qCDebug(lcTransfer) << "停止所有导片";
    emit stopAllImport();
}

void tfhomeorders::onReloadOrderThumbnail(QString orderPhotoId)
{
    // A reload request for an order that is no longer selected is ignored; only the currently
    // selected order is fetched again.
    const OrderInfo current = m_orderListWidget->currentOrder();
    if (current.row >= 0 && current.order_photo_id == orderPhotoId)
        getOrderImportPhotos(current);
}
