/*
 * Checks the JSON that WebSocketTaskBuilder writes for requests and responses, and the handshakes
 * that PeerHandshake writes and reads back, without opening a socket. initTestCase() has to run
 * first: it builds the AppEnv in m_env, and tests that borrow it make a builder of their own from
 * its pointer. The tests that need other values in the environment make a local AppEnv, so the
 * shared one keeps kUuid. Member sets are compared whole, so an added member fails as surely as a
 * missing one. The weight test ties WireBudget to the builder by serialising real requests and
 * comparing their size with the sum of the row weights.
 */
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

#include "appcore/appenv.h"
#include "services/syncdb/shared/wirebudget.h"
#include "services/syncdb/websocket/peerhandshake.h"
#include "services/syncdb/websocket/websockettaskbuilder.h"

// The messages of the local peer protocol as this terminal writes them, and
// the handshake as it reads them.
class TstWebSocketTaskBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void requestsCarryTheirMembers_data();
    void requestsCarryTheirMembers();
    void syncKeepsItsDataUnchanged();
    void syncOfOutboxRowsCarriesTheirRecordsBeside();
    void rowsWeighWhatTheirSetTakes();
    void initTablesInLoadingOrder();
    void responses_data();
    void responses();
    void requestIdsAreFreshUuids();
    void peerIdFollowsTheTerminalUuid();
    void compactText();
    void handshakesWritten();
    void handshakesRead_data();
    void handshakesRead();

private:
    // Filled once in initTestCase(); no test sets a value in it afterwards, so the tests do not
    // depend on the order they run in.
    std::unique_ptr<AppEnv> m_env;
};

namespace {

// Turns the member names into a set, so two objects compare by which members they have, whatever
// the order and the values.
QSet<QString> keysOf(const QJsonObject &object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// The tests expect this after "kt-" in the "from" member of messages built from m_env.
const QString kUuid = QStringLiteral("0f2c7d3e-1111-4222-8333-944455556666");

} // namespace

void TstWebSocketTaskBuilder::initTestCase()
{
    // Gives the "kt" that the tests expect at the head of "from" and as the handshake's
    // short_name. It is set before the first AppEnv is made, so it is in place whether it is read
    // at construction or later.
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_env = std::make_unique<AppEnv>();
    m_env->uuid.set(kUuid);
}

// The task column picks the builder method and cmd is the name expected in the message. The two
// differ in one row: initTask() writes "initDB".
void TstWebSocketTaskBuilder::requestsCarryTheirMembers_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QStringList>("members");

    // These four members stand in each request. A heartbeat has nothing else; the other rows add
    // what their command carries.
    const QStringList head{"type", "request_id", "from", "cmd"};
    QTest::newRow("heartbeat") << "heartbeat" << "heartbeat" << head;
    QTest::newRow("sync") << "sync" << "sync" << (head + QStringList{"payload"});
    QTest::newRow("initDB") << "init" << "initDB" << (head + QStringList{"payload"});
    QTest::newRow("runFlow") << "runFlow" << "runFlow" << (head + QStringList{"flow_name", "args"});
}

