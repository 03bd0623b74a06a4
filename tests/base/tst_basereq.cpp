/*
 * Tests the request class BaseReq against a local fake order service and against small TCP servers
 * written inline. Each test points the global index URL at its own server, then sends posts, GETs,
 * whole image downloads or streamed downloads. It waits with QTRY macros until the callback count
 * reaches its value, then checks the outcome, what the server recorded and the captured log lines.
 * init saves the global token, index URL and user ID and cleanup restores them, together with
 * BaseReq's static limits (transfer time-out, request deadline, reply size cap, download deadline,
 * stall window), which several tests shrink. A message handler installed once gathers every log
 * line into s_log, which is cleared before each test, so tests can look for a logged cause and
 * prove that no secret was written.
 */
#include <atomic>
#include <memory>
#include <stdexcept>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/handover.h"
#include "tests/fakeservice/fakeorderservice.h"

// Registers DownloadEnd as a metatype so it can be a QTest data column and be read back with
// QFETCH in downloadTo and chunkedDownloadIsWholeOrFails.
Q_DECLARE_METATYPE(BaseReq::DownloadEnd)

namespace {

// Placed in g_token before every test. The redaction tests search each log line for this exact
// text, so it must be long and distinctive enough never to appear by chance.
const QString Token = QStringLiteral("0123456789abcdef0123456789abcdef");

// Record of a bool-style post callback: how many times it ran and what the last call passed. The
// count lets a test tell one delivery from a duplicate or from none.
struct PostResult
{
    // Polled by QTRY_COMPARE. It stays 0 when a destroyed or aborted request must call nothing.
    int calls = 0;
    bool ok = false;
    QJsonDocument doc;
};

// Record of an image download callback. The bytes and the detected MIME type are kept so tests can
// compare them with the file served.
struct ImageResult
{
    int calls = 0;
    bool ok = false;
    QByteArray data;
    QString mime;
};

// The result is held jointly by the lambda and the test. It lives as long as either one does, so a
// callback that comes late, or a test that returns early, never touches freed memory.
std::shared_ptr<PostResult> post(BaseReq &req, const QString &action, const QByteArray &params)
{
    auto result = std::make_shared<PostResult>();
    req.post(action, params, [result](bool ok, const QJsonDocument &doc) {
        ++result->calls;
        result->ok = ok;
        result->doc = doc;
    });
    return result;
}

// Same pattern as post, for downloadImage. The returned record fills in only once the reply is
// handled inside the event loop that QTRY spins.
std::shared_ptr<ImageResult> download(BaseReq &req, const QString &url)
{
    auto result = std::make_shared<ImageResult>();
    req.downloadImage(url, [result](bool ok, const QByteArray &data, const QString &mime) {
        ++result->calls;
        result->ok = ok;
        result->data = data;
        result->mime = mime;
    });
    return result;
}

// Makes real, decodable bytes of a small 12 by 8 single-colour picture in the named format,
// written into memory through a QBuffer. The tests serve these bytes and compare them, so they are
// what Qt's writer for that format produced.
QByteArray encodeImage(const char *format)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format string picks Qt's image writer. PNG, JPEG, BMP, WEBP and PPM are used in this
    // file.
    image.save(&buffer, format);
    return bytes;
}

// Qt writes no GIF; a 1x1 GIF89a made by hand.
const QByteArray TinyGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                         "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                         "D\x01\x00;",
                         43);

// Log lines of every category while a test runs.
QStringList s_log;
// The handler that was active before captureMessage, kept so captured messages still reach the
// normal output.
QtMessageHandler s_previousHandler = nullptr;

// Each stored line reads "category: message", the form that logRedaction matches with its
// startsWith test and its full-line comparison.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // context.category may be null. The empty literal keeps fromLatin1 from reading a null
    // pointer, and such lines then begin with ": ".
    s_log.append(QString::fromLatin1(context.category ? context.category : "") + QLatin1String(": ") + message);
    // Chaining to the earlier handler leaves the usual test output unchanged while the copy is
    // kept.
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

} // namespace

// QtTest runs the private slots in the order they are declared. Each name_data slot fills the rows
// of the slot with the same name. Test order matters here because of the Expect header (see the
// note on refusedExpectationIsDroppedAndSentAgain).
class TestBaseReq : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void envelope_data();
    void envelope();
    void group_data();
    void group();
    void replyKinds_data();
    void replyKinds();
    void outcomeTellsLineFromReply_data();
    void outcomeTellsLineFromReply();
    void tlsVerification_data();
    void tlsVerification();
    void logRedaction();
    void failuresLogNoSecret_data();
    void failuresLogNoSecret();
    void redirectedDownloadFails();
    void transferTimeout_data();
    void transferTimeout();
    void deadlineAndSizeLimit_data();
    void deadlineAndSizeLimit();
    void repliesBoundToTheirRequests();
    void largeReplyArrivesWhole();
    void imageDownloadsBoundToTheirRequests();
    void destroyedWithReplyOpenCallsNothing();
    void sequentialCallsShareOneConnection_data();
    void sequentialCallsShareOneConnection();
    void requestObjectOnAnotherThread();
    void noCookieCarriedBetweenCalls();
    void sharedReplyOfDestroyedRequestIsAborted();
    // Last of those that look at the "Expect" header: the program stops
    // sending it once a server refused it.
    void refusedExpectationIsDroppedAndSentAgain();
    void getAfterPostOnSameObject();
    void abortEndsWithFailure();
    void detectImageMime_data();
    void detectImageMime();
    void downloadImage_data();
    void downloadImage();
    void downloadImageAsDataUrl();
    void throwingImageCallbackIsCaught();
    void downloadTo_data();
    void downloadTo();
    void chunkedDownloadIsWholeOrFails_data();
    void chunkedDownloadIsWholeOrFails();
    void drippingDownloadStalls_data();
    void drippingDownloadStalls();

private:
    // Globals overwritten by init, restored by cleanup, so tests leave the process as they found
    // it.
    QString m_savedToken;
    QString m_savedIndexUrl;
    QString m_savedUserId;
};

void TestBaseReq::initTestCase()
{
    // The default limits, checked before any test changes them. cleanup restores these same
    // numbers, so a change to a default has to be made here and in cleanup together.
    QCOMPARE(BaseReq::transferTimeout(), 60000);
    // Every request ends in bounded time and memory unless a test says otherwise.
    QCOMPARE(BaseReq::requestDeadline(), 120000);
    // 32 MiB reply cap. The download deadline below is 30 minutes in milliseconds.
    QCOMPARE(BaseReq::maxReplyBytes(), qint64(32 * 1024 * 1024));
    QCOMPARE(BaseReq::downloadDeadline(), 30 * 60 * 1000);
    // Makes the fake's test CA trusted, so Tls mode connects and TlsUntrusted is refused, as
    // tlsVerification expects.
    FakeOrderService::trustTestCa();
    // Turns on debug output of the request category, so the "url:" and "paras:" lines reach the
    // handler for the redaction checks.
    QLoggingCategory::setFilterRules(QStringLiteral("velquora.request.debug=true"));
    // Installed once for the whole run. The earlier handler is kept for chaining.
    s_previousHandler = qInstallMessageHandler(captureMessage);
}

void TestBaseReq::init()
{
    // Saved before being overwritten. Every test starts its own fake on a fresh port and sets
    // g_indexUrl to it.
    m_savedToken = g_token;
    m_savedIndexUrl = g_indexUrl;
    m_savedUserId = g_userId;
    // The known token, so tests can look for it in bodies and logs.
    g_token = Token;
    // Empty unless a test sets it. The "before login" envelope row shows that an empty uid is sent
    // as an empty value.
    g_userId.clear();
    // Each test sees only its own log lines.
    s_log.clear();
}

void TestBaseReq::cleanup()
{
    g_token = m_savedToken;
    g_indexUrl = m_savedIndexUrl;
    g_userId = m_savedUserId;
    // The setters are static, so without this reset a shortened time-out or cap from one test
    // would carry into the next.
    BaseReq::setTransferTimeout(60000);
    BaseReq::setRequestDeadline(120000);
    BaseReq::setMaxReplyBytes(32 * 1024 * 1024);
    BaseReq::setDownloadDeadline(30 * 60 * 1000);
    // Only drippingDownloadStalls shortens the stall window. Its default is 30 s.
    BaseReq::setStallWindow(30 * 1000);
}

