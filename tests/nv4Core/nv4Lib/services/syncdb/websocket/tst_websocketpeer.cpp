#include <QAbstractEventDispatcher>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <limits>
#include <atomic>
#include <memory>
#include <vector>

#include "dbtestsupport.h"
#include "testsupport.h"
#include "slowdevice.h"
#include "websocketframe.h"

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "flows/flowresult.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/wirebudget.h"
#include "services/syncdb/websocket/websocketpeer.h"

namespace {

constexpr auto kShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
constexpr int kWait = 10000;

QString compact(const QJsonObject &obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Runs `call` on the thread of `context` and waits for it. What this thread
// wrote before is visible to the call, and what the call wrote is visible
// here afterwards: Qt orders the two through the event queue's lock and a
// semaphore, which the thread sanitizer cannot see inside the uninstrumented
// Qt library, so the release/acquire pairs on `order` show it that order.
template<typename Call>
void runBlocking(QObject *context, Call call)
{
    std::atomic<int> order{0};
    order.store(1, std::memory_order_release);
    QMetaObject::invokeMethod(
        context,
        [&] {
            (void)order.load(std::memory_order_acquire);
            call();
            order.store(2, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)order.load(std::memory_order_acquire);
}

QJsonObject handshake(const QString &from, int number, const QString &role = QStringLiteral("peer"))
{
    return {{"type", "handshake"}, {"from", from},          {"role", role},
            {"terminal_user_id", number}, {"long_name", "kitchen"}, {"terminal_name", "T-" + from}};
}

QJsonObject request(const QString &cmd, const QString &from, const QJsonObject &payload = {})
{
    return {{"type", "request"},
            {"request_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"from", from},
            {"cmd", cmd},
            {"payload", payload}};
}

int logged(const QString &part, int level = -1)
{
    int n = 0;
    for (const dbtest::LogRecord &record : dbtest::LogCapture::records())
        n += record.text.contains(part) && (level < 0 || record.level == level);
    return n;
}

// A scripted terminal or waiter device dialling the node: it speaks first,
// records every frame it is sent, and answers pings by itself.
struct ScriptedLink
{
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QStringList texts;

    bool open(quint16 port, const QString &host = QStringLiteral("127.0.0.1"))
    {
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                         [this](const QString &text) { texts << text; });
        socket->open(QUrl(QStringLiteral("ws://%1:%2").arg(host).arg(port)));
        return QTest::qWaitFor([this] { return socket->state() == QAbstractSocket::ConnectedState; }, kWait);
    }
    void send(const QJsonObject &obj) { socket->sendTextMessage(compact(obj)); }
    QList<QJsonObject> frames(const QString &type) const
    {
        QList<QJsonObject> out;
        for (const QString &text : texts) {
            const QJsonObject obj = parse(text);
            if (obj.value("type") == type)
                out << obj;
        }
        return out;
    }
};

// A waiter device spoken by hand on a TCP socket: it introduces itself,
// then reads nothing more, so it answers no ping and takes nothing.
struct RawDevice
{
    QTcpSocket socket;

    bool open(quint16 port, const QString &id)
    {
        socket.setReadBufferSize(4096);
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(kWait))
            return false;
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray received;
        if (!QTest::qWaitFor(
                [&] {
                    received += socket.read(4096 - received.size());
                    return received.contains("\r\n\r\n") || received.size() >= 4096;
                },
                kWait)
            || !received.startsWith("HTTP/1.1 101"))
            return false;
        send(handshake(id, -1, QStringLiteral("client")));
        return true;
    }
    bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QJsonObject &obj)
    {
        const QByteArray payload = compact(obj).toUtf8();
        socket.write(websockettest::clientFrame(0x1, payload));
    }
};

// Files this process holds open.
int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A terminal that the node dials and that never answers a ping: the
// WebSocket protocol spoken by hand on a TCP server, so that no library
// answers for it. It records the pings and the close code it gets.
class SilentPeer : public QObject
{
public:
    SilentPeer(const QHostAddress &address, const QString &id, int number, quint16 port = 0)
        : m_id(id)
        , m_number(number)
    {
        QVERIFY(m_server.listen(address, port));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++accepted;
                m_buffers.insert(socket, {});
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    int accepted = 0;
    int pings = 0;
    QList<int> closeCodes;

private:
    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!m_upgraded.contains(socket)) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QByteArray key;
            for (const QByteArray &line : buffer.left(end).split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(18).trimmed();
            }
            buffer.remove(0, end + 4);
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                    .toBase64();
            socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: "
                          + accept + "\r\n\r\n");
            m_upgraded.insert(socket);
        }
        // Client frames are masked; only their opcode and the close code matter.
        while (const auto frame = websockettest::takeFrame(buffer)) {
            const int opcode = frame->opcode;
            const QByteArray &payload = frame->payload;
            if (opcode == 0x1) {
                // The node's handshake: answer with ours, unmasked.
                sendText(socket, compact(handshake(m_id, m_number)).toUtf8());
            } else if (opcode == 0x9) {
                ++pings;
            } else if (opcode == 0x8) {
                closeCodes << (payload.size() >= 2 ? (quint8(payload.at(0)) << 8) | quint8(payload.at(1)) : 0);
                socket->write(QByteArray("\x88\x00", 2));
                socket->disconnectFromHost();
            }
        }
    }
    static void sendText(QTcpSocket *socket, const QByteArray &text)
    {
        QByteArray frame;
        frame.append(char(0x81));
        if (text.size() < 126) {
            frame.append(char(text.size()));
        } else {
            frame.append(char(126));
            frame.append(char(text.size() >> 8));
            frame.append(char(text.size() & 0xff));
        }
        socket->write(frame + text);
    }

    QTcpServer m_server;
    QString m_id;
    int m_number;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_upgraded;
};

using websockettest::SlowDevice;

// Fills `order` with `count` orders, each with a comment of `commentBytes`
// letters (Russian ones, two bytes each in UTF-8).
bool fillOrders(int count, int commentBytes)
{
    QSqlDatabase db = QSqlDatabase::database();
    if (!QSqlQuery(db).exec("DELETE FROM `order`"))
        return false;
    QSqlQuery insert(db);
    if (!insert.prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO `order` (uuid, number, comment, created_at, updated_at) "
                        "SELECT 'o-' || i, i, ?, i, i FROM n"))
        return false;
    insert.addBindValue(count);
    insert.addBindValue(QString(commentBytes / 2, QChar(0x0436)));
    return insert.exec();
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QByteArray utf8(const QByteArray &text)
{
    return text;
}

// What a device that applied `texts` in order holds of table `order`:
// uuid -> comment, the newest updated_at winning.
template<typename Texts>
QHash<QString, QString> heldOrders(const Texts &texts)
{
    QHash<QString, QPair<qint64, QString>> held;
    for (const auto &text : texts) {
        const QJsonObject message = QJsonDocument::fromJson(utf8(text)).object();
        QJsonArray rows;
        if (message.value("cmd") == "initDB" && message.value("type") == "response")
            rows = message.value("payload").toObject().value("order").toArray();
        else if (message.value("cmd") == "sync" && message.value("type") == "request")
            rows = message.value("payload").toObject().value("data").toObject().value("order").toArray();
        for (const QJsonValue &value : std::as_const(rows)) {
            const QJsonObject row = value.toObject();
            const qint64 at = row.value("updated_at").toInteger();
            auto found = held.find(row.value("uuid").toString());
            if (found == held.end())
                held.insert(row.value("uuid").toString(), {at, row.value("comment").toString()});
            else if (at >= found->first)
                *found = {at, row.value("comment").toString()};
        }
    }
    QHash<QString, QString> comments;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        comments.insert(it.key(), it->second);
    return comments;
}

// Its comment of order `uuid`.
template<typename Texts>
QString heldComment(const Texts &texts, const QString &uuid)
{
    return heldOrders(texts).value(uuid);
}

bool answered(const QStringList &texts)
{
    for (const QString &text : texts) {
        const QJsonObject message = parse(text);
        if (message.value("cmd") == "initDB" && message.value("type") == "response")
            return true;
    }
    return false;
}

QJsonObject orderRow(const QString &uuid, int number, const QString &comment, qint64 updatedAt)
{
    return QJsonObject{{"uuid", uuid}, {"number", number}, {"comment", comment}, {"created_at", 1},
                       {"updated_at", updatedAt}};
}

// A set of `count` orders "<prefix>-<n>" with `comment`, all of time 500,
// and the number of texts the devices get it in.
QPair<QJsonObject, int> largeSet(const QString &prefix, int count, const QString &comment)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(orderRow(QStringLiteral("%1-%2").arg(prefix).arg(i), i, comment, 500));
    const QJsonObject set{{"order", rows}};
    int texts = 0;
    DeviceFeed::write(set, QStringLiteral("self"), [&](const QString &) { ++texts; });
    return {set, texts};
}

} // namespace

// The terminal peer node on 127.0.0.1 against scripted terminals and waiter
// devices: listening, handshakes and registries, the election, routing and
// relay, publishing of outbox rows, liveness, re-linking and stop.
class TstWebSocketPeer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listensOnTheNextFreePortAndAnnouncesIt();
    void allPortsBusy();
    void election_data();
    void election();
    void clientRegistersWithoutElection();
    void secondLinkOfARegisteredPeerIsClosed();
    void ownIdAndSilentLinksAreClosed();
    void responsesAreRoutedToPeersOnly();
    void masterRelaysEachChangeSetOnce();
    void nonMasterRelaysToItsDevicesOnly();
    void publishesBatchesGroupedByTable();
    void steadyStreamLeavesInBatches();
    void liveSetsStayWithinWhatAPeerTakes_data();
    void liveSetsStayWithinWhatAPeerTakes();
    void newLinkIsCaughtUp();
    void catchUpFollowsTheHandshake();
    void unansweredCatchUpBatchGoesAgain();
    void oversizedFrameClosesItsLink();
    void linkClosedForAMessageTooLargeSaysSo_data();
    void linkClosedForAMessageTooLargeSaysSo();
    void handshakePastItsBoundsIsRefused_data();
    void handshakePastItsBoundsIsRefused();
    void linksAreBounded();
    void initDbRushOnDeviceLinks();
    void deviceThatTakesNothingIsClosed();
    void unansweredBatchesAreBounded();
    void knownHostIsNotDialledAgain();
    void silentPeerIsClosedAndLinkedAgain();
    void masterRelinksALostPeer();
    void goneTerminalIsDialledLessOften();
    void strangersAreNotKeptToDial();
    void strangersLeaveNothingWaiting();
    void stopClosesEverythingSilently();
    void waiterDeviceKeepsItsNodeIdle();
    void waiterDeviceAnsweredOnceQueued_data();
    void waiterDeviceAnsweredOnceQueued();
    void deviceThatLinksAgainReplacesItsLink();
    void silentDevicesGoAndTerminalsKeepTheirRoom();
    void busyLinkPausesAndOthersGoOn_data();
    void busyLinkPausesAndOthersGoOn();
    void pausedLinkOutlivesAnUnfinishedFrame();
    void relaySendsTheRowsReceived();
    void unsentBytesAreBoundedOverAllLinks();
    void initDbIsBuiltOffTheGuiThreadOnceForDevicesAskingTogether();
    void slowDeviceKeepsItsLinkWhileItsAnswerDrains();
    void initDbAnswerOverTheDeviceBoundIsRefused();
    void deviceJoiningABuildGetsWhatItMissedAfterItsAnswer();
    void setStoredAfterDevicesAskedReachesThem_data();
    void setStoredAfterDevicesAskedReachesThem();
    void deviceSharingADrainingAnswerGetsAChangeNoRelayCarried();
    void devicesJoiningDuringARushEndAsTheTerminal_data();
    void devicesJoiningDuringARushEndAsTheTerminal();
    void slowDeviceTakesALargeSetAtItsPace_data();
    void slowDeviceTakesALargeSetAtItsPace();
    void setHandedWhileAnAnswerDrainsFollowsIt();
    void deviceTakingItsTextsKeepsItsLink_data();
    void deviceTakingItsTextsKeepsItsLink();
    void devicesGetTheSetsInTheOrderStored_data();
    void devicesGetTheSetsInTheOrderStored();

private:
    // A node numbered `number` on a free port of 127.0.0.1.
    std::unique_ptr<WebSocketPeer> makeNode(int number, int pingMs = 60000);
    // Links a scripted terminal (or device) and waits until it is registered.
    bool link(ScriptedLink &peer, const QString &id, int number, const QString &role = QStringLiteral("peer"));
    // Queues `count` outbox rows of table receipt_item ("c-<n>", body
    // {"uuid": "ri-<n>", "n": n}), n from 0.
    bool queueRows(int count);
    // Every batch of catch-up rows a scripted link was sent, in order.
    static QList<QJsonArray> catchUpBatches(const ScriptedLink &link);
    static void answer(ScriptedLink &link, const QJsonObject &request, const char *status = "ok");
    // Sends a beacon datagram to the node from `from`.
    bool announce(const QHostAddress &from, quint16 wsPort) const;
    static quint16 freeTcpPort();
    static quint16 freeUdpPort();

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<WebSocketPeer> m_node;
    quint16 m_discovery = 0;
};

void TstWebSocketPeer::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_websocketpeer"));
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("self"));
    QCoreApplication::processEvents();
}

void TstWebSocketPeer::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstWebSocketPeer::init()
{
    // Each case starts with an empty outbox: a new link's catch-up then
    // sends nothing.
    QVERIFY(QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM sync")));
    QVERIFY(testsupport::waitForFinished(m_core->env()->syncModel.update(QString())));
}

void TstWebSocketPeer::cleanup()
{
    if (m_node)
        m_node->stop();
    m_node.reset();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
}

quint16 TstWebSocketPeer::freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

quint16 TstWebSocketPeer::freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

std::unique_ptr<WebSocketPeer> TstWebSocketPeer::makeNode(int number, int pingMs)
{
    AppEnv *env = m_core->env();
    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = number;
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = freeTcpPort();
    env->waiterConfig.set(waiter);

    auto node = std::make_unique<WebSocketPeer>(env, m_core->services().logicService);
    node->setListenAddress(QHostAddress::LocalHost);
    node->setIntervals(150, pingMs, 150);
    m_discovery = freeUdpPort();
    node->setDiscovery(m_discovery, QList<WebSocketBeacon::Interface>{});
    return node;
}

bool TstWebSocketPeer::announce(const QHostAddress &from, quint16 wsPort) const
{
    QUdpSocket announcer;
    if (!announcer.bind(from, 0))
        return false;
    const QByteArray datagram = "NVPEER:" + QByteArray::number(wsPort);
    return announcer.writeDatagram(datagram, QHostAddress::LocalHost, m_discovery) == datagram.size();
}

bool TstWebSocketPeer::link(ScriptedLink &peer, const QString &id, int number, const QString &role)
{
    if (!peer.open(m_node->port()))
        return false;
    peer.send(handshake(id, number, role));
    return QTest::qWaitFor([&] { return m_node->peerIds().contains(id) || m_node->clientIds().contains(id); },
                           kWait);
}

void TstWebSocketPeer::listensOnTheNextFreePortAndAnnouncesIt()
{
    dbtest::LogCapture log;
    m_node = makeNode(1);
    // The configured port is held by this test and the next one is free:
    // both below the range the system hands out for port 0 (32768 on), so
    // that no connection of another test running beside this one takes the
    // next port before the node does.
    QTcpServer taken;
    quint16 configured = 0;
    for (int attempt = 0; attempt < 50 && !taken.isListening(); ++attempt) {
        configured = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer next;
        if (next.listen(QHostAddress::LocalHost, configured + 1))
            taken.listen(QHostAddress::LocalHost, configured);
    }
    QVERIFY(taken.isListening());
    WaiterConfig waiter = m_core->env()->waiterConfig.value();
    waiter.port = configured;
    m_core->env()->waiterConfig.set(waiter);
    const quint16 discovery = freeUdpPort();
    m_node->setDiscovery(discovery, QList<WebSocketBeacon::Interface>{});
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::LocalHost, discovery, kShared));

    m_node->run();
    QVERIFY(m_node->isListening());
    QCOMPARE(m_node->port(), quint16(configured + 1));
    QCOMPARE(m_node->localId(), QStringLiteral("kt-self"));
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=try port=%1 status=busy").arg(configured)), 1);
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] status=listening port=%1").arg(configured + 1)), 1);
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), kWait);
    QCOMPARE(listener.receiveDatagram().data(), QByteArray("NVPEER:") + QByteArray::number(configured + 1));
    QVERIFY(!m_node->isConnect());
    QVERIFY(m_node->isMaster());
}

