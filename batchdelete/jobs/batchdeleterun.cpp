#include "batchdelete/jobs/batchdeleterun.h"

#include <algorithm>
#include <utility>

#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QThreadPool>

#include "base/basereq.h"
#include "base/handover.h"
#include "base/orderservice.h"
#include "base/pathutil.h"
#include "batchdelete/jobs/batchdeletethread.h"
#include "batchdelete/jobs/batchdeleteunfinished.h"
#include "batchdelete/jobs/filescanthread.h"

Q_LOGGING_CATEGORY(lcRun, "velquora.batchdelete.run")

namespace {

// How long closing waits for a file that is being deleted right now.
constexpr int kThreadWaitMs = 5000;

} // namespace

BatchDeleteRun::BatchDeleteRun(QObject *parent)
    : QObject(parent)
    , m_folderPool(new QThreadPool(this))
{
    BatchDeleteRecords::registerMetaTypes();
    m_folderPool->setMaxThreadCount(1);
}

BatchDeleteRun::~BatchDeleteRun()
{
    m_running = false;
    m_folderPool->waitForDone();
    // A file being deleted right now is still deleted; its result goes
    // nowhere. Threads that end in time are released here, the others when
    // they end.
    for (const QPointer<BatchdeleteThread> &thread : qAsConst(m_threads)) {
        if (!thread)
            continue;
        disconnect(thread, nullptr, this, nullptr);
        if (thread->wait(kThreadWaitMs))
            delete thread.data();
    }
}

void BatchDeleteRun::setFileProbe(std::shared_ptr<const FileDeleteProbe> fileProbe)
{
    m_probe = fileProbe ? std::move(fileProbe) : FileDeleteProbe::system();
}

void BatchDeleteRun::setQuestionHandler(Question handler)
{
    m_question = std::move(handler);
}

void BatchDeleteRun::setFolderQuestionHandler(FolderQuestion handler)
{
    m_folderQuestion = std::move(handler);
}

bool BatchDeleteRun::start(const BatchDeleteRequests::Branch &branchValues, const QList<BatchDeleteOrderInfo> &orders,
                           const QList<BatchDeleteOrderInfo> &searched)
{
    if (m_running || orders.isEmpty())
        return false;
    m_branch = branchValues;
    // The table may still show what the last batch announced or refused.
    for (const BatchDeleteOrderInfo &done : qAsConst(runOrders)) {
        if (!done.isReached())
            continue;
        forgetEarlier(done.order_photo_id);
        m_earlierOrders.append(done);
    }
    runOrders.clear();
    for (const BatchDeleteOrderInfo &order : orders) {
        BatchDeleteOrderInfo record = order.header();
        record.refusal.clear();
        runOrders.append(record);
    }
    m_folderRefusals.clear();
    m_folderTicket = 0;
    currentOrderIndex = 0;
    fileQueue.clear();
    m_phases.clear();
    m_settledCount = 0;
    m_problems.clear();
    m_stopIndex = -1;
    m_emptyOrders.clear();
    m_notedOrders.clear();
    m_resumedLines.clear();
    m_hold.reset();
    m_openQuestions.clear();
    m_stopping = false;
    m_announcing = false;
    m_running = true;
    qCDebug(lcRun) << "开始批量删除，订单数:" << runOrders.size();
    // Which folder holds another order's is known only from the whole
    // search, and which lies outside the common root only from the disk
    // (links, a share's case): both before the first file of any order
    // goes, and off the caller's thread, since a share can keep a look
    // waiting.
    const int batch = ++m_batchSerial;
    const QList<BatchDeleteOrderInfo> batchOrders = runOrders;
    const QList<BatchDeleteOrderInfo> search = searched + runOrders;
    BatchDeleteRun *self = this;
    HandOver::start(m_folderPool, [self, batch, batchOrders, search]() {
        QList<int> outside;
        const QStringList refusals = orderFolderRefusals(batchOrders, search, &outside);
        HandOver::post(self, [self, batch, refusals, outside]() { self->onPlanned(batch, refusals, outside); });
    });
    return true;
}

