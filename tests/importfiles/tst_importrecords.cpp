// The import records: an order filled from the order list, the folder an
// order's files go to, and the checks a pick goes through.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "base/pathutil.h"
#include "base/safename.h"
#include "importfiles/jobs/importrecords.h"

namespace {

// Builds one order as the order list hands it over, with every value a string. The caller picks
// the shot date, the order's own folder (netpath) and the common root (picpathnew.netpath). The
// three image names cover a plain suffix, a name with two dots and a name with no dot at all.
QJsonObject orderJson(const QString &shotdate, const QString &netpath, const QString &publicNetpath)
{
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("5")},
        {QStringLiteral("order_photo_id"), QStringLiteral("305")},
        {QStringLiteral("orderpayforkey"), QStringLiteral("A100")},
        {QStringLiteral("servicetimes"), QStringLiteral("2")},
        {QStringLiteral("mname"), QStringLiteral("张 伟")},
        {QStringLiteral("wname"), QStringLiteral("李娜")},
        {QStringLiteral("shotdate"), shotdate},
        {QStringLiteral("storesname"), QStringLiteral("一号店")},
        {QStringLiteral("number_yuanpian"), QStringLiteral("12")},
        {QStringLiteral("netpath"), netpath},
        {QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), publicNetpath}}},
        {QStringLiteral("images"),
         QJsonArray{QJsonObject{{QStringLiteral("img_name"), QStringLiteral("IMG_1.JPG")}},
                    QJsonObject{{QStringLiteral("img_name"), QStringLiteral("a.b.JPG")}},
                    QJsonObject{{QStringLiteral("img_name"), QStringLiteral("noext")}}}},
    };
}

} // namespace

class TestImportRecords : public QObject
{
    Q_OBJECT

private slots:
    void fillsOrder();
    void shotDate_data();
    void shotDate();
    void orderFolder_data();
    void orderFolder();
    void orderFolderName_data();
    void orderFolderName();
    void subFolder_data();
    void subFolder();
    void pickedFile();
    void sameTargets_data();
    void sameTargets();
    void unselectedRetouched();
};

void TestImportRecords::fillsOrder()
{
    // The second argument, 4, is the order's row, and the order keeps it as given. The common root
    // here is a UNC path, so the share server can be taken from it.
    const ImportOrder order = ImportRecords::orderFromJson(orderJson(QStringLiteral("2024-3-7"), QString(),
                                                                     QStringLiteral("\\\\nas\\photos")),
                                                           4);
    QCOMPARE(order.row, 4);
    QCOMPARE(order.id, QStringLiteral("5"));
    QCOMPARE(order.order_photo_id, QStringLiteral("305"));
    QCOMPARE(order.number_yuanpian, QStringLiteral("12"));
    QCOMPARE(order.number_jingxiu, QString());
    QCOMPARE(order.storesname, QStringLiteral("一号店"));
    // Each selected name keeps the text before its first dot and the suffix after its last dot in
    // lower case. So "IMG_1.JPG" becomes "IMG_1.jpg" and "a.b.JPG" becomes "a.jpg". A name with no
    // dot keeps the dot with an empty suffix, so "noext" becomes "noext.".
    QCOMPARE(order.selectedNames, (QStringList{"IMG_1.jpg", "a.jpg", "noext."}));
    // No own folder: the share server comes from the common root.
    QCOMPARE(order.importPath, QString());
    QCOMPARE(order.publicNetpath, QStringLiteral("\\\\nas\\photos"));
    // Traced from "\\nas\photos", the result is "nas": the text between the leading double
    // backslash and the next backslash.
    QCOMPARE(order.resolvedImportPath, QStringLiteral("nas"));
    QVERIFY(order.files.isEmpty());
}

