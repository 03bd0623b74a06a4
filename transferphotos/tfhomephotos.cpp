/*
 * Shows the picked files of one order as a grid of status cards in a scroll area, making cards
 * only near the view and reusing them from a pool. PhotoItem is one card: a thumbnail or
 * placeholder, a shortened name, a status badge and a hidden retry button. tfhomephotos keeps one
 * Slot per listed photo in arrival order, maps each entry index to its slot, and records which
 * positions hold a card. fillView, coalesced to once per event-loop turn through fillTimer, pools
 * cards that fall out of range and feeds the missing ones in slices through RowFeeder. Slots come
 * from the thumbnail thread's results or from addPhotoItems, and status results reach a card
 * through the first entry of its group.
 */
#include "transferphotos/tfhomephotos.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "base/handover.h"
#include "base/k.h"
#include "base/orderreplies.h"
#include "base/rowfeeder.h"
#include "public/theme.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"
#include "transferphotos/jobs/tflog.h"
#include "transferphotos/jobs/tfthumbnailthread.h"

namespace {

// Used for sizes written into style-sheet strings; sc below is its counterpart for widget
// geometry.
QString s(int px)
{
    return K::instance()->scaleText(px);
}

int sc(int px)
{
    return K::instance()->scale(px);
}

} // namespace

// ---------------------------------------------------------------- PhotoItem

PhotoItem::PhotoItem(const PhotoInfo &entry, QWidget *parent)
    : QFrame(parent)
    , photo(entry)
{
    setupUI();
}

PhotoItem::~PhotoItem() = default;

// Values 0, 1 and 2 get their own symbols and any other value gets a question mark;
// applyStatusBadgeStyle gives such a value the same colors as 0.
QString PhotoItem::statusSymbol(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("✓");
    case 1:
        return QStringLiteral("●");
    case 2:
        return QStringLiteral("✕");
    default:
        return QStringLiteral("?");
    }
}

// Uses the same cases as statusSymbol, returning the Theme color's name for use in style sheets.
QString PhotoItem::statusColor(int status)
{
    switch (status) {
    case 0:
        return Theme::pickedDone.name();
    case 1:
        return Theme::pickedWaiting.name();
    case 2:
        return Theme::pickedFailed.name();
    default:
        return Theme::pickedOther.name();
    }
}

// Returns the symbol the badge shows now, so it follows the last status set.
QString PhotoItem::badgeText() const
{
    return statusLabel ? statusLabel->text() : QString();
}

void PhotoItem::setupUI()
{
    setObjectName(QStringLiteral("photoItem"));
    // The fixed size matches the cell the list widget gives its CardGrid (90×120 before scaling),
    // so grid positions and cards line up.
    setFixedSize(sc(90), sc(120));
    applyCardStyle();

    cardLayout = new QVBoxLayout(this);
    cardLayout->setContentsMargins(sc(6), sc(6), sc(6), sc(6));
    cardLayout->setSpacing(sc(4));

    thumbnailLabel = new QLabel(this);
    thumbnailLabel->setObjectName(QStringLiteral("thumbnailLabel"));
    thumbnailLabel->setFixedSize(sc(78), sc(59));
    thumbnailLabel->setAlignment(Qt::AlignCenter);
    // A card built from a slot that already holds a pixmap shows the picture at once.
    if (!photo.thumbnail.isNull())
        showPicture();
    else
        showPlaceholder();

    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setWordWrap(true);
    nameLabel->setAlignment(Qt::AlignCenter);
    showName();
    nameLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    font-size: ") + s(8)
                                          + QStringLiteral("px;    color: @pickedName;    font-weight: 600;    background-color: transparent;"
                                                           "    border: none;    padding: ")
                                          + s(1) + QStringLiteral("px ") + s(2) + QStringLiteral("px;}")));

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    // styledStatus records which status the badge and frame were styled for, so setStatus restyles
    // only when the status changes.
    statusLabel->setText(statusSymbol(photo.importFlag));
    applyStatusBadgeStyle(photo.importFlag);
    styledStatus = photo.importFlag;

    retryButton = new QPushButton(QStringLiteral("🔄 重新上传"), this);
    retryButton->setFixedHeight(sc(14));
    retryButton->setStyleSheet(Theme::sheet(
        QStringLiteral("QPushButton {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @smallDanger, stop:1 @smallDangerBottom);"
                       "    color: white;    border: none;    border-radius: ")
        + s(3) + QStringLiteral("px;    font-size: ") + s(8) + QStringLiteral("px;    font-weight: 600;    padding: ") + s(2)
        + QStringLiteral("px ") + s(4)
        + QStringLiteral("px;}QPushButton:hover {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @smallDangerHover, stop:1 @smallDangerHoverBottom);}"
                         "QPushButton:pressed {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @smallDangerHoverBottom, stop:1 @smallDangerPressedBottom);}")));
    // The button starts hidden; a click emits the card's url through onRetryClicked.
    retryButton->hide();
    connect(retryButton, &QPushButton::clicked, this, &PhotoItem::onRetryClicked);

    cardLayout->addWidget(thumbnailLabel);
    cardLayout->addWidget(nameLabel);
    cardLayout->addWidget(retryButton);
    cardLayout->addStretch();

    // The badge is not in the layout, so it is positioned by hand. Doing that on the next turn
    // places and raises it after the layout has arranged the other children, and resizeEvent
    // places it again after later size changes.
    QTimer::singleShot(0, this, [this]() { placeBadge(); });
}

