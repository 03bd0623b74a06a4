// The import run driven directly, without a window: real order folders in
// a temporary share, real copy jobs on the run's pool and the in-process
// order service. Order after order, a copy that fails, a report the
// service does not take, names it wants again, the close question's hold
// answered both ways, and runs after the first in the same object.

#include <atomic>
#include <functional>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "base/globals.h"
#include "base/pathutil.h"
#include "importfiles/jobs/importfilecopyrunnable.h"
#include "importfiles/jobs/importrun.h"
#include "importfiles/jobs/importunfinished.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/importfiles/importfixture.h"
#include "tests/support/jpegfixture.h"

using namespace ImportFixture;

namespace {

const QString kBatch = QStringLiteral("&m=order&a=savepicpath_batch");
const ImportRun::Branch kBranch{QStringLiteral("11"), QStringLiteral("7001"), QStringLiteral("9001")};

// The questions a run asked about refused reports, and how they are
// answered.
struct Asked
{
    QList<ImportRun::Refusal> refusals;
    std::function<bool()> answer = []() { return false; };

    ImportRun::Question question()
    {
        return [this](const ImportRun::Refusal &refusal, std::function<void(bool)> reply) {
            refusals << refusal;
            reply(answer());
        };
    }
};

QStringList reportedOrders(const FakeOrderService &fake)
{
    QStringList ids;
    for (const FakeOrderService::Request &request : fake.requestsFor(kBatch))
        ids << request.field(QStringLiteral("order_photo_id"));
    return ids;
}

QList<int> statusesOf(const ImportOrder &order)
{
    QList<int> statuses;
    for (const ImportFile &file : order.files)
        statuses << file.status;
    return statuses;
}

QList<int> repeated(int count, int status)
{
    QList<int> statuses;
    for (int i = 0; i < count; ++i)
        statuses << status;
    return statuses;
}

} // namespace

class TestImportRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void latestPickIsPrepared();
    void ordersOneAfterAnother_data();
    void ordersOneAfterAnother();
    void failedCopyIsRecordedAndReported();
    void unreadFolderIsNotReported();
    void refusedReportAsks_data();
    void refusedReportAsks();
    void reimportStopsAtTheOrder();
    void holdThenAnswer_data();
    void holdThenAnswer();
    void laterRunsInTheSameObject();
    void stopDoesNotWaitForItsCopies();

private:
    // The three orders of the model listed into run, as a search does.
    void list(ImportRun &run);
    // Picks paths for the order at row: its folders made, the pick taken.
    void pick(ImportRun &run, int row, const QStringList &paths);
    QString camera(const QString &name, int size = 0);
    QStringList cameras(int count);
    QString folderOf(const ImportRun &run, int row) const;

    FakeOrderService m_fake;
    QTemporaryDir m_dir;
    QString m_share;
    QString m_card;
    QJsonArray m_orders;
};

void TestImportRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_fake.start());
    g_indexUrl = m_fake.indexUrl();
    g_enterpriseId = QStringLiteral("6601");
}

void TestImportRun::init()
{
    static int round = 0;
    const QString base = m_dir.filePath(QStringLiteral("round%1").arg(++round));
    m_share = base + QStringLiteral("/share");
    m_card = base + QStringLiteral("/card");
    QVERIFY(QDir().mkpath(m_share));
    QVERIFY(QDir().mkpath(m_card));
    m_orders = QJsonArray();
    const QStringList numbers{QStringLiteral("R001"), QStringLiteral("R002"), QStringLiteral("R003")};
    for (int i = 0; i < numbers.size(); ++i) {
        m_orders.append(QJsonObject{
            {QStringLiteral("id"), QString::number(i + 1)},
            {QStringLiteral("order_photo_id"), QString::number(401 + i)},
            {QStringLiteral("orderpayforkey"), numbers.at(i)},
            {QStringLiteral("servicetimes"), QStringLiteral("1")},
            {QStringLiteral("mname"), QStringLiteral("张伟")},
            {QStringLiteral("wname"), QStringLiteral("李娜")},
            {QStringLiteral("shotdate"), QStringLiteral("2024-05-07")},
            {QStringLiteral("shopid"), kBranch.shopId},
            {QStringLiteral("number_yuanpian"), QStringLiteral("0")},
            {QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), m_share}}},
            {QStringLiteral("images"), QJsonArray{QJsonObject{{QStringLiteral("img_name"), QStringLiteral("IMG_0.jpg")}}}},
        });
    }
    m_fake.loadModel(FakeModel::testData());
    m_fake.modelStore().setList(QStringLiteral("orders"), m_orders);
    m_fake.clearFaults();
    m_fake.clearHandlers();
    m_fake.clearRequests();
}

