/*
 * Drives the device's sync service against a WebSocket host that runs in the same process and on
 * the same event loop. listen() opens the host, setHost() points the configuration at it and run()
 * dials; accepted links gather in m_links and the parsed text they receive in m_frames, and the
 * tests wait for these to grow, answer with reply() and then look at signals, the log or the
 * database. Because both ends need the event loop, waiting must keep it running; a blocking wait
 * for the other end would hang. One core and one database serve the whole run, so init() and
 * cleanup() put back what a test changes.
 */
#include <QDateTime>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

#include <sys/resource.h>

#include "dbtestsupport.h"
#include "testsupport.h"
#include "gzipbomb.h"

#include "appcore/appcore.h"
#include "services/syncdb/waitersyncdbservice.h"
#include "services/syncdb/entitiesupdater.h"
#include "services/syncdb/websocket/linkreading.h"
#include "services/syncdb/websocket/websocketclient.h"
#include "shared/gzip.h"

// A waiter device's link against a scripted host on 127.0.0.1: the first
// frame, heartbeats, binary frames, stopping, re-linking, the outbox batches
// and their acknowledgement, remote commands answered by request id, and the
// bounds of what the host sends (a whole kitchen answered to the device's
// own table request included), and a burst of the host's change sets taken
// whole while the device's database is held up.
class TstWebSocketClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void kitchenRunCreatesNoClient();
    void demonstrationMode();
    void handshakeFirstThenHeartbeats();
    void failedFirstAttemptIsSwallowed();
    void noHostReportsTheTimeOut();
    void binaryFrames_data();
    void binaryFrames();
    void hostMessagesAreBounded_data();
    void hostMessagesAreBounded();
    void initDbAnswerTakesALargerBound_data();
    void initDbAnswerTakesALargerBound();
    void answerOverTheBoundIsAskedForAgainAfterAWait();
    void linkGoneWhileTheTablesAreAwaitedWaitsToo_data();
    void linkGoneWhileTheTablesAreAwaitedWaitsToo();
    void stopClosesNormallyAndOnce();
    void unacknowledgedRowsGoAgainOnTheNextLink();
    void publishedRowsMarkedAfterOk();
    void rowsGoInSetsTheHostTakes();
    void remoteCommandsGetTheirOwnAnswers();
    void remoteCommandTimesOutOrIsLost();
    void remoteCommandBehindTheHostsMessagesIsWaitedFor_data();
    void remoteCommandBehindTheHostsMessagesIsWaitedFor();
    void burstWaitsForAHeldDatabase();

private:
    // The same service for the tests that run on m_core, so intervals or a host set by one test
    // stay until init() or cleanup() replaces them.
    WaiterSyncDBService *service() { return m_core->waiterSyncDBService(); }
    void setHost(const QString &host, int port);
    // Port 0 takes any free port; failedFirstAttemptIsSwallowed() passes a fixed one to open the
    // host where the client is already dialling.
    void listen(quint16 port = 0);
    // Waits for the next link the client opens and collects its frames.
    QWebSocket *nextLink();
    // Starts a scripted host, runs the service against it and waits until linked.
    QWebSocket *linkUp();
    // The frames received so far with this "cmd", oldest first. They are gathered over all links
    // of a test, so a count goes on after a re-link instead of starting at 0.
    QList<QJsonObject> frames(const QString &cmd) const;
    static void reply(QWebSocket *link, const QJsonObject &request, const QString &status,
                      const QJsonObject &extra = {});
    int unsent() const;
    int dishes() const;
    QList<QVariantList> calls() const;
    // The script function that init() defines. It is handed to remoteDispatch() as the waiter's
    // callback, and calls() reads what it was given.
    QJSValue callback() const { return m_engine->globalObject().property(QStringLiteral("cb")); }

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<QWebSocketServer> m_server;
    std::unique_ptr<QJSEngine> m_engine;
    // Sockets taken from the server are its children, so resetting m_server deletes them; the
    // QPointers then turn null instead of dangling.
    QList<QPointer<QWebSocket>> m_links;
    // Text that is not a JSON object is kept as an empty object, so it still counts in the size of
    // this list.
    QList<QJsonObject> m_frames;
};

