#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include "apitestsupport.h"
#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "flows/flowfactory.h"
#include "flows/removedbflow.h"
#include "services/db/migrationregistry.h"
#include "services/logs/logwriter.h"
#include "shared/threadstorage.h"

using httptest::HttpServer;
using httptest::Reply;

namespace {
// What the services of the rig were asked, in order.
struct Call
{
    IService *service;
    bool run;
};
QList<Call> &journal()
{
    static QList<Call> calls;
    return calls;
}

template<typename S>
class Recorded : public S
{
public:
    using S::S;
    void run() override
    {
        journal() << Call{this, true};
        S::run();
    }
    void stop() override
    {
        journal() << Call{this, false};
        S::stop();
    }
};

// The 24 services of the core over a test data folder, each recording its
// run() and stop() calls.
struct Rig
{
    Rig()
    {
        db.setMessagePresenter(presenter);
        envService.setMessagePresenter(presenter);
        s.dbService = &db;
        s.envService = &envService;
        s.syncDBService = &sync;
        s.kktService = &kkt;
        s.printService = &print;
        s.cashdrawService = &cashdraw;
        s.fiscalKktService = &fiscal;
        s.codeCheckService = &codeCheck;
        s.rotationDBService = &rotation;
        s.logService = &log;
        s.pointService = &point;
        s.mathCoreService = &math;
        s.scanService = &scan;
        s.scaleService = &scale;
        s.acquiringService = &acquiring;
        s.businessAccessService = &rules;
        s.userAccessService = &users;
        s.crashDumpService = &crash;
        s.logicService = &logic;
        s.docsInBoxEgaisService = &egais;
        s.docsInBoxMarkingService = &marking;
        s.orderScreenAppService = &screen;
        s.updateTerminalService = &updater;
        s.localSyncDBService = &local;
        db.run();
        log.run();
        // The log file's upkeep runs on the log writer's own thread.
        logtest::waitUntil([this] { return log.logWriter().isStarted(); });
    }

    dbtest::DataFolder folder;
    std::shared_ptr<dbtest::RecordingPresenter> presenter = std::make_shared<dbtest::RecordingPresenter>();
    AppEnv env;
    NVAPI api;
    Recorded<DBService> db;
    Recorded<ENVService> envService{&env};
    Recorded<LogicService> logic{&env};
    Recorded<BackSyncDBService> sync{&api, &env};
    Recorded<LocalSyncDBService> local{&env, &logic};
    Recorded<RotationDBService> rotation{&env};
    Recorded<LogService> log{&api, &env};
    Recorded<NVApiService> point{&env, &api};
    Recorded<MathCoreService> math{&env, &logic};
    Recorded<UserAccessService> users{&env};
    Recorded<BusinessAccessService> rules{&env, &logic};
    Recorded<UpdateTerminalService> updater{&env};
    Recorded<ScanService> scan;
    Recorded<CrashDumpService> crash{&env, &api};
    Recorded<Kkt::Service> kkt{&env};
    Recorded<AcquiringService> acquiring;
    Recorded<OrderScreenAppService> screen;
    Recorded<Printing::PrintService> print{&env, &kkt};
    Recorded<DocsInBoxEgaisService> egais;
    Recorded<DocsInBoxMarkingService> marking;
    Recorded<CodeCheckService> codeCheck;
    Recorded<FiscalKktService> fiscal{&env, &kkt, &codeCheck, &logic};
    Recorded<CashdrawService> cashdraw{&kkt, &print};
    Recorded<ScaleService> scale;
    AppServices s;
};

int count(const QString &table)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)) && q.next() ? q.value(0).toInt() : -1;
}

bool exec(const QString &sql)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    return q.exec(sql);
}

