#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace nettest {

// A slow link between two ends: it takes TCP links on its address and
// passes each on to its target. What the target sends goes on at most
// `rate` bytes a second, and only as fast as the far end reads it: the
// relay holds a few kilobytes at most, so TCP's flow control holds the
// target back. What the far end sends goes on at once.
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

    bool listen(const QHostAddress &address) { return m_server.listen(address, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    static constexpr qint64 held = 16 * 1024;

    struct Pair
    {
        QPointer<QTcpSocket> near;
        std::unique_ptr<QTcpSocket> far;
    };

    void accept()
    {
        while (QTcpSocket *near = m_server.nextPendingConnection()) {
            auto pair = std::make_shared<Pair>();
            pair->near = near;
            pair->far = std::make_unique<QTcpSocket>();
            QTcpSocket *far = pair->far.get();
            far->setReadBufferSize(held);
            connect(far, &QTcpSocket::connected, this, [near, far] {
                far->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(held));
                far->write(near->readAll());
            });
            connect(near, &QTcpSocket::readyRead, this, [near, far] {
                if (far->state() == QAbstractSocket::ConnectedState)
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
        m_last = now;
        for (const auto &pair : m_pairs) {
            QTcpSocket *far = pair->far.get();
            if (!pair->near)
                continue;
            qint64 left = budget;
            while (left > 0 && far->bytesAvailable() > 0 && pair->near->bytesToWrite() < held) {
                const QByteArray data = far->read(qMin(left, held));
                left -= data.size();
                pair->near->write(data);
            }
            if (far->state() == QAbstractSocket::UnconnectedState && far->bytesAvailable() == 0
                && pair->near->state() == QAbstractSocket::ConnectedState)
                pair->near->disconnectFromHost();
        }
    }

    qint64 m_rate;
    QHostAddress m_target;
    quint16 m_targetPort;
    QTcpServer m_server;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<std::shared_ptr<Pair>> m_pairs;
};

} // namespace nettest
