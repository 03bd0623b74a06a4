// The order-list reply builder and the per-order pick state, driven
// directly: records from reply JSON, picked entries, engine results, counts.

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "base/k.h"
#include "base/pathutil.h"
#include "base/orderinfo.h"
#include "base/orderreplies.h"

namespace {

// Feeds hand-built reply JSON and file lists straight into OrderReplies and OrderPicks, with no
// network, and checks the records, pick entries and status fields they produce. orderFromJson
// turns one order object into an OrderInfo, and importedCounts builds a keyed map of such records.
// OrderPicks::entriesFor expands picked files into per-copy entries kept in selectedFiles, and
// applyResult writes each engine result back into them. countUploaded, tally and hasFailedEntry
// read the summary back. Results must be applied to an order whose selectedFiles came from
// entriesFor, since applyResult finds its entry by index and file name.
QJsonObject photo(const QString &id, const QString &name, const QJsonValue &type)
{
    // The url and localpath are built from the name, so a parsed entry can be checked against the
    // exact text it came from.
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("img_name"), name},
                       {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/") + name},
                       {QStringLiteral("localpath"), QStringLiteral("D:/photos/") + name}};
    // An undefined type leaves the key out entirely, which differs from an empty string or a
    // number; serverPhotosSortedByType needs all three cases to reach the parser.
    if (!type.isUndefined())
        object.insert(QStringLiteral("type"), type);
    return object;
}

// Reduces parsed or picked entries to their img_name in list order, so one QCOMPARE checks both
// membership and order.
QStringList namesOf(const QList<PhotoInfo> &list)
{
    QStringList names;
    for (const PhotoInfo &p : list)
        names << p.img_name;
    return names;
}

// Gives the order its own import folder and explicit sizes 90, 190 and 1920, so a Photos pick
// yields four entries per file in the order all, 90, 190, 1920. An entry's index is then file * 4
// + copy: the second file's 190 copy sits at 1 * 4 + 2 = 6.
OrderInfo pickedOrder(const QStringList &files, UploadType type, const QString &folder)
{
    OrderInfo order;
    order.order_photo_id = QStringLiteral("301");
    order.orderpayforkey = QStringLiteral("A1");
    order.importPath = folder;
    order.imagesize_small = QStringLiteral("90");
    order.imagesize_middle = QStringLiteral("190");
    order.imagesize_big = QStringLiteral("1920");
    order.row = 0;
    // entriesFor reads the sizes and importPath set above, so they must be assigned before this
    // call.
    order.selectedFiles = OrderPicks::entriesFor(files, order, static_cast<int>(type));
    return order;
}

} // namespace

class TestOrderReplies : public QObject
{
    Q_OBJECT

private slots:
    void shotDate_data();
    void shotDate();
    void copySizes_data();
    void copySizes();
    void fieldsAndPaths();
    void numbersReadAsEmptyText();
    void serverPhotosSortedByType();
    void folderValuesCleaned_data();
    void folderValuesCleaned();
    void importedCountsKeepLastOfId();
    void entriesPerPick_data();
    void entriesPerPick();
    void entryRatiosFollowOrderSizes();
    void duplicateNames();
    void uploadTypeFromPicks();
    void uploadTypeNames_data();
    void uploadTypeNames();
    void resultsInAnyOrder();
    void resultMismatchDropped_data();
    void resultMismatchDropped();
    void videoResults();
    void countAndTally();
};

