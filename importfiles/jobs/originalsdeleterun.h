#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "importfiles/jobs/deletefilerunnable.h"

class QJsonDocument;
class QThreadPool;
class ShareRoot;

// One delete of stored originals: a job per photo on the originals view's
// pool, then the service told of the photos whose files are gone. The run
// is no part of the view. A view closed mid-run hands its pool over
// (HandOver::adopt) and goes; what the jobs it handed over delete is told
// all the same, once they have ended. The run is a child of the
// application, so the end of the program takes it; otherwise it goes once
// the service has answered.
//
// A photo is told once, however many runs find it gone (a view closed and
// opened again on the order deletes it again while the first run's jobs
// still wait on the share; two windows): a run leaves out a photo another
// run is telling, or has told since this run began.
class OriginalsDeleteRun : public QObject
{
    Q_OBJECT

public:
    // shopId and orderPhotoId name the order the photos were shown for;
    // orderFolder is the only place they are deleted from, and root the
    // folder it lies in, taken when the delete began (none: not looked at).
    OriginalsDeleteRun(const QString &shopId, const QString &orderPhotoId, const QString &orderFolder,
                       const QList<ThumbnailPhoto> &photos, std::shared_ptr<ShareRoot> root);
    ~OriginalsDeleteRun() override;

    // Queues a job for every photo on pool. Once every job has gone, ended
    // or dropped unstarted by a pool cleared, the service hears of the
    // photos whose files are gone and finished() follows. Called once.
    void start(QThreadPool *pool);

signals:
    // One job's result.
    void recorded(const DeleteFileResult &result);
    // Every job has ended and the service is being told.
    void telling();
    // The run's end: told holds the ids the service was told of (none when
    // nothing was gone, or another run tells them), refusal is empty when
    // the service took them and says why not otherwise.
    void finished(const QStringList &told, const QString &refusal);

private:
    void record(const DeleteFileResult &result);
    // Every job has gone: tell the service.
    void allEnded();
    void onReply(bool ok, const QJsonDocument &reply);
    void finish(const QString &refusal);
    QString claimKey(const QString &id) const;

    QString m_shopId;
    QString m_orderPhotoId;
    QString m_orderFolder;
    QList<ThumbnailPhoto> m_photos;
    std::shared_ptr<ShareRoot> m_root;
    QSet<QString> m_gone;
    // The photos this run tells; those other runs told since it began.
    QStringList m_told;
    QSet<QString> m_toldByOthers;
    bool m_asking = false;
};
