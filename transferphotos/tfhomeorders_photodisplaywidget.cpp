/*
 * Shows one order's imported photos or videos as a grid of cards in a scroll area, and deletes the
 * selected ones on the service and on disk. setOrder rebuilds the whole list from an order,
 * filtered of temporary files and sorted by natural name; followOrder merges newly reported photos
 * in place when every shown one is unchanged. Cards are normally made only for rows near the
 * viewport, in ranges run by a RowFeeder, and reused from a pool. Thumbnails are requested by
 * index and a generation number that every reset or reordering raises, so stale answers are
 * dropped. Selection lives on each PhotoGridItem and in selectedCount, which the header buttons
 * follow.
 */
#include "transferphotos/tfhomeorders_photodisplaywidget.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "base/heldfolder.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "base/pathutil.h"
#include "base/rowfeeder.h"
#include "public/theme.h"
#include "public/thumbnailloadworker.h"
#include "transferphotos/jobs/tfdellocalphotoimg.h"
#include "transferphotos/jobs/tflog.h"

namespace {

// Sent with every thumbnail request when the shown list is not photos, since videos have no
// picture of their own.
const QString kVideoIcon = QStringLiteral(":/transferphotos/image/transferphotos/home/video.png");

// Forwards to the shared scaleText; its result is spliced into style sheet text as a pixel size.
QString s(int px)
{
    return K::instance()->scaleText(px);
}

// Forwards to the shared scale; used for every widget size and spacing in this file.
int sc(int px)
{
    return K::instance()->scale(px);
}

// Selection button sheets sized through s(); applySelectStyle uses them for buttons whose
// fixedStyle property is unset, which are the buttons of newly created cards.
QString scaledUnselectedStyle()
{
    return Theme::sheet(QStringLiteral("QPushButton {    background-color: rgba(255, 255, 255, 0.9);    border: 2px solid @accent;    border-radius: ")
        + s(3) + QStringLiteral("px;    color: @accent;    font-size: ") + s(8)
        + QStringLiteral("px;    font-weight: bold;}QPushButton:hover {    background-color: rgba(255, 255, 255, 1.0);    border-color: @photoAccentHover;}"));
}

QString scaledSelectedStyle()
{
    return Theme::sheet(QStringLiteral("QPushButton {    background-color: @accent;    border: 2px solid @accent;    border-radius: ") + s(3)
        + QStringLiteral("px;    color: white;    font-size: ") + s(8)
        + QStringLiteral("px;    font-weight: bold;}QPushButton:hover {    background-color: @photoAccentHover;    border-color: @photoAccentHover;}"));
}

// Only ASCII 0 to 9 start a numeric run; other Unicode digits compare as ordinary characters.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Names as a person orders them: a run of digits by its value (IMG_2
// before IMG_10), letters without regard to case; names that still tie by
// their own text, so the order never depends on what came first.
bool naturalLess(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            // The digits of each run without its leading zeros.
            while (i < a.size() && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b.at(j) == QLatin1Char('0'))
                ++j;
            int endA = i;
            int endB = j;
            while (endA < a.size() && isAsciiDigit(a.at(endA)))
                ++endA;
            while (endB < b.size() && isAsciiDigit(b.at(endB)))
                ++endB;
            // With leading zeros gone, the longer run is the larger number: "007" and "10" leave
            // runs of lengths 1 and 2, so "IMG_007" sorts before "IMG_10".
            if (endA - i != endB - j)
                return endA - i < endB - j;
            // Runs of equal length compare as text, which for digits matches their numeric order.
            const int digits = QStringView(a).mid(i, endA - i).compare(QStringView(b).mid(j, endB - j));
            if (digits != 0)
                return digits < 0;
            i = endA;
            j = endB;
            continue;
        }
        // Case folding makes "a" and "A" tie here, so case alone never orders two names before the
        // final tie-break.
        const QChar x = a.at(i).toCaseFolded();
        const QChar y = b.at(j).toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    // One name ran out: the one with less left comes first, so "IMG" sorts before "IMG_1".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Last tie-break on raw text: "a01" and "a1" tie above (both runs become "1"), and '0' < '1'
    // puts "a01" first.
    return a < b;
}

// The grid shows an order's photos by name, whatever order the service
// keeps them in (the order they were saved in, photos finishing out of
// turn). A write's temporary file is no photo, whatever the service was
// told once: shown, it could be deleted under its writer.
bool isTempPhoto(const PhotoInfo &photo)
{
    // A photo counts as temporary if either its service name or the file name of its local path is
    // a temporary name to HeldFolder.
    return HeldFolder::isTempName(photo.img_name)
        || HeldFolder::isTempName(QFileInfo(PathUtil::toFs(photo.localpath)).fileName());
}

QList<PhotoInfo> byName(QList<PhotoInfo> photos)
{
    // Temporary photos go first; the stable sort then keeps the service's order among photos with
    // identical names.
    photos.erase(std::remove_if(photos.begin(), photos.end(), isTempPhoto), photos.end());
    std::stable_sort(photos.begin(), photos.end(),
                     [](const PhotoInfo &a, const PhotoInfo &b) { return naturalLess(a.img_name, b.img_name); });
    return photos;
}

// A shown item matches a reported photo only when id, name, url and local path are all equal; any
// difference makes followOrder rebuild the view.
bool samePhoto(const PhotoGridItem *item, const PhotoInfo &photo)
{
    return item->id == photo.id && item->name == photo.img_name && item->url == photo.url
        && item->localpath == photo.localpath;
}