void TestImportRun::cleanup()
{
    s_release = true;
    ImportFileCopyRunnable::setCheckpointHook(nullptr);
}

void TestImportRun::list(ImportRun &run)
{
    run.list(m_orders, QJsonObject{{QStringLiteral("code"), QStringLiteral("1")}}, kBranch);
    QCOMPARE(run.listedCount(), m_orders.size());
    for (int i = 0; i < run.listedCount(); ++i)
        QCOMPARE(run.addListed(i).row, i);
}

void TestImportRun::pick(ImportRun &run, int row, const QStringList &paths)
{
    ImportOrder order = run.orders().at(row);
    QVERIFY(!ImportRecords::settleOrderFolder(&order).isEmpty());
    QSignalSpy prepared(&run, &ImportRun::pickPrepared);
    run.preparePick(row, order, paths);
    QTRY_COMPARE_WITH_TIMEOUT(prepared.size(), 1, 10000);
    QVERIFY(!run.isPreparingPick());
    const ImportPick::Prepared made = prepared.first().at(2).value<ImportPick::Prepared>();
    QVERIFY2(made.folderError.isEmpty(), qPrintable(made.folderError));
    QCOMPARE(made.files.size(), paths.size());
    QVERIFY(run.takePick(row, order.order_photo_id, order.importPath, made.files));
}

QString TestImportRun::camera(const QString &name, int size)
{
    const QString path = m_card + QLatin1Char('/') + name;
    if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
        JpegFixture::writeUprightQuadrants(path, 60, 40, 6);
    else
        writeFile(path, QByteArray(size, 'r'));
    return path;
}

QStringList TestImportRun::cameras(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << camera(QStringLiteral("IMG_%1.jpg").arg(i));
    return paths;
}

QString TestImportRun::folderOf(const ImportRun &run, int row) const
{
    return PathUtil::toFs(run.orders().at(row).importPath);
}

