#include "importfiles/importfiles.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "base/boxtext.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "base/pathutil.h"
#include "base/rowfeeder.h"
#include "base/servicetext.h"
#include "base/shareroot.h"
#include "base/sharedfolderopener.h"
#include "base/unfinishedscan.h"
#include "importfiles/importfilepane.h"
#include "importfiles/importfiletablemodel.h"
#include "importfiles/importordertable.h"
#include "importfiles/importsearchbar.h"
#include "importfiles/jobs/importlog.h"
#include "importfiles/jobs/importunfinished.h"
#include "importfiles/originalview.h"
#include "public/simpledialog.h"
#include "public/theme.h"
#include "public/toastwidget.h"

namespace {

const QString kNotice = QStringLiteral("温馨提示");

// How long a pick may wait for its folders before the window says so.
constexpr int kPickNoteMs = 500;

void warn(QWidget *window, const QString &title, const BoxText &text)
{
    ModalBox::showMessage(window, QMessageBox::Warning, title, text);
}

void warnBusy(QWidget *window)
{
    warn(window, kNotice, QStringLiteral("导片中..."));
}

QString startButtonStyle(bool running)
{
    const QString px = QString::number(K::instance()->scale(12));
    if (running) {
        return Theme::sheet(QStringLiteral("QPushButton {    background: @importRed;    color: white;    border: 1px solid @importRedDeep;"
                                           "    border-radius: 6px;    font-size: ")
            + px
            + QStringLiteral("px;    font-weight: 600;    padding: 0 20px;}QPushButton:hover {    background: @importRedHover;}"
                             "QPushButton:pressed {    background: @importRedDeep;}"));
    }
    return Theme::sheet(QStringLiteral("QPushButton {    background: @importGreen;    color: white;    border: 1px solid @importGreenDeep;"
                                       "    border-radius: 6px;    font-size: ")
        + px
        + QStringLiteral("px;    font-weight: 600;    padding: 0 20px;}QPushButton:hover {    background: @importGreenHover;}"
                         "QPushButton:pressed {    background: @importGreenDeep;}"));
}

void showRunning(QPushButton *button, bool running)
{
    button->setText(running ? QStringLiteral("停止导入") : QStringLiteral("开始全部导入"));
    button->setStyleSheet(startButtonStyle(running));
}

BoxText resubmitText(const ImportRun::Refusal &refusal)
{
    if (refusal.unreachable)
        return QStringLiteral("网络不好，是否重新提交？如果取消，会停止导入。");
    const QString question = QStringLiteral("是否重新提交?");
    if (refusal.message.trimmed().isEmpty())
        return question;
    // The question is a line of the box's own: after a long refusal (an
    // error page, a stack trace) on the same line, it was cut away with the
    // end of the service's words, and 确定 sent the order again unasked.
    return BoxText(refusal.message).line(question);
}

// Whether the report is sent again.
bool askResubmit(QWidget *window, const ImportRun::Refusal &refusal)
{
    return ModalBox::ask(window, QMessageBox::Warning, kNotice, resubmitText(refusal),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok;
}

// The run's question whether a report is sent again, asked over window.
// An answer given after the window (and its run) went is dropped by the
// run.
ImportRun::Question resubmitQuestion(QWidget *window)
{
    return [window](const ImportRun::Refusal &refusal, std::function<void(bool)> answer) {
        answer(askResubmit(window, refusal));
    };
}

// Whether the window closes although the run (or a retry) is not done.
bool askStopRun(QWidget *window, const ImportRun &run)
{
    QString text;
    if (const ImportOrder *order = run.currentOrder()) {
        text = QStringLiteral("订单%1的导入还在进行（已完成 %2/%3 个文件）。现在关闭，这个订单不会完成：已导入的文件保留，"
                              "再次为这个订单导入时只补齐其余的文件。\n确定要关闭吗？")
                   .arg(ImportRecords::orderLabel(*order))
                   .arg(ImportRecords::finishedCount(*order))
                   .arg(order->files.size());
    } else {
        text = QStringLiteral("还有文件正在重新导入。现在关闭，这些文件不会导入。\n确定要关闭吗？");
    }
    return ModalBox::askYesNo(window, kNotice, text);
}

} // namespace

ImportFiles::ImportFiles(QWidget *parent)
    : QMainWindow(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ImportFiles"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    qRegisterMetaType<ImportFile>("ImportFile");
    qRegisterMetaType<ImportOrder>("ImportOrder");
    folderOpener = new SharedFolderOpener(this);
    m_rowFeeder = new RowFeeder(this);
    m_run = new ImportRun(importType, resubmitQuestion(this), this);
    m_interruptedScan = new UnfinishedScan(ImportUnfinished::fileName(), this);
    connect(m_interruptedScan, &UnfinishedScan::found, this, &ImportFiles::onInterruptedFound);
    // The usual order list, refusals in "msg" and "message".
    m_search = new OrderSearch(OrderSearch::Setup{}, this);
    connect(m_search, &OrderSearch::found, this,
            [this](OrderSearch::Line, const QJsonArray &data, const QJsonObject &reply, const ImportRun::Branch &branch) {
                onOrdersFound(data, reply, branch);
            });
    connect(m_search, &OrderSearch::failed, this, [this](OrderSearch::Line, const OrderSearch::Failure &failure) {
        if (!m_closing)
            warn(this, kNotice, OrderSearch::failureText(failure));
    });
}

ImportFiles::~ImportFiles()
{
    m_closing = true;
    m_rowFeeder->cancel();
    m_interruptedScan->cancel();
    // The run says nothing more to this window; what its copies still
    // ending send back goes with it.
    m_run->disconnect(this);
    m_run->shutDown();
}

void ImportFiles::setImportType(int type)
{
    importType = type == Retouched ? Retouched : Originals;
    if (m_run->importType() != importType) {
        // Nothing is listed yet: the run of the other type takes its place.
        delete m_run;
        m_run = new ImportRun(importType, resubmitQuestion(this), this);
    }
    buildUi();
    connectRun();
    if (importType == Originals) {
        originalView = new OriginalView(this);
        originalView->setObjectName(QStringLiteral("originalView"));
        originalView->initUi();
        m_filePane->addBelow(originalView, 1);
    }
}

void ImportFiles::buildUi()
{
    K *k = K::instance();
    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setStyleSheet(Theme::sheet(QStringLiteral("QSplitter::handle {    background-color: @border;    width: 1px;}")));

    auto *left = new QWidget(this);
    left->setStyleSheet(Theme::sheet(QStringLiteral("background-color: @panel;")));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(10, 10, 10, 10);
    leftLayout->setSpacing(10);
    m_searchBar = new ImportSearchBar(left);
    connect(m_searchBar, &ImportSearchBar::searchRequested, this, &ImportFiles::onSearchClick);
    m_orderTable = new ImportOrderTable(importType, this);
    connect(m_orderTable, &ImportOrderTable::orderNumberClicked, this, &ImportFiles::onOrderNumberClicked);
    connect(m_orderTable, &QTableWidget::itemSelectionChanged, this, &ImportFiles::onOrderTableSelectionChanged);
    connect(m_orderTable, &ImportOrderTable::selectFilesClicked, this, &ImportFiles::selectFilesButtonClicked);
    connect(m_orderTable, &ImportOrderTable::clearFilesClicked, this, [this](int row) {
        if (m_run->isRunning()) {
            warnBusy(this);
            return;
        }
        onClearFilesClicked(row);
    });
    connect(m_orderTable, &ImportOrderTable::openDirClicked, this, &ImportFiles::onOpenDirClicked);
    startAllButton = new QPushButton(QStringLiteral("开始全部导入"), left);
    startAllButton->setObjectName(QStringLiteral("startAllButton"));
    startAllButton->setFixedHeight(k->scale(36));
    startAllButton->setCursor(Qt::PointingHandCursor);
    showRunning(startAllButton, false);
    connect(startAllButton, &QPushButton::clicked, this, &ImportFiles::onStartAllClicked);
    auto *bottom = new QHBoxLayout();
    bottom->addStretch(1);
    bottom->addWidget(startAllButton);
    leftLayout->addWidget(m_searchBar);
    leftLayout->addWidget(m_orderTable, 1);
    leftLayout->addLayout(bottom);

    m_filePane = new ImportFilePane(this);
    connect(m_filePane, &ImportFilePane::retryClicked, this, &ImportFiles::onRetryImportClicked);
    splitter->addWidget(left);
    splitter->addWidget(m_filePane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // Sizes the user gives the panes stay theirs.
    connect(splitter, &QSplitter::splitterMoved, this, [this]() { splitterSized = true; });
    layout->addWidget(splitter);
    setCentralWidget(central);
}

void ImportFiles::connectRun()
{
    connect(m_run, &ImportRun::pickPrepared, this, &ImportFiles::onPickPrepared);
    connect(m_run, &ImportRun::runningChanged, this, [this](bool running) { showRunning(startAllButton, running); });
    connect(m_run, &ImportRun::fileChanged, this, [this](int row, const ImportFile &file) {
        if (row == currentRow)
            m_filePane->model()->updateFileStatus(file.fileIndex, file.status, file.message);
    });
    connect(m_run, &ImportRun::orderStateChanged, m_orderTable, &ImportOrderTable::setOrderState);
    connect(m_run, &ImportRun::orderFolderChanged, m_orderTable, &ImportOrderTable::setImportPath);
    connect(m_run, &ImportRun::orderReported, this, [this](int row, const ImportOrder &order) {
        m_orderTable->setCounts(row, order);
        // Reported: its folder holds no note of a cut run any more.
        m_interrupted.remove(order.order_photo_id);
        // The service now holds the order's new lists: the originals shown
        // for it follow without a press of 刷新.
        if (originalView && row == currentRow && originalView->isIdle())
            originalView->reqPhotoData();
    });
    connect(m_run, &ImportRun::reimportWanted, this, &ImportFiles::showReimport);
    connect(m_run, &ImportRun::shareLost, this, [this](const QString &root) {
        const QString text = QStringLiteral("导入已停止：") + ShareRoot::goneText(root)
            + QStringLiteral("\n共享恢复后点击“开始全部导入”继续。");
        // Once the result in hand is recorded.
        QTimer::singleShot(0, this, [this, text]() {
            if (!m_closing)
                ModalBox::showMessage(this, QMessageBox::Warning, kNotice, text);
        });
    });
    connect(m_run, &ImportRun::folderUnread, this, [this](int row, const FileError &failure, bool endsRun) {
        QString text = QStringLiteral("订单 %1 的导片目录读取失败（%2: %3），没有提交给服务器。")
                           .arg(ImportRecords::orderLabel(m_run->orders().at(row)), failure.text(),
                                PathUtil::toDisplay(failure.path));
        if (endsRun)
            text = QStringLiteral("导入已停止：") + text + QStringLiteral("\n目录恢复后点击“开始全部导入”继续。");
        else
            text += QStringLiteral("\n目录恢复后点击“开始全部导入”重新提交。");
        ModalBox::showMessage(this, QMessageBox::Warning, kNotice, text);
    });
    connect(m_run, &ImportRun::finished, this, [this]() {
        ModalBox::showMessage(this, QMessageBox::Information, kNotice, m_run->endText());
    });
}

QTableWidget *ImportFiles::orderTable() const
{
    return m_orderTable;
}

QTableView *ImportFiles::fileTable() const
{
    return m_filePane ? m_filePane->view() : nullptr;
}

ImportFileTableModel *ImportFiles::fileTableModel() const
{
    return m_filePane ? m_filePane->model() : nullptr;
}

QStringList ImportFiles::headers() const
{
    return m_orderTable ? m_orderTable->headers() : QStringList();
}

QString ImportFiles::cellText(int row, const QString &header) const
{
    return m_orderTable ? m_orderTable->cellText(row, header) : QString();
}

void ImportFiles::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    halveSplitter();
    if (!m_noShopSaid && m_searchBar && m_searchBar->shopId().isEmpty()) {
        m_noShopSaid = true;
        // Once the window stands: the box is shown over it, not before it.
        QTimer::singleShot(0, this, [this]() {
            if (!m_closing)
                warn(this, kNotice, OrderService::noShopText());
        });
    }
}

void ImportFiles::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The chooser shows the window at its small built size and maximises it
    // after: at the built size the left pane's minimum width leaves no room
    // for halves, so the first sizes are set once the window is shown at a
    // size that holds them.
    if (isVisible())
        halveSplitter();
}

