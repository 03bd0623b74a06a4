#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/basereq.h"
#include "base/servicetext.h"
#include "batchdelete/jobs/batchdeleterun.h"
#include "bench/guistall.h"
#include "tests/batchdelete/plantedentries.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/batchdeletefixture.h"
#include "tests/support/hostiletree.h"
#include "tests/support/slowshare.h"
#include "tests/support/tinyvolume.h"
#include "tests/support/treefixture.h"

namespace {

const QString kBefore = QStringLiteral("&m=order&a=delete_pic_before");
const QString kAfter = QStringLiteral("&m=order&a=delete_pic_after");

// The values of shop "11" of the fake's test data.
const BatchDeleteRequests::Branch kBranch{QStringLiteral("11"), QStringLiteral("7001"), QStringLiteral("9001")};

constexpr int kHangMs = SlowShare::kTestHangMs;
constexpr qint64 kLongestStallMs = SlowShare::kTestLongestStallMs;

// An order of the fake whose folder (below root) holds count small files
// named by pattern ("%1": 00, 01, …), and nothing else of the fake's.
struct FilledOrder
{
    QString folder;
    QStringList names;
    QJsonObject order;
};

FilledOrder fillOrder(FakeOrderService &fake, const QString &root, const QString &id, const QString &number,
                      const QString &pattern, int count)
{
    FilledOrder filled;
    filled.folder = root + QLatin1Char('/') + number + QStringLiteral("-1");
    for (int i = 0; i < count; ++i)
        filled.names << pattern.arg(i, 2, 10, QLatin1Char('0'));
    if (!BatchDeleteFixture::writeFiles(filled.folder, filled.names))
        return {};
    filled.order = BatchDeleteFixture::order(id, number, filled.folder, root);
    BatchDeleteFixture::setOrders(fake, {filled.order});
    return filled;
}

QList<BatchDeleteOrderInfo> records(const QList<QJsonObject> &orders)
{
    QList<BatchDeleteOrderInfo> list;
    for (int i = 0; i < orders.size(); ++i)
        list << BatchDeleteOrderInfo::fromJson(orders.at(i), i);
    return list;
}

} // namespace

// The batch-delete run driven directly, without the window: real folder
// trees, the in-process order service, real delete threads.
class TestBatchDeleteRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void hostileTrees_data();
    void hostileTrees();
    void leftBehind_data();
    void leftBehind();
    void sharedFolders_data();
    void sharedFolders();
    void outsideCommonRoot_data();
    void outsideCommonRoot();
    void unreachedFilesInEndBox_data();
    void unreachedFilesInEndBox();
    void oneFormToTheService_data();
    void oneFormToTheService();
    void holdWaitsAndReleaseGoesOn();
    void closeDownLeavesNoteAndNextRunGoesOn();
    void stepThatHoldsAgainKeepsTheRest();
    void refusedFileListNamedAsSuch_data();
    void refusedFileListNamedAsSuch();
    void folderWindowsReadsAsAnother_data();
    void folderWindowsReadsAsAnother();
    void stopSumsUpTheRun();
    void hungShareLeavesTheLoopTurning();

private:
    // Runs the orders to their end; false when the run did not start or end.
    bool runToEnd(BatchDeleteRun &run, const QList<BatchDeleteOrderInfo> &orders,
                  const QList<BatchDeleteOrderInfo> &searched = {});
    // The picpath of every confirmation the service was sent for the order.
    QStringList confirmationsFor(const QString &orderPhotoId) const;
    void flippingFolder(const HostileTree &tree, const QString &order, const QString &common);

    FakeOrderService m_fake;
    QTemporaryDir m_dataDir;
};

void TestBatchDeleteRun::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QVERIFY(BatchDeleteFixture::startService(m_fake, m_dataDir.path()));
}

void TestBatchDeleteRun::init()
{
    BatchDeleteFixture::resetService(m_fake);
}

bool TestBatchDeleteRun::runToEnd(BatchDeleteRun &run, const QList<BatchDeleteOrderInfo> &orders,
                                  const QList<BatchDeleteOrderInfo> &searched)
{
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    QSignalSpy stopped(&run, &BatchDeleteRun::stopped);
    if (!run.start(kBranch, orders, searched))
        return false;
    // A run whose orders are all refused ends inside start().
    return QTest::qWaitFor([&]() { return !finished.isEmpty() || !stopped.isEmpty(); }, 30000) && stopped.isEmpty()
        && !run.isRunning();
}

QStringList TestBatchDeleteRun::confirmationsFor(const QString &orderPhotoId) const
{
    QStringList paths;
    for (const FakeOrderService::Request &request : m_fake.requestsFor(kAfter)) {
        if (request.field(QStringLiteral("order_photo_id")) == orderPhotoId)
            paths << request.field(QStringLiteral("picpath"));
    }
    paths.sort();
    return paths;
}

void TestBatchDeleteRun::hostileTrees_data()
{
    HostileTree::addCases();
}

