#include "transferphotos/jobs/tfimportthreadmanager.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "base/confined.h"
#include "base/handover.h"
#include "base/heldfolder.h"
#include "base/k.h"
#include "base/pathutil.h"
#include "base/safename.h"
#include "base/shareroot.h"
#include "imaging/tfbufferpool.h"
#include "transferphotos/jobs/tfimportworker.h"
#include "imaging/tfphotojob.h"
#include "transferphotos/jobs/tflog.h"
#include "transferphotos/jobs/tfunfinishednote.h"

namespace {

constexpr int kMinWorkers = 1;
constexpr int kMaxWorkers = 16;

bool folderExists(const QString &path)
{
    return QFileInfo(PathUtil::toFs(path)).isDir();
}

QString parentOf(const QString &path)
{
    return QFileInfo(QDir::cleanPath(PathUtil::toFs(path))).path();
}

// A folder as the file system takes it, absolute; empty stays empty.
QString onDisk(const QString &folder)
{
    return folder.isEmpty() ? QString() : QDir(PathUtil::toFs(folder)).absolutePath();
}

// Whether path lies in folder, and is not folder itself, by their names.
bool liesBelow(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && PathUtil::isInsideByName(path, folder)
        && !PathUtil::isInsideByName(folder, path);
}

// Whether an earlier run of the order made some of its copies: this run
// reports them as done without looking at them.
bool hasCopiesMade(const OrderInfo &order)
{
    for (const PhotoInfo &entry : order.selectedFiles) {
        if (entry.importFlag == static_cast<int>(PhotoStatus::Uploaded))
            return true;
    }
    return false;
}

tfimportthreadmanager::FolderHook &folderHook()
{
    static tfimportthreadmanager::FolderHook hook;
    return hook;
}

} // namespace

void tfimportthreadmanager::setFolderHook(FolderHook hook)
{
    folderHook() = std::move(hook);
}

tfimportthreadmanager::tfimportthreadmanager(QObject *parent)
    : QObject(parent)
    , workerCount(4)
    , running(0)
    , paused(0)
    , nextTaskId(1)
    , completionTimer(new QTimer(this))
    , pollTimer(new QTimer(this))
    , folderPool(new QThreadPool(this))
    , pool(new TfPhotoPool)
{
    // One batch at a time: batches are queued in the order they were added.
    folderPool->setMaxThreadCount(1);
    connect(completionTimer, &QTimer::timeout, this, &tfimportthreadmanager::checkTaskCompletion);
    pollTimer->setSingleShot(true);
    connect(pollTimer, &QTimer::timeout, this, &tfimportthreadmanager::assignNextTask);
    completionTimer->start(1000);
    initWorkers();
}

tfimportthreadmanager::~tfimportthreadmanager()
{
    stopAll();
    // Its last report is posted to this object.
    folderPool->waitForDone();
    stopWorkers();
    for (tfimportworker *worker : qAsConst(retiredWorkers)) {
        worker->stop();
        worker->wait();
        delete worker;
    }
    retiredWorkers.clear();
    // Cancelled by stopAll: the threads end after the step in hand.
    pool.reset();
}

void tfimportthreadmanager::initWorkers()
{
    for (int i = 0; i < workerCount; ++i) {
        auto *worker = new tfimportworker(i, this);
        connect(worker, &tfimportworker::photoImported, this, &tfimportthreadmanager::onPhotoImported);
        connect(worker, &tfimportworker::workerFinished, this, &tfimportthreadmanager::onWorkerFinished);
        connect(worker, &tfimportworker::readyForTask, this, &tfimportthreadmanager::assignNextTask);
        worker->start();
        workers.append(worker);
    }
    qCDebug(lcTransfer).noquote() << QStringLiteral("初始化 %1 个导片工作线程").arg(workerCount);
}

void tfimportthreadmanager::stopWorkers()
{
    for (tfimportworker *worker : qAsConst(workers)) {
        worker->stop();
        worker->wait();
        delete worker;
    }
    workers.clear();
}