void ImportFiles::halveSplitter()
{
    if (splitterSized || !splitter || splitter->width() <= 0)
        return;
    // Halves, unless the order table cannot hold its columns in half the
    // window (a laptop screen): its pane then takes what it needs, the
    // table and the pane's margins around it.
    const int needs = m_orderTable->leastWidth() > 0
        ? m_orderTable->leastWidth() + splitter->widget(0)->width() - m_orderTable->width()
        : 0;
    const int left = qMax(splitter->width() / 2, needs);
    splitter->setSizes({left, splitter->width() - splitter->handleWidth() - left});
    const QList<int> sizes = splitter->sizes();
    splitterSized = sizes.size() == 2 && qAbs(sizes.at(0) - left) <= 1;
}

void ImportFiles::showOrderFiles(int row)
{
    if (row < 0 || row >= m_run->orders().size()) {
        m_filePane->model()->clear();
        return;
    }
    m_filePane->model()->setFiles(m_run->orders().at(row).files);
}

void ImportFiles::clearOrders()
{
    m_rowFeeder->cancel();
    m_interruptedScan->cancel();
    m_interrupted.clear();
    m_run->clearOrders();
    m_orderTable->clearRows();
    currentRow = -1;
    m_filePane->model()->clear();
}

// ------------------------------------------------------------ search