void TstWebSocketPeer::allPortsBusy()
{
    dbtest::LogCapture log;
    m_node = makeNode(1);
    // Ten consecutive ports held by this test, below the range the system
    // hands out for port 0 (32768 on), so that they never take a port that
    // another test running beside this one has just been given.
    std::vector<std::unique_ptr<QTcpServer>> held;
    quint16 base = 0;
    for (int attempt = 0; attempt < 50 && held.size() < 10; ++attempt) {
        held.clear();
        base = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        for (int i = 0; i < 10; ++i) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, base + i))
                break;
            held.push_back(std::move(server));
        }
    }
    QCOMPARE(int(held.size()), 10);
    WaiterConfig waiter = m_core->env()->waiterConfig.value();
    waiter.port = base;
    m_core->env()->waiterConfig.set(waiter);

    m_node->run();
    QVERIFY(!m_node->isListening());
    QVERIFY(!m_node->isConnect());
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] status=error atemt=10"), 3), 1);
    QCOMPARE(logged(QStringLiteral("status=busy")), 10);
    QCOMPARE(logged(QStringLiteral("status=listening")), 0);
    // No server and no beacon are left.
    QTRY_VERIFY_WITH_TIMEOUT(m_node->findChildren<QWebSocketServer *>().isEmpty(), kWait);
    QVERIFY(m_node->findChildren<WebSocketBeacon *>().isEmpty());
}

void TstWebSocketPeer::election_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<QList<int>>("peers");
    QTest::addColumn<bool>("master");
    QTest::addColumn<int>("changes");

    QTest::newRow("lowest stays master") << 1 << QList<int>{2, 3} << true << 0;
    QTest::newRow("lower peer wins") << 2 << QList<int>{1} << false << 1;
    QTest::newRow("equal numbers both lead") << 3 << QList<int>{3} << true << 0;
    QTest::newRow("negative peer does not count") << 5 << QList<int>{-1} << true << 0;
    QTest::newRow("own -1 always leads") << -1 << QList<int>{0, 1} << true << 0;
}

void TstWebSocketPeer::election()
{
    QFETCH(int, own);
    QFETCH(QList<int>, peers);
    QFETCH(bool, master);
    QFETCH(int, changes);

    m_node = makeNode(own);
    QSignalSpy masterChanged(m_node.get(), &ILocalSyncDbService::masterChanged);
    QSignalSpy connected(m_node.get(), &ILocalSyncDbService::connectedChanged);
    QSignalSpy devices(m_node.get(), &ILocalSyncDbService::heartbitDevice);
    m_node->run();

    std::vector<std::unique_ptr<ScriptedLink>> links;
    for (int i = 0; i < peers.size(); ++i) {
        links.push_back(std::make_unique<ScriptedLink>());
        QVERIFY(link(*links.back(), QStringLiteral("kt-peer%1").arg(i), peers.at(i)));
        // The node answers a terminal's handshake with its own.
        QTRY_COMPARE_WITH_TIMEOUT(links.back()->frames("handshake").size(), 1, kWait);
        const QJsonObject reply = links.back()->frames("handshake").first();
        QCOMPARE(reply.value("from").toString(), QStringLiteral("kt-self"));
        QCOMPARE(reply.value("role").toString(), QStringLiteral("peer"));
        QCOMPARE(reply.value("terminal_user_id").toInt(), own);
    }
    QCOMPARE(m_node->isMaster(), master);
    QCOMPARE(masterChanged.size(), changes);
    if (changes)
        QCOMPARE(masterChanged.last().first().toBool(), master);
    QCOMPARE(connected.size(), peers.size());
    QVERIFY(m_node->isConnect());
    int lowest = own;
    for (int n : peers)
        lowest = n >= 0 && n < lowest ? n : lowest;
    for (int i = 0; i < peers.size(); ++i) {
        const LocalDevice device = m_node->peerDevice(QStringLiteral("kt-peer%1").arg(i));
        QCOMPARE(device.terminal_user_id, peers.at(i));
        QVERIFY(device.online);
        // Records are marked only when this node's own result changed.
        QCOMPARE(device.is_master, changes > 0 && peers.at(i) == lowest);
    }
    // One record per registration, and the peers' records again on a change
    // (the changing row has one peer).
    QCOMPARE(devices.size(), peers.size() + changes);
}

void TstWebSocketPeer::clientRegistersWithoutElection()
{
    m_node = makeNode(2);
    m_node->run();
    QSignalSpy masterChanged(m_node.get(), &ILocalSyncDbService::masterChanged);
    QSignalSpy connected(m_node.get(), &ILocalSyncDbService::connectedChanged);
    QSignalSpy devices(m_node.get(), &ILocalSyncDbService::heartbitDevice);
    QSignalSpy gone(m_node.get(), &ILocalSyncDbService::deviceDisconnected);

    // A device numbered lower than the node still takes no part.
    ScriptedLink waiter;
    QVERIFY(link(waiter, QStringLiteral("wt-dev"), 0, QStringLiteral("client")));
    QVERIFY(m_node->isMaster());
    QVERIFY(m_node->isConnect());
    QCOMPARE(masterChanged.size(), 0);
    QCOMPARE(connected.size(), 0);
    QCOMPARE(devices.size(), 1);
    const LocalDevice device = devices.first().first().value<LocalDevice>();
    QCOMPARE(device.uuid, QStringLiteral("wt-dev"));
    QCOMPARE(device.terminal_user_id, -1);

    // No handshake comes back: the first frame is the answer to its request.
    const QJsonObject sync = request("sync", "wt-dev", {{"data", QJsonObject()}});
    waiter.send(sync);
    QTRY_COMPARE_WITH_TIMEOUT(waiter.texts.size(), 1, kWait);
    QCOMPARE(parse(waiter.texts.first()).value("type").toString(), QStringLiteral("response"));
    QCOMPARE(parse(waiter.texts.first()).value("request_id"), sync.value("request_id"));

    waiter.socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, kWait);
    QCOMPARE(gone.first().first().toString(), QStringLiteral("wt-dev"));
    QVERIFY(m_node->clientIds().isEmpty());
    QCOMPARE(connected.size(), 0);
    QCOMPARE(masterChanged.size(), 0);
}

void TstWebSocketPeer::secondLinkOfARegisteredPeerIsClosed()
{
    dbtest::LogCapture log;
    m_node = makeNode(1);
    m_node->run();
    ScriptedLink first;
    QVERIFY(link(first, QStringLiteral("kt-a"), 2));

    ScriptedLink second;
    QVERIFY(second.open(m_node->port()));
    second.send(handshake(QStringLiteral("kt-a"), 2));
    QTRY_COMPARE_WITH_TIMEOUT(second.socket->state(), QAbstractSocket::UnconnectedState, kWait);
    QCOMPARE(second.socket->closeCode(), QWebSocketProtocol::CloseCodeNormal);

    // Malformed frames are dropped; the first link keeps working.
    for (const QString &bad : {QStringLiteral("not json"), QStringLiteral("[1,2]"), QStringLiteral("{\"type\":")})
        first.socket->sendTextMessage(bad);
    const QJsonObject sync = request("sync", "kt-a", {{"data", QJsonObject()}});
    first.send(sync);
    QTRY_COMPARE_WITH_TIMEOUT(first.frames("response").size(), 1, kWait);
    QCOMPARE(first.frames("response").first().value("request_id"), sync.value("request_id"));
    QCOMPARE(m_node->peerIds(), QList<QString>{"kt-a"});

    // An oversized message closes its link as too big.
    QJsonObject oversized = request("sync", "kt-a", {{"data", QJsonObject()}});
    oversized.insert("pad", QString(WebSocketPeer::maxFrameSize, 'x'));
    first.send(oversized);
    QTRY_COMPARE_WITH_TIMEOUT(first.socket->state(), QAbstractSocket::UnconnectedState, kWait);
    QCOMPARE(first.socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().isEmpty(), kWait);
}