// Fixed-pixel selection sheets, used by reinitCard and select all, and by applySelectStyle once a
// button's fixedStyle property is true.
const QString kFixedUnselectedStyle = Theme::sheet(QStringLiteral(
    "QPushButton {    background-color: rgba(255, 255, 255, 0.9);    border: 2px solid @accent;    border-radius: 6px;    color: @accent;"
    "    font-size: 16px;    font-weight: bold;}QPushButton:hover {    background-color: rgba(255, 255, 255, 1.0);    border-color: @photoAccentHover;}"));
const QString kFixedSelectedStyle = Theme::sheet(QStringLiteral(
    "QPushButton {    background-color: @accent;    border: 2px solid @accent;    border-radius: 6px;    color: white;    font-size: 16px;"
    "    font-weight: bold;}QPushButton:hover {    background-color: @photoAccentHover;    border-color: @photoAccentHover;}"));

} // namespace

tfhomeorders_PhotoDisplayWidget::tfhomeorders_PhotoDisplayWidget(QWidget *parent)
    : QWidget(parent)
    , spacing(sc(5))
    , cardWidth(sc(100))
    , cardHeight(sc(125))
    , grid(QSize(cardWidth, cardHeight), spacing, spacing)
    , localRemover(new TFDelLocalPhotoImg(this))
{
    cardFeeder = new RowFeeder(this);
    setupUI();
    updateColumns();

    // Thumbnails come at sc(90), the side of a card's photo label. Requests go out by signal;
    // answers carry back the index and generation they were sent with.
    loader = new ThumbnailLoadThread(sc(90), this);
    connect(this, &tfhomeorders_PhotoDisplayWidget::loadPhotoRequest, loader, &ThumbnailLoadThread::loadPhoto);
    connect(this, &tfhomeorders_PhotoDisplayWidget::cancelAllPhotoRequests, loader,
            &ThumbnailLoadThread::cancelAllRequests);
    connect(loader, &ThumbnailLoadThread::photoLoaded, this, &tfhomeorders_PhotoDisplayWidget::onPhotoLoaded);
    connect(loader, &ThumbnailLoadThread::photoLoadFailed, this, &tfhomeorders_PhotoDisplayWidget::onPhotoLoadFailed);

    // Single-shot, so resizes, inserts and setOrder calls arriving close together cause one
    // loadVisiblePhotos.
    loadTimer = new QTimer(this);
    loadTimer->setSingleShot(true);
    loadTimer->setInterval(100);
    connect(loadTimer, &QTimer::timeout, this, &tfhomeorders_PhotoDisplayWidget::loadVisiblePhotos);
    cleanupTimer = new QTimer(this);
    // Every 300000 ms (five minutes) cleanupMemory deletes the pooled cards.
    cleanupTimer->setInterval(300000);
    connect(cleanupTimer, &QTimer::timeout, this, &tfhomeorders_PhotoDisplayWidget::cleanupMemory);
    cleanupTimer->start();
}

tfhomeorders_PhotoDisplayWidget::~tfhomeorders_PhotoDisplayWidget()
{
    // The timer and feeder stop first so no card is attached or thumbnail requested while the
    // items are being freed.
    loadTimer->stop();
    cardFeeder->cancel();
    // The loader goes before the cards, with the answers it had queued;
    // its thread is handed over, not waited for (it may be reading from a
    // share that hangs).
    delete loader;
    loader = nullptr;
    // The widget owns the PhotoGridItem objects; pooled cards are deleted here as well.
    qDeleteAll(items);
    items.clear();
    qDeleteAll(cardPool);
    cardPool.clear();
}

