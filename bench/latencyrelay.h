#pragma once

// A relay between the program and the service for the benchmarks: every
// connection to it is forwarded to the service on 127.0.0.1, each chunk it
// reads held for delayMs before it is written on, in the order it came, as
// a network to a remote service would hold it. It counts the connections
// and the chunks in each direction: a chunk is what one read brought, so
// pieces that the sender wrote a moment apart are counted apart.
//
// Its own sockets send at once (TCP_NODELAY): the relay holds a chunk for
// its delay and no longer. What it cannot stand in for is the far end's
// acknowledgement: the kernel acknowledges what the relay receives as a
// server next door would, at once or after its delayed-ack timer, not after
// the delay.

#include <atomic>
#include <memory>

#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class LatencyRelay : public QObject
{
public:
    LatencyRelay(quint16 target, int delayMs)
        : m_target(target)
        , m_delayMs(delayMs)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                ++m_connections;
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                auto *upstream = new QTcpSocket(client);
                connect(upstream, &QTcpSocket::connected, upstream,
                        [upstream]() { upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
                upstream->connectToHost(QHostAddress::LocalHost, m_target);
                relay(client, upstream, m_chunksUp);
                relay(upstream, client, m_chunksDown);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

    // Readable from any thread.
    int connections() const { return m_connections; }
    int chunksToService() const { return m_chunksUp; }
    int chunksFromService() const { return m_chunksDown; }

private:
    void relay(QTcpSocket *from, QTcpSocket *to, std::atomic_int &chunks)
    {
        auto queue = std::make_shared<QList<QByteArray>>();
        connect(from, &QTcpSocket::readyRead, to, [this, from, to, queue, &chunks]() {
            ++chunks;
            queue->append(from->readAll());
            QTimer::singleShot(m_delayMs, Qt::PreciseTimer, to, [to, queue]() {
                if (!queue->isEmpty())
                    to->write(queue->takeFirst());
            });
        });
        connect(from, &QTcpSocket::disconnected, to, [this, to]() {
            QTimer::singleShot(m_delayMs + 1, Qt::PreciseTimer, to, [to]() { to->disconnectFromHost(); });
        });
    }

    QTcpServer m_server;
    quint16 m_target;
    int m_delayMs;
    std::atomic_int m_connections{0};
    std::atomic_int m_chunksUp{0};
    std::atomic_int m_chunksDown{0};
};