void tfimportthreadmanager::renewStoppedWorkers()
{
    bool renew = false;
    for (tfimportworker *worker : qAsConst(workers)) {
        if (!worker->isRunning() || worker->isStopping()) {
            renew = true;
            break;
        }
    }
    if (!renew)
        return;
    qCDebug(lcTransfer) << "检测到已停止的工作线程，重新初始化";
    for (tfimportworker *worker : qAsConst(workers)) {
        worker->stop();
        if (worker->isFinished()) {
            delete worker;
            continue;
        }
        // A worker still finishing a long copy is not waited for here; its
        // report is dropped (its task is no longer active) and it is deleted
        // once its loop has ended. Its own last signal, not QThread's
        // finished: that one is sent by Qt after the thread's last step that
        // a destructor can see to be done.
        retiredWorkers.append(worker);
        connect(worker, &tfimportworker::workerFinished, this, [this, worker]() {
            if (retiredWorkers.removeOne(worker)) {
                worker->wait();
                worker->deleteLater();
            }
        });
        if (worker->isFinished() && retiredWorkers.removeOne(worker))
            delete worker;
    }
    workers.clear();
    initWorkers();
}

void tfimportthreadmanager::setWorkerCount(int count)
{
    count = qBound(kMinWorkers, count, kMaxWorkers);
    if (count == workerCount)
        return;
    if (running.loadAcquire()) {
        stopAll();
        stopWorkers();
        workerCount = count;
        initWorkers();
        rearm(10);
    } else {
        stopWorkers();
        workerCount = count;
        initWorkers();
    }
}

int tfimportthreadmanager::currentWorkerCount() const
{
    return workerCount;
}

bool tfimportthreadmanager::validatePaths(const QList<OrderInfo> &orders, const QStringList &folders,
                                          QString *message, QString *path)
{
    const QString unreachablePublic = QStringLiteral("公共导入路径无法访问，请检查路径是否正确");
    const QString unreachableImport = QStringLiteral("导入路径无法访问并且无法创建，请检查局域网是否能连接");

    // Values from the service that would put files outside the order's
    // folder are refused for every order, before any folder is made.
    for (int i = 0; i < orders.size(); ++i) {
        const OrderInfo &order = orders.at(i);
        if (order.importPath.isEmpty() && order.publicImportPath.isEmpty())
            continue;
        // A name Windows reads as another folder or a device is said as such.
        const QString given = order.importPath.isEmpty() ? order.publicImportPath : order.importPath;
        if (const SafeName::PathFault fault = SafeName::pathFault(given)) {
            *message = QStringLiteral("订单 %1-%2 的导入路径含有非法的目录名：%3")
                           .arg(order.orderpayforkey, order.servicetimes, SafeName::faultText(fault));
            *path = given;
            return false;
        }
        if (!folders.value(i).isEmpty() && (order.importPath.isEmpty() || PathUtil::isAbsolute(order.importPath)))
            continue;
        if (order.importPath.isEmpty()) {
            *message = unreachablePublic;
            *path = order.publicImportPath;
        } else {
            *message = unreachableImport;
            *path = order.importPath;
        }
        return false;
    }

    for (const OrderInfo &order : orders) {
        if (order.importPath.isEmpty() && order.publicImportPath.isEmpty()) {
            *message = QStringLiteral("订单 ") + order.orderpayforkey + QLatin1Char('-') + order.servicetimes
                + QStringLiteral(" 的导入路径和公共导入路径都为空");
            *path = QString();
            return false;
        }
        // Only the folders below the root are made: a root that is not
        // there is a share that is not mounted, whose mount point would
        // take the order's folders on the local disk.
        const QString root = rootFolderOf(order);
        if (!folderExists(root)) {
            *message = HeldFolder::shareGoneText();
            *path = root;
            return false;
        }
    }
    return true;
}

QString tfimportthreadmanager::rootFolderOf(const OrderInfo &order)
{
    if (order.importPath.isEmpty())
        return order.publicImportPath;
    // An order's folder in the branch's common folder (the service's own,
    // or the one an earlier run built there, which the order then carries)
    // has the share above its date folders: those are made below it like
    // the folder, and missing they say nothing of the share.
    if (liesBelow(order.importPath, order.publicImportPath))
        return order.publicImportPath;
    return parentOf(order.importPath);
}