// An order folder photos/A1-1 with a plain file and one hostile entry,
// order/sub/victim.jpg unless the case says otherwise. A link or special
// file that the scan would not list is put in place of a listed file or
// folder once the service has the list, as a share can change under the
// run. Run twice with the same run: the second pass finds what the first
// left, and must not call the folder emptied while it is still there.
void TestBatchDeleteRun::hostileTrees()
{
    QFETCH(int, hostile);
    const auto kind = HostileTree::Case(hostile);
#ifndef Q_OS_UNIX
    if (kind == HostileTree::BackslashName)
        QSKIP("a backslash is a separator here");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const HostileTree tree(dir.path());
    std::unique_ptr<TinyVolume> volume;
    QString common = dir.filePath(QStringLiteral("photos"));
    if (kind == HostileTree::FullVolume) {
        volume = std::make_unique<TinyVolume>(256 * 1024);
        if (!volume->isValid())
            QSKIP(TinyVolume::unavailableReason());
        common = volume->filePath(QStringLiteral("photos"));
    }
    const QString order = common + QStringLiteral("/A1-1");
    const QString plain = order + QStringLiteral("/plain.jpg");
    QString hostilePath = order + QStringLiteral("/sub/victim.jpg");
    QString unlisted;
    // What the second pass still finds and says it left.
    QString leftLine;
    std::function<void()> afterScan;
    QVERIFY(TreeFixture::write(plain, "plain"));

    switch (kind) {
    case HostileTree::LinkAsTarget:
        QVERIFY(tree.linkToVictim(hostilePath));
        break;
    case HostileTree::DanglingLink:
        QVERIFY(TreeFixture::write(hostilePath, "listed"));
        afterScan = [&]() {
            QVERIFY(QFile::remove(hostilePath));
            QVERIFY(tree.linkToVictim(hostilePath, true));
        };
        leftLine = QStringLiteral("订单 A1-1：1 个文件未删除（链接）");
        break;
    case HostileTree::LinkedSubFolder:
        QVERIFY(TreeFixture::write(hostilePath, "listed"));
        afterScan = [&]() {
            QVERIFY(QDir(order + QStringLiteral("/sub")).removeRecursively());
            QVERIFY(tree.linkToOutside(order + QStringLiteral("/sub")));
        };
        leftLine = QStringLiteral("订单 A1-1：1 个文件未删除（链接）");
        break;
    case HostileTree::OrderFolderIsLink:
        QVERIFY(QDir(order).removeRecursively());
        QVERIFY(tree.linkToOutside(order));
        hostilePath = order + QStringLiteral("/victim.jpg");
        break;
    case HostileTree::BackslashName:
        // One name on Linux; its separators would name the unlisted file,
        // which lies deeper than the scan goes.
        hostilePath = order + QStringLiteral("/deep\\deeper\\victim.jpg");
        QVERIFY(TreeFixture::write(hostilePath, "listed"));
        unlisted = order + QStringLiteral("/deep/deeper/victim.jpg");
        QVERIFY(TreeFixture::write(unlisted, "unlisted"));
        break;
    case HostileTree::FifoAsTarget:
    case HostileTree::SocketAsTarget:
    case HostileTree::DeviceAsTarget: {
        // Whether this system lets the test make one is known before the run.
        QString why;
        const QString trial = dir.filePath(QStringLiteral("trial"));
        if (!HostileTree::plantSpecial(kind, trial, &why))
            QSKIP(qPrintable(why));
        QVERIFY(QFile::remove(trial));
        QVERIFY(TreeFixture::write(hostilePath, "listed"));
        afterScan = [&]() {
            QVERIFY(QFile::remove(hostilePath));
            QVERIFY(HostileTree::plantSpecial(kind, hostilePath));
        };
        leftLine = QStringLiteral("订单 A1-1：1 个文件未删除（管道、设备或套接字）");
        break;
    }
    case HostileTree::FlippingFolder:
        flippingFolder(tree, order, common);
        return;
    case HostileTree::FullVolume:
        // Deleting needs no room: nothing is written on the way.
        QVERIFY(TreeFixture::write(hostilePath, QByteArray(64 * 1024, 'v')));
        QVERIFY(volume->fill(0));
        break;
    }

    BatchDeleteFixture::setOrders(m_fake, {BatchDeleteFixture::order("70001", "A1", order, common)});
    const QList<BatchDeleteOrderInfo> orders = records({BatchDeleteFixture::order("70001", "A1", order, common)});
    bool swapped = false;
    // Goes with this test, also when a check ends it early.
    QObject swapContext;
    connect(&m_fake, &FakeOrderService::requestReceived, &swapContext, [&](const FakeOrderService::Request &request) {
        if (request.action() == kBefore && afterScan && !swapped) {
            swapped = true;
            afterScan();
        }
    });
    // A run that opened the pipe would block there until this lets it go.
    const FifoReleaser releaser(kind == HostileTree::FifoAsTarget ? QStringList{hostilePath} : QStringList());

    BatchDeleteRun run;
    for (int pass = 1; pass <= 2; ++pass) {
        m_fake.clearRequests();
        QVERIFY2(runToEnd(run, orders), qPrintable(QStringLiteral("pass %1").arg(pass)));

        QString what;
        QVERIFY2(tree.untouched(&what), qPrintable(what));
        // No file is confirmed that is still there, the link or the file it
        // stands for.
        const QStringList confirmed = confirmationsFor(QStringLiteral("70001"));
        for (const QString &path : confirmed)
            QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), qPrintable(path));
        QVERIFY(!releaser.released());
        if (HostileTree::isSpecialTarget(kind))
            QVERIFY(HostileTree::isSpecialAt(hostilePath));

        const bool deletable = kind == HostileTree::BackslashName || kind == HostileTree::FullVolume;
        QCOMPARE(confirmed.contains(hostilePath), deletable && pass == 1);
        if (deletable) {
            QVERIFY(!QFileInfo::exists(hostilePath));
            if (!unlisted.isEmpty())
                QCOMPARE(TreeFixture::read(unlisted), QByteArray("unlisted"));
            if (unlisted.isEmpty()) {
                QVERIFY(run.isClean());
                // The second time the folder holds nothing the scan reaches.
                QCOMPARE(run.summary().whole(), pass == 1 ? QStringLiteral("全部删除完成！")
                                                      : QStringLiteral("删除结束：已删除 0 个文件\n\n"
                                                                       "以下订单目录中没有文件，无需删除：\n订单 A1-1"));
            } else {
                // The file the separators would name lies below the depth
                // listed: it stays, and the end says where, every time.
                QVERIFY(!run.isClean());
                const QString summary = run.summary().whole();
                QVERIFY2(summary.contains(QStringLiteral("订单 A1-1：1 个文件未删除（深层文件夹中的文件）\n    %1：1 个文件")
                                              .arg(order + QStringLiteral("/deep/deeper"))),
                         qPrintable(summary));
                QVERIFY2(summary.contains(QStringLiteral("已删除 %1 个文件").arg(pass == 1 ? 2 : 0)), qPrintable(summary));
            }
            continue;
        }
        if (kind == HostileTree::OrderFolderIsLink)
            QVERIFY(m_fake.requestsFor(kBefore).isEmpty());
        else if (pass == 1)
            QCOMPARE(confirmed, QStringList{plain});
        // Whatever the case left in the folder keeps the run from being clean,
        // the first time and every time after.
        QVERIFY(!run.isClean());
        const QString summary = run.summary().whole();
        QVERIFY2(summary.contains(QStringLiteral("A1-1")), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral("全部删除完成")), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral("没有文件")), qPrintable(summary));
        if (kind != HostileTree::OrderFolderIsLink && pass == 1) {
            const QList<BatchDeleteFileInfo> failed = run.order(QStringLiteral("70001")).failedFiles;
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().filePath, hostilePath);
            const QString cause =
                HostileTree::isSpecialTarget(kind) ? QStringLiteral("不是普通文件") : QStringLiteral("链接");
            QVERIFY2(failed.first().errorMessage.contains(cause), qPrintable(failed.first().errorMessage));
        }
        if (pass == 2 && !leftLine.isEmpty()) {
            // Seen by the scan now, so never announced to the service.
            QVERIFY(m_fake.requestsFor(kBefore).isEmpty());
            QCOMPARE(run.orders().first().leftEntries.size(), 1);
            QVERIFY2(summary.contains(leftLine), qPrintable(summary));
        }
    }
}

// A folder of the order's flips between itself and a link to the outside
// folder while the run scans and deletes, twice. Whatever name the scan met
// the files under, the run deletes in the real folder or leaves the file,
// never follows the link, and confirms only what is gone from the real
// folder.
void TestBatchDeleteRun::flippingFolder(const HostileTree &tree, const QString &order, const QString &common)
{
    const QString sub = order + QStringLiteral("/sub");
    for (int i = 0; i < 40; ++i)
        QVERIFY(TreeFixture::write(sub + QStringLiteral("/IMG_%1.jpg").arg(i), "photo"));
    BatchDeleteFixture::setOrders(m_fake, {BatchDeleteFixture::order("70001", "A1", order, common)});
    const QList<BatchDeleteOrderInfo> orders = records({BatchDeleteFixture::order("70001", "A1", order, common)});

    BatchDeleteRun run;
    for (int pass = 1; pass <= 2; ++pass) {
        m_fake.clearRequests();
        {
            FolderFlipper flipper(sub, tree.outside());
            QVERIFY2(runToEnd(run, orders), qPrintable(QStringLiteral("pass %1").arg(pass)));
            QTRY_VERIFY_WITH_TIMEOUT(flipper.flips() > 0, 10000);
        }
        QString what;
        QVERIFY2(tree.untouched(&what), qPrintable(what));
        QVERIFY(QFileInfo(sub).isDir() && !QFileInfo(sub).isSymLink());
        for (QString path : confirmationsFor(QStringLiteral("70001"))) {
            path.replace(sub + QStringLiteral(".parked/"), sub + QLatin1Char('/'));
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        }
    }
}

