/*
 * Sends the order service one report per imported file, the order's import folder and the order's
 * import record, and keeps what came back per order in m_orders, keyed by order_photo_id. A file
 * report goes out at once when noteCopied gave its size; otherwise the size is read on a
 * one-thread pool and onSizeLooked sends it. Each reply updates saved, unsaved and the run's
 * failures, then calls settle. Once finishOrder has marked the run ended and no file report is
 * pending, settle emits orderSettled and orderReportsFailed. beginRun is meant to come before a
 * run's reports, and finishOrder after them.
 */
#include "transferphotos/jobs/tfhomereports.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QThreadPool>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/handover.h"
#include "base/k.h"
#include "base/pathutil.h"
#include "transferphotos/jobs/tflog.h"
#include "base/orderreplies.h"

tfhomereports::tfhomereports(QObject *parent)
    : QObject(parent)
    , m_req(new BaseReq(this))
    , m_lookPool(new QThreadPool(this))
{
    // Size reads run one at a time, so a share that hangs holds only one pool thread, and later
    // reads queue behind it.
    m_lookPool->setMaxThreadCount(1);
}

tfhomereports::~tfhomereports()
{
    // A look under way posts its answer here: done while this is whole.
    m_lookPool->clear();
    // clear() drops only reads not yet started; waitForDone() blocks until the running read
    // returns, which can take as long as the share does.
    m_lookPool->waitForDone();
}

OrderService::Action tfhomereports::photoAction(UploadType type)
{
    // Only Photos maps to SavePhoto; both trial and retouched videos use SaveVideo.
    return type == UploadType::Photos ? OrderService::Action::SavePhoto : OrderService::Action::SaveVideo;
}

QString tfhomereports::typeText(UploadType type)
{
    switch (type) {
    case UploadType::TrialVideo:
        return QStringLiteral("2");
    case UploadType::RetouchedVideo:
        return QStringLiteral("3");
    case UploadType::Photos:
        break;
    }
    // Photos breaks out to here, as would any value the switch does not list.
    return QStringLiteral("1");
}

QByteArray tfhomereports::photoBody(const QString &orderPhotoId, qint64 size, const QString &sharePath,
                                    const PhotoInfo &entry, UploadType type, const ReportContext &context)
{
    OrderService::SavedFile file;
    file.orderPhotoId = orderPhotoId;
    file.personId = g_enterpriseId;
    file.size = size;
    // An entry with no ratio is reported as the full-size "all" copy.
    file.ratio = entry.ratio.isEmpty() ? QStringLiteral("all") : entry.ratio;
    file.path = sharePath;
    // Only video reports carry a type and the file's name; a photo report leaves both unset.
    if (type != UploadType::Photos) {
        file.type = typeText(type);
        file.photoNames = entry.img_name;
    }
    return OrderService::savedFileBody(file, context);
}

QByteArray tfhomereports::orderPathBody(const QString &orderPhotoId, const QString &shareFolder,
                                        const ReportContext &context)
{
    return OrderService::orderFolderBody(orderPhotoId, g_enterpriseId, shareFolder, context);
}

QByteArray tfhomereports::orderDataBody(const QString &orderPhotoId, int count, const QString &shareFolder,
                                        const QString &names, UploadType type, const ReportContext &context)
{
    return OrderService::importLogBody(orderPhotoId, count, shareFolder, names, typeText(type), context);
}