TfOrderFault tfimportthreadmanager::folderFault(const OrderInfo &order, const QString &orderFolder)
{
    TfOrderFault fault;
    if (orderFolder.isEmpty() || !hasCopiesMade(order))
        return fault;
    // The copies an earlier run made lie in the folder: with the folder gone
    // (cleared or moved by the studio), so are they, and a folder made
    // afresh would hold only this run's.
    PathUtil::Entry entry;
    const int code = PathUtil::look(orderFolder, &entry);
    if (code != 0 && PathUtil::isMissingCode(code)) {
        fault.kind = TfOrderFault::Kind::FolderGone;
        fault.folder = orderFolder;
    }
    return fault;
}

std::shared_ptr<ShareRoot> tfimportthreadmanager::runRoot(const QString &path)
{
    const QString key = QDir::cleanPath(QFileInfo(PathUtil::toFs(path)).absoluteFilePath());
    std::lock_guard<std::mutex> lock(rootsMutex);
    auto it = runRoots.find(key);
    if (it == runRoots.end())
        it = runRoots.insert(key, std::make_shared<ShareRoot>(path));
    return it.value();
}

void tfimportthreadmanager::forgetRoots()
{
    // Behind the batches queued so far: one still being made keeps the
    // roots of the run it belongs to.
    HandOver::start(folderPool, [this]() {
        std::lock_guard<std::mutex> lock(rootsMutex);
        runRoots.clear();
    });
}

void tfimportthreadmanager::stopForLostRoot(const std::shared_ptr<ShareRoot> &root)
{
    qCWarning(lcTransfer).noquote() << QStringLiteral("共享目录不可用，导片已停止:") << root->goneText();
    stopAll();
    emit pathErrorOccurred(HeldFolder::shareGoneText(), root->path());
}

void tfimportthreadmanager::queueOrders(const QList<OrderInfo> &orders, bool resolvePaths)
{
    // Looking at the folders and making them waits on the share: never on
    // this thread, which is the window's.
    preparing += orders.size();
    PreparedBatch batch;
    batch.orders = orders;
    batch.resolvePaths = resolvePaths;
    batch.generation = generation.loadAcquire();
    // Each order's folder, worked out here once and carried by its task
    // from here on. Here: K is made on this thread, before the pool's
    // thread uses it.
    for (const OrderInfo &order : orders) {
        const QString folder = K::instance()->buildImportPath(order);
        batch.folders.append(folder);
        batch.folderPaths.append(onDisk(folder));
    }
    HandOver::start(folderPool, [this, batch]() mutable {
        if (folderHook())
            folderHook()(batch.orders);
        if (generation.loadAcquire() != batch.generation)
            return;
        batch.valid = validatePaths(batch.orders, batch.folders, &batch.message, &batch.path);
        for (int i = 0; batch.valid && i < batch.orders.size(); ++i) {
            const QString &folder = batch.folderPaths.at(i);
            // Looked at again before the order's folders are made: the
            // share may have gone, or been replaced, since the run began.
            const std::shared_ptr<ShareRoot> root = runRoot(rootFolderOf(batch.orders.at(i)));
            if (!root->isThere()) {
                batch.valid = false;
                batch.message = HeldFolder::shareGoneText();
                batch.path = root->path();
                break;
            }
            batch.roots.append(root);
            // An order that cannot run here fails alone: the other orders
            // of the batch run.
            batch.faults.append(folderFault(batch.orders.at(i), folder));
            if (batch.faults.last().isFault()) {
                batch.resumes.append(TfUnfinished::Resume());
                batch.notes.append(nullptr);
                continue;
            }
            ensureOrderFolders(folder, batch.orders.at(i), root->path());
            TfUnfinished::Resume resume;
            std::shared_ptr<TfUnfinishedNote> note;
            // The note comes before the run's first copy: the copies it
            // records are the ones the next run may keep.
            if (!folder.isEmpty() && !batch.orders.at(i).selectedFiles.isEmpty())
                resume = TfUnfinished::begin(&batch.orders[i], folder, &note);
            batch.resumes.append(resume);
            batch.notes.append(note);
        }
        HandOver::post(this, [this, batch]() { onOrdersPrepared(batch); });
    });
}