// What the run leaves in an order's folder, planted beside two plain files
// (one in a subfolder): it stays, the plain files go, and the end says how
// many were left and why, for the order. Run twice: the second run finds
// the same things left.
void TestBatchDeleteRun::leftBehind_data()
{
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("line");
    // Empty: "共 N 个文件未删除", N the entries left and the failed file.
    QTest::addColumn<QString>("total");

    const QString special = QStringLiteral("订单 A1-1：1 个文件未删除（管道、设备或套接字）");
    QTest::newRow("pipe") << QStringList{"pipe:sub/管道"} << 1 << "" << special << "";
    QTest::newRow("socket") << QStringList{"socket:sub/socket"} << 1 << "" << special << "";
    QTest::newRow("device") << QStringList{"device:null"} << 1 << "" << special << "";
    QTest::newRow("undecodable name") << QStringList{"file:sub/坏名~.jpg"} << 1 << ""
                                      << QStringLiteral("订单 A1-1：1 个文件未删除（无法识别的文件名）") << "";
    QTest::newRow("pipe, socket and an undecodable name")
        << QStringList{"pipe:p", "socket:sub/s", "file:x~"} << 3 << ""
        << QStringLiteral("订单 A1-1：3 个文件未删除（2 个管道、设备或套接字，1 个无法识别的文件名）") << "";
    QTest::newRow("read-only folder") << QStringList{"readonly:只读"} << 0 << QStringLiteral("没有删除权限")
                                      << QStringLiteral("订单 A1-1：1 个文件未删除") << "";
    QTest::newRow("file the account may not delete, beside a pipe")
        << QStringList{"refused:sub/不许删.jpg", "pipe:sub/p"} << 1 << QStringLiteral("没有删除权限")
        << QStringLiteral("订单 A1-1：2 个文件未删除（1 个删除失败，1 个管道、设备或套接字）") << "";
    // What it holds is not known: no number of files is made up for it.
    QTest::newRow("unreadable subfolder") << QStringList{"unreadable:不可读"} << 1 << ""
                                          << QStringLiteral("订单 A1-1：1 个文件夹无法读取，其中的文件未删除\n    %1/不可读：无法读取")
                                          << QStringLiteral("另有 1 个文件夹无法读取，其中的文件未删除");
}

void TestBatchDeleteRun::leftBehind()
{
    QFETCH(QStringList, planted);
    QFETCH(int, left);
    QFETCH(QString, failed);
    QFETCH(QString, line);
    QFETCH(QString, total);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString common = dir.filePath(QStringLiteral("photos"));
    const QString order = common + QStringLiteral("/A1-1");
    const QStringList plain{order + QStringLiteral("/plain.jpg"), order + QStringLiteral("/sub/keep.jpg")};
    for (const QString &path : plain)
        QVERIFY(TreeFixture::write(path, "photo"));
    auto probe = std::make_shared<ScriptedProbe>();
    PlantedEntries entries(order, dir.filePath(QStringLiteral("outside")));
    QList<QByteArray> stays;
    for (const QString &plant : planted) {
        // The account may not delete it, told by the probe: a test runs as
        // an administrator.
        if (plant.startsWith(QLatin1String("refused:"))) {
            const QString path = order + QLatin1Char('/') + plant.section(QLatin1Char(':'), 1);
            QVERIFY(TreeFixture::write(path, "photo"));
            probe->readOnly.insert(path);
            stays << QFile::encodeName(path);
            continue;
        }
        QString skip;
        if (!entries.plant(plant, &skip)) {
            if (!skip.isEmpty())
                QSKIP(qPrintable(skip));
            QFAIL(qPrintable(plant));
        }
    }
    stays << entries.stays();
    const FifoReleaser releaser(entries.pipes());

    BatchDeleteFixture::setOrders(m_fake, {BatchDeleteFixture::order("70001", "A1", order, common)});
    const QList<BatchDeleteOrderInfo> orders = records({BatchDeleteFixture::order("70001", "A1", order, common)});
    BatchDeleteRun run;
    run.setFileProbe(probe);
    for (int pass = 1; pass <= 2; ++pass) {
        m_fake.clearRequests();
        QVERIFY2(runToEnd(run, orders), qPrintable(QStringLiteral("pass %1").arg(pass)));

        QVERIFY(!releaser.released());
        for (const QByteArray &raw : qAsConst(stays)) {
            struct stat st;
            QVERIFY2(::lstat(raw.constData(), &st) == 0, raw.constData());
        }
        for (const QString &path : plain)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(confirmationsFor(QStringLiteral("70001")), pass == 1 ? plain : QStringList());

        QVERIFY(!run.isClean());
        QCOMPARE(run.orders().first().leftEntries.size(), left);
        const QString summary = run.summary().whole();
        QVERIFY2(summary.contains(QString(line).replace(QStringLiteral("%1"), order)), qPrintable(summary));
        const int notDeleted = left + (failed.isEmpty() ? 0 : 1);
        const QString totalLine = total.isEmpty() ? QStringLiteral("共 %1 个文件未删除").arg(notDeleted) : total;
        QVERIFY2(summary.contains(totalLine), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral("全部删除完成")), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral("没有文件")), qPrintable(summary));
        const QList<BatchDeleteFileInfo> failedFiles = run.order(QStringLiteral("70001")).failedFiles;
        if (failed.isEmpty()) {
            QVERIFY(failedFiles.isEmpty());
        } else {
            QCOMPARE(failedFiles.size(), 1);
            QCOMPARE(failedFiles.first().status, int(BatchDeleteFileStatus::NoPermission));
            QCOMPARE(failedFiles.first().errorMessage, failed);
        }
    }
}

void TestBatchDeleteRun::sharedFolders_data()
{
    // Orders by number: P's folder shop/ holds A's folder shop/A1-1; S has
    // the very folder of A; B lies apart. No common root is sent, so only
    // the search tells what P's folder is.
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("searchedOnly");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("emptied");

    QTest::newRow("parent ticked, the other order only in the search")
        << QStringList{"P"} << QStringList{"A", "B"} << QStringList{"P"} << QStringList{};
    QTest::newRow("parent ticked before the other order") << QStringList{"P", "A", "B"} << QStringList{}
                                                          << QStringList{"P"} << QStringList{"A", "B"};
    QTest::newRow("the other order ticked before the parent") << QStringList{"A", "P"} << QStringList{"B"}
                                                              << QStringList{"P"} << QStringList{"A"};
    QTest::newRow("two orders of one folder") << QStringList{"A", "S", "B"} << QStringList{}
                                              << QStringList{"A", "S"} << QStringList{"B"};
    QTest::newRow("the same order listed twice is one order")
        << QStringList{"A"} << QStringList{"A"} << QStringList{} << QStringList{"A"};
}

