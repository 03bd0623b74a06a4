#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "base/orderinfo.h"
#include "public/cardgrid.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class RowFeeder;
class tfthumbnailthread;

// One picked photo or video of the shown order: thumbnail, name and a badge
// that follows the import state.
class PhotoItem : public QFrame
{
    Q_OBJECT

public:
    explicit PhotoItem(const PhotoInfo &entry, QWidget *parent = nullptr);
    ~PhotoItem() override;

    // The card shows another photo or video: a card out of view is given to
    // the one coming into view.
    void setEntry(const PhotoInfo &entry);
    void setStatus(int status);
    void setThumbnail(const QPixmap &pixmap);

    int status() const { return photo.importFlag; }
    const PhotoInfo &entry() const { return photo; }
    QString badgeText() const;
    bool hasThumbnail() const { return !photo.thumbnail.isNull(); }

    static QString statusSymbol(int status);
    static QString statusColor(int status);

signals:
    void retryUploadClicked(QString filePath);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onRetryClicked();

private:
    void setupUI();
    void applyCardStyle();
    void applyStatusBadgeStyle(int status);
    void placeBadge();
    void showName();
    void showPicture();
    void showPlaceholder();

    PhotoInfo photo;
    // The status the badge and frame are styled for: a style sheet set again
    // polishes the card and its labels again.
    int styledStatus = -1;
    QVBoxLayout *cardLayout = nullptr;
    QLabel *thumbnailLabel = nullptr;
    QLabel *nameLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *retryButton = nullptr;
};

// The right-hand panel of the photo-transfer window: the files picked for
// the selected order, one card per photo or video in pick order, listed as
// their thumbnails arrive. An order may have thousands of picks: the cards
// stand at computed places (CardGrid) and exist only for the rows near the
// view, made a slice a turn (RowFeeder) and handed on to other photos as
// the view moves, so neither the pick, the run nor a scroll holds the
// window. What a photo shows (its picture, its state) lives in its slot and
// in the order's entries; a card made later shows it.
class tfhomephotos : public QWidget
{
    Q_OBJECT

public:
    explicit tfhomephotos(QWidget *parent = nullptr);
    ~tfhomephotos() override;

    void setOrderPhotos(int row, const OrderInfo &order);
    void updatePhotoStatus(int index, const QString &photoName, int status);

    // Entries of the shown order (a photo's "all" entry, or a video) listed
    // at once, without waiting for their thumbnails, in the order given; an
    // entry listed already keeps its place.
    void addPhotoItems(const QList<PhotoInfo> &entries);

    // The photos and videos listed so far.
    int itemCount() const { return listed.size(); }
    // The card of the picked photo or video whose first entry has this index
    // in the shown order's picks; null until it is listed and near the view.
    PhotoItem *cardForEntry(int index) const;
    // The cards made, in list order: those of the rows near the view.
    QList<PhotoItem *> cards() const;
    // Cards near the view are still being made.
    bool isFilling() const;
    QString title() const;
    const OrderInfo &shownOrder() const { return currentOrder; }

signals:
    void retryUpload(QString filePath);

public slots:
    void onThumbnailGenerated(QString fileName, QString filePath, QImage thumbnail, int index);
    void onAllThumbnailsCompleted();
    void onRetryUploadClicked(QString filePath);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One listed photo or video.
    struct Slot
    {
        // Index of its first entry in the shown picks.
        int entry = 0;
        // The picture as the card shows it.
        QPixmap thumbnail;
        PhotoItem *card = nullptr;
    };

    void setupUI();
    void clearPhotos();
    // Lists the entry at index of the shown picks when it is not listed yet;
    // returns its place in the list.
    int addSlot(int index);
    // The entry as its card shows it: a photo by the state of all its copies.
    PhotoInfo shownEntry(const Slot &slot) const;
    // The state a card shows of the photo or video whose first entry is head.
    int shownStatus(const PhotoInfo &head) const;
    // Sizes the content for every listed photo, hands the cards that left
    // the view's rows to the pool and makes those of the rows near it.
    void fillView();
    void scheduleFill();
    void attachCard(int position);
    void releaseCard(int position);
    // The columns follow the view's width; the cards move with them.
    void updateColumns();
    // Position of an entry in the shown picks (same file, same size tag), or -1.
    int indexOfEntry(const PhotoInfo &entry) const;
    // Position of the first entry of the photo or video that index belongs to.
    int firstEntryOf(int index) const;

    QVBoxLayout *mainLayout = nullptr;
    QLabel *titleLabel = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *gridContainer = nullptr;
    CardGrid grid;
    QList<Slot> listed;
    // First entry index of a picked file -> its place in listed.
    QHash<int, int> slotByEntry;
    // Places in listed that have a card.
    QList<int> made;
    QList<PhotoItem *> cardPool;
    RowFeeder *cardFeeder = nullptr;
    QTimer *fillTimer = nullptr;
    OrderInfo currentOrder;
    UploadType currentType = UploadType::Photos;
    tfthumbnailthread *thumbnailThread = nullptr;
};
