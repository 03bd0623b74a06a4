/*
 * The main photo-transfer window: a frameless, translucent main window that draws its own title
 * bar, shadow and resize zones, around an order panel (tfhomeorders) and a photo panel
 * (tfhomephotos). Orders the panel starts go to tfimportthreadmanager; its per-file and per-order
 * signals are posted back here, update both panels, and feed tfhomereports, whose replies then
 * update the stored orders. While the close confirmation is open, m_hold defers order ends, path
 * errors and report failures; m_stopping and m_closing make most later results be dropped. Closing
 * during a run asks first, stops the engine, then waits on a 100 ms timer until no copy is still
 * being written.
 */
#include "transferphotos/tfhome.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "base/k.h"
#include "base/macwindowmanager.h"
#include "base/modalbox.h"
#include "base/pathutil.h"
#include "public/fullscreenloading.h"
#include "public/theme.h"
#include "public/toastwidget.h"
#include "public/windowdrag.h"
#include "transferphotos/tfhomeorders.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"
#include "transferphotos/tfhomeorders_photodisplaywidget.h"
#include "transferphotos/tfhomephotos.h"
#include "transferphotos/jobs/tfhomereports.h"
#include "transferphotos/jobs/tfimportthreadmanager.h"
#include "transferphotos/jobs/tflog.h"
#include "base/orderreplies.h"

namespace {

// Builds the sheet for the rectangular Windows caption buttons: a vertical gradient with a themed
// frame and a font scaled from 15 px; close picks the caption-close hover colours, any other
// button the plain hover colours.
QString windowsButtonStyle(bool close)
{
    QString style = QStringLiteral("QPushButton {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @captionTop, stop:1 @captionBottom);"
                                   "    border: 1px solid @captionFrame;    border-radius: 4px;    color: @text;    font-weight: bold;"
                                   "    font-size: ")
        + K::instance()->scaleText(15) + QStringLiteral("px;}");
    // Only the hover rule differs between the close button and the other two.
    if (close) {
        style += QStringLiteral("QPushButton:hover {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @captionCloseTop, stop:1 @captionCloseBottom);"
                                "    border-color: @captionCloseFrame;    color: white;}");
    } else {
        style += QStringLiteral("QPushButton:hover {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @captionBottom, stop:1 @captionHoverBottom);"
                                "    border-color: @captionHoverFrame;}");
    }
    // The @ placeholders in the text are handed to Theme::sheet.
    return Theme::sheet(style);
}

// Sheet for the round caption buttons used off Windows: a radial fill in the given colour, with a
// shine whose focus (0.4, 0.4) sits up and to the left of centre; the 10 px radius on a 25 px
// button makes it nearly a circle.
QString roundButtonStyle(const Theme::Colour &colour)
{
    return Theme::sheet(QStringLiteral("QPushButton {    background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.4, fy:0.4, stop:0 @lightShine, stop:0.3 ")
                        + colour.name() + QStringLiteral(", stop:1 ") + colour.name()
                        + QStringLiteral(");    border: none;    border-radius: 10px;    color: black;}"));
}

} // namespace

// Builds the window, creates the copy engine and the reporter, and wires their signals; the title
// bar must exist before buildBody, which reparents it.
tfhome::tfhome(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("tfhome"));
    setWindowTitle(QStringLiteral("导片"));
    // With no system frame, the window moves itself through WindowDrag and resizes itself through
    // hitTest and the mouse handlers below.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    // A translucent background lets the 4 px band around the face show the shadow that paintEvent
    // draws.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(1200, 800);
    setMinimumSize(800, 600);
    // The window filters its own events so eventFilter sees HoverMove and can set the resize
    // cursor; WA_Hover (below) is what makes Qt send HoverMove at all.
    installEventFilter(this);
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_Hover);
    setStyleSheet(Theme::sheet(QStringLiteral("QMainWindow {    background-color: @windowFace;    border-radius: 12px;    color: @textBlack}"
                                              "QLabel {    color: @textBlack}QPushButton {    color: @textBlack}")));

    buildTitleBar();
    buildBody();

    // The engine is a child of the window but is also deleted explicitly in the destructor.
    importManager = new tfimportthreadmanager(this);
    // At most two orders' workers copy at once.
    importManager->setWorkerCount(2);
    connect(importManager, &tfimportthreadmanager::photoImported, this, &tfhome::onPhotoImported);
    connect(importManager, &tfimportthreadmanager::orderProgressUpdated, this, &tfhome::onOrderProgressUpdated);
    connect(importManager, &tfimportthreadmanager::orderImportCompleted, this, &tfhome::onOrderImportCompleted);
    connect(importManager, &tfimportthreadmanager::allTasksCompleted, this, &tfhome::onAllTasksCompleted);
    connect(importManager, &tfimportthreadmanager::pathErrorOccurred, this, &tfhome::onPathErrorOccurred);
    connect(importManager, &tfimportthreadmanager::orderResumed, this, &tfhome::onOrderResumed);
    connect(importManager, &tfimportthreadmanager::orderNotStarted, this, &tfhome::onOrderNotStarted);
    // Used only by closeWhenCopiesWritten: every 100 ms it checks the engine, and once no copy is
    // in hand it calls close() again, which closeEvent then accepts.
    m_stopTimer = new QTimer(this);
    m_stopTimer->setInterval(100);
    connect(m_stopTimer, &QTimer::timeout, this, [this]() {
        if (!importManager->hasCopiesInHand())
            close();
    });

    m_reporter = new tfhomereports(this);
    connect(m_reporter, &tfhomereports::photoSaved, this, &tfhome::onPhotoSaved);
    connect(m_reporter, &tfhomereports::orderReportsFailed, this, &tfhome::onOrderReportsFailed);
    connect(m_reporter, &tfhomereports::orderSettled, this, &tfhome::onOrderSettled);
    connect(m_reporter, &tfhomereports::orderReportsDone, this, &tfhome::onOrderReportsDone);
    // When the reporter has nothing left in flight, the import-count refresh held in
    // handleOrderImportCompleted is let go; skipped once the window is closing.
    connect(m_reporter, &tfhomereports::idle, this, [this]() {
        if (!m_closing)
            searchPanel->holdImportCountRefresh(false);
    });
    // The order table's resubmit request is answered by resubmitOrderReports, which rebuilds the
    // list of finished photos from the stored row.
    connect(searchPanel->orderListWidget(), &tfhomeorders_OrderListWidget::resubmitReports, this,
            &tfhome::resubmitOrderReports);
}