void TstWebSocketTaskBuilder::requestsCarryTheirMembers()
{
    QFETCH(QString, task);
    QFETCH(QString, cmd);
    QFETCH(QStringList, members);

    const WebSocketTaskBuilder builder(m_env.get());
    const QJsonObject args{{"receipt_item_uuid", "A"}, {"status", "ready"}};
    QJsonObject request;
    // The last branch takes whatever name is left, so a row with a new task name needs its own
    // branch here or it would test runFlowTask().
    if (task == QLatin1String("heartbeat"))
        request = builder.heartBeatTask();
    else if (task == QLatin1String("sync"))
        request = builder.syncTask(QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-1"}}}}});
    else if (task == QLatin1String("init"))
        request = builder.initTask();
    else
        request = builder.runFlowTask(QStringLiteral("receipt_item_status"), args);

    // Equality of sets, not containment: a member newly added to a request fails here until its
    // row lists it.
    QCOMPARE(keysOf(request), QSet<QString>(members.begin(), members.end()));
    QCOMPARE(request.value("type").toString(), QStringLiteral("request"));
    QCOMPARE(request.value("cmd").toString(), cmd);
    QCOMPARE(request.value("from").toString(), QStringLiteral("kt-") + kUuid);
    if (cmd == QLatin1String("runFlow")) {
        QCOMPARE(request.value("flow_name").toString(), QStringLiteral("receipt_item_status"));
        QCOMPARE(request.value("args").toObject(), args);
    }
}

// The overload that takes a ready JSON object wraps it as {"data": ...} and adds no "records"
// member, unlike the overload that takes outbox rows.
void TstWebSocketTaskBuilder::syncKeepsItsDataUnchanged()
{
    const WebSocketTaskBuilder builder(m_env.get());
    // With nothing to send, "data" is still written as an empty object and not left out.
    QCOMPARE(builder.syncTask({}).value("payload").toObject(), (QJsonObject{{"data", QJsonObject()}}));

    // Two rows of one table check that the array keeps its order, and the null comment checks that
    // a null member survives and is not dropped as if it were absent.
    const QJsonObject data{{"receipt_item", QJsonArray{QJsonObject{{"uuid", "A"}, {"updated_by", 7}},
                                                       QJsonObject{{"uuid", "B"}, {"updated_by", 7}}}},
                           {"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"comment", QJsonValue(QJsonValue::Null)}}}}};
    QCOMPARE(builder.syncTask(data).value("payload").toObject(), (QJsonObject{{"data", data}}));
}

// The overload for outbox rows writes the changed fields under "data" and the rest of each record,
// taken from held, under "records" as table, then record uuid, then fields. Rests of the same
// record are merged in row order.
void TstWebSocketTaskBuilder::syncOfOutboxRowsCarriesTheirRecordsBeside()
{
    const WebSocketTaskBuilder builder(m_env.get());
    // entity_uuid repeats the uuid in the body, which is the key the rest of the record is
    // expected under in "records".
    const auto row = [](const QString &uuid, const QString &table, const QJsonObject &body, const QJsonObject &held) {
        Sync sync;
        sync.uuid = uuid;
        sync.name = table;
        sync.entity_uuid = body.value("uuid").toString();
        sync.body = body;
        sync.updated_by = 7;
        sync.held = held;
        return sync;
    };
    // ready and later are two changes of the same record st-1, so their rests meet under one key;
    // dish is a record of another table.
    const QJsonObject ready{{"uuid", "st-1"}, {"ready_at", 600}, {"created_at", 500}, {"updated_at", 600}};
    const QJsonObject later{{"uuid", "st-1"}, {"deleted_at", 700}, {"created_at", 500}, {"updated_at", 700}};
    const QJsonObject dish{{"uuid", "d-1"}, {"status", "pending"}, {"created_at", 10}, {"updated_at", 10}};
    const QList<Sync> rows{
        row("r-1", "receipt_item_status_at", ready, {{"receipt_item_uuid", "d-1"}, {"preparing_at", 500}}),
        // A whole row has no rest; a later row's rest wins key by key.
        row("r-2", "receipt_item", dish, {}),
        row("r-3", "receipt_item_status_at", later, {{"preparing_at", 501}, {"ready_at", 600}}),
    };
    // Receives the uuids of the outbox rows themselves, not of their records, in row order. The
    // row without a rest is listed too.
    QList<QString> uuids;
    const QJsonObject payload = builder.syncTask(rows, &uuids).value("payload").toObject();
    QCOMPARE(uuids, (QList<QString>{"r-1", "r-2", "r-3"}));
    // The rows as the outbox holds them, each with its updated_by.
    QCOMPARE(payload.value("data").toObject(), WebSocketTaskBuilder::syncData(rows, nullptr));
    // Traced for st-1: r-1 gives receipt_item_uuid "d-1" and preparing_at 500, then r-3 overwrites
    // preparing_at with 501 and adds ready_at 600. The first rest's receipt_item_uuid stays
    // because r-3 does not name it. The table receipt_item has no entry at all, as its one row
    // holds nothing.
    QCOMPARE(payload.value("records").toObject(),
             (QJsonObject{{"receipt_item_status_at",
                           QJsonObject{{"st-1", QJsonObject{{"receipt_item_uuid", "d-1"}, {"preparing_at", 501},
                                                            {"ready_at", 600}}}}}}));
    // Rows without rests: the request of the last version.
    QCOMPARE(builder.syncTask(QList<Sync>{rows.at(1)}, nullptr).value("payload").toObject(),
             (QJsonObject{{"data", WebSocketTaskBuilder::syncData({rows.at(1)}, nullptr)}}));
}

// The request for a full load names its tables in a fixed order, and that order is part of what is
// checked here.
void TstWebSocketTaskBuilder::initTablesInLoadingOrder()
{
    const WebSocketTaskBuilder builder(m_env.get());
    const QJsonObject payload = builder.initTask().value("payload").toObject();
    QCOMPARE(keysOf(payload), QSet<QString>{"tables"});
    QStringList tables;
    for (const QJsonValue &v : payload.value("tables").toArray()) {
        // toString() would turn a value that is no string into an empty name, so the type is
        // checked before the name is taken.
        QVERIFY(v.isString());
        tables << v.toString();
    }
    // A table added to or removed from the list changes this number and the one at the end of the
    // test together.
    QCOMPARE(tables.size(), 37);
    QCOMPARE(tables, builder.initTables());
    QCOMPARE(tables.first(), QStringLiteral("config"));
    QCOMPARE(tables.last(), QStringLiteral("warehouse_writeoff_reason"));
    // The three tables must stand side by side in this order. Were keg_action missing, indexOf()
    // would give -1 and mid(-3, 3) an empty list, so the comparison would still fail.
    const qsizetype kegAction = tables.indexOf(QStringLiteral("keg_action"));
    QCOMPARE(tables.mid(kegAction - 2, 3), (QStringList{"tap", "keg", "keg_action"}));
    // A set drops repeats, so 37 here as well means that no table is named twice.
    QCOMPARE(QSet<QString>(tables.begin(), tables.end()).size(), 37);
}

// The payload is written when the answer is ok and there is something in it. An error carries the
// two error members in its place, even when a payload was passed.
void TstWebSocketTaskBuilder::responses_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QStringList>("members");

    const QStringList head{"type", "cmd", "request_id", "status", "to", "from"};
    const QJsonObject rows{{"menu", QJsonArray{QJsonObject{{"id", 1}}}}};
    QTest::newRow("ok, empty payload") << true << QJsonObject() << head;
    QTest::newRow("ok with payload") << true << rows << (head + QStringList{"payload"});
    QTest::newRow("error drops the payload")
        << false << rows << (head + QStringList{"error_description", "error_message"});
    QTest::newRow("error, empty payload")
        << false << QJsonObject() << (head + QStringList{"error_description", "error_message"});
}

void TstWebSocketTaskBuilder::responses()
{
    QFETCH(bool, ok);
    QFETCH(QJsonObject, payload);
    QFETCH(QStringList, members);

    const WebSocketTaskBuilder builder(m_env.get());
    // Both error texts are passed as null strings, so the rows show which members depend on the ok
    // flag and the payload alone.
    const QJsonObject response =
        builder.getResponse(QStringLiteral("initDB"), QStringLiteral("wt-7"), QStringLiteral("rid-1"), payload, ok,
                            QString(), QString());
    QCOMPARE(keysOf(response), QSet<QString>(members.begin(), members.end()));
    // The set above hides a name typed twice in a row's list; comparing with the length of the
    // list itself does not.
    QCOMPARE(response.size(), members.size());
    QCOMPARE(response.value("type").toString(), QStringLiteral("response"));
    QCOMPARE(response.value("cmd").toString(), QStringLiteral("initDB"));
    QCOMPARE(response.value("request_id").toString(), QStringLiteral("rid-1"));
    QCOMPARE(response.value("status").toString(), ok ? QStringLiteral("ok") : QStringLiteral("error"));
    QCOMPARE(response.value("to").toString(), QStringLiteral("wt-7"));
    QCOMPARE(response.value("from").toString(), QStringLiteral("kt-") + kUuid);
    if (ok && !payload.isEmpty())
        QCOMPARE(response.value("payload").toObject(), payload);
    if (!ok) {
        // The texts given were null, yet both members must be present as JSON strings, not as
        // null.
        QVERIFY(response.value("error_description").isString());
        QVERIFY(response.value("error_message").isString());
    }

    // The description comes before the message in the argument list. Both are strings, so swapping
    // them would compile; the two different texts tell them apart.
    const QJsonObject failed = builder.getResponse(QStringLiteral("runFlow"), QStringLiteral("wt-7"),
                                                   QStringLiteral("rid-2"), {}, false, QStringLiteral("desc"),
                                                   QStringLiteral("msg"));
    QCOMPARE(failed.value("error_description").toString(), QStringLiteral("desc"));
    QCOMPARE(failed.value("error_message").toString(), QStringLiteral("msg"));
}

void TstWebSocketTaskBuilder::requestIdsAreFreshUuids()
{
    const WebSocketTaskBuilder builder(m_env.get());
    // Lower-case hex without braces, which is not what QUuid::toString() gives by default.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    QSet<QString> ids;
    // Two of each kind, so an id that is fixed for a command would show up as well as one shared
    // between commands.
    const QList<QJsonObject> requests{builder.heartBeatTask(), builder.heartBeatTask(), builder.syncTask({}),
                                      builder.syncTask({}),     builder.initTask(),      builder.initTask(),
                                      builder.runFlowTask("x", {}), builder.runFlowTask("x", {})};
    for (const QJsonObject &request : requests) {
        const QString id = request.value("request_id").toString();
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        ids.insert(id);
    }
    // The set keeps one copy of equal ids, so its size reaches eight when no two requests share an
    // id.
    QCOMPARE(ids.size(), requests.size());
}

// The builder reads the uuid from the environment on each call and keeps no copy, so a change made
// after construction shows in requests and responses alike. The environment must therefore outlive
// the builder, as the order of the two locals ensures.
void TstWebSocketTaskBuilder::peerIdFollowsTheTerminalUuid()
{
    AppEnv env;
    env.uuid.set(QStringLiteral("first"));
    const WebSocketTaskBuilder builder(&env);
    QCOMPARE(builder.heartBeatTask().value("from").toString(), QStringLiteral("kt-first"));
    env.uuid.set(QStringLiteral("second"));
    QCOMPARE(builder.heartBeatTask().value("from").toString(), QStringLiteral("kt-second"));
    QCOMPARE(builder.getResponse("sync", "x", "y", {}, true, {}, {}).value("from").toString(),
             QStringLiteral("kt-second"));
}

void TstWebSocketTaskBuilder::compactText()
{
    // What goes on the wire: one compact object, read back unchanged.
    const WebSocketTaskBuilder builder(m_env.get());
    // The Cyrillic value checks that text outside ASCII comes through the UTF-8 form intact.
    const QJsonObject request = builder.runFlowTask(QStringLiteral("order_status"), {{"status", "готов"}});
    const QByteArray text = QJsonDocument(request).toJson(QJsonDocument::Compact);
    QVERIFY(!text.contains('\n'));
    // A plain text search, so the values in this request must not hold a colon followed by a space
    // themselves.
    QVERIFY(!text.contains(": "));
    QCOMPARE(QJsonDocument::fromJson(text).object(), request);
}

// Uses an environment of its own because it sets a terminal name and another uuid.
void TstWebSocketTaskBuilder::handshakesWritten()
{
    AppEnv env;
    env.uuid.set(QStringLiteral("u-1"));
    TermianlConfig terminal;
    terminal.terminal_name = QStringLiteral("Кухня 1");
    env.terminalConfig.set(terminal);

    const QJsonObject node = PeerHandshake::nodeHandshake(&env, 4);
    QCOMPARE(keysOf(node), (QSet<QString>{"type", "from", "role", "terminal_user_id", "short_name", "long_name",
                                          "terminal_name", "version_name", "version_code"}));
    QCOMPARE(node.value("type").toString(), QStringLiteral("handshake"));
    QCOMPARE(node.value("from").toString(), QStringLiteral("kt-u-1"));
    QCOMPARE(node.value("role").toString(), QStringLiteral("peer"));
    // toInt() returns its default for a member that is missing or not a number, so an id written
    // as text would show as -100.
    QCOMPARE(node.value("terminal_user_id").toInt(-100), 4);
    QCOMPARE(node.value("short_name").toString(), QStringLiteral("kt"));
    // Compared with the environment and not with a literal, like the two version members, so a new
    // version number leaves the test as it is.
    QCOMPARE(node.value("long_name").toString(), env.longAppName.value());
    QCOMPARE(node.value("terminal_name").toString(), QStringLiteral("Кухня 1"));
    QCOMPARE(node.value("version_name").toString(), env.version.value());
    QCOMPARE(node.value("version_code").toString(), env.versionCode.value());

    const QJsonObject client = PeerHandshake::clientHandshake(&env);
    // A client sends five members and no terminal_user_id, which a reader then takes as -1.
    QCOMPARE(keysOf(client), (QSet<QString>{"type", "from", "role", "long_name", "terminal_name"}));
    QCOMPARE(client.value("role").toString(), QStringLiteral("client"));

    // What one writes the other reads.
    const auto read = PeerHandshake::read(QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact)));
    // A failed QVERIFY leaves the test, so the dereferences below are reached with a value
    // present.
    QVERIFY(read.has_value());
    QCOMPARE(read->from, QStringLiteral("kt-u-1"));
    QCOMPARE(read->terminalUserId, 4);
    QCOMPARE(read->terminalName, QStringLiteral("Кухня 1"));
    QVERIFY(!read->isClient());
    QVERIFY(read->run.isEmpty());

    // A node names its run beside the nine; one that names none, or not as
    // text, reads as naming none.
    QJsonObject running = PeerHandshake::nodeHandshake(&env, 4, QStringLiteral("run-7"));
    // Adding two sets gives their union: the nine members of the plain handshake and "run".
    QCOMPARE(keysOf(running), keysOf(node) + QSet<QString>{"run"});
    // Dereferences the result unchecked, so it may be given only frames that read() accepts.
    const auto readRun = [](const QJsonObject &frame) {
        return PeerHandshake::read(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)))->run;
    };
    QCOMPARE(readRun(running), QStringLiteral("run-7"));
    // A number where text is expected does not spoil the handshake: the frame is still taken and
    // just the run reads as empty.
    running.insert("run", 7);
    QVERIFY(readRun(running).isEmpty());
}

