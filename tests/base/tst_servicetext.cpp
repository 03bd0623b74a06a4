/*
 * Checks how ServiceText bounds text before it is shown. Text is cut to a count of UTF-16 units
 * and marked with a trailing ellipsis, a message is bounded by both characters and lines, a JSON
 * id becomes text, and a list is reduced to its first few names. The limits the tests expect come
 * from the header's constants kMessageChars, kMessageLines, kListNames and kNameChars. Each test
 * slot takes its rows from the _data slot of the same name through QFETCH.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QtTest>

#include "base/servicetext.h"

class TestServiceText : public QObject
{
    Q_OBJECT

private slots:
    void cut_data();
    void cut();
    void message_data();
    void message();
    void idText_data();
    void idText();
    void names_data();
    void names();
};

void TestServiceText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    // U+2026 is the single-character ellipsis that marks every cut.
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("short stays") << QStringLiteral("张伟") << 5 << QStringLiteral("张伟");
    QTest::newRow("exactly the limit stays") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
    // A cut keeps maxChars - 1 units and adds the ellipsis, so "abcdef" at 5 gives "abcd…",
    // exactly 5 units.
    QTest::newRow("one over") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcd") + ellipsis;
    QTest::newRow("empty") << QString() << 5 << QString();
    // U+1F600 is two UTF-16 units: never cut between them.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Keeping 4 units would split the pair after "abc", so only 3 are kept, and "abc…" is 4 units,
    // under the limit.
    QTest::newRow("surrogate pair kept whole") << QStringLiteral("abc") + face + QStringLiteral("xyz") << 5
                                               << QStringLiteral("abc") + ellipsis;
    // Markup is neither parsed nor escaped, and its characters count like any others.
    QTest::newRow("markup is only text") << QStringLiteral("<a href=\"x\">y</a>") << 100
                                         << QStringLiteral("<a href=\"x\">y</a>");
}

void TestServiceText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    const QString result = ServiceText::cut(text, maxChars);
    QCOMPARE(result, expected);
    // Whatever the row, the result never exceeds maxChars units, with the ellipsis included.
    QVERIFY(result.size() <= maxChars);
}

void TestServiceText::message_data()
{
    QTest::addColumn<QString>("text");
    // lines is the number of lines expected in the shown text, counted as its newlines plus one.
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");

    QTest::newRow("ordinary") << QStringLiteral("订单不存在") << 1 << false;
    // Two million copies of one character make a single line that only the character limit cuts.
    QTest::newRow("two million characters") << QString(2 * 1000 * 1000, QChar(0x5F20)) << 1 << true;
    QString many;
    for (int i = 0; i < 1000; ++i)
        many += QStringLiteral("行\n");
    // Here the line limit cuts: kMessageLines whole lines are kept, followed by one more line that
    // holds the ellipsis.
    QTest::newRow("a thousand short lines") << many << ServiceText::kMessageLines + 1 << true;
    QString few;
    for (int i = 0; i < ServiceText::kMessageLines - 1; ++i)
        few += QStringLiteral("行\n");
    // kMessageLines - 1 lines that each end in a newline count as kMessageLines lines with an
    // empty last one, which is within the limit and left whole.
    QTest::newRow("lines within the limit") << few << ServiceText::kMessageLines << false;
}

void TestServiceText::message()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    const QString shown = ServiceText::message(text);
    QVERIFY(shown.size() <= ServiceText::kMessageChars);
    QCOMPARE(shown.count(QLatin1Char('\n')) + 1, lines);
    // Any change at all counts as a cut, and a cut text must end with the ellipsis.
    QCOMPARE(shown != text, cut);
    if (cut)
        QVERIFY(shown.endsWith(QChar(0x2026)));
}

void TestServiceText::idText_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QJsonValue(QStringLiteral("501")) << QStringLiteral("501");
    // String ids come back exactly as sent, with the blank and the leading zero kept.
    QTest::newRow("text kept as sent") << QJsonValue(QStringLiteral(" 07")) << QStringLiteral(" 07");
    QTest::newRow("whole number") << QJsonValue(501) << QStringLiteral("501");
    QTest::newRow("zero") << QJsonValue(0) << QStringLiteral("0");
    QTest::newRow("negative") << QJsonValue(-3) << QStringLiteral("-3");
    // 2^53 is the largest double at which every whole number is still exact, and it must print in
    // full digits.
    QTest::newRow("largest exact whole number") << QJsonValue(9007199254740992.0) << QStringLiteral("9007199254740992");
    QTest::newRow("fraction") << QJsonValue(501.5) << QStringLiteral("501.5");
    // Any JSON kind other than a string or a number gives an empty string.
    QTest::newRow("true") << QJsonValue(true) << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << QString();
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("id"), 1}}) << QString();
}

void TestServiceText::idText()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(ServiceText::idText(value), expected);
}

void TestServiceText::names_data()
{
    // The input is count names of chars units each, with room for maxNames. shown and longest are
    // the expected size of the result and the length of its longest name.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("maxNames");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("longest");

    QTest::newRow("fewer than the room") << 3 << 8 << 10 << 3 << 8;
    // Only maxNames of the hundred thousand come back, and left reports the rest, 100000 -
    // kListNames.
    QTest::newRow("a hundred thousand") << 100000 << 8 << ServiceText::kListNames << ServiceText::kListNames << 8;
    // A name longer than kNameChars is cut to exactly kNameChars units, ellipsis included.
    QTest::newRow("a name of a megabyte") << 1 << 1024 * 1024 << 10 << 1 << ServiceText::kNameChars;
    // With no room, nothing is shown and every name counts as left.
    QTest::newRow("no room") << 5 << 8 << 0 << 0 << 0;
}

// The first names of a list, each cut to a file name's length, and how
// many were left out; the list itself stays whole.
void TestServiceText::names()
{
    QFETCH(int, count);
    QFETCH(int, chars);
    QFETCH(int, maxNames);
    QFETCH(int, shown);
    QFETCH(int, longest);
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString(chars, QLatin1Char('a' + i % 26));
    // left starts at -1, so the check below fails if names() never writes it.
    int left = -1;
    const QStringList result = ServiceText::names(list, maxNames, &left);
    QCOMPARE(result.size(), shown);
    QCOMPARE(left, count - shown);
    int most = 0;
    for (const QString &name : result)
        most = qMax(most, int(name.size()));
    QCOMPARE(most, longest);
    if (shown > 0 && chars > ServiceText::kNameChars)
        QVERIFY(result.first().endsWith(QChar(0x2026)));
    QCOMPARE(list.size(), count);
}

// Builds main() with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestServiceText)
#include "tst_servicetext.moc"
