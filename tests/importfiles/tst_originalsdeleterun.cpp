// A delete run of stored originals against the fake service, with real
// files: what it tells the service once its jobs have gone, when another
// run found the same photos gone, when a photo stays on disk, and when its
// jobs never ran.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "importfiles/jobs/originalsdeleterun.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/importfiles/importfixture.h"
#include "tests/support/holdgate.h"
#include "tests/support/hostiletree.h"

using namespace ImportFixture;

namespace {

const QString kDelete = QStringLiteral("&m=order&a=delete_pics");

QStringList toldIds(const FakeOrderService &fake)
{
    QStringList ids;
    for (const FakeOrderService::Request &request : fake.requestsFor(kDelete))
        ids << request.field(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return ids;
}

// A pool of one thread that a job of the gate's holds: what is queued
// after it waits until the gate lets it go.
void block(QThreadPool *pool, const HoldGate &gate)
{
    pool->setMaxThreadCount(1);
    const auto hold = gate.hook();
    pool->start([hold]() { hold(QString()); });
}

} // namespace

class TestOriginalsDeleteRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void anotherRunToldThemFirst_data();
    void anotherRunToldThemFirst();
    void photoStillOnDiskIsNotTold();
    void jobsThatNeverRanAreNotTold();

private:
    // Three stored photos with their files in a new folder of the test's.
    QList<ThumbnailPhoto> storePhotos(const QString &folder);

    FakeOrderService m_fake;
    QTemporaryDir m_dir;
};

void TestOriginalsDeleteRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<DeleteFileResult>("DeleteFileResult");
    QVERIFY(m_fake.start());
    g_indexUrl = m_fake.indexUrl();
    BaseReq::setTransferTimeout(10000);
}

void TestOriginalsDeleteRun::init()
{
    m_fake.loadModel(FakeModel::testData());
    m_fake.clearFaults();
    m_fake.clearHandlers();
    m_fake.clearRequests();
}

QList<ThumbnailPhoto> TestOriginalsDeleteRun::storePhotos(const QString &folder)
{
    QList<ThumbnailPhoto> photos;
    QJsonArray stored;
    for (int i = 1; i <= 3; ++i) {
        ThumbnailPhoto photo;
        photo.id = QString::number(i);
        photo.name = QStringLiteral("IMG_%1.jpg").arg(i);
        photo.localPath = folder + QStringLiteral("/原片/") + photo.name;
        if (!writeFile(photo.localPath, "x"))
            return {};
        photos << photo;
        stored.append(QJsonObject{{QStringLiteral("id"), photo.id},
                                  {QStringLiteral("img_name"), photo.name},
                                  {QStringLiteral("localpath"), photo.localPath},
                                  {QStringLiteral("isdownload"), QStringLiteral("0")}});
    }
    FakeModel &model = m_fake.modelStore();
    const int index = model.orderIndex(QStringLiteral("301"));
    QJsonObject order = model.list(QStringLiteral("orders")).at(index).toObject();
    order.insert(QStringLiteral("images_yuanpian"), stored);
    order.insert(QStringLiteral("images_yuanshidang"), QJsonArray());
    model.replaceAt(QStringLiteral("orders"), index, order);
    return photos;
}

void TestOriginalsDeleteRun::anotherRunToldThemFirst_data()
{
    // The service's answer to the first run; empty: its normal one.
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("the service took them") << QJsonObject() << "";
    QTest::newRow("the service refused them")
        << QJsonObject{{"code", "0"}, {"message", "无权删除"}} << "无权删除";
    // A refusal says nothing: it is still no answer that the service took
    // the photos.
    QTest::newRow("the service refused them without a word") << QJsonObject{{"code", 0}} << "提交数据失败";
}

// Two runs on the same photos (a view closed and opened again on the order,
// two windows), both begun before either has told the service. The first
// deletes the files and tells; the second finds them gone after the first
// had its answer. Taken, they are told once; refused, the second tells them.
void TestOriginalsDeleteRun::anotherRunToldThemFirst()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, refusal);
    const bool taken = answer.isEmpty();
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QList<ThumbnailPhoto> photos = storePhotos(folder);
    QCOMPARE(photos.size(), 3);
    const QStringList ids{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

    HoldGate gate([](const QString &) { return true; }, std::chrono::seconds(30));
    QThreadPool held;
    block(&held, gate);
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 10000);
    auto *later = new OriginalsDeleteRun(QStringLiteral("11"), QStringLiteral("301"), folder, photos, nullptr);
    QSignalSpy laterEnded(later, &OriginalsDeleteRun::finished);
    later->start(&held);

    if (!taken)
        m_fake.setHandler(kDelete, [answer](const FakeOrderService::Request &) { return answer; });
    QThreadPool pool;
    auto *first = new OriginalsDeleteRun(QStringLiteral("11"), QStringLiteral("301"), folder, photos, nullptr);
    QSignalSpy firstEnded(first, &OriginalsDeleteRun::finished);
    first->start(&pool);
    QVERIFY(firstEnded.wait(20000));
    QCOMPARE(firstEnded.first().at(0).toStringList(), ids);
    QCOMPARE(firstEnded.first().at(1).toString(), refusal);
    QVERIFY(entries(folder + QStringLiteral("/原片")).isEmpty());

    m_fake.clearHandlers();
    gate.release();
    QVERIFY(laterEnded.wait(20000));
    QCOMPARE(laterEnded.first().at(0).toStringList(), taken ? QStringList() : ids);
    QCOMPARE(laterEnded.first().at(1).toString(), QString());
    // Refused, the first run's ids were sent and not taken.
    QCOMPARE(toldIds(m_fake), taken ? ids : ids + ids);
}

