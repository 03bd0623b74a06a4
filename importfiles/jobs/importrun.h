#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/boxtext.h"
#include "base/fileerror.h"
#include "base/runhold.h"
#include "importfiles/jobs/importfilecopyrunnable.h"
#include "importfiles/jobs/importpick.h"
#include "importfiles/jobs/importrecords.h"
#include "importfiles/jobs/importreport.h"
#include "importfiles/jobs/importunfinished.h"

class QJsonDocument;
class QThreadPool;
class ShareRoot;

// The import of one search's orders: their records with the files picked
// for each, and the run over them. A run goes order after order: the files
// of one order are copied four at a time, the order is reported to the
// service ("savepicpath_batch"), and the next order with files to copy
// follows, until none is left or the service names files to import again.
// A failed file can be copied again at any time (retry): a retry that
// completes its order reports that order.
//
// The run is the one home of the records: the window shows what the
// signals say and asks the questions. No widgets: tests drive it directly.
class ImportRun : public QObject
{
    Q_OBJECT

public:
    using Branch = ImportReport::Branch;

    // Why the service did not take an order's report: it could not be
    // reached (or said nothing understood), or it refused with message.
    struct Refusal
    {
        bool unreachable = false;
        QString message;
    };
    // Asks whether a report the service did not take is sent again:
    // answer(true) sends it again, answer(false) stops the run. A run
    // without a question stops.
    using Question = std::function<void(const Refusal &refusal, std::function<void(bool)> answer)>;

    // An order an earlier run left unfinished (its note was there) that
    // this run completed: the files it copied and those the cut run had.
    struct Redone
    {
        QString order;
        int copied = 0;
        int kept = 0;
    };

    enum class Start {
        Started,
        // A run is on already.
        Running,
        NoOrders,
        // No order has a file that is not copied, nor a report the service
        // has not taken.
        NothingToImport,
    };

    enum class Retry {
        Started,
        // A copy to the file's target is under way or waits.
        Busy,
        // Not a failed file of an order's current pick.
        Refused,
    };

    // type is the window's ImportType.
    ImportRun(int type, Question question, QObject *parent = nullptr);
    ~ImportRun() override;

    int importType() const { return m_type; }

    // A new search's orders: the run and every copy stop, the records go,
    // and the listed orders wait to be added (addListed), so that a long
    // list is taken a slice at a time. Returns what the list says beside
    // its orders.
    ImportRecords::ListOptions list(const QJsonArray &data, const QJsonObject &reply, const Branch &branch);
    int listedCount() const { return m_listed.size(); }
    // Adds the listed order at index as the record of that row; the rows
    // are added in order.
    const ImportOrder &addListed(int index);
    // Stops the run and every copy and drops the records.
    void clearOrders();
    const QList<ImportOrder> &orders() const { return m_orders; }
    bool isOrderAt(int row, const QString &orderPhotoId) const;
    // The branch the orders were listed under: every request about them
    // speaks for it.
    const Branch &branch() const { return m_branch; }

    // Makes the folders of the order at row (settled: its folder settled
    // into importPath) and reads the files picked for it, off the caller's
    // thread (ImportPick): both may lie on a share that answers slowly or
    // not at all. pickPrepared follows unless a later pick or a clear of
    // the order, or a list without it at row, came meanwhile. Returns the
    // pick's ticket.
    int preparePick(int row, const ImportOrder &settled, const QStringList &paths);
    // Whether the order's pick of ticket is still being prepared.
    bool isPreparing(const QString &orderPhotoId, int ticket) const;
    // Whether any pick is.
    bool isPreparingPick() const { return !m_pickTickets.isEmpty(); }
    // The files picked for the order at row, whose folder (made already) is
    // folder: they replace its earlier pick and the results of that pick.
    // False when the row holds another order or a run is on.
    bool takePick(int row, const QString &orderPhotoId, const QString &folder, const QList<ImportFile> &files);
    // Drops the order's pick, and one still being prepared; copies of it
    // still under way are not recorded.
    void clearPick(int row);