// m_closing is set first, so posted handlers that still run drop their results; the engine is
// stopped and deleted here, before the panels it reports into are destroyed as children, and the
// null pointer makes the engine-facing slots return early.
tfhome::~tfhome()
{
    m_closing = true;
    if (importManager) {
        importManager->stopAll();
        delete importManager;
        importManager = nullptr;
    }
}

// Builds the caption: title, three buttons and the drag helper, with heights scaled through K.
void tfhome::buildTitleBar()
{
    titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(K::instance()->scale(40));
    titleBar->setStyleSheet(Theme::sheet(QStringLiteral("QWidget {    background-color: @windowFace;    border-top-left-radius: 12px;"
                                                        "    border-top-right-radius: 12px;}")));
    auto *layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(15, 5, 15, 5);
    layout->setSpacing(8);

    titleLabel = new QLabel(QStringLiteral("照片传输"), titleBar);
    titleLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    color: @text;    font-size: ") + K::instance()->scaleText(13)
                                           + QStringLiteral("px;    font-weight: 600;}")));
    closeButton = new QPushButton(QStringLiteral("✕"), titleBar);
    minimizeButton = new QPushButton(QStringLiteral("−"), titleBar);
    maximizeButton = new QPushButton(QStringLiteral("□"), titleBar);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    minimizeButton->setObjectName(QStringLiteral("minimizeButton"));
    maximizeButton->setObjectName(QStringLiteral("maximizeButton"));

    // Windows gets title left and minimize, maximize, close on the right as 30x20 rectangles;
    // other systems get close, minimize, maximize on the left as 25x25 round buttons followed by
    // the title.
    if (QSysInfo::productType() == QLatin1String("windows")) {
        for (QPushButton *button : {minimizeButton, maximizeButton, closeButton}) {
            button->setFixedSize(K::instance()->scale(30), K::instance()->scale(20));
            button->setStyleSheet(windowsButtonStyle(button == closeButton));
        }
        layout->addWidget(titleLabel);
        layout->addStretch();
        layout->addWidget(minimizeButton);
        layout->addWidget(maximizeButton);
        layout->addWidget(closeButton);
    } else {
        closeButton->setStyleSheet(roundButtonStyle(Theme::lightClose));
        minimizeButton->setStyleSheet(roundButtonStyle(Theme::lightMinimize));
        maximizeButton->setStyleSheet(roundButtonStyle(Theme::lightMaximize));
        for (QPushButton *button : {closeButton, minimizeButton, maximizeButton})
            button->setFixedSize(K::instance()->scale(25), K::instance()->scale(25));
        layout->setSpacing(10);
        layout->addWidget(closeButton);
        layout->addWidget(minimizeButton);
        layout->addWidget(maximizeButton);
        layout->addWidget(titleLabel);
        layout->addStretch();
    }
    connect(closeButton, &QPushButton::clicked, this, &tfhome::onCloseButtonClicked);
    connect(minimizeButton, &QPushButton::clicked, this, &tfhome::onMinimizeButtonClicked);
    connect(maximizeButton, &QPushButton::clicked, this, &tfhome::onMaximizeButtonClicked);
    // The resize zones reach into the bar's right end: a press there
    // resizes the window instead of moving it.
    m_titleDrag = new WindowDrag(titleBar);
    // The press point is mapped into this window's coordinates, the frame that hitTest works in;
    // no drag starts while maximized.
    m_titleDrag->setStartCheck(
        [this](const QPoint &globalPos) { return !maximized && hitTest(mapFromGlobal(globalPos)) == 0; });
}

