/*
 * Shows a list of photo records as a grid of fixed-size cards in a scroll area, with pictures
 * fetched on another thread by a ThumbnailLoadThread. setPhotos bumps m_generation, cancels the
 * loader's requests, moves reusable cards into m_pool on a fresh page and retires the old page,
 * which takeDownRetired deletes in timed slices. setPhotoList then fills m_items, and the batch
 * timer places cards m_batchSize at a time. loadVisiblePhotos asks for the pictures of cards in
 * view, and an answer is kept only if its generation, index and name still match a slot; selection
 * lives in m_items and is changed through each card's check button.
 */
#include "public/thumbnailtableview.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "base/heldfolder.h"
#include "base/k.h"
#include "base/pathutil.h"
#include "public/publiclog.h"
#include "public/theme.h"
#include "public/thumbnailloadworker.h"

namespace {

const char kCheckMark[] = "\xe2\x9c\x93"; // ✓

// How long one turn of the event loop may spend deleting the cards of a
// replaced list: well inside a frame, with room for the turn's other work.
constexpr int kTakeDownSliceMs = 8;

// Used only between the style sheet pieces, each call followed by "px;", so its result must read
// as the number of a length.
QString s(int px)
{
    return K::instance()->scaleText(px);
}

// One style sheet for the whole page of cards, parsed once: a sheet per card
// widget costs a parse each, and thousands of cards are made. Rules inside a
// card name the card, so they win over the card's own cascading rule.
QString cardPageStyle()
{
    // The thumbnailPhoto rule with [loadFailed="true"] is the look that setLoadFailed switches on,
    // and the :checked rules of thumbnailCheck give the colours that showButtonState relies on.
    return Theme::sheet(QStringLiteral("QWidget#thumbnailCard, QWidget#thumbnailCard QWidget {    background-color: @panel;    border: 1px solid @border;    border-radius: ")
           + s(4) + QStringLiteral("px;    margin: ") + s(1)
           + QStringLiteral("px;}QWidget#thumbnailCard:hover, QWidget#thumbnailCard QWidget:hover {    border-color: @accent;}"
                            "QWidget#thumbnailCard QLabel#thumbnailPhoto {    background-color: @photoPlaceholder;    border: 1px solid @border;    border-radius: ")
           + s(2)
           + QStringLiteral("px;}QWidget#thumbnailCard QLabel#thumbnailPhoto[loadFailed=\"true\"] {    background-color: @photoFailedFace;    border: 1px solid @photoFailedFrame;    border-radius: ")
           + s(2)
           + QStringLiteral("px;    color: @photoFailedText;}QWidget#thumbnailCard QLabel#thumbnailName {    font-size: ") + s(10)
           + QStringLiteral("px;    color: @textSecondary;    background: transparent;    border: none;}"
                            "QWidget#thumbnailCard QPushButton#thumbnailCheck {    background-color: rgba(255, 255, 255, 0.9);    border: 2px solid @accent;    border-radius: ")
           + s(3) + QStringLiteral("px;    color: @accent;    font-size: ") + s(8)
           + QStringLiteral("px;    font-weight: bold;}"
                            "QWidget#thumbnailCard QPushButton#thumbnailCheck:hover {    background-color: rgba(255, 255, 255, 1.0);    border-color: @photoAccentHover;}"
                            "QWidget#thumbnailCard QPushButton#thumbnailCheck:checked {    background-color: @accent;    border: 2px solid @accent;    color: white;}"
                            "QWidget#thumbnailCard QPushButton#thumbnailCheck:checked:hover {    background-color: @photoAccentHover;}"));
}

// Returns early when the property already holds the value, so an unchanged state costs no unpolish
// and polish.
void setLoadFailed(QLabel *label, bool failed)
{
    if (label->property("loadFailed").toBool() == failed)
        return;
    label->setProperty("loadFailed", failed);
    // A dynamic property in a selector is read at polish time only.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// The check mark follows the state; the colours come from :checked.
void showButtonState(QPushButton *button, bool selected)
{
    // Signals are blocked so that setting the state from code emits no toggled, and the earlier
    // blocked state is restored rather than forced off, so a caller that had blocked them keeps it
    // that way.
    const bool blocked = button->blockSignals(true);
    button->setChecked(selected);
    button->setText(selected ? QString::fromUtf8(kCheckMark) : QString());
    button->blockSignals(blocked);
}

// A copy of one slot's fields, gathered under m_mutex so that loadVisiblePhotos can emit its
// requests after the lock is released.
struct LoadRequest
{
    QString url;
    QString name;
    QString icon;
    int index;
};

} // namespace

ThumbnailTableView::ThumbnailTableView(QWidget *parent)
    : QWidget(parent)
    , m_itemWidth(K::instance()->scale(100))
    , m_itemHeight(K::instance()->scale(125))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ThumbnailTableView"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("ThumbnailTableView", "Form"));