// Only a value split by '-' into exactly three non-empty, all-digit parts is taken apart. Month
// and day are padded to two digits, and the year is kept as written ("24" stays "24"). Every other
// shape, including slashes, dots, letters or an empty part, falls back to 1970, 01, 01.
void TestOrderReplies::shotDate_data()
{
    QTest::addColumn<QString>("shotdate");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::newRow("short parts padded") << "2024-5-7" << "2024" << "05" << "07";
    QTest::newRow("padded") << "2024-05-07" << "2024" << "05" << "07";
    QTest::newRow("slashes") << "2024/05/07" << "1970" << "01" << "01";
    QTest::newRow("empty") << "" << "1970" << "01" << "01";
    QTest::newRow("two parts") << "2024-05" << "1970" << "01" << "01";
    QTest::newRow("short year kept") << "24-5-7" << "24" << "05" << "07";
    QTest::newRow("dot part") << "2024-..-07" << "1970" << "01" << "01";
    QTest::newRow("single dot") << "2024-.-07" << "1970" << "01" << "01";
    QTest::newRow("letters") << "2024-05-0a" << "1970" << "01" << "01";
    QTest::newRow("empty part") << "2024--07" << "1970" << "01" << "01";
    QTest::newRow("separator inside") << "2024-05-0\\7" << "1970" << "01" << "01";
}

// The raw shotdate is kept untouched whatever the split gives, so only the derived year, month and
// day change with the rows.
void TestOrderReplies::shotDate()
{
    QFETCH(QString, shotdate);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, day);
    const OrderInfo order = OrderReplies::orderFromJson(QJsonObject{{QStringLiteral("shotdate"), shotdate}}, 0);
    QCOMPARE(order.shotdate, shotdate);
    QCOMPARE(order.shotdate_year, year);
    QCOMPARE(order.shotdate_month, month);
    QCOMPARE(order.shotdate_day, day);
}

// A text "0" for the small size is replaced by the default 90 in the field itself, while an empty,
// numeric or absent value leaves the field empty. In those rows the second entry's ratio still
// comes out as 90. Only the "own size" row gives a different ratio, 120.
void TestOrderReplies::copySizes_data()
{
    QTest::addColumn<QJsonValue>("small");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("secondRatio");
    QTest::newRow("zero") << QJsonValue(QStringLiteral("0")) << "90" << "90";
    QTest::newRow("empty") << QJsonValue(QString()) << "" << "90";
    QTest::newRow("own size") << QJsonValue(QStringLiteral("120")) << "120" << "120";
    QTest::newRow("number") << QJsonValue(0) << "" << "90";
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "" << "90";
}

void TestOrderReplies::copySizes()
{
    QFETCH(QJsonValue, small);
    QFETCH(QString, field);
    QFETCH(QString, secondRatio);
    // imagesize_middle "0" must become 190 and imagesize_big "2400" must stay, so the same object
    // checks both the zero fallback and a kept value.
    QJsonObject object{{QStringLiteral("imagesize_middle"), QStringLiteral("0")},
                       {QStringLiteral("imagesize_big"), QStringLiteral("2400")},
                       {QStringLiteral("netpath"), QStringLiteral("/srv/share/order")}};
    if (!small.isUndefined())
        object.insert(QStringLiteral("imagesize_small"), small);
    const OrderInfo order = OrderReplies::orderFromJson(object, 3);
    QCOMPARE(order.imagesize_small, field);
    QCOMPARE(order.imagesize_middle, QStringLiteral("190"));
    QCOMPARE(order.imagesize_big, QStringLiteral("2400"));

    // One photo file expands to four entries. Entry 1 keeps the fixed tag 90 while its ratio
    // carries the order's actual small size, so tag and ratio can differ (tag 90, ratio 120 in the
    // "own size" row).
    const QList<PhotoInfo> entries =
        OrderPicks::entriesFor({QStringLiteral("/in/a.jpg")}, order, static_cast<int>(UploadType::Photos));
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(1).sizeTag, QStringLiteral("90"));
    QCOMPARE(entries.at(1).ratio, secondRatio);
    QCOMPARE(entries.at(2).ratio, QStringLiteral("190"));
    QCOMPARE(entries.at(3).ratio, QStringLiteral("2400"));
}