// Rows give the caller's params, the user id, the exact body expected on the wire and the field
// names in the order the fake parsed them.
void TestBaseReq::envelope_data()
{
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("fieldNames");

    // What BaseReq appends after the caller's params. With params "shopid=12" and uid "U77" the
    // body is "shopid=12&token=<Token>&version=1.4.2&architecture=64&uid=U77&device=windows".
    const QByteArray tail = "&token=" + Token.toUtf8() + "&version=1.4.2&architecture=64&uid=";
    QTest::newRow("after login") << QByteArray("shopid=12") << "U77" << QByteArray("shopid=12" + tail + "U77&device=windows")
                                 << QStringList{"shopid", "token", "version", "architecture", "uid", "device"};
    QTest::newRow("before login: empty uid") << QByteArray("shopid=12") << "" << QByteArray("shopid=12" + tail + "&device=windows")
                                             << QStringList{"shopid", "token", "version", "architecture", "uid", "device"};
    // Params are sent as given, not escaped. A raw "&" inside a value makes the server read a
    // separate field "b", so callers must percent-encode their values themselves.
    QTest::newRow("raw & splits the field") << QByteArray("name=a&b") << "U1" << QByteArray("name=a&b" + tail + "U1&device=windows")
                                            << QStringList{"name", "b", "token", "version", "architecture", "uid", "device"};
    // Non-ASCII UTF-8 bytes in a value pass through unchanged.
    QTest::newRow("utf-8 kept") << QByteArray("keyword=张伟") << "U1" << QByteArray("keyword=张伟" + tail + "U1&device=windows")
                                << QStringList{"keyword", "token", "version", "architecture", "uid", "device"};
    // With no params the body starts with the "&" of the appended fields. The expected name list
    // still begins with token, so no empty field name is read ahead of it.
    QTest::newRow("no params") << QByteArray() << "U1" << QByteArray(tail + "U1&device=windows")
                               << QStringList{"token", "version", "architecture", "uid", "device"};
}

void TestBaseReq::envelope()
{
    QFETCH(QByteArray, params);
    QFETCH(QString, uid);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, fieldNames);

    // A fresh fake per row. start returning false (no port) fails the row at once.
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    g_userId = uid;
    BaseReq req;
    auto result = post(req, QStringLiteral("&m=public&a=switch_shop"), params);
    // Waits up to 10 s while spinning the event loop, so the reply is processed and the callback
    // runs.
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);

    QCOMPARE(fake.requests().size(), 1);
    const FakeOrderService::Request request = fake.requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    // The action string is appended to the index URL after a group parameter, which group() shows
    // depends on the action.
    QCOMPARE(request.target, QByteArray("/index.php?g=QuorplexDPc&m=public&a=switch_shop"));
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The body goes out with a declared length and not chunked, as the empty Transfer-Encoding
    // check that follows confirms.
    QCOMPARE(request.header("Content-Length"), QByteArray::number(body.size()));
    QVERIFY(request.header("Transfer-Encoding").isEmpty());
    QStringList names;
    for (const auto &field : request.fields)
        names << field.first;
    QCOMPARE(names, fieldNames);
    // field() returns the decoded value as the fake read it, so the uid and the token arrive
    // intact.
    QCOMPARE(request.field("uid"), uid);
    QCOMPARE(request.field("token"), Token);
}

// Only the exact action "&m=Version&a=check_update" goes to the public API group. A change of case
// in the module or in the action keeps the default group, so the match is case-sensitive.
void TestBaseReq::group_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("update check") << "&m=Version&a=check_update" << QByteArray("/index.php?g=publicapi&m=Version&a=check_update");
    QTest::newRow("module lower case") << "&m=version&a=check_update" << QByteArray("/index.php?g=QuorplexDPc&m=version&a=check_update");
    QTest::newRow("action other case") << "&m=Version&a=Check_Update" << QByteArray("/index.php?g=QuorplexDPc&m=Version&a=Check_Update");
    QTest::newRow("login") << "&m=public&a=dologin" << QByteArray("/index.php?g=QuorplexDPc&m=public&a=dologin");
}

void TestBaseReq::group()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, target);

    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    BaseReq req;
    auto result = post(req, action, "x=1");
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QCOMPARE(fake.requests().size(), 1);
    // The whole request target, group included, is compared.
    QCOMPARE(fake.requests().at(0).target, target);
}

// code is the expected value of the reply's "code" key. Undefined stands for an absent key, and it
// goes unused for rows whose doc is null or an array.
void TestBaseReq::replyKinds_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("docKind"); // "null", "object", "array"
    QTest::addColumn<QJsonValue>("code");

    // A successful answer carries code "1" as a string.
    QTest::newRow("success") << "normal" << true << "object" << QJsonValue("1");
    // A refusal with code "0" and a message is still ok: ok means a JSON object arrived, not that
    // the service agreed.
    QTest::newRow("refusal with message") << "codeZero" << true << "object" << QJsonValue("0");
    // A numeric code is handed on as it came, not turned into a string.
    QTest::newRow("numeric code reaches the caller") << "numericCode" << true << "object" << QJsonValue(1);
    QTest::newRow("empty object") << "emptyObject" << true << "object" << QJsonValue(QJsonValue::Undefined);
    // A 500 status fails even when its body is JSON, and the caller gets a null doc.
    QTest::newRow("HTTP 500 with JSON body") << "http500" << false << "null" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("invalid JSON") << "invalidJson" << false << "null" << QJsonValue(QJsonValue::Undefined);
    // A top-level array fails, yet the doc still reaches the caller as the array (its first
    // element is checked below).
    QTest::newRow("top-level array") << "array" << false << "array" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("connection closed") << "close" << false << "null" << QJsonValue(QJsonValue::Undefined);
    // 300 ms of delay is far inside the 60 s default time-out.
    QTest::newRow("late answer within the time-out") << "delay" << true << "object" << QJsonValue("1");
    // A 302 is no answer, whatever its body says, and is not followed.
    QTest::newRow("302 with a success body") << "redirect" << false << "null" << QJsonValue(QJsonValue::Undefined);
}

void TestBaseReq::replyKinds()
{
    QFETCH(QString, setup);
    QFETCH(bool, ok);
    QFETCH(QString, docKind);
    QFETCH(QJsonValue, code);

    const QString action = QStringLiteral("&m=public&a=switch_shop");
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // Turns the row's setup name into a fault on this one action. "normal" matches nothing and
    // leaves the fake answering as usual.
    if (setup == "codeZero")
        fake.setFault(action, FakeOrderService::Fault::CodeZeroMessage, QStringLiteral("门店已停用"));
    else if (setup == "numericCode")
        fake.setFault(action, FakeOrderService::Fault::NumericCode);
    else if (setup == "emptyObject")
        fake.setHandler(action, [](const FakeOrderService::Request &) { return QJsonObject(); });
    else if (setup == "http500")
        fake.setFault(action, FakeOrderService::Fault::Http500);
    else if (setup == "invalidJson")
        fake.setFault(action, FakeOrderService::Fault::InvalidJson);
    else if (setup == "array")
        fake.setFault(action, FakeOrderService::Fault::TopLevelArray);
    else if (setup == "close")
        fake.setFault(action, FakeOrderService::Fault::CloseConnection);
    else if (setup == "delay")
        fake.setFault(action, FakeOrderService::Fault::Delay, QString(), 300);
    else if (setup == "redirect")
        fake.setFault(action, FakeOrderService::Fault::Redirect);

    BaseReq req;
    auto result = post(req, action, "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QCOMPARE(result->ok, ok);
    // One recorded request proves the redirect was not followed. The log must name the 302 as the
    // cause.
    if (setup == "redirect") {
        QCOMPARE(fake.requests().size(), 1);
        bool causeLogged = false;
        for (const QString &line : qAsConst(s_log))
            causeLogged = causeLogged || line.contains(QStringLiteral("跳转（状态 302）"));
        QVERIFY2(causeLogged, qPrintable(s_log.join('\n')));
    }
    // Every row reached the server, the closed connection included, so a failure here came from
    // the reply and not from a request that was never sent.
    QVERIFY(!fake.requests().isEmpty());
    if (docKind == "null") {
        QVERIFY(result->doc.isNull());
    } else if (docKind == "array") {
        QVERIFY(result->doc.isArray());
        // The failing array row still delivered its parsed array.
        QCOMPARE(result->doc.array().at(0).toObject().value("EID"), QJsonValue("7001"));
    } else {
        QVERIFY(result->doc.isObject());
        QCOMPARE(result->doc.object().value("code"), code);
    }
    if (setup == "codeZero")
        QCOMPARE(result->doc.object().value("message"), QJsonValue("门店已停用"));
    if (setup == "emptyObject")
        QVERIFY(result->doc.object().isEmpty());
}

// Answered covers any JSON object, refusals included. NotUnderstood covers a body that arrived but
// is not an object: invalid JSON, an HTML page, an array. Failed covers the line and status
// failures: 500, a closed connection, 302.
void TestBaseReq::outcomeTellsLineFromReply_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<BaseReq::Outcome>("outcome");

    QTest::newRow("an object") << int(FakeOrderService::Fault::None) << BaseReq::Outcome::Answered;
    QTest::newRow("a refusal is an answer") << int(FakeOrderService::Fault::CodeZeroMessage)
                                            << BaseReq::Outcome::Answered;
    QTest::newRow("invalid JSON") << int(FakeOrderService::Fault::InvalidJson) << BaseReq::Outcome::NotUnderstood;
    QTest::newRow("an HTML page") << int(FakeOrderService::Fault::HtmlPage) << BaseReq::Outcome::NotUnderstood;
    QTest::newRow("top-level array") << int(FakeOrderService::Fault::TopLevelArray)
                                     << BaseReq::Outcome::NotUnderstood;
    QTest::newRow("HTTP 500") << int(FakeOrderService::Fault::Http500) << BaseReq::Outcome::Failed;
    QTest::newRow("connection closed") << int(FakeOrderService::Fault::CloseConnection) << BaseReq::Outcome::Failed;
    QTest::newRow("302") << int(FakeOrderService::Fault::Redirect) << BaseReq::Outcome::Failed;
}

