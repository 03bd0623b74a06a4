#include <QtTest>

#include "base/logredact.h"

class TestLogRedact : public QObject
{
    Q_OBJECT

private slots:
    void secrets_data();
    void secrets();
};

void TestLogRedact::secrets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("form body") << QStringLiteral("username=demo&password=p%26w&token=abc&uid=7")
                               << QStringLiteral("username=demo&password=***&token=***&uid=7");
    QTest::newRow("pwd field first") << QStringLiteral("pwd=x1&a=2") << QStringLiteral("pwd=***&a=2");
    QTest::newRow("address with the token last")
        << QStringLiteral("https://h/index.php?g=G&m=order&a=getbarcodegen&order_photo_id=9&token=0123abcd")
        << QStringLiteral("https://h/index.php?g=G&m=order&a=getbarcodegen&order_photo_id=9&token=***");
    QTest::newRow("address with the token first") << QStringLiteral("http://h/p?token=abc&x=1")
                                                  << QStringLiteral("http://h/p?token=***&x=1");
    QTest::newRow("Qt's error text around an address")
        << QStringLiteral("Error transferring http://h/i?a=b&token=abc - server replied: Not Found")
        << QStringLiteral("Error transferring http://h/i?a=b&token=*** - server replied: Not Found");
    QTest::newRow("quoted address") << QStringLiteral("QUrl(\"http://h/i?token=abc\")")
                                    << QStringLiteral("QUrl(\"http://h/i?token=***\")");
    QTest::newRow("name in other letter case") << QStringLiteral("Password=x&TOKEN=y")
                                               << QStringLiteral("Password=***&TOKEN=***");
    QTest::newRow("access token") << QStringLiteral("a=1&access_token=zz") << QStringLiteral("a=1&access_token=***");
    QTest::newRow("address inside a value") << QStringLiteral("next=http%3A%2F%2Fh%2Fi%3Ftoken%3Dabc%26a%3D1")
                                            << QStringLiteral("next=http%3A%2F%2Fh%2Fi%3Ftoken%3D***");
    QTest::newRow("json members") << QStringLiteral("{\"password\": \"a\\\"b\", \"token\":123, \"uid\":\"5\"}")
                                  << QStringLiteral("{\"password\": \"***\", \"token\":\"***\", \"uid\":\"5\"}");
    QTest::newRow("empty value") << QStringLiteral("password=&a=1") << QStringLiteral("password=***&a=1");
    QTest::newRow("a name that only ends alike") << QStringLiteral("tokens=1&mypwdx=2")
                                                 << QStringLiteral("tokens=1&mypwdx=2");
    QTest::newRow("nothing secret") << QStringLiteral("shopid=12&uid=7") << QStringLiteral("shopid=12&uid=7");
}

void TestLogRedact::secrets()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LogRedact::secrets(text), expected);
}

QTEST_GUILESS_MAIN(TestLogRedact)
#include "tst_logredact.moc"