    // buildUi must run first: updateColumns returns at once while m_scrollArea is null.
    buildUi();
    updateColumns();
    m_selectionEnabled = true;

    // The loader's square edge is the same scale(90) as the photo label, so a fetched picture is
    // scaled to fit the label.
    m_loader = new ThumbnailLoadThread(K::instance()->scale(90), this);
    connect(this, &ThumbnailTableView::loadPhotoRequest, m_loader, &ThumbnailLoadThread::loadPhoto);
    connect(this, &ThumbnailTableView::cancelAllPhotoRequests, m_loader, &ThumbnailLoadThread::cancelAllRequests);
    connect(m_loader, &ThumbnailLoadThread::photoLoaded, this, &ThumbnailTableView::onPhotoLoaded);
    connect(m_loader, &ThumbnailLoadThread::photoLoadFailed, this, &ThumbnailTableView::onPhotoLoadFailed);

    // Single-shot and restarted on each scroll, so one pass over the slots runs only after
    // scrolling has paused.
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(100);
    connect(m_loadTimer, &QTimer::timeout, this, &ThumbnailTableView::loadVisiblePhotos);

    // Each timeout builds one batch of cards and restarts the timer while slots remain, so
    // building a long list leaves the event loop free between batches.
    m_batchTimer = new QTimer(this);
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(50);
    connect(m_batchTimer, &QTimer::timeout, this, &ThumbnailTableView::createPhotoItemsBatch);

    // An interval of zero runs takeDownRetired on the next turn of the event loop, after the
    // replacement list is already on screen.
    m_takeDownTimer = new QTimer(this);
    m_takeDownTimer->setSingleShot(true);
    m_takeDownTimer->setInterval(0);
    connect(m_takeDownTimer, &QTimer::timeout, this, &ThumbnailTableView::takeDownRetired);
}

ThumbnailTableView::~ThumbnailTableView()
{
    m_loadTimer->stop();
    m_batchTimer->stop();
    // The loader goes before the cards, with the answers it had queued;
    // its thread is handed over, not waited for (it may be reading from a
    // share that hangs).
    delete m_loader;
    m_loader = nullptr;
    // The pooled cards are still children of m_page and are deleted here explicitly.
    clearPool();
}

void ThumbnailTableView::buildUi()
{
    K *k = K::instance();
    m_mainLayout = new QVBoxLayout(this);
    const int m = k->scale(5);
    m_mainLayout->setContentsMargins(m, m, m, m);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setStyleSheet(Theme::sheet(QStringLiteral("QScrollArea {    border: none;    background-color: @panel;    border: 1px solid @border;    border-radius: ")
                                           + s(6) + QStringLiteral("px;}"))
                              + Theme::photoScrollBar(6, 3));

    // Made without a parent; setWidget below hands it to the scroll area, and makePage then
    // parents the first page to it.
    m_contentWidget = new QWidget;
    m_contentWidget->setStyleSheet(cardPageStyle());
    // The gap between cards equals the outer margin, and cardPosition and updateContentSize both
    // use it.
    m_spacing = m;
    m_scrollArea->setWidget(m_contentWidget);
    m_page = makePage();

    // Any scroll reschedules the search for cards in view, through onScrollValueChanged.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &ThumbnailTableView::onScrollValueChanged);
    m_mainLayout->addWidget(m_scrollArea);
}