void TestImportRecords::shotDate_data()
{
    QTest::addColumn<QString>("shotdate");
    QTest::addColumn<QStringList>("parts");
    // Single-digit month and day parts are padded to two digits, so "2024-3-7" gives 2024/03/07.
    QTest::newRow("short parts") << "2024-3-7" << QStringList{"2024", "03", "07"};
    QTest::newRow("full") << "2024-12-25" << QStringList{"2024", "12", "25"};
    // A date with fewer than three parts, or no date at all, falls back to 1970/01/01 instead of
    // yielding a partial folder path.
    QTest::newRow("two parts") << "2024-03" << QStringList{"1970", "01", "01"};
    QTest::newRow("empty") << "" << QStringList{"1970", "01", "01"};
    // The parts become folders: nothing but digits.
    QTest::newRow("climbing part") << "2024-..-07" << QStringList{"1970", "01", "01"};
}

void TestImportRecords::shotDate()
{
    QFETCH(QString, shotdate);
    QFETCH(QStringList, parts);
    const ImportOrder order = ImportRecords::orderFromJson(orderJson(shotdate, QString(), QString()), 0);
    // The three parts are compared together, so a fallback in any one of them shows up as a
    // mismatch.
    QCOMPARE((QStringList{order.shotdate_year, order.shotdate_month, order.shotdate_day}), parts);
}

void TestImportRecords::orderFolder_data()
{
    QTest::addColumn<QString>("netpath");
    QTest::addColumn<QString>("publicRoot");
    QTest::addColumn<QString>("folder");
    // An absolute own folder is returned exactly as given. The date and the common root play no
    // part in it.
    QTest::newRow("own folder kept whatever the date") << "/srv/own/A100" << "/srv/share" << "/srv/own/A100";
    QTest::newRow("built under the common root")
        << "" << "/srv/share" << "/srv/share/2024\\03\\07\\A100-2_张伟_李娜";
    // Every refused case returns an empty string instead of a folder.
    QTest::newRow("relative own folder refused") << "own/A100" << "/srv/share" << "";
    QTest::newRow("climbing own folder refused") << "/srv/own/../../etc" << "/srv/share" << "";
    QTest::newRow("relative common root refused") << "" << "share" << "";
    // Windows reads "A2." as "A2", another order's folder, and "CON" as a device.
    QTest::newRow("own folder ending in a dot refused") << "/srv/own/A2." << "/srv/share" << "";
    QTest::newRow("own folder naming a device refused") << "/srv/own/CON/x" << "/srv/share" << "";
    QTest::newRow("common root naming a stream refused") << "" << "/srv/share:x" << "";
}

void TestImportRecords::orderFolder()
{
    QFETCH(QString, netpath);
    QFETCH(QString, publicRoot);
    QFETCH(QString, folder);
    ImportOrder order = ImportRecords::orderFromJson(orderJson(QStringLiteral("2024-3-7"), netpath, publicRoot), 0);
    QCOMPARE(ImportRecords::settleOrderFolder(&order), folder);
    // Only a folder that was built from the common root is stored in importPath. A refused result
    // stores nothing, so the recheck below is skipped then.
    if (netpath.isEmpty() && !folder.isEmpty()) {
        // Built once, kept for every later pick and run.
        QCOMPARE(order.importPath, folder);
        // Changing the root after the first settle must not move the order. The second call
        // returns the stored folder, so files from earlier picks and runs stay in one place.
        order.publicImportPath = QStringLiteral("/elsewhere");
        QCOMPARE(ImportRecords::settleOrderFolder(&order), folder);
    }
}

// The order number and service count become a folder name that Windows
// can make: what no name may hold is dropped, a device name gets a "_".
void TestImportRecords::orderFolderName_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<QString>("photoNum");
    QTest::addColumn<QString>("name");
    // Each of : * ? < > | and the quote is removed, not replaced, so "A:1*2?3<4>5|6\"7" gives
    // "A1234567".
    QTest::newRow("characters no name may hold") << "A:1*2?3<4>5|6\"7" << "2" << "A1234567-2_张伟_李娜";
    // Windows takes a name for a device only when the device is all of it,
    // or all before its first dot.
    QTest::newRow("device name inside the folder name") << "aux" << "CON" << "aux-CON_张伟_李娜";
    // The text before the first dot is "con", a device name, so "_" is put right after it: "con.5"
    // becomes "con_.5".
    QTest::newRow("device name before a dot") << "con.5" << "1" << "con_.5-1_张伟_李娜";
}

