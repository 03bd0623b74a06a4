// Reports of imported files, folders and orders to the fake order service:
// bodies field by field for photos and videos, awkward characters, copies
// that failed or vanished, refused replies gathered per order, saved replies
// that name the file their own way.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/globals.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "transferphotos/jobs/tfhomereports.h"

namespace {

// Gathers the field names in the order the request carried them, duplicates included, so comparing
// with an expected list checks both which fields were sent and their sequence.
QStringList fieldNames(const FakeOrderService::Request &request)
{
    QStringList names;
    for (const auto &field : request.fields)
        names << field.first;
    return names;
}

// Field names expected last in every body; tests build each expected list as the report's own
// fields, then kTail, then kEnvelope, so a field that moves between groups fails the comparison.
const QStringList kEnvelope = {QStringLiteral("token"), QStringLiteral("version"), QStringLiteral("architecture"),
                               QStringLiteral("uid"), QStringLiteral("device")};
// Context fields expected right after a report's own fields; photoReportBody checks them against
// m_context, with personid repeating the eid value 7001.
const QStringList kTail = {QStringLiteral("shopid"), QStringLiteral("eid"), QStringLiteral("superid"),
                           QStringLiteral("personid")};

} // namespace

// Every test makes its own tfhomereports but shares one fake service, started once; init empties
// the fake before each test so requestsFor counts only that test's requests.
class TestTfHomeReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void photoReportBody_data();
    void photoReportBody();
    void onlyFullSizeEntryOfPhotoReported();
    void failedCopyNotReported();
    void missingFileNotReported_data();
    void missingFileNotReported();
    void failedReportsGatheredOnce();
    void replyNameDoesNotDecideSaved_data();
    void replyNameDoesNotDecideSaved();
    void orderPathAndSummaryBodies();
    void runKeepsItsBranchAndSavedPhotos();
    void refusedOrderReportsResubmitted();
    void entryPathSeparators_data();
    void entryPathSeparators();

private:
    OrderInfo makeOrder(const QString &folder) const;
    PhotoInfo makeEntry(const QString &folder, const QString &name, const QString &tag, bool writeFile);

    // Started once in initTestCase and reset in init; its request log, faults, handlers and model
    // store are what the tests read back.
    FakeOrderService m_fake;
    // Root for every folder the tests write; each test works in its own subfolder, and data-driven
    // tests add the row's tag, so a file written for one row never makes another row's file exist.
    QTemporaryDir m_dir;
    // The three values reappear in bodies as shopid 11, eid 7001 and superid 9001;
    // runKeepsItsBranchAndSavedPhotos hands this same context to beginRun.
    ReportContext m_context{QStringLiteral("11"), QStringLiteral("7001"), QStringLiteral("9001")};
};

// Registering PhotoInfo lets the spies store photoSaved's record so value<PhotoInfo>() can read it
// back; g_indexUrl is pointed at the fake before any test runs, and g_enterpriseId comes back in
// bodies as person_id "E55".
void TestTfHomeReports::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<PhotoInfo>();
    QVERIFY(m_fake.start());
    g_indexUrl = m_fake.indexUrl();
    g_enterpriseId = QStringLiteral("E55");
}

// Runs before each test row: faults and handlers set by one test would otherwise answer the next,
// and reloading the test model gives order 301 a fresh image list, which photoReportBody relies on
// when it expects exactly one image per row.
void TestTfHomeReports::init()
{
    m_fake.clearRequests();
    m_fake.clearFaults();
    m_fake.clearHandlers();
    m_fake.loadModel(FakeModel::testData());
}

// Order 301 is the key the reports, pending counts, saved marks and model store are looked up by;
// row 0 is what photoSaved hands back as its second argument, and orderpayforkey starts the label
// orderReportsFailed carries.
OrderInfo TestTfHomeReports::makeOrder(const QString &folder) const
{
    OrderInfo order;
    order.id = QStringLiteral("1");
    order.order_photo_id = QStringLiteral("301");
    order.orderpayforkey = QStringLiteral("A20240507001");
    order.servicetimes = QStringLiteral("1");
    order.importPath = folder;
    order.row = 0;
    return order;
}

