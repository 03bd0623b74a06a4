#include "importfiles/jobs/importrun.h"

#include <utility>

#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>

#include "base/globals.h"
#include "base/handover.h"
#include "base/k.h"
#include "base/orderservice.h"
#include "base/pathutil.h"
#include "base/shareroot.h"
#include "importfiles/jobs/importlog.h"

ImportRun::ImportRun(int type, Question question, QObject *parent)
    : QObject(parent)
    , m_type(type == Retouched ? Retouched : Originals)
    , m_question(std::move(question))
    , m_cancel(std::make_shared<std::atomic_bool>(false))
    , m_copyPool(new QThreadPool(this))
    , m_folderPool(new QThreadPool(this))
{
    // The copy jobs hand their records back through queued signals.
    qRegisterMetaType<ImportFile>("ImportFile");
    qRegisterMetaType<ImportOrder>("ImportOrder");
    qRegisterMetaType<ImportOrderState>("ImportOrderState");
    qRegisterMetaType<ImportReport::Reimport>("ImportReport::Reimport");
    qRegisterMetaType<ImportPick::Prepared>("ImportPick::Prepared");
    m_copyPool->setMaxThreadCount(4);
    m_folderPool->setMaxThreadCount(1);
}

ImportRun::~ImportRun()
{
    shutDown();
}

void ImportRun::shutDown()
{
    if (m_closing)
        return;
    m_closing = true;
    m_running = false;
    m_hold.stop();
    stopAllImports();
    // Nothing is waited for: a copy or a look may wait on a share that
    // hangs, as long as it hangs. The jobs hold what they work on, a
    // cancelled copy removes its temporary file whenever the share lets it,
    // and what they send back is dropped with this object; their pools are
    // handed over, still running the jobs queued on them (notes written
    // and removed).
    HandOver::adopt(m_copyPool);
    HandOver::adopt(m_folderPool);
    m_copyPool = nullptr;
    m_folderPool = nullptr;
}

// ------------------------------------------------------------ records

ImportRecords::ListOptions ImportRun::list(const QJsonArray &data, const QJsonObject &reply, const Branch &branch)
{
    clearOrders();
    m_listed = data;
    m_branch = branch;
    return ImportRecords::listOptions(reply);
}

const ImportOrder &ImportRun::addListed(int index)
{
    ImportOrder order = ImportRecords::orderFromJson(m_listed.at(index).toObject(), index);
    order.pickGeneration = ++m_generation;
    m_orders.append(order);
    return m_orders.last();
}

void ImportRun::clearOrders()
{
    // The rows about to go may have copies under way (a run started while
    // the search was answered, or retries): they end first.
    if (m_running)
        stopRun();
    stopAllImports();
    m_orders.clear();
    m_listed = QJsonArray();
}

bool ImportRun::isOrderAt(int row, const QString &orderPhotoId) const
{
    return row >= 0 && row < m_orders.size() && m_orders.at(row).order_photo_id == orderPhotoId;
}

int ImportRun::preparePick(int row, const ImportOrder &settled, const QStringList &paths)
{
    const QString id = settled.order_photo_id;
    const int ticket = ++m_pickSerial;
    m_pickTickets.insert(id, ticket);
    const int type = m_type;
    ImportRun *self = this;
    const QPointer<QObject> guard(this);
    HandOver::start(m_folderPool, [self, guard, row, ticket, settled, paths, type]() {
        const ImportPick::Prepared prepared = ImportPick::prepare(settled, paths, type);
        HandOver::postIfAlive(guard, [self, row, ticket, settled, prepared]() {
            self->onPickPrepared(row, ticket, settled, prepared);
        });
    });
    return ticket;
}

bool ImportRun::isPreparing(const QString &orderPhotoId, int ticket) const
{
    return m_pickTickets.value(orderPhotoId) == ticket;
}

void ImportRun::onPickPrepared(int row, int ticket, const ImportOrder &settled, const ImportPick::Prepared &prepared)
{
    const QString id = settled.order_photo_id;
    // A later pick or a clear of the order came meanwhile.
    if (m_closing || m_pickTickets.value(id) != ticket)
        return;
    m_pickTickets.remove(id);
    if (isOrderAt(row, id))
        emit pickPrepared(row, settled, prepared);
}

