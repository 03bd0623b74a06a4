/*
 * Tests FJDataThread in its "创建产品" mode, which turns one order record and one product (good)
 * record into folders below an order root and copies the product's pictures from 其他/成品 into them.
 * Each case puts source pictures in a temporary order root, runs a job through JobReceiver via
 * runJob, and compares the tree it leaves with the expected relative paths. The outer production
 * folder is named from the factory, both customer names, the pickup or urgent date and the express
 * method. Each product folder follows a fixed pattern when the naming rule is empty and the rule's
 * keys otherwise. Further cases cover names Windows would misread, numbered names for taken
 * folders, a FJFolderClaims object shared across runs, concurrent jobs, failed picture copies and
 * values that contain path parts.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "designsplit/jobs/fjdatathread.h"
#include "tests/support/jobreceiver.h"
#include "tests/support/treefixture.h"

namespace {

// These three wrappers forward to TreeFixture; entriesBelow gives paths relative to root with '/'
// separators, which is why the tests compare and remove entries such as 其他/成品.
bool writeFile(const QString &path, const QByteArray &data)
{
    return TreeFixture::write(path, data);
}

QByteArray readAll(const QString &path)
{
    return TreeFixture::read(path);
}

QStringList entriesBelow(const QString &root, QDir::Filters filters)
{
    return TreeFixture::below(root, filters);
}

// Order fields the names draw on: with baseGood and the fixed pattern they give the production
// folder 厂A 张-李 05-01取 快递, that is factoryname, mname-wname, pickuptime with its mark and isems,
// joined by blanks; isurgenttime replaces pickuptime for urgent products.
QJsonObject baseOrder()
{
    return QJsonObject{{"orderpayforkey", "NO1"}, {"servicetimes", "2"},   {"mname", "张"},
                       {"wname", "李"},         {"pickuptime", "05-01"}, {"isurgenttime", "05-03"}};
}

// Product 12, whose single picture a.jpg every copying test first writes under 其他/成品; under the
// fixed pattern its folder is 12#相册 相册类 2 NO1 张-李 05-01取 快递, that is id#goodname, goodtypename,
// goodamount, the order number, then the customer, date and express parts of the production
// folder.
QJsonObject baseGood()
{
    return QJsonObject{{"id", "12"},        {"goodname", "相册"},   {"goodtypename", "相册类"},
                       {"goodamount", "2"}, {"goodtypeid", "33"},   {"factoryname", "厂A"},
                       {"isurgent", ""},    {"isems", "快递"},      {"imgs", QJsonArray{QJsonObject{{"img_name", "a.jpg"}}}}};
}

// Builds a naming rule with one object per field, key and name both set to the field key, and a
// separator taken from the pair's second value on every entry but the last. For
// {{"name","_"},{"goodnum",""}} it gives
// [{key:name,name:name,separator:_},{key:goodnum,name:goodnum}], so the last pair's separator
// never reaches the name.
QJsonArray rule(const QList<QPair<QString, QString>> &fields)
{
    QJsonArray array;
    for (int i = 0; i < fields.size(); ++i) {
        QJsonObject o{{"key", fields[i].first}, {"name", fields[i].first}};
        if (i + 1 < fields.size())
            o.insert("separator", fields[i].second);
        array.append(o);
    }
    return array;
}

} // namespace

// Each _data slot adds rows that Qt Test feeds through QFETCH to the slot of the same name.
class TestFJProductFolders : public QObject
{
    Q_OBJECT

private slots:
    void folderNames_data();
    void folderNames();
    void ruleNames_data();
    void ruleNames();
    void namesWindowsWouldMisread_data();
    void namesWindowsWouldMisread();
    void numbersTakenNames();
    void rerunFinishesSameFolders();
    void equalNamesAtOnceGetOwnFolders();
    void setWithoutSubProductsMakesOrderFolderOnly();
    void pictureFailures();
    void hostileValuesStayInside();

private:
    // Runs one product job into a fresh order folder below root; returns the
    // report.
    JobReport runJob(const QString &root, const QJsonObject &order, const QJsonObject &good, const QJsonArray &namingRule,
                     std::shared_ptr<FJFolderClaims> claims = nullptr);
    // Receives every job that runJob or equalNamesAtOnceGetOwnFolders hands over and returns their
    // JobReports.
    JobReceiver m_receiver;
};

// Builds the job with the mode string of the product split, attaches the naming rule and the
// optional claims object, then lets the receiver run it and return its report; an empty rule
// selects the fixed pattern.
JobReport TestFJProductFolders::runJob(const QString &root, const QJsonObject &order, const QJsonObject &good,
                                       const QJsonArray &namingRule, std::shared_ptr<FJFolderClaims> claims)
{
    auto *job = new FJDataThread(QStringLiteral("创建产品"), order, good, root, &m_receiver);
    job->namingRule = namingRule;
    job->m_folderClaims = std::move(claims);
    return m_receiver.runOne(job);
}

void TestFJProductFolders::folderNames_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QJsonObject>("good");
    QTest::addColumn<QStringList>("folders");

    const QJsonObject order = baseOrder();
    QJsonObject good = baseGood();
    QTest::newRow("normal, fixed pattern")
        << order << good << QStringList{"厂A 张-李 05-01取 快递", "厂A 张-李 05-01取 快递/12#相册 相册类 2 NO1 张-李 05-01取 快递"};
    // isurgent "0" reads like the empty value, so the names match the first row.
    good["isurgent"] = "0";
    QTest::newRow("isurgent 0 is normal")
        << order << good << QStringList{"厂A 张-李 05-01取 快递", "厂A 张-李 05-01取 快递/12#相册 相册类 2 NO1 张-李 05-01取 快递"};
    // isurgent "1" takes the date from isurgenttime and puts the 急 mark in place of 取, in both
    // folders.
    good["isurgent"] = "1";
    QTest::newRow("urgent: urgent date and mark")
        << order << good << QStringList{"厂A 张-李 05-03急 快递", "厂A 张-李 05-03急 快递/12#相册 相册类 2 NO1 张-李 05-03急 快递"};

    QJsonObject set = baseGood();
    // goodtypeid 40 marks a set: each son_good gets its own folder, named id#goodname-subname
    // goodtype goodamount plus the order parts, and the set itself gets none. Only sub-product 7
    // lists a picture, so exactly one copy is expected.
    set["goodtypeid"] = "40";
    set["son_good"] = QJsonArray{
        QJsonObject{{"id", "7"}, {"goodname", "内页"}, {"goodtype", "P"}, {"goodamount", "1"},
                    {"picpath", QJsonArray{QJsonObject{{"img_name", "a.jpg"}}}}},
        QJsonObject{{"id", "8"}, {"goodname", "封面"}, {"goodtype", "C"}, {"goodamount", "1"}},
    };
    QTest::newRow("sub-products, fixed pattern")
        << order << set
        << QStringList{"厂A 张-李 05-01取 快递", "厂A 张-李 05-01取 快递/7#相册-内页 P 1 NO1 张-李 05-01取 快递",
                       "厂A 张-李 05-01取 快递/8#相册-封面 C 1 NO1 张-李 05-01取 快递"};

    // An empty express value leaves a trailing blank that Windows would drop
    // by itself; the folder is made without it.
    QJsonObject noEms = baseGood();
    noEms["isems"] = "";
    QTest::newRow("no express method")
        << order << noEms << QStringList{"厂A 张-李 05-01取", "厂A 张-李 05-01取/12#相册 相册类 2 NO1 张-李 05-01取"};
}

void TestFJProductFolders::folderNames()
{
    QFETCH(QJsonObject, order);
    QFETCH(QJsonObject, good);
    QFETCH(QStringList, folders);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    // The source picture that every product in these rows names; its folders are removed from the
    // listing below.
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));
    const JobReport r = runJob(root, order, good, QJsonArray());
    QVERIFY(r.ok);
    QCOMPARE(r.mode, QStringLiteral("创建产品"));
    QCOMPARE(r.source, QString());
    // Once the source folders are dropped, only the folders the job made remain.
    QStringList dirs = entriesBelow(root, QDir::Dirs);
    dirs.removeAll(QStringLiteral("其他"));
    dirs.removeAll(QStringLiteral("其他/成品"));
    QCOMPARE(dirs, folders);
    // The pictures of the product (or the sub-product) lie in its folder.
    const QStringList files = entriesBelow(root, QDir::Files).filter(QRegularExpression(QStringLiteral("^厂A")));
    QCOMPARE(files.size(), 1);
    QCOMPARE(readAll(root + files.first()), QByteArray("pic"));
}

void TestFJProductFolders::ruleNames_data()
{
    QTest::addColumn<QJsonArray>("namingRule");
    QTest::addColumn<QJsonObject>("good");
    QTest::addColumn<QString>("name");

    const QJsonObject good = baseGood();
    // Fields name, separator _, goodnum: 相册 + _ + 2.
    QTest::newRow("name _ goodnum") << rule({{"name", "_"}, {"goodnum", ""}}) << good << QStringLiteral("相册_2");
    // customername joins wname and mname with a blank, the reverse order of the fixed pattern's
    // mname-wname.
    QTest::newRow("customer name is wname blank mname") << rule({{"customername", ""}}) << good << QStringLiteral("李 张");
    // Traced: id 12 -, name 相册 #, customername 李 张 《, orderpayforkey NO1 》, servicetimes 2 ",",
    // goodnum 2 =, isems 快递 ".", pickuptime 05-01取 blank, goodtype 相册类; the goodtype key reads
    // goodtypename.
    QTest::newRow("every key") << rule({{"id", "-"},
                                        {"name", "#"},
                                        {"customername", "《"},
                                        {"orderpayforkey", "》"},
                                        {"servicetimes", ","},
                                        {"goodnum", "="},
                                        {"isems", "."},
                                        {"pickuptime", " "},
                                        {"goodtype", ""}})
                               << good << QStringLiteral("12-相册#李 张《NO1》2,2=快递.05-01取 相册类");
    // colour is no known key, so it and its - vanish, leaving 相册, _ and id 12.
    QTest::newRow("unknown key and its separator left out")
        << rule({{"name", "_"}, {"colour", "-"}, {"id", ""}}) << good << QStringLiteral("相册_12");
    QJsonObject numeric = good;
    // goodamount as a JSON number instead of a string reads as empty, so only 相册_ remains.
    numeric["goodamount"] = 2;
    QTest::newRow("number reads as empty") << rule({{"name", "_"}, {"goodnum", ""}}) << numeric << QStringLiteral("相册_");
    QJsonObject urgent = good;
    // isurgent 加急 also counts as urgent: pickuptime gives isurgenttime 05-03 with the 急 mark.
    urgent["isurgent"] = "加急";
    QTest::newRow("urgent pickup") << rule({{"pickuptime", ""}}) << urgent << QStringLiteral("05-03急");
    QJsonObject percent = good;
    // A goodname of %1%2 comes out unchanged; no %-marker is substituted.
    percent["goodname"] = "%1%2";
    QTest::newRow("percent markers kept") << rule({{"name", "_"}, {"id", ""}}) << percent << QStringLiteral("%1%2_12");
}

void TestFJProductFolders::ruleNames()
{
    QFETCH(QJsonArray, namingRule);
    QFETCH(QJsonObject, good);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));

    // A job that is never run, built only to call buildProductName; the real job run below must
    // then find the same name on disk.
    FJDataThread probe(QStringLiteral("创建产品"), baseOrder(), good, root, nullptr);
    probe.namingRule = namingRule;
    QCOMPARE(probe.buildProductName(good), name);

    const JobReport r = runJob(root, baseOrder(), good, namingRule);
    QVERIFY(r.ok);
    QStringList products = entriesBelow(root, QDir::Files);
    products.removeAll(QStringLiteral("其他/成品/a.jpg"));
    QCOMPARE(products.size(), 1);
    // section(1) drops the production folder, leaving the product folder and its picture.
    QCOMPARE(products.first().section(QLatin1Char('/'), 1), name + QStringLiteral("/a.jpg"));
}

void TestFJProductFolders::namesWindowsWouldMisread_data()
{
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("productionFolder");
    QTest::addColumn<QString>("productFolder");

    // Windows opens a device for "COM²" (it counts superscript digits one
    // to three as port numbers), drops trailing dots and blanks and reads a
    // colon as a stream: the folders are made under the names it reads.
    QTest::newRow("product a port with a superscript digit")
        << "厂A" << "COM\u00B2" << "厂A 张-李 05-01取 快递" << "COM\u00B2_";
    // A suffix stays behind the port name, and the _ goes between stem and suffix: lpt¹.x becomes
    // lpt¹_.x.
    QTest::newRow("product a port with a superscript digit and a suffix")
        << "厂A" << "lpt\u00B9.x" << "厂A 张-李 05-01取 快递" << "lpt\u00B9_.x";
    // Trailing dots and blanks are stripped, leaving 相册.
    QTest::newRow("product ending in dots and blanks") << "厂A" << "相册 . ." << "厂A 张-李 05-01取 快递" << "相册";
    // The colon is dropped: 相册:x becomes 相册x.
    QTest::newRow("product with a stream") << "厂A" << "相册:x" << "厂A 张-李 05-01取 快递" << "相册x";
    // A factory of CON gets the _ in the production folder's first word; the product folder keeps
    // its name.
    QTest::newRow("factory a device") << "CON" << "相册" << "CON_ 张-李 05-01取 快递" << "相册";
}

void TestFJProductFolders::namesWindowsWouldMisread()
{
    QFETCH(QString, factory);
    QFETCH(QString, product);
    QFETCH(QString, productionFolder);
    QFETCH(QString, productFolder);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));
    QJsonObject good = baseGood();
    good["factoryname"] = factory;
    good["goodname"] = product;
    // A rule of name alone makes the product folder exactly the adjusted goodname.
    const JobReport r = runJob(root, baseOrder(), good, rule({{"name", ""}}));
    QVERIFY2(r.ok, qPrintable(r.message));
    QStringList files = entriesBelow(root, QDir::Files);
    files.removeAll(QStringLiteral("其他/成品/a.jpg"));
    QCOMPARE(files, QStringList{productionFolder + QLatin1Char('/') + productFolder + QStringLiteral("/a.jpg")});
}

void TestFJProductFolders::numbersTakenNames()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));
    const QJsonArray namingRule = rule({{"name", "_"}, {"goodnum", ""}});
    const QString production = root + QStringLiteral("厂A 张-李 05-01取 快递/");
    // Three folders made beforehand hold the plain name and the numbers 1 and 2, so the job has to
    // pick (3).
    QVERIFY(QDir().mkpath(production + QStringLiteral("相册_2")));
    QVERIFY(QDir().mkpath(production + QStringLiteral("相册_2 (1)")));
    QVERIFY(QDir().mkpath(production + QStringLiteral("相册_2 (2)")));
    QVERIFY(runJob(root, baseOrder(), baseGood(), namingRule).ok);
    QVERIFY(QFileInfo(production + QStringLiteral("相册_2 (3)/a.jpg")).isFile());
    // The next run of the same order takes the next number.
    QVERIFY(runJob(root, baseOrder(), baseGood(), namingRule).ok);
    QVERIFY(QFileInfo(production + QStringLiteral("相册_2 (4)/a.jpg")).isFile());
    // The folder made beforehand was not filled: these jobs run without a claims object, and the
    // folder counted as taken.
    QCOMPARE(QDir(production + QStringLiteral("相册_2")).entryList(QDir::Files), QStringList());
}

void TestFJProductFolders::rerunFinishesSameFolders()
{
    // Two products that name the same folder, split twice (the first run
    // cut short after its folders were made): the second run fills the
    // folders of the first and makes no numbered copies.
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));
    const QJsonArray namingRule = rule({{"name", "_"}, {"goodnum", ""}});
    const QString production = root + QStringLiteral("厂A 张-李 05-01取 快递/");
    const QStringList expected{QStringLiteral("相册_2"), QStringLiteral("相册_2 (1)")};
    for (int run = 0; run < 2; ++run) {
        // A fresh claims object per run, shared by that run's two jobs, so the second job of a run
        // sees the first one's claim and takes (1).
        auto claims = std::make_shared<FJFolderClaims>();
        QVERIFY(runJob(root, baseOrder(), baseGood(), namingRule, claims).ok);
        QVERIFY(runJob(root, baseOrder(), baseGood(), namingRule, claims).ok);
        QStringList made = QDir(production).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        made.sort();
        QCOMPARE(made, expected);
        for (const QString &folder : expected)
            QCOMPARE(QDir(production + folder).entryList(QDir::Files), QStringList{"a.jpg"});
    }
}

void TestFJProductFolders::equalNamesAtOnceGetOwnFolders()
{
    // Jobs on one pool that compute the same folder name at the same moment:
    // each claims a folder of its own and copies its picture into it.
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/');
        QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));
        QList<QRunnable *> jobs;
        // Eight jobs give eight expected names, the plain one and (1) to (7); which job gets which
        // is not checked, only that the sorted lists match and each folder holds one picture.
        const int count = 8;
        for (int i = 0; i < count; ++i)
            jobs << new FJDataThread(QStringLiteral("创建产品"), baseOrder(), baseGood(), root, &m_receiver);
        // run starts all jobs together and waits for count reports; no claims object is set on
        // these jobs.
        const QList<JobReport> reports = m_receiver.run(jobs, count);
        QCOMPARE(reports.size(), count);
        for (const JobReport &r : reports)
            QVERIFY(r.ok);
        const QString production = root + QStringLiteral("厂A 张-李 05-01取 快递/");
        QStringList expected{QStringLiteral("12#相册 相册类 2 NO1 张-李 05-01取 快递")};
        for (int n = 1; n < count; ++n)
            expected << expected.first() + QStringLiteral(" (%1)").arg(n);
        expected.sort();
        QStringList made = QDir(production).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        made.sort();
        QCOMPARE(made, expected);
        for (const QString &folder : made)
            QCOMPARE(QDir(production + folder).entryList(QDir::Files), QStringList{"a.jpg"});
    }
}

void TestFJProductFolders::setWithoutSubProductsMakesOrderFolderOnly()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QJsonObject set = baseGood();
    // A set (goodtypeid 40) with no son_good and no imgs: only the production folder is made, and
    // no source picture needs to exist.
    set["goodtypeid"] = "40";
    set.remove("imgs");
    QVERIFY(runJob(root, baseOrder(), set, QJsonArray()).ok);
    QCOMPARE(entriesBelow(root, QDir::Dirs | QDir::Files), QStringList{"厂A 张-李 05-01取 快递"});
}

void TestFJProductFolders::pictureFailures()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/b.jpg"), "pic b"));
    QJsonObject good = baseGood();
    // A missing picture fails the report and says which file is missing; a
    // picture listed twice meets its own first copy, which is no failure;
    // every other picture is still copied.
    good["imgs"] = QJsonArray{QJsonObject{{"img_name", "a.jpg"}}, QJsonObject{{"img_name", "gone.jpg"}},
                              QJsonObject{{"img_name", "a.jpg"}}, QJsonObject{{"img_name", "b.jpg"}}};
    const JobReport r = runJob(root, baseOrder(), good, QJsonArray());
    QVERIFY(!r.ok);
    // The message names the product, the picture and the native path of its missing source.
    QCOMPARE(r.message, QStringLiteral("相册 产品图片 gone.jpg 拷贝失败：源文件不存在：")
                            + QDir::toNativeSeparators(root + QStringLiteral("其他/成品/gone.jpg")));
    const QString folder = root + QStringLiteral("厂A 张-李 05-01取 快递/12#相册 相册类 2 NO1 张-李 05-01取 快递/");
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    // b.jpg, listed after the failure, was still copied, and a.jpg, listed twice, exists once with
    // its source bytes.
    QCOMPARE(files, QStringList({"a.jpg", "b.jpg"}));
    QCOMPARE(readAll(folder + QStringLiteral("a.jpg")), QByteArray("pic"));
}

void TestFJProductFolders::hostileValuesStayInside()
{
    QTemporaryDir dir;
    // The order root sits two levels inside the temporary folder, so values with .. have somewhere
    // to reach, and orders/evil.jpg is a file outside the order folder.
    const QString root = dir.filePath(QStringLiteral("orders/o1/"));
    QVERIFY(writeFile(root + QStringLiteral("其他/成品/a.jpg"), "pic"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("orders/evil.jpg")), "outside"));
    QJsonObject order = baseOrder();
    order["mname"] = "../../..";
    order["wname"] = "%1\\server\\share";
    QJsonObject good = baseGood();
    good["factoryname"] = "..";
    good["goodname"] = "a/../../b";
    good["isems"] = "C:";
    good["imgs"] = QJsonArray{QJsonObject{{"img_name", "a.jpg"}}, QJsonObject{{"img_name", "../evil.jpg"}}};

    // Everything in the temporary folder outside orders/o1, listed before the jobs and compared
    // after them.
    const QStringList outsideBefore = entriesBelow(dir.path(), QDir::Files | QDir::Dirs | QDir::Hidden).filter(QRegularExpression("^(?!orders/o1)"));
    // Once with the fixed pattern and once with a rule whose separators are / and \; both report
    // the picture name ../evil.jpg as invalid.
    for (const QJsonArray &namingRule : {QJsonArray(), rule({{"customername", "/"}, {"name", "\\"}, {"id", ""}})}) {
        const JobReport r = runJob(root, order, good, namingRule);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("../evil.jpg 文件名非法"));
    }
    // Everything made lies in one production folder inside the order folder.
    const QStringList outsideAfter = entriesBelow(dir.path(), QDir::Files | QDir::Dirs | QDir::Hidden).filter(QRegularExpression("^(?!orders/o1)"));
    QCOMPARE(outsideAfter, outsideBefore);
    QStringList top = QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    top.removeAll(QStringLiteral("其他"));
    // Separators and colons are stripped from values: mname ../../.. becomes ......, wname becomes
    // %1servershare, isems C: becomes C, while factory .. stays as the first word.
    QCOMPARE(top, QStringList{QStringLiteral(".. ......-%1servershare 05-01取 C")});
    QStringList products = QDir(root + top.first()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    products.sort();
    QCOMPARE(products, QStringList({QStringLiteral("%1servershare ......a....b12"),
                                    QStringLiteral("12#a....b 相册类 2 NO1 ......-%1servershare 05-01取 C")}));
    for (const QString &p : products)
        QCOMPARE(QDir(root + top.first() + QLatin1Char('/') + p).entryList(QDir::Files), QStringList{"a.jpg"});
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestFJProductFolders)
#include "tst_fjproductfolders.moc"
