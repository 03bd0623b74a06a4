#include "base/basereq.h"

#include <atomic>
#include <exception>
#include <memory>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include "base/buildconfig.h"
#include "base/globals.h"
#include "base/handover.h"
#include "base/logredact.h"

Q_LOGGING_CATEGORY(lcReq, "velquora.request")

namespace {

// Set by tests while loaders handed over by earlier windows may still read
// them on their own threads.
std::atomic<int> s_transferTimeout{60000};
std::atomic<int> s_requestDeadline{120000};
std::atomic<qint64> s_maxReplyBytes{32 * 1024 * 1024};
// Replies from this size on are parsed off the GUI thread.
constexpr int kParseElsewhereBytes = 256 * 1024;
std::atomic<int> s_downloadDeadline{30 * 60 * 1000};
// A download that brings less than kStallMinBytes in a whole window has
// stalled: a server that drips a byte now and then would otherwise hold it
// until the overall deadline, half an hour later. The slowest line a studio
// works over still brings that much in a second or two.
std::atomic<int> s_stallWindow{30 * 1000};
constexpr qint64 kStallMinBytes = 16 * 1024;
// The property a reply carries once its stall watch has stopped it.
constexpr char kStalledProperty[] = "vqStalled";
constexpr qint64 kMaxDownloadBytes = 1024 * 1024 * 1024;
// What a streamed download reads of its body at once, and what the network
// stack holds of it before it waits.
constexpr qint64 kDownloadPieceBytes = 256 * 1024;

// Set once a server answered "Expect: 100-continue" with 417: the program
// stops asking for it. Request objects of any thread read it.
std::atomic_bool s_expectRefused{false};

// The extra CA of the build (the demo service's), on top of the system's.
const QList<QSslCertificate> &extraCaCertificates()
{
    static const QList<QSslCertificate> certs = QSslCertificate::fromData(QByteArray(VQ_EXTRA_CA_PEM), QSsl::Pem);
    return certs;
}

// The system's CAs, read once: reading and decoding the certificate store
// takes 100-200 ms, which the first request would otherwise spend on the
// GUI thread (see preloadTls).
const QList<QSslCertificate> &systemCaCertificates()
{
    static const QList<QSslCertificate> certs = QSslConfiguration::systemCaCertificates();
    return certs;
}

// Why a finished reply is not an answer, in words for the log; empty when it
// is one. Only a 2xx status carries an answer: no redirect is followed (the
// requests say so), and the page of a 3xx, whatever it holds, is not what
// was asked for. A 302 whose page read as a success once logged a user in.
QString failureOf(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        const QString code = status.isValid() ? QStringLiteral("（状态 %1）").arg(status.toInt()) : QString();
        return QStringLiteral("请求失败%1: %2").arg(code, LogRedact::secrets(reply->errorString()));
    }
    if (!status.isValid())
        return QString();
    const int code = status.toInt();
    if (code >= 200 && code < 300)
        return QString();
    const QString where = LogRedact::secrets(reply->url().toString());
    if (code >= 300 && code < 400) {
        const QString target =
            LogRedact::secrets(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString());
        return QStringLiteral("服务器要求跳转（状态 %1）到 %2，不跟随跳转，请求按失败处理: %3").arg(code).arg(target, where);
    }
    return QStringLiteral("服务器返回状态 %1，请求按失败处理: %2").arg(code).arg(where);
}

// Keeps no cookie. The service identifies a caller by the fields of each
// body; a cookie one reply sets is not sent with later requests, as it was
// not when every request object had a manager of its own.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The one manager of the GUI thread, living as long as the application: its
// connection cache keeps connections and their TLS sessions open between the
// requests of every request object there, so a call does not pay for a new
// connection and handshake (two or three round trips to a service across a
// city). Null on any other thread, whose request objects cannot use it.
QNetworkAccessManager *guiThreadManager()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    // Only ever touched on the GUI thread.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(app);
        shared->setCookieJar(new NoCookieJar);
    }
    return shared;
}

} // namespace

