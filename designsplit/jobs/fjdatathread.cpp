#include "designsplit/jobs/fjdatathread.h"

#include <QHash>
#include <QMetaObject>

#include "base/confined.h"
#include "base/k.h"
#include "base/pathutil.h"
#include "base/safename.h"
#include "base/shareroot.h"
#include "designsplit/jobs/fjlog.h"

FJDataThread::FJDataThread(const QString &mode, const QString &category, const QString &sourcePath,
                           const QString &fileName, const QString &destDir, QObject *owner)
    : owner(owner)
    , mode(mode)
    , sourcePath(K::instance()->toLocalPath(sourcePath))
    , fileName(fileName)
    , destDir(destDir)
    , category(category)
    , m_job(jobOf(mode))
    , m_category(categoryOf(category))
{
    setAutoDelete(true);
}

FJDataThread::FJDataThread(const QString &mode, const QJsonObject &photo, const QString &dataUrl,
                           const QString &destDir, QObject *owner)
    : owner(owner)
    , mode(mode)
    , destDir(destDir)
    , photo(photo)
    , dataUrl(dataUrl)
    , m_job(jobOf(mode))
{
    setAutoDelete(true);
}

FJDataThread::FJDataThread(const QString &mode, const QJsonObject &order, const QJsonObject &good,
                           const QString &destDir, QObject *owner)
    : owner(owner)
    , mode(mode)
    , destDir(destDir)
    , good(good)
    , order(order)
    , m_job(jobOf(mode))
{
    orderRoot = destDir;
    setAutoDelete(true);
}

FJDataThread::FJDataThread(const QString &mode, QObject *owner)
    : owner(owner)
    , mode(mode)
    , m_job(jobOf(mode))
{
    setAutoDelete(true);
}

FJDataThread::~FJDataThread() = default;

FJDataThread::Job FJDataThread::jobOf(const QString &mode)
{
    // The modes are the keys the window and the planner build jobs with,
    // compared whole.
    static const QHash<QString, Job> jobs{
        {QStringLiteral("下载精修片"), Job::CopyToFolder},
        {QStringLiteral("下载原始档"), Job::CopyToFolder},
        {QStringLiteral("拷贝照片"), Job::CopyByCategory},
        {QStringLiteral("存储照片"), Job::SaveDataUrl},
        {QStringLiteral("创建产品"), Job::CreateProduct},
        {QStringLiteral("生成Html"), Job::BuildSheet},
        {QStringLiteral("下载照片交付-拷贝原始档"), Job::CopyFile},
        {QStringLiteral("下载照片交付-拷贝原片"), Job::CopyTurned},
    };
    return jobs.value(mode, Job::None);
}

FJDataThread::Category FJDataThread::categoryOf(const QString &category)
{
    static const QHash<QString, Category> categories{
        {QStringLiteral("只要成品"), Category::OnlyFinished},
        {QStringLiteral("成品缩略图"), Category::ThumbnailOnly},
        {QStringLiteral("精修成品"), Category::Retouched},
        {QStringLiteral("成品"), Category::Finished},
        {QStringLiteral("汰片"), Category::Rejected},
        {QStringLiteral("入底"), Category::Base},
    };
    return categories.value(category, Category::None);
}

namespace {

FJDataThread::RunHook &runHook()
{
    static FJDataThread::RunHook hook;
    return hook;
}

} // namespace

void FJDataThread::setRunHook(RunHook hook)
{
    runHook() = std::move(hook);
}

void FJDataThread::run()
{
    if (m_gate && !m_gate->pass()) {
        // The window learns that the share is gone from the first job
        // that found it so; a job stopped by the window says nothing.
        if (m_gate->isRootLost())
            reportResult(false, QString(), m_gate->root()->goneText());
        return;
    }
    if (runHook())
        runHook()(sourcePath);
    switch (m_job) {
    case Job::CopyToFolder:
        copyToDir();
        break;
    case Job::CopyByCategory:
        copyPhotoByCategory();
        break;
    case Job::SaveDataUrl:
        saveDataUrlImage();
        break;
    case Job::CreateProduct:
        createProductFolders();
        break;
    case Job::BuildSheet:
        buildProductionSheet();
        break;
    case Job::CopyFile:
        copyFile();
        break;
    case Job::CopyTurned:
        copyWithExifRotation();
        break;
    case Job::None:
        break;
    }
}

QString FJDataThread::orderValue(const QString &key) const
{
    return order.value(key).toString();
}

void FJDataThread::reportResult(bool ok, const QString &detail, const QString &message)
{
    if (!owner)
        return;
    // Written while the share went away (unmounted, or another mounted over
    // it): the file lies nowhere the studio finds it, and the service must
    // not hear that it was downloaded. A write that failed then failed for
    // it: said so, and the batch stops on it.
    const bool lost = m_gate && m_gate->root() && !m_gate->root()->isThere();
    QMetaObject::invokeMethod(owner, "slt_copypicthread", Qt::QueuedConnection, Q_ARG(bool, ok && !lost),
                              Q_ARG(QString, mode), Q_ARG(QString, sourcePath),
                              Q_ARG(QString, lost ? QString() : detail),
                              Q_ARG(QString, lost ? m_gate->root()->goneText() : message));
}

bool FJDataThread::checkFileName()
{
    if (SafeName::isClean(fileName))
        return true;
    // A name the service sent with a separator or a reserved character would
    // land somewhere else than the folder it is meant for: refuse it.
    qCWarning(lcDesignSplit) << "文件名非法:" << fileName;
    reportResult(false, QString(), fileName + QStringLiteral(" 文件名非法"));
    return false;
}

QString FJDataThread::orderFolder() const
{
    return PathUtil::toFs(orderRoot);
}

bool FJDataThread::makeFolder(const QString &folder, QString *error) const
{
    return Confined::makePath(PathUtil::toFs(folder), orderFolder(), error);
}

QString FJDataThread::copyFailure(const QString &why) const
{
    return fileName + QStringLiteral(" 拷贝失败") + (why.isEmpty() ? QString() : QStringLiteral("：") + why);
}
