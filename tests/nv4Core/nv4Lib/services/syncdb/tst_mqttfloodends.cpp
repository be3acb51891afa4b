#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "mqttbrokersupport.h"
#include "mqttterminalsupport.h"
#include "peernodesupport.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "slowrelay.h"
#include "testsupport.h"

namespace {

// A heartbeat a second stands for the 5 s of a real terminal; the stall
// time is long enough that an asking stays recent through the whole flood
// (twice the stall time), as a minute does in a real one.
constexpr int heartbeatMs = 1000;
constexpr int stallMs = 10000;
constexpr qint64 fast = 50 * 1024 * 1024;
// The topic of the test terminals' point.
const QString topic = QStringLiteral("peernodes/point/9");

// Publishes change sets from ever new senders on the point's topic, about
// `perSecond` a second for `ms`, each an order the terminals store; calls
// `at` once with `beforeEndMs` left. True once the broker has taken every
// set.
bool flood(const mqtttest::Broker &broker, int perSecond, int ms, int beforeEndMs, const std::function<void()> &at)
{
    MqttClient flooder;
    if (!mqtttest::linkUp(flooder, broker, QStringLiteral("127.0.0.1"), broker.port()))
        return false;
    QElapsedTimer clock;
    clock.start();
    bool called = false;
    for (int sent = 0; clock.elapsed() < ms;) {
        for (const qint64 due = clock.elapsed() * perSecond / 1000; sent < due; ++sent) {
            const QJsonObject row{{"uuid", QStringLiteral("o-flood-%1").arg(sent)}, {"comment", "flood"}, {"updated_at", 100}};
            const QJsonObject set{{"content", QJsonObject{{"order", QJsonArray{row}}}},
                                  {"from", QStringLiteral("kt-stranger-%1").arg(sent)},
                                  {"message_uuid", QStringLiteral("m-flood-%1").arg(sent)}};
            if (flooder.publish(topic, QJsonDocument(set).toJson(QJsonDocument::Compact), 1) < 0)
                return false;
        }
        if (!called && clock.elapsed() >= ms - beforeEndMs) {
            called = true;
            at();
        }
        QTest::qWait(10);
    }
    // The broker has taken the whole flood once the flooder hears its own
    // last message back (a client's messages keep their order).
    bool ended = false;
    QObject::connect(&flooder, &MqttClient::messageReceived, &flooder,
                     [&](const MqttMessage &message) { ended = ended || message.topic() == topic + "-end"; });
    if (!flooder.subscribe(topic + "-end", 1) || flooder.publish(topic + "-end", "end", 1) < 0)
        return false;
    const bool taken = QTest::qWaitFor([&] { return ended; }, testsupport::paced(30000));
    flooder.disconnectFromHost();
    return taken;
}

} // namespace

// MQTT terminals in processes of their own on a real broker that lets each
// subscriber have 400 messages waiting (mosquitto on 127.0.0.1; terminals on
// 127.0.0.140 and 127.0.0.142, a relay on 127.0.0.141): strangers flood the point's
// topic, and what the broker dropped for a terminal that lagged behind it
// reaches that terminal soon after the flood ends.
class TstMqttFloodEnds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void changeDroppedInAFloodComesSoonAfterIt();
};