void ThumbnailTableView::setPhotos(const QList<ThumbnailPhoto> &list)
{
    // The new generation makes every answer still in flight for the old list fail the check in
    // onPhotoLoaded and onPhotoLoadFailed.
    ++m_generation;
    m_loadTimer->stop();
    m_batchTimer->stop();
    emit cancelAllPhotoRequests();

    // From here to the new slots nothing may run: a click handled in between
    // would pair a card of the old list with a record of the new one.
    if (!list.isSharedWith(m_photos)) {
        // When the caller passes m_photos itself back, the copy and the filter are skipped; the
        // list was filtered when it was first stored.
        m_photos = list;
        // A write's temporary file is never a photo to show or select.
        m_photos.erase(std::remove_if(m_photos.begin(), m_photos.end(),
                                    [](const ThumbnailPhoto &photo) {
                                        return HeldFolder::isTempName(photo.name)
                                            || HeldFolder::isTempName(QFileInfo(PathUtil::toFs(photo.localPath)).fileName());
                                    }),
                     m_photos.end());
    }
    // recycleItems clears m_items, which setPhotoList relies on, since it only appends.
    recycleItems();
    updateColumns();
    setPhotoList(m_photos);

    // An empty list starts no load pass; the batch timer started by setPhotoList then finds
    // nothing to build.
    if (!m_photos.isEmpty())
        m_loadTimer->start();
}

// Appends one slot per record without clearing m_items first, so slot i lines up with m_photos[i]
// only when recycleItems or clearItems has emptied it beforehand.
void ThumbnailTableView::setPhotoList(const QList<ThumbnailPhoto> &list)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_nextBatchIndex = 0;
    int selected = 0;
    m_items.reserve(list.size());
    for (const ThumbnailPhoto &photo : list) {
        ThumbnailItem item;
        item.name = photo.name;
        // The worker treats an empty icon as none and falls back to the image address.
        item.icon = photo.iconPath.isNull() ? QString(QLatin1String("")) : photo.iconPath;
        item.url = photo.imageUrl;
        item.localPath = photo.localPath;
        item.selectable = photo.selectable;
        // A record that cannot be selected stays out of every selection,
        // whatever it says about itself.
        item.selected = photo.selected && photo.selectable;
        if (item.selected)
            ++selected;
        m_items.append(item);
        qCDebug(lcPublic) << "缩略图刷新了：" << photo.name << (photo.selectable ? "true" : "false");
    }
    m_selectedCount = selected;
    // Unlocked before the timer is started, so nothing else runs while m_mutex is held.
    locker.unlock();
    m_batchTimer->start();
}

void ThumbnailTableView::recycleItems()
{
    // Cards are moved from the old page to the pool; m_maxPoolSize bounds how many are kept.
    std::lock_guard<std::mutex> locker(m_mutex);
    QWidget *old = m_page;
    retirePage();
    // The highest slots go to the pool first; the cards that do not fit stay
    // on the old page, which is off the screen from here on.
    for (int i = m_items.size() - 1; i >= 0 && m_pool.size() < m_maxPoolSize; --i) {
        QWidget *card = m_items[i].widget;
        // A slot with no card yet, or a card that is not on the page just retired, is skipped.
        if (!card || card->parentWidget() != old)
            continue;
        card->hide();
        if (QLabel *label = m_items[i].photoLabel) {
            label->clear();
            label->setText(QStringLiteral("加载中..."));
        }
        card->setParent(m_page);
        m_pool.append(card);
    }
    m_items.clear();
    // With no cards built the content size drops to zero rows until the next batches add rows
    // again.
    m_cardsBuilt = 0;
    updateContentSize();
}

QWidget *ThumbnailTableView::makePage()
{
    auto *fresh = new QWidget(m_contentWidget);
    fresh->setObjectName(QStringLiteral("thumbnailPage"));
    // Zero-sized until updateContentSize gives it the grid's size.
    fresh->setGeometry(0, 0, 0, 0);
    // A child added to a widget already shown stays hidden until shown itself.
    fresh->show();
    return fresh;
}

