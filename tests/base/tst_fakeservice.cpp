/*
 * Runs the fake order service end to end over real sockets: form decoding, login, shop switching
 * and unknown actions, HTTP/1.1 framing on a kept-alive connection (pipelined, split, delayed,
 * Expect and oversized heads), token checks, TLS trust, connection counting, served files and the
 * demo data set. Each test starts its own FakeOrderService and talks to it either through
 * QNetworkAccessManager (postJson) or through RawClient, which writes hand-built requests from
 * postText and collects raw bytes. splitReplies then cuts those bytes into whole replies by their
 * Content-Length, so tests can wait until a given number of replies has fully arrived.
 */
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/fakeservice/fakeorderservice.h"

namespace {

// Complete HTTP replies found at the start of the bytes read so far.
QList<QByteArray> splitReplies(const QByteArray &bytes)
{
    QList<QByteArray> replies;
    int pos = 0;
    while (true) {
        // Each pass consumes one reply: find the end of its head, read its Content-Length, and
        // take it only if the whole body is already there.
        const int headEnd = bytes.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const QByteArray head = bytes.mid(pos, headEnd - pos);
        // The head is lowercased for the search only, so any capitalisation of the header matches;
        // a reply without Content-Length (such as an interim 100 Continue) ends the split there.
        const int at = head.toLower().indexOf("content-length:");
        if (at < 0)
            break;
        const int lineEnd = head.indexOf("\r\n", at);
        // 15 is the length of "content-length:". For a head holding "Content-Length: 42\r\n", the
        // slice after it is " 42", which trims to 42; if the header is the head's last line,
        // lineEnd is -1 and the rest of the head is taken.
        const int length = head.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toInt();
        // A reply whose body is still arriving is not counted yet. With headEnd 100 and length 42,
        // 146 bytes are needed; any trailing partial reply stays unreturned until more bytes come.
        if (bytes.size() < headEnd + 4 + length)
            break;
        replies.append(bytes.mid(pos, headEnd + 4 + length - pos));
        // The next reply starts right after this body, which lets back-to-back replies in one read
        // be split.
        pos = headEnd + 4 + length;
    }
    return replies;
}

QByteArray bodyOf(const QByteArray &reply)
{
    // Expects one complete reply: everything after its first blank line is the body.
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

// Content-Length is taken from the body's real size. Each line in extraHeaders must end in CRLF,
// because it is placed just before the blank line that closes the head.
QByteArray postText(const QByteArray &query, const QByteArray &body, const QByteArray &extraHeaders = QByteArray())
{
    return "POST /index.php?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// A plain TCP client that collects what the server sends.
struct RawClient
{
    QTcpSocket socket;
    QByteArray received;

    bool connectTo(const FakeOrderService &fake)
    {
        // The readyRead handler is wired before connecting, so no bytes are lost. received keeps
        // growing for the client's whole life; tests clear it when they want a fresh count.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this]() { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, fake.port());
        // False if the connection is not up within 5 seconds.
        return socket.waitForConnected(5000);
    }
};

// Posts a form body with Qt's own client and returns the reply's JSON object.
QJsonObject postJson(QNetworkAccessManager &manager, const QString &url, const QByteArray &body)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = manager.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The wait's result is ignored here. If the reply is not in time or its body is not JSON,
    // fromJson yields no object and the empty QJsonObject makes the caller's comparison fail.
    finished.wait(5000);
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return object;
}

} // namespace

class TestFakeService : public QObject
{
    Q_OBJECT

private slots:
    void decodeForm_data();
    void decodeForm();
    void loginOverQtNetwork_data();
    void loginOverQtNetwork();
    void switchShopAndUnknownAction();
    void keepAliveWithRequestInPieces();
    void connectionCloseIsHonoured();
    void delayedReplyKeepsOrderOnConnection();
    void expectContinueAndOversizedHead();
    void expectedToken();
    void tlsTrustedAndUntrusted();
    void countsAcceptedConnections();
    void servesAddedFiles();
    void demoRepliesAreReal();
};

void TestFakeService::decodeForm_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected"); // name, value, name, value...

