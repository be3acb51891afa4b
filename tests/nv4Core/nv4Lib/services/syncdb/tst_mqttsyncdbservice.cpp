#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/receiptitem.h"
#include "dbtestsupport.h"
#include "logictestsupport.h"
#include "mqttbrokersupport.h"
#include "peernodesupport.h"
#include "services/logic/logicservice.h"
#include "services/nvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/mqtt/mqttclient.h"
#include "services/syncdb/mqttsyncdbservice.h"
#include "testsupport.h"

using logictest::LogicDatabase;

namespace {

constexpr int kWait = 10000;
const QString kBase = QStringLiteral("dom/point/7");

struct Received
{
    QString topic;
    QJsonObject object;
    QByteArray payload;
    qint64 at; // ms on the test's clock
};

// A plain client that listens to everything of the point.
class Listener : public QObject
{
public:
    Listener(const mqtttest::Broker &broker, const QElapsedTimer &clock)
        : m_clock(clock)
    {
        client.setHostname(QStringLiteral("127.0.0.1"));
        client.setPort(broker.port());
        client.setUsername(broker.user());
        client.setPassword(broker.password());
        connect(&client, &MqttClient::stateChanged, this, [this](MqttClient::ClientState state) {
            if (state == MqttClient::Connected)
                client.subscribe(kBase + QStringLiteral("/#"), 1);
        });
        connect(&client, &MqttClient::messageReceived, this, [this](const MqttMessage &m) {
            messages << Received{m.topic(), QJsonDocument::fromJson(m.payload()).object(), m.payload(),
                                 m_clock.elapsed()};
        });
        client.connectToHost();
    }

    QList<Received> on(const QString &topic, const QString &from = QString()) const
    {
        QList<Received> list;
        for (const Received &r : messages)
            if (r.topic == topic && (from.isNull() || r.object.value("from").toString() == from))
                list << r;
        return list;
    }

    MqttClient client;
    QList<Received> messages;

private:
    const QElapsedTimer &m_clock;
};

// One terminal of the point: its own session, logic service, local
// synchronisation and server synchronisation, wired as the core wires them.
struct Terminal
{
    Terminal(const mqtttest::Broker &broker, const QString &uuid, bool master, int userId,
             const QString &password = QString(), int offlineMs = 300)
    {
        env = std::make_unique<AppEnv>();
        env->domain.set(QStringLiteral("dom"));
        env->uuid.set(uuid);
        PointConfig point;
        point.id = 7;
        env->pointConfig.set(point);
        TermianlConfig terminal;
        terminal.is_master = master;
        terminal.user_id = userId;
        terminal.terminal_name = QStringLiteral("Terminal ") + uuid;
        env->terminalConfig.set(terminal);
        MqttConfig mqtt;
        mqtt.enabled = true;
        mqtt.host = QStringLiteral("127.0.0.1");
        mqtt.port = broker.port();
        mqtt.login = broker.user();
        mqtt.password = password.isNull() ? broker.password() : password;
        mqtt.offline_check_timeout = offlineMs;
        env->mqttConfig.set(mqtt);
        LocalSyncConfig local;
        local.type = QStringLiteral("mqtt");
        env->localSyncConfig.set(local);
        logic = std::make_unique<LogicService>(env.get());
        api = std::make_unique<NVAPI>();
        server = std::make_unique<BackSyncDBService>(api.get(), env.get());
        sync = std::make_unique<LocalSyncDBService>(env.get(), logic.get());
        QObject::connect(sync.get(), &ILocalSyncDbService::needBackSync, server.get(),
                         &BackSyncDBService::insertBackSync);
    }

    ~Terminal()
    {
        sync.reset();
        server->stop();
        QThreadPool::globalInstance()->waitForDone();
        server.reset();
        api.reset();
        logic.reset();
        QCoreApplication::processEvents();
        env.reset();
    }

    // Starts the transport with a short heartbeat.
    MqttSyncDBService *start(int heartbeatMs = 200)
    {
        sync->run();
        auto *mqtt = qobject_cast<MqttSyncDBService *>(sync->transport());
        if (mqtt)
            mqtt->setHeartbeatInterval(heartbeatMs);
        return mqtt;
    }

    MqttSyncDBService *mqtt() const { return qobject_cast<MqttSyncDBService *>(sync->transport()); }

    void setEnabled(bool enabled)
    {
        MqttConfig config = env->mqttConfig.value();
        config.enabled = enabled;
        env->mqttConfig.set(config);
    }

    std::unique_ptr<AppEnv> env;
    std::unique_ptr<LogicService> logic;
    std::unique_ptr<NVAPI> api;
    std::unique_ptr<BackSyncDBService> server;
    std::unique_ptr<LocalSyncDBService> sync;
};

Sync outboxRow(const QString &table, const QString &entity, const QJsonObject &body)
{
    static int n = 0;
    Sync row;
    row.uuid = QStringLiteral("row-%1").arg(++n);
    row.entity_uuid = entity;
    row.name = table;
    row.body = body;
    row.updated_at = 100;
    return row;
}

// A plain client of the test's own, linked to the broker.
bool linkUp(MqttClient &client, const mqtttest::Broker &broker)
{
    client.setHostname(QStringLiteral("127.0.0.1"));
    client.setPort(broker.port());
    client.setUsername(broker.user());
    client.setPassword(broker.password());
    client.connectToHost();
    return QTest::qWaitFor([&] { return client.state() == MqttClient::Connected; }, kWait);
}

// Publishes `count` change sets from ever new senders, each with a dish
// dated ten days ahead, as fast as the broker takes them; true once the
// broker has taken them all.
bool floodBroker(const mqtttest::Broker &broker, int count, const QString &tag)
{
    MqttClient flooder;
    if (!linkUp(flooder, broker))
        return false;
    const qint64 ahead = QDateTime::currentSecsSinceEpoch() + 10 * 86400;
    for (int i = 0; i < count; ++i) {
        const QJsonObject row{{"uuid", QStringLiteral("o-%1-%2").arg(tag).arg(i)}, {"comment", "flood"}, {"updated_at", 100}};
        const QJsonObject dish{{"uuid", QStringLiteral("ri-%1-%2").arg(tag).arg(i)}, {"updated_at", ahead}};
        const QJsonObject message{
            {"content", QJsonObject{{"order", QJsonArray{row}}, {"receipt_item", QJsonArray{dish}}}},
            {"from", QStringLiteral("kt-%1-%2").arg(tag).arg(i)}};
        if (flooder.publish(kBase, QJsonDocument(message).toJson(QJsonDocument::Compact), 1) < 0)
            return false;
        if (i % 100 == 99)
            QCoreApplication::processEvents();
    }
    // The broker has taken the whole flood once the flooder hears its own
    // last message back (a client's messages keep their order).
    bool ended = false;
    QObject::connect(&flooder, &MqttClient::messageReceived, &flooder,
                     [&](const MqttMessage &message) { ended = ended || message.topic() == kBase + "-end"; });
    if (!flooder.subscribe(kBase + "-end", 1) || flooder.publish(kBase + "-end", "end", 1) < 0)
        return false;
    const bool taken = QTest::qWaitFor([&] { return ended; }, 60000);
    flooder.disconnectFromHost();
    return taken;
}

// Waits until the terminals have ended the asking their new links make and
// each has heard every other after it, so that none publishes its unsent
// rows again for another later on; true then.
bool askingsEnded(const QList<MqttSyncDBService *> &terminals)
{
    if (!QTest::qWaitFor([&] { return std::none_of(terminals.begin(), terminals.end(),
                                                   [](MqttSyncDBService *t) { return t->isAsking(); }); },
                         testsupport::paced(kWait)))
        return false;
    std::vector<std::unique_ptr<QSignalSpy>> heard;
    for (MqttSyncDBService *t : terminals)
        heard.push_back(std::make_unique<QSignalSpy>(t, &ILocalSyncDbService::heartbitDevice));
    const auto heardEveryOther = [&] {
        for (qsizetype i = 0; i < terminals.size(); ++i) {
            QSet<QString> senders;
            for (const auto &args : *heard.at(i))
                senders << QStringLiteral("kt-") + args.at(0).value<LocalDevice>().uuid;
            for (qsizetype j = 0; j < terminals.size(); ++j) {
                if (j != i && !senders.contains(terminals.at(j)->senderId()))
                    return false;
            }
        }
        return true;
    };
    if (!QTest::qWaitFor(heardEveryOther, testsupport::paced(kWait)))
        return false;
    // Their looks for unsent rows have run.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return true;
}

// True when one of the sets the updater handed on holds the order.
bool appliedOrder(const QSignalSpy &spy, const QString &uuid)
{
    for (const auto &args : spy)
        for (const QJsonValue &row : args.at(0).toJsonObject().value("order").toArray())
            if (row.toObject().value("uuid").toString() == uuid)
                return true;
    return false;
}

int rowsOf(const LocalDeviceModel *model, const QString &uuid)
{
    int n = 0;
    for (const LocalDevice &d : model->devices())
        n += d.uuid == uuid ? 1 : 0;
    return n;
}

} // namespace

