/*
 * Drives one WebSocketIOHandler per test through a real QWebSocket pair and the core's default
 * database, then checks what comes back on the link, what signals are raised and what rows are
 * stored. initTestCase() builds the core once; init() empties some tables, builds a new handler
 * and wires the link both ways; cleanup() takes these down before the next test or data row.
 * Frames travel from m_remote to handleIncoming(), and answers come back through sendJson or
 * sendInitDbAnswer into m_texts and m_answers. Absence is proved by order: a marker request sent
 * last must get the next answer. Work on the thread pool is either polled for or drained before a
 * check.
 */
#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "services/logs/repeatedlog.h"
#include <QThreadPool>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <stdexcept>

#include "dbtestsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/websocket/websocketiohandler.h"
#include "services/syncdb/websocket/websockettaskbuilder.h"

// The dispatcher of the peer protocol over a real WebSocket link on
// 127.0.0.1 and a real database: what it drops, how it acknowledges and
// applies received changes, serves and writes whole tables, runs commands
// through the application core and reads responses.
class TstWebSocketIOHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the first two once around the whole class, and init() and cleanup() around each
    // test function and each row of its data. State in the members therefore starts afresh per
    // row, while the core and its database are carried over.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row
    // added there. Renaming one of a pair without the other breaks the link between them.
    void droppedFrames_data();
    void droppedFrames();
    void syncFromTerminalAcknowledgedOnReceipt_data();
    void syncFromTerminalAcknowledgedOnReceipt();
    void syncFromWaiterAnsweredAfterApplying();
    void backSyncForwarding();
    void futureRowIsNeitherAppliedNorHandedOn();
    void rowAheadTakenAfterItsSetIsHandedOn_data();
    void rowAheadTakenAfterItsSetIsHandedOn();
    void waiterSetAnsweredOnceQueued();
    void waiterSetInTheOutboxWhenAnswered();
    void waiterSetNotQueuedIsAnsweredWithAnError();
    void waiterRowTakenAfterItsSetIsQueuedBeforeTheAnswer_data();
    void waiterRowTakenAfterItsSetIsQueuedBeforeTheAnswer();
    void waiterRowKeptIsQueuedOnceDue_data();
    void waiterRowKeptIsQueuedOnceDue();
    void waiterRowKeptTheOutboxRefusesIsWrittenAgain();
    void initDbStopsAtTheFirstUnreadableTable();
    void initDbServesWholeTables();
    void initDbOnlyForRegisteredClients();
    void initDbOnePerDeviceAtATime();
    void initDbAnswerTextIsTheRowsAsJson();
    void initDbSharedByDevicesAskingTogether();
    void initDbJoinedLateCarriesWhatTheDeviceMissed();
    void initDbAnswerWritesAskedTables();
    void initDbAnswerNeverRunsANameAsSql();
    void initDbAnswerUnrequestedIsNotWritten();
    void initDbAnswerFailingRowLeavesOthers();
    void responsesReported_data();
    void responsesReported();
    void runFlowOutcomes_data();
    void runFlowOutcomes();
    void runFlowThroughTheCore_data();
    void runFlowThroughTheCore();

private:
    // Sends one frame from the remote end.
    void sendText(const QString &text);
    // Writes the frame as compact JSON and passes it to sendText().
    void send(const QJsonObject &frame);
    // A request as another terminal or device writes it.
    static QJsonObject request(const QString &cmd, const QString &from, const QJsonObject &extra = {});
    // Sends a "sync" from a terminal (answered at once) and waits until its
    // answer has arrived as answer number `expected`; false otherwise.
    bool markerAnsweredAs(int expected);
    // Waits up to ten seconds for answers and returns true only if exactly `count` have arrived
    // since init(). The number is a running total for the test, not the number of new ones.
    bool waitForAnswers(int count);
    // Number of rows in the table, or -1 when the query fails, so a missing table cannot be taken
    // for an empty one.
    int count(const QString &table) const;
    // Outbox rows queued for the entity.
    static int queuedFor(const QString &entityUuid);
    // A "sync" request of the waiter device carrying one dish.
    static QJsonObject waiterDish(const QString &uuid);
    // Stores a row directly in the database, going round the handler, to set up what this terminal
    // already holds.
    bool insert(const QString &table, const QVariantMap &row) const;

    // Declared before the core so that the core, which works on the database, goes first in either
    // way of destruction: by cleanupTestCase() or by the reverse order of members.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;

    // Replaced in the middle of a test by waiterRowKeptIsQueuedOnceDue(). Lambdas reach it through
    // `this`, so they follow the replacement, but a QSignalSpy or a connection stays with the
    // object it was made on.
    std::unique_ptr<WebSocketIOHandler> m_handler;
    std::unique_ptr<QWebSocketServer> m_server;
    // The server's end of the link. QWebSocketServer is its parent, so cleanup() deletes it by
    // hand before the server and clears the pointer; init() waits for it to become non-null again.
    QWebSocket *m_accepted = nullptr;
    std::unique_ptr<QWebSocket> m_remote;
    // What the remote end received, in order, and the addressee of each.
    QStringList m_texts;
    // Parsed from m_texts, index for index. m_addressees is filled on the sending side, just
    // before the text leaves, so it can be ahead of this list but lines up with it once the
    // answers have arrived.
    QList<QJsonObject> m_answers;
    QStringList m_addressees;
};

namespace {

// The terminal is unknown to the lookup set in init(), and the waiter is the one id it accepts.
// This difference decides whether a "sync" is answered on receipt or after applying, and whether
// "initDB" is served.
const QString kTerminal = QStringLiteral("kt-other");
const QString kWaiter = QStringLiteral("wt-waiter");

} // namespace

// Builds what the tests share. The application names are set before the data folder and the core
// exist, so that whatever these derive from the names is the test's own.
void TstWebSocketIOHandler::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_websocketiohandler"));
    // The answers are expected to come from "kt-self": this "kt" and the uuid "self" set below.
    // Changing either breaks the exact comparisons and the row that sends a frame under the
    // terminal's own id.
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("self"));
    // Delivers what was posted while the core was being built, so that it does not arrive in the
    // middle of the first test.
    QCoreApplication::processEvents();
}

void TstWebSocketIOHandler::cleanupTestCase()
{
    // Tasks still on the pool may use the core or the database, so they end before either is
    // released.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstWebSocketIOHandler::init()
{
    // The name is quoted because "order" is an SQL keyword. Other tables, such as sync, sync_later
    // and menu_category, are not emptied here: a test that fills them clears them itself or uses
    // uuids of its own.
    for (const QString &table : {"menu", "hall", "tap", "receipt_item", "order"})
        QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM `%1`").arg(table));
    // The one menu row each test starts with. Later checks that count("menu") is 1 mean that this
    // row was neither removed nor joined by another.
    QVERIFY(insert("menu", {{"id", 5}, {"uuid", "menu-5"}, {"name", "Суп"}, {"price", 1000}, {"is_bulk", false},
                            {"is_active", true}, {"is_free_price", false}, {"sort_position", 1},
                            {"created_at", 1}, {"updated_at", 2}}));

    // The three lists describe one link. A leftover entry would shift the totals that
    // waitForAnswers() and markerAnsweredAs() compare with.
    m_texts.clear();
    m_answers.clear();
    m_addressees.clear();
    // A new handler per data row, so outstanding requests, the forwarding switch, the queue
    // function and the device lookup do not leak from one row into the next.
    m_handler = std::make_unique<WebSocketIOHandler>(m_core->env(), m_core->services().logicService);
    // Decides who counts as a registered device. Tests with several devices replace it with one
    // that accepts any id beginning with "wt-".
    m_handler->setClientLookup([](const QString &id) { return id == kWaiter; });

    // The dispatcher's end of the link: frames in, answers out, as its owner
    // wires it.
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The port chosen is
    // read back through serverPort() when the remote end connects.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        // Taken here because the server only queues the connection. The wiring is done in the same
        // call, before control returns to the event loop, so no frame from the remote end can
        // arrive unheard.
        m_accepted = m_server->nextPendingConnection();
        // With the link's remote address, as the peer node hands frames on.
        connect(m_accepted, &QWebSocket::textMessageReceived, m_handler.get(), [this](const QString &text) {
            // The future that handleIncoming() returns is dropped: the tests judge by answers,
            // signals and rows. One test calls the handler directly to look at that future.
            m_handler->handleIncoming(text, m_accepted->peerAddress().toString());
        });
        // The socket is the context object, so the connection ends with it and a late answer
        // cannot be written to a deleted socket. The addressee is noted before sending, so it is
        // there by the time the remote end has the text.
        connect(m_handler.get(), &WebSocketIOHandler::sendJson, m_accepted, [this](const QJsonObject &obj, const QString &to) {
            m_addressees << to;
            m_accepted->sendTextMessage(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
        });
        // Whole tables leave through a signal of their own, so a spy on sendJson does not count
        // them. Only the text is sent here; the `replay` list of an answer is checked through a
        // spy instead.
        connect(m_handler.get(), &WebSocketIOHandler::sendInitDbAnswer, m_accepted,
                [this](const InitDbAnswer &answer, const QString &to) {
                    m_addressees << to;
                    m_accepted->sendTextMessage(QString::fromUtf8(answer.text()));
                });
    });
    m_remote = std::make_unique<QWebSocket>();
    // Keeps the raw text beside the parsed object, because some tests compare the exact bytes or
    // the absence of line breaks, which parsing would hide.
    connect(m_remote.get(), &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        m_texts << text;
        m_answers << QJsonDocument::fromJson(text.toUtf8()).object();
    });
    m_remote->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort())));
    // Both ends live in this thread, so the handshake needs the event loop, which this macro keeps
    // running. The remote end can report "connected" before the server has handed over its socket,
    // hence both conditions.
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->state() == QAbstractSocket::ConnectedState && m_accepted, 10000);
}