void BatchDeleteRun::onPlanned(int batch, const QStringList &refusals, const QList<int> &outside)
{
    if (!m_running || batch != m_batchSerial)
        return;
    if (m_stopping) {
        closeDownIfIdle();
        return;
    }
    if (m_hold.defer([this, batch, refusals, outside]() { onPlanned(batch, refusals, outside); }))
        return;
    m_folderRefusals = refusals;
    if (outside.isEmpty())
        processNextOrder();
    else
        askAboutOutside(outside);
}

void BatchDeleteRun::askAboutOutside(const QList<int> &outside)
{
    QList<BatchDeleteOrderInfo> orders;
    for (const int index : outside)
        orders << runOrders.at(index).header();
    const auto leaveOrGo = [this, outside](bool empty) {
        if (!empty) {
            for (const int index : outside) {
                const QString folder = runOrders.at(index).netpath;
                qCWarning(lcRun) << "订单目录不在分店的公共目录内，未删除:" << runOrders.at(index).label() << folder;
                m_folderRefusals[index] = QStringLiteral("订单目录不在分店的公共目录内，按您的选择未删除: %1").arg(folder);
            }
        }
        processNextOrder();
    };
    if (!m_folderQuestion) {
        leaveOrGo(false);
        return;
    }
    const int ticket = ++m_questionTickets;
    m_folderTicket = ticket;
    QPointer<BatchDeleteRun> self(this);
    // A copy: a window closed while its question is open takes the run,
    // and the handler with it, along.
    const FolderQuestion ask = m_folderQuestion;
    ask(orders, [self, ticket, leaveOrGo](bool empty) {
        // Dropped when a stop for closing came first.
        if (!self || self->m_folderTicket != ticket)
            return;
        self->m_folderTicket = 0;
        leaveOrGo(empty);
    });
}

bool BatchDeleteRun::contains(const QString &orderPhotoId) const
{
    for (const BatchDeleteOrderInfo &order : runOrders) {
        if (order.order_photo_id == orderPhotoId)
            return true;
    }
    return false;
}

BatchDeleteOrderInfo BatchDeleteRun::order(const QString &orderPhotoId) const
{
    const auto find = [&orderPhotoId](const QList<BatchDeleteOrderInfo> &records) {
        return std::find_if(records.cbegin(), records.cend(), [&orderPhotoId](const BatchDeleteOrderInfo &order) {
            return order.order_photo_id == orderPhotoId;
        });
    };
    const auto latest = find(runOrders);
    if (latest != runOrders.cend() && latest->isReached())
        return *latest;
    const auto earlier = find(m_earlierOrders);
    if (earlier != m_earlierOrders.cend())
        return *earlier;
    if (latest != runOrders.cend())
        return *latest;
    BatchDeleteOrderInfo none;
    none.row = -1;
    return none;
}

void BatchDeleteRun::processNextOrder()
{
    if (!m_running)
        return;
    if (m_stopping) {
        closeDownIfIdle();
        return;
    }
    if (m_hold.defer([this]() { processNextOrder(); }))
        return;
    // Folders that must never be emptied as a whole are refused before
    // anything looks into them.
    while (currentOrderIndex < runOrders.size() && !m_folderRefusals.value(currentOrderIndex).isEmpty()) {
        leaveOrder(currentOrderIndex, m_folderRefusals.value(currentOrderIndex));
        if (!m_running)
            return;
        ++currentOrderIndex;
    }
    if (currentOrderIndex >= runOrders.size()) {
        m_running = false;
        emit finished();
        return;
    }
    // The folder itself is asked again now: it may have become a link since
    // the start.
    const int index = currentOrderIndex;
    checkFolder(index, [this, index](const QString &refusal) {
        if (!refusal.isEmpty()) {
            leaveOrder(index, refusal);
            if (!m_running)
                return;
            ++currentOrderIndex;
            processNextOrder();
            return;
        }
        scanOrder(index);
    });
}

void BatchDeleteRun::leaveOrder(int index, const QString &reason)
{
    BatchDeleteOrderInfo &order = runOrders[index];
    qCWarning(lcRun) << "订单未删除:" << order.label() << reason;
    order.refusal = reason;
    m_problems.append({order.label(), reason});
    emit orderSkipped(order.header(), reason);
}

void BatchDeleteRun::forgetEarlier(const QString &orderPhotoId)
{
    const auto same = [&orderPhotoId](const BatchDeleteOrderInfo &earlier) {
        return earlier.order_photo_id == orderPhotoId;
    };
    m_earlierOrders.erase(std::remove_if(m_earlierOrders.begin(), m_earlierOrders.end(), same), m_earlierOrders.end());
}