bool ImportRun::takePick(int row, const QString &orderPhotoId, const QString &folder, const QList<ImportFile> &files)
{
    if (m_running || !isOrderAt(row, orderPhotoId))
        return false;
    ImportOrder &order = m_orders[row];
    order.pickGeneration = ++m_generation;
    order.importPath = folder;
    order.failedNames.clear();
    order.failedFiles.clear();
    order.importedFiles.clear();
    order.reportOwed = false;
    order.files = files;
    for (ImportFile &file : order.files)
        file.pickGeneration = order.pickGeneration;
    return true;
}

void ImportRun::clearPick(int row)
{
    if (row < 0 || row >= m_orders.size())
        return;
    ImportOrder &order = m_orders[row];
    order.files.clear();
    order.reportOwed = false;
    // A pick still being prepared is dropped with the rest.
    m_pickTickets.remove(order.order_photo_id);
    // Results of copies still under way belong to the dropped pick.
    order.pickGeneration = ++m_generation;
}

bool ImportRun::isCurrentPick(const ImportFile &file) const
{
    if (file.orderRow < 0 || file.orderRow >= m_orders.size())
        return false;
    const ImportOrder &order = m_orders.at(file.orderRow);
    return order.order_photo_id == file.orderPhotoId && order.pickGeneration == file.pickGeneration
        && file.fileIndex >= 0 && file.fileIndex < order.files.size()
        && order.files.at(file.fileIndex).sourcePath == file.sourcePath;
}

bool ImportRun::isBusy() const
{
    if (m_running)
        return true;
    for (const Job &job : m_inFlight) {
        if (!job.cancel->load())
            return true;
    }
    return false;
}

const ImportOrder *ImportRun::currentOrder() const
{
    if (!m_running || m_importRow < 0 || m_importRow >= m_orders.size())
        return nullptr;
    return &m_orders.at(m_importRow);
}

int ImportRun::waitingAfter(int row) const
{
    int waiting = 0;
    for (int next = row + 1; next < m_orders.size(); ++next)
        waiting += ImportRecords::isDue(m_orders.at(next)) ? 1 : 0;
    return waiting;
}

// ------------------------------------------------------------ the run

BoxText ImportRun::endText() const
{
    QList<ImportOrder> ran;
    for (int row : m_runRows) {
        if (row >= 0 && row < m_orders.size())
            ran.append(m_orders.at(row));
    }
    return endText(ran, m_redone);
}

BoxText ImportRun::endText(const QList<ImportOrder> &ran, const QList<Redone> &redone)
{
    // The files that failed, counted as photo transfer's box counts them:
    // a box that said only "导入完成！" read as a success when every copy
    // of an order had failed.
    QStringList failing;
    int failedFiles = 0;
    for (const ImportOrder &order : ran) {
        int failed = 0;
        int succeeded = 0;
        for (const ImportFile &file : order.files) {
            if (file.status == Failed)
                ++failed;
            else if (file.status == Succeeded)
                ++succeeded;
        }
        if (failed == 0)
            continue;
        failedFiles += failed;
        failing << QStringLiteral("订单 %1  总数:%2  成功:%3  失败:%4")
                       .arg(ImportRecords::orderLabel(order))
                       .arg(order.files.size())
                       .arg(succeeded)
                       .arg(failed);
    }
    BoxText text(QStringLiteral("导入完成！"));
    if (!failing.isEmpty()) {
        text.line(QStringLiteral("%1 个订单中有 %2 个文件导入失败，可在文件列表中重试：").arg(failing.size()).arg(failedFiles))
            .list(failing, QStringLiteral("订单"));
    }
    if (!redone.isEmpty())
        text.gap().list(redoneLines(redone), QStringLiteral("订单"));
    return text;
}

QStringList ImportRun::redoneLines(const QList<Redone> &redone)
{
    QStringList lines;
    for (const Redone &order : redone) {
        lines << QStringLiteral("订单 %1 上次导入被中断：本次补齐 %2 个文件，上次已导入的 %3 个文件保留")
                     .arg(order.order)
                     .arg(order.copied)
                     .arg(order.kept);
    }
    return lines;
}