// A pick's folders are made off the caller's thread: only the latest pick
// of an order comes back, a cleared one does not, and an order folder that
// is a link takes none.
void TestImportRun::latestPickIsPrepared()
{
    ImportRun run(Originals, nullptr);
    QSignalSpy prepared(&run, &ImportRun::pickPrepared);
    list(run);
    ImportOrder first = run.orders().at(0);
    ImportOrder third = run.orders().at(2);
    ImportOrder second = run.orders().at(1);
    for (ImportOrder *order : {&first, &second, &third})
        QVERIFY(!ImportRecords::settleOrderFolder(order).isEmpty());
    const QString linked = PathUtil::toFs(second.importPath);
    QVERIFY(QDir().mkpath(QFileInfo(linked).absolutePath()));
    QVERIFY(QFile::link(m_card, linked));

    const int dropped = run.preparePick(0, first, {camera(QStringLiteral("IMG_1.jpg"))});
    const int latest = run.preparePick(0, first, {camera(QStringLiteral("IMG_2.jpg")), camera(QStringLiteral("IMG_3.jpg"))});
    run.preparePick(2, third, {camera(QStringLiteral("IMG_9.jpg"))});
    run.clearPick(2);
    run.preparePick(1, second, {camera(QStringLiteral("IMG_5.jpg"))});
    QVERIFY(!run.isPreparing(first.order_photo_id, dropped));
    QVERIFY(run.isPreparing(first.order_photo_id, latest));
    QTRY_VERIFY_WITH_TIMEOUT(!run.isPreparingPick(), 10000);
    QCOMPARE(prepared.size(), 2);
    QCOMPARE(prepared.at(0).at(0).toInt(), 0);
    const ImportPick::Prepared made = prepared.at(0).at(2).value<ImportPick::Prepared>();
    QVERIFY(made.folderError.isEmpty());
    QCOMPARE(made.files.size(), 2);
    QCOMPARE(made.files.at(1).fileName(), QStringLiteral("IMG_3.jpg"));
    QVERIFY(QFileInfo(PathUtil::toFs(first.importPath) + QStringLiteral("/原始档")).isDir());
    QCOMPARE(prepared.at(1).at(0).toInt(), 1);
    QVERIFY(!prepared.at(1).at(2).value<ImportPick::Prepared>().folderError.isEmpty());
    // Nothing was made through the link.
    QCOMPARE(entries(m_card), (QStringList{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_5.jpg", "IMG_9.jpg"}));
}

// Two of three orders have files: the first is copied and reported, the
// second passed over, the third copied and reported, then the run ends.
void TestImportRun::ordersOneAfterAnother_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("count");

    QTest::newRow("originals") << int(Originals) << QStringList{"IMG_1.jpg", "IMG_1.CR2"}
                               << QStringList{"原片/IMG_1.jpg", "原始档/IMG_1.CR2"} << QStringLiteral("number_yuanpian");
    QTest::newRow("retouched") << int(Retouched) << QStringList{"IMG_1.jpg", "IMG_2.jpg"}
                               << QStringList{"精修片/IMG_1.jpg", "精修片/IMG_2.jpg"} << QStringLiteral("number_jingxiu");
}

void TestImportRun::ordersOneAfterAnother()
{
    QFETCH(int, type);
    QFETCH(QStringList, names);
    QFETCH(QStringList, placed);
    QFETCH(QString, count);

    Asked asked;
    ImportRun run(type, asked.question());
    QSignalSpy running(&run, &ImportRun::runningChanged);
    QSignalSpy reported(&run, &ImportRun::orderReported);
    QSignalSpy finished(&run, &ImportRun::finished);
    list(run);
    QStringList paths;
    for (const QString &name : names)
        paths << camera(name, 3000);
    pick(run, 0, paths);
    pick(run, 2, {camera(QStringLiteral("IMG_9.jpg"))});

    QCOMPARE(run.start(), ImportRun::Start::Started);
    QCOMPARE(run.start(), ImportRun::Start::Running);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QVERIFY(!run.isRunning());
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);
    QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "403"}));
    QCOMPARE(reported.size(), 2);
    QCOMPARE(reported.at(0).at(0).toInt(), 0);
    QCOMPARE(reported.at(1).at(0).toInt(), 2);
    QVERIFY(asked.refusals.isEmpty());

    const ImportOrder &first = run.orders().at(0);
    QCOMPARE(statusesOf(first), repeated(names.size(), Succeeded));
    QCOMPARE(first.importedFiles.size(), names.size());
    const QString counted = type == Originals ? first.number_yuanpian : first.number_jingxiu;
    QCOMPARE(counted, QString::number(type == Originals ? 1 : 2));
    QCOMPARE(m_fake.modelStore().list(QStringLiteral("orders")).at(0).toObject().value(count).toString(), counted);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(readFile(folderOf(run, 0) + QLatin1Char('/') + placed.at(i)), readFile(paths.at(i)));
    QVERIFY(run.orders().at(1).files.isEmpty());
    QCOMPARE(statusesOf(run.orders().at(2)), repeated(1, Succeeded));
    // Reported orders keep no note of an unfinished import.
    for (const int row : {0, 2})
        QTRY_VERIFY(!QFileInfo::exists(folderOf(run, row) + QLatin1Char('/') + ImportUnfinished::fileName()));
    QVERIFY(run.redone().isEmpty());
    QCOMPARE(run.start(), ImportRun::Start::NothingToImport);
}