void tfhomeorders_PhotoDisplayWidget::setupUI()
{
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(sc(5), sc(5), sc(5), sc(5));

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("photoScrollArea"));
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setStyleSheet(
        Theme::sheet(QStringLiteral("QScrollArea {    border: none;    background-color: @panel;    border: 1px solid @border;    border-radius: ")
                     + s(6) + QStringLiteral("px;    padding: }"))
        + Theme::photoScrollBar(6, 3));

    // The container has no layout: cards are placed with move(), and its minimum size, set by
    // updateContentSize, is what the scroll area scrolls over.
    container = new QWidget;
    container->setObjectName(QStringLiteral("photoContainer"));
    scrollArea->setWidget(container);
    // Vertical scrolling only restarts the load timer; cards and thumbnails follow when it fires.
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &tfhomeorders_PhotoDisplayWidget::onScrollValueChanged);

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    auto *marker = new QWidget(header);
    marker->setFixedSize(sc(4), sc(10));
    marker->setStyleSheet(Theme::sheet(QStringLiteral("QWidget {  background-color: @brandBlue;}")));
    titleLabel = new QLabel(QStringLiteral("已导入照片"), header);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    font-size: ") + s(12)
                                           + QStringLiteral("px;    font-weight: 600;    color: @text;    padding: ") + s(3)
                                           + QStringLiteral("px 0px;}")));
    selectAllButton = new QPushButton(QStringLiteral("全选"), header);
    selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    selectAllButton->setStyleSheet(Theme::sheet(
        QStringLiteral("QPushButton {    background-color: @accent;    color: white;    border: none;    border-radius: ") + s(4)
        + QStringLiteral("px;    padding: ") + s(6) + QStringLiteral("px ") + s(8) + QStringLiteral("px;    font-size: ") + s(10)
        + QStringLiteral("px;    font-weight: 500;    min-width: ") + s(40) + QStringLiteral("px;    height: ") + s(10)
        + QStringLiteral("px;}QPushButton:hover {    background-color: @photoAccentHover;}QPushButton:pressed {    background-color: @photoAccentPressed;}")));
    connect(selectAllButton, &QPushButton::clicked, this, &tfhomeorders_PhotoDisplayWidget::onSelectAllToggled);
    deleteButton = new QPushButton(QStringLiteral("删除选中"), header);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setStyleSheet(Theme::sheet(
        QStringLiteral("QPushButton {    background-color: @danger;    color: white;    border: none;    border-radius: ") + s(4)
        + QStringLiteral("px;    padding: ") + s(6) + QStringLiteral("px ") + s(8) + QStringLiteral("px;    font-size: ") + s(10)
        + QStringLiteral("px;    font-weight: 500;    min-width: ") + s(50) + QStringLiteral("px;    height: ") + s(10)
        + QStringLiteral("px;}QPushButton:hover {    background-color: @dangerHover;}QPushButton:pressed {    background-color: @dangerPressed;}"
                         "QPushButton:disabled {    background-color: @disabledButton;    color: @disabledButtonText;}")));
    deleteButton->setEnabled(false);
    connect(deleteButton, &QPushButton::clicked, this, &tfhomeorders_PhotoDisplayWidget::onDeleteSelectedPhotos);
    headerLayout->addWidget(marker);
    headerLayout->addWidget(titleLabel);
    headerLayout->addStretch();
    headerLayout->addWidget(selectAllButton);
    headerLayout->addWidget(deleteButton);

    mainLayout->addWidget(header);
    mainLayout->addWidget(scrollArea);
    // At least one whole row of cards: on a short screen the splitter left
    // the grid less than a card's height, and every name was cut off below
    // the pictures.
    scrollArea->ensurePolished();
    // At a scale of 1 this is 125 + 2 × 5 plus both frame widths; the scroll area must be polished
    // first so frameWidth reflects its style sheet.
    scrollArea->setMinimumHeight(cardHeight + 2 * sc(5) + 2 * scrollArea->frameWidth());
    // Recomputed once the event loop has run, when the viewport has its real width.
    QTimer::singleShot(10, this, [this]() { updateColumns(); });
}

void tfhomeorders_PhotoDisplayWidget::updateColumns()
{
    if (!scrollArea)
        return;
    const int w = scrollArea->viewport()->width();
    // Columns fit in the viewport less four spacings: a width of 800 with spacing 5 and card width
    // 100 gives (800 − 20) / 105 = 7. When setColumns returns false, cards keep their places and
    // nothing is loaded.
    if (!grid.setColumns((w - 4 * spacing) / (cardWidth + spacing)))
        return;
    for (int i = 0; i < items.size(); ++i) {
        if (QWidget *card = items.at(i)->card)
            card->move(cardPosition(i));
    }
    // Cards without a place yet are left alone; attachCard places them when made.
    updateContentSize();
    // Other rows come into view.
    if (!items.isEmpty())
        loadTimer->start();
}

QPoint tfhomeorders_PhotoDisplayWidget::cardPosition(int index) const
{
    return grid.position(index);
}

void tfhomeorders_PhotoDisplayWidget::updateContentSize()
{
    // Sized for every item, carded or not, so the scroll bar covers the whole list from the start.
    container->setMinimumSize(grid.contentSize(items.size()));
}

void tfhomeorders_PhotoDisplayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Deferred so the viewport has its new size before columns are counted.
    QTimer::singleShot(100, this, [this]() { updateColumns(); });
}

void tfhomeorders_PhotoDisplayWidget::setDeletePermission(int permission)
{
    // Read only by setOrder, so a change shows on the next setOrder.
    deletePermission = permission;
}

void tfhomeorders_PhotoDisplayWidget::setOrder(const OrderInfo &shown)
{
    order = shown;
    // Deleting and selecting all are offered only with a nonzero permission on an order not marked
    // as sample "1".
    const bool canDelete = deletePermission != 0 && order.issample != QLatin1String("1");
    deleteButton->setVisible(canDelete);
    selectAllButton->setVisible(canDelete);

    selectedCount = 0;
    // Raising the generation makes every answer still on its way fail the check in cardItemFor.
    ++generation;
    loadTimer->stop();
    cardFeeder->cancel();
    // Answers already on their way carry the old generation and are
    // dropped, so nothing waits for the loader here.
    emit cancelAllPhotoRequests();
    // resetView frees every item, so the timer and feeder are stopped before it.
    resetView();
    // Another order starts at its top.
    scrollArea->verticalScrollBar()->setValue(0);
    updateColumns();

    // The list is chosen by the global upload type at this moment; shownType remembers it for
    // followOrder, requests and deletion.
    shownType = static_cast<UploadType>(g_uploadType.load());
    const QList<PhotoInfo> &list = shownType == UploadType::TrialVideo       ? order.trialVideos
                                   : shownType == UploadType::RetouchedVideo ? order.retouchedVideos
                                                                             : order.photos;
    const QList<PhotoInfo> sorted = byName(list);
    // The count excludes temporary files, since it is taken after byName.
    titleLabel->setText(QStringLiteral("已导入：") + QString::number(sorted.size()));
    if (!sorted.isEmpty()) {
        // setPhotos only makes items; cards are made when the load timer fires and reaches
        // createPhotoItemsBatch.
        setPhotos(sorted);
        loadTimer->start();
    }
    updateContentSize();
    refreshButtons();
}