// Lays out the face: title bar over a body split between the order panel and the photo panel, and
// connects the panel's selection and start/stop signals.
void tfhome::buildBody()
{
    centralArea = new QWidget(this);
    auto *outer = new QVBoxLayout(centralArea);
    // The 4 px band is the transparent shadow that paintEvent draws.
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(0);
    // titleBar was created without a parent in buildTitleBar; it joins centralArea here.
    titleBar->setParent(centralArea);
    outer->addWidget(titleBar);

    auto *body = new QWidget(centralArea);
    body->setStyleSheet(Theme::sheet(QStringLiteral("QWidget {    background-color: @panel;    border-bottom-left-radius: 12px;"
                                                    "    border-bottom-right-radius: 12px;}")));
    bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(1);
    searchPanel = new tfhomeorders(body);
    searchPanel->setStyleSheet(Theme::sheet(QStringLiteral("tfhomeorders {    background-color: @panel;    border-bottom-left-radius: 12px;}")));
    photoList = new tfhomephotos(body);
    photoList->setStyleSheet(Theme::sheet(QStringLiteral("tfhomephotos {    background-color: @panel;    border-bottom-right-radius: 12px;}")));
    // Stretch factors 7:5 give the order panel about 58% of the body width and the photo panel the
    // rest.
    bodyLayout->addWidget(searchPanel, 7);
    bodyLayout->addWidget(photoList, 5);
    outer->addWidget(body, 1);
    setCentralWidget(centralArea);

    connect(searchPanel, &tfhomeorders::changeShop, this,
            [](const QMap<QString, QString> &shop) { qCDebug(lcTransfer) << "更改了" << shop; });
    // A newly selected order's photos are shown in the photo panel, with its row, which
    // handlePhotoImported later compares.
    connect(searchPanel, &tfhomeorders::orderSelChanged, this, [this](int row, const OrderInfo &order) {
        if (photoList)
            photoList->setOrderPhotos(row, order);
    });
    connect(searchPanel, &tfhomeorders::startImportOrder, this, &tfhome::onStartImportOrder);
    connect(searchPanel, &tfhomeorders::startImportAllOrders, this, &tfhome::onStartAllImport);
    connect(searchPanel, &tfhomeorders::stopAllImport, this, &tfhome::onStopAllImport);
}

// ------------------------------------------------------------ engine

void tfhome::onStartAllImport(QList<OrderInfo> orders)
{
    // After the destructor has cleared the engine pointer, start and stop requests do nothing.
    if (!importManager)
        return;
    // The branch is fixed for the whole run of each order.
    for (const OrderInfo &order : qAsConst(orders))
        m_reporter->beginRun(order, searchPanel->listedContext());
    // Each order's run is opened in the reporter before the tasks are queued, so the run and its
    // branch exist before the engine can send any result for it.
    importManager->addBatchTasks(orders);
    qCDebug(lcTransfer) << QStringLiteral("开始批量导入 %1 个订单").arg(orders.size());
}

void tfhome::onStartImportOrder(OrderInfo order)
{
    if (!importManager)
        return;
    // Same order as the batch path: the run is opened before the task is queued.
    m_reporter->beginRun(order, searchPanel->listedContext());
    importManager->addOrderTask(order);
    qCDebug(lcTransfer) << QStringLiteral("开始导入订单: %1").arg(order.orderpayforkey);
}

void tfhome::onStopAllImport()
{
    if (!importManager)
        return;
    // Stops the queued and running tasks; it does not set m_stopping, so later order ends are
    // still handled.
    importManager->stopAll();
    qCDebug(lcTransfer) << "停止所有导片任务";
}

void tfhome::onOrderProgressUpdated(OrderInfo order, int done, int total)
{
    // Integer percent, rounded down: 7 of 9 done gives 700 / 9 = 77; a total of 0 gives 0 instead
    // of dividing by zero. 100 is reached only when done equals total.
    const int percent = total >= 1 ? done * 100 / total : 0;
    searchPanel->updateProgress(order, percent);
    // The reload of the order's photos and the order report wait for the
    // reports of its last files (onOrderSettled): sent now, the service
    // could answer them before it has taken those files.
    if (percent == 100)
        m_completeRuns.insert(order.order_photo_id);
    qCDebug(lcTransfer) << QStringLiteral("订单 %1 导片进度: %2/%3 (%4%)")
                               .arg(order.orderpayforkey, QString::number(done), QString::number(total),
                                    QString::number(percent));
}

// Captures copies of every argument, since the lambda runs later on the window's thread.
void tfhome::onPhotoImported(OrderInfo order, QString photoName, int index, bool ok, QString error, qint64 size)
{
    // Posted, so the engine's signal returns at once; posted events keep
    // their order, so the end of the order is handled after its last file.
    QMetaObject::invokeMethod(
        this,
        [this, order, photoName, index, ok, error, size]() { handlePhotoImported(order, photoName, index, ok, error, size); },
        Qt::QueuedConnection);
}

