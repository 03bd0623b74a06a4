#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "batchdelete/jobs/batchdeleterecords.h"

class ColumnFit;
class BatchDeleteFileModel;
class ElementButton;
class FileScanThread;
class FullScreenLoading;
class QLabel;
class QTableView;
class QThreadPool;

// The right-hand panel of the batch-delete window: the files of the order
// the user clicked, scanned from its folder when the order holds no list
// yet, behind an overlay the user can cancel.
class BatchDelete_FileListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BatchDelete_FileListWidget(QWidget *parent = nullptr);
    ~BatchDelete_FileListWidget() override;

    void showOrderFiles(const QList<BatchDeleteOrderInfo> &orders);
    void startScan(const BatchDeleteOrderInfo &order);
    void setFiles(const QList<BatchDeleteFileInfo> &files);
    void clear();
    void updateFile(const BatchDeleteOrderInfo &order, const BatchDeleteFileInfo &file);
    void updateFile(int row, int status, const QString &errorMessage);
    BatchDeleteOrderInfo currentOrder() const { return shownOrder; }
    void setRefreshEnabled(bool enabled);
    void stopAllScans();

    BatchDeleteFileModel *model() const { return fileModel; }
    QTableView *table() const { return fileTable; }
    // Scans started and not yet disposed of.
    int scanCount() const { return scanThreads.size(); }
    // The orders of the window's search, asked for when a scan starts: an
    // order's folder that is a link or holds another of their folders is
    // not listed as its files (orderFolderRefusal, looked at off this
    // thread before the scan).
    using Search = std::function<QList<BatchDeleteOrderInfo>()>;
    void setSearch(Search search) { searchOrders = std::move(search); }
    // What the count line says.
    QString countText() const;

signals:
    void retrySubmitClicked(int row);
    void retryDeleteClicked(int row);
    void refreshOrderFiles(const QString &orderPhotoId, const QList<BatchDeleteFileInfo> &files);

public slots:
    void onRetrySubmit(int row);
    void onRetryDelete(int row);
    void onScanFinished(const FileScanResult &result);
    void onScanProgress(int filesFound, const QString &folder);

private:
    void setupUI();
    void onRefreshClicked();
    void onScanCancelClicked();
    void removeFinishedScans();
    void dropScans();
    // The folder check of a scan started as ticket: refused, the panel
    // says why; else the folder is scanned.
    void onFolderChecked(int ticket, const BatchDeleteOrderInfo &order, const QString &refusal);
    void scanFolder(const BatchDeleteOrderInfo &order);
    // The width a cell needs to show text whole, paddings included.
    int cellWidth(const QString &text) const;
    // The status column keeps room for the widest status it shows.
    void fitStatus(bool fromScratch, int status = 0);

    BatchDeleteFileModel *fileModel = nullptr;
    QTableView *fileTable = nullptr;
    ColumnFit *columnFit = nullptr;
    QLabel *countLabel = nullptr;
    ElementButton *refreshButton = nullptr;
    QList<FileScanThread *> scanThreads;
    // The one scan whose list may still be shown; a list handed in since
    // (the run's, with its states) or a later scan makes the others stale.
    QPointer<FileScanThread> latestScan;
    BatchDeleteOrderInfo shownOrder;
    Search searchOrders;
    // Folder checks run here, off the window's thread: a share can keep
    // each look waiting. Only the latest ticket's answer counts.
    QThreadPool *checkPool = nullptr;
    int checkTicket = 0;
};