// Takes the link down from the remote end inwards. The handler goes before the accepted socket,
// and that socket before the server which is its parent; deleting the server first would leave
// m_accepted dangling and delete it twice.
void TstWebSocketIOHandler::cleanup()
{
    // Drops the clock some tests install. It stands two minutes ahead of their start, and the core
    // outlives the test, so it would otherwise shift the time for the next one.
    m_core->env()->setClock({});
    m_remote.reset();
    m_handler.reset();
    delete m_accepted;
    m_accepted = nullptr;
    m_server.reset();
    // Workers may still be writing to the database. They finish first, and the results they posted
    // are delivered next, so neither lands in the tables or lists of the next test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// Takes the text as it is, so frames that are not JSON can be sent too.
void TstWebSocketIOHandler::sendText(const QString &text)
{
    m_remote->sendTextMessage(text);
}

void TstWebSocketIOHandler::send(const QJsonObject &frame)
{
    sendText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Gives each frame a fresh request_id, by which a test tells its answer from the others. `extra`
// is merged at the top level, not under "payload", and replaces a field of the same name: for
// "runFlow" it adds "flow_name" and "args" beside "cmd".
QJsonObject TstWebSocketIOHandler::request(const QString &cmd, const QString &from, const QJsonObject &extra)
{
    QJsonObject frame{{"type", "request"},
                      {"request_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                      {"from", from},
                      {"cmd", cmd}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        frame.insert(it.key(), it.value());
    return frame;
}

// Stops waiting once `count` is reached, then demands equality. With waitForAnswers(1), two
// answers that arrived together give false. The wait's own result is ignored because a timeout
// leaves the size short and fails the same comparison. An answer that comes later is not seen;
// markerAnsweredAs() covers that.
bool TstWebSocketIOHandler::waitForAnswers(int count)
{
    (void)QTest::qWaitFor([&] { return m_answers.size() >= count; }, 10000);
    return m_answers.size() == count;
}

// Shows that nothing sent earlier was answered out of turn. The link keeps order, so the handler
// has read the earlier frames before the marker, and the marker is answered on receipt. With
// `expected` 1, an answer to an earlier frame would make the total 2 or put another request_id
// last. The marker is itself a "sync", so it is handed on like one while forwarding is enabled.
bool TstWebSocketIOHandler::markerAnsweredAs(int expected)
{
    const QJsonObject marker = request("sync", kTerminal, {{"payload", QJsonObject{{"data", QJsonObject()}}}});
    send(marker);
    if (!waitForAnswers(expected))
        return false;
    return m_answers.last().value("request_id") == marker.value("request_id");
}

int TstWebSocketIOHandler::count(const QString &table) const
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Counts rows not yet marked as uploaded. Once is_sync is set they drop out, so a test that must
// also see uploaded rows queries the table itself. Returns -1 when the query fails, for example
// while the table is renamed.
int TstWebSocketIOHandler::queuedFor(const QString &entityUuid)
{
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = ? AND is_sync = 0"));
    q.addBindValue(entityUuid);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The stamp 20 lies far in the past, so the rules for rows ahead of the clock do not touch this
// dish. The uuid is the caller's, because the outbox is not emptied between tests.
QJsonObject TstWebSocketIOHandler::waiterDish(const QString &uuid)
{
    const QJsonObject row{{"uuid", uuid}, {"receipt_uuid", "r-1"}, {"updated_at", 20}, {"updated_by", 3}};
    return request("sync", kWaiter,
                   {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{row}}}}}}});
}

bool TstWebSocketIOHandler::insert(const QString &table, const QVariantMap &row) const
{
    return testsupport::insertRow(QSqlDatabase::database(), table, row);
}

// Most rows are a valid "sync" with one thing changed, so that this one thing is what gets the
// frame dropped. The unchanged frame would be answered, as the marker shows.
void TstWebSocketIOHandler::droppedFrames_data()
{
    QTest::addColumn<QString>("frame");

    const auto text = [](const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson()); };
    const QJsonObject sync = request("sync", kTerminal, {{"payload", QJsonObject{{"data", QJsonObject()}}}});
    QJsonObject own = sync;
    // The terminal's own id as sender, as if its own frame had come back to it.
    own.insert("from", "kt-self");
    QJsonObject noFrom = sync;
    noFrom.remove("from");
    QJsonObject emptyFrom = sync;
    emptyFrom.insert("from", "");
    QJsonObject noType = sync;
    noType.remove("type");
    QJsonObject otherType = sync;
    otherType.insert("type", "Request");
    QJsonObject initDbAsResponse = request("initDB", kWaiter, {{"payload", QJsonObject{{"tables", QJsonArray{"menu"}}}}});
    // Otherwise a request that a registered device may make, so only the type keeps it from being
    // served.
    initDbAsResponse.insert("type", "handshake");

    // The element would pass as a request by itself; it is the array around it that must not be
    // unpacked.
    QTest::newRow("JSON array") << QStringLiteral(R"([{"type":"request","cmd":"sync","from":"kt-other"}])");
    QTest::newRow("empty text") << "";
    QTest::newRow("not JSON") << "sync please";
    QTest::newRow("own peer id") << text(own);
    QTest::newRow("no from") << text(noFrom);
    QTest::newRow("empty from") << text(emptyFrom);
    QTest::newRow("no type") << text(noType);
    // The type is compared with its case: "Request" is not "request". The last row checks the same
    // for the command, with "Sync".
    QTest::newRow("type in other case") << text(otherType);
    QTest::newRow("handshake type") << text(initDbAsResponse);
    QTest::newRow("heartbeat") << text(request("heartbeat", kWaiter));
    QTest::newRow("unknown cmd") << text(request("Sync", kTerminal));
}

// Watches each signal the handler declares, so a dropped frame is shown to have no effect through
// any of them, including signals added to the class later.
void TstWebSocketIOHandler::droppedFrames()
{
    QFETCH(QString, frame);
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = m_handler->metaObject();
    // Starting at methodOffset() leaves out what QObject and other base classes declare. The loop
    // also passes slots and invokable methods, which the type check skips.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(m_handler.get(), meta->method(i)));
    }

    sendText(frame);
    // The dropped frame goes first. If it had been answered, the marker would be the second answer
    // and this check would fail.
    QVERIFY(markerAnsweredAs(1));
    for (const auto &spy : spies) {
        // The signature includes the parameter types, so the names are compared by their
        // beginning.
        const QByteArray name = spy->signal();
        // Only the marker's own request and answer.
        const int expected = name.startsWith("syncRequested") || name.startsWith("sendJson") ? 1 : 0;
        QVERIFY2(spy->size() == expected, name.constData());
    }
}

// The second column tells whether a stored row is to be expected. A request without any payload is
// acknowledged just as one with empty data.
void TstWebSocketIOHandler::syncFromTerminalAcknowledgedOnReceipt_data()
{
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<bool>("carriesRow");

    QTest::newRow("empty data") << QJsonObject{{"payload", QJsonObject{{"data", QJsonObject()}}}} << false;
    QTest::newRow("no payload") << QJsonObject() << false;
    QTest::newRow("a dish") << QJsonObject{{"payload",
                                            QJsonObject{{"data", QJsonObject{{"receipt_item",
                                                                              QJsonArray{QJsonObject{
                                                                                  {"uuid", "ri-1"},
                                                                                  {"receipt_uuid", "r-1"},
                                                                                  {"updated_at", 20}}}}}}}}}
                            << true;
}

void TstWebSocketIOHandler::syncFromTerminalAcknowledgedOnReceipt()
{
    QFETCH(QJsonObject, extra);
    QFETCH(bool, carriesRow);

    // The spy counts what the handler emits, before the link is involved, so the check after the
    // direct call needs no event loop.
    QSignalSpy answers(m_handler.get(), &WebSocketIOHandler::sendJson);
    const QJsonObject frame = request("sync", kTerminal, extra);
    // Called as the owner calls it: the answer has left when it returns.
    QVERIFY(m_handler->handleIncoming(QString::fromUtf8(QJsonDocument(frame).toJson())).isFinished());
    QCOMPARE(answers.size(), 1);
    QVERIFY(waitForAnswers(1));
    const QJsonObject answer = m_answers.first();
    // Compares the whole object, so an extra field such as "payload" or "error_message" would fail
    // too. The id and the addressee come from the request, with "from" turned into "to".
    QCOMPARE(answer, (QJsonObject{{"type", "response"},
                                  {"cmd", "sync"},
                                  {"request_id", frame.value("request_id")},
                                  {"status", "ok"},
                                  {"to", kTerminal},
                                  {"from", "kt-self"}}));
    QCOMPARE(m_addressees, QStringList{kTerminal});
    // Indented JSON would hold line breaks, so this shows that the answer is sent in the compact
    // form.
    QVERIFY(!m_texts.first().contains('\n'));
    // The answer says "received", not "stored": the dish is applied afterwards, so its row has to
    // be waited for here.
    if (carriesRow)
        QTRY_COMPARE_WITH_TIMEOUT(count("receipt_item"), 1, 10000);
}

// The counterpart of the terminal's case: a registered device gets its answer only after the rows
// are written. The frame is passed in directly so that the moment right after the call can be
// examined.
void TstWebSocketIOHandler::syncFromWaiterAnsweredAfterApplying()
{
    QSignalSpy answers(m_handler.get(), &WebSocketIOHandler::sendJson);
    const QJsonObject frame =
        request("sync", kWaiter,
                {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{QJsonObject{
                                                                                 {"uuid", "ri-2"},
                                                                                 {"receipt_uuid", "r-1"},
                                                                                 {"updated_at", 20}}}}}}}}});
    m_handler->handleIncoming(QString::fromUtf8(QJsonDocument(frame).toJson()));
    // Nothing has been emitted yet when the call returns. The answer needs the event loop, which
    // runs in the wait below.
    QCOMPARE(answers.size(), 0);
    QVERIFY(waitForAnswers(1));
    // By the time the device hears "ok", its dish is stored.
    QCOMPARE(count("receipt_item"), 1);
    QCOMPARE(m_answers.first().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(m_answers.first().value("request_id"), frame.value("request_id"));
    QVERIFY(!m_answers.first().contains("payload"));
}

