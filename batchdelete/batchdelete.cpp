/*
 * The batch-delete window: the user picks a branch, searches its orders, ticks some and deletes
 * their files after an account check. A search first asks OrderSearch to switch to the chosen
 * shop. onShopSwitched records the delete right and the branch's ids, and the list that follows
 * reaches onOrdersFound, which fills the order table a slice at a time on a later turn. Starting
 * checks the window's state, takes the ticked and listed orders, verifies the account, and then
 * starts BatchDeleteRun. The run's signals update both tables and end in a summary box. Closing
 * mid-run asks first, holds the run meanwhile, and lets the window go only after the run reports
 * it has closed down. The closing flag makes every late callback do nothing.
 */
#include "batchdelete/batchdelete.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/boxtext.h"
#include "base/branchbox.h"
#include "base/globals.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "base/pathutil.h"
#include "batchdelete/batchdelete_filelistwidget.h"
#include "batchdelete/batchdelete_orderlistwidget.h"
#include "batchdelete/jobs/batchdeleterequests.h"
#include "batchdelete/jobs/batchdeleterun.h"
#include "batchdelete/batchlogindialog.h"
#include "public/datepopup.h"
#include "public/elementbutton.h"
#include "public/fullscreenloading.h"
#include "public/simpledialog.h"
#include "public/theme.h"
#include "public/toastwidget.h"

// Log category for this window's debug lines.
Q_LOGGING_CATEGORY(lcBatchDelete, "velquora.batchdelete")

namespace {

// Title of every box and question of the window.
const QString kTitle = QStringLiteral("温馨提示");

// Look of the date field's calendar popup. The @ words are left to Theme::sheet to fill in.
QString popupStyle()
{
    return Theme::sheet(QStringLiteral(
        "QCalendarWidget { background-color: white; border: 2px solid @accent; border-radius: 8px; font-size: 14px; }"
        "QCalendarWidget QToolButton { background-color: @lightFace; border: 1px solid @border; border-radius: 4px;"
        " color: @text; font-size: 12px; padding: 4px; }"
        "QCalendarWidget QToolButton:hover { background-color: @selection; border-color: @accent; }"
        "QCalendarWidget QAbstractItemView { selection-background-color: @accent; selection-color: white;"
        " color: @text; }"));
}

} // namespace

// Hover wins over selection. Both get white text on a coloured background, and every other item is
// black on white. A copy of option is changed, so the caller's option stays as it was.
void BatchDeleteComboBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    if (option.state & QStyle::State_MouseOver) {
        copy.backgroundBrush = QBrush(Theme::listHover.color());
        copy.palette.setColor(QPalette::Text, Qt::white);
        copy.palette.setColor(QPalette::HighlightedText, Qt::white);
        copy.palette.setColor(QPalette::Highlight, Theme::listHover.color());
    } else if (option.state & QStyle::State_Selected) {
        copy.backgroundBrush = QBrush(Theme::accent.color());
        copy.palette.setColor(QPalette::Text, Qt::white);
        copy.palette.setColor(QPalette::HighlightedText, Qt::white);
        copy.palette.setColor(QPalette::Highlight, Theme::accent.color());
    } else {
        copy.backgroundBrush = QBrush(Qt::white);
        copy.palette.setColor(QPalette::Text, Qt::black);
    }
    QStyledItemDelegate::paint(painter, copy, index);
}

QSize BatchDeleteComboBoxDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height is a fixed 60 pixels, not scaled, matching the min-height of 60px in the combo's
    // list style. The width is the base delegate's.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 60);
}

BatchDelete::BatchDelete(QWidget *parent)
    : QWidget(parent)
{
    // The first shop is preselected. With no shops shopId stays empty, and showEvent says so once.
    if (!g_shopList.isEmpty())
        shopId = g_shopList.first().id;
    initUI();
    // The usual order list, refusals in "msg" and "message".
    m_search = new OrderSearch(OrderSearch::Setup{}, this);
    connect(m_search, &OrderSearch::switched, this, &BatchDelete::onShopSwitched);
    // The line tag is ignored: every list found goes to onOrdersFound.
    connect(m_search, &OrderSearch::found, this,
            [this](OrderSearch::Line, const QJsonArray &data) { onOrdersFound(data); });
    connect(m_search, &OrderSearch::failed, this, [this](OrderSearch::Line, const OrderSearch::Failure &failure) {
        // A failure that arrives once closing has begun shows nothing.
        if (!closing)
            showBox(true, OrderSearch::failureText(failure));
    });
}