void TestOrderReplies::fieldsAndPaths()
{
    const QJsonObject object{
        {QStringLiteral("id"), QStringLiteral("5")},
        {QStringLiteral("order_photo_id"), QStringLiteral("301")},
        {QStringLiteral("orderpayforkey"), QStringLiteral("A2024")},
        {QStringLiteral("servicetimes"), QStringLiteral("2")},
        {QStringLiteral("mname"), QStringLiteral("张伟")},
        {QStringLiteral("wname"), QStringLiteral("李娜")},
        {QStringLiteral("tiaosename"), QStringLiteral("周修图")},
        {QStringLiteral("netpath"), QStringLiteral("\\\\nas01\\photos\\2024\\A2024-2")},
        {QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), QStringLiteral("\\\\nas02\\public")}}},
    };
    // The row argument is copied into OrderInfo::row. A freshly parsed order starts with no picks,
    // zero counts, the spare flag off and the initial status text.
    const OrderInfo order = OrderReplies::orderFromJson(object, 7);
    QCOMPARE(order.row, 7);
    QCOMPARE(order.id, QStringLiteral("5"));
    QCOMPARE(order.order_photo_id, QStringLiteral("301"));
    QCOMPARE(order.orderpayforkey, QStringLiteral("A2024"));
    QCOMPARE(order.servicetimes, QStringLiteral("2"));
    QCOMPARE(order.uploadStatus, QStringLiteral("未选择"));
    QCOMPARE(order.selectedCount, 0);
    QCOMPARE(order.importedCount, 0);
    QCOMPARE(order.failedCount, 0);
    QVERIFY(!order.spareFlag);
    QVERIFY(order.selectedFiles.isEmpty());
    QCOMPARE(order.netpath, QStringLiteral("\\\\nas01\\photos\\2024\\A2024-2"));
    // importPath is the netpath mapped through K's local-path conversion, and publicNetpath comes
    // from the nested picpathnew object.
    QCOMPARE(order.importPath, K::instance()->toLocalPath(order.netpath));
    QCOMPARE(order.publicNetpath, QStringLiteral("\\\\nas02\\public"));
    QCOMPARE(order.publicImportPath, K::instance()->toLocalPath(QStringLiteral("\\\\nas02\\public")));
    // resolvedImportPath holds the host segment of the UNC share the order uses: its own netpath
    // when one is set, here giving nas01.
    QCOMPARE(order.resolvedImportPath, QStringLiteral("nas01"));

    // Without its own folder the order's share is the public one.
    QJsonObject noOwn = object;
    // An empty string counts as no folder of its own, just as a missing key would.
    noOwn.insert(QStringLiteral("netpath"), QString());
    QCOMPARE(OrderReplies::orderFromJson(noOwn, 0).resolvedImportPath, QStringLiteral("nas02"));
}

// Text fields are read only from JSON strings. Numbers, including the phone number stored as a
// double, give empty text rather than a formatted number. A picpathnew that is not an object gives
// an empty publicNetpath.
void TestOrderReplies::numbersReadAsEmptyText()
{
    const QJsonObject object{{QStringLiteral("order_photo_id"), 301},
                             {QStringLiteral("orderpayforkey"), 2024},
                             {QStringLiteral("mphone"), 13800000000.0},
                             {QStringLiteral("picpathnew"), QStringLiteral("not an object")}};
    const OrderInfo order = OrderReplies::orderFromJson(object, 0);
    QVERIFY(order.order_photo_id.isEmpty());
    QVERIFY(order.orderpayforkey.isEmpty());
    QVERIFY(order.mphone.isEmpty());
    QVERIFY(order.publicNetpath.isEmpty());
}