void TstWebSocketIOHandler::backSyncForwarding()
{
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    // The same set is sent four times. It is handed on again although the row is already stored,
    // so the counts below depend on the sender and the switch, not on whether the row is new.
    const QJsonObject data{{"receipt_item", QJsonArray{QJsonObject{{"uuid", "ri-3"}, {"receipt_uuid", "r-1"}, {"updated_at", 20}}}}};

    // The waiter's answer comes after the applied set has been handed on.
    m_handler->setHttpSyncEnabled(true);
    // Enabled twice on purpose. If each call added another connection, the set would be handed on
    // twice and the count of 1 below would fail.
    m_handler->setHttpSyncEnabled(true);
    send(request("sync", kWaiter, {{"payload", QJsonObject{{"data", data}}}}));
    QVERIFY(waitForAnswers(1));
    QCOMPARE(backSync.size(), 1);
    QCOMPARE(backSync.first().first().toJsonObject(), data);

    // A terminal's set is handed on only while forwarding is on; a waiter
    // device's always (this terminal is its only road to the server).
    send(request("sync", kTerminal, {{"payload", QJsonObject{{"data", data}}}}));
    QVERIFY(waitForAnswers(2));
    // A terminal is answered before its set is applied, so the handing on may come after the
    // answer and has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(backSync.size(), 2, 10000);

    m_handler->setHttpSyncEnabled(false);
    send(request("sync", kTerminal, {{"payload", QJsonObject{{"data", data}}}}));
    QVERIFY(waitForAnswers(3));
    send(request("sync", kWaiter, {{"payload", QJsonObject{{"data", data}}}}));
    QVERIFY(waitForAnswers(4));
    // Three out of four: the waiter's and the terminal's while forwarding was on, and the waiter's
    // while it was off. The terminal's third set is the one left out.
    QCOMPARE(backSync.size(), 3);
    QCOMPARE(backSync.last().first().toJsonObject(), data);
}

// Marks a limit between two treatments: a stamp a day ahead is refused outright, while one 12
// minutes ahead is kept for later, as waiterRowKeptIsQueuedOnceDue() shows. The refusal does not
// fail the set, and leaves no trace that could block a later change of the same dish.
void TstWebSocketIOHandler::futureRowIsNeitherAppliedNorHandedOn()
{
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    m_handler->setHttpSyncEnabled(true);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A stranger's row a day ahead: refused, the set still answered.
    const QJsonObject frozen{{"uuid", "ri-f"}, {"receipt_uuid", "r-1"}, {"status", "ready"}, {"updated_at", now + 86400}};
    send(request("sync", kTerminal, {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{frozen}}}}}}}));
    QVERIFY(waitForAnswers(1));
    QCOMPARE(m_answers.at(0).value("status").toString(), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(backSync.size(), 1, 10000);
    // The table stays in the set with an empty array: the refused row is taken out, not its table.
    QCOMPARE(backSync.at(0).first().toJsonObject(), (QJsonObject{{"receipt_item", QJsonArray()}}));
    QCOMPARE(count("receipt_item"), 0);

    // A later change of the same dish, at the present time, is applied and handed on.
    const QJsonObject later{{"uuid", "ri-f"}, {"receipt_uuid", "r-1"}, {"status", "preparing"}, {"updated_at", now}};
    send(request("sync", kTerminal, {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{later}}}}}}}));
    QVERIFY(waitForAnswers(2));
    QTRY_COMPARE_WITH_TIMEOUT(backSync.size(), 2, 10000);
    QCOMPARE(backSync.at(1).first().toJsonObject(), (QJsonObject{{"receipt_item", QJsonArray{later}}}));
    QTRY_COMPARE_WITH_TIMEOUT(count("receipt_item"), 1, 10000);
}

// Each row gives a sender and a switch position in which sets are handed on: the terminal needs
// forwarding, the waiter does not.
void TstWebSocketIOHandler::rowAheadTakenAfterItsSetIsHandedOn_data()
{
    QTest::addColumn<bool>("forwarding");
    QTest::addColumn<QString>("from");
    QTest::newRow("a terminal's, while forwarding") << true << kTerminal;
    QTest::newRow("a waiter device's") << false << kWaiter;
}

void TstWebSocketIOHandler::rowAheadTakenAfterItsSetIsHandedOn()
{
    QFETCH(bool, forwarding);
    QFETCH(QString, from);
    // The dish is held an hour ahead (the server's copy of a change made on
    // a fast clock): a change stamped just after it is taken, though it lies
    // ahead of this terminal's clock, once the set has gone on without it,
    // and is then handed on as its set was.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Written straight to the database, since a row an hour ahead would not be taken from the link
    // without a held copy that is just as far ahead.
    QVERIFY(insert("receipt_item", {{"uuid", "ri-a"}, {"receipt_uuid", "r-1"}, {"menu_id", 5}, {"status", "pending"},
                                    {"in_work", true}, {"updated_at", now + 3600}}));
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    m_handler->setHttpSyncEnabled(forwarding);
    // One second newer than the held copy: now + 3601 against now + 3600. It wins the comparison
    // with that copy, although by this terminal's clock it is an hour ahead.
    const QJsonObject moved{{"uuid", "ri-a"}, {"receipt_uuid", "r-1"}, {"status", "preparing"}, {"updated_at", now + 3601}};
    const QJsonObject late{{"receipt_item", QJsonArray{moved}}};
    send(request("sync", from, {{"payload", QJsonObject{{"data", late}}}}));
    QVERIFY(waitForAnswers(1));
    QCOMPARE(m_answers.at(0).value("status").toString(), QStringLiteral("ok"));
    // The set is handed on first without the row, and the row follows in a set of its own, so the
    // position in the spy is not relied on. The lambda is called anew at each poll and looks for
    // one entry equal to `late`.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QList<QVariant> &handed : std::as_const(backSync)) {
                if (handed.first().toJsonObject() == late)
                    return true;
            }
            return false;
        }(),
        10000);
    QSqlQuery status(QSqlDatabase::database());
    QVERIFY(status.exec(QStringLiteral("SELECT status FROM receipt_item WHERE uuid = 'ri-a'")) && status.next());
    QCOMPARE(status.value(0).toString(), QStringLiteral("preparing"));
}

// Holds the outbox's promise open to look at the time between queuing and answering. With a queue
// function set, a device's rows go through it and its future decides when the answer leaves.
void TstWebSocketIOHandler::waiterSetAnsweredOnceQueued()
{
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    QList<QJsonObject> handed;
    QPromise<bool> outbox;
    // Stands in for the outbox: it notes the rows and returns a future that stays unfinished until
    // the test completes the promise. It can serve one call only, since the promise is started
    // here.
    m_handler->setBackSyncQueue([&](const QJsonObject &rows) {
        handed << rows;
        outbox.start();
        return outbox.future();
    });
    const QJsonObject frame = waiterDish("ri-q1");
    send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 1, 10000);
    // Applied before it is queued; unanswered while the outbox is written.
    QCOMPARE(count("receipt_item"), 1);
    QCOMPARE(handed.first(), frame.value("payload").toObject().value("data").toObject());
    // The marker was sent after the dish and is answered before it, so the handler holds back the
    // one answer without blocking other requests.
    QVERIFY(markerAnsweredAs(1));
    outbox.addResult(true);
    outbox.finish();
    QVERIFY(waitForAnswers(2));
    QCOMPARE(m_answers.last().value("request_id"), frame.value("request_id"));
    QCOMPARE(m_answers.last().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(m_addressees.last(), kWaiter);
    // Queued once, not also handed on.
    QCOMPARE(handed.size(), 1);
    // The queue replaces needBackSync for a device's set. If both were used, the rows would reach
    // the outbox twice.
    QCOMPARE(backSync.size(), 0);

    // A terminal's set still goes the old way, queue or not.
    m_handler->setHttpSyncEnabled(true);
    // The third answer in all: the first marker, the dish, this marker. With forwarding enabled,
    // the marker's empty set is itself what is handed on and counted below.
    QVERIFY(markerAnsweredAs(3));
    QTRY_COMPARE_WITH_TIMEOUT(backSync.size(), 1, 10000);
    QCOMPARE(handed.size(), 1);
}