BatchDelete::~BatchDelete()
{
    // Set before the members and children are destroyed, so handlers still called from them return
    // early.
    closing = true;
}

void BatchDelete::setFileProbe(std::shared_ptr<const FileDeleteProbe> probe)
{
    // m_run is made in initUI, so it exists from construction on.
    m_run->setFileProbe(std::move(probe));
}

void BatchDelete::initUI()
{
    // The record types are registered before the run and the lists that use them are made.
    BatchDeleteRecords::registerMetaTypes();
    K *k = K::instance();
    setWindowTitle(QStringLiteral("批量删除"));

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(k->scale(10));
    mainLayout->setContentsMargins(k->scale(15), k->scale(10), k->scale(15), k->scale(10));

    const QString labelStyle = Theme::captionSheet(12);
    // The font sizes go through scaleText and the sizes through scale, so the bar follows the
    // screen's scaling.
    const QString comboStyle =
        Theme::fieldSheet(QStringLiteral("QComboBox"), QStringLiteral("6px 12px"), 10,
                          QStringLiteral("selection-background-color: @selection;"))
        + QStringLiteral("QComboBox::drop-down { width: 30px; border: none; }")
        + Theme::downArrowSheet(QStringLiteral("QComboBox"), 16)
        + Theme::sheet(QStringLiteral("QComboBox QAbstractItemView { min-height: 60px; font-size: %1px; }"
                                      "QComboBox QAbstractItemView::item:selected { background-color: @skySelection; }"))
              .arg(k->scaleText(10));
    const QString listStyle = Theme::sheet(QStringLiteral("QListView {    background-color: white;    border: 1px solid @border;"
                                                          "    outline: none;    font-size: %1px;    show-decoration-selected: 1;}"))
                                  .arg(k->scaleText(10));
    const QString fieldStyle =
        Theme::fieldSheet(QStringLiteral("QLineEdit, QDateEdit"), QStringLiteral("0 8px"), 10)
        + Theme::sheet(QStringLiteral("QLineEdit::placeholder { color: @textFaint; }"
                                      "QDateEdit QCalendarWidget { font-size: %1px; }"))
              .arg(k->scaleText(8));

    auto *bar = new QHBoxLayout;
    bar->setSpacing(k->scale(8));
    auto *branchLabel = new QLabel(QStringLiteral("分店选择:"), this);
    branchLabel->setStyleSheet(labelStyle);
    branchCombo = new QComboBox(this);
    branchCombo->setFixedHeight(k->scale(30));
    branchCombo->setMinimumWidth(k->scale(120));
    BranchBox::fill(branchCombo);
    branchCombo->setItemDelegate(new BatchDeleteComboBoxDelegate(branchCombo));
    branchCombo->setStyleSheet(comboStyle);
    branchCombo->view()->setStyleSheet(listStyle);

    auto *typeLabel = new QLabel(QStringLiteral("搜索类型:"), this);
    typeLabel->setStyleSheet(labelStyle);
    searchTypeCombo = new QComboBox(this);
    searchTypeCombo->setFixedHeight(k->scale(30));
    searchTypeCombo->setMinimumWidth(k->scale(80));
    searchTypeCombo->addItems({QStringLiteral("基本信息"), QStringLiteral("结单日期")});
    searchTypeCombo->setItemDelegate(new BatchDeleteComboBoxDelegate(searchTypeCombo));
    searchTypeCombo->setStyleSheet(comboStyle);
    searchTypeCombo->view()->setStyleSheet(listStyle);

    keywordEdit = new QLineEdit(this);
    keywordEdit->setPlaceholderText(QStringLiteral("搜索订单号、姓名、电话、微信..."));
    keywordEdit->setFixedHeight(k->scale(30));
    keywordEdit->setFixedWidth(k->scale(180));
    keywordEdit->setStyleSheet(fieldStyle);

    // Today by default. The field is read-only, so the date comes only from the DatePopup attached
    // below, and it stays hidden until the date search type is picked.
    dateEdit = new QDateEdit(QDate::currentDate(), this);
    dateEdit->setFixedHeight(k->scale(30));
    dateEdit->setFixedWidth(k->scale(120));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setReadOnly(true);
    dateEdit->setToolTip(QStringLiteral("点击选择日期"));
    dateEdit->setStyleSheet(fieldStyle);
    dateEdit->hide();
    // The field's own calendar and the popup get the same scaled size.
    DatePopupLook look;
    look.ownCalendarSize = QSize(k->scale(160), k->scale(180));
    look.popupSize = QSize(k->scale(160), k->scale(180));
    look.popupStyleSheet = popupStyle();
    look.popupPalette = true;
    look.palettePass = true;
    m_datePopup = new DatePopup(look, this);
    m_datePopup->attach(dateEdit);

    searchButton = new ElementButton(QStringLiteral("搜索"), 1, this);
    searchButton->setSize(1);
    startButton = new ElementButton(QStringLiteral("开始批量删除"), 3, this);
    startButton->setSize(1);

    bar->addWidget(branchLabel);
    bar->addWidget(branchCombo);
    bar->addStretch();
    bar->addWidget(typeLabel);
    bar->addWidget(searchTypeCombo);
    bar->addWidget(keywordEdit);
    bar->addWidget(dateEdit);
    bar->addStretch();
    bar->addWidget(searchButton);
    bar->addWidget(startButton);
    mainLayout->addLayout(bar);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    orderList = new BatchDelete_OrderListWidget(splitter);
    fileList = new BatchDelete_FileListWidget(splitter);
    splitter->addWidget(orderList);
    splitter->addWidget(fileList);
    // A third for the files: at 1366 pixels a file's name and every header
    // of its table are readable beside the order table.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    // The handle's width is scaled like the fonts.
    splitter->setStyleSheet(Theme::sheet(QStringLiteral("QSplitter::handle {    background-color: @border;    width: %1px;}"
                                                        "QSplitter::handle:hover {    background-color: @accent;}"))
                                .arg(k->scaleText(3)));
    mainLayout->addWidget(splitter, 1);

    // The run is made after both tables because orderList->followRun and the connections below
    // need it.
    m_run = new BatchDeleteRun(this);
    // The answer is given only if the window still stands and is not closing; otherwise it is
    // never called.
    m_run->setQuestionHandler([this](const QString &text, std::function<void(bool)> answer) {
        QPointer<BatchDelete> self(this);
        SimpleDialog::showQuestion(this, kTitle, text, [self, answer](bool again) {
            if (self && !self->closing)
                answer(again);
        }, false);
    });
    // askOutsideFolders waits for the user in a modal box, and the window can be destroyed
    // meanwhile, so it is checked again before answering.
    m_run->setFolderQuestionHandler([this](const QList<BatchDeleteOrderInfo> &orders, std::function<void(bool)> answer) {
        QPointer<BatchDelete> self(this);
        const bool empty = askOutsideFolders(orders);
        if (self && !self->closing)
            answer(empty);
    });
    orderList->followRun(m_run);
    // The file panel is refreshed only when it shows that order, and it takes the run's own record
    // of the order.
    connect(m_run, &BatchDeleteRun::orderFilesAnnounced, this, [this](const BatchDeleteOrderInfo &order) {
        if (fileList->currentOrder().order_photo_id == order.order_photo_id)
            fileList->showOrderFiles({m_run->order(order.order_photo_id)});
    });
    // updateFile is overloaded; this picks the form taking an order and a file. Both the start and
    // the end of a file's deletion update its row.
    const auto showFile = QOverload<const BatchDeleteOrderInfo &, const BatchDeleteFileInfo &>::of(
        &BatchDelete_FileListWidget::updateFile);
    connect(m_run, &BatchDeleteRun::fileDeleting, fileList, showFile);
    connect(m_run, &BatchDeleteRun::fileFinished, fileList, showFile);
    connect(m_run, &BatchDeleteRun::finished, this, &BatchDelete::onRunFinished);
    connect(m_run, &BatchDeleteRun::stopped, this, &BatchDelete::onRunStopped);
    connect(m_run, &BatchDeleteRun::closedDown, this, &BatchDelete::onRunClosedDown);

    connect(branchCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BatchDelete::onBranchSelectionChanged);
    connect(searchButton, &ElementButton::clicked, this, &BatchDelete::onSearchClick);
    connect(keywordEdit, &QLineEdit::returnPressed, this, &BatchDelete::onSearchClick);
    connect(searchTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BatchDelete::onSearchTypeChanged);
    connect(startButton, &ElementButton::clicked, this, &BatchDelete::onStartBatchDelete);
    connect(orderList, &BatchDelete_OrderListWidget::orderSelectionChanged, this, &BatchDelete::onOrderSelectionChanged);
    connect(orderList, &BatchDelete_OrderListWidget::singleOrderClicked, this, &BatchDelete::onOrderClicked);
    connect(fileList, &BatchDelete_FileListWidget::refreshOrderFiles, this, &BatchDelete::onFilesRefreshed);
    // The file panel's search hands it the orders currently listed.
    fileList->setSearch([this]() { return orderList->allOrders(); });

    // addItems already made index 0 current, so this emits nothing; the field visibility is
    // therefore set by hand.
    searchTypeCombo->setCurrentIndex(0);
    keywordEdit->show();
    dateEdit->hide();
}

