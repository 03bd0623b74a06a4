// What an import run tells the service: the listing of an order's folders
// (only what really lies in them, whatever the tree holds), the two report
// bodies as the service decodes them, and the names the service wants
// imported again.

#include <cerrno>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "base/k.h"
#include "base/servicetext.h"
#include "importfiles/jobs/importreport.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/importfiles/importfixture.h"
#include "tests/support/hostiletree.h"
#include "tests/support/slowshare.h"
#include "tests/support/tinyvolume.h"
#include "tests/support/treefixture.h"

using ImportFixture::listed;

namespace {

// Writes size bytes of 'x'. It returns true only when the file opened and every byte was written,
// so sizes in the listing can be checked exactly.
bool writeFile(const QString &path, int size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Decodes the form body with the fake service's own decoder and keeps the field names in body
// order. Both a missing field and a wrong order then show up in the comparison.
QStringList fieldNames(const QByteArray &body)
{
    QStringList names;
    for (const auto &field : FakeOrderService::decodeForm(body))
        names << field.first;
    return names;
}

QString field(const QByteArray &body, const QString &name)
{
    for (const auto &field : FakeOrderService::decodeForm(body)) {
        if (field.first == name)
            return field.second;
    }
    return QStringLiteral("<none>");
}

// The id and the order number hold &, =, < and > so that form bodies and HTML text must escape
// them to carry them intact.
ImportOrder hostileOrder(const QString &importPath)
{
    ImportOrder order;
    order.id = QStringLiteral("5&x=1");
    order.order_photo_id = QStringLiteral("305");
    order.orderpayforkey = QStringLiteral("A<b>&1");
    order.servicetimes = QStringLiteral("2");
    order.importPath = importPath;
    return order;
}

} // namespace

class TestImportReport : public QObject
{
    Q_OBJECT

private slots:
    void listsOriginalFolders();
    void listsRetouchedFolder();
    void unreadFolderIsNoEmptyOrder_data();
    void unreadFolderIsNoEmptyOrder();
    void leftoverTempsAreNeverListed();
    void hostileTrees_data();
    void hostileTrees();
    void batchBody_data();
    void batchBody();
    void orderPathBody();
    void reimportNames();
    void reimportMessage();
    void reimportListIsCut_data();
    void reimportListIsCut();
};

void TestImportReport::listsOriginalFolders()
{
    QTemporaryDir dir;
    const QString order = dir.filePath(QStringLiteral("A100-1"));
    QVERIFY(QDir().mkpath(order + QStringLiteral("/原片")));
    // A directory whose name ends in ".cr2" sits among the raws and must not be listed as a file.
    QVERIFY(QDir().mkpath(order + QStringLiteral("/原始档/sub.cr2")));
    // ".hidden.jpg" is hidden, "a.jpg.Ab12Cd" has the shape of a copy job's temporary file, and
    // "d.png" is another kind. None of them may appear in the listing.
    for (const char *name : {"a.jpg", "B.JPEG", "c.Jpg", "d.png", ".hidden.jpg", "a.jpg.Ab12Cd"})
        QVERIFY(writeFile(order + QStringLiteral("/原片/") + QString::fromUtf8(name), 10));
    for (const char *name : {"a.CR2", "b.nef", "c.tif", "d.arw.XyZ123"})
        QVERIFY(writeFile(order + QStringLiteral("/原始档/") + QString::fromUtf8(name), 2048));

    const ImportReport::FolderListing listing = ImportReport::listOrderFolder(order, Originals);
    // Any case of the suffix; hidden files, other kinds, folders and the
    // copy jobs' temporary files are not listed.
    const QMap<QString, QString> jpegs{{"a.jpg", "10"}, {"B.JPEG", "10"}, {"c.Jpg", "10"}};
    QCOMPARE(listed(listing.imgnames), jpegs);
    QCOMPARE(listing.jpegCount, 3);
    // "c.tif" and the temporary "d.arw.XyZ123" are left out, so only two raws are counted.
    QCOMPARE(listed(listing.rawimgnames), (QMap<QString, QString>{{"a.CR2", "2048"}, {"b.nef", "2048"}}));
    QCOMPARE(listing.rawCount, 2);
    // Compact JSON, the size as a string.
    QVERIFY(!listing.imgnames.contains(QLatin1Char(' ')) && !listing.imgnames.contains(QLatin1Char('\n')));
    // The size is written as the quoted string "2048", not as a JSON number.
    QVERIFY(listing.rawimgnames.contains(QStringLiteral("\"size\":\"2048\"")));

    // An order folder without its sub-folders is an empty list.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("none"))));
    const ImportReport::FolderListing none = ImportReport::listOrderFolder(dir.filePath(QStringLiteral("none")), Originals);
    // Missing sub-folders still count as a complete listing with nothing in it. That differs from
    // a missing order folder, which fails below.
    QVERIFY(none.isComplete());
    QCOMPARE(none.imgnames, QStringLiteral("[]"));
    QCOMPARE(none.rawimgnames, QStringLiteral("[]"));
    QCOMPARE(none.jpegCount + none.rawCount, 0);
}

void TestImportReport::unreadFolderIsNoEmptyOrder_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("cause");

