#pragma once

#include <memory>

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include "base/boxtext.h"
#include "base/ordersearch.h"
#include "batchdelete/jobs/batchdeleterecords.h"

class BatchDelete_FileListWidget;
class BatchDelete_OrderListWidget;
class BatchDeleteRun;
class DatePopup;
class ElementButton;
class FileDeleteProbe;
class QComboBox;
class QDateEdit;
class QLineEdit;

// Paints the items of the batch-delete window's combo boxes: dark under
// the mouse, blue when selected, white otherwise.
class BatchDeleteComboBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The batch-delete window: a branch's finished orders on the left, the
// files of the clicked order on the right. The start button confirms the
// account again and runs the deletion of every ticked order's folder.
class BatchDelete : public QWidget
{
    Q_OBJECT

public:
    explicit BatchDelete(QWidget *parent = nullptr);
    ~BatchDelete() override;

    // The login reply, stored by the tool chooser; not read by the window.
    QJsonObject loginReply;

    // A search: the branch switch, then (with the right to delete) the
    // order list.
    void reqShopInfo();
    // The order list alone, under the last switch.
    void reqOrderList();
    void reqPersons();
    void setControlsEnabled(bool enabled);

    BatchDelete_OrderListWidget *orderPanel() const { return orderList; }
    BatchDelete_FileListWidget *filePanel() const { return fileList; }
    BatchDeleteRun *deleteRun() const { return m_run; }
    DatePopup *datePicker() const { return m_datePopup; }
    int deleteRight() const { return allowDelete; }
    // The file probes of the delete threads (tests put in their own).
    void setFileProbe(std::shared_ptr<const FileDeleteProbe> probe);

signals:
    void changeShop(const QMap<QString, QString> &shop);

public slots:
    void onSearchClick();
    void onBranchSelectionChanged(int index);
    void onSearchTypeChanged(int index);
    void onStartBatchDelete();
    void onOrderSelectionChanged(const QList<BatchDeleteOrderInfo> &orders);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Mid-run the window asks first; the run holds while it asks.
    void closeEvent(QCloseEvent *event) override;

private:
    void initUI();
    void onVerified(bool ok, const QString &account, const QString &password);
    void onOrderClicked(const BatchDeleteOrderInfo &order);
    void onFilesRefreshed(const QString &orderPhotoId, const QList<BatchDeleteFileInfo> &files);
    OrderService::OrderQuery searchQuery() const;
    void onShopSwitched(const OrderService::Branch &branch, const QJsonObject &reply);
    void onOrdersFound(const QJsonArray &data);
    void onRunFinished();
    void onRunStopped();
    void onRunClosedDown();
    bool askStopRun() const;
    // Whether the folders of these orders, outside the branch's common
    // root, are emptied too.
    bool askOutsideFolders(const QList<BatchDeleteOrderInfo> &orders);
    void dropToasts();
    void showBox(bool warning, const BoxText &text);

    QString shopId;
    QString eid;
    QString superId;
    bool closing = false;
    // The close question is open, or 是 was answered and the run is
    // closing down before the window goes.
    bool m_askingToClose = false;
    bool m_closingDown = false;
    // The account has no branch: said once when the window first shows.
    bool m_noShopSaid = false;
    int allowDelete = 0;
    QComboBox *branchCombo = nullptr;
    QComboBox *searchTypeCombo = nullptr;
    QLineEdit *keywordEdit = nullptr;
    QDateEdit *dateEdit = nullptr;
    ElementButton *startButton = nullptr;
    ElementButton *searchButton = nullptr;
    BatchDelete_OrderListWidget *orderList = nullptr;
    BatchDelete_FileListWidget *fileList = nullptr;
    QStringList personIds;
    QString role7id;
    DatePopup *m_datePopup = nullptr;

    // The shop whose switch gave eid, superId and allowDelete: the branch
    // of the orders on screen, whatever the combo shows now.
    QString m_searchedShopId;
    // Whether any search has switched the branch: before that the right to
    // delete is not known, and the start button says a search is missing.
    bool m_branchSwitched = false;
    // Switches to the branch and lists its orders; only the newest search's
    // answer counts.
    OrderSearch *m_search = nullptr;
    // Counts searches and lists shown: a list still to be filled is dropped
    // once a newer one is asked for.
    int m_searchSerial = 0;
    // The ticked orders at the start button, deleted once the account is
    // confirmed.
    QList<BatchDeleteOrderInfo> m_pendingOrders;
    // Every order of the search at the start button: no ticked order's
    // folder may hold one of theirs.
    QList<BatchDeleteOrderInfo> m_pendingSearch;
    BatchDeleteRun *m_run = nullptr;
};