    // Starts with the first order that has files to copy, or whose report
    // the service has not taken. Copies under way (retries) are stopped
    // first.
    Start start();
    // Stops the run: queued copies never start, running ones are cancelled
    // and report when they end; the order is not reported.
    void stop();
    // Copies one failed file of an order's current pick again, or one the
    // service wants again, with or without a run.
    Retry retry(const ImportFile &file);

    bool isRunning() const { return m_running; }
    // The row of the order the run is at; -1 before the first.
    int runRow() const { return m_importRow; }
    // Copy jobs queued or running.
    int jobsInFlight() const { return m_inFlight.size(); }
    // A run is on, or a copy that no stop has cancelled (a retry) is under
    // way; a cancelled copy still ending is no work of the window's.
    bool isBusy() const;
    // The order the run is at, none when no run is on.
    const ImportOrder *currentOrder() const;
    // Orders after row with files still to copy.
    int waitingAfter(int row) const;
    // What the latest run completed of orders an earlier run left.
    const QList<Redone> &redone() const { return m_redone; }
    // The box at the end of the latest run: "导入完成！", how many of its
    // files failed in how many of its orders, and what it completed of
    // orders an earlier run left.
    BoxText endText() const;
    // The same of a run over ran that completed redone.
    static BoxText endText(const QList<ImportOrder> &ran, const QList<Redone> &redone);
    // What a run completed of orders an earlier run left, one line an order.
    static QStringList redoneLines(const QList<Redone> &redone);

    // While the window asks whether to close: queued copies go back and no
    // copy starts; running ones finish and are recorded. An order that
    // completes, a report's answer, the next order, the end: each waits
    // for release(), and runs then in the order it came due. stopForClose()
    // drops them and stops the run: the order keeps its note.
    void hold();
    void release();
    bool isHeld() const { return m_hold.isHeld(); }
    void stopForClose();

    // For good, before the window goes: every copy is stopped, and the
    // copies and folder jobs still running end on their own, unwaited for
    // (HandOver::adopt). Nothing is emitted after it.
    void shutDown();

    // The "savepicpath" report of one copied file; the program sends the
    // batch report instead.
    void upImportPhotoInfo(const ImportOrder &order, const ImportFile &file);

public slots:
    void onFileCopyFinished(ImportFile file);
    void onFileCopyCancelled(ImportFile file);

signals:
    // The pick preparePick began: the order's folders made (or why not)
    // and the records of its files.
    void pickPrepared(int row, const ImportOrder &settled, const ImportPick::Prepared &prepared);
    void runningChanged(bool running);
    // A file of the order at row has a new state (its copy's result, or
    // waiting again).
    void fileChanged(int row, const ImportFile &file);
    void orderStateChanged(int row, const ImportOrderState &state);
    // The order's first file is in its folder, reported to the service.
    void orderFolderChanged(int row, const QString &folder);
    // The service took the order's report; its counts are in the record.
    void orderReported(int row, const ImportOrder &order);
    // The service wants the names imported again; endsRun: the run stopped
    // at the order.
    void reimportWanted(int row, const ImportReport::Reimport &names, bool endsRun);
    // The share the order folders lie on went away: the run stopped.
    void shareLost(const QString &root);
    // The folder of the order at row could not be read whole when it was
    // to be reported: nothing was reported, the order waits for the next
    // start. endsRun: the run stopped at the order.
    void folderUnread(int row, const FileError &failure, bool endsRun);
    // The run went through every order with files to copy.
    void finished();

private:
    void onPickPrepared(int row, int ticket, const ImportOrder &settled, const ImportPick::Prepared &prepared);
    void stopRun();
    void stopAllImports();
    void startNextOrder();
    void finishSequence();
    void startOrder(int row);
    void onOrderBegun(int row, const QString &orderPhotoId, int runId, const ImportUnfinished::Begin &begin,
                      const std::shared_ptr<ShareRoot> &root);
    // The root of the order's folder as this run took it; none before the
    // run came to the order (a retry outside a run).
    std::shared_ptr<ShareRoot> runRoot(const ImportOrder &order) const;
    // The share went away mid-run: the run stops and says so, once.
    void stopForLostRoot(const std::shared_ptr<ShareRoot> &root);
    void startJob(ImportFile file);
    void startDeferred(const QString &key);
    void restartAfterHold(const QList<ImportFile> &taken);
    bool isCurrentPick(const ImportFile &file) const;
    void recordResult(const ImportFile &file);
    void orderCompleted(int row, bool byRetry);
    void importNextOrder();
    void reportOrder(int row, bool byRetry);
    void onFolderListed(int row, const QString &orderPhotoId, int seq, bool byRetry, int runId,
                        const ImportReport::FolderListing &listing, const std::shared_ptr<ShareRoot> &lostRoot);
    // The order's folder could not be read: no report, and the run stops
    // there, on the share's words when lostRoot says it went.
    void withholdReport(int row, const QString &orderPhotoId, int seq, bool byRetry, int runId,
                        const FileError &failure, const std::shared_ptr<ShareRoot> &lostRoot);
    void onBatchReply(int row, const QString &orderPhotoId, int seq, bool byRetry, int runId,
                      const ImportReport::FolderListing &listing, bool ok, const QJsonDocument &reply);
    void askResubmit(const Refusal &refusal, int row, const QString &orderPhotoId, bool byRetry, bool runOrder,
                     int runId);
    void noteOrderReported(ImportOrder *order);
    // The copied files of the order at row whose names the service wants
    // again are no longer copied.
    void markWantedAgain(int row, const ImportReport::Reimport &names);
    void upImportOrderPath(const ImportOrder &order);
    void setRunning(bool running);