// Writes 1234 bytes to folder/tag/name, so a report's size field reads "1234" and the file sits
// where entryPath points; with writeFile false nothing is written, which missingFileNotReported
// needs. The reported path is checked against the target folder, never against this url.
PhotoInfo TestTfHomeReports::makeEntry(const QString &folder, const QString &name, const QString &tag, bool writeFile)
{
    PhotoInfo entry;
    entry.img_name = name;
    entry.sizeTag = tag;
    entry.targetDir = folder;
    entry.url = QStringLiteral("/source/") + name;
    if (writeFile) {
        QDir().mkpath(folder + QLatin1Char('/') + tag);
        QFile file(folder + QLatin1Char('/') + tag + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1234, 'x'));
    }
    return entry;
}

// Names and folders mix characters that form encoding treats specially (space, &, +, %, # and =)
// with Chinese text. Photos go to savepicpath with no type field; both video kinds go to
// savepicpathmv and differ only in the type value, 2 or 3.
void TestTfHomeReports::photoReportBody_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typeField");

    QTest::newRow("photo") << int(UploadType::Photos) << QStringLiteral("all") << QStringLiteral("IMG 1&2+3%.jpg")
                           << QStringLiteral("&m=order&a=savepicpath") << QString();
    QTest::newRow("trial video") << int(UploadType::TrialVideo) << QStringLiteral("试拍视频")
                                 << QStringLiteral("试拍 a&b+c%20.mp4") << QStringLiteral("&m=order&a=savepicpathmv")
                                 << QStringLiteral("2");
    QTest::newRow("retouched video") << int(UploadType::RetouchedVideo) << QStringLiteral("精修视频")
                                     << QStringLiteral("精修#1=ok.mov") << QStringLiteral("&m=order&a=savepicpathmv")
                                     << QStringLiteral("3");
}

void TestTfHomeReports::photoReportBody()
{
    QFETCH(int, type);
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QFETCH(QString, action);
    QFETCH(QString, typeField);

    // The folder itself carries a space, &, + and %, so odd characters are covered in the
    // directory part of the path as well as in the name.
    const QString folder = m_dir.path() + QStringLiteral("/订单 &+%/") + QString::fromLatin1(QTest::currentDataTag());
    const OrderInfo order = makeOrder(folder);
    const PhotoInfo entry = makeEntry(folder, name, tag, true);
    const QString path = tfhomereports::entryPath(entry);

    tfhomereports reports;
    reports.setContext(m_context);
    QSignalSpy saved(&reports, &tfhomereports::photoSaved);
    // copied true with an empty error asks for a real report; the wait returns once the fake's
    // answer has produced photoSaved, and by then the request is already in the fake's log.
    reports.reportPhoto(order, entry, path, UploadType(type), true, QString());
    QVERIFY(saved.wait(5000));

    const auto requests = m_fake.requestsFor(action);
    QCOMPARE(requests.size(), 1);
    const FakeOrderService::Request request = requests.first();
    // Photo rows expect 5 own fields, then 4 of kTail and 5 of kEnvelope, 14 in all; video rows
    // add type and photonames after path, 16 in all.
    QStringList expected{QStringLiteral("order_photo_id"), QStringLiteral("person_id"), QStringLiteral("size"),
                         QStringLiteral("ratio"), QStringLiteral("path")};
    if (!typeField.isEmpty())
        expected << QStringLiteral("type") << QStringLiteral("photonames");
    expected << kTail << kEnvelope;
    QCOMPARE(fieldNames(request), expected);
    QCOMPARE(request.field(QStringLiteral("order_photo_id")), QStringLiteral("301"));
    QCOMPARE(request.field(QStringLiteral("person_id")), QStringLiteral("E55"));
    QCOMPARE(request.field(QStringLiteral("size")), QStringLiteral("1234"));
    QCOMPARE(request.field(QStringLiteral("ratio")), QStringLiteral("all"));
    // Every character of folder and name arrives as it was.
    QCOMPARE(request.field(QStringLiteral("path")), folder + QLatin1Char('/') + tag + QLatin1Char('/') + name);
    if (!typeField.isEmpty()) {
        QCOMPARE(request.field(QStringLiteral("type")), typeField);
        QCOMPARE(request.field(QStringLiteral("photonames")), name);
    }
    QCOMPARE(request.field(QStringLiteral("shopid")), QStringLiteral("11"));
    QCOMPARE(request.field(QStringLiteral("eid")), QStringLiteral("7001"));
    QCOMPARE(request.field(QStringLiteral("superid")), QStringLiteral("9001"));
    QCOMPARE(request.field(QStringLiteral("personid")), QStringLiteral("7001"));

    // The service's record of the saved file comes back for the views.
    const PhotoInfo record = saved.first().at(2).value<PhotoInfo>();
    QCOMPARE(saved.first().at(0).toString(), QStringLiteral("301"));
    QCOMPARE(saved.first().at(1).toInt(), 0);
    QCOMPARE(saved.first().at(3).toInt(), type);
    QCOMPARE(record.img_name, name);
    QVERIFY(!record.id.isEmpty());
    QCOMPARE(record.localpath, request.field(QStringLiteral("path")));
    // The fake stores one image per row; its type reads "1" for a photo, otherwise the row's type
    // field, e.g. "2" for the trial video.
    const QJsonArray images = m_fake.modelStore().order(QStringLiteral("301")).value(QStringLiteral("images")).toArray();
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.first().toObject().value(QStringLiteral("type")).toString(),
             typeField.isEmpty() ? QStringLiteral("1") : typeField);
}