// Uses the core's real outbox instead of a promise and samples it at the moment the answer
// arrives. A check made after the wait would also pass if the row were written just after the
// answer.
void TstWebSocketIOHandler::waiterSetInTheOutboxWhenAnswered()
{
    BackSyncDBService *service = m_core->services().syncDBService;
    m_handler->setBackSyncQueue([service](const QJsonObject &rows) { return service->insertBackSync(rows); });
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    // What the outbox held at the moment each answer arrived.
    QList<int> queuedAtAnswer;
    // Context of the connection below. It is declared after the list the lambda fills and so
    // destroyed before it: the connection ends while the list still exists.
    QObject scope;
    connect(m_remote.get(), &QWebSocket::textMessageReceived, &scope,
            [&] { queuedAtAnswer << queuedFor(QStringLiteral("ri-q2")); });

    const QJsonObject frame = waiterDish("ri-q2");
    send(frame);
    QVERIFY(waitForAnswers(1));
    QCOMPARE(m_answers.first().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(m_answers.first().value("request_id"), frame.value("request_id"));
    QCOMPARE(queuedAtAnswer, QList<int>{1});
    QCOMPARE(count("receipt_item"), 1);
    QCOMPARE(backSync.size(), 0);
    // Counted again after the answer, to show that no second copy followed.
    QCOMPARE(queuedFor(QStringLiteral("ri-q2")), 1);
}

// Renames the outbox table so that the write really fails in the database, then checks that the
// device is told and that sending the same dish again puts it right.
void TstWebSocketIOHandler::waiterSetNotQueuedIsAnsweredWithAnError()
{
    dbtest::LogCapture log;
    BackSyncDBService *service = m_core->services().syncDBService;
    m_handler->setBackSyncQueue([service](const QJsonObject &rows) { return service->insertBackSync(rows); });
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync RENAME TO sync_away"));
    // Brings the table back if a check returns early. The core and its database are shared, so a
    // missing table would fail later tests as well. On the normal path it is dismissed and the
    // renaming is done by a checked statement.
    auto restore = qScopeGuard([&] { QSqlQuery(db).exec("ALTER TABLE sync_away RENAME TO sync"); });

    const QJsonObject frame = waiterDish("ri-q3");
    send(frame);
    QVERIFY(waitForAnswers(1));
    restore.dismiss();
    QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync_away RENAME TO sync"));
    // The device keeps its rows and sends them again; nothing went to the
    // outbox by any road.
    const QJsonObject answer = m_answers.first();
    QCOMPARE(answer.value("request_id"), frame.value("request_id"));
    QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
    QVERIFY(!answer.value("error_description").toString().isEmpty());
    QCOMPARE(m_addressees, QStringList{kWaiter});
    QCOMPARE(queuedFor(QStringLiteral("ri-q3")), 0);
    QCOMPARE(backSync.size(), 0);
    // The failure is logged once for this request, with its reason.
    QCOMPARE(dbtest::LogCapture::matching("[SYNCDB] op=sync status=error reason=not-queued").size(), 1);

    // Sent again once the outbox can be written: answered "ok", queued once.
    const QJsonObject again = waiterDish("ri-q3");
    send(again);
    QVERIFY(waitForAnswers(2));
    QCOMPARE(m_answers.last().value("request_id"), again.value("request_id"));
    QCOMPARE(m_answers.last().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(queuedFor(QStringLiteral("ri-q3")), 1);
}

// The flag is the result the outbox reports for the late row. The set itself is accepted in both
// cases, so the answer depends on the late row alone.
void TstWebSocketIOHandler::waiterRowTakenAfterItsSetIsQueuedBeforeTheAnswer_data()
{
    QTest::addColumn<bool>("queued");
    QTest::newRow("the outbox takes it") << true;
    QTest::newRow("the outbox refuses it") << false;
}

// A device's set holds a dish stamped just after the copy held here, an
// hour ahead: taken after the set (against the held copy), it goes to the
// outbox on its own. The device hears "ok" only once it is there too, and
// an error when it could not be written, so that it keeps its rows.
void TstWebSocketIOHandler::waiterRowTakenAfterItsSetIsQueuedBeforeTheAnswer()
{
    QFETCH(bool, queued);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The held copy that lets the late row in: the device's stamp of now + 3601 is one second
    // newer than this one.
    QVERIFY(insert("receipt_item", {{"uuid", "ri-held"}, {"receipt_uuid", "r-1"}, {"menu_id", 5}, {"status", "pending"},
                                    {"updated_at", now + 3600}}));
    QList<QJsonObject> handed;
    QPromise<bool> late;
    m_handler->setBackSyncQueue([&](const QJsonObject &rows) {
        handed << rows;
        // Tells the two calls apart by the first dish. The set with "ri-now" is accepted at once;
        // the other call, with the late row, gets a future the test finishes itself.
        if (rows.value("receipt_item").toArray().first().toObject().value("uuid") == QLatin1String("ri-now"))
            return QtFuture::makeReadyFuture(true);
        late.start();
        return late.future();
    });
    const QJsonObject current{{"uuid", "ri-now"}, {"receipt_uuid", "r-1"}, {"updated_at", now}};
    const QJsonObject moved{{"uuid", "ri-held"}, {"receipt_uuid", "r-1"}, {"status", "ready"}, {"updated_at", now + 3601}};
    const QJsonObject frame =
        request("sync", kWaiter,
                {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{current, moved}}}}}}});
    send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 2, 10000);
    // Looked up by content, since the order of the two calls is not part of what is checked. Each
    // call carries one row: the late one is neither in the first set nor sent along twice.
    QVERIFY(handed.contains(QJsonObject{{"receipt_item", QJsonArray{current}}}));
    QVERIFY(handed.contains(QJsonObject{{"receipt_item", QJsonArray{moved}}}));
    // The set is in the outbox, its late row not yet: no answer.
    QVERIFY(markerAnsweredAs(1));
    // True leads to "ok" and false to "error", though the first part of the set is in the outbox
    // in both cases.
    late.addResult(queued);
    late.finish();
    QVERIFY(waitForAnswers(2));
    QCOMPARE(m_answers.last().value("request_id"), frame.value("request_id"));
    QCOMPARE(m_answers.last().value("status").toString(), queued ? QStringLiteral("ok") : QStringLiteral("error"));
}

// The second column chooses what happens between keeping the row and its coming due. The last row
// makes an id of 3 + 67 = 70 characters, to show that the kept row's sender is not cut short.
void TstWebSocketIOHandler::waiterRowKeptIsQueuedOnceDue_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("the device unlinked") << kWaiter << "unlinked";
    QTest::newRow("the terminal restarted, the device not linked yet") << kWaiter << "restart";
    QTest::newRow("a device id of 70 characters, still linked")
        << QStringLiteral("wt-") + QString(67, QLatin1Char('w')) << "linked";
}

// A waiter device linked to a terminal that is not the master sends a dish
// changed now and one stamped 12 minutes ahead, and hears "ok": the first
// is in the outbox then, the second is kept. Once due it goes to the outbox
// the way the device's set did, once, whether the device is still linked
// or not, across a restart, whatever the length of its id. Once both are
// uploaded, the device sends its set again (its answer was lost): neither
// goes to the outbox a second time.
void TstWebSocketIOHandler::waiterRowKeptIsQueuedOnceDue()
{
    QFETCH(QString, device);
    QFETCH(QString, meanwhile);
    BackSyncDBService *service = m_core->services().syncDBService;
    // Neither table is emptied by init(), and the data rows use the same two dishes. Rows left
    // from the previous run would spoil the counts.
    for (const QString &sql : {QStringLiteral("DELETE FROM sync WHERE entity_uuid IN ('ri-now', 'ri-ahead')"),
                               QStringLiteral("DELETE FROM sync_later")})
        QSqlQuery(QSqlDatabase::database()).exec(sql);
    // Shared with the lookup functions, so that clearing it unlinks the device for the handler at
    // once. The lookups hold a share of their own and stay valid after this function returns.
    const auto linked = std::make_shared<QSet<QString>>(QSet<QString>{device});
    // Gives a handler the settings it does not carry over by itself. The restart case applies it
    // to the second handler, which then differs from the first only in what it reads back from the
    // database.
    const auto wire = [&](WebSocketIOHandler *handler) {
        handler->setHttpSyncEnabled(false);
        handler->setClientLookup([linked](const QString &id) { return linked->contains(id); });
        handler->setBackSyncQueue([service](const QJsonObject &rows) { return service->insertBackSync(rows); });
    };
    wire(m_handler.get());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject current{{"uuid", "ri-now"}, {"receipt_uuid", "r-1"}, {"menu_id", 5}, {"status", "pending"},
                              {"updated_at", now}, {"updated_by", 3}};
    // 720 seconds are 12 minutes: too far ahead to be applied now, near enough to be kept.
    const QJsonObject ahead{{"uuid", "ri-ahead"}, {"receipt_uuid", "r-1"}, {"menu_id", 5}, {"status", "preparing"},
                            {"updated_at", now + 720}, {"updated_by", 3}};
    send(request("sync", device,
                 {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{current, ahead}}}}}}}));
    QVERIFY(waitForAnswers(1));
    QCOMPARE(m_answers.first().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(queuedFor(QStringLiteral("ri-now")), 1);
    // The answer "ok" covers both rows, though only one is in the outbox: the other is in the
    // store of kept rows, which the next line counts.
    QCOMPARE(queuedFor(QStringLiteral("ri-ahead")), 0);
    QCOMPARE(m_handler->updater()->keptCount(), 1);

    if (meanwhile == QLatin1String("unlinked"))
        linked->clear();
    // Two minutes on, the dish is ten minutes ahead: due.
    m_core->env()->setClock([now] { return QDateTime::fromSecsSinceEpoch(now + 120); });
    if (meanwhile == QLatin1String("restart")) {
        linked->clear();
        // The new handler is built before the assignment destroys the old one. What the old one
        // held in memory is lost, so the kept row can reach the outbox only from the database.
        m_handler = std::make_unique<WebSocketIOHandler>(m_core->env(), m_core->services().logicService);
        wire(m_handler.get());
        // The device's link comes to the new one.
        connect(m_accepted, &QWebSocket::textMessageReceived, m_handler.get(),
                [this](const QString &text) { m_handler->handleIncoming(text); });
        connect(m_handler.get(), &WebSocketIOHandler::sendJson, m_accepted, [this](const QJsonObject &obj, const QString &) {
            m_accepted->sendTextMessage(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
        });
    }
    // Made only now, because the restart case has replaced the handler; a spy on the old one would
    // see nothing.
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    // Makes the check for due rows run at short intervals, so that the moved clock is noticed
    // within the wait below.
    m_handler->updater()->setKeptCheckInterval(20);
    QTRY_COMPARE_WITH_TIMEOUT(queuedFor(QStringLiteral("ri-ahead")), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->updater()->keptCount(), 0, 10000);
    // Queued as the device's set was, not also handed on the other way, and
    // once: a set applied after the due one finds the outbox as it was.
    QVERIFY(testsupport::waitForFinished(m_handler->updater()->update(QJsonObject{{"receipt_item", QJsonArray()}})));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(queuedFor(QStringLiteral("ri-ahead")), 1);
    QCOMPARE(queuedFor(QStringLiteral("ri-now")), 1);
    QCOMPARE(backSync.size(), 0);
    QSqlQuery status(QSqlDatabase::database());
    QVERIFY(status.exec(QStringLiteral("SELECT status FROM receipt_item WHERE uuid = 'ri-ahead'")) && status.next());
    QCOMPARE(status.value(0).toString(), QStringLiteral("preparing"));
    // Ends the read. An open SELECT can hold a read lock on an SQLite database, which could get in
    // the way of the writes below.
    status.finish();

    // The server pass takes both; the device, linked again, sends its set
    // again.
    QVERIFY(QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("UPDATE sync SET is_sync = 1")));
    linked->insert(device);
    send(request("sync", device,
                 {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{current, ahead}}}}}}}));
    QVERIFY(waitForAnswers(2));
    QCOMPARE(m_answers.last().value("status").toString(), QStringLiteral("ok"));
    // Counts rows whether uploaded or not, unlike queuedFor(). One per dish means that the
    // repeated set added none, although it was answered "ok" again.
    QSqlQuery outbox(QSqlDatabase::database());
    QVERIFY(outbox.exec(QStringLiteral("SELECT entity_uuid, COUNT(*) FROM sync WHERE entity_uuid IN ('ri-now', "
                                       "'ri-ahead') GROUP BY entity_uuid ORDER BY entity_uuid")));
    QList<QPair<QString, int>> rows;
    while (outbox.next())
        rows.append({outbox.value(0).toString(), outbox.value(1).toInt()});
    QCOMPARE(rows, (QList<QPair<QString, int>>{{"ri-ahead", 1}, {"ri-now", 1}}));
    // By the moved clock the second dish is no longer too far ahead, so it is not put back into
    // the store of kept rows.
    QCOMPARE(m_handler->updater()->keptCount(), 0);
}