// A photo whose own file could not be deleted (its folder may not be
// changed) while its reduced copy went: the job removed something, yet the
// photo is still on disk, and the service must go on listing it. The other
// photos of the run are told.
void TestOriginalsDeleteRun::photoStillOnDiskIsNotTold()
{
    const QString folder = m_dir.filePath(QStringLiteral("kept"));
    QList<ThumbnailPhoto> photos = storePhotos(folder);
    QCOMPARE(photos.size(), 3);
    const QString locked = folder + QStringLiteral("/锁定");
    const QString copy = folder + QStringLiteral("/90/IMG_1.jpg");
    QVERIFY(QDir().mkpath(locked));
    QVERIFY(QFile::rename(photos.at(0).localPath, locked + QStringLiteral("/IMG_1.jpg")));
    QVERIFY(writeFile(copy, "x"));
    photos[0].localPath = locked + QStringLiteral("/IMG_1.jpg");
    photos[0].companionFiles = QStringList{copy};

    // Root deletes in any folder: this thread, and the pool's threads it
    // starts, give that up.
    const ModesObeyed modes;
    if (!modes.isActive())
        QSKIP("root ignores a folder's mode bits and may not give that up here");
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto unlock = qScopeGuard([locked]() {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    QThreadPool pool;
    auto *run = new OriginalsDeleteRun(QStringLiteral("11"), QStringLiteral("301"), folder, photos, nullptr);
    QSignalSpy ended(run, &OriginalsDeleteRun::finished);
    QSignalSpy recorded(run, &OriginalsDeleteRun::recorded);
    run->start(&pool);
    QVERIFY(ended.wait(20000));

    QCOMPARE(recorded.size(), 3);
    for (const QList<QVariant> &signal : qAsConst(recorded)) {
        const DeleteFileResult result = signal.at(0).value<DeleteFileResult>();
        if (result.photo.id != QLatin1String("1"))
            continue;
        // The copy went; the photo did not, and the user is told so.
        QVERIFY(result.success);
        QVERIFY(!result.gone);
        QVERIFY2(result.leftOnDisk.startsWith(QStringLiteral("IMG_1.jpg")), qPrintable(result.leftOnDisk));
    }
    QCOMPARE(ended.first().at(0).toStringList(), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(ended.first().at(1).toString(), QString());
    QCOMPARE(toldIds(m_fake), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    QVERIFY(QFileInfo::exists(photos.at(0).localPath));
    QVERIFY(!QFileInfo::exists(copy));
}

// The jobs of a run are dropped before they ran (a view closed while they
// waited in its pool's queue): their photos stay on disk, the service hears
// of none, and the run ends.
void TestOriginalsDeleteRun::jobsThatNeverRanAreNotTold()
{
    const QString folder = m_dir.filePath(QStringLiteral("dropped"));
    const QList<ThumbnailPhoto> photos = storePhotos(folder);
    QCOMPARE(photos.size(), 3);
    HoldGate gate([](const QString &) { return true; }, std::chrono::seconds(30));
    QThreadPool pool;
    block(&pool, gate);
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 10000);
    auto *run = new OriginalsDeleteRun(QStringLiteral("11"), QStringLiteral("301"), folder, photos, nullptr);
    QSignalSpy ended(run, &OriginalsDeleteRun::finished);
    QSignalSpy recorded(run, &OriginalsDeleteRun::recorded);
    run->start(&pool);
    pool.clear();
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.first().at(0).toStringList(), QStringList());
    QCOMPARE(recorded.size(), 0);
    gate.release();
    QVERIFY(pool.waitForDone(10000));
    for (const ThumbnailPhoto &photo : photos)
        QVERIFY2(QFileInfo::exists(photo.localPath), qPrintable(photo.localPath));
    QVERIFY(m_fake.requestsFor(kDelete).isEmpty());
}

QTEST_MAIN(TestOriginalsDeleteRun)
#include "tst_originalsdeleterun.moc"
