/*
 * Checks K's helpers with Qt Test's table-driven rows: each _data slot declares named columns and
 * adds rows, and its partner slot fetches one row per run and compares K's result against the
 * expected value. The cases cover UI scaling from a factor and from screen DPI, turning
 * mounted-volume paths into share paths, pulling a host out of a share path, cleaning names for
 * folders, building an order's import folder, and saving, loading and parsing login data. Several
 * slots change globals that K reads (g_uiScale, g_dataDir) and put the saved value back, so later
 * slots see the original.
 */
#include <QDataStream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include "base/globals.h"
#include "base/k.h"
#include "base/orderinfo.h"

// Qt Test runs each private slot as one test, in declaration order, and feeds a slot named X from
// the rows that X_data adds.
class TestK : public QObject
{
    Q_OBJECT

private slots:
    void scaleWith_data();
    void scaleWith();
    void scaleFactorFor_data();
    void scaleFactorFor();
    void scaleTextUsesGlobalFactor();

    void fixSharePath_data();
    void fixSharePath();
    void shareHost_data();
    void shareHost();
    void sanitizeName_data();
    void sanitizeName();

    void buildImportPath_data();
    void buildImportPath();
    void buildImportPathFromOrder();

    void loginDataBytes();
    void loginDataRoundTrip();
    void loginDataUnreadable();
    void loginDataUnwritable();
    void parseJson();
    void accountValuesOfSecondLogin();
};

void TestK::scaleWith_data()
{
    // Expected values are px times a multiplier with the fraction cut off: 1.2 when the factor is
    // 1.0, the factor itself otherwise.
    QTest::addColumn<float>("factor");
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("expected");
    QTest::newRow("1.0 enlarges by 1.2") << 1.0f << 10 << 12;
    // 14 × 1.2 = 16.8 drops to 16; it is not rounded up to 17.
    QTest::newRow("1.0 of 14") << 1.0f << 14 << 16;
    QTest::newRow("1.0 of 25") << 1.0f << 25 << 30;
    QTest::newRow("1.0 of 381") << 1.0f << 381 << 457;
    QTest::newRow("1.0 of 551") << 1.0f << 551 << 661;
    QTest::newRow("1.0 of 100") << 1.0f << 100 << 120;
    // -3 × 1.2 = -3.6 becomes -3, so the cut goes toward zero, not down to -4.
    QTest::newRow("negative truncates toward zero") << 1.0f << -3 << -3;
    // At 1.25 there is no extra 1.2 on top: 100 gives 125, not 150.
    QTest::newRow("1.25 enlarges by itself only") << 1.25f << 100 << 125;
    // 14 × 1.25 = 17.5 gives 17, and in the row after next 381 × 1.5 = 571.5 gives 571.
    QTest::newRow("1.25 of 14") << 1.25f << 14 << 17;
    QTest::newRow("1.5 of 14") << 1.5f << 14 << 21;
    QTest::newRow("1.5 of 381") << 1.5f << 381 << 571;
    // 1.05f is stored just under 1.05, so 100 times it lands just under 105 and truncates to 104.
    QTest::newRow("single precision at 1.05") << 1.05f << 100 << 104;
}

void TestK::scaleWith()
{
    QFETCH(float, factor);
    QFETCH(int, px);
    QFETCH(int, expected);
    QCOMPARE(K::scaleWith(factor, px), expected);
}

void TestK::scaleFactorFor_data()
{
    // logical and physical are DPI values; scaledTen is scaleWith(factor, 10), so a row pins the
    // factor only to a range, e.g. 15 needs a factor from 1.5 up to but not including 1.6.
    QTest::addColumn<double>("logical");
    QTest::addColumn<double>("physical");
    QTest::addColumn<int>("scaledTen");
    // 12 is what factor 1.0 gives for 10 (10 × 1.2), the result expected when the screen is no
    // denser than 96 DPI.
    QTest::newRow("96/92 stays 1.0") << 96.0 << 92.0 << 12;
    QTest::newRow("dense screen 96/157") << 96.0 << 157.0 << 16;
    // 144 logical DPI is 1.5 times 96, and 15 is 10 × 1.5.
    QTest::newRow("150 % system scaling") << 144.0 << 92.0 << 15;
    // An infinite physical DPI must give the same 15 as the row above; the slot's finiteness check
    // catches an inf leaking into the factor.
    QTest::newRow("zero-size screen falls back to logical DPI") << 144.0 << std::numeric_limits<double>::infinity()
                                                                << 15;
    // With both values zero a division could give NaN or infinity; the row expects factor 1.0's 12
    // instead.
    QTest::newRow("nothing measured") << 0.0 << 0.0 << 12;
    // Both DPIs are below 96, which could suggest a factor under 1; the slot's factor >= 1.0 check
    // forbids that.
    QTest::newRow("low DPI never below 1.0") << 72.0 << 60.0 << 12;
}