namespace {

// A ceiling, not a delay: the waits end as soon as their condition holds.
constexpr int kWait = 10000;
// What follows a message of many megabytes, which both sockets of this
// thread pass on: a few seconds on a loaded machine, tens of seconds in a
// sanitizer build there.
constexpr int kLargeWait = 90000;
// Dishes of a kitchen whose answer is well over the bound of an unasked message.
constexpr int kKitchenDishes = 20000;

// Short periods for what the tests wait on and long time-outs for what must not happen by accident
// on a loaded machine. Fields not set here, such as the initDB retry waits, keep their defaults.
WebSocketClient::Intervals fastIntervals()
{
    WebSocketClient::Intervals intervals;
    intervals.debounceMs = 50;
    intervals.heartbeatMs = 100;
    intervals.reconnectMs = 150;
    intervals.connectTimeoutMs = 5000;
    intervals.answerTimeoutMs = 5000;
    return intervals;
}

QJsonObject parse(const QString &text)
{
    // Text that does not parse gives an empty object, which frames() passes over for any named
    // "cmd".
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString compact(const QJsonObject &obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

// The entity's uuid stands both in the row and in its body, because rowUuids() reads it from the
// body that reaches the host. The row's own uuid is new each time, so the same entity may be
// queued twice.
Sync outboxRow(const QString &entity)
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = entity;
    row.name = QStringLiteral("order");
    row.body = QJsonObject{{"uuid", entity}, {"updated_at", 5}};
    row.updated_by = 3;
    return row;
}

// The most memory this process has held so far, in KiB.
long peakKib()
{
    // On Linux ru_maxrss is in KiB. It is a high-water mark that does not fall, so the difference
    // of two readings is the growth beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The host's answer to an "initDB" request with `id` for `to`: `count`
// dishes in "menu", every column as the host reads a row. Built as text
// (a whole kitchen is tens of megabytes), the dishes once for each count.
QString kitchenAnswer(const QString &id, const QString &to, int count)
{
    // One joined list per count, kept for the whole run, since the tests ask for the 20,000 dishes
    // several times. What differs between requests, the id and the addressee, is added outside the
    // cached part.
    static QHash<int, QString> menus;
    static const QString dish = QStringLiteral(
        "{\"allergens\":\"орехи\",\"background_color\":\"#FFFFFF\",\"carbohydrate\":12.5,"
        "\"category_id\":7,\"compound\":\"говядина, лук репчатый, морковь, томатная паста, чеснок, "
        "сметана, зелень, соль, перец чёрный молотый\",\"created_at\":1700000000,\"deleted_at\":null,"
        "\"department_id\":2,\"description\":\"Томлёная говядина с овощами по-домашнему, подаётся "
        "горячей со сметаной и свежей зеленью; порция 350 г\",\"fat\":8.1,\"favorite_at\":null,"
        "\"favorite_by\":null,\"icon\":null,\"icon_color\":\"#336699\",\"id\":%1,\"image\":null,"
        "\"is_active\":1,\"is_bulk\":0,\"is_favorite\":0,\"is_free_price\":0,\"is_mod\":0,"
        "\"is_stopped\":0,\"kilocalories\":240,\"kkt_payment_object_id\":1,\"legal_entity_uuid\":\"le-1\","
        "\"max_discount_percent\":15,\"max_expense_bonus_percent\":10,"
        "\"max_replenishment_bonus_percent\":5,\"measurement\":\"шт\",\"measurement_code\":\"796\","
        "\"min_price\":0,\"name\":\"Блюдо %1\",\"nomenclature_id\":%1,\"price\":35000,\"protein\":14.2,"
        "\"sort_position\":%1,\"stopped_at\":null,\"stopped_by\":null,\"stopped_comment\":null,"
        "\"taxation\":\"osn\",\"updated_at\":1700000100,\"uuid\":\"dish-%1\",\"vat\":\"vat20\"}");
    // operator[] inserts an empty string for a new count. The reference stays valid because
    // nothing else is inserted into the hash before the function returns.
    QString &menu = menus[count];
    if (menu.isEmpty()) {
        const QString number = QStringLiteral("%1");
        // Room for the digits: "%1" stands five times in a dish, and a number of up to five digits
        // is at most three characters longer than the mark, so 5 * 3 = 15, and one more for the
        // comma.
        menu.reserve(qsizetype(count) * (dish.size() + 16));
        for (int i = 1; i <= count; ++i) {
            if (i > 1)
                menu += QLatin1Char(',');
            menu += QString(dish).replace(number, QString::number(i));
        }
    }
    QString text;
    text.reserve(menu.size() + 256);
    text += QStringLiteral("{\"cmd\":\"initDB\",\"from\":\"kt-host\",\"payload\":{\"menu\":[");
    text += menu;
    // The placeholders are filled in the tail alone, before it is appended, so arg() does not have
    // to scan the tens of megabytes in front of it.
    text += QStringLiteral("]},\"request_id\":\"%1\",\"status\":\"ok\",\"to\":\"%2\",\"type\":\"response\"}")
                .arg(id, to);
    return text;
}

// The uuids of the "order" rows in a "sync" batch, in the order sent. A missing level gives an
// empty list, so an empty batch, or a default object for a batch not yet there, can be passed in.
QStringList rowUuids(const QJsonObject &batch)
{
    QStringList uuids;
    const QJsonObject data = batch.value("payload").toObject().value("data").toObject();
    for (const QJsonValue &row : data.value("order").toArray())
        uuids << row.toObject().value("uuid").toString();
    return uuids;
}

} // namespace

// The application names are set and the data folder is made before the core that runs on them.
// "wt" and the uuid "device-1" make up the id "wt-device-1", which the host sees as "from" and has
// to use as "to".
void TstWebSocketClient::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_websocketclient"));
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("wt"));
    qApp->setProperty("LONG_APP_NAME", QStringLiteral("waiter"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("device-1"));
    TermianlConfig terminal = m_core->env()->terminalConfig.value();
    terminal.terminal_name = QStringLiteral("Зал 1");
    m_core->env()->terminalConfig.set(terminal);
    QCoreApplication::processEvents();
}

// The reverse of the setup: pool work that may still use the core ends first, then the core goes,
// and its data folder last.
void TstWebSocketClient::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

// Undoes what an earlier test may have left: its own intervals, and outbox rows that a new link
// would send and unsent() would count.
void TstWebSocketClient::init()
{
    service()->setClientIntervals(fastIntervals());
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM sync"));
    m_engine = std::make_unique<QJSEngine>();
    // cb() stores the arguments of each call as one array, so a test sees how often it was called
    // as well as with what. A new engine for each test starts the list empty.
    m_engine->evaluate(QStringLiteral(
        "var calls = []; function cb() { calls.push(Array.prototype.slice.call(arguments)); }"));
}

void TstWebSocketClient::cleanup()
{
    // The service is stopped before the links are cut; otherwise the client would take the cut for
    // a lost host and dial again during the cleanup.
    service()->stop();
    m_core->env()->waiterConfig.set(WaiterConfig(NetworkInterfaceList{}));
    for (const QPointer<QWebSocket> &link : std::as_const(m_links)) {
        if (link)
            link->abort();
    }
    m_links.clear();
    m_frames.clear();
    m_server.reset();
    // Waits for pool work still under way, then lets the event loop run briefly, so that late
    // results and deferred deletions do not reach the next test.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
}

// Starts from a fresh configuration, so nothing of an earlier host remains. It belongs before
// run(), which reads where to dial.
void TstWebSocketClient::setHost(const QString &host, int port)
{
    WaiterConfig config(NetworkInterfaceList{});
    config.host_ip = host;
    config.port = port;
    m_core->env()->waiterConfig.set(config);
}

void TstWebSocketClient::listen(quint16 port)
{
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("host"), QWebSocketServer::NonSecureMode);
    // A failed QVERIFY in a helper ends only the helper, not the test that called it, which is why
    // linkUp() asks isListening() afterwards.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, port));
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QWebSocket *link = m_server->nextPendingConnection()) {
            // As a host terminal sends: every message in one frame.
            link->setOutgoingFrameSize(quint64(WebSocketClient::maxInitDbAnswerSize));
            m_links << link;
            connect(link, &QWebSocket::textMessageReceived, this,
                    [this](const QString &text) { m_frames << parse(text); });
        }
    });
}

QWebSocket *TstWebSocketClient::nextLink()
{
    // The count is taken on entry, so only a link accepted during this call is returned. Call it
    // before the event loop has had a chance to accept the link meant; otherwise it waits for yet
    // another one and gives null after kWait.
    const qsizetype known = m_links.size();
    if (!QTest::qWaitFor([&] { return m_links.size() > known; }, kWait))
        return nullptr;
    return m_links.last();
}

QWebSocket *TstWebSocketClient::linkUp()
{
    listen();
    if (!m_server->isListening())
        return nullptr;
    setHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    service()->run();
    QWebSocket *link = nextLink();
    // The host has accepted the link by now, but the client learns of it a little later; without
    // this second wait a test could send a command while the service still counts as unlinked.
    if (!link || !QTest::qWaitFor([&] { return service()->isConnect(); }, kWait))
        return nullptr;
    return link;
}

QList<QJsonObject> TstWebSocketClient::frames(const QString &cmd) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &frame : m_frames) {
        if (frame.value("cmd").toString() == cmd)
            out << frame;
    }
    return out;
}

// Answers `request` by copying its "cmd" and "request_id" and turning its "from" into "to".
// `extra` goes in last, so it can add fields such as "payload" or replace a standard one.
void TstWebSocketClient::reply(QWebSocket *link, const QJsonObject &request, const QString &status,
                               const QJsonObject &extra)
{
    QJsonObject answer{{"type", "response"},
                       {"cmd", request.value("cmd")},
                       {"request_id", request.value("request_id")},
                       {"status", status},
                       {"from", "kt-host"},
                       {"to", request.value("from")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        answer.insert(it.key(), it.value());
    link->sendTextMessage(compact(answer));
}

int TstWebSocketClient::unsent() const
{
    QSqlQuery query(QSqlDatabase::database());
    // A failed query gives -1, so a broken database cannot pass for an empty outbox in the tests
    // that wait for 0. dishes() does the same.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

int TstWebSocketClient::dishes() const
{
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM menu")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Turns the script's list into one QVariantList per callback call, in call order. A command that
// succeeded shows as two empty strings, a failed one as message and description.
QList<QVariantList> TstWebSocketClient::calls() const
{
    QList<QVariantList> out;
    const QJSValue list = m_engine->globalObject().property(QStringLiteral("calls"));
    const int n = list.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < n; ++i)
        out << list.property(quint32(i)).toVariant().toList();
    return out;
}

// A service whose environment is a kitchen's must stay idle even with a host configured. The test
// builds its own environment and service for this and leaves those of m_core alone.
void TstWebSocketClient::kitchenRunCreatesNoClient()
{
    // The name is "kt" only while this AppEnv is constructed and goes back at once, since m_core
    // has to stay a waiter for the other tests.
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    AppEnv kitchen;
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("wt"));
    WaiterConfig config(NetworkInterfaceList{});
    config.host_ip = QStringLiteral("127.0.0.1");
    kitchen.waiterConfig.set(config);
    WaiterSyncDBService waiter(&kitchen, nullptr);
    QSignalSpy first(&waiter, &ISyncDBService::firstSyncFinished);
    QSignalSpy changed(&waiter, &ILocalSyncDbService::connectedChanged);
    QSignalSpy errors(&waiter, &IService::error);
    dbtest::LogCapture capture;
    waiter.run();
    QTest::qWait(50);
    QVERIFY(!waiter.hasClient());
    QVERIFY(!waiter.isConnect());
    // The core's own services may log meanwhile; the waiter service says nothing.
    for (const auto &record : capture.records())
        QVERIFY2(!record.text.contains(QLatin1String("[SYNCDB]")), qPrintable(record.text));
    // The three counts cannot be negative, so a sum of 0 means that none of the signals came.
    QCOMPARE(first.size() + changed.size() + errors.size(), 0);
    // Without a client nothing is sent and the caller is told so.
    QVERIFY(waiter.runFlow(QStringLiteral("create_order"), {}).isEmpty());
}

// The host name "demodata" makes the service report itself as connected without a client or a
// socket.
void TstWebSocketClient::demonstrationMode()
{
    setHost(QStringLiteral("demodata"), 3000);
    QSignalSpy first(service(), &ISyncDBService::firstSyncFinished);
    QSignalSpy finished(service(), &ISyncDBService::syncFinished);
    service()->run();
    QVERIFY(service()->isConnect());
    QVERIFY(!service()->hasClient());
    // run() returns before the sync signals, which arrive later through the event loop, so a
    // caller may still connect to them after run(). Once syncFinished has come, firstSyncFinished
    // has come too.
    QCOMPARE(first.size(), 0);
    QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, kWait));
    QCOMPARE(first.size(), 1);
    // Connected, but with no host to send a command to.
    m_core->remoteDispatch(QStringLiteral("create_order"), {}, callback());
    // Read without waiting: with no host to ask, the callback is called before remoteDispatch()
    // returns.
    QCOMPARE(calls(), (QList<QVariantList>{{QStringLiteral("Сервер не доступен"),
                                            QStringLiteral("Попробуйте в другой раз")}}));
}