// Entries from both images and images_taipian are sorted by their type text alone: "2" goes to
// trialVideos, "3" to retouchedVideos, and anything else becomes a photo. That includes "1", "0",
// an absent or empty type, and the number 2. The lists fill from images first, then
// images_taipian, so e.jpg follows n.jpg and t2.mp4 follows t.mp4.
void TestOrderReplies::serverPhotosSortedByType()
{
    const QJsonObject object{
        {QStringLiteral("images"),
         QJsonArray{photo("1", "a.jpg", QStringLiteral("1")), photo("2", "t.mp4", QStringLiteral("2")),
                    photo("3", "r.mp4", QStringLiteral("3")), photo("4", "b.jpg", QStringLiteral("0")),
                    photo("5", "c.jpg", QJsonValue(QJsonValue::Undefined)), photo("6", "d.jpg", QString()),
                    photo("7", "n.jpg", 2)}},
        {QStringLiteral("images_taipian"),
         QJsonArray{photo("8", "e.jpg", QStringLiteral("1")), photo("9", "t2.mp4", QStringLiteral("2"))}},
    };
    const OrderInfo order = OrderReplies::orderFromJson(object, 0);
    // A numeric type is no text "2": the entry is a photo.
    QCOMPARE(namesOf(order.photos),
             (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "n.jpg", "e.jpg"}));
    QCOMPARE(namesOf(order.trialVideos), (QStringList{"t.mp4", "t2.mp4"}));
    QCOMPARE(namesOf(order.retouchedVideos), (QStringList{"r.mp4"}));
    // Server-side entries carry no size tag or target folder, which only entriesFor sets, and
    // start as not uploaded.
    const PhotoInfo &first = order.photos.first();
    QCOMPARE(first.id, QStringLiteral("1"));
    QCOMPARE(first.url, QStringLiteral("http://127.0.0.1/a.jpg"));
    QCOMPARE(first.localpath, QStringLiteral("D:/photos/a.jpg"));
    QVERIFY(first.sizeTag.isEmpty());
    QVERIFY(first.targetDir.isEmpty());
    QCOMPARE(first.importFlag, int(PhotoStatus::NotUploaded));
}

void TestOrderReplies::folderValuesCleaned_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("cleanNumber");
    QTest::addColumn<QString>("cleanCount");
    QTest::newRow("plain") << "A2024" << "1" << "A2024" << "1";
    // orderpayforkey and servicetimes become folder names, so path separators, dots and characters
    // such as : * ? < > are stripped. ..\..\evil leaves evil, 1/2 leaves 12, and .. or . leave
    // nothing.
    QTest::newRow("separators") << "..\\..\\evil" << "1/2" << "evil" << "12";
    QTest::newRow("dot dot") << ".." << "." << "" << "";
    QTest::newRow("forbidden chars") << "A:2024*?" << "<1>" << "A2024" << "1";
}

void TestOrderReplies::folderValuesCleaned()
{
    QFETCH(QString, number);
    QFETCH(QString, count);
    QFETCH(QString, cleanNumber);
    QFETCH(QString, cleanCount);
    // The temporary folder is given as the public share's netpath, so the order has no folder of
    // its own and targetFolder builds one under this root.
    QTemporaryDir root;
    const QJsonObject object{
        {QStringLiteral("orderpayforkey"), number},
        {QStringLiteral("servicetimes"), count},
        {QStringLiteral("shotdate"), QStringLiteral("2024-5-7")},
        {QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), root.path()}}},
    };
    const OrderInfo order = OrderReplies::orderFromJson(object, 0);
    QCOMPARE(order.orderpayforkey, cleanNumber);
    QCOMPARE(order.servicetimes, cleanCount);
    // The folder the picks go to stays inside the shared root.
    const QString folder = OrderPicks::targetFolder(order);
    QVERIFY(!folder.isEmpty());
    // cleanPath resolves any remaining .. segments before the prefix check, so a folder that
    // climbed out of the date path would not match. The date part comes from shotdate 2024-5-7
    // padded to 2024/05/07. Even the "dot dot" row, with both values emptied, must give a
    // non-empty folder.
    QVERIFY2(QDir::cleanPath(PathUtil::toFs(folder)).startsWith(root.path() + QStringLiteral("/2024/05/07/")), qPrintable(folder));
}