// A device's row kept for its time comes due while the outbox cannot be
// written: it stays kept (applied already), with one warning however often
// it is tried, and is handed on no other way; once the outbox can be
// written it goes there, once, in the commit that takes it out of the store.
void TstWebSocketIOHandler::waiterRowKeptTheOutboxRefusesIsWrittenAgain()
{
    dbtest::LogCapture log;
    BackSyncDBService *service = m_core->services().syncDBService;
    m_handler->setBackSyncQueue([service](const QJsonObject &rows) { return service->insertBackSync(rows); });
    QSignalSpy backSync(m_handler.get(), &WebSocketIOHandler::needBackSync);
    // Rows kept by an earlier test would add to keptCount(), and init() does not empty this table.
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM sync_later"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Stamped 12 minutes ahead, so it is kept at first and due once the clock below has moved two
    // minutes on.
    const QJsonObject ahead{{"uuid", "ri-refused"}, {"receipt_uuid", "r-1"}, {"menu_id", 5}, {"status", "ready"},
                            {"updated_at", now + 720}};
    send(request("sync", kWaiter, {{"payload", QJsonObject{{"data", QJsonObject{{"receipt_item", QJsonArray{ahead}}}}}}}));
    QVERIFY(waitForAnswers(1));
    QCOMPARE(m_answers.first().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(m_handler->updater()->keptCount(), 1);

    QSqlDatabase db = QSqlDatabase::database();
    // Done after the device has its "ok": what fails here is the later write of the kept row, not
    // the answer to the request.
    QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync RENAME TO sync_away"));
    // As the table is shared by later tests, it gets its name back even when a check below returns
    // early.
    auto restore = qScopeGuard([&] { QSqlQuery(db).exec("ALTER TABLE sync_away RENAME TO sync"); });
    // Shortens the pauses between attempts, so that several fall within the test. This is what
    // makes the single warning below meaningful.
    m_handler->updater()->setRetryInterval(20, 40);
    m_core->env()->setClock([now] { return QDateTime::fromSecsSinceEpoch(now + 120); });
    m_handler->updater()->setKeptCheckInterval(20);
    const QString refused = QStringLiteral("[SYNCDB] op=update status=kept reason=not-queued");
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::LogCapture::matching(refused).size(), 1, 10000);
    // Applied, and still kept.
    QCOMPARE(m_handler->updater()->keptCount(), 1);
    QSqlQuery status(db);
    QVERIFY(status.exec(QStringLiteral("SELECT status FROM receipt_item WHERE uuid = 'ri-refused'")) && status.next());
    QCOMPARE(status.value(0).toString(), QStringLiteral("ready"));
    // Closes the SELECT before the table is renamed back; with a statement still open, SQLite can
    // refuse a change of the schema.
    status.finish();
    QCOMPARE(dbtest::LogCapture::matching(refused).size(), 1);

    restore.dismiss();
    QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync_away RENAME TO sync"));
    // The kept count reaches zero only by a successful retry, so the outbox can be read directly
    // afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->updater()->keptCount(), 0, 10000);
    QCOMPARE(queuedFor(QStringLiteral("ri-refused")), 1);
    // Tried again until then, warned of once.
    QCOMPARE(dbtest::LogCapture::matching(refused).size(), 1);
    // A set applied after the due one finds the outbox as it was.
    QVERIFY(testsupport::waitForFinished(m_handler->updater()->update(QJsonObject{{"receipt_item", QJsonArray()}})));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(queuedFor(QStringLiteral("ri-refused")), 1);
    QCOMPARE(backSync.size(), 0);
    QCOMPARE(dbtest::LogCapture::matching(refused).size(), 1);
}

// One unreadable table fails the whole answer: "menu" is read first and could be served, but no
// payload is sent. The expected object has no such field, and the comparison is exact.
void TstWebSocketIOHandler::initDbStopsAtTheFirstUnreadableTable()
{
    dbtest::LogCapture log;
    QSignalSpy answers(m_handler.get(), &WebSocketIOHandler::sendJson);
    const QJsonObject frame = request("initDB", kWaiter, {{"payload", QJsonObject{{"tables", QJsonArray{"menu", "nope"}}}}});
    m_handler->handleIncoming(QString::fromUtf8(QJsonDocument(frame).toJson()));
    // Read on a worker: nothing has been answered when the call returns.
    QCOMPARE(answers.size(), 0);
    QVERIFY(waitForAnswers(1));
    QVERIFY(markerAnsweredAs(2));

    // A name outside the table map reads the empty name.
    QSqlQuery failing(QSqlDatabase::database());
    // Provokes the same error on the test's own query and takes the text from the driver, so the
    // expected wording follows the SQLite library in use instead of being written down here.
    QVERIFY(!failing.exec(QStringLiteral("SELECT * FROM ``")));
    const QString dbText = failing.lastError().databaseText();
    QVERIFY(!dbText.isEmpty());

    const QJsonObject answer = m_answers.first();
    QCOMPARE(answer, (QJsonObject{{"type", "response"},
                                  {"cmd", "initDB"},
                                  {"request_id", frame.value("request_id")},
                                  {"status", "error"},
                                  {"to", kWaiter},
                                  {"from", "kt-self"},
                                  {"error_description", dbText},
                                  {"error_message", ""}}));
    // The search text ends at "table=", so the record is found whatever name follows; the end of
    // the record is checked separately for the database's own words.
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching("[SYNCDB] op=initDB status=error table=");
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
    QCOMPARE(records.first().function, QStringLiteral("onInitDbRequested"));
    QVERIFY(records.first().text.endsWith(QStringLiteral(" db-error=\"%1\"").arg(dbText)));
}

void TstWebSocketIOHandler::initDbServesWholeTables()
{
    // A second dish that is inactive and marked deleted, to show that the tables are served
    // without any filter.
    QVERIFY(insert("menu", {{"id", 6}, {"uuid", "menu-6"}, {"name", "Чай"}, {"price", 150}, {"is_bulk", false},
                            {"is_active", false}, {"is_free_price", false}, {"sort_position", 2},
                            {"created_at", 1}, {"updated_at", 2}, {"deleted_at", 3}}));

    // An empty list of tables is a valid request: it is answered "ok" with no payload at all,
    // rather than with an empty one.
    const QJsonObject empty = request("initDB", kWaiter, {{"payload", QJsonObject{{"tables", QJsonArray()}}}});
    send(empty);
    QVERIFY(waitForAnswers(1));
    QCOMPARE(m_answers.at(0).value("status").toString(), QStringLiteral("ok"));
    QVERIFY(!m_answers.at(0).contains("payload"));

    const QJsonObject frame = request("initDB", kWaiter, {{"payload", QJsonObject{{"tables", QJsonArray{"menu", "hall"}}}}});
    send(frame);
    QVERIFY(waitForAnswers(2));
    const QJsonObject answer = m_answers.at(1);
    QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(answer.value("request_id"), frame.value("request_id"));
    const QJsonObject payload = answer.value("payload").toObject();
    // QJsonObject keeps its keys sorted, so "hall" comes first although "menu" was asked for
    // first.
    QCOMPARE(payload.keys(), (QStringList{"hall", "menu"}));
    // A table without rows is present as an empty array, which a device can tell from a table that
    // was not served.
    QCOMPARE(payload.value("hall").toArray(), QJsonArray());

    // Every row (the deleted one too), every column, NULL as null.
    const QJsonArray menu = payload.value("menu").toArray();
    QCOMPARE(menu.size(), 2);
    QSqlQuery columns(QSqlDatabase::database());
    QVERIFY(columns.exec(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('menu')")) && columns.next());
    QJsonObject soup, tea;
    for (const QJsonValue &row : menu)
        (row.toObject().value("id").toInt() == 5 ? soup : tea) = row.toObject();
    QCOMPARE(soup.size(), columns.value(0).toInt());
    QCOMPARE(soup.value("name").toString(), QStringLiteral("Суп"));
    QCOMPARE(soup.value("price").toInt(), 1000);
    // isNull() is true for a field present with null and false for a missing one, so this also
    // shows that the column was not left out.
    QVERIFY(soup.value("deleted_at").isNull());
    QVERIFY(soup.value("image").isNull());
    QCOMPARE(tea.value("deleted_at").toInt(), 3);
}

void TstWebSocketIOHandler::initDbOnlyForRegisteredClients()
{
    // A terminal asks, and then 500 more under a new long name each: none
    // is answered, and the refusal is one cause, written once, whatever the
    // names; the record names the first sender cut short and the link's
    // remote address.
    dbtest::LogCapture log;
    // The name is 3 + 1900 = 1903 characters. The log is expected to show its first
    // RepeatedLog::nameLimit characters and then the full length in brackets.
    const QString first = QStringLiteral("kt-") + QString(1900, QLatin1Char('a'));
    send(request("initDB", first, {{"payload", QJsonObject{{"tables", QJsonArray{"menu"}}}}}));
    for (int i = 0; i < 500; ++i) {
        const QString from = QStringLiteral("kt-%1-").arg(i) + QString(1900, QLatin1Char('n'));
        send(request("initDB", from, {{"payload", QJsonObject{{"tables", QJsonArray{"menu"}}}}}));
    }
    // Of 501 refused requests and one marker, only the marker is answered. The pool is drained
    // afterwards, to catch an answer still being built by a worker.
    QVERIFY(markerAnsweredAs(1));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(m_answers.size(), 1);
    const auto refused = dbtest::LogCapture::matching("[SYNC][WEBSOCKET] op=refuse reason=initDB-not-a-client");
    QCOMPARE(refused.size(), 1);
    const QString text = refused.first().text;
    QVERIFY2(text.contains(QStringLiteral("link=\"") + first.left(RepeatedLog::nameLimit) + QStringLiteral("…[%1]\"").arg(first.size())),
             qPrintable(text));
    // Far below the length of one name, so a record that wrote the sender in full would fail.
    QVERIFY2(text.size() < 400, qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" address=\"127.0.0.1\" ")), qPrintable(text));
    // The record was written at the first refusal, when the count stood at 1. The other 500 are
    // not written as records of their own.
    QVERIFY(text.endsWith(QStringLiteral(" count=1")));
}