ImportRun::Start ImportRun::start()
{
    if (m_running)
        return Start::Running;
    stopAllImports();
    if (m_orders.isEmpty())
        return Start::NoOrders;
    bool anyPending = false;
    for (const ImportOrder &order : qAsConst(m_orders))
        anyPending = anyPending || ImportRecords::isDue(order);
    if (!anyPending)
        return Start::NothingToImport;
    m_hold.reset();
    ++m_runId;
    setRunning(true);
    m_importRow = -1;
    m_redone.clear();
    m_runRows.clear();
    m_runRoots.clear();
    startNextOrder();
    return Start::Started;
}

void ImportRun::stop()
{
    if (m_running)
        stopRun();
}

void ImportRun::setRunning(bool running)
{
    m_running = running;
    if (!m_closing)
        emit runningChanged(running);
}

void ImportRun::stopRun()
{
    m_running = false;
    ++m_runId;
    stopAllImports();
    setRunning(false);
}

void ImportRun::stopAllImports()
{
    // Handed over when this object went: nothing of it is left to stop.
    if (!m_copyPool)
        return;
    qCDebug(lcImport) << QStringLiteral("停止所有导入任务，当前任务数: %1").arg(m_inFlight.size());
    m_copyPool->clear();
    m_cancel->store(true);
    // Jobs the pool has not started yet never will: they report nothing.
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (ImportFileCopyRunnable::drop(it.value().claim))
            it = m_inFlight.erase(it);
        else
            ++it;
    }
    m_deferred.clear();
    m_cancel = std::make_shared<std::atomic_bool>(false);
    // Running copies are not waited for: one may hang on the share. Each
    // reports when it ends, cancelled or done, and is recorded then.
    // What the notes of the orders not reported hold is written now, and
    // each copy still under way as it lands: the next run keeps them.
    if (!m_notes.isEmpty()) {
        const QList<std::shared_ptr<CopyRecordNote>> notes = m_notes.values();
        HandOver::start(m_folderPool, [notes]() {
            for (const std::shared_ptr<CopyRecordNote> &note : notes)
                note->writeThrough();
        });
    }
    qCDebug(lcImport) << "所有导入任务已停止";
}

void ImportRun::startNextOrder()
{
    for (int row = m_importRow + 1; row < m_orders.size(); ++row) {
        if (ImportRecords::isDue(m_orders.at(row))) {
            startOrder(row);
            return;
        }
    }
    finishSequence();
}

void ImportRun::finishSequence()
{
    if (m_running)
        stopRun();
    emit finished();
}

void ImportRun::startOrder(int row)
{
    m_importRow = row;
    if (!m_runRows.contains(row))
        m_runRows.append(row);
    ImportOrder &order = m_orders[row];
    order.failedNames.clear();
    order.failedFiles.clear();
    for (ImportFile &file : order.files) {
        if (file.status == Succeeded)
            continue;
        // Copied again: an earlier failure waits like a new file.
        file.status = Waiting;
        file.message.clear();
        emit fileChanged(row, file);
    }
    emit orderStateChanged(row, {ImportOrderState::Started});
    // The order's root is looked at, and its note read or written on the
    // share, first, off the caller's thread; the copies start once they are
    // known. A root the run came to before is looked at again: the share
    // may have gone, or been replaced, since.
    const QString folder = PathUtil::toFs(order.importPath);
    const QString id = order.order_photo_id;
    const int runId = m_runId;
    const QString rootPath = order.shareRoot;
    std::shared_ptr<ShareRoot> known = runRoot(order);
    ImportRun *self = this;
    const QPointer<QObject> guard(this);
    HandOver::start(m_folderPool, [self, guard, folder, row, id, runId, rootPath, known]() {
        const std::shared_ptr<ShareRoot> root =
            known || rootPath.isEmpty() ? known : std::make_shared<ShareRoot>(rootPath);
        ImportUnfinished::Begin begin;
        if (!root || root->isThere())
            begin = ImportUnfinished::begin(folder);
        HandOver::postIfAlive(guard, [self, row, id, runId, begin, root]() { self->onOrderBegun(row, id, runId, begin, root); });
    });
}

std::shared_ptr<ShareRoot> ImportRun::runRoot(const ImportOrder &order) const
{
    return m_runRoots.value(PathUtil::toFs(order.shareRoot));
}