void ThumbnailTableView::retirePage()
{
    QWidget *old = m_page;
    m_page = makePage();
    // The pooled cards move to the new page first, so that deleting the old page's children never
    // reaches them.
    for (QWidget *card : qAsConst(m_pool))
        card->setParent(m_page);
    // An empty geometry takes the whole page and its cards off the screen
    // and out of reach of the mouse without touching each card; hiding them
    // one by one is what made a replacement slow.
    old->setGeometry(0, 0, 0, 0);
    old->lower();
    // Painting the content widget sums the opaque parts of its visible
    // children, down through every card of a page that is not opaque
    // itself: thousands of cards cost tens of milliseconds a paint while
    // they are taken down. An opaque page of no size adds nothing.
    old->setAttribute(Qt::WA_OpaquePaintEvent);
    m_retiredPages.append(old);
    // Each retired page waits in m_retiredPages; the timer's deletions run on later turns of the
    // event loop.
    m_takeDownTimer->start();
}

void ThumbnailTableView::takeDownRetired()
{
    // The clock is checked after each single deletion, so every turn deletes at least one child
    // and then stops once kTakeDownSliceMs (8 ms) have passed.
    QElapsedTimer slice;
    slice.start();
    while (!m_retiredPages.isEmpty()) {
        QWidget *old = m_retiredPages.first();
        // From the front: a deleted child is looked up in its parent's list.
        while (!old->children().isEmpty()) {
            delete old->children().first();
            if (slice.elapsed() >= kTakeDownSliceMs) {
                // Returns with the page still at the front of the list; the next turn continues
                // from its next child.
                m_takeDownTimer->start();
                return;
            }
        }
        m_retiredPages.removeFirst();
        // Its children are all gone by now, so deleting the page itself is cheap.
        delete old;
    }
}

// Counts every child still on the retired pages, that is, the cards not yet deleted; it drops to
// zero once takeDownRetired has finished.
int ThumbnailTableView::retiredCardCount() const
{
    int count = 0;
    for (const QWidget *old : m_retiredPages)
        count += old->children().size();
    return count;
}

void ThumbnailTableView::createPhotoItemsBatch()
{
    int n;
    int g;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const int start = m_nextBatchIndex;
        // n and g are read under the lock and kept for the decision after it, which is made once
        // the lock has been released.
        n = m_items.size();
        if (start >= n)
            return;
        g = m_generation;
        // With n = 45 and a batch size of 20, the passes build slots 0 to 19, 20 to 39 and then 40
        // to 44.
        const int end = qMin(start + m_batchSize, n);
        for (int i = start; i < end; ++i) {
            // A slot that already has a card is passed over, so a batch started again by
            // loadVisiblePhotos never builds a card twice.
            if (!m_items[i].widget) {
                QWidget *card = acquirePhotoItem(i);
                ThumbnailItem &item = m_items[i];
                item.widget = card;
                // The properties set in createPhotoItem let the card's parts be found without
                // searching its children.
                item.photoLabel = qobject_cast<QLabel *>(card->property("photoLabel").value<QObject *>());
                item.nameLabel = qobject_cast<QLabel *>(card->property("nameLabel").value<QObject *>());
                item.selectButton = qobject_cast<QPushButton *>(card->property("selectButton").value<QObject *>());
                // armSelectButton left the button unchecked, so the slot's own state is applied
                // here.
                if (item.selectButton && item.selectable)
                    showButtonState(item.selectButton, item.selected);
                card->move(cardPosition(i));
                card->show();
                // Kept as the highest slot built plus one, so updateContentSize grows the content
                // one row at a time.
                m_cardsBuilt = qMax(m_cardsBuilt, i + 1);
            }
            // If m_generation has moved on during the batch, it stops there with the size updated
            // and the rest of the slots left unbuilt.
            if (i + 1 < end && m_generation != g) {
                updateContentSize();
                return;
            }
        }
        // This may pass n, as with 40 + 20 = 60 for 45 slots; the start >= n test above then ends
        // the chain.
        m_nextBatchIndex = start + m_batchSize;
        updateContentSize();
    }
    // Batches go on while slots remain for the same list; otherwise one load pass for the cards
    // now in view is scheduled after 100 ms.
    if (n > m_nextBatchIndex && m_generation == g)
        m_batchTimer->start();
    else
        QTimer::singleShot(100, this, &ThumbnailTableView::loadVisiblePhotos);
}