void tfimportthreadmanager::onOrdersPrepared(const PreparedBatch &batch)
{
    // Dropped by a stop meanwhile.
    if (batch.generation != generation.loadAcquire())
        return;
    preparing -= batch.orders.size();
    const QList<OrderInfo> &orders = batch.orders;
    const bool resolvePaths = batch.resolvePaths;
    if (!batch.valid) {
        if (resolvePaths)
            qCWarning(lcTransfer).noquote()
                << QStringLiteral("批量导片路径验证失败: %1, 路径: %2").arg(batch.message, batch.path);
        else
            qCWarning(lcTransfer).noquote() << QStringLiteral("路径验证失败: %1, 路径: %2").arg(batch.message, batch.path);
        emit pathErrorOccurred(batch.message, batch.path);
        return;
    }

    renewStoppedWorkers();

    for (int i = 0; i < orders.size(); ++i) {
        if (batch.resumes.value(i).resumed)
            emit orderResumed(orders.at(i), batch.resumes.at(i));
    }

    QList<int> notStarted;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Also when no order of the batch runs: the completion poll then
        // ends the busy period, and the roots it took are taken afresh.
        running.storeRelease(1);
        for (int i = 0; i < orders.size(); ++i) {
            if (batch.faults.value(i).isFault()) {
                notStarted << i;
                continue;
            }
            const OrderInfo &order = orders.at(i);
            OrderTask task;
            task.order = order;
            task.note = batch.notes.value(i);
            task.root = batch.roots.value(i);
            task.orderFolder = batch.folderPaths.at(i);
            if (resolvePaths)
                task.order.importPath = batch.folders.at(i);
            task.completed = false;
            task.taskId = nextTaskId.fetchAndAddOrdered(1);
            task.runId = task.taskId;
            task.startIndex = 0;
            task.totalCount = order.selectedFiles.size();
            taskQueue.append(task);
            planJobs(task);
            if (!resolvePaths)
                qCDebug(lcTransfer).noquote() << QStringLiteral("添加导片任务: %1 (包含 %2 张照片)")
                                                     .arg(order.orderpayforkey, QString::number(task.totalCount));
        }
        if (resolvePaths)
            qCDebug(lcTransfer).noquote() << QStringLiteral("添加批量导片任务: %1 个订单").arg(orders.size());
    }
    rearm(10);
    for (int i : qAsConst(notStarted)) {
        OrderInfo order = orders.at(i);
        if (resolvePaths)
            order.importPath = batch.folders.at(i);
        const TfOrderFault &fault = batch.faults.at(i);
        qCWarning(lcTransfer).noquote() << QStringLiteral("订单 %1 未导片:").arg(order.orderpayforkey)
                                        << fault.text();
        emit orderNotStarted(order, fault);
    }
}

void tfimportthreadmanager::addOrderTask(const OrderInfo &order)
{
    queueOrders({order}, false);
}

void tfimportthreadmanager::addBatchTasks(const QList<OrderInfo> &orders)
{
    queueOrders(orders, true);
}

void tfimportthreadmanager::rearm(int ms)
{
    // One look pending at a time: a new single-shot timer at every report,
    // each re-armed while the workers were busy, made a chain a report, and
    // thousands of timers held the window for seconds in an order of
    // thousands of photos.
    if (QThread::currentThread() != thread()) {
        HandOver::post(this, [this, ms]() { rearm(ms); });
        return;
    }
    if (pollTimer->isActive() && pollTimer->remainingTime() <= ms)
        return;
    pollTimer->start(ms);
}