// The same a.jpg comes as 90, 190, 1920 and all entries, but only the "all" entry is sent, so
// exactly one savepicpath request exists and its path ends in /all/a.jpg.
void TestTfHomeReports::onlyFullSizeEntryOfPhotoReported()
{
    const QString folder = m_dir.path() + QStringLiteral("/sizes");
    const OrderInfo order = makeOrder(folder);
    tfhomereports reports;
    QSignalSpy saved(&reports, &tfhomereports::photoSaved);
    for (const QString &tag : {QStringLiteral("90"), QStringLiteral("190"), QStringLiteral("1920"), QStringLiteral("all")}) {
        const PhotoInfo entry = makeEntry(folder, QStringLiteral("a.jpg"), tag, true);
        reports.reportPhoto(order, entry, tfhomereports::entryPath(entry), UploadType::Photos, true, QString());
    }
    QVERIFY(saved.wait(5000));
    QCOMPARE(m_fake.requestsFor(QStringLiteral("&m=order&a=savepicpath")).size(), 1);
    QCOMPARE(m_fake.requestsFor(QStringLiteral("&m=order&a=savepicpath")).first().field(QStringLiteral("path")),
             folder + QStringLiteral("/all/a.jpg"));
}

// With copied false no request is made even though the file is on disk; finishOrder emits
// orderReportsFailed at once because nothing is pending, and its single line names both the file
// and the error text passed in.
void TestTfHomeReports::failedCopyNotReported()
{
    const QString folder = m_dir.path() + QStringLiteral("/failed");
    const OrderInfo order = makeOrder(folder);
    // The file of an earlier run is there, but this run's copy failed.
    const PhotoInfo entry = makeEntry(folder, QStringLiteral("b.jpg"), QStringLiteral("all"), true);
    tfhomereports reports;
    QSignalSpy failed(&reports, &tfhomereports::orderReportsFailed);
    reports.reportPhoto(order, entry, tfhomereports::entryPath(entry), UploadType::Photos, false,
                        QStringLiteral("磁盘已满"));
    reports.finishOrder(order);
    QCOMPARE(failed.size(), 1);
    const QStringList lines = failed.first().at(2).toStringList();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral("b.jpg")));
    QVERIFY(lines.first().contains(QStringLiteral("磁盘已满")));
    // The second argument is the order's label: its orderpayforkey with "-1" appended.
    QCOMPARE(failed.first().at(1).toString(), QStringLiteral("A20240507001-1"));
    QVERIFY(m_fake.requestsFor(QStringLiteral("&m=order&a=savepicpath")).isEmpty());
    QCOMPARE(reports.pendingReports(QStringLiteral("301")), 0);
}

// Both rows leave no file at the target; they differ only in whether noteCopied told the reports
// beforehand.
void TestTfHomeReports::missingFileNotReported_data()
{
    QTest::addColumn<bool>("noted");
    // The worker that made the copy found nothing at its target.
    QTest::newRow("noted by its worker") << true;
    // No worker said (a report sent again): looked at off this thread.
    QTest::newRow("looked at") << false;
}