    // Empty pairs from leading or doubled '&' are dropped rather than returned as empty names.
    QTest::newRow("leading and doubled &") << QByteArray("&a=1&&b=2") << QStringList{"a", "1", "b", "2"};
    // A raw '+' is not read as a space, unlike HTML form encoding; only %2B and a raw '+' both
    // give '+'.
    QTest::newRow("raw plus stays plus") << QByteArray("p=a+b") << QStringList{"p", "a+b"};
    QTest::newRow("encoded plus") << QByteArray("p=a%2Bb") << QStringList{"p", "a+b"};
    QTest::newRow("raw utf-8") << QByteArray("n=旗舰店") << QStringList{"n", "旗舰店"};
    QTest::newRow("escaped utf-8") << QByteArray("n=%E6%97%97") << QStringList{"n", "旗"};
    // Malformed or truncated percent escapes are kept literally instead of failing the whole body.
    QTest::newRow("bad escape kept") << QByteArray("n=100%&m=%zz%4") << QStringList{"n", "100%", "m", "%zz%4"};
    // A name without '=' and a name with nothing after '=' both decode to an empty value.
    QTest::newRow("no value") << QByteArray("flag&x=") << QStringList{"flag", "", "x", ""};
    QTest::newRow("equals inside value") << QByteArray("k=a=b") << QStringList{"k", "a=b"};
}

void TestFakeService::decodeForm()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QStringList actual;
    // Pairs are flattened in order, so the comparison also checks their order and that none are
    // merged or dropped.
    for (const auto &pair : FakeOrderService::decodeForm(body))
        actual << pair.first << pair.second;
    QCOMPARE(actual, expected);
}

void TestFakeService::loginOverQtNetwork_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // The code is compared as the string "1" or "0", not as a JSON number; the messages must match
    // exactly.
    QTest::newRow("right password") << QByteArray("username=tester&password=secret") << "1" << "登录成功";
    QTest::newRow("wrong password") << QByteArray("username=tester&password=secret2") << "0" << "账号或密码错误";
    QTest::newRow("unknown account") << QByteArray("username=nobody&password=secret") << "0" << "账号或密码错误";
}

void TestFakeService::loginOverQtNetwork()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, message);

    FakeOrderService fake;
    QVERIFY(fake.start());
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(fake.indexUrl() + "g=QuorplexDPc&m=public&a=dologin"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The token and version are appended so the recorded body can be checked byte for byte below.
    QNetworkReply *reply = manager.post(request, body + "&token=T&version=1.4.2");
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/json; charset=utf-8"));
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    QCOMPARE(object.value("code"), QJsonValue(code));
    QCOMPARE(object.value("message").toString(), message);
    // Account and shop fields are checked only on success.
    if (code == "1") {
        QCOMPARE(object.value("UID"), QJsonValue("501"));
        QCOMPARE(object.value("SUPERID"), QJsonValue("9001"));
        QCOMPARE(object.value("EID"), QJsonValue("7001"));
        const QJsonArray shops = object.value("shop_data").toArray();
        QCOMPARE(shops.size(), 2);
        QCOMPARE(shops.at(0).toObject().value("id"), QJsonValue("11"));
        QCOMPARE(shops.at(0).toObject().value("goodsfoldernamerule"), QJsonValue(""));
        // The second shop's folder-name rule is JSON text stored inside a string value, so it is
        // parsed a second time.
        const QJsonDocument rule =
            QJsonDocument::fromJson(shops.at(1).toObject().value("goodsfoldernamerule").toString().toUtf8());
        QVERIFY(rule.isArray());
    }
    // Recorded requests are looked up by the query without the g part, which is stored separately
    // in the record's g field.
    const auto recorded = fake.requestsFor("&m=public&a=dologin");
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.at(0).g, QStringLiteral("QuorplexDPc"));
    QCOMPARE(recorded.at(0).field("token"), QStringLiteral("T"));
    QCOMPARE(recorded.at(0).body, body + "&token=T&version=1.4.2");
}

void TestFakeService::switchShopAndUnknownAction()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    QNetworkAccessManager manager;
    auto post = [&](const QString &query, const QByteArray &body) { return postJson(manager, fake.indexUrl() + query, body); };
    QJsonObject reply = post("g=QuorplexDPc&m=public&a=switch_shop", "shopid=12");
    QCOMPARE(reply.value("code"), QJsonValue("1"));
    QCOMPARE(reply.value("EID"), QJsonValue("7002"));
    QCOMPARE(reply.value("SUPERID"), QJsonValue("9001"));
    // An unknown shop id fails with its text under "msg", not "message".
    reply = post("g=QuorplexDPc&m=public&a=switch_shop", "shopid=99");
    QCOMPARE(reply.value("code"), QJsonValue("0"));
    QCOMPARE(reply.value("msg"), QJsonValue("门店不存在"));
    reply = post("g=QuorplexDPc&m=public&a=nothing", "x=1");
    QCOMPARE(reply.value("message"), QJsonValue("未知的接口"));
    // The actions live in the service's own group only.
    reply = post("g=Other&m=public&a=dologin", "username=tester&password=secret");
    QCOMPARE(reply.value("code"), QJsonValue("0"));
}

