/*
 * Runs a local HTTP or HTTPS server that answers tests the way the order service would. start
 * listens on localhost, and each accepted socket gets a Connection whose buffer readFrom fills.
 * processBuffer cuts complete requests from that buffer in order, logs them, emits requestReceived
 * and passes each to dispatch. dispatch sends "/index.php" requests through per-action faults,
 * downloads, test handlers and the built-in actions over the model, and other paths to registered
 * files. Replies leave through finishReply and writeReply, and a connection's busy flag holds back
 * later requests while a reply is owed or the connection is ending.
 */
#include "tests/fakeservice/fakeorderservice.h"

#include <memory>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcFake, "velquora.fakeservice")

static void registerFakeServiceResources()
{
    // Registers the resource collection named fakeservice, which holds the certificates and keys
    // read below.
    Q_INIT_RESOURCE(fakeservice);
}

// The static local is initialised only on the first call, so the registration runs once however
// many callers reach this.
static void initFakeServiceResources()
{
    // The library is static: without this call the linker drops the
    // compiled-in certificates, since nothing else refers to them.
    static const bool registered = (registerFakeServiceResources(), true);
    Q_UNUSED(registered)
}

namespace {

// Limits that keep a broken client from growing the buffers without end.
constexpr int MaxHeaderBytes = 64 * 1024;
// A Content-Length above 256 MiB is answered with 413 before any of the body is buffered.
constexpr qint64 MaxBodyBytes = 256 * 1024 * 1024;

// Hands each accepted descriptor to the callback instead of queueing a QTcpSocket, so the service
// can wrap it in a QSslSocket before any byte is read.
class Server : public QTcpServer
{
public:
    explicit Server(std::function<void(qintptr)> onIncoming, QObject *parent)
        : QTcpServer(parent)
        , m_onIncoming(std::move(onIncoming))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

// Codes not listed get the generic phrase "Status", so the status line still has three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Status";
    }
}

QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The failure shape of the service: "code" is the string "0", and key picks "message" or "msg" for
// the text.
QJsonObject failure(const QString &key, const QString &text)
{
    return QJsonObject{{QStringLiteral("code"), QStringLiteral("0")}, {key, text}};
}

// Gives a null certificate when the resource can't be opened, so a missing file surfaces as a
// failed handshake.
QSslCertificate certificateFromResource(const QString &path)
{
    initFakeServiceResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    return QSslCertificate(file.readAll(), QSsl::Pem);
}

// The key is read as an RSA key in PEM; an unreadable resource gives a null key.
QSslKey keyFromResource(const QString &path)
{
    initFakeServiceResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSslKey();
    return QSslKey(file.readAll(), QSsl::Rsa, QSsl::Pem);
}

} // namespace

// Per-socket state, owned through a raw pointer in m_connections. dropConnection and stop delete
// it.
struct FakeOrderService::Connection
{
    QByteArray buffer;
    bool busy = false;         // a reply is still owed (delay, no answer)
    bool continueSent = false; // "100 Continue" already sent for the head in the buffer
};

// ---------------------------------------------------------------- Request