QWidget *ThumbnailTableView::acquirePhotoItem(int index)
{
    if (!m_pool.isEmpty()) {
        // The pool was filled from the highest slot downwards, so the first card taken is the one
        // that had the highest slot.
        QWidget *card = m_pool.takeFirst();
        reinitPhotoItem(card, m_items[index].name, index);
        return card;
    }
    return createPhotoItem(m_items[index].name, index);
}

QWidget *ThumbnailTableView::createPhotoItem(const QString &name, int index)
{
    K *k = K::instance();
    // Made inside the page: a card without a parent would be a top-level
    // window until something adopts it.
    auto *card = new QWidget(m_page);
    card->setObjectName(QStringLiteral("thumbnailCard"));
    card->setFixedSize(m_itemWidth, m_itemHeight);
    auto *layout = new QVBoxLayout(card);
    const int m = k->scale(2);
    layout->setContentsMargins(m, m, m, m);
    layout->setSpacing(m);

    auto *pictureBox = new QWidget(card);
    pictureBox->setFixedSize(k->scale(90), k->scale(90));

    auto *photoLabel = new QLabel(pictureBox);
    photoLabel->setFixedSize(k->scale(90), k->scale(90));
    photoLabel->setAlignment(Qt::AlignCenter);
    photoLabel->setObjectName(QStringLiteral("thumbnailPhoto"));
    photoLabel->setText(QStringLiteral("加载中..."));

    auto *selectButton = new QPushButton(pictureBox);
    selectButton->setObjectName(QStringLiteral("thumbnailCheck"));
    // Hidden until armSelectButton shows it, so a card for a slot that cannot be selected has no
    // check button.
    selectButton->hide();
    // The slot is already in m_items when its card is built, so its flags can be read here.
    const bool selectable = index >= 0 && index < m_items.size() && m_items[index].selectable;
    if (selectable)
        armSelectButton(selectButton, index);

    auto *nameLabel = new QLabel(name, card);
    nameLabel->setWordWrap(true);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setObjectName(QStringLiteral("thumbnailName"));

    layout->addWidget(pictureBox);
    layout->addWidget(nameLabel);

    // The index and the child pointers ride on the card as properties; eventFilter and
    // reinitPhotoItem read them back.
    card->setProperty("photoLabel", QVariant::fromValue<QObject *>(photoLabel));
    card->setProperty("nameLabel", QVariant::fromValue<QObject *>(nameLabel));
    card->setProperty("selectButton", QVariant::fromValue<QObject *>(selectButton));
    card->setProperty("photoIndex", index);
    // Installed once, when the card is made; a pooled card keeps the filter when it is reused.
    card->installEventFilter(this);
    return card;
}

void ThumbnailTableView::reinitPhotoItem(QWidget *card, const QString &name, int index)
{
    auto *photoLabel = qobject_cast<QLabel *>(card->property("photoLabel").value<QObject *>());
    auto *nameLabel = qobject_cast<QLabel *>(card->property("nameLabel").value<QObject *>());
    auto *selectButton = qobject_cast<QPushButton *>(card->property("selectButton").value<QObject *>());
    if (photoLabel) {
        photoLabel->clear();
        photoLabel->setText(QStringLiteral("加载中..."));
        // Clears the failed look a reused card may have kept from its previous slot.
        setLoadFailed(photoLabel, false);
    }
    if (nameLabel)
        nameLabel->setText(name);
    // The index travels with the card, so a click always names this slot.
    card->setProperty("photoIndex", index);
    if (!selectButton) {
        card->show();
        return;
    }
    // Drops every clicked connection of the reused button, so that it no longer reports the slot
    // it had before.
    disconnect(selectButton, &QPushButton::clicked, nullptr, nullptr);
    const bool selectable = index >= 0 && index < m_items.size() && m_items[index].selectable;
    if (!selectable) {
        selectButton->hide();
        card->show();
        return;
    }
    armSelectButton(selectButton, index);
    card->show();
}

void ThumbnailTableView::armSelectButton(QPushButton *button, int index)
{
    K *k = K::instance();
    button->show();
    // Placed at the top left of the picture box, and raised so that it stays above the photo label
    // it shares the box with.
    button->setGeometry(k->scale(3), k->scale(3), k->scale(14), k->scale(14));
    button->setCheckable(true);
    showButtonState(button, false);
    button->raise();
    // The index is captured by value; reinitPhotoItem disconnects this lambda before a card is
    // given another slot.
    connect(button, &QPushButton::clicked, this, [this, button, index]() { onCardButtonClicked(button, index); });
}