void ImportFiles::onSearchClick()
{
    if (m_run->isRunning()) {
        warnBusy(this);
        return;
    }
    m_search->search(m_searchBar->shopId(), m_searchBar->query());
}

void ImportFiles::onOrdersFound(const QJsonArray &data, const QJsonObject &reply, const ImportRun::Branch &branch)
{
    if (m_closing)
        return;
    clearOrders();
    const ImportRecords::ListOptions options = m_run->list(data, reply, branch);
    openypml = options.openypml;
    delyp = options.delyp;
    m_orderTable->setFolderButtons(openypml == 1);
    // Thousands of orders are read and added a slice at a time, so the
    // window answers while they arrive. Every row added is a whole order:
    // the table and the run's records have the same rows at every turn, and
    // selecting, picking and importing work on the rows already there.
    m_rowFeeder->start(
        m_run->listedCount(),
        [this](int i) {
            const ImportOrder &order = m_run->addListed(i);
            m_orderTable->setRowCount(i + 1);
            m_orderTable->addOrderRow(order, i);
        },
        [this]() {
            // Once every order is in, their folders are looked at for a cut
            // run's note, off this thread: they lie on a share.
            const QList<ImportOrder> orders = m_run->orders();
            m_interruptedScan->start(orders.size(), [orders](int i) {
                ImportOrder order = orders.at(i);
                const QString folder = ImportRecords::settleOrderFolder(&order);
                return UnfinishedScan::Probe{order.row, order.order_photo_id, folder};
            });
        });
}

