#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "base/orderinfo.h"
#include "transferphotos/jobs/tfrunsummary.h"

class OrderNumberButtonDelegate;
class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;
class RowFeeder;
class SharedFolderOpener;
class TfInterruptedScan;

// The upload type an order's picks were made under (from the size tags of
// its picked entries); the current g_uploadType when nothing is picked.
// Reports and counts of an order use this, never the type selected now.
UploadType uploadTypeOf(const OrderInfo &order);

// The order table of the photo-transfer window: one order per row, the
// files picked per order, and the sequencer that hands one order at a time
// to the import engine.
class tfhomeorders_OrderListWidget : public QWidget
{
    Q_OBJECT

public:
    // Asks the user for files: parent, caption, filter; returns the chosen
    // paths (empty when cancelled). Tests replace the file dialog here.
    using FilePicker = std::function<QStringList(QWidget *, const QString &, const QString &)>;
    static void setFilePicker(FilePicker picker);

    explicit tfhomeorders_OrderListWidget(QWidget *parent = nullptr);
    ~tfhomeorders_OrderListWidget() override;

    int openypml = 0;
    int delyp = 0;
    QString headerTitle;

    void clearOrders();
    void addOrderRow(const OrderInfo &order);
    // Replaces the rows with count orders, orderAt(i) giving order i. The
    // table has its count of rows at once; the orders fill them a slice at
    // a time across turns of the event loop, so a search of thousands of
    // orders never holds the window. A new fill or clearOrders drops the
    // orders not added yet; orderCount() is the orders added so far.
    void fillOrders(int count, const std::function<OrderInfo(int)> &orderAt);
    bool isFilling() const;
    OrderInfo currentOrder() const;
    OrderInfo orderAt(int index) const;
    int orderCount() const { return orders.size(); }
    void updateOrder(const OrderInfo &order);
    void updateImportedCounts(const QMap<QString, OrderInfo> &counts);
    // The order's state, and its label in the status cell.
    void setOrderStatus(const OrderInfo &order, OrderRunState state);
    void updateProgress(const OrderInfo &order, int percent);
    void updatePhotoStatus(const OrderInfo &order, int index, const QString &name, int state);
    void setImporting(bool on);
    bool isImporting() const { return importing; }
    void startNext(int afterRow);
    // While held, the "全部导完" box of a finished batch waits: the reports
    // of its last photos and the counts they change are still on their way.
    // Released, a waiting box opens with the figures of then. A new run or
    // a new list of orders drops a box that still waits.
    void holdSummary(bool hold);
    bool isSummaryDue() const { return summaryDue; }
    void countUploadedPhotos(int row, const std::function<void(int, QString)> &done);
    QList<PhotoInfo> addSelectedFiles(const QStringList &files, const OrderInfo &order);
    void setUploadType(int type);

    // Reports of the order that the service did not take: its status cell
    // reads "上报失败" and holds a button that asks for them to be sent again
    // (resubmitReports). An empty list shows the order's status again, as
    // does every change of its status.
    void setReportProblems(const OrderInfo &order, const QStringList &problems);
    // The order's reports are being sent again: the button waits.
    void setReportsResubmitting(const OrderInfo &order);

    // Per-file reports of the order that the service did not take, one
    // line each, under label: a section of the batch's "全部导完" box when
    // the order ran in it, else a box of their own, after any box of the
    // table still open.
    void addReportFailures(const QString &orderPhotoId, const QString &label, const QStringList &failures);

    // What the order's run has to say beside its figures: what it did over
    // of an earlier run cut short ("重新导入 3 张未完成的照片"), or why it
    // did not run (notRun: the summary then counts none of its photos as
    // imported). The 已选 cell's tip, and a line of the summary at the end
    // of the batch. Dropped when the order's next run starts.
    void setResumeNote(const OrderInfo &order, const QString &note, bool notRun = false);

    // The order table's columns, in their order; headers holds their titles.
    enum class Column {
        OrderNumber,
        CustomerName,
        Retoucher,
        Imported,
        Status,
        Selected,
        Actions,
        Path,
        ManPhone,
        WomanPhone,
        Photographer,
        MakeupArtist,
        Selector,
        SelectDone,
    };
    static QString columnTitle(Column column);

