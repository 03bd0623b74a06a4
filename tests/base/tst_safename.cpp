/*
 * Checks SafeName's rules for names that Windows must read as written. Each _data slot fills a
 * table, and QtTest runs the test slot of the same name once per row, reading the row through
 * QFETCH. clean() must turn any name into one that both isClean() and nameFault() accept, and must
 * leave a name that is already valid unchanged. pathFault() names the first faulty part of a whole
 * path, and faultText() turns that report into a message that quotes the part.
 */
#include <QtTest>

#include "base/safename.h"

// QtTest runs the private slots in declaration order, and each _data slot supplies the rows for
// the test slot named after it.
class TestSafeName : public QObject
{
    Q_OBJECT

private slots:
    void clean_data();
    void clean();
    void nameFault_data();
    void nameFault();
    void pathFault_data();
    void pathFault();
    void faultText_data();
    void faultText();
};

// Registers SafeName::Fault with QMetaType so that addColumn and QFETCH can use it as a column
// type.
Q_DECLARE_METATYPE(SafeName::Fault)

void TestSafeName::clean_data()
{
    // name is the raw input, and expected is exactly what clean() must return for it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Valid names stay byte for byte, blanks and punctuation inside included.
    QTest::newRow("blanks, #, dash") << QStringLiteral("12#相册 A4 2 NO001 张-李 05-01取 快递")
                                     << QStringLiteral("12#相册 A4 2 NO001 张-李 05-01取 快递");
    QTest::newRow("book marks, comma, dots") << QStringLiteral("《婚纱》,a.b_c") << QStringLiteral("《婚纱》,a.b_c");
    QTest::newRow("leading dots and blanks") << QStringLiteral(" ..a") << QStringLiteral(" ..a");
    QTest::newRow("full-width blank at end") << QStringLiteral("张\u3000") << QStringLiteral("张\u3000");
    QTest::newRow("percent marker") << QStringLiteral("%1%5") << QStringLiteral("%1%5");

    // From here on the name changes, and forbidden characters are dropped rather than replaced:
    // "a/b\\c" gives "abc".
    QTest::newRow("separators") << QStringLiteral("a/b\\c") << QStringLiteral("abc");
    QTest::newRow("reserved") << QStringLiteral("a:*?\"<>|b") << QStringLiteral("ab");
    // Tab, newline, U+0001 and U+007F are all dropped.
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01\x7f") << QStringLiteral("abc");
    // A right-to-left override would make "gpj.exe" read as "exe.jpg".
    QTest::newRow("right-to-left override") << QStringLiteral("a\u202Egpj.b") << QStringLiteral("agpj.b");
    QTest::newRow("line and paragraph separators") << QStringLiteral("张\u2028李\u2029王") << QStringLiteral("张李王");
    // 𠀀 lies outside the BMP, so it is a surrogate pair in UTF-16, and both halves must survive
    // the filtering.
    QTest::newRow("non-BMP letters kept") << QStringLiteral("𠀀张") << QStringLiteral("𠀀张");
    // Dots and blanks mixed at the end all go: "相册 . ." loses its last four characters.
    QTest::newRow("trailing blanks and dots") << QStringLiteral("相册 . .") << QStringLiteral("相册");
    // A device name gets an underscore after it, placed before any suffix, so "com1.jpg" gives
    // "com1_.jpg"; case does not matter.
    QTest::newRow("device name") << QStringLiteral("CON") << QStringLiteral("CON_");
    QTest::newRow("device name with a suffix") << QStringLiteral("com1.jpg") << QStringLiteral("com1_.jpg");
    // The colons go first, then the trailing dots, and only then is NUL seen, so the device check
    // must come after both steps: "N:U:L.." gives "NUL", then "NUL_".
    QTest::newRow("device name left by cleaning") << QStringLiteral("N:U:L..") << QStringLiteral("NUL_");
    // Only the whole name, or the part before its first dot, is taken as a device, so a name that
    // merely starts with CON stays.
    QTest::newRow("device name inside a longer name") << QStringLiteral("CONTRACT.pdf") << QStringLiteral("CONTRACT.pdf");
    // Only a single digit from 1 to 9 makes a port, so COM0 here and COM10 in nameFault_data are
    // left as written.
    QTest::newRow("COM0 is no device") << QStringLiteral("COM0") << QStringLiteral("COM0");
    // Windows counts the superscript digits one to three as port numbers.
    QTest::newRow("COM with a superscript one") << QStringLiteral("COM\u00B9") << QStringLiteral("COM\u00B9_");
    QTest::newRow("lpt with a superscript three and a suffix") << QStringLiteral("lpt\u00B3.jpg")
                                                               << QStringLiteral("lpt\u00B3_.jpg");
    QTest::newRow("superscript four is no port") << QStringLiteral("COM\u2074") << QStringLiteral("COM\u2074");
    // Dropping the slashes joins the dots into one name, "....etc", that no longer climbs. Its
    // dots are not trailing, so they stay.
    QTest::newRow("parent reference") << QStringLiteral("../../etc") << QStringLiteral("....etc");
    // A name that would end up empty, or as only dots or blanks, becomes "_". This covers the
    // empty string, ".", "..", a name of only reserved characters and a lone blank.
    QTest::newRow("empty") << QString() << QStringLiteral("_");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("_");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("_");
    QTest::newRow("only reserved") << QStringLiteral("/:") << QStringLiteral("_");
    QTest::newRow("blank") << QStringLiteral(" ") << QStringLiteral("_");
}