    // Code 0 marks the cases that need no fault put into the share.
    QTest::newRow("order folder not there") << "missing" << 0 << int(FileError::Cause::Missing);
    QTest::newRow("order folder is a file") << "file" << 0 << int(FileError::Cause::NotAFolder);
    QTest::newRow("share failing, EIO") << "share" << EIO << int(FileError::Cause::ReadWrite);
    QTest::newRow("share gone, ENOTCONN") << "share" << ENOTCONN << int(FileError::Cause::ShareGone);
    QTest::newRow("share gone, ESTALE") << "share" << ESTALE << int(FileError::Cause::ShareGone);
}

// An order folder that cannot be read is no empty order: the listing fails
// and says why, so the service is never told that the order holds nothing.
void TestImportReport::unreadFolderIsNoEmptyOrder()
{
    QFETCH(QString, what);
    QFETCH(int, code);
    QFETCH(int, cause);
    QTemporaryDir dir;
    // The share is held until the end, so its path stays valid for the listings below.
    std::unique_ptr<SlowShare> share;
    QString order = dir.filePath(QStringLiteral("A100-1"));
    if (what == QLatin1String("file")) {
        QVERIFY(writeFile(order, 10));
    } else if (what == QLatin1String("share")) {
        share = std::make_unique<SlowShare>();
        if (!share->isValid())
            QSKIP(qPrintable(share->unavailableReason()));
        QVERIFY(QDir().mkpath(share->sourcePath(QStringLiteral("A100-1/原片"))));
        QVERIFY(writeFile(share->sourcePath(QStringLiteral("A100-1/原片/a.jpg")), 10));
        order = share->filePath(QStringLiteral("A100-1"));
        // Before the fault, a listing through the share finds the file. The later failure
        // therefore comes from the fault and not from the setup.
        QCOMPARE(listed(ImportReport::listOrderFolder(order, Originals).imgnames).keys(), QStringList{"a.jpg"});
        // From here on the share fails with the given error code, and each listing must map that
        // code to the cause in the data row.
        QVERIFY(share->fail(code));
    }
    // Both kinds of import must fail the same way, since both read the same order folder.
    for (const int type : {int(Originals), int(Retouched)}) {
        const ImportReport::FolderListing listing = ImportReport::listOrderFolder(order, type);
        QVERIFY(!listing.isComplete());
        QCOMPARE(int(listing.failure.cause), cause);
        // The reported path must be the order folder or a path under it, so the message points to
        // where reading stopped.
        QVERIFY2(listing.failure.path.startsWith(order), qPrintable(listing.failure.path));
    }
}

void TestImportReport::listsRetouchedFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("精修片"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("原片"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("精修片/r1.jpg")), 5));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("原片/o1.jpg")), 5));
    // Written the way the service hands out Windows folders.
    const ImportReport::FolderListing listing
        = ImportReport::listOrderFolder(dir.path() + QStringLiteral("\\"), Retouched);
    // Only the retouched folder is read for a retouched listing, so "o1.jpg" in the originals
    // folder is not listed.
    QCOMPARE(listed(listing.imgnames), (QMap<QString, QString>{{"r1.jpg", "5"}}));
    QCOMPARE(listing.jpegCount, 1);
    QCOMPARE(listing.rawCount, 0);
}