void ThumbnailTableView::clearPool()
{
    for (QWidget *card : qAsConst(m_pool))
        delete card;
    m_pool.clear();
}

void ThumbnailTableView::onCardButtonClicked(QPushButton *button, int index)
{
    if (index < 0 || index >= m_items.size() || !m_items[index].selectable)
        return;
    // The button sits in the picture box and the box sits in the card, so the card is its
    // grandparent.
    QWidget *card = button->parentWidget() ? button->parentWidget()->parentWidget() : nullptr;
    // Anything other than a shown card on the current page that is also this slot's own card
    // counts as stale.
    if (!card || card->isHidden() || card->parentWidget() != m_page || m_items[index].widget != card) {
        // A button of a card that left the list: undo its own toggle.
        showButtonState(button, !button->isChecked());
        return;
    }
    const bool checked = button->isChecked();
    if (!m_selectionEnabled) {
        // The button toggled itself; put it back to what the slot says.
        showButtonState(button, m_items[index].selected);
        return;
    }
    // The button has already toggled itself, so only its mark is updated here before the slot's
    // state is recorded.
    button->setText(checked ? QString::fromUtf8(kCheckMark) : QString());
    onPhotoSelectionChanged(index, checked);
}

void ThumbnailTableView::onPhotoSelectionChanged(int index, bool selected)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (index < 0 || index >= m_items.size())
            return;
        // A state that is already recorded changes nothing and emits nothing.
        if (m_items[index].selected == selected)
            return;
        m_items[index].selected = selected;
        m_selectedCount += selected ? 1 : -1;
    }
    // A receiver of selectionChanged may delete this view; the guard stops the next emit from
    // touching it.
    QPointer<ThumbnailTableView> guard(this);
    emit selectionChanged(index, selected);
    if (!guard)
        return;
    // Read again: a receiver of selectionChanged may have changed the selection.
    emit selectedCountChanged(selectedCount());
}

void ThumbnailTableView::selectAll()
{
    int count = 0;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Slots that were already selected are counted too, so m_selectedCount ends up as the
        // total and not only the newly selected ones.
        for (ThumbnailItem &item : m_items) {
            if (item.selectable && !item.selected) {
                item.selected = true;
                if (item.selectButton)
                    showButtonState(item.selectButton, true);
            }
            if (item.selected)
                ++count;
        }
        m_selectedCount = count;
    }
    // Only the count is emitted: no selectionChanged is sent for each slot.
    emit selectedCountChanged(count);
}

void ThumbnailTableView::deselectAll()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (ThumbnailItem &item : m_items) {
            if (!item.selectable)
                continue;
            item.selected = false;
            if (item.selectButton)
                showButtonState(item.selectButton, false);
        }
        // Zero is exact, since setPhotoList never leaves a slot that cannot be selected in the
        // selected state.
        m_selectedCount = 0;
    }
    emit selectedCountChanged(0);
}

QList<int> ThumbnailTableView::selectedIndexes() const
{
    QList<int> result;
    // Slot positions match those of m_photos, so these indexes also suit photoAt.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].selected)
            result.append(i);
    }
    return result;
}

QStringList ThumbnailTableView::selectedItems() const
{
    QStringList result;
    for (const ThumbnailItem &item : m_items) {
        if (item.selected)
            result.append(item.name);
    }
    return result;
}

ThumbnailPhoto ThumbnailTableView::photoAt(int index) const
{
    // Out of range gives a default-made record rather than failing.
    if (index < 0 || index >= m_photos.size())
        return ThumbnailPhoto();
    return m_photos.at(index);
}

void ThumbnailTableView::setItemSize(int width, int height)
{
    // Only stored: built cards keep their fixed size until they are made again, while cardPosition
    // and updateColumns use the new values at once.
    m_itemWidth = width;
    m_itemHeight = height;
}