void TestImportRecords::orderFolderName()
{
    QFETCH(QString, orderNumber);
    QFETCH(QString, photoNum);
    QFETCH(QString, name);
    QJsonObject json = orderJson(QStringLiteral("2024-3-7"), QString(), QStringLiteral("/srv/share"));
    json.insert(QStringLiteral("orderpayforkey"), orderNumber);
    json.insert(QStringLiteral("servicetimes"), photoNum);
    ImportOrder order = ImportRecords::orderFromJson(json, 0);
    // The date part keeps its backslashes after the forward slash that joins it to the root.
    QCOMPARE(ImportRecords::settleOrderFolder(&order), QStringLiteral("/srv/share/2024\\03\\07\\") + name);
    // The expected name must itself pass the same check, so a data row cannot expect a name that
    // Windows would refuse.
    QVERIFY(SafeName::isClean(name));
}

void TestImportRecords::subFolder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("folder");
    // For originals, only the all-lower "jpg" and the all-upper "JPEG" land in the JPEG folder.
    // The mixed-case "Jpg" and every other suffix shown go to the raw folder.
    QTest::newRow("jpg") << int(Originals) << "jpg" << "原片";
    QTest::newRow("JPEG") << int(Originals) << "JPEG" << "原片";
    QTest::newRow("Jpg goes with the raws") << int(Originals) << "Jpg" << "原始档";
    QTest::newRow("CR2") << int(Originals) << "CR2" << "原始档";
    QTest::newRow("png") << int(Originals) << "png" << "原始档";
    // A retouched file goes to its one folder whatever its suffix.
    QTest::newRow("retouched jpg") << int(Retouched) << "jpg" << "精修片";
    QTest::newRow("retouched png") << int(Retouched) << "png" << "精修片";
}

void TestImportRecords::subFolder()
{
    QFETCH(int, type);
    QFETCH(QString, suffix);
    QFETCH(QString, folder);
    QCOMPARE(ImportRecords::subFolderFor(type, suffix), folder);
}