    // The texts of a row's cells, by column (tests and the window).
    QString cellText(int row, Column column) const;
    // The table with the buttons of its first and visible rows made.
    QTableWidget *tableWidget();

    // The colour of an order's status cell.
    static QString statusColor(OrderRunState state);

signals:
    void orderSelectionChanged(int row, OrderInfo order);
    void startImportOrder(OrderInfo order);
    void startImportAllOrders(QList<OrderInfo> orders);
    void stopAllImport();
    void importStatusChange(bool importing);
    void importAllFinish();
    void resubmitReports(int row);

public slots:
    void onStartAllClicked();
    void onOpenPhotoPathClicked();
    void onTableSelectionChanged();
    void onSelectPhotosClicked();
    void onCleanPhotosClicked();
    void onRestImportPathClicked();
    void onOrderNumberClicked(int row, QString text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUI();
    // The columns up to the row buttons stay on screen, the path takes what
    // is left of it; the columns behind keep their widths and scroll.
    void fitColumns();
    static int columnOf(Column column) { return int(column); }
    void setCell(int row, Column column, const QString &text);
    // The status and the picks' progress are read whole: their columns
    // never give way below the widest text they have shown.
    void keepWhole(int row, int column, const QString &text);
    void setPathCell(int row, const QString &path);
    // Shows the row's order state, in its colour when coloured.
    void setStatusCell(int row, bool coloured);
    void setRowState(int row, OrderRunState state, bool coloured);
    // The state of a row without picks: interrupted while its folder holds
    // the note of a run cut short, else not selected.
    OrderRunState idleState(int row) const;
    void onInterruptedFound(const QList<int> &rows, const QStringList &orderPhotoIds);
    QWidget *makeOperationCell(int row);
    // Gives the first rows and the rows on screen their buttons where they
    // have none yet.
    void makeOperationCells();
    // The row a row button stands for, or -1 when it no longer exists.
    int rowOfSender() const;
    // Whether order names the stored order of its row (same id); logs and
    // returns false otherwise.
    bool holdsOrder(const OrderInfo &order, const char *what) const;
    void refreshStartButton();
    void updateOperationButtons();
    void showInfo(const QString &title, const QString &text);
    // The "全部导完" box of the orders the batch ran.
    BoxText summaryBox() const;
    void showLateReportFailures();
    void showSummaryWhenSettled();
    // The style of the "全部导完" box: wide enough for its longest line.
    QString summaryBoxSheet(const QString &text) const;

    SharedFolderOpener *folderOpener = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    QStringList headers;
    QTableWidget *table = nullptr;
    bool fitting = false;
    // The widest text shown in each column kept whole, and the width each
    // text needs (measured once: a search shows the same texts in every
    // row).
    QHash<int, int> wholeWidths;
    QHash<QString, int> textWidths;
    OrderNumberButtonDelegate *orderNumberDelegate = nullptr;
    QHBoxLayout *toolbarLayout = nullptr;
    QPushButton *startAllButton = nullptr;
    QButtonGroup *typeGroup = nullptr;
    QRadioButton *photoTypeButton = nullptr;
    QRadioButton *trialVideoButton = nullptr;
    QRadioButton *retouchedVideoButton = nullptr;
    QList<OrderInfo> orders;
    bool importing = false;
    QTimer *operationCellTimer = nullptr;
    RowFeeder *feeder = nullptr;
    QHash<int, QString> resumeNotes;
    // Rows of orders the batch did not run.
    QSet<int> notRunRows;
    TfInterruptedScan *interruptedScan = nullptr;
    // Rows whose order's last run was cut short and has not been finished
    // since.
    QSet<int> interruptedRows;
    bool summaryDue = false;
    bool summaryHeld = false;
    // Rows of the orders run since the last "全部导完" box, in the order
    // they first ran.
    QList<int> batchRows;
    // Failed reports of the batch's orders, by row, for its box.
    QHash<int, QStringList> unreported;
    // Boxes of failed reports that came outside a batch, shown one by one.
    QList<BoxText> lateFailures;
    // A box of this table is open: the next waits for it.
    bool summaryOpen = false;
};
