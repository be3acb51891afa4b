#include <QElapsedTimer>
#include <QHostAddress>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "mqttbrokersupport.h"
#include "mqttterminalsupport.h"
#include "peernodesupport.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "slowrelay.h"
#include "testsupport.h"

namespace {

// Short intervals so that the tests stay small: a stall time of 3 s stands
// for the 30 s of a real terminal.
constexpr int heartbeatMs = 500;
constexpr int stallMs = 3000;
// What a relay passes "at once" where only the other direction is slow.
constexpr qint64 fast = 50 * 1024 * 1024;
const QString topic = QStringLiteral("kt/point/1");

} // namespace

using mqtttest::linkUp;
using mqtttest::orderOf;
using mqtttest::queueOrder;

// Terminals and clients whose own bytes cross a slow link to a real broker
// (mosquitto on 127.0.0.1; relays on 127.0.0.110-113): a new link is heard
// and hears at once, whatever the last one still held, and a terminal's
// own publications leave while the broker sends it a backlog.
class TstMqttUplinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void subscriptionLeavesFirstOnANewLink();
    void ownPublicationsLeaveDuringADownload();
    void backloggedTerminalIsHeardAcrossLinkResets_data();
    void backloggedTerminalIsHeardAcrossLinkResets();
    void catchingUpTerminalHandsOverItsMoves();
};

void TstMqttUplinks::subscriptionLeavesFirstOnANewLink()
{
    // A client behind an uplink of 100 kB/s fills its window with 2 MB of
    // sets, some 20 s of the link; the link is reset. On the new link its
    // subscription goes first: it hears another client's messages at once,
    // not once the last link's sets have crossed again.
    constexpr qint64 rate = 100 * 1024;
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    nettest::SlowRelay relay(fast, QHostAddress::LocalHost, broker.port());
    relay.setUpRate(rate);
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.110"))));
    MqttClient talker;
    QVERIFY(linkUp(talker, broker, QStringLiteral("127.0.0.1"), broker.port()));
    MqttClient sender;
    QVERIFY(linkUp(sender, broker, QStringLiteral("127.0.0.110"), relay.port()));
    int heard = 0;
    connect(&sender, &MqttClient::messageReceived, this, [&](const MqttMessage &m) {
        if (m.topic().endsWith(QStringLiteral("/talk")))
            ++heard;
    });
    for (int i = 0; i < MqttClient::maxInFlight; ++i)
        QVERIFY(sender.publishQueued(topic, QByteArray(100 * 1024, 'x'), 1));
    QCOMPARE(sender.inFlightCount(), MqttClient::maxInFlight);
    QTest::qWait(500);
    relay.reset();
    QVERIFY(QTest::qWaitFor([&] { return sender.state() == MqttClient::Disconnected; }, testsupport::paced(10000)));

    QVERIFY(linkUp(sender, broker, QStringLiteral("127.0.0.110"), relay.port()));
    QVERIFY(sender.subscribe(topic + QStringLiteral("/#"), 1));
    QElapsedTimer since;
    since.start();
    const bool hears = QTest::qWaitFor(
        [&] {
            talker.publish(topic + QStringLiteral("/talk"), "hello", 1);
            return heard > 0;
        },
        testsupport::paced(4000));
    QVERIFY2(hears, qPrintable(QStringLiteral("nothing heard %1 ms after the new link, its client still sending "
                                              "%2 publications")
                                   .arg(since.elapsed())
                                   .arg(sender.inFlightCount())));
    // Nothing of the last link is sent again.
    QCOMPARE(sender.inFlightCount(), 0);
    QCOMPARE(sender.awaitingCount(), 0);
    QCOMPARE(relay.links(), 2);
}