// Whether the line failed or the reply was not understood is a value the
// caller gets, beside the flag of every existing caller.
void TestBaseReq::outcomeTellsLineFromReply()
{
    QFETCH(int, fault);
    QFETCH(BaseReq::Outcome, outcome);

    const QString action = QStringLiteral("&m=public&a=switch_shop");
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // The int from the row is cast back to the fault enum.
    fake.setFault(action, FakeOrderService::Fault(fault));

    BaseReq req;
    int calls = 0;
    BaseReq::Outcome told = BaseReq::Outcome::Answered;
    QJsonDocument doc;
    // Two posts on one object, with the Outcome-style callback and with the bool-style one. Each
    // must be called once, and the bool form is true only for Answered, so NotUnderstood reaches
    // older callers as false.
    req.post(action, "shopid=11", [&](BaseReq::Outcome o, const QJsonDocument &d) {
        ++calls;
        told = o;
        doc = d;
    });
    auto flagged = post(req, action, "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(flagged->calls, 1, 10000);
    QCOMPARE(told, outcome);
    QCOMPARE(flagged->ok, outcome == BaseReq::Outcome::Answered);
    // The doc is an object only when Answered. In the array row it is an array, so isObject is
    // false there too.
    QCOMPARE(doc.isObject(), outcome == BaseReq::Outcome::Answered);
}

void TestBaseReq::tlsVerification_data()
{
    QTest::addColumn<FakeOrderService::Mode>("mode");
    QTest::addColumn<bool>("ok");

    // Tls serves a certificate from the CA trusted in initTestCase. TlsUntrusted serves a
    // self-signed one.
    QTest::newRow("certificate of the trusted CA") << FakeOrderService::Mode::Tls << true;
    QTest::newRow("self-signed certificate") << FakeOrderService::Mode::TlsUntrusted << false;
}

void TestBaseReq::tlsVerification()
{
    QFETCH(FakeOrderService::Mode, mode);
    QFETCH(bool, ok);

    FakeOrderService fake;
    QVERIFY(fake.start(mode));
    g_indexUrl = fake.indexUrl();
    // TLS mode gives an https index URL on the loopback address.
    QVERIFY(g_indexUrl.startsWith("https://127.0.0.1:"));
    const QString imageUrl = fake.addFile(QStringLiteral("a.png"), encodeImage("PNG"), QStringLiteral("image/png"));

    BaseReq req;
    // A login carrying a password, which the recorded-request count below must not show for an
    // untrusted server.
    auto result = post(req, QStringLiteral("&m=public&a=dologin"), "username=tester&password=secret");
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QCOMPARE(result->ok, ok);
    // An unverified server never gets to read the password.
    QCOMPARE(fake.requestsFor("&m=public&a=dologin").size(), ok ? 1 : 0);
    if (ok)
        QCOMPARE(result->doc.object().value("UID"), QJsonValue("501"));

    // Image downloads of the same object go through the same verification. On failure the MIME
    // type is empty.
    auto image = download(req, imageUrl);
    QTRY_COMPARE_WITH_TIMEOUT(image->calls, 1, 10000);
    QCOMPARE(image->ok, ok);
    QCOMPARE(image->mime, ok ? QStringLiteral("image/png") : QString());

    // The picture grids' own GETs verify the server the same way.
    QNetworkAccessManager manager;
    // The request built by thumbnailRequest, sent by a separate manager, must be refused or
    // allowed the same way. When it succeeds, its User-Agent header is checked on the server side.
    QNetworkReply *thumb = manager.get(BaseReq::thumbnailRequest(imageUrl));
    QSignalSpy finished(thumb, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(thumb->error() == QNetworkReply::NoError, ok);
    if (ok)
        QCOMPARE(fake.requests().last().header("User-Agent"), QByteArray("Mozilla/5.0"));
    // The reply was made by manager.get and has no parent here, so it is deleted by hand.
    delete thumb;
}

// The password is sent percent-encoded ("%2B", "%26"). The log must mask both the password and the
// token, while the service receives the real decoded values.
void TestBaseReq::logRedaction()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    g_userId = QStringLiteral("501");
    BaseReq req;
    auto result = post(req, QStringLiteral("&m=public&a=dologin"), "username=tester&password=s3cr%2Bet%26x");
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QVERIFY(result->ok);

    QStringList paras;
    for (const QString &line : qAsConst(s_log)) {
        // Every line is checked. The fragment "s3cr" also catches a partly masked or still-encoded
        // password.
        QVERIFY2(!line.contains(Token), qPrintable(line));
        QVERIFY2(!line.contains("s3cr"), qPrintable(line));
        if (line.startsWith("velquora.request: paras:"))
            paras << line;
    }
    // Exactly one params line is written per post.
    QCOMPARE(paras.size(), 1);
    // Masked values become "***", the other fields stay readable, and there are two spaces after
    // "paras:".
    QCOMPARE(paras.at(0), QStringLiteral("velquora.request: paras:  username=tester&password=***&token=***"
                                         "&version=1.4.2&architecture=64&uid=501&device=windows"));
    bool urlLogged = false;
    // The URL line still names the action, so masking did not drop the address.
    for (const QString &line : qAsConst(s_log))
        urlLogged = urlLogged || (line.contains("url:") && line.contains("a=dologin"));
    QVERIFY(urlLogged);
    // The service still got the real values.
    QCOMPARE(fake.requests().at(0).field("password"), QStringLiteral("s3cr+et&x"));
    QCOMPARE(fake.requests().at(0).field("token"), Token);
}

// kind chooses a failed download or a failed post. logged is text that must appear in some log
// line as the failure's cause.
void TestBaseReq::failuresLogNoSecret_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");

    // The barcode's address carries the token; Qt's error text repeats it.
    QTest::newRow("barcode download not found") << "download" << "图片下载失败";
    QTest::newRow("post answered 500") << "post" << "状态 500";
}

void TestBaseReq::failuresLogNoSecret()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);

    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    BaseReq req;
    bool ok = true;
    int calls = 0;
    if (kind == "download") {
        // The address carries the token in its query and the fake has nothing there, so the GET
        // fails and Qt's error text repeats the address.
        auto result = download(req, fake.indexUrl() + "g=QuorplexDPc&m=order&a=getbarcodegen&order_photo_id=999"
                                        "&shopid=11&superid=9001&token=" + Token);
        QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
        ok = result->ok;
        calls = result->calls;
    } else {
        fake.setFault(QStringLiteral("&m=public&a=dologin"), FakeOrderService::Fault::Http500);
        // Both a password field and a pwd field carry the secret, and the fake answers 500.
        auto result = post(req, QStringLiteral("&m=public&a=dologin"), "username=tester&password=s3cret&pwd=s3cret");
        QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
        ok = result->ok;
        calls = result->calls;
    }
    QCOMPARE(calls, 1);
    QVERIFY(!ok);
    bool causeLogged = false;
    for (const QString &line : qAsConst(s_log)) {
        // No line may hold the token or the password, error text from Qt included.
        QVERIFY2(!line.contains(Token), qPrintable(line));
        QVERIFY2(!line.contains("s3cret"), qPrintable(line));
        causeLogged = causeLogged || line.contains(logged);
    }
    QVERIFY2(causeLogged, qPrintable(s_log.join('\n')));
    if (kind == "download") {
        bool redactedAddress = false;
        for (const QString &line : qAsConst(s_log))
            redactedAddress = redactedAddress || line.contains("order_photo_id=999&shopid=11&superid=9001&token=***");
        QVERIFY2(redactedAddress, qPrintable(s_log.join('\n')));
    }
}