void TestSafeName::clean()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(SafeName::clean(name), expected);
    // isClean() must be true exactly when clean() returns the name unchanged, so the valid rows
    // above also serve as positive isClean cases.
    QCOMPARE(SafeName::isClean(name), name == expected);
    // Cleaning is final: a cleaned name is clean.
    QVERIFY(SafeName::isClean(SafeName::clean(name)));
}

void TestSafeName::nameFault_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<SafeName::Fault>("fault");
    using F = SafeName::Fault;

    // Dots and blanks are faults only at the end, and the full-width blank U+3000 does not count
    // as a blank.
    QTest::newRow("order folder") << QStringLiteral("A2-1_张三") << F::None;
    QTest::newRow("dots inside") << QStringLiteral("A.2..b") << F::None;
    QTest::newRow("leading blank and dot") << QStringLiteral(" .A2") << F::None;
    QTest::newRow("full-width blank at the end") << QStringLiteral("A2\u3000") << F::None;
    QTest::newRow("dot and dot-dot are left to the climbing check") << QStringLiteral("..") << F::None;
    QTest::newRow("trailing dot") << QStringLiteral("A2.") << F::TrailingDotOrBlank;
    QTest::newRow("trailing blank") << QStringLiteral("A2 ") << F::TrailingDotOrBlank;
    QTest::newRow("trailing dots and blanks") << QStringLiteral("A2. . ") << F::TrailingDotOrBlank;
    // "..." is all dots and counts as a trailing-dot fault, unlike "..", which is passed as None.
    QTest::newRow("three dots") << QStringLiteral("...") << F::TrailingDotOrBlank;
    QTest::newRow("blank alone") << QStringLiteral(" ") << F::TrailingDotOrBlank;
    // Any colon at all is a fault, whether it opens a stream, ends the name or makes a drive.
    QTest::newRow("stream") << QStringLiteral("A2:secret") << F::Colon;
    QTest::newRow("colon at the end") << QStringLiteral("A2:") << F::Colon;
    QTest::newRow("drive alone") << QStringLiteral("C:") << F::Colon;
    QTest::newRow("drive-relative") << QStringLiteral("C:foo") << F::Colon;
    QTest::newRow("CON") << QStringLiteral("CON") << F::Device;
    QTest::newRow("nul in lower case") << QStringLiteral("nul") << F::Device;
    QTest::newRow("Aux mixed case") << QStringLiteral("Aux") << F::Device;
    QTest::newRow("PRN") << QStringLiteral("PRN") << F::Device;
    // A device name followed by any extension is still the device, even with two extensions.
    QTest::newRow("device with an extension") << QStringLiteral("CON.txt") << F::Device;
    QTest::newRow("device with two extensions") << QStringLiteral("NUL.tar.gz") << F::Device;
    QTest::newRow("COM1") << QStringLiteral("COM1") << F::Device;
    QTest::newRow("lpt9") << QStringLiteral("lpt9") << F::Device;
    QTest::newRow("COM superscript one") << QStringLiteral("COM\u00B9") << F::Device;
    QTest::newRow("com superscript two") << QStringLiteral("com\u00B2") << F::Device;
    QTest::newRow("COM superscript three") << QStringLiteral("COM\u00B3") << F::Device;
    QTest::newRow("LPT superscript one, extension") << QStringLiteral("LPT\u00B9.jpg") << F::Device;
    QTest::newRow("lpt superscript two") << QStringLiteral("lpt\u00B2") << F::Device;
    QTest::newRow("LPT superscript three") << QStringLiteral("LPT\u00B3") << F::Device;
    // COM10 has two digits, so it is no port.
    QTest::newRow("COM10 is no device") << QStringLiteral("COM10") << F::None;
    QTest::newRow("device name inside a longer one") << QStringLiteral("CONTRACT") << F::None;
    // Only the start of the name is matched, so a device name that comes after a prefix is no
    // fault.
    QTest::newRow("device name after a prefix") << QStringLiteral("A-NUL") << F::None;
    // A name with two faults reports the trailing dot, not Device.
    QTest::newRow("device with a trailing dot") << QStringLiteral("AUX.") << F::TrailingDotOrBlank;
}