// Two terminals of one point and a listener on a real broker (mosquitto on
// 127.0.0.1): changes, confirmations, heartbeats, bad messages, switching
// off and on, wrong credentials, a broker that goes away and comes back.
class TstMqttSyncDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void clientConnectsPublishesAndReceives();
    void clientRefusedAndUnreachable();
    void deferredPublicationsLeaveAfterTheOthers();
    void changesTravelBetweenTerminals();
    void manualPublishReplacesPending();
    void garbageChangesNothing();
    void keptRowGoesOnAsTheMasterDecidedOnArrival_data();
    void keptRowGoesOnAsTheMasterDecidedOnArrival();
    void enabledSwitchesTheLink();
    void wrongPasswordRetriesQuietly();
    void brokerGoneAndBack();
    void changesMadeWhileTheBrokerIsAwayArrive();
    void stopEndsReconnection();
    void newerRowWinsInOneMessage();
    void terminalBackAfterASilenceIsCaughtUp();
    void terminalBackBeforeItIsMissedIsCaughtUp();
    void burstIsHandledWithoutRecursion();
    void payloadsAreBounded();
    void changesGoInSetsATerminalTakes_data();
    void changesGoInSetsATerminalTakes();
    void readingPausesWhileSetsAreApplied_data();
    void readingPausesWhileSetsAreApplied();
    void sendersNotHeardNeverHoldUpATerminal();
    void terminalsTakeChangesAgainAfterAFlood_data();
    void terminalsTakeChangesAgainAfterAFlood();
    void terminalAsksAgainWhenAFloodGoesOnAfterItAsked();
    void terminalWithABacklogIsTakenAtOnce_data();
    void terminalWithABacklogIsTakenAtOnce();

private:
    std::unique_ptr<mqtttest::Broker> m_broker;
    std::unique_ptr<LogicDatabase> m_db;
    QElapsedTimer m_clock;
};

void TstMqttSyncDBService::initTestCase()
{
    logictest::setApplicationNames("tst_mqttsyncdbservice");
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_db = std::make_unique<LogicDatabase>();
    m_broker = std::make_unique<mqtttest::Broker>();
    QVERIFY(m_broker->start());
    m_clock.start();
}

void TstMqttSyncDBService::init()
{
    if (!m_broker->isRunning())
        QVERIFY(m_broker->start());
    m_db->clear();
}

void TstMqttSyncDBService::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void TstMqttSyncDBService::cleanupTestCase()
{
    m_broker.reset();
    m_db.reset();
}

void TstMqttSyncDBService::clientConnectsPublishesAndReceives()
{
    Listener listener(*m_broker, m_clock);
    QTRY_VERIFY_WITH_TIMEOUT(listener.client.state() == MqttClient::Connected, kWait);
    MqttClient sender;
    QSignalSpy states(&sender, &MqttClient::stateChanged);
    sender.setHostname(QStringLiteral("localhost"));
    sender.setPort(m_broker->port());
    sender.setUsername(m_broker->user());
    sender.setPassword(m_broker->password());
    QCOMPARE(sender.publish(kBase, "{}", 1), -1); // not connected
    sender.connectToHost();
    QCOMPARE(sender.state(), MqttClient::Connecting);
    QTRY_VERIFY_WITH_TIMEOUT(sender.state() == MqttClient::Connected, kWait);
    // The listener's subscription is made on connection: publish until heard.
    QTRY_VERIFY_WITH_TIMEOUT((sender.publish(kBase + "/x", "ping", 1), !listener.on(kBase + "/x").isEmpty()),
                             kWait);
    QCOMPARE(listener.on(kBase + "/x").first().payload, QByteArray("ping"));
    const QByteArray big(200000, 'z');
    QVERIFY(sender.publish(kBase + "/big", big, 1) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(!listener.on(kBase + "/big").isEmpty(), kWait);
    QCOMPARE(listener.on(kBase + "/big").first().payload, big);
    sender.disconnectFromHost();
    QCOMPARE(sender.state(), MqttClient::Disconnected);
    QCOMPARE(sender.error(), MqttClient::NoError);
    const QList<MqttClient::ClientState> seen = [&] {
        QList<MqttClient::ClientState> list;
        for (const auto &args : states)
            list << args.at(0).value<MqttClient::ClientState>();
        return list;
    }();
    QCOMPARE(seen, (QList<MqttClient::ClientState>{MqttClient::Connecting, MqttClient::Connected,
                                                   MqttClient::Disconnected}));
}

void TstMqttSyncDBService::clientRefusedAndUnreachable()
{
    MqttClient refused;
    refused.setHostname(QStringLiteral("127.0.0.1"));
    refused.setPort(m_broker->port());
    refused.setUsername(m_broker->user());
    refused.setPassword(QStringLiteral("wrong"));
    refused.connectToHost();
    QTRY_VERIFY_WITH_TIMEOUT(refused.state() == MqttClient::Disconnected, kWait);
    QCOMPARE(refused.error(), MqttClient::NotAuthorized);

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    MqttClient unreachable;
    unreachable.setHostname(QStringLiteral("127.0.0.1"));
    unreachable.setPort(port);
    unreachable.connectToHost();
    QTRY_VERIFY_WITH_TIMEOUT(unreachable.state() == MqttClient::Disconnected, kWait);
    QCOMPARE(unreachable.error(), MqttClient::TransportError);
}

void TstMqttSyncDBService::deferredPublicationsLeaveAfterTheOthers()
{
    MqttClient receiver;
    QStringList heard;
    connect(&receiver, &MqttClient::messageReceived, &receiver,
            [&](const MqttMessage &m) { heard << QString::fromUtf8(m.payload()); });
    QVERIFY(linkUp(receiver, *m_broker));
    QVERIFY(receiver.subscribe(kBase + QStringLiteral("/order/#"), 1));
    MqttClient sender;
    QVERIFY(linkUp(sender, *m_broker));
    QTest::qWait(200); // the subscription has been made
    dbtest::LogCapture capture;

    // More confirmations than the client keeps, all at once: the first fill
    // the library's window, the oldest of the rest are dropped.
    constexpr int over = 100;
    constexpr int deferred = MqttClient::maxDeferred + over;
    for (int i = 0; i < deferred; ++i)
        QVERIFY(sender.publishDeferred(kBase + QStringLiteral("/order/confirm"), QByteArray("c-") + QByteArray::number(i), 1));
    QCOMPARE(sender.inFlightCount(), MqttClient::maxInFlight);
    QCOMPARE(sender.deferredCount(), MqttClient::maxDeferred);
    // An own publication leaves after those in the window, before the rest.
    QVERIFY(sender.publish(kBase + QStringLiteral("/order/own"), "own", 1) >= 0);

    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), MqttClient::maxInFlight + MqttClient::maxDeferred + 1, 30000);
    QStringList expected;
    for (int i = 0; i < MqttClient::maxInFlight; ++i)
        expected << QStringLiteral("c-%1").arg(i);
    expected << QStringLiteral("own");
    for (int i = deferred - MqttClient::maxDeferred; i < deferred; ++i)
        expected << QStringLiteral("c-%1").arg(i);
    QCOMPARE(heard, expected);
    QTRY_COMPARE_WITH_TIMEOUT(sender.inFlightCount(), 0, kWait);
    QCOMPARE(sender.deferredCount(), 0);
    const auto dropped = dbtest::LogCapture::matching("[MQTT] op=publish status=dropped reason=queue-full");
    QCOMPARE(dropped.size(), 1);
    QVERIFY(dropped.first().text.contains(" count=1"));

    // Not linked, nothing is taken.
    sender.disconnectFromHost();
    QVERIFY(!sender.publishDeferred(kBase + QStringLiteral("/order/confirm"), "late", 1));

    // A link lost with its window full: what waited goes on the next link.
    sender.connectToHost();
    QTRY_COMPARE_WITH_TIMEOUT(sender.state(), MqttClient::Connected, kWait);
    for (int i = 0; i < MqttClient::maxInFlight + 5; ++i)
        QVERIFY(sender.publishDeferred(kBase + QStringLiteral("/order/confirm"), QByteArray("r-") + QByteArray::number(i), 1));
    QCOMPARE(sender.deferredCount(), 5);
    m_broker->stop();
    QTRY_COMPARE_WITH_TIMEOUT(sender.state(), MqttClient::Disconnected, kWait);
    QVERIFY(m_broker->start());
    sender.connectToHost();
    QTRY_COMPARE_WITH_TIMEOUT(sender.state(), MqttClient::Connected, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(sender.deferredCount(), 0, kWait);
}