void TstWebSocketPeer::ownIdAndSilentLinksAreClosed()
{
    m_node = makeNode(1, 300);
    m_node->run();
    QSignalSpy connected(m_node.get(), &ILocalSyncDbService::connectedChanged);

    ScriptedLink mirror;
    QVERIFY(mirror.open(m_node->port()));
    mirror.send(handshake(QStringLiteral("kt-self"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(mirror.socket->state(), QAbstractSocket::UnconnectedState, kWait);

    // A link that never says who it is goes after one ping cycle.
    ScriptedLink mute;
    QVERIFY(mute.open(m_node->port()));
    QTRY_COMPARE_WITH_TIMEOUT(mute.socket->state(), QAbstractSocket::UnconnectedState, kWait);
    QVERIFY(m_node->peerIds().isEmpty());
    QVERIFY(!m_node->isConnect());
}

void TstWebSocketPeer::responsesAreRoutedToPeersOnly()
{
    m_node = makeNode(1);
    m_node->run();
    ScriptedLink a, b, w;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    QVERIFY(link(b, QStringLiteral("kt-b"), 3));
    QVERIFY(link(w, QStringLiteral("wt-w"), -1, QStringLiteral("client")));
    const auto response = [](const QString &from, const QString &to) {
        return QJsonObject{{"type", "response"}, {"cmd", "sync"}, {"status", "ok"}, {"from", from},
                           {"to", to},           {"request_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    };

    const QJsonObject toB = response("kt-a", "kt-b");
    a.send(toB);
    QTRY_COMPARE_WITH_TIMEOUT(b.frames("response").size(), 1, kWait);
    QCOMPARE(b.frames("response").first(), toB);

    // Not to a client, and not back to the link that delivered it.
    a.send(response("kt-a", "wt-w"));
    b.send(response("kt-b", "kt-b"));
    a.send(response("kt-a", "kt-nobody"));
    // A marker that does come back shows the frames above have been handled.
    const QJsonObject marker = response("kt-b", "kt-a");
    b.send(marker);
    QTRY_COMPARE_WITH_TIMEOUT(a.frames("response").size(), 1, kWait);
    QCOMPARE(a.frames("response").first(), marker);
    QCOMPARE(b.frames("response").size(), 1);
    QCOMPARE(w.frames("response").size(), 0);
}

void TstWebSocketPeer::masterRelaysEachChangeSetOnce()
{
    m_node = makeNode(1);
    QSignalSpy backSync(m_node.get(), &ILocalSyncDbService::needBackSync);
    m_node->run();
    ScriptedLink a, b, w;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    QVERIFY(link(b, QStringLiteral("kt-b"), 3));
    QVERIFY(link(w, QStringLiteral("wt-w"), -1, QStringLiteral("client")));

    const QJsonObject sync = request("sync", "kt-a", {{"data", QJsonObject()}});
    a.send(sync);
    QTRY_COMPARE_WITH_TIMEOUT(b.frames("request").size(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.frames("request").size(), 1, kWait);
    QCOMPARE(b.texts.last(), compact(sync));
    QCOMPARE(w.frames("request").first(), sync);
    QTRY_COMPARE_WITH_TIMEOUT(a.frames("response").size(), 1, kWait);
    QCOMPARE(a.frames("request").size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(backSync.size(), 1, kWait);

    // The same set coming round again is neither applied, answered nor
    // relayed, nor is a set under this node's own id. Other commands are not
    // relayed; a heartbeat causes nothing. A marker set after them on each
    // link, which is relayed, shows that link's frames have been handled.
    const QJsonObject markerB = request("sync", "kt-b", {{"data", QJsonObject{{"client", QJsonArray()}}}});
    const QJsonObject markerA = request("sync", "kt-a", {{"data", QJsonObject{{"keg", QJsonArray()}}}});
    b.send(sync);
    b.send(markerB);
    a.send(request("sync", "kt-self", {{"data", QJsonObject()}}));
    a.send(request("runFlow", "kt-a"));
    a.send(request("initDB", "kt-a", {{"tables", QJsonArray{"config"}}}));
    a.send(request("heartbeat", "kt-a"));
    a.send(markerA);
    const auto answered = [](const ScriptedLink &link, const QJsonObject &req) {
        for (const QJsonObject &response : link.frames("response")) {
            if (response.value("request_id") == req.value("request_id"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(b, markerB), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(a.frames("request").size(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(b.frames("request").size(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.frames("request").size(), 3, kWait);
    QCOMPARE(a.frames("request"), QList<QJsonObject>{markerB});
    QCOMPARE(b.frames("request"), (QList<QJsonObject>{sync, markerA}));
    QVERIFY(w.frames("request").contains(markerA));
    QVERIFY(w.frames("request").contains(markerB));
    QCOMPARE(b.frames("response").size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(answered(a, markerA), kWait);
    const auto handedOn = [&](const QString &table) {
        for (const QList<QVariant> &args : std::as_const(backSync)) {
            if (args.first().toJsonObject().contains(table))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(handedOn("client") && handedOn("keg"), kWait);
    QCOMPARE(backSync.size(), 3);
}

void TstWebSocketPeer::nonMasterRelaysToItsDevicesOnly()
{
    m_node = makeNode(2);
    QSignalSpy backSync(m_node.get(), &ILocalSyncDbService::needBackSync);
    m_node->run();
    ScriptedLink m, b, w;
    QVERIFY(link(m, QStringLiteral("kt-m"), 1));
    QVERIFY(link(b, QStringLiteral("kt-b"), 3));
    QVERIFY(link(w, QStringLiteral("wt-w"), -1, QStringLiteral("client")));
    QVERIFY(!m_node->isMaster());

    // The master's set goes to no terminal from here, but to this node's
    // own device once stored.
    const QJsonObject fromMaster = request("sync", "kt-m", {{"data", QJsonObject()}});
    m.send(fromMaster);
    QTRY_COMPARE_WITH_TIMEOUT(m.frames("response").size(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.frames("request").size(), 1, kWait);
    QCOMPARE(w.frames("request").first(), fromMaster);
    // A device's set still goes to the server through this node, and never
    // back to the device.
    w.send(request("sync", "wt-w", {{"data", QJsonObject()}}));
    QTRY_COMPARE_WITH_TIMEOUT(w.frames("response").size(), 1, kWait);
    // A later set of the master, handed on after it, shows the device's own
    // set has been handled.
    const QJsonObject marker = request("sync", "kt-m", {{"data", QJsonObject{{"client", QJsonArray()}}}});
    m.send(marker);
    QTRY_COMPARE_WITH_TIMEOUT(w.frames("request").size(), 2, kWait);
    QCOMPARE(w.frames("request").last(), marker);
    QCOMPARE(backSync.size(), 1);
    QCOMPARE(b.frames("request").size(), 0);
    QCOMPARE(m.frames("request").size(), 0);
}

void TstWebSocketPeer::publishesBatchesGroupedByTable()
{
    m_node = makeNode(2);
    m_node->run();
    ScriptedLink m, b, w;
    QVERIFY(link(m, QStringLiteral("kt-m"), 1));
    QVERIFY(link(b, QStringLiteral("kt-b"), 3));
    QVERIFY(link(w, QStringLiteral("wt-w"), -1, QStringLiteral("client")));

    const auto row = [](const QString &uuid, const QString &table, const QJsonObject &body, int by) {
        Sync sync;
        sync.uuid = uuid;
        sync.name = table;
        sync.body = body;
        sync.updated_by = by;
        return sync;
    };
    SyncModel &outbox = m_core->env()->syncModel;
    Q_EMIT outbox.inserted({row("s1", "receipt_item", {{"uuid", "ri-1"}}, 7)});
    Q_EMIT outbox.inserted({row("s2", "order", {{"uuid", "o-1"}, {"updated_by", 99}}, 7),
                            row("s3", "receipt_item", {{"uuid", "ri-2"}}, 8)});

    QTRY_COMPARE_WITH_TIMEOUT(m.frames("request").size(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(b.frames("request").size(), 1, kWait);
    const QJsonObject sent = m.frames("request").first();
    QCOMPARE(sent.value("cmd").toString(), QStringLiteral("sync"));
    QCOMPARE(sent.value("from").toString(), QStringLiteral("kt-self"));
    QCOMPARE(sent.value("payload").toObject().value("data").toObject(),
             (QJsonObject{{"receipt_item", QJsonArray{QJsonObject{{"uuid", "ri-1"}, {"updated_by", 7}},
                                                      QJsonObject{{"uuid", "ri-2"}, {"updated_by", 8}}}},
                          {"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"updated_by", 7}}}}}));
    QCOMPARE(b.frames("request").first(), sent);
    const QString id = sent.value("request_id").toString();
    QCOMPARE(m_node->pendingRequestIds(), QList<QString>{id});

    // A non-master sends to the terminals and to its own devices; an "ok"
    // closes the batch.
    QTRY_COMPARE_WITH_TIMEOUT(w.frames("request").size(), 1, kWait);
    QCOMPARE(w.frames("request").first(), sent);
    m.send({{"type", "response"}, {"cmd", "sync"}, {"status", "error"}, {"from", "kt-m"}, {"to", "kt-self"},
            {"request_id", id}});
    b.send({{"type", "response"}, {"cmd", "sync"}, {"status", "ok"}, {"from", "kt-b"}, {"to", "kt-self"},
            {"request_id", id}});
    QTRY_VERIFY_WITH_TIMEOUT(m_node->pendingRequestIds().isEmpty(), kWait);
}

void TstWebSocketPeer::steadyStreamLeavesInBatches()
{
    m_node = makeNode(2);
    m_node->run();
    ScriptedLink m;
    QVERIFY(link(m, QStringLiteral("kt-m"), 1));
    SyncModel &outbox = m_core->env()->syncModel;
    // A row every 30 ms for a second, with a batch interval of 150 ms: the
    // batches leave while the stream lasts, not after it.
    QElapsedTimer stream;
    stream.start();
    int n = 0;
    while (stream.elapsed() < 1000) {
        Sync sync;
        sync.uuid = QStringLiteral("s%1").arg(++n);
        sync.name = QStringLiteral("receipt_item");
        sync.body = QJsonObject{{"uuid", QStringLiteral("ri-%1").arg(n)}};
        Q_EMIT outbox.inserted({sync});
        QTest::qWait(30);
    }
    const qsizetype during = m.frames("request").size();
    QVERIFY2(during >= 3, qPrintable(QString::number(during)));
    // Every row leaves once.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int rows = 0;
            for (const QJsonObject &frame : m.frames("request"))
                rows += int(frame.value("payload").toObject().value("data").toObject().value("receipt_item").toArray().size());
            return rows == n;
        }(),
        kWait);
}

void TstWebSocketPeer::liveSetsStayWithinWhatAPeerTakes_data()
{
    QTest::addColumn<QList<int>>("commentLetters");
    QTest::addColumn<int>("restLetters");
    QTest::addColumn<int>("least");

    // Two bytes a letter: rows of 6 MiB, five of them.
    const QList<int> heavy(5, 3 * 1024 * 1024);
    QTest::newRow("rows past the bound") << heavy << 0 << 3;
    // 15 MB of rows, and the rests of their records on top.
    QTest::newRow("rests past the bound") << QList<int>(250, 30000) << 30000 << 2;
    // The second passes the bound alone: set aside, the others go.
    QTest::newRow("a row too large alone") << QList<int>{3 * 1024 * 1024, 9 * 1024 * 1024, 3 * 1024 * 1024} << 0
                                           << 2;
}

void TstWebSocketPeer::liveSetsStayWithinWhatAPeerTakes()
{
    QFETCH(QList<int>, commentLetters);
    QFETCH(int, restLetters);
    QFETCH(int, least);

    m_node = makeNode(2);
    const QString host = QStringLiteral("127.0.0.131");
    m_node->setListenAddress(QHostAddress(host));
    m_node->run();
    dbtest::LogCapture log;
    // A terminal that takes what a terminal takes.
    ScriptedLink m;
    m.socket->setMaxAllowedIncomingFrameSize(quint64(ILocalSyncDbService::maxMessageSize));
    m.socket->setMaxAllowedIncomingMessageSize(quint64(ILocalSyncDbService::maxMessageSize));
    QVERIFY(m.open(m_node->port(), host));
    m.send(handshake(QStringLiteral("kt-m"), 1));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains(QStringLiteral("kt-m")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m.frames("handshake").isEmpty(), kWait);

    // The rows of one commit, each with the rest of its record.
    QList<Sync> rows;
    QHash<QString, QString> expected;
    QString tooLarge;
    for (int i = 0; i < commentLetters.size(); ++i) {
        Sync row;
        row.uuid = QStringLiteral("s-%1").arg(i);
        row.entity_uuid = QStringLiteral("o-%1").arg(i);
        row.name = QStringLiteral("order");
        const QString comment = QString(commentLetters.at(i), QChar(0x0436)) + QString::number(i);
        row.body = QJsonObject{{"uuid", row.entity_uuid}, {"comment", comment}, {"updated_at", 1000 + i}};
        if (restLetters > 0)
            row.held = QJsonObject{{"number", i}, {"note", QString(restLetters, QChar(0x0416))}};
        row.updated_by = 3;
        if (WireBudget::rowBytes(row) > WireBudget::setBytes)
            tooLarge = row.entity_uuid;
        else
            expected.insert(row.entity_uuid, comment);
        rows << row;
    }
    Q_EMIT m_core->env()->syncModel.inserted(rows);

    // Every row but the one too large reaches the terminal whole, in sets
    // it takes, in their order.
    QTRY_VERIFY_WITH_TIMEOUT(heldOrders(m.texts).size() >= expected.size()
                                 || m.socket->state() != QAbstractSocket::ConnectedState,
                             4 * kWait);
    QCOMPARE(m.socket->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(heldOrders(m.texts), expected);
    QStringList order;
    int sets = 0;
    for (const QString &text : std::as_const(m.texts)) {
        const QJsonObject message = parse(text);
        if (message.value("cmd") != "sync")
            continue;
        ++sets;
        QVERIFY2(text.toUtf8().size() <= ILocalSyncDbService::maxMessageSize, qPrintable(QString::number(text.size())));
        for (const QJsonValue &row : message.value("payload").toObject().value("data").toObject().value("order").toArray())
            order << row.toObject().value("uuid").toString();
    }
    QVERIFY2(sets >= least, qPrintable(QString::number(sets)));
    QStringList inOrder;
    for (const Sync &row : std::as_const(rows)) {
        if (row.entity_uuid != tooLarge)
            inOrder << row.entity_uuid;
    }
    QCOMPARE(order, inOrder);
    // The row too large is said once and not sent again.
    QTest::qWait(600);
    QCOMPARE(m.frames("request").size(), sets);
    QCOMPARE(logged(QStringLiteral("op=publish status=set-aside reason=row-too-large")), tooLarge.isEmpty() ? 0 : 1);
    if (!tooLarge.isEmpty())
        QCOMPARE(logged(QStringLiteral("uuid=\"%1\"").arg(tooLarge)), 1);
}

bool TstWebSocketPeer::queueRows(int count)
{
    QList<Sync> rows;
    for (int i = 0; i < count; ++i) {
        Sync row;
        row.uuid = QStringLiteral("c-%1").arg(i);
        row.entity_uuid = QStringLiteral("ri-%1").arg(i);
        row.name = QStringLiteral("receipt_item");
        row.body = QJsonObject{{"uuid", row.entity_uuid}, {"n", i}};
        row.updated_by = 3;
        rows << row;
    }
    return testsupport::waitForFinished(m_core->env()->syncModel.insert(rows));
}

QList<QJsonArray> TstWebSocketPeer::catchUpBatches(const ScriptedLink &link)
{
    QList<QJsonArray> batches;
    for (const QJsonObject &request : link.frames("request"))
        batches << request.value("payload").toObject().value("data").toObject().value("receipt_item").toArray();
    return batches;
}

void TstWebSocketPeer::answer(ScriptedLink &link, const QJsonObject &request, const char *status)
{
    link.send({{"type", "response"}, {"cmd", "sync"}, {"status", status}, {"from", "kt-m"}, {"to", "kt-self"},
               {"request_id", request.value("request_id")}});
}

void TstWebSocketPeer::newLinkIsCaughtUp()
{
    // 1,100 rows queued while no terminal was linked, the first already sent
    // to the server.
    QVERIFY(queueRows(1100));
    SyncModel &outbox = m_core->env()->syncModel;
    QVERIFY(testsupport::waitForFinished(outbox.synced({QStringLiteral("c-0")})));
    m_node = makeNode(2);
    m_node->run();
    ScriptedLink m;
    QVERIFY(link(m, QStringLiteral("kt-m"), 1));

    // Oldest first, 500 a batch, the next once the previous is answered.
    const auto batchRows = [&](int index) {
        return m.frames("request").at(index).value("payload").toObject().value("data").toObject().value("receipt_item").toArray();
    };
    const auto answer = [&](int index, const char *status) {
        m.send({{"type", "response"}, {"cmd", "sync"}, {"status", status}, {"from", "kt-m"}, {"to", "kt-self"},
                {"request_id", m.frames("request").at(index).value("request_id")}});
    };
    QTRY_COMPARE_WITH_TIMEOUT(m.frames("request").size(), 1, kWait);
    QCOMPARE(batchRows(0).size(), 500);
    QCOMPARE(batchRows(0).first().toObject(), (QJsonObject{{"uuid", "ri-1"}, {"n", 1}, {"updated_by", 3}}));
    QCOMPARE(batchRows(0).last().toObject().value("n").toInt(), 500);
    QTest::qWait(300);
    QCOMPARE(m.frames("request").size(), 1);
    answer(0, "ok");
    QTRY_COMPARE_WITH_TIMEOUT(m.frames("request").size(), 2, kWait);
    QCOMPARE(batchRows(1).size(), 500);
    QCOMPARE(batchRows(1).first().toObject().value("n").toInt(), 501);
    // Any answer lets the next go.
    answer(1, "error");
    QTRY_COMPARE_WITH_TIMEOUT(m.frames("request").size(), 3, kWait);
    QCOMPARE(batchRows(2).size(), 99);
    QCOMPARE(batchRows(2).last().toObject().value("n").toInt(), 1099);
    answer(2, "ok");
    QTest::qWait(300);
    QCOMPARE(m.frames("request").size(), 3);
    // Catching up marks nothing: the rows are still the server's to take.
    QSqlQuery unsent(QSqlDatabase::database());
    QVERIFY(unsent.exec("SELECT COUNT(*) FROM sync WHERE is_sync = 0") && unsent.next());
    QCOMPARE(unsent.value(0).toInt(), 1099);
}

void TstWebSocketPeer::catchUpFollowsTheHandshake()
{
    // More than one batch waits. The node runs on a thread of its own, where
    // an outbox read has finished by the time it returns: its first catch-up
    // batch is ready while the node is still registering the terminal that
    // dialled it, before its handshake reply.
    QVERIFY(queueRows(600));
    QThread worker;
    worker.start();
    QObject *anchor = new QObject;
    anchor->moveToThread(&worker);
    WebSocketPeer *node = nullptr;
    quint16 port = 0;
    runBlocking(anchor, [&] {
        node = makeNode(2).release();
        node->run();
        port = node->port();
    });
    const auto finish = qScopeGuard([&] {
        runBlocking(anchor, [&] {
            node->stop();
            delete node;
            delete anchor;
        });
        worker.quit();
        worker.wait();
    });
    QVERIFY(port != 0);

    ScriptedLink m;
    QVERIFY(m.open(port));
    m.send(handshake(QStringLiteral("kt-m"), 1));
    // The dialling side reads its first frame as the handshake: the batch
    // comes after it, and every batch follows the answer to the one before.
    QTRY_VERIFY_WITH_TIMEOUT(!m.texts.isEmpty(), kWait);
    QCOMPARE(parse(m.texts.first()).value("type").toString(), QStringLiteral("handshake"));
    QTRY_COMPARE_WITH_TIMEOUT(catchUpBatches(m).size(), 1, kWait);
    QCOMPARE(catchUpBatches(m).at(0).size(), 500);
    answer(m, m.frames("request").at(0));
    QTRY_COMPARE_WITH_TIMEOUT(catchUpBatches(m).size(), 2, kWait);
    QCOMPARE(catchUpBatches(m).at(1).size(), 100);
    QCOMPARE(catchUpBatches(m).at(1).last().toObject().value("n").toInt(), 599);
}

void TstWebSocketPeer::unansweredCatchUpBatchGoesAgain()
{
    QVERIFY(queueRows(600));
    m_node = makeNode(2, 400);
    m_node->run();
    ScriptedLink m;
    QVERIFY(link(m, QStringLiteral("kt-m"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(catchUpBatches(m).size(), 1, kWait);

    // No answer within a ping cycle: the same rows go again under a new
    // request id (the receiver takes each request id once).
    QTRY_VERIFY_WITH_TIMEOUT(catchUpBatches(m).size() >= 2, kWait);
    const QJsonArray first = catchUpBatches(m).at(0);
    QCOMPARE(first.size(), 500);
    QCOMPARE(catchUpBatches(m).at(1), first);

    // The rest follows the answer to a copy. The batches sent from here on
    // wait a long cycle for theirs, and every copy is answered as it comes:
    // the copy awaiting its answer now may still go once more before that
    // answer reaches the node, and an answer to a copy no longer awaited
    // starts nothing.
    m_node->setIntervals(150, 60000, 150);
    QObject::connect(m.socket.get(), &QWebSocket::textMessageReceived, m.socket.get(),
                     [&m, first](const QString &text) {
                         const QJsonObject frame = parse(text);
                         if (frame.value("type") == QLatin1String("request")
                             && frame.value("payload").toObject().value("data").toObject().value("receipt_item")
                                    == first)
                             answer(m, frame);
                     });
    answer(m, m.frames("request").last());
    QTRY_VERIFY_WITH_TIMEOUT(catchUpBatches(m).last() != first, kWait);
    const QList<QJsonArray> batches = catchUpBatches(m);
    QCOMPARE(batches.last().size(), 100);
    QCOMPARE(batches.last().first().toObject().value("n").toInt(), 500);
    for (qsizetype i = 0; i + 1 < batches.size(); ++i)
        QCOMPARE(batches.at(i), first);
    const QList<QJsonObject> requests = m.frames("request");
    QSet<QString> ids;
    for (const QJsonObject &request : requests)
        ids << request.value("request_id").toString();
    QCOMPARE(ids.size(), requests.size());
    // A late answer to the first copy starts nothing more, and the answer
    // to the rest ends the catch-up.
    answer(m, requests.first());
    answer(m, requests.last());
    QTest::qWait(600);
    QCOMPARE(catchUpBatches(m).size(), batches.size());
}

void TstWebSocketPeer::oversizedFrameClosesItsLink()
{
    m_node = makeNode(2);
    m_node->run();
    // The protocol by hand: a frame header announcing 20 MiB, no payload.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_node->port());
    QVERIFY(raw.waitForConnected(kWait));
    raw.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += raw.readAll();
            return received.contains("\r\n\r\n");
        },
        kWait));
    QVERIFY(received.startsWith("HTTP/1.1 101"));
    received.remove(0, received.indexOf("\r\n\r\n") + 4);
    const quint64 announced = 20 * 1024 * 1024;
    QByteArray header;
    header.append(char(0x81));
    header.append(char(0x80 | 127));
    for (int i = 7; i >= 0; --i)
        header.append(char((announced >> (8 * i)) & 0xff));
    header.append("\x01\x02\x03\x04", 4);
    raw.write(header);
    // Closed with 1009 (too much data) before any payload byte was sent.
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += raw.readAll();
            return received.size() >= 4 || raw.state() == QAbstractSocket::UnconnectedState;
        },
        kWait));
    QVERIFY2(received.size() >= 4, received.toHex().constData());
    QCOMPARE(quint8(received.at(0)), quint8(0x88));
    QCOMPARE((quint8(received.at(2)) << 8) | quint8(received.at(3)), 1009);
    QTRY_VERIFY_WITH_TIMEOUT(raw.state() == QAbstractSocket::UnconnectedState || !m_node->isConnect(), kWait);
}

void TstWebSocketPeer::linkClosedForAMessageTooLargeSaysSo_data()
{
    QTest::addColumn<bool>("refusedHere");
    QTest::newRow("the terminal sends past the node's bound") << true;
    QTest::newRow("the node sends past the terminal's bound") << false;
}

void TstWebSocketPeer::linkClosedForAMessageTooLargeSaysSo()
{
    QFETCH(bool, refusedHere);

    m_node = makeNode(2);
    const QString host = QStringLiteral("127.0.0.132");
    m_node->setListenAddress(QHostAddress(host));
    m_node->run();
    dbtest::LogCapture log;
    ScriptedLink m;
    // A terminal that takes 1 MiB.
    constexpr qint64 itsBound = 1024 * 1024;
    if (!refusedHere) {
        m.socket->setMaxAllowedIncomingFrameSize(quint64(itsBound));
        m.socket->setMaxAllowedIncomingMessageSize(quint64(itsBound));
    }
    m.socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
    QVERIFY(m.open(m_node->port(), host));
    m.send(handshake(QStringLiteral("kt-m"), 1));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains(QStringLiteral("kt-m")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m.frames("handshake").isEmpty(), kWait);

    qint64 sent = 0;
    if (refusedHere) {
        // A set past what the node takes.
        const QJsonObject set = request(
            "sync", "kt-m",
            {{"data", QJsonObject{{"order", QJsonArray{orderRow("o-1", 1, QString(ILocalSyncDbService::maxMessageSize, 'c'), 5)}}}}});
        m.send(set);
    } else {
        // A row of 2 MiB, which any node takes.
        Sync row;
        row.uuid = QStringLiteral("s-1");
        row.entity_uuid = QStringLiteral("o-1");
        row.name = QStringLiteral("order");
        row.body = orderRow("o-1", 1, QString(2 * itsBound, 'c'), 5);
        sent = WireBudget::rowBytes(row);
        Q_EMIT m_core->env()->syncModel.inserted({row});
    }
    QTRY_COMPARE_WITH_TIMEOUT(m.socket->state(), QAbstractSocket::UnconnectedState, kWait);
    QCOMPARE(m.socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QTRY_VERIFY_WITH_TIMEOUT(!m_node->peerIds().contains(QStringLiteral("kt-m")), kWait);

    // The node says why the link went: the close code and reason, the
    // bound of what it reads and the largest message it wrote.
    const auto said = dbtest::LogCapture::matching("[SYNC][WEBSOCKET] op=disconnected status=closed reason=message-too-large");
    QCOMPARE(said.size(), 1);
    const QString text = said.first().text;
    QVERIFY2(text.contains(QStringLiteral("code=1009 close_reason=\"")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("id=\"kt-m\" address=\"")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" max=%1").arg(WebSocketPeer::maxFrameSize)), qPrintable(text));
    const qint64 largest = QRegularExpression(QStringLiteral("largest_sent=(\\d+)")).match(text).captured(1).toLongLong();
    if (refusedHere)
        QVERIFY2(largest < itsBound, qPrintable(text));
    else
        QVERIFY2(largest >= sent, qPrintable(text));
}

void TstWebSocketPeer::handshakePastItsBoundsIsRefused_data()
{
    QTest::addColumn<int>("fromLength");
    QTest::addColumn<int>("runLength");
    QTest::addColumn<QString>("reason");

    // Past a handshake's frame: closed before the frame is read.
    QTest::newRow("run past the frame") << 20 << 40000 << "handshake-size";
    QTest::newRow("from past the frame") << 40000 << 36 << "handshake-size";
    // Within the frame, past what a terminal sends.
    QTest::newRow("run") << 20 << 2000 << "handshake-run";
    QTest::newRow("run just past") << 20 << int(PeerHandshake::maxRunLength) + 1 << "handshake-run";
    QTest::newRow("from") << 2000 << 36 << "handshake-id";
    QTest::newRow("from just past") << int(PeerHandshake::maxIdLength) + 1 << 36 << "handshake-id";
}

void TstWebSocketPeer::handshakePastItsBoundsIsRefused()
{
    QFETCH(int, fromLength);
    QFETCH(int, runLength);
    QFETCH(QString, reason);

    // A terminal that links is caught up: these rows go to every one
    // registered.
    QVERIFY(queueRows(3));
    m_node = makeNode(1);
    const QString host = QStringLiteral("127.0.0.130");
    m_node->setListenAddress(QHostAddress(host));
    m_node->run();
    dbtest::LogCapture log;
    QSignalSpy introduced(m_node.get(), &ILocalSyncDbService::heartbitDevice);

    // 24 fake terminals, each with its own long text, introduce themselves
    // and are refused.
    constexpr int fakes = 24;
    const auto longText = [](int length, int i) {
        return QStringLiteral("%1-").arg(i, 2, 10, QLatin1Char('0')) + QString(length - 3, QLatin1Char('r'));
    };
    for (int i = 0; i < fakes; ++i) {
        ScriptedLink fake;
        QVERIFY(fake.open(m_node->port(), host));
        QJsonObject introduction = handshake(QStringLiteral("kt-fake-%1").arg(i), 5 + i);
        introduction.insert("from", fromLength > 36 ? longText(fromLength, i) : QStringLiteral("kt-fake-%1").arg(i));
        introduction.insert("run", longText(runLength, i));
        fake.send(introduction);
        QTRY_COMPARE_WITH_TIMEOUT(fake.socket->state(), QAbstractSocket::UnconnectedState, kWait);
        QCOMPARE(fake.socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        // Sent nothing: neither a handshake nor a catch-up.
        QVERIFY2(fake.texts.isEmpty(), qPrintable(fake.texts.value(0).left(200)));
    }
    // Nothing of them is kept: no terminal registered, none waits.
    QVERIFY(m_node->peerIds().isEmpty());
    QCOMPARE(introduced.size(), 0);
    QVERIFY(m_node->relinkIds().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_node->pendingLinkCount(), 0, kWait);
    // Logged once for the 24, by its cause, without their text.
    QCOMPARE(logged(QStringLiteral("op=refuse reason=") + reason), 1);
    for (const dbtest::LogRecord &record : dbtest::LogCapture::records())
        QVERIFY2(!record.text.contains(QString(60, QLatin1Char('r'))), qPrintable(record.text.left(300)));

    // A terminal that introduces itself as terminals do is taken and
    // caught up, with the same number and the longest id and run allowed.
    const QString id = QStringLiteral("kt-") + QString(PeerHandshake::maxIdLength - 3, QLatin1Char('m'));
    ScriptedLink m;
    QVERIFY(m.open(m_node->port(), host));
    QJsonObject introduction = handshake(id, 5);
    introduction.insert("run", QString(PeerHandshake::maxRunLength, QLatin1Char('u')));
    m.send(introduction);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains(id), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(catchUpBatches(m).size(), 1, kWait);
    QCOMPARE(catchUpBatches(m).first().size(), 3);
}

void TstWebSocketPeer::linksAreBounded()
{
    m_node = makeNode(2);
    m_node->run();
    dbtest::LogCapture log;
    // 64 links that never say who they are fill the node; the 65th is closed.
    std::vector<std::unique_ptr<QWebSocket>> links;
    for (int i = 0; i < WebSocketPeer::maxLinks; ++i) {
        links.push_back(std::make_unique<QWebSocket>());
        links.back()->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_node->port())));
        QVERIFY(QTest::qWaitFor([&] { return links.back()->state() == QAbstractSocket::ConnectedState; }, kWait));
    }
    QWebSocket extra;
    QSignalSpy closed(&extra, &QWebSocket::disconnected);
    extra.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_node->port())));
    QVERIFY(closed.wait(kWait) || closed.size() == 1);
    QTest::qWait(100);
    for (const auto &link : links)
        QCOMPARE(link->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(logged("op=refuse reason=links"), 1);

    // A place that frees up takes a new link.
    QSignalSpy gone(links.front().get(), &QWebSocket::disconnected);
    links.front()->close();
    QVERIFY(gone.wait(kWait) || gone.size() == 1);
    QTest::qWait(100);
    ScriptedLink terminal;
    QVERIFY(link(terminal, QStringLiteral("kt-t"), 3));
}

void TstWebSocketPeer::initDbRushOnDeviceLinks()
{
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(QSqlQuery(db).exec("DELETE FROM `order`"));
    QVERIFY(QSqlQuery(db).exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO `order` (uuid, number, comment, created_at, updated_at) "
        "SELECT 'o-' || i, i, 'an order of the rush', i, i FROM n"));
    m_node = makeNode(2);
    m_node->run();
    connect(m_node.get(), &ILocalSyncDbService::runFlow, this,
            [](const QString &, const QJsonObject &, QSharedPointer<QPromise<FlowResult>> promise) {
                promise->addResult(FlowResult());
                promise->finish();
            });
    dbtest::LogCapture log;

    // 20 devices ask 100 times each at once for 3,000 orders.
    struct Answer
    {
        QString requestId;
        QString status;
        qsizetype orders = 0;
    };
    constexpr int devices = 20;
    std::vector<std::unique_ptr<ScriptedLink>> links;
    QList<Answer> answers;
    for (int d = 0; d < devices; ++d) {
        links.push_back(std::make_unique<ScriptedLink>());
        QVERIFY(link(*links.back(), QStringLiteral("wt-%1").arg(d), -1, QStringLiteral("client")));
        connect(links.back()->socket.get(), &QWebSocket::textMessageReceived, this, [&answers](const QString &text) {
            const QJsonObject answer = parse(text);
            answers << Answer{answer.value("request_id").toString(), answer.value("status").toString(),
                              answer.value("payload").toObject().value("order").toArray().size()};
        });
    }
    QSet<QString> asked;
    for (int d = 0; d < devices; ++d) {
        for (int k = 0; k < 100; ++k) {
            const QJsonObject frame =
                request("initDB", QStringLiteral("wt-%1").arg(d), {{"tables", QJsonArray{"order"}}});
            asked << frame.value("request_id").toString();
            links.at(d)->send(frame);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2000, 120000);
    QSet<QString> answered;
    int served = 0;
    for (const Answer &answer : std::as_const(answers)) {
        answered << answer.requestId;
        if (answer.status == QLatin1String("ok")) {
            ++served;
            QCOMPARE(answer.orders, 3000);
        }
    }
    QCOMPARE(answered, asked);
    QVERIFY2(served >= devices && served < 2 * devices, qPrintable(QString::number(served)));
    // A hundred refusals on a link make at most two records.
    for (int d = 0; d < devices; ++d)
        QVERIFY(logged(QStringLiteral("reason=initDB-busy link=\"wt-%1\"").arg(d)) <= 2);
    QVERIFY(logged(QStringLiteral("reason=initDB-busy")) > 0);

    // A new device is served at once.
    ScriptedLink late;
    QVERIFY(link(late, QStringLiteral("wt-late"), -1, QStringLiteral("client")));
    const QJsonObject run{{"type", "request"},  {"request_id", "run-late"},     {"from", "wt-late"},
                          {"cmd", "runFlow"},   {"flow_name", "order_status"}, {"args", QJsonObject()}};
    late.send(run);
    QTRY_COMPARE_WITH_TIMEOUT(late.frames("response").size(), 1, kWait);
    QCOMPARE(late.frames("response").first().value("request_id").toString(), QStringLiteral("run-late"));
    QCOMPARE(late.frames("response").first().value("status").toString(), QStringLiteral("ok"));
}

void TstWebSocketPeer::deviceThatTakesNothingIsClosed()
{
    // A bound of a few batches: the link is closed once the kernel's
    // buffers on the way are full and the node holds this much on top.
    constexpr qint64 bound = 256 * 1024;
    m_node = makeNode(2);
    m_node->setIntervals(0, 60000, 60000);
    m_node->setMaxUnsentBytes(bound);
    // The feed writes the device's texts far past the bound, so that the
    // bound is what closes the link (the backlog would, much later).
    m_node->setDeviceFeedBounds(8 * 1024 * 1024, WebSocketPeer::maxDeviceBacklog);
    m_node->run();
    dbtest::LogCapture log;
    // A device spoken by hand that reads nothing after its handshake.
    RawDevice raw;
    QVERIFY(raw.open(m_node->port(), QStringLiteral("wt-slow")));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().contains("wt-slow"), kWait);

    // The terminal's changes published to it batch after batch, never
    // taken: each batch is on the link (or refused) when the node remembers
    // it, and once the link holds the bound unsent the next one closes it.
    // The cap is far beyond what the kernel holds on a loopback link.
    SyncModel &outbox = m_core->env()->syncModel;
    const QString filler(8 * 1024, QLatin1Char('x'));
    constexpr int rowsPerBatch = 8;
    constexpr qint64 batchBytes = rowsPerBatch * 8 * 1024;
    constexpr int maxBatches = 1000;
    int batches = 0;
    while (m_node->clientIds().contains("wt-slow") && batches < maxBatches) {
        QList<Sync> rows;
        for (int r = 0; r < rowsPerBatch; ++r) {
            Sync sync;
            sync.uuid = QStringLiteral("s%1-%2").arg(batches).arg(r);
            sync.name = QStringLiteral("order");
            sync.body = QJsonObject{{"uuid", QStringLiteral("o-%1-%2").arg(batches).arg(r)}, {"comment", filler}};
            rows << sync;
        }
        Q_EMIT outbox.inserted(rows);
        ++batches;
        QVERIFY(QTest::qWaitFor([&] { return m_node->pendingRequestIds().size() == batches; }, kWait));
    }
    QVERIFY2(batches < maxBatches, "the link was never closed");
    QTRY_VERIFY_WITH_TIMEOUT(!m_node->clientIds().contains("wt-slow"), kWait);
    // Not before the link could hold the bound.
    QVERIFY2(batches * batchBytes > bound, qPrintable(QString::number(batches)));
    QVERIFY(logged(QStringLiteral("reason=unsent-bytes")) >= 1);
}

void TstWebSocketPeer::unansweredBatchesAreBounded()
{
    m_node = makeNode(2);
    m_node->setIntervals(0, 60000, 60000);
    m_node->run();
    SyncModel &outbox = m_core->env()->syncModel;
    const int batches = int(WebSocketPeer::maxPendingSyncRequests) + 50;
    QString oldest;
    for (int i = 0; i < batches; ++i) {
        Sync sync;
        sync.uuid = QStringLiteral("s%1").arg(i);
        sync.name = QStringLiteral("receipt_item");
        sync.body = QJsonObject{{"uuid", QStringLiteral("ri-%1").arg(i)}};
        Q_EMIT outbox.inserted({sync});
        const qsizetype target = qMin(i + 1, batches - 50);
        QElapsedTimer waited;
        waited.start();
        while (m_node->pendingRequestIds().size() != target && waited.elapsed() < kWait)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCOMPARE(m_node->pendingRequestIds().size(), target);
        if (i == 0)
            oldest = m_node->pendingRequestIds().first();
    }
    QTest::qWait(50);
    // The newest are kept, the oldest forgotten.
    QCOMPARE(m_node->pendingRequestIds().size(), WebSocketPeer::maxPendingSyncRequests);
    QVERIFY(!m_node->pendingRequestIds().contains(oldest));
}

void TstWebSocketPeer::knownHostIsNotDialledAgain()
{
    m_node = makeNode(1);
    m_node->run();
    SilentPeer first(QHostAddress("127.0.0.3"), QStringLiteral("kt-first"), 2);
    SilentPeer second(QHostAddress("127.0.0.4"), QStringLiteral("kt-second"), 3);

    // Heard twice at once: dialled once.
    QVERIFY(announce(QHostAddress("127.0.0.3"), first.port()));
    QVERIFY(announce(QHostAddress("127.0.0.3"), first.port()));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains("kt-first"), kWait);
    // Heard again once linked, naming another port: not dialled either. A
    // terminal heard after it is dialled, so that datagram has been read.
    QVERIFY(announce(QHostAddress("127.0.0.3"), freeTcpPort()));
    QVERIFY(announce(QHostAddress("127.0.0.4"), second.port()));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains("kt-second"), kWait);
    QCOMPARE(first.accepted, 1);
    QCOMPARE(second.accepted, 1);
    QCOMPARE(m_node->peerIds().size(), 2);
}

void TstWebSocketPeer::silentPeerIsClosedAndLinkedAgain()
{
    dbtest::LogCapture log;
    m_node = makeNode(2, 400);
    m_node->run();
    QSignalSpy gone(m_node.get(), &ILocalSyncDbService::deviceDisconnected);
    QSignalSpy connected(m_node.get(), &ILocalSyncDbService::connectedChanged);
    SilentPeer silent(QHostAddress("127.0.0.3"), QStringLiteral("kt-silent"), 1);

    // Heard through the beacon, from another loopback address.
    QVERIFY(announce(QHostAddress("127.0.0.3"), silent.port()));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains("kt-silent"), kWait);
    QVERIFY(!m_node->isMaster());
    // A batch nobody acknowledges waits until the last link closes.
    Sync row;
    row.uuid = QStringLiteral("s1");
    row.name = QStringLiteral("order");
    Q_EMIT m_core->env()->syncModel.inserted({row});
    QTRY_COMPARE_WITH_TIMEOUT(m_node->pendingRequestIds().size(), 1, kWait);

    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, kWait);
    QCOMPARE(gone.first().first().toString(), QStringLiteral("kt-silent"));
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=ping id=\"kt-silent\"status=closing")), 1);
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=disconnected type=peer id=\"kt-silent\"terminalUserId=1")), 1);
    QVERIFY(silent.pings >= 2);
    QTRY_VERIFY_WITH_TIMEOUT(!silent.closeCodes.isEmpty(), kWait);
    QCOMPARE(silent.closeCodes.first(), 1000);
    QVERIFY(m_node->pendingRequestIds().isEmpty());
    QCOMPARE(connected.size(), 2);

    // A dialled peer is dialled again where it was dialled.
    const QString target = QStringLiteral("id=\"kt-silent\" host=\"127.0.0.3\" port=%1").arg(silent.port());
    QCOMPARE(logged("[SYNC][WEBSOCKET] op=schedule_reconnect " + target), 1);
    QTRY_VERIFY_WITH_TIMEOUT(silent.accepted >= 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains("kt-silent"), kWait);
    QVERIFY(logged("[SYNC][WEBSOCKET] op=reconnect " + target) >= 1);
}

void TstWebSocketPeer::masterRelinksALostPeer()
{
    dbtest::LogCapture log;
    m_node = makeNode(1, 200);
    m_node->run();
    QSignalSpy gone(m_node.get(), &ILocalSyncDbService::deviceDisconnected);
    QSignalSpy masterChanged(m_node.get(), &ILocalSyncDbService::masterChanged);
    SilentPeer silent(QHostAddress("127.0.0.4"), QStringLiteral("kt-silent"), 2);
    // A peer that answers pings stays.
    ScriptedLink alive;
    QVERIFY(link(alive, QStringLiteral("kt-alive"), 3));

    QVERIFY(announce(QHostAddress("127.0.0.4"), silent.port()));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains("kt-silent"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, kWait);
    // The master, too, dials the lost peer again where it reached it: were
    // the other side to wait for the master, the pair would stay apart.
    const QString target = QStringLiteral("id=\"kt-silent\" host=\"127.0.0.4\" port=%1").arg(silent.port());
    QCOMPARE(logged("[SYNC][WEBSOCKET] op=schedule_reconnect " + target), 1);
    QTRY_VERIFY_WITH_TIMEOUT(silent.accepted >= 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains("kt-silent"), kWait);
    QVERIFY(m_node->peerIds().contains("kt-alive"));
    // Each link change is logged at info level.
    QVERIFY(logged(QStringLiteral("[SYNC][WEBSOCKET] op=registered type=peer id=\"kt-silent\""), 1) >= 2);
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=disconnected type=peer id=\"kt-silent\""), 1),
             gone.size());
    QCOMPARE(masterChanged.size(), 0);
}

void TstWebSocketPeer::goneTerminalIsDialledLessOften()
{
    dbtest::LogCapture log;
    // Re-link every 150 ms, ping cycle 200 ms.
    m_node = makeNode(2, 200);
    m_node->run();
    auto silent = std::make_unique<SilentPeer>(QHostAddress("127.0.0.4"), QStringLiteral("kt-gone"), 1);
    const quint16 port = silent->port();
    QVERIFY(announce(QHostAddress("127.0.0.4"), port));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains("kt-gone"), kWait);
    // The terminal goes for good while its link is still open.
    silent.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().isEmpty(), kWait);
    const QString dialled = QStringLiteral("[SYNC][WEBSOCKET] op=reconnect id=\"kt-gone\" host=\"127.0.0.4\" port=%1")
                                .arg(port);
    QTRY_VERIFY_WITH_TIMEOUT(logged(dialled) >= 1, kWait);
    QElapsedTimer clock;
    clock.start();
    const int first = logged(dialled);
    QTest::qWait(3000);
    const int ticks = int(clock.elapsed() / 150);
    const int dials = logged(dialled) - first;
    // Every re-link interval at first, then at most every sixth: far fewer
    // dials than intervals, and never none.
    QVERIFY2(dials >= ticks / 6 - 1 && dials <= ticks / 3, qPrintable(QStringLiteral("%1 dials in %2 intervals")
                                                                           .arg(dials)
                                                                           .arg(ticks)));
    // Apart for longer than a ping cycle: one warning.
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=apart id=\"kt-gone\""), 2), 1);
}