void tfhomeorders_PhotoDisplayWidget::followOrder(const OrderInfo &stored)
{
    // Only the order already shown, by photo id and row, is followed; reports for any other order
    // are ignored.
    if (stored.order_photo_id != order.order_photo_id || stored.row != order.row)
        return;
    // The upload type changed since the order was shown: the other list must be shown from
    // scratch.
    if (shownType != static_cast<UploadType>(g_uploadType.load())) {
        setOrder(stored);
        return;
    }
    const QList<PhotoInfo> &list = shownType == UploadType::TrialVideo       ? stored.trialVideos
                                   : shownType == UploadType::RetouchedVideo ? stored.retouchedVideos
                                                                             : stored.photos;
    // Every shown photo is still there, unchanged: the new ones go in
    // between, where their names put them. Found by name in one look-up
    // each: a report answered in an order of thousands of photos sorted
    // them all again, once a report.
    QHash<QString, const PhotoGridItem *> shown;
    shown.reserve(items.size());
    for (const PhotoGridItem *item : qAsConst(items))
        shown.insert(item->name, item);
    // Duplicate names among shown items collapse in the hash, so the sizes differ and the view is
    // rebuilt.
    bool kept = shown.size() == items.size();
    int matched = 0;
    QList<PhotoInfo> added;
    for (int i = 0; kept && i < list.size(); ++i) {
        const PhotoInfo &photo = list.at(i);
        // A shown photo passed the temporary-name test when it was shown.
        const auto known = shown.constFind(photo.img_name);
        if (known != shown.constEnd() && samePhoto(known.value(), photo))
            ++matched;
        else if (isTempPhoto(photo))
            continue;
        else if (known == shown.constEnd())
            added << photo;
        else
            kept = false;
    }
    // Every shown item must be matched; a shown photo missing from the report or changed in any
    // field forces a full rebuild.
    if (!kept || matched != items.size()) {
        setOrder(stored);
        return;
    }
    // The stored order is replaced without touching cards, selection or scroll position.
    order = stored;
    if (!added.isEmpty())
        insertPhotos(byName(added));
}

namespace {

// Copies the four fields samePhoto compares; the caller puts the item into items, which owns it.
PhotoGridItem *itemOf(const PhotoInfo &photo)
{
    auto *item = new PhotoGridItem;
    item->id = photo.id;
    item->name = photo.img_name;
    item->url = photo.url;
    item->localpath = photo.localpath;
    return item;
}

} // namespace

// setOrder calls this only after resetView has emptied items, so the list holds exactly these
// photos in this order.
void tfhomeorders_PhotoDisplayWidget::setPhotos(const QList<PhotoInfo> &photos)
{
    items.reserve(photos.size());
    for (const PhotoInfo &photo : photos)
        items.append(itemOf(photo));
}

void tfhomeorders_PhotoDisplayWidget::insertPhotos(const QList<PhotoInfo> &photos)
{
    // One merge of the two name-ordered lists: a new photo goes after the
    // shown ones whose names come before or tie with its own. Inserted one
    // by one, a thousand photos moved every card behind them a thousand
    // times.
    QList<PhotoGridItem *> merged;
    merged.reserve(items.size() + photos.size());
    int next = 0;
    for (PhotoGridItem *item : qAsConst(items)) {
        // A new photo goes before a shown item only when its name sorts strictly before it, so on
        // a tie it follows the shown one.
        while (next < photos.size() && naturalLess(photos.at(next).img_name, item->name))
            merged.append(itemOf(photos.at(next++)));
        merged.append(item);
    }
    while (next < photos.size())
        merged.append(itemOf(photos.at(next++)));
    // Old items move over by pointer with their cards, selection and load state; none is freed
    // here.
    items = merged;

    bool moved = false;
    // Each card whose stored index no longer matches moves: shown A1, A3 with cards at 0 and 1
    // plus a new A2 gives A1, A2, A3, and A3's card goes from index 1 to 2.
    for (int i = 0; i < items.size(); ++i) {
        QWidget *card = items.at(i)->card;
        if (!card || card->property("photoIndex").toInt() == i)
            continue;
        moved = true;
        setCardIndex(card, i);
        card->move(cardPosition(i));
    }
    if (moved) {
        // Pictures asked for by their old places would be dropped when they
        // come: asked for again.
        ++generation;
        for (PhotoGridItem *item : qAsConst(items)) {
            if (item->requested && !item->loaded)
                item->requested = false;
        }
    }
    updateContentSize();
    titleLabel->setText(QStringLiteral("已导入照片：") + QString::number(items.size()) + QStringLiteral("张"));
    refreshButtons();
    // Makes cards for new items now in view and requests their thumbnails along with the
    // re-requests.
    createPhotoItemsBatch();
}

void tfhomeorders_PhotoDisplayWidget::resetView()
{
    cardFeeder->cancel();
    // Cards go to the pool up to poolLimit; the rest are deleted later by the event loop.
    for (int i = items.size() - 1; i >= 0; --i) {
        PhotoGridItem *item = items.at(i);
        if (item->card) {
            item->card->hide();
            if (item->photoLabel) {
                // The label is reset so a reused card does not show the previous photo before its
                // own arrives.
                item->photoLabel->clear();
                item->photoLabel->setText(QStringLiteral("加载中..."));
            }
            if (cardPool.size() < poolLimit)
                cardPool.append(item->card);
            else
                item->card->deleteLater();
        }
    }
    // Pooled cards stay children of the container; only the items are freed.
    qDeleteAll(items);
    items.clear();
}

