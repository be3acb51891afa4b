#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "peernodesupport.h"
#include "slowdevice.h"
#include "slowrelay.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "services/syncdb/waitersyncdbservice.h"
#include "services/syncdb/websocket/devicefeed.h"
#include "services/syncdb/websocket/websockettaskbuilder.h"

// A waiter device (short name "wt", its own database in this process)
// against a host terminal in a process of its own (the test terminal
// program, its own data folder, on 127.0.0.2): loading the host's tables,
// uploading the device's outbox through the host, and commands run on the
// host. Then the device links to a second terminal (127.0.0.3) that is not
// master and hears every change made there, on the master and its own.
// Last, the host's server pass downloads a newer row from the back-office
// stand-in (127.0.0.1): the device holds it as the host stored it, a
// download larger than a device takes in one message reaches it whole, and
// so does a row larger than a text of the host's cut; a device behind a slow
// link (a relay on 127.0.0.88) taking a large download has its commands
// answered in time meanwhile.
class TstWaiterSyncDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void initDbLoadsTablesThenUploadsTheOutbox();
    void textsOfManyFramesArriveWhole();
    void commandsRunOnTheHost_data();
    void commandsRunOnTheHost();
    void deviceOnATerminalThatIsNotMasterHearsEveryChange();
    void serverDownloadReachesTheDevice_data();
    void serverDownloadReachesTheDevice();
    void downloadLargerThanADeviceTakesReachesItWhole();
    void aRowLargerThanATextReachesTheDevice();
    void commandsDuringADownloadOverASlowLinkAreAnsweredInTime();

private:
    WaiterSyncDBService *service() { return m_core->waiterSyncDBService(); }
    int count(const QString &sql) const;
    // [[status, updated_at]] of dish `uuid` as the device holds it.
    QString heldDish(const QString &uuid) const;
    // The device linked to the host again, on a new link.
    bool linkedAnew();
    // The host made a server pass with `server` as its back office, within
    // `within` ms.
    bool serverPassed(const httptest::HttpServer &server, int within);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<peernode::Node> m_host;
};

namespace {
constexpr int kWait = 20000;
// What moves an answer of many megabytes to a device or loads it there: a
// few seconds in the plain build, several times that in a sanitizer build
// on a loaded machine.
constexpr int kLargeWait = testsupport::paced(kWait);
constexpr int kRows = 501;

// The back office's stand-in gives a token to whoever asks.
void routeToken(httptest::HttpServer &server)
{
    server.route("POST", "/terminal/v1/oauth/token",
                 httptest::Reply::json(200, QJsonObject{{"access_token", "A"},
                                                        {"refresh_token", "R"},
                                                        {"expires_in", 3600}}));
}
// A server pass of `orders` orders "<tag><n>", numbered from `firstNumber`,
// each with `comment`, all stamped `now`.
httptest::Reply serverPassOfOrders(const QString &tag, int orders, int firstNumber, const QString &comment, qint64 now)
{
    QJsonArray rows;
    for (int i = 0; i < orders; ++i) {
        rows.append(QJsonObject{{"uuid", tag + QString::number(i)}, {"number", firstNumber + i},
                                {"comment", comment}, {"created_at", now}, {"updated_at", now}});
    }
    return httptest::Reply::json(200, QJsonObject{{"timestamp", now}, {"tables", QJsonObject{{"order", rows}}}});
}

} // namespace

void TstWaiterSyncDBService::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_waitersyncdbservice"));
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("wt"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("waiter-1"));
    QCoreApplication::processEvents();

    m_host = std::make_unique<peernode::Node>();
    QVERIFY(m_host->start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("host-1"), 1,
                          QStringLiteral("127.0.0.2")));
    WebSocketClient::Intervals intervals;
    intervals.debounceMs = 50;
    intervals.reconnectMs = 200;
    service()->setClientIntervals(intervals);
    WaiterConfig config(NetworkInterfaceList{});
    config.host_ip = m_host->address();
    config.port = m_host->port();
    m_core->env()->waiterConfig.set(config);
}

bool TstWaiterSyncDBService::linkedAnew()
{
    service()->stop();
    WaiterConfig config = m_core->env()->waiterConfig.value();
    config.host_ip = m_host->address();
    config.port = m_host->port();
    m_core->env()->waiterConfig.set(config);
    service()->run();
    return QTest::qWaitFor([&] { return service()->isConnect(); }, kWait);
}

bool TstWaiterSyncDBService::serverPassed(const httptest::HttpServer &server, int within)
{
    if (m_host->ask("server " + server.host(), QStringLiteral("server")) != QStringLiteral("ok"))
        return false;
    const int passes = m_host->heard(QStringLiteral("serverpass done"));
    m_host->send(QStringLiteral("serverpass"));
    return QTest::qWaitFor([&] { return m_host->heard(QStringLiteral("serverpass done")) > passes; }, within);
}