void TstWebSocketPeer::strangersAreNotKeptToDial()
{
    dbtest::LogCapture log;
    // A long ping cycle: only the losses the test makes close links.
    m_node = makeNode(1);
    m_node->setMaxRelinkTargets(2);
    m_node->run();
    QSignalSpy gone(m_node.get(), &ILocalSyncDbService::deviceDisconnected);

    // Strangers dial in, one link each from a new port, each introduced as a
    // terminal under a new long id, and go: none is dialled back.
    constexpr int strangers = 40;
    for (int i = 0; i < strangers; ++i) {
        const QString id = QStringLiteral("kt-stranger-%1-").arg(i) + QString(100, QLatin1Char('x'));
        ScriptedLink stranger;
        QVERIFY(link(stranger, id, 5 + i));
        stranger.socket->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_node->peerIds().contains(id), kWait);
    }
    QCOMPARE(gone.size(), strangers);
    // Several re-link intervals (150 ms) later nothing is kept or dialled.
    QTest::qWait(600);
    QVERIFY(m_node->relinkIds().isEmpty());
    QCOMPARE(m_node->pendingLinkCount(), 0);
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=schedule_reconnect")), 0);
    QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=reconnect")), 0);

    // Terminals this node reached by its own dial are dialled again once
    // they drop, the newest losses within the bound.
    std::vector<std::unique_ptr<SilentPeer>> terminals;
    for (int i = 0; i < 3; ++i) {
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(3 + i));
        terminals.push_back(std::make_unique<SilentPeer>(address, QStringLiteral("kt-terminal-%1").arg(i), 2 + i));
        QVERIFY(announce(address, terminals.back()->port()));
        QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains(QStringLiteral("kt-terminal-%1").arg(i)), kWait);
    }
    const quint16 lastPort = terminals.back()->port();
    for (int i = 0; i < 3; ++i) {
        terminals[i].reset();
        QTRY_VERIFY_WITH_TIMEOUT(!m_node->peerIds().contains(QStringLiteral("kt-terminal-%1").arg(i)), kWait);
        QTest::qWait(20);
    }
    QList<QString> kept = m_node->relinkIds();
    std::sort(kept.begin(), kept.end());
    QCOMPARE(kept, (QList<QString>{QStringLiteral("kt-terminal-1"), QStringLiteral("kt-terminal-2")}));
    QTRY_VERIFY_WITH_TIMEOUT(
        logged(QStringLiteral("[SYNC][WEBSOCKET] op=reconnect id=\"kt-terminal-2\" host=\"127.0.0.5\" port=%1")
                   .arg(lastPort))
            >= 1,
        kWait);

    // The last one comes back where it was reached: linked, no longer kept.
    SilentPeer back(QHostAddress(QStringLiteral("127.0.0.5")), QStringLiteral("kt-terminal-2"), 4, lastPort);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->peerIds().contains(QStringLiteral("kt-terminal-2")), kWait);
    QCOMPARE(back.accepted, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_node->relinkIds(), QList<QString>{QStringLiteral("kt-terminal-1")}, kWait);
}