void BatchDeleteRun::checkFolder(int orderIndex, std::function<void(const QString &refusal)> then)
{
    // Off this thread: a share can keep each look at the folder waiting.
    const QString netpath = runOrders.at(orderIndex).netpath;
    const QString commonRoot = runOrders.at(orderIndex).publicNetpath;
    const int batch = m_batchSerial;
    BatchDeleteRun *self = this;
    HandOver::start(m_folderPool, [self, batch, orderIndex, netpath, commonRoot, then]() {
        const QString refusal = orderFolderRefusal(netpath, commonRoot);
        HandOver::post(self, [self, batch, orderIndex, refusal, then]() {
            self->onFolderChecked(batch, orderIndex, refusal, then);
        });
    });
}

void BatchDeleteRun::onFolderChecked(int batch, int orderIndex, const QString &refusal,
                                     const std::function<void(const QString &refusal)> &then)
{
    if (!m_running || batch != m_batchSerial || orderIndex != currentOrderIndex)
        return;
    if (m_stopping) {
        closeDownIfIdle();
        return;
    }
    if (m_hold.defer([this, batch, orderIndex, refusal, then]() { onFolderChecked(batch, orderIndex, refusal, then); }))
        return;
    then(refusal);
}

void BatchDeleteRun::scanOrder(int orderIndex)
{
    const BatchDeleteOrderInfo &order = runOrders.at(orderIndex);
    auto *scan = new FileScanThread(this);
    m_scanner = scan;
    connect(scan, &FileScanThread::scanFinished, this, [this, scan, orderIndex](const FileScanResult &result) {
        // Released as soon as its result is here.
        scan->deleteLater();
        onOrderScanFinished(orderIndex, result);
    });
    // The folder and its direct subfolders: the same files the panel lists.
    scan->startScan(order.order_photo_id, order.netpath, 2);
}

void BatchDeleteRun::onOrderScanFinished(int orderIndex, const FileScanResult &result)
{
    if (!m_running || m_stopping || orderIndex != currentOrderIndex)
        return;
    // The order's announcement would wait for the answer anyway.
    if (m_hold.defer([this, orderIndex, result]() { onOrderScanFinished(orderIndex, result); }))
        return;
    if (result.unfinishedNote && !m_notedOrders.contains(orderIndex))
        m_notedOrders.append(orderIndex);
    // Only a complete scan is deleted: a cancelled or failed one leaves the
    // order as it is.
    if (result.errorCode != FileScanError::None) {
        skipOrder(result.errorMessage);
        return;
    }
    if (result.files.isEmpty() && result.leftEntries.isEmpty()) {
        qCDebug(lcRun) << "订单目录中没有文件:" << runOrders.at(orderIndex).label();
        m_emptyOrders.append(runOrders.at(orderIndex).label());
        finishOrder();
        return;
    }
    // A folder swapped for a link while it was listed: its list names
    // another place's files, which the service must not be told of.
    checkFolder(orderIndex, [this, orderIndex, result](const QString &refusal) {
        if (!refusal.isEmpty())
            skipOrder(refusal);
        else
            announceOrder(orderIndex, result);
    });
}

void BatchDeleteRun::announceOrder(int orderIndex, const FileScanResult &result)
{
    // Known before any file goes: a run that stops later still does not
    // call this folder emptied.
    BatchDeleteOrderInfo &order = runOrders[orderIndex];
    order.leftEntries = result.leftEntries;
    if (!order.leftEntries.isEmpty())
        qCWarning(lcRun) << "订单目录中有不能删除的项目:" << order.label() << order.leftEntries.size();
    if (result.files.isEmpty()) {
        finishOrder();
        return;
    }
    deletePost_all(order.header(), result.files);
}

void BatchDeleteRun::skipOrder(const QString &reason)
{
    leaveOrder(currentOrderIndex, reason);
    advance();
}

void BatchDeleteRun::deletePost_all(const BatchDeleteOrderInfo &order, const QList<BatchDeleteFileInfo> &files)
{
    auto *request = new BaseReq(this);
    const int index = currentOrderIndex;
    m_announcing = true;
    request->post(OrderService::action(OrderService::Action::DeleteAnnounce),
                  BatchDeleteRequests::deleteBeforeBody(m_branch, order.order_photo_id, files),
                  [this, request, index, files](bool ok, const QJsonDocument &reply) {
                      request->deleteLater();
                      onDeletePostAllReply(index, files, ok, reply);
                  });
}