void ThumbnailTableView::setSelectionEnabled(bool enabled)
{
    // Checked only by onCardButtonClicked; selectAll and deselectAll do not check it.
    m_selectionEnabled = enabled;
}

void ThumbnailTableView::setColumns(int n)
{
    // A count below one is refused, since cardPosition and updateContentSize divide by m_columns;
    // a later updateColumns can override the number set here.
    if (n < 1 || n == m_columns)
        return;
    m_columns = n;
    if (!m_items.isEmpty())
        relayoutItems();
}

void ThumbnailTableView::clearItems()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_selectedCount = 0;
        ++m_generation;
        // Unlike setPhotos, no card is pooled here: every built card stays on the retired page,
        // and m_pool moves to the new page untouched.
        retirePage();
        m_items.clear();
        // m_photos is left as it was, so photoAt still returns records of the list just cleared.
        m_cardsBuilt = 0;
        updateContentSize();
    }
    m_batchTimer->stop();
    m_loadTimer->stop();
}

int ThumbnailTableView::photoCount() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_items.size();
}

int ThumbnailTableView::selectedCount() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_selectedCount;
}

int ThumbnailTableView::columnCount() const
{
    return m_columns;
}

int ThumbnailTableView::poolSize() const
{
    return m_pool.size();
}

QWidget *ThumbnailTableView::cardAt(int index) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items[index].widget;
}

void ThumbnailTableView::updateColumns()
{
    if (!m_scrollArea)
        return;
    const int gap = K::instance()->scale(5);
    // With a viewport 500 wide, a gap of 5 and a card width of 100, (500 - 20) / 105 gives 4
    // columns; a very narrow view still gets one column.
    const int n = qMax(1, (m_scrollArea->viewport()->width() - 4 * gap) / (m_itemWidth + gap));
    if (n != m_columns) {
        m_columns = n;
        if (!m_items.isEmpty())
            relayoutItems();
    }
}

void ThumbnailTableView::relayoutItems()
{
    if (!m_contentWidget)
        return;
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_items.isEmpty())
        return;
    for (int i = 0; i < m_items.size(); ++i) {
        // Only built cards move; slots not built yet get their positions when their batch runs.
        if (m_items[i].widget)
            m_items[i].widget->move(cardPosition(i));
    }
    updateContentSize();
}

QPoint ThumbnailTableView::cardPosition(int index) const
{
    const int row = index / m_columns;
    const int column = index % m_columns;
    // With 4 columns, spacing 5 and cards of 100 by 125, slot 6 is at row 1, column 2, which puts
    // it at x = 5 + 2 * 105 = 215 and y = 5 + 130 = 135.
    return QPoint(m_spacing + column * (m_itemWidth + m_spacing), m_spacing + row * (m_itemHeight + m_spacing));
}

void ThumbnailTableView::updateContentSize()
{
    // The content is as tall as the rows made so far, like a layout would be.
    const int rows = (m_cardsBuilt + m_columns - 1) / m_columns;
    // With 6 cards built in 4 columns there are 2 rows, so the size is 2 * 5 + 400 + 15 = 425 wide
    // and 10 + 250 + 5 = 265 tall.
    const int width = 2 * m_spacing + m_columns * m_itemWidth + (m_columns - 1) * m_spacing;
    const int height = rows == 0 ? 0 : 2 * m_spacing + rows * m_itemHeight + (rows - 1) * m_spacing;
    m_contentWidget->setMinimumSize(width, height);
    // The page must cover the grid, since it starts with no size and its cards are drawn and
    // clicked within its bounds.
    m_page->setGeometry(0, 0, width, height);
}

void ThumbnailTableView::onScrollValueChanged(int value)
{
    Q_UNUSED(value)
    if (m_loadTimer->isActive())
        m_loadTimer->stop();
    // start(200) also sets the interval to 200 ms, which later plain start() calls then use.
    m_loadTimer->start(200);
}

void ThumbnailTableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Deferred so that the viewport has its new width when the columns are counted; each resize
    // queues a call of its own.
    QTimer::singleShot(100, this, &ThumbnailTableView::updateColumns);
}