void TstWebSocketPeer::strangersLeaveNothingWaiting()
{
    // Rows wait in the outbox, so every terminal that links is sent a
    // catch-up batch, whose answer the node then awaits. A long ping cycle:
    // what a link left waiting for one would outlast the test.
    QVERIFY(queueRows(3));
    m_node = makeNode(1);
    m_node->run();
    // A single shot waits as a child of its thread's event dispatcher until
    // its time has come, whether or not its context is still there.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const qsizetype waitingBefore = dispatcher->children().size();

    // Strangers link one after another under a new long id each, take their
    // catch-up batch without answering it, and go.
    constexpr int strangers = 50;
    for (int i = 0; i < strangers; ++i) {
        const QString id = QStringLiteral("kt-stranger-%1-").arg(i) + QString(100, QLatin1Char('x'));
        ScriptedLink stranger;
        QVERIFY(link(stranger, id, 5 + i));
        QTRY_COMPARE_WITH_TIMEOUT(catchUpBatches(stranger).size(), 1, kWait);
        stranger.socket->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_node->peerIds().contains(id), kWait);
    }
    // Nothing of theirs waits on the node's thread: not the wait for their
    // handshake, nor the wait for their batch's answer.
    QTRY_VERIFY2_WITH_TIMEOUT(dispatcher->children().size() - waitingBefore < strangers / 10,
                              qPrintable(QStringLiteral("%1 waiting, %2 before")
                                             .arg(dispatcher->children().size())
                                             .arg(waitingBefore)),
                              kWait);
    QCOMPARE(m_node->pendingLinkCount(), 0);

    // With every worker held, strangers link and go before their outbox
    // read can run, and a terminal links after them: the outbox is read for
    // one catch-up at a time, and a read whose link went still lets the
    // next go, so the terminal is caught up once the workers are free.
    ScriptedLink m;
    {
        testsupport::PoolHold hold;
        QVERIFY(hold.held());
        for (int i = 0; i < strangers; ++i) {
            const QString id = QStringLiteral("kt-late-%1-").arg(i) + QString(100, QLatin1Char('y'));
            ScriptedLink stranger;
            QVERIFY(link(stranger, id, 5 + i));
            stranger.socket->close();
            QTRY_VERIFY_WITH_TIMEOUT(!m_node->peerIds().contains(id), kWait);
        }
        QVERIFY(link(m, QStringLiteral("kt-m"), 2));
    }
    QTRY_COMPARE_WITH_TIMEOUT(catchUpBatches(m).size(), 1, kWait);
    QCOMPARE(catchUpBatches(m).first().size(), 3);
}

void TstWebSocketPeer::stopClosesEverythingSilently()
{
    m_node = makeNode(1);
    m_node->run();
    ScriptedLink a, w;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    QVERIFY(link(w, QStringLiteral("wt-w"), -1, QStringLiteral("client")));
    QSignalSpy gone(m_node.get(), &ILocalSyncDbService::deviceDisconnected);
    QSignalSpy connected(m_node.get(), &ILocalSyncDbService::connectedChanged);
    QSignalSpy masterChanged(m_node.get(), &ILocalSyncDbService::masterChanged);
    const quint16 port = m_node->port();

    m_node->stop();
    QVERIFY(!m_node->isListening());
    QVERIFY(!m_node->isConnect());
    QTRY_COMPARE_WITH_TIMEOUT(a.socket->state(), QAbstractSocket::UnconnectedState, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.socket->state(), QAbstractSocket::UnconnectedState, kWait);
    QCOMPARE(a.socket->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QCOMPARE(w.socket->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QTest::qWait(50);
    QCOMPARE(gone.size(), 0);
    QCOMPARE(connected.size(), 0);
    QCOMPARE(masterChanged.size(), 0);
    // The port is free again.
    QTRY_VERIFY_WITH_TIMEOUT(QTcpServer().listen(QHostAddress::LocalHost, port), kWait);
}

void TstWebSocketPeer::waiterDeviceKeepsItsNodeIdle()
{
    // The waiter application links to its host terminal by its own client.
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("wt"));
    AppEnv env;
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    QCOMPARE(env.shortAppName.value(), QStringLiteral("wt"));
    WaiterConfig waiter = env.waiterConfig.value();
    waiter.port = freeTcpPort();
    env.waiterConfig.set(waiter);
    const quint16 discovery = freeUdpPort();
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::LocalHost, discovery, kShared));

    WebSocketPeer node(&env, m_core->services().logicService);
    node.setListenAddress(QHostAddress::LocalHost);
    node.setIntervals(100, 100, 100);
    node.setDiscovery(discovery, QList<WebSocketBeacon::Interface>{});
    QSignalSpy connected(&node, &ILocalSyncDbService::connectedChanged);
    QSignalSpy masterChanged(&node, &ILocalSyncDbService::masterChanged);
    node.run();
    QVERIFY(!node.isListening());
    QCOMPARE(node.port(), quint16(0));
    QVERIFY(node.localId().isEmpty());
    QVERIFY(!node.isConnect());
    QVERIFY(node.isMaster());
    QVERIFY(node.findChildren<QWebSocketServer *>().isEmpty());
    QVERIFY(node.findChildren<WebSocketBeacon *>().isEmpty());
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, waiter.port));

    // Until stop() the outbox still reaches the idle node, whose batch goes
    // to nobody and waits; after it nothing arrives.
    Sync row;
    row.uuid = QStringLiteral("s-wt");
    row.name = QStringLiteral("order");
    Q_EMIT env.syncModel.inserted({row});
    QTRY_COMPARE_WITH_TIMEOUT(node.pendingRequestIds().size(), 1, kWait);
    node.stop();
    // A second node on the outbox, with a longer quiet period, shows when
    // the stopped node's would have ended.
    WebSocketPeer control(&env, m_core->services().logicService);
    control.setIntervals(300, 100, 100);
    Q_EMIT env.syncModel.inserted({row});
    QTRY_COMPARE_WITH_TIMEOUT(control.pendingRequestIds().size(), 1, kWait);
    QCOMPARE(node.pendingRequestIds().size(), 1);
    QVERIFY(!node.isListening());
    QCOMPARE(connected.size(), 0);
    QCOMPARE(masterChanged.size(), 0);
    QVERIFY(!listener.hasPendingDatagrams());
}

void TstWebSocketPeer::waiterDeviceAnsweredOnceQueued_data()
{
    QTest::addColumn<bool>("outboxWritable");
    QTest::newRow("outbox written") << true;
    QTest::newRow("outbox write fails") << false;
}