bool BatchDelete::eventFilter(QObject *watched, QEvent *event)
{
    // No event is filtered: everything goes to the base class.
    return QWidget::eventFilter(watched, event);
}

void BatchDelete::onSearchTypeChanged(int index)
{
    // Index 0 (basic information) shows the keyword field, and index 1 (closing date) shows the
    // date field.
    keywordEdit->setVisible(index == 0);
    dateEdit->setVisible(index >= 1 && index <= 3);
}

void BatchDelete::onBranchSelectionChanged(int index)
{
    // The combo's index is used as an index into g_shopList; an index outside it is ignored. The
    // person ids belonged to the previous shop, so they are dropped.
    if (index < 0 || index >= g_shopList.size())
        return;
    shopId = g_shopList.at(index).id;
    personIds.clear();
}

void BatchDelete::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The no-shop box comes once per window, on the first show with no shop.
    if (!m_noShopSaid && shopId.isEmpty()) {
        m_noShopSaid = true;
        // Once the window stands: the box is shown over it, not before it.
        QTimer::singleShot(0, this, [this]() {
            if (!closing)
                showBox(true, OrderService::noShopText());
        });
    }
}

void BatchDelete::onSearchClick()
{
    // A search starts by switching to the chosen shop; the order list follows through
    // OrderSearch's found signal.
    reqShopInfo();
}