void tfimportthreadmanager::ensureOrderFolders(const QString &orderFolder, const OrderInfo &order,
                                               const QString &root)
{
    if (orderFolder.isEmpty())
        return;
    const QString rootFs = PathUtil::toFs(root);
    // Made below the root only (the order's folder with them), never the
    // root itself and never through a link: the workers refuse a photo
    // whose folder is one and say so. A folder not made here fails its
    // photos when the worker makes it.
    QStringList subFolders{SizeTag::all(), QStringLiteral("原始档")};
    for (const PhotoInfo &photo : order.selectedFiles) {
        const QString &tag = photo.sizeTag;
        // A tag is one folder name; anything else is refused by the worker.
        if (!tag.isEmpty() && PathUtil::isPlainName(tag) && !subFolders.contains(tag))
            subFolders.append(tag);
    }
    for (const QString &sub : qAsConst(subFolders)) {
        QString refusal;
        if (!Confined::makePath(orderFolder + QLatin1Char('/') + sub, rootFs, &refusal))
            qCWarning(lcTransfer) << refusal;
    }
}

void tfimportthreadmanager::planJobs(const OrderTask &task)
{
    // Every copy of a photo comes from one job, so the photo is read once
    // and decoded at most once; videos and entries done in an earlier run
    // stay with the workers.
    const QString &folderFs = task.orderFolder;
    if (folderFs.isEmpty())
        return;
    RunPlan plan;
    QHash<QString, int> jobOfUrl;
    QList<QList<TfPhotoJob::Output>> outputs;
    // Each job's copies as the workers know them: their checks, their own
    // way of copying and their messages.
    QList<std::shared_ptr<QList<ImportTask>>> tasks;
    QStringList urls;
    const QList<PhotoInfo> &entries = task.order.selectedFiles;
    for (int i = 0; i < entries.size(); ++i) {
        const PhotoInfo &photo = entries.at(i);
        if (photo.importFlag == static_cast<int>(PhotoStatus::Uploaded) || SizeTag::isVideo(photo.sizeTag)
            || photo.url.isEmpty())
            continue;
        auto it = jobOfUrl.constFind(photo.url);
        int job;
        if (it == jobOfUrl.constEnd()) {
            job = urls.size();
            jobOfUrl.insert(photo.url, job);
            urls.append(photo.url);
            outputs.append(QList<TfPhotoJob::Output>());
            tasks.append(std::make_shared<QList<ImportTask>>());
        } else {
            job = it.value();
        }
        ImportTask copy;
        copy.photo = photo;
        copy.orderFolder = folderFs;
        copy.sizeFolder = folderFs + QLatin1Char('/') + photo.sizeTag;
        copy.root = task.root;
        TfPhotoJob::Output output;
        // A size the worker's checks refuse stays a reduced copy: never
        // taken for the full-size one.
        const int ratio = photo.ratio.toInt();
        output.size = photo.sizeTag == SizeTag::all() ? 0 : (ratio > 0 ? ratio : -1);
        output.folder = folderFs;
        plan.outputs.insert(task.startIndex + i, qMakePair(job, int(outputs[job].size())));
        outputs[job].append(output);
        tasks[job]->append(copy);
    }
    for (int j = 0; j < urls.size(); ++j) {
        const std::shared_ptr<QList<ImportTask>> copies = tasks.at(j);
        TfPhotoJob::Hooks hooks;
        hooks.prepare = [copies](int i, QString *target) { return tfimportworker::prepare(copies->at(i), target); };
        hooks.produce = [copies](int i, const QString &target, QString *reason) {
            return tfimportworker::produce(copies->at(i), target, reason);
        };
        hooks.failure = [copies](int i, const QString &reason) {
            return tfimportworker::failureText(copies->at(i), reason);
        };
        plan.jobs.append(std::make_shared<TfPhotoJob>(urls.at(j), outputs.at(j), hooks));
    }
    runPlans.insert(task.runId, plan);
}

void tfimportthreadmanager::feedPool(int runId)
{
    // A few photos per pool thread ahead of the workers: enough to keep
    // every core busy, few enough that a stop leaves little made ahead.
    auto it = runPlans.find(runId);
    if (it == runPlans.end())
        return;
    const int ahead = pool->threadCount() * 2 + 2;
    while (it->submitted < it->jobs.size() && it->submitted <= it->reached + ahead)
        pool->submit(it->jobs.at(it->submitted++));
}

