// A delete run of stored originals against the fake service, with real
// files: what it tells the service once its jobs have gone, when another
// run found the same photos gone, and when its jobs never ran.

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
    QTest::addColumn<bool>("taken");
    QTest::newRow("the service took them") << true;
    QTest::newRow("the service refused them") << false;
}

// Two runs on the same photos (a view closed and opened again on the order,
// two windows), both begun before either has told the service. The first
// deletes the files and tells; the second finds them gone after the first
// had its answer. Taken, they are told once; refused, the second tells them.
void TestOriginalsDeleteRun::anotherRunToldThemFirst()
{
    QFETCH(bool, taken);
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
        m_fake.setFault(kDelete, FakeOrderService::Fault::CodeZeroMessage, QStringLiteral("无权删除"));
    QThreadPool pool;
    auto *first = new OriginalsDeleteRun(QStringLiteral("11"), QStringLiteral("301"), folder, photos, nullptr);
    QSignalSpy firstEnded(first, &OriginalsDeleteRun::finished);
    first->start(&pool);
    QVERIFY(firstEnded.wait(20000));
    QCOMPARE(firstEnded.first().at(0).toStringList(), ids);
    QCOMPARE(firstEnded.first().at(1).toString(), taken ? QString() : QStringLiteral("无权删除"));
    QVERIFY(entries(folder + QStringLiteral("/原片")).isEmpty());

    m_fake.clearFaults();
    gate.release();
    QVERIFY(laterEnded.wait(20000));
    QCOMPARE(laterEnded.first().at(0).toStringList(), taken ? QStringList() : ids);
    QCOMPARE(laterEnded.first().at(1).toString(), QString());
    // Refused, the first run's ids were sent and not taken.
    QCOMPARE(toldIds(m_fake), taken ? ids : ids + ids);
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