// What arrived of a service reply so far. A reply of megabytes is read a
// piece a turn of the event loop: the network thread hands over what it
// holds as fast as it is read, so reading it all as it comes would copy and
// page in the whole reply without the window getting a turn in between.
class BodyReader : public QObject
{
public:
    explicit BodyReader(QNetworkReply *reply)
        : QObject(reply)
        , m_reply(reply)
    {
        reply->setReadBufferSize(kReadPieceBytes);
        connect(reply, &QNetworkReply::metaDataChanged, this, &BodyReader::reserve);
        connect(reply, &QNetworkReply::readyRead, this, &BodyReader::schedule);
    }

    qint64 size() const { return m_body.size() + m_reply->bytesAvailable(); }
    // Calls then once the finished reply has been read to its end, at once
    // when it has.
    void whenRead(const std::function<void()> &then)
    {
        if (m_reply->bytesAvailable() <= kReadPieceBytes || m_body.size() > s_maxReplyBytes) {
            then();
            return;
        }
        m_then = then;
        schedule();
    }
    // The whole body, once the reply has finished.
    QByteArray take()
    {
        m_body.append(m_reply->readAll());
        return std::move(m_body);
    }

private:
    // What the network stack holds of a reply before it waits for us to
    // read, and what one turn reads of it.
    static constexpr qint64 kReadPieceBytes = 256 * 1024;

    void reserve()
    {
        const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > 0 && declared <= s_maxReplyBytes && m_body.isEmpty())
            m_body.reserve(int(declared));
    }
    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, &BodyReader::readPiece);
    }
    void readPiece()
    {
        m_scheduled = false;
        // Past the limit the reply is being aborted: nothing more is kept.
        if (m_body.size() > s_maxReplyBytes)
            return;
        m_body.append(m_reply->read(kReadPieceBytes));
        if (m_reply->bytesAvailable() > 0) {
            schedule();
        } else if (m_then) {
            const std::function<void()> then = std::move(m_then);
            m_then = nullptr;
            then();
        }
    }

    QNetworkReply *m_reply;
    QByteArray m_body;
    bool m_scheduled = false;
    std::function<void()> m_then;
};


QSslConfiguration BaseReq::tlsConfiguration()
{
    // The server certificate is verified against the system's CAs (and the
    // build's extra CA): the requests carry the account's password and token.
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setProtocol(QSsl::TlsV1_2OrLater);
    cfg.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaCertificates().isEmpty())
        cfg.setCaCertificates(systemCaCertificates() + cfg.caCertificates() + extraCaCertificates());
    return cfg;
}

void BaseReq::preloadTls()
{
    if (extraCaCertificates().isEmpty())
        return;
    // A request made meanwhile waits for this read instead of starting its own.
    QThreadPool::globalInstance()->start(QRunnable::create([]() { systemCaCertificates(); }));
}