// A run killed mid-copy left a temporary file in each folder, and another
// copy is still being written: the report (whose names the service holds
// against its own to find what to import again) names neither, and the
// stale ones are gone after it.
void TestImportReport::leftoverTempsAreNeverListed()
{
    QTemporaryDir dir;
    const QString order = dir.filePath(QStringLiteral("A100-1"));
    QVERIFY(QDir().mkpath(order + QStringLiteral("/原片")));
    QVERIFY(QDir().mkpath(order + QStringLiteral("/原始档")));
    QVERIFY(writeFile(order + QStringLiteral("/原片/a.jpg"), 10));
    QVERIFY(writeFile(order + QStringLiteral("/原始档/a.cr2"), 20));
    // Puts one stale temporary file and one temporary file still being written into the folder,
    // both for the named target.
    LeftoverTemps jpegs(order + QStringLiteral("/原片"), QStringLiteral("k.jpg"));
    LeftoverTemps raws(order + QStringLiteral("/原始档"), QStringLiteral("k.cr2"));
    QVERIFY(jpegs.isValid() && raws.isValid());

    const ImportReport::FolderListing listing = ImportReport::listOrderFolder(order, Originals);
    QCOMPARE(listed(listing.imgnames), (QMap<QString, QString>{{"a.jpg", "10"}}));
    QCOMPARE(listed(listing.rawimgnames), (QMap<QString, QString>{{"a.cr2", "20"}}));
    QCOMPARE(listing.jpegCount + listing.rawCount, 2);
    // Listing removes the stale temporary files but leaves the live ones alone.
    for (const LeftoverTemps *temps : {&jpegs, &raws}) {
        QVERIFY(!QFileInfo::exists(temps->stale()));
        QVERIFY(QFileInfo::exists(temps->live()));
    }
}

void TestImportReport::hostileTrees_data()
{
    // Adds one data row per hostile case, under the "hostile" column fetched below.
    HostileTree::addCases();
}

// The order's own "own.jpg" and "own.cr2" beside the case planted in its
// "原片": only the order's own files are listed, with their own sizes. While
// "原片" flips to a link, a listing may miss the folder but never lists what
// the link leads to.
void TestImportReport::hostileTrees()
{
    QFETCH(int, hostile);
    QTemporaryDir dir;
    // Sets up the victim and the outside folder that the links point at. The checks at the end
    // make sure both were left unchanged.
    const HostileTree tree(dir.path());
    std::unique_ptr<TinyVolume> volume;
    QString order = dir.filePath(QStringLiteral("order"));
    // Only the full-volume case needs its own small volume, of 256 KiB. It is skipped where such a
    // volume cannot be made.
    if (hostile == HostileTree::FullVolume) {
        volume = std::make_unique<TinyVolume>(256 * 1024);
        if (!volume->isValid())
            QSKIP(TinyVolume::unavailableReason());
        order = volume->filePath(QStringLiteral("order"));
    }
    QVERIFY(TreeFixture::write(order + QStringLiteral("/原片/own.jpg"), "own"));
    QVERIFY(TreeFixture::write(order + QStringLiteral("/原始档/own.cr2"), "own raw"));
    // The sizes 3 and 7 are the byte lengths of "own" and "own raw".
    QMap<QString, QString> jpegs{{"own.jpg", "3"}};
    QMap<QString, QString> raws{{"own.cr2", "7"}};
    // Path where a fifo, socket or device node is planted for the special-file cases.
    const QString special = order + QStringLiteral("/原片/victim.jpg");
    QString why;
    switch (HostileTree::Case(hostile)) {
    case HostileTree::LinkAsTarget:
        // Links that carry listable names but point at the victim must not be listed, and their
        // target's size must not be read.
        QVERIFY(tree.linkToVictim(order + QStringLiteral("/原片/victim.jpg")));
        QVERIFY(tree.linkToVictim(order + QStringLiteral("/原始档/victim.cr2")));
        break;
    case HostileTree::DanglingLink:
        QVERIFY(tree.linkToVictim(order + QStringLiteral("/原片/victim.jpg"), true));
        break;
    case HostileTree::LinkedSubFolder:
        // With the JPEG folder replaced by a link to the outside folder, no JPEG may be listed.
        // The raws are still expected.
        QVERIFY(QDir(order + QStringLiteral("/原片")).removeRecursively());
        QVERIFY(tree.linkToOutside(order + QStringLiteral("/原片")));
        jpegs.clear();
        break;
    // With the whole order folder being a link, nothing at all may be listed.
    case HostileTree::OrderFolderIsLink:
        QVERIFY(QDir(order).removeRecursively());
        QVERIFY(tree.linkToOutside(order));
        jpegs.clear();
        raws.clear();
        break;
    case HostileTree::BackslashName:
        // The service would read it as deep/deeper/victim.jpg.
        QVERIFY(TreeFixture::write(order + QStringLiteral("/原片/deep\\deeper\\victim.jpg"), "one name"));
        break;
    case HostileTree::FifoAsTarget:
    case HostileTree::SocketAsTarget:
    case HostileTree::DeviceAsTarget:
        if (!HostileTree::plantSpecial(HostileTree::Case(hostile), special, &why))
            QSKIP(qPrintable(why));
        break;
    case HostileTree::FlippingFolder:
        break;
    case HostileTree::FullVolume:
        // The listing must still give the same result with no room left on the volume.
        QVERIFY(volume->fill(0));
        break;
    }

    if (hostile == HostileTree::FlippingFolder) {
        int flips = 0;
        int read = 0;
        {
            FolderFlipper flipper(order + QStringLiteral("/原片"), tree.outside());
            QElapsedTimer clock;
            clock.start();
            // The loop is bounded both by a count of 300 and by 1.5 seconds, so a slow machine
            // still ends the race.
            for (int run = 0; run < 300 && clock.elapsed() < 1500; ++run) {
                const ImportReport::FolderListing listing = ImportReport::listOrderFolder(order, Originals);
                // Caught between its two names, the folder may not be
                // read: then nothing is reported at all.
                if (!listing.isComplete())
                    continue;
                ++read;
                const QMap<QString, QString> listedJpegs = listed(listing.imgnames);
                // A complete listing may find the JPEG folder empty, but it may never list
                // anything from the outside folder.
                QVERIFY2(listedJpegs.isEmpty() || listedJpegs == jpegs, qPrintable(listing.imgnames));
                QCOMPARE(listing.jpegCount, listedJpegs.size());
                QCOMPARE(listed(listing.rawimgnames), raws);
            }
            // The flip count is read before the flipper goes out of scope at the end of the block.
            flips = flipper.flips();
        }
        // Both counts must be above zero. Otherwise the folder never flipped or no listing ever
        // completed, and the race proved nothing.
        QVERIFY(flips > 0);
        QVERIFY(read > 0);
        QString what;
        QVERIFY2(tree.untouched(&what), qPrintable(what));
        return;
    }

    // A listing that opened the pipe would block there until this lets it go.
    const FifoReleaser releaser(hostile == HostileTree::FifoAsTarget ? QStringList{special} : QStringList());
    // A second round must give the same result, so the first listing may not change what a later
    // one sees.
    for (int round = 0; round < 2; ++round) {
        const ImportReport::FolderListing listing = ImportReport::listOrderFolder(order, Originals);
        QCOMPARE(listed(listing.imgnames), jpegs);
        QCOMPARE(listing.jpegCount, jpegs.size());
        QCOMPARE(listed(listing.rawimgnames), raws);
        QCOMPARE(listing.rawCount, raws.size());
    }
    // If nothing had to be released, the listing never opened the pipe.
    QVERIFY(!releaser.released());
    if (HostileTree::isSpecialTarget(HostileTree::Case(hostile)))
        QVERIFY(HostileTree::isSpecialAt(special));
    QString what;
    QVERIFY2(tree.untouched(&what), qPrintable(what));
}