bool tfhomeorders_PhotoDisplayWidget::cardOnScreen(QWidget *card) const
{
    if (!card || !card->isVisible())
        return false;
    const int v = scrollArea->verticalScrollBar()->value();
    const int h = scrollArea->viewport()->height();
    // Card geometry is in container coordinates, the same space as the scroll value: with value
    // 300 and a viewport 400 high, a card from 650 to 774 is on screen and one starting at 710 is
    // not.
    const QRect box = card->geometry();
    return box.bottom() > v && box.top() < v + h;
}

void tfhomeorders_PhotoDisplayWidget::requestThumbnail(int index)
{
    PhotoGridItem *item = items.at(index);
    // Marked so the same photo is not asked for again until its answer comes or a reordering
    // clears the flag.
    item->requested = true;
    // Videos have no picture of their own on the service.
    const QString icon = shownType == UploadType::Photos ? QString() : kVideoIcon;
    // The index and generation come back with the answer and are checked in cardItemFor.
    emit loadPhotoRequest(item->url, item->name, icon, index, generation);
}

void tfhomeorders_PhotoDisplayWidget::neededRange(int *first, int *end) const
{
    const int v = scrollArea->verticalScrollBar()->value();
    // The viewport counts as at least one row high, so a collapsed viewport still covers a row.
    const int h = qMax(scrollArea->viewport()->height(), cardHeight + spacing);
    // Items from the scroll value down to two viewport heights below it: at the top with a
    // 400-high viewport, rows covering 0 to 800.
    grid.range(items.size(), v, v + 2 * h, first, end);
}

void tfhomeorders_PhotoDisplayWidget::loadVisiblePhotos()
{
    // While the scroll area is hidden nothing is made or requested until the timer is started
    // again.
    if (!scrollArea->isVisible() || !container)
        return;
    createPhotoItemsBatch();
}

void tfhomeorders_PhotoDisplayWidget::requestVisibleThumbnails()
{
    if (!scrollArea->isVisible())
        return;
    int first = 0;
    int end = 0;
    neededRange(&first, &end);
    for (int i = first; i < end; ++i) {
        PhotoGridItem *item = items.at(i);
        // Only cards in the needed range that are visible inside the viewport, not yet asked for
        // and not yet loaded, are requested.
        if (item->card && !item->requested && !item->loaded && cardOnScreen(item->card))
            requestThumbnail(i);
    }
}

void tfhomeorders_PhotoDisplayWidget::onScrollValueChanged(int value)
{
    Q_UNUSED(value)
    loadTimer->stop();
    // Each scroll within 200 ms pushes the timer back; QTimer::start(int) also makes 200 ms the
    // interval that later start() calls use.
    loadTimer->start(200);
}

void tfhomeorders_PhotoDisplayWidget::attachCard(int index)
{
    PhotoGridItem *item = items.at(index);
    QWidget *card = acquireCard(index);
    item->card = card;
    // Child widgets are found through the pointers the card stores as properties, whether it is
    // new or from the pool.
    item->photoLabel = qobject_cast<QLabel *>(card->property("photoLabel").value<QObject *>());
    item->nameLabel = qobject_cast<QLabel *>(card->property("nameLabel").value<QObject *>());
    // A photo selected before its card was made (select all, a selection
    // kept while the list grew) shows so.
    if (item->selected) {
        if (auto *button = qobject_cast<QPushButton *>(card->property("selectButton").value<QObject *>())) {
            // setChecked here only changes the look; selectedCount already counts this item.
            const QSignalBlocker blocker(button);
            button->setChecked(true);
            applySelectStyle(button, true);
        }
    }
    card->move(cardPosition(index));
    card->show();
}

void tfhomeorders_PhotoDisplayWidget::createPhotoItemsBatch()
{
    int first = 0;
    int end = 0;
    neededRange(&first, &end);
    int missing = first;
    // The first item in range without a card; everything before it already has one.
    while (missing < end && items.at(missing)->card)
        ++missing;
    // All needed cards exist: any fill under way is dropped and thumbnails are requested right
    // away.
    if (missing >= end) {
        cardFeeder->cancel();
        requestVisibleThumbnails();
        return;
    }
    // A new fill replaces one under way: the items may have moved since it
    // began, and it only ever makes the cards still missing.
    cardFeeder->startRanges(
        end - missing,
        [this, missing](int from, int to) {
            // Bounded by the current size as well, and cards made since the fill began are
            // skipped.
            for (int i = missing + from; i < missing + to && i < items.size(); ++i) {
                if (!items.at(i)->card)
                    attachCard(i);
            }
        },
        [this]() { requestVisibleThumbnails(); });
}

void tfhomeorders_PhotoDisplayWidget::createAllCards()
{
    // Every card is made at once, without the feeder; thumbnails still follow only for visible
    // cards, 100 ms later.
    cardFeeder->cancel();
    for (int i = 0; i < items.size(); ++i) {
        if (!items.at(i)->card)
            attachCard(i);
    }
    QTimer::singleShot(100, this, [this]() { loadVisiblePhotos(); });
}

bool tfhomeorders_PhotoDisplayWidget::isFilling() const
{
    return cardFeeder->isRunning();
}

int tfhomeorders_PhotoDisplayWidget::cardCount() const
{
    // Counts only cards attached to items; pooled cards are not counted.
    int count = 0;
    for (const PhotoGridItem *item : items) {
        if (item->card)
            ++count;
    }
    return count;
}

QWidget *tfhomeorders_PhotoDisplayWidget::acquireCard(int index)
{
    const QString name = items.at(index)->name;
    if (!cardPool.isEmpty()) {
        // A pooled card is taken from the front and reset to this photo by reinitCard; only an
        // empty pool makes a new card.
        QWidget *card = cardPool.takeFirst();
        reinitCard(card, name, index);
        return card;
    }
    return createCard(name, index);
}

