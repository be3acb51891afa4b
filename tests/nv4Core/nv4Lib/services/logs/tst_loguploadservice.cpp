/*
 * Runs a LogService against a throwaway data folder and a local HTTP server, then checks what
 * reached the server, the timer state and the shared level ILogService::lvlToWrite. init() builds
 * a fresh set of objects for each test and cleanup() takes them down in dependency order. Tests
 * usually open the database with runDB() or run(), put rows into logs.db through a second
 * connection, and trigger an upload with run(), update() or the timer. Uploads are asynchronous,
 * so a test waits for lastUpload() or polls before it counts requests.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include "appcore/appenv.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "services/logs/logservice.h"
#include "testsupport.h"
#include "testsupport.h"

using httptest::HttpLogsApi;
using httptest::HttpServer;
using logtest::LogsDb;
using logtest::TempDataHome;
using logtest::waitUntil;

// The log service of the core: its timer, its threshold and its uploads,
// against a local HTTP server.
class TstLogUploadService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void runOnlineUploadsAndStartsTimer_data();
    void runOnlineUploadsAndStartsTimer();
    void runOfflineOpensDatabaseOnly();
    void onlineFlagRestartsService();
    void update_data();
    void update();
    void backlogDrainsPerTimeout();
    void fifthFailurePushes();
    void stopAndDownAllMigrations();

private:
    // Stores `count` unsent records straight into logs.db.
    void addRows(int count);
    void setLogConfig(bool enabled, int pushLevel, int periodMs);
    int sentRows() const;

    // Declared in order of dependency: members are destroyed in reverse, so the service goes
    // before the env and api it was given as raw pointers.
    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<HttpLogsApi> m_api;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<LogService> m_service;
};

void TstLogUploadService::init()
{
    m_home = std::make_unique<TempDataHome>();
    // The level is static and outlives each service, so it is reset here and in cleanup();
    // otherwise one test's threshold would leak into the next.
    ILogService::lvlToWrite = 0;
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_api = std::make_unique<HttpLogsApi>(m_server->url(QStringLiteral("/v1/logs")));
    m_env = std::make_unique<AppEnv>();
    // Level 4: the service's own records (levels 0 and 2) are not stored, so
    // only the rows a test adds are uploaded.
    setLogConfig(true, 4, 60000);
    m_service = std::make_unique<LogService>(m_api.get(), m_env.get());
}

void TstLogUploadService::cleanup()
{
    // The service goes first, while its api and env still exist. Pool work is then waited for and
    // pending events are handled before the objects they may touch are destroyed.
    m_service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_api.reset();
    m_server.reset();
    m_home.reset();
    ILogService::lvlToWrite = 0;
}

void TstLogUploadService::setLogConfig(bool enabled, int pushLevel, int periodMs)
{
    LogConfig config;
    config.enabled = enabled;
    config.push_lvl = pushLevel;
    config.period_push_ms = periodMs;
    m_env->logConfig.set(config);
}

// Needs runDB() or run() to have been called, or the wait for the writer times out. A failed check
// returns from this helper only, not from the calling test.
void TstLogUploadService::addRows(int count)
{
    // Once the log file's upkeep has run on the writer's thread.
    QVERIFY(waitUntil([this] { return m_service->logWriter().isStarted(); }));
    LogsDb db(LogWriter::databasePath());
    // One transaction for the whole batch, so 250 rows cost one commit and a concurrent reader
    // sees all of them or none.
    QVERIFY(db.exec(QStringLiteral("BEGIN")));
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line, function, is_sync) "
                             "VALUES (?, 1, ?, 'f.cpp', ?, 'fn', 0)"));
    for (int i = 0; i < count; ++i) {
        // After exec() positional binding starts again at the first placeholder, so the prepared
        // query is reused for each row.
        q.addBindValue(qint64(1700000000) + i);
        q.addBindValue(QStringLiteral("row %1").arg(i));
        q.addBindValue(i);
        QVERIFY(q.exec());
    }
    QVERIFY(db.exec(QStringLiteral("COMMIT")));
}

// Adds up the records over all requests, not the requests: bodies of 100, 100 and 50 give 250. A
// body that is not a JSON array adds 0.
int TstLogUploadService::sentRows() const
{
    int n = 0;
    for (const httptest::Request &r : m_server->requests)
        n += int(QJsonDocument::fromJson(r.body).array().size());
    return n;
}

void TstLogUploadService::runOnlineUploadsAndStartsTimer_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("interval");
    QTest::newRow("configured") << 45000 << 45000;
    QTest::newRow("zero means the default") << 0 << 30000;
    QTest::newRow("negative means the default") << -5 << 30000;
}

void TstLogUploadService::runOnlineUploadsAndStartsTimer()
{
    QFETCH(int, period);
    QFETCH(int, interval);
    // Opens the database without uploading, so the three rows are in place before run() makes its
    // first upload.
    m_service->runDB();
    addRows(3);
    setLogConfig(true, 4, period);
    m_service->run();
    QVERIFY(testsupport::waitForFinished(m_service->lastUpload()));
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(sentRows(), 3);
    QVERIFY(m_service->isTimerActive());
    QCOMPARE(m_service->timerInterval(), interval);
    QCOMPARE(ILogService::lvlToWrite.load(), 4);
}

void TstLogUploadService::runOfflineOpensDatabaseOnly()
{
    m_env->isOnline.set(false);
    QCoreApplication::processEvents();
    m_service->run();
    QVERIFY(waitUntil([this] { return m_service->logWriter().isStarted(); }));
    LogsDb db(LogWriter::databasePath());
    QVERIFY(db.hasTable(QStringLiteral("logs")));
    QVERIFY(!m_service->isTimerActive());
    // Leaves time for an unwanted upload to show up; checking for zero requests at once would
    // prove little.
    QTest::qWait(50);
    QCOMPARE(m_server->requests.size(), 0);
    QCOMPARE(ILogService::lvlToWrite.load(), 0);
}

void TstLogUploadService::onlineFlagRestartsService()
{
    m_service->run();
    QVERIFY(m_service->isTimerActive());
    // The upload of the start (nothing to send) has ended: one asked for
    // while an upload runs is the one running, which would not see the
    // rows added below.
    QVERIFY(testsupport::waitForFinished(m_service->lastUpload()));
    m_env->isOnline.set(false);
    QVERIFY(waitUntil([&] { return !m_service->isTimerActive(); }, 5000));

    addRows(2);
    m_env->isOnline.set(true);
    QVERIFY(waitUntil([&] { return m_service->isTimerActive() && m_server->requests.size() == 1; }, 5000));
    QVERIFY(testsupport::waitForFinished(m_service->lastUpload()));
    QCOMPARE(sentRows(), 2);
}

void TstLogUploadService::update_data()
{
    QTest::addColumn<bool>("support");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("requests");

    QTest::newRow("enabled") << false << true << 4 << 1;
    QTest::newRow("disabled") << false << false << 100 << 0;
    // With uploads disabled the level would become 100 as in the row above; the expected 7 shows
    // that support mode takes precedence and leaves the level alone.
    QTest::newRow("support mode") << true << false << 7 << 0;
}

void TstLogUploadService::update()
{
    QFETCH(bool, support);
    QFETCH(bool, enabled);
    QFETCH(int, threshold);
    QFETCH(int, requests);
    m_service->runDB();
    addRows(1);
    // A start value that neither the configured level 4 nor the disabled level 100 equals, so an
    // untouched level can be told from one that was set.
    ILogService::lvlToWrite = 7;
    m_env->supportMode.set(support);
    setLogConfig(enabled, 4, 60000);
    m_service->update();
    QCOMPARE(ILogService::lvlToWrite.load(), threshold);
    QVERIFY(testsupport::waitForFinished(m_service->lastUpload()));
    QTest::qWait(20);
    QCOMPARE(m_server->requests.size(), requests);
}

void TstLogUploadService::backlogDrainsPerTimeout()
{
    m_service->runDB();
    addRows(250);
    setLogConfig(true, 4, 100);
    m_service->run();
    // run() sends the first 100 rows, and timeouts 100 ms apart send the next 100 and the last 50.
    QVERIFY(waitUntil([&] { return m_server->requests.size() == 3; }));
    QVERIFY(testsupport::waitForFinished(m_service->lastUpload()));
    QList<qsizetype> sizes;
    for (const httptest::Request &r : m_server->requests)
        sizes << QJsonDocument::fromJson(r.body).array().size();
    QCOMPARE(sizes, (QList<qsizetype>{100, 100, 50}));
    // Nothing is left: later timeouts send nothing.
    QTest::qWait(250);
    QCOMPARE(m_server->requests.size(), 3);
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.count(QStringLiteral("WHERE is_sync = 0")), 0);
}

void TstLogUploadService::fifthFailurePushes()
{
    QSignalSpy pushes(m_service.get(), &IService::push);
    m_service->runDB();
    addRows(1);
    m_server->status = 500;
    // Each upload is awaited before the next update(), since a request made during a running
    // upload would join it and fewer than five failures would count. The single row stays unsent
    // after each HTTP 500, so every round has something to send.
    for (int i = 0; i < 5; ++i) {
        m_service->update();
        QVERIFY(testsupport::waitForFinished(m_service->lastUpload()));
    }
    QCOMPARE(m_server->requests.size(), 5);
    QVERIFY(waitUntil([&] { return pushes.size() == 1; }, 5000));
    QCOMPARE(pushes.at(0).at(0).value<PushType>(), PushType(3));
    QCOMPARE(pushes.at(0).at(1).toString(), QStringLiteral("Не удалось отправить логи: HTTP 500"));
    QCOMPARE(pushes.at(0).at(2).toBool(), false);
}

void TstLogUploadService::stopAndDownAllMigrations()
{
    m_service->run();
    QVERIFY(m_service->isTimerActive());
    QVERIFY(waitUntil([this] { return m_service->logWriter().isStarted(); }));
    m_service->stop();
    QVERIFY(!m_service->isTimerActive());
    // The tables are dropped asynchronously; the result is read only once the future has finished,
    // and the file is then checked through a separate connection.
    QFuture<bool> dropped = m_service->downAllMigrations();
    QVERIFY(testsupport::waitForFinished(dropped));
    QVERIFY(dropped.result());
    LogsDb db(LogWriter::databasePath());
    QVERIFY(!db.hasTable(QStringLiteral("logs")));
    QVERIFY(!db.hasTable(QStringLiteral("migrations")));
}

QTEST_GUILESS_MAIN(TstLogUploadService)
#include "tst_loguploadservice.moc"