void ImportFiles::onInterruptedFound(const QList<int> &rows, const QStringList &orderPhotoIds)
{
    for (int i = 0; i < rows.size() && i < orderPhotoIds.size(); ++i) {
        const int row = rows.at(i);
        if (!m_run->isOrderAt(row, orderPhotoIds.at(i)))
            continue;
        m_interrupted.insert(orderPhotoIds.at(i));
        // Picks made meanwhile say more: the run will complete the order.
        if (m_run->orders().at(row).files.isEmpty() && m_run->runRow() != row)
            m_orderTable->setOrderState(row, idleState(row));
    }
}

bool ImportFiles::isLookingForCutRuns() const
{
    return m_rowFeeder->isRunning() || m_interruptedScan->isRunning();
}

ImportOrderState ImportFiles::idleState(int row) const
{
    const bool interrupted = row >= 0 && row < m_run->orders().size()
        && m_interrupted.contains(m_run->orders().at(row).order_photo_id);
    return {interrupted ? ImportOrderState::Interrupted : ImportOrderState::Unpicked};
}

void ImportFiles::onOrderTableSelectionChanged()
{
    const QList<QTableWidgetItem *> selected = m_orderTable->selectedItems();
    int row = -1;
    if (!selected.isEmpty()) {
        row = selected.first()->row();
    } else {
        const QModelIndexList rows = m_orderTable->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            row = rows.first().row();
    }
    if (row < 0) {
        currentRow = -1;
        m_filePane->model()->clear();
        return;
    }
    const QList<ImportOrder> &orders = m_run->orders();
    if (row == currentRow || row >= orders.size())
        return;
    currentRow = row;
    showOrderFiles(row);
    const ImportOrder &order = orders.at(row);
    emit orderSelectionChanged(row, order);
    if (importType == Originals && originalView) {
        QMap<QString, QString> map;
        map.insert(QStringLiteral("id"), order.id);
        map.insert(QStringLiteral("orderid"), order.id);
        map.insert(QStringLiteral("order_photo_id"), order.order_photo_id);
        map.insert(QStringLiteral("orderpayforkey"), order.orderpayforkey);
        map.insert(QStringLiteral("servicetimes"), order.servicetimes);
        map.insert(QStringLiteral("wname"), order.wname);
        map.insert(QStringLiteral("mname"), order.mname);
        map.insert(QStringLiteral("comboname"), order.comboname);
        map.insert(QStringLiteral("shotdate"), order.shotdate);
        map.insert(QStringLiteral("role1name"), order.role1);
        map.insert(QStringLiteral("shopid"), m_run->branch().shopId);
        map.insert(QStringLiteral("delyp"), QString::number(delyp));
        // The folder a pick would settle: the view deletes nothing outside it.
        ImportOrder settled = order;
        map.insert(QStringLiteral("importPath"), ImportRecords::settleOrderFolder(&settled));
        // And it deletes nothing once the share that folder lies on is gone.
        map.insert(QStringLiteral("shareRoot"), settled.shareRoot);
        originalView->setOrder(map);
    }
}