void TestImportReport::batchBody_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("names");
    // The originals body has eleven fields in this order. The retouched body is the same without
    // "rawimgnames".
    QTest::newRow("originals") << int(Originals)
                               << QStringList{"shopid", "imgnames", "rawimgnames", "type", "order_photo_id", "eid",
                                              "superid", "personid", "person_id", "orderid", "localpath"};
    QTest::newRow("retouched") << int(Retouched)
                               << QStringList{"shopid", "imgnames", "type", "order_photo_id", "eid", "superid",
                                              "personid", "person_id", "orderid", "localpath"};
}

void TestImportReport::batchBody()
{
    QFETCH(int, type);
    QFETCH(QStringList, names);
    // The folder ends in mixed separators, which the localpath check below expects to be trimmed.
    ImportOrder order = hostileOrder(QStringLiteral("\\\\nas\\photos\\A100\\/"));
    order.resolvedImportPath = QStringLiteral("nas");
    ImportReport::FolderListing listing;
    listing.imgnames = QStringLiteral("[{\"name\":\"a+b&c%41.jpg\",\"size\":\"3\"}]");
    listing.rawimgnames = QStringLiteral("[{\"name\":\"x=1#.cr2\",\"size\":\"4\"}]");
    // The first value becomes shopid, the second eid, personid and person_id, and the third
    // superid.
    const ImportReport::Branch branch{QStringLiteral("11"), QStringLiteral("7001"), QStringLiteral("9001")};

    const QByteArray body = ImportReport::batchBody(order, listing, type, branch);
    QCOMPARE(fieldNames(body), names);
    // The type is sent as a code: "5" for retouched files and "1" for originals.
    QCOMPARE(field(body, "type"), type == Retouched ? QStringLiteral("5") : QStringLiteral("1"));
    // Every value arrives as it was meant, whatever characters it holds.
    QCOMPARE(field(body, "imgnames"), listing.imgnames);
    if (type == Originals)
        QCOMPARE(field(body, "rawimgnames"), listing.rawimgnames);
    // The id "5&x=1" comes back as one value and does not split into a second field.
    QCOMPARE(field(body, "orderid"), QStringLiteral("5&x=1"));
    QCOMPARE(field(body, "shopid"), QStringLiteral("11"));
    QCOMPARE(field(body, "eid"), QStringLiteral("7001"));
    QCOMPARE(field(body, "personid"), QStringLiteral("7001"));
    QCOMPARE(field(body, "person_id"), QStringLiteral("7001"));
    QCOMPARE(field(body, "superid"), QStringLiteral("9001"));
    // The folder without its trailing separators.
    QCOMPARE(field(body, "localpath"), QStringLiteral("\\\\nas\\photos\\A100"));
}

