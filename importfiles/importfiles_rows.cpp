// The import window's row actions: picking files for an order (where its
// folder is settled and made), dropping them, and opening the folder.

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "base/handover.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/sharedfolderopener.h"
#include "importfiles/importfiles.h"
#include "importfiles/importfiletablemodel.h"
#include "importfiles/jobs/importlog.h"
#include "importfiles/jobs/importpick.h"
#include "public/simpledialog.h"
#include "public/theme.h"
#include "public/toastwidget.h"

namespace {

// How long a pick may wait for its folders before the window says so.
constexpr int kPickNoteMs = 500;

// Builds the style sheet shared by the row buttons: white, borderless, rounded text on the given
// colour, the hover colour under the pointer, and a font size in px taken from
// K::instance()->scaleText(10).
QString rowButtonStyle(const QString &colour, const QString &hover)
{
    return QStringLiteral("QPushButton { background-color: ") + colour
        + QStringLiteral("; color: white; border: none; border-radius: 4px; font-size: ")
        + K::instance()->scaleText(10) + QStringLiteral("px; }QPushButton:hover { background-color: ") + hover
        + QStringLiteral("; }");
}

} // namespace

// Puts the row's button strip into the order table's 操作 column: select files, clear the pick and,
// only when openypml is 1, open the folder. Each button's lambda captures row by value, so the
// strip keeps acting on the row number it was made for. When columnOf finds no 操作 column, the
// strip is built but never set into the table.
void ImportFiles::makeFileButtons(int row)
{
    K *k = K::instance();
    auto *strip = new QWidget(m_orderTable);
    strip->setStyleSheet(QStringLiteral("QWidget {background: transparent;}"));
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);

    // Captures strip, layout and k by reference, so it is only usable inside this call; widths and
    // the height of 26 are passed through k->scale.
    const auto makeButton = [&](const QString &text, const QString &name, int width, const QString &colour,
                                const QString &hover) {
        auto *button = new QPushButton(text, strip);
        button->setObjectName(name);
        button->setFixedSize(k->scale(width), k->scale(26));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(rowButtonStyle(colour, hover));
        layout->addWidget(button);
        return button;
    };
    QPushButton *select = makeButton(QStringLiteral("选择文件"), QStringLiteral("selectFilesButton"), 60,
                                     Theme::importBlue.name(), Theme::importBlueDeep.name());
    connect(select, &QPushButton::clicked, this, [this, row]() { selectFilesButtonClicked(row); });
    QPushButton *clear = makeButton(QStringLiteral("清空已选"), QStringLiteral("clearFilesButton"), 45,
                                    Theme::importRed.name(), Theme::importRedDeep.name());
    // Clearing is refused mid-run here, because onClearFilesClicked itself does not look at
    // importing.
    connect(clear, &QPushButton::clicked, this, [this, row]() {
        if (importing) {
            warn(QStringLiteral("温馨提示"), QStringLiteral("导片中..."));
            return;
        }
        onClearFilesClicked(row);
    });
    if (openypml == 1) {
        QPushButton *open = makeButton(QStringLiteral("打开目录"), QStringLiteral("openDirButton"), 45,
                                       Theme::importGrey.name(), Theme::importGreyDeep.name());
        connect(open, &QPushButton::clicked, this, [this, row]() { onOpenDirClicked(row); });
    }
    layout->addStretch(1);
    // The strip's natural width is measured once, on the first strip made, after ensurePolished so
    // its style sheets count; later strips reuse the stored m_stripWidth.
    if (m_stripWidth <= 0) {
        strip->ensurePolished();
        m_stripWidth = layout->sizeHint().width();
    }
    const int column = columnOf(QStringLiteral("操作"));
    if (column >= 0)
        m_orderTable->setCellWidget(row, column, strip);
}