// Where taken is false there is no result to look at, so the last two columns of those rows are
// filler and are not compared.
void TstWebSocketTaskBuilder::handshakesRead_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("client");
    QTest::addColumn<int>("terminalUserId");

    // The role must be exactly "client" in lower case to make a client; another spelling or no
    // role at all reads as a terminal.
    QTest::newRow("client") << R"({"type":"handshake","from":"wt-1","role":"client"})" << true << true << -1;
    QTest::newRow("role in other case is a terminal")
        << R"({"type":"handshake","from":"kt-2","role":"Client","terminal_user_id":3})" << true << false << 3;
    QTest::newRow("no role is a terminal") << R"({"type":"handshake","from":"kt-2"})" << true << false << -1;
    // A bad terminal_user_id does not refuse the frame. Text, a fraction and a missing member come
    // out as the same -1.
    QTest::newRow("number as text reads -1")
        << R"({"type":"handshake","from":"kt-2","terminal_user_id":"3"})" << true << false << -1;
    QTest::newRow("fraction reads -1")
        << R"({"type":"handshake","from":"kt-2","terminal_user_id":2.5})" << true << false << -1;
    // The sender's id is required: empty and missing both refuse the frame, whatever else it
    // holds.
    QTest::newRow("empty from") << R"({"type":"handshake","from":"","role":"peer"})" << false << false << -1;
    QTest::newRow("no from") << R"({"type":"handshake","role":"peer"})" << false << false << -1;
    // The type is compared with its case, so "Handshake" is refused like any other type.
    QTest::newRow("other type") << R"({"type":"Handshake","from":"kt-2"})" << false << false << -1;
    QTest::newRow("a request") << R"({"type":"request","from":"kt-2","cmd":"sync"})" << false << false << -1;
    QTest::newRow("array") << R"([{"type":"handshake","from":"kt-2"}])" << false << false << -1;
    QTest::newRow("not json") << "handshake" << false << false << -1;
    QTest::newRow("empty") << "" << false << false << -1;
}

