// Small service POSTs on the wire: how a request of the program's size (a
// form body of about a hundred bytes) leaves Qt's HTTP stack and what it
// costs, on a new connection each time and on a kept-alive one.
//
//   post_bench [COUNT] [--http] [--delay MS]
//       default 20 requests per case, over TLS, relay delay 50 ms
//
// Each case sends COUNT POSTs one after another to the in-process fake order
// service (on a thread of its own), first straight to it over loopback, then
// through a relay (bench/latencyrelay.h, on a thread of its own) that holds
// every chunk for MS in each direction: a round trip of 2 x MS. Per case it
// prints the median and mean time of a request, the connections the service
// or the relay accepted, and, through the relay, the chunks it read from the
// program and from the service per request: a head and a body written apart
// count two.
//
// The cases: a plain POST and one with "Expect: 100-continue", each from a
// new QNetworkAccessManager per request (a connection of its own) and from
// one manager (kept alive); Qt's synchronous request on a worker thread; and
// BaseReq, a new request object per call, as the windows make them.

#include <algorithm>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QThread>

#include "base/basereq.h"
#include "base/globals.h"
#include "bench/latencyrelay.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/servicethread.h"

namespace {

QTextStream out(stdout);

// The program's body for "&m=public&a=switch_shop": the caller's field and
// the identification tail.
const QByteArray kBody = "shopid=11&token=0123456789abcdef0123456789abcdef&version=1.4.2&architecture=64&uid=501"
                         "&device=windows";
const QString kAction = QStringLiteral("&m=public&a=switch_shop");

enum class Case {
    PlainFresh,
    PlainKept,
    ExpectFresh,
    ExpectKept,
    Synchronous,
    Program,
};

QString caseName(Case c)
{
    switch (c) {
    case Case::PlainFresh:
        return QStringLiteral("plain POST, new connection each");
    case Case::PlainKept:
        return QStringLiteral("plain POST, kept alive");
    case Case::ExpectFresh:
        return QStringLiteral("Expect: 100-continue, new connection each");
    case Case::ExpectKept:
        return QStringLiteral("Expect: 100-continue, kept alive");
    case Case::Synchronous:
        return QStringLiteral("synchronous request on a worker thread");
    case Case::Program:
        return QStringLiteral("BaseReq, a new object per call");
    }
    return QString();
}

QNetworkRequest requestFor(const QString &indexUrl, bool expect)
{
    QNetworkRequest request{QUrl(indexUrl + QStringLiteral("g=QuorplexDPc") + kAction)};
    request.setSslConfiguration(BaseReq::tlsConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    if (expect)
        request.setRawHeader("Expect", "100-continue");
    return request;
}

// Posts through manager and runs the event loop until the reply is in.
bool postAndWait(QNetworkAccessManager &manager, const QNetworkRequest &request)
{
    QNetworkReply *reply = manager.post(request, kBody);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError && reply->readAll().contains("\"code\":\"1\"");
    delete reply;
    return ok;
}

// Times of count requests of one case, in ms; empty when one failed.
QList<double> runCase(Case c, const QString &indexUrl, int count)
{
    QList<double> times;
    QElapsedTimer clock;
    const bool expect = c == Case::ExpectFresh || c == Case::ExpectKept;
    switch (c) {
    case Case::PlainFresh:
    case Case::ExpectFresh:
        for (int i = 0; i < count; ++i) {
            QNetworkAccessManager manager;
            clock.start();
            if (!postAndWait(manager, requestFor(indexUrl, expect)))
                return {};
            times << clock.nsecsElapsed() / 1e6;
        }
        break;
    case Case::PlainKept:
    case Case::ExpectKept: {
        QNetworkAccessManager manager;
        for (int i = 0; i < count; ++i) {
            clock.start();
            if (!postAndWait(manager, requestFor(indexUrl, expect)))
                return {};
            times << clock.nsecsElapsed() / 1e6;
        }
        break;
    }
    case Case::Synchronous: {
        bool ok = true;
        std::unique_ptr<QThread> worker(QThread::create([&]() {
            QNetworkAccessManager manager;
            for (int i = 0; i < count && ok; ++i) {
                QNetworkRequest request = requestFor(indexUrl, false);
                request.setAttribute(QNetworkRequest::SynchronousRequestAttribute, true);
                QElapsedTimer each;
                each.start();
                std::unique_ptr<QNetworkReply> reply(manager.post(request, kBody));
                ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
                times << each.nsecsElapsed() / 1e6;
            }
        }));
        worker->start();
        worker->wait();
        if (!ok)
            return {};
        break;
    }
    case Case::Program:
        g_indexUrl = indexUrl;
        for (int i = 0; i < count; ++i) {
            auto *request = new BaseReq;
            bool done = false;
            bool ok = false;
            QEventLoop loop;
            clock.start();
            request->post(kAction, QByteArrayLiteral("shopid=11"), [&](bool success, const QJsonDocument &) {
                done = true;
                ok = success;
                loop.quit();
            });
            if (!done)
                loop.exec();
            times << clock.nsecsElapsed() / 1e6;
            // As OrderService lets a request object go once it has answered.
            request->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!ok)
                return {};
        }
        break;
    }
    return times;
}

QString figure(double ms)
{
    return QString::number(ms, 'f', ms < 10 ? 1 : 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    QStringList args = app.arguments();
    const bool tls = !args.removeAll(QStringLiteral("--http"));
    int delayMs = 50;
    const int delayAt = args.indexOf(QStringLiteral("--delay"));
    if (delayAt > 0 && delayAt + 1 < args.size()) {
        delayMs = args.at(delayAt + 1).toInt();
        args.removeAt(delayAt + 1);
        args.removeAt(delayAt);
    }
    const int count = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 20;

    if (tls)
        FakeOrderService::trustTestCa();
    FakeServiceThread service([](FakeOrderService &fake) { fake.loadModel(FakeModel::testData()); },
                              tls ? FakeOrderService::Mode::Tls : FakeOrderService::Mode::Http);
    if (service.indexUrl().isEmpty()) {
        out << "fake service did not start" << Qt::endl;
        return 1;
    }
    g_token = QStringLiteral("0123456789abcdef0123456789abcdef");
    g_userId = QStringLiteral("501");
    // The program reads the system's CAs at start, long before a request.
    BaseReq::tlsConfiguration();

    const quint16 servicePort = quint16(QUrl(service.baseUrl()).port());
    QThread relayThread;
    relayThread.start();
    auto *relay = new LatencyRelay(servicePort, delayMs);
    relay->moveToThread(&relayThread);
    bool listening = false;
    QMetaObject::invokeMethod(relay, [relay, &listening]() { listening = relay->listen(); },
                              Qt::BlockingQueuedConnection);
    if (!listening) {
        out << "relay did not start" << Qt::endl;
        return 1;
    }
    QString relayed = service.indexUrl();
    relayed.replace(QStringLiteral(":%1/").arg(servicePort), QStringLiteral(":%1/").arg(relay->port()));

    out << count << " requests per case, " << (tls ? "TLS" : "HTTP") << ", body " << kBody.size() << " bytes"
        << Qt::endl;
    int status = 0;
    for (const bool throughRelay : {false, true}) {
        if (throughRelay)
            out << Qt::endl << "through the relay, " << delayMs << " ms each way:" << Qt::endl;
        else
            out << Qt::endl << "straight over loopback:" << Qt::endl;
        out << "case | median ms | mean ms | connections | chunks to service / request | chunks from service / request"
            << Qt::endl;
        for (Case c : {Case::PlainFresh, Case::PlainKept, Case::ExpectFresh, Case::ExpectKept, Case::Synchronous,
                       Case::Program}) {
            const int connectionsBefore = throughRelay ? relay->connections() : service.acceptedConnections();
            const int upBefore = relay->chunksToService();
            const int downBefore = relay->chunksFromService();
            QList<double> times = runCase(c, throughRelay ? relayed : service.indexUrl(), count);
            if (times.isEmpty()) {
                out << caseName(c) << " | failed" << Qt::endl;
                status = 1;
                continue;
            }
            const int connections =
                (throughRelay ? relay->connections() : service.acceptedConnections()) - connectionsBefore;
            std::sort(times.begin(), times.end());
            double sum = 0;
            for (double t : qAsConst(times))
                sum += t;
            out << caseName(c) << " | " << figure(times.at(times.size() / 2)) << " | " << figure(sum / times.size())
                << " | " << connections;
            if (throughRelay) {
                out << " | " << QString::number(double(relay->chunksToService() - upBefore) / count, 'f', 2) << " | "
                    << QString::number(double(relay->chunksFromService() - downBefore) / count, 'f', 2);
            } else {
                out << " | - | -";
            }
            out << Qt::endl;
        }
    }

    QMetaObject::invokeMethod(relay, [relay]() { delete relay; }, Qt::BlockingQueuedConnection);
    relayThread.quit();
    relayThread.wait();
    return status;
}
