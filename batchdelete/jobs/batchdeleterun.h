#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include "base/boxtext.h"
#include "base/runhold.h"
#include "batchdelete/jobs/batchdeleterecords.h"
#include "batchdelete/jobs/batchdeleterequests.h"
#include "batchdelete/jobs/filedeleteprobe.h"

class BaseReq;
class BatchdeleteThread;
class FileScanThread;
class QThreadPool;

// One batch deletion, order by order: scan the order's folder, announce the
// whole list to the service, delete the files two at a time, each on its
// own thread, and confirm every deleted file to the service.
//
// The run works from its own copies, taken at start: the branch values and
// each order (id, folder). Every scanned file reaches exactly one final
// state once; an order is done when all of its files have, whatever the
// tables show. Nothing that was not deleted is ever confirmed.
//
// Its records are the one home of a run order's files and their states:
// the order table reads them and keeps none of its own. An order's record
// from an earlier batch stays until a later batch announces the order's
// files again, since until then the table still shows it.
class BatchDeleteRun : public QObject
{
    Q_OBJECT

public:
    // Asks whether a failed confirmation is sent again; answer(true) sends
    // it again, answer(false) gives the file up as "提交状态失败".
    using Question = std::function<void(const QString &text, std::function<void(bool)> answer)>;

    // Asks whether the folders of the orders that lie outside the branch's
    // common root are emptied (liesOutsideCommonRoot), once per batch,
    // before anything of it is announced or deleted: answer(true) empties
    // them with the rest, answer(false) leaves those orders untouched and
    // the end says so.
    using FolderQuestion =
        std::function<void(const QList<BatchDeleteOrderInfo> &orders, std::function<void(bool)> answer)>;

    explicit BatchDeleteRun(QObject *parent = nullptr);
    ~BatchDeleteRun() override;

    void setFileProbe(std::shared_ptr<const FileDeleteProbe> probe);
    void setQuestionHandler(Question handler);
    // Without a handler, orders outside the common root are left.
    void setFolderQuestionHandler(FolderQuestion handler);

    // Starts with copies of the branch values and the orders; false when a
    // run is already going on or there is no order. searched are the other
    // orders of the same search: no order whose folder holds one of theirs
    // (or one of the run's) is deleted. The folders are looked at first,
    // off the caller's thread; the first order begins once that is done
    // (and the folder question, if any, answered).
    bool start(const BatchDeleteRequests::Branch &branch, const QList<BatchDeleteOrderInfo> &orders,
               const QList<BatchDeleteOrderInfo> &searched = {});
    bool isRunning() const { return m_running; }

    // While the window asks whether to close: no file starts, no order
    // begins, nothing ends the run and nothing asks (those steps wait for
    // release()); files being deleted finish, and their confirmations are
    // sent and recorded.
    void hold();
    void release();
    // For good, before the window closes: the waiting steps are dropped,
    // files being deleted finish and are confirmed (a refused confirmation
    // is given up without a question), and the order cut short gets its
    // note. closedDown() follows once nothing is under way; neither
    // finished() nor stopped() does.
    void stopForClose();
    bool isStopping() const { return m_stopping; }
    // The run's record of the order it is at; row -1 when none.
    BatchDeleteOrderInfo currentOrder() const;
    // Whether the order is one of the latest batch's.
    bool contains(const QString &orderPhotoId) const;
    // The run's record of an order (its announced files and their states):
    // the latest batch's once it has announced them, else an earlier
    // batch's; a record whose row is -1 when the order never ran.
    BatchDeleteOrderInfo order(const QString &orderPhotoId) const;
    // The latest batch's records.
    const QList<BatchDeleteOrderInfo> &orders() const { return runOrders; }

    // True when the run was not stopped, no order was refused or failed to
    // scan, every file was
    // deleted and confirmed, and no scan found anything the run leaves (a
    // pipe, socket or device, a name that does not decode, a link, a folder
    // it cannot read, a path too long, files below the depth it lists); an
    // order whose folder held nothing keeps a run clean. summary() says
    // what happened to each order that was not simply emptied, with the
    // real counts and the folders where files stay; after a stop, also the
    // orders emptied before it and those never begun.
    bool isClean() const;
    BoxText summary() const;

