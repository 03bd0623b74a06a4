#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "importfiles/jobs/deletefilerunnable.h"

class ElementButton;
class QJsonDocument;
class QLabel;
class QThreadPool;
class ShareRoot;
class ThumbnailTableView;

// The originals already stored for the order selected in the import window
// (kind 0): each original with its raw files in a thumbnail grid, with
// refresh, select all, deselect all and delete. Deleting removes each
// photo's local files on the view's own pool first, looking at the share as
// the runs do (ShareRoot), and then tells the service of the photos whose
// files are gone (OriginalsDeleteRun, which tells it also when the view
// has closed meanwhile).
class OriginalView : public QWidget
{
    Q_OBJECT

public:
    explicit OriginalView(QWidget *parent = nullptr);
    ~OriginalView() override;

    void initUi();
    // The order's values by their service names; "importPath" is the
    // order's folder, the only place its photos are deleted from, and
    // "shareRoot" the folder it lies in (its parent when not given).
    void setOrder(const QMap<QString, QString> &order);
    void reqPhotoData();
    void deleteSelectedFiles();

    // Read-only views for tests.
    ThumbnailTableView *grid() const { return thumbnailView; }
    QString title() const;
    bool isIdle() const { return idle; }

public slots:
    void onDeleteFinished(const DeleteFileResult &result);

private slots:
    void onRefreshClicked();
    void onSelectAllClicked();
    void onDeselectAllClicked();
    void onDeleteClicked();

private:
    // The run's jobs, once its root is taken.
    void startDeletes(const std::shared_ptr<ShareRoot> &root);
    void onTelling();
    // Every job has ended and the service has answered.
    void onDeleteTold(const QStringList &told, const QString &refusal);
    void endDelete();
    void finishDelete();
    void onPhotoDataReply(bool ok, const QJsonDocument &reply);
    QString stamp();

    QLabel *titleLabel = nullptr;
    ElementButton *refreshButton = nullptr;
    ElementButton *selectAllButton = nullptr;
    ElementButton *deselectAllButton = nullptr;
    ElementButton *deleteButton = nullptr;
    ThumbnailTableView *thumbnailView = nullptr;
    QString timestamp;
    QMap<QString, QString> order;
    QThreadPool *pool = nullptr;
    bool idle = true;
    // What the run left on disk, one line a photo: the user's to delete by
    // hand.
    QStringList m_leftOnDisk;
    int deleteSuccessCount = 0;
    int deleteFailCount = 0;
    // Since the progress text last changed.
    QElapsedTimer m_progressShown;
    qint64 m_lastStamp = 0;
    // The delete run: its photos, the order they were shown for, the ids
    // the service was told of, and why it did not take them.
    QList<ThumbnailPhoto> m_deleting;
    QMap<QString, QString> m_deleteOrder;
    QSet<QString> m_told;
    QString m_refusal;
};