void TestSafeName::nameFault()
{
    QFETCH(QString, name);
    QFETCH(SafeName::Fault, fault);
    // Apart from the expected fault, each name other than "." and ".." is also passed through
    // clean(), and the result must show no fault, so every row here tests clean() as well.
    QCOMPARE(SafeName::nameFault(name), fault);
    // A name made by clean() is one Windows reads as written.
    if (name != QLatin1String(".") && name != QLatin1String(".."))
        QCOMPARE(SafeName::nameFault(SafeName::clean(name)), SafeName::Fault::None);
}

void TestSafeName::pathFault_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<SafeName::Fault>("fault");
    // name is the part of the path that pathFault() reports as faulty, and it is empty when there
    // is no fault.
    QTest::addColumn<QString>("name");
    using F = SafeName::Fault;

    // Drive letters, share prefixes, forward slashes, and doubled or trailing separators are all
    // accepted without a fault.
    QTest::newRow("drive path") << QStringLiteral("C:\\orders\\2024\\A1-1") << F::None << QString();
    QTest::newRow("drive path, slashes") << QStringLiteral("d:/orders/A1-1") << F::None << QString();
    QTest::newRow("share path") << QStringLiteral("\\\\NAS01\\orders\\A1-1") << F::None << QString();
    QTest::newRow("unix path") << QStringLiteral("/srv/orders/A1-1") << F::None << QString();
    QTest::newRow("doubled and trailing separators") << QStringLiteral("//nas/orders//A1-1/") << F::None << QString();
    QTest::newRow("dot-dot left to the climbing check") << QStringLiteral("/srv/../A1") << F::None << QString();
    QTest::newRow("share folder ending in a dot")
        << QStringLiteral("\\\\NAS01\\orders\\A2.") << F::TrailingDotOrBlank << QStringLiteral("A2.");
    QTest::newRow("middle folder ending in a blank")
        << QStringLiteral("D:\\orders\\A2 \\原片") << F::TrailingDotOrBlank << QStringLiteral("A2 ");
    // The share name itself is checked like any other part.
    QTest::newRow("share name ending in a dot")
        << QStringLiteral("//nas/orders./A1") << F::TrailingDotOrBlank << QStringLiteral("orders.");
    QTest::newRow("stream at the end") << QStringLiteral("/srv/orders/A2:x") << F::Colon << QStringLiteral("A2:x");
    QTest::newRow("colon in the middle") << QStringLiteral("C:\\a\\b:c\\d") << F::Colon << QStringLiteral("b:c");
    // A drive colon is accepted only as the first part followed by a separator. "C:foo" and a bare
    // "C:" are Colon faults, and the whole part is named.
    QTest::newRow("drive-relative") << QStringLiteral("C:foo\\A1") << F::Colon << QStringLiteral("C:foo");
    QTest::newRow("bare drive") << QStringLiteral("C:") << F::Colon << QStringLiteral("C:");
    // Behind the "\\\\?\\" prefix, "C:" is not the first part, so its colon is a fault.
    QTest::newRow("a drive further in") << QStringLiteral("\\\\?\\C:\\orders") << F::Colon << QStringLiteral("C:");
    QTest::newRow("device folder") << QStringLiteral("\\\\NAS01\\orders\\con\\A1") << F::Device
                                   << QStringLiteral("con");
    QTest::newRow("device with an extension last") << QStringLiteral("/srv/orders/NUL.txt") << F::Device
                                                   << QStringLiteral("NUL.txt");
    QTest::newRow("COM superscript two") << QStringLiteral("D:/orders/COM\u00B2") << F::Device
                                         << QStringLiteral("COM\u00B2");
    // With two faulty parts, the one nearer the start is reported: "A1." before "CON".
    QTest::newRow("first fault named") << QStringLiteral("/srv/A1./CON") << F::TrailingDotOrBlank
                                       << QStringLiteral("A1.");
}