void TstWebSocketIOHandler::initDbOnePerDeviceAtATime()
{
    // Eight devices, the first asking 101 times at once: every request is
    // answered once; the first device's second to last are refused while its
    // first is served, each other device is served; refusals are logged a
    // few times, with their count.
    m_handler->setClientLookup([](const QString &id) { return id.startsWith(QLatin1String("wt-")); });
    dbtest::LogCapture log;
    const QJsonObject tables{{"tables", QJsonArray{"menu", "hall"}}};
    QSet<QString> sent;
    for (int i = 0; i < 101; ++i) {
        const QJsonObject frame = request("initDB", kWaiter, {{"payload", tables}});
        sent << frame.value("request_id").toString();
        send(frame);
    }
    for (int d = 0; d < 7; ++d) {
        const QJsonObject frame = request("initDB", QStringLiteral("wt-device-%1").arg(d), {{"payload", tables}});
        sent << frame.value("request_id").toString();
        send(frame);
    }
    // 101 from the first device and one from each of seven others.
    QVERIFY(waitForAnswers(108));
    QSet<QString> answered;
    int ok = 0;
    int refused = 0;
    for (const QJsonObject &answer : std::as_const(m_answers)) {
        answered << answer.value("request_id").toString();
        if (answer.value("status").toString() == QLatin1String("ok")) {
            ++ok;
            QCOMPARE(answer.value("payload").toObject().value("menu").toArray().size(), 1);
        } else {
            ++refused;
            // Answers are sent and received in one order, so the position in m_answers also finds
            // the addressee. indexOf() is exact here because request ids differ.
            QCOMPARE(m_addressees.at(m_answers.indexOf(answer)), kWaiter);
        }
    }
    // With the total of 108 checked above, equal sets mean that each request got its answer once.
    QCOMPARE(answered, sent);
    // (A first answer that leaves before the burst has been read lets one
    // more of the first device's requests through.)
    QVERIFY2(ok >= 8 && refused >= 95, qPrintable(QStringLiteral("%1 %2").arg(ok).arg(refused)));
    QCOMPARE(ok + refused, 108);
    const auto warnings = dbtest::LogCapture::matching("[SYNC][WEBSOCKET] op=refuse reason=initDB-busy");
    QVERIFY(!warnings.isEmpty() && warnings.size() <= 2);

    // Served, the device may ask again.
    send(request("initDB", kWaiter, {{"payload", tables}}));
    QVERIFY(waitForAnswers(109));
    QCOMPARE(m_answers.last().value("status").toString(), QStringLiteral("ok"));
}

// The worker writes the answer as text instead of going through QJsonDocument for the whole. This
// test holds it to the same bytes, including number formats, escapes and null.
void TstWebSocketIOHandler::initDbAnswerTextIsTheRowsAsJson()
{
    // Values of every kind a table may hold: the answer written on a worker
    // is, byte for byte, what the JSON object of the same rows writes, the
    // message devices have always read.
    const QString text = QStringLiteral("Суп \"острый\" \\ c:\\x\n\t\u0001\u001f \U0001F372 / \u007f конец");
    // The price is 2^53 + 1, which a double cannot hold exactly. It shows whether whole numbers
    // pass through as integers.
    QVERIFY(insert("menu", {{"id", 6}, {"uuid", "menu-6"}, {"name", text}, {"price", Q_INT64_C(9007199254740993)},
                            {"is_bulk", false}, {"is_active", true}, {"is_free_price", false},
                            {"sort_position", -1}, {"created_at", 1}, {"updated_at", 2}, {"image", QString()}}));
    // Fractions, values with an exponent, a negative zero, bytes that are not text, a null string
    // and an empty one: cases where a hand-written JSON writer could differ from Qt's.
    const QList<QVariant> odd{1.5, 0.1, 1e20, 2.0, -0.0, 1e-7, QByteArray::fromHex("00ff016162"), QString(), QString("")};
    for (int i = 0; i < odd.size(); ++i)
        QVERIFY(insert("receipt_item", {{"uuid", QStringLiteral("ri-%1").arg(i)}, {"receipt_uuid", "r-1"},
                                        {"quantity", odd.at(i)}, {"comment", odd.at(odd.size() - 1 - i)},
                                        {"created_at", i}, {"updated_at", i}}));
    QVERIFY(insert("hall", {{"id", 1}, {"uuid", "h-1"}, {"name", "Зал"}, {"created_at", 1}, {"updated_at", 1}}));

    QSignalSpy answers(m_handler.get(), &WebSocketIOHandler::sendInitDbAnswer);
    const QStringList tables{"receipt_item", "menu", "hall", "tap"};
    const QJsonObject frame = request("initDB", kWaiter, {{"payload", QJsonObject{{"tables", QJsonArray::fromStringList(tables)}}}});
    send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10000);

    // Reads the same tables with plain queries and converts each value through QJsonValue, with
    // NULL turned into JSON null, to get the object the text must match.
    QJsonObject payload;
    for (const QString &table : tables) {
        QSqlQuery query(QSqlDatabase::database());
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM `%1`").arg(table)));
        QJsonArray rows;
        while (query.next()) {
            const QSqlRecord record = query.record();
            QJsonObject row;
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), record.value(i).isNull() ? QJsonValue(QJsonValue::Null)
                                                                         : QJsonValue::fromVariant(record.value(i)));
            rows.append(row);
        }
        payload.insert(table, rows);
    }
    // Guards against a pass without content: if the odd rows had not been stored, both sides could
    // agree on an empty table.
    QCOMPARE(payload.value("receipt_item").toArray().size(), odd.size());
    const QByteArray expected = QJsonDocument(WebSocketTaskBuilder(m_core->env())
                                                  .getResponse("initDB", kWaiter, frame.value("request_id").toString(),
                                                               payload, true, {}, {}))
                                    .toJson(QJsonDocument::Compact);
    const InitDbAnswer answer = answers.first().first().value<InitDbAnswer>();
    QCOMPARE(answers.first().at(1).toString(), kWaiter);
    // The size is compared separately because size() can be asked without taking the text, and has
    // to agree with it.
    QCOMPARE(answer.size(), expected.size());
    QCOMPARE(answer.text(), expected);
    // And what the device received over the link is that text.
    QVERIFY(waitForAnswers(1));
    QCOMPARE(m_texts.first().toUtf8(), expected);
}