void TstWebSocketTaskBuilder::handshakesRead()
{
    QFETCH(QString, frame);
    QFETCH(bool, taken);
    QFETCH(bool, client);
    QFETCH(int, terminalUserId);

    const auto read = PeerHandshake::read(frame);
    QCOMPARE(read.has_value(), taken);
    if (taken) {
        QCOMPARE(read->isClient(), client);
        QCOMPARE(read->terminalUserId, terminalUserId);
    }
}

void TstWebSocketTaskBuilder::rowsWeighWhatTheirSetTakes()
{
    // Rows of several tables, some with rests, with text of two and three
    // bytes a letter: the set written weighs its rows and a head.
    const WebSocketTaskBuilder builder(m_env.get());
    QList<Sync> rows;
    // The 60 rows fall on 14 records, two tables by seven uuids, so many rows share a rest.
    // Comments run from 0 to 800 letters; odd rows use a letter of two UTF-8 bytes and even rows
    // one of three, so row 4 has 2400 bytes of comment and row 9 has 1600. Every fourth row has no
    // rest.
    for (int i = 0; i < 60; ++i) {
        Sync row;
        row.uuid = QStringLiteral("row-%1").arg(i);
        row.name = i % 3 == 0 ? QStringLiteral("order") : QStringLiteral("receipt_item");
        row.entity_uuid = QStringLiteral("rec-%1").arg(i % 7);
        row.updated_by = i * 1000;
        row.body = QJsonObject{{"uuid", row.entity_uuid},
                               {"comment", QString(200 * (i % 5), i % 2 ? QChar(0x0416) : QChar(0x20AC))},
                               {"updated_at", 1700000000 + i}};
        if (i % 4 != 0)
            row.held = QJsonObject{{"name", QString(100 * i, QChar(0x0436))}, {"count", i}};
        rows << row;
    }
    qsizetype weight = 0;
    for (const Sync &row : std::as_const(rows))
        weight += WireBudget::rowBytes(row);
    // The size is taken from the UTF-8 text that is written, so letters and bytes must not be
    // confused in the weights.
    const qsizetype written = QJsonDocument(builder.syncTask(rows, nullptr)).toJson(QJsonDocument::Compact).size();
    // The rows of one record share its rest, so the set is no heavier
    // than its rows and an envelope, and never much lighter than its
    // rows' JSON.
    QVERIFY2(written <= weight + 1024, qPrintable(QStringLiteral("%1 > %2").arg(written).arg(weight)));
    // Rests of one record merge, and a later "name" replaces an earlier one, so the text may be
    // well under the weights. Half is the lower bound, which keeps the weights from growing far
    // beyond what is sent.
    QVERIFY(written >= weight / 2);
    // Leaves at least 64 KiB between the budget of a set and the largest message a peer takes, as
    // room for the envelope around the rows.
    QVERIFY(WireBudget::setBytes + 64 * 1024 <= ILocalSyncDbService::maxMessageSize);

    // The cut: the rows from the first that fit, none when the first alone
    // passes the budget.
    QCOMPARE(WireBudget::fitting(rows, weight), rows.size());
    // One byte short of the full weight loses the last row and no more.
    QCOMPARE(WireBudget::fitting(rows, weight - 1), rows.size() - 1);
    // The budget is inclusive: exactly the weight of two rows lets both in, and one byte less than
    // three rows still gives two.
    const qsizetype firstTwo = WireBudget::rowBytes(rows.at(0)) + WireBudget::rowBytes(rows.at(1));
    QCOMPARE(WireBudget::fitting(rows, firstTwo), 2);
    QCOMPARE(WireBudget::fitting(rows, firstTwo + WireBudget::rowBytes(rows.at(2)) - 1), 2);
    QCOMPARE(WireBudget::fitting(rows, WireBudget::rowBytes(rows.at(0)) - 1), 0);
    QCOMPARE(WireBudget::fitting({}, 0), 0);
    // Each set of a cut is written within what a peer takes.
    QList<Sync> large;
    // Each comment is 3 Mi letters of two bytes, about 6 MiB. Two rows take about 12 MiB and three
    // about 18, so the default budget has to lie between the two for the cut to give 2.
    for (int i = 0; i < 3; ++i) {
        Sync row = rows.at(1);
        row.uuid = QStringLiteral("large-%1").arg(i);
        row.body.insert("comment", QString(3 * 1024 * 1024, QChar(0x0416)));
        large << row;
    }
    const qsizetype first = WireBudget::fitting(large);
    QCOMPARE(first, 2);
    // The cut is made by weight, but the limit applies to the written message, so the request is
    // built and measured.
    const QByteArray set = QJsonDocument(builder.syncTask(large.first(first), nullptr)).toJson(QJsonDocument::Compact);
    QVERIFY(set.size() <= ILocalSyncDbService::maxMessageSize);
}

// Creates the QCoreApplication that qApp in initTestCase() refers to.
QTEST_GUILESS_MAIN(TstWebSocketTaskBuilder)
#include "tst_websockettaskbuilder.moc"