void TestK::scaleFactorFor()
{
    QFETCH(double, logical);
    QFETCH(double, physical);
    QFETCH(int, scaledTen);
    const float factor = K::scaleFactorFor(logical, physical);
    QVERIFY(std::isfinite(factor));
    QVERIFY(factor >= 1.0f);
    QCOMPARE(K::scaleWith(factor, 10), scaledTen);
}

void TestK::scaleTextUsesGlobalFactor()
{
    // g_uiScale is global state read by scale and scaleText, so it is saved first and set back at
    // the end for the slots that follow.
    const float saved = g_uiScale;
    g_uiScale = 1.0f;
    // At 1.0 the 1.2 multiplier applies: 14 gives 16, returned as decimal text.
    QCOMPARE(K::instance()->scaleText(14), QStringLiteral("16"));
    g_uiScale = 1.5f;
    // scale and scaleText agree at 1.5: 14 × 1.5 = 21.
    QCOMPARE(K::instance()->scale(14), 21);
    QCOMPARE(K::instance()->scaleText(14), QStringLiteral("21"));
    g_uiScale = saved;
}

void TestK::fixSharePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The leading volume prefix becomes two backslashes, the host and a backslash, and the other
    // slashes become backslashes.
    QTest::newRow("mac volume") << "/Volumes/photos/2024/A" << "\\\\NAS01\\photos\\2024\\A";
    // The volume prefix is matched without regard to letter case.
    QTest::newRow("lower-case volume") << "/volumes/a/b" << "\\\\NAS01\\a\\b";
    // Every volume prefix in the path is replaced, not only the first, so the result holds the
    // host twice.
    QTest::newRow("later volume gets the prefix too") << "/Volumes/a/Volumes/b" << "\\\\NAS01\\a\\\\NAS01\\b";
    // Paths with no volume prefix come back untouched, slashes included, as the unix row shows.
    QTest::newRow("windows path unchanged") << "D:\\x" << "D:\\x";
    QTest::newRow("unix path unchanged") << "/home/x" << "/home/x";
}

void TestK::fixSharePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(K::instance()->fixSharePath(QStringLiteral("NAS01"), path), expected);
}

void TestK::shareHost_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    // The host is the third part after splitting on separators: the two leading backslashes leave
    // two empty parts before NAS01.
    QTest::newRow("unc") << "\\\\NAS01\\photos\\x" << "" << "NAS01";
    QTest::newRow("forward slashes") << "//NAS01/photos" << "" << "NAS01";
    // The same position rule applies to a drive path, which gives the folder x.
    QTest::newRow("drive path gives third part") << "D:\\photos\\x" << "" << "x";
    // With only two parts there is no third, and with an empty fallback the result is empty.
    QTest::newRow("short path") << "D:\\x" << "" << "";
    // An empty path takes the host from the fallback path instead.
    QTest::newRow("fallback when empty") << "" << "\\\\NAS02\\p" << "NAS02";
}

void TestK::shareHost()
{
    QFETCH(QString, path);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(K::instance()->shareHost(path, fallback), expected);
}