void TstWaiterSyncDBService::cleanupTestCase()
{
    service()->stop();
    m_host.reset();
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

int TstWaiterSyncDBService::count(const QString &sql) const
{
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

QString TstWaiterSyncDBService::heldDish(const QString &uuid) const
{
    QSqlQuery query(QSqlDatabase::database());
    QJsonArray rows;
    if (!query.prepare(QStringLiteral("SELECT status, updated_at FROM receipt_item WHERE uuid = ?")))
        return query.lastError().text();
    query.addBindValue(uuid);
    if (!query.exec())
        return query.lastError().text();
    while (query.next())
        rows.append(QJsonArray{query.value(0).toString(), query.value(1).toLongLong()});
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

void TstWaiterSyncDBService::initDbLoadsTablesThenUploadsTheOutbox()
{
    // The host's menu; the device's database is empty but for its outbox.
    for (int id : {5, 6}) {
        QVERIFY(m_host->exec(QStringLiteral("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, "
                                            "is_free_price, sort_position, created_at, updated_at) VALUES "
                                            "(%1, 'menu-%1', 'Блюдо %1', 1000, 0, 1, 0, 1, 1, 2)")
                                 .arg(id)));
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM menu")), 0);
    QList<Sync> rows;
    for (int i = 0; i < kRows; ++i) {
        Sync row;
        row.uuid = QStringLiteral("row-%1").arg(i, 4, 10, QLatin1Char('0'));
        row.entity_uuid = QStringLiteral("wo-%1").arg(i);
        row.name = QStringLiteral("order");
        row.body = QJsonObject{{"uuid", row.entity_uuid}, {"updated_at", 50}};
        row.updated_by = 4;
        rows << row;
    }
    m_core->env()->syncModel.insert(rows).waitForFinished();

    QSignalSpy changed(service(), &ILocalSyncDbService::connectedChanged);
    QSignalSpy first(service(), &ISyncDBService::firstSyncFinished);
    QSignalSpy synced(service(), &ISyncDBService::tableSynced);
    service()->run();
    QVERIFY(QTest::qWaitFor([&] { return service()->isConnect(); }, kWait));
    QCOMPARE(changed.size(), 1);

    // The new link uploads at most 500 unsent rows; the host's "ok" marks them.
    const QString unsent = QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0");
    QVERIFY(QTest::qWaitFor([&] { return count(unsent) == kRows - 500; }, kWait));
    QTest::qWait(200);
    QCOMPARE(count(unsent), kRows - 500);

    service()->initDb();
    QVERIFY(QTest::qWaitFor([&] { return first.size() == 1; }, kWait));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM menu WHERE uuid IN ('menu-5', 'menu-6')")), 2);
    QVERIFY(synced.contains(QVariantList{QStringLiteral("menu")}));
    // Then one batch with the rest.
    QVERIFY(QTest::qWaitFor([&] { return count(unsent) == 0; }, kWait));

    // The host applied every row and queued each once for its server.
    QVERIFY(QTest::qWaitFor(
        [&] { return m_host->count(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'wo-%'")) == kRows; },
        kWait));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_host->count(QStringLiteral("SELECT COUNT(*) FROM sync WHERE name = 'order' AND is_sync = 0 "
                                                "AND updated_by = 4")) == kRows;
        },
        kWait));
    QCOMPARE(m_host->count(QStringLiteral("SELECT COUNT(DISTINCT entity_uuid) FROM sync WHERE name = 'order'")),
             kRows);
    QCOMPARE(first.size(), 1);
}

void TstWaiterSyncDBService::textsOfManyFramesArriveWhole()
{
    // Messages larger than a frame of the sockets' default size, in Russian
    // throughout: split into frames, one would split a character between
    // two and the receiving socket refuse the whole message. The host's
    // tables reach the device, and the device's rows the host.
    constexpr int kDishes = 3000;
    const QString text = QStringLiteral("Томлёная говядина с овощами по-домашнему, подаётся горячей со сметаной; ")
                             .repeated(12);
    QVERIFY(m_host->exec(QStringLiteral("INSERT INTO menu (id, uuid, name, description, price, is_bulk, is_active, "
                                        "is_free_price, sort_position, created_at, updated_at) WITH RECURSIVE n(i) AS "
                                        "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) SELECT 1000 + i, "
                                        "'ru-' || i, 'Блюдо ' || i, '%2', 1000, 0, 1, 0, i, 1, 2 FROM n")
                             .arg(kDishes)
                             .arg(text)));
    QList<Sync> rows;
    for (int i = 0; i < 400; ++i) {
        Sync row;
        row.uuid = QStringLiteral("ru-row-%1").arg(i);
        row.entity_uuid = QStringLiteral("ru-order-%1").arg(i);
        row.name = QStringLiteral("order");
        row.body = QJsonObject{{"uuid", row.entity_uuid}, {"updated_at", 50}, {"comment", text}};
        row.updated_by = 4;
        rows << row;
    }
    m_core->env()->syncModel.insert(rows).waitForFinished();
    if (!service()->isConnect()) {
        service()->run();
        QVERIFY(QTest::qWaitFor([&] { return service()->isConnect(); }, kWait));
    }
    QSignalSpy finished(service(), &ISyncDBService::syncFinished);
    service()->initDb();
    QVERIFY(QTest::qWaitFor([&] { return count(QStringLiteral("SELECT COUNT(*) FROM menu WHERE uuid LIKE 'ru-%'")) == kDishes; },
                            kWait));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM menu WHERE uuid = 'ru-%1' AND description = '%2'")
                       .arg(kDishes)
                       .arg(text)),
             1);
    // The answer's catch-up batch carries the device's rows.
    QVERIFY(QTest::qWaitFor(
        [&] { return m_host->count(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'ru-order-%'")) == 400; },
        kWait));
    QVERIFY(QTest::qWaitFor([&] { return count(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")) == 0; },
                            kWait));
}

void TstWaiterSyncDBService::commandsRunOnTheHost_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::newRow("succeeds") << "reset_selected_order" << QJsonObject() << "" << "";
    QTest::newRow("fails on the host") << "change_delivery_order_status_flow" << QJsonObject{{"status", "delivered"}}
                                       << "Неудалось найти заказ" << "";
    QTest::newRow("refused by the host") << "auth_pin_code" << QJsonObject{{"pin", "1234"}}
                                         << "Команда недоступна для другого терминала" << "auth_pin_code";
}

void TstWaiterSyncDBService::commandsRunOnTheHost()
{
    QFETCH(QString, flow);
    QFETCH(QJsonObject, args);
    QFETCH(QString, message);
    QFETCH(QString, description);
    if (!service()->isConnect()) {
        service()->run();
        QVERIFY(QTest::qWaitFor([&] { return service()->isConnect(); }, kWait));
    }
    QJSEngine engine;
    engine.evaluate(QStringLiteral("var calls = []; function cb() { calls.push(Array.prototype.slice.call(arguments)); }"));
    m_core->remoteDispatch(flow, args, engine.globalObject().property(QStringLiteral("cb")));
    const QJSValue calls = engine.globalObject().property(QStringLiteral("calls"));
    QVERIFY(QTest::qWaitFor([&] { return calls.property(QStringLiteral("length")).toInt() == 1; }, kWait));
    QCOMPARE(calls.property(0).toVariant().toList(), (QVariantList{message, description}));
}

void TstWaiterSyncDBService::deviceOnATerminalThatIsNotMasterHearsEveryChange()
{
    // Terminal 2 links to the master (terminal 1); both hold three dishes
    // waiting. The device links to terminal 2 and loads its tables. A cook
    // moves one dish on terminal 2, one on the master, and the device moves
    // the third by a command run on terminal 2: each move reaches the
    // device within 5 s, as the terminal stored it.
    peernode::Node second;
    QVERIFY(second.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("host-2"), 2,
                         QStringLiteral("127.0.0.3")));
    second.dial(*m_host);
    QVERIFY(second.said(QStringLiteral("peers 1")));
    QVERIFY(second.said(QStringLiteral("master 0")));
    const QString seed = QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                        "created_at, updated_at) VALUES ('nm-1', 'nm-r', 1, 'pending', 1, 10, 10), "
                                        "('nm-2', 'nm-r', 2, 'pending', 1, 10, 10), ('nm-3', 'nm-r', 3, 'pending', 1, 10, 10)");
    // Dishes of a receipt of an order: the device's housekeeping removes
    // dishes of no receipt.
    for (peernode::Node *terminal : {m_host.get(), &second}) {
        QVERIFY(terminal->exec(QStringLiteral("INSERT INTO `order` (uuid, number, created_at, updated_at) VALUES "
                                              "('nm-o', 900, 10, 10)")));
        QVERIFY(terminal->exec(QStringLiteral("INSERT INTO receipt (uuid, shift_uuid, order_uuid, type, is_printed, "
                                              "is_paid, waiting_correction, discount_base_sum, discount_base_percent, "
                                              "created_at, updated_at) VALUES ('nm-r', 's1', 'nm-o', 'full', 0, 0, 0, "
                                              "0, 0, 10, 10)")));
        QVERIFY(terminal->exec(seed));
    }

    service()->stop();
    WaiterConfig config = m_core->env()->waiterConfig.value();
    config.host_ip = second.address();
    config.port = second.port();
    m_core->env()->waiterConfig.set(config);
    service()->run();
    QVERIFY(QTest::qWaitFor([&] { return service()->isConnect(); }, kWait));
    service()->initDb();
    const QString seeded = QStringLiteral("SELECT COUNT(*) FROM receipt_item WHERE uuid LIKE 'nm-%' AND status = 'pending'");
    QVERIFY(QTest::qWaitFor([&] { return count(seeded) == 3; }, kWait));

    const auto args = [](int dish) {
        return QJsonObject{{"uuid", QStringLiteral("nm-%1").arg(dish)}, {"receipt_uuid", "nm-r"}, {"menu_id", dish}};
    };
    const auto dispatch = [&](peernode::Node &terminal, int dish) {
        return terminal.ask("dispatch receipt_item_status "
                                + QString::fromUtf8(QJsonDocument(args(dish)).toJson(QJsonDocument::Compact)),
                            QStringLiteral("dispatched"));
    };
    // The dish as the terminal that moved it stored it, and as the device holds it.
    const auto stored = [](peernode::Node &terminal, int dish) {
        return terminal.ask(QStringLiteral("rows SELECT status, updated_at FROM receipt_item WHERE uuid = 'nm-%1'").arg(dish),
                            QStringLiteral("rows"));
    };
    const auto held = [&](int dish) {
        QSqlQuery query(QSqlDatabase::database());
        QJsonArray rows;
        if (query.exec(QStringLiteral("SELECT status, updated_at FROM receipt_item WHERE uuid = 'nm-%1'").arg(dish))) {
            while (query.next())
                rows.append(QJsonArray{query.value(0).toString(), query.value(1).toLongLong()});
        } else {
            rows.append(query.lastError().text());
        }
        return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    };

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(dispatch(second, 1), QStringLiteral("ok"));
    const QString onSecond = stored(second, 1);
    QVERIFY2(QTest::qWaitFor([&] { return held(1) == onSecond; }, kWait), qPrintable(held(1) + " != " + onSecond));
    const qint64 fromSecondMs = clock.elapsed();

    clock.restart();
    QCOMPARE(dispatch(*m_host, 2), QStringLiteral("ok"));
    const QString onMaster = stored(*m_host, 2);
    QVERIFY2(QTest::qWaitFor([&] { return held(2) == onMaster; }, kWait), qPrintable(held(2) + " != " + onMaster));
    const qint64 fromMasterMs = clock.elapsed();

    clock.restart();
    QJSEngine engine;
    engine.evaluate(QStringLiteral("var calls = []; function cb() { calls.push(Array.prototype.slice.call(arguments)); }"));
    m_core->remoteDispatch(QStringLiteral("receipt_item_status"), args(3), engine.globalObject().property(QStringLiteral("cb")));
    const QJSValue calls = engine.globalObject().property(QStringLiteral("calls"));
    QVERIFY(QTest::qWaitFor([&] { return calls.property(QStringLiteral("length")).toInt() == 1; }, kWait));
    QCOMPARE(calls.property(0).toVariant().toList(), (QVariantList{QString(), QString()}));
    const QString ownCommand = stored(second, 3);
    QVERIFY2(QTest::qWaitFor([&] { return held(3) == ownCommand; }, kWait), qPrintable(held(3) + " != " + ownCommand));
    const qint64 ownCommandMs = clock.elapsed();

    qInfo("moves reached the device on the terminal that is not master in %lld ms (its terminal), %lld ms (the "
          "master), %lld ms (its own command)",
          fromSecondMs, fromMasterMs, ownCommandMs);
    QVERIFY(fromSecondMs < 5000 && fromMasterMs < 5000 && ownCommandMs < 5000);
    service()->stop();
}

void TstWaiterSyncDBService::serverDownloadReachesTheDevice_data()
{
    QTest::addColumn<bool>("linkedBefore");
    // The device has loaded its tables when the host's server pass comes.
    QTest::newRow("device linked during the pass") << true;
    // The device links and asks for its tables after the pass stored the
    // row, while a slow device still drains an answer read before the pass.
    QTest::newRow("device linking after the pass") << false;
}

void TstWaiterSyncDBService::serverDownloadReachesTheDevice()
{
    // The host holds a dish waiting; the back-office stand-in's sync answer
    // carries the same dish ready, stamped later. After the host's server
    // pass the device holds the dish as the host stored it: sent to it
    // live, or after an answer shared with a slow device that asked for the
    // same tables before the pass; the slow one ends with it too.
    QFETCH(bool, linkedBefore);
    const QString dish = linkedBefore ? QStringLiteral("sp-linked") : QStringLiteral("sp-late");
    const QString receipt = dish + QStringLiteral("-r");
    QVERIFY(m_host->exec(QStringLiteral("INSERT INTO `order` (uuid, number, created_at, updated_at) VALUES "
                                        "('%1-o', 901, 10, 10)")
                             .arg(dish)));
    QVERIFY(m_host->exec(QStringLiteral("INSERT INTO receipt (uuid, shift_uuid, order_uuid, type, is_printed, is_paid, "
                                        "waiting_correction, discount_base_sum, discount_base_percent, created_at, "
                                        "updated_at) VALUES ('%1', 's1', '%2-o', 'full', 0, 0, 0, 0, 0, 10, 10)")
                             .arg(receipt, dish)));
    QVERIFY(m_host->exec(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                        "created_at, updated_at) VALUES ('%1', '%2', 4, 'pending', 1, 10, 10)")
                             .arg(dish, receipt)));

    const qint64 stamped = QDateTime::currentSecsSinceEpoch();
    const QJsonObject downloaded{{"uuid", dish},        {"receipt_uuid", receipt}, {"menu_id", 4},
                                 {"status", "ready"},   {"in_work", 1},            {"created_at", 10},
                                 {"updated_at", stamped}};
    httptest::HttpServer server;
    QVERIFY(server.isListening());
    routeToken(server);
    int syncRequests = 0;
    server.route("POST", "/terminal/v2/sync-db", httptest::Handler([&](const httptest::Request &) {
                     ++syncRequests;
                     return httptest::Reply::json(
                         200, QJsonObject{{"timestamp", QDateTime::currentSecsSinceEpoch()},
                                          {"tables", QJsonObject{{"receipt_item", QJsonArray{downloaded}}}}});
                 }));

    service()->stop();
    WaiterConfig config = m_core->env()->waiterConfig.value();
    config.host_ip = m_host->address();
    config.port = m_host->port();
    m_core->env()->waiterConfig.set(config);
    const auto load = [&] {
        service()->run();
        if (!QTest::qWaitFor([&] { return service()->isConnect(); }, kWait))
            return false;
        service()->initDb();
        return true;
    };
    const QString pending = QStringLiteral("[[\"pending\",10]]");
    websockettest::SlowDevice slow(16 * 1024, 10);
    if (linkedBefore) {
        QVERIFY(load());
        QVERIFY2(QTest::qWaitFor([&] { return heldDish(dish) == pending; }, kWait), qPrintable(heldDish(dish)));
    } else {
        // Some 12 MB of orders make the slow device's answer drain for
        // seconds; it asks for the tables the device asks for.
        QVERIFY(m_host->exec(QStringLiteral("INSERT INTO `order` (uuid, number, comment, created_at, updated_at) "
                                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                            "i < 30000) SELECT 'sp-big-' || i, 2000 + i, '%1', 10, 10 FROM n")
                                 .arg(QString(200, QChar(0x0436)))));
        QVERIFY(slow.open(m_host->port(), QStringLiteral("wt-slow"), QHostAddress(m_host->address())));
        QJsonObject ask = WebSocketTaskBuilder(m_core->env()).initTask();
        ask.insert(QStringLiteral("from"), QStringLiteral("wt-slow"));
        slow.send(ask);
        QVERIFY(QTest::qWaitFor([&] { return slow.received > 1024 * 1024; }, kLargeWait));
    }

    QCOMPARE(m_host->ask("server " + server.host(), QStringLiteral("server")), QStringLiteral("ok"));
    QCOMPARE(m_host->ask(QStringLiteral("serverpass"), QStringLiteral("serverpass")), QStringLiteral("done"));
    QCOMPARE(syncRequests, 1);
    const QString onHost =
        m_host->ask(QStringLiteral("rows SELECT status, updated_at FROM receipt_item WHERE uuid = '%1'").arg(dish),
                    QStringLiteral("rows"));
    QCOMPARE(onHost, QStringLiteral("[[\"ready\",%1]]").arg(stamped));

    if (!linkedBefore) {
        QVERIFY2(slow.texts.isEmpty(), "the slow device's answer drained too soon");
        QVERIFY(load());
    }
    QVERIFY2(QTest::qWaitFor([&] { return heldDish(dish) == onHost; }, kLargeWait),
             qPrintable(heldDish(dish) + " != " + onHost));
    if (!linkedBefore) {
        // Answered while the slow device's answer still drained.
        QVERIFY2(slow.texts.isEmpty(), "the slow device's answer drained before the device was answered");
        // The slow device's answer, then the dish as the host stored it.
        slow.readFast();
        // Each text is read once: the answer is megabytes of JSON.
        QJsonObject newest;
        qsizetype seen = 0;
        const auto slowHolds = [&] {
            for (; seen < slow.texts.size(); ++seen) {
                const QJsonObject message = QJsonDocument::fromJson(slow.texts.at(seen)).object();
                QJsonObject tables = message.value("payload").toObject();
                if (message.value("cmd") == "sync")
                    tables = tables.value("data").toObject();
                for (const QJsonValue &row : tables.value("receipt_item").toArray()) {
                    if (row.toObject().value("uuid") == dish
                        && row.toObject().value("updated_at").toInteger() >= newest.value("updated_at").toInteger())
                        newest = row.toObject();
                }
            }
            return QStringLiteral("[[\"%1\",%2]]")
                .arg(newest.value("status").toString())
                .arg(newest.value("updated_at").toInteger());
        };
        QVERIFY2(QTest::qWaitFor([&] { return slowHolds() == onHost; }, kLargeWait),
                 qPrintable(slowHolds() + " != " + onHost));
    }
    service()->stop();
}

void TstWaiterSyncDBService::downloadLargerThanADeviceTakesReachesItWhole()
{
    // One server pass brings 40,000 orders, some 19 MB as one table, more
    // than a device takes in one message. The device linked to the host
    // holds every one of them within 40 s of the pass, on the link it had:
    // never closed, nothing refused as too large or dropped.
    constexpr int orders = 40000;
    constexpr int within = 40000;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString tag = QStringLiteral("dl-");
    const QString comment(200, QChar(0x0436));
    httptest::HttpServer server;
    QVERIFY(server.isListening());
    routeToken(server);
    const httptest::Reply download = serverPassOfOrders(tag, orders, 50000, comment, now);
    QVERIFY(download.body.size() > 19 * 1000 * 1000);
    server.route("POST", "/terminal/v2/sync-db", download);

    QVERIFY(linkedAnew());
    service()->initDb();
    const int onHost = m_host->count(QStringLiteral("SELECT COUNT(*) FROM `order`"));
    QVERIFY(QTest::qWaitFor([&] { return count(QStringLiteral("SELECT COUNT(*) FROM `order`")) == onHost; }, kWait));

    QSignalSpy relinked(service(), &ILocalSyncDbService::connectedChanged);
    logtest::LogRecords records;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(serverPassed(server, within));
    // By the uuid's index, now and then: a scan of the rows each time would
    // hold the device's own thread.
    const QString downloaded =
        QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid >= '%1' AND uuid < '%1~'").arg(tag);
    QCOMPARE(m_host->count(downloaded), orders);
    const bool whole = QTest::qWaitFor(
        [&] {
            QTest::qWait(100);
            return count(downloaded) == orders;
        },
        int(qMax<qint64>(0, within - clock.elapsed())));
    qInfo("the device held %d of %d downloaded orders %lld ms after the pass began", count(downloaded), orders,
          clock.elapsed());
    QVERIFY(whole);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = '%1' AND comment = '%2'")
                       .arg(tag + QString::number(orders - 1), comment)),
             1);
    QVERIFY(service()->isConnect());
    QCOMPARE(relinked.size(), 0);
    QStringList refused = records.take();
    refused = refused.filter(QRegularExpression(QStringLiteral("too-large|queue-full")));
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    service()->stop();
}

