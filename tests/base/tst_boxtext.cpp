// A long box keeps its shape: its head, the titles of its sections and its
// question are always shown; its lists share the room left, each cut after
// its first items with a count of the others, and are whole in the details.

#include <QRegularExpression>
#include <QtTest>

#include "base/boxtext.h"
#include "base/servicetext.h"

namespace {

// The most lines of a box one item of a list takes: a long first item
// leaves the lists after it room for theirs, and the details hold the rest
// of it.
const int kItemLines = 6;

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
    void detailsHold_data();
    void detailsHold();
    void sameBoxTwice();
    void linesOf_data();
    void linesOf();
    void bounded_data();
    void bounded();
};

void TestBoxText::shape_data()
{
    // Each list of the box: how many items, how long each is; the lines of
    // the box's room (a large screen, a laptop's at 150 %, the least).
    QTest::addColumn<QVector<int>>("counts");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("roomLines");
    QTest::addColumn<bool>("cut");

    const int large = BoxText::kRoomLines;
    const int laptop = 14;
    const int least = BoxText::kMinRoomLines;
    QTest::newRow("a few paths") << QVector<int>{3} << 45 << large << false;
    QTest::newRow("six paths of 45 characters") << QVector<int>{6} << 45 << large << false;
    QTest::newRow("exactly the room") << QVector<int>{BoxText::kListLines} << 20 << large << false;
    QTest::newRow("one more than the room") << QVector<int>{BoxText::kListLines + 1} << 20 << large << true;
    QTest::newRow("two hundred paths") << QVector<int>{200} << 45 << large << true;
    QTest::newRow("two hundred paths, laptop") << QVector<int>{200} << 45 << laptop << true;
    QTest::newRow("two hundred paths, least") << QVector<int>{200} << 45 << least << true;
    QTest::newRow("ten deleted, refused, sixty not begun") << QVector<int>{10, 2, 60} << 30 << large << true;
    QTest::newRow("ten deleted, refused, sixty not begun, laptop") << QVector<int>{10, 2, 60} << 30 << laptop << true;
    QTest::newRow("reasons of 500 characters") << QVector<int>{3, 4} << 500 << large << true;
    QTest::newRow("a reason of 3000 characters, laptop") << QVector<int>{1} << 3000 << laptop << true;
    // The first list's one long item leaves the next list room for its own.
    QTest::newRow("a reason of 3000 characters, then another list") << QVector<int>{1, 2} << 3000 << large << true;
    QTest::newRow("many lists of one, large") << QVector<int>{1, 1, 1, 1} << 40 << large << false;
    QTest::newRow("many lists of one, laptop") << QVector<int>{1, 1, 1, 1, 1, 1, 1, 1} << 40 << laptop << true;
    QTest::newRow("many long lists") << QVector<int>{40, 40, 40, 40, 40, 40, 40} << 40 << large << true;
    QTest::newRow("many long lists, least") << QVector<int>{40, 40, 40, 40, 40, 40, 40} << 40 << least << true;
    QTest::newRow("an empty list") << QVector<int>{0, 2} << 20 << large << false;
}