void tfimportthreadmanager::dropFinishedPlans()
{
    QSet<int> live;
    for (const OrderTask &task : qAsConst(taskQueue))
        live.insert(task.runId);
    for (const OrderTask &task : qAsConst(activeOrders))
        live.insert(task.runId);
    for (auto it = runPlans.begin(); it != runPlans.end();) {
        if (live.contains(it.key()))
            ++it;
        else
            it = runPlans.erase(it);
    }
    for (QHash<int, int> *counts : {&doneInRun, &failedInRun}) {
        for (auto it = counts->begin(); it != counts->end();) {
            if (live.contains(it.key()))
                ++it;
            else
                it = counts->erase(it);
        }
    }
}

void tfimportthreadmanager::finishNote(const OrderTask &task)
{
    const QString folderFs = task.orderFolder;
    if (folderFs.isEmpty() || task.order.selectedFiles.isEmpty())
        return;
    const std::shared_ptr<TfUnfinishedNote> note = task.note;
    // Behind the batches queued before it: a run of the order added next
    // finds the note gone. Retired first: no write of the run's comes
    // after the delete.
    HandOver::start(folderPool, [folderFs, note]() {
        if (note)
            note->retire();
        TfUnfinished::finish(folderFs);
    });
}

void tfimportthreadmanager::keepNote(const std::shared_ptr<TfUnfinishedNote> &note, bool stopped)
{
    if (!note)
        return;
    HandOver::start(folderPool, [note, stopped]() {
        if (stopped)
            note->writeThrough();
        else
            note->write();
    });
}

void tfimportthreadmanager::assignNextTask()
{
    if (paused.loadAcquire() || !running.loadAcquire())
        return;
    std::unique_lock<std::mutex> queueLock(queueMutex);

    // Only a running worker that has not been told to stop may take a file.
    auto usable = [](tfimportworker *worker) {
        return worker->isRunning() && !worker->isStopping() && worker->isIdle();
    };
    tfimportworker *chosen = nullptr;
    for (int i = 0; i < workers.size(); ++i) {
        tfimportworker *worker = workers.at(i);
        if (!worker->isRunning() || worker->isStopping()) {
            qCDebug(lcTransfer).noquote() << QStringLiteral("检测到停止的工作线程 %1，跳过").arg(i);
            continue;
        }
        qCDebug(lcTransfer).noquote() << QStringLiteral("工作线程 %1 空闲状态: %2")
                                             .arg(QString::number(i), worker->isIdle() ? QStringLiteral("空闲")
                                                                                        : QStringLiteral("忙碌"));
        if (worker->isIdle()) {
            chosen = worker;
            qCDebug(lcTransfer).noquote() << QStringLiteral("找到空闲线程: %1").arg(i);
            break;
        }
    }
    if (!chosen) {
        qCDebug(lcTransfer) << "没有空闲线程，500ms后重试";
        rearm(500);
        return;
    }
    if (taskQueue.isEmpty())
        return;
    OrderTask part = taskQueue.takeFirst();
    {
        std::lock_guard<std::mutex> ordersLock(ordersMutex);
        activeOrders.insert(part.taskId, part);
    }

    // The order's folders were made when it was queued (queueOrders).
    bool completedEmpty = false;
    {
        std::lock_guard<std::mutex> ordersLock(ordersMutex);
        photoDoneFlags[part.taskId] = QMap<int, bool>();
        const QString &folderFs = part.orderFolder;
        const QList<PhotoInfo> &entries = part.order.selectedFiles;
        if (part.first >= entries.size() && part.startIndex == 0) {
            // Nothing to copy: the order is complete at once.
            activeOrders[part.taskId].completed = true;
            completedEmpty = true;
        }
        for (int i = part.first; i < entries.size(); ++i) {
            ImportTask task;
            task.photo = entries.at(i);
            task.orderFolder = folderFs;
            task.sizeFolder = folderFs.isEmpty() ? QString() : folderFs + QLatin1Char('/') + entries.at(i).sizeTag;
            task.taskId = part.taskId;
            task.note = part.note;
            task.root = part.root;
            task.photoIndex = part.startIndex + (i - part.first);
            task.totalCount = part.totalCount;
            const auto plan = runPlans.constFind(part.runId);
            if (plan != runPlans.constEnd()) {
                const auto output = plan->outputs.constFind(task.photoIndex);
                if (output != plan->outputs.constEnd()) {
                    task.job = plan->jobs.at(output->first);
                    task.jobOutput = output->second;
                    runPlans[part.runId].reached = qMax(plan->reached, output->first);
                }
            }
            photoDoneFlags[part.taskId][task.photoIndex] = false;
            if (i == part.first) {
                chosen->assignTask(task);
                continue;
            }
            tfimportworker *other = nullptr;
            for (tfimportworker *worker : qAsConst(workers)) {
                if (worker != chosen && usable(worker)) {
                    other = worker;
                    break;
                }
            }
            if (other) {
                other->assignTask(task);
                continue;
            }
            // The rest of the part, with everything the order carries.
            OrderTask rest = part;
            rest.first = i;
            rest.startIndex = part.startIndex + (i - part.first);
            rest.taskId = nextTaskId.fetchAndAddOrdered(1);
            taskQueue.append(rest);
            break;
        }
    }
    feedPool(part.runId);
    queueLock.unlock();
    if (completedEmpty) {
        finishNote(part);
        emit orderImportCompleted(part.order, true, QString());
        qCDebug(lcTransfer).noquote() << QStringLiteral("订单 %1 导片完成").arg(part.order.orderpayforkey);
    }
    rearm(50);
}