void tfhomeorders_PhotoDisplayWidget::applySelectStyle(QPushButton *button, bool on)
{
    // Buttons reset by reinitCard carry fixedStyle and get the fixed-pixel sheets; buttons of new
    // cards get the scaled ones.
    const bool fixed = button->property("fixedStyle").toBool();
    button->setText(on ? QStringLiteral("✓") : QString());
    if (fixed)
        button->setStyleSheet(on ? kFixedSelectedStyle : kFixedUnselectedStyle);
    else
        button->setStyleSheet(on ? scaledSelectedStyle() : scaledUnselectedStyle());
}

void tfhomeorders_PhotoDisplayWidget::connectSelectButton(QPushButton *button)
{
    // The photo is read at the click: a card keeps its button when it moves
    // to another place or shows another photo.
    connect(button, &QPushButton::clicked, this, [this, button]() {
        const bool on = button->isChecked();
        applySelectStyle(button, on);
        onPhotoSelectionChanged(button->property("photoIndex").toInt(), on);
    });
}

void tfhomeorders_PhotoDisplayWidget::setCardIndex(QWidget *card, int index)
{
    // The card and its button carry the same index: eventFilter reads the card's and the click
    // handler reads the button's, so both must change together.
    card->setProperty("photoIndex", index);
    if (auto *button = qobject_cast<QPushButton *>(card->property("selectButton").value<QObject *>()))
        button->setProperty("photoIndex", index);
}

QWidget *tfhomeorders_PhotoDisplayWidget::createCard(const QString &name, int index)
{
    // Parented to the container, which owns the card whether it is attached or pooled.
    auto *card = new QWidget(container);
    card->setObjectName(QStringLiteral("photoCard"));
    card->setFixedSize(cardWidth, cardHeight);
    card->setStyleSheet(Theme::sheet(QStringLiteral("QWidget {    background-color: @panel;    border: 1px solid @border;    border-radius: ") + s(4)
                                     + QStringLiteral("px;    margin: ") + s(1) + QStringLiteral("px;}QWidget:hover {    border-color: @accent;}")));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(sc(2), sc(2), sc(2), sc(2));
    layout->setSpacing(sc(2));

    auto *photoBox = new QWidget(card);
    photoBox->setFixedSize(sc(90), sc(90));
    auto *photoLabel = new QLabel(photoBox);
    photoLabel->setFixedSize(sc(90), sc(90));
    photoLabel->setAlignment(Qt::AlignCenter);
    photoLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    background-color: @photoPlaceholder;    border: 1px solid @border;    border-radius: ") + s(2)
                                           + QStringLiteral("px;}")));
    photoLabel->setText(QStringLiteral("加载中..."));

    auto *selectButton = new QPushButton(photoBox);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    selectButton->setGeometry(sc(3), sc(3), sc(14), sc(14));
    selectButton->raise();
    selectButton->setCheckable(true);
    selectButton->setChecked(false);
    selectButton->setStyleSheet(scaledUnselectedStyle());
    connectSelectButton(selectButton);

    auto *nameLabel = new QLabel(name, card);
    nameLabel->setWordWrap(true);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    font-size: ") + s(10)
                                          + QStringLiteral("px;    color: @textSecondary;    background: transparent;    border: none;}")));

    layout->addWidget(photoBox);
    layout->addWidget(nameLabel);
    // Child pointers are kept as properties so attachCard, reinitCard and eventFilter reach them
    // on any card.
    card->setProperty("photoLabel", QVariant::fromValue<QObject *>(photoLabel));
    card->setProperty("nameLabel", QVariant::fromValue<QObject *>(nameLabel));
    card->setProperty("selectButton", QVariant::fromValue<QObject *>(selectButton));
    setCardIndex(card, index);
    // Lets a press anywhere on the card toggle its selection.
    card->installEventFilter(this);
    return card;
}

void tfhomeorders_PhotoDisplayWidget::reinitCard(QWidget *card, const QString &name, int index)
{
    auto *photoLabel = qobject_cast<QLabel *>(card->property("photoLabel").value<QObject *>());
    auto *nameLabel = qobject_cast<QLabel *>(card->property("nameLabel").value<QObject *>());
    auto *selectButton = qobject_cast<QPushButton *>(card->property("selectButton").value<QObject *>());
    if (photoLabel) {
        photoLabel->clear();
        photoLabel->setText(QStringLiteral("加载中..."));
        // Also clears the failure colours a previous photo may have left on this label.
        photoLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    background-color: @photoPlaceholder;    border: 1px solid @border;    border-radius: 4px;}")));
    }
    if (nameLabel)
        nameLabel->setText(name);
    if (selectButton) {
        selectButton->setChecked(false);
        selectButton->setText(QString());
        selectButton->raise();
        // From here on applySelectStyle gives this button the fixed-pixel sheets.
        selectButton->setProperty("fixedStyle", true);
        selectButton->setStyleSheet(kFixedUnselectedStyle);
    }
    setCardIndex(card, index);
    card->installEventFilter(this);
}