// A box within its room: its head and its question whole, each section's
// title while there is room for them (else a line that sends the user to
// the details), each list its first items in order and the count of the
// others; the details hold every item whenever the box left anything out.
void TestBoxText::shape()
{
    QFETCH(QVector<int>, counts);
    QFETCH(int, chars);
    QFETCH(int, roomLines);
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
    const BoxText::Room room{roomLines, BoxText::kLineColumns};

    const QString text = box.text(room);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int shownLines = 0;
    for (const QString &line : lines)
        shownLines += BoxText::linesOf(line, room.columns);
    QVERIFY2(shownLines <= roomLines, qPrintable(QStringLiteral("%1 行\n%2").arg(shownLines).arg(text)));
    QCOMPARE(lines.first(), head);
    QCOMPARE(lines.last(), question);

    const bool squeezed = text.contains(QStringLiteral("……（见详细信息）"));
    for (int i = 0; i < lists.size() && !squeezed; ++i) {
        int at = lines.indexOf(QStringLiteral("第%1节：").arg(i + 1));
        QVERIFY2(at > 0, qPrintable(text));
        ++at;
        // The list's first items in order, whole or cut with an ellipsis,
        // then the count of the others where it was cut.
        int shown = 0;
        while (shown < lists.at(i).size() && moreCount(lines.at(at)) < 0 && !lines.at(at).startsWith(QStringLiteral("……共"))) {
            const QString item = lists.at(i).at(shown);
            const QString line = lines.at(at);
            QVERIFY2(line == item || (line.endsWith(QChar(0x2026)) && item.startsWith(line.chopped(1))), qPrintable(line));
            QVERIFY2(BoxText::linesOf(line, room.columns) <= kItemLines, qPrintable(text));
            ++shown;
            ++at;
        }
        if (shown < lists.at(i).size()) {
            const QString more = lines.at(at);
            if (shown > 0)
                QCOMPARE(moreCount(more), int(lists.at(i).size()) - shown);
            else
                QCOMPARE(more, QStringLiteral("……共 %1 个订单，见详细信息").arg(lists.at(i).size()));
            QVERIFY(more.endsWith(QStringLiteral("，见详细信息")));
        }
    }

    // The details: empty when nothing was cut, else every item of every
    // list, whole.
    const QString details = box.details(room);
    QCOMPARE(!details.isEmpty(), cut);
    QCOMPARE(text == box.whole(), !cut);
    if (cut) {
        const QStringList detailLines = details.split(QLatin1Char('\n'));
        for (const QStringList &list : lists) {
            for (const QString &item : list)
                QVERIFY(detailLines.contains(item));
        }
        QVERIFY(details.endsWith(question));
    }
}

void TestBoxText::detailsHold_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("chars");
    QTest::addColumn<bool>("bounded");

    // 500 folders of 200 characters: 92 of them were in the details.
    QTest::newRow("500 folders of 200 characters") << 500 << 200 << false;
    QTest::newRow("3,300 failures") << 3300 << 60 << false;
    QTest::newRow("10,000 paths of 200 characters") << 10000 << 200 << false;
    QTest::newRow("past what the details hold") << 50000 << 200 << true;
}

// What "见详细信息" promises: the details hold every item the box leaves
// out. Past their bound (no run lists so much) the box says how many they
// hold, and the details how many they leave out.
void TestBoxText::detailsHold()
{
    QFETCH(int, count);
    QFETCH(int, chars);
    QFETCH(bool, bounded);

    const QStringList list = items(QStringLiteral("订单 A"), count, chars);
    BoxText box(QStringLiteral("以下订单的目录不在分店的公共目录内："));
    box.list(list, QStringLiteral("目录")).line(QStringLiteral("选“是”一并删除；选“否”则这些订单不删除。"));
    const QString text = box.text();
    const QStringList details = box.details().split(QLatin1Char('\n'));
    QCOMPARE(details.first(), QStringLiteral("以下订单的目录不在分店的公共目录内："));
    QCOMPARE(details.last(), QStringLiteral("选“是”一并删除；选“否”则这些订单不删除。"));
    if (!bounded) {
        QCOMPARE(details.size(), count + 2);
        QCOMPARE(details.mid(1, count), list);
        QVERIFY2(text.contains(QStringLiteral("，见详细信息")), qPrintable(text));
        return;
    }
    const int held = details.size() - 3;
    QVERIFY(held > 10000 && held < count);
    QCOMPARE(details.mid(1, held), list.mid(0, held));
    QCOMPARE(details.at(held + 1).left(15), QStringLiteral("……另有 %1 项未能列出").arg(count - held).left(15));
    const int shown = text.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^订单 A"))).size();
    QVERIFY2(text.contains(QStringLiteral("……另有 %1 个目录，详细信息列出其中 %2 个").arg(count - shown).arg(held - shown)),
             qPrintable(text));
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
