#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "mqttbrokersupport.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "peernodesupport.h"
#include "slowrelay.h"
#include "testsupport.h"

namespace {

// Short intervals so that the tests stay small: a stall time of 3 s stands
// for the 30 s of a real terminal, and the backlogs below take many stall
// times to cross their links.
constexpr int heartbeatMs = 500;
constexpr int stallMs = 3000;

// Unsent outbox rows of orders, about 480 bytes each as published, written
// straight into the terminal's outbox as a terminal gathers them while it
// reaches nobody.
QString backlogRows(const QString &prefix, int count)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                          "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                          "SELECT '%1-row-' || i, '%1-' || i, 'order', "
                          "json_object('uuid', '%1-' || i, 'comment', "
                          "replace(hex(zeroblob(200)), '0', 'x') || ' ' || i, 'updated_at', 100), 0 FROM n")
        .arg(prefix)
        .arg(count);
}

// Links the terminal over MQTT with the broker reached at host:port.
QProcessEnvironment linkedTo(const mqtttest::Broker &broker, const QString &host, quint16 port)
{
    return mqtttest::peerNodeEnvironment(broker, host, port, heartbeatMs, stallMs);
}

// Broker links the terminal made since it started.
int links(const peernode::Node &node)
{
    return node.heard(QStringLiteral("mqtt 1"));
}

} // namespace

// Terminals over MQTT behind slow links to a real broker (mosquitto on
// 127.0.0.1; throttling relays on 127.0.0.84-87), each terminal a process
// of its own on its own database: a terminal is judged by what it sends
// and takes, however long its heartbeats wait behind sets at the broker.
class TstMqttSlowLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heartbeatLeavesAheadOfSetsAwaitingAcknowledgement();
    void terminalBehindASlowLinkTakesAWholeBacklog();
    void busyTerminalsBecomeOne();
    void movesDuringARoundLeaveRecordsWhole();
};

void TstMqttSlowLinks::heartbeatLeavesAheadOfSetsAwaitingAcknowledgement()
{
    // A client behind a slow link that takes its own sets back: the
    // broker's acknowledgements come behind them, so more sets than the
    // window holds wait for room. A heartbeat published then reaches the
    // others at once, ahead of the sets still waiting, which follow in
    // their order.
    constexpr int sets = 3 * MqttClient::maxInFlight / 2;
    constexpr qint64 rate = 200 * 1024;
    const QString topic = QStringLiteral("kt/point/1");
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    nettest::SlowRelay relay(rate, QHostAddress::LocalHost, broker.port());
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.84"))));
    const auto link = [&](MqttClient &client, const QString &host, quint16 port) {
        client.setHostname(host);
        client.setPort(port);
        client.setUsername(broker.user());
        client.setPassword(broker.password());
        client.connectToHost();
        return QTest::qWaitFor([&] { return client.state() == MqttClient::Connected; }, testsupport::paced(10000))
               && client.subscribe(topic + QStringLiteral("/#"), 1);
    };
    MqttClient listener;
    QStringList heard;
    bool ready = false;
    connect(&listener, &MqttClient::messageReceived, this, [&](const MqttMessage &m) {
        // (More than one "ready" may come.)
        if (m.topic().endsWith(QStringLiteral("/ready")))
            ready = true;
        else if (m.topic().endsWith(QStringLiteral("/heartbeat")))
            heard << QStringLiteral("beat");
        else
            heard << QString::fromUtf8(m.payload().left(7));
    });
    QVERIFY(link(listener, QStringLiteral("127.0.0.1"), broker.port()));
    MqttClient sender;
    QVERIFY(link(sender, QStringLiteral("127.0.0.84"), relay.port()));
    // The subscriptions have been made.
    QVERIFY(QTest::qWaitFor([&] { return sender.publish(topic + QStringLiteral("/ready"), "ready", 1) >= 0 && ready; },
                            testsupport::paced(10000)));

    QStringList expected;
    for (int i = 0; i < sets; ++i) {
        const QByteArray head = QByteArray("set-") + QByteArray::number(100 + i);
        QVERIFY(sender.publishQueued(topic, head + QByteArray(100 * 1024, 'x'), 1));
        expected << QString::fromUtf8(head);
    }
    QCOMPARE(sender.inFlightCount(), MqttClient::maxInFlight);
    QCOMPARE(sender.queuedCount(), sets - MqttClient::maxInFlight);
    QVERIFY(sender.publish(topic + QStringLiteral("/heartbeat"), "beat", 1) >= 0);

    QVERIFY2(QTest::qWaitFor([&] { return heard.contains(QStringLiteral("beat")); }, testsupport::paced(5000)),
             qPrintable(QStringLiteral("the others have %1 of %2 sets and no heartbeat").arg(heard.size()).arg(sets)));
    // Behind the sets in the window, ahead of those waiting for room.
    QCOMPARE(heard.indexOf(QStringLiteral("beat")), MqttClient::maxInFlight);
    // The sets still go, in their order, as acknowledgements make room.
    QVERIFY2(QTest::qWaitFor([&] { return heard.size() == sets + 1; }, testsupport::paced(120000)),
             qPrintable(QStringLiteral("the others have %1 of %2 sets").arg(heard.size() - 1).arg(sets)));
    heard.removeAll(QStringLiteral("beat"));
    QCOMPARE(heard, expected);
    QCOMPARE(sender.queuedCount(), 0);
}