void TstWebSocketPeer::waiterDeviceAnsweredOnceQueued()
{
    QFETCH(bool, outboxWritable);
    dbtest::LogCapture log;
    const QString dish = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto queued = [dish] {
        QSqlQuery q(QSqlDatabase::database());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = ? AND is_sync = 0"));
        q.addBindValue(dish);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };

    // Not master: a device's set still goes to the server through this node.
    m_node = makeNode(2);
    BackSyncDBService *outbox = m_core->services().syncDBService;
    m_node->setBackSyncQueue([outbox](const QJsonObject &rows) { return outbox->insertBackSync(rows); });
    QSignalSpy backSync(m_node.get(), &ILocalSyncDbService::needBackSync);
    m_node->run();
    ScriptedLink m, w;
    QVERIFY(link(m, QStringLiteral("kt-m"), 1));
    QVERIFY(link(w, QStringLiteral("wt-w"), -1, QStringLiteral("client")));
    QVERIFY(!m_node->isMaster());
    // What the outbox held for the dish when each frame reached the device.
    QList<int> queuedAtAnswer;
    QObject scope;
    QObject::connect(w.socket.get(), &QWebSocket::textMessageReceived, &scope,
                     [&] { queuedAtAnswer << queued(); });

    QSqlDatabase db = QSqlDatabase::database();
    if (!outboxWritable)
        QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync RENAME TO sync_away"));
    auto restore = qScopeGuard([&] {
        if (!outboxWritable)
            QSqlQuery(db).exec("ALTER TABLE sync_away RENAME TO sync");
    });
    const QJsonObject row{{"uuid", dish}, {"receipt_uuid", "r-w"}, {"updated_at", 30}, {"updated_by", 5}};
    const QJsonObject sync = request("sync", "wt-w", {{"data", QJsonObject{{"receipt_item", QJsonArray{row}}}}});
    w.send(sync);
    QTRY_COMPARE_WITH_TIMEOUT(w.frames("response").size(), 1, kWait);
    restore.dismiss();
    if (!outboxWritable)
        QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync_away RENAME TO sync"));

    const QJsonObject answer = w.frames("response").first();
    QCOMPARE(answer.value("request_id"), sync.value("request_id"));
    QCOMPARE(answer.value("to").toString(), QStringLiteral("wt-w"));
    if (outboxWritable) {
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(queuedAtAnswer, QList<int>{1});
    } else {
        // The device keeps its rows for another try.
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(queuedAtAnswer, QList<int>{-1});
    }
    // Queued through the outbox only, never also handed on; once.
    QCOMPARE(backSync.size(), 0);
    QCOMPARE(queued(), outboxWritable ? 1 : 0);
    QCOMPARE(m.frames("request").size(), 0);
}

void TstWebSocketPeer::deviceThatLinksAgainReplacesItsLink()
{
    dbtest::LogCapture log;
    m_node = makeNode(1);
    m_node->run();
    QSignalSpy gone(m_node.get(), &ILocalSyncDbService::deviceDisconnected);
    ScriptedLink other;
    QVERIFY(link(other, QStringLiteral("wt-other"), -1, QStringLiteral("client")));
    const int filesBefore = openFiles();

    // A handheld whose Wi-Fi drops and comes back 200 times, its old links
    // never closed by itself (50 at a time, each introducing itself as the
    // same device): each new link replaces and closes the one before.
    constexpr int links = 200;
    constexpr int round = 50;
    // Counted by the links' sockets until they go with `device`, so it
    // outlives them.
    int closed = 0;
    std::vector<std::unique_ptr<ScriptedLink>> device;
    for (int first = 0; first < links; first += round) {
        for (int i = first; i < first + round; ++i) {
            device.push_back(std::make_unique<ScriptedLink>());
            ScriptedLink *d = device.back().get();
            QObject::connect(d->socket.get(), &QWebSocket::disconnected, [&closed] { ++closed; });
            QObject::connect(d->socket.get(), &QWebSocket::textMessageReceived, [d](const QString &text) { d->texts << text; });
            d->socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_node->port())));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(device.cbegin() + first, device.cend(), [](const auto &d) {
                    return d->socket->state() == QAbstractSocket::ConnectedState;
                });
            },
            kWait));
        for (int i = first; i < first + round; ++i)
            device.at(i)->send(handshake(QStringLiteral("wt-again"), -1, QStringLiteral("client")));
        QVERIFY2(QTest::qWaitFor([&] { return closed == first + round - 1; }, kWait), qPrintable(QString::number(closed)));
    }
    QTest::qWait(100);
    QCOMPARE(closed, links - 1);
    QCOMPARE(m_node->clientIds().size(), 2);
    QVERIFY(m_node->clientIds().contains("wt-again"));
    const auto current = std::find_if(device.cbegin(), device.cend(), [](const auto &d) {
        return d->socket->state() == QAbstractSocket::ConnectedState;
    });
    QVERIFY(current != device.cend());
    // The device never left: nobody is told it did.
    QCOMPARE(gone.size(), 0);
    // One link's files, not two hundred.
    QTRY_VERIFY_WITH_TIMEOUT(openFiles() <= filesBefore + 10, kWait);

    // The link speaks for the id it registered only.
    ScriptedLink &link = **current;
    const QJsonObject foreign =
        request("sync", "wt-other", {{"data", QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-foreign"}}}}}}});
    const QJsonObject own = request("sync", "wt-again", {{"data", QJsonObject()}});
    link.send(foreign);
    link.send(own);
    QTRY_COMPARE_WITH_TIMEOUT(link.frames("response").size(), 1, kWait);
    QCOMPARE(link.frames("response").first().value("request_id"), own.value("request_id"));
    QCOMPARE(logged(QStringLiteral("op=refuse reason=foreign-from link=\"wt-again\"")), 1);
    QSqlQuery stored(QSqlDatabase::database());
    QVERIFY(stored.exec("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-foreign'") && stored.next());
    QCOMPARE(stored.value(0).toInt(), 0);
}

void TstWebSocketPeer::silentDevicesGoAndTerminalsKeepTheirRoom()
{
    dbtest::LogCapture log;
    m_node = makeNode(1);
    m_node->run();
    // Two terminals and 62 devices that link and then fall silent (battery
    // dead, out of range): the devices' places are their own, a terminal
    // still links.
    ScriptedLink t1, t2;
    QVERIFY(link(t1, QStringLiteral("kt-t1"), 2));
    QVERIFY(link(t2, QStringLiteral("kt-t2"), 3));
    std::vector<std::unique_ptr<RawDevice>> silent;
    for (int i = 0; i < 62; ++i) {
        silent.push_back(std::make_unique<RawDevice>());
        QVERIFY(silent.back()->open(m_node->port(), QStringLiteral("wt-silent-%1").arg(i)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().size() == WebSocketPeer::maxDeviceLinks && m_node->pendingLinkCount() == 0,
                             kWait);
    QVERIFY(logged(QStringLiteral("op=refuse reason=device-links")) >= 1);
    ScriptedLink t3;
    QVERIFY(link(t3, QStringLiteral("kt-t3"), 4));

    // Devices are pinged like terminals: the silent ones go after three
    // cycles, the devices and terminals that answer stay.
    m_node->setIntervals(150, 200, 150);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().isEmpty(), kWait);
    ScriptedLink late;
    QVERIFY(link(late, QStringLiteral("wt-late"), -1, QStringLiteral("client")));
    QTest::qWait(1000);
    QCOMPARE(m_node->clientIds(), QList<QString>{"wt-late"});
    QCOMPARE(m_node->peerIds().size(), 3);
    for (const auto &device : silent)
        QTRY_VERIFY_WITH_TIMEOUT(!device->isOpen(), kWait);
    ScriptedLink t4;
    QVERIFY(link(t4, QStringLiteral("kt-t4"), 5));
}

void TstWebSocketPeer::busyLinkPausesAndOthersGoOn_data()
{
    QTest::addColumn<int>("maxSets");
    QTest::addColumn<qint64>("maxBytes");
    QTest::newRow("two sets") << 2 << qint64(1024 * 1024 * 1024);
    QTest::newRow("bytes of about three sets") << 1000 << qint64(6000);
}

void TstWebSocketPeer::busyLinkPausesAndOthersGoOn()
{
    QFETCH(int, maxSets);
    QFETCH(qint64, maxBytes);
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(QSqlQuery(db).exec("DELETE FROM `order`"));
    m_node = makeNode(1);
    m_node->setApplyingBounds(maxSets, maxBytes);
    m_node->run();
    ScriptedLink a, b;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    QVERIFY(link(b, QStringLiteral("kt-b"), 3));
    const auto stored = [&db](const QString &pattern) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE ?"));
        q.addBindValue(pattern);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    // Terminal A sends 400 sets as fast as it can; each is answered on
    // receipt. Measured at every answer A gets: the sets answered whose rows
    // are not stored yet (a set's rows are stored before its applying ends,
    // so this is never more than the node counts for the link).
    constexpr int sets = 400;
    QList<qint64> sizes;
    int answers = 0;
    int mostSets = 0;
    qint64 mostBytes = 0;
    bool paused = false;
    QObject scope;
    QObject::connect(a.socket.get(), &QWebSocket::textMessageReceived, &scope, [&](const QString &text) {
        if (parse(text).value("type").toString() != QLatin1String("response"))
            return;
        ++answers;
        const int done = stored(QStringLiteral("o-a-%"));
        mostSets = qMax(mostSets, answers - done);
        qint64 bytes = 0;
        for (int i = done; i < answers && i < sizes.size(); ++i)
            bytes += sizes.at(i);
        mostBytes = qMax(mostBytes, bytes);
        paused = paused || m_node->isReadingPaused(QStringLiteral("kt-a"));
    });
    const QString padding(1800, QLatin1Char('p'));
    for (int i = 0; i < sets; ++i) {
        const QJsonObject row{{"uuid", QStringLiteral("o-a-%1").arg(i, 4, 10, QLatin1Char('0'))},
                              {"comment", padding},
                              {"updated_at", 100}};
        const QString text = compact(request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{row}}}}}));
        sizes << text.size();
        a.socket->sendTextMessage(text);
    }
    // While A waits, B's change goes through: applied before A's sets are.
    QVERIFY(QTest::qWaitFor([&] { return m_node->isReadingPaused(QStringLiteral("kt-a")); }, kWait));
    b.send(request("sync", "kt-b",
                   {{"data", QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-b"}, {"updated_at", 100}}}}}}}));
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("o-b")), 1, kWait);
    QVERIFY2(stored(QStringLiteral("o-a-%")) < sets / 2, qPrintable(QString::number(stored(QStringLiteral("o-a-%")))));

    // Every set of A arrives, in its order.
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("o-a-%")), sets, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(answers, sets, kWait);
    QVERIFY(paused);
    const qint64 largest = *std::max_element(sizes.cbegin(), sizes.cend());
    QVERIFY2(mostSets <= maxSets, qPrintable(QString::number(mostSets)));
    QVERIFY2(mostBytes < maxBytes + largest, qPrintable(QString::number(mostBytes)));
    QTRY_COMPARE_WITH_TIMEOUT(m_node->applyingSets(QStringLiteral("kt-a")), 0, kWait);
    QVERIFY(!m_node->isReadingPaused(QStringLiteral("kt-a")));
    QCOMPARE(m_node->peerIds().size(), 2);
}

void TstWebSocketPeer::pausedLinkOutlivesAnUnfinishedFrame()
{
    // A link paused while the database is busy for longer than Qt waits
    // for the rest of a frame (five seconds) stays open, and its frames
    // are read once its sets are applied.
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(QSqlQuery(db).exec("DELETE FROM `order`"));
    m_node = makeNode(1);
    m_node->setApplyingBounds(1, qint64(1024) * 1024 * 1024);
    m_node->run();
    ScriptedLink a;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    QSignalSpy lost(a.socket.get(), &QWebSocket::disconnected);
    QSqlQuery lock(db);
    QVERIFY(lock.exec("BEGIN IMMEDIATE"));
    auto unlock = qScopeGuard([&] { QSqlQuery(db).exec("ROLLBACK"); });
    // Many small sets to a read: the read during which the link pauses
    // ends inside one, which Qt then waits for.
    constexpr int sets = 150;
    const QString padding(3000, QLatin1Char('p'));
    for (int i = 0; i < sets; ++i) {
        const QJsonObject row{{"uuid", QStringLiteral("o-p-%1").arg(i)}, {"comment", padding}, {"updated_at", 100}};
        a.send(request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{row}}}}}));
    }
    QVERIFY(QTest::qWaitFor([&] { return m_node->isReadingPaused(QStringLiteral("kt-a")); }, kWait));
    QTest::qWait(6500);
    QCOMPARE(lost.size(), 0);
    QVERIFY(m_node->isReadingPaused(QStringLiteral("kt-a")));
    unlock.dismiss();
    QVERIFY(QSqlQuery(db).exec("COMMIT"));
    QTRY_COMPARE_WITH_TIMEOUT(a.frames("response").size(), sets, 60000);
    QSqlQuery count(db);
    QTRY_VERIFY_WITH_TIMEOUT(count.exec("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'o-p-%'") && count.next()
                                 && count.value(0).toInt() == sets,
                             60000);
    QCOMPARE(lost.size(), 0);
}

void TstWebSocketPeer::relaySendsTheRowsReceived()
{
    m_node = makeNode(1);
    m_node->run();
    ScriptedLink a, b;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    QVERIFY(link(b, QStringLiteral("kt-b"), 3));
    const QJsonObject now{{"uuid", "o-now"}, {"comment", "relay"}, {"updated_at", QDateTime::currentSecsSinceEpoch()}};
    const QJsonObject ahead{{"uuid", "o-ahead"},
                            {"updated_at", QDateTime::currentSecsSinceEpoch() + 3 * EntitiesUpdater::maxFutureSeconds}};

    // Taken whole: the bytes received go on (here indented, as the sender
    // wrote them).
    const QJsonObject whole = request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{now}}}}});
    const QString wholeText = QString::fromUtf8(QJsonDocument(whole).toJson(QJsonDocument::Indented));
    a.socket->sendTextMessage(wholeText);
    QTRY_COMPARE_WITH_TIMEOUT(b.frames("request").size(), 1, kWait);
    QCOMPARE(b.texts.last(), wholeText);

    // A row dated too far ahead is kept here, not applied, yet goes on
    // with the bytes received: a terminal that hears the set from its
    // sender too takes whichever copy comes first, and judges the row by
    // its own clock.
    const QJsonObject withAhead =
        request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{now, ahead}}, {"keg", QJsonArray{}}}}});
    const QString withAheadText = QString::fromUtf8(QJsonDocument(withAhead).toJson(QJsonDocument::Indented));
    a.socket->sendTextMessage(withAheadText);
    QTRY_COMPARE_WITH_TIMEOUT(b.frames("request").size(), 2, kWait);
    QCOMPARE(b.texts.last(), withAheadText);

    // A column no table has taken out: the set with its tables' columns
    // goes on, the row ahead still in it.
    QJsonObject unknown = now;
    unknown.insert("uuid", "o-unknown");
    unknown.insert("no_such_column", "x");
    const QJsonObject stripped =
        request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{unknown, ahead}}}}});
    a.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(stripped).toJson(QJsonDocument::Indented)));
    QTRY_COMPARE_WITH_TIMEOUT(b.frames("request").size(), 3, kWait);
    unknown.remove("no_such_column");
    QJsonObject expected = stripped;
    expected.insert("payload", QJsonObject{{"data", QJsonObject{{"order", QJsonArray{unknown, ahead}}}}});
    QCOMPARE(b.frames("request").last(), expected);
}