void TestOrderReplies::importedCountsKeepLastOfId()
{
    const QJsonArray data{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                    {QStringLiteral("order_photo_id"), QStringLiteral("301")},
                    {QStringLiteral("images"), QJsonArray{photo("1", "a.jpg", QStringLiteral("1"))}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("2")},
                    {QStringLiteral("order_photo_id"), QStringLiteral("302")},
                    {QStringLiteral("images"), QJsonArray{photo("2", "t.mp4", QStringLiteral("2"))}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("3")},
                    {QStringLiteral("order_photo_id"), QStringLiteral("301")},
                    {QStringLiteral("orderpayforkey"), QStringLiteral("ignored")},
                    {QStringLiteral("images"),
                     QJsonArray{photo("3", "b.jpg", QStringLiteral("1")), photo("4", "c.jpg", QStringLiteral("1"))}},
                    {QStringLiteral("images_taipian"), QJsonArray{photo("5", "r.mp4", QStringLiteral("3"))}}},
    };
    // Records are keyed by order_photo_id, and a later record with the same key replaces the
    // earlier one whole: id 3's b.jpg and c.jpg stand, and id 1's a.jpg is gone. Only id and the
    // image lists are read, so orderpayforkey stays empty though the reply gives one.
    const QMap<QString, OrderInfo> counts = OrderReplies::importedCounts(data);
    QCOMPARE(counts.size(), 2);
    const OrderInfo first = counts.value(QStringLiteral("301"));
    QCOMPARE(first.id, QStringLiteral("3"));
    QVERIFY(first.orderpayforkey.isEmpty());
    QCOMPARE(namesOf(first.photos), (QStringList{"b.jpg", "c.jpg"}));
    // images_taipian entries still go to the list their type names, here the type-3 r.mp4 into
    // retouchedVideos.
    QCOMPARE(namesOf(first.retouchedVideos), (QStringList{"r.mp4"}));
    QCOMPARE(namesOf(counts.value(QStringLiteral("302")).trialVideos), (QStringList{"t.mp4"}));
}

void TestOrderReplies::entriesPerPick_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("tags");
    // Tags produced per picked file: four copies for Photos, one entry tagged with the type's own
    // name for each video type, and one untagged entry for a value outside the enum.
    QTest::newRow("photos") << int(UploadType::Photos) << QStringList{"all", "90", "190", "1920"};
    QTest::newRow("trial video") << int(UploadType::TrialVideo) << QStringList{"试拍视频"};
    QTest::newRow("retouched video") << int(UploadType::RetouchedVideo) << QStringList{"精修视频"};
    QTest::newRow("unknown type") << 7 << QStringList{""};
}

void TestOrderReplies::entriesPerPick()
{
    QFETCH(int, type);
    QFETCH(QStringList, tags);
    QTemporaryDir dir;
    OrderInfo order;
    order.importPath = dir.path() + QStringLiteral("/order");
    const QStringList files{dir.path() + QStringLiteral("/in/IMG_1.jpg"), dir.path() + QStringLiteral("/in/IMG_2.jpg")};
    // Entries are laid out file by file, with all tags of one file together. The entry for file f
    // and tag t therefore sits at f * tags.size() + t; for Photos, IMG_2's 190 copy is at 1 * 4 +
    // 2 = 6.
    const QList<PhotoInfo> entries = OrderPicks::entriesFor(files, order, type);
    QCOMPARE(entries.size(), tags.size() * 2);
    for (int f = 0; f < 2; ++f) {
        for (int t = 0; t < tags.size(); ++t) {
            const PhotoInfo &entry = entries.at(f * tags.size() + t);
            QCOMPARE(entry.sizeTag, tags.at(t));
            // Only the unknown type exceeds 2, and for it only the tag is asserted.
            if (type > 2)
                continue;
            QCOMPARE(entry.img_name, QStringLiteral("IMG_%1.jpg").arg(f + 1));
            QCOMPARE(entry.url, files.at(f));
            // With importPath set, every entry's target is that folder exactly as given.
            QCOMPARE(entry.targetDir, order.importPath);
            QCOMPARE(entry.importFlag, int(PhotoStatus::NotUploaded));
            QCOMPARE(entry.statusOrigin, int(PhotoStatus::NotUploaded));
            // The whole-file entry and video entries carry no ratio. The photo size entries are
            // left unchecked here because this order sets no sizes.
            if (tags.at(t) == QLatin1String("all") || type != 0)
                QVERIFY(entry.ratio.isEmpty());
        }
    }
}