// Three phases on one address: a redirect fails a whole download; the same address answered with
// 200 succeeds; a redirect on a streamed download writes nothing.
void TestBaseReq::redirectedDownloadFails()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    // The download address carries the token, as the getbarcodegen downloads of the service do.
    const QString url = fake.indexUrl() + "g=QuorplexDPc&m=order&a=getbarcodegen&order_photo_id=301&token=" + Token;
    fake.setFault(QStringLiteral("&m=order&a=getbarcodegen"), FakeOrderService::Fault::Redirect);
    BaseReq req;
    auto result = download(req, url);
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QVERIFY(!result->ok);
    QVERIFY(result->data.isEmpty());
    // One request: the redirect was not followed.
    QCOMPARE(fake.requests().size(), 1);

    // The same address answered with 200 is the picture: the status alone
    // made the difference.
    fake.clearFaults();
    // A new request object for the second phase. clearFaults makes the same address answer with
    // its picture.
    BaseReq again;
    auto good = download(again, url);
    QTRY_COMPARE_WITH_TIMEOUT(good->calls, 1, 10000);
    QVERIFY(good->ok);
    QCOMPARE(good->mime, QStringLiteral("image/png"));

    // A streamed download of a redirect writes none of its page.
    fake.setFault(QStringLiteral("&m=order&a=getbarcodegen"), FakeOrderService::Fault::Redirect);
    BaseReq streamed;
    QByteArray written;
    int calls = 0;
    BaseReq::DownloadEnd ended = BaseReq::DownloadEnd::Done;
    // A streamed download capped at 1 MiB. The writer collects every piece, and the end callback
    // records how it ended.
    streamed.downloadTo(
        url, 1024 * 1024,
        [&](const QByteArray &piece) {
            written += piece;
            return true;
        },
        [&](BaseReq::DownloadEnd how, qint64) {
            ++calls;
            ended = how;
        });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QCOMPARE(ended, BaseReq::DownloadEnd::Failed);
    // Nothing of the redirect page reached the writer.
    QVERIFY(written.isEmpty());
}

void TestBaseReq::transferTimeout_data()
{
    QTest::addColumn<bool>("image");
    // serverDelay is how long the fake holds its answer, in milliseconds, for both the post and
    // the image.
    QTest::addColumn<int>("serverDelay"); // -1: never answers
    QTest::addColumn<bool>("ok");

    QTest::newRow("post never answered") << false << -1 << false;
    // A 20 s hold is far past the 1.5 s time-out set below.
    QTest::newRow("image server stalls") << true << 20000 << false;
    QTest::newRow("post answered before the time-out") << false << 200 << true;
}

void TestBaseReq::transferTimeout()
{
    QFETCH(bool, image);
    QFETCH(int, serverDelay);
    QFETCH(bool, ok);

    const QString action = QStringLiteral("&m=public&a=switch_shop");
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // -1 picks NoAnswer: the request is read but never answered.
    if (serverDelay < 0)
        fake.setFault(action, FakeOrderService::Fault::NoAnswer);
    else
        fake.setFault(action, FakeOrderService::Fault::Delay, QString(), serverDelay);
    // qMax turns -1 into 0 for the GET delay of the image file.
    fake.setGetDelay(qMax(serverDelay, 0));
    const QString imageUrl = fake.addFile(QStringLiteral("slow.jpg"), encodeImage("JPEG"), QStringLiteral("image/jpeg"));

    // An idle time-out of 1.5 s, well under the 15 s each wait allows.
    BaseReq::setTransferTimeout(1500);
    BaseReq req;
    QElapsedTimer timer;
    timer.start();
    // Starts as the opposite of the expected value, so a result never set fails the comparison.
    bool resultOk = !ok;
    if (image) {
        auto result = download(req, imageUrl);
        QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 15000);
        resultOk = result->ok;
    } else {
        auto result = post(req, action, "shopid=11");
        QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 15000);
        resultOk = result->ok;
        if (!ok)
            QVERIFY(result->doc.isNull());
    }
    QCOMPARE(resultOk, ok);
    // A failure under a second would mean some other error ended the request. The bound sits below
    // 1500 ms so timer slack does not fail a real time-out.
    if (!ok)
        QVERIFY2(timer.elapsed() >= 1000, "the failure came before the time-out");
}

void TestBaseReq::deadlineAndSizeLimit_data()
{
    QTest::addColumn<QString>("call");            // "post", "get" or "image"
    QTest::addColumn<FakeOrderService::Fault>("fault");
    // 0 leaves the default 32 MiB cap in place.
    QTest::addColumn<qint64>("maxBytes");          // 0: the default limit
    QTest::addColumn<bool>("ok");

    const FakeOrderService::Fault trickle = FakeOrderService::Fault::Trickle;
    const FakeOrderService::Fault none = FakeOrderService::Fault::None;
    // Trickle sends a byte every 500 ms, so the 1.5 s idle time-out never fires. Only the 2.5 s
    // deadline can end these rows.
    QTest::newRow("post, one byte every 500 ms") << "post" << trickle << qint64(0) << false;
    QTest::newRow("get, one byte every 500 ms") << "get" << trickle << qint64(0) << false;
    QTest::newRow("image, one byte every 500 ms") << "image" << trickle << qint64(0) << false;
    // An endless body with no declared length must be cut at the 1 MiB cap.
    QTest::newRow("post, endless reply of undeclared length") << "post" << FakeOrderService::Fault::Oversized
                                                              << qint64(1024 * 1024) << false;
    // A declared length over 16 bytes is refused from the headers alone.
    QTest::newRow("post, declared length over the limit") << "post" << none << qint64(16) << false;
    // 64 KiB is enough for the fake's normal reply.
    QTest::newRow("post, reply within the limit") << "post" << none << qint64(64 * 1024) << true;
}

void TestBaseReq::deadlineAndSizeLimit()
{
    QFETCH(QString, call);
    QFETCH(FakeOrderService::Fault, fault);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, ok);

    const QString action = QStringLiteral("&m=public&a=switch_shop");
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // 500 is the interval between trickled bytes. Rows without Trickle ignore it.
    fake.setFault(action, fault, QString(), 500);
    // The idle time-out alone would wait for ever: a byte comes every 500 ms.
    BaseReq::setTransferTimeout(1500);
    // Posts and GETs fall under the request deadline, image downloads under the download deadline,
    // so both are set to 2.5 s.
    BaseReq::setRequestDeadline(2500);
    BaseReq::setDownloadDeadline(2500);
    if (maxBytes > 0)
        BaseReq::setMaxReplyBytes(maxBytes);

    BaseReq req;
    QElapsedTimer timer;
    timer.start();
    bool resultOk = !ok;
    if (call == QLatin1String("image")) {
        // The image row fetches the action's own address with a GET, so the trickle fault applies
        // to it too.
        auto result = download(req, fake.indexUrl() + QStringLiteral("g=QuorplexDPc") + action);
        QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 20000);
        resultOk = result->ok;
        // A failed download hands over no partial data.
        QVERIFY(ok || result->data.isEmpty());
    } else {
        auto result = post(req, action, "shopid=11");
        // sendGet answers to the callback of the last post, so the post must end first (it too
        // fails at its deadline). The timer then restarts to time only the GET, and the count must
        // reach 2.
        if (call == QLatin1String("get")) {
            QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 20000);
            req.sendGet(fake.indexUrl() + QStringLiteral("g=QuorplexDPc") + action);
            timer.restart();
            QTRY_COMPARE_WITH_TIMEOUT(result->calls, 2, 20000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 20000);
        }
        resultOk = result->ok;
        // A failed or cut-off reply gives a null doc: partial bytes are not parsed.
        QVERIFY(ok || result->doc.isNull());
    }
    QCOMPARE(resultOk, ok);
    // 2000 ms lies below the 2500 ms deadline to allow for timer slack, but far above the 500 ms
    // between bytes.
    if (fault == FakeOrderService::Fault::Trickle)
        QVERIFY2(timer.elapsed() >= 2000, "the request ended before its deadline");
    // Stopped at the size limit, not at the deadline.
    if (fault == FakeOrderService::Fault::Oversized)
        QVERIFY2(timer.elapsed() < 2000, "the reply was not cut off at its size limit");
}