void BatchDeleteRun::onDeletePostAllReply(int orderIndex, const QList<BatchDeleteFileInfo> &files, bool ok,
                                          const QJsonDocument &reply)
{
    if (!m_running || orderIndex != currentOrderIndex)
        return;
    m_announcing = false;
    // Closing: the order's files are not touched.
    if (m_stopping) {
        closeDownIfIdle();
        return;
    }
    if (m_hold.defer([this, orderIndex, files, ok, reply]() { onDeletePostAllReply(orderIndex, files, ok, reply); }))
        return;
    if (!ok) {
        stop(orderIndex, QStringLiteral("提交数据失败!"));
        return;
    }
    const OrderService::Answer answer = OrderService::check(reply);
    if (!answer.ok) {
        stop(orderIndex, BatchDeleteRequests::refusedListText(answer));
        return;
    }

    BatchDeleteOrderInfo &order = runOrders[orderIndex];
    order.allFiles = files;
    // From now on this record is the order's latest.
    forgetEarlier(order.order_photo_id);
    m_phases = QVector<Phase>(files.size(), Phase::Queued);
    m_settledCount = 0;
    fileQueue = files;
    emit orderFilesAnnounced(order.header(), files);
    if (!m_running)
        return;
    // Two lanes: each takes its next file once the previous one is fully
    // reported.
    deleteOneFile();
    deleteOneFile();
}

void BatchDeleteRun::deleteOneFile()
{
    if (!m_running || m_stopping)
        return;
    if (m_hold.defer([this]() { deleteOneFile(); }))
        return;
    while (!fileQueue.isEmpty()) {
        BatchDeleteFileInfo file = fileQueue.takeFirst();
        if (file.index < 0 || file.index >= m_phases.size() || m_phases.at(file.index) != Phase::Queued)
            continue;
        m_phases[file.index] = Phase::Deleting;
        file.status = BatchDeleteFileStatus::Deleting;
        BatchDeleteOrderInfo &order = runOrders[currentOrderIndex];
        order.allFiles[file.index].status = BatchDeleteFileStatus::Deleting;
        emit fileDeleting(order.header(), file);

        auto *thread = new BatchdeleteThread(nullptr);
        thread->order = order.header();
        thread->file = file;
        thread->probe = m_probe;
        connect(thread, &BatchdeleteThread::deleteFileFinish, this, &BatchDeleteRun::onDeleteFileFinish);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        m_threads.removeAll(QPointer<BatchdeleteThread>());
        m_threads.append(thread);
        thread->start(QThread::InheritPriority);
        return;
    }
}

bool BatchDeleteRun::isCurrentFile(int orderIndex, int fileIndex, Phase phase) const
{
    return m_running && orderIndex == currentOrderIndex && fileIndex >= 0 && fileIndex < m_phases.size()
        && m_phases.at(fileIndex) == phase;
}

void BatchDeleteRun::onDeleteFileFinish(const BatchDeleteOrderInfo &order, const BatchDeleteFileInfo &file)
{
    if (!m_running || currentOrderIndex >= runOrders.size()
        || order.order_photo_id != runOrders.at(currentOrderIndex).order_photo_id
        || !isCurrentFile(currentOrderIndex, file.index, Phase::Deleting)) {
        qCWarning(lcRun) << "忽略重复或过期的删除结果:" << file.filePath;
        return;
    }
    if (file.status == BatchDeleteFileStatus::Deleted) {
        m_phases[file.index] = Phase::Confirming;
        const int index = currentOrderIndex;
        deletePost_one(order.order_photo_id, file, [this, index, file](bool ok) { onDeleteConfirmed(index, file, ok); });
        return;
    }
    settle(file);
    laneStep();
}

void BatchDeleteRun::deletePost_one(const QString &orderPhotoId, const BatchDeleteFileInfo &file,
                                    std::function<void(bool)> done)
{
    qCDebug(lcRun) << "打印一下filePath：" << file.filePath;
    auto *request = new BaseReq(this);
    request->post(OrderService::action(OrderService::Action::DeleteConfirm),
                  BatchDeleteRequests::deleteAfterBody(m_branch, orderPhotoId, file),
                  [this, request, orderPhotoId, file, done](bool ok, const QJsonDocument &reply) {
                      request->deleteLater();
                      onDeletePostOneReply(orderPhotoId, file, done, ok, reply);
                  });
}