void PhotoItem::placeBadge()
{
    if (!statusLabel)
        return;
    // Example: a 90×120 card at scale 1 puts the 10×10 badge at (75, 105), 5px in from the right
    // and bottom edges. raise keeps it above the layout's children.
    statusLabel->setGeometry(width() - sc(15), height() - sc(15), sc(10), sc(10));
    statusLabel->raise();
}

void PhotoItem::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeBadge();
}

void PhotoItem::applyStatusBadgeStyle(int status)
{
    const QString box = QStringLiteral("    min-width: ") + s(10) + QStringLiteral("px;    max-width: ") + s(10)
                        + QStringLiteral("px;    min-height: ") + s(10) + QStringLiteral("px;    max-height: ") + s(10)
                        + QStringLiteral("px;}");
    // Status 1 gets the slate badge, 2 the failed gradient, and 0 or any other value the done
    // gradient. box pins the badge to 10×10.
    if (status == 1) {
        statusLabel->setStyleSheet(Theme::sheet(
            QStringLiteral("QLabel {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @slateLight, stop:1 @slate);"
                           "    color: @slateText;    font-size: ")
            + s(8) + QStringLiteral("px;    font-weight: 600;    border: 1px solid @slateFrame;    border-radius: ") + s(4)
            + QStringLiteral("px;") + box));
    } else {
        const QString gradient = Theme::sheet(status == 2 ? QStringLiteral("stop:0 @badgeFailedTop, stop:1 @badgeFailed")
                                                          : QStringLiteral("stop:0 @badgeDoneTop, stop:1 @badgeDone"));
        statusLabel->setStyleSheet(QStringLiteral("QLabel {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, ") + gradient
                                   + QStringLiteral(");    color: white;    font-size: ") + s(8)
                                   + QStringLiteral("px;    font-weight: 700;    border-radius: ") + s(4)
                                   + QStringLiteral("px;    border: none;") + box);
    }
    placeBadge();
}

void PhotoItem::applyCardStyle()
{
    // Only importFlag 0 gets the done-colored border; every other status uses the plain frame with
    // the accent hover.
    if (photo.importFlag == 0) {
        setStyleSheet(Theme::sheet(QStringLiteral("QFrame {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @panel, stop:1 @lightFace);"
                                                  "    border: ")
                                   + s(1) + QStringLiteral("px solid @badgeDone;    border-radius: ") + s(6) + QStringLiteral("px;    margin: ")
                                   + s(1)
                                   + QStringLiteral("px;}QFrame:hover {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @panel, stop:1 @cardDoneHoverFace);"
                                                    "    border: ")
                                   + s(2) + QStringLiteral("px solid @cardDoneHoverFrame;    margin: ") + s(1) + QStringLiteral("px;}")));
    } else {
        setStyleSheet(Theme::sheet(QStringLiteral("QFrame {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @panel, stop:1 @lightFace);"
                                                  "    border: 1px solid @cardFrame;    border-radius: ")
                                   + s(6) + QStringLiteral("px;    margin: ") + s(1)
                                   + QStringLiteral("px;}QFrame:hover {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @panel, stop:1 @cardHoverFace);"
                                                    "    border: ")
                                   + s(1) + QStringLiteral("px solid @accent;    margin: ") + s(0) + QStringLiteral("px;}")));
    }
}