// Rows the reset must not leave: configuration, an unsent outbox row, a
// queued request, an order and a stored log record.
void seed()
{
    QVERIFY(exec("INSERT INTO config (key, value) VALUES ('point_config', '{}')"));
    QVERIFY(exec("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('s1', 'o1', 'order', '{}', 0)"));
    QVERIFY(exec("INSERT INTO http_sync (uuid, entity_uuid, name, body, is_sync) "
                 "VALUES ('h1', 'd1', 'warehouse_writeoff', '{}', 0)"));
    QVERIFY(exec("INSERT INTO `order` (uuid, created_at, updated_at) VALUES ('o1', 1, 1)"));
    logtest::LogsDb logs(LogWriter::databasePath());
    QSqlQuery q(logs.db());
    QVERIFY(q.exec("INSERT INTO logs (timestamp, level, message, file, line, function, is_sync) "
                   "VALUES (1700000000, 3, 'before the reset', 'f.cpp', 1, 'fn', 0)"));
}

// Stored log records: the seeded one, or all.
int logRows(bool all = false)
{
    logtest::LogsDb logs(LogWriter::databasePath());
    return logs
        .scalar(all ? QStringLiteral("SELECT COUNT(*) FROM logs")
                    : QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = 'before the reset'"))
        .toInt();
}

QVariantList values(const QList<QJSValue> &list)
{
    QVariantList out;
    for (const QJSValue &v : list)
        out << v.toVariant();
    return out;
}

// The answer of a reset, which comes once the log writer's thread has
// dropped the log's tables; this thread turns its event loop meanwhile.
QVariantList answerOf(QFuture<QList<QJSValue>> future)
{
    if (!testsupport::waitForFinished(future, 30000))
        return {QStringLiteral("no answer")};
    return values(future.result());
}
} // namespace

// The database reset: services stopped and five started again, the session
// emptied, both databases rebuilt, the server told; refused for peers and
// while it runs; a failed drop leaves every table.
class TstRemoveDbFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void wipesAndRebuilds_data();
    void wipesAndRebuilds();
    void failedDropKeepsEveryTable();
    void heldLogLeavesTheWindowFree();
    void secondResetWhileOneRunsIsRefused();
    void screenResetsPeerIsRefused();
    void waitsForRunningFlowsAndRefusesNewOnes();

private:
    void connectToServer(NVAPI *api, HttpServer *server);
};

void TstRemoveDbFlow::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    journal().clear();
}

void TstRemoveDbFlow::connectToServer(NVAPI *api, HttpServer *server)
{
    QVERIFY(apitest::signIn(api, server));
    server->route("POST", "/terminal/v1/sync-off", Reply::json(200, QJsonObject{}, true));
}

void TstRemoveDbFlow::wipesAndRebuilds_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<bool>("online");
    QTest::newRow("server answers") << true << true;
    QTest::newRow("server down") << false << true;
    // Emptying the session sets the online flag, which starts the services
    // that follow it: they are stopped again before the drops.
    QTest::newRow("offline before") << true << false;
}

void TstRemoveDbFlow::wipesAndRebuilds()
{
    QFETCH(bool, serverUp);
    QFETCH(bool, online);
    auto server = std::make_unique<HttpServer>();
    Rig rig;
    if (serverUp) {
        connectToServer(&rig.api, server.get());
    } else {
        rig.api.useHttps(false);
        rig.api.setHost(server->host());
        server.reset();
    }
    seed();
    Shift shift;
    shift.uuid = "s1";
    rig.env.generalShift.set(shift);
    rig.env.isOnline.set(online);
    QSignalSpy logOut(&rig.env, &AppEnv::logOut);
    journal().clear();

    RemoveDbFlow flow(&rig.env, rig.s, {});
    QCOMPARE(flow.name(), QStringLiteral("remove_db_flow"));
    QCOMPARE(answerOf(flow.run()), QVariantList{false});

    // Every service stopped in the record's order, then five started again.
    const QList<IService *> record = serviceList(rig.s);
    const QList<Call> calls = journal();
    if (online)
        QCOMPARE(calls.size(), 29);
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(calls.at(i).service, record.at(i));
        QVERIFY(!calls.at(i).run);
    }
    const QList<IService *> started{&rig.log, &rig.db, &rig.envService, &rig.users, &rig.rules};
    const qsizetype restart = calls.size() - 5;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(calls.at(restart + i).service, started.at(i));
        QVERIFY(calls.at(restart + i).run);
    }
    // Before the restart every service was left stopped.
    for (IService *service : record) {
        for (qsizetype i = restart - 1; i >= 0; --i) {
            if (calls.at(i).service == service) {
                QVERIFY(!calls.at(i).run);
                break;
            }
        }
    }

    QCOMPARE(logOut.size(), 1);
    QVERIFY(rig.env.generalShift.value().uuid.isEmpty());
    // Both databases rebuilt: every migration recorded, no old row left.
    QCOMPARE(count("migrations"), int(MigrationRegistry::storedNames().size()));
    for (const QString &table : {"config", "sync", "http_sync", "order"})
        QCOMPARE(count(table), 0);
    // The restarted services may already have written new records (an
    // upload that fails, say); none from before the reset is left.
    QCOMPARE(logRows(), 0);
    QVERIFY(rig.presenter->calls.isEmpty());
    if (serverUp)
        QVERIFY(httptest::waitFor([&] { return server->count("POST", "/terminal/v1/sync-off") == 1; }));
}