void TstWebSocketIOHandler::initDbSharedByDevicesAskingTogether()
{
    // Devices asking while an answer is being built share the build: with
    // every worker held, five devices ask for the same tables (in any
    // order, named twice), one for others; each answer carries its own
    // request and addressee around the same tables.
    m_handler->setClientLookup([](const QString &id) { return id.startsWith(QLatin1String("wt-")); });
    QSignalSpy answers(m_handler.get(), &WebSocketIOHandler::sendInitDbAnswer);
    // The counter runs on, so the checks use the difference from this starting value.
    const int builds = m_handler->initDbBuilds();
    QHash<QString, QString> askedBy;
    {
        // Occupies the pool until the end of this block. Builds can be started and counted but not
        // run, so the later requests are certain to find one under way.
        testsupport::PoolHold hold;
        QVERIFY(hold.held());
        for (int d = 0; d < 6; ++d) {
            // Device 5 asks for "menu" alone; 1 and 3 name "hall" twice and first; 0, 2 and 4 use
            // the plain order. The first five amount to the same two tables.
            const QJsonArray tables = d == 5 ? QJsonArray{"menu"}
                                             : (d % 2 ? QJsonArray{"hall", "menu", "hall"} : QJsonArray{"menu", "hall"});
            const QString from = QStringLiteral("wt-%1").arg(d);
            const QJsonObject frame = request("initDB", from, {{"payload", QJsonObject{{"tables", tables}}}});
            askedBy.insert(from, frame.value("request_id").toString());
            send(frame);
        }
        // Two builds for six requests: one for both tables and one for "menu".
        QTRY_COMPARE_WITH_TIMEOUT(m_handler->initDbBuilds(), builds + 2, 10000);
        // Nothing answered while nothing could be built.
        QVERIFY(markerAnsweredAs(1));
        QCOMPARE(answers.size(), 0);
    }
    // The hold has ended with the block, so the workers run and each device gets its own answer.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 6, 10000);
    QCOMPARE(m_handler->initDbBuilds(), builds + 2);
    QSet<const InitDbText *> texts;
    for (const QList<QVariant> &sent : std::as_const(answers)) {
        const InitDbAnswer answer = sent.first().value<InitDbAnswer>();
        const QString to = sent.at(1).toString();
        const QJsonObject message = QJsonDocument::fromJson(answer.text()).object();
        QCOMPARE(message.value("to").toString(), to);
        QCOMPARE(message.value("request_id").toString(), askedBy.value(to));
        QCOMPARE(message.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(message.value("payload").toObject().keys(),
                 to == QLatin1String("wt-5") ? QStringList{"menu"} : (QStringList{"hall", "menu"}));
        // Compares addresses, not contents. The spy still holds the answers, so a text cannot be
        // freed and its address taken by another one.
        texts << answer.shared.get();
    }
    // Six answers over two texts: the tables are held once per build, and only the part around
    // them differs by device.
    QCOMPARE(texts.size(), 2);
}

void TstWebSocketIOHandler::initDbJoinedLateCarriesWhatTheDeviceMissed()
{
    // The owner numbers what it sent every device (7 so far when the build
    // begins): a device that joins the build is given what it missed
    // before it linked, to send after the answer; a device for which that
    // is no longer known gets a build of its own.
    m_handler->setClientLookup([](const QString &id) { return id.startsWith(QLatin1String("wt-")); });
    QList<QPair<QString, quint64>> asked;
    // The first function gives the number of the last message sent to every device; the second
    // gives what one device missed after a number, or nothing when that is not known. Fixed
    // replies stand in for the owner's bookkeeping.
    m_handler->setDeviceRelays([] { return quint64(7); },
                               [&asked](const QString &device, quint64 since) -> std::optional<QStringList> {
                                   asked << qMakePair(device, since);
                                   if (device == QLatin1String("wt-forgotten"))
                                       return std::nullopt;
                                   return QStringList{QStringLiteral("sent 8 to all"), QStringLiteral("sent 9 to all")};
                               });
    QSignalSpy answers(m_handler.get(), &WebSocketIOHandler::sendInitDbAnswer);
    const int builds = m_handler->initDbBuilds();
    const QJsonObject tables{{"tables", QJsonArray{"menu"}}};
    {
        testsupport::PoolHold hold;
        QVERIFY(hold.held());
        // The order matters: the first request starts the build, the second joins it, and the
        // third would join but is turned away by the empty reply.
        for (const char *device : {"wt-first", "wt-late", "wt-forgotten"})
            send(request("initDB", device, {{"payload", tables}}));
        QTRY_COMPARE_WITH_TIMEOUT(m_handler->initDbBuilds(), builds + 2, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 10000);
    QHash<QString, InitDbAnswer> byDevice;
    for (const QList<QVariant> &sent : std::as_const(answers))
        byDevice.insert(sent.at(1).toString(), sent.first().value<InitDbAnswer>());
    QCOMPARE(byDevice.value("wt-first").replay, QStringList());
    QCOMPARE(byDevice.value("wt-late").replay, (QStringList{"sent 8 to all", "sent 9 to all"}));
    // No messages are needed here: its own build starts after it linked, so there is no gap to
    // fill.
    QCOMPARE(byDevice.value("wt-forgotten").replay, QStringList());
    // The shared text is the same object, while the list of missed messages belongs to each answer
    // alone.
    QCOMPARE(byDevice.value("wt-late").shared, byDevice.value("wt-first").shared);
    QVERIFY(byDevice.value("wt-forgotten").shared != byDevice.value("wt-first").shared);
    // Asked from the mark of the build under way, for the joiners only.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0), qMakePair(QStringLiteral("wt-late"), quint64(7)));
    QCOMPARE(asked.at(1), qMakePair(QStringLiteral("wt-forgotten"), quint64(7)));
}

// This time the terminal is the one that asked: it gets whole tables as a response and writes
// them. Each round registers a new request first, since an answer is written only when its id is
// expected.
void TstWebSocketIOHandler::initDbAnswerWritesAskedTables()
{
    QSignalSpy syncing(m_handler.get(), &WebSocketIOHandler::tableSyncing);
    QSignalSpy synced(m_handler.get(), &WebSocketIOHandler::tableSynced);
    QSignalSpy first(m_handler.get(), &WebSocketIOHandler::firstSyncFinished);
    QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);

    const QJsonArray hall{QJsonObject{{"id", 1}, {"uuid", "h-1"}, {"name", "Зал"}, {"created_at", 1}, {"updated_at", 1}}};
    // The second round repeats the answer under a new request, to show that firstSyncFinished is
    // raised once per handler and that the same hall does not become two rows.
    for (int round = 1; round <= 2; ++round) {
        const QJsonObject asked = WebSocketTaskBuilder(m_core->env()).initTask();
        m_handler->expectInitDbResponse(asked);
        const QJsonObject answer{{"type", "response"},
                                 {"cmd", "initDB"},
                                 {"request_id", asked.value("request_id")},
                                 {"status", "ok"},
                                 {"to", "kt-self"},
                                 {"from", kWaiter},
                                 {"payload", QJsonObject{{"menu", QJsonArray()}, {"hall", hall}}}};
        send(answer);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), round, 10000);
        // One table per round: an empty array raises neither the syncing nor the synced signal.
        QCOMPARE(syncing.size(), round);
        QCOMPARE(syncing.last().first().toString(), QStringLiteral("hall"));
        QCOMPARE(synced.size(), round);
        QCOMPARE(synced.last().first().toString(), QStringLiteral("hall"));
        QCOMPARE(first.size(), 1);
    }
    QCOMPARE(count("hall"), 1);
    // The empty array left the menu as it was.
    QCOMPARE(count("menu"), 1);
}

// The row is not empty, so the name cannot be passed over for lack of data. It contains a
// backtick, which would close the quoting around a table name if it were put into a statement.
void TstWebSocketIOHandler::initDbAnswerNeverRunsANameAsSql()
{
    const QString name = QStringLiteral("menu`; DROP TABLE menu; --");
    const QJsonArray row{QJsonObject{{"id", 9}, {"uuid", "menu-9"}, {"name", "x"}}};
    QSignalSpy synced(m_handler.get(), &WebSocketIOHandler::tableSynced);
    QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);

    // Asked for by its own request or not, the name is no table.
    QJsonObject asked = WebSocketTaskBuilder(m_core->env()).initTask();
    // Replaces the list of tables with the hostile name, so even a check against the names asked
    // for would let it through.
    asked.insert("payload", QJsonObject{{"tables", QJsonArray{name}}});
    m_handler->expectInitDbResponse(asked);
    const QJsonObject unasked = WebSocketTaskBuilder(m_core->env()).initTask();
    m_handler->expectInitDbResponse(unasked);
    for (const QJsonObject &req : {asked, unasked}) {
        send(QJsonObject{{"type", "response"},
                         {"cmd", "initDB"},
                         {"request_id", req.value("request_id")},
                         {"status", "ok"},
                         {"to", "kt-self"},
                         {"from", kWaiter},
                         {"payload", QJsonObject{{name, row}}}});
    }
    // Both answers are still taken as complete: the unknown table is skipped, and the
    // synchronisation ends as usual.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(synced.size(), 0);
    // A count of 1 rules out both a dropped table, which would give -1, and a written row, which
    // would give 2.
    QCOMPARE(count("menu"), 1);
}

void TstWebSocketIOHandler::initDbAnswerUnrequestedIsNotWritten()
{
    dbtest::LogCapture log;
    QSignalSpy received(m_handler.get(), &WebSocketIOHandler::responseReceived);
    QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);
    QSignalSpy first(m_handler.get(), &WebSocketIOHandler::firstSyncFinished);
    const QJsonArray config{QJsonObject{{"name", "terminal"}, {"value", "{}"}}};
    const QJsonObject asked = WebSocketTaskBuilder(m_core->env()).initTask();
    // A request is outstanding while the foreign answer arrives, so it is the id that decides, not
    // merely that some answer is awaited.
    m_handler->expectInitDbResponse(asked);

    const QJsonObject answer{{"type", "response"},
                             {"cmd", "initDB"},
                             {"request_id", "not-asked"},
                             {"status", "ok"},
                             {"to", "kt-self"},
                             {"from", kTerminal},
                             {"payload", QJsonObject{{"config", config}, {"hall", QJsonArray{QJsonObject{{"id", 1}, {"name", "Зал"}}}}}}};
    send(answer);
    // The response is still reported to listeners; only its tables are left unwritten.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(first.size(), 0);
    QCOMPARE(count("hall"), 0);
    QCOMPARE(dbtest::LogCapture::matching("[SYNCDB] op=initDB status=error reason=unrequested").size(), 1);

    // The outstanding request is still answered; a second answer to it is not.
    QJsonObject late = answer;
    late.insert("request_id", asked.value("request_id"));
    late.insert("payload", QJsonObject{{"tap", QJsonArray{QJsonObject{{"id", 1}, {"name", "Кран"}}}}});
    // Sent twice with the same id. The first uses up the expectation, and the second is then
    // treated like the answer to a request not made.
    send(late);
    send(late);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, 10000);
    // Three responses reported, one synchronisation finished.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(count("tap"), 1);
    // The second answer to no request is counted, not written again within
    // the minute.
    QCOMPARE(dbtest::LogCapture::matching("[SYNCDB] op=initDB status=error reason=unrequested").size(), 1);
}

// Writes three tables from one answer, the first with a good row and a bad one, and checks that
// the failure stays with the bad row.
void TstWebSocketIOHandler::initDbAnswerFailingRowLeavesOthers()
{
    dbtest::LogCapture log;
    QSignalSpy syncing(m_handler.get(), &WebSocketIOHandler::tableSyncing);
    QSignalSpy synced(m_handler.get(), &WebSocketIOHandler::tableSynced);
    QSignalSpy first(m_handler.get(), &WebSocketIOHandler::firstSyncFinished);
    QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);

    const QJsonObject asked = WebSocketTaskBuilder(m_core->env()).initTask();
    m_handler->expectInitDbResponse(asked);
    // A hall without its name breaks the table's NOT NULL rule.
    send(QJsonObject{{"type", "response"},
                     {"cmd", "initDB"},
                     {"request_id", asked.value("request_id")},
                     {"status", "ok"},
                     {"to", "kt-self"},
                     {"from", kWaiter},
                     {"payload", QJsonObject{{"hall", QJsonArray{QJsonObject{{"id", 1}, {"name", "Зал"}},
                                                                 QJsonObject{{"id", 2}}}},
                                             {"menu_category", QJsonArray{QJsonObject{{"id", 1}, {"uuid", "mc-1"}, {"name", "Супы"}}}},
                                             {"tap", QJsonArray{QJsonObject{{"id", 1}, {"name", "Кран"}}}}}}});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(first.size(), 1);
    QStringList before, after;
    for (const auto &args : syncing)
        before << args.first().toString();
    for (const auto &args : synced)
        after << args.first().toString();
    // The tables are worked through in the sorted order of the JSON keys, one after another, and
    // "hall" is also reported as synced although one of its rows was not written.
    QCOMPARE(before, (QStringList{"hall", "menu_category", "tap"}));
    QCOMPARE(after, (QStringList{"hall", "menu_category", "tap"}));
    // The row that cannot be written is set aside; the rest of its table
    // and the other tables are written.
    QCOMPARE(count("hall"), 1);
    QCOMPARE(count("tap"), 1);
    QCOMPARE(count("menu_category"), 1);
    // The refused hall is stored here instead of being lost; the log below says why.
    QCOMPARE(count("sync_aside"), 1);
    const auto kept = dbtest::LogCapture::matching("[SYNCDB] op=updateTable status=set-aside");
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().text.contains("NOT NULL constraint failed: hall.name"), qPrintable(kept.first().text));
    QVERIFY(dbtest::LogCapture::matching("[SYNCDB] op=updateTable status=error").isEmpty());
    // menu_category and sync_aside are not among the tables init() empties, so what this test put
    // there is removed here.
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM menu_category"));
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM hall"));
    QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DROP TABLE sync_aside"));
}