void tfimportthreadmanager::onPhotoImported(int taskId, QString name, int photoIndex, bool success, QString message,
                                            qint64 size)
{
    // The part that handed the file out, as it stood.
    OrderTask part;
    int total = 0;
    int done = 0;
    bool completedNow = false;
    bool failedNone = false;
    std::shared_ptr<ShareRoot> lostRoot;
    {
        std::lock_guard<std::mutex> lock(ordersMutex);
        auto it = activeOrders.find(taskId);
        if (it == activeOrders.end())
            return;
        // The photo failed because the share went away: so will every
        // other. Not counted, nor reported: the run stops here.
        if (!success && it->root && it->root->isLost()) {
            lostRoot = it->root;
        } else {
            part = *it;
            total = it->totalCount;
            const int run = it->runId;
            bool &flag = photoDoneFlags[taskId][photoIndex];
            if (!flag) {
                flag = true;
                ++doneInRun[run];
                if (!success)
                    ++failedInRun[run];
            }
            done = doneInRun.value(run);
            failedNone = failedInRun.value(run) == 0;
            if (done >= total) {
                for (auto a = activeOrders.begin(); a != activeOrders.end(); ++a) {
                    if (a->runId != run)
                        continue;
                    if (!a->completed)
                        completedNow = true;
                    a->completed = true;
                }
            }
        }
    }
    if (lostRoot) {
        stopForLostRoot(lostRoot);
        return;
    }
    const OrderInfo &order = part.order;
    emit photoImported(order, name, photoIndex, success, message, size);
    emit orderProgressUpdated(order, done, total);
    if (completedNow) {
        // Every copy made is recorded before it is reported: the note
        // written now holds all of them for the run that redoes the rest.
        if (failedNone)
            finishNote(part);
        else
            keepNote(part.note, false);
        emit orderImportCompleted(order, true, QString());
        qCDebug(lcTransfer).noquote() << QStringLiteral("订单 %1 导片完成").arg(order.orderpayforkey);
        // The last order done may be the end of all work: said now, not
        // at the next tick of the completion poll.
        QTimer::singleShot(0, this, &tfimportthreadmanager::checkTaskCompletion);
    }
    rearm(50);
}

void tfimportthreadmanager::checkTaskCompletion()
{
    bool allDone = false;
    {
        std::lock_guard<std::mutex> queueLock(queueMutex);
        std::lock_guard<std::mutex> ordersLock(ordersMutex);
        for (auto it = activeOrders.begin(); it != activeOrders.end();) {
            if (it->completed) {
                photoDoneFlags.remove(it.key());
                it = activeOrders.erase(it);
            } else {
                ++it;
            }
        }
        if (running.loadAcquire() && !taskQueue.isEmpty()) {
            bool anyIdle = false;
            for (tfimportworker *worker : qAsConst(workers)) {
                if (worker->isRunning() && !worker->isStopping() && worker->isIdle())
                    anyIdle = true;
            }
            if (!anyIdle) {
                qCDebug(lcTransfer) << "检测到可能的线程状态异常，尝试重新分配任务";
                rearm(100);
            }
        }
        dropFinishedPlans();
        // A batch whose folders are still being made is work to come.
        if (running.loadAcquire() && taskQueue.isEmpty() && activeOrders.isEmpty() && preparing == 0) {
            running.storeRelease(0);
            allDone = true;
        }
    }
    if (allDone) {
        forgetRoots();
        // Buffers kept for the next photo: no photo is coming.
        TfBufferPool::instance().trim();
        emit allTasksCompleted();
        qCDebug(lcTransfer) << "所有导片任务完成";
    }
}