void ImportRun::onOrderBegun(int row, const QString &orderPhotoId, int runId, const ImportUnfinished::Begin &begin,
                             const std::shared_ptr<ShareRoot> &root)
{
    if (m_closing || !m_running || runId != m_runId || row != m_importRow || !isOrderAt(row, orderPhotoId))
        return;
    if (m_hold.defer([this, row, orderPhotoId, runId, begin, root]() { onOrderBegun(row, orderPhotoId, runId, begin, root); }))
        return;
    if (root && root->isLost()) {
        stopForLostRoot(root);
        return;
    }
    ImportOrder &order = m_orders[row];
    if (root)
        m_runRoots.insert(PathUtil::toFs(order.shareRoot), root);
    const QString folder = PathUtil::toFs(order.importPath);
    // A note this object wrote stands for its own stop: its records know
    // what is left. Another's is a run cut short.
    order.resumed = begin.found && !m_ownNotes.contains(folder);
    if (!begin.found && begin.error.isEmpty())
        m_ownNotes.insert(folder);
    if (begin.note)
        m_notes.insert(folder, begin.note);
    int started = 0;
    for (ImportFile file : qAsConst(order.files)) {
        if (file.status != Waiting)
            continue;
        file.retry = false;
        startJob(file);
        ++started;
    }
    // Every file was copied before and only the report is owed: it is made
    // now, and the row says where the order stands once it is taken.
    if (started == 0 && ImportRecords::finishedCount(order) == order.files.size())
        orderCompleted(row, false);
}

void ImportRun::stopForLostRoot(const std::shared_ptr<ShareRoot> &root)
{
    if (m_hold.defer([this, root]() { stopForLostRoot(root); }))
        return;
    if (!m_running)
        return;
    // Stopped first: no copy after this one starts, none is reported, and
    // the stop is said once.
    stopRun();
    qCWarning(lcImport).noquote() << QStringLiteral("共享目录不可用，导入已停止:") << root->goneText();
    emit shareLost(root->path());
}

// ------------------------------------------------------------ copies

void ImportRun::startJob(ImportFile file)
{
    if (m_closing)
        return;
    const QString key = ImportRecords::targetKey(file);
    if (m_inFlight.contains(key)) {
        // An earlier job still writes this target: this one follows it.
        m_deferred.insert(key, file);
        return;
    }
    auto claim = std::make_shared<std::atomic_int>(ImportFileCopyRunnable::Queued);
    // A retry is no part of a run: it writes into the order folder that is
    // there, and makes none.
    const std::shared_ptr<ShareRoot> root = !file.retry && file.orderRow >= 0 && file.orderRow < m_orders.size()
        ? runRoot(m_orders.at(file.orderRow))
        : nullptr;
    // The note of the order's run, when the run has come to it: the job
    // keeps a copy it records, and records the copy it makes.
    const std::shared_ptr<CopyRecordNote> note = file.orderRow >= 0 && file.orderRow < m_orders.size()
        ? m_notes.value(PathUtil::toFs(m_orders.at(file.orderRow).importPath))
        : nullptr;
    // The outcome comes back by a queued call, dropped once this object has
    // gone: no connection of the job's is left to this object, which may go
    // while the job reports (a window closed on a share that hangs).
    ImportRun *self = this;
    const QPointer<QObject> guard(this);
    auto *job = new ImportFileCopyRunnable(file, m_cancel, claim, root, note,
                                           [self, guard](const ImportFile &done, bool cancelled) {
                                               HandOver::postIfAlive(guard, [self, done, cancelled]() {
                                                   if (cancelled)
                                                       self->onFileCopyCancelled(done);
                                                   else
                                                       self->onFileCopyFinished(done);
                                               });
                                           });
    m_inFlight.insert(key, {claim, file, m_cancel});
    HandOver::start(m_copyPool, job);
}

void ImportRun::startDeferred(const QString &key)
{
    // While the close question is open it waits with the others.
    if (m_hold.isHeld() || m_inFlight.contains(key) || !m_deferred.contains(key))
        return;
    const ImportFile next = m_deferred.take(key);
    if (!isCurrentPick(next) || m_orders.at(next.orderRow).files.at(next.fileIndex).status != Waiting)
        return;
    if (next.retry || (m_running && next.orderRow == m_importRow))
        startJob(next);
}

