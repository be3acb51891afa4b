#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/types.h>

#include "dbtestsupport.h"
#include "peernodesupport.h"
#include "slowrelay.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "services/syncdb/websocket/websocketpeer.h"

namespace {

constexpr int kWait = 20000;
// The node's ping cycle here: a link silent for two to three cycles is
// closed, so a pong held up behind a few seconds of a slow link's data
// would close it.
constexpr int kPingMs = testsupport::paced(1000);
// What a slow link passes each second (a handheld on a weak Wi-Fi link).
constexpr qint64 kSlowRate = 300 * 1000;

const QHostAddress kNodeAddress(QStringLiteral("127.0.0.76"));
const QHostAddress kRelayAddress(QStringLiteral("127.0.0.77"));
const QString kHelperAddress = QStringLiteral("127.0.0.78");

int logged(const QString &part)
{
    int n = 0;
    for (const dbtest::LogRecord &record : dbtest::LogCapture::records())
        n += record.text.contains(part);
    return n;
}

int pingClosings()
{
    int n = 0;
    for (const dbtest::LogRecord &record : dbtest::LogCapture::records())
        n += record.text.contains(QLatin1String("op=ping")) && record.text.contains(QLatin1String("status=closing"));
    return n;
}

QJsonObject orderRow(const QString &uuid, int number, const QString &comment)
{
    return QJsonObject{{"uuid", uuid}, {"number", number}, {"comment", comment}, {"created_at", 1},
                       {"updated_at", 500}};
}

// `count` orders "<prefix>-<n>", some 500 bytes each.
QJsonArray orders(const QString &prefix, int count)
{
    const QString comment(450, QLatin1Char('s'));
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(orderRow(QStringLiteral("%1-%2").arg(prefix).arg(i), i, comment));
    return rows;
}

QString countOf(const QString &prefix)
{
    return QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid >= '%1-' AND uuid < '%1-~'").arg(prefix);
}

// Sends a stopped helper on (before it is quit).
struct Stopped
{
    qint64 pid = 0;
    ~Stopped()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    }
};

} // namespace

// A terminal's peer node (in this process, on 127.0.0.76) whose links take
// what they are sent slowly: waiter devices and a terminal in processes of
// their own (the project's own client and node), one of them behind a relay
// of some 300 kB/s (127.0.0.77). A link still taking what it is sent keeps
// it; a link that has stopped taking anything is closed by the ping check.
class TstSlowLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void deviceBehindASlowLink_data();
    void deviceBehindASlowLink();
    void terminalBehindASlowLinkTakesALargeSet();

private:
    // Runs the node as terminal `number` on `port` of 127.0.0.76.
    void startNode(int number, quint16 port);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<WebSocketPeer> m_node;
};

void TstSlowLinks::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_slowlinks"));
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("slow-host"));
    QCoreApplication::processEvents();
}

void TstSlowLinks::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstSlowLinks::cleanup()
{
    if (m_node)
        m_node->stop();
    m_node.reset();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
}

void TstSlowLinks::startNode(int number, quint16 port)
{
    AppEnv *env = m_core->env();
    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = number;
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = port;
    env->waiterConfig.set(waiter);
    m_node = std::make_unique<WebSocketPeer>(env, m_core->services().logicService);
    m_node->setListenAddress(kNodeAddress);
    m_node->setIntervals(150, kPingMs, 1000);
    m_node->setDiscovery(peernode::freeUdpPort(), QList<WebSocketBeacon::Interface>{});
    m_node->run();
}

void TstSlowLinks::deviceBehindASlowLink_data()
{
    QTest::addColumn<int>("stopMs");
    QTest::addColumn<bool>("forGood");
    QTest::newRow("a device taking its texts slowly keeps its link") << 0 << false;
    // As a busy handheld whose database applying holds its reading up: it
    // takes nothing for a ping cycle, then reads on for one.
    QTest::newRow("a device stopped now and then keeps its link") << kPingMs << false;
    QTest::newRow("a device stopped for good is closed") << 0 << true;
}