void TestBatchDeleteRun::sharedFolders()
{
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, searchedOnly);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, emptied);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shop = dir.filePath(QStringLiteral("shop"));
    const QMap<QString, QString> folders{{"P", shop},
                                         {"A", shop + QStringLiteral("/A1-1")},
                                         {"S", shop + QStringLiteral("/A1-1")},
                                         {"B", dir.filePath(QStringLiteral("other/B1-1"))}};
    const QMap<QString, QString> ids{{"P", "70000"}, {"A", "70001"}, {"S", "70003"}, {"B", "70002"}};
    // What lies in each order's folder at the depth the scan reaches.
    const QMap<QString, QStringList> files{{"P", {"P.jpg", "原片/P1.jpg"}},
                                           {"A", {"合同.pdf", "原片/IMG_0001.jpg"}},
                                           {"S", {"合同.pdf", "原片/IMG_0001.jpg"}},
                                           {"B", {"b.jpg"}}};
    QVERIFY(BatchDeleteFixture::writeFiles(folders["P"], files["P"]));
    QVERIFY(BatchDeleteFixture::writeFiles(folders["A"], files["A"]));
    QVERIFY(BatchDeleteFixture::writeFiles(folders["B"], files["B"]));

    const auto json = [&](const QString &key) {
        return BatchDeleteFixture::order(ids[key], key + QStringLiteral("1"), folders[key], QString());
    };
    QList<QJsonObject> all;
    for (const QString &key : QStringList{"P", "A", "S", "B"})
        all << json(key);
    BatchDeleteFixture::setOrders(m_fake, all);
    QList<QJsonObject> tickedOrders;
    for (const QString &key : ticked)
        tickedOrders << json(key);
    QList<QJsonObject> searched;
    for (const QString &key : searchedOnly)
        searched << json(key);

    BatchDeleteRun run;
    QVERIFY(runToEnd(run, records(tickedOrders), records(searched)));

    const QString summary = run.summary().whole();
    for (const QString &key : refused) {
        QVERIFY2(summary.contains(key + QStringLiteral("1-1 未删除")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("不是一个订单的文件")), qPrintable(summary));
        for (const FakeOrderService::Request &request : m_fake.requestsFor(kBefore))
            QVERIFY(request.field(QStringLiteral("order_photo_id")) != ids[key]);
        QVERIFY(confirmationsFor(ids[key]).isEmpty());
    }
    QCOMPARE(run.isClean(), refused.isEmpty());
    // P's own files and A's stay unless their own order emptied them; B is
    // emptied only when ticked.
    const QStringList kept = BatchDeleteFixture::filesBelow(dir.path());
    for (const QString &key : QStringList{"P", "A", "B"}) {
        const QString relative = QDir(dir.path()).relativeFilePath(folders[key]);
        for (const QString &file : files[key]) {
            const QString path = relative + QLatin1Char('/') + file;
            QVERIFY2(kept.contains(path) != emptied.contains(key), qPrintable(path));
        }
    }
    // Each order confirmed exactly its own files.
    for (const QString &key : emptied) {
        QStringList own;
        for (const QString &file : files[key])
            own << folders[key] + QLatin1Char('/') + file;
        own.sort();
        QCOMPARE(confirmationsFor(ids[key]), own);
    }
}

// Order A lies in the branch's common root photos/, order B where the row
// puts it. A folder that is not inside the root, as the disk sees it
// (links, "..", another name of the same folder), is asked about once,
// before anything is announced, with its whole path; 否 leaves it and the
// end says so, 是 empties it with A. A folder inside is not asked about.
void TestBatchDeleteRun::outsideCommonRoot_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("answer");

    QTest::newRow("beside the root, 否") << "beside" << true << false;
    QTest::newRow("beside the root, 是") << "beside" << true << true;
    QTest::newRow("a name that begins like the root's") << "photos-old" << true << false;
    QTest::newRow("far elsewhere") << "elsewhere" << true << false;
    QTest::newRow("inside") << "inside" << false << false;
    QTest::newRow("inside, the root written with ..") << "root with .." << false << false;
    QTest::newRow("inside, the root a link") << "root a link" << false << false;
    QTest::newRow("inside, the root mounted under another name") << "root mounted" << false << false;
    QTest::newRow("inside, the root in backslashes") << "root in backslashes" << false << false;
    QTest::newRow("no common root named") << "no root" << false << false;
}