QByteArray FakeOrderService::Request::header(const QByteArray &name) const
{
    // Names match without regard to case, and the first matching header wins. A missing header and
    // an empty one both give an empty array.
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

// The last occurrence wins because the loop runs on after a match: "a=1&a=2" gives "2". A missing
// field gives an empty string; hasField tells it apart from an empty value.
QString FakeOrderService::Request::field(const QString &name) const
{
    QString value;
    for (const auto &pair : fields) {
        if (pair.first == name)
            value = pair.second;
    }
    return value;
}

bool FakeOrderService::Request::hasField(const QString &name) const
{
    for (const auto &pair : fields) {
        if (pair.first == name)
            return true;
    }
    return false;
}

// The key for faults, handlers, actions and downloads, built from the decoded query values:
// m=public and a=dologin give "&m=public&a=dologin".
QString FakeOrderService::Request::action() const
{
    return QStringLiteral("&m=") + m + QStringLiteral("&a=") + a;
}

// ---------------------------------------------------------------- service

FakeOrderService::FakeOrderService(QObject *parent)
    : QObject(parent)
    , m_actions(builtinActions())
    , m_downloads(builtinDownloads())
{
    // Registered so Request can travel through queued signal connections and QVariant.
    qRegisterMetaType<FakeOrderService::Request>();
    initFakeServiceResources();
}

FakeOrderService::~FakeOrderService()
{
    // Closes every connection and the listener before the members they refer to go away.
    stop();
}

// Restarts from scratch: earlier connections are aborted and the accept count is reset. Port 0
// lets the system pick a free port, which port() then reports. On failure the server is removed
// and port() returns 0.
bool FakeOrderService::start(Mode mode, quint16 port)
{
    stop();
    m_mode = mode;
    m_acceptedConnections = 0;
    // The server is a child of the service and calls back into it for each new descriptor.
    m_server = new Server([this](qintptr descriptor) { acceptConnection(descriptor); }, this);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qCWarning(lcFake) << "假服务无法监听端口" << port << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

// Each socket is cut off from the service's slots before abort, so its disconnected signal cannot
// reach dropConnection while the map is being walked. Files, faults, handlers, the model and the
// request log are kept.
void FakeOrderService::stop()
{
    for (auto &entry : m_connections) {
        QTcpSocket *socket = entry.first;
        socket->disconnect(this);
        socket->abort();
        // deleteLater, since stop may run inside a slot that one of these sockets is still
        // emitting.
        socket->deleteLater();
        delete entry.second;
    }
    m_connections.clear();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

quint16 FakeOrderService::port() const
{
    // 0 whenever no server is listening.
    return m_server ? m_server->serverPort() : 0;
}

QString FakeOrderService::baseUrl() const
{
    const QString scheme = m_mode == Mode::Http ? QStringLiteral("http") : QStringLiteral("https");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port());
}

QString FakeOrderService::indexUrl() const
{
    return baseUrl() + QStringLiteral("/index.php?");
}

void FakeOrderService::loadModel(const QJsonObject &model)
{
    // Goes through load, so absent tables and the counter are filled in.
    m_model.load(model);
}

// Adds to the current model instead of replacing it. A file that can't be opened or doesn't hold a
// JSON object leaves the model unchanged and returns false.
bool FakeOrderService::mergeModelFile(const QString &path)
{
    QFile file(path);
    QJsonParseError error;
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                             : QJsonDocument();
    if (!doc.isObject()) {
        qCWarning(lcFake) << "无法合并数据文件" << path;
        return false;
    }
    m_model.merge(doc.object());
    return true;
}

// Unlike mergeModelFile, a good file replaces the whole model; a bad one leaves it as it was.
bool FakeOrderService::loadModelFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFake) << "无法读取数据文件" << path;
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcFake) << "数据文件不是JSON对象" << path << error.errorString();
        return false;
    }
    m_model.load(doc.object());
    return true;
}

QJsonObject FakeOrderService::model() const
{
    return m_model.toJson();
}

// Requests with no "a" are skipped, so file downloads never appear here. Matches are returned in
// order of arrival.
QList<FakeOrderService::Request> FakeOrderService::requestsFor(const QString &action) const
{
    QList<Request> result;
    for (const Request &request : m_requests) {
        if (!request.a.isEmpty() && request.action() == action)
            result.append(request);
    }
    return result;
}

// One fault per action: a new setting replaces the old one, and Fault::None removes it. How text
// and delayMs are used depends on the fault, as in dispatch.
void FakeOrderService::setFault(const QString &action, Fault fault, const QString &text, int delayMs)
{
    if (fault == Fault::None) {
        m_faults.remove(action);
        return;
    }
    FaultSetting setting;
    setting.fault = fault;
    setting.text = text;
    setting.delayMs = delayMs;
    m_faults.insert(action, setting);
}

