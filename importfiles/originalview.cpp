#include "importfiles/originalview.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "base/boxtext.h"
#include "base/handover.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "base/pathutil.h"
#include "base/servicetext.h"
#include "base/shareroot.h"
#include "importfiles/jobs/importlog.h"
#include "importfiles/jobs/originalsdeleterun.h"
#include "importfiles/jobs/originalsreply.h"
#include "public/elementbutton.h"
#include "public/fullscreenloading.h"
#include "public/textwidth.h"
#include "public/theme.h"
#include "public/thumbnailtableview.h"
#include "public/toastwidget.h"

namespace {

// How often the count of a delete under way changes, in ms.
constexpr int kProgressMs = 100;

// The heading names the order and its people and may be longer than the
// room the buttons beside it leave. It gives way, elided with the whole
// text as its tooltip, instead of squeezing the buttons' texts.
class TitleLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void setTitle(const QString &title)
    {
        full = title;
        setToolTip(title);
        showElided();
        updateGeometry();
    }
    QString title() const { return full; }

    QSize sizeHint() const override
    {
        QSize hint = QLabel::sizeHint();
        hint.setWidth(fontMetrics().horizontalAdvance(full) + room() + width() - contentsRect().width());
        return hint;
    }
    QSize minimumSizeHint() const override
    {
        return QSize(K::instance()->scale(60), QLabel::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        showElided();
    }

private:
    // A bold Chinese text is drawn a little wider than its advance (the
    // fallback font is made bold by the renderer): one average character
    // of room keeps its last glyph whole.
    int room() const { return fontMetrics().averageCharWidth(); }
    void showElided() { setText(TextWidth::elided(fontMetrics(), full, contentsRect().width() - room())); }

    QString full;
};

} // namespace

OriginalView::OriginalView(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OriginalView"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    pool = new QThreadPool(this);
    pool->setMaxThreadCount(4);
}

OriginalView::~OriginalView()
{
    if (!pool)
        return;
    qCDebug(lcImport) << "开始清理线程池...";
    // Deletes not yet started never start. Those running are not waited
    // for: one may wait on a share that hangs, as long as it hangs. They end
    // on their own, and their run, which is not this view's, tells the
    // service of what they deleted.
    pool->clear();
    HandOver::adopt(pool);
    pool = nullptr;
    qCDebug(lcImport) << "线程池已交出，正在进行的删除自行结束";
}