void TestTfHomeReports::missingFileNotReported()
{
    QFETCH(bool, noted);
    const QString folder = m_dir.path() + QStringLiteral("/missing");
    const OrderInfo order = makeOrder(folder);
    const PhotoInfo entry = makeEntry(folder, QStringLiteral("c.jpg"), QStringLiteral("all"), false);
    tfhomereports reports;
    QSignalSpy failed(&reports, &tfhomereports::orderReportsFailed);
    // A copied size of -1 is how this row records that the worker found nothing at its target.
    if (noted)
        reports.noteCopied(order, entry.img_name, -1);
    reports.reportPhoto(order, entry, tfhomereports::entryPath(entry), UploadType::Photos, true, QString());
    reports.finishOrder(order);
    // QTRY is needed because in the row without noteCopied the file is looked at off this thread,
    // so the failure arrives later.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QCOMPARE(reports.pendingReports(QStringLiteral("301")), 0);
    QVERIFY(failed.first().at(2).toStringList().first().contains(QStringLiteral("c.jpg")));
    QVERIFY(m_fake.requestsFor(QStringLiteral("&m=order&a=savepicpath")).isEmpty());
}

// reportPhoto returns before the service answers, so all three reports are still pending right
// after they are sent.
void TestTfHomeReports::failedReportsGatheredOnce()
{
    const QString folder = m_dir.path() + QStringLiteral("/gathered");
    const OrderInfo order = makeOrder(folder);
    m_fake.setFault(QStringLiteral("&m=order&a=savepicpath"), FakeOrderService::Fault::CodeZeroMessage,
                    QStringLiteral("空间不足"));
    tfhomereports reports;
    QSignalSpy failed(&reports, &tfhomereports::orderReportsFailed);
    QSignalSpy saved(&reports, &tfhomereports::photoSaved);
    for (const QString &name : {QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg")}) {
        const PhotoInfo entry = makeEntry(folder, name, QStringLiteral("all"), true);
        reports.reportPhoto(order, entry, tfhomereports::entryPath(entry), UploadType::Photos, true, QString());
    }
    QCOMPARE(reports.pendingReports(QStringLiteral("301")), 3);
    // The order ends before the service answered: the failures wait for
    // the last answer and come out together.
    reports.finishOrder(order);
    // A count of 0 right after finishOrder shows nothing is emitted while answers are still out;
    // the one later signal holds three lines, each with the service's refusal message, and no
    // photoSaved fires.
    QCOMPARE(failed.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    const QStringList lines = failed.first().at(2).toStringList();
    QCOMPARE(lines.size(), 3);
    for (const QString &line : lines)
        QVERIFY2(line.contains(QStringLiteral("空间不足")), qPrintable(line));
    QCOMPARE(saved.size(), 0);

    // A network failure is gathered too.
    failed.clear();
    m_fake.setFault(QStringLiteral("&m=order&a=savepicpath"), FakeOrderService::Fault::CloseConnection);
    const PhotoInfo entry = makeEntry(folder, QStringLiteral("4.jpg"), QStringLiteral("all"), true);
    reports.reportPhoto(order, entry, tfhomereports::entryPath(entry), UploadType::Photos, true, QString());
    reports.finishOrder(order);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QVERIFY(failed.first().at(2).toStringList().first().contains(QStringLiteral("4.jpg")));
}

// "code" "1" is a saved report whatever name the reply gives the file: the
// service may change its case, add its own prefix or send no name. Such a
// photo counted as failed and was left out of the order.
void TestTfHomeReports::replyNameDoesNotDecideSaved_data()
{
    QTest::addColumn<QString>("replyName");
    QTest::addColumn<QString>("recordName");
    QTest::newRow("same name") << QStringLiteral("d.jpg") << QStringLiteral("d.jpg");
    QTest::newRow("other case") << QStringLiteral("D.JPG") << QStringLiteral("D.JPG");
    QTest::newRow("service prefix") << QStringLiteral("301_d.jpg") << QStringLiteral("301_d.jpg");
    QTest::newRow("empty name") << QString() << QStringLiteral("d.jpg");
}

// The handler answers code "1" with its own id, url and localpath while the reply's name varies by
// row. The record keeps the reply's name when there is one and falls back to the entry's name when
// it is empty, e.g. "301_d.jpg" against "d.jpg", yet isSaved is asked with "d.jpg" in every row
// and holds.
void TestTfHomeReports::replyNameDoesNotDecideSaved()
{
    QFETCH(QString, replyName);
    QFETCH(QString, recordName);
    m_fake.setHandler(QStringLiteral("&m=order&a=savepicpath"), [replyName](const FakeOrderService::Request &) {
        return QJsonObject{{QStringLiteral("code"), QStringLiteral("1")},
                           {QStringLiteral("id"), QStringLiteral("77")},
                           {QStringLiteral("img_name"), replyName},
                           {QStringLiteral("url"), QStringLiteral("http://x/d.jpg")},
                           {QStringLiteral("localpath"), QStringLiteral("/share/d.jpg")}};
    });
    const QString folder = m_dir.path() + QStringLiteral("/names/") + QString::fromLatin1(QTest::currentDataTag());
    const OrderInfo order = makeOrder(folder);
    const PhotoInfo entry = makeEntry(folder, QStringLiteral("d.jpg"), QStringLiteral("all"), true);
    tfhomereports reports;
    QSignalSpy saved(&reports, &tfhomereports::photoSaved);
    QSignalSpy failed(&reports, &tfhomereports::orderReportsFailed);
    QSignalSpy settled(&reports, &tfhomereports::orderSettled);
    reports.reportPhoto(order, entry, tfhomereports::entryPath(entry), UploadType::Photos, true, QString());
    reports.finishOrder(order, true);
    // Waiting for orderSettled lets the checks below run after the single reply has been handled.
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(saved.size(), 1);
    const PhotoInfo record = saved.first().at(2).value<PhotoInfo>();
    QCOMPARE(record.img_name, recordName);
    QCOMPARE(record.id, QStringLiteral("77"));
    QCOMPARE(record.url, QStringLiteral("http://x/d.jpg"));
    QCOMPARE(record.localpath, QStringLiteral("/share/d.jpg"));
    QVERIFY(reports.isSaved(QStringLiteral("301"), QStringLiteral("d.jpg")));
    QVERIFY(reports.openProblems(QStringLiteral("301")).isEmpty());
}

// The /Volumes folder with resolvedImportPath "nas01" is reported as a share path: server from
// resolvedImportPath, the first folder after /Volumes as the share, backslashes between parts, so
// /Volumes/photos/x/y becomes \\nas01\photos\x\y.
void TestTfHomeReports::orderPathAndSummaryBodies()
{
    OrderInfo order = makeOrder(QStringLiteral("/Volumes/photos/2024/05/07/A1-1_张伟"));
    order.resolvedImportPath = QStringLiteral("nas01");
    tfhomereports reports;
    reports.setContext(m_context);
    reports.reportOrderPath(order, order.importPath);
    // Photo names come joined by "|:|" and must arrive untouched; the type field reads 2 for
    // TrialVideo. Each request is waited for on its own, so their order of arrival does not
    // matter.
    reports.reportOrderData(order, 2, QStringLiteral("a&b.jpg|:|c+d.jpg"), UploadType::TrialVideo);
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(QStringLiteral("&m=order&a=logreadpic")).size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(QStringLiteral("&m=order&a=saveorderphotopath")).size(), 1, 5000);

    const auto folder = m_fake.requestsFor(QStringLiteral("&m=order&a=saveorderphotopath")).first();
    QCOMPARE(fieldNames(folder), QStringList({QStringLiteral("order_photo_id"), QStringLiteral("person_id"),
                                              QStringLiteral("path")})
                                     + kTail + kEnvelope);
    // A mounted share is reported as the share path on its server.
    QCOMPARE(folder.field(QStringLiteral("path")), QStringLiteral("\\\\nas01\\photos\\2024\\05\\07\\A1-1_张伟"));

    const auto summary = m_fake.requestsFor(QStringLiteral("&m=order&a=logreadpic")).first();
    QCOMPARE(fieldNames(summary), QStringList({QStringLiteral("order_photo_id"), QStringLiteral("picnumber"),
                                               QStringLiteral("orderpicpath"), QStringLiteral("photonames"),
                                               QStringLiteral("type")})
                                      + kTail + kEnvelope);
    QCOMPARE(summary.field(QStringLiteral("picnumber")), QStringLiteral("2"));
    QCOMPARE(summary.field(QStringLiteral("photonames")), QStringLiteral("a&b.jpg|:|c+d.jpg"));
    QCOMPARE(summary.field(QStringLiteral("type")), QStringLiteral("2"));
    // The summary repeats the converted share path as orderpicpath.
    QCOMPARE(summary.field(QStringLiteral("orderpicpath")), folder.field(QStringLiteral("path")));
    // The fake keeps the summary under the order, so picnumber is read back from its store as well
    // as from the request.
    const QJsonObject stored = m_fake.modelStore().order(QStringLiteral("301"));
    QCOMPARE(stored.value(QStringLiteral("logreadpic")).toObject().value(QStringLiteral("picnumber")).toString(),
             QStringLiteral("2"));
}

// A run reports for the branch it began with; a photo the service took is
// not sent again by the next run unless that run copies it again.
void TestTfHomeReports::runKeepsItsBranchAndSavedPhotos()
{
    // Each name gets four entries in the order all, 90, 190, 1920, so indices 0 and 4 are the
    // "all" entries of a.jpg and b.jpg.
    const QString folder = m_dir.path() + QStringLiteral("/runs");
    OrderInfo order = makeOrder(folder);
    for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        for (const QString &tag : {QStringLiteral("all"), QStringLiteral("90"), QStringLiteral("190"), QStringLiteral("1920")})
            order.selectedFiles << makeEntry(folder, name, tag, true);
    }
    tfhomereports reports;
    QSignalSpy saved(&reports, &tfhomereports::photoSaved);
    // beginRun fixes the branch for the run: the later setContext with shop 12 and eid 7002
    // changes nothing, and both requests still carry 11 and 7001.
    reports.beginRun(order, m_context);
    reports.setContext(ReportContext{QStringLiteral("12"), QStringLiteral("7002"), QStringLiteral("9002")});
    for (int i : {0, 4})
        reports.reportPhoto(order, order.selectedFiles.at(i), tfhomereports::entryPath(order.selectedFiles.at(i)),
                            UploadType::Photos, true, QString());
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 5000);
    for (const auto &request : m_fake.requestsFor(QStringLiteral("&m=order&a=savepicpath"))) {
        QCOMPARE(request.field(QStringLiteral("shopid")), QStringLiteral("11"));
        QCOMPARE(request.field(QStringLiteral("eid")), QStringLiteral("7001"));
    }
    QVERIFY(reports.isSaved(QStringLiteral("301"), QStringLiteral("a.jpg")));

    // Second run: a.jpg is done, b.jpg is copied again.
    for (int i = 0; i < 4; ++i)
        order.selectedFiles[i].importFlag = 0;
    // a.jpg's four entries now have importFlag 0 while b.jpg's keep theirs; clearing the log
    // leaves only the second run's requests to count.
    m_fake.clearRequests();
    // The second beginRun keeps a.jpg marked saved and drops b.jpg's mark, so reporting both "all"
    // entries sends only b.jpg, and photoSaved goes from two to three.
    reports.beginRun(order, m_context);
    QVERIFY(reports.isSaved(QStringLiteral("301"), QStringLiteral("a.jpg")));
    QVERIFY(!reports.isSaved(QStringLiteral("301"), QStringLiteral("b.jpg")));
    for (int i : {0, 4})
        reports.reportPhoto(order, order.selectedFiles.at(i), tfhomereports::entryPath(order.selectedFiles.at(i)),
                            UploadType::Photos, true, QString());
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 3, 5000);
    const auto again = m_fake.requestsFor(QStringLiteral("&m=order&a=savepicpath"));
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().field(QStringLiteral("path")), folder + QStringLiteral("/all/b.jpg"));
}