void BatchDeleteRun::onDeletePostOneReply(const QString &orderPhotoId, const BatchDeleteFileInfo &file,
                                          const std::function<void(bool)> &done, bool ok, const QJsonDocument &reply)
{
    QString text;
    if (!ok) {
        text = QStringLiteral("删除信息提交失败，需要继续提交吗？");
    } else {
        const OrderService::Answer answer = OrderService::check(reply);
        if (answer.ok) {
            done(true);
            return;
        }
        // The question on a line of its own: it is the box's, and the
        // service's words before it may be long.
        text = answer.messageOr(QStringLiteral("删除信息提交失败")) + QStringLiteral("\n需要继续提交吗？");
    }
    // A run closing down asks nothing: the file stays unconfirmed.
    if (!m_question || m_stopping) {
        done(false);
        return;
    }
    if (m_hold.defer([this, orderPhotoId, file, done, ok, reply]() { onDeletePostOneReply(orderPhotoId, file, done, ok, reply); },
                 [done]() { done(false); }))
        return;
    QPointer<BatchDeleteRun> self(this);
    const int ticket = ++m_questionTickets;
    m_openQuestions.insert(ticket, done);
    m_question(text, [self, ticket, orderPhotoId, file](bool again) {
        if (!self)
            return;
        // Gone when a stop for closing gave the file up meanwhile.
        const std::function<void(bool)> answer = self->m_openQuestions.take(ticket);
        if (!answer)
            return;
        if (again)
            self->deletePost_one(orderPhotoId, file, answer);
        else
            answer(false);
    });
}

void BatchDeleteRun::onDeleteConfirmed(int orderIndex, const BatchDeleteFileInfo &file, bool ok)
{
    if (!isCurrentFile(orderIndex, file.index, Phase::Confirming))
        return;
    BatchDeleteFileInfo outcome = file;
    if (!ok) {
        outcome.status = BatchDeleteFileStatus::SubmitFailed;
        outcome.errorMessage = QStringLiteral("已删除，删除信息未提交");
    }
    settle(outcome);
    laneStep();
}

void BatchDeleteRun::settle(const BatchDeleteFileInfo &file)
{
    m_phases[file.index] = Phase::Settled;
    ++m_settledCount;
    BatchDeleteOrderInfo &order = runOrders[currentOrderIndex];
    order.allFiles[file.index].status = file.status;
    order.allFiles[file.index].errorMessage = file.errorMessage;
    if (file.status == BatchDeleteFileStatus::Deleted)
        order.successFiles.append(file);
    else
        order.failedFiles.append(file);
    emit fileFinished(order.header(), file);
}

// A lane whose file is settled takes the next queued one; the last lane to
// finish moves the run to the next order. A queued file is always still in
// the queue, so an empty queue leaves nothing for this lane.
void BatchDeleteRun::laneStep()
{
    if (!m_running)
        return;
    if (m_stopping) {
        closeDownIfIdle();
        return;
    }
    if (!fileQueue.isEmpty())
        deleteOneFile();
    else if (m_settledCount >= m_phases.size())
        finishOrder();
}

// The run is past the order, not cut short: a note an earlier run left in
// its folder goes, and the end box says what this run did.
void BatchDeleteRun::finishOrder()
{
    if (m_notedOrders.contains(currentOrderIndex)) {
        const BatchDeleteOrderInfo &order = runOrders.at(currentOrderIndex);
        m_resumedLines << QStringLiteral("订单 %1：本次删除了剩余的 %2 个文件")
                            .arg(order.label())
                            .arg(order.successFiles.size());
        const QString folder = order.netpath;
        HandOver::start(m_folderPool, [folder]() { BatchDeleteUnfinished::remove(folder); });
    }
    advance();
}

void BatchDeleteRun::advance()
{
    ++currentOrderIndex;
    fileQueue.clear();
    m_phases.clear();
    m_settledCount = 0;
    processNextOrder();
}

void BatchDeleteRun::hold()
{
    if (m_running && !m_stopping)
        m_hold.hold();
}