void TstMqttSyncDBService::changesTravelBetweenTerminals()
{
    Listener listener(*m_broker, m_clock);
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    QSignalSpy tables(b.env.get(), &AppEnv::tablesChanged);
    QSignalSpy aBack(a.sync.get(), &ILocalSyncDbService::needBackSync);
    MqttSyncDBService *ma = a.start();
    MqttSyncDBService *mb = b.start();
    QVERIFY(ma && mb);
    QSignalSpy aApplied(ma->updater(), &EntitiesUpdater::needBackSync);
    QTRY_VERIFY_WITH_TIMEOUT(listener.client.state() == MqttClient::Connected, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && b.sync->isConnect(), kWait);
    QCOMPARE(ma->senderId(), QStringLiteral("kt-uuid-A"));
    QCOMPARE(ma->topicBase(), kBase);

    // Each lists the other from its heartbeats, never itself.
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(b.sync->deviceModel(), "uuid-A") == 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(a.sync->deviceModel(), "uuid-B") == 1, kWait);
    const LocalDevice seenA = b.sync->deviceModel()->devices().at(b.sync->deviceModel()->indexOf(
        LocalDevice::fromJson(QJsonObject{{"uuid", "uuid-A"}, {"type", "terminal"}})));
    QCOMPARE(seenA.name, QStringLiteral("Terminal uuid-A"));
    QCOMPARE(seenA.terminal_user_id, 11);
    QVERIFY(seenA.online && !seenA.is_master);
    QCOMPARE(rowsOf(a.sync->deviceModel(), "uuid-A"), 0);
    QCOMPARE(rowsOf(b.sync->deviceModel(), "uuid-B"), 0);
    QVERIFY(askingsEnded({ma, mb}));
    // (The heartbeat that B sends as it links may come before the listener
    // has subscribed.)
    QTRY_VERIFY_WITH_TIMEOUT(!listener.on(kBase + "/heartbeat", "kt-uuid-B").isEmpty(), kWait);
    const QList<Received> beats = listener.on(kBase + "/heartbeat", "kt-uuid-B");
    QCOMPARE(beats.first().object,
             (QJsonObject{{"from", "kt-uuid-B"}, {"type", "terminal"}, {"uuid", "uuid-B"},
                          {"name", "Terminal uuid-B"}, {"terminal_user_id", 12}, {"is_master", true}}));

    // Three batches 500 ms apart leave as one message, started by the first.
    Order first;
    first.uuid = QStringLiteral("o-1");
    first.updated_at = 100;
    first.set_shift_uuid(QStringLiteral("s-1"));
    first.set_comment(QStringLiteral("a"));
    first.set_number(QStringLiteral("1"));
    Order second;
    second.uuid = QStringLiteral("o-1");
    second.updated_at = 100;
    second.set_number(QStringLiteral("2"));
    second.set_status(QStringLiteral("cooking"));
    ReceiptItem dish;
    dish.uuid = QStringLiteral("ri-1");
    dish.updated_at = 100;
    dish.set_receipt_uuid(QStringLiteral("r-1"));
    dish.set_in_work(true);
    qint64 firstAt = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            QTest::qWait(500);
        QFuture<void> queued = i == 0 ? a.env->syncModel.insert(first)
                               : i == 1 ? a.env->syncModel.insert(second)
                                        : a.env->syncModel.insert(dish);
        QVERIFY(testsupport::waitForFinished(queued));
        if (i == 0)
            firstAt = m_clock.elapsed();
        QVERIFY(listener.on(kBase, "kt-uuid-A").isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!listener.on(kBase, "kt-uuid-A").isEmpty(), kWait);
    const Received change = listener.on(kBase, "kt-uuid-A").first();
    QVERIFY2(change.at - firstAt >= 1300, qPrintable(QString::number(change.at - firstAt)));
    QCOMPARE(listener.on(kBase, "kt-uuid-A").size(), 1);
    const QJsonObject orderBody = MqttSyncDBService::mergeJsons(first.changedToJson(), second.changedToJson());
    QCOMPARE(orderBody.value("comment").toString(), QStringLiteral("a"));
    QCOMPARE(orderBody.value("number").toString(), QStringLiteral("2"));
    QCOMPARE(change.object.value("content").toObject(),
             (QJsonObject{{"order", QJsonArray{orderBody}}, {"receipt_item", QJsonArray{dish.changedToJson()}}}));
    QCOMPARE(change.object.keys(), (QStringList{"content", "from"}));

    // B stores the rows and tells its views.
    QTRY_VERIFY_WITH_TIMEOUT(m_db->scalar("SELECT number FROM `order` WHERE uuid = 'o-1'").toString() == "2",
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_db->scalar("SELECT in_work FROM receipt_item WHERE uuid = 'ri-1'").toInt() == 1,
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &args : tables)
                if (args.at(0).value<TableSet>().contains("order"))
                    return true;
            return false;
        }(),
        kWait);
    QTRY_VERIFY_WITH_TIMEOUT(b.env->newItem.value(), kWait);

    // B, the master, confirms and queues the rows for its upload.
    QTRY_COMPARE_WITH_TIMEOUT(listener.on(kBase + "/confirm").size(), 1, kWait);
    QCOMPARE(listener.on(kBase + "/confirm").first().object, (QJsonObject{{"message_uuid", ""}}));
    // Queued by B: one row per received body, besides A's own three; the
    // dish's body equals A's own row, waiting in the database the two
    // share here, so it is not queued twice.
    QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar("SELECT COUNT(*) FROM sync").toInt(), 4, kWait);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-1'").toInt(), 3);
    QSqlQuery q(m_db->db());
    QVERIFY(q.exec("SELECT body FROM sync WHERE entity_uuid = 'o-1' AND body LIKE '%cooking%' "
                   "AND body LIKE '%\"a\"%'"));
    QVERIFY(q.next());
    QCOMPARE(QJsonDocument::fromJson(q.value(0).toByteArray()).object(), orderBody);

    // A never applies its own message; it confirms and queues nothing.
    QTest::qWait(500);
    QCOMPARE(aApplied.size(), 0);
    QCOMPARE(listener.on(kBase + "/confirm").size(), 1);
    QCOMPARE(aBack.size(), 0);
}

void TstMqttSyncDBService::manualPublishReplacesPending()
{
    Listener listener(*m_broker, m_clock);
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11);
    MqttSyncDBService *ma = a.start();
    QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && listener.client.state() == MqttClient::Connected, kWait);
    ma->setDebounceInterval(300);
    Order order;
    order.uuid = QStringLiteral("o-1");
    order.set_comment(QStringLiteral("first"));
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    QTRY_VERIFY_WITH_TIMEOUT(!listener.on(kBase, "kt-uuid-A").isEmpty(), kWait);
    listener.messages.clear();

    // Rows waiting; an empty manual list keeps them, a list replaces them.
    order.uuid = QStringLiteral("o-2");
    QSignalSpy inserted(&a.env->syncModel, &SyncModel::inserted);
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    QTRY_COMPARE_WITH_TIMEOUT(inserted.size(), 1, kWait);
    QCoreApplication::processEvents();
    ma->manualPublish({});
    ma->manualPublish({outboxRow("keg", "k-1", {{"uuid", "k-1"}})});
    QTRY_VERIFY_WITH_TIMEOUT(!listener.on(kBase, "kt-uuid-A").isEmpty(), kWait);
    QTest::qWait(400);
    QCOMPARE(listener.on(kBase, "kt-uuid-A").size(), 1);
    QCOMPARE(listener.on(kBase, "kt-uuid-A").first().object.value("content").toObject(),
             (QJsonObject{{"keg", QJsonArray{QJsonObject{{"uuid", "k-1"}}}}}));
}

void TstMqttSyncDBService::keptRowGoesOnAsTheMasterDecidedOnArrival_data()
{
    QTest::addColumn<bool>("masterOnArrival");
    QTest::addColumn<bool>("masterWhenDue");
    QTest::newRow("master throughout") << true << true;
    QTest::newRow("master when it arrived only") << true << false;
    QTest::newRow("master when it is due only") << false << true;
}