// A reply of megabytes (a search of thousands of orders) is parsed away
// from the GUI thread and still reaches its callback whole, once; a request
// object gone meanwhile gets none.
void TestBaseReq::largeReplyArrivesWhole()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // The fake's test data supplies an order to copy as the model.
    fake.loadModel(FakeModel::testData());
    QJsonArray orders = fake.modelStore().list(QStringLiteral("orders"));
    QVERIFY(!orders.isEmpty());
    QJsonObject model = orders.at(0).toObject();
    const QString shop = model.value(QStringLiteral("shopid")).toString();
    QJsonArray many;
    // 4000 copies that differ only in orderpayforkey, so the last one can be told apart.
    for (int i = 0; i < 4000; ++i) {
        model.insert(QStringLiteral("orderpayforkey"), QStringLiteral("BIG%1").arg(i));
        many.append(model);
    }
    fake.modelStore().setList(QStringLiteral("orders"), many);
    const QByteArray params = "shopid=" + shop.toUtf8();

    BaseReq req;
    auto result = post(req, QStringLiteral("&m=order&a=order_list"), params);
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 20000);
    QVERIFY(result->ok);
    const QJsonArray data = result->doc.object().value(QStringLiteral("data")).toArray();
    QCOMPARE(data.size(), 4000);
    QCOMPARE(data.at(3999).toObject().value(QStringLiteral("orderpayforkey")).toString(), QStringLiteral("BIG3999"));
    // qWaitFor returns false if the condition never holds within 300 ms, so this proves no second
    // delivery of the same reply.
    QVERIFY(!QTest::qWaitFor([&]() { return result->calls > 1; }, 300));

    // A second object, deleted once its request reached the server but while its large reply may
    // still be parsed.
    auto *gone = new BaseReq;
    auto late = post(*gone, QStringLiteral("&m=order&a=order_list"), params);
    QTRY_VERIFY_WITH_TIMEOUT(fake.requests().size() >= 2, 20000);
    delete gone;
    // No callback within 1.5 s after the object is gone.
    QVERIFY(!QTest::qWaitFor([&]() { return late->calls > 0; }, 1500));
}

void TestBaseReq::repliesBoundToTheirRequests()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // The first request is answered last.
    fake.setFault(QStringLiteral("&m=public&a=dologin"), FakeOrderService::Fault::Delay, QString(), 400);

    BaseReq req;
    auto login = post(req, QStringLiteral("&m=public&a=dologin"), "username=tester&password=secret");
    // Two posts on one object: the login is held 400 ms, so the shop reply comes first.
    auto shop = post(req, QStringLiteral("&m=public&a=switch_shop"), "shopid=12");
    QTRY_COMPARE_WITH_TIMEOUT(shop->calls, 1, 10000);
    // The shop callback ran while the login had not yet answered, so the replies really came back
    // in reverse order.
    QCOMPARE(login->calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(login->calls, 1, 10000);
    QCOMPARE(shop->calls, 1);
    // Each callback got its own reply: UID belongs to the login, EID to the shop switch.
    QCOMPARE(login->doc.object().value("UID"), QJsonValue("501"));
    QCOMPARE(shop->doc.object().value("EID"), QJsonValue("7002"));
}

void TestBaseReq::imageDownloadsBoundToTheirRequests()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    const QByteArray png = encodeImage("PNG");
    const QByteArray jpeg = encodeImage("JPEG");
    const QString slowUrl = fake.addFile(QStringLiteral("first.png"), png, QStringLiteral("image/png"));
    const QString fastUrl = fake.addFile(QStringLiteral("second.jpg"), jpeg, QStringLiteral("image/jpeg"));
    // The PNG is held 400 ms, so the JPEG and the data URL of the JPEG finish before it.
    fake.setFileDelay(slowUrl, 400);

    BaseReq req;
    auto first = download(req, slowUrl);
    auto second = download(req, fastUrl);
    QString dataUrl;
    int dataUrlCalls = 0;
    // A third download of the fast file's address on the same object. It must not take or repeat
    // the second download's callback.
    req.downloadImageAsDataUrl(fastUrl, [&](bool ok, const QString &url) {
        ++dataUrlCalls;
        if (ok)
            dataUrl = url;
    });
    QTRY_COMPARE_WITH_TIMEOUT(second->calls, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(first->calls, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dataUrlCalls, 1, 10000);
    QCOMPARE(first->data, png);
    QCOMPARE(first->mime, QStringLiteral("image/png"));
    QCOMPARE(second->data, jpeg);
    QCOMPARE(second->mime, QStringLiteral("image/jpeg"));
    // The second download's callback still ran once, though the data URL fetched the same address.
    QCOMPARE(second->calls, 1);
    QCOMPARE(dataUrl, QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64()));
    // None of the three downloads may produce a log line naming imageCallback.
    for (const QString &line : qAsConst(s_log))
        QVERIFY2(!line.contains("imageCallback"), qPrintable(line));
}

void TestBaseReq::destroyedWithReplyOpenCallsNothing()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // The post is never answered and the image GET is held 20 s, so both replies are still open
    // when the object is deleted.
    fake.setFault(QStringLiteral("&m=public&a=switch_shop"), FakeOrderService::Fault::NoAnswer);
    fake.setGetDelay(20000);
    const QString imageUrl = fake.addFile(QStringLiteral("a.png"), encodeImage("PNG"), QStringLiteral("image/png"));

    auto *req = new BaseReq;
    auto result = post(*req, QStringLiteral("&m=public&a=switch_shop"), "shopid=11");
    auto image = download(*req, imageUrl);
    // Waits until both requests reached the server, so both replies exist at deletion.
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 10000);
    delete req;
    // The server side goes away too; a full round trip on another object
    // afterwards lets every event of the dead one be delivered.
    fake.stop();
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    fake.clearFaults();
    BaseReq other;
    auto later = post(other, QStringLiteral("&m=public&a=dologin"), "username=tester&password=secret");
    QTRY_COMPARE_WITH_TIMEOUT(later->calls, 1, 10000);
    QVERIFY(later->ok);
    // Neither callback of the deleted object ran, even after the events described above were
    // delivered.
    QCOMPARE(result->calls, 0);
    QCOMPARE(image->calls, 0);
}

void TestBaseReq::sequentialCallsShareOneConnection_data()
{
    QTest::addColumn<int>("mode");
    // The int column is cast back to the mode enum in the test.
    QTest::newRow("http") << int(FakeOrderService::Mode::Http);
    QTest::newRow("tls") << int(FakeOrderService::Mode::Tls);
}

void TestBaseReq::sequentialCallsShareOneConnection()
{
    QFETCH(int, mode);
    FakeOrderService fake;
    QVERIFY(fake.start(FakeOrderService::Mode(mode)));
    g_indexUrl = fake.indexUrl();

    // One request object after another, each parented to its caller and let
    // go once it has answered, as the windows make them.
    QObject caller;
    // Eight request objects in turn, each deleting itself in its own callback.
    constexpr int calls = 8;
    for (int i = 0; i < calls; ++i) {
        auto *req = new BaseReq(&caller);
        auto result = std::make_shared<PostResult>();
        req->post(QStringLiteral("&m=public&a=dologin"), "username=tester&password=secret",
                  [req, result](bool ok, const QJsonDocument &doc) {
                      ++result->calls;
                      result->ok = ok;
                      result->doc = doc;
                      // deleteLater, not delete: the object is still inside its own reply
                      // handling.
                      req->deleteLater();
                  });
        QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
        QVERIFY(result->ok);
        QCOMPARE(result->doc.object().value(QStringLiteral("UID")).toString(), QStringLiteral("501"));
    }
    // Every object has gone once the caller has no children left.
    QTRY_VERIFY_WITH_TIMEOUT(caller.children().isEmpty(), 10000);
    QCOMPARE(fake.requests().size(), calls);
    // Each handshake is a round trip or more to the service: the calls ride
    // the connection the first one opened.
    QVERIFY2(fake.acceptedConnections() <= 2, qPrintable(QString::number(fake.acceptedConnections())));
    // The client port of each request, read by the fake. At most two distinct ports means the
    // calls shared connections.
    QSet<quint16> ports;
    for (const FakeOrderService::Request &request : fake.requests()) {
        ports.insert(request.peerPort);
        // The head is confirmed at once, so the body is not held back.
        QCOMPARE(request.header("Expect"), QByteArray("100-continue"));
    }
    QVERIFY(ports.size() <= 2);
}