void TstRemoveDbFlow::failedDropKeepsEveryTable()
{
    Rig rig;
    seed();
    // A row that refers to an order makes the drop of `order`, in the middle
    // of the list, fail after `config` and others were dropped.
    QVERIFY(exec("CREATE TABLE order_ref (order_uuid TEXT REFERENCES `order`(uuid))"));
    QVERIFY(exec("INSERT INTO order_ref VALUES ('o1')"));
    QVERIFY(exec("PRAGMA foreign_keys = ON"));
    journal().clear();

    RemoveDbFlow flow(&rig.env, rig.s, {});
    dbtest::LogCapture capture;
    QCOMPARE(answerOf(flow.run()),
             (QVariantList{"Не удалось удалить данные", "Не удалось удалить таблицы базы данных"}));
    QVERIFY(exec("PRAGMA foreign_keys = OFF"));
    for (const QString &table : {"config", "sync", "http_sync", "order"})
        QCOMPARE(count(table), 1);
    QCOMPARE(count("migrations"), int(MigrationRegistry::storedNames().size()));
    bool logged = false;
    for (const dbtest::LogRecord &r : dbtest::LogCapture::records())
        logged = logged || r.text.startsWith("[FLOW][REMOVEDB] status=error");
    QVERIFY(logged);
    // The program goes on: the five services were started again and the
    // gate is open for the next command.
    QCOMPARE(journal().size(), 29);
    QVERIFY(!rig.env.flowGate.isClosed());
}

void TstRemoveDbFlow::heldLogLeavesTheWindowFree()
{
    Rig rig;
    seed();
    journal().clear();
    // Another connection holds logs.db for 3 s.
    auto holder = std::make_unique<logtest::LogsDb>(LogWriter::databasePath());
    QVERIFY(holder->exec("BEGIN IMMEDIATE"));
    bool released = false;
    QTimer::singleShot(3000, this, [&] {
        QVERIFY(holder->exec("COMMIT"));
        released = true;
    });

    RemoveDbFlow flow(&rig.env, rig.s, {});
    QElapsedTimer timer;
    timer.start();
    QFuture<QList<QJSValue>> answer = flow.run();
    const qint64 held = timer.elapsed();
    QVERIFY2(held < 500, qPrintable(QString::number(held)));
    QVERIFY(!answer.isFinished());
    // The window's thread goes on: the gate stays closed to new commands
    // until the wiping is done.
    QVERIFY(rig.env.flowGate.isClosed());
    QCOMPARE(answerOf(answer), QVariantList{false});
    QVERIFY(released);
    holder.reset();
    QCOMPARE(logRows(), 0);
    for (const QString &table : {"config", "sync", "http_sync", "order"})
        QCOMPARE(count(table), 0);
    QCOMPARE(journal().size(), 29);
    QVERIFY(!rig.env.flowGate.isClosed());
}