void TestOrderReplies::entryRatiosFollowOrderSizes()
{
    QTemporaryDir dir;
    OrderInfo order;
    order.publicImportPath = dir.path();
    order.shotdate_year = QStringLiteral("2024");
    order.shotdate_month = QStringLiteral("05");
    order.shotdate_day = QStringLiteral("07");
    order.orderpayforkey = QStringLiteral("A1");
    order.servicetimes = QStringLiteral("1");
    order.imagesize_small = QStringLiteral("120");
    // Unset middle and big sizes fall back to 190 and 1920, while a set small size of 120 is used
    // as given; the tag stays 90.
    const QList<PhotoInfo> entries =
        OrderPicks::entriesFor({QStringLiteral("/in/a.jpg")}, order, int(UploadType::Photos));
    QCOMPARE(entries.at(1).sizeTag, QStringLiteral("90"));
    QCOMPARE(entries.at(1).ratio, QStringLiteral("120"));
    QCOMPARE(entries.at(2).ratio, QStringLiteral("190"));
    QCOMPARE(entries.at(3).ratio, QStringLiteral("1920"));
    // Without a folder of its own the order's folder is built under the share.
    QCOMPARE(entries.at(0).targetDir, K::instance()->buildImportPath(order));
    // Checking for a non-empty value guards against both sides of the comparison above being
    // empty, which QCOMPARE alone would accept.
    QVERIFY(!entries.at(0).targetDir.isEmpty());
}

void TestOrderReplies::duplicateNames()
{
    // Names are compared by file name only, ignoring folder and letter case, and each clashing
    // name is reported once, spelled as its first repeat. IMG_1.jpg appears three times but is
    // listed once, and IMG_2.jpg against img_2.JPG is reported as img_2.JPG.
    QCOMPARE(OrderPicks::duplicateNames({"/a/IMG_1.jpg", "/b/IMG_2.jpg", "/c/IMG_1.jpg", "/d/img_2.JPG",
                                         "/e/IMG_1.jpg"}),
             (QStringList{"IMG_1.jpg", "img_2.JPG"}));
    QVERIFY(OrderPicks::duplicateNames({"/a/IMG_1.jpg", "/a/IMG_2.jpg"}).isEmpty());
}

void TestOrderReplies::uploadTypeFromPicks()
{
    OrderInfo order;
    // With no picks, typeOfPicks returns the fallback passed in. Once picks exist, their own type
    // wins over the fallback.
    QCOMPARE(OrderPicks::typeOfPicks(order, UploadType::RetouchedVideo), UploadType::RetouchedVideo);
    order.selectedFiles = OrderPicks::entriesFor({"/a/x.mp4"}, order, int(UploadType::TrialVideo));
    QCOMPARE(OrderPicks::typeOfPicks(order, UploadType::Photos), UploadType::TrialVideo);
    order.selectedFiles = OrderPicks::entriesFor({"/a/x.mp4"}, order, int(UploadType::RetouchedVideo));
    QCOMPARE(OrderPicks::typeOfPicks(order, UploadType::Photos), UploadType::RetouchedVideo);
    order.selectedFiles = OrderPicks::entriesFor({"/a/x.jpg"}, order, int(UploadType::Photos));
    QCOMPARE(OrderPicks::typeOfPicks(order, UploadType::TrialVideo), UploadType::Photos);
    // pickedCount counts files, not entries: one photo file makes four entries but counts as 1.
    QCOMPARE(OrderPicks::pickedCount(order, UploadType::Photos), 1);
}

// The window names each upload type by the word its videos are tagged and
// foldered with.
void TestOrderReplies::uploadTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tag");
    // The Photos row pairs its display name with the whole-file tag all, which is not a video tag
    // but is still one of the folder names.
    QTest::newRow("photos") << int(UploadType::Photos) << "成品照片" << "all";
    QTest::newRow("trial video") << int(UploadType::TrialVideo) << "试拍视频" << "试拍视频";
    QTest::newRow("retouched video") << int(UploadType::RetouchedVideo) << "精修视频" << "精修视频";
}