ImportRun::Retry ImportRun::retry(const ImportFile &picked)
{
    if (picked.baseName.isEmpty() || !isCurrentPick(picked))
        return Retry::Refused;
    const QString key = ImportRecords::targetKey(picked);
    if (m_inFlight.contains(key) || m_deferred.contains(key))
        return Retry::Busy;
    const int row = picked.orderRow;
    ImportOrder &order = m_orders[row];
    if (!ImportRecords::mayRetry(order.files.at(picked.fileIndex).status))
        return Retry::Refused;
    const int failedAt = order.failedNames.indexOf(picked.fileName());
    if (failedAt >= 0) {
        if (failedAt < order.failedFiles.size())
            order.failedFiles.removeAt(failedAt);
        order.failedNames.removeAt(failedAt);
    }
    ImportFile &entry = order.files[picked.fileIndex];
    entry.status = Waiting;
    entry.message.clear();
    emit fileChanged(row, entry);
    qCDebug(lcImport) << "重新导入文件:" << picked.baseName;
    ImportFile file = picked;
    file.status = Waiting;
    file.message.clear();
    file.retry = true;
    startJob(file);
    return Retry::Started;
}

void ImportRun::onFileCopyCancelled(ImportFile file)
{
    // The file keeps its earlier state; only its target is free again.
    const QString key = ImportRecords::targetKey(file);
    m_inFlight.remove(key);
    startDeferred(key);
}

void ImportRun::onFileCopyFinished(ImportFile file)
{
    const QString key = ImportRecords::targetKey(file);
    m_inFlight.remove(key);
    // Failed because the share went away: so would every file after it.
    // The run stops before the file is recorded, so the order it may
    // complete is not reported.
    const std::shared_ptr<ShareRoot> root =
        !file.retry && file.status == Failed && isCurrentPick(file) ? runRoot(m_orders.at(file.orderRow)) : nullptr;
    if (root && root->isLost())
        stopForLostRoot(root);
    recordResult(file);
    startDeferred(key);
    qCDebug(lcImport) << QStringLiteral("文件拷贝完成: %1, 状态: %2, 信息: %3")
                             .arg(file.baseName, file.status == Succeeded ? QStringLiteral("成功") : QStringLiteral("失败"),
                                  file.message);
}

void ImportRun::recordResult(const ImportFile &file)
{
    if (m_closing)
        return;
    if (!isCurrentPick(file)) {
        qCDebug(lcImport) << "拷贝结果属于已更换的选择，已丢弃:" << file.orderPhotoId << file.fileName();
        return;
    }
    const int row = file.orderRow;
    ImportOrder &order = m_orders[row];
    ImportFile &entry = order.files[file.fileIndex];
    entry.status = file.status;
    entry.message = file.message;
    entry.kept = file.kept;
    const QString name = file.fileName();
    if (file.status == Succeeded) {
        const int failedAt = order.failedNames.indexOf(name);
        if (failedAt >= 0) {
            order.failedNames.removeAt(failedAt);
            if (failedAt < order.failedFiles.size())
                order.failedFiles.removeAt(failedAt);
        }
        bool known = false;
        for (ImportFile &imported : order.importedFiles) {
            if (imported.fileIndex == file.fileIndex) {
                imported = entry;
                known = true;
            }
        }
        if (!known)
            order.importedFiles.append(entry);
        if (file.fileIndex == 0) {
            upImportOrderPath(order);
            emit orderFolderChanged(row, order.importPath);
        }
    } else if (file.status == Failed && !order.failedNames.contains(name)) {
        order.failedFiles.append(entry);
        order.failedNames.append(name);
    }
    emit fileChanged(row, entry);

    const int done = ImportRecords::finishedCount(order);
    const int total = order.files.size();
    if (done < total) {
        emit orderStateChanged(row, {ImportOrderState::Copying, done, total});
        return;
    }
    emit orderStateChanged(row, {ImportOrderState::Finished, order.importedFiles.size(), total, order.failedFiles.size()});
    order.reportOwed = true;
    orderCompleted(row, file.retry);
}

// ------------------------------------------------------------ reports