void TestFakeService::keepAliveWithRequestInPieces()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    RawClient client;
    QVERIFY(client.connectTo(fake));
    QTcpSocket &socket = client.socket;
    QByteArray &received = client.received;

    // Two requests back to back in one write, then a third that arrives
    // byte-range by byte-range with the event loop running in between.
    socket.write(postText("g=QuorplexDPc&m=public&a=switch_shop", "shopid=11")
                 + postText("g=QuorplexDPc&m=public&a=switch_shop", "shopid=12"));
    const QByteArray third = postText("g=QuorplexDPc&m=public&a=dologin", "username=tester&password=secret");
    // The first two replies are awaited before the third request is sent, so the third arrives on
    // a connection that has already served pipelined requests.
    QTRY_COMPARE_WITH_TIMEOUT(splitReplies(received).size(), 2, 5000);
    // Seven-byte pieces with a short wait between them make the server see the head and body split
    // across many reads.
    for (int i = 0; i < third.size(); i += 7) {
        socket.write(third.mid(i, 7));
        socket.flush();
        QTest::qWait(1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(splitReplies(received).size(), 3, 5000);
    const QList<QByteArray> replies = splitReplies(received);
    QVERIFY(replies.at(0).startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(replies.at(0).contains("Content-Type: application/json; charset=utf-8\r\n"));
    QCOMPARE(QJsonDocument::fromJson(bodyOf(replies.at(0))).object().value("EID"), QJsonValue("7001"));
    QCOMPARE(QJsonDocument::fromJson(bodyOf(replies.at(1))).object().value("EID"), QJsonValue("7002"));
    QCOMPARE(QJsonDocument::fromJson(bodyOf(replies.at(2))).object().value("UID"), QJsonValue("501"));
    // The connection stays open after three replies, because no request asked to close it.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(fake.requests().size(), 3);
    QCOMPARE(fake.requests().at(2).field("password"), QStringLiteral("secret"));
}

void TestFakeService::connectionCloseIsHonoured()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    RawClient client;
    QVERIFY(client.connectTo(fake));
    QTcpSocket &socket = client.socket;
    QByteArray &received = client.received;
    // With "Connection: close" the server must reply once, echo the header and then drop the
    // connection.
    socket.write(postText("g=QuorplexDPc&m=public&a=switch_shop", "shopid=11", "Connection: close\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(splitReplies(received).size(), 1);
    QVERIFY(received.contains("Connection: close\r\n"));
}

void TestFakeService::delayedReplyKeepsOrderOnConnection()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    // The login reply is held back 300 ms; the switch_shop request pipelined behind it must still
    // be answered second.
    fake.setFault("&m=public&a=dologin", FakeOrderService::Fault::Delay, QString(), 300);
    RawClient client;
    QVERIFY(client.connectTo(fake));
    QTcpSocket &socket = client.socket;
    QByteArray &received = client.received;
    socket.write(postText("g=QuorplexDPc&m=public&a=dologin", "username=tester&password=secret")
                 + postText("g=QuorplexDPc&m=public&a=switch_shop", "shopid=12"));
    QTRY_COMPARE_WITH_TIMEOUT(splitReplies(received).size(), 2, 5000);
    const QList<QByteArray> replies = splitReplies(received);
    QCOMPARE(QJsonDocument::fromJson(bodyOf(replies.at(0))).object().value("UID"), QJsonValue("501"));
    QCOMPARE(QJsonDocument::fromJson(bodyOf(replies.at(1))).object().value("EID"), QJsonValue("7002"));
}

void TestFakeService::expectContinueAndOversizedHead()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    RawClient client;
    QVERIFY(client.connectTo(fake));
    QTcpSocket &socket = client.socket;
    QByteArray &received = client.received;
    const QByteArray body = "shopid=11";
    const QByteArray whole = postText("g=QuorplexDPc&m=public&a=switch_shop", body, "Expect: 100-continue\r\n");
    // Only the head is written, so the body is sent only after the interim reply arrives.
    socket.write(whole.left(whole.size() - body.size()));
    QTRY_VERIFY_WITH_TIMEOUT(received.startsWith("HTTP/1.1 100 Continue\r\n\r\n"), 5000);
    // The interim reply carries no Content-Length and would stop splitReplies, so it is cleared
    // before counting the final reply.
    received.clear();
    socket.write(body);
    QTRY_COMPARE_WITH_TIMEOUT(splitReplies(received).size(), 1, 5000);
    // bodyOf works on received directly, because received now holds only the one final reply.
    QCOMPARE(QJsonDocument::fromJson(bodyOf(received)).object().value("EID"), QJsonValue("7001"));

    // A head that never ends is refused instead of buffered for ever.
    received.clear();
    // About 70 KiB of a single header and no blank line: the server must refuse it with 431 and
    // close, not wait for an end.
    socket.write("POST /index.php HTTP/1.1\r\nX-Filler: " + QByteArray(70 * 1024, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(received.startsWith("HTTP/1.1 431 "));
}

void TestFakeService::expectedToken()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    // With an expected token set, a login carrying any other token fails even when the password is
    // right.
    fake.setExpectedToken("good");
    QNetworkAccessManager manager;
    auto login = [&](const QByteArray &token) {
        return postJson(manager, fake.indexUrl() + "g=QuorplexDPc&m=public&a=dologin",
                        "username=tester&password=secret&token=" + token);
    };
    QCOMPARE(login("good").value("code"), QJsonValue("1"));
    QCOMPARE(login("bad").value("code"), QJsonValue("0"));
}

void TestFakeService::tlsTrustedAndUntrusted()
{
    // The default configuration read below has to trust the test CA for the Tls case to pass.
    FakeOrderService::trustTestCa();
    // The same verifying client is expected to succeed against Tls and fail the handshake against
    // TlsUntrusted.
    for (auto mode : {FakeOrderService::Mode::Tls, FakeOrderService::Mode::TlsUntrusted}) {
        FakeOrderService fake;
        QVERIFY(fake.start(mode));
        QVERIFY(fake.baseUrl().startsWith("https://127.0.0.1:"));
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(fake.indexUrl() + "g=QuorplexDPc&m=public&a=switch_shop"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
        cfg.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(cfg);
        QNetworkReply *reply = manager.post(request, "shopid=11");
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The longer wait leaves time for the TLS handshake.
        QVERIFY(finished.wait(10000));
        if (mode == FakeOrderService::Mode::Tls) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("code"), QJsonValue("1"));
        } else {
            QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
            // A failed handshake must not reach request handling, so nothing is recorded.
            QVERIFY(fake.requests().isEmpty());
        }
        reply->deleteLater();
    }
}

void TestFakeService::countsAcceptedConnections()
{
    FakeOrderService::trustTestCa();
    FakeOrderService fake;
    QVERIFY(fake.start(FakeOrderService::Mode::Tls));
    const QString url = fake.indexUrl() + "g=QuorplexDPc&m=public&a=switch_shop";
    {
        // Two requests of one client ride one kept-alive connection.
        QNetworkAccessManager manager;
        QCOMPARE(postJson(manager, url, "shopid=11").value("code"), QJsonValue("1"));
        QCOMPARE(postJson(manager, url, "shopid=11").value("code"), QJsonValue("1"));
        QCOMPARE(fake.acceptedConnections(), 1);
    }
    // A second manager opens its own connection, which makes the count 2.
    QNetworkAccessManager other;
    QCOMPARE(postJson(other, url, "shopid=11").value("code"), QJsonValue("1"));
    QCOMPARE(fake.acceptedConnections(), 2);
    // A new start counts afresh.
    QVERIFY(fake.start(FakeOrderService::Mode::Tls));
    QCOMPARE(fake.acceptedConnections(), 0);
}

void TestFakeService::servesAddedFiles()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    // The explicit length of 12 keeps every byte. The body is compared byte for byte, so it need
    // not be a whole image.
    const QByteArray data("\x89PNG\r\n\x1a\nrest", 12);
    // The name has a space and non-ASCII characters; the returned URL lies under baseUrl() +
    // "/files/".
    const QString url = fake.addFile(QStringLiteral("样片 1.png"), data, QStringLiteral("image/png"));
    QVERIFY(url.startsWith(fake.baseUrl() + "/files/"));
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
    QCOMPARE(reply->readAll(), data);
    reply->deleteLater();

    // A path under /files/ with no added file must give a 404, reported as ContentNotFoundError.
    QNetworkReply *missing = manager.get(QNetworkRequest(QUrl(fake.baseUrl() + "/files/99/none.png")));
    QSignalSpy missingFinished(missing, &QNetworkReply::finished);
    QVERIFY(missingFinished.wait(5000));
    QCOMPARE(missing->error(), QNetworkReply::ContentNotFoundError);
    missing->deleteLater();
}