// A copy that fails is no failure of the run: the order completes with the
// failure counted, is reported with what its folder holds, and the run
// goes on.
void TestImportRun::failedCopyIsRecordedAndReported()
{
    ImportRun run(Originals, nullptr);
    QSignalSpy states(&run, &ImportRun::orderStateChanged);
    QSignalSpy finished(&run, &ImportRun::finished);
    list(run);
    pick(run, 0, {camera(QStringLiteral("IMG_1.jpg")), camera(QStringLiteral("GONE.jpg"))});
    pick(run, 1, {camera(QStringLiteral("IMG_5.jpg"))});
    QVERIFY(QFile::remove(m_card + QStringLiteral("/GONE.jpg")));

    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    const ImportOrder &order = run.orders().at(0);
    QCOMPARE(statusesOf(order), (QList<int>{Succeeded, Failed}));
    QVERIFY(!order.files.at(1).message.isEmpty());
    QCOMPARE(order.failedNames, QStringList{QStringLiteral("GONE.jpg")});
    QCOMPARE(order.number_yuanpian, QStringLiteral("1"));
    ImportOrderState last;
    for (const QList<QVariant> &signal : qAsConst(states)) {
        if (signal.at(0).toInt() == 0)
            last = signal.at(1).value<ImportOrderState>();
    }
    QCOMPARE(int(last.phase), int(ImportOrderState::Finished));
    QCOMPARE(last.done, 1);
    QCOMPARE(last.total, 2);
    QCOMPARE(last.failed, 1);
    const QList<FakeOrderService::Request> batch = m_fake.requestsFor(kBatch);
    QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "402"}));
    QCOMPARE(listed(batch.first().field(QStringLiteral("imgnames"))).keys(), QStringList{QStringLiteral("IMG_1.jpg")});
}

// The order's folder cannot be read when the order is to be reported (here
// it has gone away under its name): nothing is reported, the run stops at
// the order and says why, and the order's report is owed. Once the folder
// is back, the next start reports the order, copying nothing again, and
// goes on.
void TestImportRun::unreadFolderIsNotReported()
{
    ImportRun run(Originals, nullptr);
    QSignalSpy unread(&run, &ImportRun::folderUnread);
    QSignalSpy finished(&run, &ImportRun::finished);
    QSignalSpy lost(&run, &ImportRun::shareLost);
    list(run);
    const QString photo = camera(QStringLiteral("IMG_1.jpg"));
    pick(run, 0, {photo});
    pick(run, 2, {camera(QStringLiteral("IMG_9.jpg"))});
    const QString folder = folderOf(run, 0);
    const QString away = folder + QStringLiteral(".away");
    ImportFileCopyRunnable::setCheckpointHook(
        [folder, away](ImportFileCopyRunnable::Checkpoint point, const ImportFile &file, const std::atomic_bool &) {
            if (point == ImportFileCopyRunnable::Renamed && file.orderRow == 0)
                QDir().rename(folder, away);
        });

    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(unread.size(), 1, 20000);
    QCOMPARE(unread.first().at(0).toInt(), 0);
    const FileError failure = unread.first().at(1).value<FileError>();
    QCOMPARE(int(failure.cause), int(FileError::Cause::Missing));
    QCOMPARE(failure.path, folder);
    QCOMPARE(unread.first().at(2).toBool(), true);
    QVERIFY(!run.isRunning());
    QVERIFY(lost.isEmpty());
    QVERIFY(m_fake.requestsFor(kBatch).isEmpty());
    QCOMPARE(statusesOf(run.orders().at(0)), repeated(1, Succeeded));
    QVERIFY(run.orders().at(0).reportOwed);
    QCOMPARE(run.waitingAfter(-1), 2);
    QCOMPARE(finished.size(), 0);

    ImportFileCopyRunnable::setCheckpointHook(nullptr);
    QVERIFY(QDir().rename(away, folder));
    const QDateTime copied = QFileInfo(folder + QStringLiteral("/原片/IMG_1.jpg")).lastModified();
    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "403"}));
    QCOMPARE(listed(m_fake.requestsFor(kBatch).first().field(QStringLiteral("imgnames"))).keys(),
             QStringList{QStringLiteral("IMG_1.jpg")});
    QCOMPARE(QFileInfo(folder + QStringLiteral("/原片/IMG_1.jpg")).lastModified(), copied);
    QVERIFY(!run.orders().at(0).reportOwed);
    QCOMPARE(unread.size(), 1);
    QCOMPARE(run.start(), ImportRun::Start::NothingToImport);
}