void TestBaseReq::requestObjectOnAnotherThread()
{
    FakeOrderService fake;
    QVERIFY(fake.start(FakeOrderService::Mode::Tls));
    g_indexUrl = fake.indexUrl();
    const QString imageUrl = fake.addFile(QStringLiteral("a.png"), encodeImage("PNG"), QStringLiteral("image/png"));
    // Made here and moved before its first request, as the design-split
    // downloader keeps its client: it sends with a manager of its thread.
    QThread worker;
    worker.start();
    // Quits and joins the worker on every way out of the test, including a failed check returning
    // early, so no running QThread is destroyed.
    const auto stop = qScopeGuard([&worker]() {
        worker.quit();
        worker.wait();
    });
    // Made without a parent, as moveToThread needs.
    auto *req = new BaseReq;
    req->moveToThread(&worker);
    // Atomics: the worker thread writes these while the test thread polls them.
    struct Seen
    {
        std::atomic_int calls{0};
        std::atomic_bool ok{false};
        std::atomic_bool onWorker{false};
        std::atomic_bool imageOk{false};
    };
    auto seen = std::make_shared<Seen>();
    // The client and its connections go with the thread.
    connect(&worker, &QThread::finished, req, &QObject::deleteLater);
    QThread *expected = &worker;
    // The first post is sent by a closure handed to req. The onWorker flag below confirms the
    // post's callback ran on the worker thread.
    HandOver::post(req, [req, seen, imageUrl, expected]() {
        req->post(QStringLiteral("&m=public&a=switch_shop"), "shopid=11",
                  [req, seen, imageUrl, expected](bool ok, const QJsonDocument &) {
                      seen->ok = ok;
                      seen->onWorker = QThread::currentThread() == expected;
                      // The image download is started inside the post's callback, so both go out
                      // in turn from one object on one thread. calls counts only this last step.
                      req->downloadImage(imageUrl, [seen](bool fetched, const QByteArray &, const QString &) {
                          seen->imageOk = fetched;
                          ++seen->calls;
                      });
                  });
    });
    QTRY_COMPARE_WITH_TIMEOUT(seen->calls.load(), 1, 10000);
    QVERIFY(seen->ok);
    QVERIFY(seen->onWorker);
    QVERIFY(seen->imageOk);
    // A post and a GET of one object on one thread: one connection.
    QCOMPARE(fake.acceptedConnections(), 1);
}

void TestBaseReq::noCookieCarriedBetweenCalls()
{
    // A server that sets a cookie with every answer: no later call, of
    // another request object or of the same one, sends it back.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QByteArray> heads;
    connect(&server, &QTcpServer::newConnection, &server, [&]() {
        // Takes every pending connection, since the client may open more than one.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket, buffer]() {
                *buffer += socket->readAll();
                while (true) {
                    // Waits for the end of the headers, then reads Content-Length from the
                    // lowercased head; 15 is the length of "content-length:". For "content-length:
                    // 9" the slice after the colon trims to "9".
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end).toLower();
                    const int lengthAt = head.indexOf("content-length:");
                    const int length =
                        head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toInt();
                    // Waits until the whole body has come in before answering.
                    if (buffer->size() < end + 4 + length)
                        return;
                    heads << head;
                    // Drops the handled request and answers with a cookie. The loop then handles
                    // any further request already in the buffer.
                    buffer->remove(0, end + 4 + length);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                                  "Set-Cookie: PHPSESSID=abc123; path=/\r\n\r\n{\"code\":\"1\"}");
                }
            });
        }
    });
    // The same form as the fake's index URL, ending in "?", so actions append to it.
    g_indexUrl = QStringLiteral("http://127.0.0.1:%1/index.php?").arg(server.serverPort());

    BaseReq first;
    auto one = post(first, QStringLiteral("&m=public&a=dologin"), "username=tester&password=secret");
    QTRY_COMPARE_WITH_TIMEOUT(one->calls, 1, 10000);
    QVERIFY(one->ok);
    auto two = post(first, QStringLiteral("&m=public&a=switch_shop"), "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(two->calls, 1, 10000);
    BaseReq second;
    auto three = post(second, QStringLiteral("&m=public&a=switch_shop"), "shopid=12");
    QTRY_COMPARE_WITH_TIMEOUT(three->calls, 1, 10000);
    QVERIFY(three->ok);
    QCOMPARE(heads.size(), 3);
    for (const QByteArray &head : qAsConst(heads))
        QVERIFY2(!head.contains("\r\ncookie:"), head.constData());
}

void TestBaseReq::sharedReplyOfDestroyedRequestIsAborted()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    fake.setFault(QStringLiteral("&m=public&a=switch_shop"), FakeOrderService::Fault::Delay, QString(), 300);
    auto *req = new BaseReq;
    auto result = post(*req, QStringLiteral("&m=public&a=switch_shop"), "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 10000);
    delete req;

    // A request sent afterwards with the same delay is answered after the
    // first reply would have been; the first one reached no callback.
    BaseReq other;
    auto later = post(other, QStringLiteral("&m=public&a=switch_shop"), "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(later->calls, 1, 10000);
    QVERIFY(later->ok);
    QCOMPARE(result->calls, 0);
}

void TestBaseReq::refusedExpectationIsDroppedAndSentAgain()
{
    // A server that does not take "Expect: 100-continue": 417, then the
    // same request again without it is answered.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QByteArray> heads;
    QList<QByteArray> bodies;
    connect(&server, &QTcpServer::newConnection, &server, [&]() {
        // One request per connection: every answer below closes the socket.
        QTcpSocket *socket = server.nextPendingConnection();
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket, buffer]() {
            *buffer += socket->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end).toLower();
            // Any head asking for "100-continue" gets 417 and a close at once, without waiting for
            // the body.
            if (head.contains("expect: 100-continue")) {
                heads << head;
                socket->write("HTTP/1.1 417 Expectation Failed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                buffer->clear();
                return;
            }
            // Otherwise the full body is read by Content-Length, as in the cookie test.
            const int lengthAt = head.indexOf("content-length:");
            const int length = head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toInt();
            if (buffer->size() < end + 4 + length)
                return;
            heads << head;
            bodies << buffer->mid(end + 4, length);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                          "Connection: close\r\n\r\n{\"code\":\"1\"}");
            socket->disconnectFromHost();
            buffer->clear();
        });
    });
    g_indexUrl = QStringLiteral("http://127.0.0.1:%1/index.php?").arg(server.serverPort());

    BaseReq first;
    auto result = post(first, QStringLiteral("&m=public&a=switch_shop"), "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QVERIFY(result->ok);
    QCOMPARE(result->doc.object().value(QStringLiteral("code")).toString(), QStringLiteral("1"));
    // Two heads: the refused one and the retry without Expect.
    QCOMPARE(heads.size(), 2);
    QVERIFY(heads.at(0).contains("expect: 100-continue"));
    QVERIFY(!heads.at(1).contains("expect"));
    // The retried body is the caller's params followed by the appended fields.
    QVERIFY(bodies.first().startsWith("shopid=11&token="));

    // The program does not ask again.
    BaseReq second;
    auto again = post(second, QStringLiteral("&m=public&a=switch_shop"), "shopid=12");
    QTRY_COMPARE_WITH_TIMEOUT(again->calls, 1, 10000);
    QVERIFY(again->ok);
    // A new request object does not ask again, so the refusal is remembered beyond the object that
    // met it. That is why this test must run after sequentialCallsShareOneConnection, which
    // expects the header.
    QCOMPARE(heads.size(), 3);
    QVERIFY(!heads.at(2).contains("expect"));
}