void TstSlowLinks::deviceBehindASlowLink()
{
    // Some 2 MB of orders are handed to two waiter devices, one linked
    // straight, one behind a link of 300 kB/s, so that a ping waits several
    // cycles behind the texts for it. The slow device, taking them, ends
    // with every order on the link it had; one that stops taking anything
    // is closed by the ping check. The other device gets every order
    // either way.
    QFETCH(int, stopMs);
    QFETCH(bool, forGood);
    // The devices are started first and dial until the node listens.
    const quint16 port = peernode::freePort(kNodeAddress);
    nettest::SlowRelay relay(kSlowRate, kNodeAddress, port);
    QVERIFY(relay.listen(kRelayAddress));
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    peernode::Node fast;
    peernode::Node slow;
    QProcessEnvironment environment;
    environment.insert("NV_PEER_NODE_DEVICE", kNodeAddress.toString() + ':' + QString::number(port));
    fast.setEnvironment(environment);
    environment.insert("NV_PEER_NODE_DEVICE", kRelayAddress.toString() + ':' + QString::number(relay.port()));
    slow.setEnvironment(environment);
    QVERIFY(fast.start(QStringLiteral(NV_PEER_NODE_HELPER), "fast-" + tag, 2, kHelperAddress));
    QVERIFY(slow.start(QStringLiteral(NV_PEER_NODE_HELPER), "slow-" + tag, 3, kHelperAddress));
    startNode(1, port);
    QVERIFY(m_node->isListening());
    QCOMPARE(m_node->port(), port);
    const QString fastId = "wt-fast-" + tag;
    const QString slowId = "wt-slow-" + tag;
    QVERIFY(QTest::qWaitFor([&] { return fast.heard("device 1") == 1 && slow.heard("device 1") == 1; }, kWait));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_node->clientIds().contains(fastId) && m_node->clientIds().contains(slowId)
                   && !m_node->isSendingInitDb(fastId) && !m_node->isSendingInitDb(slowId);
        },
        kWait));
    // The devices' tables loaded: what follows is the download alone.
    QVERIFY(QTest::qWaitFor([&] { return fast.count(countOf(QStringLiteral("none"))) == 0; }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return slow.count(countOf(QStringLiteral("none"))) == 0; }, kWait));

    // What the devices have said of their links so far (a device may say
    // it is unlinked before its first link).
    const int fastLost = fast.heard("device 0");
    const int slowLost = slow.heard("device 0");
    dbtest::LogCapture log;
    constexpr int kOrders = 4000;
    const QString prefix = "dl-" + tag;
    m_node->handToDevices(QJsonObject{{"order", orders(prefix, kOrders)}});
    Stopped stopped;
    QTimer stopAndGo;
    bool running = true;
    if (forGood) {
        stopped.pid = slow.pid();
        QCOMPARE(::kill(pid_t(stopped.pid), SIGSTOP), 0);
    } else if (stopMs > 0) {
        stopped.pid = slow.pid();
        stopAndGo.setInterval(stopMs);
        connect(&stopAndGo, &QTimer::timeout, this, [&] {
            running = !running;
            ::kill(pid_t(stopped.pid), running ? SIGCONT : SIGSTOP);
        });
        stopAndGo.start();
    }

    QVERIFY(QTest::qWaitFor([&] { return fast.count(countOf(prefix)) == kOrders; }, testsupport::paced(kWait)));
    if (forGood) {
        // Closed within a few cycles once the kernels' buffers are full.
        QVERIFY(QTest::qWaitFor([&] { return !m_node->clientIds().contains(slowId); },
                                testsupport::paced(2 * kWait)));
        QCOMPARE(pingClosings(), 1);
        QCOMPARE(logged(QStringLiteral("op=ping id=\"%1\"").arg(slowId)), 1);
        QVERIFY(m_node->clientIds().contains(fastId));
        QCOMPARE(fast.heard("device 0"), fastLost);
        return;
    }
    // At 300 kB/s, and half of the time stopped: well within the wait.
    QElapsedTimer clock;
    clock.start();
    const bool whole = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return slow.count(countOf(prefix)) == kOrders || slow.heard("device 0") > slowLost;
        },
        testsupport::paced(3 * kWait));
    stopAndGo.stop();
    if (stopped.pid > 0)
        ::kill(pid_t(stopped.pid), SIGCONT);
    std::fprintf(stderr, "the slow device held %d of %d orders %lld ms after the handing\n",
                 slow.count(countOf(prefix)), kOrders, clock.elapsed());
    QCOMPARE(slow.heard("device 0"), slowLost);
    QCOMPARE(pingClosings(), 0);
    QVERIFY(whole);
    QVERIFY(m_node->clientIds().contains(slowId));
    QVERIFY(m_node->clientIds().contains(fastId));
    QCOMPARE(fast.heard("device 0"), fastLost);
    QCOMPARE(slow.heard("device 1"), 1);
}

void TstSlowLinks::terminalBehindASlowLinkTakesALargeSet()
{
    // Another terminal, pinging this one as often, dials it through a link
    // of 300 kB/s; this terminal's outbox then brings 4,000 orders (some
    // 2 MB, its batches all at once). Both ends keep the link while the
    // batches cross it, behind which each end's pong waits, and the other
    // terminal holds every order.
    startNode(1, peernode::freePort(kNodeAddress));
    QVERIFY(m_node->isListening());
    nettest::SlowRelay relay(kSlowRate, kNodeAddress, m_node->port());
    QVERIFY(relay.listen(kRelayAddress));
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    peernode::Node other;
    QProcessEnvironment environment;
    environment.insert("NV_PEER_NODE_PING", QString::number(kPingMs));
    other.setEnvironment(environment);
    QVERIFY(other.start(QStringLiteral(NV_PEER_NODE_HELPER), "other-" + tag, 2, kHelperAddress));
    const QString otherId = "kt-other-" + tag;
    other.send(QStringLiteral("dial %1 %2").arg(kRelayAddress.toString()).arg(relay.port()));
    QVERIFY(QTest::qWaitFor([&] { return m_node->peerIds().contains(otherId) && other.heard("peers 1") > 0; },
                            kWait));
    const int lost = other.heard("peers 0");

    dbtest::LogCapture log;
    constexpr int kOrders = 4000;
    const QString prefix = "pub-" + tag;
    const QJsonArray rows = orders(prefix, kOrders);
    QList<Sync> syncs;
    for (const QJsonValue &row : rows) {
        Sync sync;
        sync.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        sync.name = QStringLiteral("order");
        sync.body = row.toObject();
        sync.entity_uuid = sync.body.value(QLatin1String("uuid")).toString();
        syncs << sync;
    }
    m_node->setIntervals(0, kPingMs, 1000);
    Q_EMIT m_core->env()->syncModel.inserted(syncs);

    QElapsedTimer clock;
    clock.start();
    const bool whole = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return other.count(countOf(prefix)) == kOrders || other.heard("peers 0") > lost;
        },
        testsupport::paced(3 * kWait));
    std::fprintf(stderr, "the other terminal held %d of %d orders %lld ms after they were queued\n",
                 other.count(countOf(prefix)), kOrders, clock.elapsed());
    QCOMPARE(other.heard("peers 0"), lost);
    QCOMPARE(pingClosings(), 0);
    QVERIFY(whole);
    QVERIFY(m_node->peerIds().contains(otherId));
}

QTEST_MAIN(TstSlowLinks)
#include "tst_slowlinks.moc"