void TstWebSocketClient::handshakeFirstThenHeartbeats()
{
    listen();
    setHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    QSignalSpy changed(service(), &ILocalSyncDbService::connectedChanged);
    service()->run();
    QWebSocket *link = nextLink();
    QVERIFY(link);
    QVERIFY(QTest::qWaitFor([&] { return frames("heartbeat").size() >= 3; }, kWait));

    const QJsonObject handshake = m_frames.first();
    const QStringList keys = handshake.keys();
    // The whole key set is compared, so a field added to the handshake fails here just as a
    // missing one does.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
             (QSet<QString>{"type", "from", "role", "long_name", "terminal_name"}));
    QCOMPARE(handshake.value("type").toString(), QStringLiteral("handshake"));
    QCOMPARE(handshake.value("from").toString(), QStringLiteral("wt-device-1"));
    QCOMPARE(handshake.value("role").toString(), QStringLiteral("client"));
    QCOMPARE(handshake.value("long_name").toString(), QStringLiteral("waiter"));
    // A name outside ASCII also shows that the text keeps its encoding on the way.
    QCOMPARE(handshake.value("terminal_name").toString(), QStringLiteral("Зал 1"));
    // Nothing but heartbeats follows by itself: no table request.
    QCOMPARE(frames("heartbeat").size(), m_frames.size() - 1);
    // Three heartbeats have passed and the link was reported once: connectedChanged tells of
    // changes, not of traffic.
    QCOMPARE(changed.size(), 1);
    QVERIFY(service()->isConnect());

    // The host goes: one report, no heartbeats while unlinked, and the
    // client links again.
    m_server->pauseAccepting();
    // Accepting is paused before the close. The client dials again after 150 ms, and a new link
    // would bring heartbeats into the 300 ms that are to stay silent.
    link->close();
    QVERIFY(QTest::qWaitFor([&] { return changed.size() == 2; }, kWait));
    QVERIFY(!service()->isConnect());
    const qsizetype beats = frames("heartbeat").size();
    // Three heartbeat periods, so a timer still running while unlinked would show in the count.
    QTest::qWait(300);
    QCOMPARE(frames("heartbeat").size(), beats);
    m_server->resumeAccepting();
    QVERIFY(nextLink());
    QVERIFY(QTest::qWaitFor([&] { return changed.size() == 3 && service()->isConnect(); }, kWait));
}

void TstWebSocketClient::failedFirstAttemptIsSwallowed()
{
    // A port nothing listens on yet.
    quint16 port = 0;
    {
        // The probe finds a free port and closes at the end of the block, so dialling that port is
        // refused until listen(port) opens it below.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    setHost(QStringLiteral("127.0.0.1"), port);
    QSignalSpy changed(service(), &ILocalSyncDbService::connectedChanged);
    QSignalSpy errors(service(), &IService::error);
    service()->run();
    // Two errors show that the client went on trying after the first refusal. connectedChanged
    // stays silent, because the service was unlinked before and still is.
    QVERIFY(QTest::qWaitFor([&] { return errors.size() >= 2; }, kWait));
    QCOMPARE(changed.size(), 0);

    // The host opens on the port already being dialled, and the client has to find it without
    // another run().
    listen(port);
    QVERIFY(nextLink());
    QVERIFY(QTest::qWaitFor([&] { return changed.size() == 1; }, kWait));
    QVERIFY(service()->isConnect());
}

// With an empty host there is nothing to dial, so the connect time-out has to report it. The
// address in the message is host and port joined by a colon, hence ":3000" here.
void TstWebSocketClient::noHostReportsTheTimeOut()
{
    WebSocketClient::Intervals intervals = fastIntervals();
    intervals.connectTimeoutMs = 200;
    service()->setClientIntervals(intervals);
    setHost(QString(), 3000);
    QSignalSpy errors(service(), &IService::error);
    service()->run();
    QVERIFY(QTest::qWaitFor([&] { return errors.size() == 1; }, kWait));
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Превышено время ожидание подключения к:"));
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral(":3000"));
    QVERIFY(!service()->isConnect());
    // Longer than the 200 ms time-out and the 150 ms re-link interval, so a report that repeats
    // with either would be seen.
    QTest::qWait(300);
    QCOMPARE(errors.size(), 1);
}

void TstWebSocketClient::binaryFrames_data()
{
    // `kind` is the index into the list of payloads in binaryFrames(); `handled` says whether that
    // payload has to count as the answer.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("handled");
    QTest::newRow("gzip of an answer") << 0 << true;
    QTest::newRow("four bytes") << 1 << false;
    QTest::newRow("garbage") << 2 << false;
    QTest::newRow("gzip of garbage text") << 3 << false;
}

// One command gets two answers, first as a binary frame and then as text, with different messages.
// A command takes one answer, so the message in the result tells which of them was accepted, and a
// bad binary frame must leave both the link and the pending command in place.
void TstWebSocketClient::binaryFrames()
{
    QFETCH(int, kind);
    QFETCH(bool, handled);
    QWebSocket *link = linkUp();
    QVERIFY(link);
    QSignalSpy results(service(), &ILocalSyncDbService::flowResult);
    const QString id = service()->runFlow(QStringLiteral("reset_selected_order"), {});
    QVERIFY(QTest::qWaitFor([&] { return frames("runFlow").size() == 1; }, kWait));
    const QJsonObject request = frames("runFlow").first();
    QCOMPARE(request.value("request_id").toString(), id);

    const QJsonObject answer{{"type", "response"}, {"cmd", "runFlow"}, {"request_id", id}, {"status", "error"},
                             {"from", "kt-host"}, {"error_message", "сжато"}, {"error_description", "d"}};
    const QByteArray text = compact(answer).toUtf8();
    // In the order of `kind`: a sound answer, the first four bytes of it, bytes that are not gzip,
    // and sound gzip around text that is not JSON.
    const QList<QByteArray> payloads{Gzip::compress(text), Gzip::compress(text).left(4),
                                     QByteArrayLiteral("\x01\x02\x03\x04\x05\x06\x07\x08 not gzip"),
                                     Gzip::compress("{not json")};
    link->sendBinaryMessage(payloads.at(kind));
    // The same answer as text afterwards: it counts only when the binary one did not.
    reply(link, request, QStringLiteral("error"), {{"error_message", "текст"}, {"error_description", "d"}});
    QVERIFY(QTest::qWaitFor([&] { return results.size() == 1; }, kWait));
    // Time for a second result to show up, which would mean that the text answer was accepted as
    // well.
    QTest::qWait(100);
    QCOMPARE(results.size(), 1);
    const QJsonObject got = results.at(0).at(0).toJsonObject();
    QCOMPARE(got.value("request_id").toString(), id);
    QCOMPARE(got.value("error_message").toString(), handled ? QStringLiteral("сжато") : QStringLiteral("текст"));
}

