// A long box keeps its shape: its head, the titles of its sections and its
// question are always shown; its lists share the room left, each cut after
// its first items with a count of the others, and are whole in the details.

#include <QRegularExpression>
#include <QtTest>

#include "base/boxtext.h"
#include "base/servicetext.h"

namespace {

QStringList items(const QString &prefix, int count, int chars)
{
    QStringList list;
    for (int i = 0; i < count; ++i) {
        QString item = QStringLiteral("%1%2：").arg(prefix).arg(i + 1);
        item += QString(qMax(0, chars - item.size()), QChar(0x8def));
        list << item;
    }
    return list;
}

// The count a "……另有 N 个…" line gives, or -1.
int moreCount(const QString &line)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^……另有 (\\d+) 个")).match(line);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class TestBoxText : public QObject
{
    Q_OBJECT

private slots:
    void shape_data();
    void shape();
    void sameBoxTwice();
    void linesOf_data();
    void linesOf();
    void bounded_data();
    void bounded();
};

void TestBoxText::shape_data()
{
    // Each list of the box: how many items, how long each is.
    QTest::addColumn<QVector<int>>("counts");
    QTest::addColumn<int>("chars");
    QTest::addColumn<bool>("cut");

    QTest::newRow("a few paths") << QVector<int>{3} << 45 << false;
    QTest::newRow("six paths of 45 characters") << QVector<int>{6} << 45 << false;
    QTest::newRow("exactly the room") << QVector<int>{BoxText::kListLines} << 20 << false;
    QTest::newRow("one more than the room") << QVector<int>{BoxText::kListLines + 1} << 20 << true;
    QTest::newRow("two hundred paths") << QVector<int>{200} << 45 << true;
    QTest::newRow("ten deleted, refused, sixty not begun") << QVector<int>{10, 2, 60} << 30 << true;
    QTest::newRow("reasons of 500 characters") << QVector<int>{3, 4} << 500 << true;
    QTest::newRow("many lists of one") << QVector<int>{1, 1, 1, 1, 1, 1, 1, 1} << 40 << false;
    QTest::newRow("many long lists") << QVector<int>{40, 40, 40, 40, 40, 40, 40} << 40 << true;
    QTest::newRow("an empty list") << QVector<int>{0, 2} << 20 << false;
}

void TestBoxText::shape()
{
    QFETCH(QVector<int>, counts);
    QFETCH(int, chars);
    QFETCH(bool, cut);

    const QString head = QStringLiteral("以下订单的目录不在分店的公共目录内：");
    const QString question = QStringLiteral("选“是”一并删除；选“否”则这些订单不删除，其余订单照常删除。");
    QList<QStringList> lists;
    BoxText box(head);
    for (int i = 0; i < counts.size(); ++i) {
        lists << items(QStringLiteral("第%1节 订单").arg(i + 1), counts.at(i), chars);
        box.gap().line(QStringLiteral("第%1节：").arg(i + 1)).list(lists.last(), QStringLiteral("订单"));
    }
    box.gap().line(question);

    const QString text = box.text();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The box's own words, whole and in their places.
    QCOMPARE(lines.first(), head);
    QCOMPARE(lines.last(), question);
    int listLines = 0;
    int at = 1;
    for (int i = 0; i < lists.size(); ++i) {
        QCOMPARE(lines.at(at++), QString());
        QCOMPARE(lines.at(at++), QStringLiteral("第%1节：").arg(i + 1));
        // Each list its first items in order, at least one, then the count
        // of the others where it was cut.
        int shown = 0;
        while (shown < lists.at(i).size() && lines.at(at) == ServiceText::cut(lists.at(i).at(shown), ServiceText::kCellChars)) {
            listLines += BoxText::linesOf(lines.at(at));
            ++shown;
            ++at;
        }
        QVERIFY2(shown >= qMin(1, int(lists.at(i).size())), qPrintable(text));
        if (shown < lists.at(i).size()) {
            QCOMPARE(moreCount(lines.at(at)), int(lists.at(i).size()) - shown);
            QVERIFY(lines.at(at).endsWith(QStringLiteral("，见详细信息")));
            ++listLines;
            ++at;
        }
    }
    QCOMPARE(at + 2, int(lines.size()));
    // Within the room, unless the first items alone fill it.
    int firstItems = 0;
    for (const QStringList &list : lists)
        firstItems += list.isEmpty() ? 0 : BoxText::linesOf(ServiceText::cut(list.first(), ServiceText::kCellChars)) + (list.size() > 1 ? 1 : 0);
    QVERIFY2(listLines <= qMax(int(BoxText::kListLines), firstItems), qPrintable(text));

    // The details: empty when nothing was cut, else every item of every list.
    QCOMPARE(!box.details().isEmpty(), cut);
    QCOMPARE(text == box.whole(), !cut);
    if (cut) {
        for (const QStringList &list : lists) {
            for (const QString &item : list)
                QVERIFY(box.details().contains(item));
        }
        QVERIFY(box.details().endsWith(question));
    }
}

// A box made again from the same parts says the same: nothing in it
// depends on what an earlier box showed.
void TestBoxText::sameBoxTwice()
{
    const auto make = []() {
        BoxText box(QStringLiteral("批量删除已中止"));
        box.list(items(QStringLiteral("订单 A"), 30, 20), QStringLiteral("订单"))
            .line(QStringLiteral("以下订单未删除："))
            .list(items(QStringLiteral("订单 B"), 30, 20), QStringLiteral("订单"));
        return box;
    };
    const BoxText first = make();
    QCOMPARE(make().text(), first.text());
    QCOMPARE(first.text(), first.text());
    QCOMPARE(make().details(), first.details());
}

void TestBoxText::linesOf_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("lines");

    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("a full line") << QString(BoxText::kLineColumns, QLatin1Char('a')) << 1;
    QTest::newRow("one column more") << QString(BoxText::kLineColumns + 1, QLatin1Char('a')) << 2;
    QTest::newRow("Chinese fills half as many") << QString(BoxText::kLineColumns / 2, QChar(0x8def)) << 1;
    QTest::newRow("one Chinese character more") << QString(BoxText::kLineColumns / 2 + 1, QChar(0x8def)) << 2;
    QTest::newRow("its own breaks") << QStringLiteral("订单 A1-1：\n/共享/A1-1\n/共享/A1-2") << 3;
}

