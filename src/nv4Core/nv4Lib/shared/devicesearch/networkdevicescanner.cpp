#include "networkdevicescanner.h"

#include <QTcpSocket>
#include <QTimer>

#include "services/logs/logger.h"

NetworkDeviceScanner::NetworkDeviceScanner(const QList<QHostAddress> &addresses, const QList<int> &ports,
                                           QObject *parent)
    : QObject(parent)
{
    for (const QHostAddress &address : addresses) {
        for (int port : ports)
            m_targets.append({address, quint16(port)});
    }
}

void NetworkDeviceScanner::start()
{
    if (m_targets.isEmpty()) {
        Logger::debugInfo(QStringLiteral("[NETWORK] op=scan status=error reason=addresses-empty"),
                          ::extractFileName(__FILE__).c_str(), "start", __LINE__, 2);
        Q_EMIT finished();
        return;
    }
    const QPair<QHostAddress, quint16> target = m_targets.value(m_current);
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QAbstractSocket::stateChanged, this, &NetworkDeviceScanner::onTcpSocketStateChanged);
    auto *timer = new QTimer(m_socket);
    timer->setObjectName(QStringLiteral("probeTimer"));
    timer->setSingleShot(true);
    timer->setInterval(m_timeout);
    QTcpSocket *socket = m_socket;
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    m_socket->setProperty("Host", target.first.toString());
    m_socket->setProperty("Port", target.second);
    m_socket->connectToHost(target.first, target.second, QIODevice::ReadWrite);
    timer->start();
}

void NetworkDeviceScanner::onTcpSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    // Only the probe in progress counts; a socket on its way out says nothing.
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!m_socket || (socket && socket != m_socket))
        return;
    if (socketState != QAbstractSocket::ConnectedState && socketState != QAbstractSocket::UnconnectedState)
        return;
    ++m_current;
    if (socketState == QAbstractSocket::ConnectedState) {
        const QHostAddress address(m_socket->property("Host").toString());
        const int port = m_socket->property("Port").toInt();
        QJsonObject device = m_typer.getInfoDevice(address, port);
        device.insert(QStringLiteral("connectionType"), QStringLiteral("ip"));
        Q_EMIT newDevice(device);
    }
    if (auto *timer = m_socket->findChild<QTimer *>(QStringLiteral("probeTimer")))
        timer->stop();
    m_socket->disconnect(this);
    m_socket->deleteLater();
    m_socket = nullptr;
    if (m_current < m_targets.size())
        start();
    else
        Q_EMIT finished();
}

void NetworkDeviceScanner::stop()
{
    m_current = 0;
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}