// What the service refused stays open on the order until it is sent again
// and taken.
void TestTfHomeReports::refusedOrderReportsResubmitted()
{
    // The photo report is refused with a message and the folder report gets HTTP 500; settled is
    // still empty right after finishOrder because both answers are out.
    const QString folder = m_dir.path() + QStringLiteral("/refused");
    const OrderInfo order = makeOrder(folder);
    const PhotoInfo entry = makeEntry(folder, QStringLiteral("r.jpg"), QStringLiteral("all"), true);
    tfhomereports reports;
    QSignalSpy settled(&reports, &tfhomereports::orderSettled);
    QSignalSpy done(&reports, &tfhomereports::orderReportsDone);
    reports.beginRun(order, m_context);
    m_fake.setFault(QStringLiteral("&m=order&a=savepicpath"), FakeOrderService::Fault::CodeZeroMessage,
                    QStringLiteral("稍后再试"));
    m_fake.setFault(QStringLiteral("&m=order&a=saveorderphotopath"), FakeOrderService::Fault::Http500);
    reports.reportOrderPath(order, folder);
    reports.reportPhoto(order, entry, tfhomereports::entryPath(entry), UploadType::Photos, true, QString());
    reports.finishOrder(order, true);
    QVERIFY(settled.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
    // Two open problems: the one naming r.jpg comes first and the folder one, with its fixed
    // prefix, last; reportOrderData with zero photos then yields an orderReportsDone whose third
    // argument is that same list.
    QTRY_COMPARE_WITH_TIMEOUT(reports.openProblems(QStringLiteral("301")).size(), 2, 5000);
    reports.reportOrderData(order, 0, QString(), UploadType::Photos);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 5000);
    QStringList problems = done.last().at(2).toStringList();
    QCOMPARE(problems.size(), 2);
    QVERIFY2(problems.first().contains(QStringLiteral("r.jpg")), qPrintable(problems.first()));
    QVERIFY2(problems.last().startsWith(QStringLiteral("导片目录未能上报")), qPrintable(problems.last()));
    QCOMPARE(reports.openProblems(QStringLiteral("301")), problems);

    m_fake.clearFaults();
    m_fake.clearRequests();
    // With faults cleared, resubmit sends the photo and the folder path again, once each, settles
    // the order a second time and marks r.jpg saved; a summary of one photo then brings a done
    // signal with no problems and the open list empties.
    reports.resubmit(order, {entry}, UploadType::Photos);
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(QStringLiteral("&m=order&a=saveorderphotopath")).size(), 1, 5000);
    QCOMPARE(m_fake.requestsFor(QStringLiteral("&m=order&a=savepicpath")).size(), 1);
    QVERIFY(reports.isSaved(QStringLiteral("301"), QStringLiteral("r.jpg")));
    reports.reportOrderData(order, 1, QStringLiteral("r.jpg"), UploadType::Photos);
    QTRY_VERIFY_WITH_TIMEOUT(done.size() >= 2 && done.last().at(2).toStringList().isEmpty(), 5000);
    QVERIFY(reports.openProblems(QStringLiteral("301")).isEmpty());
}