// Checks made before the file dialog opens: no run under way, a row inside the list, and an order
// with either importPath or publicNetpath set; otherwise a box names the order's storesname.
void ImportFiles::selectFilesButtonClicked(int row)
{
    if (importing) {
        warn(QStringLiteral("温馨提示"), QStringLiteral("导片中..."));
        return;
    }
    if (row < 0 || row >= orders.size())
        return;
    const ImportOrder &order = orders.at(row);
    if (order.importPath.isEmpty() && order.publicNetpath.isEmpty()) {
        ModalBox::showMessage(this, QMessageBox::Information, QStringLiteral("温馨提示"), order.storesname + QStringLiteral(" 没有设置本地云导片路径, 请在后台设置本地云导片路径！"));
        return;
    }
    onSelectFilesClicked(row);
}

// The order id is read before the modal dialog because the list may change while it is open;
// isOrderAt then checks that row still holds that same order.
void ImportFiles::onSelectFilesClicked(int row)
{
    if (row < 0 || row >= orders.size())
        return;
    const QString orderPhotoId = orders.at(row).order_photo_id;
    const QString filter = importType == Retouched
        ? QStringLiteral("图片文件 (*.jpg *.jpeg);;所有文件 (*.*)")
        : QStringLiteral("图片文件 (*.jpg *.jpeg *raw *.cr2 *.cr3 *.nef *.arw *.raf);;所有文件 (*.*)");
    // Tells whether the window itself was destroyed while the dialog's event loop ran; if so,
    // nothing of it may be touched.
    QPointer<ImportFiles> guard(this);
    const QStringList paths = ModalBox::getOpenFileNames(this, QStringLiteral("选择要导入的文件"), filter);
    if (!guard || closing || paths.isEmpty())
        return;
    // Replies kept arriving while the dialog was open.
    if (importing) {
        warn(QStringLiteral("温馨提示"), QStringLiteral("导片中..."));
        return;
    }
    if (!isOrderAt(row, orderPhotoId))
        return;

    // Worked out on a copy: the order changes only when the pick is taken.
    ImportOrder order = orders.at(row);
    // An empty folder from settleOrderFolder means the order has no usable path, and the pick
    // stops here.
    const QString folder = ImportRecords::settleOrderFolder(&order);
    if (folder.isEmpty()) {
        warn(QStringLiteral("温馨提示"),
             QStringLiteral("订单 ") + order.orderpayforkey + QStringLiteral(" 的导片路径无效，请在后台检查本地云导片路径！"));
        return;
    }
    // The order's folders are made and the picked files looked at off this
    // thread: both may lie on a share that answers slowly or not at all.
    // The latest pick of an order is the one taken.
    const int ticket = ++m_pickSerial;
    m_pickTickets.insert(orderPhotoId, ticket);
    const int type = importType;
    ImportFiles *self = this;
    // The worker gets copies of the order and paths, so it never reads the window's list; its
    // result is posted back to the window and handled in onPickPrepared.
    HandOver::start(listingPool, [self, row, orderPhotoId, ticket, order, paths, type]() {
        const ImportPick::Prepared prepared = ImportPick::prepare(order, paths, type);
        HandOver::post(self, [self, row, orderPhotoId, ticket, order, prepared]() {
            self->onPickPrepared(row, orderPhotoId, ticket, order, prepared);
        });
    });
    // Said only when the share keeps the pick waiting.
    QTimer::singleShot(kPickNoteMs, this, [this, orderPhotoId, ticket]() {
        // Shown only if, after 500 ms, this pick's ticket is still filed: its result has not come
        // and no later pick or clear has replaced it.
        if (!closing && m_pickTickets.value(orderPhotoId) == ticket)
            ToastWidget::showToast(this, QStringLiteral("正在准备订单目录，请稍候..."), 2000);
    });
}