// A report the service did not take is asked about: sent again as often as
// the answer says so, or the run stops before the next order.
void TestImportRun::refusedReportAsks_data()
{
    QTest::addColumn<FakeOrderService::Fault>("fault");
    QTest::addColumn<bool>("again");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("message");

    QTest::newRow("no answer, again") << FakeOrderService::Fault::InvalidJson << true << true << QString();
    QTest::newRow("no answer, stop") << FakeOrderService::Fault::InvalidJson << false << true << QString();
    QTest::newRow("refused, again") << FakeOrderService::Fault::CodeZeroMsg << true << false << QStringLiteral("服务器忙");
    QTest::newRow("refused, stop") << FakeOrderService::Fault::CodeZeroMsg << false << false << QStringLiteral("服务器忙");
}

void TestImportRun::refusedReportAsks()
{
    QFETCH(FakeOrderService::Fault, fault);
    QFETCH(bool, again);
    QFETCH(bool, unreachable);
    QFETCH(QString, message);

    Asked asked;
    asked.answer = [this, again]() {
        if (again)
            m_fake.clearFaults();
        return again;
    };
    ImportRun run(Originals, asked.question());
    QSignalSpy finished(&run, &ImportRun::finished);
    QSignalSpy reported(&run, &ImportRun::orderReported);
    list(run);
    pick(run, 0, {camera(QStringLiteral("IMG_1.jpg"))});
    pick(run, 2, {camera(QStringLiteral("IMG_9.jpg"))});
    m_fake.setFault(kBatch, fault, QStringLiteral("服务器忙"));

    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(asked.refusals.size(), 1, 20000);
    QCOMPARE(asked.refusals.first().unreachable, unreachable);
    QCOMPARE(asked.refusals.first().message, message);
    if (again) {
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "401", "403"}));
        QCOMPARE(reported.size(), 2);
        QCOMPARE(statusesOf(run.orders().at(2)), repeated(1, Succeeded));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning() && repliesHandled(&run), 10000);
        QCOMPARE(reportedOrders(m_fake), QStringList{"401"});
        QCOMPARE(reported.size(), 0);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(statusesOf(run.orders().at(2)), repeated(1, Waiting));
        // The order keeps its note: it was not reported.
        QVERIFY(QFileInfo::exists(folderOf(run, 0) + QLatin1Char('/') + ImportUnfinished::fileName()));
    }
    QCOMPARE(asked.refusals.size(), 1);
}

// The service wants names again: the run stops at that order, says which,
// marks the files it names as wanted again, and the next start copies them
// and goes on with the orders still waiting.
void TestImportRun::reimportStopsAtTheOrder()
{
    QJsonObject scripted = m_orders.at(0).toObject();
    scripted.insert(QStringLiteral("reimport"),
                    QJsonObject{{QStringLiteral("local_imgnames"), QJsonArray{QStringLiteral("IMG_1.jpg")}},
                                {QStringLiteral("server_rawimgnames"), QJsonArray{QStringLiteral("IMG_1.CR2")}}});
    m_fake.modelStore().replaceAt(QStringLiteral("orders"), 0, scripted);
    ImportRun run(Originals, nullptr);
    QSignalSpy wanted(&run, &ImportRun::reimportWanted);
    QSignalSpy states(&run, &ImportRun::orderStateChanged);
    QSignalSpy finished(&run, &ImportRun::finished);
    list(run);
    pick(run, 0, {camera(QStringLiteral("IMG_1.jpg")), camera(QStringLiteral("IMG_1.CR2"), 2000)});
    pick(run, 2, {camera(QStringLiteral("IMG_9.jpg"))});

    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(wanted.size(), 1, 20000);
    QCOMPARE(wanted.first().at(0).toInt(), 0);
    const ImportReport::Reimport names = wanted.first().at(1).value<ImportReport::Reimport>();
    QCOMPARE(names.localImages, QStringList{QStringLiteral("IMG_1.jpg")});
    QCOMPARE(names.serverRaws, QStringList{QStringLiteral("IMG_1.CR2")});
    QCOMPARE(wanted.first().at(2).toBool(), true);
    QVERIFY(!run.isRunning());
    QCOMPARE(states.last().at(0).toInt(), 0);
    QCOMPARE(int(states.last().at(1).value<ImportOrderState>().phase), int(ImportOrderState::Reimport));
    QCOMPARE(run.waitingAfter(0), 1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(reportedOrders(m_fake), QStringList{"401"});
    QCOMPARE(statusesOf(run.orders().at(2)), repeated(1, Waiting));
    // The files it names are no longer copied, nor counted as imported.
    QCOMPARE(statusesOf(run.orders().at(0)), repeated(2, WantedAgain));
    QVERIFY(run.orders().at(0).importedFiles.isEmpty());
    QCOMPARE(ImportRecords::statusText(run.orders().at(0).files.first()), QStringLiteral("需重新导入"));

    // The next start copies them again, reports the order, and goes on with
    // the third.
    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "401", "403"}));
    QCOMPARE(statusesOf(run.orders().at(0)), repeated(2, Succeeded));
    QCOMPARE(wanted.size(), 1);
}