void TestBaseReq::getAfterPostOnSameObject()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // 5 s, so a GET that hangs fails well inside the 10 s wait.
    BaseReq::setTransferTimeout(5000);
    BaseReq req;
    auto result = post(req, QStringLiteral("&m=public&a=switch_shop"), "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QVERIFY(result->ok);

    // The GET goes to the callback of the last post and must not carry that
    // post's body length.
    req.sendGet(fake.indexUrl() + QStringLiteral("g=QuorplexDPc&m=public&a=switch_shop"));
    // The same callback now runs a second time for the GET.
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 2, 10000);
    QVERIFY(result->ok);
    QCOMPARE(fake.requests().size(), 2);
    const FakeOrderService::Request get = fake.requests().at(1);
    QCOMPARE(get.method, QByteArray("GET"));
    // The GET carries no body length, or a length of zero.
    QVERIFY(get.header("Content-Length").isEmpty() || get.header("Content-Length") == "0");
}

void TestBaseReq::abortEndsWithFailure()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    g_indexUrl = fake.indexUrl();
    // Never answered, so the reply is still open when abortRequest is called.
    fake.setFault(QStringLiteral("&m=public&a=switch_shop"), FakeOrderService::Fault::NoAnswer);
    BaseReq req;
    auto result = post(req, QStringLiteral("&m=public&a=switch_shop"), "shopid=11");
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 10000);
    // Aborting must still end in one failing callback with a null doc, not in silence.
    req.abortRequest();
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QVERIFY(!result->ok);
    QVERIFY(result->doc.isNull());
}

// The MIME type is read from the leading signature of the bytes. Empty input gives an empty type.
// Unknown bytes and a RIFF container without the WEBP tag fall back to "image/jpeg". A format
// found only by Qt's reader is named after the reader's format, as with PPM.
void TestBaseReq::detectImageMime_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<bool>("decodable");

    QTest::newRow("png") << encodeImage("PNG") << "image/png" << true;
    QTest::newRow("jpeg") << encodeImage("JPEG") << "image/jpeg" << true;
    QTest::newRow("bmp") << encodeImage("BMP") << "image/bmp" << true;
    QTest::newRow("webp") << encodeImage("WEBP") << "image/webp" << true;
    QTest::newRow("gif") << TinyGif << "image/gif" << true;
    // PPM has no signature case of its own: the name comes from Qt's image reader.
    QTest::newRow("other format named by the reader") << encodeImage("PPM") << "image/ppm" << true;
    QTest::newRow("empty") << QByteArray() << "" << false;
    // The signature rows are followed by junk: detection needs only the prefix, and such data need
    // not decode.
    QTest::newRow("jpeg magic only") << QByteArray("\xFF\xD8\xFF\xE0 broken", 11) << "image/jpeg" << false;
    QTest::newRow("png magic only") << QByteArray("\x89PNG\r\n\x1A\n broken", 15) << "image/png" << false;
    QTest::newRow("gif87 magic only") << QByteArray("GIF87a broken") << "image/gif" << false;
    QTest::newRow("riff with webp") << QByteArray("RIFF\x10\x00\x00\x00WEBPbroken", 18) << "image/webp" << false;
    // A RIFF container without the WEBP tag is not WEBP and falls back to the default.
    QTest::newRow("riff without webp") << QByteArray("RIFF\x10\x00\x00\x00" "AVI LIST", 16) << "image/jpeg" << false;
    QTest::newRow("bmp magic only") << QByteArray("BM broken") << "image/bmp" << false;
    QTest::newRow("text") << QByteArray("not an image at all") << "image/jpeg" << false;
}

void TestBaseReq::detectImageMime()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, mime);
    QFETCH(bool, decodable);

    // A static function, no network: the bytes alone decide.
    QCOMPARE(BaseReq::detectImageMime(data), mime);
    // Only rows of real encoded pictures are also checked to decode.
    if (decodable)
        QVERIFY(!QImage::fromData(data).isNull());
}

void TestBaseReq::downloadImage_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("mime");

    QTest::newRow("png") << encodeImage("PNG") << true << true << "image/png";
    QTest::newRow("gif") << TinyGif << true << true << "image/gif";
    // A 200 reply with no body fails, with no data and no MIME type.
    QTest::newRow("empty body") << QByteArray() << true << false << "";
    QTest::newRow("not found") << QByteArray() << false << false << "";
}

void TestBaseReq::downloadImage()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, served);
    QFETCH(bool, ok);
    QFETCH(QString, mime);

    FakeOrderService fake;
    QVERIFY(fake.start());
    // The file name has non-ASCII text and a space, so the address built for it must still be
    // fetched. Unserved rows point at an address that answers 404.
    const QString url = served ? fake.addFile(QStringLiteral("照片 1.png"), data, QStringLiteral("image/png"))
                               : fake.baseUrl() + QStringLiteral("/files/404/none.png");
    BaseReq req;
    auto result = download(req, url);
    QTRY_COMPARE_WITH_TIMEOUT(result->calls, 1, 10000);
    QCOMPARE(result->ok, ok);
    QCOMPARE(result->data, ok ? data : QByteArray());
    QCOMPARE(result->mime, mime);
    // requestUrl keeps the address exactly as the caller gave it.
    QCOMPARE(req.requestUrl, url);

    // A plain GET: no form body, no token, no identification fields.
    QCOMPARE(fake.requests().size(), 1);
    const FakeOrderService::Request request = fake.requests().at(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QVERIFY(request.body.isEmpty());
    QVERIFY(!request.target.contains("token"));
    QVERIFY(request.header("Content-Type").isEmpty());
}

void TestBaseReq::downloadImageAsDataUrl()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    const QByteArray webp = encodeImage("WEBP");
    const QString url = fake.addFile(QStringLiteral("a.webp"), webp, QStringLiteral("image/webp"));

    BaseReq req;
    int calls = 0;
    bool ok = false;
    QString dataUrl;
    auto callback = [&](bool success, const QString &text) {
        ++calls;
        ok = success;
        dataUrl = text;
    };
    // The data URL holds the MIME type read from the bytes and plain base64 with no line breaks.
    req.downloadImageAsDataUrl(url, callback);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QVERIFY(ok);
    QCOMPARE(dataUrl, QStringLiteral("data:image/webp;base64,") + QString::fromLatin1(webp.toBase64()));
    QVERIFY(!dataUrl.contains('\n'));

    // The same callback reused for a 404: success false and empty text.
    req.downloadImageAsDataUrl(fake.baseUrl() + QStringLiteral("/files/404/x.png"), callback);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 10000);
    QVERIFY(!ok);
    QVERIFY(dataUrl.isEmpty());
}

void TestBaseReq::throwingImageCallbackIsCaught()
{
    FakeOrderService fake;
    QVERIFY(fake.start());
    const QString url = fake.addFile(QStringLiteral("a.png"), encodeImage("PNG"), QStringLiteral("image/png"));
    BaseReq req;
    bool called = false;
    // A callback that throws must not take down the test: the exception is caught inside BaseReq.
    req.downloadImage(url, [&](bool, const QByteArray &, const QString &) {
        called = true;
        throw std::runtime_error("boom");
    });
    QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
    // The exception's what() text appears in a log line.
    QTRY_VERIFY_WITH_TIMEOUT(s_log.join('\n').contains(QStringLiteral("回调函数执行异常: boom")), 5000);
}

// A streamed download hands its body over a piece at a time and never
// holds it whole; a body over the cap is stopped at its declared length or
// at the piece that passes it, a writer's refusal stops it at once, and an
// error page never reaches the writer.
void TestBaseReq::downloadTo_data()
{
    QTest::addColumn<qint64>("size");          // -1: no such file (404)
    QTest::addColumn<bool>("declared");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("refuseAfter");   // -1: the writer takes everything
    QTest::addColumn<BaseReq::DownloadEnd>("end");

    const qint64 mib = 1024 * 1024;
    using End = BaseReq::DownloadEnd;
    QTest::newRow("whole body, length declared") << 3 * mib << true << 4 * mib << qint64(-1) << End::Done;
    QTest::newRow("whole body, length undeclared") << 3 * mib << false << 4 * mib << qint64(-1) << End::Done;
    // A body of exactly the cap is Done: the cap is inclusive.
    QTest::newRow("body of exactly the cap") << 2 * mib << false << 2 * mib << qint64(-1) << End::Done;
    QTest::newRow("declared length over the cap") << 3 * mib << true << mib << qint64(-1) << End::TooLarge;
    QTest::newRow("undeclared body over the cap") << 64 * mib << false << mib << qint64(-1) << End::TooLarge;
    // A maxBytes of 0 means no cap. The writer refuses once it holds 1 MiB.
    QTest::newRow("writer refuses") << 8 * mib << false << qint64(0) << mib << End::Refused;
    // An address that answers 404. The size is unused.
    QTest::newRow("no such file") << qint64(-1) << true << mib << qint64(-1) << End::Failed;
}