void TestOrderReplies::uploadTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, tag);
    QCOMPARE(uploadTypeName(UploadType(type)), name);
    // A default OrderInfo is enough because only the first entry's tag is read; for Photos that is
    // the whole-file entry.
    const QList<PhotoInfo> entries = OrderPicks::entriesFor({"/a/x.mp4"}, OrderInfo(), type);
    QCOMPARE(entries.first().sizeTag, tag);
    QCOMPARE(SizeTag::isVideo(tag), type != int(UploadType::Photos));
    QVERIFY(SizeTag::folders().contains(tag));
}

void TestOrderReplies::resultsInAnyOrder()
{
    QTemporaryDir dir;
    // a.jpg holds entries 0-3 and b.jpg entries 4-7, so indexes 7, 5, 4, 6 are b.jpg's copies out
    // of order.
    OrderInfo order = pickedOrder({"/in/a.jpg", "/in/b.jpg"}, UploadType::Photos, dir.path());
    // b.jpg's copies arrive as "1920", "90", "all", "190".
    const int order4[] = {7, 5, 4, 6};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(OrderPicks::applyResult(&order, UploadType::Photos, order4[i], QStringLiteral("b.jpg"), 0));
        // The first entry of a file sums up the whole file. Its statusOrigin stays 1, not
        // uploaded, until the fourth copy is in, and only then turns 0, whatever order the copies
        // came in.
        QCOMPARE(order.selectedFiles.at(4).statusOrigin, i == 3 ? 0 : 1);
    }
    // These fields on the first entry hold the per-copy results; the failure below shows status3
    // taking the 190 copy's state.
    QCOMPARE(order.selectedFiles.at(4).status2, 0);
    QCOMPARE(order.selectedFiles.at(4).status3, 0);
    QCOMPARE(order.selectedFiles.at(4).status4, 0);
    // Applying b.jpg's results leaves a.jpg's summary untouched.
    QCOMPARE(order.selectedFiles.at(0).statusOrigin, 1);

    // One failed copy marks the whole photo failed, whatever comes after.
    QVERIFY(OrderPicks::applyResult(&order, UploadType::Photos, 2, QStringLiteral("a.jpg"), 2));
    // State 2 on the 190 copy sets that entry's importFlag, the file's status3 and its summary all
    // to 2.
    QCOMPARE(order.selectedFiles.at(0).statusOrigin, 2);
    QCOMPARE(order.selectedFiles.at(0).status3, 2);
    QCOMPARE(order.selectedFiles.at(2).importFlag, 2);
    for (int index : {0, 1, 3})
        QVERIFY(OrderPicks::applyResult(&order, UploadType::Photos, index, QStringLiteral("a.jpg"), 0));
    // Later successes of the other copies do not clear the summary: one failed copy keeps it at 2.
    QCOMPARE(order.selectedFiles.at(0).statusOrigin, 2);
    // The retry of that copy makes the photo whole again.
    QVERIFY(OrderPicks::applyResult(&order, UploadType::Photos, 2, QStringLiteral("a.jpg"), 0));
    QCOMPARE(order.selectedFiles.at(0).statusOrigin, 0);
}

void TestOrderReplies::resultMismatchDropped_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    // Eight entries exist (indexes 0-7), so 8 and -1 fall outside. Index 5 is b.jpg's 90 copy, so
    // naming a.jpg there does not match.
    QTest::newRow("index past end") << 8 << "b.jpg";
    QTest::newRow("negative") << -1 << "a.jpg";
    QTest::newRow("other file") << 5 << "a.jpg";
}

void TestOrderReplies::resultMismatchDropped()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    OrderInfo order = pickedOrder({"/in/a.jpg", "/in/b.jpg"}, UploadType::Photos, QStringLiteral("/tmp/x"));
    const QList<PhotoInfo> before = order.selectedFiles;
    // A rejected result returns false and leaves every entry's flags as they were, compared
    // against the copy taken before.
    QVERIFY(!OrderPicks::applyResult(&order, UploadType::Photos, index, name, 0));
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(order.selectedFiles.at(i).importFlag, before.at(i).importFlag);
        QCOMPARE(order.selectedFiles.at(i).statusOrigin, before.at(i).statusOrigin);
    }
}