void tfhome::handlePhotoImported(const OrderInfo &order, const QString &photoName, int index, bool ok,
                                 const QString &error, qint64 size)
{
    // After the window has begun closing, results are dropped without touching the panels.
    if (m_closing)
        return;
    // Status code passed to both panels: 0 for a copied file, 2 for a failed one.
    const int state = ok ? 0 : 2;
    // The photo panel is updated only when it shows this very order at this very row.
    if (photoList && photoList->shownOrder().order_photo_id == order.order_photo_id
        && photoList->shownOrder().row == order.row)
        photoList->updatePhotoStatus(index, photoName, state);

    // No copy of the row's order is held while it is updated in place: the
    // copy would share its files, and the update would then copy every
    // file of the order once a result (thousands in a large order).
    if (searchPanel->orderAt(order.row).order_photo_id != order.order_photo_id) {
        // The row now holds another order, or none: the result is logged and dropped, not written
        // into that row.
        qCWarning(lcTransfer) << "导片结果的订单已不在原行，已丢弃:" << order.orderpayforkey << order.row;
        return;
    }
    searchPanel->updatePhotoStatus(order, index, photoName, state);
    // Read back after the update, so the status of the result's own entry is already in updated.
    const OrderInfo updated = searchPanel->orderAt(order.row);

    // Results whose index lies outside the order's picks update the table but report nothing.
    if (index >= 0 && index < updated.selectedFiles.size()) {
        const PhotoInfo entry = updated.selectedFiles.at(index);
        if (entry.img_name != photoName) {
            qCWarning(lcTransfer) << "导片结果与已选条目不符，不上报:" << photoName << entry.img_name;
        } else {
            // A photo is reported by its "all" entry once all four of its
            // copies are done; one failed copy fails the photo.
            const UploadType type = uploadTypeOf(updated);
            // For photos, each photo's four copies are consecutive entries and the group starts at
            // a multiple of 4: index 10 gives 10 - 2 = 8. Other types report each entry by itself.
            const int first = type == UploadType::Photos ? index - index % 4 : index;
            // value() gives a default PhotoInfo when first is out of range, so no bounds check is
            // needed here.
            const PhotoInfo head = updated.selectedFiles.value(first);
            // The reported copy's size comes with its own result, whichever
            // of the photo's copies finishes last: nothing here looks at
            // the share, which may be slow or hang.
            if (ok && tfhomereports::isReported(entry, type))
                m_reporter->noteCopied(updated, entry.img_name, size);
            // Any failed copy reports the whole photo as failed through its head entry, carrying
            // the engine's error text.
            if (!ok)
                m_reporter->reportPhoto(updated, head, QString(), type, false, error);
            else if (head.img_name == photoName && head.statusOrigin == int(PhotoStatus::Uploaded))
                upImportPhotoInfo(updated.order_photo_id, updated.row, tfhomereports::entryPath(head), head);
            // The order's target folder is reported once, from its first entry's result.
            if (index == 0)
                upImportOrderPath(updated.row, updated.order_photo_id, entry.targetDir);
        }
    }

    // The size tag is read only for an index inside the picks; otherwise an empty string goes to
    // the log.
    if (ok) {
        qCDebug(lcTransfer) << QStringLiteral("照片导入完成：成功: %1 - %2-%3 第 %4")
                                   .arg(order.orderpayforkey, photoName,
                                        index >= 0 && index < updated.selectedFiles.size()
                                            ? updated.selectedFiles.at(index).sizeTag
                                            : QString(),
                                        QString::number(index));
    } else {
        qCDebug(lcTransfer) << QStringLiteral("照片导入完成：失败: %1 - %2 第 %3, 错误: %4")
                                   .arg(order.orderpayforkey, photoName, QString::number(index), error);
    }
}

// Copies the arguments into a queued call, like onPhotoImported.
void tfhome::onOrderImportCompleted(OrderInfo order, bool ok, QString error)
{
    // Posted behind the order's last file result (posted by onPhotoImported),
    // so the table has every file's state before the sequencer counts them.
    QMetaObject::invokeMethod(
        this, [this, order, ok, error]() { handleOrderImportCompleted(order, ok, error); }, Qt::QueuedConnection);
}

void tfhome::handleOrderImportCompleted(const OrderInfo &order, bool ok, const QString &error)
{
    // An order end that arrives after a stop is not taken, so the order is not marked done nor
    // reported.
    if (m_closing || m_stopping)
        return;
    // While confirmStop's dialog is open, defer stores this call to run again when the hold is
    // released and returns true; the handler then does nothing now.
    if (m_hold.defer([this, order, ok, error]() { handleOrderImportCompleted(order, ok, error); }))
        return;
    // The summary box may come next: the note of a short run's start does
    // not lie over it (the box says it too).
    if (m_resumeToast)
        m_resumeToast->close();
    // The row shows done or failed; failure includes onOrderNotStarted's orders.
    searchPanel->setOrderStatus(order, ok ? OrderRunState::Done : OrderRunState::Failed);
    // remove() says whether the order reached 100 % and clears the mark in the same step, so a
    // later run of the order starts unmarked.
    m_reporter->finishOrder(order, m_completeRuns.remove(order.order_photo_id));
    // The refresh at the end of the batch waits for the last reports.
    searchPanel->holdImportCountRefresh(m_reporter->isBusy());
    // The panel moves on to the next order after this row.
    searchPanel->startNext(order.row);
    if (ok)
        qCDebug(lcTransfer) << QStringLiteral("订单 %1 导片完成").arg(order.orderpayforkey);
    else
        qCDebug(lcTransfer) << QStringLiteral("订单 %1 导片失败: %2").arg(order.orderpayforkey, error);
}