// The demo's replies hold what a real service hands out: no "{netpath}"
// or other placeholder of the data files in any reply that reads an order,
// and a picture behind every stored original the import window shows.
void TestFakeService::demoRepliesAreReal()
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points at an empty temporary folder for this test; the scope guard puts it back even
    // when a QVERIFY returns early.
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([&]() { qputenv("HOME", oldHome); });
    FakeOrderService fake;
    const QString data = QFINDTESTDATA("../fakeservice/demo-data.json");
    QVERIFY(!data.isEmpty());
    // The base model loads first; then every *.json in the demo folder is merged in name order,
    // and QVERIFY2 names the file that fails to merge.
    QVERIFY(fake.loadModelFile(data));
    const QDir extra(QFileInfo(data).dir().filePath(QStringLiteral("demo")));
    const QStringList extraFiles = extra.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    QVERIFY(extraFiles.contains(QStringLiteral("importfiles.json")));
    for (const QString &name : extraFiles)
        QVERIFY2(fake.mergeModelFile(extra.filePath(name)), qPrintable(name));
    QVERIFY(fake.start());
    QNetworkAccessManager manager;
    // Matches a brace-wrapped identifier such as "{netpath}" anywhere in a reply's compact JSON.
    const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z_][A-Za-z0-9_]*\\}"));
    int checked = 0;
    // Counts every call. On a placeholder, it logs 160 characters around the match (a match at 500
    // prints from 420) and returns an empty object, so the caller's check fails.
    const auto post = [&](const QString &action, const QString &body) {
        const QJsonObject reply = postJson(manager, fake.indexUrl() + QStringLiteral("g=QuorplexDPc") + action, body.toUtf8());
        const QString text = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        const QRegularExpressionMatch match = placeholder.match(text);
        if (match.hasMatch())
            qWarning().noquote() << action << body << text.mid(qMax(0, match.capturedStart() - 80), 160);
        ++checked;
        return match.hasMatch() ? QJsonObject() : reply;
    };
    QStringList orderIds;
    // Every shop is switched to and then listed with both list actions.
    for (const QJsonValue &shop : fake.modelStore().list(QStringLiteral("shops"))) {
        const QString shopId = shop.toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!post(QStringLiteral("&m=public&a=switch_shop"), QStringLiteral("shopid=") + shopId).isEmpty());
        for (const char *action : {"&m=order&a=order_list", "&m=order&a=order_list_type_1"}) {
            const QJsonObject reply =
                post(QLatin1String(action), QStringLiteral("keyword=&searchtype=1&shopid=") + shopId);
            QVERIFY2(reply.value(QStringLiteral("code")) == QJsonValue(QStringLiteral("1")), action);
        }
    }
    // Order ids come from the loaded model, not from the list replies.
    for (const QJsonValue &order : fake.modelStore().list(QStringLiteral("orders")))
        orderIds << order.toObject().value(QStringLiteral("order_photo_id")).toString();
    QSet<QString> urls;
    for (const QString &id : qAsConst(orderIds)) {
        // Each order gets three posts. With the per-shop posts, checked ends above three times the
        // order count whenever there is at least one shop.
        for (const char *action : {"&m=order&a=getorderphotoimg", "&m=order&a=orderphotodetail"})
            QVERIFY2(!post(QLatin1String(action), QStringLiteral("order_photo_id=") + id).isEmpty(), action);
        const QJsonObject pics = post(QStringLiteral("&m=order&a=getorder_pics"),
                                      QStringLiteral("order_photo_id=%1&timestamp=7").arg(id));
        QCOMPARE(pics.value(QStringLiteral("code")), QJsonValue(QStringLiteral("1")));
        // Every original image entry needs a URL; the set removes duplicates shared between
        // orders.
        for (const QJsonValue &item : pics.value(QStringLiteral("images_yuanpian")).toArray()) {
            const QString url = item.toObject().value(QStringLiteral("url")).toString();
            QVERIFY2(!url.isEmpty(), qPrintable(id));
            urls.insert(url);
        }
    }
    // The design-split orders hold stored originals: their pictures are served.
    QVERIFY(!urls.isEmpty());
    // Each distinct URL has to be served and decode as an image, so an entry cannot point to a
    // missing or unreadable file.
    for (const QString &url : qAsConst(urls)) {
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY2(!QImage::fromData(reply->readAll()).isNull(), qPrintable(url));
        reply->deleteLater();
    }
    // With 2 shops and 5 orders: 2 × 3 + 5 × 3 = 21, which is more than 15. This proves the loops
    // ran and did not stop early.
    QVERIFY(checked > orderIds.size() * 3);
}

// QTEST_MAIN builds the test application and its event loop; the moc include provides the slots'
// metadata.
QTEST_MAIN(TestFakeService)
#include "tst_fakeservice.moc"
