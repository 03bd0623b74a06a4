/*
 * Checks that FormField::encodeValue percent-encodes only the characters that carry meaning in a
 * form body (&, +, =, #, %, control characters) and leaves other ASCII, UTF-8 and backslashes raw.
 * It also checks that FormBody joins its fields in the order they were added.
 */
#include <QtTest>

#include "base/formfield.h"

class TestFormField : public QObject
{
    Q_OBJECT

private slots:
    void encodeValue_data();
    void encodeValue();
    void bodyKeepsOrder();
};

void TestFormField::encodeValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain ascii") << "abc-123_./:" << QByteArray("abc-123_./:");
    QTest::newRow("ampersand and plus") << "a&b+c" << QByteArray("a%26b%2Bc");
    // Each sign is escaped, the percent sign too: "=" becomes %3D, "#" becomes %23 and "%" becomes
    // %25. So "%3" reads back as itself, not as an escaped byte.
    QTest::newRow("equals, hash, percent") << "x=1#2%3" << QByteArray("x%3D1%232%253");
    // The raw UTF-8 bytes still read back whole, because fromPercentEncoding decodes the result as
    // UTF-8.
    QTest::newRow("utf-8 stays raw") << "张三" << QString("张三").toUtf8();
    QTest::newRow("control characters") << "a\nb\tc" << QByteArray("a%0Ab%09c");
    QTest::newRow("backslash path stays") << "\\\\NAS\\a b" << QByteArray("\\\\NAS\\a b");
}

void TestFormField::encodeValue()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(FormField::encodeValue(value), expected);
    // What a form decoder reads back is the value itself.
    QCOMPARE(QUrl::fromPercentEncoding(FormField::encodeValue(value)), value);
}

void TestFormField::bodyKeepsOrder()
{
    const QByteArray body = FormBody().add(QStringLiteral("username"), QStringLiteral("demo"))
                                .add(QStringLiteral("password"), QStringLiteral("p&w=+"))
                                .add(QStringLiteral("count"), 3);
    // The int 3 is written as its decimal digits.
    QCOMPARE(body, QByteArray("username=demo&password=p%26w%3D%2B&count=3"));
}

QTEST_GUILESS_MAIN(TestFormField)
#include "tst_formfield.moc"