void TestBatchDeleteRun::outsideCommonRoot()
{
    QFETCH(QString, where);
    QFETCH(bool, asked);
    QFETCH(bool, answer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString common = dir.filePath(QStringLiteral("photos"));
    QString root = common;
    QString folderB = common + QStringLiteral("/B1-1");
    if (where == QLatin1String("beside")) {
        folderB = dir.filePath(QStringLiteral("B1-1"));
    } else if (where == QLatin1String("photos-old")) {
        folderB = dir.filePath(QStringLiteral("photos-old/B1-1"));
    } else if (where == QLatin1String("elsewhere")) {
        folderB = dir.filePath(QStringLiteral("other/share/B1-1"));
    } else if (where == QLatin1String("root with ..")) {
        root = dir.filePath(QStringLiteral("other/../photos"));
    } else if (where == QLatin1String("root a link")) {
        root = dir.filePath(QStringLiteral("photos-link"));
        QVERIFY(QFile::link(common, root));
    } else if (where == QLatin1String("root mounted")) {
        // The same folder under another name, as a case-insensitive volume
        // gives it under every spelling of its name.
        root = dir.filePath(QStringLiteral("PHOTOS"));
        QVERIFY(QDir().mkpath(common) && QDir().mkpath(root));
        if (::mount(QFile::encodeName(common).constData(), QFile::encodeName(root).constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            QSKIP("no bind mount here (needs root on Linux)");
    } else if (where == QLatin1String("root in backslashes")) {
        root = QString(common).replace(QLatin1Char('/'), QLatin1Char('\\'));
    } else if (where == QLatin1String("no root")) {
        root.clear();
    }
    struct Unmount
    {
        QString path;
        ~Unmount()
        {
            if (!path.isEmpty())
                ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
        }
    } unmount{where == QLatin1String("root mounted") ? root : QString()};
    const QString folderA = common + QStringLiteral("/A1-1");
    QVERIFY(BatchDeleteFixture::writeFiles(folderA, {"a.jpg"}));
    QVERIFY(BatchDeleteFixture::writeFiles(folderB, {"b.jpg", "原片/b2.jpg"}));
    const QList<QJsonObject> json{BatchDeleteFixture::order("70001", "A1", folderA, root),
                                  BatchDeleteFixture::order("70002", "B1", folderB, root)};
    BatchDeleteFixture::setOrders(m_fake, json);

    BatchDeleteRun run;
    QStringList askedAbout;
    int announcedBeforeAsking = -1;
    run.setFolderQuestionHandler([&](const QList<BatchDeleteOrderInfo> &orders, std::function<void(bool)> reply) {
        for (const BatchDeleteOrderInfo &order : orders)
            askedAbout << order.label() + QLatin1Char(' ') + order.netpath;
        announcedBeforeAsking = m_fake.requestsFor(kBefore).size();
        reply(answer);
    });
    QVERIFY(runToEnd(run, records(json)));

    QCOMPARE(askedAbout, asked ? QStringList{QStringLiteral("B1-1 ") + folderB} : QStringList());
    if (asked)
        QCOMPARE(announcedBeforeAsking, 0);
    QCOMPARE(confirmationsFor(QStringLiteral("70001")), QStringList{folderA + QStringLiteral("/a.jpg")});
    const bool emptied = !asked || answer;
    QCOMPARE(BatchDeleteFixture::filesBelow(folderB).isEmpty(), emptied);
    QCOMPARE(confirmationsFor(QStringLiteral("70002")).size(), emptied ? 2 : 0);
    const QString summary = run.summary().whole();
    if (emptied) {
        QCOMPARE(summary, QStringLiteral("全部删除完成！"));
    } else {
        QCOMPARE(m_fake.requestsFor(kBefore).size(), 1);
        QVERIFY2(summary.contains(QStringLiteral("订单 B1-1 未删除：订单目录不在分店的公共目录内，按您的选择未删除: ")
                                  + folderB),
                 qPrintable(summary));
        QVERIFY(!run.isClean());
    }
}

// What the scan does not hand over for deletion stays, and the end box says
// how many files and in which folder, never that all was deleted.
void TestBatchDeleteRun::unreachedFilesInEndBox_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("line");

    QTest::newRow("files below the depth") << "below depth"
                                           << QStringLiteral("订单 A1-1：2 个文件未删除（深层文件夹中的文件）\n"
                                                             "    %1/原片/备份：2 个文件");
    QTest::newRow("a subfolder past the path limit")
        << "long subfolder" << QStringLiteral("：2 个文件未删除（路径过长的文件）\n    %1/%2：2 个文件");
    QTest::newRow("an unreadable folder below the depth")
        << "unreadable below depth"
        << QStringLiteral("订单 A1-1：1 个文件夹无法读取，其中的文件未删除\n    %1/原片/不可读：无法读取");
}

void TestBatchDeleteRun::unreachedFilesInEndBox()
{
    QFETCH(QString, tree);
    QFETCH(QString, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DeepTree deep(dir.path());
    const QString common = dir.filePath(QStringLiteral("photos"));
    QString order = common + QStringLiteral("/A1-1");
    QString longName;
    std::unique_ptr<PlantedEntries> planted;
    if (tree == QLatin1String("long subfolder")) {
        // The order's folder itself within the limit, a name in it past it.
        QVERIFY(QDir().mkpath(common));
        const QStringList names = DeepTree::namesFor(common, DeepTree::pathLimit() - 100);
        QVERIFY(deep.make(QStringList{QStringLiteral("photos")} + names));
        order = common + QLatin1Char('/') + names.join(QLatin1Char('/'));
        longName = DeepTree::longName('s');
        QVERIFY(deep.make(QStringList{QStringLiteral("photos")} + names + QStringList{longName},
                          {QStringLiteral("x.jpg"), QStringLiteral("y.jpg")}));
    }
    QVERIFY(BatchDeleteFixture::writeFiles(order, {"top.jpg", "原片/IMG_1.jpg"}));
    if (tree == QLatin1String("below depth")) {
        QVERIFY(BatchDeleteFixture::writeFiles(order, {"原片/备份/IMG_1.jpg", "原片/备份/旧/IMG_2.jpg"}));
    } else if (tree == QLatin1String("unreadable below depth")) {
        planted = std::make_unique<PlantedEntries>(order, dir.filePath(QStringLiteral("outside")));
        QString skip;
        if (!planted->plant(QStringLiteral("unreadable:原片/不可读"), &skip))
            QSKIP(qPrintable(skip));
    }
    const QList<QJsonObject> json{BatchDeleteFixture::order("70001", "A1", order, common)};
    BatchDeleteFixture::setOrders(m_fake, json);
    BatchDeleteRun run;
    for (int pass = 1; pass <= 2; ++pass) {
        m_fake.clearRequests();
        QVERIFY2(runToEnd(run, records(json)), qPrintable(QStringLiteral("pass %1").arg(pass)));
        QCOMPARE(confirmationsFor(QStringLiteral("70001")).size(), pass == 1 ? 2 : 0);
        QVERIFY(!QFileInfo::exists(order + QStringLiteral("/top.jpg")));
        QVERIFY(!run.isClean());
        const QString summary = run.summary().whole();
        QVERIFY2(!summary.contains(QStringLiteral("全部删除完成")), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral("没有文件")), qPrintable(summary));
        QVERIFY2(summary.contains(QString(line).replace(QStringLiteral("%1"), order).replace(QStringLiteral("%2"), longName)),
                 qPrintable(summary));
    }
    if (tree == QLatin1String("below depth"))
        QCOMPARE(BatchDeleteFixture::filesBelow(order), (QStringList{"原片/备份/IMG_1.jpg", "原片/备份/旧/IMG_2.jpg"}));
}

// The service hears every path in one form, forward slashes, whatever
// separators it wrote the order's folder with: the list announced and each
// confirmation name the same files the same way.
void TestBatchDeleteRun::oneFormToTheService_data()
{
    QTest::addColumn<bool>("backslashes");
    QTest::addColumn<bool>("trailing");
    QTest::newRow("backslashes") << true << false;
    QTest::newRow("backslashes, one at the end") << true << true;
    QTest::newRow("slashes, one at the end") << false << true;
}

void TestBatchDeleteRun::oneFormToTheService()
{
    QFETCH(bool, backslashes);
    QFETCH(bool, trailing);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString common = dir.filePath(QStringLiteral("NAS01/photos"));
    const QString folder = common + QStringLiteral("/A1");
    QVERIFY(BatchDeleteFixture::writeFiles(folder, {"IMG_1.jpg", "原片/IMG_2.jpg"}));
    QString sent = folder;
    QString sentRoot = common;
    if (backslashes) {
        sent.replace(QLatin1Char('/'), QLatin1Char('\\'));
        sentRoot.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    if (trailing)
        sent += backslashes ? QLatin1Char('\\') : QLatin1Char('/');
    const QList<QJsonObject> json{BatchDeleteFixture::order("70001", "A1", sent, sentRoot)};
    BatchDeleteFixture::setOrders(m_fake, json);

    BatchDeleteRun run;
    QVERIFY(runToEnd(run, records(json)));
    QCOMPARE(run.summary().whole(), QStringLiteral("全部删除完成！"));
    const QStringList paths{folder + QStringLiteral("/IMG_1.jpg"), folder + QStringLiteral("/原片/IMG_2.jpg")};
    QCOMPARE(confirmationsFor(QStringLiteral("70001")), paths);
    const QList<FakeOrderService::Request> before = m_fake.requestsFor(kBefore);
    QCOMPARE(before.size(), 1);
    const QJsonArray pics = QJsonDocument::fromJson(before.first().field(QStringLiteral("pics")).toUtf8()).array();
    QStringList announced;
    QStringList shortPaths;
    for (const QJsonValue &pic : pics) {
        announced << pic.toObject().value(QStringLiteral("picpath")).toString();
        shortPaths << pic.toObject().value(QStringLiteral("picshortpath")).toString();
    }
    QCOMPARE(announced, paths);
    QCOMPARE(shortPaths, (QStringList{QStringLiteral("A1"), QStringLiteral("原片")}));
}

// While held the run starts no file: what was being deleted settles, the
// rest waits, the run does not end. Released, it goes on to its end.
void TestBatchDeleteRun::holdWaitsAndReleaseGoesOn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const FilledOrder filled = fillOrder(m_fake, dir.path(), QStringLiteral("70001"), QStringLiteral("A1"),
                                         QStringLiteral("f%1.jpg"), 20);
    QVERIFY(!filled.names.isEmpty());
    const QString &folder = filled.folder;
    const QStringList &names = filled.names;
    const QJsonObject &order = filled.order;
    m_fake.setFault(kAfter, FakeOrderService::Fault::Delay, QString(), 100);

    BatchDeleteRun run;
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    QVERIFY(run.start(kBranch, records({order})));
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.requestsFor(kAfter).size() >= 2, 10000);
    run.hold();
    const int leftAtHold = BatchDeleteFixture::filesBelow(folder).size();
    // The two lanes' files settle, deleted and confirmed; then nothing moves.
    const auto state = [&]() {
        return qMakePair(BatchDeleteFixture::filesBelow(folder).size(), m_fake.requestsFor(kAfter).size());
    };
    QPair<int, int> held = state();
    for (int quiet = 0, round = 0; quiet < 3 && round < 30; ++round) {
        QTest::qWait(300);
        const QPair<int, int> now = state();
        quiet = now == held ? quiet + 1 : 0;
        held = now;
    }
    const int leftHeld = held.first;
    QVERIFY2(leftHeld >= leftAtHold - 2 && leftHeld > 0, qPrintable(QString::number(leftHeld)));
    QCOMPARE(held.second, names.size() - leftHeld);
    QVERIFY(finished.isEmpty());
    QVERIFY(run.isRunning());

    run.release();
    QVERIFY(finished.wait(20000));
    QVERIFY(BatchDeleteFixture::filesBelow(folder).isEmpty());
    QCOMPARE(confirmationsFor(QStringLiteral("70001")).size(), names.size());
    QCOMPARE(run.summary().whole(), QStringLiteral("全部删除完成！"));
}

// A stop for closing, held or not: deletions under way finish and are
// confirmed (an open question about a refused confirmation is given up),
// nothing further is deleted, the order's folder gets its note and the run
// says it has closed down, never that it finished. The next run of the
// order deletes the rest, never the note, says it went on, and the note
// goes.
void TestBatchDeleteRun::closeDownLeavesNoteAndNextRunGoesOn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const FilledOrder filled = fillOrder(m_fake, dir.path(), QStringLiteral("70002"), QStringLiteral("B1"),
                                         QStringLiteral("原片/f%1.jpg"), 20);
    QVERIFY(!filled.names.isEmpty());
    const QString &folder = filled.folder;
    const QStringList &names = filled.names;
    const QJsonObject &order = filled.order;
    // The first file's confirmation is refused and its question stays open.
    m_fake.modelStore().setList(QStringLiteral("deleteAfterRefusals"),
                                QJsonArray{QJsonObject{{"picname", "f00.jpg"}, {"times", 99}}});
    m_fake.setFault(kAfter, FakeOrderService::Fault::Delay, QString(), 100);

    BatchDeleteRun run;
    int asked = 0;
    run.setQuestionHandler([&asked](const QString &, std::function<void(bool)>) { ++asked; });
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    QSignalSpy stopped(&run, &BatchDeleteRun::stopped);
    QSignalSpy closedDown(&run, &BatchDeleteRun::closedDown);
    QVERIFY(run.start(kBranch, records({order})));
    QTRY_VERIFY_WITH_TIMEOUT(asked == 1 && m_fake.requestsFor(kAfter).size() >= 3, 10000);
    run.hold();
    QCOMPARE(run.currentOrder().label(), QStringLiteral("B1-1"));
    run.stopForClose();
    QVERIFY(run.isStopping());
    QVERIFY(closedDown.wait(10000));
    QVERIFY(!run.isRunning());
    QTest::qWait(300);
    QVERIFY(finished.isEmpty());
    QVERIFY(stopped.isEmpty());
    QCOMPARE(closedDown.size(), 1);

    const QString note = folder + QStringLiteral("/删除未完成.txt");
    QVERIFY(QFileInfo(note).isFile());
    const QStringList left = BatchDeleteFixture::filesBelow(folder);
    QVERIFY(left.size() > 2);
    // Every file gone was confirmed, but the one whose question was open.
    QStringList gone;
    for (const QString &name : names) {
        if (!left.contains(name))
            gone << folder + QLatin1Char('/') + name;
    }
    QVERIFY(gone.contains(folder + QStringLiteral("/原片/f00.jpg")));
    gone.removeOne(folder + QStringLiteral("/原片/f00.jpg"));
    const QStringList confirmed = confirmationsFor(QStringLiteral("70002"));
    for (const QString &path : gone)
        QVERIFY2(confirmed.contains(path), qPrintable(path));

    // The next run: the rest, not the note.
    m_fake.clearFaults();
    m_fake.clearRequests();
    BatchDeleteRun next;
    QVERIFY(runToEnd(next, records({order})));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(note), 10000);
    QVERIFY(BatchDeleteFixture::filesBelow(folder).isEmpty());
    const int rest = left.size() - 1;
    QCOMPARE(confirmationsFor(QStringLiteral("70002")).size(), rest);
    for (const FakeOrderService::Request &request : m_fake.requestsFor(kBefore))
        QVERIFY(!request.field(QStringLiteral("pics")).contains(QStringLiteral("删除未完成")));
    const QString summary = next.summary().whole();
    QVERIFY2(summary.endsWith(QStringLiteral("以下订单上次删除被中断，本次继续删除：\n订单 B1-1：本次删除了剩余的 %1 个文件")
                                  .arg(rest)),
             qPrintable(summary));
    QVERIFY(next.isClean());
}