void BatchDeleteRun::release()
{
    // In the order they came due; a step may end the run or ask.
    m_hold.release(this);
}

void BatchDeleteRun::stopForClose()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_hold.stop();
    for (const std::function<void(bool)> &answer : std::exchange(m_openQuestions, {}))
        answer(false);
    // Nothing of the batch has begun: its folders stay as they are.
    m_folderTicket = 0;
    fileQueue.clear();
    // A scan only reads: cancelled, it hands back nothing and holds up
    // nothing.
    if (m_scanner)
        m_scanner->cancel(0);
    closeDownIfIdle();
}

void BatchDeleteRun::closeDownIfIdle()
{
    if (!m_running || !m_stopping || m_announcing)
        return;
    for (const Phase phase : qAsConst(m_phases)) {
        if (phase == Phase::Deleting || phase == Phase::Confirming)
            return;
    }
    m_running = false;
    // An order with files announced and not all settled was cut short: its
    // folder gets the note before the run says it is closed down.
    const bool cut = currentOrderIndex < runOrders.size() && !m_phases.isEmpty() && m_settledCount < m_phases.size();
    const QString folder = cut ? runOrders.at(currentOrderIndex).netpath : QString();
    if (cut)
        qCWarning(lcRun) << "批量删除被中断，订单未完成:" << runOrders.at(currentOrderIndex).label();
    BatchDeleteRun *self = this;
    HandOver::start(m_folderPool, [self, folder]() {
        if (!folder.isEmpty())
            BatchDeleteUnfinished::write(folder);
        HandOver::post(self, [self]() { emit self->closedDown(); });
    });
}

BatchDeleteOrderInfo BatchDeleteRun::currentOrder() const
{
    if (!m_running || currentOrderIndex >= runOrders.size()) {
        BatchDeleteOrderInfo none;
        none.row = -1;
        return none;
    }
    return runOrders.at(currentOrderIndex);
}

void BatchDeleteRun::stop(int index, const QString &message)
{
    qCWarning(lcRun) << "批量删除中止:" << message;
    // The row of the order says why, and the end box sums the run up.
    m_stopIndex = index;
    leaveOrder(index, message);
    m_running = false;
    fileQueue.clear();
    emit stopped(message);
}

bool BatchDeleteRun::isClean() const
{
    if (m_stopIndex >= 0 || !m_problems.isEmpty())
        return false;
    for (const BatchDeleteOrderInfo &order : runOrders) {
        if (!order.failedFiles.isEmpty() || !order.leftEntries.isEmpty())
            return false;
    }
    return true;
}

namespace {

// Folders listed under an order in the end box, at most.
constexpr int kFolderLines = 5;

// "（管道、设备或套接字）" for files of one cause, "（1 个删除失败，2 个链接）"
// for more, each cause with its count of files, in the order of the causes.
// A folder that could not be read counts no file: what it holds is not known.
QString notDeletedCauses(int failed, const QList<BatchDeleteLeftEntry> &left)
{
    QMap<int, int> counts;
    for (const BatchDeleteLeftEntry &entry : left) {
        if (entry.files > 0)
            counts[entry.cause] += entry.files;
    }
    if (failed == 0 && counts.size() == 1)
        return QStringLiteral("（%1）").arg(BatchDeleteLeftEntry::causeText(counts.firstKey()));
    QStringList parts;
    if (failed > 0)
        parts << QStringLiteral("%1 个删除失败").arg(failed);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 个%2").arg(it.value()).arg(BatchDeleteLeftEntry::causeText(it.key()));
    return QStringLiteral("（%1）").arg(parts.join(QStringLiteral("，")));
}

// Where the entries left stay: one line per folder, with the files that
// stay in it (a folder left whole with all it holds), in the order found.
QStringList leftFolderLines(const QList<BatchDeleteLeftEntry> &left)
{
    QStringList folders;
    QHash<QString, int> files;
    for (const BatchDeleteLeftEntry &entry : left) {
        const QString folder = entry.folder ? entry.path : QFileInfo(entry.path).path();
        if (!files.contains(folder)) {
            folders << folder;
            files.insert(folder, 0);
        }
        int &count = files[folder];
        count = count < 0 || entry.files < 0 ? -1 : count + entry.files;
    }
    QStringList lines;
    for (int i = 0; i < folders.size() && i < kFolderLines; ++i) {
        const int count = files.value(folders.at(i));
        lines << QStringLiteral("    %1：%2")
                     .arg(PathUtil::toDisplay(folders.at(i)),
                          count < 0 ? QStringLiteral("无法读取") : QStringLiteral("%1 个文件").arg(count));
    }
    if (folders.size() > kFolderLines)
        lines << QStringLiteral("    ……另有 %1 个文件夹").arg(folders.size() - kFolderLines);
    return lines;
}

} // namespace