// The close question is open: queued copies go back, running ones finish,
// and an order that completes waits with its report. Go on: the copies
// start again and the run ends as it would have. Stop: nothing more is
// copied or reported, the order keeps its note, and the next run (of
// another window) completes it, keeping what the cut run copied.
void TestImportRun::holdThenAnswer_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("goOn");

    // Four files all run at once: the order completes while held.
    QTest::newRow("all running, go on") << 4 << true;
    QTest::newRow("all running, stop") << 4 << false;
    QTest::newRow("two queued, go on") << 6 << true;
    QTest::newRow("two queued, stop") << 6 << false;
}

void TestImportRun::holdThenAnswer()
{
    QFETCH(int, files);
    QFETCH(bool, goOn);

    auto run = std::make_unique<ImportRun>(Originals, nullptr);
    QSignalSpy finished(run.get(), &ImportRun::finished);
    list(*run);
    const QStringList paths = cameras(files);
    pick(*run, 0, paths);
    pick(*run, 2, {camera(QStringLiteral("IMG_9.jpg"))});
    holdAt(ImportFileCopyRunnable::TargetChecked);

    QCOMPARE(run->start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(s_held.load(), 4, 10000);
    run->hold();
    QVERIFY(run->isHeld());
    QCOMPARE(run->jobsInFlight(), 4);
    s_release = true;
    QTRY_COMPARE_WITH_TIMEOUT(run->jobsInFlight(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(ImportRecords::finishedCount(run->orders().at(0)), 4, 10000);
    QVERIFY(run->isRunning());
    QCOMPARE(statusesOf(run->orders().at(0)).count(Waiting), files - 4);
    // Nothing reported while the question is open, complete or not.
    QVERIFY(!run->orders().at(0).reportInFlight);
    QVERIFY(m_fake.requestsFor(kBatch).isEmpty());
    QCOMPARE(s_held.load(), 4);

    if (goOn) {
        run->release();
        QVERIFY(!run->isHeld());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "403"}));
        QCOMPARE(statusesOf(run->orders().at(0)), repeated(files, Succeeded));
        return;
    }
    run->stopForClose();
    QVERIFY(!run->isHeld());
    QVERIFY(!run->isRunning());
    QCOMPARE(run->jobsInFlight(), 0);
    const QString folder = folderOf(*run, 0);
    QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + ImportUnfinished::fileName()));
    QCOMPARE(entries(folder + QStringLiteral("/原片")).size(), 4);
    QVERIFY(m_fake.requestsFor(kBatch).isEmpty());
    QCOMPARE(finished.size(), 0);
    run.reset();

    // The next window's run finds the note: the four copies are kept, the
    // rest copied, and it says so.
    ImportRun next(Originals, nullptr);
    QSignalSpy nextFinished(&next, &ImportRun::finished);
    list(next);
    pick(next, 0, paths);
    QCOMPARE(next.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(nextFinished.size(), 1, 20000);
    QCOMPARE(statusesOf(next.orders().at(0)), repeated(files, Succeeded));
    QCOMPARE(next.redone().size(), 1);
    QCOMPARE(next.redone().first().order, QStringLiteral("R001-1"));
    QCOMPARE(next.redone().first().kept, 4);
    QCOMPARE(next.redone().first().copied, files - 4);
    QCOMPARE(reportedOrders(m_fake), QStringList{"401"});
    QTRY_VERIFY(!QFileInfo::exists(folder + QLatin1Char('/') + ImportUnfinished::fileName()));
}