OrderService::OrderQuery BatchDelete::searchQuery() const
{
    // The query is built from the search type's index, the keyword, the date and role7id.
    return BatchDeleteRequests::orderQuery(searchTypeCombo->currentIndex(), keywordEdit->text(), dateEdit->date(),
                                           role7id);
}

void BatchDelete::reqShopInfo()
{
    // Bumping the serial drops a slice that onOrdersFound still has pending.
    ++m_searchSerial;
    m_search->search(shopId, searchQuery());
}

void BatchDelete::onShopSwitched(const OrderService::Branch &branch, const QJsonObject &reply)
{
    if (closing)
        return;
    // The right must be a JSON number: a text "1" or an absent key reads as 0, which means no
    // right.
    const QJsonValue right = reply.value(QStringLiteral("is_all_del_photo"));
    allowDelete = right.isDouble() ? right.toInt() : 0;
    superId = branch.superId;
    eid = branch.eid;
    // The shop actually switched to. Later lists and runs use it, even if the branch combo has
    // changed since.
    m_searchedShopId = branch.shopId;
    m_branchSwitched = true;
    emit changeShop({{QStringLiteral("shopid"), branch.shopId},
                     {QStringLiteral("superid"), superId},
                     {QStringLiteral("managerid"), eid}});
    // Without the right, the pending list is cancelled and both tables are emptied.
    if (allowDelete != 1) {
        // The user's right on the service, not a fault: no list follows.
        m_search->cancel();
        orderList->clearOrders();
        fileList->clear();
        orderList->orderCountLabel()->setText(QStringLiteral("暂无权限操作批量删除"));
    }
}

void BatchDelete::reqOrderList()
{
    ++m_searchSerial;
    // Lists again in the shop already switched to, without switching.
    m_search->list(OrderSearch::Line::Search, BatchDeleteRequests::Branch{m_searchedShopId, eid, superId},
                   searchQuery());
}

void BatchDelete::onOrdersFound(const QJsonArray &data)
{
    if (closing)
        return;
    // Captured by the timer below: a later search or list bumps the serial, and this fill then
    // does nothing.
    const int serial = ++m_searchSerial;
    orderList->clearOrders();
    fileList->clear();
    orderList->orderCountLabel()->setText(QStringLiteral("    共%1个订单").arg(data.size()));
    // Records are made as their rows are added: a slice at a time, from a
    // later turn on; this one emptied a list that may have been as long.
    // After a timer, not a posted call: the old rows' widgets are deleted
    // by the next pass of posted calls, and the first slice would join
    // them there in one turn.
    QTimer::singleShot(1, this, [this, serial, data]() {
        if (closing || serial != m_searchSerial)
            return;
        // Each record is made from its JSON object when its row is added, with its index as its
        // row.
        orderList->fillOrders(data.size(),
                              [data](int i) { return BatchDeleteOrderInfo::fromJson(data.at(i).toObject(), i); });
    });
}