void TestK::sanitizeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Separators and the colon are dropped outright, not replaced by another character.
    QTest::newRow("separators and colon") << "A/B:D" << "ABD";
    // The ten removed characters are backslash, slash, colon, asterisk, question mark, double
    // quote, less-than, greater-than, bar and space.
    QTest::newRow("all ten") << "a\\b/c:d*e?f\"g<h>i|j k" << "abcdefghijk";
    QTest::newRow("spaces only") << "   " << "";
    // Non-Latin letters and inner dots survive; only the blank goes.
    QTest::newRow("chinese and dots stay") << "张 三.二" << "张三.二";
    // Service values that would put a line break, a tab or a reversed
    // display order into a folder name, or hide it.
    QTest::newRow("newline and tab") << "张\n三\t四\r" << "张三四";
    // The literal is split after \x01 and before c so that a hex escape does not swallow the
    // following letter; C0 controls, DEL and U+0085 are all removed.
    QTest::newRow("other control characters") << QString::fromUtf8("a\x01" "b\x1f\x7f\xc2\x85" "c") << "abc";
    // Removing the override leaves the characters shown in their stored order, so the real ending
    // of the name stays visible.
    QTest::newRow("right-to-left override") << "Zhang\u202Egpj.exe" << "Zhanggpj.exe";
    // Bidi isolates, the zero-width space and the byte order mark are all dropped.
    QTest::newRow("isolates and zero width") << "\u2066A\u2069\u200BB\uFEFF" << "AB";
    QTest::newRow("line separator") << "A\u2028B\u2029" << "AB";
    // Leading dots are stripped, since a dot-led name is hidden on Unix-like systems.
    QTest::newRow("leading dots") << "..hidden" << "hidden";
    // Blanks are removed before leading dots are stripped; the other order would leave .x.
    QTest::newRow("leading dot after a removed space") << " .x" << "x";
    // The emoji is one code point stored as two UTF-16 units, and both are kept, so the cleaning
    // must not treat surrogate halves as invisible characters.
    QTest::newRow("emoji kept") << "A\U0001F600" << "A\U0001F600";
}

void TestK::sanitizeName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(K::instance()->sanitizeName(name), expected);
}