void TestSafeName::pathFault()
{
    QFETCH(QString, path);
    QFETCH(SafeName::Fault, fault);
    QFETCH(QString, name);
    const SafeName::PathFault found = SafeName::pathFault(path);
    QCOMPARE(found.fault, fault);
    QCOMPARE(found.name, name);
    // PathFault converts to bool, and the result must be true exactly when a fault was found.
    QCOMPARE(bool(found), fault != SafeName::Fault::None);
}

void TestSafeName::faultText_data()
{
    QTest::addColumn<QString>("path");
    // parts lists the pieces the message must contain: the faulty name in Chinese quotation marks,
    // plus a phrase chosen by the kind of fault.
    QTest::addColumn<QStringList>("parts");

    // For "A2." the message also names the other folder Windows would read, which is the name
    // without its trailing dot.
    QTest::newRow("another folder") << QStringLiteral("//nas/o/A2.")
                                    << QStringList{QStringLiteral("“A2.”"), QStringLiteral("另一个目录“A2”")};
    // A name of only dots has no such other folder, so a different phrase is expected.
    QTest::newRow("only dots") << QStringLiteral("//nas/o/...") << QStringList{QStringLiteral("“...”"), QStringLiteral("只由点或空格组成")};
    QTest::newRow("stream") << QStringLiteral("/o/A2:x") << QStringList{QStringLiteral("“A2:x”"), QStringLiteral("冒号")};
    QTest::newRow("device") << QStringLiteral("/o/COM\u00B9") << QStringList{QStringLiteral("“COM\u00B9”"), QStringLiteral("设备名")};
}

void TestSafeName::faultText()
{
    QFETCH(QString, path);
    QFETCH(QStringList, parts);
    const QString text = SafeName::faultText(SafeName::pathFault(path));
    for (const QString &part : parts)
        QVERIFY2(text.contains(part), qPrintable(text));
    // A path with no fault must give an empty text.
    QVERIFY(SafeName::faultText(SafeName::pathFault(QStringLiteral("/o/A2"))).isEmpty());
}

// Builds main() without any application object; the slots only call SafeName's functions on
// strings.
QTEST_APPLESS_MAIN(TestSafeName)
#include "tst_safename.moc"