void TstWebSocketPeer::unsentBytesAreBoundedOverAllLinks()
{
    // Each link may hold 64 MiB unsent, all of them together 512 KiB here:
    // four devices that take nothing go once they hold more than their
    // share; the device that reads stays.
    constexpr qint64 total = 512 * 1024;
    m_node = makeNode(2);
    m_node->setIntervals(0, 60000, 60000);
    m_node->setMaxTotalUnsentBytes(total);
    // The feed writes the devices' texts far past their share, so that the
    // bound is what closes the links (their backlogs would, much later).
    m_node->setDeviceFeedBounds(8 * 1024 * 1024, WebSocketPeer::maxDeviceBacklog);
    m_node->run();
    dbtest::LogCapture log;
    std::vector<std::unique_ptr<RawDevice>> stuck;
    for (int i = 0; i < 4; ++i) {
        stuck.push_back(std::make_unique<RawDevice>());
        QVERIFY(stuck.back()->open(m_node->port(), QStringLiteral("wt-stuck-%1").arg(i)));
    }
    ScriptedLink reader;
    QVERIFY(link(reader, QStringLiteral("wt-reader"), -1, QStringLiteral("client")));
    QTRY_COMPARE_WITH_TIMEOUT(m_node->clientIds().size(), 5, kWait);

    SyncModel &outbox = m_core->env()->syncModel;
    const QString filler(8 * 1024, QLatin1Char('x'));
    constexpr int rowsPerBatch = 8;
    // Far below what a link may hold alone (16 MiB against 64 MiB).
    constexpr int maxBatches = 250;
    int batches = 0;
    const auto stuckLeft = [&] {
        int n = 0;
        for (int i = 0; i < 4; ++i)
            n += m_node->clientIds().contains(QStringLiteral("wt-stuck-%1").arg(i)) ? 1 : 0;
        return n;
    };
    while (stuckLeft() > 0 && batches < maxBatches) {
        QList<Sync> rows;
        for (int r = 0; r < rowsPerBatch; ++r) {
            Sync sync;
            sync.uuid = QStringLiteral("u%1-%2").arg(batches).arg(r);
            sync.name = QStringLiteral("order");
            sync.body = QJsonObject{{"uuid", QStringLiteral("o-%1-%2").arg(batches).arg(r)}, {"comment", filler}};
            rows << sync;
        }
        Q_EMIT outbox.inserted(rows);
        ++batches;
        // The reader takes each batch before the next is due.
        QVERIFY(QTest::qWaitFor([&] { return reader.frames("request").size() == batches; }, kWait));
    }
    QVERIFY2(batches < maxBatches, "the links were never closed");
    QTRY_COMPARE_WITH_TIMEOUT(stuckLeft(), 0, kWait);
    QVERIFY(logged(QStringLiteral("reason=unsent-bytes")) >= 1);
    QVERIFY(m_node->clientIds().contains("wt-reader"));
    QTRY_COMPARE_WITH_TIMEOUT(reader.frames("request").size(), batches, kWait);
}

void TstWebSocketPeer::initDbIsBuiltOffTheGuiThreadOnceForDevicesAskingTogether()
{
    QVERIFY(fillOrders(3000, 200));
    m_node = makeNode(2);
    m_node->run();
    connect(m_node.get(), &ILocalSyncDbService::runFlow, this,
            [](const QString &, const QJsonObject &, QSharedPointer<QPromise<FlowResult>> promise) {
                promise->addResult(FlowResult());
                promise->finish();
            });
    const QStringList ids{"wt-a", "wt-b", "wt-c", "wt-other"};
    std::vector<std::unique_ptr<ScriptedLink>> devices;
    for (const QString &id : ids) {
        devices.push_back(std::make_unique<ScriptedLink>());
        QVERIFY(link(*devices.back(), id, -1, QStringLiteral("client")));
    }
    const int builds = m_node->initDbBuilds();
    QStringList requestIds;
    {
        // With every worker held, no answer can be built: the node still
        // answers a cook's command, so nothing of the build waits on this
        // thread. Three devices ask for the same tables (named in other
        // orders), a fourth for others.
        testsupport::PoolHold hold;
        QVERIFY(hold.held());
        const QList<QJsonArray> tables{{"order", "hall"}, {"hall", "order", "order"}, {"order", "hall"}, {"order"}};
        for (int d = 0; d < 4; ++d) {
            const QJsonObject frame = request("initDB", ids.at(d), {{"tables", tables.at(d)}});
            requestIds << frame.value("request_id").toString();
            devices.at(d)->send(frame);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_node->initDbBuilds(), builds + 2, kWait);
        const QJsonObject run{{"type", "request"}, {"request_id", "run-1"},          {"from", "wt-a"},
                              {"cmd", "runFlow"},  {"flow_name", "order_status"}, {"args", QJsonObject()}};
        devices.at(0)->send(run);
        QTRY_COMPARE_WITH_TIMEOUT(devices.at(0)->frames("response").size(), 1, kWait);
        QCOMPARE(devices.at(0)->frames("response").first().value("request_id").toString(), QStringLiteral("run-1"));
        for (const auto &device : devices)
            QCOMPARE(device->frames("response").size(), device == devices.front() ? 1 : 0);
    }
    QJsonObject shared;
    for (int d = 0; d < 4; ++d) {
        QTRY_COMPARE_WITH_TIMEOUT(devices.at(d)->frames("response").size(), d == 0 ? 2 : 1, kWait);
        const QJsonObject answer = devices.at(d)->frames("response").last();
        QCOMPARE(answer.value("cmd").toString(), QStringLiteral("initDB"));
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("request_id").toString(), requestIds.at(d));
        QCOMPARE(answer.value("to").toString(), ids.at(d));
        QCOMPARE(answer.value("from").toString(), QStringLiteral("kt-self"));
        const QJsonObject payload = answer.value("payload").toObject();
        QCOMPARE(payload.value("order").toArray().size(), 3000);
        if (d == 3) {
            QCOMPARE(payload.keys(), QStringList{"order"});
            QCOMPARE(payload.value("order"), shared.value("order"));
        } else if (d == 0) {
            QCOMPARE(payload.keys(), (QStringList{"hall", "order"}));
            shared = payload;
        } else {
            QCOMPARE(payload, shared);
        }
    }
    // One build for the three, one for the fourth.
    QCOMPARE(m_node->initDbBuilds(), builds + 2);
}

void TstWebSocketPeer::slowDeviceKeepsItsLinkWhileItsAnswerDrains()
{
    // An answer of some 19 MB to a device that takes 32 KiB every 10 ms
    // (a few seconds for the answer), pinged every second, on a node that
    // closes a link holding 256 KiB unsent: the changes published to the
    // device while its answer drains queue behind it, and its pongs wait
    // behind it. Once the node has handed the kernel the whole answer the
    // device reads as fast as it can, as it would once the large message
    // is in: what is still on its way then is no matter of the node's.
    QVERIFY(fillOrders(8000, 2000));
    m_node = makeNode(2, 1000);
    m_node->setIntervals(0, 1000, 60000);
    m_node->setMaxUnsentBytes(256 * 1024);
    m_node->run();
    dbtest::LogCapture log;
    SlowDevice device(32 * 1024, 10);
    QVERIFY(device.open(m_node->port(), QStringLiteral("wt-slow")));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().contains("wt-slow"), kWait);

    const QJsonObject ask = request("initDB", "wt-slow", {{"tables", QJsonArray{"order"}}});
    device.send(ask);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->isSendingInitDb("wt-slow"), 4 * kWait);
    // Together below the bound: what queues behind the answer is held to
    // the link's bound, the answer is not.
    SyncModel &outbox = m_core->env()->syncModel;
    const QString filler(16 * 1024, QLatin1Char('x'));
    constexpr int batches = 8;
    for (int b = 0; b < batches; ++b) {
        Sync sync;
        sync.uuid = QStringLiteral("d%1").arg(b);
        sync.name = QStringLiteral("order");
        sync.body = QJsonObject{{"uuid", QStringLiteral("o-d%1").arg(b)}, {"comment", filler}};
        Q_EMIT outbox.inserted({sync});
        QVERIFY(QTest::qWaitFor([&] { return m_node->pendingRequestIds().size() == b + 1; }, kWait));
    }
    // Still sending once the batches are queued behind: the test has
    // measured what it means to.
    QVERIFY(m_node->isSendingInitDb("wt-slow"));
    // Some three ping cycles at least, without a pong.
    QTRY_VERIFY_WITH_TIMEOUT(!m_node->isSendingInitDb("wt-slow") || !device.isOpen(), 12 * kWait);
    QVERIFY(device.isOpen());
    device.readFast();
    QTRY_VERIFY_WITH_TIMEOUT(device.texts.size() >= 1 + batches || !device.isOpen(), kWait);
    QVERIFY(device.isOpen());
    QVERIFY(m_node->clientIds().contains("wt-slow"));
    QCOMPARE(logged(QStringLiteral("reason=unsent-bytes")), 0);
    QCOMPARE(logged(QStringLiteral("status=closing")), 0);
    // The answer first, whole, then the batches in their order.
    const QJsonObject answer = QJsonDocument::fromJson(device.texts.first()).object();
    QCOMPARE(answer.value("request_id"), ask.value("request_id"));
    QCOMPARE(answer.value("payload").toObject().value("order").toArray().size(), 8000);
    for (int b = 0; b < batches; ++b) {
        const QJsonObject batch = QJsonDocument::fromJson(device.texts.at(1 + b)).object();
        QCOMPARE(batch.value("cmd").toString(), QStringLiteral("sync"));
        QCOMPARE(batch.value("payload").toObject().value("data").toObject().value("order").toArray().first()
                     .toObject().value("uuid").toString(),
                 QStringLiteral("o-d%1").arg(b));
    }
    // Drained, the link is pinged again and answers.
    const int pings = device.pings;
    QTRY_VERIFY_WITH_TIMEOUT(device.pings > pings + 2, kWait);
    QVERIFY(m_node->clientIds().contains("wt-slow"));
}

void TstWebSocketPeer::initDbAnswerOverTheDeviceBoundIsRefused()
{
    QVERIFY(fillOrders(3000, 200));
    m_node = makeNode(2);
    m_node->run();
    constexpr qint64 bound = 256 * 1024;
    m_node->setInitDbAnswerBound(bound);
    dbtest::LogCapture log;
    ScriptedLink device;
    QVERIFY(link(device, QStringLiteral("wt-big"), -1, QStringLiteral("client")));
    QSignalSpy closed(device.socket.get(), &QWebSocket::disconnected);
    device.send(request("initDB", "wt-big", {{"tables", QJsonArray{"order"}}}));
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 4 * kWait);
    // Told in the way a device takes it, and sent nothing of the answer.
    QCOMPARE(device.socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QVERIFY(device.socket->closeReason().endsWith(QStringLiteral(" is over %1").arg(bound)));
    QCOMPARE(device.frames("response").size(), 0);
    const QList<dbtest::LogRecord> refused = dbtest::LogCapture::matching("[SYNC][WEBSOCKET] op=initDB status=refused");
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().level, 2);

    // The size said is the answer's: a device whose bound it fits is sent
    // exactly that many bytes.
    m_node->setInitDbAnswerBound(WebSocketIOHandler::maxInitDbAnswerSize);
    ScriptedLink fits;
    QVERIFY(link(fits, QStringLiteral("wt-big"), -1, QStringLiteral("client")));
    const QJsonObject again = request("initDB", "wt-big", {{"tables", QJsonArray{"order"}}});
    fits.send(again);
    QTRY_COMPARE_WITH_TIMEOUT(fits.frames("response").size(), 1, 4 * kWait);
    const qsizetype size = fits.texts.last().toUtf8().size();
    QVERIFY(size > bound);
    // The request ids are as long as each other.
    QCOMPARE(refused.first().text,
             QStringLiteral("[SYNC][WEBSOCKET] op=initDB status=refused reason=answer-too-large id=\"wt-big\" "
                            "size=%1 max=%2 count=1")
                 .arg(size)
                 .arg(bound));
    QCOMPARE(fits.frames("response").first().value("payload").toObject().value("order").toArray().size(), 3000);
}