// The room an item takes is the room a box gives it: a share path of
// Chinese folder names breaks over two lines of a box.
void TestBoxText::linesOf()
{
    QFETCH(QString, item);
    QFETCH(int, lines);
    QCOMPARE(BoxText::linesOf(item), lines);
}

void TestBoxText::bounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("same");

    QTest::newRow("a message") << QStringLiteral("订单已锁定") << true;
    QString twentyFive;
    for (int i = 0; i < BoxText::kBoundLines; ++i)
        twentyFive += QStringLiteral("第%1行\n").arg(i);
    twentyFive.chop(1);
    QTest::newRow("the most lines") << twentyFive << true;
    QTest::newRow("one line more") << twentyFive + QStringLiteral("\n确定要关闭吗？") << false;
    QTest::newRow("10 MB of one line") << QStringLiteral("服务器错误") + QString(10 * 1024 * 1024, QLatin1Char('x')) << false;
    QString many;
    for (int i = 0; i < 20000; ++i)
        many += QStringLiteral("第%1行\n").arg(i);
    QTest::newRow("twenty thousand lines, then the question") << many + QStringLiteral("确定要关闭吗？") << false;
    QTest::newRow("long lines, then the question")
        << QString(900, QChar(0x5220)) + QLatin1Char('\n') + QString(900, QChar(0x5220)) + QStringLiteral("\n确定吗？") << false;
}

// Any text a box shows: within the bound, its first line and its last
// line (where a box asks) kept.
void TestBoxText::bounded()
{
    QFETCH(QString, text);
    QFETCH(bool, same);

    const QString shown = BoxText::bounded(text);
    QCOMPARE(shown == text, same);
    if (same)
        return;
    const QStringList lines = shown.split(QLatin1Char('\n'));
    const QStringList original = text.split(QLatin1Char('\n'));
    QVERIFY(lines.size() <= BoxText::kBoundLines);
    QVERIFY2(shown.size() <= BoxText::kBoundChars, qPrintable(QString::number(shown.size())));
    QCOMPARE(lines.first(), ServiceText::cut(original.first(), BoxText::kBoundLineChars));
    if (original.size() > 1)
        QCOMPARE(lines.last(), ServiceText::cut(original.last(), BoxText::kBoundLineChars));
    // Nothing is cut silently: a cut line ends in an ellipsis, left-out
    // lines leave one of their own.
    if (lines.size() < original.size())
        QVERIFY(shown.contains(QString(2, QChar(0x2026))));
}

QTEST_MAIN(TestBoxText)
#include "tst_boxtext.moc"