void TestK::buildImportPath_data()
{
    // Each row is a flat key, value, key, value list that the slot turns into the parameter map.
    QTest::addColumn<QStringList>("keysAndValues");
    QTest::addColumn<QString>("expected");
    const QStringList base{"importPublicPath", "/photos", "shotdate_year", "2024", "shotdate_month", "05",
                           "shotdate_day", "09", "orderNumber", "A1001", "photoNum", "3"};
    // The result is the root, a slash, then year, month and day joined by backslashes, then
    // order-photoNum, then each non-empty name after an underscore, with blanks removed from
    // names.
    QTest::newRow("names cleaned and prefixed")
        << (base + QStringList{"mname", "Zhang San", "wname", ""}) << "/photos/2024\\05\\09\\A1001-3_ZhangSan";
    QTest::newRow("both names") << (base + QStringList{"mname", "张三", "wname", "李四"})
                                << "/photos/2024\\05\\09\\A1001-3_张三_李四";
    QTest::newRow("spaces-only name gets no underscore") << (base + QStringList{"mname", "   "})
                                                         << "/photos/2024\\05\\09\\A1001-3";
    // A present importPath is returned as is, and the public root and date parts play no part.
    QTest::newRow("import path wins unchanged")
        << (base + QStringList{"importPath", "\\\\NAS01\\orders\\A1001"}) << "\\\\NAS01\\orders\\A1001";
    // Values that look like %1, %2 or %3 must come through literally, so no step may substitute
    // one value into a placeholder found in another.
    QTest::newRow("placeholder text in a name stays")
        << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024", "shotdate_month", "05",
                       "shotdate_day", "09", "orderNumber", "A%2", "photoNum", "%1", "mname", "%3"}
        << "/photos/2024\\05\\09\\A%2-%1_%3";
    // Doubled and trailing slashes in the root are collapsed before joining.
    QTest::newRow("root is cleaned") << QStringList{"importPublicPath", "/photos//x/", "shotdate_year", "2024",
                                                    "shotdate_month", "01", "shotdate_day", "01",
                                                    "orderNumber", "B", "photoNum", "1"}
                                     << "/photos/x/2024\\01\\01\\B-1";
    // Values from the service that would climb out of the root are refused.
    QTest::newRow("dot-dot year") << QStringList{"importPublicPath", "/photos", "shotdate_year", "..",
                                                 "shotdate_month", "01", "shotdate_day", "01",
                                                 "orderNumber", "B", "photoNum", "1"}
                                  << "";
    // Refusal shows as an empty string: separators in the order number are rejected rather than
    // stripped.
    QTest::newRow("separator in order number")
        << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024", "shotdate_month", "01",
                       "shotdate_day", "01", "orderNumber", "..\\..\\etc", "photoNum", "1"}
        << "";
    QTest::newRow("separator in service count")
        << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024", "shotdate_month", "01",
                       "shotdate_day", "01", "orderNumber", "B", "photoNum", "1/../../x"}
        << "";
    // Parent steps in a given importPath are refused too, although that path is otherwise returned
    // unchanged.
    QTest::newRow("dot-dot in import path") << QStringList{"importPath", "/orders/../../etc"} << "";
    // Names Windows reads as another folder or a device: "A2." is "A2".
    QTest::newRow("import path on a drive") << QStringList{"importPath", "D:\\orders\\A1-1"} << "D:\\orders\\A1-1";
    // A trailing dot is refused in a given importPath but, per a later row, trimmed from a built
    // order folder.
    QTest::newRow("import path ending in a dot") << QStringList{"importPath", "\\\\NAS01\\orders\\A2."} << "";
    QTest::newRow("import path with a blank before a separator")
        << QStringList{"importPath", "/orders/A2 /x"} << "";
    // A colon after a folder name would name an alternate data stream on NTFS.
    QTest::newRow("import path naming a stream") << QStringList{"importPath", "/orders/A2:x"} << "";
    // A drive letter with no separator is relative to that drive's current folder, so it is
    // refused like any relative path.
    QTest::newRow("import path on a drive's current folder") << QStringList{"importPath", "C:orders\\A2"} << "";
    // The superscript digit still forms a device name, and the extension does not change that.
    QTest::newRow("import path naming a device") << QStringList{"importPath", "/orders/lpt\u00B9.jpg/x"} << "";
    // A date part ending in a dot is refused instead of trimmed, unlike the order folder below.
    QTest::newRow("year ending in a dot") << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024.",
                                                         "shotdate_month", "01", "shotdate_day", "01",
                                                         "orderNumber", "B", "photoNum", "1"}
                                          << "";
    // AUX in any part is a device name, so the whole path is refused.
    QTest::newRow("month naming a device") << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024",
                                                          "shotdate_month", "AUX", "shotdate_day", "01",
                                                          "orderNumber", "B", "photoNum", "1"}
                                           << "";
    // A blank at the end of the root is refused, since Windows would drop it from the folder name.
    QTest::newRow("root ending in a blank") << QStringList{"importPublicPath", "/photos ", "shotdate_year", "2024",
                                                           "shotdate_month", "01", "shotdate_day", "01",
                                                           "orderNumber", "B", "photoNum", "1"}
                                            << "";
    // Only the final folder is trimmed: 张. loses its dot and gives 张.
    QTest::newRow("order folder ending in a dot is trimmed")
        << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024", "shotdate_month", "01",
                       "shotdate_day", "01", "orderNumber", "A2", "photoNum", "1", "mname", "张."}
        << "/photos/2024\\01\\01\\A2-1_张";
    // Invisible characters and leading dots are cleaned from each value rather than refused: .2024
    // with a newline becomes 2024, and 0, tab, 5 becomes 05.
    QTest::newRow("invisible characters and leading dots cleaned from every value")
        << QStringList{"importPublicPath", "/photos", "shotdate_year", ".2024\n", "shotdate_month", "0\t5",
                       "shotdate_day", "\u202E09", "orderNumber", "..A1001\r\n", "photoNum", "3\x1b",
                       "mname", ".Zhang\nSan", "wname", "\u202Eli"}
        << "/photos/2024\\05\\09\\A1001-3_ZhangSan_li";
    // When cleaning leaves a date part empty, the path is refused rather than built with an empty
    // folder.
    QTest::newRow("date part only dots") << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024",
                                                        "shotdate_month", ".", "shotdate_day", "01",
                                                        "orderNumber", "B", "photoNum", "1"}
                                         << "";
    QTest::newRow("date part only a newline")
        << QStringList{"importPublicPath", "/photos", "shotdate_year", "2024", "shotdate_month", "01",
                       "shotdate_day", "\n", "orderNumber", "B", "photoNum", "1"}
        << "";
    // Unlike built values, a given importPath holding a newline is refused, not cleaned.
    QTest::newRow("newline in import path") << QStringList{"importPath", "/orders/A1\n/x"} << "";
    QTest::newRow("override in root") << QStringList{"importPublicPath", "/pho\u202Etos", "shotdate_year", "2024",
                                                     "shotdate_month", "01", "shotdate_day", "01",
                                                     "orderNumber", "B", "photoNum", "1"}
                                      << "";
    // The root must be absolute, and a missing root is refused in the same way.
    QTest::newRow("relative root") << QStringList{"importPublicPath", "photos", "shotdate_year", "2024",
                                                  "shotdate_month", "01", "shotdate_day", "01",
                                                  "orderNumber", "B", "photoNum", "1"}
                                   << "";
    QTest::newRow("no root") << QStringList{"shotdate_year", "2024", "shotdate_month", "01", "shotdate_day",
                                            "01", "orderNumber", "B", "photoNum", "1"}
                             << "";
}