void TestTfHomeReports::entryPathSeparators_data()
{
    QTest::addColumn<QString>("targetDir");
    QTest::addColumn<QString>("expected");
    QTest::newRow("share") << QStringLiteral("\\\\nas\\share\\2024\\05\\07\\A1-1")
                           << QStringLiteral("//nas/share/2024/05/07/A1-1/all/x.jpg");
    QTest::newRow("trailing slash") << QStringLiteral("/data/A1-1/") << QStringLiteral("/data/A1-1/all/x.jpg");
    QTest::newRow("trailing backslash") << QStringLiteral("D:\\A1-1\\") << QStringLiteral("D:/A1-1/all/x.jpg");
}

void TestTfHomeReports::entryPathSeparators()
{
    QFETCH(QString, targetDir);
    QFETCH(QString, expected);
    PhotoInfo entry;
    entry.targetDir = targetDir;
    entry.sizeTag = QStringLiteral("all");
    entry.img_name = QStringLiteral("x.jpg");
    // entryPath is static and needs only the three fields set here, so no service or file is
    // involved.
    QCOMPARE(tfhomereports::entryPath(entry), expected);
}

// QTEST_MAIN gives the tests an application event loop, which QSignalSpy::wait and the QTRY macros
// spin while the fake answers.
QTEST_MAIN(TestTfHomeReports)
#include "tst_tfhomereports.moc"