void ImportRun::orderCompleted(int row, bool byRetry)
{
    if (m_hold.defer([this, row, byRetry]() { orderCompleted(row, byRetry); }))
        return;
    if (m_running && row == m_importRow) {
        importNextOrder();
        return;
    }
    // A retry reports its own order; a late result of a stopped run only
    // records.
    if (byRetry)
        reportOrder(row, true);
}

void ImportRun::importNextOrder()
{
    if (m_importRow < 0 || m_importRow >= m_orders.size())
        return;
    const ImportOrder &order = m_orders.at(m_importRow);
    qCDebug(lcImport) << "获取导的文件数量是：" << order.files.size() << " -- " << m_importRow;
    if (order.files.isEmpty()) {
        qCDebug(lcImport) << "检测下一个订单文件的数量";
        if (m_importRow + 1 < m_orders.size()) {
            ++m_importRow;
            importNextOrder();
        } else {
            finishSequence();
        }
        return;
    }
    reportOrder(m_importRow, false);
}

void ImportRun::reportOrder(int row, bool byRetry)
{
    ImportOrder &order = m_orders[row];
    if (order.reportInFlight) {
        // One report per order at a time; the folder is listed again once
        // the answer to this one is in.
        order.reportAgain = true;
        return;
    }
    order.reportInFlight = true;
    const int seq = ++m_reportSeq;
    order.reportSeq = seq;
    const QString id = order.order_photo_id;
    const QString path = order.importPath;
    const int type = m_type;
    const int runId = m_runId;
    const std::shared_ptr<ShareRoot> root = runRoot(order);
    ImportRun *self = this;
    const QPointer<QObject> guard(this);
    // Listing a share of thousands of files takes a while: off the caller's
    // thread.
    HandOver::start(m_folderPool, [self, guard, row, id, seq, byRetry, runId, path, type, root]() {
        const ImportReport::FolderListing listing = ImportReport::listOrderFolder(path, type);
        // A folder the share no longer answers for: the share is why.
        const std::shared_ptr<ShareRoot> lost = !listing.isComplete() && root && !root->isThere() ? root : nullptr;
        HandOver::postIfAlive(guard, [self, row, id, seq, byRetry, runId, listing, lost]() {
            self->onFolderListed(row, id, seq, byRetry, runId, listing, lost);
        });
    });
}

void ImportRun::onFolderListed(int row, const QString &orderPhotoId, int seq, bool byRetry, int runId,
                               const ImportReport::FolderListing &listing, const std::shared_ptr<ShareRoot> &lostRoot)
{
    if (m_closing || !isOrderAt(row, orderPhotoId) || m_orders.at(row).reportSeq != seq)
        return;
    if (!listing.isComplete()) {
        withholdReport(row, orderPhotoId, seq, byRetry, runId, listing.failure, lostRoot);
        return;
    }
    const QByteArray body = ImportReport::batchBody(m_orders.at(row), listing, m_type, m_branch);
    OrderService::send(this, OrderService::Action::SaveBatch, body,
                       [this, row, orderPhotoId, seq, byRetry, runId, listing](bool ok, const QJsonDocument &reply) {
                           onBatchReply(row, orderPhotoId, seq, byRetry, runId, listing, ok, reply);
                       });
}