void TstMqttFloodEnds::changeDroppedInAFloodComesSoonAfterIt()
{
    // A terminal holds a large outbox (all unsent: the server is away), and
    // the master, behind a slow downlink during the flood, cannot take the
    // flood as fast as it comes: the broker drops, past its queue, what it
    // holds for the master, among it a change the other terminal makes
    // before the flood ends. The change comes within seconds of the flood's
    // end, not behind that terminal's whole outbox.
    constexpr int backlog = 50000;
    QTemporaryDir logDir;
    mqtttest::Broker broker;
    broker.setMaxQueuedMessages(400);
    broker.setLogFile(logDir.filePath(QStringLiteral("broker.log")));
    QVERIFY(broker.start());
    nettest::SlowRelay relay(fast, QHostAddress::LocalHost, broker.port());
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.141"))));

    // The master (terminal 1) lags; terminal 2 makes the change.
    peernode::Node lagging;
    lagging.setEnvironment(mqtttest::linkedTo(broker, QStringLiteral("127.0.0.141"), relay.port(), heartbeatMs, stallMs));
    QVERIFY(lagging.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-m"), 1, QStringLiteral("127.0.0.142")));
    peernode::Node maker;
    maker.setEnvironment(mqtttest::linkedTo(broker, QStringLiteral("127.0.0.1"), broker.port(), heartbeatMs, stallMs));
    QVERIFY(maker.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-2"), 2, QStringLiteral("127.0.0.140")));
    QVERIFY(maker.said(QStringLiteral("mqtt 1")));
    QVERIFY(lagging.said(QStringLiteral("mqtt 1")));
    maker.send(QStringLiteral("quiet 50"));
    lagging.send(QStringLiteral("quiet 50"));
    // Linked both ways.
    QVERIFY(mqtttest::queueOrder(maker, QStringLiteral("o-hello-2")));
    QVERIFY(mqtttest::queueOrder(lagging, QStringLiteral("o-hello-m")));
    QVERIFY(QTest::qWaitFor([&] { return lagging.count(mqtttest::orderOf(QStringLiteral("o-hello-2"))) == 1; },
                            testsupport::paced(20000)));
    QVERIFY(QTest::qWaitFor([&] { return maker.count(mqtttest::orderOf(QStringLiteral("o-hello-m"))) == 1; },
                            testsupport::paced(20000)));
    QTest::qWait(3 * heartbeatMs);
    // What the terminal made before, waiting for the server (in parts: the
    // test terminal writes on its event loop's thread).
    for (int part = 0; part < backlog / 5000; ++part)
        QVERIFY(maker.exec(mqtttest::backlogRows(QStringLiteral("bk%1").arg(part), 5000, 100)));

    // A client that keeps up with the flood tells when the change reached
    // the broker.
    MqttClient listener;
    QElapsedTimer clock;
    clock.start();
    qint64 publishedAt = -1;
    QObject::connect(&listener, &MqttClient::messageReceived, &listener, [&](const MqttMessage &message) {
        if (publishedAt < 0 && message.topic() == topic && message.payload().contains("o-move"))
            publishedAt = clock.elapsed();
    });
    QVERIFY(mqtttest::linkUp(listener, broker, QStringLiteral("127.0.0.1"), broker.port()));
    QVERIFY(listener.subscribe(topic, 1));

    // The flood, with the master's downlink at 2 kB/s meanwhile; the change
    // 2.5 s before it ends.
    relay.setRate(2 * 1024);
    bool queued = false;
    QVERIFY(flood(broker, 1500, 6000, 2500, [&] { queued = mqtttest::queueOrder(maker, QStringLiteral("o-move")); }));
    const qint64 floodEnded = clock.elapsed();
    QVERIFY(queued);
    relay.setRate(fast);
    QElapsedTimer since;
    since.start();
    // The change went while the flood still went: the broker dropped it
    // for the lagging terminal.
    QVERIFY2(publishedAt >= 0 && publishedAt < floodEnded,
             qPrintable(QStringLiteral("the change reached the broker at %1 ms, the flood ended at %2 ms")
                            .arg(publishedAt)
                            .arg(floodEnded)));
    QFile log(logDir.filePath(QStringLiteral("broker.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Outgoing messages are being dropped"));

    const bool arrived = QTest::qWaitFor(
        [&] { return lagging.count(mqtttest::orderOf(QStringLiteral("o-move"))) == 1; }, testsupport::paced(30000));
    const qint64 after = since.elapsed();
    QVERIFY2(arrived, "the change never reached the lagging terminal");
    qInfo("the change reached the lagging terminal %lld ms after the flood ended", after);
    QVERIFY2(after < testsupport::paced(10000),
             qPrintable(QStringLiteral("the change reached the lagging terminal %1 ms after the flood ended")
                            .arg(after)));
    // The rest of the outbox still goes on with the round.
    QVERIFY(QTest::qWaitFor([&] { return lagging.count(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'bk%'")) > 0; },
                            testsupport::paced(30000)));
}

QTEST_MAIN(TstMqttFloodEnds)
#include "tst_mqttfloodends.moc"