void BatchDelete::reqPersons()
{
    const BatchDeleteRequests::Branch branch{shopId, eid, superId};
    OrderService::send(this, OrderService::Action::Persons, OrderService::personsBody(branch),
                       [this](bool ok, const QJsonDocument &reply) {
                           // A request that did not go through (ok false) is dropped silently; a
                           // refusal by the service is shown.
                           if (closing || !ok)
                               return;
                           const OrderService::Answer answer = OrderService::check(reply);
                           if (!answer.ok) {
                               showBox(true, answer.message);
                               return;
                           }
                           // The list starts with an empty id, followed by the id of each person
                           // in the reply.
                           personIds = QStringList{QString()};
                           for (const QJsonValue &value : reply.object().value(QStringLiteral("persons")).toArray())
                               personIds << value.toObject().value(QStringLiteral("id")).toString();
                       });
}

void BatchDelete::setControlsEnabled(bool enabled)
{
    // Loading buttons, ticks and refresh are locked for the whole run; all four are unlocked only
    // through this method.
    startButton->setLoading(!enabled);
    searchButton->setLoading(!enabled);
    orderList->setCheckBoxesEnabled(enabled);
    fileList->setRefreshEnabled(enabled);
}

void BatchDelete::onOrderSelectionChanged(const QList<BatchDeleteOrderInfo> &orders)
{
    // An empty selection empties the file panel.
    if (orders.isEmpty())
        fileList->clear();
    else
        fileList->showOrderFiles(orders);
}

void BatchDelete::onOrderClicked(const BatchDeleteOrderInfo &order)
{
    qCDebug(lcBatchDelete) << "获取文件照片信息";
    // An order without a folder too: the panel says so rather than keep
    // the files of the order shown before.
    fileList->showOrderFiles({order});
}

void BatchDelete::onFilesRefreshed(const QString &orderPhotoId, const QList<BatchDeleteFileInfo> &files)
{
    // The run keeps its own list of a running order's files; a look at the
    // folder meanwhile must not reset the order's counters.
    if (m_run->isRunning() && m_run->contains(orderPhotoId))
        return;
    orderList->updateOrderFiles(orderPhotoId, files);
}

void BatchDelete::onStartBatchDelete()
{
    if (m_run->isRunning())
        return;
    // The checks come in this order: a search has switched a shop, the shop grants the right, the
    // rows have all arrived, and at least one order is ticked.
    if (!m_branchSwitched) {
        ToastWidget::showToast(this, QStringLiteral("请先搜索订单"), 2000);
        return;
    }
    if (allowDelete != 1) {
        ToastWidget::showToast(this, QStringLiteral("暂无权限操作"), 2000);
        return;
    }
    // The ticked set is not known while the search's rows still arrive.
    if (orderList->isFilling()) {
        ToastWidget::showToast(this, QStringLiteral("订单加载中，请稍候"), 2000);
        return;
    }
    // Both lists are taken now, before the account dialog, so changes to the table while it is
    // open do not change what runs.
    m_pendingOrders = orderList->getCheckedOrders();
    m_pendingSearch = orderList->allOrders();
    if (m_pendingOrders.isEmpty()) {
        ToastWidget::showToast(this, QStringLiteral("请选择要删除的订单!"), 2000);
        return;
    }
    QPointer<BatchDelete> self(this);
    // The dialog answers later, after this window may have been destroyed, hence the guard.
    BatchLoginDialog::verify(this, [self](bool ok, const QString &account, const QString &password) {
        if (self)
            self->onVerified(ok, account, password);
    });
}

void BatchDelete::onVerified(bool ok, const QString &account, const QString &password)
{
    Q_UNUSED(account)
    Q_UNUSED(password)
    if (closing || !ok || m_pendingOrders.isEmpty())
        return;
    // Gone again when a box comes first (dropToasts): it would cover it.
    ToastWidget::showToast(this, QStringLiteral("验证成功！"), 2000);
    setControlsEnabled(false);
    // A look at a folder still under way would hand back a list that is
    // not the run's.
    fileList->stopAllScans();
    const QList<BatchDeleteOrderInfo> orders = m_pendingOrders;
    const QList<BatchDeleteOrderInfo> search = m_pendingSearch;
    const BatchDeleteRequests::Branch branch{m_searchedShopId, eid, superId};
    // Cleared here so that a second answer from the dialog finds nothing to start.
    m_pendingOrders.clear();
    m_pendingSearch.clear();
    // Once the account dialog has closed: a run that ends at once shows its
    // box over the window, not under the dialog.
    QTimer::singleShot(0, this, [this, branch, orders, search]() {
        // When start refuses, the run never began and the controls come back at once.
        if (!closing && !m_run->start(branch, orders, search))
            setControlsEnabled(true);
    });
}