void ImportRun::onBatchReply(int row, const QString &orderPhotoId, int seq, bool byRetry, int runId,
                             const ImportReport::FolderListing &listing, bool ok, const QJsonDocument &reply)
{
    if (m_closing)
        return;
    if (m_hold.defer([this, row, orderPhotoId, seq, byRetry, runId, listing, ok, reply]() {
            onBatchReply(row, orderPhotoId, seq, byRetry, runId, listing, ok, reply);
        }))
        return;
    if (!isOrderAt(row, orderPhotoId) || m_orders.at(row).reportSeq != seq) {
        qCDebug(lcImport) << "订单上报的回复已过期，已丢弃:" << orderPhotoId << seq;
        return;
    }
    ImportOrder &order = m_orders[row];
    order.reportInFlight = false;
    if (order.reportAgain) {
        order.reportAgain = false;
        reportOrder(row, byRetry);
        return;
    }
    const bool runOrder = m_running && runId == m_runId && row == m_importRow;
    // After a stop the answer is only recorded; no question, no next order.
    const bool interactive = runOrder || byRetry;
    const QJsonObject object = reply.object();
    const OrderService::Answer answer = OrderService::check(object, OrderService::TextField::Msg);
    if (!ok || !answer.ok) {
        if (!interactive) {
            qCDebug(lcImport) << "导入已停止，订单上报失败未处理:" << orderPhotoId;
            emit orderStateChanged(row, {ImportOrderState::ReportFailed});
            return;
        }
        askResubmit({!ok, answer.message}, row, orderPhotoId, byRetry, runOrder, runId);
        return;
    }

    order.reportOwed = false;
    if (m_type == Retouched) {
        order.number_jingxiu = QString::number(listing.jpegCount);
    } else {
        order.number_yuanpian = QString::number(listing.jpegCount);
        order.number_yuanshidang = QString::number(listing.rawCount);
    }
    emit orderReported(row, order);
    noteOrderReported(&order);
    const ImportReport::Reimport names = ImportReport::reimportNames(object, m_type);
    if (!names.isEmpty()) {
        // The service holds files of the order as missing or broken: the
        // order is not done, whatever its copies said, and neither are the
        // files it names.
        markWantedAgain(row, names);
        emit orderStateChanged(row, {ImportOrderState::Reimport});
        if (runOrder)
            stopRun();
        if (interactive)
            emit reimportWanted(row, names, runOrder);
        return;
    }
    emit orderStateChanged(row, {ImportOrderState::Finished, int(order.importedFiles.size()), int(order.files.size()),
                                 int(order.failedFiles.size())});
    if (runOrder)
        startNextOrder();
}

void ImportRun::markWantedAgain(int row, const ImportReport::Reimport &names)
{
    // The names are those of the order's folders, which Windows compares
    // without case.
    const auto folded = [](const QStringList &list) {
        QSet<QString> set;
        for (const QString &name : list)
            set.insert(name.toCaseFolded());
        return set;
    };
    const QSet<QString> images = folded(names.localImages + names.serverImages);
    const QSet<QString> raws = folded(names.localRaws + names.serverRaws);
    ImportOrder &order = m_orders[row];
    for (ImportFile &file : order.files) {
        if (file.status != Succeeded)
            continue;
        const bool raw = ImportRecords::folderFor(m_type, file.suffix) == ImportRecords::Folder::Raws;
        if (!(raw ? raws : images).contains(file.fileName().toCaseFolded()))
            continue;
        file.status = WantedAgain;
        file.message.clear();
        file.kept = false;
        for (int i = order.importedFiles.size() - 1; i >= 0; --i) {
            if (order.importedFiles.at(i).fileIndex == file.fileIndex)
                order.importedFiles.removeAt(i);
        }
        emit fileChanged(row, file);
    }
}

void ImportRun::withholdReport(int row, const QString &orderPhotoId, int seq, bool byRetry, int runId,
                               const FileError &failure, const std::shared_ptr<ShareRoot> &lostRoot)
{
    if (m_hold.defer([this, row, orderPhotoId, seq, byRetry, runId, failure, lostRoot]() {
            withholdReport(row, orderPhotoId, seq, byRetry, runId, failure, lostRoot);
        }))
        return;
    if (m_closing || !isOrderAt(row, orderPhotoId) || m_orders.at(row).reportSeq != seq)
        return;
    ImportOrder &order = m_orders[row];
    order.reportInFlight = false;
    order.reportAgain = false;
    qCWarning(lcImport).noquote() << QStringLiteral("订单目录读取失败，未上报:") << ImportRecords::orderLabel(order)
                                  << failure.text() << PathUtil::toDisplay(failure.path);
    emit orderStateChanged(row, {ImportOrderState::ReportFailed});
    // The order stays owed: the next start reports it. After a stop nothing
    // more is said.
    const bool runOrder = m_running && runId == m_runId && row == m_importRow;
    if (!runOrder && !byRetry)
        return;
    if (runOrder)
        stopRun();
    if (lostRoot)
        emit shareLost(lostRoot->path());
    else
        emit folderUnread(row, failure, runOrder);
}