// Called for an order the engine did not run, with the reason in fault.
void tfhome::onOrderNotStarted(const OrderInfo &order, const TfOrderFault &fault)
{
    // Posted as the end of an order that ran is: the sequencer goes on
    // once the engine's call has returned.
    QMetaObject::invokeMethod(
        this,
        [this, order, fault]() {
            // Same checks as a finished order: dropped after a stop or close, or when the row
            // holds another order now.
            if (m_closing || m_stopping || searchPanel->orderAt(order.row).order_photo_id != order.order_photo_id)
                return;
            // The order's line in the box at the end of the batch, and the
            // tip of its picks, say why.
            searchPanel->orderListWidget()->setResumeNote(order, fault.text(), true);
            // Handled as a failed order with the fault text, so the row shows failed and the
            // sequencer moves on.
            handleOrderImportCompleted(order, false, fault.text());
        },
        Qt::QueuedConnection);
}

void tfhome::onAllTasksCompleted()
{
    qCDebug(lcTransfer) << "所有导片任务完成";
}

void tfhome::onPathErrorOccurred(QString message, QString path)
{
    // Deferred like an order end while the confirmation dialog is open, and dropped after a stop.
    if (m_stopping || m_hold.defer([this, message, path]() { onPathErrorOccurred(message, path); }))
        return;
    ModalBox::showMessage(this, QMessageBox::Warning, QStringLiteral("导片路径错误"), message + QStringLiteral("  ") + PathUtil::toDisplay(path));
    // The panel leaves its importing state once the message box is dismissed.
    searchPanel->setImporting(false);
}

// Tells the user how much of an unfinished earlier run is being redone, as a toast and as the
// row's resume note.
void tfhome::onOrderResumed(const OrderInfo &order, const TfUnfinished::Resume &resume)
{
    if (m_closing || m_stopping || searchPanel->orderAt(order.row).order_photo_id != order.order_photo_id)
        return;
    // Photo orders count in 张 and say 照片; any other type counts in 个 and says 视频.
    const bool photos = uploadTypeOf(order) == UploadType::Photos;
    const QString unit = photos ? QStringLiteral("张") : QStringLiteral("个");
    const QString what = photos ? QStringLiteral("照片") : QStringLiteral("视频");
    const QString label = order.orderpayforkey + QLatin1Char('-') + order.servicetimes;
    QString redone;
    QString text;
    // With redo 3 and whole 20, the text names 3 items to redo and 20 kept; with redo 0 it says
    // all of the whole items were already imported and nothing is copied again.
    if (resume.redo > 0) {
        redone = QStringLiteral("重新导入 %1 %2未完成的%3").arg(resume.redo).arg(unit, what);
        text = QStringLiteral("订单 %1 上次导片没有完成，%2").arg(label, redone);
        if (resume.whole > 0)
            text += QStringLiteral("（已导入的 %1 %2保留）").arg(resume.whole).arg(unit);
    } else {
        redone = QStringLiteral("上次未完成的%1都已导入").arg(what);
        text = QStringLiteral("订单 %1 上次导片没有完成，%2 %3%4都已导入，不再重新拷贝").arg(label).arg(resume.whole).arg(unit, what);
    }
    qCDebug(lcTransfer).noquote() << text;
    searchPanel->orderListWidget()->setResumeNote(order, redone);
    ToastWidget::showToast(this, text, 4000);
    // The toast just shown is taken as the last direct ToastWidget child and kept, so
    // handleOrderImportCompleted can close it before the summary box.
    const QList<ToastWidget *> toasts = findChildren<ToastWidget *>(QString(), Qt::FindDirectChildrenOnly);
    m_resumeToast = toasts.isEmpty() ? nullptr : toasts.last();
}

// ------------------------------------------------------------ reports

void tfhome::syncReportContext()
{
    // Orders reported outside a run speak for the branch they were listed
    // under; a run keeps the branch it started with.
    m_reporter->setContext(searchPanel->listedContext());
}

// Returns the row's stored order only while the row still holds orderPhotoId; otherwise it logs
// and returns a default OrderInfo, which callers detect by row < 0.
OrderInfo tfhome::storedOrder(int row, const QString &orderPhotoId) const
{
    const OrderInfo stored = searchPanel->orderAt(row);
    if (stored.row < 0 || stored.order_photo_id != orderPhotoId) {
        qCWarning(lcTransfer) << "订单已不在原行:" << orderPhotoId << row;
        return OrderInfo();
    }
    return stored;
}

// Reports one photo as saved for the row's current order, under the listed branch; does nothing
// when the row has changed.
void tfhome::upImportPhotoInfo(const QString &orderPhotoId, int row, const QString &path, const PhotoInfo &entry)
{
    const OrderInfo stored = storedOrder(row, orderPhotoId);
    if (stored.row < 0)
        return;
    syncReportContext();
    m_reporter->reportPhoto(stored, entry, path, uploadTypeOf(stored), true, QString());
}

// Reports the order's target folder, with the same row check and context as upImportPhotoInfo.
void tfhome::upImportOrderPath(int row, QString orderPhotoId, QString folder)
{
    const OrderInfo stored = storedOrder(row, orderPhotoId);
    if (stored.row < 0)
        return;
    syncReportContext();
    m_reporter->reportOrderPath(stored, folder);
}