void BatchDelete::onRunFinished()
{
    if (closing)
        return;
    setControlsEnabled(true);
    // The box is a warning when the run was not clean, and otherwise information.
    showBox(!m_run->isClean(), m_run->summary());
}

void BatchDelete::onRunStopped()
{
    if (closing)
        return;
    setControlsEnabled(true);
    // What was deleted before the stop, the order stopped at and those
    // never begun: the service's words alone read like the whole story.
    showBox(true, m_run->summary());
}

void BatchDelete::dropToasts()
{
    // A toast still up would stand over a box's text.
    for (ToastWidget *toast : findChildren<ToastWidget *>()) {
        // Hidden at once; deleted once control returns to the event loop.
        toast->hide();
        toast->deleteLater();
    }
}

void BatchDelete::showBox(bool warning, const BoxText &text)
{
    dropToasts();
    // Every box first drops the toasts, so none stands over its text.
    ModalBox::showMessage(this, warning ? QMessageBox::Warning : QMessageBox::Information, kTitle, text);
}

// ------------------------------------------------------------ closing

void BatchDelete::closeEvent(QCloseEvent *event)
{
    // With no run going, or once closing has begun, the window closes as usual.
    if (closing || !m_run->isRunning()) {
        QWidget::closeEvent(event);
        return;
    }
    // Asking already, or closing down: the answer or the run decides.
    event->ignore();
    if (m_askingToClose || m_closingDown)
        return;
    // The run waits while the question is open. If the user keeps the window, it is released and
    // goes on.
    m_run->hold();
    m_askingToClose = true;
    dropToasts();
    QPointer<BatchDelete> self(this);
    // The question is modal and the window may be destroyed while it is open, so self is checked
    // after it.
    const bool stop = askStopRun();
    if (!self)
        return;
    m_askingToClose = false;
    if (!stop) {
        m_run->release();
        return;
    }
    // Files being deleted finish and are confirmed first; the window goes
    // once the run says it has closed down.
    m_closingDown = true;
    // The overlay stays until onRunClosedDown.
    FullScreenLoading::showLoading(this, QStringLiteral("正在停止…"), true);
    m_run->stopForClose();
}

// Every folder in full: the user decides whether each one may be emptied.
bool BatchDelete::askOutsideFolders(const QList<BatchDeleteOrderInfo> &orders)
{
    dropToasts();
    // The box is modal, and its yes/no answer is handed back to the run as is.
    return ModalBox::askYesNo(this, kTitle, BatchDeleteRun::outsideQuestion(orders));
}

bool BatchDelete::askStopRun() const
{
    const BatchDeleteOrderInfo order = m_run->currentOrder();
    QString text;
    // With a current order that has files, the count is deleted plus failed out of all. For
    // example, 3 deleted and 1 failed of 10 files reads "4/10". Otherwise a general question is
    // asked.
    if (order.row >= 0 && !order.allFiles.isEmpty()) {
        text = QStringLiteral("订单%1的删除还在进行（已处理 %2/%3 个文件）。现在关闭，这个订单不会完成：正在删除的文件删完后停止，"
                              "其余文件保留，再次批量删除这个订单时继续删除。\n确定要关闭吗？")
                   .arg(order.label())
                   .arg(order.successFiles.size() + order.failedFiles.size())
                   .arg(order.allFiles.size());
    } else {
        text = QStringLiteral("批量删除还在进行。现在关闭，还没有开始删除的订单不会删除。\n确定要关闭吗？");
    }
    // askYesNo takes a non-const parent, while this method is const.
    return ModalBox::askYesNo(const_cast<BatchDelete *>(this), kTitle, text);
}

void BatchDelete::onRunClosedDown()
{
    // The overlay goes first, and the flag and controls are reset before close() runs closeEvent
    // again, which lets the window go once the run is no longer running.
    if (FullScreenLoading *overlay = FullScreenLoading::instance(this))
        overlay->closeOverlay();
    m_closingDown = false;
    setControlsEnabled(true);
    close();
}