// Two refused confirmations come in while the run is held. Released, the
// first one's question holds the run again (its window asks whether to
// close): the second waits for that answer and is asked then, so the order
// still ends. It was lost, and the run never ended.
void TestBatchDeleteRun::stepThatHoldsAgainKeepsTheRest()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const FilledOrder filled = fillOrder(m_fake, dir.path(), QStringLiteral("70003"), QStringLiteral("C1"),
                                         QStringLiteral("f%1.jpg"), 2);
    QVERIFY(!filled.names.isEmpty());
    m_fake.modelStore().setList(QStringLiteral("deleteAfterRefusals"),
                                QJsonArray{QJsonObject{{"picname", "f00.jpg"}, {"times", 1}},
                                           QJsonObject{{"picname", "f01.jpg"}, {"times", 1}}});
    m_fake.setFault(kAfter, FakeOrderService::Fault::Delay, QString(), 300);

    BatchDeleteRun run;
    QList<std::function<void(bool)>> questions;
    run.setQuestionHandler([&](const QString &, std::function<void(bool)> answer) {
        questions << answer;
        if (questions.size() == 1)
            run.hold();
    });
    // Held once both confirmations are on their way, before either answer.
    connect(&m_fake, &FakeOrderService::requestReceived, &run, [&](const FakeOrderService::Request &request) {
        if (request.action() == kAfter && m_fake.requestsFor(kAfter).size() == 2)
            run.hold();
    });
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    QVERIFY(run.start(kBranch, records({filled.order})));
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.requestsFor(kAfter).size() == 2, 10000);
    // Both answers are in: the run's requests are gone.
    QTRY_VERIFY_WITH_TIMEOUT(run.findChildren<BaseReq *>().isEmpty(), 10000);
    QVERIFY(questions.isEmpty());

    run.release();
    QCOMPARE(questions.size(), 1);
    questions.first()(false);
    QVERIFY(finished.isEmpty());
    run.release();
    QCOMPARE(questions.size(), 2);
    questions.last()(false);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QVERIFY(BatchDeleteFixture::filesBelow(filled.folder).isEmpty());
    QVERIFY2(run.summary().whole().contains(QStringLiteral("另有 2 个文件已删除，但删除信息未提交")),
             qPrintable(run.summary().whole()));
}