void TstWaiterSyncDBService::aRowLargerThanATextReachesTheDevice()
{
    // One server pass brings three orders: one with a comment of 2,200,000
    // Cyrillic letters (some 4.4 MB of UTF-8, more than a text of the cut
    // the host hands its devices), one of 17 MiB (more than any message a
    // device takes) and a small one. The device holds the first and the
    // last as the host stored them, on the link it had; the one of 17 MiB
    // never reaches it (it would refuse it and link again).
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString large(2200000, QChar(0x0436));
    QCOMPARE(large.toUtf8().size(), 4400000);
    QVERIFY(large.toUtf8().size() > DeviceFeed::maxTextBytes);
    const auto order = [&](const QString &uuid, int number, const QString &comment) {
        return QJsonObject{{"uuid", uuid},         {"number", number},     {"comment", comment},
                           {"created_at", now},    {"updated_at", now}};
    };
    const QJsonArray rows{order("lr-large", 60001, large), order("lr-over", 60002, QString(17 * 1024 * 1024, QChar('x'))),
                          order("lr-small", 60003, QStringLiteral("малый"))};
    httptest::HttpServer server;
    QVERIFY(server.isListening());
    routeToken(server);
    server.route("POST", "/terminal/v2/sync-db",
                 httptest::Reply::json(200, QJsonObject{{"timestamp", now}, {"tables", QJsonObject{{"order", rows}}}}));

    QVERIFY(linkedAnew());
    service()->initDb();
    const QString orders = QStringLiteral("SELECT COUNT(*) FROM `order`");
    const int before = m_host->count(orders);
    QVERIFY(QTest::qWaitFor([&] { return count(orders) == before; }, kLargeWait));

    QSignalSpy relinked(service(), &ILocalSyncDbService::connectedChanged);
    logtest::LogRecords records;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(serverPassed(server, kLargeWait));
    // Each as the download gave it: 2,200,000 times "ж", 17 MiB of "x".
    const QString stored = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid IN ('lr-large', 'lr-over', "
                                          "'lr-small') AND ((uuid = 'lr-large' AND length(comment) = 2200000 AND "
                                          "replace(comment, 'ж', '') = '') OR (uuid = 'lr-over' AND length(comment) "
                                          "= %1 AND replace(comment, 'x', '') = '') OR comment = 'малый')")
                               .arg(17 * 1024 * 1024);
    QCOMPARE(m_host->count(stored), 3);
    const QString held = stored + QStringLiteral(" AND uuid <> 'lr-over'");
    QVERIFY2(QTest::qWaitFor([&] { return count(held) == 2; }, kLargeWait), qPrintable(QString::number(count(held))));
    qInfo("the device held the order of 4.4 MB and the small one %lld ms after the pass began", clock.elapsed());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = 'lr-over'")), 0);
    QVERIFY(service()->isConnect());
    QCOMPARE(relinked.size(), 0);
    QStringList refused = records.take();
    refused = refused.filter(QRegularExpression(QStringLiteral("too-large|queue-full")));
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    service()->stop();
}

