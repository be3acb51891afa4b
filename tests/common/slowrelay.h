#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <memory>
#include <utility>
#include <vector>

namespace nettest {

// A slow link between two ends: it takes TCP links on its address and
// passes each on to its target. What the target sends goes on at most
// `rate` bytes a second, and only as fast as the far end reads it: the
// relay holds a few kilobytes at most, so TCP's flow control holds the
// target back. What the far end sends goes on at once, or at most
// setUpRate() bytes a second, held back the same way (TCP acknowledges
// the far end's bytes about as they go on). reset() breaks every link at
// once, as a router that drops them does.
class SlowRelay : public QObject
{
public:
    SlowRelay(qint64 rate, QHostAddress target, quint16 targetPort)
        : m_rate(rate)
        , m_target(std::move(target))
        , m_targetPort(targetPort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { pass(); });
        m_clock.start();
        m_timer.start();
    }

    ~SlowRelay() override
    {
        for (const auto &pair : m_pairs) {
            if (pair->near) {
                pair->near->disconnect(this);
                delete pair->near;
            }
            pair->far->disconnect(this);
        }
    }

    // Before listen(): what the far end sends goes on at most `rate` bytes
    // a second (0: at once).
    void setUpRate(qint64 rate) { m_upRate = rate; }
    // What the target sends goes on at most `rate` bytes a second from now
    // on.
    void setRate(qint64 rate) { m_rate = rate; }
    // While held, nothing the target sends goes on: it waits in the relay
    // and the system's buffers (as on a link that has stopped carrying but
    // not broken yet), and is lost with a reset().
    void holdTarget(bool held) { m_holding = held; }

    bool listen(const QHostAddress &address)
    {
        if (!m_server.listen(address, 0))
            return false;
        if (m_upRate > 0) {
            // The links taken inherit it: the kernel holds little of what
            // the far end sends before the relay passes it on.
            const int size = int(held);
            ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        }
        return true;
    }
    quint16 port() const { return m_server.serverPort(); }
    // Links taken since the relay started.
    int links() const { return m_links; }

    // Breaks every link at once: both ends get a reset, whatever was on
    // its way is lost.
    void reset()
    {
        for (const auto &pair : m_pairs) {
            if (pair->near) {
                abortHard(pair->near);
                pair->near->deleteLater();
            }
            abortHard(pair->far.get());
        }
        m_pairs.clear();
    }

private:
    static constexpr qint64 held = 16 * 1024;

    struct Pair
    {
        QPointer<QTcpSocket> near;
        std::unique_ptr<QTcpSocket> far;
    };

    void abortHard(QTcpSocket *socket)
    {
        socket->disconnect(this);
        if (socket->socketDescriptor() >= 0) {
            const struct linger now = {1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof(now));
        }
        socket->abort();
    }

    void accept()
    {
        while (QTcpSocket *near = m_server.nextPendingConnection()) {
            ++m_links;
            if (m_upRate > 0)
                near->setReadBufferSize(held);
            auto pair = std::make_shared<Pair>();
            pair->near = near;
            pair->far = std::make_unique<QTcpSocket>();
            QTcpSocket *far = pair->far.get();
            far->setReadBufferSize(held);
            connect(far, &QTcpSocket::connected, this, [this, near, far] {
                far->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(held));
                if (m_upRate <= 0)
                    far->write(near->readAll());
            });
            connect(near, &QTcpSocket::readyRead, this, [this, near, far] {
                if (m_upRate <= 0 && far->state() == QAbstractSocket::ConnectedState)
                    far->write(near->readAll());
            });
            connect(near, &QTcpSocket::disconnected, this, [far] { far->disconnectFromHost(); });
            far->connectToHost(m_target, m_targetPort);
            m_pairs.push_back(pair);
        }
    }

    void pass()
    {
        const qint64 now = m_clock.elapsed();
        // Late ticks of a loaded machine do not add up to a burst.
        const qint64 budget = qMin(m_rate * (now - m_last) / 1000, m_rate / 20);
        const qint64 upBudget = qMin(m_upRate * (now - m_last) / 1000, m_upRate / 20);
        m_last = now;
        for (const auto &pair : m_pairs) {
            QTcpSocket *far = pair->far.get();
            if (!pair->near)
                continue;
            qint64 left = m_holding ? 0 : budget;
            while (left > 0 && far->bytesAvailable() > 0 && pair->near->bytesToWrite() < held) {
                const QByteArray data = far->read(qMin(left, held));
                left -= data.size();
                pair->near->write(data);
            }
            left = upBudget;
            while (left > 0 && far->state() == QAbstractSocket::ConnectedState && pair->near->bytesAvailable() > 0
                   && far->bytesToWrite() < held) {
                const QByteArray data = pair->near->read(qMin(left, held));
                left -= data.size();
                far->write(data);
            }
            if (far->state() == QAbstractSocket::UnconnectedState && far->bytesAvailable() == 0
                && pair->near->state() == QAbstractSocket::ConnectedState)
                pair->near->disconnectFromHost();
        }
    }

    qint64 m_rate;
    qint64 m_upRate = 0;
    bool m_holding = false;
    int m_links = 0;
    QHostAddress m_target;
    quint16 m_targetPort;
    QTcpServer m_server;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<std::shared_ptr<Pair>> m_pairs;
};

} // namespace nettest
