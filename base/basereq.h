#pragma once

#include <functional>

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QObject>
#include <QPointer>
#include <QString>

class BodyReader;
class QNetworkAccessManager;
class QNetworkReply;

// The one client of the studio's order service: posts a form body with the
// fixed identification tail, parses the JSON reply and hands it to the
// caller's callback on the GUI thread. Also fetches images by address.
//
// The request objects of the GUI thread send over one network manager that
// lives as long as the application, so their connections stay open from one
// call to the next; an object living on another thread has a manager of its
// own there. A reply still on its way when its object goes is aborted and
// reaches no callback.
class BaseReq : public QObject
{
    Q_OBJECT

public:
    // How a service request ended. Answered is the only success: a caller
    // that tells the user why a request failed needs to know whether the
    // line failed or the service answered with something not understood.
    enum class Outcome {
        Answered,      // the body is a JSON object
        NotUnderstood, // the transfer worked (status 2xx), the body is no JSON object
        Failed,        // the connection, TLS, a time-out, an HTTP error status or redirect, a reply too large
    };
    Q_ENUM(Outcome)
    // ok is true only when the outcome is Answered.
    using ReplyCallback = std::function<void(bool, const QJsonDocument &)>;
    using OutcomeCallback = std::function<void(Outcome, const QJsonDocument &)>;
    using ImageCallback = std::function<void(bool, const QByteArray &, const QString &)>;

    explicit BaseReq(QObject *parent = nullptr);
    ~BaseReq() override;

    void post(const QString &action, const QByteArray &params, ReplyCallback callback);
    // The same request; the callback learns how it ended.
    void post(const QString &action, const QByteArray &params, OutcomeCallback callback);
    void sendPost(const QString &url, const QByteArray &body);
    void sendGet(const QString &url);
    void abortRequest();

    void downloadImage(const QString &url, ImageCallback callback);

    // How a streamed download (downloadTo) ended.
    enum class DownloadEnd {
        Done,     // the whole body went to the writer
        Failed,   // the line, the server (an HTTP error status) or the deadline
        TooLarge, // the body would pass maxBytes: stopped at its declared length or at the byte that passed it
        Refused,  // the writer said no to a piece
        Stalled,  // too little arrived in a whole stall window (stallWindow)
    };
    // Takes the next piece of a body; false stops the download.
    using PieceWriter = std::function<bool(const QByteArray &piece)>;
    using DownloadDone = std::function<void(DownloadEnd end, qint64 received)>;
    // A GET of url whose body is handed to write a piece at a time as it
    // arrives (readyRead), never held whole: at most a few hundred KiB of it
    // are in memory at once. A body over maxBytes (0: no limit) is aborted.
    // done is called once on this object's thread, unless the object goes
    // first; any number of these may run at once on one object.
    void downloadTo(const QString &url, qint64 maxBytes, PieceWriter write, DownloadDone done);
    void downloadImageAsDataUrl(const QString &url, std::function<void(bool, const QString &)> callback);
    static QString detectImageMime(const QByteArray &data);

    void releaseReply(QNetworkReply *reply);

    // Time after which a stalled transfer ends with a failure. 60 s unless a
    // test shortens it.
    static void setTransferTimeout(int ms);
    static int transferTimeout();

    // Overall time a service request (post, sendGet) may take, however
    // steadily its reply trickles in: 120 s unless a test changes it.
    static void setRequestDeadline(int ms);
    static int requestDeadline();
    // Largest JSON reply read: 32 MiB unless a test changes it. A larger
    // reply ends the request with a failure before it is held in memory.
    static void setMaxReplyBytes(qint64 bytes);
    static qint64 maxReplyBytes();
    // Overall time of a downloadImage call: 30 minutes unless a test changes
    // it (whole photos over slow lines); its body may reach 1 GiB.
    static void setDownloadDeadline(int ms);
    static int downloadDeadline();
    // A download (downloadImage, downloadTo) that brings less than 16 KiB in
    // a window of this length is stopped as stalled: 30 s unless a test
    // shortens it.
    static void setStallWindow(int ms);
    static int stallWindow();
    // Whether reply was stopped as stalled.
    static bool stalled(const QNetworkReply *reply);

    // Ends reply with an error (as an abort does) once it has run for
    // deadlineMs in all or once its body is known to pass maxBytes (0: no
    // size limit). Call on the reply's thread right after sending it.
    static void limitReply(QNetworkReply *reply, int deadlineMs, qint64 maxBytes);
    // Ends reply as stalled (see stallWindow) when a window passes with too
    // little of its body. Call on the reply's thread right after sending it.
    static void limitProgress(QNetworkReply *reply);

    // The TLS settings of every request of the program: the server is
    // verified against the system's CAs and the build's extra CA.
    static QSslConfiguration tlsConfiguration();
    // Reads the system's CAs on a worker thread, where the build verifies
    // against them itself; call at start, before the first request.
    static void preloadTls();

    // A thumbnail GET as the picture grids send it: browser user agent, TLS
    // settings, safe redirects and the transfer time-out.
    static QNetworkRequest thumbnailRequest(const QString &url);
    // Sends thumbnailRequest(url) through manager, limited to the request
    // deadline and to maxBytes (the largest picture that is decoded at all).
    static QNetworkReply *getThumbnail(QNetworkAccessManager *manager, const QString &url, qint64 maxBytes);

    // The address of the last downloadImage call.
    QString requestUrl;

public slots:
    void serviceRequestFinished(QNetworkReply *reply);
    void imageDownloadFinished(QNetworkReply *reply);

private:
    // Hands a finished reply to handleServiceReply once it is read whole.
    void finishServiceReply(QNetworkReply *reply, const OutcomeCallback &callback, BodyReader *received);
    // received: what reads the reply as it arrives, when one does.
    void handleServiceReply(QNetworkReply *reply, const OutcomeCallback &callback, BodyReader *received = nullptr);
    // Parses a large reply on another thread, then calls back on this one.
    void parseElsewhere(const QByteArray &body, const OutcomeCallback &callback);
    static Outcome parse(const QByteArray &body, QJsonDocument *doc);
    // Whether the server refused the request's "Expect: 100-continue" (417);
    // the object then stops sending it.
    bool expectationRefused(QNetworkReply *reply);
    void handleImageReply(QNetworkReply *reply, const ImageCallback &callback);
    // An image GET: the program's TLS settings and the transfer time-out.
    static QNetworkRequest makeRequest(const QString &url);
    // The manager of this object's thread: the GUI thread's shared one, or
    // one of this object's own elsewhere.
    QNetworkAccessManager *manager();
    void track(QNetworkReply *reply);

    QPointer<QNetworkReply> m_reply;
    QNetworkRequest m_request;
    QPointer<QNetworkAccessManager> m_manager;
    // Every reply sent, aborted when this object goes: those of the shared
    // manager outlive it.
    QList<QPointer<QNetworkReply>> m_sharedReplies;
    OutcomeCallback m_callback;
    ImageCallback m_imageCallback;
};