void TstMqttSlowLinks::terminalBehindASlowLinkTakesAWholeBacklog()
{
    // About 1.4 MB of unsent rows at 100 kB/s: published once when the
    // holder first hears the taker and once more when the taker's new link
    // asks, some 28 s of the link, nine stall times. The taker's own
    // heartbeats come back behind all of it.
    constexpr int backlog = 3000;
    constexpr qint64 rate = 100 * 1024;
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    nettest::SlowRelay relay(rate, QHostAddress::LocalHost, broker.port());
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.84"))));

    peernode::Node holder;
    holder.setEnvironment(linkedTo(broker, QStringLiteral("127.0.0.1"), broker.port()));
    QVERIFY(holder.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-h"), 1, QStringLiteral("127.0.0.84")));
    QVERIFY(holder.said(QStringLiteral("mqtt 1")));
    QVERIFY(holder.exec(backlogRows(QStringLiteral("bk"), backlog)));

    peernode::Node taker;
    taker.setEnvironment(linkedTo(broker, QStringLiteral("127.0.0.84"), relay.port()));
    QElapsedTimer since;
    since.start();
    QVERIFY(taker.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-t"), 2, QStringLiteral("127.0.0.84")));
    QVERIFY(taker.said(QStringLiteral("mqtt 1")));
    const QString held = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'bk-%'");
    int atTaker = 0;
    const bool all = QTest::qWaitFor(
        [&] {
            atTaker = taker.count(held);
            return atTaker == backlog;
        },
        testsupport::paced(120000));
    QVERIFY2(all, qPrintable(QStringLiteral("after %1 s the taker holds %2 of %3 rows, after %4 broker links")
                                 .arg(since.elapsed() / 1000)
                                 .arg(atTaker)
                                 .arg(backlog)
                                 .arg(links(taker))));
    // One link all along: it was never taken for stalled.
    QCOMPARE(links(taker), 1);
    qInfo("the taker held every row %lld ms after it started", since.elapsed());
}

void TstMqttSlowLinks::busyTerminalsBecomeOne()
{
    // Three terminals, each with 1,500 unsent rows (about 0.7 MB) and each
    // behind a link of 150 kB/s to the broker, link together at once; a
    // cook moves one of 20 dishes every 300 ms on any of them for 30 s.
    // Every set a terminal publishes goes to both others, so what they
    // publish again for each other keeps the links busy far longer than a
    // stall time, and their heartbeats wait behind it at the broker.
    constexpr int unsent = 1500;
    constexpr qint64 rate = 150 * 1024;
    constexpr int dishes = 20;
    constexpr int movingMs = 30000;
    constexpr int moveEveryMs = 300;
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    const QStringList addresses{QStringLiteral("127.0.0.85"), QStringLiteral("127.0.0.86"), QStringLiteral("127.0.0.87")};
    std::vector<std::unique_ptr<nettest::SlowRelay>> relays;
    std::vector<std::unique_ptr<peernode::Node>> nodes;
    const qint64 base = QDateTime::currentSecsSinceEpoch() - 100000;
    for (int i = 0; i < 3; ++i) {
        relays.push_back(std::make_unique<nettest::SlowRelay>(rate, QHostAddress::LocalHost, broker.port()));
        QVERIFY(relays.back()->listen(QHostAddress(addresses.at(i))));
        // The rows are written while the terminal reaches nobody (nothing
        // listens on its broker's port), with the dishes as every terminal
        // held them before.
        auto node = std::make_unique<peernode::Node>();
        const QString folder = folders.filePath(QString::number(i + 1));
        node->setEnvironment(linkedTo(broker, addresses.at(i), peernode::freePort(QHostAddress(addresses.at(i)))));
        QVERIFY(node->start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-%1").arg(i + 1), i + 1,
                            addresses.at(i), folder));
        QVERIFY(node->exec(backlogRows(QStringLiteral("t%1").arg(i + 1), unsent)));
        QVERIFY(node->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO `order` (uuid, comment, updated_at) "
                                          "SELECT 'dish-' || i, 'new', %2 FROM n")
                               .arg(dishes - 1)
                               .arg(base)));
        node->quit();
        node->setEnvironment(linkedTo(broker, addresses.at(i), relays.back()->port()));
        nodes.push_back(std::move(node));
    }
    for (int i = 0; i < 3; ++i)
        QVERIFY(nodes.at(i)->start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-%1").arg(i + 1), i + 1,
                                   addresses.at(i), folders.filePath(QString::number(i + 1))));
    for (int i = 0; i < 3; ++i)
        QVERIFY(nodes.at(i)->said(QStringLiteral("mqtt 1")));

    // The cook's moves: each a newer state of a dish, stored on the
    // terminal it is made on and queued in its outbox.
    QStringList newest(dishes, QStringLiteral("new"));
    QElapsedTimer moving;
    moving.start();
    int move = 0;
    while (moving.elapsed() < movingMs) {
        const int dish = int(QRandomGenerator::global()->bounded(dishes));
        peernode::Node &on = *nodes.at(QRandomGenerator::global()->bounded(3));
        ++move;
        const QString state = QStringLiteral("move %1").arg(move);
        const qint64 at = base + move;
        QVERIFY(on.exec(QStringLiteral("INSERT INTO `order` (uuid, comment, updated_at) VALUES ('dish-%1', '%2', %3)")
                            .arg(dish)
                            .arg(state)
                            .arg(at)));
        on.send(QStringLiteral("queue order {\"uuid\":\"dish-%1\",\"comment\":\"%2\",\"updated_at\":%3}")
                    .arg(dish)
                    .arg(state)
                    .arg(at));
        newest[dish] = state;
        QTest::qWait(moveEveryMs);
    }

    QStringList states;
    for (int dish = 0; dish < dishes; ++dish)
        states << QStringLiteral("'dish-%1:%2'").arg(dish).arg(newest.at(dish));
    const QString held = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid || ':' || comment IN (%1)")
                             .arg(states.join(QLatin1Char(',')));
    QElapsedTimer since;
    since.start();
    QList<int> atNewest{0, 0, 0};
    const bool one = QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 3; ++i)
                atNewest[i] = nodes.at(i)->count(held);
            return atNewest == QList<int>{dishes, dishes, dishes};
        },
        testsupport::paced(90000));
    QVERIFY2(one, qPrintable(QStringLiteral("%1 s after the last of %2 moves the terminals hold %3, %4 and %5 "
                                            "of %6 dishes in their newest state, after %7, %8 and %9 broker links")
                                 .arg(since.elapsed() / 1000)
                                 .arg(move)
                                 .arg(atNewest.at(0))
                                 .arg(atNewest.at(1))
                                 .arg(atNewest.at(2))
                                 .arg(dishes)
                                 .arg(links(*nodes.at(0)))
                                 .arg(links(*nodes.at(1)))
                                 .arg(links(*nodes.at(2)))));
    qInfo("every terminal held every dish's newest state %lld ms after the last of %d moves", since.elapsed(), move);
}