void TestBatchDeleteRun::folderWindowsReadsAsAnother_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("trailing dot") << QStringLiteral("A2.") << QStringLiteral("另一个目录“A2”");
    QTest::newRow("trailing blank") << QStringLiteral("A2 ") << QStringLiteral("另一个目录“A2”");
    QTest::newRow("stream") << QStringLiteral("A2:x") << QStringLiteral("冒号");
    QTest::newRow("device") << QStringLiteral("CON") << QStringLiteral("设备名");
    QTest::newRow("device with a superscript digit") << QStringLiteral("lpt\u00B2.jpg") << QStringLiteral("设备名");
}

// An order whose folder Windows reads as another one ("A2." is "A2",
// another order's folder) or as a device is refused before anything is
// looked at, announced or deleted, and the end says which order and why.
// Here every name is its own folder: a run that went on would empty it.
void TestBatchDeleteRun::folderWindowsReadsAsAnother()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString common = dir.filePath(QStringLiteral("photos"));
    const QString other = common + QStringLiteral("/A2");
    const QString misread = common + QLatin1Char('/') + name;
    QVERIFY(BatchDeleteFixture::writeFiles(other, {QStringLiteral("other.jpg")}));
    QVERIFY(BatchDeleteFixture::writeFiles(misread, {QStringLiteral("a.jpg"), QStringLiteral("sub/b.jpg")}));
    const FilledOrder plain = fillOrder(m_fake, common, QStringLiteral("70001"), QStringLiteral("A1"),
                                        QStringLiteral("p%1.jpg"), 2);
    QVERIFY(!plain.names.isEmpty());
    const QJsonObject refused = BatchDeleteFixture::order(QStringLiteral("70002"), QStringLiteral("B7"), misread, common);
    BatchDeleteFixture::setOrders(m_fake, {plain.order, refused});

    for (int pass = 0; pass < 2; ++pass) {
        BatchDeleteRun run;
        QSignalSpy skipped(&run, &BatchDeleteRun::orderSkipped);
        QVERIFY(runToEnd(run, records({refused, plain.order})));
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.first().at(0).value<BatchDeleteOrderInfo>().order_photo_id, QStringLiteral("70002"));
        QVERIFY(!run.isClean());
        const QString summary = run.summary().whole();
        QVERIFY2(summary.contains(QStringLiteral("订单 B7-1 未删除")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("“") + name + QStringLiteral("”")), qPrintable(summary));
        QVERIFY2(summary.contains(reason), qPrintable(summary));
        // The service heard nothing of the refused order; the other one ran.
        for (const FakeOrderService::Request &request : m_fake.requestsFor(kBefore))
            QCOMPARE(request.field(QStringLiteral("order_photo_id")), QStringLiteral("70001"));
        QVERIFY(confirmationsFor(QStringLiteral("70002")).isEmpty());
        QCOMPARE(BatchDeleteFixture::filesBelow(misread), (QStringList{"a.jpg", "sub/b.jpg"}));
        QCOMPARE(BatchDeleteFixture::filesBelow(other), QStringList{"other.jpg"});
        QVERIFY(BatchDeleteFixture::filesBelow(plain.folder).isEmpty());
    }
}

// The service refuses one order's file list: the run keeps its stop, but
// the order's record says why, and the end sums the run up: the orders
// emptied before it with their counts, the order refused and its words,
// an order refused earlier for its folder, and the orders never begun, a
// long list cut to its start. A second run of the refused order, now
// taken, replaces its refusal with its files.
void TestBatchDeleteRun::stopSumsUpTheRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString common = dir.filePath(QStringLiteral("photos"));
    QList<QJsonObject> orders;
    QStringList folders;
    const auto add = [&](const QString &number, int files, const QString &refusal = QString()) {
        const QString folder = common + QLatin1Char('/') + number;
        QStringList names;
        for (int i = 0; i < files; ++i)
            names << QStringLiteral("f%1.jpg").arg(i);
        QVERIFY(BatchDeleteFixture::writeFiles(folder, names));
        QJsonObject order = BatchDeleteFixture::order(QString::number(80000 + orders.size()), number, folder, common);
        if (!refusal.isEmpty())
            order.insert(QStringLiteral("refuseDeleteBefore"), refusal);
        orders << order;
        folders << folder;
    };
    add(QStringLiteral("A1"), 2);
    add(QStringLiteral("B1."), 1);
    add(QStringLiteral("A2"), 3);
    add(QStringLiteral("C1"), 2, QStringLiteral("订单已锁定"));
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("D%1").arg(i + 1), 1);
    BatchDeleteFixture::setOrders(m_fake, orders);

    BatchDeleteRun run;
    QSignalSpy skipped(&run, &BatchDeleteRun::orderSkipped);
    QSignalSpy stopped(&run, &BatchDeleteRun::stopped);
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    QVERIFY(run.start(kBranch, records(orders)));
    QVERIFY(stopped.wait(20000));
    QVERIFY(finished.isEmpty());
    QVERIFY(!run.isRunning());
    QVERIFY(!run.isClean());
    const QString reason = QStringLiteral("服务器未接受文件清单：订单已锁定");
    QCOMPARE(stopped.first().at(0).toString(), reason);
    QCOMPARE(skipped.size(), 2);
    QCOMPARE(skipped.at(1).at(0).value<BatchDeleteOrderInfo>().order_photo_id, QStringLiteral("80003"));
    QCOMPARE(skipped.at(1).at(0).value<BatchDeleteOrderInfo>().refusal, reason);
    QCOMPARE(run.order(QStringLiteral("80003")).refusal, reason);
    QVERIFY(run.order(QStringLiteral("80003")).allFiles.isEmpty());
    QVERIFY(!run.order(QStringLiteral("80001")).refusal.isEmpty());
    QVERIFY(run.order(QStringLiteral("80000")).refusal.isEmpty());
    QVERIFY(run.order(QStringLiteral("80004")).refusal.isEmpty());

    const QStringList lines = run.summary().whole().split(QLatin1Char('\n'));
    const QStringList expectedStart{
        QStringLiteral("批量删除已中止：订单 C1-1 的文件清单未提交成功，其后的订单没有开始删除"),
        QStringLiteral("已删除 5 个文件"),
        QStringLiteral("共 2 个订单未删除"),
        QString(),
        QStringLiteral("以下订单已删除："),
        QStringLiteral("订单 A1-1：已删除 2 个文件"),
        QStringLiteral("订单 A2-1：已删除 3 个文件"),
        QString(),
        QStringLiteral("以下订单未删除："),
    };
    QCOMPARE(lines.mid(0, expectedStart.size()), expectedStart);
    // The order the run stopped at first: its reason is what the box must show.
    QCOMPARE(lines.at(expectedStart.size()), QStringLiteral("订单 C1-1 未删除：") + reason);
    QVERIFY(lines.at(expectedStart.size() + 1).startsWith(QStringLiteral("订单 B1.-1 未删除：订单目录含有非法的目录名")));
    QStringList expectedEnd{QString(), QStringLiteral("以下 12 个订单没有开始删除：")};
    for (int i = 1; i <= 12; ++i)
        expectedEnd << QStringLiteral("订单 D%1-1").arg(i);
    QCOMPARE(lines.mid(expectedStart.size() + 2), expectedEnd);
    // The box shows every section and the reason, the list of orders not
    // begun cut with its count, and holds it whole in its details.
    const QString shown = run.summary().text();
    for (const QString &kept : {expectedStart.first(), QStringLiteral("订单 C1-1 未删除：") + reason,
                                QStringLiteral("以下 12 个订单没有开始删除："), QStringLiteral("订单 D1-1")})
        QVERIFY2(shown.contains(kept), qPrintable(shown));
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("……另有 \\d+ 个订单，见详细信息"))), qPrintable(shown));
    QCOMPARE(run.summary().details(), run.summary().whole());
    // Nothing of the refused order or after it went.
    QCOMPARE(BatchDeleteFixture::filesBelow(folders.at(3)), (QStringList{"f0.jpg", "f1.jpg"}));
    QCOMPARE(BatchDeleteFixture::filesBelow(folders.last()), QStringList{"f0.jpg"});
    QVERIFY(confirmationsFor(QStringLiteral("80003")).isEmpty());

    // The service takes the list now: the order's record is its files.
    orders[3].remove(QStringLiteral("refuseDeleteBefore"));
    BatchDeleteFixture::setOrders(m_fake, orders);
    QVERIFY(runToEnd(run, records({orders.at(3)})));
    QVERIFY(run.order(QStringLiteral("80003")).refusal.isEmpty());
    QCOMPARE(run.order(QStringLiteral("80003")).successFiles.size(), 2);
    // An order of the first run that the second did not take keeps its state.
    QVERIFY(!run.order(QStringLiteral("80001")).refusal.isEmpty());
    QCOMPARE(run.order(QStringLiteral("80000")).successFiles.size(), 2);
    QCOMPARE(run.summary().whole(), QStringLiteral("全部删除完成！"));
}