void TstWaiterSyncDBService::commandsDuringADownloadOverASlowLinkAreAnsweredInTime()
{
    // The device takes the host's tables, then links again through a relay
    // of 300 kB/s (a handheld on a weak Wi-Fi link). The host's server pass
    // brings 24,000 orders, some 12.5 MB, which cross that link for some
    // 40 s. Meanwhile the device moves a dish by a command every 3 s: each
    // is answered "ok" within a few seconds, well inside the client's
    // time-out, while the download still crosses; the host holds each dish
    // moved one step, and so does the device in the end, with the whole
    // download, on the one link it had.
    constexpr qint64 slowRate = 300 * 1000;
    constexpr int orders = 24000;
    constexpr int commands = 8;
    constexpr int everyMs = 3000;
    // About three seconds of the link at most wait ahead of an answer.
    constexpr int answerBoundMs = testsupport::paced(6000);
    const QHostAddress relayAddress(QStringLiteral("127.0.0.88"));

    const auto dishId = [](int dish) { return QStringLiteral("ans-%1").arg(dish); };
    QVERIFY(m_host->exec(QStringLiteral("INSERT INTO `order` (uuid, number, created_at, updated_at) VALUES "
                                        "('ans-o', 903, 10, 10)")));
    QVERIFY(m_host->exec(QStringLiteral("INSERT INTO receipt (uuid, shift_uuid, order_uuid, type, is_printed, is_paid, "
                                        "waiting_correction, discount_base_sum, discount_base_percent, created_at, "
                                        "updated_at) VALUES ('ans-r', 's1', 'ans-o', 'full', 0, 0, 0, 0, 0, 10, 10)")));
    for (int dish = 1; dish <= commands; ++dish) {
        QVERIFY(m_host->exec(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                            "created_at, updated_at) VALUES ('%1', 'ans-r', %2, 'pending', 1, 10, 10)")
                                 .arg(dishId(dish))
                                 .arg(700 + dish)));
    }

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString tag = QStringLiteral("ans-dl-");
    httptest::HttpServer server;
    QVERIFY(server.isListening());
    routeToken(server);
    const httptest::Reply download = serverPassOfOrders(tag, orders, 70000, QString(450, QLatin1Char('a')), now);
    QVERIFY(download.body.size() > 12 * 1000 * 1000);
    server.route("POST", "/terminal/v2/sync-db", download);

    // The tables over the host's own link, then the slow link.
    QVERIFY(linkedAnew());
    service()->initDb();
    const QString dishes = QStringLiteral("SELECT COUNT(*) FROM receipt_item WHERE uuid LIKE 'ans-%' AND status = '%1'");
    QVERIFY(QTest::qWaitFor([&] { return count(dishes.arg(QStringLiteral("pending"))) == commands; }, kLargeWait));
    nettest::SlowRelay relay(slowRate, QHostAddress(m_host->address()), m_host->port());
    QVERIFY(relay.listen(relayAddress));
    service()->stop();
    WaiterConfig config = m_core->env()->waiterConfig.value();
    config.host_ip = relayAddress.toString();
    config.port = relay.port();
    m_core->env()->waiterConfig.set(config);
    service()->run();
    QVERIFY(QTest::qWaitFor([&] { return service()->isConnect(); }, kWait));
    // The host hands the device what it stores once it has its handshake:
    // a command answered tells it has (a link not registered is not heard).
    QSignalSpy flowAnswers(service(), &ILocalSyncDbService::flowResult);
    const QString linkedId = service()->runFlow(QStringLiteral("reset_selected_order"), QJsonObject());
    QVERIFY(QTest::qWaitFor([&] { return !flowAnswers.isEmpty(); }, kWait));
    QCOMPARE(flowAnswers.at(0).at(0).toJsonObject().value(QLatin1String("request_id")).toString(), linkedId);

    QSignalSpy relinked(service(), &ILocalSyncDbService::connectedChanged);
    const QString downloaded =
        QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid >= '%1' AND uuid < '%1~'").arg(tag);
    QCOMPARE(m_host->ask("server " + server.host(), QStringLiteral("server")), QStringLiteral("ok"));
    m_host->send(QStringLiteral("serverpass"));
    QVERIFY(QTest::qWaitFor([&] { return count(downloaded) > 0; }, kLargeWait));

    struct Command
    {
        QString requestId;
        QElapsedTimer clock;
        qint64 answeredMs = -1;
        QString error;
        int heldThen = 0;
    };
    QList<Command> sent;
    const QMetaObject::Connection answers =
        connect(service(), &ILocalSyncDbService::flowResult, this, [&](const QJsonObject &answer) {
            for (Command &command : sent) {
                if (command.requestId != answer.value(QLatin1String("request_id")).toString())
                    continue;
                command.answeredMs = command.clock.elapsed();
                command.error = answer.value(QLatin1String("error_message")).toString() + QLatin1Char('|')
                                + answer.value(QLatin1String("error_description")).toString();
                command.heldThen = count(downloaded);
            }
        });
    const auto sendNext = [&] {
        const int dish = int(sent.size()) + 1;
        Command command;
        command.clock.start();
        command.requestId = service()->runFlow(
            QStringLiteral("receipt_item_status"),
            QJsonObject{{"uuid", dishId(dish)}, {"receipt_uuid", "ans-r"}, {"menu_id", 700 + dish}});
        sent.append(command);
    };
    QTimer every;
    every.setInterval(everyMs);
    connect(&every, &QTimer::timeout, this, [&] {
        if (sent.size() < commands)
            sendNext();
    });
    sendNext();
    every.start();
    const auto allAnswered = [&] {
        if (sent.size() < commands)
            return false;
        for (const Command &command : std::as_const(sent)) {
            if (command.answeredMs < 0)
                return false;
        }
        return true;
    };
    const bool answered = QTest::qWaitFor(allAnswered, commands * everyMs + 2 * 30000);
    every.stop();
    disconnect(answers);
    QString report;
    for (int i = 0; i < sent.size(); ++i) {
        report += QStringLiteral("command %1: answered in %2 ms (%3) with %4 of %5 downloaded orders held\n")
                      .arg(i + 1)
                      .arg(sent.at(i).answeredMs)
                      .arg(sent.at(i).error)
                      .arg(sent.at(i).heldThen)
                      .arg(orders);
    }
    qInfo("%s", qPrintable(report));
    QVERIFY2(answered, qPrintable(report));
    for (const Command &command : std::as_const(sent)) {
        QVERIFY2(command.error == QStringLiteral("|"), qPrintable(report));
        QVERIFY2(command.answeredMs <= answerBoundMs, qPrintable(report));
    }
    // Answered while the download still crossed the link.
    QVERIFY2(sent.last().heldThen < orders, qPrintable(report));
    // What the host did, each dish one step, and the device holds it too.
    QCOMPARE(m_host->count(dishes.arg(QStringLiteral("preparing"))), commands);
    QVERIFY(QTest::qWaitFor(
        [&] {
            QTest::qWait(100);
            return count(downloaded) == orders;
        },
        testsupport::paced(60000)));
    QVERIFY(QTest::qWaitFor([&] { return count(dishes.arg(QStringLiteral("preparing"))) == commands; }, kWait));
    QVERIFY(service()->isConnect());
    QCOMPARE(relinked.size(), 0);
    service()->stop();
}

QTEST_MAIN(TstWaiterSyncDBService)
#include "tst_waitersyncdbservice.moc"
