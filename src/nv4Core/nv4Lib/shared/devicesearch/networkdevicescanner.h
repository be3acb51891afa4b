#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>

#include "devicetyped.h"

class QTcpSocket;

// Probes host and port pairs one after the other with a TCP connection
// attempt of at most `timeout` ms each (every address with every port, in
// list order) and reports each that accepts.
class NetworkDeviceScanner : public QObject
{
    Q_OBJECT
public:
    NetworkDeviceScanner(const QList<QHostAddress> &addresses, const QList<int> &ports,
                         QObject *parent = nullptr);

    void setTimeout(int ms) { m_timeout = ms; }
    int targetCount() const { return int(m_targets.size()); }

Q_SIGNALS:
    void newDevice(QJsonObject device);
    void finished();

public Q_SLOTS:
    void start();
    void stop();
    void onTcpSocketStateChanged(QAbstractSocket::SocketState socketState);

private:
    int m_timeout = 300;
    DeviceTyped m_typer;
    QList<QPair<QHostAddress, quint16>> m_targets;
    int m_current = 0;
    QTcpSocket *m_socket = nullptr;
};