void TstMqttUplinks::ownPublicationsLeaveDuringADownload()
{
    // A client behind a downlink of 100 kB/s takes a 4 MB backlog from the
    // broker (some 40 s); meanwhile it publishes 60 small sets, more than
    // its window. The broker's acknowledgements come behind the backlog,
    // TCP's at once: the sets reach the others within a few seconds.
    constexpr qint64 rate = 100 * 1024;
    constexpr int backlog = 40;
    constexpr int own = 3 * MqttClient::maxInFlight;
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    nettest::SlowRelay relay(rate, QHostAddress::LocalHost, broker.port());
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.111"))));
    MqttClient listener;
    QVERIFY(linkUp(listener, broker, QStringLiteral("127.0.0.1"), broker.port()));
    QVERIFY(listener.subscribe(topic + QStringLiteral("/own"), 1));
    int backlogHeard = 0;
    int ownHeard = 0;
    connect(&listener, &MqttClient::messageReceived, this, [&](const MqttMessage &) { ++ownHeard; });
    MqttClient taker;
    QVERIFY(linkUp(taker, broker, QStringLiteral("127.0.0.111"), relay.port()));
    QVERIFY(taker.subscribe(topic + QStringLiteral("/backlog"), 1));
    connect(&taker, &MqttClient::messageReceived, this, [&](const MqttMessage &) { ++backlogHeard; });
    MqttClient feeder;
    QVERIFY(linkUp(feeder, broker, QStringLiteral("127.0.0.1"), broker.port()));
    // The subscription has been made once a probe comes.
    QElapsedTimer probed;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (!probed.isValid() || probed.elapsed() > 300) {
                probed.start();
                feeder.publish(topic + QStringLiteral("/backlog"), "probe", 1);
            }
            return backlogHeard > 0;
        },
        testsupport::paced(10000)));
    for (int i = 0; i < backlog; ++i)
        QVERIFY(feeder.publishQueued(topic + QStringLiteral("/backlog"), QByteArray(100 * 1024, 'b'), 1));
    QVERIFY(QTest::qWaitFor([&] { return feeder.queuedCount() == 0 && feeder.inFlightCount() == 0; },
                            testsupport::paced(10000)));

    QElapsedTimer since;
    since.start();
    for (int i = 0; i < own; ++i) {
        QVERIFY(taker.publishQueued(topic + QStringLiteral("/own"), QByteArray("own-") + QByteArray::number(i), 1));
        QTest::qWait(20);
    }
    const bool all = QTest::qWaitFor([&] { return ownHeard == own; }, testsupport::paced(5000));
    QVERIFY2(all, qPrintable(QStringLiteral("%1 of %2 own sets heard after %3 ms, while the taker had %4 of %5 "
                                            "backlog sets")
                                 .arg(ownHeard)
                                 .arg(own)
                                 .arg(since.elapsed())
                                 .arg(backlogHeard)
                                 .arg(backlog)));
    // Still within the backlog: the broker's acknowledgements wait behind it.
    QVERIFY2(backlogHeard < backlog, qPrintable(QStringLiteral("the backlog has come: %1").arg(backlogHeard)));
}

void TstMqttUplinks::backloggedTerminalIsHeardAcrossLinkResets_data()
{
    QTest::addColumn<int>("resets");
    QTest::addColumn<int>("everyMs");
    // Every row reaches the other while the link is still reset again and
    // again: each link's round goes on where the broker took the last one's.
    QTest::addColumn<bool>("allWhileReset");
    QTest::newRow("one reset") << 1 << 6000 << false;
    QTest::newRow("a reset every 5 s") << 8 << 5000 << true;
}