// A row received twelve minutes ahead is kept; once due it is handed on for
// the upload (once) when this terminal was master when the set arrived, as
// the rest of the set was, whatever it is when the row comes due: it goes
// into the outbox in the commit that takes it out of the kept rows.
void TstMqttSyncDBService::keptRowGoesOnAsTheMasterDecidedOnArrival()
{
    QFETCH(bool, masterOnArrival);
    QFETCH(bool, masterWhenDue);
    Listener listener(*m_broker, m_clock);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), masterOnArrival, 12);
    MqttSyncDBService *mb = b.start(60000);
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect() && listener.client.state() == MqttClient::Connected, kWait);
    // A heartbeat heard shows the subscription is made.
    listener.client.publish(kBase + "/heartbeat", R"({"from":"kt-s","uuid":"u-s","type":"terminal"})", 1);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(b.sync->deviceModel(), "u-s") == 1, kWait);
    QSignalSpy back(b.sync.get(), &ILocalSyncDbService::needBackSync);
    const qint64 now = b.env->nowSeconds();
    const QJsonObject current{{"uuid", "o-now"}, {"shift_uuid", "s-1"}, {"comment", "now"}, {"updated_at", now}};
    const QJsonObject ahead{{"uuid", "o-ahead"}, {"shift_uuid", "s-1"}, {"comment", "kept"}, {"updated_at", now + 720}};
    const QJsonObject message{{"from", "kt-x"},
                              {"message_uuid", "m-1"},
                              {"content", QJsonObject{{"order", QJsonArray{current, ahead}}}}};
    listener.client.publish(kBase, QJsonDocument(message).toJson(QJsonDocument::Compact), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mb->updater()->keptCount(), 1, kWait);
    const auto copies = [&back](const QString &uuid) {
        int n = 0;
        for (const QList<QVariant> &set : std::as_const(back)) {
            for (const QJsonValue &row : set.first().toJsonObject().value("order").toArray())
                n += row.toObject().value("uuid").toString() == uuid ? 1 : 0;
        }
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(copies("o-now"), masterOnArrival ? 1 : 0, kWait);

    TermianlConfig terminal = b.env->terminalConfig.value();
    terminal.is_master = masterWhenDue;
    b.env->terminalConfig.set(terminal);
    b.env->setClock([now] { return QDateTime::fromSecsSinceEpoch(now + 120); });
    mb->updater()->setKeptCheckInterval(20);
    QTRY_COMPARE_WITH_TIMEOUT(mb->updater()->keptCount(), 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar(QStringLiteral("SELECT comment FROM `order` WHERE uuid = 'o-ahead'")).toString(),
                              QStringLiteral("kept"), kWait);
    // A set applied after the due one: its signals have come by then.
    QVERIFY(testsupport::waitForFinished(mb->updater()->update(QJsonObject{{"order", QJsonArray()}})));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-ahead'")).toInt(),
             masterOnArrival ? 1 : 0);
    QCoreApplication::processEvents();
    // Not handed on a second way.
    QCOMPARE(copies("o-ahead"), 0);
    QCOMPARE(copies("o-now"), masterOnArrival ? 1 : 0);
}

void TstMqttSyncDBService::garbageChangesNothing()
{
    Listener listener(*m_broker, m_clock);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    MqttSyncDBService *mb = b.start(60000);
    QSignalSpy applied(mb->updater(), &EntitiesUpdater::needBackSync);
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect() && listener.client.state() == MqttClient::Connected, kWait);
    QTest::qWait(200); // the subscription has been made
    dbtest::LogCapture capture;
    listener.client.publish(kBase, "not json at all", 1);
    listener.client.publish(kBase, "[1,2,3]", 1);
    listener.client.publish(kBase + "/heartbeat", R"({"from":"kt-x","name":"no uuid"})", 1);
    listener.client.publish(kBase + "/heartbeat", R"({"uuid":"u-x","name":"no sender"})", 1);
    // A flood of them, on topics 16 KB long.
    const QString longTopic = kBase + QLatin1Char('/') + QString(16 * 1024, QLatin1Char('t'));
    for (int i = 0; i < 600; ++i) {
        QVERIFY(listener.client.publish(longTopic + QString::number(i), "not json", 1) >= 0);
        QVERIFY(listener.client.publish(kBase + "/heartbeat", R"({"name":"no ids"})", 1) >= 0);
    }
    // A valid heartbeat behind them shows they have been read.
    listener.client.publish(kBase + "/heartbeat", R"({"from":"kt-s","uuid":"u-s","type":"terminal"})", 1);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(b.sync->deviceModel(), "u-s") == 1, 60000);
    QCOMPARE(b.sync->deviceModel()->rowCount(), 1);
    QVERIFY(b.sync->isConnect());
    // The first of each kind is written; the others, within the minute, are
    // counted in the next record of their kind: a handful of records, not
    // one per message, each of them short.
    const auto malformed = dbtest::LogCapture::matching("[MQTT] op=messageReceived status=error reason=not-an-object");
    QCOMPARE(malformed.size(), 1);
    QVERIFY(malformed.first().text.contains(QStringLiteral("count=1")));
    QCOMPARE(dbtest::LogCapture::matching("[MQTT] op=heartbeat status=error reason=incomplete").size(), 1);
    const QList<dbtest::LogRecord> all = capture.records();
    QVERIFY2(all.size() < 20, qPrintable(QString::number(all.size())));
    for (const dbtest::LogRecord &record : all)
        QVERIFY2(record.text.toUtf8().size() < 1024, qPrintable(record.text.left(200)));
    QCOMPARE(listener.on(kBase + "/confirm").size(), 0);
    QCOMPARE(applied.size(), 0);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM `order`").toInt(), 0);
}

void TstMqttSyncDBService::enabledSwitchesTheLink()
{
    Listener listener(*m_broker, m_clock);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    MqttSyncDBService *mb = b.start();
    QSignalSpy connected(b.sync.get(), &ILocalSyncDbService::connectedChanged);
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect() && listener.client.state() == MqttClient::Connected, kWait);

    b.setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(!b.sync->isConnect(), kWait);
    QVERIFY(!mb->isReconnectTimerActive());
    const int beats = listener.on(kBase + "/heartbeat", "kt-uuid-B").size();
    QTest::qWait(600);
    QVERIFY(!b.sync->isConnect());
    QVERIFY(listener.on(kBase + "/heartbeat", "kt-uuid-B").size() <= beats + 1);

    b.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect(), kWait);
    // Subscribed again: a terminal heard after the reconnection is listed.
    QTRY_VERIFY_WITH_TIMEOUT(
        (listener.client.publish(kBase + "/heartbeat", R"({"from":"kt-n","uuid":"u-n","type":"terminal"})", 1),
         rowsOf(b.sync->deviceModel(), "u-n") == 1),
        kWait);
    QVERIFY(connected.size() >= 3);
}

void TstMqttSyncDBService::wrongPasswordRetriesQuietly()
{
    dbtest::LogCapture capture;
    {
        Terminal c(*m_broker, QStringLiteral("uuid-C"), false, 13, QStringLiteral("not-the-password"), 200);
        MqttSyncDBService *mc = c.start();
        QVERIFY(mc);
        QTRY_VERIFY_WITH_TIMEOUT(
            dbtest::LogCapture::matching("[MQTT] op=stateChanged state=Connecting").size() >= 4, kWait);
        QVERIFY(!c.sync->isConnect());
        QVERIFY(mc->isReconnectTimerActive());
    }
    const auto warnings = dbtest::LogCapture::matching("[MQTT] op=connect status=error");
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().text.contains("reason=not-authorized"));
    QCOMPARE(warnings.first().level, 2);
    for (const QString &text : dbtest::LogCapture::texts())
        QVERIFY2(!text.contains("not-the-password"), qPrintable(text));
}

void TstMqttSyncDBService::brokerGoneAndBack()
{
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12, QString(), 200);
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect(), kWait);
    dbtest::LogCapture capture;
    m_broker->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!b.sync->isConnect(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        dbtest::LogCapture::matching("[MQTT] op=stateChanged state=Connecting").size() >= 3, kWait);
    QCOMPARE(dbtest::LogCapture::matching("[MQTT] op=connect status=error").size(), 1);
    QVERIFY(m_broker->start());
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect(), kWait);
    QCOMPARE(dbtest::LogCapture::matching("[MQTT] op=connect status=error").size(), 1);
    QCOMPARE(dbtest::LogCapture::matching("[MQTT] op=connect status=ok").size(), 1);
}

void TstMqttSyncDBService::changesMadeWhileTheBrokerIsAwayArrive()
{
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11, QString(), 200);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12, QString(), 200);
    MqttSyncDBService *ma = a.start();
    MqttSyncDBService *mb = b.start();
    QVERIFY(ma && mb);
    ma->setDebounceInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && b.sync->isConnect(), kWait);
    QSignalSpy received(mb->updater(), &EntitiesUpdater::needBackSync);
    const auto arrived = [&](const QString &uuid) {
        for (const auto &args : received) {
            for (const QJsonValue &row : args.at(0).toJsonObject().value("order").toArray())
                if (row.toObject().value("uuid").toString() == uuid)
                    return true;
        }
        return false;
    };

    // A change before, one while the broker is away, one after it is back.
    Order order;
    order.uuid = QStringLiteral("o-before");
    order.set_comment(QStringLiteral("before"));
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    QTRY_VERIFY_WITH_TIMEOUT(arrived("o-before"), kWait);
    m_broker->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!a.sync->isConnect() && !b.sync->isConnect(), 30000);
    order.uuid = QStringLiteral("o-meanwhile");
    order.set_comment(QStringLiteral("meanwhile"));
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    QTest::qWait(300);
    QVERIFY(m_broker->start());
    QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && b.sync->isConnect(), kWait);
    order.uuid = QStringLiteral("o-after");
    order.set_comment(QStringLiteral("after"));
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    QTRY_VERIFY_WITH_TIMEOUT(arrived("o-meanwhile") && arrived("o-after"), kWait);
}