// State that outlives a run: a new pick and a second run in the same
// object report again and end again; so does a run over a new list. An
// order this object stopped itself is no cut run of another's.
void TestImportRun::laterRunsInTheSameObject()
{
    ImportRun run(Originals, nullptr);
    QSignalSpy finished(&run, &ImportRun::finished);
    QSignalSpy running(&run, &ImportRun::runningChanged);
    list(run);
    pick(run, 0, {camera(QStringLiteral("IMG_1.jpg"))});
    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    // A stop in the middle of the second run, then a start again.
    pick(run, 0, {camera(QStringLiteral("IMG_1.jpg")), camera(QStringLiteral("IMG_2.jpg"))});
    pick(run, 2, {camera(QStringLiteral("IMG_9.jpg"))});
    holdAt(ImportFileCopyRunnable::TargetChecked);
    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(s_held.load(), 2, 10000);
    run.stop();
    QVERIFY(!run.isRunning());
    // The cancelled copies report once the stop has waited for them.
    QTRY_COMPARE_WITH_TIMEOUT(run.jobsInFlight(), 0, 10000);
    QCOMPARE(statusesOf(run.orders().at(0)), repeated(2, Waiting));
    ImportFileCopyRunnable::setCheckpointHook(nullptr);
    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "401", "403"}));
    QCOMPARE(statusesOf(run.orders().at(0)), repeated(2, Succeeded));
    QVERIFY(run.redone().isEmpty());

    // A new list drops the records; its orders run as the first did.
    list(run);
    QVERIFY(run.orders().at(0).files.isEmpty());
    QCOMPARE(run.start(), ImportRun::Start::NothingToImport);
    pick(run, 1, {camera(QStringLiteral("IMG_5.jpg"))});
    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 20000);
    QCOMPARE(reportedOrders(m_fake), (QStringList{"401", "401", "403", "402"}));
    QCOMPARE(running.size(), 8);
    QVERIFY(!running.last().at(0).toBool());
}

// A stop returns at once, while its copies are still ending (on a share
// that hangs they end when it answers): they are no work of the window's
// any more, so a close asks nothing, and each is recorded as it ends.
void TestImportRun::stopDoesNotWaitForItsCopies()
{
    ImportRun run(Originals, nullptr);
    list(run);
    pick(run, 0, cameras(2));
    s_held = 0;
    s_release = false;
    // Held past the cancel, as a copy blocked in a write on a hung share.
    ImportFileCopyRunnable::setCheckpointHook(
        [](ImportFileCopyRunnable::Checkpoint point, const ImportFile &, const std::atomic_bool &) {
            if (point != ImportFileCopyRunnable::TargetChecked)
                return;
            ++s_held;
            for (int waited = 0; waited < 20000 && !s_release; ++waited)
                QThread::msleep(1);
        });
    QCOMPARE(run.start(), ImportRun::Start::Started);
    QTRY_COMPARE_WITH_TIMEOUT(s_held.load(), 2, 10000);
    QVERIFY(run.isBusy());
    QElapsedTimer clock;
    clock.start();
    run.stop();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!run.isRunning());
    QCOMPARE(run.jobsInFlight(), 2);
    QVERIFY(!run.isBusy());
    s_release = true;
    QTRY_COMPARE_WITH_TIMEOUT(run.jobsInFlight(), 0, 10000);
    QCOMPARE(statusesOf(run.orders().at(0)), repeated(2, Waiting));
    QVERIFY(m_fake.requestsFor(kBatch).isEmpty());
}

QTEST_GUILESS_MAIN(TestImportRun)
#include "tst_importrun.moc"