BoxText BatchDeleteRun::outsideQuestion(const QList<BatchDeleteOrderInfo> &orders)
{
    // A long list is cut in the box and goes whole into its details; what
    // 是 and 否 do is always read.
    QStringList lines;
    bool oneRoot = true;
    for (const BatchDeleteOrderInfo &order : orders) {
        lines << QStringLiteral("订单 %1：%2").arg(order.label(), PathUtil::toDisplay(order.netpath));
        oneRoot = oneRoot && order.publicNetpath == orders.first().publicNetpath;
    }
    BoxText text(oneRoot && !orders.isEmpty() ? QStringLiteral("以下 %1 个订单的目录不在分店的公共目录 %2 内：")
                                                    .arg(orders.size())
                                                    .arg(PathUtil::toDisplay(orders.first().publicNetpath))
                                              : QStringLiteral("以下 %1 个订单的目录不在分店的公共目录内：").arg(orders.size()));
    text.gap()
        .list(lines, QStringLiteral("目录"))
        .gap()
        .line(QStringLiteral("这些目录由服务器设置，也可能确实放在别处。删除会清空这些目录中的文件。"))
        .line(QStringLiteral("选“是”一并删除；选“否”则这些订单不删除，其余订单照常删除。"));
    return text;
}

BoxText BatchDeleteRun::summary() const
{
    Outcome outcome;
    outcome.orders = runOrders;
    outcome.stopIndex = m_stopIndex;
    outcome.problems = m_problems;
    outcome.emptyOrders = m_emptyOrders;
    outcome.resumedLines = m_resumedLines;
    return summaryOf(outcome);
}