// A handler is tried before the token check and the group check, so it answers even requests the
// built-in actions would refuse; an empty handler removes it.
void FakeOrderService::setHandler(const QString &action, Handler handler)
{
    if (handler)
        m_handlers.insert(action, std::move(handler));
    else
        m_handlers.remove(action);
}

// The counter makes each path unique even for equal names. The decoded path is the key, and the
// URL carries it percent-encoded with slashes kept. Counter 3 and "a b.jpg" give
// ".../files/3/a%20b.jpg", which the request path decodes back. The URL uses the current port, so
// files are added after start.
QString FakeOrderService::addFile(const QString &name, const QByteArray &data, const QString &mime)
{
    const QString path = QStringLiteral("/files/%1/%2").arg(++m_fileCounter).arg(name);
    m_files.insert(path, File{data, mime, 0});
    return baseUrl() + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// The size is raised to at least the head's size, and a size of zero or more marks the file as
// streamed in serveFile. Without declareLength the body ends only when the connection closes.
QString FakeOrderService::addStreamedFile(const QString &name, const QByteArray &head, qint64 size,
                                          bool declareLength, const QString &mime)
{
    const QString path = QStringLiteral("/files/%1/%2").arg(++m_fileCounter).arg(name);
    File file{head, mime, 0};
    file.streamedSize = qMax(size, qint64(head.size()));
    file.declareLength = declareLength;
    m_files.insert(path, file);
    return baseUrl() + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// Interval and piece size are kept at 1 or more. trickle sends the head and then keeps adding
// pieces for as long as the socket lives.
QString FakeOrderService::addDrippedFile(const QString &name, const QByteArray &head, int intervalMs,
                                        const QString &mime, int pieceBytes)
{
    const QString path = QStringLiteral("/files/%1/%2").arg(++m_fileCounter).arg(name);
    File file{head, mime, 0};
    file.dripMs = qMax(1, intervalMs);
    file.dripBytes = qMax(1, pieceBytes);
    m_files.insert(path, file);
    return baseUrl() + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

QString FakeOrderService::addChunkedFile(const QString &name, const QByteArray &data, const QString &mime,
                                         ChunkedEnd end)
{
    const QString path = QStringLiteral("/files/%1/%2").arg(++m_fileCounter).arg(name);
    File file{data, mime, 0};
    file.chunked = true;
    file.chunkedEnd = end;
    m_files.insert(path, file);
    return baseUrl() + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// The data goes out as two chunks, then the connection closes. With 26 bytes the first half is 13
// bytes, sized "d". Whole ends properly. MalformedSize puts "zz" before the second size.
// ClosedMidChunk stops halfway through the second chunk's data. NoLastChunk leaves out the final
// "0" chunk.
void FakeOrderService::sendChunked(QTcpSocket *socket, const File &file)
{
    m_connections[socket]->busy = true; // the connection ends with the body
    // Integer halving gives an odd extra byte to the second chunk.
    const QByteArray first = file.data.left(file.data.size() / 2);
    const QByteArray second = file.data.mid(first.size());
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: " + file.mime.toUtf8()
        + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    out += QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n";
    switch (file.chunkedEnd) {
    case ChunkedEnd::Whole:
        out += QByteArray::number(second.size(), 16) + "\r\n" + second + "\r\n0\r\n\r\n";
        break;
    case ChunkedEnd::MalformedSize:
        out += "zz" + QByteArray::number(second.size(), 16) + "\r\n" + second + "\r\n0\r\n\r\n";
        break;
    case ChunkedEnd::ClosedMidChunk:
        out += QByteArray::number(second.size(), 16) + "\r\n" + second.left(second.size() / 2);
        break;
    case ChunkedEnd::NoLastChunk:
        out += QByteArray::number(second.size(), 16) + "\r\n" + second + "\r\n";
        break;
    }
    socket->write(out);
    socket->disconnectFromHost();
}

// Sends the head with the file's data, then pads the body with filler bytes up to streamedSize and
// closes. The padding is written as the client drains the socket.
void FakeOrderService::sendStreamed(QTcpSocket *socket, const File &file)
{
    m_connections[socket]->busy = true; // the connection ends with the body
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + file.mime.toUtf8() + "\r\n";
    if (file.declareLength)
        head += "Content-Length: " + QByteArray::number(file.streamedSize) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + file.data);
    // The remaining count is shared by every copy of refill held by the two connections.
    auto left = std::make_shared<qint64>(file.streamedSize - file.data.size());
    constexpr int chunk = 1024 * 1024;
    auto *ssl = qobject_cast<QSslSocket *>(socket);
    // A TLS socket encrypts what it is given at once: what waits for the
    // client is its encrypted rest.
    const auto queued = [socket, ssl]() { return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0); };
    // With streamedSize 3 MiB and an empty head, refill queues two 1 MiB chunks and stops. The
    // next bytesWritten queues the last chunk, and the disconnect follows.
    auto refill = [socket, left, queued]() {
        // At most two chunks queued: the body is never held whole.
        while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState && queued() < 2 * chunk) {
            const int n = int(qMin<qint64>(chunk, *left));
            *left -= n;
            socket->write(QByteArray(n, '\x5a'));
            // Closed once the rest is written.
            if (*left == 0)
                socket->disconnectFromHost();
        }
    };
    // The socket is the context object, so these connections go when the socket is deleted.
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    if (ssl)
        connect(ssl, &QSslSocket::encryptedBytesWritten, socket, refill);
    refill();
}

// The URL is reduced to its decoded path to find the file; unknown URLs are ignored. The delay
// adds to m_getDelayMs, and only plain files sent through finishReply wait for it.
void FakeOrderService::setFileDelay(const QString &url, int ms)
{
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    auto it = m_files.find(path);
    if (it != m_files.end())
        it->delayMs = ms;
}

// Used only in Mode::Tls; with a null certificate that mode falls back to the built-in server
// certificate.
void FakeOrderService::setTlsIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
}