void TstWebSocketClient::hostMessagesAreBounded_data()
{
    QTest::addColumn<bool>("gzip");
    QTest::newRow("gzip inflating to 256 MiB") << true;
    QTest::newRow("text one byte above the bound") << false;
}

void TstWebSocketClient::hostMessagesAreBounded()
{
    // A host may send what a terminal's links take, no more: beyond the
    // bound the message is refused with a warning and the link dialled
    // again; the device's memory does not follow the message.
    QFETCH(bool, gzip);
    dbtest::LogCapture capture;
    QWebSocket *link = linkUp();
    QVERIFY(link);
    QSignalSpy closed(link, &QWebSocket::disconnected);
    QSignalSpy results(service(), &ILocalSyncDbService::flowResult);
    const long before = peakKib();
    if (gzip) {
        // The compressed message is below the message bound, as checked next, so the link lets it
        // through and it is the limit on inflating that has to stop it.
        const QByteArray bomb = gziptest::zeroBomb(256LL * 1024 * 1024);
        QVERIFY(!bomb.isEmpty());
        QVERIFY(bomb.size() < ILocalSyncDbService::maxMessageSize);
        link->sendBinaryMessage(bomb);
    } else {
        // One byte per letter in UTF-8, so this is exactly one byte more than allowed.
        link->sendTextMessage(QString(ILocalSyncDbService::maxMessageSize + 1, QLatin1Char('t')));
    }
    QVERIFY(testsupport::loopUntil([&] { return closed.size() == 1; }, kLargeWait));
    // For plain text the device's socket refuses the message by its size, which the host sees as
    // close code 1009. The gzip case is told apart by its logged reason instead.
    if (!gzip)
        QCOMPARE(link->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    const QString reason = gzip ? QStringLiteral("reason=inflated-too-large") : QStringLiteral("reason=too-large");
    QVERIFY(testsupport::loopUntil(
        [&] { return dbtest::LogCapture::matching("[SYNCDB] op=receive status=error " + reason).size() == 1; },
        kLargeWait));
    QCOMPARE(dbtest::LogCapture::matching("[SYNCDB] op=receive status=error " + reason).first().level, 2);
    // Inflating the whole message would add 256 MiB; less than 64 MiB is allowed. This is asked of
    // gzip only, because the long text is built in this same process and would count against the
    // device.
    if (gzip)
        QVERIFY2(peakKib() - before < 64 * 1024, qPrintable(QString::number(peakKib() - before)));
    // Dialled again; the new link works.
    QWebSocket *again = nextLink();
    QVERIFY(again);
    QVERIFY(testsupport::loopUntil([&] { return service()->isConnect(); }, kWait));
    // A full round trip on the new link: command out, answer in, result with the same id.
    const QString id = service()->runFlow(QStringLiteral("reset_selected_order"), {});
    QVERIFY(testsupport::loopUntil([&] { return frames("runFlow").size() == 1; }, kWait));
    reply(again, frames("runFlow").first(), QStringLiteral("ok"));
    QVERIFY(testsupport::loopUntil([&] { return results.size() == 1; }, kWait));
    QCOMPARE(results.first().first().toJsonObject().value("request_id").toString(), id);
}

void TstWebSocketClient::initDbAnswerTakesALargerBound_data()
{
    // `asked`: the device has a table request pending. `answer`: the message carries the id of
    // that request. The larger bound needs the first, being accepted needs both.
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("gzip");
    QTest::newRow("the answer to its request") << true << true << false;
    QTest::newRow("the answer to its request, gzip") << true << true << true;
    QTest::newRow("not asked for") << false << true << false;
    QTest::newRow("asked for, another message") << true << false << false;
}

void TstWebSocketClient::initDbAnswerTakesALargerBound()
{
    // Every table, whole, in one message well over the bound of what the
    // host sends unasked: taken only as the answer to the device's own
    // pending request.
    QFETCH(bool, asked);
    QFETCH(bool, answer);
    QFETCH(bool, gzip);
    // Dishes of an earlier row would otherwise be counted by dishes() at the end.
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM menu"));
    dbtest::LogCapture capture;
    QWebSocket *link = linkUp();
    QVERIFY(link);
    QCOMPARE(service()->client()->initDbAnswerBound(), WebSocketClient::maxInitDbAnswerSize);
    QSignalSpy closed(link, &QWebSocket::disconnected);
    QSignalSpy first(service(), &ISyncDBService::firstSyncFinished);
    // Stays in use both when nothing was asked and when another message is to arrive during a
    // pending request: the message has the right form but an id the device did not give out.
    QString id = QStringLiteral("never-asked");
    if (asked) {
        service()->initDb();
        QVERIFY(testsupport::loopUntil([&] { return frames("initDB").size() == 1; }, kWait));
        if (answer)
            id = frames("initDB").first().value("request_id").toString();
    }
    QString text = kitchenAnswer(id, QStringLiteral("wt-device-1"), kKitchenDishes);
    // Measured in UTF-8, as it is sent, where a Cyrillic letter takes two bytes. The size has to
    // be clearly over the normal bound, or the rows would not tell the two bounds apart.
    QVERIFY(text.toUtf8().size() > ILocalSyncDbService::maxMessageSize + 4 * 1024 * 1024);
    if (gzip)
        link->sendBinaryMessage(Gzip::compress(text.toUtf8()));
    else
        link->sendTextMessage(text);
    text.clear();

    if (asked && answer) {
        QVERIFY(testsupport::loopUntil([&] { return first.size() == 1; }, kLargeWait));
        QCOMPARE(dishes(), kKitchenDishes);
        QSqlQuery row(QSqlDatabase::database());
        // The last dish of the answer, so the list was taken to its end, with text outside ASCII
        // intact.
        QVERIFY(row.exec(QStringLiteral("SELECT name, price, measurement FROM menu WHERE uuid = 'dish-20000'")));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("Блюдо 20000"));
        QCOMPARE(row.value(1).toLongLong(), 35000);
        QCOMPARE(row.value(2).toString(), QStringLiteral("шт"));
        // The answer taken, the host's messages are bounded as before.
        link->sendTextMessage(QString(ILocalSyncDbService::maxMessageSize + 1, QLatin1Char('t')));
        // The larger bound ends with the request it was opened for: one byte over the normal bound
        // now closes the link again.
        QVERIFY(testsupport::loopUntil([&] { return closed.size() == 1; }, kLargeWait));
        QCOMPARE(link->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        return;
    }
    if (!asked) {
        // Refused before it is read.
        QVERIFY(testsupport::loopUntil([&] { return closed.size() == 1; }, kLargeWait));
        QCOMPARE(link->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QVERIFY(testsupport::loopUntil(
            [&] {
                return dbtest::LogCapture::matching("[SYNCDB] op=receive status=error reason=too-large").size()
                    == 1;
            },
            kLargeWait));
    } else {
        // Read, as the answer might have been, but not taken; the link
        // stays and the real answer is still awaited.
        QVERIFY(testsupport::loopUntil(
            [&] {
                // The pending request lets a large message through the socket, and only after
                // reading does the id show that it is not the answer. That is why the reason
                // logged here differs from the plain "too-large" of the refused link.
                return dbtest::LogCapture::matching("[SYNCDB] op=receive status=error reason=unrequested-too-large").size()
                    == 1;
            },
            kLargeWait));
        // The true answer, with the id of the pending request and one dish. The dish is taken from
        // a parsed kitchenAnswer() so that it has all the columns of a host's row.
        reply(link, frames("initDB").first(), QStringLiteral("ok"),
              {{"payload", QJsonObject{{"menu", QJsonArray{parse(kitchenAnswer("-", "-", 1))
                                                                   .value("payload").toObject()
                                                                   .value("menu").toArray().first()}}}}});
        QVERIFY(testsupport::loopUntil([&] { return first.size() == 1; }, kLargeWait));
        QCOMPARE(closed.size(), 0);
    }
    // The case "asked and answered" has returned above, so `asked` here means that the small
    // answer was taken (one sync, one dish); otherwise nothing may have reached the database.
    QCOMPARE(first.size(), asked ? 1 : 0);
    QCOMPARE(dishes(), asked ? 1 : 0);
}

void TstWebSocketClient::answerOverTheBoundIsAskedForAgainAfterAWait()
{
    // A device that asks on every link, as a device program does, and a host
    // whose answer is over the bound three times, then fits: each request
    // after a refused answer leaves only after the wait, doubled each time
    // up to the most.
    QCOMPARE(WebSocketClient::maxInitDbAnswerSize, Gzip::defaultMaxInflated);
    // These look at the default intervals, not at the short ones the test sets below, so that
    // shortening the defaults does not go unnoticed.
    QVERIFY(WebSocketClient::Intervals().initDbRetryMs >= 5000);
    QCOMPARE(WebSocketClient::Intervals().initDbRetryMaxMs, 60000);
    WebSocketClient::Intervals intervals = fastIntervals();
    intervals.reconnectMs = 50;
    intervals.initDbRetryMs = 400;
    intervals.initDbRetryMaxMs = 1000;
    service()->setClientIntervals(intervals);
    // 400 doubled is 800, and doubled again 1600, which the most of 1000 cuts down. The third wait
    // therefore shows the ceiling at work.
    const QList<qint64> waits{400, 800, 1000};
    // Below the default bound but above the normal message bound. The 20,000-dish answer is over
    // it, as initDbAnswerTakesALargerBound() checks with 4 MiB to spare.
    constexpr qsizetype kBound = ILocalSyncDbService::maxMessageSize + 1024 * 1024;
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM menu"));
    dbtest::LogCapture capture;

    // What the host received and sent, and when; heard while the test runs.
    QObject scope;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> asked;
    QList<qint64> answered;
    listen();
    connect(m_server.get(), &QWebSocketServer::newConnection, &scope, [&] {
        // listen() connected its own slot to this signal first and slots run in the order of
        // connecting, so the last entry of m_links is the link just accepted.
        QWebSocket *link = m_links.last();
        connect(link, &QWebSocket::textMessageReceived, &scope, [&, link](const QString &text) {
            const QJsonObject request = parse(text);
            if (request.value("cmd").toString() != QLatin1String("initDB"))
                return;
            asked << clock.elapsed();
            const QString id = request.value("request_id").toString();
            // The new request is already in `asked`: requests 1 to 3 get the kitchen that is too
            // large, request 4 gets two dishes.
            const int dishes = asked.size() <= waits.size() ? kKitchenDishes : 2;
            QString answer = kitchenAnswer(id, request.value("from").toString(), dishes);
            // Taken after the answer is built, which may be slow, and just before it is sent. The
            // pause measured later thus holds none of the building time.
            answered << clock.elapsed();
            link->sendTextMessage(answer);
        });
    });
    setHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    QSignalSpy first(service(), &ISyncDBService::firstSyncFinished);
    service()->run();
    WebSocketClient *client = service()->client();
    QVERIFY(client);
    // Set before the event loop runs again, so the client has not linked yet and the first answer
    // already meets the lowered bound.
    client->setInitDbAnswerBound(kBound);
    // Asks as soon as a link is up. The client itself has to hold the request back for the wait,
    // so the pauses measured below are its doing, not this lambda's.
    connect(client, &ILocalSyncDbService::connectedChanged, &scope, [client] {
        if (client->isConnect())
            client->initDb();
    });

    QVERIFY(testsupport::loopUntil([&] { return first.size() == 1; }, 4 * kWait));
    QCOMPARE(dishes(), 2);
    // Four requests on four links: each of the three refused answers also cost the link it came
    // on.
    QCOMPARE(asked.size(), waits.size() + 1);
    QCOMPARE(m_links.size(), waits.size() + 1);
    const QList<dbtest::LogRecord> refusals = dbtest::LogCapture::matching("[SYNCDB] op=initDB status=error");
    QCOMPARE(refusals.size(), waits.size());
    for (int i = 0; i < waits.size(); ++i) {
        // The answer over the bound came before the refusal, the next
        // request at least the wait after it.
        QVERIFY2(asked.at(i + 1) - answered.at(i) >= waits.at(i),
                 qPrintable(QStringLiteral("request %1 came %2 ms after answer %3")
                                .arg(i + 2).arg(asked.at(i + 1) - answered.at(i)).arg(i + 1)));
        QCOMPARE(refusals.at(i).level, 2);
        // With i = 1 the text has to end in next-request-in-ms=800: the log gives the wait that
        // really follows this refusal.
        QCOMPARE(refusals.at(i).text, QStringLiteral("[SYNCDB] op=initDB status=error reason=answer-too-large size>%1 "
                                                     "max=%1 next-request-in-ms=%2")
                                          .arg(kBound)
                                          .arg(waits.at(i)));
    }
    // An oversized answer to the device's own request is logged under op=initDB alone and not a
    // second time as a refused message.
    QCOMPARE(dbtest::LogCapture::matching("[SYNCDB] op=receive status=error").size(), 0);
}

void TstWebSocketClient::linkGoneWhileTheTablesAreAwaitedWaitsToo_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    // `said` is the text expected after "status=error ", with %1 standing for the wait. In the
    // first row the host's own closing reason is quoted; 268435456 is 256 MiB, the device's bound.
    QTest::newRow("host refuses the answer (1009)")
        << "refuse" << "reason=answer-too-large size>268435456 max=268435456 next-request-in-ms=%1 "
                       "host-says=\"initDB answer of 300000000 bytes is over 268435456\"";
    QTest::newRow("host closes") << "close" << "reason=link-lost close-code=1000 next-request-in-ms=%1 host-says=\"\"";
    QTest::newRow("link cut") << "abort" << "reason=link-lost close-code=1000 next-request-in-ms=%1 host-says=\"\"";
}

void TstWebSocketClient::linkGoneWhileTheTablesAreAwaitedWaitsToo()
{
    // A device that asks on every link, and a host that ends the link twice
    // while the device awaits its tables, then answers: each request after
    // a lost link leaves only after the wait, doubled, with one warning that
    // says why.
    QFETCH(QString, how);
    QFETCH(QString, said);
    WebSocketClient::Intervals intervals = fastIntervals();
    intervals.reconnectMs = 50;
    intervals.initDbRetryMs = 400;
    intervals.initDbRetryMaxMs = 1000;
    service()->setClientIntervals(intervals);
    // Two links are lost, so two waits are measured; the third request gets its answer.
    const QList<qint64> waits{400, 800};
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM menu"));
    dbtest::LogCapture capture;

    QObject scope;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> asked;
    QList<qint64> ended;
    listen();
    connect(m_server.get(), &QWebSocketServer::newConnection, &scope, [&] {
        QWebSocket *link = m_links.last();
        connect(link, &QWebSocket::textMessageReceived, &scope, [&, link](const QString &text) {
            const QJsonObject request = parse(text);
            if (request.value("cmd").toString() != QLatin1String("initDB"))
                return;
            asked << clock.elapsed();
            if (asked.size() > waits.size()) {
                link->sendTextMessage(kitchenAnswer(request.value("request_id").toString(),
                                                    request.value("from").toString(), 2));
                return;
            }
            // Noted before the link is ended, so the pause measured is at least as long as the one
            // the device kept.
            ended << clock.elapsed();
            if (how == QLatin1String("refuse"))
                link->close(QWebSocketProtocol::CloseCodeTooMuchData,
                            QStringLiteral("initDB answer of 300000000 bytes is over 268435456"));
            else if (how == QLatin1String("close"))
                link->close();
            else
                link->abort();
        });
    });
    setHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    QSignalSpy first(service(), &ISyncDBService::firstSyncFinished);
    service()->run();
    WebSocketClient *client = service()->client();
    QVERIFY(client);
    connect(client, &ILocalSyncDbService::connectedChanged, &scope, [client] {
        if (client->isConnect())
            client->initDb();
    });

    QVERIFY(testsupport::loopUntil([&] { return first.size() == 1; }, 4 * kWait));
    QCOMPARE(dishes(), 2);
    QCOMPARE(asked.size(), waits.size() + 1);
    const QList<dbtest::LogRecord> warnings = dbtest::LogCapture::matching("[SYNCDB] op=initDB status=error");
    QCOMPARE(warnings.size(), waits.size());
    for (int i = 0; i < waits.size(); ++i) {
        QVERIFY2(asked.at(i + 1) - ended.at(i) >= waits.at(i),
                 qPrintable(QStringLiteral("request %1 came %2 ms after link %3 ended")
                                .arg(i + 2).arg(asked.at(i + 1) - ended.at(i)).arg(i + 1)));
        QCOMPARE(warnings.at(i).level, 2);
        const QString text = warnings.at(i).text;
        // A prefix is compared, so the log line may go on after the text of the row. arg() puts in
        // the wait of this round, 400 first and 800 after it.
        QVERIFY2(text.startsWith(QStringLiteral("[SYNCDB] op=initDB status=error ") + said.arg(waits.at(i))),
                 qPrintable(text));
    }
}

// stop() has to end the link with a normal close, be harmless when repeated, and leave nothing
// that dials again. It also sends no connectedChanged: stopping on request is not reported as a
// lost host.
void TstWebSocketClient::stopClosesNormallyAndOnce()
{
    QWebSocket *link = linkUp();
    QVERIFY(link);
    QSignalSpy closed(link, &QWebSocket::disconnected);
    QSignalSpy changed(service(), &ILocalSyncDbService::connectedChanged);
    // The service lets go of the client at once, but the object lives on until its close is done,
    // so it is watched through a QPointer and its destroyed signal.
    QPointer<WebSocketClient> client = service()->client();
    QSignalSpy destroyed(client.data(), &QObject::destroyed);

    service()->stop();
    service()->stop();
    QVERIFY(!service()->hasClient());
    QVERIFY(QTest::qWaitFor([&] { return closed.size() == 1; }, kWait));
    QCOMPARE(link->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QVERIFY(QTest::qWaitFor([&] { return client.isNull(); }, kWait));
    QCOMPARE(destroyed.size(), 1);
    // No new link after several re-link intervals, no report.
    const qsizetype links = m_links.size();
    // Four times the re-link interval of 150 ms.
    QTest::qWait(600);
    QCOMPARE(m_links.size(), links);
    QCOMPARE(changed.size(), 0);
}

void TstWebSocketClient::unacknowledgedRowsGoAgainOnTheNextLink()
{
    const QList<Sync> rows{outboxRow("o-1"), outboxRow("o-2")};
    // Stored without emitting `inserted`, so it has to be the opening of the link that finds and
    // sends these rows.
    m_core->env()->syncModel.insert(rows).waitForFinished();
    QCOMPARE(unsent(), 2);

    listen();
    setHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    service()->run();
    QWebSocket *first = nextLink();
    QVERIFY(first);
    // The new link sends what is unsent; the host goes before its "ok".
    QVERIFY(QTest::qWaitFor([&] { return frames("sync").size() == 1; }, kWait));
    QCOMPARE(rowUuids(frames("sync").at(0)), (QStringList{"o-1", "o-2"}));
    first->close();
    QVERIFY(QTest::qWaitFor([&] { return !service()->isConnect(); }, kWait));
    QCOMPARE(unsent(), 2);

    QWebSocket *second = nextLink();
    QVERIFY(second);
    QVERIFY(QTest::qWaitFor([&] { return frames("sync").size() == 2; }, kWait));
    const QJsonObject again = frames("sync").at(1);
    QCOMPARE(rowUuids(again), (QStringList{"o-1", "o-2"}));
    // Sent again, the batch has a new id, so an answer meant for the first sending cannot be taken
    // for one to the second.
    QVERIFY(again.value("request_id") != frames("sync").at(0).value("request_id"));
    // An error answer marks nothing; the "ok" marks both.
    reply(second, again, QStringLiteral("error"));
    QTest::qWait(100);
    QCOMPARE(unsent(), 2);
    reply(second, again, QStringLiteral("ok"));
    QVERIFY(QTest::qWaitFor([&] { return unsent() == 0; }, kWait));
    // The answered batch has to leave the list of pending requests, or ids would pile up over a
    // long link.
    QVERIFY(service()->client()->pendingRequestIds().isEmpty());

    // Two table answers in a row each bring one catch-up batch (empty now).
    for (int i = 0; i < 2; ++i) {
        service()->initDb();
        QVERIFY(QTest::qWaitFor([&] { return frames("initDB").size() == i + 1; }, kWait));
        // The request names the tables it wants; a table added to or removed from the synced set
        // changes this number.
        QCOMPARE(frames("initDB").at(i).value("payload").toObject().value("tables").toArray().size(), 37);
        reply(second, frames("initDB").at(i), QStringLiteral("ok"), {{"payload", QJsonObject{}}});
        // Two batches went out above, so the catch-up batches are the third and the fourth. They
        // are sent even with nothing to bring, which the next check shows.
        QVERIFY(QTest::qWaitFor([&] { return frames("sync").size() == 3 + i; }, kWait));
        QVERIFY(frames("sync").last().value("payload").toObject().value("data").toObject().isEmpty());
    }
}

void TstWebSocketClient::publishedRowsMarkedAfterOk()
{
    QWebSocket *link = linkUp();
    QVERIFY(link);
    // Queued by a flow: announced, sent after the quiet period as one batch.
    const QList<Sync> rows{outboxRow("o-5"), outboxRow("o-6")};
    // The insert is waited for before `inserted` is emitted by hand, so the rows are in the table
    // by the time the service hears of them.
    m_core->env()->syncModel.insert(rows).waitForFinished();
    Q_EMIT m_core->env()->syncModel.inserted(rows);
    QVERIFY(QTest::qWaitFor([&] { return frames("sync").size() == 1; }, kWait));
    const QJsonObject batch = frames("sync").at(0);
    QCOMPARE(rowUuids(batch), (QStringList{"o-5", "o-6"}));
    QCOMPARE(batch.value("payload").toObject().value("data").toObject().value("order").toArray().at(0)
                 .toObject().value("updated_by").toInt(),
             3);
    // Sending alone marks nothing; the rows count as synced only after the host's "ok".
    QCOMPARE(unsent(), 2);
    reply(link, batch, QStringLiteral("ok"));
    QVERIFY(QTest::qWaitFor([&] { return unsent() == 0; }, kWait));
}

// Rows too large for one message together are split over several sets, and a row too large by
// itself is set aside without holding up those behind it or costing the link.
void TstWebSocketClient::rowsGoInSetsTheHostTakes()
{
    dbtest::LogCapture capture;
    QWebSocket *link = linkUp();
    QVERIFY(link);
    // A host takes what a terminal takes.
    link->setMaxAllowedIncomingFrameSize(quint64(ILocalSyncDbService::maxMessageSize));
    link->setMaxAllowedIncomingMessageSize(quint64(ILocalSyncDbService::maxMessageSize));
    // Rows of 6 MiB (two bytes a letter), and one of 18 MiB that no set
    // takes.
    QList<Sync> rows;
    for (int i = 0; i < 4; ++i) {
        Sync row = outboxRow(QStringLiteral("o-%1").arg(i));
        // Three times 1024 * 1024 letters of two bytes are 6 MiB, nine times are 18 MiB. Row o-2
        // is the large one, with o-3 behind it to show that the queue moves on.
        row.body.insert("comment", QString((i == 2 ? 9 : 3) * 1024 * 1024, QChar(0x0436)));
        rows << row;
    }
    m_core->env()->syncModel.insert(rows).waitForFinished();
    Q_EMIT m_core->env()->syncModel.inserted(rows);

    // The others reach the host in sets it takes, in their order.
    QVERIFY(QTest::qWaitFor([&] { return rowUuids(frames("sync").value(1)).size() == 1; }, kLargeWait));
    QCOMPARE(link->state(), QAbstractSocket::ConnectedState);
    const QList<QJsonObject> sets = frames("sync");
    QCOMPARE(sets.size(), 2);
    QCOMPARE(rowUuids(sets.at(0)) + rowUuids(sets.at(1)), (QStringList{"o-0", "o-1", "o-3"}));
    QCOMPARE(capture.matching("[SYNCDB] op=sync status=set-aside reason=row-too-large").size(), 1);
    reply(link, sets.at(0), QStringLiteral("ok"));
    reply(link, sets.at(1), QStringLiteral("ok"));
    // The row set aside stays in the outbox unmarked: three of the four rows are acknowledged and
    // one is left.
    QVERIFY(QTest::qWaitFor([&] { return unsent() == 1; }, kWait));

    // A new link sends the rows still unsent: not the one set aside.
    link->close();
    QWebSocket *again = nextLink();
    QVERIFY(again);
    QVERIFY(QTest::qWaitFor([&] { return service()->isConnect(); }, kWait));
    // Ten quiet periods of 50 ms, enough for the new link to send what it means to send before the
    // sets are searched for o-2.
    QTest::qWait(500);
    for (const QJsonObject &set : frames("sync"))
        QVERIFY(!rowUuids(set).contains(QStringLiteral("o-2")));
    QCOMPARE(again->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(unsent(), 1);
}

// Two commands are open at once and are answered in reverse, so an answer can reach the right
// callback only by its request id, not by its place in the order.
void TstWebSocketClient::remoteCommandsGetTheirOwnAnswers()
{
    QWebSocket *link = linkUp();
    QVERIFY(link);

    m_core->remoteDispatch(QStringLiteral("first_flow"), {{"n", 1}}, callback());
    m_core->remoteDispatch(QStringLiteral("second_flow"), {{"n", 2}}, callback());
    QVERIFY(QTest::qWaitFor([&] { return frames("runFlow").size() == 2; }, kWait));
    const QList<QJsonObject> requests = frames("runFlow");
    QCOMPARE(requests.at(0).value("flow_name").toString(), QStringLiteral("first_flow"));
    QCOMPARE(requests.at(0).value("args").toObject(), (QJsonObject{{"n", 1}}));
    // Answered in the other order; an answer to nobody's request is ignored.
    reply(link, QJsonObject{{"cmd", "runFlow"}, {"request_id", "someone-else"}}, "error",
          {{"error_message", "чужой"}, {"error_description", ""}});
    reply(link, requests.at(1), "error", {{"error_message", "второй"}, {"error_description", "2"}});
    reply(link, requests.at(0), "ok");
    QVERIFY(QTest::qWaitFor([&] { return calls().size() == 2; }, kWait));
    QTest::qWait(100);
    // In the order of the answers: the error of the second command first, then two empty strings
    // for the first one's "ok".
    QCOMPARE(calls(), (QList<QVariantList>{{QStringLiteral("второй"), QStringLiteral("2")},
                                           {QString(), QString()}}));
}

// A command can end without an answer in two ways, and the waiter is told which: the description
// names the time-out in one case and asks to try again later in the other.
void TstWebSocketClient::remoteCommandTimesOutOrIsLost()
{
    WebSocketClient::Intervals intervals = fastIntervals();
    intervals.answerTimeoutMs = 300;
    service()->setClientIntervals(intervals);
    QWebSocket *link = linkUp();
    QVERIFY(link);

    m_core->remoteDispatch(QStringLiteral("slow_flow"), {}, callback());
    QVERIFY(QTest::qWaitFor([&] { return calls().size() == 1; }, kWait));
    QCOMPARE(calls().at(0), (QVariantList{QStringLiteral("Сервер не доступен"),
                                          QStringLiteral("Превышено время ожидания ответа")}));
    // The late answer changes nothing.
    reply(link, frames("runFlow").at(0), "ok");
    QTest::qWait(100);
    QCOMPARE(calls().size(), 1);

    intervals.answerTimeoutMs = 60000;
    // New intervals reach the client with the next run(), which also opens a new link, so `link`
    // has to be fetched again.
    service()->setClientIntervals(intervals);
    service()->run();
    link = nextLink();
    QVERIFY(link);
    QVERIFY(QTest::qWaitFor([&] { return service()->isConnect(); }, kWait));
    m_core->remoteDispatch(QStringLiteral("slow_flow"), {}, callback());
    // Two, because m_frames still holds the command of the first half.
    QVERIFY(QTest::qWaitFor([&] { return frames("runFlow").size() == 2; }, kWait));
    link->close();
    // The time-out is now 60 s and kWait only 10 s, so the callback can be in time only if the
    // lost link itself ends the command.
    QVERIFY(QTest::qWaitFor([&] { return calls().size() == 2; }, kWait));
    QCOMPARE(calls().at(1), (QVariantList{QStringLiteral("Сервер не доступен"),
                                          QStringLiteral("Попробуйте в другой раз")}));
}

void TstWebSocketClient::remoteCommandBehindTheHostsMessagesIsWaitedFor_data()
{
    // The host's messages (or only its pings) for `streamMs` after the
    // command, one every 100 ms, then its answer (or none); the longest
    // wait; and what the waiter is told: the answer, or the time-out no
    // sooner than `notBeforeMs` after the command (-1: a time-out after the
    // host's last message) and, with pings only, well before the stream ends.
    QTest::addColumn<bool>("pings");
    QTest::addColumn<int>("streamMs");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("waitMaxMs");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("notBeforeMs");
    // Has to equal the answerTimeoutMs set in the test, because the row times are multiples of it.
    constexpr int timeout = 1500;
    QTest::newRow("answered behind four time-outs of the host's messages")
        << false << 4 * timeout << true << 60000 << false << 0;
    QTest::newRow("a host silent after its messages times out a time-out later")
        << false << 2 * timeout << false << 60000 << true << -1;
    // The host would send for 12 s, but the longest wait is 4.5 s: messages put the time-out off,
    // though not beyond that.
    QTest::newRow("a host that keeps sending times out at the longest wait")
        << false << 8 * timeout << false << 3 * timeout << true << 3 * timeout;
    // Pings run for 12 s and must not put the time-out off, so the command ends after about 1.5 s.
    QTest::newRow("a host that only pings times out a time-out after the command")
        << true << 8 * timeout << false << 60000 << true << timeout;
}

void TstWebSocketClient::remoteCommandBehindTheHostsMessagesIsWaitedFor()
{
    // A command's answer comes behind what the host sent before it (a
    // download on a slow link): while the host's messages keep coming the
    // command is not given up, so a waiter is not told it failed when the
    // host may still carry it out and answer. A host silent for the
    // time-out, or still sending at the longest wait, ends it as before.
    QFETCH(bool, pings);
    QFETCH(int, streamMs);
    QFETCH(bool, answers);
    QFETCH(int, waitMaxMs);
    QFETCH(bool, timedOut);
    QFETCH(int, notBeforeMs);
    WebSocketClient::Intervals intervals = fastIntervals();
    intervals.answerTimeoutMs = 1500;
    intervals.answerWaitMaxMs = waitMaxMs;
    service()->setClientIntervals(intervals);
    QWebSocket *link = linkUp();
    QVERIFY(link);

    // Started before the command goes out, so the time measured is not shorter than the wait the
    // client kept, and the lower bounds below hold.
    QElapsedTimer clock;
    clock.start();
    m_core->remoteDispatch(QStringLiteral("slow_flow"), {}, callback());
    QVERIFY(QTest::qWaitFor([&] { return frames("runFlow").size() == 1; }, kWait));
    const QJsonObject command = frames("runFlow").at(0);
    QTimer stream;
    stream.setInterval(100);
    qint64 lastSentMs = 0;
    connect(&stream, &QTimer::timeout, this, [&] {
        // When the stream time is over, the timer stops itself first, so the answer is sent once.
        if (clock.elapsed() >= streamMs) {
            stream.stop();
            if (answers)
                reply(link, command, "ok");
            return;
        }
        // A ping is a control frame handled inside the WebSocket; it shows that the host is
        // reachable, not that its answer is on the way.
        if (pings) {
            link->ping();
            return;
        }
        link->sendTextMessage(compact(QJsonObject{{"type", "request"}, {"cmd", "heartbeat"}, {"from", "kt-host"}}));
        // Each message starts the client's time-out anew, so the last one counts for the row with
        // -1.
        lastSentMs = clock.elapsed();
    });
    stream.start();
    QVERIFY(QTest::qWaitFor([&] { return calls().size() == 1; }, streamMs + 3 * kWait));
    const qint64 answeredMs = clock.elapsed();
    stream.stop();
    if (!timedOut) {
        QCOMPARE(calls().at(0), (QVariantList{QString(), QString()}));
        // The answer was sent only at the end of the stream; an earlier callback would mean that
        // the command had been given up.
        QVERIFY(answeredMs >= streamMs);
        return;
    }
    QCOMPARE(calls().at(0), (QVariantList{QStringLiteral("Сервер не доступен"),
                                          QStringLiteral("Превышено время ожидания ответа")}));
    if (notBeforeMs < 0) {
        QVERIFY(lastSentMs > 0);
        // For a stream of 3 s whose last message went out at 2.9 s, the time-out may not come
        // before 2.9 + 1.5 = 4.4 s.
        notBeforeMs = int(lastSentMs) + intervals.answerTimeoutMs;
    }
    QVERIFY2(answeredMs >= notBeforeMs, qPrintable(QStringLiteral("%1 < %2").arg(answeredMs).arg(notBeforeMs)));
    // Below 12 - 1.5 = 10.5 s, so the end came while pings were still being sent.
    if (pings)
        QVERIFY2(answeredMs < streamMs - intervals.answerTimeoutMs, qPrintable(QString::number(answeredMs)));
    // The late answer changes nothing.
    reply(link, command, "ok");
    QTest::qWait(100);
    QCOMPARE(calls().size(), 1);
}

void TstWebSocketClient::burstWaitsForAHeldDatabase()
{
    // Another connection holds the device's database for a while, and the
    // host sends more change sets at once than the device's applier queues:
    // the device stops reading its link instead of dropping sets, and once
    // its database is free it holds every row, on the link it had.
    constexpr int sets = int(EntitiesUpdater::maxQueuedSets) + 100;
    constexpr int rowsPerSet = 4;
    // Large enough that the most one read of the link still delivers once
    // its reading pauses is far fewer sets than the queue takes.
    const QString comment(300, QChar(0x0436));
    // Guards the test itself. The left side is the least a full queue holds in comments alone (600
    // bytes a row), the right side four times what the buffers can still deliver after reading has
    // paused. With smaller rows the buffers alone could overflow the queue.
    QVERIFY(comment.toUtf8().size() * rowsPerSet * int(EntitiesUpdater::maxQueuedSets)
            > 4 * (LinkReading::kernelBufferSize + LinkReading::pausedBufferSize));
    const QString tag = QStringLiteral("burst-");
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM `order` WHERE uuid LIKE 'burst-%'"));
    QWebSocket *link = linkUp();
    QVERIFY(link);
    // Made after the link is up, so a count of 0 at the end means that the link was neither lost
    // nor replaced.
    QSignalSpy relinked(service(), &ILocalSyncDbService::connectedChanged);
    dbtest::LogCapture capture;

    const QString lockName = QStringLiteral("tst_websocketclient-holder");
    // Let go however the test ends.
    const auto letGo = qScopeGuard([&] { QSqlDatabase::removeDatabase(lockName); });
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
        holder.setDatabaseName(QSqlDatabase::database().databaseName());
        QVERIFY(holder.open());
        QSqlQuery hold(holder);
        // Declared after `holder` and `hold`, so it runs before they are destroyed. This rollback
        // at the end of the block is what frees the database for the device.
        const auto rollBack = qScopeGuard([&] { hold.exec(QStringLiteral("ROLLBACK")); });
        // IMMEDIATE takes SQLite's write lock now, not at the first write, so the device cannot
        // write from here on, although this transaction changes nothing.
        QVERIFY2(hold.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(hold.lastError().text()));

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int s = 0; s < sets; ++s) {
            QJsonArray rows;
            for (int r = 0; r < rowsPerSet; ++r) {
                // Numbers run on over the sets: with four rows each, row 3 of set 2 is 2 * 4 + 3 =
                // 11. Distinct uuids let the final count show a missing set.
                const int i = s * rowsPerSet + r;
                rows.append(QJsonObject{{"uuid", tag + QString::number(i)}, {"number", 70000 + i},
                                        {"comment", comment}, {"created_at", now}, {"updated_at", now}});
            }
            // The event loop does not run in this loop, so the sets pile up on the host's side and
            // reach the device in one burst during the wait below.
            link->sendTextMessage(compact(QJsonObject{{"type", "request"},
                                                      {"cmd", "sync"},
                                                      {"from", "kt-host"},
                                                      {"to", "wt-device-1"},
                                                      {"request_id", QStringLiteral("burst-%1").arg(s)},
                                                      {"payload", QJsonObject{{"data", QJsonObject{{"order", rows}}}}}}));
        }
        // Held while the burst reaches the device (a device that reads it
        // all drops sets well within this), then let go.
        const QString dropped = QStringLiteral("[SYNCDB] op=update status=dropped reason=queue-full");
        QElapsedTimer held;
        held.start();
        // The result is left unused on purpose: running out the 2.5 s is the good case, and a
        // dropped set ends the hold early and is caught by the checks on the log below.
        testsupport::loopUntil([&] { return !dbtest::LogCapture::matching(dropped).isEmpty(); }, 2500);
        qInfo("the device's database was held %lld ms", held.elapsed());
    }

    // A range on the key instead of a pattern: '~' sorts after the digits, so this covers
    // "burst-0" and all higher numbers.
    const QString burst = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid >= '%1' AND uuid < '%1~'").arg(tag);
    const auto count = [&] {
        QSqlQuery query(QSqlDatabase::database());
        if (!query.exec(burst) || !query.next())
            return -1;
        return query.value(0).toInt();
    };
    QElapsedTimer clock;
    clock.start();
    const bool whole = testsupport::loopUntil(
        [&] {
            QTest::qWait(50);
            // Ends early on a dropped set too, since the full count could then no longer be
            // reached and waiting on would only delay the failure.
            return count() == sets * rowsPerSet
                || !dbtest::LogCapture::matching("[SYNCDB] op=update status=dropped").isEmpty();
        },
        kLargeWait);
    qInfo("the device held %d of %d rows %lld ms after its database was free", count(), sets * rowsPerSet,
          clock.elapsed());
    // Gathered as text, so that a failure prints the log lines that tell what was refused.
    QStringList refused;
    for (const dbtest::LogRecord &record : dbtest::LogCapture::records()) {
        if (record.text.contains(QLatin1String("queue-full")) || record.text.contains(QLatin1String("too-large")))
            refused << record.text;
    }
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    QVERIFY(whole);
    QCOMPARE(count(), sets * rowsPerSet);
    QVERIFY(service()->isConnect());
    // Pausing the reading must not look like a lost link to either end: no relink was reported
    // during the whole burst.
    QCOMPARE(relinked.size(), 0);
}

QTEST_MAIN(TstWebSocketClient)
#include "tst_websocketclient.moc"