void TestImportReport::orderPathBody()
{
    // The mounted path ends in a separator and holds a space and "&".
    ImportOrder order = hostileOrder(QStringLiteral("/Volumes/photos/A 100&1/"));
    order.resolvedImportPath = QStringLiteral("nas");
    const ImportReport::Branch branch{QStringLiteral("12"), QStringLiteral("7002"), QStringLiteral("9001")};
    // The given person id, "6601", fills person_id. The branch's person, "7002", fills personid.
    const QByteArray body = ImportReport::orderPathBody(order, QStringLiteral("6601"), branch);
    QCOMPARE(fieldNames(body), (QStringList{"order_photo_id", "person_id", "path", "shopid", "eid", "superid",
                                            "personid"}));
    QCOMPARE(field(body, "person_id"), QStringLiteral("6601"));
    QCOMPARE(field(body, "personid"), QStringLiteral("7002"));
    // A mounted share is sent as the share path, trailing separator kept.
    QCOMPARE(field(body, "path"), QStringLiteral("\\\\nas\\photos\\A 100&1\\"));
}

void TestImportReport::reimportNames()
{
    // Only list values are read. "server_imgnames" holds a string, so it yields no names.
    const QJsonObject reply{
        {QStringLiteral("local_imgnames"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("a.jpg")}}}},
        {QStringLiteral("server_rawimgnames"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("b.cr2")}}}},
        {QStringLiteral("server_imgnames"), QStringLiteral("not a list")},
    };
    const ImportReport::Reimport originals = ImportReport::reimportNames(reply, Originals);
    QCOMPARE(originals.localImages, QStringList{"a.jpg"});
    QVERIFY(originals.serverImages.isEmpty());
    QVERIFY(originals.localRaws.isEmpty());
    QCOMPARE(originals.serverRaws, QStringList{"b.cr2"});
    // Retouched answers have no raw lists.
    const ImportReport::Reimport retouched = ImportReport::reimportNames(
        QJsonObject{{QStringLiteral("server_rawimgnames"), reply.value(QStringLiteral("server_rawimgnames"))}}, Retouched);
    QVERIFY(retouched.isEmpty());
    // An empty reply gives an empty result and not an error.
    QVERIFY(ImportReport::reimportNames(QJsonObject(), Originals).isEmpty());
}

void TestImportReport::reimportMessage()
{
    // The header shows the order number and service count as "A&lt;b&gt;&amp;1-2", with the number
    // escaped for HTML.
    const ImportOrder order = hostileOrder(QString());
    ImportReport::Reimport names;
    names.serverRaws = QStringList{QStringLiteral("<img src=x onerror=1>.cr2")};
    // Sizes of the dialog's own text, the order a step above it.
    const QString text = QStringLiteral("font-size: ") + K::instance()->scaleText(11) + QStringLiteral("px;");
    const QString heading = QStringLiteral("font-size: ") + K::instance()->scaleText(12) + QStringLiteral("px;");
    const QString header = QStringLiteral("<span style=\"") + heading
        + QStringLiteral(" font-weight: 600; color: #000; \"> 订单: A&lt;b&gt;&amp;1-2</span>");
    const QString item = QStringLiteral("<br/><span style=\"") + text + QStringLiteral(" color: #FF0000;\">");
    const QString title = QStringLiteral("<br/> <span style=\"") + text + QStringLiteral(" font-weight: 550 \">");
    // Only the raw section: no name of the originals' lists.
    QCOMPARE(ImportReport::reimportMessage(order, names, Originals),
             header
                 + title + QStringLiteral("以下原始档需要重新导入:</span>")
                 + item + QStringLiteral("&lt;img src=x onerror=1&gt;.cr2</span>"));

    names = ImportReport::Reimport();
    names.localImages = QStringList{QStringLiteral("l.jpg")};
    names.serverImages = QStringList{QStringLiteral("s.jpg")};
    // For retouched files, local names come before server names, each in its own red item, under a
    // single title.
    QCOMPARE(ImportReport::reimportMessage(order, names, Retouched),
             header
                 + title + QStringLiteral("以下精修照片需要重新导入:</span>")
                 + item + QStringLiteral("l.jpg</span>") + item + QStringLiteral("s.jpg</span>"));
}