void TstWebSocketPeer::deviceJoiningABuildGetsWhatItMissedAfterItsAnswer()
{
    // A device asks while no worker can build; a change goes to every
    // device; a second device links and asks: it shares the first one's
    // build, begun before the change, and is sent the change after its
    // answer. The first one had the change on its link already.
    QVERIFY(fillOrders(100, 20));
    m_node = makeNode(2);
    m_node->run();
    dbtest::LogCapture log;
    ScriptedLink first;
    ScriptedLink late;
    QVERIFY(link(first, QStringLiteral("wt-first"), -1, QStringLiteral("client")));
    const int builds = m_node->initDbBuilds();
    {
        testsupport::PoolHold hold;
        QVERIFY(hold.held());
        first.send(request("initDB", "wt-first", {{"tables", QJsonArray{"order"}}}));
        QTRY_COMPARE_WITH_TIMEOUT(m_node->initDbBuilds(), builds + 1, kWait);
        Sync sync;
        sync.uuid = QStringLiteral("missed");
        sync.name = QStringLiteral("order");
        sync.body = QJsonObject{{"uuid", "o-missed"}, {"comment", "changed meanwhile"}};
        Q_EMIT m_core->env()->syncModel.inserted({sync});
        QTRY_COMPARE_WITH_TIMEOUT(first.frames("request").size(), 1, kWait);
        QVERIFY(link(late, QStringLiteral("wt-late"), -1, QStringLiteral("client")));
        late.send(request("initDB", "wt-late", {{"tables", QJsonArray{"order"}}}));
        // Heard and joined, with the change it missed: no build of its own.
        QTRY_COMPARE_WITH_TIMEOUT(logged(QStringLiteral("op=initDB status=joined to=\"wt-late\" missed=1")), 1, kWait);
        QCOMPARE(m_node->initDbBuilds(), builds + 1);
        QCOMPARE(late.texts.size(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(late.texts.size(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(first.texts.size(), 2, kWait);
    QCOMPARE(m_node->initDbBuilds(), builds + 1);
    const QJsonObject answer = parse(late.texts.at(0));
    QCOMPARE(answer.value("cmd").toString(), QStringLiteral("initDB"));
    QCOMPARE(answer.value("to").toString(), QStringLiteral("wt-late"));
    QCOMPARE(answer.value("payload").toObject().value("order").toArray().size(), 100);
    const QJsonObject missed = parse(late.texts.at(1));
    QCOMPARE(missed.value("cmd").toString(), QStringLiteral("sync"));
    QCOMPARE(missed, parse(first.texts.at(0)));
    QCOMPARE(parse(first.texts.at(1)).value("to").toString(), QStringLiteral("wt-first"));
}

void TstWebSocketPeer::setStoredAfterDevicesAskedReachesThem_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("bulk");
    QTest::addColumn<int>("devices");
    // Another connection holds point.db's write lock while the set comes.
    QTest::newRow("while the database is locked") << true << 0 << 1;
    // The change follows a large set still being stored.
    QTest::newRow("behind a 6,000-order set") << false << 6000 << 5;
}

void TstWebSocketPeer::setStoredAfterDevicesAskedReachesThem()
{
    // The master relays a terminal's change to the other terminal at once;
    // devices that link and ask for their tables after that relay, before
    // the change is stored here, are answered from the database as it is
    // and then get the change once it is stored.
    QFETCH(bool, locked);
    QFETCH(int, bulk);
    QFETCH(int, devices);
    QVERIFY(fillOrders(100, 20));
    m_node = makeNode(1);
    m_node->run();
    ScriptedLink a, b;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    QVERIFY(link(b, QStringLiteral("kt-b"), 3));
    const QString holderName = QStringLiteral("tst-write-lock");
    auto holder = qScopeGuard([&] { QSqlDatabase::removeDatabase(holderName); });
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
        other.setDatabaseName(QSqlDatabase::database().databaseName());
        QVERIFY(other.open());
        if (locked)
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    if (bulk > 0) {
        QJsonArray orders;
        for (int i = 0; i < bulk; ++i)
            orders.append(orderRow(QStringLiteral("bulk-%1").arg(i), 1000 + i, QStringLiteral("bulk"), 500));
        a.send(request("sync", "kt-a", {{"data", QJsonObject{{"order", orders}}}}));
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject change =
        request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{orderRow("o-1", 1, "changed", now)}}}}});
    a.send(change);
    const auto relayed = [&] {
        for (const QJsonObject &sent : b.frames("request")) {
            if (sent.value("request_id") == change.value("request_id"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(relayed(), kWait);
    std::vector<std::unique_ptr<ScriptedLink>> waiters;
    for (int d = 0; d < devices; ++d) {
        const QString id = QStringLiteral("wt-%1").arg(d);
        waiters.push_back(std::make_unique<ScriptedLink>());
        QVERIFY(link(*waiters.back(), id, -1, QStringLiteral("client")));
        waiters.back()->send(request("initDB", id, {{"tables", QJsonArray{"order"}}}));
    }
    for (const auto &waiter : waiters)
        QTRY_VERIFY_WITH_TIMEOUT(answered(waiter->texts), kWait);
    if (locked) {
        // Answered before the change could be stored.
        QSqlQuery stored(QSqlDatabase::database());
        QVERIFY(stored.exec(QStringLiteral("SELECT comment FROM `order` WHERE uuid = 'o-1'")) && stored.next());
        QVERIFY(stored.value(0).toString() != QLatin1String("changed"));
        QCOMPARE(heldComment(waiters.front()->texts, "o-1"), stored.value(0).toString());
        QVERIFY(QSqlQuery(QSqlDatabase::database(holderName)).exec(QStringLiteral("ROLLBACK")));
    }
    for (const auto &waiter : waiters)
        QTRY_COMPARE_WITH_TIMEOUT(heldComment(waiter->texts, "o-1"), QStringLiteral("changed"), 3 * kWait);
    QSqlDatabase::database(holderName).close();
}

void TstWebSocketPeer::deviceSharingADrainingAnswerGetsAChangeNoRelayCarried()
{
    // A row that came dated just past the time guard is kept, to be
    // applied here once due. A slow device asks for its tables and drains
    // an answer of some 10 MB, read before the row was due. The row comes
    // due and is stored: by no set that went to the devices then. A device
    // that asks after that, while the first still drains, is answered from
    // the text the first drains or from a build of its own; either way it
    // ends with the row, and so does the first.
    QVERIFY(fillOrders(20000, 400));
    m_node = makeNode(1);
    m_node->run();
    ScriptedLink a;
    QVERIFY(link(a, QStringLiteral("kt-a"), 2));
    SlowDevice slow(16 * 1024, 10);
    QVERIFY(slow.open(m_node->port(), QStringLiteral("wt-slow")));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().contains(QStringLiteral("wt-slow")), kWait);
    const auto stored = [] {
        QSqlQuery query(QSqlDatabase::database());
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-1' AND comment = 'due'"))
            && query.next() && query.value(0).toInt() == 1;
    };
    const qint64 due = QDateTime::currentSecsSinceEpoch() + EntitiesUpdater::maxFutureSeconds + 4;
    a.send(request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{orderRow("o-1", 1, "due", due)}}}}}));
    QTRY_COMPARE_WITH_TIMEOUT(a.frames("response").size(), 1, kWait);
    slow.send(request("initDB", "wt-slow", {{"tables", QJsonArray{"order"}}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->isSendingInitDb(QStringLiteral("wt-slow")), kWait);
    QVERIFY2(!stored(), "the row came due before the first answer was read");
    QTRY_VERIFY_WITH_TIMEOUT(stored(), kWait);
    QVERIFY2(m_node->isSendingInitDb(QStringLiteral("wt-slow")), "the first answer drained too soon");

    ScriptedLink late;
    QVERIFY(link(late, QStringLiteral("wt-late"), -1, QStringLiteral("client")));
    late.send(request("initDB", "wt-late", {{"tables", QJsonArray{"order"}}}));
    QTRY_VERIFY_WITH_TIMEOUT(answered(late.texts), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(heldComment(late.texts, "o-1"), QStringLiteral("due"), kWait);
    slow.readFast();
    QTRY_COMPARE_WITH_TIMEOUT(heldComment(slow.texts, "o-1"), QStringLiteral("due"), 3 * kWait);
}

void TstWebSocketPeer::devicesJoiningDuringARushEndAsTheTerminal_data()
{
    QTest::addColumn<bool>("master");
    QTest::newRow("on the master") << true;
    QTest::newRow("on a terminal that is not master") << false;
}

void TstWebSocketPeer::devicesJoiningDuringARushEndAsTheTerminal()
{
    // A rush of moves every 50-100 ms for 5 s, each stored here and
    // announced by the outbox, or sent by the other terminal; five devices
    // link and ask for their tables at staggered moments during it. Once it
    // is quiet, every device holds every order as this terminal does.
    QFETCH(bool, master);
    constexpr int kOrders = 5000;
    QVERIFY(fillOrders(kOrders, 200));
    m_node = makeNode(master ? 1 : 2);
    m_node->run();
    ScriptedLink other;
    QVERIFY(link(other, QStringLiteral("kt-m"), master ? 2 : 1));
    QCOMPARE(m_node->isMaster(), master);
    const QList<int> joinAtMs{300, 1000, 1900, 3000, 4200};
    std::vector<std::unique_ptr<ScriptedLink>> waiters;
    QRandomGenerator random(1145);
    QElapsedTimer clock;
    clock.start();
    int moves = 0;
    QString lastPeerMove;
    while (clock.elapsed() < 5000) {
        const int order = 1 + random.bounded(kOrders);
        const QString uuid = QStringLiteral("o-%1").arg(order);
        const QString comment = QStringLiteral("move-%1").arg(moves);
        const QJsonObject row = orderRow(uuid, order, comment, 100000 + moves);
        if (moves % 2 == 0) {
            // A cook's move here: committed, then announced.
            QSqlQuery update(QSqlDatabase::database());
            QVERIFY(update.prepare(QStringLiteral("UPDATE `order` SET comment = ?, updated_at = ? WHERE uuid = ?")));
            update.addBindValue(comment);
            update.addBindValue(100000 + moves);
            update.addBindValue(uuid);
            QVERIFY(update.exec());
            Sync sync;
            sync.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            sync.name = QStringLiteral("order");
            sync.body = row;
            Q_EMIT m_core->env()->syncModel.inserted({sync});
        } else {
            other.send(request("sync", "kt-m", {{"data", QJsonObject{{"order", QJsonArray{row}}}}}));
            lastPeerMove = comment;
        }
        ++moves;
        while (waiters.size() < size_t(joinAtMs.size()) && clock.elapsed() >= joinAtMs.at(int(waiters.size()))) {
            const QString id = QStringLiteral("wt-rush-%1").arg(waiters.size());
            waiters.push_back(std::make_unique<ScriptedLink>());
            QVERIFY(link(*waiters.back(), id, -1, QStringLiteral("client")));
            waiters.back()->send(request("initDB", id, {{"tables", QJsonArray{"order"}}}));
        }
        QTest::qWait(50 + random.bounded(50));
    }
    QCOMPARE(int(waiters.size()), int(joinAtMs.size()));
    const auto stored = [] {
        QHash<QString, QString> rows;
        QSqlQuery query(QSqlDatabase::database());
        if (query.exec(QStringLiteral("SELECT uuid, comment FROM `order`"))) {
            while (query.next())
                rows.insert(query.value(0).toString(), query.value(1).toString());
        }
        return rows;
    };
    // Quiet: the other terminal's last move is stored here.
    QTRY_VERIFY_WITH_TIMEOUT(stored().values().contains(lastPeerMove), kWait);
    const QHash<QString, QString> host = stored();
    QCOMPARE(host.size(), kOrders);
    const auto differing = [&host](const ScriptedLink &waiter) {
        const QHash<QString, QString> held = heldOrders(waiter.texts);
        int count = 0;
        for (auto it = host.cbegin(); it != host.cend(); ++it)
            count += held.value(it.key(), QStringLiteral("(missing)")) != it.value() ? 1 : 0;
        return count;
    };
    for (const auto &waiter : waiters)
        QTRY_COMPARE_WITH_TIMEOUT(differing(*waiter), 0, kWait);
    qInfo("%d moves, %d devices joined during the rush: 0 orders differ from the terminal's", moves,
          int(waiters.size()));
}

void TstWebSocketPeer::slowDeviceTakesALargeSetAtItsPace_data()
{
    QTest::addColumn<qint64>("backlog");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a device that pauses its reading keeps its link") << WebSocketPeer::maxDeviceBacklog << true;
    QTest::newRow("a device past its backlog is closed") << qint64(4 * 1024 * 1024) << false;
}

void TstWebSocketPeer::slowDeviceTakesALargeSetAtItsPace()
{
    // A set of some 24 MB reaches two devices on a node that closes a link
    // holding 1 MiB unsent. One takes nothing until the other holds every
    // row (its database busy), then reads slowly: it gets the texts as it
    // takes them, and the other is not held back. Only a backlog past its
    // bound closes the link, with a warning.
    QFETCH(qint64, backlog);
    QFETCH(bool, kept);
    m_node = makeNode(2);
    m_node->setIntervals(0, 60000, 60000);
    m_node->setMaxUnsentBytes(1024 * 1024);
    m_node->setDeviceFeedBounds(256 * 1024, backlog);
    m_node->run();
    dbtest::LogCapture log;
    ScriptedLink fast;
    QVERIFY(link(fast, QStringLiteral("wt-fast"), -1, QStringLiteral("client")));
    SlowDevice slow(64 * 1024, 5);
    QVERIFY(slow.open(m_node->port(), QStringLiteral("wt-slow")));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().contains(QStringLiteral("wt-slow")), kWait);
    slow.stopReading();

    const auto [set, texts] = largeSet(QStringLiteral("big"), 160000, QString(100, QLatin1Char('x')));
    QVERIFY(texts > 10);
    m_node->handToDevices(set);
    QTRY_COMPARE_WITH_TIMEOUT(int(fast.texts.size()), texts, 3 * kWait);
    QCOMPARE(heldOrders(fast.texts).size(), 160000);
    QVERIFY(slow.texts.size() < texts);
    if (!kept) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_node->clientIds().contains(QStringLiteral("wt-slow")), kWait);
        QCOMPARE(logged(QStringLiteral("op=handToDevices status=closing reason=device-backlog id=\"wt-slow\""), 2),
                 1);
        QVERIFY(m_node->clientIds().contains(QStringLiteral("wt-fast")));
        return;
    }
    slow.readSlowly();
    QTRY_VERIFY_WITH_TIMEOUT(slow.texts.size() == texts || !slow.isOpen(), 6 * kWait);
    QVERIFY(slow.isOpen());
    QVERIFY(m_node->clientIds().contains(QStringLiteral("wt-slow")));
    QCOMPARE(logged(QStringLiteral("reason=unsent-bytes")), 0);
    QCOMPARE(logged(QStringLiteral("reason=device-backlog")), 0);
    QCOMPARE(heldOrders(slow.texts), heldOrders(fast.texts));
}

void TstWebSocketPeer::setHandedWhileAnAnswerDrainsFollowsIt()
{
    // A slow device drains an answer of some 8 MB on a node that closes a
    // link holding 1 MiB unsent behind it; a set of some 6 MB is handed
    // meanwhile: it waits for the device behind the answer, and the device
    // gets its tables, then the whole set, on the same link.
    QVERIFY(fillOrders(4000, 2000));
    m_node = makeNode(2);
    m_node->setIntervals(0, 60000, 60000);
    m_node->setMaxUnsentBytes(1024 * 1024);
    m_node->setDeviceFeedBounds(256 * 1024, WebSocketPeer::maxDeviceBacklog);
    m_node->run();
    dbtest::LogCapture log;
    SlowDevice device(64 * 1024, 5);
    QVERIFY(device.open(m_node->port(), QStringLiteral("wt-drain")));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().contains(QStringLiteral("wt-drain")), kWait);
    const QJsonObject ask = request("initDB", "wt-drain", {{"tables", QJsonArray{"order"}}});
    device.send(ask);
    QTRY_VERIFY_WITH_TIMEOUT(m_node->isSendingInitDb(QStringLiteral("wt-drain")), 4 * kWait);
    const auto [set, texts] = largeSet(QStringLiteral("drain"), 40000, QString(100, QLatin1Char('x')));
    QVERIFY(texts > 1);
    m_node->handToDevices(set);
    QTRY_VERIFY_WITH_TIMEOUT(device.texts.size() == 1 + texts || !device.isOpen(), 6 * kWait);
    QVERIFY(device.isOpen());
    QCOMPARE(logged(QStringLiteral("reason=unsent-bytes")), 0);
    const QJsonObject answer = QJsonDocument::fromJson(device.texts.first()).object();
    QCOMPARE(answer.value("request_id"), ask.value("request_id"));
    QCOMPARE(answer.value("payload").toObject().value("order").toArray().size(), 4000);
    QCOMPARE(heldOrders(device.texts.mid(1)).size(), 40000);
}

void TstWebSocketPeer::deviceTakingItsTextsKeepsItsLink_data()
{
    QTest::addColumn<bool>("takes");
    QTest::newRow("a device taking its texts slowly keeps its link") << true;
    QTest::newRow("a device that stops taking them is closed") << false;
}

void TstWebSocketPeer::deviceTakingItsTextsKeepsItsLink()
{
    // Some 4 MB handed to a device that takes 16 KiB every 20 ms and sends
    // nothing but its pongs, on a node pinging every 300 ms: each pong
    // waits seconds behind the texts, yet the device, taking them, keeps
    // its link and gets them all. A device that stops taking anything is
    // closed by the ping check a few cycles later.
    QFETCH(bool, takes);
    constexpr int pingMs = testsupport::paced(300);
    m_node = makeNode(2, pingMs);
    m_node->run();
    dbtest::LogCapture log;
    SlowDevice device(16 * 1024, 20);
    QVERIFY(device.open(m_node->port(), QStringLiteral("wt-taking")));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->clientIds().contains(QStringLiteral("wt-taking")), kWait);
    const auto [set, texts] = largeSet(QStringLiteral("taking"), 30000, QString(100, QLatin1Char('t')));
    m_node->handToDevices(set);
    QTRY_VERIFY_WITH_TIMEOUT(device.received > 1024 * 1024, kWait);
    if (!takes) {
        device.stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!m_node->clientIds().contains(QStringLiteral("wt-taking")), kWait + 4 * pingMs);
        QCOMPARE(logged(QStringLiteral("[SYNC][WEBSOCKET] op=ping id=\"wt-taking\"status=closing")), 1);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(device.texts.size() == texts || !device.isOpen(), 6 * kWait);
    QVERIFY(device.isOpen());
    QVERIFY(m_node->clientIds().contains(QStringLiteral("wt-taking")));
    QCOMPARE(logged(QStringLiteral("status=closing")), 0);
    QCOMPARE(heldOrders(device.texts).size(), 30000);
}

void TstWebSocketPeer::devicesGetTheSetsInTheOrderStored_data()
{
    QTest::addColumn<bool>("received");
    QTest::newRow("the terminal's own batch") << false;
    QTest::newRow("a set received from a terminal") << true;
}

void TstWebSocketPeer::devicesGetTheSetsInTheOrderStored()
{
    // A large set stored (cut into texts on the feed's worker), then at
    // once a small one changing one of its rows at the same time: the
    // device gets the small one last, so it ends with its row.
    QFETCH(bool, received);
    m_node = makeNode(1);
    m_node->setIntervals(0, 60000, 60000);
    m_node->run();
    ScriptedLink device;
    QVERIFY(link(device, QStringLiteral("wt-order"), -1, QStringLiteral("client")));
    ScriptedLink other;
    if (received)
        QVERIFY(link(other, QStringLiteral("kt-a"), 2));
    const QString uuid = QStringLiteral("ordered-%1").arg(received);
    const auto [set, texts] = largeSet(uuid, 100000, QStringLiteral("large"));
    const QJsonObject row = orderRow(uuid + QStringLiteral("-7"), 7, QStringLiteral("small"), 500);
    m_node->handToDevices(set);
    if (received) {
        other.send(request("sync", "kt-a", {{"data", QJsonObject{{"order", QJsonArray{row}}}}}));
    } else {
        Sync sync;
        sync.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        sync.name = QStringLiteral("order");
        sync.body = row;
        Q_EMIT m_core->env()->syncModel.inserted({sync});
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(device.texts.size()), texts + 1, 3 * kWait);
    QVERIFY(device.texts.last().contains(QStringLiteral("\"small\"")));
    QCOMPARE(heldComment(device.texts, uuid + QStringLiteral("-7")), QStringLiteral("small"));
}

QTEST_MAIN(TstWebSocketPeer)
#include "tst_websocketpeer.moc"