void tfimportthreadmanager::onWorkerFinished(int workerIndex)
{
    qCDebug(lcTransfer).noquote() << QStringLiteral("工作线程 %1 完成任务").arg(workerIndex);
    rearm(10);
}

void tfimportthreadmanager::stopAll()
{
    std::lock_guard<std::mutex> queueLock(queueMutex);
    running.storeRelease(0);
    // Batches whose folders are still being made are never queued.
    generation.fetchAndAddOrdered(1);
    preparing = 0;
    // The stopped runs' notes get what they recorded, and the copies still
    // in hand as they finish.
    QSet<TfUnfinishedNote *> stoppedNotes;
    const auto keepStopped = [&](const OrderTask &task) {
        if (task.note && !task.completed && !stoppedNotes.contains(task.note.get())) {
            stoppedNotes.insert(task.note.get());
            keepNote(task.note, true);
        }
    };
    for (const OrderTask &task : qAsConst(taskQueue))
        keepStopped(task);
    taskQueue.clear();
    {
        std::lock_guard<std::mutex> ordersLock(ordersMutex);
        for (const OrderTask &task : qAsConst(activeOrders))
            keepStopped(task);
        activeOrders.clear();
        photoDoneFlags.clear();
        doneInRun.clear();
        failedInRun.clear();
    }
    // Jobs of the dropped orders write nothing more; a copy being written
    // is finished.
    pool->cancelAll();
    stoppedJobs.erase(std::remove_if(stoppedJobs.begin(), stoppedJobs.end(),
                                     [](const std::weak_ptr<TfPhotoJob> &job) { return job.expired(); }),
                      stoppedJobs.end());
    for (const RunPlan &plan : qAsConst(runPlans)) {
        for (const std::shared_ptr<TfPhotoJob> &job : plan.jobs)
            stoppedJobs.push_back(job);
    }
    runPlans.clear();
    for (tfimportworker *worker : qAsConst(workers))
        worker->stop();
    forgetRoots();
    qCDebug(lcTransfer) << "停止所有导片任务";
}

void tfimportthreadmanager::pauseAll()
{
    paused.storeRelease(1);
    pool->setPaused(true);
    qCDebug(lcTransfer) << "暂停所有导片任务";
}

void tfimportthreadmanager::resumeAll()
{
    paused.storeRelease(0);
    pool->setPaused(false);
    rearm(10);
    qCDebug(lcTransfer) << "恢复所有导片任务";
}

bool tfimportthreadmanager::hasCopiesInHand()
{
    for (const QList<tfimportworker *> *list : {&workers, &retiredWorkers}) {
        for (tfimportworker *worker : *list) {
            if (worker->isRunning() && !worker->isIdle())
                return true;
        }
    }
    if (folderPool->activeThreadCount() > 0)
        return true;
    // Nothing else holds a stopped job once its worker is idle: the pool's
    // thread does while it writes the job's copy.
    for (const std::weak_ptr<TfPhotoJob> &job : stoppedJobs) {
        if (!job.expired())
            return true;
    }
    stoppedJobs.clear();
    return false;
}

int tfimportthreadmanager::pendingCount()
{
    std::lock_guard<std::mutex> queueLock(queueMutex);
    std::lock_guard<std::mutex> ordersLock(ordersMutex);
    return preparing + taskQueue.size() + activeOrders.size();
}

QString tfimportthreadmanager::orderFolderPath(const OrderInfo &order)
{
    return K::instance()->buildImportPath(order);
}
