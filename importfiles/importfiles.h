#pragma once

#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/ordersearch.h"
#include "importfiles/jobs/importrecords.h"
#include "importfiles/jobs/importrun.h"

class ImportFilePane;
class ImportFileTableModel;
class ImportOrderTable;
class ImportSearchBar;
class OriginalView;
class QPushButton;
class QSplitter;
class QTableView;
class QTableWidget;
class RowFeeder;
class SharedFolderOpener;
class UnfinishedScan;

// The file-import window of the two import cards: originals (camera JPEGs
// and their raw files) or retouched photos. The user searches a branch's
// orders, picks files per order and imports them; the run (ImportRun)
// copies and reports, the window shows what it says and asks its
// questions. Kind 0 also shows the selected order's stored originals below
// the file list.
class ImportFiles : public QMainWindow
{
    Q_OBJECT

public:
    explicit ImportFiles(QWidget *parent = nullptr);
    ~ImportFiles() override;

    // Builds the window for originals (0) or retouched photos (1); called
    // once, right after construction.
    void setImportType(int type);

    QString cellText(int row, const QString &header) const;
    void showOrderFiles(int row);
    void clearOrders();

    // Read-only views for the window's own checks and for tests.
    const QList<ImportOrder> &orderList() const { return m_run->orders(); }
    int shownRow() const { return currentRow; }
    bool isImporting() const { return m_run->isRunning(); }
    int runRow() const { return m_run->runRow(); }
    QTableWidget *orderTable() const;
    QTableView *fileTable() const;
    ImportFileTableModel *fileTableModel() const;
    OriginalView *originals() const { return originalView; }
    QStringList headers() const;
    // Copy jobs queued or running.
    int jobsInFlight() const { return m_run->jobsInFlight(); }
    // Picks whose folders are still being made, off the window's thread.
    bool isPreparingPick() const { return m_run->isPreparingPick(); }
    // The listed orders are still being added, or their folders looked at
    // for a cut run's note.
    bool isLookingForCutRuns() const;

signals:
    void orderSelectionChanged(int row, ImportOrder order);
    void startImportFiles(ImportOrder order);
    void startImportAllFiles(QList<ImportOrder> orders);

public slots:
    void onSearchClick();
    void onOrderTableSelectionChanged();
    void onOrderNumberClicked(int row, QString text);
    void onSelectFilesClicked(int row);
    void onClearFilesClicked(int row);
    void onOpenDirClicked(int row);
    void onRetryImportClicked(int row);
    void onStartAllClicked();

protected:
    void showEvent(QShowEvent *event) override;
    // Mid-run the window asks first; the run holds while it asks.
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    void connectRun();
    void halveSplitter();
    void onOrdersFound(const QJsonArray &data, const QJsonObject &reply, const ImportRun::Branch &branch);
    void selectFilesButtonClicked(int row);
    // A pick prepared off this thread (ImportRun::preparePick): taken when
    // no run has begun meanwhile and the folders and names allow it.
    void onPickPrepared(int row, const ImportOrder &order, const ImportPick::Prepared &prepared);
    void applyPick(int row, const QString &orderPhotoId, const QString &folder, const QList<ImportFile> &files);
    // The names the service wants again; endsRun: the run stopped there,
    // and once the dialog has gone a box says what the stop left undone.
    void showReimport(int row, const ImportReport::Reimport &names, bool endsRun);
    // Orders of the list whose earlier import was cut short (their folders
    // hold its note): marked so, until files are picked for them.
    void onInterruptedFound(const QList<int> &rows, const QStringList &orderPhotoIds);
    // What an order's row says when it holds no pick.
    ImportOrderState idleState(int row) const;

    int importType = Originals;
    int currentRow = -1;
    int openypml = 1;
    int delyp = 0;
    // The panes have their first sizes (halves) or the user's.
    bool splitterSized = false;
    bool m_closing = false;
    // The account has no branch: said once when the window first shows.
    bool m_noShopSaid = false;
    RowFeeder *m_rowFeeder = nullptr;
    // Switches to the branch and lists its orders; only the newest search's
    // answer counts.
    OrderSearch *m_search = nullptr;
    ImportRun *m_run = nullptr;
    UnfinishedScan *m_interruptedScan = nullptr;
    // The listed orders whose earlier import was cut short, by id.
    QSet<QString> m_interrupted;

    ImportSearchBar *m_searchBar = nullptr;
    ImportOrderTable *m_orderTable = nullptr;
    QPushButton *startAllButton = nullptr;
    ImportFilePane *m_filePane = nullptr;
    QSplitter *splitter = nullptr;
    OriginalView *originalView = nullptr;
    SharedFolderOpener *folderOpener = nullptr;
};