void ThumbnailTableView::loadVisiblePhotos()
{
    // Nothing is requested while the scroll area is hidden; the next scroll or a later batch chain
    // brings on another pass.
    if (!m_scrollArea->isVisible() || !m_contentWidget)
        return;
    const int h = m_scrollArea->viewport()->height();
    const int v = m_scrollArea->verticalScrollBar()->value();

    QList<LoadRequest> requests;
    bool needCards = false;
    int g;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        g = m_generation;
        for (int i = 0; i < m_items.size(); ++i) {
            ThumbnailItem &item = m_items[i];
            if (item.widget) {
                // A slot already asked for or already loaded is not asked for again; a failed
                // answer clears loading, so a later pass asks again.
                if (item.loading || item.loaded || !item.widget->isVisible())
                    continue;
                const QRect r = item.widget->geometry();
                const int bottom = r.top() + r.height() - 1;
                // With v = 0 and h = 300, a card at top 135 and 125 tall has bottom 259 > 0 and
                // 135 < 300, so it is in view and its picture is asked for.
                if (bottom > v && r.top() < v + h) {
                    item.loading = true;
                    requests.append({item.url, item.name, item.icon, i});
                }
                continue;
            }
            // An unbuilt slot's top is only estimated; if it lies within two viewport heights of
            // the top of the view, more cards are needed and the scan stops there.
            const int estimatedTop = (i / m_columns) * (m_itemHeight + 10);
            if (v + 2 * h > estimatedTop) {
                needCards = true;
                break;
            }
        }
    }
    if (needCards && !m_batchTimer->isActive())
        m_batchTimer->start();
    for (const LoadRequest &r : qAsConst(requests))
        emit loadPhotoRequest(r.url, r.name, r.icon, r.index, g);
}

void ThumbnailTableView::onPhotoLoaded(QImage image, QString name, int index, int answerGeneration)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Camera file names repeat across orders: index and name alone could
    // match a slot of a newer list.
    if (answerGeneration != m_generation || index < 0 || index >= m_items.size())
        return;
    ThumbnailItem &item = m_items[index];
    // A slot whose name differs, or whose card is gone, takes nothing from this answer.
    if (item.name != name || !item.widget)
        return;
    item.loading = false;
    item.loaded = true;
    if (item.photoLabel) {
        item.photoLabel->clear();
        // The picture replaces the placeholder text that the label showed until now.
        item.photoLabel->setPixmap(QPixmap::fromImage(image));
    }
}

void ThumbnailTableView::onPhotoLoadFailed(QString name, int index, int answerGeneration)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (answerGeneration != m_generation || index < 0 || index >= m_items.size())
        return;
    ThumbnailItem &item = m_items[index];
    if (item.name != name || !item.widget)
        return;
    // loaded stays false, so the next load pass asks again for this slot.
    item.loading = false;
    if (item.photoLabel) {
        item.photoLabel->clear();
        item.photoLabel->setText(QStringLiteral("加载失败"));
        setLoadFailed(item.photoLabel, true);
    }
}

bool ThumbnailTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *card = qobject_cast<QWidget *>(watched);
    // Only a left press on a widget that carries photoIndex, which means a card, is handled; every
    // other event passes on.
    if (mouse->button() != Qt::LeftButton || !card || !card->property("photoIndex").isValid())
        return QWidget::eventFilter(watched, event);
    auto *button = qobject_cast<QPushButton *>(card->property("selectButton").value<QObject *>());
    // A pooled card is hidden; a click that reaches it late belongs to a list
    // that is gone.
    if (!button || button->isHidden() || card->isHidden() || card->parentWidget() != m_page)
        return QWidget::eventFilter(watched, event);

    // Both this rectangle and mouse->pos() are in the card's coordinates; a press on the button
    // itself goes to the button as usual.
    const QRect buttonRect(button->mapTo(card, QPoint(0, 0)), button->size());
    if (buttonRect.contains(mouse->pos()))
        return QWidget::eventFilter(watched, event);

    // A click anywhere on the card is a click on its check button, at the
    // button's centre so that it lands inside at every display scale.
    const QPoint centre = button->rect().center();
    const QPoint global = button->mapToGlobal(centre);
    // A press followed by a release inside the button makes it toggle and emit clicked, which
    // reaches onCardButtonClicked.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
    // The press is consumed, so the card itself never sees it.
    return true;
}