void ImportFiles::onOrderNumberClicked(int row, QString)
{
    if (row < 0 || row >= m_run->orders().size())
        return;
    QApplication::clipboard()->setText(m_run->orders().at(row).orderpayforkey);
    ToastWidget::showToast(this, QStringLiteral("订单号已复制"), 2000);
}

// ------------------------------------------------------------ row actions

void ImportFiles::selectFilesButtonClicked(int row)
{
    if (m_run->isRunning()) {
        warnBusy(this);
        return;
    }
    if (row < 0 || row >= m_run->orders().size())
        return;
    const ImportOrder &order = m_run->orders().at(row);
    if (order.importPath.isEmpty() && order.publicNetpath.isEmpty()) {
        ModalBox::showMessage(this, QMessageBox::Information, kNotice,
                              ServiceText::inLine(order.storesname)
                                  + QStringLiteral(" 没有设置本地云导片路径, 请在后台设置本地云导片路径！"));
        return;
    }
    onSelectFilesClicked(row);
}

void ImportFiles::onSelectFilesClicked(int row)
{
    if (row < 0 || row >= m_run->orders().size())
        return;
    const QString orderPhotoId = m_run->orders().at(row).order_photo_id;
    const QString filter = importType == Retouched
        ? QStringLiteral("图片文件 (*.jpg *.jpeg);;所有文件 (*.*)")
        : QStringLiteral("图片文件 (*.jpg *.jpeg *raw *.cr2 *.cr3 *.nef *.arw *.raf);;所有文件 (*.*)");
    QPointer<ImportFiles> guard(this);
    const QStringList paths = ModalBox::getOpenFileNames(this, QStringLiteral("选择要导入的文件"), filter);
    if (!guard || m_closing || paths.isEmpty())
        return;
    // Replies kept arriving while the dialog was open.
    if (m_run->isRunning()) {
        warnBusy(this);
        return;
    }
    if (!m_run->isOrderAt(row, orderPhotoId))
        return;

    // Worked out on a copy: the order changes only when the pick is taken.
    ImportOrder order = m_run->orders().at(row);
    const QString folder = ImportRecords::settleOrderFolder(&order);
    if (folder.isEmpty()) {
        warn(this, kNotice,
             QStringLiteral("订单 ") + order.orderpayforkey + QStringLiteral(" 的导片路径无效，请在后台检查本地云导片路径！"));
        return;
    }
    // The order's folders are made and the picked files looked at off this
    // thread: both may lie on a share that answers slowly or not at all.
    // The latest pick of an order is the one taken.
    const int ticket = m_run->preparePick(row, order, paths);
    // Said only when the share keeps the pick waiting.
    QTimer::singleShot(kPickNoteMs, this, [this, orderPhotoId, ticket]() {
        if (!m_closing && m_run->isPreparing(orderPhotoId, ticket))
            ToastWidget::showToast(this, QStringLiteral("正在准备订单目录，请稍候..."), 2000);
    });
}