QSslCertificate FakeOrderService::testCaCertificate()
{
    return certificateFromResource(QStringLiteral(":/fakeservice/certs/test-ca.pem"));
}

// Adds the test CA to the process-wide default configuration that later sockets start from,
// without adding it twice.
void FakeOrderService::trustTestCa()
{
    const QSslCertificate ca = testCaCertificate();
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = cfg.caCertificates();
    if (cas.contains(ca))
        return;
    cas.append(ca);
    cfg.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(cfg);
}

// Lenient decoding: "+" stays a plus, and a "%" not followed by two hex digits is kept as it is.
// "a%2Fb%zz" becomes "a/b%zz".
QByteArray FakeOrderService::percentDecode(const QByteArray &text)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text.at(i + 1));
            const int low = hexValue(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Empty parts are skipped, and a part with no "=" gets an empty value. Only the first "=" splits,
// and duplicates are kept in order. "a=1&&b&c=x=y" gives (a,1), (b,""), (c,"x=y").
QList<QPair<QString, QString>> FakeOrderService::decodeForm(const QByteArray &body)
{
    QList<QPair<QString, QString>> fields;
    for (const QByteArray &part : body.split('&')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        fields.append(qMakePair(QString::fromUtf8(percentDecode(name)), QString::fromUtf8(percentDecode(value))));
    }
    return fields;
}

QStringList FakeOrderService::serviceGroups()
{
    // A request whose "g" is not one of these gets neither a built-in action nor a download.
    return {QStringLiteral("QuorplexDPc"), QStringLiteral("publicapi")};
}

// ---------------------------------------------------------------- HTTP

void FakeOrderService::acceptConnection(qintptr descriptor)
{
    // Counts every accepted descriptor, including one whose socket setup fails.
    ++m_acceptedConnections;
    QTcpSocket *socket = nullptr;
    if (m_mode == Mode::Http) {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    } else {
        auto *ssl = new QSslSocket(this);
        if (!ssl->setSocketDescriptor(descriptor)) {
            delete ssl;
            return;
        }
        QSslCertificate certificate;
        QSslKey key;
        // Tls uses the identity set by setTlsIdentity or else the built-in server certificate. Any
        // other TLS mode presents the certificate stored as untrusted.
        if (m_mode == Mode::Tls && !m_certificate.isNull()) {
            certificate = m_certificate;
            key = m_key;
        } else if (m_mode == Mode::Tls) {
            certificate = certificateFromResource(QStringLiteral(":/fakeservice/certs/server.pem"));
            key = keyFromResource(QStringLiteral(":/fakeservice/certs/server.key"));
        } else {
            certificate = certificateFromResource(QStringLiteral(":/fakeservice/certs/untrusted.pem"));
            key = keyFromResource(QStringLiteral(":/fakeservice/certs/untrusted.key"));
        }
        QSslConfiguration cfg = ssl->sslConfiguration();
        cfg.setLocalCertificate(certificate);
        cfg.setPrivateKey(key);
        cfg.setProtocol(QSsl::TlsV1_2OrLater);
        // The server does not ask the client for a certificate.
        cfg.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(cfg);
        connect(ssl, &QAbstractSocket::errorOccurred, this,
                [ssl](QAbstractSocket::SocketError error) {
                    // A client that hangs up is the normal end of a connection.
                    if (error != QAbstractSocket::RemoteHostClosedError)
                        qCDebug(lcFake) << "连接错误:" << ssl->errorString();
                });
        // The handshake starts here. readyRead then carries decrypted bytes, so the parsing below
        // works the same for both modes.
        ssl->startServerEncryption();
        socket = ssl;
    }
    m_connections.emplace(socket, new Connection);
    // Both slots capture the raw socket. dropConnection and stop cut them off before the socket is
    // deleted.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { dropConnection(socket); });
}

// A socket not in the map is ignored, so a disconnect after stop or a second signal does nothing.
// deleteLater is used because this runs inside the socket's own signal.
void FakeOrderService::dropConnection(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    delete it->second;
    m_connections.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
}

void FakeOrderService::readFrom(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // A partial request stays in the buffer until more bytes arrive.
    it->second->buffer += socket->readAll();
    processBuffer(socket);
}

// Several pipelined requests in one read are handled by looping until the buffer holds no complete
// request or the connection turns busy.
void FakeOrderService::processBuffer(QTcpSocket *socket)
{
    // Requests on one connection are answered in order: while one reply is
    // owed (a delay, no answer) the next request waits in the buffer.
    while (true) {
        // The connection is looked up again on each pass, because a reply or a slot may have
        // dropped it.
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        Connection *conn = it->second;
        if (conn->busy)
            return;
        QByteArray &buffer = conn->buffer;
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // 431 once 64 KiB have arrived with no blank line, and the connection closes.
            if (buffer.size() > MaxHeaderBytes)
                writeReply(socket, 431, "text/plain", "header too large", true);
            return;
        }
        // Lines are split on LF and trimmed, so header lines ending in a bare LF are accepted; the
        // head itself must still end with CRLF CRLF.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // Exactly three parts separated by single spaces: a doubled space adds an empty part and
        // gets 400.
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            writeReply(socket, 400, "text/plain", "bad request line", true);
            return;
        }
        Request request;
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        request.peerPort = socket->peerPort();
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            // Lines with no colon, or starting with one, are skipped.
            if (colon <= 0)
                continue;
            request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        // Any Transfer-Encoding value is refused, not only "chunked".
        if (!request.header("Transfer-Encoding").isEmpty()) {
            // Our clients always send a length; a chunked body is not expected.
            writeReply(socket, 501, "text/plain", "chunked bodies are not supported", true);
            return;
        }
        // With no Content-Length the body is taken as empty.
        qint64 length = 0;
        const QByteArray lengthText = request.header("Content-Length");
        if (!lengthText.isEmpty()) {
            bool ok = false;
            length = lengthText.toLongLong(&ok);
            if (!ok || length < 0) {
                writeReply(socket, 400, "text/plain", "bad Content-Length", true);
                return;
            }
            if (length > MaxBodyBytes) {
                writeReply(socket, 413, "text/plain", "body too large", true);
                return;
            }
        }
        // The bytes this request takes: a head ending at 100 plus a 20-byte body gives 124.
        const qint64 total = headEnd + 4 + length;
        if (buffer.size() < total) {
            // 100 Continue goes out at most once per request while its body is incomplete. The
            // flag is reset once the body has been taken.
            if (!conn->continueSent && request.header("Expect").toLower() == "100-continue") {
                conn->continueSent = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        // The int cast holds because length is at most MaxBodyBytes.
        request.body = buffer.mid(headEnd + 4, int(length));
        buffer.remove(0, int(total));
        conn->continueSent = false;

        const QByteArray connectionHeader = request.header("Connection").toLower();
        const bool http10 = requestLine.at(2) == "HTTP/1.0";
        // Close after the reply for "Connection: close", or for HTTP/1.0 unless it asks for
        // keep-alive.
        const bool closeAfter = connectionHeader == "close" || (http10 && connectionHeader != "keep-alive");

        const QUrl url(QString::fromLatin1(request.target), QUrl::TolerantMode);
        request.path = url.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(url);
        request.g = request.query.queryItemValue(QStringLiteral("g"), QUrl::FullyDecoded);
        request.m = request.query.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded);
        request.a = request.query.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded);
        // The body is decoded as a form for every method; query items are not added to fields.
        request.fields = decodeForm(request.body);
        request.serviceUrl = baseUrl();

        // Logged before dispatch, so tests see requests that never get an answer.
        m_requests.append(request);
        emit requestReceived(request);
        // A slot of requestReceived may have stopped the service.
        if (m_connections.find(socket) == m_connections.end())
            return;
        dispatch(socket, request, closeAfter);
        // Bytes left after a closing request are not parsed.
        if (closeAfter)
            return;
    }
}