void TstMqttUplinks::backloggedTerminalIsHeardAcrossLinkResets()
{
    // The holder has 8,000 unsent rows (some 2.3 MB as published) and
    // reaches the broker at 200 kB/s towards it: its window alone holds
    // some 10 s of the link, several stall times. Its link is reset while the
    // round goes, once or every few seconds. After the last reset it hears
    // the other terminal and gets its own live change through behind at
    // most its window, its links are those the resets made, its memory
    // stays within a bound, and the round reaches the newest rows, also
    // while the link is reset again and again.
    QFETCH(int, resets);
    QFETCH(int, everyMs);
    QFETCH(bool, allWhileReset);
    constexpr int backlog = 8000;
    constexpr qint64 rate = 200 * 1024;
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    nettest::SlowRelay relay(fast, QHostAddress::LocalHost, broker.port());
    relay.setUpRate(rate);
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.112"))));

    peernode::Node holder;
    holder.setEnvironment(mqtttest::linkedTo(broker, QStringLiteral("127.0.0.112"), relay.port(), heartbeatMs, stallMs));
    QVERIFY(holder.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-h"), 1, QStringLiteral("127.0.0.112")));
    QVERIFY(holder.said(QStringLiteral("mqtt 1")));
    QVERIFY(holder.exec(mqtttest::backlogRows(QStringLiteral("bk"), backlog, 200)));
    const qint64 memoryAtStart = mqtttest::residentKb(holder);
    QVERIFY(memoryAtStart > 0);
    qint64 memoryMost = memoryAtStart;

    peernode::Node other;
    other.setEnvironment(mqtttest::linkedTo(broker, QStringLiteral("127.0.0.1"), broker.port(), heartbeatMs, stallMs));
    QVERIFY(other.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-o"), 2, QStringLiteral("127.0.0.113")));
    QVERIFY(other.said(QStringLiteral("mqtt 1")));
    const QString held = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'bk-%'");
    // The round has begun.
    QVERIFY(QTest::qWaitFor([&] { return other.count(held) > 0; }, testsupport::paced(30000)));
    for (int reset = 0; reset < resets; ++reset) {
        QTest::qWait(everyMs);
        memoryMost = qMax(memoryMost, mqtttest::residentKb(holder));
        relay.reset();
    }
    if (allWhileReset) {
        const int atOther = other.count(held);
        QVERIFY2(atOther == backlog, qPrintable(QStringLiteral("the other holds %1 of %2 rows after %3 links")
                                                    .arg(atOther)
                                                    .arg(backlog)
                                                    .arg(mqtttest::links(holder))));
    }

    // Waits for `done`, following the holder's memory meanwhile.
    const auto waitWatching = [&](const std::function<bool()> &done, int timeoutMs) {
        return QTest::qWaitFor(
            [&] {
                memoryMost = qMax(memoryMost, mqtttest::residentKb(holder));
                return done();
            },
            testsupport::paced(timeoutMs));
    };
    QElapsedTimer since;
    since.start();
    // It hears the other: a live change of the other's comes.
    QVERIFY(queueOrder(other, QStringLiteral("from-other")));
    const bool hears =
        waitWatching([&] { return holder.count(orderOf(QStringLiteral("from-other"))) == 1; }, 15000);
    // What waits to be sent is at most the window and a batch, whatever
    // the links that went (the sanitizer builds keep more for each
    // allocation).
    const qint64 memoryBound = 40 * 1024 * testsupport::buildPace();
    const auto memoryHeld = [&] {
        return QStringLiteral("the holder's memory went from %1 kB to %2 kB, after %3 broker links")
            .arg(memoryAtStart)
            .arg(memoryMost)
            .arg(mqtttest::links(holder));
    };
    QVERIFY2(memoryMost - memoryAtStart < memoryBound, qPrintable(memoryHeld()));
    QVERIFY2(hears, qPrintable(QStringLiteral("the holder has not heard the other %1 ms after the last reset, "
                                              "after %2 broker links")
                                   .arg(since.elapsed())
                                   .arg(mqtttest::links(holder))));
    // Its own live change goes behind at most its window (about 10 s).
    QVERIFY(queueOrder(holder, QStringLiteral("from-holder")));
    QElapsedTimer live;
    live.start();
    const bool heard =
        waitWatching([&] { return other.count(orderOf(QStringLiteral("from-holder"))) == 1; }, 30000);
    QVERIFY2(heard, qPrintable(QStringLiteral("the holder's live change has not come %1 ms after it was queued, "
                                              "after %2 broker links")
                                   .arg(live.elapsed())
                                   .arg(mqtttest::links(holder))));
    qInfo("the holder's live change came %lld ms after it was queued", live.elapsed());
    // The round goes on to the newest rows.
    int atOther = 0;
    const bool all = waitWatching(
        [&] {
            atOther = other.count(held);
            return atOther == backlog;
        },
        60000);
    QVERIFY2(all, qPrintable(QStringLiteral("the other holds %1 of %2 rows %3 s after the last reset")
                                 .arg(atOther)
                                 .arg(backlog)
                                 .arg(since.elapsed() / 1000)));
    qInfo("every row came %lld ms after the last reset; %d broker links; memory %lld kB, at most %lld kB",
          since.elapsed(), mqtttest::links(holder), memoryAtStart, memoryMost);
    // A link made by each reset, at most one more.
    QVERIFY2(mqtttest::links(holder) <= resets + 2,
             qPrintable(QStringLiteral("%1 broker links for %2 resets").arg(mqtttest::links(holder)).arg(resets)));
    QVERIFY2(memoryMost - memoryAtStart < memoryBound, qPrintable(memoryHeld()));
}

void TstMqttUplinks::catchingUpTerminalHandsOverItsMoves()
{
    // The holder has 6,000 unsent rows (some 3.5 MB as published); the
    // taker comes back through a downlink of 100 kB/s. While it catches
    // up, a cook on it makes a new order every 300 ms: each reaches the
    // holder within a few seconds, however much the broker still holds
    // for the taker.
    constexpr int backlog = 6000;
    constexpr qint64 rate = 100 * 1024;
    constexpr int moveEveryMs = 300;
    constexpr int behindAtMost = 15;
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    nettest::SlowRelay relay(rate, QHostAddress::LocalHost, broker.port());
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.112"))));
    peernode::Node holder;
    holder.setEnvironment(mqtttest::linkedTo(broker, QStringLiteral("127.0.0.1"), broker.port(), heartbeatMs, stallMs));
    QVERIFY(holder.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-h"), 1, QStringLiteral("127.0.0.113")));
    QVERIFY(holder.said(QStringLiteral("mqtt 1")));
    QVERIFY(holder.exec(mqtttest::backlogRows(QStringLiteral("bk"), backlog)));

    peernode::Node taker;
    taker.setEnvironment(mqtttest::linkedTo(broker, QStringLiteral("127.0.0.112"), relay.port(), heartbeatMs, stallMs));
    QVERIFY(taker.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-t"), 2, QStringLiteral("127.0.0.112")));
    QVERIFY(taker.said(QStringLiteral("mqtt 1")));
    taker.send(QStringLiteral("quiet 300"));
    const QString held = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'bk-%'");
    const QString moved = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'mv-%'");
    QElapsedTimer since;
    since.start();
    int moves = 0;
    int atTaker = 0;
    int mostBehind = 0;
    QElapsedTimer lastLook;
    lastLook.start();
    while (atTaker < backlog && since.elapsed() < testsupport::paced(120000)) {
        QVERIFY(queueOrder(taker, QStringLiteral("mv-%1").arg(++moves)));
        QTest::qWait(moveEveryMs);
        if (lastLook.elapsed() < 2000)
            continue;
        lastLook.start();
        atTaker = taker.count(held);
        const int behind = moves - holder.count(moved);
        mostBehind = qMax(mostBehind, behind);
        QVERIFY2(behind <= behindAtMost,
                 qPrintable(QStringLiteral("%1 s into the catch-up (%2 of %3 rows at the taker) %4 of its %5 moves "
                                           "are not on the holder")
                                .arg(since.elapsed() / 1000)
                                .arg(atTaker)
                                .arg(backlog)
                                .arg(behind)
                                .arg(moves)));
    }
    QCOMPARE(atTaker, backlog);
    // Several looks were made during the catch-up.
    QVERIFY2(since.elapsed() > 10000, qPrintable(QStringLiteral("the catch-up took %1 ms").arg(since.elapsed())));
    qInfo("the catch-up took %lld ms, %d moves, at most %d of them not on the holder", since.elapsed(), moves,
          mostBehind);
    QVERIFY(QTest::qWaitFor([&] { return holder.count(moved) == moves; }, testsupport::paced(20000)));
    QCOMPARE(mqtttest::links(taker), 1);
}

QTEST_GUILESS_MAIN(TstMqttUplinks)
#include "tst_mqttuplinks.moc"