QNetworkRequest BaseReq::thumbnailRequest(const QString &url)
{
    QNetworkRequest request = makeRequest(url);
    request.setRawHeader("User-Agent", "Mozilla/5.0");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QNetworkReply *BaseReq::getThumbnail(QNetworkAccessManager *manager, const QString &url, qint64 maxBytes)
{
    QNetworkReply *reply = manager->get(thumbnailRequest(url));
    limitReply(reply, s_requestDeadline, maxBytes);
    return reply;
}

void BaseReq::limitReply(QNetworkReply *reply, int deadlineMs, qint64 maxBytes)
{
    if (!reply || reply->isFinished())
        return;
    // The transfer time-out only notices silence: a server that sends a byte
    // now and then, or without end, would hold the request for ever.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, deadlineMs]() {
        if (reply->isFinished())
            return;
        qCWarning(lcReq).noquote() << QStringLiteral("请求超过总时限 %1 秒，已中止:").arg(deadlineMs / 1000.0)
                                   << reply->url().toString(QUrl::RemoveQuery);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
    if (maxBytes <= 0)
        return;
    // A declared length stops the reply with its headers; an undeclared one
    // as soon as what arrived passes the limit.
    auto stopIfOver = [reply, maxBytes](qint64 bytes) {
        if (bytes <= maxBytes || reply->isFinished())
            return;
        qCWarning(lcReq).noquote() << QStringLiteral("回复超过 %1 字节，已中止:").arg(maxBytes)
                                   << reply->url().toString(QUrl::RemoveQuery);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stopIfOver]() {
        stopIfOver(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [stopIfOver](qint64 received, qint64 total) { stopIfOver(qMax(received, total)); });
}

void BaseReq::limitProgress(QNetworkReply *reply)
{
    if (!reply || reply->isFinished())
        return;
    struct Progress
    {
        qint64 received = 0;
        qint64 atLastLook = 0;
    };
    auto *watch = new QTimer(reply);
    // A coarse timer may fire 5 % early: a window would then be cut short.
    watch->setTimerType(Qt::PreciseTimer);
    const auto state = std::make_shared<Progress>();
    connect(reply, &QNetworkReply::downloadProgress, watch,
            [state](qint64 received, qint64) { state->received = received; });
    connect(watch, &QTimer::timeout, reply, [reply, state]() {
        const qint64 gained = state->received - state->atLastLook;
        state->atLastLook = state->received;
        if (reply->isFinished() || gained >= kStallMinBytes)
            return;
        qCWarning(lcReq).noquote() << QStringLiteral("下载 %1 秒内只收到 %2 字节，视为停滞，已中止:")
                                          .arg(s_stallWindow.load() / 1000.0)
                                          .arg(gained)
                                   << reply->url().toString(QUrl::RemoveQuery);
        reply->setProperty(kStalledProperty, true);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, watch, &QTimer::stop);
    watch->start(s_stallWindow);
}

bool BaseReq::stalled(const QNetworkReply *reply)
{
    return reply && reply->property(kStalledProperty).toBool();
}

void BaseReq::setStallWindow(int ms)
{
    s_stallWindow = ms;
}

int BaseReq::stallWindow()
{
    return s_stallWindow;
}

BaseReq::BaseReq(QObject *parent)
    : QObject(parent)
{
    if (!QSslSocket::supportsSsl())
        qCDebug(lcReq) << "需要的SSL版本:" << QSslSocket::sslLibraryVersionString();
    m_request.setSslConfiguration(tlsConfiguration());
    m_request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    m_request.setTransferTimeout(s_transferTimeout);
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

BaseReq::~BaseReq()
{
    // A shared manager outlives this object, and the replies with it: what is
    // still on its way is aborted and reaches no callback.
    for (const QPointer<QNetworkReply> &reply : qAsConst(m_sharedReplies)) {
        if (!reply)
            continue;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

QNetworkAccessManager *BaseReq::manager()
{
    // A manager serves only the thread it lives on.
    if (m_manager && m_manager->thread() == thread())
        return m_manager;
    QNetworkAccessManager *shared = thread() == QThread::currentThread() ? guiThreadManager() : nullptr;
    m_manager = shared ? shared : new QNetworkAccessManager(this);
    return m_manager;
}

void BaseReq::track(QNetworkReply *reply)
{
    m_reply = reply;
    m_sharedReplies.removeAll(QPointer<QNetworkReply>());
    m_sharedReplies.append(reply);
}

void BaseReq::setTransferTimeout(int ms)
{
    s_transferTimeout = ms;
}

int BaseReq::transferTimeout()
{
    return s_transferTimeout;
}

void BaseReq::setRequestDeadline(int ms)
{
    s_requestDeadline = ms;
}

int BaseReq::requestDeadline()
{
    return s_requestDeadline;
}

void BaseReq::setMaxReplyBytes(qint64 bytes)
{
    s_maxReplyBytes = bytes;
}

qint64 BaseReq::maxReplyBytes()
{
    return s_maxReplyBytes;
}

void BaseReq::setDownloadDeadline(int ms)
{
    s_downloadDeadline = ms;
}

int BaseReq::downloadDeadline()
{
    return s_downloadDeadline;
}

void BaseReq::post(const QString &action, const QByteArray &params, ReplyCallback callback)
{
    post(action, params, [callback = std::move(callback)](Outcome outcome, const QJsonDocument &doc) {
        if (callback)
            callback(outcome == Outcome::Answered, doc);
    });
}

void BaseReq::post(const QString &action, const QByteArray &params, OutcomeCallback callback)
{
    m_callback = std::move(callback);

    QByteArray body = params;
    body += QStringLiteral("&token=%1").arg(g_token).toUtf8();
    body += QStringLiteral("&version=%1").arg(g_version).toUtf8();
    body += QStringLiteral("&architecture=%1").arg(g_architecture).toUtf8();
    body += (QStringLiteral("&uid=") + g_userId).toUtf8();
    body += QByteArrayLiteral("&device=windows");

    m_request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    const QString group = action == QLatin1String("&m=Version&a=check_update") ? QStringLiteral("g=publicapi")
                                                                                : g_groupParam;
    sendPost(g_indexUrl + group + action, body);
}

void BaseReq::sendPost(const QString &url, const QByteArray &body)
{
    qCDebug(lcReq).noquote() << "url: " << LogRedact::secrets(url);
    qCDebug(lcReq).noquote() << "paras: " << LogRedact::secrets(QString::fromUtf8(body));
    m_request.setUrl(QUrl(url, QUrl::TolerantMode));
    QNetworkRequest request = m_request;
    // Qt writes a POST's head and its body apart, the body a moment later,
    // on a socket that holds a small write back until what it sent before
    // is acknowledged (Nagle), and it offers no way to change either. A
    // server delays that acknowledgement by 40 to 200 ms while it waits for
    // the body; asked to confirm the head ("100 Continue"), it answers at
    // once, and the answer acknowledges the head. Qt sends the body without
    // waiting for the answer, so a server that ignores the header costs
    // nothing more.
    if (!s_expectRefused)
        request.setRawHeader("Expect", "100-continue");
    QNetworkReply *reply = manager()->post(request, body);
    limitReply(reply, s_requestDeadline, s_maxReplyBytes);
    track(reply);
    const QPointer<BodyReader> received = new BodyReader(reply);
    // Each reply keeps the callback it was sent with, so a second request on
    // the same object cannot take over the first one's answer.
    const OutcomeCallback callback = m_callback;
    connect(reply, &QNetworkReply::finished, this, [this, reply, callback, url, body, received]() {
        if (expectationRefused(reply)) {
            // Sent once more without the expectation, to the same callback.
            reply->deleteLater();
            m_callback = callback;
            sendPost(url, body);
            return;
        }
        finishServiceReply(reply, callback, received);
    });
}

bool BaseReq::expectationRefused(QNetworkReply *reply)
{
    if (reply->request().rawHeader("Expect").isEmpty()
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 417)
        return false;
    qCDebug(lcReq) << "服务器不接受 Expect: 100-continue，不再使用";
    s_expectRefused = true;
    return true;
}

void BaseReq::sendGet(const QString &url)
{
    m_request.setUrl(QUrl(url, QUrl::TolerantMode));
    // A GET has no body: the length left in the template by an earlier post
    // would make the server wait for bytes that never come.
    QNetworkRequest request = m_request;
    request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
    QNetworkReply *reply = manager()->get(request);
    limitReply(reply, s_requestDeadline, s_maxReplyBytes);
    track(reply);
    const QPointer<BodyReader> received = new BodyReader(reply);
    const OutcomeCallback callback = m_callback;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, callback, received]() { finishServiceReply(reply, callback, received); });
}

void BaseReq::finishServiceReply(QNetworkReply *reply, const OutcomeCallback &callback, BodyReader *received)
{
    if (!received) {
        handleServiceReply(reply, callback);
        return;
    }
    // The rest of a large reply is read a piece a turn; this object may go
    // meanwhile, and its answer with it.
    received->whenRead([self = QPointer<BaseReq>(this), reply, callback, received = QPointer<BodyReader>(received)]() {
        if (self)
            self->handleServiceReply(reply, callback, received);
    });
}

void BaseReq::serviceRequestFinished(QNetworkReply *reply)
{
    handleServiceReply(reply, m_callback);
}

void BaseReq::handleServiceReply(QNetworkReply *reply, const OutcomeCallback &callback, BodyReader *received)
{
    if (!reply)
        return;
    Outcome outcome = Outcome::Failed;
    QJsonDocument doc;
    const qint64 size = received ? received->size() : reply->bytesAvailable();
    const QString failure = failureOf(reply);
    if (!failure.isEmpty()) {
        qCWarning(lcReq).noquote() << failure;
    } else if (size > s_maxReplyBytes) {
        // A reply that came in whole before its size could stop it: as
        // failed as one the limit aborted on its way.
        qCWarning(lcReq).noquote() << QStringLiteral("回复超过 %1 字节，不予解析:").arg(s_maxReplyBytes.load())
                                   << reply->url().toString(QUrl::RemoveQuery);
    } else {
        const QByteArray body = received ? received->take() : reply->readAll();
        if (body.size() >= kParseElsewhereBytes) {
            reply->deleteLater();
            if (m_reply == reply)
                m_reply = nullptr;
            parseElsewhere(body, callback);
            return;
        }
        outcome = parse(body, &doc);
        if (outcome == Outcome::NotUnderstood)
            qCWarning(lcReq).noquote() << QStringLiteral("服务器回复不是 JSON 对象（%1 字节）:").arg(body.size())
                                       << reply->url().toString(QUrl::RemoveQuery);
    }
    reply->deleteLater();
    if (m_reply == reply)
        m_reply = nullptr;
    if (callback)
        callback(outcome, doc);
}

BaseReq::Outcome BaseReq::parse(const QByteArray &body, QJsonDocument *doc)
{
    QJsonParseError error;
    *doc = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && doc->isObject() ? Outcome::Answered : Outcome::NotUnderstood;
}

void BaseReq::parseElsewhere(const QByteArray &body, const OutcomeCallback &callback)
{
    // A search of thousands of orders answers with megabytes of JSON:
    // parsed on the GUI thread, the window would not react meanwhile. The
    // answer goes back through the application object, which outlives this
    // one, and reaches the callback only while this object is still there,
    // as a reply does.
    QPointer<BaseReq> self(this);
    HandOver::start(QThreadPool::globalInstance(), [self, body, callback]() {
        QJsonDocument doc;
        const Outcome outcome = parse(body, &doc);
        HandOver::post(QCoreApplication::instance(), [self, outcome, doc, callback]() {
            if (self && callback)
                callback(outcome, doc);
        });
    });
}

void BaseReq::abortRequest()
{
    qCDebug(lcReq) << "abort1";
    if (m_reply && m_reply->isRunning()) {
        qCDebug(lcReq) << "abort2";
        qCDebug(lcReq) << (m_reply->isFinished() ? "true" : "false");
        m_reply->abort();
        qCDebug(lcReq) << "abort3";
    }
}

QNetworkRequest BaseReq::makeRequest(const QString &url)
{
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setSslConfiguration(tlsConfiguration());
    // A server that accepts the connection and then stalls must end in a
    // failed transfer, not one that loads for ever.
    request.setTransferTimeout(s_transferTimeout);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void BaseReq::downloadImage(const QString &url, ImageCallback callback)
{
    m_imageCallback = std::move(callback);
    requestUrl = url;
    QNetworkReply *reply = manager()->get(makeRequest(url));
    limitReply(reply, s_downloadDeadline, kMaxDownloadBytes);
    limitProgress(reply);
    track(reply);
    const ImageCallback bound = m_imageCallback;
    m_imageCallback = nullptr;
    connect(reply, &QNetworkReply::finished, this, [this, reply, bound]() { handleImageReply(reply, bound); });
}

void BaseReq::downloadTo(const QString &url, qint64 maxBytes, PieceWriter write, DownloadDone done)
{
    requestUrl = url;
    QNetworkReply *reply = manager()->get(makeRequest(url));
    // What the network stack holds of the body before it waits for us.
    reply->setReadBufferSize(kDownloadPieceBytes);
    limitReply(reply, s_downloadDeadline, 0);
    limitProgress(reply);
    track(reply);
    struct State
    {
        qint64 received = 0;
        bool stopped = false;
        DownloadEnd end = DownloadEnd::Done;
    };
    const auto state = std::make_shared<State>();
    // An abort finishes the reply at once, inside this call.
    const auto stop = [reply, state, url](DownloadEnd end) {
        if (state->stopped)
            return;
        state->stopped = true;
        state->end = end;
        if (end == DownloadEnd::TooLarge)
            qCWarning(lcReq).noquote() << QStringLiteral("下载超过字节上限，已中止:") << QUrl(url).toString(QUrl::RemoveQuery);
        reply->abort();
    };
    const auto pass = [reply, state, maxBytes, write, stop]() {
        if (state->stopped)
            return;
        // An error page or a redirect's page is no part of the file: only a
        // 2xx status carries the body asked for.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300)) {
            stop(DownloadEnd::Failed);
            return;
        }
        while (!state->stopped && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kDownloadPieceBytes);
            state->received += piece.size();
            if (maxBytes > 0 && state->received > maxBytes)
                stop(DownloadEnd::TooLarge);
            else if (!write(piece))
                stop(DownloadEnd::Refused);
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maxBytes, stop]() {
        if (maxBytes > 0 && reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            stop(DownloadEnd::TooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, pass);
    connect(reply, &QNetworkReply::finished, this, [this, reply, state, pass, done]() {
        if (reply->error() == QNetworkReply::NoError)
            pass();
        DownloadEnd end = state->stopped ? state->end : DownloadEnd::Done;
        const QString failure = failureOf(reply);
        if (end == DownloadEnd::Done && !failure.isEmpty()) {
            qCDebug(lcReq).noquote() << "图片下载失败:" << failure;
            end = stalled(reply) ? DownloadEnd::Stalled : DownloadEnd::Failed;
        }
        reply->deleteLater();
        if (m_reply == reply)
            m_reply = nullptr;
        if (done)
            done(end, state->received);
    });
}

void BaseReq::imageDownloadFinished(QNetworkReply *reply)
{
    const ImageCallback callback = m_imageCallback;
    m_imageCallback = nullptr;
    handleImageReply(reply, callback);
}

void BaseReq::handleImageReply(QNetworkReply *reply, const ImageCallback &callback)
{
    if (!reply)
        return;
    bool ok = false;
    QByteArray data;
    QString mime;
    const QString failure = failureOf(reply);
    if (!failure.isEmpty()) {
        qCDebug(lcReq).noquote() << "图片下载失败:" << failure;
    } else {
        data = reply->readAll();
        if (!data.isEmpty()) {
            mime = detectImageMime(data);
            ok = true;
        }
    }
    reply->deleteLater();
    if (m_reply == reply)
        m_reply = nullptr;
    if (!callback) {
        qCDebug(lcReq) << "警告：imageCallback 为空";
        return;
    }
    try {
        callback(ok, ok ? data : QByteArray(), mime);
    } catch (const std::exception &e) {
        qCWarning(lcReq) << "回调函数执行异常:" << e.what();
    }
}

void BaseReq::downloadImageAsDataUrl(const QString &url, std::function<void(bool, const QString &)> callback)
{
    downloadImage(url, [callback](bool ok, const QByteArray &data, const QString &mime) {
        if (!callback)
            return;
        if (ok && !data.isEmpty())
            callback(true, QStringLiteral("data:%1;base64,%2").arg(mime, QString::fromLatin1(data.toBase64())));
        else
            callback(false, QString());
    });
}

QString BaseReq::detectImageMime(const QByteArray &data)
{
    if (data.isEmpty())
        return QString();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    if (!format.isEmpty()) {
        if (format == QLatin1String("jpeg") || format == QLatin1String("jpg"))
            return QStringLiteral("image/jpeg");
        if (format == QLatin1String("png"))
            return QStringLiteral("image/png");
        if (format == QLatin1String("gif"))
            return QStringLiteral("image/gif");
        if (format == QLatin1String("webp"))
            return QStringLiteral("image/webp");
        if (format == QLatin1String("bmp"))
            return QStringLiteral("image/bmp");
        return QStringLiteral("image/") + format;
    }
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return QStringLiteral("image/png");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (data.startsWith("RIFF") && data.contains("WEBP"))
        return QStringLiteral("image/webp");
    if (data.startsWith("BM"))
        return QStringLiteral("image/bmp");
    return QStringLiteral("image/jpeg");
}

void BaseReq::releaseReply(QNetworkReply *reply)
{
    if (reply)
        reply->deleteLater();
    m_reply = nullptr;
}
