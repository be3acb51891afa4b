#pragma once

// MQTT terminals for the tests: the test terminal program (peernode_helper)
// linked with a real broker (mqttbrokersupport.h), and the outbox rows such
// a terminal gathers while it reaches nobody.

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include "mqttbrokersupport.h"
#include "peernodesupport.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "testsupport.h"

namespace mqtttest {

// Unsent outbox rows of orders, about 280 bytes and `letters` more each as
// published, written straight into the terminal's outbox as a terminal
// gathers them while it reaches nobody.
inline QString backlogRows(const QString &prefix, int count, int letters = 400)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                          "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                          "SELECT '%1-row-' || i, '%1-' || i, 'order', "
                          "json_object('uuid', '%1-' || i, 'comment', "
                          "replace(hex(zeroblob(%3)), '0', 'x') || ' ' || i, 'updated_at', 100), 0 FROM n")
        .arg(prefix)
        .arg(count)
        .arg(letters / 2);
}

// Links the terminal over MQTT with the broker reached at host:port, with
// the heartbeat interval and stall time given.
inline QProcessEnvironment linkedTo(const Broker &broker, const QString &host, quint16 port, int heartbeatMs,
                                    int stallMs)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("NV_PEER_NODE_MQTT"),
                       QStringLiteral("%1:%2:%3:%4").arg(port).arg(broker.user(), broker.password(), host));
    environment.insert(QStringLiteral("NV_PEER_NODE_HEARTBEAT"), QString::number(heartbeatMs));
    environment.insert(QStringLiteral("NV_PEER_NODE_STALL"), QString::number(stallMs));
    return environment;
}

// Links the client with the broker at host:port; true once it is linked.
inline bool linkUp(MqttClient &client, const Broker &broker, const QString &host, quint16 port)
{
    client.setHostname(host);
    client.setPort(port);
    client.setUsername(broker.user());
    client.setPassword(broker.password());
    client.connectToHost();
    return QTest::qWaitFor([&] { return client.state() == MqttClient::Connected; }, testsupport::paced(10000));
}

// Counts the terminal's orders of that uuid.
inline QString orderOf(const QString &uuid)
{
    return QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = '%1'").arg(uuid);
}

// Queues a live change on the terminal: a new order, stored and in its
// outbox.
inline bool queueOrder(peernode::Node &on, const QString &uuid)
{
    if (!on.exec(QStringLiteral("INSERT INTO `order` (uuid, comment, updated_at) VALUES ('%1', 'live', 200)").arg(uuid)))
        return false;
    on.send(QStringLiteral("queue order {\"uuid\":\"%1\",\"comment\":\"live\",\"updated_at\":200}").arg(uuid));
    return true;
}

// Broker links the terminal made since it started.
inline int links(const peernode::Node &node)
{
    return node.heard(QStringLiteral("mqtt 1"));
}

// The memory the terminal's process holds (its resident set, in kB; -1
// when it cannot be read).
inline qint64 residentKb(const peernode::Node &node)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(node.pid()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace mqtttest