// Reports the order's totals: of the uploaded names, only those the reporter recorded as saved.
// With uploaded a, b, c and only a and c saved, the count is 2 and the list "a|:|c".
void tfhome::upImportOrderData(OrderInfo order)
{
    syncReportContext();
    const UploadType type = uploadTypeOf(order);
    // The order's count holds the photos the service took, not every photo
    // that was copied: a photo whose report failed is not in its records.
    const OrderInfo stored = searchPanel->orderAt(order.row);
    QStringList names;
    for (const QString &name : OrderPicks::uploadedNames(stored, type)) {
        if (m_reporter->isSaved(order.order_photo_id, name))
            names << name;
    }
    m_reporter->reportOrderData(order, names.size(), names.join(QStringLiteral("|:|")), type);
}

// Runs once the order's last file reports are in: reloads the row's photos from the service, then
// sends the order report.
void tfhome::onOrderSettled(const QString &orderPhotoId, int row)
{
    if (m_closing)
        return;
    const OrderInfo stored = storedOrder(row, orderPhotoId);
    if (stored.row < 0)
        return;
    searchPanel->getOrderImportPhotos(stored);
    upImportOrderData(stored);
}

// Shows the problems left after the order's reports on its table row, if the row still holds the
// order.
void tfhome::onOrderReportsDone(const QString &orderPhotoId, int row, const QStringList &problems)
{
    if (m_closing)
        return;
    const OrderInfo stored = storedOrder(row, orderPhotoId);
    if (stored.row < 0)
        return;
    searchPanel->orderListWidget()->setReportProblems(stored, problems);
}

// Gathers every entry of the row that is reported for its type and has Uploaded status, marks the
// row as resubmitting, and hands the list to the reporter.
void tfhome::resubmitOrderReports(int row)
{
    const OrderInfo stored = searchPanel->orderAt(row);
    if (stored.row < 0)
        return;
    const UploadType type = uploadTypeOf(stored);
    // Every photo whose copies are all done: the reporter skips those the
    // service already took.
    QList<PhotoInfo> done;
    for (const PhotoInfo &entry : stored.selectedFiles) {
        if (tfhomereports::isReported(entry, type) && entry.statusOrigin == int(PhotoStatus::Uploaded))
            done << entry;
    }
    qCDebug(lcTransfer) << "重新上报订单:" << stored.orderpayforkey;
    searchPanel->orderListWidget()->setReportsResubmitting(stored);
    syncReportContext();
    m_reporter->resubmit(stored, done, type);
}

// Sends the order report for the order now in row; an empty row (row < 0) does nothing.
void tfhome::uploadOrderByRow(int row)
{
    const OrderInfo order = searchPanel->orderAt(row);
    if (order.row < 0)
        return;
    upImportOrderData(order);
}

// Only the first reply of a batch schedules addSavedPhotos; the 0 ms timer runs after the events
// already queued, so replies arriving together join the same batch.
void tfhome::onPhotoSaved(const QString &orderPhotoId, int row, const PhotoInfo &saved, int uploadType)
{
    // Replies that arrive together are taken in one turn; the order's list
    // of thousands of photos is then copied once for all of them.
    if (m_savedPhotos.isEmpty())
        QTimer::singleShot(0, this, &tfhome::addSavedPhotos);
    m_savedPhotos.append({orderPhotoId, row, saved, uploadType});
}

// Adds each saved photo to its row's stored order and pushes each changed order to the panel once.
void tfhome::addSavedPhotos()
{
    // The pending list is emptied before processing, so a reply arriving during it schedules a new
    // batch.
    const QList<SavedPhoto> saved = std::exchange(m_savedPhotos, {});
    // Each row's stored order, and whether a photo was added to it.
    QMap<int, QPair<OrderInfo, bool>> changed;
    for (const SavedPhoto &entry : saved) {
        auto found = changed.find(entry.row);
        if (found == changed.end())
            found = changed.insert(entry.row, qMakePair(searchPanel->orderAt(entry.row), false));
        OrderInfo *stored = &found->first;
        // A reply for an order no longer in its row is logged and skipped; the rest of the batch
        // still runs.
        if (stored->order_photo_id != entry.orderPhotoId) {
            qCWarning(lcTransfer) << "上报回复的订单已不在原行，已丢弃:" << entry.orderPhotoId << entry.row;
            continue;
        }
        // Counted as the service takes each photo, also while the order
        // still imports: its row's 已导 column and the grid follow the run
        // (the reload at the end of the run then brings the service's lists).
        const auto type = static_cast<UploadType>(entry.uploadType);
        // Trial and retouched videos go to their own lists; every other type goes to photos.
        QList<PhotoInfo> &list = type == UploadType::TrialVideo       ? stored->trialVideos
                                 : type == UploadType::RetouchedVideo ? stored->retouchedVideos
                                                                      : stored->photos;
        // A name already in the list is not added twice, so a repeated reply changes nothing.
        const bool known = std::any_of(list.cbegin(), list.cend(), [&entry](const PhotoInfo &photo) {
            return photo.img_name == entry.photo.img_name;
        });
        if (!known) {
            list.append(entry.photo);
            found->second = true;
        }
    }
    // The grid follows the stored order when it shows that order's list.
    for (const QPair<OrderInfo, bool> &stored : qAsConst(changed)) {
        if (stored.second)
            searchPanel->updateOrder(stored.first);
    }
}