void PhotoItem::setEntry(const PhotoInfo &entry)
{
    // A pooled card gets a new entry here. The name is reset only when it differs, the picture or
    // placeholder is always set, and setStatus restyles only when the status differs from the one
    // last styled.
    const bool renamed = entry.img_name != photo.img_name;
    photo = entry;
    if (renamed)
        showName();
    if (!photo.thumbnail.isNull())
        showPicture();
    else
        showPlaceholder();
    setStatus(entry.importFlag);
}

void PhotoItem::setStatus(int status)
{
    // importFlag is stored even when the status is unchanged; only the restyle is skipped.
    photo.importFlag = status;
    if (status == styledStatus)
        return;
    styledStatus = status;
    statusLabel->setText(statusSymbol(status));
    applyStatusBadgeStyle(status);
    applyCardStyle();
}

void PhotoItem::showName()
{
    const QString name = photo.img_name;
    // Example: a 25-character name shows its first 17 characters plus "...", 20 in all, and the
    // tooltip keeps the full name.
    nameLabel->setText(name.size() > 20 ? name.left(17) + QStringLiteral("...") : name);
    nameLabel->setToolTip(name);
}

void PhotoItem::showPicture()
{
    // Placeholder text, or no style sheet yet (the first call from setupUI), means the label still
    // wears the placeholder style or none. It is switched to the picture frame once, and later
    // pictures only replace the pixmap.
    if (!thumbnailLabel->text().isEmpty() || thumbnailLabel->styleSheet().isEmpty()) {
        thumbnailLabel->setText(QString());
        thumbnailLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    background-color: @panel;    border: 1px solid @slate;    border-radius: ")
                                                   + s(4) + QStringLiteral("px;    padding: ") + s(2) + QStringLiteral("px;}")));
    }
    // Scaled to 74×55 with aspect kept, so it fits inside the 78×59 label and its 2px padding.
    thumbnailLabel->setPixmap(
        photo.thumbnail.scaled(sc(74), sc(55), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PhotoItem::showPlaceholder()
{
    // Non-empty text means the placeholder is already shown, so repeated calls do nothing. Coming
    // from a picture, the pixmap is cleared first.
    if (!thumbnailLabel->text().isEmpty())
        return;
    thumbnailLabel->setPixmap(QPixmap());
    thumbnailLabel->setText(QStringLiteral("📷\n无预览"));
    thumbnailLabel->setStyleSheet(Theme::sheet(
        QStringLiteral("QLabel {    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @slateTop, stop:1 @slate);"
                       "    border: 1px solid @slateFrame;    border-radius: ")
        + s(4) + QStringLiteral("px;    color: @slateText;    font-size: ") + s(8)
        + QStringLiteral("px;    font-weight: 500;}")));
}

void PhotoItem::setThumbnail(const QPixmap &pixmap)
{
    // A null pixmap leaves the current picture or placeholder as it is.
    if (pixmap.isNull())
        return;
    photo.thumbnail = pixmap;
    showPicture();
}

void PhotoItem::onRetryClicked()
{
    emit retryUploadClicked(photo.url);
}

// ------------------------------------------------------------- tfhomephotos

tfhomephotos::tfhomephotos(QWidget *parent)
    : QWidget(parent)
    , grid(QSize(sc(90), sc(120)), sc(5), sc(5))
{
    setObjectName(QStringLiteral("tfhomephotos"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    cardFeeder = new RowFeeder(this);
    // A zero-interval single-shot timer that scheduleFill starts only when it is idle, so any
    // number of requests in one event-loop turn lead to a single fillView.
    fillTimer = new QTimer(this);
    fillTimer->setSingleShot(true);
    fillTimer->setInterval(0);
    connect(fillTimer, &QTimer::timeout, this, &tfhomephotos::fillView);
    setupUI();
    thumbnailThread = new tfthumbnailthread(this);
    connect(thumbnailThread, &tfthumbnailthread::thumbnailGenerated, this, &tfhomephotos::onThumbnailGenerated);
    connect(thumbnailThread, &tfthumbnailthread::allTasksCompleted, this, &tfhomephotos::onAllThumbnailsCompleted);
}

tfhomephotos::~tfhomephotos()
{
    // The feeder is cancelled first, so no slice runs while members are being torn down.
    cardFeeder->cancel();
    if (thumbnailThread) {
        // Not waited for: a picked photo on a share that hangs holds the
        // thread as long as the share does. It drops the thumbnail in hand
        // and ends; what it had sent goes with this list.
        thumbnailThread->quit();
        HandOver::adopt(thumbnailThread);
        thumbnailThread = nullptr;
    }
    // The scroll area goes with the base class, after these members: its
    // viewport's resizes and its scroll bar's moves then reach no one.
    scrollArea->viewport()->removeEventFilter(this);
    scrollArea->verticalScrollBar()->disconnect(this);
}

void tfhomephotos::setupUI()
{
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(sc(8), sc(8), sc(8), sc(8));
    mainLayout->setSpacing(sc(5));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *accent = new QWidget(this);
    accent->setFixedSize(sc(4), sc(10));
    accent->setStyleSheet(Theme::sheet(QStringLiteral("QWidget {  background-color: @brandBlue;}")));
    titleLabel = new QLabel(QStringLiteral("已选列表"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel {    font-size: ") + s(12)
                                           + QStringLiteral("px;    font-weight: 600;    color: @text;    padding: ") + s(5)
                                           + QStringLiteral("px 0px;}")));
    header->addWidget(accent);
    header->addWidget(titleLabel);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setStyleSheet(Theme::sheet(
        QStringLiteral("QScrollArea {    border-radius: ") + s(10)
        + QStringLiteral("px;    background-color: @pickedListFace;}") + Theme::photoScrollBar(4, 2)));

    gridContainer = new QWidget;
    gridContainer->setObjectName(QStringLiteral("gridContainer"));
    gridContainer->setStyleSheet(QStringLiteral("    background-color: transparent;"));
    scrollArea->setWidget(gridContainer);
    // A new width may change the columns, a new height the rows in view.
    scrollArea->viewport()->installEventFilter(this);
    // Scroll moves call fillView directly rather than through the timer, so cards follow the view
    // on every value change.
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &tfhomephotos::fillView);

    mainLayout->addLayout(header, 0);
    mainLayout->addWidget(scrollArea, 1);
}

bool tfhomephotos::eventFilter(QObject *watched, QEvent *event)
{
    // Only a non-empty list needs refilling after a resize; an empty one has nothing to place.
    if (watched == scrollArea->viewport() && event->type() == QEvent::Resize && !listed.isEmpty())
        scheduleFill();
    return QWidget::eventFilter(watched, event);
}

void tfhomephotos::scheduleFill()
{
    if (!fillTimer->isActive())
        fillTimer->start();
}

void tfhomephotos::updateColumns()
{
    // The column count comes from the viewport width. Only when setColumns reports a change are
    // the existing cards moved; cards made later get their position in attachCard.
    if (!grid.setColumns(grid.columnsFor(scrollArea->viewport()->width())))
        return;
    for (int position : qAsConst(made))
        listed.at(position).card->move(grid.position(position));
}

void tfhomephotos::fillView()
{
    fillTimer->stop();
    updateColumns();
    const int count = listed.size();
    // The container is as tall as all listed rows, even those without cards, so the scroll bar's
    // length covers the whole list.
    gridContainer->setMinimumHeight(grid.contentSize(count).height());
    // The rows in view, a screen above and a screen below them.
    const int top = scrollArea->verticalScrollBar()->value();
    // Example: a viewport 600 tall scrolled to 1200 asks for cards covering pixels 600 to 2400. A
    // viewport not yet sized still counts as one card height.
    const int screen = qMax(scrollArea->viewport()->height(), sc(120));
    int first = 0;
    int end = 0;
    grid.range(count, top - screen, top + 2 * screen, &first, &end);
    QList<int> kept;
    // Cards outside [first, end) go to the pool, and made ends up holding only positions in range.
    for (int position : qAsConst(made)) {
        if (position >= first && position < end)
            kept.append(position);
        else
            releaseCard(position);
    }
    made = kept;
    // Scans forward to the first position without a card. Later positions may already have cards;
    // the slice loop skips those.
    int missing = first;
    while (missing < end && listed.at(missing).card)
        ++missing;
    // Every needed card already exists, so any feeder run left from an earlier view is stopped.
    if (missing >= end) {
        cardFeeder->cancel();
        return;
    }
    // A new fill replaces one under way: the view may have moved since.
    cardFeeder->startRanges(end - missing, [this, missing](int from, int to) {
        // from and to count from missing; the size check ends the loop at the list's end.
        for (int i = missing + from; i < missing + to && i < listed.size(); ++i) {
            if (!listed.at(i).card)
                attachCard(i);
        }
    });
}

void tfhomephotos::attachCard(int position)
{
    Slot &slot = listed[position];
    const PhotoInfo shown = shownEntry(slot);
    PhotoItem *card = nullptr;
    // Pooled cards keep their retry connection, so only new cards are connected. A reused card
    // takes the entry through setEntry.
    if (!cardPool.isEmpty()) {
        card = cardPool.takeLast();
        card->setEntry(shown);
    } else {
        card = new PhotoItem(shown, gridContainer);
        connect(card, &PhotoItem::retryUploadClicked, this, &tfhomephotos::onRetryUploadClicked);
    }
    card->move(grid.position(position));
    card->show();
    slot.card = card;
    made.append(position);
}

void tfhomephotos::releaseCard(int position)
{
    Slot &slot = listed[position];
    // A position without a card is left alone. A released card stays a hidden child of
    // gridContainer and keeps its old entry until attachCard reuses it.
    if (!slot.card)
        return;
    slot.card->hide();
    cardPool.append(slot.card);
    slot.card = nullptr;
}

PhotoInfo tfhomephotos::shownEntry(const Slot &slot) const
{
    // slot.entry indexes selectedFiles. The thumbnail comes from the slot, so a card made again
    // after being pooled shows the picture without asking the thread again.
    PhotoInfo shown = currentOrder.selectedFiles.at(slot.entry);
    shown.importFlag = shownStatus(shown);
    shown.thumbnail = slot.thumbnail;
    return shown;
}

int tfhomephotos::shownStatus(const PhotoInfo &head) const
{
    // A photo's card shows the state of all four copies, kept in its "all"
    // entry; a video's card its own state.
    return currentType == UploadType::Photos ? head.statusOrigin : head.importFlag;
}

void tfhomephotos::clearPhotos()
{
    // The feeder and the timer are stopped first, so neither a slice nor a pending fill reaches
    // the cleared lists.
    cardFeeder->cancel();
    fillTimer->stop();
    // The cards wait, hidden, for the next order's photos.
    for (int position : qAsConst(made))
        releaseCard(position);
    made.clear();
    listed.clear();
    slotByEntry.clear();
    // The container shrinks until the next fill sizes it again.
    gridContainer->setMinimumHeight(0);
}

int tfhomephotos::firstEntryOf(int index) const
{
    // Example: photos take four entries each, so index 7 maps to 4 and index 4 to itself; a
    // video's index is its own first entry.
    return currentType == UploadType::Photos ? index - index % 4 : index;
}

void tfhomephotos::setOrderPhotos(int row, const OrderInfo &order)
{
    Q_UNUSED(row)
    currentOrder = order;
    currentType = uploadTypeOf(order);
    // Results of the previous order still on their way are told apart by
    // index, name and path in onThumbnailGenerated, so nothing waits here.
    thumbnailThread->stop();
    clearPhotos();
    // Another order starts at its top.
    scrollArea->verticalScrollBar()->setValue(0);
    // Example: 12 photo entries give a count of 3; 12 video entries give 12.
    const int count = currentType == UploadType::Photos ? order.selectedFiles.size() / 4 : order.selectedFiles.size();
    titleLabel->setText(QStringLiteral("照片列表 - %1 (%2张)").arg(order.orderpayforkey, QString::number(count)));
    // No slots are made here; they appear as the thread's results arrive. With no files nothing
    // starts and the grid stays empty.
    if (!currentOrder.selectedFiles.isEmpty())
        thumbnailThread->setPhotos(currentOrder.selectedFiles);
}

QString tfhomephotos::title() const
{
    return titleLabel->text();
}

PhotoItem *tfhomephotos::cardForEntry(int index) const
{
    // Maps an entry index to its position. Returns null when the entry has no slot or its slot has
    // no card at the moment.
    const auto known = slotByEntry.constFind(index);
    return known == slotByEntry.constEnd() ? nullptr : listed.at(known.value()).card;
}

QList<PhotoItem *> tfhomephotos::cards() const
{
    // made holds positions in the order their cards were attached; sorting gives list order.
    QList<int> positions = made;
    std::sort(positions.begin(), positions.end());
    QList<PhotoItem *> shown;
    for (int position : qAsConst(positions))
        shown.append(listed.at(position).card);
    return shown;
}

bool tfhomephotos::isFilling() const
{
    // True while slices remain to be fed or a fill is pending.
    return cardFeeder->isRunning() || fillTimer->isActive();
}

int tfhomephotos::addSlot(int index)
{
    // A duplicate entry returns its existing position, so a photo that is already listed adds
    // nothing. New positions follow arrival order, not entry order.
    const auto known = slotByEntry.constFind(index);
    if (known != slotByEntry.constEnd())
        return known.value();
    Slot slot;
    slot.entry = index;
    listed.append(slot);
    slotByEntry.insert(index, listed.size() - 1);
    // Sized, and its card made when near the view, once the turn's other
    // thumbnails are in too.
    scheduleFill();
    return listed.size() - 1;
}

void tfhomephotos::onThumbnailGenerated(QString fileName, QString filePath, QImage thumbnail, int index)
{
    // Checks the index, name, path and first-of-group. The three other entries of a photo's group
    // never get a slot of their own.
    if (index < 0 || index >= currentOrder.selectedFiles.size())
        return;
    const PhotoInfo &entry = currentOrder.selectedFiles.at(index);
    if (entry.img_name != fileName || entry.url != filePath || firstEntryOf(index) != index)
        return;
    Slot &slot = listed[addSlot(index)];
    // Kept at the size the card shows: thousands of picks held a full
    // thumbnail each.
    if (!thumbnail.isNull())
        slot.thumbnail =
            QPixmap::fromImage(thumbnail.scaled(sc(74), sc(55), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Without a card, the pixmap waits in the slot for attachCard.
    if (slot.card)
        slot.card->setThumbnail(slot.thumbnail);
}

int tfhomephotos::indexOfEntry(const PhotoInfo &entry) const
{
    const QList<PhotoInfo> &entries = currentOrder.selectedFiles;
    for (int i = 0; i < entries.size(); ++i) {
        const PhotoInfo &known = entries.at(i);
        // The entry must match on url, name and sizeTag together. The first match wins, and -1
        // means no match.
        if (known.url == entry.url && known.img_name == entry.img_name && known.sizeTag == entry.sizeTag)
            return i;
    }
    return -1;
}

void tfhomephotos::addPhotoItems(const QList<PhotoInfo> &entries)
{
    for (const PhotoInfo &entry : entries) {
        const int index = indexOfEntry(entry);
        // Only whole photos and videos of the shown order are listed: a
        // card nothing could update would show a state it never leaves.
        if (index < 0 || firstEntryOf(index) != index) {
            qCWarning(lcTransfer) << "不是当前订单的照片，未添加卡片:" << entry.img_name << entry.sizeTag;
            continue;
        }
        addSlot(index);
    }
    // fillView is called directly, so the needed cards start now; it also stops the fill that
    // addSlot scheduled.
    fillView();
}

void tfhomephotos::onAllThumbnailsCompleted()
{
    qCDebug(lcTransfer) << "所有缩略图生成完成";
}

void tfhomephotos::onRetryUploadClicked(QString filePath)
{
    emit retryUpload(filePath);
}

void tfhomephotos::updatePhotoStatus(int index, const QString &photoName, int status)
{
    if (index < 0 || index >= currentOrder.selectedFiles.size())
        return;
    // applyResult decides whether the result applies; when it returns false, the card is left
    // unchanged.
    if (!OrderPicks::applyResult(&currentOrder, currentType, index, photoName, status))
        return;
    // Example: a result for photo entry 6 updates the card of entry 4, which shows the state held
    // in entry 4's statusOrigin.
    const int first = firstEntryOf(index);
    if (PhotoItem *card = cardForEntry(first))
        card->setStatus(shownStatus(currentOrder.selectedFiles.at(first)));
}