void TestBaseReq::downloadTo()
{
    QFETCH(qint64, size);
    QFETCH(bool, declared);
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, refuseAfter);
    QFETCH(BaseReq::DownloadEnd, end);

    FakeOrderService fake;
    QVERIFY(fake.start(FakeOrderService::Mode::Tls));
    const QByteArray head = encodeImage("PNG");
    // The served body starts with the PNG bytes and totals size bytes, with or without a declared
    // length.
    const QString url = size < 0 ? fake.baseUrl() + QStringLiteral("/files/none.png")
                                 : fake.addStreamedFile(QStringLiteral("body.png"), head, size, declared,
                                                        QStringLiteral("image/png"));
    BaseReq req;
    qint64 written = 0;
    int largestPiece = 0;
    QByteArray start;
    int calls = 0;
    BaseReq::DownloadEnd ended = BaseReq::DownloadEnd::Done;
    qint64 received = -1;
    req.downloadTo(
        url, maxBytes,
        [&](const QByteArray &piece) {
            // Once refuseAfter bytes are written, the next piece is refused without being counted.
            if (refuseAfter >= 0 && written >= refuseAfter)
                return false;
            // Keeps only the first head.size() bytes, to check that the body begins with the PNG.
            if (start.size() < head.size())
                start += piece.left(head.size() - start.size());
            written += piece.size();
            largestPiece = qMax(largestPiece, int(piece.size()));
            return true;
        },
        [&](BaseReq::DownloadEnd how, qint64 bytes) {
            ++calls;
            ended = how;
            received = bytes;
        });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
    QCOMPARE(ended, end);
    // No piece handed over is larger than 256 KiB, whatever the outcome.
    QVERIFY(largestPiece <= 256 * 1024);
    switch (end) {
    case BaseReq::DownloadEnd::Done:
        QCOMPARE(written, size);
        // received, the byte count passed to the end callback, matches the body's size.
        QCOMPARE(received, size);
        QCOMPARE(start, head);
        break;
    case BaseReq::DownloadEnd::TooLarge:
        // A declared length stops it before any byte; an undeclared one at
        // the piece that passes the cap, which is never handed over.
        QVERIFY(written <= maxBytes);
        if (declared)
            QCOMPARE(written, qint64(0));
        break;
    case BaseReq::DownloadEnd::Refused:
        // Not a piece after the one refused.
        QVERIFY(written >= refuseAfter && written < refuseAfter + 256 * 1024);
        break;
    case BaseReq::DownloadEnd::Failed:
        QCOMPARE(written, qint64(0));
        break;
    // Unexpected in these rows. The switch lists every end value, so a new value gets a case here
    // too.
    case BaseReq::DownloadEnd::Stalled:
        QFAIL("a download at full speed stalled");
    }
}

// A body sent in chunks is done only when it came whole: one whose
// connection closes inside a chunk or before the last chunk fails. (One
// broken by a chunk-size line that is no number, the network stack reads
// as its last chunk and ends without an error: only what the body holds
// can tell, see PictureCheck.)
void TestBaseReq::chunkedDownloadIsWholeOrFails_data()
{
    QTest::addColumn<FakeOrderService::ChunkedEnd>("how");
    QTest::addColumn<BaseReq::DownloadEnd>("end");
    using How = FakeOrderService::ChunkedEnd;
    using End = BaseReq::DownloadEnd;
    QTest::newRow("whole") << How::Whole << End::Done;
    QTest::newRow("closed inside a chunk") << How::ClosedMidChunk << End::Failed;
    QTest::newRow("no last chunk") << How::NoLastChunk << End::Failed;
}

void TestBaseReq::chunkedDownloadIsWholeOrFails()
{
    QFETCH(FakeOrderService::ChunkedEnd, how);
    QFETCH(BaseReq::DownloadEnd, end);
    FakeOrderService fake;
    QVERIFY(fake.start(FakeOrderService::Mode::Tls));
    // UTF-8 lines added until the text is at least 14600 bytes, so the chunked body is several
    // kilobytes long.
    QByteArray text;
    for (int i = 0; text.size() < 14600; ++i)
        text += QStringLiteral("顺丰 SF%1 城南路%1号\n").arg(i).toUtf8();
    const QString url = fake.addChunkedFile(QStringLiteral("courier.txt"), text, QStringLiteral("text/plain"), how);
    // Two runs, each with a new request object, and both must end the same way.
    for (int run = 0; run < 2; ++run) {
        BaseReq req;
        QByteArray body;
        int calls = 0;
        BaseReq::DownloadEnd ended = BaseReq::DownloadEnd::Done;
        // A maxBytes of 0: no cap.
        req.downloadTo(
            url, 0,
            [&](const QByteArray &piece) {
                body += piece;
                return true;
            },
            [&](BaseReq::DownloadEnd done, qint64) {
                ++calls;
                ended = done;
            });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
        QCOMPARE(ended, end);
        // Only a whole body is compared byte for byte.
        if (end == BaseReq::DownloadEnd::Done)
            QCOMPARE(body, text);
    }
}

// A picture address that sends a byte now and then holds a download only
// for a stall window, not for the half hour of the overall deadline; one
// that keeps bringing enough in every window goes on past many of them.
void TestBaseReq::drippingDownloadStalls_data()
{
    QTest::addColumn<bool>("streamed");
    // Pieces come every 100 ms: one byte is 10 bytes per one-second window, 8 KiB is about 80 KiB.
    // Only the one-byte rows must stall.
    QTest::addColumn<int>("pieceBytes"); // every 100 ms
    QTest::addColumn<bool>("stalls");

    QTest::newRow("streamed, a byte at a time") << true << 1 << true;
    QTest::newRow("whole, a byte at a time") << false << 1 << true;
    QTest::newRow("streamed, 8 KiB at a time") << true << 8 * 1024 << false;
}

void TestBaseReq::drippingDownloadStalls()
{
    QFETCH(bool, streamed);
    QFETCH(int, pieceBytes);
    QFETCH(bool, stalls);

    const int window = 1000;
    // A one-second stall window, well under the 30-minute download deadline.
    BaseReq::setStallWindow(window);
    FakeOrderService fake;
    QVERIFY(fake.start(FakeOrderService::Mode::Tls));
    // 100 is the interval between pieces in milliseconds, and pieceBytes the size of each piece.
    const QString url = fake.addDrippedFile(QStringLiteral("drip.png"), encodeImage("PNG"), 100,
                                            QStringLiteral("image/png"), pieceBytes);
    // Held by a unique_ptr so the steady row can destroy it in the middle of its download.
    auto req = std::make_unique<BaseReq>();
    QElapsedTimer timer;
    timer.start();
    int calls = 0;
    bool ok = true;
    BaseReq::DownloadEnd ended = BaseReq::DownloadEnd::Done;
    if (streamed) {
        req->downloadTo(
            url, 0, [](const QByteArray &) { return true; },
            [&](BaseReq::DownloadEnd how, qint64) {
                ++calls;
                ended = how;
            });
    } else {
        req->downloadImage(url, [&](bool fetched, const QByteArray &, const QString &) {
            ++calls;
            ok = fetched;
        });
    }
    if (!stalls) {
        // Four windows' worth of steady pieces, then the test lets it go.
        QTest::qWait(4 * window);
        // No end callback in four windows: steady pieces keep it going.
        QCOMPARE(calls, 0);
        // The download still runs: the request goes and its reply is
        // aborted, and the test waits until the line is closed, so that
        // nothing of it is left on the network thread when the program
        // ends.
        req.reset();
        // Waits until the fake sees no open connection.
        QTRY_COMPARE(fake.openConnections(), 0);
        return;
    }
    // Twenty windows at most, for slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20 * window);
    // The watch is a coarse timer: Qt lets it fire up to 5 % early (a
    // one-second timer on the second's boundary).
    QVERIFY2(timer.elapsed() >= window * 95 / 100, qPrintable(QString::number(timer.elapsed())));
    // A streamed download reports Stalled. A whole download only fails.
    if (streamed)
        QCOMPARE(ended, BaseReq::DownloadEnd::Stalled);
    else
        QVERIFY(!ok);
}

// Creates the application object the network stack and event loop need, then runs every slot in
// order.
QTEST_MAIN(TestBaseReq)
#include "tst_basereq.moc"