void TestK::buildImportPath()
{
    QFETCH(QStringList, keysAndValues);
    QFETCH(QString, expected);
    QMap<QString, QString> params;
    // i + 1 < size stops before a key with no value, so an odd trailing entry is skipped instead
    // of read past the end.
    for (int i = 0; i + 1 < keysAndValues.size(); i += 2)
        params.insert(keysAndValues.at(i), keysAndValues.at(i + 1));
    QCOMPARE(K::instance()->buildImportPath(params), expected);
}

void TestK::buildImportPathFromOrder()
{
    // The OrderInfo overload builds from fields: publicImportPath as the root, orderpayforkey as
    // the order number and servicetimes as the count.
    OrderInfo order;
    order.publicImportPath = QStringLiteral("/studio/public");
    order.shotdate_year = QStringLiteral("2025");
    order.shotdate_month = QStringLiteral("12");
    order.shotdate_day = QStringLiteral("01");
    order.orderpayforkey = QStringLiteral("DD2025");
    order.servicetimes = QStringLiteral("2");
    order.mname = QStringLiteral("王 五");
    order.wname = QStringLiteral("赵六");
    QCOMPARE(K::instance()->buildImportPath(order), QStringLiteral("/studio/public/2025\\12\\01\\DD2025-2_王五_赵六"));
    // A set importPath wins over the public root, as in the map form.
    order.importPath = QStringLiteral("/own/folder");
    QCOMPARE(K::instance()->buildImportPath(order), QStringLiteral("/own/folder"));
}