// Adds the order's failed reports to the table; deferred while the dialog is open, dropped after a
// stop or close.
void tfhome::onOrderReportsFailed(const QString &orderPhotoId, const QString &label, const QStringList &failures)
{
    if (m_closing || m_stopping)
        return;
    if (m_hold.defer([this, orderPhotoId, label, failures]() { onOrderReportsFailed(orderPhotoId, label, failures); }))
        return;
    searchPanel->orderListWidget()->addReportFailures(orderPhotoId, label, failures);
}

// ------------------------------------------------------------ window

void tfhome::onMinimizeButtonClicked()
{
    // Minimizes through MacWindowManager first and falls back to Qt's window state when that
    // returns false.
    if (!MacWindowManager::minimizeWindow(this)) {
        qCDebug(lcTransfer) << "最小化失败，尝试Qt默认方法";
        setWindowState(Qt::WindowMinimized);
    }
}

// maximized is the window's own flag, read by hitTest, edgeAt, the drag check and the mouse
// handlers; the button's glyph swaps with it.
void tfhome::toggleMaximized()
{
    if (maximized) {
        showNormal();
        maximized = false;
        maximizeButton->setText(QStringLiteral("□"));
    } else {
        showMaximized();
        maximized = true;
        maximizeButton->setText(QStringLiteral("◱"));
    }
}

void tfhome::onMaximizeButtonClicked()
{
    toggleMaximized();
}

void tfhome::onCloseButtonClicked()
{
    close();
}

// Running means the table still shows an import or the engine has tasks pending.
bool tfhome::isRunning()
{
    return searchPanel->orderListWidget()->isImporting() || (importManager && importManager->pendingCount() > 0);
}

// Asks whether to stop a running import, naming each order whose row is importing; returns true
// when the user agrees.
bool tfhome::confirmStop()
{
    QStringList running;
    tfhomeorders_OrderListWidget *table = searchPanel->orderListWidget();
    for (int row = 0; row < table->orderCount(); ++row) {
        const OrderInfo order = table->orderAt(row);
        if (order.runState == OrderRunState::Importing)
            running << order.orderpayforkey + QLatin1Char('-') + order.servicetimes;
    }
    // With no row importing, the question is asked without naming any order.
    const QString which = running.isEmpty() ? QString() : QStringLiteral("订单%1的").arg(running.join(QStringLiteral("、")));
    // Nothing new starts while the user reads: the copies in hand end, the
    // next photo waits for the answer.
    importManager->pauseAll();
    m_hold.hold();
    const bool yes = ModalBox::askYesNo(this, QStringLiteral("温馨提示"),
                                        QStringLiteral("%1导片还在进行。现在关闭，这个订单不会完成：已导入的照片保留，"
                                                       "再次导片时只补齐未完成的照片。\n确定要关闭吗？")
                                            .arg(which));
    if (yes) {
        // On yes the hold is stopped instead of released, and the engine stays paused until
        // stopRun stops it.
        m_hold.stop();
        return true;
    }
    // On no the engine resumes and every call deferred during the dialog runs now.
    importManager->resumeAll();
    m_hold.release(this);
    return false;
}

// m_stopping is set before the engine stops, so order ends, path errors and report failures posted
// from now on are dropped.
void tfhome::stopRun()
{
    m_stopping = true;
    qCWarning(lcTransfer) << "导片被中断，订单未完成";
    // The order in the engine turns back to waiting; its end, if it comes,
    // is not taken, so the service is not told it is done.
    searchPanel->orderListWidget()->setImporting(false);
    importManager->stopAll();
}

// Shows the stopping overlay and starts the timer only once; later calls while it runs do nothing.
void tfhome::closeWhenCopiesWritten()
{
    if (m_stopTimer->isActive())
        return;
    FullScreenLoading::showLoading(this, QStringLiteral("正在停止…"), true);
    m_stopTimer->start();
}

// Order of checks: confirm and stop a running import, then wait for copies in hand, then really
// close.
void tfhome::closeEvent(QCloseEvent *event)
{
    // m_stopping skips the question when the timer calls close() again after the user already
    // agreed.
    if (!m_stopping && isRunning()) {
        if (!confirmStop()) {
            event->ignore();
            return;
        }
        stopRun();
    }
    // A copy being written ends by itself, in its own time: the window
    // waits for it without holding its thread, then goes.
    if (importManager && importManager->hasCopiesInHand()) {
        event->ignore();
        closeWhenCopiesWritten();
        return;
    }
    // Reached only when nothing is copying: the timer and the overlay are no longer needed.
    m_stopTimer->stop();
    if (FullScreenLoading *overlay = FullScreenLoading::instance(this))
        overlay->closeOverlay();
    // A window that is only hidden can run again.
    m_stopping = false;
    m_hold.reset();
    // m_closing is true only when closing deletes the window; a window that is only hidden keeps
    // handling results.
    m_closing = testAttribute(Qt::WA_DeleteOnClose);
    QMainWindow::closeEvent(event);
}