void FakeOrderService::dispatch(QTcpSocket *socket, const Request &request, bool closeAfter)
{
    // Every other path is handled as a file, including the 404 for unknown ones.
    if (request.path != QLatin1String("/index.php")) {
        serveFile(socket, request, closeAfter);
        return;
    }
    if (request.method != "POST" && request.method != "GET") {
        writeReply(socket, 405, "text/plain", "method not allowed", true);
        return;
    }
    const QByteArray json = "application/json; charset=utf-8";
    // An action with no fault gets a default setting, read as Fault::None with no delay.
    FaultSetting fault = m_faults.value(request.action());
    // Where a redirect points: the same address, answered normally.
    const bool moved = request.query.hasQueryItem(QStringLiteral("moved"));
    // The followed redirect carries "moved", so the fault redirects only once per chain.
    if (fault.fault == Fault::Redirect && moved)
        fault = FaultSetting();
    // The original target plus "&moved=1": "/index.php?g=x&m=a&a=b" points to
    // ".../index.php?g=x&m=a&a=b&moved=1".
    const QByteArray location =
        fault.fault == Fault::Redirect ? baseUrl().toUtf8() + request.target + "&moved=1" : QByteArray();
    const int status = fault.fault == Fault::Redirect ? 302 : 200;
    const auto download = m_downloads.constFind(request.action());
    // Downloads serve only GET with a known group, and only under no fault, a delay or a redirect.
    // Any other fault falls through to the JSON replies below. A download that finds nothing gets
    // 404 with no Location.
    if (request.method == "GET" && download != m_downloads.constEnd() && serviceGroups().contains(request.g)
        && (fault.fault == Fault::None || fault.fault == Fault::Delay || fault.fault == Fault::Redirect)) {
        QByteArray body;
        QByteArray mime;
        if (download.value()(m_model, request, &body, &mime))
            finishReply(socket, status, mime, body, closeAfter, m_getDelayMs + fault.delayMs, location);
        else
            finishReply(socket, 404, "text/plain", "not found", closeAfter, m_getDelayMs + fault.delayMs);
        return;
    }
    switch (fault.fault) {
    case Fault::None:
        // No delay here: m_getDelayMs applies only to downloads and files.
        finishReply(socket, 200, json, jsonBytes(replyFor(request)), closeAfter, 0);
        return;
    case Fault::CodeZeroMessage:
        finishReply(socket, 200, json, jsonBytes(failure(QStringLiteral("message"), fault.text)), closeAfter,
                    fault.delayMs);
        return;
    case Fault::CodeZeroMsg:
        finishReply(socket, 200, json, jsonBytes(failure(QStringLiteral("msg"), fault.text)), closeAfter,
                    fault.delayMs);
        return;
    case Fault::NumericCode: {
        QJsonObject reply = replyFor(request);
        // The code becomes the number 1, replacing the string even when the action returned "0".
        reply.insert(QStringLiteral("code"), 1);
        finishReply(socket, 200, json, jsonBytes(reply), closeAfter, fault.delayMs);
        return;
    }
    case Fault::Http500: {
        const QString text = fault.text.isEmpty() ? QStringLiteral("服务器内部错误") : fault.text;
        finishReply(socket, 500, json, jsonBytes(failure(QStringLiteral("message"), text)), closeAfter,
                    fault.delayMs);
        return;
    }
    case Fault::InvalidJson: {
        // The default body is JSON cut off in the middle.
        const QByteArray body = fault.text.isEmpty() ? QByteArray("{\"code\":\"1\",\"message\":") : fault.text.toUtf8();
        finishReply(socket, 200, json, body, closeAfter, fault.delayMs);
        return;
    }
    case Fault::HtmlPage: {
        // Only custom text is escaped; the default text is inserted as it stands.
        const QString text = fault.text.isEmpty() ? QStringLiteral("请先登录网关") : fault.text.toHtmlEscaped();
        const QByteArray page = "<!DOCTYPE html><html><head><title>Gateway</title></head><body><p>" + text.toUtf8()
            + "</p></body></html>";
        finishReply(socket, 200, "text/html; charset=utf-8", page, closeAfter, fault.delayMs);
        return;
    }
    case Fault::TopLevelArray: {
        const QJsonArray array{replyFor(request)};
        finishReply(socket, 200, json, QJsonDocument(array).toJson(QJsonDocument::Compact), closeAfter,
                    fault.delayMs);
        return;
    }
    case Fault::DataAsText: {
        QJsonObject reply = replyFor(request);
        reply.insert(QStringLiteral("data"), fault.text.isEmpty() ? QStringLiteral("暂无数据") : fault.text);
        finishReply(socket, 200, json, jsonBytes(reply), closeAfter, fault.delayMs);
        return;
    }
    case Fault::Delay:
        finishReply(socket, 200, json, jsonBytes(replyFor(request)), closeAfter, fault.delayMs);
        return;
    // Nothing is written, and busy keeps later requests on this connection unparsed until the
    // client closes it.
    case Fault::NoAnswer:
        m_connections[socket]->busy = true;
        return;
    case Fault::CloseConnection:
        m_connections[socket]->busy = true; // nothing more is read on this connection
        socket->disconnectFromHost();
        return;
    case Fault::Trickle:
        // The interval is kept at 1 ms or more.
        trickle(socket, qMax(fault.delayMs, 1));
        return;
    case Fault::Oversized:
        sendOversized(socket);
        return;
    case Fault::Redirect:
        // A 302 carrying the normal body and the Location; the followed request is answered
        // normally.
        finishReply(socket, status, json, jsonBytes(replyFor(request)), closeAfter, fault.delayMs, location);
        return;
    }
}

