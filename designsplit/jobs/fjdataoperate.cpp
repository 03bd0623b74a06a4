/*
 * Holds the design-split window's order data and turns it into background work. Every copy
 * dispatcher runs one private loop that builds a "拷贝照片" FJDataThread per photo. The dispatchers
 * differ only in category text and in where the source path comes from, and each job takes the
 * current orderRoot and gate. normaliseGoods makes product names distinct and feeds their crop
 * pictures into the same download queue that collectCropImages fills. FJThread only wraps a
 * dispatcher in a QThread.
 */
#include "designsplit/jobs/fjdataoperate.h"

#include <QThreadPool>

#include "base/basereq.h"
#include "base/handover.h"
#include "designsplit/jobs/fjdatathread.h"

FJDataOperate::FJDataOperate(QObject *parent)
    : QObject(parent)
{
}

QString FJDataOperate::value(const QString &key) const
{
    return order.value(key).toString();
}

void FJDataOperate::setAllDir(const QString &root)
{
    // Example: root "D:/orders/1" gives "D:/orders/1/all/", and an AllDir source becomes that
    // folder plus the photo's img_name. Until this is called, allDir is empty and such a source is
    // the bare name.
    allDir = root + QStringLiteral("/all/");
}

void FJDataOperate::dispatch(const QJsonArray &photos, const QString &category, Source source,
                             const QString &destDir, QThreadPool *pool, QObject *owner)
{
    for (const QJsonValue &value : photos) {
        const QJsonObject photo = value.toObject();
        const QString name = photo.value(QLatin1String("img_name")).toString();
        QString path;
        switch (source) {
        case Source::LocalPath:
            path = photo.value(QLatin1String("localpath")).toString();
            break;
        case Source::LocalPath90:
            path = photo.value(QLatin1String("localpath90")).toString();
            break;
        case Source::AllDir:
            path = allDir + name;
            break;
        }
        auto *job = new FJDataThread(QStringLiteral("拷贝照片"), category, path, name, destDir, owner);
        // orderRoot and the gate pointer are copied into each job when it is made. Changing
        // orderRoot later does not move queued jobs, while all jobs of the batch share the one
        // gate object.
        job->orderRoot = orderRoot;
        job->m_gate = gate;
        HandOver::start(pool, job);
    }
}

void FJDataOperate::copyRetouchedPhotos(const QJsonArray &photos, const QString &destDir, QThreadPool *pool,
                                        QObject *owner)
{
    dispatch(photos, QStringLiteral("精修成品"), Source::LocalPath, destDir, pool, owner);
}

void FJDataOperate::copyFinishedThumbnails(const QJsonArray &photos, const QString &destDir, QThreadPool *pool,
                                           QObject *owner)
{
    dispatch(photos, QStringLiteral("成品缩略图"), Source::LocalPath90, destDir, pool, owner);
}

void FJDataOperate::copyFinishedOnly(const QJsonArray &photos, const QString &destDir, QThreadPool *pool,
                                     QObject *owner)
{
    dispatch(photos, QStringLiteral("只要成品"), Source::AllDir, destDir, pool, owner);
}

void FJDataOperate::copyFinishedPhotos(const QJsonArray &photos, const QString &destDir, QThreadPool *pool,
                                       QObject *owner)
{
    dispatch(photos, QStringLiteral("成品"), Source::AllDir, destDir, pool, owner);
}

void FJDataOperate::copyRejectedPhotos(const QJsonArray &photos, const QString &destDir, QThreadPool *pool,
                                       QObject *owner)
{
    dispatch(photos, QStringLiteral("汰片"), Source::AllDir, destDir, pool, owner);
}

void FJDataOperate::copyBasePhotos(const QJsonArray &photos, const QString &destDir, QThreadPool *pool,
                                   QObject *owner)
{
    dispatch(photos, QStringLiteral("入底"), Source::AllDir, destDir, pool, owner);
}

void FJDataOperate::collectCropImages(const QJsonArray &images)
{
    for (const QJsonValue &value : images) {
        // Nothing is filtered here: every element's URL is appended, and for a URL already in
        // downImgInfos the later element's object replaces the earlier one.
        QJsonObject image = value.toObject();
        const QString url = image.value(QLatin1String("cropping_imgurl")).toString();
        downImgUrls.append(url);
        image.insert(QStringLiteral("image_type"), QStringLiteral("标记"));
        downImgInfos.insert(url, image);
    }
}

void FJDataOperate::queueCropImages(const QJsonArray &pictures)
{
    for (const QJsonValue &value : pictures) {
        QJsonObject picture = value.toObject();
        const QString url = picture.value(QLatin1String("cropping_imgurl")).toString();
        // Empty URLs and those already queued are skipped. A picture first collected as "标记" by
        // collectCropImages therefore keeps that type instead of being re-tagged "裁剪", so the call
        // order decides which type wins.
        if (url.isEmpty() || downImgUrls.contains(url))
            continue;
        downImgUrls.append(url);
        picture.insert(QStringLiteral("image_type"), QStringLiteral("裁剪"));
        downImgInfos.insert(url, picture);
    }
}

void FJDataOperate::normaliseGoods(const QJsonObject &order)
{
    QStringList used;
    // One used list serves the whole order, products and sub-products alike. Example: goodnames A,
    // A, A(1) become A, A(1), then A(1)(1), because A(1) is already taken when the third arrives.
    const auto uniqueName = [&used](const QString &base) {
        QString candidate = base;
        for (int n = 1; used.contains(candidate); ++n)
            candidate = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        used.append(candidate);
        return candidate;
    };
    const auto normalise = [&](const QJsonArray &products) {
        for (const QJsonValue &value : products) {
            QJsonObject product = value.toObject();
            product.insert(QStringLiteral("goodname"), uniqueName(product.value(QLatin1String("goodname")).toString()));
            queueCropImages(product.value(QLatin1String("imgs")).toArray());
            // toArray returns a copy, so each renamed sub-product is written back with replace and
            // the array is re-inserted into the product. Without that, the renames would be lost.
            QJsonArray subProducts = product.value(QLatin1String("son_good")).toArray();
            for (int i = 0; i < subProducts.size(); ++i) {
                QJsonObject sub = subProducts.at(i).toObject();
                sub.insert(QStringLiteral("goodname"), uniqueName(sub.value(QLatin1String("goodname")).toString()));
                queueCropImages(sub.value(QLatin1String("picpath")).toArray());
                subProducts.replace(i, sub);
            }
            product.insert(QStringLiteral("son_good"), subProducts);
            pros.append(product);
        }
    };
    // goods are named before urgentgoods, so an urgent product that shares a name with a regular
    // one gets the numbered form.
    normalise(order.value(QLatin1String("goods")).toArray());
    normalise(order.value(QLatin1String("urgentgoods")).toArray());
}

void FJDataOperate::normaliseOrders(const QJsonArray &orders)
{
    for (const QJsonValue &value : orders)
        normaliseGoods(value.toObject());
}

void FJDataOperate::downloadImageAsDataUrl(const QString &url,
                                           const std::function<void(bool, const QString &, const QString &)> &callback)
{
    // The request has no parent and is deleted with deleteLater after the callback runs. The
    // callback gets the url back so a caller with several downloads can match the replies.
    auto *request = new BaseReq(nullptr);
    request->downloadImageAsDataUrl(url, [request, url, callback](bool ok, const QString &data) {
        callback(ok, url, data);
        request->deleteLater();
    });
}

FJThread::FJThread(QObject *parent)
    : QThread(parent)
{
}

FJThread::~FJThread() = default;

void FJThread::run()
{
}