BoxText BatchDeleteRun::summaryOf(const Outcome &outcome)
{
    const QList<BatchDeleteOrderInfo> &orders = outcome.orders;
    const int stopIndex = outcome.stopIndex;
    const QList<Problem> &problems = outcome.problems;
    int deleted = 0;
    int notDeleted = 0;
    int unreadFolders = 0;
    int unconfirmed = 0;
    QStringList failedLines;
    QStringList unconfirmedLines;
    for (const BatchDeleteOrderInfo &order : orders) {
        deleted += order.successFiles.size();
        int orderFailed = 0;
        int orderUnconfirmed = 0;
        for (const BatchDeleteFileInfo &file : order.failedFiles) {
            if (file.status == BatchDeleteFileStatus::SubmitFailed)
                ++orderUnconfirmed;
            else
                ++orderFailed;
        }
        // Left entries were never listed, so they are not among the failed.
        int orderLeft = 0;
        int orderUnread = 0;
        for (const BatchDeleteLeftEntry &entry : order.leftEntries) {
            if (entry.files < 0)
                ++orderUnread;
            else
                orderLeft += entry.files;
        }
        if (orderFailed + orderLeft + orderUnread > 0) {
            QStringList parts;
            if (orderFailed + orderLeft > 0) {
                QString part = QStringLiteral("%1 个文件未删除").arg(orderFailed + orderLeft);
                if (orderLeft > 0)
                    part += notDeletedCauses(orderFailed, order.leftEntries);
                parts << part;
            }
            if (orderUnread > 0)
                parts << QStringLiteral("%1 个文件夹无法读取，其中的文件未删除").arg(orderUnread);
            // One item an order: its folders go with it wherever the box
            // cuts the list.
            failedLines << (QStringList{QStringLiteral("订单 %1：%2").arg(order.label(), parts.join(QStringLiteral("，")))}
                            + leftFolderLines(order.leftEntries))
                               .join(QLatin1Char('\n'));
        }
        if (orderUnconfirmed > 0)
            unconfirmedLines << QStringLiteral("订单 %1：%2 个文件已删除，但删除信息未提交")
                                    .arg(order.label())
                                    .arg(orderUnconfirmed);
        notDeleted += orderFailed + orderLeft;
        unreadFolders += orderUnread;
        unconfirmed += orderUnconfirmed;
    }
    const bool stopped = stopIndex >= 0;
    if (!stopped && problems.isEmpty() && outcome.emptyOrders.isEmpty() && notDeleted == 0 && unreadFolders == 0
        && unconfirmed == 0 && outcome.resumedLines.isEmpty())
        return BoxText(QStringLiteral("全部删除完成！"));

    // Totals first, then one section per kind of outcome, each order under
    // the one that fits it: the same case reads the same in every run. The
    // sections' titles and the refused orders' reasons are the box's own
    // words; the lists of orders share what room is left.
    BoxText box;
    if (stopped) {
        box.line(QStringLiteral("批量删除已中止：订单 %1 的文件清单未提交成功，其后的订单没有开始删除")
                     .arg(orders.at(stopIndex).label()));
        box.line(QStringLiteral("已删除 %1 个文件").arg(deleted));
    } else {
        box.line(QStringLiteral("删除结束：已删除 %1 个文件").arg(deleted));
    }
    if (unconfirmed > 0)
        box.line(QStringLiteral("另有 %1 个文件已删除，但删除信息未提交").arg(unconfirmed));
    if (notDeleted > 0)
        box.line(QStringLiteral("共 %1 个文件未删除").arg(notDeleted));
    if (unreadFolders > 0)
        box.line(QStringLiteral("另有 %1 个文件夹无法读取，其中的文件未删除").arg(unreadFolders));
    if (!problems.isEmpty())
        box.line(QStringLiteral("共 %1 个订单未删除").arg(problems.size()));
    if (stopped) {
        // What the stop did not undo: the orders emptied before it.
        QStringList emptied;
        for (int i = 0; i < stopIndex; ++i) {
            const BatchDeleteOrderInfo &order = orders.at(i);
            if (!order.successFiles.isEmpty())
                emptied << QStringLiteral("订单 %1：已删除 %2 个文件").arg(order.label()).arg(order.successFiles.size());
        }
        if (!emptied.isEmpty())
            box.gap().line(QStringLiteral("以下订单已删除：")).list(emptied, QStringLiteral("订单"));
    }
    if (!problems.isEmpty()) {
        // The order the run stopped at comes first: a list always shows
        // its first item, and the service's reason for the stop is the one
        // line of the box the user must read.
        QStringList refused;
        const QString stoppedAt = stopped ? orders.at(stopIndex).label() : QString();
        for (const Problem &problem : problems) {
            const QString item = QStringLiteral("订单 %1 未删除：%2").arg(problem.order, problem.reason);
            if (stopped && problem.order == stoppedAt && !refused.isEmpty())
                refused.prepend(item);
            else
                refused << item;
        }
        box.gap().line(QStringLiteral("以下订单未删除：")).list(refused, QStringLiteral("订单"));
        if (stopped)
            box.lead();
    }
    if (!failedLines.isEmpty())
        box.gap().line(QStringLiteral("以下订单未能全部删除：")).list(failedLines, QStringLiteral("订单"));
    if (!unconfirmedLines.isEmpty())
        box.gap().line(QStringLiteral("以下订单的删除信息未能全部提交：")).list(unconfirmedLines, QStringLiteral("订单"));
    if (!outcome.emptyOrders.isEmpty()) {
        QStringList empty;
        for (const QString &order : outcome.emptyOrders)
            empty << QStringLiteral("订单 %1").arg(order);
        box.gap().line(QStringLiteral("以下订单目录中没有文件，无需删除：")).list(empty, QStringLiteral("订单"));
    }
    if (!outcome.resumedLines.isEmpty())
        box.gap().line(QStringLiteral("以下订单上次删除被中断，本次继续删除：")).list(outcome.resumedLines, QStringLiteral("订单"));
    if (stopped && stopIndex + 1 < orders.size()) {
        QStringList notBegun;
        for (int i = stopIndex + 1; i < orders.size(); ++i)
            notBegun << QStringLiteral("订单 %1").arg(orders.at(i).label());
        box.gap()
            .line(QStringLiteral("以下 %1 个订单没有开始删除：").arg(notBegun.size()))
            .list(notBegun, QStringLiteral("订单"));
    }
    return box;
}