bool tfhomeorders_PhotoDisplayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QVariant index = watched->property("photoIndex");
        auto *button = qobject_cast<QPushButton *>(watched->property("selectButton").value<QObject *>());
        if (mouse->button() == Qt::LeftButton && index.isValid() && button) {
            // The press position is in card coordinates and the button's geometry is relative to
            // its parent, so the point is mapped there first.
            const QPoint inButtonParent = button->parentWidget()->mapFrom(static_cast<QWidget *>(watched),
                                                                          mouse->pos());
            if (!button->geometry().contains(inButtonParent)) {
                // A click anywhere on the card selects it, as the small button does.
                button->click();
                // The press is consumed here; presses inside the button's area are left to the
                // button.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

PhotoGridItem *tfhomeorders_PhotoDisplayWidget::cardItemFor(int index, const QString &key, int answerGeneration) const
{
    // A loader answer counts only for the photo it was asked for, in the
    // list it was asked for (camera names repeat across orders), and only
    // while that photo still has a card.
    if (answerGeneration != generation || index < 0 || index >= items.size())
        return nullptr;
    PhotoGridItem *item = items.at(index);
    return item->name == key && item->card ? item : nullptr;
}

void tfhomeorders_PhotoDisplayWidget::onPhotoLoaded(QImage image, QString key, int index, int answerGeneration)
{
    PhotoGridItem *item = cardItemFor(index, key, answerGeneration);
    if (!item)
        return;
    // Cleared and marked loaded, so requestVisibleThumbnails never asks for this photo again while
    // the item lives.
    item->requested = false;
    item->loaded = true;
    if (item->photoLabel) {
        item->photoLabel->clear();
        item->photoLabel->setPixmap(QPixmap::fromImage(image));
    }
}

void tfhomeorders_PhotoDisplayWidget::onPhotoLoadFailed(QString key, int index, int answerGeneration)
{
    PhotoGridItem *item = cardItemFor(index, key, answerGeneration);
    if (!item)
        return;
    // Not marked loaded, so the photo is requested again the next time visible thumbnails are
    // requested while its card is on screen.
    item->requested = false;
    item->loaded = false;
    if (item->photoLabel) {
        item->photoLabel->clear();
        item->photoLabel->setText(QStringLiteral("加载失败"));
        item->photoLabel->setStyleSheet(Theme::sheet(QStringLiteral(
            "QLabel {    background-color: @photoFailedFace;    border: 1px solid @photoFailedFrame;    border-radius: 4px;    color: @photoFailedText;}")));
    }
}

void tfhomeorders_PhotoDisplayWidget::cleanupMemory()
{
    // Only pooled cards go; cards attached to items stay.
    for (QWidget *card : qAsConst(cardPool))
        card->deleteLater();
    cardPool.clear();
}

void tfhomeorders_PhotoDisplayWidget::addImportedPhoto(const PhotoInfo &photo)
{
    // Goes through the same merge, so the photo lands where its name puts it.
    insertPhotos({photo});
}

void tfhomeorders_PhotoDisplayWidget::onPhotoSelectionChanged(int index, bool selected)
{
    if (index < 0 || index >= items.size())
        return;
    PhotoGridItem *item = items.at(index);
    // A repeated report of the same state is ignored, so selectedCount counts each item once.
    if (item->selected == selected)
        return;
    item->selected = selected;
    selectedCount += selected ? 1 : -1;
    refreshButtons();
}

void tfhomeorders_PhotoDisplayWidget::setPhotoSelected(int index, bool selected)
{
    if (index < 0 || index >= items.size())
        return;
    PhotoGridItem *item = items.at(index);
    if (item->card) {
        auto *button = qobject_cast<QPushButton *>(item->card->property("selectButton").value<QObject *>());
        // Clicking toggles the button and its clicked handler updates the style and the count;
        // returning here keeps the item from being counted twice.
        if (button && button->isChecked() != selected) {
            button->click();
            return;
        }
    }
    // No card, or the button already shows the wanted state: the item is updated directly.
    onPhotoSelectionChanged(index, selected);
}

bool tfhomeorders_PhotoDisplayWidget::isPhotoSelected(int index) const
{
    return index >= 0 && index < items.size() && items.at(index)->selected;
}

bool tfhomeorders_PhotoDisplayWidget::isPhotoLoaded(int index) const
{
    return index >= 0 && index < items.size() && items.at(index)->loaded;
}

QWidget *tfhomeorders_PhotoDisplayWidget::cardAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index)->card : nullptr;
}

QStringList tfhomeorders_PhotoDisplayWidget::photoNames() const
{
    QStringList out;
    for (const PhotoGridItem *item : items)
        out << item->name;
    return out;
}

QStringList tfhomeorders_PhotoDisplayWidget::selectedNames() const
{
    QStringList out;
    for (const PhotoGridItem *item : items) {
        if (item->selected)
            out << item->name;
    }
    return out;
}

QString tfhomeorders_PhotoDisplayWidget::title() const
{
    return titleLabel->text();
}

void tfhomeorders_PhotoDisplayWidget::onSelectAllToggled()
{
    // Selects all unless every item is already selected: 3 of 5 selected gives true and all 5
    // become selected; 5 of 5 clears them all.
    const bool target = selectedCount < items.size();
    for (PhotoGridItem *item : qAsConst(items)) {
        // Items without a card get the flag too; attachCard shows it when their card is made.
        item->selected = target;
        if (!item->card)
            continue;
        auto *button = qobject_cast<QPushButton *>(item->card->property("selectButton").value<QObject *>());
        if (!button)
            continue;
        const QSignalBlocker blocker(button);
        button->setChecked(target);
        button->setText(target ? QStringLiteral("✓") : QString());
        button->setStyleSheet(target ? kFixedSelectedStyle : kFixedUnselectedStyle);
    }
    // The count is set once here instead of item by item through onPhotoSelectionChanged.
    selectedCount = target ? items.size() : 0;
    refreshButtons();
}