void OriginalView::initUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 10, 4, 10);
    layout->setSpacing(10);
    auto *bar = new QHBoxLayout();
    // Close together: at 1366 pixels the pane beside the order table is no
    // wider than this bar, and the order table needs every pixel.
    bar->setSpacing(6);
    auto *title = new TitleLabel(this);
    titleLabel = title;
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {font-size: ") + K::instance()->scaleText(13)
                                           + QStringLiteral("px;    font-weight: 600;    color: @text;    padding: 5px 0;}")));
    title->setTitle(QStringLiteral("已导入"));
    refreshButton = new ElementButton(QStringLiteral("刷新"), 2, this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    selectAllButton = new ElementButton(QStringLiteral("全选"), 1, this);
    selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    deselectAllButton = new ElementButton(QStringLiteral("取消全选"), 0, this);
    deselectAllButton->setObjectName(QStringLiteral("deselectAllButton"));
    deleteButton = new ElementButton(QStringLiteral("删除"), 3, this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    bar->addWidget(titleLabel);
    bar->addWidget(refreshButton);
    bar->addStretch(1);
    bar->addWidget(selectAllButton);
    bar->addWidget(deselectAllButton);
    bar->addWidget(deleteButton);
    // The buttons never get narrower than their texts; the heading gives way.
    for (ElementButton *button : {refreshButton, selectAllButton, deselectAllButton, deleteButton}) {
        button->ensurePolished();
        button->setMinimumWidth(button->sizeHint().width());
    }
    selectAllButton->hide();
    deselectAllButton->hide();
    deleteButton->hide();
    layout->addLayout(bar);

    thumbnailView = new ThumbnailTableView(this);
    thumbnailView->setObjectName(QStringLiteral("thumbnailView"));
    layout->addWidget(thumbnailView);

    connect(selectAllButton, &QPushButton::clicked, this, &OriginalView::onSelectAllClicked);
    connect(deselectAllButton, &QPushButton::clicked, this, &OriginalView::onDeselectAllClicked);
    connect(refreshButton, &QPushButton::clicked, this, &OriginalView::onRefreshClicked);
    connect(deleteButton, &QPushButton::clicked, this, &OriginalView::onDeleteClicked);
}

QString OriginalView::title() const
{
    return titleLabel ? static_cast<TitleLabel *>(titleLabel)->title() : QString();
}

void OriginalView::onSelectAllClicked()
{
    if (idle)
        thumbnailView->selectAll();
}

void OriginalView::onDeselectAllClicked()
{
    if (idle)
        thumbnailView->deselectAll();
}

void OriginalView::onRefreshClicked()
{
    if (!idle)
        return;
    FullScreenLoading::showLoading(this, QStringLiteral("正在刷新中..."), true);
    reqPhotoData();
}

void OriginalView::onDeleteClicked()
{
    if (idle)
        deleteSelectedFiles();
}

void OriginalView::setOrder(const QMap<QString, QString> &map)
{
    order = map;
    // One arg() call: a "%1" in a name from the service stays as it is.
    static_cast<TitleLabel *>(titleLabel)->setTitle(ServiceText::cell(QStringLiteral("已导入 %1-%2 %3 %4 %5")
                            .arg(map.value(QStringLiteral("orderpayforkey")), map.value(QStringLiteral("servicetimes")),
                                 map.value(QStringLiteral("wname")), map.value(QStringLiteral("mname")),
                                 map.value(QStringLiteral("role1name")))));
    const bool mayDelete = map.value(QStringLiteral("delyp")) == QLatin1String("1");
    selectAllButton->setVisible(mayDelete);
    deselectAllButton->setVisible(mayDelete);
    deleteButton->setVisible(mayDelete);
    thumbnailView->setPhotos(QList<ThumbnailPhoto>());
    reqPhotoData();
}

QString OriginalView::stamp()
{
    // Strictly increasing, so two requests within one millisecond still
    // tell their answers apart.
    m_lastStamp = qMax(m_lastStamp + 1, QDateTime::currentMSecsSinceEpoch());
    timestamp = QString::number(m_lastStamp);
    return timestamp;
}

void OriginalView::reqPhotoData()
{
    const QByteArray body = OrderService::originalsBody(order.value(QStringLiteral("shopid")),
                                                        order.value(QStringLiteral("order_photo_id")), stamp());
    OrderService::send(this, OrderService::Action::Originals, body,
                       [this](bool ok, const QJsonDocument &reply) { onPhotoDataReply(ok, reply); });
}

void OriginalView::onPhotoDataReply(bool ok, const QJsonDocument &reply)
{
    if (FullScreenLoading *overlay = FullScreenLoading::instance(this))
        overlay->closeOverlay();
    if (!ok)
        return;
    const QJsonObject object = reply.object();
    if (!OriginalsReply::answers(object, timestamp)) {
        qCDebug(lcImport) << "原片列表的回复已过期，已丢弃";
        return;
    }
    const OrderService::Answer answer = OrderService::check(object);
    if (!answer.ok) {
        ModalBox::showMessage(this, QMessageBox::Warning, QStringLiteral("温馨提示"), answer.message);
        return;
    }
    thumbnailView->setPhotos(OriginalsReply::photos(object));
}

void OriginalView::deleteSelectedFiles()
{
    const QList<int> indexes = thumbnailView->selectedIndexes();
    if (indexes.isEmpty()) {
        ToastWidget::showToast(this, QStringLiteral("请选择要删除的文件..."), 2000);
        return;
    }
    // A raw file listed after two originals is one photo: deleted once.
    QList<ThumbnailPhoto> photos;
    QSet<QString> seen;
    for (const int index : indexes) {
        const ThumbnailPhoto photo = thumbnailView->photoAt(index);
        if (photo.localPath.isEmpty() || seen.contains(photo.id))
            continue;
        seen.insert(photo.id);
        photos.append(photo);
    }
    if (photos.isEmpty()) {
        ToastWidget::showToast(this, QStringLiteral("没有有效的文件可以删除"), 2000);
        return;
    }
    idle = false;
    m_leftOnDisk.clear();
    m_refusal.clear();
    m_deleting = photos;
    m_deleteOrder = order;
    m_told.clear();
    m_progressShown.invalidate();
    deleteSuccessCount = 0;
    deleteFailCount = 0;
    // A list still on its way would show the photos about to go.
    stamp();
    FullScreenLoading::showLoading(this, QStringLiteral("正在删除 0/%1...").arg(m_deleting.size()), true);
    qCDebug(lcImport) << "开始删除" << m_deleting.size() << "个文件";
    // The files go first, and the service hears only of those that did (or
    // were not there, in a folder that could be read): a share that went
    // away keeps its files, and the service its list. The folder the order
    // folder lies in is taken off this thread, as every look at the share.
    const QString folder = order.value(QStringLiteral("importPath"));
    QString root = order.value(QStringLiteral("shareRoot"));
    if (root.isEmpty() && !folder.isEmpty())
        root = QFileInfo(QDir::cleanPath(PathUtil::toFs(folder))).path();
    OriginalView *self = this;
    const QPointer<QObject> guard(this);
    HandOver::start(pool, [self, guard, root]() {
        const std::shared_ptr<ShareRoot> taken = root.isEmpty() ? nullptr : std::make_shared<ShareRoot>(root);
        HandOver::postIfAlive(guard, [self, taken]() { self->startDeletes(taken); });
    });
}

void OriginalView::startDeletes(const std::shared_ptr<ShareRoot> &root)
{
    // The run reports here while the view is there; it goes on without it
    // (a window closed on a share that hangs), and the service still hears
    // of every photo its jobs delete.
    auto *run = new OriginalsDeleteRun(m_deleteOrder.value(QStringLiteral("shopid")),
                                       m_deleteOrder.value(QStringLiteral("order_photo_id")),
                                       m_deleteOrder.value(QStringLiteral("importPath")), m_deleting, root);
    connect(run, &OriginalsDeleteRun::recorded, this, &OriginalView::onDeleteFinished);
    connect(run, &OriginalsDeleteRun::telling, this, &OriginalView::onTelling);
    connect(run, &OriginalsDeleteRun::finished, this, &OriginalView::onDeleteTold);
    run->start(pool);
}

void OriginalView::onDeleteFinished(const DeleteFileResult &result)
{
    // A photo whose file another deleter took first is gone as asked.
    if (result.success || result.gone)
        ++deleteSuccessCount;
    else
        ++deleteFailCount;
    // Only what is still on disk is the user's to delete by hand.
    if (!result.leftOnDisk.trimmed().isEmpty())
        m_leftOnDisk << result.leftOnDisk;
    const int done = deleteSuccessCount + deleteFailCount;
    // The results of small files come in thousands a turn, and the overlay
    // laid its card out again for each: its count changes as often as it
    // can be read, and shows the last.
    FullScreenLoading *overlay = FullScreenLoading::instance(this);
    if (overlay && (done >= m_deleting.size() || !m_progressShown.isValid() || m_progressShown.elapsed() >= kProgressMs)) {
        m_progressShown.start();
        overlay->setText(QStringLiteral("正在删除 %1/%2...").arg(done).arg(m_deleting.size()));
    }
    if (done >= m_deleting.size())
        qCDebug(lcImport) << "删除完成 - 成功:" << deleteSuccessCount << "失败:" << deleteFailCount;
}

void OriginalView::onTelling()
{
    // A list still on its way would show the photos about to go.
    stamp();
    if (FullScreenLoading *overlay = FullScreenLoading::instance(this))
        overlay->setText(QStringLiteral("提交删除数据中..."));
}

void OriginalView::onDeleteTold(const QStringList &told, const QString &refusal)
{
    m_told = QSet<QString>(told.cbegin(), told.cend());
    m_refusal = refusal;
    endDelete();
}

void OriginalView::endDelete()
{
    idle = true;
    QPointer<FullScreenLoading> overlay = FullScreenLoading::instance(this);
    QTimer::singleShot(300, this, [this, overlay]() {
        if (overlay) {
            if (!m_refusal.isEmpty())
                overlay->showError(m_refusal, 1500);
            else if (deleteSuccessCount > 0)
                overlay->showSuccess(QStringLiteral("删除完成！"), 1500);
            else
                overlay->showError(QStringLiteral("删除失败!"), 1500);
        }
        finishDelete();
    });
}

void OriginalView::finishDelete()
{
    qCDebug(lcImport) << "未能删除的文件:" << m_leftOnDisk.size();
    // Two things can be left to the user, each said as it is: files still
    // on disk, and files deleted here that the service still lists. A
    // delete of forty thousand photos lists as many: the box shows what
    // fits and its details hold them all.
    BoxText text;
    if (!m_leftOnDisk.isEmpty())
        text.line(QStringLiteral("本地文件删除失败，请检查手动删除以下照片！")).list(m_leftOnDisk, QStringLiteral("文件"));
    if (!m_refusal.isEmpty()) {
        // Deleted again, the photos are found absent and the service is
        // told then.
        QStringList names;
        for (const ThumbnailPhoto &photo : qAsConst(m_deleting)) {
            if (m_told.contains(photo.id))
                names.append(photo.name);
        }
        if (!names.isEmpty()) {
            if (!text.isEmpty())
                text.gap();
            const int all = names.size();
            // The service's words on a line of their own: what the user is
            // to do is never cut away with the end of a long refusal.
            text.line(QStringLiteral("以下 %1 张照片的文件已从本地删除，但服务器没有更新：").arg(all))
                .line(ServiceText::message(m_refusal))
                .line(QStringLiteral("请点击“刷新”，再删除一次这些照片："))
                .list(names, [all](int left) {
                    return left == all ? QStringLiteral("……共 %1 张照片").arg(left)
                                       : QStringLiteral("……另有 %1 张照片").arg(left);
                });
        }
    }
    // The list comes again while the box is open; the view may be closed
    // under it, and is not touched after it.
    reqPhotoData();
    if (!text.isEmpty())
        ModalBox::showMessage(this, QMessageBox::Warning, QStringLiteral("温馨提示"), text);
}