// An Undefined status stands for a response without the field. Only the exact text "ok" counts as
// success: "OK" and a missing status are both reported as failures.
void TstWebSocketIOHandler::responsesReported_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QJsonValue>("status");
    QTest::addColumn<bool>("ok");

    QTest::newRow("sync ok") << "sync" << QJsonValue("ok") << true;
    QTest::newRow("sync error") << "sync" << QJsonValue("error") << false;
    QTest::newRow("sync OK") << "sync" << QJsonValue("OK") << false;
    QTest::newRow("sync no status") << "sync" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("runFlow ok") << "runFlow" << QJsonValue("ok") << true;
    QTest::newRow("runFlow error") << "runFlow" << QJsonValue("error") << false;
    QTest::newRow("heartbeat ok") << "heartbeat" << QJsonValue("ok") << true;
}

void TstWebSocketIOHandler::responsesReported()
{
    QFETCH(QString, cmd);
    QFETCH(QJsonValue, status);
    QFETCH(bool, ok);

    QSignalSpy received(m_handler.get(), &WebSocketIOHandler::responseReceived);
    QSignalSpy finished(m_handler.get(), &WebSocketIOHandler::syncFinished);
    QSignalSpy flowResult(m_handler.get(), &WebSocketIOHandler::flowResult);
    QJsonObject response{{"type", "response"}, {"cmd", cmd}, {"request_id", "rid-7"}, {"to", "kt-self"}, {"from", kWaiter},
                         {"error_message", "m"}, {"error_description", "d"}};
    // Inserting the field only when there is one keeps it truly absent from the frame in the "no
    // status" row.
    if (!status.isUndefined())
        response.insert("status", status);
    send(response);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    QCOMPARE(received.first().at(0).toString(), QStringLiteral("rid-7"));
    QCOMPARE(received.first().at(1).toBool(), ok);
    // Raised for "sync" whatever the status, so a failed synchronisation also counts as ended.
    // Other commands leave it alone.
    QCOMPARE(finished.size(), cmd == QLatin1String("sync") ? 1 : 0);
    QCOMPARE(flowResult.size(), cmd == QLatin1String("runFlow") ? 1 : 0);
    // The whole response is passed on, with its error texts, not just the status.
    if (cmd == QLatin1String("runFlow"))
        QCOMPARE(flowResult.first().first().toJsonObject(), response);
    // The marker is the first answer, so the response itself was not answered. Two peers that
    // answered responses would keep each other busy without end.
    QVERIFY(markerAnsweredAs(1));
}

// A result list counts as success unless it carries an error text: empty texts, false and null are
// all "ok". With a text, the first element becomes the message and the second the description.
void TstWebSocketIOHandler::runFlowOutcomes_data()
{
    QTest::addColumn<int>("outcome"); // 0 result list, 1 AppException, 2 other exception, 3 never completed
    QTest::addColumn<FlowResult>("result");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");

    QTest::newRow("empty list") << 0 << FlowResult() << true << "" << "";
    QTest::newRow("two empty texts") << 0 << FlowResult{QJSValue(QString()), QJSValue(QString())} << true << "" << "";
    QTest::newRow("false first") << 0 << FlowResult{QJSValue(false), QJSValue(QJSValue::NullValue)} << true << "" << "";
    QTest::newRow("error list") << 0 << FlowResult{QJSValue("Ошибка"), QJSValue("Подробно")} << false << "Ошибка"
                                << "Подробно";
    QTest::newRow("app exception") << 1 << FlowResult() << false << "Сбой" << "Описание";
    // The text of the foreign exception, "boom", is not passed to the device; the default message
    // of AppException is expected instead, with no description.
    QTest::newRow("other exception") << 2 << FlowResult() << false << AppException().message() << "";
    QTest::newRow("never completed") << 3 << FlowResult() << false << "" << "";
}

// The test plays the part of the core: it receives the runFlow signal and completes the promise in
// one of four ways, and the handler turns the outcome into an answer.
void TstWebSocketIOHandler::runFlowOutcomes()
{
    QFETCH(int, outcome);
    QFETCH(FlowResult, result);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QString, description);

    QString ranName;
    QJsonObject ranArgs;
    // The lambda refers to this function's variables. The handler that emits the signal is
    // destroyed by cleanup(), so the connection does not reach into the next data row.
    connect(m_handler.get(), &WebSocketIOHandler::runFlow, this,
            [&](const QString &name, const QJsonObject &args, QSharedPointer<QPromise<FlowResult>> promise) {
                ranName = name;
                ranArgs = args;
                if (outcome == 0)
                    promise->addResult(result);
                else if (outcome == 1)
                    promise->setException(TextException(QStringLiteral("Сбой"), QStringLiteral("Описание")));
                else if (outcome == 2)
                    promise->setException(std::make_exception_ptr(std::runtime_error("boom")));
                else
                    return; // dropped unfinished
                // Reached for a result and for both exceptions. In the fourth case the lambda
                // returns before it, and the promise is let go without being finished.
                promise->finish();
            });
    const QJsonObject args{{"receipt_item_uuid", "A"}};
    const QJsonObject frame = request("runFlow", kWaiter, {{"flow_name", "receipt_item_status"}, {"args", args}});
    send(frame);
    // A QPromise destroyed unfinished cancels its future. The device then gets no answer, so a
    // marker shows the silence instead of a wait that would have to time out.
    if (outcome == 3) {
        QVERIFY(markerAnsweredAs(1));
        QCOMPARE(ranName, QStringLiteral("receipt_item_status"));
        return;
    }
    QVERIFY(waitForAnswers(1));
    QCOMPARE(ranName, QStringLiteral("receipt_item_status"));
    QCOMPARE(ranArgs, args);
    const QJsonObject answer = m_answers.first();
    QCOMPARE(answer.value("cmd").toString(), QStringLiteral("runFlow"));
    QCOMPARE(answer.value("request_id"), frame.value("request_id"));
    QCOMPARE(answer.value("to").toString(), kWaiter);
    QCOMPARE(m_addressees, QStringList{kWaiter});
    // The values of a successful result are not sent back; the device learns only that the command
    // went through.
    QVERIFY(!answer.contains("payload"));
    if (ok) {
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QVERIFY(!answer.contains("error_message"));
        QVERIFY(!answer.contains("error_description"));
    } else {
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(answer.value("error_message").toString(), message);
        QCOMPARE(answer.value("error_description").toString(), description);
    }
}

// The refused commands have the same message, with the command's name as description. An unknown
// name is refused in the same words as a known one that is not allowed.
void TstWebSocketIOHandler::runFlowThroughTheCore_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");

    const QString refused = QStringLiteral("Команда недоступна для другого терминала");
    QTest::newRow("allowed, succeeds") << "reset_selected_order" << QJsonObject() << true << "" << "";
    QTest::newRow("allowed, fails") << "change_delivery_order_status_flow" << QJsonObject{{"status", "delivered"}}
                                    << false << "Неудалось найти заказ" << "";
    QTest::newRow("remove_db") << "remove_db" << QJsonObject() << false << refused << "remove_db";
    QTest::newRow("auth_pin_code") << "auth_pin_code" << QJsonObject{{"pin", "1234"}} << false << refused
                                   << "auth_pin_code";
    QTest::newRow("hard_remove_order") << "hard_remove_order" << QJsonObject{{"order_uuid", "o-1"}} << false
                                       << refused << "hard_remove_order";
    QTest::newRow("unknown") << "no_such_command" << QJsonObject() << false << refused << "no_such_command";
}

void TstWebSocketIOHandler::runFlowThroughTheCore()
{
    QFETCH(QString, flow);
    QFETCH(QJsonObject, args);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QString, description);

    // As the peer node's request travels: re-emitted by the local
    // synchronisation service, whose signal the core runs remotely.
    auto *localSync = static_cast<ILocalSyncDbService *>(m_core->services().localSyncDBService);
    // Connects a signal to a signal: the handler's request is raised again by the service with the
    // same promise, so the core's result finds its way back to this handler.
    connect(m_handler.get(), &WebSocketIOHandler::runFlow, localSync, &ILocalSyncDbService::runFlow);
    // The number of tables before the command. Compared with the number afterwards, it shows that
    // "remove_db" was refused before it did anything, not merely answered with an error.
    QSqlQuery tables(QSqlDatabase::database());
    QVERIFY(tables.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")) && tables.next());
    const int tableCount = tables.value(0).toInt();

    send(request("runFlow", kWaiter, {{"flow_name", flow}, {"args", args}}));
    QVERIFY(waitForAnswers(1));
    const QJsonObject answer = m_answers.first();
    QCOMPARE(answer.value("status").toString(), ok ? QStringLiteral("ok") : QStringLiteral("error"));
    if (ok) {
        QVERIFY(!answer.contains("error_message"));
        QVERIFY(!answer.contains("error_description"));
    } else {
        QCOMPARE(answer.value("error_message").toString(), message);
        QCOMPARE(answer.value("error_description").toString(), description);
    }
    QVERIFY(!answer.contains("payload"));

    // Running exec() again on the same query starts it afresh, so this counts the tables as they
    // are now.
    QVERIFY(tables.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")) && tables.next());
    QCOMPARE(tables.value(0).toInt(), tableCount);
    QCOMPARE(count("menu"), 1);
}

// Supplies main() with an application object, which the sockets, timers and queued signals need
// for their event loop. The class is defined in a .cpp file, so the moc output is included below
// it.
QTEST_MAIN(TstWebSocketIOHandler)
#include "tst_websocketiohandler.moc"