// Resize zone under pos, in window coordinates: 8 bottom-right corner, 7 top-right corner, 6 right
// edge, 5 bottom edge, 0 none. For 1200x800, x 1188–1195 with y 788–795 gives 8. Zones span the 4
// px shadow band and reach up to 8 px into the face; the left and top sides have none.
int tfhome::hitTest(const QPoint &pos) const
{
    const int w = width();
    const int h = height();
    const int x = pos.x();
    const int y = pos.y();
    if (x >= w - 12 && x <= w - 5 && y >= h - 12 && y <= h - 5)
        return 8;
    if (x >= w - 13 && x <= w - 5 && y >= 4 && y <= 11)
        return 7;
    if (x >= w - 13 && x <= w - 5 && y >= 12 && y <= h - 13)
        return 6;
    if ((y >= h - 12 && y <= h - 5 && x >= 12 && x <= w - 13) || (y == h - 13 && x >= 12 && x <= w - 14))
        return 5;
    return 0;
}

// No edge is offered while maximized.
int tfhome::edgeAt(const QPoint &pos) const
{
    return maximized ? 0 : hitTest(pos);
}

// The face inside the 4 px shadow band; QRect corners are inclusive, so the right edge is width()
// - 5, matching paintEvent's face.
QRect tfhome::innerRect() const
{
    return QRect(QPoint(4, 4), QPoint(width() - 5, height() - 5));
}

namespace {

Qt::CursorShape cursorFor(int code)
{
    switch (code) {
    case 5:
        return Qt::SizeVerCursor;
    case 6:
        return Qt::SizeHorCursor;
    case 7:
        return Qt::SizeBDiagCursor;
    case 8:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// A left press in a resize zone starts a resize: the global start point, the start geometry and
// the zone are kept for mouseMoveEvent.
void tfhome::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !maximized) {
        const int code = hitTest(event->pos());
        if (code != 0) {
            resizing = true;
            resizeStartPos = event->globalPos();
            startGeometry = geometry();
            resizeEdge = code;
            event->accept();
            return;
        }
    }
    QMainWindow::mousePressEvent(event);
}

// With no button down, the cursor follows the zone under the pointer; during a resize the new
// geometry is the start geometry moved by the pointer's travel.
void tfhome::mouseMoveEvent(QMouseEvent *event)
{
    if (!maximized) {
        if (!(event->buttons() & Qt::LeftButton)) {
            const Qt::CursorShape shape = cursorFor(hitTest(event->pos()));
            if (cursor().shape() != shape)
                setCursor(shape);
        } else if (resizing) {
            // Example: a right-edge resize of 1200x800 dragged 50 px to the right gives a width of
            // 1250.
            const QPoint d = event->globalPos() - resizeStartPos;
            QRect r = startGeometry;
            switch (resizeEdge) {
            case 5:
                r.setBottom(r.bottom() + d.y());
                break;
            case 6:
                r.setRight(r.right() + d.x());
                break;
            case 7:
                // The top-right corner moves the top edge, so dragging it up grows the window
                // upward.
                r.setTop(r.top() + d.y());
                r.setRight(r.right() + d.x());
                break;
            case 8:
                r.setRight(r.right() + d.x());
                r.setBottom(r.bottom() + d.y());
                break;
            default:
                break;
            }
            // A size below the minimum (800x600) is not applied at all, so the window stays at the
            // last allowed size.
            if (r.width() >= minimumWidth() && r.height() >= minimumHeight())
                setGeometry(r);
            event->accept();
        }
    }
    // The base handler still runs after a resize step.
    QMainWindow::mouseMoveEvent(event);
}

void tfhome::mouseReleaseEvent(QMouseEvent *event)
{
    // Any left release ends a resize and restores the arrow cursor.
    if (event->button() == Qt::LeftButton) {
        resizing = false;
        setCursor(Qt::ArrowCursor);
    }
    QMainWindow::mouseReleaseEvent(event);
}

void tfhome::mouseDoubleClickEvent(QMouseEvent *event)
{
    // titleBar's geometry is relative to centralArea, so it is shifted by centralArea's position
    // into window coordinates before the test.
    if (event->button() == Qt::LeftButton && titleBar
        && titleBar->geometry().translated(centralArea->pos()).contains(event->pos())) {
        toggleMaximized();
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

bool tfhome::eventFilter(QObject *watched, QEvent *event)
{
    // The resize cursor follows hover only when neither a drag nor a resize is under way and the
    // window is not maximized.
    if (watched == this && event->type() == QEvent::HoverMove && !maximized && !m_titleDrag->isDragging() && !resizing) {
        const auto *hover = static_cast<QHoverEvent *>(event);
        const Qt::CursorShape shape = cursorFor(hitTest(hover->pos()));
        if (cursor().shape() != shape)
            setCursor(shape);
    }
    return QMainWindow::eventFilter(watched, event);
}

// Paints the shadow as two faint rounded rectangles (alpha 4 and 8) set slightly low, then the
// face with its outline inset by 4 px, the band that buildBody leaves as margin.
void tfhome::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int w = width();
    const int h = height();
    painter.setBrush(QColor(0, 0, 0, 4));
    painter.drawRoundedRect(QRect(0, 3, w, h), 14, 14);
    painter.setBrush(QColor(0, 0, 0, 8));
    painter.drawRoundedRect(QRect(2, 2, w - 4, h), 12, 12);
    painter.setPen(QPen(Theme::windowOutline.color(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Theme::windowFace.color());
    painter.drawRoundedRect(QRect(4, 4, w - 8, h - 8), 12, 12);
    painter.end();
    QMainWindow::paintEvent(event);
}