    // An order the run left as it was, and why.
    struct Problem
    {
        QString order;
        QString reason;
    };
    // What the end box is made of: the batch's records, the order it
    // stopped at (-1: it did not stop), the orders left and why, those
    // whose folder held nothing, and what it went on with of a batch cut
    // short.
    struct Outcome
    {
        QList<BatchDeleteOrderInfo> orders;
        int stopIndex = -1;
        QList<Problem> problems;
        QStringList emptyOrders;
        QStringList resumedLines;
    };
    static BoxText summaryOf(const Outcome &outcome);
    // The question whether the folders of orders outside the branch's
    // common folder are emptied: every folder it would empty, and what 是
    // and 否 do.
    static BoxText outsideQuestion(const QList<BatchDeleteOrderInfo> &orders);

public slots:
    void processNextOrder();
    // A delete thread's result; a result for a file that is not being
    // deleted (a second report, a stale one) is ignored.
    void onDeleteFileFinish(const BatchDeleteOrderInfo &order, const BatchDeleteFileInfo &file);

signals:
    // The service took the order's file list; deleting starts.
    void orderFilesAnnounced(const BatchDeleteOrderInfo &order, const QList<BatchDeleteFileInfo> &files);
    // An order the run leaves as it was, its record's refusal set: its
    // folder is refused or could not be scanned completely, or the service
    // refused its file list (stopped() follows).
    void orderSkipped(const BatchDeleteOrderInfo &order, const QString &reason);
    void fileDeleting(const BatchDeleteOrderInfo &order, const BatchDeleteFileInfo &file);
    // A file's final state (deleted, failed, or deleted but not confirmed).
    void fileFinished(const BatchDeleteOrderInfo &order, const BatchDeleteFileInfo &file);
    // The service refused the announcement or could not be reached; the
    // later orders are not touched. summary() then sums the run up.
    void stopped(const QString &message);
    void finished();
    void closedDown();

private:
    enum class Phase {
        Queued,
        Deleting,
        Confirming,
        Settled,
    };

    void onPlanned(int batch, const QStringList &refusals, const QList<int> &outside);
    void askAboutOutside(const QList<int> &outside);
    // The order at index is left as it was, for reason.
    void leaveOrder(int index, const QString &reason);
    // Drops an earlier batch's record of the order: a later one stands.
    void forgetEarlier(const QString &orderPhotoId);
    // Asks off this thread whether the order's folder may still be emptied
    // (orderFolderRefusal), then runs then with the answer on this thread,
    // unless the run has moved on, stopped or is held meanwhile.
    void checkFolder(int orderIndex, std::function<void(const QString &refusal)> then);
    void onFolderChecked(int batch, int orderIndex, const QString &refusal,
                         const std::function<void(const QString &refusal)> &then);
    void scanOrder(int orderIndex);
    void onOrderScanFinished(int orderIndex, const FileScanResult &result);
    void announceOrder(int orderIndex, const FileScanResult &result);
    void skipOrder(const QString &reason);
    void deletePost_all(const BatchDeleteOrderInfo &order, const QList<BatchDeleteFileInfo> &files);
    void onDeletePostAllReply(int orderIndex, const QList<BatchDeleteFileInfo> &files, bool ok,
                              const QJsonDocument &reply);
    void deleteOneFile();
    void deletePost_one(const QString &orderPhotoId, const BatchDeleteFileInfo &file, std::function<void(bool)> done);
    void onDeletePostOneReply(const QString &orderPhotoId, const BatchDeleteFileInfo &file,
                              const std::function<void(bool)> &done, bool ok, const QJsonDocument &reply);
    void onDeleteConfirmed(int orderIndex, const BatchDeleteFileInfo &file, bool ok);
    void settle(const BatchDeleteFileInfo &file);
    void laneStep();
    void advance();
    // The service did not take the file list of the order at index.
    void stop(int index, const QString &message);
    void finishOrder();
    void closeDownIfIdle();
    bool isCurrentFile(int orderIndex, int fileIndex, Phase phase) const;

    BatchDeleteRequests::Branch m_branch;
    // An order's files are set when the service has taken their list.
    QList<BatchDeleteOrderInfo> runOrders;
    // Earlier batches' records with announced files, one per order, until
    // the order's files are announced again.
    QList<BatchDeleteOrderInfo> m_earlierOrders;
    // Per order of the run, why its folder is not one order's to empty;
    // decided at the start, before anything is deleted.
    QStringList m_folderRefusals;
    // Which batch the look at the folders belongs to: a stale one is dropped.
    int m_batchSerial = 0;
    // The folder question that is open, 0 when none.
    int m_folderTicket = 0;
    int currentOrderIndex = 0;
    QList<BatchDeleteFileInfo> fileQueue;
    // Per file of the current order, by its index.
    QVector<Phase> m_phases;
    int m_settledCount = 0;
    bool m_running = false;
    bool m_stopping = false;
    // An order's file list is with the service, its answer not yet here.
    bool m_announcing = false;
    // A step that came due while held runs on release; a stop for closing
    // drops it (after its drop, when it has one).
    RunHold m_hold;
    // Refused confirmations whose question is open, by ticket: a stop for
    // closing gives them up.
    QHash<int, std::function<void(bool)>> m_openQuestions;
    int m_questionTickets = 0;
    // Orders (indexes) whose folder held the note of a run cut short, and
    // what this run did with those it got past.
    QList<int> m_notedOrders;
    QStringList m_resumedLines;
    // Looks at a batch's folders before it begins and at each order's again
    // before and after its scan, writes and deletes the notes: off the
    // window's thread, one job after the other.
    QThreadPool *m_folderPool = nullptr;
    QList<Problem> m_problems;
    // The order whose file list stopped the run, -1 when none did.
    int m_stopIndex = -1;
    // Orders whose complete scan found no file: nothing to delete.
    QStringList m_emptyOrders;

    std::shared_ptr<const FileDeleteProbe> m_probe = FileDeleteProbe::system();
    Question m_question;
    FolderQuestion m_folderQuestion;
    QPointer<FileScanThread> m_scanner;
    QList<QPointer<BatchdeleteThread>> m_threads;
};