void TstMqttSyncDBService::stopEndsReconnection()
{
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12, QString(), 200);
    MqttSyncDBService service(b.env.get(), b.logic.get());
    service.run();
    QTRY_VERIFY_WITH_TIMEOUT(service.isConnect(), kWait);
    service.stop();
    QVERIFY(!service.isConnect());
    QVERIFY(!service.isReconnectTimerActive());
    QTest::qWait(700);
    QVERIFY(!service.isConnect());
    service.run();
    QTRY_VERIFY_WITH_TIMEOUT(service.isConnect(), kWait);
}

void TstMqttSyncDBService::newerRowWinsInOneMessage()
{
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    MqttSyncDBService *ma = a.start();
    MqttSyncDBService *mb = b.start();
    QVERIFY(ma && mb);
    QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && b.sync->isConnect(), kWait);
    QSignalSpy received(mb->updater(), &EntitiesUpdater::needBackSync);
    // The terminal's own newer change of a dish queued before a relayed
    // older one of the same dish: one entry, the newer status.
    ma->setDebounceInterval(50);
    ma->manualPublish({outboxRow("receipt_item", "ri-1", {{"uuid", "ri-1"}, {"status", "ready"}, {"updated_at", 909}}),
                       outboxRow("receipt_item", "ri-1",
                                 {{"uuid", "ri-1"}, {"status", "preparing"}, {"comment", "hot"}, {"updated_at", 881}})});
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), kWait);
    const QJsonArray items = received.first().first().toJsonObject().value("receipt_item").toArray();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().toObject(), (QJsonObject{{"uuid", "ri-1"}, {"status", "ready"}, {"comment", "hot"},
                                                    {"updated_at", 909}}));
}

void TstMqttSyncDBService::terminalBackAfterASilenceIsCaughtUp()
{
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11, QString(), 200);
    MqttSyncDBService *ma = a.start();
    QVERIFY(ma);
    ma->setDebounceInterval(50);
    const auto arrived = [](const QSignalSpy &spy, const QString &uuid) {
        for (const auto &args : spy) {
            for (const QJsonValue &row : args.at(0).toJsonObject().value("order").toArray())
                if (row.toObject().value("uuid").toString() == uuid)
                    return true;
        }
        return false;
    };
    {
        // Terminal C is heard, then goes (killed: no goodbye).
        QSignalSpy heard(ma, &ILocalSyncDbService::heartbitDevice);
        Terminal c(*m_broker, QStringLiteral("uuid-C"), true, 13, QString(), 200);
        QVERIFY(c.start());
        QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && c.sync->isConnect(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kWait);
        QCOMPARE(heard.first().first().value<LocalDevice>().uuid, QStringLiteral("uuid-C"));
    }
    // A change made while it is away reaches nobody.
    Order order;
    order.uuid = QStringLiteral("o-away");
    order.set_comment(QStringLiteral("away"));
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    QTest::qWait(600);

    // Started again, it gets the change once heard again.
    Terminal back(*m_broker, QStringLiteral("uuid-C"), true, 13, QString(), 200);
    MqttSyncDBService *mc = back.start();
    QVERIFY(mc);
    QSignalSpy received(mc->updater(), &EntitiesUpdater::needBackSync);
    QTRY_VERIFY_WITH_TIMEOUT(arrived(received, "o-away"), kWait);
}

void TstMqttSyncDBService::terminalBackBeforeItIsMissedIsCaughtUp()
{
    // Both beat every 3 s, so A takes C for gone after 6 s without its
    // heartbeat. C is killed just after a heartbeat and started again at
    // once: A hears it again before it could miss it, and what A published
    // meanwhile still reaches it.
    constexpr int heartbeatMs = 3000;
    Listener listener(*m_broker, m_clock);
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11, QString(), 200);
    MqttSyncDBService *ma = a.start(heartbeatMs);
    QVERIFY(ma);
    ma->setDebounceInterval(50);
    QTRY_VERIFY_WITH_TIMEOUT(listener.client.state() == MqttClient::Connected, kWait);
    const auto beatsOfC = [&] { return listener.on(kBase + "/heartbeat", "kt-uuid-C").size(); };
    {
        Terminal c(*m_broker, QStringLiteral("uuid-C"), true, 13, QString(), 200);
        QVERIFY(c.start(heartbeatMs));
        QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && c.sync->isConnect(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rowsOf(a.sync->deviceModel(), "uuid-C") == 1, kWait);
        const qsizetype beats = beatsOfC();
        QTRY_VERIFY_WITH_TIMEOUT(beatsOfC() > beats, testsupport::paced(kWait));
    }
    QElapsedTimer away;
    away.start();
    Order order;
    order.uuid = QStringLiteral("o-missed");
    order.set_comment(QStringLiteral("while C was away"));
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    const auto published = [&] {
        for (const Received &r : listener.on(kBase, ma->senderId()))
            if (r.payload.contains("o-missed"))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(published(), kWait);

    Terminal back(*m_broker, QStringLiteral("uuid-C"), true, 13, QString(), 200);
    MqttSyncDBService *mc = back.start(heartbeatMs);
    QVERIFY(mc);
    QSignalSpy received(mc->updater(), &EntitiesUpdater::needBackSync);
    QTRY_VERIFY_WITH_TIMEOUT(back.sync->isConnect(), kWait);
    QVERIFY2(away.elapsed() < heartbeatMs, qPrintable(QStringLiteral("back after %1 ms").arg(away.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(appliedOrder(received, "o-missed"), testsupport::paced(8 * heartbeatMs));
}

void TstMqttSyncDBService::burstIsHandledWithoutRecursion()
{
    // A burst of 20,000 small change messages (QoS 0: the broker passes them
    // on at once, many to a read) to a client that answers every message as
    // the master does (a QoS 1 confirmation): its handler is never entered
    // again before it has returned.
    constexpr int burst = 20000;
    // On another point's topics: the client may still be taking the rest of
    // its burst, and answering it, when the terminals below link, and on
    // their point's topics that would be thousands more sets for them.
    const QString apart = QStringLiteral("dom/point/8");
    MqttClient answering;
    int handled = 0;
    int depth = 0;
    int deepest = 0;
    QObject scope;
    connect(&answering, &MqttClient::messageReceived, &scope, [&](const MqttMessage &m) {
        if (m.topic() != apart + QStringLiteral("/burst"))
            return;
        ++depth;
        deepest = qMax(deepest, depth);
        answering.publish(apart + QStringLiteral("/burst-confirm"), m.payload(), 1);
        --depth;
        ++handled;
    });
    QVERIFY(linkUp(answering, *m_broker));
    QVERIFY(answering.subscribe(apart + QStringLiteral("/burst"), 1));
    MqttClient flood;
    QVERIFY(linkUp(flood, *m_broker));
    QTest::qWait(200); // the subscription has been made
    const auto message = [](int i) {
        return QStringLiteral(R"({"content":{},"from":"kt-flood","message_uuid":"m-%1"})").arg(i).toUtf8();
    };
    for (int i = 0; i < burst; ++i)
        QVERIFY(flood.publish(apart + QStringLiteral("/burst"), message(i), 0) >= 0);
    // The broker drops what a lagging client's queue cannot hold: most of
    // the burst is heard.
    QTRY_VERIFY_WITH_TIMEOUT(handled >= burst / 2, 60000);
    QCOMPARE(deepest, 1);
    QCOMPARE(answering.state(), MqttClient::Connected);

    // The master terminal through the same burst: still linked, and an
    // honest change made after it is applied.
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    MqttSyncDBService *ma = a.start(60000);
    MqttSyncDBService *mb = b.start(60000);
    QVERIFY(ma && mb);
    ma->setDebounceInterval(50);
    QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect() && b.sync->isConnect(), kWait);
    int heard = 0;
    connect(mb->client(), &MqttClient::messageReceived, &scope, [&](const MqttMessage &m) {
        heard += m.topic() == kBase ? 1 : 0;
    });
    QTest::qWait(200);
    for (int i = 0; i < burst; ++i)
        QVERIFY(flood.publish(kBase, message(i), 0) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(heard >= burst / 2, 60000);
    QVERIFY(b.sync->isConnect());
    Order order;
    order.uuid = QStringLiteral("o-honest");
    order.set_comment(QStringLiteral("after the burst"));
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(order)));
    QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar("SELECT comment FROM `order` WHERE uuid = 'o-honest'").toString(),
                              QStringLiteral("after the burst"), 30000);
}