// A refused file list stops the run with a message that says so: the
// service's own text alone (it may well read "提交成功") told the user
// nothing had gone wrong while not a file was deleted.
void TestBatchDeleteRun::refusedFileListNamedAsSuch_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("serviceText");
    QTest::addColumn<QString>("expected");
    const QString longText = QString(3000, QChar(0x5220));
    QTest::newRow("refused, text says success")
        << int(FakeOrderService::Fault::CodeZeroMessage) << QStringLiteral("提交成功")
        << QStringLiteral("服务器未接受文件清单：提交成功");
    QTest::newRow("refused, no text") << int(FakeOrderService::Fault::CodeZeroMsg) << QString()
                                      << QStringLiteral("服务器未接受文件清单");
    QTest::newRow("code as a number") << int(FakeOrderService::Fault::NumericCode) << QString()
                                      << QStringLiteral("服务器未接受文件清单：提交成功");
    QTest::newRow("refused, endless text") << int(FakeOrderService::Fault::CodeZeroMessage) << longText
                                           << QStringLiteral("服务器未接受文件清单：") + ServiceText::message(longText);
}

void TestBatchDeleteRun::refusedFileListNamedAsSuch()
{
    QFETCH(int, fault);
    QFETCH(QString, serviceText);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const FilledOrder filled = fillOrder(m_fake, dir.path(), QStringLiteral("70003"), QStringLiteral("C1"),
                                         QStringLiteral("f%1.jpg"), 3);
    QVERIFY(!filled.names.isEmpty());
    m_fake.setFault(kBefore, FakeOrderService::Fault(fault), serviceText);

    BatchDeleteRun run;
    QSignalSpy stopped(&run, &BatchDeleteRun::stopped);
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    QVERIFY(run.start(kBranch, records({filled.order})));
    QVERIFY(stopped.wait(10000));
    QCOMPARE(stopped.first().at(0).toString(), expected);
    QVERIFY(finished.isEmpty());
    QCOMPARE(m_fake.requestsFor(kBefore).size(), 1);
    QVERIFY(m_fake.requestsFor(kAfter).isEmpty());
    QStringList left = BatchDeleteFixture::filesBelow(filled.folder);
    QStringList names = filled.names;
    left.sort();
    names.sort();
    QCOMPARE(left, names);
}

// The share hangs as the run goes from one order to the next, where it
// looks at the next order's folder again: the run's thread (the window's)
// keeps turning meanwhile, and once the share answers every order is
// emptied and confirmed.
void TestBatchDeleteRun::hungShareLeavesTheLoopTurning()
{
    SlowShare share;
    if (!share.isValid())
        QSKIP(qPrintable(share.unavailableReason()));
    const QStringList names{"a.jpg", "原片/b.jpg"};
    QList<QJsonObject> json;
    for (const QString &number : {QStringLiteral("A1"), QStringLiteral("A2")}) {
        QVERIFY(BatchDeleteFixture::writeFiles(share.sourcePath(QStringLiteral("分店/") + number), names));
        json << BatchDeleteFixture::order(QStringLiteral("7000") + number.right(1), number,
                                          share.filePath(QStringLiteral("分店/") + number),
                                          share.filePath(QStringLiteral("分店")));
    }
    BatchDeleteFixture::setOrders(m_fake, json);

    BatchDeleteRun run;
    QSignalSpy finished(&run, &BatchDeleteRun::finished);
    GuiStall::Meter meter;
    int ticks = 0;
    meter.onTick = [&ticks](qint64) { ++ticks; };
    int firstOrderSettled = 0;
    bool hung = false;
    // The first order's last file settles just before the run turns to the
    // second order.
    connect(&run, &BatchDeleteRun::fileFinished, this,
            [&](const BatchDeleteOrderInfo &order, const BatchDeleteFileInfo &) {
                if (order.order_photo_id == QLatin1String("70001") && ++firstOrderSettled == names.size())
                    hung = share.hang(kHangMs);
            });
    meter.start();
    QVERIFY(run.start(kBranch, records(json), records(json)));
    QTRY_VERIFY_WITH_TIMEOUT(hung, 30000);
    const int ticksAtHang = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksAtHang + 50, kHangMs / 2);
    QVERIFY2(meter.longest < kLongestStallMs, qPrintable(QString::number(meter.longest)));
    QVERIFY(share.release());

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(run.summary().whole(), QStringLiteral("全部删除完成！"));
    for (const QString &number : {QStringLiteral("A1"), QStringLiteral("A2")})
        QVERIFY(BatchDeleteFixture::filesBelow(share.sourcePath(QStringLiteral("分店/") + number)).isEmpty());
    QCOMPARE(confirmationsFor(QStringLiteral("70002")).size(), names.size());
}

TINYVOLUME_TEST_MAIN(TestBatchDeleteRun)
#include "tst_batchdeleterun.moc"