void TstMqttSlowLinks::movesDuringARoundLeaveRecordsWhole()
{
    // The holder made many changes to a few orders, and then started dishes
    // ("preparing": whole status records) while the taker was away: when
    // the taker is back, the round that publishes the unsent rows again
    // takes a while to reach those records. Meanwhile the cooks mark the
    // dishes ready: each a partial change of its record, published live.
    // The taker must end with every record as the holder has it.
    constexpr int fillerRows = 60000;
    constexpr int fillerRecords = 20;
    constexpr int records = 40;
    constexpr int moveEveryMs = 100;
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    const QString address = QStringLiteral("127.0.0.85");
    peernode::Node holder;
    holder.setEnvironment(linkedTo(broker, QStringLiteral("127.0.0.1"), broker.port()));
    QVERIFY(holder.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-h"), 1, address,
                         folders.filePath(QStringLiteral("h"))));
    QVERIFY(holder.said(QStringLiteral("mqtt 1")));
    peernode::Node taker;
    taker.setEnvironment(linkedTo(broker, QStringLiteral("127.0.0.1"), broker.port()));
    QVERIFY(taker.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-t"), 2, address,
                        folders.filePath(QStringLiteral("t"))));
    QVERIFY(taker.said(QStringLiteral("mqtt 1")));
    taker.kill();

    const qint64 base = QDateTime::currentSecsSinceEpoch() - 1000;
    // About 1 kB a row; merged per order in each batch, they cost the taker
    // little and the holder's round a while.
    const auto changesOfOrders = [&](int from, int count) {
        return holder.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                           "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                           "SELECT 'fill-row-' || i, 'fill-' || (i % %3), 'order', "
                           "json_object('uuid', 'fill-' || (i % %3), 'comment', "
                           "replace(hex(zeroblob(500)), '0', 'x') || ' ' || i, 'updated_at', %4 + i / %3), 0 FROM n")
                .arg(from)
                .arg(from + count - 1)
                .arg(fillerRecords)
                .arg(base - fillerRows));
    };
    QVERIFY(changesOfOrders(1, fillerRows));
    QVERIFY(holder.exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO receipt_item_status_at (uuid, receipt_item_uuid, preparing_at, created_by, "
                       "created_at, updated_at) SELECT 'st-' || i, 'dish-' || i, %2, 71, %2, %2 FROM n")
            .arg(records)
            .arg(base)));
    QVERIFY(holder.exec(
        QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                       "SELECT 'st-row-' || uuid, uuid, 'receipt_item_status_at', json_object('uuid', uuid, "
                       "'receipt_item_uuid', receipt_item_uuid, 'preparing_at', preparing_at, 'created_by', "
                       "created_by, 'created_at', created_at, 'updated_at', updated_at), 0 "
                       "FROM receipt_item_status_at WHERE uuid LIKE 'st-%' ORDER BY uuid")));
    // More changes after them, so that a record's later rows fall in
    // another batch than its whole row.
    QVERIFY(changesOfOrders(fillerRows + 1, 1000));

    // Each move leaves at once, while the round is still going.
    holder.send(QStringLiteral("quiet 20"));
    QVERIFY(taker.restart());
    QVERIFY(taker.said(QStringLiteral("mqtt 1")));
    // The round has begun once the first of the orders' changes is in.
    QVERIFY(QTest::qWaitFor(
        [&] { return taker.count(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'fill-%'")) > 0; },
        testsupport::paced(20000)));
    // The cooks' moves, as the status command makes them: the record's
    // later state stored, its changed columns queued.
    for (int i = 1; i <= records; ++i) {
        const qint64 at = base + 1 + i;
        QVERIFY(holder.exec(QStringLiteral("UPDATE receipt_item_status_at SET ready_at = %1, updated_at = %1 "
                                           "WHERE uuid = 'st-%2'")
                                .arg(at)
                                .arg(i)));
        holder.send(QStringLiteral("queue receipt_item_status_at {\"uuid\":\"st-%1\",\"created_at\":%2,"
                                   "\"ready_at\":%3,\"updated_at\":%3}")
                        .arg(i)
                        .arg(base)
                        .arg(at));
        QTest::qWait(moveEveryMs);
    }

    const QString whole = QStringLiteral("rows SELECT uuid, receipt_item_uuid, preparing_at, ready_at, created_by, "
                                         "created_at, updated_at, deleted_at FROM receipt_item_status_at "
                                         "WHERE uuid LIKE 'st-%' ORDER BY uuid");
    const QString atHolder = holder.ask(whole, QStringLiteral("rows"));
    QCOMPARE(QJsonDocument::fromJson(atHolder.toUtf8()).array().size(), records);
    QString atTaker;
    const bool same = QTest::qWaitFor(
        [&] {
            atTaker = taker.ask(whole, QStringLiteral("rows"));
            return atTaker == atHolder;
        },
        testsupport::paced(45000));
    if (!same) {
        const QString half = QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid LIKE 'st-%' "
                                            "AND receipt_item_uuid IS NULL");
        QFAIL(qPrintable(QStringLiteral("the taker holds %1 of %2 records without their dish; it holds %3")
                             .arg(taker.count(half))
                             .arg(records)
                             .arg(atTaker.left(600))));
    }
}

QTEST_GUILESS_MAIN(TstMqttSlowLinks)
#include "tst_mqttslowlinks.moc"