void TstRemoveDbFlow::secondResetWhileOneRunsIsRefused()
{
    Rig rig;
    seed();
    QVERIFY(rig.env.flowGate.close());
    journal().clear();
    RemoveDbFlow flow(&rig.env, rig.s, {});
    QCOMPARE(answerOf(flow.run()), (QVariantList{"Не удалось удалить данные", "Удаление данных уже выполняется"}));
    QVERIFY(journal().isEmpty());
    QCOMPARE(count("config"), 1);
    rig.env.flowGate.open();
}

void TstRemoveDbFlow::screenResetsPeerIsRefused()
{
    HttpServer server;
    AppCore core(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    connectToServer(core.api(), &server);
    QVERIFY(httptest::waitFor([&core] { return core.services().logService->logWriter().isStarted(); }));
    QCoreApplication::processEvents();
    seed();

    // From a peer: refused, nothing dropped.
    const dispatchtest::Outcome peer = dispatchtest::dispatchFromPeer(core, "remove_db", {});
    QVERIFY(peer.finished);
    QVERIFY(!peer.ok());
    QCOMPARE(count("config"), 1);
    QCOMPARE(logRows(), 1);
    QCOMPARE(server.count("POST", "/terminal/v1/sync-off"), 0);

    // From the screen: wiped.
    QSignalSpy logOut(core.env(), &AppEnv::logOut);
    const dispatchtest::Outcome screen = dispatchtest::dispatch(core, "remove_db", {});
    QVERIFY(screen.ok());
    QCOMPARE(values(screen.result), QVariantList{false});
    QCOMPARE(logOut.size(), 1);
    QCOMPARE(count("config"), 0);
    QCOMPARE(count("sync"), 0);
    QCOMPARE(count("migrations"), int(MigrationRegistry::storedNames().size()));
    QCOMPARE(logRows(), 0);
    QVERIFY(httptest::waitFor([&] { return server.count("POST", "/terminal/v1/sync-off") == 1; }));
}

void TstRemoveDbFlow::waitsForRunningFlowsAndRefusesNewOnes()
{
    HttpServer server;
    AppCore core(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    connectToServer(core.api(), &server);
    QCoreApplication::processEvents();

    // A booking whose server request is held.
    server.holdReplies = true;
    QFuture<FlowResult> booking = core.dispatch(
        "booking_table_flow",
        {{"booking", QJsonObject{{"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "t1"}}}}}}});
    QVERIFY(httptest::waitFor([&] { return server.count("POST", "/terminal/v1/orders") == 1; }));

    // Commands that arrive while the reset waits, through its event loop.
    QList<dispatchtest::Outcome> nested;
    QList<QFuture<FlowResult>> nestedFutures;
    QTimer::singleShot(100, &core, [&] {
        nestedFutures << core.dispatch("remove_db", {}) << core.dispatch("create_order", {});
    });
    QTimer::singleShot(300, &server, [&] { server.releaseReplies(); });

    const dispatchtest::Outcome reset = dispatchtest::dispatch(core, "remove_db", {});
    QVERIFY(reset.ok());
    QCOMPARE(values(reset.result), QVariantList{false});

    // The booking ended before the wipe (its rows are gone with it).
    QVERIFY(booking.isFinished());
    QVERIFY(dispatchtest::outcomeOf(booking).ok());
    QCOMPARE(count("table_booking"), 0);
    QCOMPARE(nestedFutures.size(), 2);
    for (const QFuture<FlowResult> &f : nestedFutures) {
        const dispatchtest::Outcome o = dispatchtest::outcomeOf(f);
        QCOMPARE(o.message, QStringLiteral("Идет удаление данных"));
    }
    QVERIFY(httptest::waitFor([&] { return server.count("POST", "/terminal/v1/sync-off") == 1; }));
    // The gate opens again afterwards.
    QVERIFY(!core.env()->flowGate.isClosed());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstRemoveDbFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_removedbflow.moc"
