/*
 * Runs BackSyncDBService against a local HTTP test server and a real SQLite database, and checks
 * what was requested, what was stored and which signals came out. init() builds the data folder,
 * database, server, environment, API client and service afresh for each test, and cleanup() takes
 * them down with the service first. Tests fill the sync or http_sync outbox, script the server
 * with route(), then run a single pass with pass() or restPass() or start the timed cycle with
 * run(). The outcome is read from the is_sync marks, the last_update watermark, the set-aside rows
 * and the log.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QUuid>

#include <memory>

#include "appcore/appenv.h"
#include "dbtestsupport.h"
#include "entities/sync.h"
#include "httptestsupport.h"
#include "services/db/dbservice.h"
#include "services/nvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/syncaside.h"
#include "shared/threadstorage.h"
#include "sqlitewritefaults.h"
#include "testsupport.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::Request;

// Lets a Reply be a column of the data table in failedExchangeKeepsEverything_data(). The macro
// has to stand outside any namespace and before the first addColumn<Reply>().
Q_DECLARE_METATYPE(httptest::Reply)

namespace {
const QByteArray kSyncPath = "/terminal/v2/sync-db";
} // namespace

// The server synchronisation cycle against the back-office test server:
// upload, download, watermark, marking, the timer, failures and their
// reports, the REST queue, immediate requests and rows from peers.
class TstBackSyncDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstCycleUploadsAndMarks();
    void failedExchangeKeepsEverything_data();
    void failedExchangeKeepsEverything();
    void rowsThatCannotBeAppliedDoNotStopThePass();
    void replyWithoutTimestampStillMarks();
    void oneBadRowNeverStallsTheCycle();
    void ownUploadsEchoedMergeIntoTheRecord();
    void setAsideCopyNeverHidesALaterChange();
    void databaseFailureIsNotAConnectionError();
    void countedFailuresReportEveryFifth();
    void clockCheck_data();
    void clockCheck();
    void offlineRunAndOnlineChange();
    void passEndingInForeignExceptionRearms();
    void readOnlyOutboxOnlyDownloads();
    void manualSyncUploadsAndWaits();
    void stopLetsNoFurtherRequestStart();
    void restPassSendsInOrder();
    void restPassFailureKeepsTheRest();
    void immediateRequests();
    void peerRowsAreQueued();
    void peerRowsAreQueuedWithoutReadingTheWaitingOutbox();
    void peerRowsThatCannotBeQueuedReportFailure();
    void peerRowsInSupportMode();
    void mergeSyncs();

private:
    void queue(int n, const QString &prefix = QStringLiteral("r"));
    void queueHttp(const QString &name, const QJsonObject &body);
    static int unsent(const QString &table = QStringLiteral("sync"));
    static QVariant config(const QString &key);
    static int count(const QString &table);
    static int aside();
    // Queues `n` changes of the kitchen's dishes (status and time only).
    void queueStatusChanges(int cycle, int n);
    static QJsonObject okReply(qint64 timestamp, const QJsonObject &tables = {});
    bool pass();
    bool restPass();

    // Declared in order of dependence, so that implicit destruction, which runs in reverse, also
    // ends the service before the objects it points to and the folder last.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_db;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<NVAPI> m_api;
    std::unique_ptr<BackSyncDBService> m_service;
};

// Runs once, ahead of the first init(), so the hook is in place before m_db opens a database.
// peerRowsAreQueuedWithoutReadingTheWaitingOutbox() needs it for its read counts.
void TstBackSyncDBService::initTestCase()
{
    // Pass-through, so that reads from the disk can be counted.
    sqlitewritefaults::install();
}

void TstBackSyncDBService::init()
{
    IService::registerMetaTypes();
    // The folder is separate from m_db because it can outlive it: oneBadRowNeverStallsTheCycle()
    // starts a second DBService on the same folder and finds its rows again.
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_db = std::make_unique<DBService>();
    m_db->run();
    m_server = std::make_unique<HttpServer>(HttpServer::Plain, 0, QHostAddress(QStringLiteral("127.0.111.1")));
    QVERIFY(m_server->isListening());
    m_env = std::make_unique<AppEnv>();
    m_api = std::make_unique<NVAPI>();
    m_api->useHttps(false);
    m_api->setHost(m_server->host());
    m_server->route("POST", "/terminal/v1/oauth/token",
                    Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}}));
    // The token is fetched up front and its request is then cleared from the record, so that a
    // test finds its own requests alone and an index such as requests.at(2) holds.
    QVERIFY(testsupport::waitForFinished(m_api->requestToken(HttpServer::domain(), QStringLiteral("fp"))));
    m_server->requests.clear();
    // Both are passed as raw pointers: the fixture keeps ownership, and they have to outlive the
    // service.
    m_service = std::make_unique<BackSyncDBService>(m_api.get(), m_env.get());
}

// stop() and waitForDone() come first, so that no pool thread still uses the service, the API
// client or the database while they are destroyed. Events still queued are run while the
// environment and the server exist, and the folder goes after the database that lives in it.
void TstBackSyncDBService::cleanup()
{
    if (m_service)
        m_service->stop();
    QThreadPool::globalInstance()->waitForDone();
    m_service.reset();
    m_api.reset();
    QCoreApplication::processEvents();
    m_env.reset();
    m_server.reset();
    m_db.reset();
    m_folder.reset();
}

// Row i gets the uuid prefix-i, the entity uuid e-prefix-i and updated_at 1000 + i, for instance
// r-2, e-r-2 and 1002. The body says updated_by 99 while the row says 7;
// firstCycleUploadsAndMarks() depends on this difference to see which one is uploaded.
void TstBackSyncDBService::queue(int n, const QString &prefix)
{
    QList<Sync> rows;
    for (int i = 1; i <= n; ++i) {
        Sync row;
        row.uuid = QStringLiteral("%1-%2").arg(prefix).arg(i);
        row.entity_uuid = QStringLiteral("e-%1-%2").arg(prefix).arg(i);
        row.name = QStringLiteral("receipt_item");
        row.body = QJsonObject{{"uuid", row.entity_uuid}, {"n", i}, {"updated_by", 99}};
        row.updated_by = 7;
        row.updated_at = 1000 + i;
        rows << row;
    }
    // A failed QVERIFY in a helper returns from the helper alone; the calling test goes on,
    // already marked as failed.
    QVERIFY(testsupport::waitForFinished(m_env->syncModel.insert(rows)));
}

// The name chooses the REST resource. The body holds the operation under type_operation, next to
// the fields to send.
void TstBackSyncDBService::queueHttp(const QString &name, const QJsonObject &body)
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = row.uuid;
    row.name = name;
    row.body = body;
    QVERIFY(testsupport::waitForFinished(m_env->syncModel.insertHttpSyncs({row})));
}

// Gives -1 when the query fails, so that a missing table does not look like an empty outbox. The
// table name goes into the text because SQL cannot bind identifiers.
int TstBackSyncDBService::unsent(const QString &table)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_sync = 0").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// The backquotes are needed for the table named order, which is an SQL keyword.
int TstBackSyncDBService::count(const QString &table)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

int TstBackSyncDBService::aside()
{
    return int(SyncAside::count(ThreadStorage::instance()->database()));
}

// Changes dish-0 up to dish-(n-1), with updated_at 1000 + cycle, so that a later cycle is newer
// than an earlier one for the same dish. Cycle 2 with n = 3 queues c2-0, c2-1 and c2-2 with status
// step-2 and time 1002.
void TstBackSyncDBService::queueStatusChanges(int cycle, int n)
{
    QList<Sync> rows;
    for (int i = 0; i < n; ++i) {
        Sync row;
        row.uuid = QStringLiteral("c%1-%2").arg(cycle).arg(i);
        row.entity_uuid = QStringLiteral("dish-%1").arg(i);
        row.name = QStringLiteral("receipt_item");
        row.body = QJsonObject{{"uuid", row.entity_uuid},
                               {"status", QStringLiteral("step-%1").arg(cycle)},
                               {"updated_at", 1000 + cycle}};
        row.updated_by = 7;
        row.updated_at = 1000 + cycle;
        rows << row;
    }
    QVERIFY(testsupport::waitForFinished(m_env->syncModel.insert(rows)));
}

// A missing key and a failed query both give a null QVariant, which the tests take as "no
// watermark was written".
QVariant TstBackSyncDBService::config(const QString &key)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    q.prepare(QStringLiteral("SELECT value FROM config WHERE key = ?"));
    q.addBindValue(key);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

QJsonObject TstBackSyncDBService::okReply(qint64 timestamp, const QJsonObject &tables)
{
    return QJsonObject{{"timestamp", timestamp}, {"tables", tables}};
}

// True means that the pass ended within 15 seconds, not that the exchange succeeded:
// failedExchangeKeepsEverything() gets true for a 500 as well. The outcome has to be read from the
// outbox, the watermark or the signals.
bool TstBackSyncDBService::pass()
{
    return testsupport::waitForFinished(m_service->terminalSync(true), 15000);
}

bool TstBackSyncDBService::restPass()
{
    return testsupport::waitForFinished(m_service->httpSync(true), 15000);
}

void TstBackSyncDBService::firstCycleUploadsAndMarks()
{
    queue(3);
    const qint64 t = QDateTime::currentSecsSinceEpoch();
    // The insert is awaited inside the handler, so the late row enters the outbox after the upload
    // was put together and before the reply goes out. Of the three tables in the reply only hall
    // counts: receipt_item_status_at is not taken in, and tap is empty.
    m_server->route("POST", kSyncPath, httptest::Handler([this, t](const Request &) {
        // A row queued while the pass runs is not marked by it.
        Sync late;
        late.uuid = QStringLiteral("late");
        late.entity_uuid = QStringLiteral("e-late");
        late.name = QStringLiteral("order");
        testsupport::waitForFinished(m_env->syncModel.insert(QList<Sync>{late}));
        return Reply::json(200, okReply(t, QJsonObject{{"hall", QJsonArray{QJsonObject{{"uuid", "h1"}, {"name", "H"}}}},
                                                       {"receipt_item_status_at", QJsonArray{QJsonObject{{"x", 1}}}},
                                                       {"tap", QJsonArray()}}),
                           true);
    }));
    QSignalSpy finished(m_service.get(), &ISyncDBService::syncFinished);
    QSignalSpy first(m_service.get(), &ISyncDBService::firstSyncFinished);
    QSignalSpy timeout(m_service.get(), &BackSyncDBService::timeout);
    QSignalSpy syncing(m_service.get(), &ISyncDBService::tableSyncing);
    QSignalSpy synced(m_service.get(), &ISyncDBService::tableSynced);
    QSignalSpy errors(m_service.get(), &BackSyncDBService::syncError);
    // The rows stored, for the waiter devices, each table once committed.
    QList<int> hallsWhenStored;
    // A direct connection counts the rows at the moment of the signal, in the thread that emits
    // it. A queued call would run later and could not show that hall was already stored by then.
    connect(m_service.get(), &BackSyncDBService::rowsStored, this,
            [&](const QJsonObject &) { hallsWhenStored << count("hall"); }, Qt::DirectConnection);
    QSignalSpy stored(m_service.get(), &BackSyncDBService::rowsStored);

    m_service->run();
    QVERIFY(httptest::waitFor([&] { return timeout.size() == 1; }, 15000));
    QVERIFY(httptest::waitFor([&] { return m_service->isTimerActive(); }));

    const QList<Request> sent = m_server->requestsTo("POST", kSyncPath);
    QCOMPARE(sent.size(), 1);
    const QJsonArray body = sent.first().json().array();
    QCOMPARE(body.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each upload entry names its table and puts the body under fields. updated_by is the
        // row's own 7, not the 99 of the body, and the entries keep the order of queueing.
        const QJsonObject expected{
            {"table", "receipt_item"},
            {"fields", QJsonObject{{"uuid", QStringLiteral("e-r-%1").arg(i + 1)}, {"n", i + 1}, {"updated_by", 7}}}};
        QCOMPARE(body.at(i).toObject(), expected);
    }
    QStringList names;
    QString updatedAfter;
    for (const auto &item : sent.first().query) {
        if (item.first == QLatin1String("return_only[]"))
            names << item.second;
        else if (item.first == QLatin1String("updated_after"))
            updatedAfter = item.second;
    }
    // No watermark exists yet, so it counts as 0, and the request asks from 30 seconds before it:
    // 0 - 30 = -30.
    QCOMPARE(updatedAfter, QStringLiteral("-30"));
    QCOMPARE(names.size(), 55);
    QStringList sorted = names;
    sorted.sort();
    // Sorted names make the request target repeatable; failedExchangeKeepsEverything() compares
    // the targets of two requests.
    QCOMPARE(names, sorted);
    QVERIFY(names.contains("kkt_task") && names.contains("table_booking_to_table"));

    QCOMPARE(config("last_update").toLongLong(), t);
    QCOMPARE(m_env->lastUpdate.value(), t);
    QCOMPARE(unsent(), 1); // only the late row
    QCOMPARE(count("hall"), 1);
    QCOMPARE(syncing.size(), 1);
    QCOMPARE(syncing.first().first().toString(), QStringLiteral("hall"));
    QCOMPARE(synced.size(), 1);
    QCOMPARE(stored.size(), 1);
    // Tables that were ignored or empty are left out of what is passed on.
    QCOMPARE(stored.first().first().toJsonObject(),
             (QJsonObject{{"hall", QJsonArray{QJsonObject{{"uuid", "h1"}, {"name", "H"}}}}}));
    QCOMPARE(hallsWhenStored, QList<int>{1});
    QCOMPARE(finished.size(), 1);
    QCOMPARE(first.size(), 1);
    // The signal carries the time to the next cycle, 30000 ms with the default configuration. The
    // check of the remaining time below leaves 10 seconds of slack for a slow machine.
    QCOMPARE(timeout.first().first().toInt(), 30000);
    QCOMPARE(errors.size(), 0);
    QVERIFY(m_service->remainingTimerMs() > 20000);

    // run() while the timer is armed starts no extra cycle.
    m_service->run();
    // Gives a wrongly started cycle time to reach the server before the requests are counted.
    QTest::qWait(100);
    QCOMPARE(m_server->count("POST", kSyncPath), 1);
    m_service->stop();
    QVERIFY(!m_service->isTimerActive());
}

// The column reported tells whether the push text has to repeat the syncError message, which is
// asked only for the reply with a readable JSON error. The column logged is a fragment of the one
// log line expected. The replies with status 200 but a wrong shape carry timestamp 6000, which
// must not replace the 5000 that the test sets.
void TstBackSyncDBService::failedExchangeKeepsEverything_data()
{
    QTest::addColumn<Reply>("failure");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("logged");
    QTest::newRow("500 with body") << Reply::json(500, QJsonObject{{"message", "boom"}}) << true
                                   << "http=\"500\" reason=\"server-error\" body=\"{\\\"message\\\":\\\"boom\\\"}\"";
    QTest::newRow("500 without body") << Reply::raw(500, QByteArray()) << false
                                      << "http=\"500\" reason=\"unreadable-reply\" body=\"\"";
    QTest::newRow("502 with a page") << Reply::raw(502, "<html>Bad gateway</html>") << false
                                     << "http=\"502\" reason=\"unreadable-reply\" body=\"<html>Bad gateway</html>\"";
    QTest::newRow("closed") << Reply::withMode(Reply::Mode::CloseAtOnce) << false << "http=\"none\"";
    QTest::newRow("time-out") << Reply::withMode(Reply::Mode::NoReply) << false << "http=\"none\" reason=\"timeout\"";
    // A 200 that is not the exchange's answer confirms nothing.
    QTest::newRow("200 with a top-level array")
        << Reply::json(200, QJsonArray{QJsonObject{{"timestamp", 6000}, {"tables", QJsonObject{}}}}) << false
        << "http=\"200\" reason=\"unreadable-reply\" body=\"[{";
    QTest::newRow("200 with tables as an array")
        << Reply::json(200, QJsonObject{{"timestamp", 6000}, {"tables", QJsonArray{}}}, true) << false
        << "http=\"200\" reason=\"unreadable-reply\" body=\"{";
}

void TstBackSyncDBService::failedExchangeKeepsEverything()
{
    QFETCH(Reply, failure);
    QFETCH(bool, reported);
    QFETCH(QString, logged);
    dbtest::LogCapture capture;
    SyncConfig cfg;
    // Ends the time-out case after half a second, well inside the 15 seconds that pass() allows.
    cfg.http_sync_timeout_ms = 500;
    m_env->syncConfig.set(cfg);
    // This does not write to config, so the null check further down shows that the failed pass
    // stored no watermark there.
    m_env->lastUpdate.set(5000);
    queue(2);
    m_server->route("POST", kSyncPath, failure);
    QSignalSpy errors(m_service.get(), &BackSyncDBService::syncError);
    QSignalSpy pushes(m_service.get(), &IService::push);
    QSignalSpy finished(m_service.get(), &ISyncDBService::syncFinished);

    QVERIFY(pass());
    QCOMPARE(unsent(), 2);
    QCOMPARE(m_env->lastUpdate.value(), 5000);
    QVERIFY(config("last_update").isNull());
    QCOMPARE(finished.size(), 0);
    // One warning naming the request, the HTTP status and the reason.
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[SYNC][HTTP] op=sent status=error msg="));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 2);
    QVERIFY2(records.first().text.contains(QStringLiteral(" request=\"POST /v2/sync-db\" ")),
             qPrintable(records.first().text));
    QVERIFY2(records.first().text.contains(logged), qPrintable(records.first().text));
    // Still owed the first sync: every failure is reported.
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(pushes.size(), 1);
    QVERIFY(pushes.first().at(1).toString().startsWith(QStringLiteral("Не удалось синхронизировать данные: ")));
    if (reported)
        QVERIFY(pushes.first().at(1).toString().startsWith(
            QStringLiteral("Не удалось синхронизировать данные: %1 \n ").arg(errors.first().first().toString())));

    m_server->route("POST", kSyncPath, Reply::json(200, okReply(6000)));
    // Counting from here keeps the test independent of how often the failing exchange was tried.
    const qsizetype before = m_server->count("POST", kSyncPath);
    QVERIFY(pass());
    const QList<Request> sent = m_server->requestsTo("POST", kSyncPath);
    QCOMPARE(sent.size(), before + 1);
    // With the outbox and the watermark untouched, the repeat has to be the same request: the same
    // rows in the body and the same updated_after in the target.
    QCOMPARE(sent.last().body, sent.first().body);
    QCOMPARE(sent.last().target, sent.first().target);
    QCOMPARE(unsent(), 0);
    QCOMPARE(m_env->lastUpdate.value(), 6000);
}

void TstBackSyncDBService::rowsThatCannotBeAppliedDoNotStopThePass()
{
    queue(1);
    const qint64 t = QDateTime::currentSecsSinceEpoch();
    // Two of the six tables hold a row that cannot be written: one order has no uuid, and the
    // receipt_item row lacks receipt_uuid, which may not be null. The second order must still be
    // stored, so a bad row does not take the rest of its table with it.
    const QJsonObject tables{
        {"hall", QJsonArray{QJsonObject{{"uuid", "h1"}, {"name", "H"}}}},
        {"kkt_task", QJsonArray{QJsonObject{{"uuid", "k1"}, {"kkt_uuid", "kk"}, {"kkt_name", "K"}, {"name", "n"},
                                            {"body", "{}"}, {"is_completed", 0}, {"created_at", 1}}}},
        {"order", QJsonArray{QJsonObject{{"comment", "no uuid"}}, QJsonObject{{"uuid", "o1"}, {"updated_at", 1}}}},
        {"receipt_item", QJsonArray{QJsonObject{{"uuid", "i1"}, {"status", "ready"}, {"updated_at", 1}}}},
        {"tap", QJsonArray{QJsonObject{{"id", 1}, {"name", "T"}}}},
        {"warehouse", QJsonArray{QJsonObject{{"uuid", "w1"}}}}};
    m_server->route("POST", kSyncPath, Reply::json(200, okReply(t, tables)));
    QSignalSpy synced(m_service.get(), &ISyncDBService::tableSynced);
    QSignalSpy finished(m_service.get(), &ISyncDBService::syncFinished);
    dbtest::LogCapture capture;
    QVERIFY(pass());
    QCOMPARE(count("hall"), 1);
    QCOMPARE(count("kkt_task"), 1); // a server-only table is written by the server pass
    QCOMPARE(count("order"), 1);
    QCOMPARE(count("receipt_item"), 0);
    QCOMPARE(count("tap"), 1);
    QCOMPARE(count("warehouse"), 1);
    // The dish without its receipt is set aside, the order without a uuid
    // only named; the pass completes and confirms the upload.
    QCOMPARE(aside(), 1);
    const auto kept = dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=updateTable status=set-aside"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().text.contains(QStringLiteral("table=\"receipt_item\" uuid=\"i1\"")),
             qPrintable(kept.first().text));
    QVERIFY(kept.first().text.contains(QStringLiteral("NOT NULL constraint failed: receipt_item.receipt_uuid")));
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=updateTable status=skipped")).size(), 1);
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[SYNC][HTTP] op=sent status=error")).isEmpty());
    // The signal comes for six tables, receipt_item included, although its only row was set aside.
    QTRY_COMPARE(synced.size(), 6);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(unsent(), 0);
    QCOMPARE(config("last_update").toLongLong(), t);
}

void TstBackSyncDBService::replyWithoutTimestampStillMarks()
{
    queue(2);
    // The upload is confirmed even without a timestamp, but the watermark stays where it was, so
    // the next download covers the same span again.
    m_server->route("POST", kSyncPath, Reply::json(200, QJsonObject{{"tables", QJsonObject{}}}));
    QSignalSpy finished(m_service.get(), &ISyncDBService::syncFinished);
    QVERIFY(pass());
    QCOMPARE(unsent(), 0);
    QVERIFY(config("last_update").isNull());
    QCOMPARE(m_env->lastUpdate.value(), 0);
    QTRY_COMPARE(finished.size(), 1);
}

void TstBackSyncDBService::oneBadRowNeverStallsTheCycle()
{
    // A server that keeps sending one dish without its receipt, while the
    // kitchen changes three dishes every cycle; the timer runs the cycles.
    const QJsonObject bad{{"uuid", "bad-1"}, {"status", "ready"}, {"comment", "late"}, {"updated_at", 2000}};
    m_server->route("POST", kSyncPath, httptest::Handler([bad](const Request &) {
        return Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch(),
                                        QJsonObject{{"receipt_item", QJsonArray{bad}}}),
                           true);
    }));
    SyncConfig cfg;
    // With 20 ms between cycles the timer, and not the test, drives the passes, and the eight
    // rounds below stay short.
    cfg.http_sync_ms = 20;
    m_env->syncConfig.set(cfg);
    m_env->isOnline.set(true);
    dbtest::LogCapture capture;
    const int cycles = 8;
    m_service->run();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const qsizetype before = m_server->count("POST", kSyncPath);
        // At most 6 rows can wait after this: the 3 queued now, and the 3 of the previous round if
        // the request carrying them is still being answered.
        queueStatusChanges(cycle, 3);
        // No more waits than one cycle makes.
        QVERIFY(unsent() <= 6);
        // The next request may have been put together just before the new rows were queued. The
        // one after it starts later and has to contain them if they are still waiting, so two more
        // requests prove that this round was sent.
        QVERIFY(httptest::waitFor([&] { return m_server->count("POST", kSyncPath) >= before + 2; }, 15000));
    }
    m_service->stop();
    // Read after stop(), when no pass is left that could still be marking rows.
    QCOMPARE(unsent(), 0);
    // Every change reached the server.
    QSet<QString> uploaded;
    // The key is status plus uuid, such as step-3dish-1, so a change that was sent twice counts
    // once. Eight rounds with three dishes give 24 entries.
    for (const Request &r : m_server->requestsTo("POST", kSyncPath))
        for (const QJsonValue &row : r.json().array())
            uploaded << row.toObject().value("fields").toObject().value("status").toString()
                            + row.toObject().value("fields").toObject().value("uuid").toString();
    QCOMPARE(uploaded.size(), cycles * 3);
    // Set aside once, logged once per cycle at most.
    const qsizetype passes = m_server->count("POST", kSyncPath);
    const auto kept = dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=updateTable status=set-aside"));
    QVERIFY(!kept.isEmpty());
    // Each pass receives the same bad dish and may log it once, yet it takes up a single place
    // among the set-aside rows.
    QVERIFY(kept.size() <= passes);
    QCOMPARE(aside(), 1);
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[SYNC][HTTP] op=sent status=error")).isEmpty());

    // A restart keeps it.
    m_service.reset();
    // The same order as in cleanup(): the service, then the pool threads, then the database. The
    // new DBService opens the folder that the old one left.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
    m_db = std::make_unique<DBService>();
    m_db->run();
    m_service = std::make_unique<BackSyncDBService>(m_api.get(), m_env.get());
    QCOMPARE(aside(), 1);
    QCOMPARE(count("receipt_item"), 0);

    // The complete dish (older than the change) arrives: the change joins it.
    m_server->route("POST", kSyncPath,
                    Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch(),
                                             QJsonObject{{"receipt_item",
                                                          QJsonArray{QJsonObject{{"uuid", "bad-1"}, {"receipt_uuid", "r-1"},
                                                                                 {"status", "pending"},
                                                                                 {"updated_at", 1500}}}}})));
    QVERIFY(pass());
    QCOMPARE(aside(), 0);
    QSqlQuery q(ThreadStorage::instance()->database());
    QVERIFY(q.exec(QStringLiteral("SELECT receipt_uuid, status, comment, updated_at FROM receipt_item WHERE uuid = 'bad-1'")));
    QVERIFY(q.next());
    // The stored dish is a merge. receipt_uuid comes from the complete row of time 1500, while
    // status, comment and updated_at come from the set-aside change of time 2000, which is newer
    // and wins over "pending". The set-aside entry is gone after that.
    QCOMPARE(q.value(0).toString(), QStringLiteral("r-1"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("ready"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("late"));
    QCOMPARE(q.value(3).toLongLong(), 2000);
}

void TstBackSyncDBService::ownUploadsEchoedMergeIntoTheRecord()
{
    // The dishes the kitchen holds.
    for (int i = 0; i < 3; ++i) {
        // menu_id and in_work are not part of the echoed rows, so they show whether a partial row
        // damages columns it does not mention. The time 1000 is older than the first change, which
        // has 1001.
        QSqlQuery q(ThreadStorage::instance()->database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                         "updated_at) VALUES (?, 'r-1', ?, 'pending', 1, 1000)")));
        q.addBindValue(QStringLiteral("dish-%1").arg(i));
        q.addBindValue(i + 1);
        QVERIFY(q.exec());
    }
    // A server that answers every upload with the rows just uploaded (the
    // changed columns only), as a server returning every change since the
    // watermark does.
    m_server->route("POST", kSyncPath, httptest::Handler([](const Request &r) {
        QJsonObject tables;
        for (const QJsonValue &value : r.json().array()) {
            const QJsonObject row = value.toObject();
            // QJsonObject hands out copies, so the array is taken out, extended and inserted
            // again. For a table not seen before, value() is undefined and toArray() gives an
            // empty array to start from.
            QJsonArray rows = tables.value(row.value("table").toString()).toArray();
            rows.append(row.value("fields"));
            tables.insert(row.value("table").toString(), rows);
        }
        return Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch(), tables));
    }));
    dbtest::LogCapture capture;
    for (int cycle = 1; cycle <= 6; ++cycle) {
        queueStatusChanges(cycle, 3);
        QVERIFY(pass());
        QCOMPARE(unsent(), 0);
        QSqlQuery q(ThreadStorage::instance()->database());
        QVERIFY(q.exec(QStringLiteral("SELECT uuid, receipt_uuid, menu_id, status, in_work, updated_at "
                                      "FROM receipt_item ORDER BY uuid")));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(q.next());
            QCOMPARE(q.value(1).toString(), QStringLiteral("r-1"));
            QCOMPARE(q.value(2).toInt(), i + 1);
            // Status and time follow the cycle, step-4 and 1004 in the fourth, while the other
            // columns keep what was inserted at the start.
            QCOMPARE(q.value(3).toString(), QStringLiteral("step-%1").arg(cycle));
            QCOMPARE(q.value(4).toInt(), 1);
            QCOMPARE(q.value(5).toLongLong(), 1000 + cycle);
        }
        QVERIFY(!q.next());
    }
    QCOMPARE(aside(), 0);
    // No line of this operation may appear at all, neither for a set-aside row nor for a skipped
    // one.
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=updateTable")).isEmpty());
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[SYNC][HTTP] op=sent status=error")).isEmpty());
}

void TstBackSyncDBService::setAsideCopyNeverHidesALaterChange()
{
    QSqlQuery insert(ThreadStorage::instance()->database());
    QVERIFY(insert.exec(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                       "updated_at) VALUES ('dish-1', 'r-1', 4, 'preparing', 1, 1000)")));
    // Makes the server answer with this single receipt_item row and runs one pass. The result is
    // that of pass(), so it says nothing about whether the row was applied.
    const auto download = [this](const QJsonObject &row) {
        m_server->route("POST", kSyncPath,
                        Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch(),
                                                 QJsonObject{{"receipt_item", QJsonArray{row}}})));
        return pass();
    };
    dbtest::LogCapture capture;
    // A copy of the stored dish that cannot be written: set aside.
    QVERIFY(download(QJsonObject{{"uuid", "dish-1"}, {"receipt_uuid", QJsonValue::Null}, {"status", "ready"},
                                 {"updated_at", 1500}}));
    QCOMPARE(aside(), 1);
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=updateTable status=set-aside")).size(), 1);
    // A valid newer change of its status applies; the copy stays aside.
    QVERIFY(download(QJsonObject{{"uuid", "dish-1"}, {"status", "served"}, {"updated_at", 1600}}));
    QSqlQuery q(ThreadStorage::instance()->database());
    QVERIFY(q.exec(QStringLiteral("SELECT receipt_uuid, menu_id, status, in_work, updated_at FROM receipt_item")));
    QVERIFY(q.next());
    // The stored row has time 1000, the set-aside copy 1500 and the valid change 1600. The change
    // goes on top of the stored row, so the status is "served" and not the copy's "ready", and the
    // columns that the change does not name stay as inserted.
    QCOMPARE(q.value(0).toString(), QStringLiteral("r-1"));
    QCOMPARE(q.value(1).toInt(), 4);
    QCOMPARE(q.value(2).toString(), QStringLiteral("served"));
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toLongLong(), 1600);
    QVERIFY(!q.next());
    QCOMPARE(aside(), 1);
    // Still one line in total: the second pass did not log the kept copy again.
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=updateTable status=set-aside")).size(), 1);
}

void TstBackSyncDBService::databaseFailureIsNotAConnectionError()
{
    // The watermark cannot be stored (the database refuses the write).
    QSqlQuery q(ThreadStorage::instance()->database());
    // With this trigger an insert into config fails, so the server's answer arrives in full and
    // the failure comes from the local database alone.
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER fail_config BEFORE INSERT ON config "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by a test'); END")));
    queue(1);
    m_server->route("POST", kSyncPath, Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch())));
    QSignalSpy errors(m_service.get(), &BackSyncDBService::syncError);
    dbtest::LogCapture capture;
    QVERIFY(pass());
    // The row stays unsent although the server answered 200: a pass that cannot store its
    // watermark does not confirm the upload either, and the row goes out again with a later pass.
    QCOMPARE(unsent(), 1);
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[SYNC][HTTP] op=sent status=error msg="));
    QCOMPARE(records.size(), 1);
    const QString text = records.first().text;
    // The message names the database, and the log line adds the text raised by the trigger.
    // Reporting a connection error here would send a reader of the log to the network instead.
    QVERIFY2(text.contains(QStringLiteral("msg=\"Ошибка базы данных\"")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("refused by a test")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("reason=\"database\"")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Ошибка подключения")));
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Ошибка базы данных"));
}

void TstBackSyncDBService::countedFailuresReportEveryFifth()
{
    m_server->route("POST", kSyncPath, Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch())));
    QVERIFY(pass()); // the first sync is no longer owed
    QSignalSpy errors(m_service.get(), &BackSyncDBService::syncError);
    QSignalSpy pushes(m_service.get(), &IService::push);
    // A 500 with an empty body is an unreadable reply, the kind that is counted and not reported
    // at once. Failures 1 to 4 stay quiet and the 5th is reported.
    m_server->route("POST", kSyncPath, Reply::raw(500, QByteArray()));
    for (int i = 0; i < 4; ++i)
        QVERIFY(pass());
    // Leaves time for a signal that is still on its way, since the next lines check that none
    // came.
    QTest::qWait(50);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(pushes.size(), 0);
    QVERIFY(pass());
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.first().at(0).value<PushType>(), PushError);
    // The count starts again; an API error is reported every time.
    m_server->route("POST", kSyncPath, Reply::json(422, QJsonObject{{"message", "bad"}}));
    // A 422 with a JSON message is an error stated by the server and does not wait for a fifth
    // failure, so errors grows from 1 to 2 and then to 3, one for each pass.
    QVERIFY(pass());
    QTRY_COMPARE(errors.size(), 2);
    QVERIFY(pass());
    QTRY_COMPARE(errors.size(), 3);
    QCOMPARE(pushes.size(), 3);
}

void TstBackSyncDBService::clockCheck_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("errors");
    // Time passing during the pass moves the server's clock away from the
    // terminal's when it is behind and closer when it is ahead.
    QTest::newRow("300 ahead") << 300 << 0;
    // The limit is 300 seconds. If one second passes before the clocks are compared, 302 ahead
    // shrinks to 301 and still fails, whereas 301 could shrink to 300 and pass. On the other side
    // 299 behind can grow to 300 and still pass.
    QTest::newRow("302 ahead") << 302 << 1;
    QTest::newRow("299 behind") << -299 << 0;
    QTest::newRow("301 behind") << -301 << 1;
}

void TstBackSyncDBService::clockCheck()
{
    QFETCH(int, offset);
    QFETCH(int, errors);
    const qint64 t = QDateTime::currentSecsSinceEpoch() + offset;
    m_server->route("POST", kSyncPath, Reply::json(200, okReply(t)));
    // The clock message comes through IService::error and not through syncError, and syncFinished
    // is expected next to it.
    QSignalSpy error(m_service.get(), &IService::error);
    QSignalSpy finished(m_service.get(), &ISyncDBService::syncFinished);
    QVERIFY(pass());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(error.size(), errors);
    if (errors)
        QCOMPARE(error.first().first().toString(), QStringLiteral("Неправильно установлено время!"));
    // A wrong clock is reported but does not fail the pass: the server's timestamp becomes the
    // watermark all the same.
    QCOMPARE(m_env->lastUpdate.value(), t);
}

void TstBackSyncDBService::offlineRunAndOnlineChange()
{
    QSignalSpy finished(m_service.get(), &ISyncDBService::syncFinished);
    QSignalSpy first(m_service.get(), &ISyncDBService::firstSyncFinished);
    m_server->route("POST", kSyncPath, Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch())));
    m_env->isOnline.set(false); // the change runs the service: offline
    QTRY_COMPARE(finished.size(), 1);
    m_service->run();
    // Offline, run() is done with the cycle before it returns, so no waiting is needed here.
    // firstSyncFinished came with the earlier cycle and is not repeated.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(first.size(), 1);
    QVERIFY(!m_service->isTimerActive());
    QCOMPARE(m_server->count("POST", kSyncPath), 0);
    // Offline manualSync returns at once, touching nothing.
    QVERIFY(m_service->manualSync().isFinished());
    QVERIFY(!m_service->isTimerActive());

    // Back online: a cycle runs and the timer is armed.
    m_env->isOnline.set(true);
    QVERIFY(httptest::waitFor([&] { return m_service->isTimerActive(); }, 15000));
    // Going online starts a single cycle; the armed timer stands for the next one and has sent
    // nothing yet.
    QCOMPARE(m_server->count("POST", kSyncPath), 1);
    // After stop() the first sync is owed again.
    m_service->stop();
    m_env->isOnline.set(false);
    QTRY_COMPARE(first.size(), 2);
}

void TstBackSyncDBService::passEndingInForeignExceptionRearms()
{
    m_env->isOnline.set(true);
    SyncConfig cfg;
    // Brings the second pass, which has to come from the timer, well inside the waits below.
    cfg.http_sync_ms = 300;
    m_env->syncConfig.set(cfg);
    queue(1);
    m_server->route("POST", kSyncPath,
                    Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch(),
                                             QJsonObject{{"hall", QJsonArray{QJsonObject{{"uuid", "h1"}, {"name", "H"}}}}})));
    // The first pass runs out of memory while applying the reply.
    std::atomic<int> thrown{0};
    // fetch_add() returns the value from before the addition, so the exception is thrown on the
    // first call alone. The direct connection lets it escape from the signal inside the running
    // pass, and the counter is atomic because that pass may run in another thread.
    connect(
        m_service.get(), &ISyncDBService::tableSyncing, this,
        [&thrown](const QString &) {
            if (thrown.fetch_add(1) == 0)
                throw std::bad_alloc();
        },
        Qt::DirectConnection);
    m_service->run();
    // The cycle goes on: a second pass uploads the row and marks it.
    QVERIFY(httptest::waitFor([&] { return m_server->count("POST", kSyncPath) >= 2; }, 15000));
    QVERIFY(httptest::waitFor([&] { return unsent() == 0; }, 15000));
    // The first call ended in the exception, so a second one shows that a later pass got as far as
    // applying the tables again.
    QVERIFY(thrown.load() >= 2);
    QVERIFY(httptest::waitFor([&] { return m_service->isTimerActive(); }, 15000));
}

void TstBackSyncDBService::readOnlyOutboxOnlyDownloads()
{
    queue(2);
    queueHttp("orders", QJsonObject{{"type_operation", "post"}});
    // Set once the rows are in, so that there is something the passes must leave alone.
    m_env->syncModel.setReadOnly(true);
    const qint64 t = QDateTime::currentSecsSinceEpoch();
    m_server->route("POST", kSyncPath,
                    Reply::json(200, okReply(t, {{"hall", QJsonArray{QJsonObject{{"uuid", "h1"}, {"name", "H"}}}}})));
    QVERIFY(pass());
    QVERIFY(restPass());
    // The request still goes out, since the download depends on it, but it uploads an empty array.
    // The watermark moves on while both outboxes keep their rows.
    QCOMPARE(m_server->requestsTo("POST", kSyncPath).first().json().array(), QJsonArray());
    QCOMPARE(m_server->count("POST", "/terminal/v1/orders"), 0);
    QCOMPARE(count("hall"), 1);
    QCOMPARE(m_env->lastUpdate.value(), t);
    QCOMPARE(unsent(), 2);
    QCOMPARE(unsent("http_sync"), 1);
}

void TstBackSyncDBService::manualSyncUploadsAndWaits()
{
    queue(2);
    queueHttp("orders", QJsonObject{{"type_operation", "post"}, {"n", 1}});
    // The delay gives manualSync() something to wait for. Had it returned early, the future would
    // be unfinished and the rows still unsent.
    m_server->route("POST", kSyncPath,
                    Reply::delayed(200, Reply::json(200, okReply(QDateTime::currentSecsSinceEpoch()))));
    m_server->route("POST", "/terminal/v1/orders", Reply::json(200, QJsonObject{{"id", 1}}, true));
    const QFuture<void> done = m_service->manualSync();
    QVERIFY(done.isFinished());
    // Both passes ended before it returned.
    QCOMPARE(unsent(), 0);
    QCOMPARE(unsent("http_sync"), 0);
    QVERIFY(m_service->isTimerActive());
    m_service->stop();
    QVERIFY(!m_service->isTimerActive());
}

void TstBackSyncDBService::stopLetsNoFurtherRequestStart()
{
    // Keeps the unanswered request from holding the pass for long.
    m_api->setTimeouts({10000, 500});
    for (int i = 1; i <= 3; ++i)
        queueHttp("orders", QJsonObject{{"type_operation", "post"}, {"n", i}});
    m_server->route("POST", "/terminal/v1/orders", Reply::withMode(Reply::Mode::NoReply));
    // This local hides the member function pass(). The REST pass is left running here so that
    // stop() meets it in the middle of a request.
    const QFuture<void> pass = m_service->httpSync(true);
    QVERIFY(httptest::waitFor([&] { return m_server->count("POST", "/terminal/v1/orders") == 1; }));
    m_service->stop();
    // After stop() the future is finished without further waiting, and entries 2 and 3 were not
    // tried. Entry 1 reached the server but got no answer, so it counts as unsent like the others.
    QVERIFY(pass.isFinished());
    QCOMPARE(m_server->count("POST", "/terminal/v1/orders"), 1);
    QCOMPARE(unsent("http_sync"), 3);
    // A new start sends them again.
    m_server->route("POST", "/terminal/v1/orders", Reply::json(200, QJsonObject{{"ok", 1}}, true));
    QVERIFY(restPass());
    QCOMPARE(unsent("http_sync"), 0);
}

void TstBackSyncDBService::restPassSendsInOrder()
{
    // The entries are queued out of order. Orders go first, then invoices, then write-offs,
    // whatever the order of queueing, but within one resource that order holds, so invoice 17 is
    // patched before it is deleted.
    queueHttp("warehouse_writeoff", QJsonObject{{"type_operation", "post"}, {"w", 1}});
    queueHttp("warehouse_invoice", QJsonObject{{"type_operation", "post"}, {"a", 1}});
    queueHttp("warehouse_invoice", QJsonObject{{"type_operation", "patch"}, {"id", 17}, {"a", 2}});
    queueHttp("warehouse_invoice", QJsonObject{{"type_operation", "delete"}, {"id", 17}});
    queueHttp("orders", QJsonObject{{"type_operation", "patch"}, {"o", 1}});
    queueHttp("unknown", QJsonObject{{"type_operation", "post"}});
    queueHttp("orders", QJsonObject{{"type_operation", "put"}, {"id", 3}});
    const Reply ok = Reply::json(200, QJsonObject{{"ok", true}}, true);
    for (const QByteArray &m : {QByteArray("POST"), QByteArray("PATCH"), QByteArray("DELETE")}) {
        m_server->route(m, "/terminal/v1/warehouse/invoices", ok);
        m_server->route(m, "/terminal/v1/warehouse/invoices/17", ok);
        m_server->route(m, "/terminal/v1/warehouse/writeoffs", ok);
        // The orders patch below has neither id nor uuid and goes to orders/0, so that path needs
        // a route.
        m_server->route(m, "/terminal/v1/orders/0", ok);
    }
    QSignalSpy finished(m_service.get(), &BackSyncDBService::httpSyncFinished);
    QVERIFY(restPass());
    QStringList seen;
    for (const Request &r : std::as_const(m_server->requests)) {
        seen << QString::fromLatin1(r.method + ' ' + r.path);
        QVERIFY(!r.body.contains("type_operation"));
    }
    QCOMPARE(seen, QStringList({"PATCH /terminal/v1/orders/0", "POST /terminal/v1/warehouse/invoices",
                                "PATCH /terminal/v1/warehouse/invoices/17", "DELETE /terminal/v1/warehouse/invoices/17",
                                "POST /terminal/v1/warehouse/writeoffs"}));
    // type_operation is taken out of the body, while the id stays there and also appears in the
    // path.
    QCOMPARE(m_server->requests.at(2).json().object(), QJsonObject({{"id", 17}, {"a", 2}}));
    // The entry with an unknown name and the one with the put operation were not sent, yet they
    // are marked too, so they do not stay in the queue for good.
    QCOMPARE(unsent("http_sync"), 0);
    QTRY_COMPARE(finished.size(), 1);
}

void TstBackSyncDBService::restPassFailureKeepsTheRest()
{
    for (int i = 1; i <= 3; ++i)
        queueHttp("warehouse_invoice", QJsonObject{{"type_operation", "post"}, {"n", i}});
    m_api->setTimeouts({10000, 300});
    // The replies are used up in order: entry 1 is accepted, entry 2 gets no answer, and entry 2
    // is accepted when the next pass repeats it.
    m_server->routeSequence("POST", "/terminal/v1/warehouse/invoices",
                            {Reply::json(200, QJsonObject{{"ok", 1}}, true), Reply::withMode(Reply::Mode::NoReply),
                             Reply::json(200, QJsonObject{{"ok", 1}}, true)});
    QSignalSpy pushes(m_service.get(), &IService::push);
    QVERIFY(restPass());
    // The pass ends at the failing entry 2. Entry 3 is not tried, which keeps the order of
    // sending.
    QCOMPARE(m_server->count("POST", "/terminal/v1/warehouse/invoices"), 2);
    QCOMPARE(unsent("http_sync"), 2); // the first is marked: it never goes twice
    QVERIFY(restPass());
    const QList<Request> sent = m_server->requestsTo("POST", "/terminal/v1/warehouse/invoices");
    // Two requests come from the first pass and two from the second, so indices 2 and 3 are the
    // repeat of entry 2 and the first try of entry 3.
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.at(2).json().object().value("n").toInt(), 2);
    QCOMPARE(sent.at(3).json().object().value("n").toInt(), 3);
    QCOMPARE(unsent("http_sync"), 0);
    QCOMPARE(pushes.size(), 0);

    // The fifth counted failure in a row is pushed.
    queueHttp("warehouse_invoice", QJsonObject{{"type_operation", "post"}});
    m_server->route("POST", "/terminal/v1/warehouse/invoices", Reply::withMode(Reply::Mode::NoReply));
    // Together with the earlier time-out these four make five failures, yet nothing is pushed: the
    // successful pass in between started the count again.
    for (int i = 0; i < 4; ++i)
        QVERIFY(restPass());
    QTest::qWait(50);
    QCOMPARE(pushes.size(), 0);
    QVERIFY(restPass());
    QTRY_COMPARE(pushes.size(), 1);
    QVERIFY(pushes.first().at(1).toString().startsWith(QStringLiteral("Не удалось синхронизировать http-данные: ")));
    // An API error is pushed every time; the log names the request and its status.
    m_server->route("POST", "/terminal/v1/warehouse/invoices", Reply::json(422, QJsonObject{{"message", "bad"}}));
    // Starts here so that it holds the record of the 422 alone and not those of the unanswered
    // requests before it.
    dbtest::LogCapture capture;
    QVERIFY(restPass());
    QTRY_COMPARE(pushes.size(), 2);
    // The refused entry stays in the queue and is not dropped.
    QCOMPARE(unsent("http_sync"), 1);
    // The log gives the path without the /terminal/v1 prefix that the server sees.
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[SYNC][HTTP] op=sent status=error msg="));
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.first().text.contains(
                 QStringLiteral("request=\"POST /warehouse/invoices\" http=\"422\" reason=\"server-error\"")),
             qPrintable(records.first().text));
}

void TstBackSyncDBService::immediateRequests()
{
    m_server->route("PATCH", "/terminal/v1/orders/u", Reply::json(200, QJsonObject{{"id", 5}}, true));
    // The outer key chooses the resource, and the inner object gives the operation and the fields.
    // For this patch the uuid is used in the path and also stays in the body.
    QFuture<QJsonObject> f =
        m_service->httpRequestFuture(QJsonObject{{"orders", QJsonObject{{"type_operation", "patch"}, {"uuid", "u"},
                                                                         {"x", 1}}}});
    QVERIFY(testsupport::waitForFinished(f));
    QCOMPARE(f.result(), QJsonObject({{"id", 5}}));
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.first().json().object(), QJsonObject({{"uuid", "u"}, {"x", 1}}));

    // Four requests that lead to no HTTP call: a name that is not supported, a value that is not
    // an object, an operation that is not supported and an empty object. Each future ends normally
    // with an empty object, so a caller cannot tell them apart from an empty answer.
    for (const QJsonObject &request :
         {QJsonObject{{"halls", QJsonObject{{"type_operation", "post"}}}}, QJsonObject{{"orders", 3}},
          QJsonObject{{"orders", QJsonObject{{"type_operation", "put"}}}}, QJsonObject()}) {
        QFuture<QJsonObject> none = m_service->httpRequestFuture(request);
        QVERIFY(testsupport::waitForFinished(none));
        QCOMPARE(none.result(), QJsonObject());
    }
    QCOMPARE(m_server->requests.size(), 1);

    m_server->route("POST", "/terminal/v1/orders", Reply::json(404, QJsonObject{{"message", "no"}}));
    QFuture<QJsonObject> failed =
        m_service->httpRequestFuture(QJsonObject{{"orders", QJsonObject{{"type_operation", "post"}}}});
    QVERIFY(testsupport::waitForFinished(failed));
    // An error reply does reach the caller: the future ends, and result() throws the exception it
    // carries.
    QVERIFY_THROWS_EXCEPTION(NVAPIException, failed.result());
}

void TstBackSyncDBService::peerRowsAreQueued()
{
    QSignalSpy inserted(&m_env->syncModel, &SyncModel::inserted);
    // Three rows go in and two are queued, because hall is not a table that is uploaded. The
    // updated_by of i2 is not a number; it is stored as 0 and the row is kept.
    QFuture<bool> queued = m_service->insertBackSync(QJsonObject{
        {"hall", QJsonArray{QJsonObject{{"uuid", "h1"}}}},
        {"receipt_item", QJsonArray{QJsonObject{{"uuid", "i1"}, {"updated_by", 4}, {"updated_at", 1700000000}},
                                    QJsonObject{{"uuid", "i2"}, {"updated_by", "x"}}}}});
    QVERIFY(testsupport::waitForFinished(queued));
    // Finished and true only once the rows are in the outbox.
    QVERIFY(queued.result());
    QCOMPARE(count("sync"), 2);
    QSqlQuery q(ThreadStorage::instance()->database());
    QVERIFY(q.exec("SELECT uuid, entity_uuid, name, body, is_sync, updated_by, updated_at FROM sync ORDER BY id"));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("i1"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("receipt_item"));
    QCOMPARE(QJsonDocument::fromJson(q.value(3).toByteArray()).object().value("uuid").toString(), QStringLiteral("i1"));
    QCOMPARE(q.value(4).toInt(), 0);
    QCOMPARE(q.value(5).toInt(), 4);
    QCOMPARE(q.value(6).toLongLong(), 1700000000LL);
    const QString firstUuid = q.value(0).toString();
    // 36 characters is the length of a UUID with dashes and without braces. Each outbox row gets a
    // new one of its own, while the uuid of the record goes to entity_uuid.
    QCOMPARE(firstUuid.size(), 36);
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("i2"));
    QCOMPARE(q.value(5).toInt(), 0);
    QVERIFY(q.value(0).toString() != firstUuid && q.value(0).toString() != QLatin1String("i2"));
    // SyncModel::inserted stays silent for rows that come from peers, so its listeners do not
    // learn of them this way.
    QCOMPARE(inserted.size(), 0);
    // Ends the SELECT so that it does not keep a read open while the next rows are written.
    q.finish();

    // The same rows again (a catch-up, a relay heard twice): each is queued
    // once; a row that differs in a field is queued.
    QFuture<bool> again = m_service->insertBackSync(QJsonObject{
        {"receipt_item", QJsonArray{QJsonObject{{"uuid", "i1"}, {"updated_by", 4}, {"updated_at", 1700000000}},
                                    QJsonObject{{"uuid", "i2"}, {"updated_by", "x"}},
                                    QJsonObject{{"uuid", "i2"}, {"updated_by", "x"}},
                                    QJsonObject{{"uuid", "i1"}, {"updated_by", 4}, {"updated_at", 1700000001}}}}});
    QVERIFY(testsupport::waitForFinished(again));
    QVERIFY(again.result());
    // One of the four rows is new, i1 with time 1700000001. The other i1 and both copies of i2
    // match rows that are already waiting, so 2 + 1 = 3.
    QCOMPARE(count("sync"), 3);

    // Once uploaded, the same row received again (a device's set sent again
    // after its answer was lost) is not queued, nor uploaded, again; a newer
    // one is.
    QVERIFY(QSqlQuery(ThreadStorage::instance()->database()).exec("UPDATE sync SET is_sync = 1"));
    QFuture<bool> sent = m_service->insertBackSync(QJsonObject{
        {"receipt_item", QJsonArray{QJsonObject{{"uuid", "i1"}, {"updated_by", 4}, {"updated_at", 1700000001}},
                                    QJsonObject{{"uuid", "i1"}, {"updated_by", 4}, {"updated_at", 1700000002}}}}});
    QVERIFY(testsupport::waitForFinished(sent));
    QVERIFY(sent.result());
    // The comparison also covers rows marked as sent: time 1700000001 matches one of them and
    // 1700000002 is new, so 3 + 1 = 4, with one unsent.
    QCOMPARE(count("sync"), 4);
    QCOMPARE(unsent("sync"), 1);

    // Nothing of a table that is not uploaded: nothing to write, done.
    QFuture<bool> none = m_service->insertBackSync(QJsonObject{{"hall", QJsonArray{QJsonObject{{"uuid", "h2"}}}}});
    QVERIFY(testsupport::waitForFinished(none));
    QVERIFY(none.result());
    QCOMPARE(count("sync"), 4);
}

void TstBackSyncDBService::peerRowsAreQueuedWithoutReadingTheWaitingOutbox()
{
    // A large outbox waiting for the server (away for a long time), more
    // than SQLite's page cache holds.
    constexpr int waiting = 3000;
    // 3000 bodies of about 4000 bytes make some 12 MB, so a search through the whole table would
    // have to go to the disk.
    const QString filler(4000, QLatin1Char('w'));
    QList<Sync> rows;
    for (int i = 0; i < waiting; ++i) {
        Sync row;
        row.uuid = QStringLiteral("w-%1").arg(i);
        row.entity_uuid = QStringLiteral("e-w-%1").arg(i);
        row.name = QStringLiteral("receipt_item");
        row.body = QJsonObject{{"uuid", row.entity_uuid}, {"comment", filler}};
        row.updated_by = 7;
        rows << row;
    }
    QVERIFY(testsupport::waitForFinished(m_env->syncModel.insert(rows)));
    QCOMPARE(unsent(), waiting);

    // A received set of new records, and one of a record already waiting
    // (its identical row is not queued again): looking for the rows already
    // waiting reads what those records need, not the whole outbox.
    QJsonArray received;
    for (int i = 0; i < 100; ++i)
        received.append(QJsonObject{{"uuid", QStringLiteral("e-new-%1").arg(i)}, {"updated_by", 5}});
    // Matches the waiting row w-17, although that one has updated_by in its column and not in its
    // body. So 101 rows are handed over and 100 are added.
    received.append(QJsonObject{{"uuid", "e-w-17"}, {"comment", filler}, {"updated_by", 7}});
    // Counting starts after the outbox was filled, so that those writes and their reads stay out
    // of the figure.
    sqlitewritefaults::countReads("point.db");
    QFuture<bool> queued = m_service->insertBackSync(QJsonObject{{"receipt_item", received}});
    QVERIFY(testsupport::waitForFinished(queued));
    // Taken before the checks below, since unsent() queries the same table.
    const qint64 reads = sqlitewritefaults::reads();
    sqlitewritefaults::countReads(QByteArray());
    QVERIFY(queued.result());
    QCOMPARE(unsent(), waiting + 100);
    // The limit is 3000 / 30 = 100 reads, fewer than one for each of the 101 rows received.
    // Reading all the waiting bodies would take far more.
    QVERIFY2(reads < waiting / 30, qPrintable(QString::number(reads)));
}

void TstBackSyncDBService::peerRowsThatCannotBeQueuedReportFailure()
{
    dbtest::LogCapture log;
    QSqlDatabase db = ThreadStorage::instance()->database();
    // Without its table the insert fails in the database. The future still ends normally and gives
    // false, so a caller has to look at the result and not just at completion.
    QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync RENAME TO sync_away"));
    QFuture<bool> queued = m_service->insertBackSync(
        QJsonObject{{"receipt_item", QJsonArray{QJsonObject{{"uuid", "i1"}, {"updated_at", 1700000000}}}}});
    QVERIFY(testsupport::waitForFinished(queued));
    QVERIFY(!queued.result());
    QVERIFY(!dbtest::LogCapture::matching("[SYNC] op=insertBackSync status=error").isEmpty());
    // The table gets its name back so that count() can show that nothing was queued; without it
    // count() would give -1.
    QVERIFY(QSqlQuery(db).exec("ALTER TABLE sync_away RENAME TO sync"));
    QCOMPARE(count("sync"), 0);
}

void TstBackSyncDBService::peerRowsInSupportMode()
{
    m_env->syncModel.setReadOnly(true);
    // Rows to upload cannot be queued: the answer says so, so that a waiter
    // device keeps them.
    QFuture<bool> queued = m_service->insertBackSync(
        QJsonObject{{"receipt_item", QJsonArray{QJsonObject{{"uuid", "i1"}, {"updated_at", 1700000000}}}}});
    QVERIFY(testsupport::waitForFinished(queued));
    // False here and true for hall below: the answer tells whether a row that should be uploaded
    // was turned away, not whether the outbox is read-only.
    QVERIFY(!queued.result());
    // Rows of tables that are not uploaded stay acknowledged.
    QFuture<bool> none = m_service->insertBackSync(QJsonObject{{"hall", QJsonArray{QJsonObject{{"uuid", "h2"}}}}});
    QVERIFY(testsupport::waitForFinished(none));
    QVERIFY(none.result());
    m_env->syncModel.setReadOnly(false);
    QCOMPARE(count("sync"), 0);
}

// Rows with the same entity uuid become one, in the place and with the uuid of the first, and
// later values win. Rows 1 and 3 both belong to A: a = 1, followed by a = 2 and b = 3, gives a = 2
// and b = 3 under uuid 1. Row 2 belongs to B and stays a row of its own, in second place.
void TstBackSyncDBService::mergeSyncs()
{
    auto make = [](const QString &uuid, const QString &entity, const QJsonObject &body) {
        Sync s;
        s.uuid = uuid;
        s.entity_uuid = entity;
        s.body = body;
        return s;
    };
    const QList<Sync> merged = BackSyncDBService::mergeSyncs(
        {make("1", "A", {{"a", 1}}), make("2", "B", {{"x", 1}}), make("3", "A", {{"a", 2}, {"b", 3}})});
    QCOMPARE(merged.size(), 2);
    QCOMPARE(merged.at(0).uuid, QStringLiteral("1"));
    QCOMPARE(merged.at(0).body, QJsonObject({{"a", 2}, {"b", 3}}));
    QCOMPARE(merged.at(1).uuid, QStringLiteral("2"));
}

QTEST_MAIN(TstBackSyncDBService)
#include "tst_backsyncdbservice.moc"