void TestOrderReplies::videoResults()
{
    OrderInfo order = pickedOrder({"/in/a.mp4", "/in/b.mp4", "/in/c.mp4"}, UploadType::TrialVideo, "/tmp/x");
    // Videos make one entry per file, so the index is the file's position and pickedCount equals
    // the file count, 3.
    QCOMPARE(OrderPicks::pickedCount(order, UploadType::TrialVideo), 3);
    QVERIFY(OrderPicks::applyResult(&order, UploadType::TrialVideo, 1, QStringLiteral("b.mp4"), 0));
    QVERIFY(OrderPicks::applyResult(&order, UploadType::TrialVideo, 2, QStringLiteral("c.mp4"), 2));
    const PhotoInfo &b = order.selectedFiles.at(1);
    // A successful video result sets the entry's importFlag, summary and status2 to 0.
    QCOMPARE(b.importFlag, 0);
    QCOMPARE(b.statusOrigin, 0);
    QCOMPARE(b.status2, 0);
    QCOMPARE(order.selectedFiles.at(2).statusOrigin, 2);
    // a.mp4 got no result and stays at 1, not uploaded.
    QCOMPARE(order.selectedFiles.at(0).statusOrigin, 1);
    QString names;
    // countUploaded counts only succeeded files and writes their names. The still-pending a.mp4 is
    // counted neither here nor in tally's succeeded or failed.
    QCOMPARE(OrderPicks::countUploaded(order, UploadType::TrialVideo, &names), 1);
    QCOMPARE(names, QStringLiteral("b.mp4"));
    const OrderPicks::Tally t = OrderPicks::tally(order, UploadType::TrialVideo);
    // tally's total counts picked files, including the pending one.
    QCOMPARE(t.total, 3);
    QCOMPARE(t.succeeded, 1);
    QCOMPARE(t.failed, 1);
}

void TestOrderReplies::countAndTally()
{
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << QStringLiteral("/in/P%1.jpg").arg(i);
    OrderInfo order = pickedOrder(files, UploadType::Photos, "/tmp/x");
    // Ten photo files at four entries each give 40, with photo p's copy k at p * 4 + k.
    QCOMPARE(order.selectedFiles.size(), 40);
    for (int p = 0; p < 10; ++p) {
        for (int k = 0; k < 4; ++k) {
            // Photo 3's "190" copy fails; photo 9 is never reached.
            if (p == 9)
                continue;
            const int state = (p == 3 && k == 2) ? 2 : 0;
            // mid(4) drops the leading "/in/", so the name matches the entry's img_name, for
            // example P3.jpg.
            QVERIFY(OrderPicks::applyResult(&order, UploadType::Photos, p * 4 + k, files.at(p).mid(4), state));
        }
    }
    QString names;
    // Each imported photo counts once, not once per copy.
    QCOMPARE(OrderPicks::countUploaded(order, UploadType::Photos, &names), 8);
    // Names are joined with the separator |:| in file order, skipping the failed P3.jpg. Ten files
    // minus P3 and the unreached P9 leaves 8.
    QCOMPARE(names.split(QStringLiteral("|:|")).size(), 8);
    QVERIFY(names.startsWith(QStringLiteral("P0.jpg|:|P1.jpg|:|P2.jpg|:|P4.jpg")));
    // tally counts files: 10 picked and 1 failed, while P9, still pending, falls in neither of the
    // other two counts.
    const OrderPicks::Tally t = OrderPicks::tally(order, UploadType::Photos);
    QCOMPARE(t.total, 10);
    QCOMPARE(t.failed, 1);
    // The photo never reached is no success.
    QCOMPARE(t.succeeded, 8);
    // hasFailedEntry finds the failed 190 copy of P3.
    QVERIFY(OrderPicks::hasFailedEntry(order));
}

QTEST_MAIN(TestOrderReplies)
#include "tst_orderreplies.moc"