// Declares a 1 MiB length but keeps writing pieces of spaces at each interval. The timer is a
// child of the socket, so it stops only when the socket is deleted.
void FakeOrderService::trickle(QTcpSocket *socket, int intervalMs, const QByteArray &contentType,
                               const QByteArray &start, int pieceBytes)
{
    m_connections[socket]->busy = true; // the reply never ends
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: 1048576\r\n\r\n"
                  + start);
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket, pieceBytes]() { socket->write(QByteArray(pieceBytes, ' ')); });
    timer->start(intervalMs);
}

// Opens a JSON string that is never closed and keeps feeding 'x' until the connection ends, with
// about 2 MiB queued at a time.
void FakeOrderService::sendOversized(QTcpSocket *socket)
{
    m_connections[socket]->busy = true; // the reply never ends
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                  "Connection: close\r\n\r\n{\"code\":\"1\",\"data\":\"");
    constexpr int chunk = 1024 * 1024;
    auto refill = [socket]() {
        // Keep at most two chunks queued: the body is never held whole.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 2 * chunk)
            socket->write(QByteArray(chunk, 'x'));
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

// Order of choice: a test handler, then the token check when an expected token is set, then the
// built-in action if the group is known. Anything else gets the "unknown interface" failure.
QJsonObject FakeOrderService::replyFor(const Request &request)
{
    const QString action = request.action();
    const auto handler = m_handlers.constFind(action);
    if (handler != m_handlers.constEnd())
        return handler.value()(request);
    if (!m_expectedToken.isEmpty() && request.field(QStringLiteral("token")) != m_expectedToken)
        return failure(QStringLiteral("message"), QStringLiteral("token无效"));
    const auto builtin = m_actions.constFind(action);
    if (builtin == m_actions.constEnd() || !serviceGroups().contains(request.g))
        return failure(QStringLiteral("message"), QStringLiteral("未知的接口"));
    return builtin.value()(m_model, request);
}

void FakeOrderService::serveFile(QTcpSocket *socket, const Request &request, bool closeAfter)
{
    const auto file = m_files.constFind(request.path);
    // Only GET is served. Streamed, chunked and dripped files ignore closeAfter and delays; only
    // plain files use them.
    if (request.method != "GET" || file == m_files.constEnd()) {
        finishReply(socket, 404, "text/plain", "not found", closeAfter, 0);
        return;
    }
    // A file counts as streamed when streamedSize is zero or more.
    if (file->streamedSize >= 0) {
        sendStreamed(socket, file.value());
        return;
    }
    if (file->chunked) {
        sendChunked(socket, file.value());
        return;
    }
    if (file->dripMs > 0) {
        trickle(socket, file->dripMs, file->mime.toUtf8(), file->data, file->dripBytes);
        return;
    }
    finishReply(socket, 200, file->mime.toUtf8(), file->data, closeAfter, m_getDelayMs + file->delayMs);
}

// With no delay the reply goes out at once. Otherwise busy stops parsing until the timer fires.
// The QPointer and the map lookup skip sockets deleted or dropped in the meantime. Afterwards,
// requests that arrived during the wait are processed unless the connection is closing.
void FakeOrderService::finishReply(QTcpSocket *socket, int status, const QByteArray &contentType,
                                   const QByteArray &body, bool closeAfter, int delayMs, const QByteArray &location)
{
    if (delayMs <= 0) {
        writeReply(socket, status, contentType, body, closeAfter, location);
        return;
    }
    m_connections[socket]->busy = true;
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(delayMs, this, [this, guard, status, contentType, body, closeAfter, location]() {
        if (!guard)
            return;
        auto it = m_connections.find(guard.data());
        if (it == m_connections.end())
            return;
        it->second->busy = false;
        writeReply(guard.data(), status, contentType, body, closeAfter, location);
        if (!closeAfter)
            processBuffer(guard.data());
    });
}

// Content-Length is always the exact body size, and the Connection header matches closeAfter. On
// close, busy blocks further reads, and disconnectFromHost closes only after pending data is
// written.
void FakeOrderService::writeReply(QTcpSocket *socket, int status, const QByteArray &contentType,
                                  const QByteArray &body, bool closeAfter, const QByteArray &location)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!location.isEmpty())
        head += "Location: " + location + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    socket->write(head + body);
    if (closeAfter) {
        auto it = m_connections.find(socket);
        if (it != m_connections.end())
            it->second->busy = true; // nothing more is read on this connection
        socket->disconnectFromHost();
    }
}