QString tfhomereports::entryPath(const PhotoInfo &entry)
{
    QString path = entry.targetDir;
    // A separator is added only when targetDir lacks one. For example, "D:\orders\12" with tag
    // "all" and name "a.jpg" becomes "D:\orders\12\all\a.jpg", then "D:/orders/12/all/a.jpg".
    if (!path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('\\');
    path += entry.sizeTag + QLatin1Char('\\') + entry.img_name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

bool tfhomereports::isReported(const PhotoInfo &entry, UploadType type)
{
    // The reduced-size entries of a photo are never reported on their own.
    return type != UploadType::Photos || entry.sizeTag == SizeTag::all();
}

QString tfhomereports::orderLabel(const OrderInfo &order)
{
    // For example, key "A17" and service times "2" give the label "A17-2".
    return order.orderpayforkey + QLatin1Char('-') + order.servicetimes;
}

QString tfhomereports::replyProblem(bool ok, const QJsonDocument &doc)
{
    if (!ok)
        return QStringLiteral("网络错误");
    // The result is empty on success, a fixed text on a transport failure, and otherwise the
    // service's message or a fallback.
    const OrderService::Answer answer = OrderService::check(doc, OrderService::TextField::MessageOrMsg);
    return answer.ok ? QString() : answer.messageOr(QStringLiteral("服务器未接受"));
}

void tfhomereports::post(OrderService::Action action, const QByteArray &body, OrderService::Callback callback)
{
    // One client for every report: each reply keeps its own callback, so a
    // 500-photo order does not build 500 network managers.
    m_req->post(OrderService::action(action), body, std::move(callback));
}

tfhomereports::OrderReports &tfhomereports::stateOf(const OrderInfo &order)
{
    // operator[] creates a default entry the first time an order is seen. Each call refreshes the
    // label and row from the caller's OrderInfo, so the newest row is the one reported.
    OrderReports &state = m_orders[order.order_photo_id];
    state.label = orderLabel(order);
    state.row = order.row;
    return state;
}

ReportContext tfhomereports::contextOf(const QString &orderPhotoId) const
{
    const auto it = m_orders.constFind(orderPhotoId);
    // An order with no run, or an id not yet seen, uses the branch last given to setContext; only
    // beginRun sets hasContext.
    return it != m_orders.constEnd() && it->hasContext ? it->context : m_context;
}

void tfhomereports::addFailure(OrderReports &state, const QString &name, const QString &line)
{
    // A file is named once per run, however many of its copies failed.
    if (state.failedNames.contains(name))
        return;
    qCWarning(lcTransfer) << "照片上报失败:" << state.label << line;
    state.failedNames.insert(name);
    state.failures.append(line);
}

void tfhomereports::settle(const QString &orderPhotoId)
{
    auto it = m_orders.find(orderPhotoId);
    // An order settles only when its run has ended and no file report is still pending, so the
    // last reply to arrive is the one that settles it.
    if (it == m_orders.end() || !it->finished || !it->pendingNames.isEmpty())
        return;
    // finished is reset first, so a later settle for the same run emits nothing again. The values
    // are copied before emitting because a slot may call back into this object and change or
    // rehash m_orders.
    it->finished = false;
    const bool reportOrder = it->reportOrder;
    const int row = it->row;
    const QString label = it->label;
    const QStringList failures = it->failures;
    it->failures.clear();
    it->failedNames.clear();
    if (reportOrder)
        emit orderSettled(orderPhotoId, row);
    if (!failures.isEmpty())
        emit orderReportsFailed(orderPhotoId, label, failures);
}

bool tfhomereports::isSaved(const QString &orderPhotoId, const QString &name) const
{
    // value() returns an empty state for an unknown id, so an unseen order answers false without
    // being added.
    return m_orders.value(orderPhotoId).saved.contains(name);
}

QStringList tfhomereports::openProblems(const QString &orderPhotoId) const
{
    const OrderReports state = m_orders.value(orderPhotoId);
    QStringList problems;
    if (!state.unsaved.isEmpty()) {
        QStringList names = state.unsaved.values();
        // Names are sorted so the line reads the same each time; for example, two names give "2
        // 个文件未能上报：a.jpg、b.jpg".
        names.sort();
        problems << QStringLiteral("%1 个文件未能上报：%2").arg(QString::number(names.size()), names.join(QStringLiteral("、")));
    }
    if (!state.folderProblem.isEmpty())
        problems << QStringLiteral("导片目录未能上报：") + state.folderProblem;
    if (!state.dataProblem.isEmpty())
        problems << QStringLiteral("订单导片记录未能上报：") + state.dataProblem;
    return problems;
}

int tfhomereports::pendingReports(const QString &orderPhotoId) const
{
    return m_orders.value(orderPhotoId).pendingNames.size();
}

bool tfhomereports::isBusy() const
{
    // This scans every order ever seen, not only the ones in a run.
    for (const OrderReports &state : m_orders) {
        if (!state.pendingNames.isEmpty())
            return true;
    }
    return false;
}

void tfhomereports::beginRun(const OrderInfo &order, const ReportContext &context)
{
    OrderReports &state = stateOf(order);
    state.context = context;
    state.hasContext = true;
    state.finished = false;
    state.reportOrder = false;
    state.failures.clear();
    state.failedNames.clear();
    // A photo copied again may be another file of the same name: it counts
    // as saved only once this run has reported it.
    const UploadType type = OrderPicks::typeOfPicks(order, UploadType::Photos);
    const QList<PhotoInfo> &entries = order.selectedFiles;
    for (int i = 0; i < entries.size(); ++i) {
        if (!isReported(entries.at(i), type))
            continue;
        // A photo counts as still imported only if its entry and the next three are all Uploaded.
        // Near the end of the list, where fewer than four entries remain, done starts false, so
        // the photo is forgotten.
        const int copies = type == UploadType::Photos ? 4 : 1;
        bool done = i + copies <= entries.size();
        for (int k = i; done && k < i + copies; ++k)
            done = entries.at(k).importFlag == int(PhotoStatus::Uploaded);
        // Forgetting the name makes this run report it again and drops its old noted size, so the
        // new copy's size is used.
        if (!done) {
            state.saved.remove(entries.at(i).img_name);
            state.unsaved.remove(entries.at(i).img_name);
            state.copiedSizes.remove(entries.at(i).img_name);
        }
    }
}

void tfhomereports::noteCopied(const OrderInfo &order, const QString &name, qint64 size)
{
    stateOf(order).copiedSizes.insert(name, size);
}

void tfhomereports::reportPhoto(const OrderInfo &order, const PhotoInfo &entry, const QString &path,
                                UploadType type, bool copied, const QString &copyError)
{
    if (!isReported(entry, type))
        return;
    OrderReports &state = stateOf(order);
    const QString name = entry.img_name;
    if (!copied) {
        // Only a photo whose copies all exist may be reported as saved.
        addFailure(state, name, QStringLiteral("%1：导入失败，未上报（%2）").arg(name, copyError));
        return;
    }
    // A name already saved or already in flight is ignored, so repeated calls send one report.
    if (state.saved.contains(name) || state.pendingNames.contains(name))
        return;
    const auto known = state.copiedSizes.constFind(name);
    if (known != state.copiedSizes.constEnd()) {
        // A noted size of -1 is passed on too; sendPhoto turns it into a failure.
        sendPhoto(order, entry, path, type, *known);
        return;
    }
    // Pending while it is looked at: the order settles after its answer.
    state.pendingNames.insert(name);
    tfhomereports *self = this;
    HandOver::start(m_lookPool, [self, order, entry, path, type]() {
        const QFileInfo info(PathUtil::toFs(path));
        // Anything that is not a regular file gives -1.
        const qint64 size = info.isFile() ? info.size() : -1;
        HandOver::post(self, [self, order, entry, path, type, size]() { self->onSizeLooked(order, entry, path, type, size); });
    });
}

void tfhomereports::onSizeLooked(const OrderInfo &order, const PhotoInfo &entry, const QString &path, UploadType type,
                                 qint64 size)
{
    OrderReports &state = stateOf(order);
    // The name is taken off pending before sendPhoto, which would otherwise return early because
    // the name is still pending.
    state.pendingNames.remove(entry.img_name);
    sendPhoto(order, entry, path, type, size);
    // finishOrder may have arrived while the size was being read, so this may be the call that
    // settles the order.
    settle(order.order_photo_id);
    if (!isBusy())
        emit idle();
}

void tfhomereports::sendPhoto(const OrderInfo &order, const PhotoInfo &entry, const QString &path, UploadType type,
                              qint64 size)
{
    const QString orderPhotoId = order.order_photo_id;
    OrderReports &state = stateOf(order);
    const QString name = entry.img_name;
    if (state.saved.contains(name) || state.pendingNames.contains(name))
        return;
    if (size < 0) {
        qCDebug(lcTransfer) << "导入照片路径失败，不执行upImportPhotoInfo";
        addFailure(state, name, QStringLiteral("%1：导入后的文件不存在，未上报").arg(name));
        return;
    }
    const QString sharePath = K::instance()->fixSharePath(order.resolvedImportPath, path);
    const QByteArray body = photoBody(orderPhotoId, size, sharePath, entry, type, contextOf(orderPhotoId));
    // The name is marked pending before posting, so settle waits for this reply.
    state.pendingNames.insert(name);
    const int row = order.row;
    post(photoAction(type), body, [this, orderPhotoId, row, name, type](bool ok, const QJsonDocument &doc) {
        // The state is looked up again because entries added since the post may have moved the
        // reference taken earlier.
        OrderReports &state = m_orders[orderPhotoId];
        state.pendingNames.remove(name);
        const QJsonObject reply = doc.object();
        const QString problem = replyProblem(ok, doc);
        if (!problem.isEmpty()) {
            state.unsaved.insert(name);
            addFailure(state, name, QStringLiteral("%1：上报失败（%2）").arg(name, problem));
        } else {
            // "code" "1" means the service saved the report, whatever name it
            // gives back: it may change the case, add its own prefix or send
            // none. Its record keeps the service's name, as the service's
            // lists will; an empty one would name nothing, so ours stands in.
            const QString replyName = reply.value(QStringLiteral("img_name")).toString();
            if (replyName != name)
                qCDebug(lcTransfer) << "上报回复的文件名与本地不同，按服务器记录保存:" << name << replyName;
            state.saved.insert(name);
            // Removing the name from unsaved takes it out of openProblems and out of a later
            // resubmit.
            state.unsaved.remove(name);
            PhotoInfo saved;
            saved.id = reply.value(QStringLiteral("id")).toString();
            saved.img_name = replyName.isEmpty() ? name : replyName;
            saved.url = reply.value(QStringLiteral("url")).toString();
            saved.localpath = reply.value(QStringLiteral("localpath")).toString();
            emit photoSaved(orderPhotoId, row, saved, int(type));
        }
        // Both success and failure end in settle, so a run still settles when the service refuses
        // every file.
        settle(orderPhotoId);
        if (!isBusy())
            emit idle();
    });
}

void tfhomereports::reportOrderPath(const OrderInfo &order, const QString &folder)
{
    const QString orderPhotoId = order.order_photo_id;
    OrderReports &state = stateOf(order);
    // The folder is kept so resubmit can send it again.
    state.folder = folder;
    const QString shareFolder = K::instance()->fixSharePath(order.resolvedImportPath, folder);
    post(OrderService::Action::SaveOrderFolder,
         orderPathBody(orderPhotoId, shareFolder, contextOf(orderPhotoId)),
         [this, orderPhotoId](bool ok, const QJsonDocument &doc) {
             OrderReports &state = m_orders[orderPhotoId];
             // A successful reply stores an empty problem, which clears any earlier one.
             state.folderProblem = replyProblem(ok, doc);
             if (!state.folderProblem.isEmpty())
                 qCWarning(lcTransfer) << "导片目录上报失败:" << state.label << state.folderProblem;
             // Answered after the order report: the order shows it all the same.
             if (state.runReported)
                 emit orderReportsDone(orderPhotoId, state.row, openProblems(orderPhotoId));
         });
}

void tfhomereports::reportOrderData(const OrderInfo &order, int count, const QString &names, UploadType type)
{
    const QString orderPhotoId = order.order_photo_id;
    OrderReports &state = stateOf(order);
    // Cleared before posting, so a folder reply that comes back earlier does not emit
    // orderReportsDone for this run.
    state.runReported = false;
    // This reports the order's import path, not the folder given to reportOrderPath.
    const QString shareFolder = K::instance()->fixSharePath(order.resolvedImportPath, order.importPath);
    post(OrderService::Action::LogImport,
         orderDataBody(orderPhotoId, count, shareFolder, names, type, contextOf(orderPhotoId)),
         [this, orderPhotoId](bool ok, const QJsonDocument &doc) {
             OrderReports &state = m_orders[orderPhotoId];
             state.dataProblem = replyProblem(ok, doc);
             if (!state.dataProblem.isEmpty())
                 qCWarning(lcTransfer) << "订单导片记录上报失败:" << state.label << state.dataProblem;
             // From here on, a late folder reply emits orderReportsDone again with the updated
             // problems.
             state.runReported = true;
             emit orderReportsDone(orderPhotoId, state.row, openProblems(orderPhotoId));
         });
}

void tfhomereports::finishOrder(const OrderInfo &order, bool reportOrder)
{
    OrderReports &state = stateOf(order);
    // With nothing pending, settle emits at once; otherwise the last file reply does.
    state.finished = true;
    state.reportOrder = reportOrder;
    settle(order.order_photo_id);
}

void tfhomereports::resubmit(const OrderInfo &order, const QList<PhotoInfo> &entries, UploadType type)
{
    OrderReports &state = stateOf(order);
    state.finished = false;
    state.reportOrder = false;
    state.failures.clear();
    state.failedNames.clear();
    // Read before any report goes out; the folder is sent again only if its last answer was a
    // problem.
    const bool resendFolder = !state.folderProblem.isEmpty();
    const QString folder = state.folder;
    // Files the service already saved are skipped by reportPhoto.
    for (const PhotoInfo &entry : entries)
        reportPhoto(order, entry, entryPath(entry), type, true, QString());
    if (resendFolder)
        reportOrderPath(order, folder);
    // reportOrder is true, so orderSettled will ask for the order report once the resent files
    // have answered.
    finishOrder(order, true);
}