void TestImportReport::reimportListIsCut_data()
{
    QTest::addColumn<int>("jpegs");
    QTest::addColumn<int>("raws");
    QTest::addColumn<int>("nameChars");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("leftOut");

    // The limit on shown names, shared by all sections of one message.
    const int most = ServiceText::kListNames;
    // With 100000 names, the limit is shown and one line counts the rest.
    QTest::newRow("a hundred thousand names") << 100000 << 0 << 12 << most
                                              << QStringList{QStringLiteral("另有 %1 个文件未列出").arg(100000 - most)};
    QTest::newRow("as many as are shown") << most << 0 << 12 << most << QStringList();
    // The JPEGs and raws draw on one shared limit, and one line counts what both left out.
    QTest::newRow("two sections share the room")
        << 150 << 150 << 12 << most << QStringList{QStringLiteral("另有 100 个文件未列出")};
    // The JPEGs fill the room exactly, so all 3 raws are counted as left out.
    QTest::newRow("raws past the room") << most << 3 << 12 << most
                                        << QStringList{QStringLiteral("另有 3 个文件未列出")};
    // A single name of 1 MiB is still shown once, but cut to the longest allowed name.
    QTest::newRow("a name of a megabyte") << 1 << 0 << 1024 * 1024 << 1 << QStringList();
}

// The service may ask for any number of names, of any length: the dialog
// shows a bounded part of them, each name no longer than a file name can
// be, and says how many it left out.
void TestImportReport::reimportListIsCut()
{
    QFETCH(int, jpegs);
    QFETCH(int, raws);
    QFETCH(int, nameChars);
    QFETCH(int, shown);
    QFETCH(QStringList, leftOut);
    ImportReport::Reimport names;
    for (int i = 0; i < jpegs; ++i) {
        const QString number = QString::number(i);
        // Zeros pad each name to exactly nameChars characters. For nameChars 12 and i 7 this gives
        // seven zeros, then "7", then ".jpg".
        names.localImages << QString(nameChars - 4 - number.size(), QLatin1Char('0')) + number + QStringLiteral(".jpg");
    }
    for (int i = 0; i < raws; ++i)
        names.serverRaws << QStringLiteral("R%1.cr2").arg(i, 7, 10, QLatin1Char('0'));
    const QString message = ImportReport::reimportMessage(hostileOrder(QString()), names, Originals);
    const QString item = QStringLiteral(" color: #FF0000;\">");
    // Each shown name sits in one red item, so counting the item's style tail counts the names.
    QCOMPARE(message.count(item), shown);
    int longest = 0;
    // For each item, the text up to the next "</span>" is the shown name. Its length is checked
    // against the cut.
    for (int at = message.indexOf(item); at >= 0; at = message.indexOf(item, at + 1)) {
        const int start = at + item.size();
        longest = qMax(longest, message.indexOf(QStringLiteral("</span>"), start) - start);
    }
    QVERIFY2(longest <= ServiceText::kNameChars, qPrintable(QString::number(longest)));
    QStringList said;
    // Collects every left-out line, so both a missing line and a doubled line show up.
    static const QRegularExpression left(QStringLiteral("另有 \\d+ 个文件未列出"));
    for (auto match = left.globalMatch(message); match.hasNext();)
        said << match.next().captured();
    QCOMPARE(said, leftOut);
    // The names themselves are not touched.
    QCOMPARE(names.localImages.size(), jpegs);
    if (jpegs > 0)
        QCOMPARE(names.localImages.first().size(), nameChars);
}

TINYVOLUME_TEST_MAIN(TestImportReport)
#include "tst_importreport.moc"