void ImportFiles::onPickPrepared(int row, const ImportOrder &order, const ImportPick::Prepared &prepared)
{
    if (m_closing)
        return;
    if (m_run->isRunning()) {
        warnBusy(this);
        return;
    }
    if (!prepared.folderError.isEmpty()) {
        warn(this, kNotice,
             QStringLiteral("订单 ") + order.orderpayforkey + QStringLiteral(" 的导片目录无法使用：") + prepared.folderError);
        return;
    }
    const QString orderPhotoId = order.order_photo_id;
    const QString folder = order.importPath;
    const QList<ImportFile> &files = prepared.files;

    const QStringList clashes = ImportRecords::sameTargetNames(files);
    if (!clashes.isEmpty()) {
        warn(this, kNotice,
             BoxText(QStringLiteral("以下文件与其他选中的文件同名，会导入到同一个位置，请只选择其中一个："))
                 .list(clashes, QStringLiteral("文件")));
        return;
    }

    if (importType == Retouched) {
        const QStringList strangers = ImportRecords::unselectedNames(files, order.selectedNames);
        if (!strangers.isEmpty()) {
            QString mismatch;
            for (const QString &name : strangers)
                mismatch += QLatin1Char('\n') + name;
            QPointer<ImportFiles> guard(this);
            SimpleDialog::showQuestion(
                this, kNotice,
                QStringLiteral("要上传的精修照片与客人选中的照片名不一致，确认要继续上传吗？\n下列是不一致的照片：") + mismatch,
                [guard, row, orderPhotoId, folder, files](bool accepted) {
                    if (accepted && guard && !guard->m_closing)
                        guard->applyPick(row, orderPhotoId, folder, files);
                },
                false);
            return;
        }
    }
    applyPick(row, orderPhotoId, folder, files);
}

void ImportFiles::applyPick(int row, const QString &orderPhotoId, const QString &folder, const QList<ImportFile> &files)
{
    if (!m_run->isOrderAt(row, orderPhotoId))
        return;
    if (m_run->isRunning()) {
        warnBusy(this);
        return;
    }
    m_run->takePick(row, orderPhotoId, folder, files);
    m_orderTable->setImportPath(row, folder);
    m_orderTable->setSelectedCount(row, files.size());
    if (currentRow == row)
        showOrderFiles(row);
}