void ImportRun::askResubmit(const Refusal &refusal, int row, const QString &orderPhotoId, bool byRetry, bool runOrder,
                            int runId)
{
    QPointer<ImportRun> self(this);
    const auto answer = [self, row, orderPhotoId, byRetry, runOrder, runId](bool again) {
        // The question may have been open while the orders were listed
        // again or the window went.
        if (!self || self->m_closing || !self->isOrderAt(row, orderPhotoId))
            return;
        if (again) {
            self->reportOrder(row, byRetry);
            return;
        }
        // Not sent again: the order's report is owed, and its row says so.
        emit self->orderStateChanged(row, {ImportOrderState::ReportFailed});
        if (runOrder && self->m_running && runId == self->m_runId)
            self->stopRun();
    };
    if (!m_question) {
        answer(false);
        return;
    }
    // A copy: the question may outlive this object (its window closed
    // while it was open).
    const Question question = m_question;
    question(refusal, answer);
}

void ImportRun::noteOrderReported(ImportOrder *order)
{
    const QString folder = PathUtil::toFs(order->importPath);
    m_ownNotes.remove(folder);
    if (order->resumed) {
        Redone redone;
        redone.order = ImportRecords::orderLabel(*order);
        for (const ImportFile &file : qAsConst(order->files)) {
            if (file.status == Succeeded)
                ++(file.kept ? redone.kept : redone.copied);
        }
        m_redone.append(redone);
        order->resumed = false;
    }
    const std::shared_ptr<CopyRecordNote> note = m_notes.take(folder);
    HandOver::start(m_folderPool, [folder, note]() { ImportUnfinished::finish(folder, note); });
}

void ImportRun::upImportOrderPath(const ImportOrder &order)
{
    OrderService::send(this, OrderService::Action::SaveOrderFolder,
                       ImportReport::orderPathBody(order, g_enterpriseId, m_branch),
                       [](bool, const QJsonDocument &) {});
}

void ImportRun::upImportPhotoInfo(const ImportOrder &order, const ImportFile &file)
{
    QString type = QStringLiteral("2");
    if (m_type == Retouched)
        type = QStringLiteral("5");
    else if (ImportRecords::folderFor(Originals, file.suffix) == ImportRecords::Folder::Originals)
        type = QStringLiteral("1");
    OrderService::SavedFile saved;
    saved.orderPhotoId = order.order_photo_id;
    saved.personId = g_enterpriseId;
    saved.size = file.size;
    saved.path = K::instance()->fixSharePath(order.resolvedImportPath, file.targetPath());
    saved.type = type;
    OrderService::send(this, OrderService::Action::SavePhoto, OrderService::savedFileBody(saved, m_branch),
                       [](bool, const QJsonDocument &) {});
}

// ------------------------------------------------------------ the close question

void ImportRun::hold()
{
    if (m_hold.isHeld())
        return;
    m_hold.hold();
    // Queued copies go back: none starts while the question is open.
    // Running ones finish their file; what they report is recorded.
    QList<ImportFile> taken;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (ImportFileCopyRunnable::drop(it.value().claim)) {
            taken.append(it.value().file);
            it = m_inFlight.erase(it);
        } else {
            ++it;
        }
    }
    // Kept first: on "go on" the copies start again before any step that
    // came due meanwhile.
    m_hold.defer([this, taken]() { restartAfterHold(taken); });
}

void ImportRun::restartAfterHold(const QList<ImportFile> &taken)
{
    for (const ImportFile &file : taken) {
        if (isCurrentPick(file) && m_orders.at(file.orderRow).files.at(file.fileIndex).status == Waiting)
            startJob(file);
    }
    for (const QString &key : m_deferred.keys())
        startDeferred(key);
}

void ImportRun::release()
{
    // A step may end the run, ask again or close the window (and this
    // object with it).
    const QPointer<QObject> self(this);
    m_hold.release(self);
}

void ImportRun::stopForClose()
{
    m_hold.stop();
    if (const ImportOrder *order = currentOrder())
        qCWarning(lcImport) << "导入被中断，订单未完成:" << ImportRecords::orderLabel(*order);
    // Running copies are cancelled and waited for: a cancelled copy leaves
    // no file behind, and the order's note stays for its next run.
    if (m_running)
        stopRun();
    else
        stopAllImports();
}