void tfhomeorders_PhotoDisplayWidget::refreshButtons()
{
    deleteButton->setEnabled(selectedCount >= 1);
    // The cancel label shows only when at least one item exists and all of them are selected.
    selectAllButton->setText(selectedCount > 0 && selectedCount == items.size() ? QStringLiteral("取消全选")
                                                                                : QStringLiteral("全选"));
}

void tfhomeorders_PhotoDisplayWidget::showBox(bool warning, const BoxText &text)
{
    // Queued, so the reply handler returns before the box runs its loop.
    QTimer::singleShot(0, this, [this, warning, text]() {
        ModalBox::showMessage(this, warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("温馨提示"), text);
    });
}

void tfhomeorders_PhotoDisplayWidget::onDeleteSelectedPhotos()
{
    QStringList ids;
    QStringList localPaths;
    // Ids and paths are gathered from the last item to the first, in matching order.
    for (int i = items.size() - 1; i >= 0; --i) {
        if (!items.at(i)->selected)
            continue;
        ids << items.at(i)->id;
        localPaths << items.at(i)->localpath;
    }
    if (ids.isEmpty())
        return;
    const QString what = shownType == UploadType::Photos ? QStringLiteral("照片") : QStringLiteral("视频");
    if (!ModalBox::askYesNo(this, QStringLiteral("温馨提示"),
                            QStringLiteral("确定删除选中的 %1 个%2吗？服务器和本地的文件都会被删除。").arg(ids.size()).arg(what)))
        return;
    postDelPhotos(ids, localPaths);
}

void tfhomeorders_PhotoDisplayWidget::postDelPhotos(const QStringList &ids, const QStringList &localPaths)
{
    const QByteArray body =
        OrderService::deleteImportedBody(order.order_photo_id, ids, ReportContext{shopId, eid, superId});
    const OrderService::Action action =
        shownType == UploadType::Photos ? OrderService::Action::DeletePhotos : OrderService::Action::DeleteVideos;
    // The reply is handled against a copy of the order as it was at sending, even if setOrder
    // shows another one meanwhile.
    const OrderInfo deleted = order;
    QPointer<tfhomeorders_PhotoDisplayWidget> self(this);
    OrderService::send(this, action, body, [self, deleted, localPaths](bool ok, const QJsonDocument &doc) {
        // The widget may be destroyed before the reply comes; the QPointer then reads null and the
        // reply is dropped.
        if (!self)
            return;
        if (!ok) {
            // A transport failure is only logged; no box is shown.
            qCWarning(lcTransfer) << "删除照片请求失败:" << deleted.orderpayforkey;
            return;
        }
        const OrderService::Answer answer = OrderService::check(doc);
        if (!answer.ok) {
            self->showBox(true, answer.message);
            return;
        }
        // Local files are removed only after the service accepted the deletion.
        const QStringList kept = self->removeLocalCopies(deleted, localPaths);
        self->showBox(false, kept.isEmpty() ? BoxText(QStringLiteral("删除成功")) : keptText(kept));
        // The grid itself is not changed here; only the signal is emitted with the order's photo
        // id.
        emit self->reloadOrderThumbnail(deleted.order_photo_id);
    });
}

BoxText tfhomeorders_PhotoDisplayWidget::keptText(const QStringList &kept)
{
    // The paths by name, so the user can look at them.
    QStringList lines;
    for (const QString &path : kept)
        lines << PathUtil::toDisplay(path);
    BoxText text(QStringLiteral("删除成功，%1 个本地文件未能删除：").arg(kept.size()));
    text.list(lines, QStringLiteral("文件"));
    return text;
}

QStringList tfhomeorders_PhotoDisplayWidget::removeLocalCopies(const OrderInfo &deleted, const QStringList &localPaths)
{
    // The order's import folder: its own path, or the one built from it.
    const QString folder = PathUtil::toFs(K::instance()->buildImportPath(deleted));
    QStringList accepted;
    QStringList watched;
    QStringList kept;
    for (const QString &path : localPaths) {
        // Empty paths are skipped and not reported as kept.
        if (path.isEmpty())
            continue;
        const QString fsPath = PathUtil::toFs(path);
        bool inside = false;
        // A path is accepted only if it is absolute, has no dot components, and lies inside one of
        // the SizeTag folders under the order's folder.
        if (!folder.isEmpty() && PathUtil::isAbsolute(fsPath) && !PathUtil::hasDotComponent(path)) {
            for (const QString &sub : SizeTag::folders()) {
                if (PathUtil::isInside(fsPath, folder + QLatin1Char('/') + sub)) {
                    inside = true;
                    break;
                }
            }
        }
        if (!inside) {
            // Only copies this tool wrote into the order's own folders go;
            // whatever the service names elsewhere stays.
            qCWarning(lcTransfer) << "本地路径不在订单导片目录中，未删除:" << path << folder;
            kept << path;
            continue;
        }
        accepted << fsPath;
        // Every copy TFDelLocalPhotoImg reports for the accepted path is checked afterwards.
        watched << TFDelLocalPhotoImg::copiesOf(fsPath);
    }
    QStringList present;
    for (const QString &path : qAsConst(watched)) {
        // Copies already absent before deletion are not reported later.
        if (QFileInfo::exists(path))
            present << path;
    }
    if (!accepted.isEmpty())
        localRemover->delPhotos(accepted);
    // Checked again once delPhotos returns: any copy that still exists is logged and reported as
    // kept, alongside the refused paths.
    for (const QString &path : qAsConst(present)) {
        if (QFileInfo::exists(path)) {
            qCWarning(lcTransfer) << "本地文件未能删除:" << path;
            kept << path;
        }
    }
    return kept;
}