void ImportFiles::onClearFilesClicked(int row)
{
    if (row < 0 || row >= m_run->orders().size())
        return;
    m_run->clearPick(row);
    m_orderTable->setSelectedCount(row, 0);
    m_orderTable->setOrderState(row, idleState(row));
    if (currentRow == row)
        m_filePane->model()->clear();
    qCDebug(lcImport) << QStringLiteral("订单") + m_run->orders().at(row).orderpayforkey + QStringLiteral("已清空文件");
}

void ImportFiles::onOpenDirClicked(int row)
{
    if (row < 0 || row >= m_run->orders().size() || m_run->orders().at(row).importPath.isEmpty())
        return;
    const QString error = folderOpener->openLocalFolder(m_run->orders().at(row).importPath);
    if (!error.isEmpty())
        ToastWidget::showToast(this, error, 2000);
}

// ------------------------------------------------------------ the run

void ImportFiles::onStartAllClicked()
{
    if (m_run->isRunning()) {
        m_run->stop();
        return;
    }
    switch (m_run->start()) {
    case ImportRun::Start::NoOrders:
        warn(this, QStringLiteral("提示"), QStringLiteral("没有订单可导入"));
        break;
    case ImportRun::Start::NothingToImport:
        warn(this, QStringLiteral("提示"), QStringLiteral("请先为订单选择要导入的文件"));
        break;
    case ImportRun::Start::Started:
    case ImportRun::Start::Running:
        break;
    }
}

void ImportFiles::onRetryImportClicked(int row)
{
    if (currentRow < 0 || currentRow >= m_run->orders().size())
        return;
    const ImportFile file = m_filePane->model()->fileAt(row);
    if (file.orderRow != currentRow)
        return;
    if (m_run->retry(file) == ImportRun::Retry::Busy)
        ToastWidget::showToast(this, QStringLiteral("该文件正在导入中，请稍候"), 2000);
}

void ImportFiles::showReimport(int row, const ImportReport::Reimport &names, bool endsRun)
{
    const ImportOrder &order = m_run->orders().at(row);
    auto *dialog = new SimpleDialog(this);
    dialog->setKind(2);
    dialog->setTitle(kNotice);
    dialog->setMessage(ImportReport::reimportMessage(order, names, importType), true);
    if (endsRun) {
        // The run stopped at this order: it is not the end of an import, so
        // no "导入完成！" follows the dialog. Once the dialog has gone, a box
        // says what the stop left undone (orders still waiting, orders whose
        // interrupted import this run completed); with nothing left, the
        // dialog has said it all.
        const QString label = ImportRecords::orderLabel(order);
        connect(dialog, &QDialog::finished, this, [this, label, row]() {
            QTimer::singleShot(0, this, [this, label, row]() {
                if (m_closing || m_run->isRunning())
                    return;
                const int waiting = m_run->waitingAfter(row);
                const QList<ImportRun::Redone> &redone = m_run->redone();
                if (waiting == 0 && redone.isEmpty())
                    return;
                BoxText text(QStringLiteral("导入已停止：订单 %1 有文件需要重新导入。").arg(label));
                if (waiting > 0)
                    text.line(QStringLiteral("还有 %1 个订单的文件没有导入，点击“开始全部导入”继续。").arg(waiting));
                if (!redone.isEmpty())
                    text.gap().list(ImportRun::redoneLines(redone), QStringLiteral("订单"));
                ModalBox::showMessage(this, QMessageBox::Information, kNotice, text);
            });
        });
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void ImportFiles::closeEvent(QCloseEvent *event)
{
    if (m_closing || !m_run->isBusy()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // A second close while the question is open waits for its answer.
    if (m_run->isHeld()) {
        event->ignore();
        return;
    }
    m_run->hold();
    QPointer<ImportFiles> guard(this);
    const bool stop = askStopRun(this, *m_run);
    if (!guard)
        return;
    if (!stop) {
        event->ignore();
        m_run->release();
        return;
    }
    m_run->stopForClose();
    QMainWindow::closeEvent(event);
}