void TestK::loginDataBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = g_dataDir;
    // The subfolder does not exist yet, so saveLoginData has to create it; the trailing slash
    // matters because the file name is appended directly.
    g_dataDir = dir.path() + QStringLiteral("/sub/");
    K::instance()->saveLoginData(QJsonObject());
    QFile file(g_dataDir + QStringLiteral("loginData"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A QDataStream string: byte count, then UTF-16 big-endian of "{\n}\n".
    QCOMPARE(file.readAll(), QByteArray::fromHex("00000008007B000A007D000A"));
    // Group and others get no read permission on the saved file.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#ifndef Q_OS_WIN
    // The folder it made for it lists its names to its owner only.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Of the nine rwx bits only the owner's three may be set, that is mode 0700.
    QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/sub")).permissions() & (owner | others), owner);
#endif
    g_dataDir = saved;
}

void TestK::loginDataRoundTrip()
{
    QTemporaryDir dir;
    const QString saved = g_dataDir;
    g_dataDir = dir.path() + QStringLiteral("/");
    // Non-ASCII text and a nested array of objects must come back equal after the round trip.
    QJsonObject object{{"UID", "u1"}, {"EID", "e1"}, {"shop_data", QJsonArray{QJsonObject{{"id", "7"}, {"name", "旗舰店"}}}}};
    K::instance()->saveLoginData(object);
    QCOMPARE(K::instance()->loadLoginData(), object);
    // Saving again replaces the file as a whole.
    object.insert(QStringLiteral("UID"), QStringLiteral("u2"));
    K::instance()->saveLoginData(object);
    QCOMPARE(K::instance()->loadLoginData().value(QStringLiteral("UID")).toString(), QStringLiteral("u2"));
    g_dataDir = saved;
}

void TestK::loginDataUnwritable()
{
    // A file where the data folder should be: the save says so, naming the
    // file, and the file in the way is left as it was.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A regular file sits at the path the data folder should take, so creating the folder fails.
    const QString blocker = dir.filePath(QStringLiteral("data"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("keep"), qint64(4));
    }
    const QString saved = g_dataDir;
    g_dataDir = blocker + QStringLiteral("/");
    QString error;
    const bool ok = K::instance()->saveLoginData(QJsonObject{{"UID", "u1"}}, &error);
    // g_dataDir is restored before the checks, so a failed check cannot leave it pointing at the
    // blocker.
    g_dataDir = saved;
    QVERIFY(!ok);
    // The message must hold the path in native separators; on failure it is printed.
    QVERIFY2(error.contains(QDir::toNativeSeparators(blocker)), qPrintable(error));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void TestK::loginDataUnreadable()
{
    QTemporaryDir dir;
    const QString saved = g_dataDir;
    g_dataDir = dir.path() + QStringLiteral("/");
    // Each unreadable case must yield an empty object rather than partial data.
    QVERIFY(K::instance()->loadLoginData().isEmpty()); // missing
    {
        QFile empty(g_dataDir + QStringLiteral("loginData"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QVERIFY(K::instance()->loadLoginData().isEmpty()); // zero length
    {
        QFile corrupt(g_dataDir + QStringLiteral("loginData"));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        // The explicit length 6 is needed because the bytes contain zeros, which would end a C
        // string early.
        corrupt.write("\x00\x00\x00\x04\x00{", 6);
    }
    QVERIFY(K::instance()->loadLoginData().isEmpty()); // truncated
    g_dataDir = saved;
}

void TestK::parseJson()
{
    // Only a top-level array counts: an object, broken JSON or an empty string each give an empty
    // array.
    QCOMPARE(K::instance()->parseJsonArray(QStringLiteral("[1,2]")).size(), 2);
    QVERIFY(K::instance()->parseJsonArray(QStringLiteral("{\"a\":1}")).isEmpty());
    QVERIFY(K::instance()->parseJsonArray(QStringLiteral("[1,")).isEmpty());
    QVERIFY(K::instance()->parseJsonArray(QString()).isEmpty());
    // parseJsonObject keeps the same rule the other way round: an array gives an empty object.
    QCOMPARE(K::instance()->parseJsonObject(QStringLiteral("{\"a\":1}")).value(QStringLiteral("a")).toInt(), 1);
    QVERIFY(K::instance()->parseJsonObject(QStringLiteral("[1]")).isEmpty());
}

// A second login in one process replaces every account value, also when the
// new account has no branch: its shop list is empty (the current shop id keeps
// its value; every window offers only the shops of the list).
void TestK::accountValuesOfSecondLogin()
{
    // The first account has one shop, and its id becomes the current shop.
    const QJsonObject first{
        {QStringLiteral("UID"), QStringLiteral("1")},
        {QStringLiteral("EID"), QStringLiteral("2")},
        {QStringLiteral("SUPERID"), QStringLiteral("3")},
        {QStringLiteral("shop_data"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("11")}, {QStringLiteral("name"), QStringLiteral("一号店")}}}},
    };
    setAccountValues(first);
    QCOMPARE(g_currentShopId, QStringLiteral("11"));
    QCOMPARE(g_shopList.size(), 1);

    // The second object has no EID or SUPERID and an empty shop list.
    setAccountValues(QJsonObject{{QStringLiteral("UID"), QStringLiteral("9")}, {QStringLiteral("shop_data"), QJsonArray()}});
    QCOMPARE(g_userId, QStringLiteral("9"));
    QVERIFY(g_shopList.isEmpty());
    QCOMPARE(g_currentShopId, QStringLiteral("11"));
    // A key missing from the new object clears the old value instead of leaving 2.
    QVERIFY(g_enterpriseId.isEmpty());
}

// Builds main around a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestK)
#include "tst_k.moc"
