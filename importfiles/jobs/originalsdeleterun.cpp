#include "importfiles/jobs/originalsdeleterun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>

#include "base/handover.h"
#include "base/orderservice.h"
#include "importfiles/jobs/importlog.h"

namespace {

// The photos a run is telling the service of now, by order and id, and the
// runs that have not yet told: a run that tells a photo makes every other
// one leave it out. Used on the application's thread alone.
QSet<QString> &beingTold()
{
    static QSet<QString> photos;
    return photos;
}

QList<OriginalsDeleteRun *> &liveRuns()
{
    static QList<OriginalsDeleteRun *> runs;
    return runs;
}

// Held by every job of a run: the last job to go, whether it ran or was
// dropped with a cleared pool, sends the run on. Whatever a job reported
// was posted before the job let go of this, so the run has it first.
class JobsEnded
{
public:
    explicit JobsEnded(std::function<void()> call)
        : m_call(std::move(call))
    {
    }
    ~JobsEnded() { m_call(); }
    JobsEnded(const JobsEnded &) = delete;
    JobsEnded &operator=(const JobsEnded &) = delete;

private:
    std::function<void()> m_call;
};

} // namespace

OriginalsDeleteRun::OriginalsDeleteRun(const QString &shopId, const QString &orderPhotoId,
                                       const QString &orderFolder, const QList<ThumbnailPhoto> &photos,
                                       std::shared_ptr<ShareRoot> root)
    : QObject(QCoreApplication::instance())
    , m_shopId(shopId)
    , m_orderPhotoId(orderPhotoId)
    , m_orderFolder(orderFolder)
    , m_photos(photos)
    , m_root(std::move(root))
{
    liveRuns().append(this);
}

OriginalsDeleteRun::~OriginalsDeleteRun()
{
    liveRuns().removeOne(this);
    // Gone before its answer (the program ends): the photos are no longer
    // being told.
    if (m_asking) {
        for (const QString &id : qAsConst(m_told))
            beingTold().remove(claimKey(id));
    }
}

void OriginalsDeleteRun::start(QThreadPool *pool)
{
    // The jobs call back through the application object, never through a
    // connection of their own: the run may go (the program ends) while a
    // job still waits on a share that hangs.
    OriginalsDeleteRun *self = this;
    const QPointer<QObject> guard(this);
    const auto ended = std::make_shared<JobsEnded>(
        [self, guard]() { HandOver::postIfAlive(guard, [self]() { self->allEnded(); }); });
    // ended is only held: its end is the last job's.
    const DeleteFileRunnable::Report report = [self, guard, ended](const DeleteFileResult &result) {
        HandOver::postIfAlive(guard, [self, result]() { self->record(result); });
    };
    for (const ThumbnailPhoto &photo : qAsConst(m_photos))
        HandOver::start(pool, new DeleteFileRunnable(photo, m_orderFolder, m_root, report));
}

void OriginalsDeleteRun::record(const DeleteFileResult &result)
{
    if (result.gone)
        m_gone.insert(result.photo.id);
    emit recorded(result);
}

QString OriginalsDeleteRun::claimKey(const QString &id) const
{
    return m_orderPhotoId + QLatin1Char('/') + id;
}

void OriginalsDeleteRun::allEnded()
{
    for (const ThumbnailPhoto &photo : qAsConst(m_photos)) {
        const QString key = claimKey(photo.id);
        if (!m_gone.contains(photo.id) || beingTold().contains(key) || m_toldByOthers.contains(key))
            continue;
        beingTold().insert(key);
        m_told.append(photo.id);
    }
    if (m_told.isEmpty()) {
        finish(QString());
        return;
    }
    emit telling();
    m_asking = true;
    const QByteArray body = OrderService::deleteOriginalsBody(m_shopId, m_orderPhotoId, m_told,
                                                              QString::number(QDateTime::currentMSecsSinceEpoch()));
    OrderService::send(this, OrderService::Action::DeleteOriginals, body,
                       [this](bool ok, const QJsonDocument &reply) { onReply(ok, reply); });
}

void OriginalsDeleteRun::onReply(bool ok, const QJsonDocument &reply)
{
    m_asking = false;
    QString refusal;
    if (!ok)
        refusal = QStringLiteral("提交数据失败");
    else if (const OrderService::Answer answer = OrderService::check(reply); !answer.ok)
        refusal = answer.messageOr(QStringLiteral("提交数据失败"));
    for (const QString &id : qAsConst(m_told)) {
        const QString key = claimKey(id);
        beingTold().remove(key);
        // Taken: a run that found it gone as well (it began before this
        // answer) leaves it out. Refused: another run, or a delete once more
        // of what the service still lists, may tell it.
        if (refusal.isEmpty()) {
            for (OriginalsDeleteRun *run : qAsConst(liveRuns())) {
                if (run != this)
                    run->m_toldByOthers.insert(key);
            }
        }
    }
    if (!refusal.isEmpty())
        qCWarning(lcImport) << "原片文件已删除，但服务器没有更新:" << m_told << refusal;
    finish(refusal);
}

void OriginalsDeleteRun::finish(const QString &refusal)
{
    emit finished(m_told, refusal);
    deleteLater();
}