void TestImportRecords::pickedFile()
{
    QTemporaryDir dir;
    // Two dots in the name check that only the last dot separates the suffix.
    const QString path = dir.filePath(QStringLiteral("a.b.CR2"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A known length of 1234 bytes lets the recorded size be checked against the file on disk.
    file.write(QByteArray(1234, 'r'));
    file.close();
    ImportOrder order;
    order.row = 2;
    order.order_photo_id = QStringLiteral("302");
    order.pickGeneration = 9;
    order.importPath = QStringLiteral("/srv/share/A100");
    // Index 1 and the originals type are passed in. The row, photo id and pick generation are
    // taken from the order.
    const ImportFile picked = ImportRecords::fileFromPath(path, order, 1, Originals);
    QCOMPARE(picked.baseName, QStringLiteral("a.b"));
    QCOMPARE(picked.suffix, QStringLiteral("CR2"));
    QCOMPARE(picked.size, qint64(1234));
    QCOMPARE(picked.status, int(Waiting));
    QCOMPARE(picked.orderRow, 2);
    QCOMPARE(picked.fileIndex, 1);
    // The target folder is the order's folder plus the sub-folder chosen for "CR2".
    QCOMPARE(picked.targetDir, QStringLiteral("/srv/share/A100/原始档"));
    // The target path joins that folder with the base name and the suffix as picked, so the suffix
    // keeps its case.
    QCOMPARE(picked.targetPath(), QStringLiteral("/srv/share/A100/原始档/a.b.CR2"));
    QCOMPARE(picked.orderPhotoId, QStringLiteral("302"));
    QCOMPARE(picked.pickGeneration, 9);
}

// "%e" is "e" with its accent as one letter (NFC), "%E" the same letter
// written as "e" and a combining accent (NFD, as a Mac writes names).
void TestImportRecords::sameTargets_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("clashes");
    QTest::newRow("names equal but for case")
        << int(Originals)
        << QStringList{"/card1/IMG_1.jpg", "/card2/IMG_1.JPG", "/card1/IMG_1.Jpg", "/card2/IMG_2.CR2",
                       "/card3/img_2.cr2", "/card1/IMG_3.jpg"}
        // IMG_1.Jpg goes to the raw folder, so it meets no other file there.
        << QStringList{"IMG_1.JPG", "img_2.cr2"};
    QTest::newRow("composed and decomposed") << int(Originals) << QStringList{"/a/caf%e.jpg", "/b/caf%E.jpg"}
                                             << QStringList{"caf%E.jpg"};
    QTest::newRow("decomposed capital, composed small") << int(Retouched)
                                                        << QStringList{"/a/CAF%E.JPG", "/b/caf%e.jpg"}
                                                        << QStringList{"caf%e.jpg"};
    QTest::newRow("Hangul syllable and its letters") << int(Originals) << QStringList{"/a/%h.CR2", "/b/%H.cr2"}
                                                     << QStringList{"%H.cr2"};
    // A name whose trailing dots or blanks the copy drops lands where the
    // plain name does, and the warning shows which picked file that is.
    QTest::newRow("trailing dot") << int(Retouched) << QStringList{"/a/t.jpg", "/b/t.jpg."}
                                  << QStringList{"“t.jpg.”（保存为 t.jpg）"};
    QTest::newRow("trailing blank") << int(Originals) << QStringList{"/a/t.CR2", "/b/t.CR2 "}
                                    << QStringList{"“t.CR2 ”（保存为 t.CR2）"};
    // Different names that only look alike stay apart: no accent, and a
    // ligature, which NFC does not take apart.
    QTest::newRow("look-alikes") << int(Originals) << QStringList{"/a/cafe.jpg", "/b/caf%e.jpg", "/c/%fi.jpg", "/d/fi.jpg"}
                                 << QStringList();
}

void TestImportRecords::sameTargets()
{
    QFETCH(int, type);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, clashes);
    // Swaps each placeholder for the code points it stands for, so data rows stay plain ASCII. The
    // replacements are case-sensitive, so "%e" and "%E" never touch each other.
    const auto spelled = [](QString text) {
        return text.replace(QLatin1String("%e"), QString(QChar(0x00E9)))
            .replace(QLatin1String("%E"), QStringLiteral("e") + QChar(0x0301))
            .replace(QLatin1String("%h"), QString(QChar(0xD55C)))
            .replace(QLatin1String("%H"), QString(QChar(0x1112)) + QChar(0x1161) + QChar(0x11AB))
            .replace(QLatin1String("%fi"), QString(QChar(0xFB01)));
    };
    ImportOrder order;
    order.importPath = QStringLiteral("/srv/A100");
    QList<ImportFile> files;
    // The list's current size serves as each file's index, so indices follow pick order from 0.
    for (const QString &path : qAsConst(paths))
        files.append(ImportRecords::fileFromPath(spelled(path), order, files.size(), type));
    QStringList expected;
    for (const QString &name : qAsConst(clashes))
        expected << spelled(name);
    // Each clash is reported once, under the name of the later file as it was picked. In the first
    // row, "IMG_1.JPG" meets "IMG_1.jpg" and "img_2.cr2" meets "IMG_2.CR2".
    QCOMPARE(ImportRecords::sameTargetNames(files), expected);
}

void TestImportRecords::unselectedRetouched()
{
    // The three selected names are "IMG_1.jpg", "a.jpg" and "noext." from the fixture. The empty
    // date and folder do not matter here.
    ImportOrder order = ImportRecords::orderFromJson(orderJson(QString(), QString(), QString()), 0);
    order.importPath = QStringLiteral("/srv/A100");
    QList<ImportFile> files;
    for (const QString &path : QStringList{"/edit/IMG_1.JPG", "/edit/img_1.jpg", "/edit/a.jpg", "/edit/b.jpg"})
        files.append(ImportRecords::fileFromPath(path, order, files.size(), Retouched));
    // Base names compare with case, suffixes without.
    QCOMPARE(ImportRecords::unselectedNames(files, order.selectedNames), (QStringList{"img_1.jpg", "b.jpg"}));
}

// Runs the tests under a QCoreApplication, with no GUI application needed.
QTEST_GUILESS_MAIN(TestImportRecords)
#include "tst_importrecords.moc"