void TstMqttSyncDBService::payloadsAreBounded()
{
    dbtest::LogCapture capture;
    // A client with a bound of its own: payloads up to it are taken, a
    // larger one is dropped with one warning and without a copy.
    MqttClient receiver;
    receiver.setMaxPayloadSize(1000);
    QList<qsizetype> sizes;
    connect(&receiver, &MqttClient::messageReceived, this,
            [&](const MqttMessage &m) { sizes << m.payload().size(); });
    QVERIFY(linkUp(receiver, *m_broker));
    QVERIFY(receiver.subscribe(kBase + QStringLiteral("/bound"), 1));
    MqttClient sender;
    QVERIFY(linkUp(sender, *m_broker));
    QTest::qWait(200);
    for (int size : {999, 1000, 1001, 5})
        QVERIFY(sender.publish(kBase + QStringLiteral("/bound"), QByteArray(size, 'p'), 1) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 3, kWait);
    QCOMPARE(sizes, (QList<qsizetype>{999, 1000, 5}));
    const auto dropped = dbtest::LogCapture::matching("[MQTT] op=messageReceived status=dropped reason=too-large");
    QCOMPARE(dropped.size(), 1);
    QVERIFY(dropped.first().text.contains("size=1001"));
    QCOMPARE(dropped.first().level, 2);

    // A terminal takes what a WebSocket link takes: a change message one
    // byte above it is neither confirmed nor applied, one at the bound is.
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    MqttSyncDBService *mb = b.start(60000);
    QVERIFY(mb);
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect(), kWait);
    Listener listener(*m_broker, m_clock);
    listener.client.setMaxPayloadSize(2 * ILocalSyncDbService::maxMessageSize);
    QTRY_VERIFY_WITH_TIMEOUT(listener.client.state() == MqttClient::Connected, kWait);
    QTest::qWait(200);
    capture.clear();
    const auto message = [](const QString &uuid, qsizetype size) {
        QJsonObject row{{"uuid", uuid}, {"comment", ""}, {"updated_at", 100}};
        const QJsonObject shell{{"content", QJsonObject{{"order", QJsonArray{row}}}},
                                {"from", "kt-big"},
                                {"message_uuid", uuid}};
        const qsizetype empty = QJsonDocument(shell).toJson(QJsonDocument::Compact).size();
        row.insert("comment", QString(size - empty, QLatin1Char('c')));
        const QJsonObject full{{"content", QJsonObject{{"order", QJsonArray{row}}}},
                               {"from", "kt-big"},
                               {"message_uuid", uuid}};
        return QJsonDocument(full).toJson(QJsonDocument::Compact);
    };
    const QByteArray over = message(QStringLiteral("o-over"), ILocalSyncDbService::maxMessageSize + 1);
    const QByteArray at = message(QStringLiteral("o-at"), ILocalSyncDbService::maxMessageSize);
    QCOMPARE(over.size(), ILocalSyncDbService::maxMessageSize + 1);
    QCOMPARE(at.size(), ILocalSyncDbService::maxMessageSize);
    QVERIFY(sender.publish(kBase, over, 1) >= 0);
    QVERIFY(sender.publish(kBase, at, 1) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-at'").toInt(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(listener.on(kBase + "/confirm").size(), 1, kWait);
    QCOMPARE(listener.on(kBase + "/confirm").first().object.value("message_uuid").toString(), QStringLiteral("o-at"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-over'").toInt(), 0);
    QCOMPARE(dbtest::LogCapture::matching("[MQTT] op=messageReceived status=dropped").size(), 1);
}

void TstMqttSyncDBService::changesGoInSetsATerminalTakes_data()
{
    QTest::addColumn<QList<int>>("commentLetters");
    QTest::addColumn<int>("least");

    // Five orders of 6 MB: no two fit in one set, however they are cut.
    QTest::newRow("rows past the bound") << QList<int>(5, 6 * 1024 * 1024) << 3;
    // Three changes of one order past the bound together: one set, merged.
    QTest::newRow("an order's changes together") << QList<int>{-6 * 1024 * 1024, -6 * 1024 * 1024, -6 * 1024 * 1024}
                                                 << 1;
    // The second passes the bound alone: set aside, the others go.
    QTest::newRow("a row too large alone") << QList<int>{3 * 1024 * 1024, 17 * 1024 * 1024, 3 * 1024 * 1024} << 1;
}

void TstMqttSyncDBService::changesGoInSetsATerminalTakes()
{
    // A negative length: a change of one order "o-same" rather than an
    // order of its own.
    QFETCH(QList<int>, commentLetters);
    QFETCH(int, least);

    dbtest::LogCapture capture;
    Listener listener(*m_broker, m_clock);
    listener.client.setMaxPayloadSize(4 * ILocalSyncDbService::maxMessageSize);
    Terminal a(*m_broker, QStringLiteral("uuid-A"), false, 11);
    MqttSyncDBService *ma = a.start(60000);
    QVERIFY(ma);
    QTRY_VERIFY_WITH_TIMEOUT(listener.client.state() == MqttClient::Connected, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(a.sync->isConnect(), kWait);
    QTest::qWait(500);
    capture.clear();

    // The rows of one commit, announced together.
    QList<Order> orders;
    QSet<QString> expected;
    QString tooLarge;
    for (int i = 0; i < commentLetters.size(); ++i) {
        const int letters = qAbs(commentLetters.at(i));
        Order order;
        order.uuid = commentLetters.at(i) < 0 ? QStringLiteral("o-same") : QStringLiteral("o-%1").arg(i);
        order.updated_at = 100 + i;
        order.set_comment(QString(letters, QLatin1Char('a' + i)));
        orders << order;
        if (letters > ILocalSyncDbService::maxMessageSize)
            tooLarge = order.uuid;
        else
            expected << order.uuid;
    }
    QVERIFY(testsupport::waitForFinished(a.env->syncModel.insert(orders)));

    // Every set within what a terminal takes; every order that fits one
    // arrives, the newest change of one order among them.
    const auto arrived = [&] {
        QSet<QString> uuids;
        for (const Received &r : listener.on(kBase, "kt-uuid-A"))
            for (const QJsonValue &row : r.object.value("content").toObject().value("order").toArray())
                uuids << row.toObject().value("uuid").toString();
        return uuids;
    };
    QTRY_COMPARE_WITH_TIMEOUT(arrived(), expected, testsupport::paced(30000));
    QTest::qWait(500);
    const QList<Received> sets = listener.on(kBase, "kt-uuid-A");
    QVERIFY2(sets.size() >= least, qPrintable(QString::number(sets.size())));
    for (const Received &set : sets) {
        QVERIFY2(set.payload.size() <= ILocalSyncDbService::maxMessageSize, qPrintable(QString::number(set.payload.size())));
        for (const QJsonValue &row : set.object.value("content").toObject().value("order").toArray()) {
            if (row.toObject().value("uuid").toString() == QStringLiteral("o-same"))
                QCOMPARE(row.toObject().value("comment").toString().front(), QLatin1Char('c'));
        }
    }
    const auto setAside = dbtest::LogCapture::matching("[MQTT] op=publish status=set-aside reason=row-too-large");
    QCOMPARE(setAside.size(), tooLarge.isEmpty() ? 0 : 1);
    if (!tooLarge.isEmpty())
        QVERIFY(setAside.first().text.contains(QStringLiteral("uuid=\"%1\"").arg(tooLarge)));
}

void TstMqttSyncDBService::readingPausesWhileSetsAreApplied_data()
{
    QTest::addColumn<int>("maxSets");
    QTest::addColumn<qint64>("maxBytes");
    QTest::newRow("two sets") << 2 << qint64(1024 * 1024 * 1024);
    QTest::newRow("bytes of about three sets") << 1000 << qint64(6000);
}

void TstMqttSyncDBService::readingPausesWhileSetsAreApplied()
{
    QFETCH(int, maxSets);
    QFETCH(qint64, maxBytes);
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    MqttSyncDBService *mb = b.start(60000);
    QVERIFY(mb);
    mb->setApplyingBounds(maxSets, maxBytes);
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect(), kWait);
    // Measured at every message the master's client hands over: the sets
    // heard whose rows are not stored yet (a set is stored before its
    // applying ends, so this is never more than the master counts).
    constexpr int sets = 100;
    QList<qint64> sizes;
    int mostSets = 0;
    qint64 mostBytes = 0;
    bool paused = false;
    QObject scope;
    connect(mb->client(), &MqttClient::messageReceived, &scope, [&](const MqttMessage &m) {
        if (m.topic() != kBase)
            return;
        sizes << m.payload().size();
        const int stored = m_db->scalar("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'o-burst-%'").toInt();
        mostSets = qMax(mostSets, int(sizes.size()) - stored);
        qint64 bytes = 0;
        for (qsizetype i = stored; i < sizes.size(); ++i)
            bytes += sizes.at(i);
        mostBytes = qMax(mostBytes, bytes);
        paused = paused || mb->client()->isReadingPaused();
    });
    MqttClient sender;
    QVERIFY(linkUp(sender, *m_broker));
    // A terminal heard on the link: its sets are all taken, in their order.
    QVERIFY(sender.publish(kBase + QStringLiteral("/heartbeat"),
                           R"({"from":"kt-p","type":"terminal","uuid":"uuid-p","name":"P"})", 1) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(b.sync->deviceModel(), "uuid-p"), 1, kWait);
    const QString padding(1800, QLatin1Char('p'));
    for (int i = 0; i < sets; ++i) {
        const QJsonObject row{{"uuid", QStringLiteral("o-burst-%1").arg(i, 3, 10, QLatin1Char('0'))},
                              {"comment", padding},
                              {"updated_at", 100}};
        const QJsonObject message{{"content", QJsonObject{{"order", QJsonArray{row}}}}, {"from", "kt-p"}};
        QVERIFY(sender.publish(kBase, QJsonDocument(message).toJson(QJsonDocument::Compact), 1) >= 0);
    }
    // Every set arrives, in its order, however often reading paused.
    QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'o-burst-%'").toInt(), sets,
                              30000);
    QCOMPARE(sizes.size(), sets);
    QVERIFY(paused);
    const qint64 largest = *std::max_element(sizes.cbegin(), sizes.cend());
    QVERIFY2(mostSets <= maxSets, qPrintable(QString::number(mostSets)));
    QVERIFY2(mostBytes < maxBytes + largest, qPrintable(QString::number(mostBytes)));
    QTRY_COMPARE_WITH_TIMEOUT(mb->applyingSets(), 0, kWait);
    QVERIFY(!mb->client()->isReadingPaused());
}

void TstMqttSyncDBService::sendersNotHeardNeverHoldUpATerminal()
{
    dbtest::LogCapture capture;
    Terminal b(*m_broker, QStringLiteral("uuid-B"), true, 12);
    MqttSyncDBService *mb = b.start(60000);
    QVERIFY(mb);
    mb->setApplyingBounds(2, MqttSyncDBService::maxApplyingBytes);
    QTRY_VERIFY_WITH_TIMEOUT(b.sync->isConnect(), kWait);
    Listener listener(*m_broker, m_clock);
    QTRY_VERIFY_WITH_TIMEOUT(listener.client.state() == MqttClient::Connected, kWait);
    MqttClient terminal;
    QVERIFY(linkUp(terminal, *m_broker));
    QVERIFY(terminal.publish(kBase + QStringLiteral("/heartbeat"),
                             R"({"from":"kt-a","type":"terminal","uuid":"uuid-a","name":"A"})", 1) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(b.sync->deviceModel(), "uuid-a"), 1, kWait);
    int received = 0;
    bool paused = false;
    QObject scope;
    connect(mb->client(), &MqttClient::messageReceived, &scope, [&](const MqttMessage &m) {
        received += m.topic() == kBase ? 1 : 0;
        paused = paused || mb->client()->isReadingPaused();
    });

    // Nothing the master takes is stored while the test holds the write
    // lock, so the others' sets it takes stay at their bound.
    QSqlQuery hold(m_db->db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    constexpr int flood = 1000;
    MqttClient flooder;
    QVERIFY(linkUp(flooder, *m_broker));
    const auto set = [](const QString &id, const QString &from) {
        const QJsonObject row{{"uuid", id}, {"comment", "c"}, {"updated_at", 100}};
        return QJsonDocument(QJsonObject{{"content", QJsonObject{{"order", QJsonArray{row}}}},
                                         {"from", from},
                                         {"message_uuid", "m-" + id}})
            .toJson(QJsonDocument::Compact);
    };
    for (int i = 0; i < flood; ++i)
        QVERIFY(flooder.publish(kBase, set(QStringLiteral("o-flood-%1").arg(i), QStringLiteral("kt-new-%1").arg(i)), 1) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(received, flood, 30000);
    QVERIFY(terminal.publish(kBase, set(QStringLiteral("o-heard"), QStringLiteral("kt-a")), 1) >= 0);
    // Read as fast as it came, with nothing applied: never paused, and the
    // heard terminal's set taken beside the two others.
    QTRY_COMPARE_WITH_TIMEOUT(received, flood + 1, kWait);
    QVERIFY(!paused);
    QTRY_COMPARE_WITH_TIMEOUT(mb->applyingSets(), 3, kWait);
    QVERIFY(hold.exec(QStringLiteral("COMMIT")));

    QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-heard'").toInt(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(mb->applyingSets(), 0, kWait);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'o-flood-%'").toInt(), 2);
    // The master confirms what it took, and only that.
    QTRY_COMPARE_WITH_TIMEOUT(listener.on(kBase + "/confirm").size(), 3, kWait);
    QStringList confirmed;
    for (const Received &r : listener.on(kBase + "/confirm"))
        confirmed << r.object.value("message_uuid").toString();
    QCOMPARE(confirmed, (QStringList{"m-o-flood-0", "m-o-flood-1", "m-o-heard"}));
    // One record stands for what was dropped.
    const auto dropped = dbtest::LogCapture::matching("[MQTT] op=messageReceived status=dropped reason=busy");
    QCOMPARE(dropped.size(), 1);
    QVERIFY(dropped.first().text.contains(" count=1"));
}

void TstMqttSyncDBService::terminalsTakeChangesAgainAfterAFlood_data()
{
    QTest::addColumn<bool>("tapped");
    // The broker lets each terminal have 20 messages waiting and drops the
    // rest of the flood. Terminal A's reading is paused meanwhile (its sets
    // are being applied), so a change published then never reaches it
    // through the broker, while the terminal that published it still hears
    // A's heartbeats.
    QTest::newRow("reader paused") << false;
    // A's link stops passing what the broker sends it during the flood (the
    // broker's unacknowledged messages for it fill its window), and stays up.
    QTest::newRow("link stops passing") << true;
}

void TstMqttSyncDBService::terminalsTakeChangesAgainAfterAFlood()
{
    QFETCH(bool, tapped);
    dbtest::LogCapture capture;
    QTemporaryDir logDir;
    mqtttest::Broker broker;
    broker.setMaxQueuedMessages(20);
    broker.setLogFile(logDir.filePath(QStringLiteral("broker.log")));
    QVERIFY(broker.start());
    mqtttest::Tap tap(broker.port());
    QVERIFY(tap.listen());
    Terminal m(broker, QStringLiteral("uuid-M"), true, 1);
    Terminal a(broker, QStringLiteral("uuid-A"), false, 2);
    Terminal c(broker, QStringLiteral("uuid-C"), false, 3);
    if (tapped) {
        MqttConfig config = a.env->mqttConfig.value();
        config.port = tap.port();
        a.env->mqttConfig.set(config);
    }
    // A heartbeat a second: A's own heartbeats keep reaching the others
    // while its reading is paused (the first 20 leave unacknowledged), so
    // they never take it for gone by themselves.
    MqttSyncDBService *mm = m.start(1000);
    MqttSyncDBService *ma = a.start(1000);
    MqttSyncDBService *mc = c.start(1000);
    QVERIFY(mm && ma && mc);
    for (MqttSyncDBService *t : {mm, ma, mc}) {
        t->setDebounceInterval(50);
        t->setStallTimeout(5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m.sync->isConnect() && a.sync->isConnect() && c.sync->isConnect(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(a.sync->deviceModel(), "uuid-M") == 1 && rowsOf(m.sync->deviceModel(), "uuid-A") == 1,
                             kWait);

    // The flood: change sets from ever new senders, each with a dish dated
    // ten days ahead, as fast as the broker takes them.
    constexpr int flood = 3000;
    tap.setDropping(tapped);
    if (!tapped)
        ma->setApplyingBounds(0, MqttSyncDBService::maxApplyingBytes);
    QVERIFY(tapped || ma->client()->isReadingPaused());
    QVERIFY(floodBroker(broker, flood, QStringLiteral("flood")));
    const auto brokerDropped = [&] {
        QFile log(logDir.filePath(QStringLiteral("broker.log")));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("Outgoing messages are being dropped");
    };
    QTRY_VERIFY_WITH_TIMEOUT(brokerDropped(), kWait);
    const auto applied = appliedOrder;
    QSignalSpy mApplied(mm->updater(), &EntitiesUpdater::needBackSync);
    QSignalSpy aApplied(ma->updater(), &EntitiesUpdater::needBackSync);
    QSignalSpy cApplied(mc->updater(), &EntitiesUpdater::needBackSync);
    // The master's change while A cannot take it: C has it.
    Order during;
    during.uuid = QStringLiteral("o-during-uuid-M");
    during.set_comment(QStringLiteral("during the flood"));
    during.updated_at = QDateTime::currentSecsSinceEpoch();
    QVERIFY(testsupport::waitForFinished(m.env->syncModel.insert(during)));
    QTRY_VERIFY_WITH_TIMEOUT(applied(cApplied, "o-during-uuid-M"), 30000);
    if (tapped) {
        QVERIFY(tap.dropped() > 0);
        QVERIFY(a.sync->isConnect());
    }
    QVERIFY(!applied(aApplied, "o-during-uuid-M"));
    tap.setDropping(false);
    ma->setApplyingBounds(MqttSyncDBService::maxApplyingSets, MqttSyncDBService::maxApplyingBytes);

    // After the flood every terminal takes and sends changes again, and A
    // gets the change it missed.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (Terminal *t : {&m, &a, &c}) {
        Order move;
        move.uuid = QStringLiteral("o-after-") + t->env->uuid.value();
        move.set_comment(QStringLiteral("after the flood"));
        move.updated_at = now;
        QVERIFY(testsupport::waitForFinished(t->env->syncModel.insert(move)));
    }
    const QList<std::pair<const QSignalSpy *, QString>> expected{
        {&aApplied, "o-during-uuid-M"}, {&aApplied, "o-after-uuid-M"}, {&cApplied, "o-after-uuid-M"}, {&mApplied, "o-after-uuid-A"},
        {&cApplied, "o-after-uuid-A"}, {&mApplied, "o-after-uuid-C"}, {&aApplied, "o-after-uuid-C"}};
    const auto missing = [&] {
        QStringList names;
        for (const auto &[spy, uuid] : expected) {
            if (!applied(*spy, uuid))
                names << QStringLiteral("%1 at %2").arg(uuid).arg(spy == &mApplied ? "M" : spy == &aApplied ? "A" : "C");
        }
        return names;
    };
    QTRY_COMPARE_WITH_TIMEOUT(missing(), QStringList(), 30000);
    if (tapped) {
        // The link that stopped passing was made again, with its reason.
        QVERIFY(tap.connections() >= 2);
        QVERIFY(!dbtest::LogCapture::matching("[MQTT] op=link status=stalled reason=no-echo").isEmpty());
    }
}

void TstMqttSyncDBService::terminalAsksAgainWhenAFloodGoesOnAfterItAsked()
{
    // Two terminals only, neither the master (which would queue what it
    // takes of the flood for the server, and publish that again too): P
    // publishes its rows again for A only when A asks for them.
    dbtest::LogCapture capture;
    mqtttest::Broker broker;
    broker.setMaxQueuedMessages(20);
    QVERIFY(broker.start());
    Terminal m(broker, QStringLiteral("uuid-P"), false, 1);
    Terminal a(broker, QStringLiteral("uuid-A"), false, 2);
    MqttSyncDBService *mm = m.start(1000);
    MqttSyncDBService *ma = a.start(1000);
    QVERIFY(mm && ma);
    for (MqttSyncDBService *t : {mm, ma}) {
        t->setDebounceInterval(50);
        t->setStallTimeout(5000);
    }
    Listener listener(broker, m_clock);
    QTRY_VERIFY_WITH_TIMEOUT(m.sync->isConnect() && a.sync->isConnect()
                                 && listener.client.state() == MqttClient::Connected,
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(a.sync->deviceModel(), "uuid-P") == 1 && rowsOf(m.sync->deviceModel(), "uuid-A") == 1,
                             kWait);
    QSignalSpy aApplied(ma->updater(), &EntitiesUpdater::needBackSync);
    const auto published = [&](const QString &uuid) {
        for (const Received &r : listener.on(kBase, mm->senderId()))
            if (r.payload.contains(uuid.toUtf8()))
                return true;
        return false;
    };

    // Twice A cannot read while a flood passes and P changes an order,
    // which the broker drops for A. The second time comes while A's
    // asking for the first is still recent, and the flood after it makes A
    // ask again once that while has passed.
    for (int round = 1; round <= 2; ++round) {
        ma->setApplyingBounds(0, MqttSyncDBService::maxApplyingBytes);
        QVERIFY(ma->client()->isReadingPaused());
        QVERIFY(floodBroker(broker, 3000, QStringLiteral("flood%1").arg(round)));
        Order during;
        during.uuid = QStringLiteral("o-during-%1").arg(round);
        during.set_comment(QStringLiteral("during flood %1").arg(round));
        during.updated_at = QDateTime::currentSecsSinceEpoch();
        QVERIFY(testsupport::waitForFinished(m.env->syncModel.insert(during)));
        QTRY_VERIFY_WITH_TIMEOUT(published(during.uuid), kWait);
        ma->setApplyingBounds(MqttSyncDBService::maxApplyingSets, MqttSyncDBService::maxApplyingBytes);
        QTRY_VERIFY_WITH_TIMEOUT(appliedOrder(aApplied, during.uuid), 40000);
    }
}

void TstMqttSyncDBService::terminalWithABacklogIsTakenAtOnce_data()
{
    QTest::addColumn<bool>("overMqtt");
    QTest::newRow("mqtt") << true;
    // The peer network, for comparison: a terminal that dials in is sent
    // the others' catch-up and sends its own, batch after answered batch.
    QTest::newRow("peer network") << false;
}

void TstMqttSyncDBService::terminalWithABacklogIsTakenAtOnce()
{
    QFETCH(bool, overMqtt);
    // Three terminals, each a process of its own on its own database.
    // Terminal 2, never heard by the others, links with thousands of unsent
    // rows. Over MQTT it publishes them at once, 500 a set, far more sets
    // than the others take from senders they have not heard; a heartbeat
    // every 30 s: a set dropped as a stranger's would come again only after
    // the next one, long after the bound below.
    constexpr int backlog = 6000;
    constexpr int heartbeatMs = 30000;
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    mqtttest::Broker broker;
    if (overMqtt)
        QVERIFY(broker.start());
    const auto linkedTo = [&](quint16 port) {
        QProcessEnvironment environment;
        if (!overMqtt)
            return environment;
        environment.insert(QStringLiteral("NV_PEER_NODE_MQTT"),
                           QStringLiteral("%1:%2:%3").arg(port).arg(broker.user(), broker.password()));
        environment.insert(QStringLiteral("NV_PEER_NODE_HEARTBEAT"), QString::number(heartbeatMs));
        return environment;
    };
    const auto linked = [&](peernode::Node &node, int links) {
        if (overMqtt)
            return node.said(QStringLiteral("mqtt 1"));
        return QTest::qWaitFor(
            [&] { return node.ask(QStringLiteral("links"), QStringLiteral("links")).section(' ', 0, 0) == QString::number(links); },
            peernode::Node::wait);
    };
    peernode::Node master;
    peernode::Node third;
    peernode::Node back;
    master.setEnvironment(linkedTo(broker.port()));
    third.setEnvironment(linkedTo(broker.port()));
    QVERIFY(master.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-bm"), 1, QStringLiteral("127.0.0.60")));
    QVERIFY(third.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-b3"), 3, QStringLiteral("127.0.0.62")));
    if (!overMqtt)
        third.dial(master);
    QVERIFY(linked(master, 1));
    QVERIFY(linked(third, 1));

    // The backlog is written while terminal 2 reaches nobody (over MQTT:
    // nothing listens on its broker's port; on the peer network nobody
    // dials it, nor it anyone).
    const QString folder = folders.filePath(QStringLiteral("2"));
    back.setEnvironment(linkedTo(peernode::freePort(QHostAddress::LocalHost)));
    QVERIFY(back.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-b2"), 2, QStringLiteral("127.0.0.61"), folder));
    QVERIFY(back.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
        "SELECT 'bk-row-' || i, 'bk-' || i, 'order', "
        "json_object('uuid', 'bk-' || i, 'comment', 'backlog ' || i, 'updated_at', 100), 0 FROM n").arg(backlog)));
    QCOMPARE(back.count(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")), backlog);
    back.quit();

    // Linked: the master and the third terminal hold every row, and the
    // master has queued every one for the server, within a bound far below
    // the heartbeat interval.
    back.setEnvironment(linkedTo(broker.port()));
    QVERIFY(back.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("uuid-b2"), 2, QStringLiteral("127.0.0.61"), folder));
    QElapsedTimer since;
    since.start();
    if (!overMqtt) {
        back.dial(master);
        back.dial(third);
    }
    QVERIFY(linked(back, 2));
    const QString held = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'bk-%'");
    const QString queued = QStringLiteral("SELECT COUNT(DISTINCT entity_uuid) FROM sync WHERE entity_uuid LIKE 'bk-%'");
    int atMaster = 0;
    int atThird = 0;
    int queuedAtMaster = 0;
    const bool all = QTest::qWaitFor(
        [&] {
            atMaster = master.count(held);
            atThird = third.count(held);
            queuedAtMaster = master.count(queued);
            return atMaster == backlog && atThird == backlog && queuedAtMaster == backlog;
        },
        12000);
    const qint64 tookMs = since.elapsed();
    QVERIFY2(all, qPrintable(QStringLiteral("after %1 ms: master %2, queued %3, third %4")
                                 .arg(tookMs).arg(atMaster).arg(queuedAtMaster).arg(atThird)));
    qInfo("every row at the master and the third terminal %lld ms after terminal 2 started", tookMs);
}

QTEST_GUILESS_MAIN(TstMqttSyncDBService)
#include "tst_mqttsyncdbservice.moc"
