/*
 * Checks that LogRedact::secrets replaces the values of secret fields (password, pwd, token,
 * access_token) in log text with ***. The first table pairs raw text (form bodies, addresses, free
 * error text, percent-encoded values and JSON) with the exact output expected. The second builds
 * real login bodies through OrderService::loginBody, appends the envelope fields, and requires one
 * fixed redacted string whatever the password holds.
 */
#include <QtTest>

#include "base/logredact.h"
#include "base/orderservice.h"

class TestLogRedact : public QObject
{
    Q_OBJECT

private slots:
    void secrets_data();
    void secrets();
    void loginBody_data();
    void loginBody();
};

void TestLogRedact::secrets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A form value is masked up to the next &, even when it holds an encoded character such as
    // %26.
    QTest::newRow("form body") << QStringLiteral("username=demo&password=p%26w&token=abc&uid=7")
                               << QStringLiteral("username=demo&password=***&token=***&uid=7");
    QTest::newRow("pwd field first") << QStringLiteral("pwd=x1&a=2") << QStringLiteral("pwd=***&a=2");
    QTest::newRow("address with the token last")
        << QStringLiteral("https://h/index.php?g=G&m=order&a=getbarcodegen&order_photo_id=9&token=0123abcd")
        << QStringLiteral("https://h/index.php?g=G&m=order&a=getbarcodegen&order_photo_id=9&token=***");
    QTest::newRow("address with the token first") << QStringLiteral("http://h/p?token=abc&x=1")
                                                  << QStringLiteral("http://h/p?token=***&x=1");
    // A value may hold blanks and quotes: in free text, what follows a
    // secret goes with it.
    QTest::newRow("Qt's error text around an address")
        << QStringLiteral("Error transferring http://h/i?a=b&token=abc - server replied: Not Found")
        << QStringLiteral("Error transferring http://h/i?a=b&token=***");
    // The closing quote and parenthesis go too, since everything after a secret in free text is
    // dropped.
    QTest::newRow("quoted address") << QStringLiteral("QUrl(\"http://h/i?token=abc\")")
                                    << QStringLiteral("QUrl(\"http://h/i?token=***");
    // Field names match in any letter case, and each name keeps its own case in the output.
    QTest::newRow("name in other letter case") << QStringLiteral("Password=x&TOKEN=y")
                                               << QStringLiteral("Password=***&TOKEN=***");
    QTest::newRow("access token") << QStringLiteral("a=1&access_token=zz") << QStringLiteral("a=1&access_token=***");
    // A percent-encoded address inside a value is searched too: %3D after token counts as =, and
    // the rest of the encoded text is dropped.
    QTest::newRow("address inside a value") << QStringLiteral("next=http%3A%2F%2Fh%2Fi%3Ftoken%3Dabc%26a%3D1")
                                            << QStringLiteral("next=http%3A%2F%2Fh%2Fi%3Ftoken%3D***");
    // In JSON the value is replaced through its closing quote, skipping escaped quotes, and a bare
    // number is replaced by the masked text in quotes.
    QTest::newRow("json members") << QStringLiteral("{\"password\": \"a\\\"b\", \"token\":123, \"uid\":\"5\"}")
                                  << QStringLiteral("{\"password\": \"***\", \"token\":\"***\", \"uid\":\"5\"}");
    QTest::newRow("json member with blanks and escaped quotes")
        << QStringLiteral("{\"password\":\"Spring \\\"day\\\" (2024)\",\"uid\":\"5\"}")
        << QStringLiteral("{\"password\":\"***\",\"uid\":\"5\"}");
    // A value the log cut off still gets a closing quote after the mask.
    QTest::newRow("json member cut short by the log") << QStringLiteral("{\"uid\":\"5\",\"password\": \"Spring da")
                                                      << QStringLiteral("{\"uid\":\"5\",\"password\": \"***\"");
    // An array value ends the output right after the mask, so the uid member after it is lost too.
    QTest::newRow("json member holding an array") << QStringLiteral("{\"token\": [\"a b\", \"c\"], \"uid\": 5}")
                                                  << QStringLiteral("{\"token\": \"***\"");
    QTest::newRow("empty value") << QStringLiteral("password=&a=1") << QStringLiteral("password=***&a=1");
    // tokens and mypwdx only contain a secret name, so both stay as they are.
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

// The login body as the service client logs it: the login's own fields,
// encoded as they are sent, then the envelope with the token. No piece of
// the password survives, whatever it holds.
void TestLogRedact::loginBody_data()
{
    QTest::addColumn<QString>("password");

    QTest::newRow("blanks") << QStringLiteral("Spring day 2024");
    QTest::newRow("double quote") << QStringLiteral("Studio\"2024 x");
    QTest::newRow("single quote") << QStringLiteral("it's mine");
    QTest::newRow("parentheses") << QStringLiteral("(sun) rise)set(");
    QTest::newRow("chinese") << QStringLiteral("春日 摄影2024");
    QTest::newRow("percent signs") << QStringLiteral("100% off %26 %3D");
    QTest::newRow("form's own characters") << QStringLiteral("a&b=c+d #e");
    QTest::newRow("json member inside") << QStringLiteral("{\"password\": \"x y\"}");
    QTest::newRow("backslash and tab") << QStringLiteral("a\\\" b\tc");
    QTest::newRow("trailing blank") << QStringLiteral("last one ");
}

void TestLogRedact::loginBody()
{
    QFETCH(QString, password);
    // The envelope follows the login fields, so the mask must end at the real & before token and
    // not at any &, = or % inside the encoded password.
    const QByteArray body = OrderService::loginBody(QStringLiteral("demo"), password)
        + "&token=0123456789abcdef0123456789abcdef&version=1.4.2&architecture=64&uid=&device=windows";
    QCOMPARE(LogRedact::secrets(QString::fromUtf8(body)),
             QStringLiteral("username=demo&password=***&token=***&version=1.4.2&architecture=64&uid=&device=windows"));
}

QTEST_GUILESS_MAIN(TestLogRedact)
#include "tst_logredact.moc"