    const int m_type;
    const Question m_question;
    QList<ImportOrder> m_orders;
    // The orders of the latest list not yet added.
    QJsonArray m_listed;
    Branch m_branch;
    // Changes with every pick or clear of an order's files (and differs
    // between lists), so results of an earlier pick are told apart.
    int m_generation = 0;
    // Picks being prepared, by order: the latest ticket of each.
    QHash<QString, int> m_pickTickets;
    int m_pickSerial = 0;

    bool m_running = false;
    // The window is going: nothing more is done or said.
    bool m_closing = false;
    int m_importRow = -1;
    int m_runId = 0;
    // Numbers the order reports, so an answer is matched to its own report
    // even when a later list has the order again.
    int m_reportSeq = 0;
    // Shared by every copy job started since the last stop.
    ImportFileCopyRunnable::CancelFlag m_cancel;
    // One job per target file: the claim of the job copying to each target
    // and the file it copies.
    struct Job
    {
        ImportFileCopyRunnable::ClaimFlag claim;
        ImportFile file;
        // The flag the job was started with: set once a stop cancelled it.
        ImportFileCopyRunnable::CancelFlag cancel;
    };
    QHash<QString, Job> m_inFlight;
    // Files whose target was still being written by an earlier job; they
    // start when that job reports.
    QHash<QString, ImportFile> m_deferred;
    RunHold m_hold;
    // Order folders whose note this run wrote: a stop here is not a run
    // cut short, the records say what is left.
    QSet<QString> m_ownNotes;
    // The notes of the orders this object's runs came to, by folder: the
    // copies they record are kept by the next run of the order.
    QHash<QString, std::shared_ptr<CopyRecordNote>> m_notes;
    QList<Redone> m_redone;
    // The rows of the orders the latest run went to, in its order.
    QList<int> m_runRows;
    // The roots of the orders' folders, taken when the run first came to
    // each, by folder: a root on another volume later is gone for the run.
    QHash<QString, std::shared_ptr<ShareRoot>> m_runRoots;
    // Copies, four at a time.
    QThreadPool *m_copyPool = nullptr;
    // Looks at order folders (picks' folders, notes, the report's
    // listings) off the caller's thread, one job after the other.
    QThreadPool *m_folderPool = nullptr;
};