// The ticket test comes first and is silent, so a stale result shows no box; the live checks
// follow.
void ImportFiles::onPickPrepared(int row, const QString &orderPhotoId, int ticket, const ImportOrder &order,
                                 const ImportPick::Prepared &prepared)
{
    // A later pick or a clear of the order came meanwhile.
    if (closing || m_pickTickets.value(orderPhotoId) != ticket)
        return;
    // Removed before the remaining checks, so a pick refused below also counts as done for the
    // pending toast.
    m_pickTickets.remove(orderPhotoId);
    if (!isOrderAt(row, orderPhotoId))
        return;
    if (importing) {
        warn(QStringLiteral("温馨提示"), QStringLiteral("导片中..."));
        return;
    }
    if (!prepared.folderError.isEmpty()) {
        warn(QStringLiteral("温馨提示"), QStringLiteral("订单 ") + order.orderpayforkey
                                         + QStringLiteral(" 的导片目录无法使用：") + prepared.folderError);
        return;
    }
    // The folder settled on the copy in onSelectFilesClicked, carried in the captured order.
    const QString folder = order.importPath;
    const QList<ImportFile> &files = prepared.files;

    // Two picked files that would land on one target refuse the whole pick rather than one of
    // them.
    const QStringList clashes = ImportRecords::sameTargetNames(files);
    if (!clashes.isEmpty()) {
        warn(QStringLiteral("温馨提示"),
             QStringLiteral("以下文件与其他选中的文件同名，会导入到同一个位置，请只选择其中一个：\n") + clashes.join(QLatin1Char('\n')));
        return;
    }

    if (importType == Retouched) {
        // For retouched photos, names outside the customer's selection need a yes first; the
        // answer comes later through the callback.
        const QStringList strangers = ImportRecords::unselectedNames(files, order.selectedNames);
        if (!strangers.isEmpty()) {
            QString mismatch;
            for (const QString &name : strangers)
                mismatch += QLatin1Char('\n') + name;
            QPointer<ImportFiles> guard(this);
            SimpleDialog::showQuestion(
                this, QStringLiteral("温馨提示"),
                QStringLiteral("要上传的精修照片与客人选中的照片名不一致，确认要继续上传吗？\n下列是不一致的照片：") + mismatch,
                [guard, row, orderPhotoId, folder, files](bool accepted) {
                    // applyPick checks the row and the run again, since the question may stay open
                    // while either changes.
                    if (accepted && guard && !guard->closing)
                        guard->applyPick(row, orderPhotoId, folder, files);
                },
                false);
            return;
        }
    }
    applyPick(row, orderPhotoId, folder, files);
}

// Writes the pick into the live order. A new pickGeneration stamps the order and each of its
// files, so a copy result of an earlier pick no longer matches in isCurrentPick and is dropped.
// The earlier imported and failed records go with it.
void ImportFiles::applyPick(int row, const QString &orderPhotoId, const QString &folder, const QList<ImportFile> &files)
{
    if (!isOrderAt(row, orderPhotoId))
        return;
    if (importing) {
        warn(QStringLiteral("温馨提示"), QStringLiteral("导片中..."));
        return;
    }
    ImportOrder &order = orders[row];
    order.pickGeneration = ++m_generation;
    order.importPath = folder;
    order.failedNames.clear();
    order.failedFiles.clear();
    order.importedFiles.clear();
    order.files = files;
    for (ImportFile &file : order.files)
        file.pickGeneration = order.pickGeneration;
    setImportPath(row, folder);
    setSelectedCount(row, order.files.size());
    if (currentRow == row)
        showOrderFiles(row);
}

// Empties only the order's pick and marks it 未选择; importPath and the imported and failed lists
// stay as they were.
void ImportFiles::onClearFilesClicked(int row)
{
    if (row < 0 || row >= orders.size())
        return;
    ImportOrder &order = orders[row];
    order.files.clear();
    // A pick still being prepared is dropped with the rest.
    m_pickTickets.remove(order.order_photo_id);
    // Results of copies still under way belong to the dropped pick.
    order.pickGeneration = ++m_generation;
    setSelectedCount(row, 0);
    setPhotoStatus(row, QStringLiteral("未选择"));
    // The file list is cleared only when it shows this row.
    if (currentRow == row)
        fileModel->clear();
    qCDebug(lcImport) << QStringLiteral("订单") + order.orderpayforkey + QStringLiteral("已清空文件");
}

// An order with no importPath does nothing; a non-empty string back from openLocalFolder is an
// error, shown as a two-second toast.
void ImportFiles::onOpenDirClicked(int row)
{
    if (row < 0 || row >= orders.size() || orders.at(row).importPath.isEmpty())
        return;
    const QString error = folderOpener->openLocalFolder(orders.at(row).importPath);
    if (!error.isEmpty())
        ToastWidget::showToast(this, error, 2000);
}
