#include <QJSEngine>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "appcore/appenv.h"
#include "dbtestsupport.h"
#include "entities/sync.h"
#include "httptestsupport.h"
#include "services/db/dbservice.h"
#include "services/nvapi.h"
#include "services/nvapiservice.h"
#include "testsupport.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::Request;

// The server session service against the back-office test server: login,
// offline fallback and online check, support mode, error count, ping,
// database upload and the warehouse reading.
class TstNVApiService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void loginOnline();
    void outdatedVersionWarnsFirst();
    void offlineFallbackAndRecovery();
    void supportMode_data();
    void supportMode();
    void settingsReachTheClient();
    void errorCountSwitchesOffline();
    void uncountedFailures();
    void checkIntervalHasAFloor();
    void pingCluster();
    void sendDbUploadsACommittedCopy();
    void warehouseReading_data();
    void warehouseReading();
    void stopKeepsTheOnlineState();

private:
    void setTerminal(int maxApiError, int checkOnlineTimeout);
    static QJsonObject tokenReply(bool outdated = false);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_db;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<NVAPI> m_api;
    std::unique_ptr<NVApiService> m_service;
};

namespace {

// A script callback that records its arguments.
struct Callback
{
    QJSEngine engine;
    QJSValue store = engine.newObject();
    QJSValue fn = engine
                      .evaluate(QStringLiteral("(function(store) { return function() { "
                                               "store.calls = (store.calls || 0) + 1; "
                                               "store.args = Array.prototype.slice.call(arguments); }; })"))
                      .call({store});
    int calls() { return store.property("calls").toInt(); }
    QVariantList args() { return store.property("args").toVariant().toList(); }
};

} // namespace

void TstNVApiService::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_db = std::make_unique<DBService>();
    m_db->run();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_env = std::make_unique<AppEnv>();
    m_api = std::make_unique<NVAPI>();
    m_service = std::make_unique<NVApiService>(m_env.get(), m_api.get());
    // As the configuration service does after construction.
    m_env->useHttps.set(false);
    m_env->host.set(m_server->host());
    m_env->uuid.set(QStringLiteral("term-1"));
}

void TstNVApiService::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    m_service.reset();
    m_api.reset();
    QCoreApplication::processEvents();
    m_env.reset();
    m_server.reset();
    m_db.reset();
    m_folder.reset();
}

QJsonObject TstNVApiService::tokenReply(bool outdated)
{
    QJsonObject r{{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}};
    if (outdated)
        r.insert("is_outdated", true);
    return r;
}

void TstNVApiService::setTerminal(int maxApiError, int checkOnlineTimeout)
{
    TermianlConfig config = m_env->terminalConfig.value();
    config.max_api_error = maxApiError;
    config.check_online_timeout = checkOnlineTimeout;
    m_env->terminalConfig.set(config);
}

void TstNVApiService::loginOnline()
{
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    QSignalSpy logged(m_service.get(), &IPointService::logged);
    QSignalSpy errors(m_service.get(), &IService::error);
    QVERIFY(!m_service->isLogged());
    const APIFuture f = m_service->requestToken(HttpServer::domain());
    QVERIFY(testsupport::waitForFinished(f));
    QCOMPARE(f.result(), tokenReply());
    QVERIFY(m_env->isOnline.value());
    QVERIFY(m_service->isLogged());
    QCOMPARE(logged.size(), 1);
    QCOMPARE(errors.size(), 0);
    const Request &r = m_server->requests.at(0);
    QCOMPARE(r.json().object().value("uuid").toString(), QStringLiteral("term-1"));
    QCOMPARE(r.header("x-version-name"), m_env->version.value().toLocal8Bit());
    QCOMPARE(r.header("x-version-code"), m_env->versionCode.value().toLocal8Bit());
    QCOMPARE(r.header("x-app"), m_env->longAppName.value().toLocal8Bit());
    QVERIFY(!r.hasHeader("x-support-mode"));
    QVERIFY(!m_env->supportMode.value());
}

void TstNVApiService::outdatedVersionWarnsFirst()
{
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply(true)));
    QStringList order;
    connect(m_service.get(), &IService::error, this, [&](const QString &title, const QString &message) {
        order << "error:" + title + "|" + message;
    });
    connect(m_service.get(), &IPointService::logged, this, [&] { order << "logged"; });
    const APIFuture f = m_service->requestToken(HttpServer::domain());
    QVERIFY(testsupport::waitForFinished(f));
    QCOMPARE(f.result(), tokenReply(true));
    QCOMPARE(order, QStringList({"error:У вас устаревшая версия программы|Ваша версия устарела и скоро перестанет "
                                 "работать. Обновите программу",
                                 "logged"}));
    QVERIFY(m_env->isOnline.value());
}

void TstNVApiService::offlineFallbackAndRecovery()
{
    setTerminal(10, 0); // a 0 counts as the floor of 1,000 ms
    m_env->domain.set(HttpServer::domain());
    auto up = std::make_shared<bool>(false);
    m_server->route("POST", "/terminal/v1/oauth/token", httptest::Handler([up](const Request &) {
        return *up ? Reply::json(200, QJsonObject{{"access_token", "B"}, {"expires_in", 3600}})
                   : Reply::withMode(Reply::Mode::CloseAtOnce);
    }));
    QStringList order;
    connect(m_service.get(), &IService::error, this,
            [&](const QString &title, const QString &message) { order << title + "|" + message; });
    connect(m_service.get(), &IPointService::logged, this, [&] { order << "logged"; });
    QSignalSpy online(&m_env->isOnline, &PrivateEnvVariable::changed);

    const APIFuture f = m_service->requestToken(HttpServer::domain());
    QVERIFY(testsupport::waitForFinished(f));
    QCOMPARE(f.result(), QJsonObject());
    QVERIFY(!m_env->isOnline.value());
    QVERIFY(m_service->isLogged());
    QCOMPARE(order, QStringList({"logged", "Не удалось подключиться к серверу|Работа в режиме онлайн невозможна"}));
    QVERIFY(m_service->isCheckOnlineActive());
    QCOMPARE(m_service->checkOnlineInterval(), 1000);
    QVERIFY(httptest::waitFor([&] { return online.size() == 1; }));

    // The server comes back: the next check makes the session online.
    const int before = int(m_server->count("POST", "/terminal/v1/oauth/token"));
    *up = true;
    QVERIFY(httptest::waitFor([&] { return m_env->isOnline.value(); }, 5000));
    QVERIFY(httptest::waitFor([&] { return online.size() == 2; }));
    QVERIFY(!m_service->isCheckOnlineActive());
    QCOMPARE(m_service->apiErrorCount(), 0);
    const QList<Request> tokens = m_server->requestsTo("POST", "/terminal/v1/oauth/token");
    QVERIFY(tokens.size() > before);
    QCOMPARE(tokens.last().json().object().value("uuid").toString(), QStringLiteral("term-1"));
    // The check neither logs in again nor reports.
    QCOMPARE(order.size(), 2);
}

void TstNVApiService::supportMode_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("uuidLocked");
    QTest::addColumn<QString>("sentUuid");
    QTest::newRow("domain/uuid") << "127/abcd" << false << "abcd";
    QTest::newRow("locked uuid is kept and sent") << "127/abcd" << true << "term-1";
    QTest::newRow("empty uuid part") << "127/" << false << "";
    QTest::newRow("parts after the second are ignored") << "127/abcd/more" << false << "abcd";
}

void TstNVApiService::supportMode()
{
    QFETCH(QString, domain);
    QFETCH(bool, uuidLocked);
    QFETCH(QString, sentUuid);
    m_env->uuid.locked = uuidLocked;
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    m_server->route("POST", "/terminal/v1/sync-off", Reply::json(200, QJsonObject{}));

    QVERIFY(testsupport::waitForFinished(m_service->requestToken(domain)));
    QVERIFY(m_env->supportMode.value());
    QCOMPARE(m_env->uuid.value(), sentUuid);
    QVERIFY(m_api->isSupportMode());
    QVERIFY(m_env->syncModel.isReadOnly());
    QVERIFY(testsupport::waitForFinished(m_service->requestSyncOff()));

    QCOMPARE(m_server->requests.size(), 2);
    const Request &token = m_server->requests.at(0);
    QCOMPARE(token.json().object().value("uuid").toString(), sentUuid);
    QCOMPARE(token.header("x-support-mode"), QByteArray("1"));
    QCOMPARE(m_api->subdomain(), QStringLiteral("127"));
    QCOMPARE(m_server->requests.at(1).header("x-support-mode"), QByteArray("1"));

    // The outbox stores nothing any more.
    Sync row;
    row.uuid = QStringLiteral("s-1");
    row.entity_uuid = QStringLiteral("e-1");
    row.name = QStringLiteral("order");
    QVERIFY(testsupport::waitForFinished(m_env->syncModel.insert(QList<Sync>{row})));
    QSqlQuery q(QSqlDatabase::database());
    QVERIFY(q.exec("SELECT COUNT(*) FROM sync") && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TstNVApiService::settingsReachTheClient()
{
    // Set in init(): host and https reached the client (the requests go to
    // the test server over plain HTTP).
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_api->buildUrl("/x").toString(), QStringLiteral("http://127.%1/terminal/x").arg(m_server->host()));
    m_env->useHttps.set(true);
    QVERIFY(m_api->buildUrl("/x").toString().startsWith("https://"));
    m_service->useHttps(false);
    QVERIFY(m_api->buildUrl("/x").toString().startsWith("http://"));
}

void TstNVApiService::errorCountSwitchesOffline()
{
    setTerminal(3, 60000);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    m_server->route("POST", "/terminal/v1/sync-off", Reply::json(500, QJsonObject{}));
    QSignalSpy online(&m_env->isOnline, &PrivateEnvVariable::changed);
    for (int i = 1; i <= 2; ++i) {
        QVERIFY(testsupport::waitForFinished(m_service->requestSyncOff()));
        QVERIFY(httptest::waitFor([&] { return m_service->apiErrorCount() == i; }));
        QVERIFY(m_env->isOnline.value());
        QVERIFY(!m_service->isCheckOnlineActive());
    }
    QVERIFY(testsupport::waitForFinished(m_service->requestSyncOff()));
    QVERIFY(httptest::waitFor([&] { return m_service->apiErrorCount() == 3; }));
    QVERIFY(!m_env->isOnline.value());
    QVERIFY(m_service->isCheckOnlineActive());
    QCOMPARE(m_service->checkOnlineInterval(), 60000);
    QVERIFY(testsupport::waitForFinished(m_service->requestSyncOff()));
    QVERIFY(httptest::waitFor([&] { return m_service->apiErrorCount() == 4; }));
    QVERIFY(m_service->isCheckOnlineActive());
    QVERIFY(httptest::waitFor([&] { return online.size() >= 1; }));
    QTest::qWait(20);
    QCOMPARE(online.size(), 1);
}

void TstNVApiService::uncountedFailures()
{
    setTerminal(1, 60000);
    m_api->setTimeouts({300, 300});
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(401, QJsonObject{}));
    m_server->route("POST", "/terminal/v1/registration", Reply::json(409, QJsonObject{}));
    m_server->route("POST", "/terminal/v1/ping", Reply::withMode(Reply::Mode::NoReply));
    m_server->route("POST", "/terminal/v1/logs", Reply::json(500, QJsonObject{}));
    // Token (refused: the offline fallback), registration, ping, refresh
    // before an authorised call, log upload.
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    QVERIFY(testsupport::waitForFinished(m_service->requestRegistration(HttpServer::domain())));
    QVERIFY(testsupport::waitForFinished(m_service->requestPing()));
    QVERIFY(testsupport::waitForFinished(m_service->requestSyncOff()));
    QVERIFY(testsupport::waitForFinished(m_api->requestSendLogs({})));
    QTest::qWait(20);
    QCOMPARE(m_service->apiErrorCount(), 0);
    QCOMPARE(m_server->count("POST", "/terminal/v1/sync-off"), 0);
}

void TstNVApiService::checkIntervalHasAFloor()
{
    setTerminal(1, 5);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    m_server->route("POST", "/terminal/v1/sync-off", Reply::json(500, QJsonObject{}));
    QVERIFY(testsupport::waitForFinished(m_service->requestSyncOff()));
    QVERIFY(httptest::waitFor([&] { return m_service->isCheckOnlineActive(); }));
    QCOMPARE(m_service->checkOnlineInterval(), 1000);
}

void TstNVApiService::pingCluster()
{
    // Before any domain the URL has no host: no round trip, an error.
    Callback nowhere;
    m_service->pingCluster(nowhere.fn);
    QVERIFY(httptest::waitFor([&] { return nowhere.calls() == 1; }));
    QCOMPARE(nowhere.args(), QVariantList({QStringLiteral("Имя хоста не найдено"), QString()}));

    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    m_server->route("POST", "/terminal/v1/ping", Reply::json(500, QJsonObject{}));
    Callback ok;
    m_service->pingCluster(ok.fn);
    QVERIFY(httptest::waitFor([&] { return ok.calls() == 1; }));
    QCOMPARE(ok.args().size(), 2);
    QCOMPARE(ok.args().at(0).toBool(), false);
    QVERIFY(ok.args().at(1).toInt() >= 0);

    m_api->setTimeouts({10000, 300});
    m_server->route("POST", "/terminal/v1/ping", Reply::withMode(Reply::Mode::NoReply));
    Callback late;
    m_service->pingCluster(late.fn);
    QVERIFY(httptest::waitFor([&] { return late.calls() == 1; }));
    QCOMPARE(late.args(), QVariantList({QStringLiteral("Время ожидания подключения к серверу истекло"), QString()}));
    QCOMPARE(m_server->count("POST", "/terminal/v1/ping"), 2);
}

void TstNVApiService::sendDbUploadsACommittedCopy()
{
    // Rows committed on the main connection stay in the WAL (no checkpoint).
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery q(db);
    QVERIFY(q.exec("PRAGMA wal_autocheckpoint=0"));
    QVERIFY(q.exec("BEGIN"));
    for (int i = 0; i < 50; ++i) {
        q.prepare("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 0)");
        q.addBindValue(QStringLiteral("wal-%1").arg(i));
        q.addBindValue(i);
        QVERIFY(q.exec());
    }
    QVERIFY(q.exec("COMMIT"));
    QVERIFY(QFileInfo(db.databaseName() + "-wal").size() > 0);

    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    m_server->route("POST", "/terminal/v1/uploads/db", Reply::json(200, QJsonObject{}));
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    Callback cb;
    m_service->sendDb(cb.fn);
    QVERIFY(httptest::waitFor([&] { return cb.calls() == 1; }));
    QCOMPARE(cb.args(), QVariantList());
    qputenv("TMPDIR", oldTmp);

    const QList<Request> uploads = m_server->requestsTo("POST", "/terminal/v1/uploads/db");
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.at(0).parts.size(), 1);
    QCOMPARE(uploads.at(0).parts.at(0).filename, QByteArray("point.db"));
    // The copy is gone.
    QVERIFY(httptest::waitFor([&] { return QDir(tmp.path()).isEmpty(); }));

    // The uploaded file is a database holding every committed row.
    QTemporaryDir out;
    const QString copy = out.filePath("uploaded.db");
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(uploads.at(0).parts.at(0).body);
    file.close();
    {
        QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "uploaded");
        check.setDatabaseName(copy);
        QVERIFY(check.open());
        QSqlQuery c(check);
        QVERIFY(c.exec("SELECT COUNT(*) FROM config WHERE key LIKE 'wal-%'") && c.next());
        QCOMPARE(c.value(0).toInt(), 50);
        check.close();
    }
    QSqlDatabase::removeDatabase("uploaded");
}

void TstNVApiService::warehouseReading_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("expand");
    QTest::newRow("writeoff") << "writeoff" << QByteArray("/terminal/v1/warehouse/writeoffs")
                              << "createdBy,warehouseWriteoffItems";
    QTest::newRow("invoice") << "invoice" << QByteArray("/terminal/v1/warehouse/invoices")
                             << "createdBy,warehouseInvoiceItems";
    QTest::newRow("inventory") << "inventory" << QByteArray("/terminal/v1/warehouse/inventories")
                               << "createdBy,warehouseInventoryItems";
    QTest::newRow("capital letter: empty endpoint") << "Invoice" << QByteArray("/terminal/v1") << QString();
}

void TstNVApiService::warehouseReading()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, path);
    QFETCH(QString, expand);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    m_server->requests.clear();
    QVERIFY(testsupport::waitForFinished(m_service->requestGet(type)));
    QCOMPARE(m_server->requests.size(), 1);
    const Request &r = m_server->requests.at(0);
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, path);
    if (expand.isEmpty()) {
        QVERIFY(r.query.isEmpty());
    } else {
        const QList<QPair<QString, QString>> query{
            {"expand", expand}, {"is_deleted", "false"}, {"per_page", "100"}};
        QCOMPARE(r.query, query);
    }
}

void TstNVApiService::stopKeepsTheOnlineState()
{
    setTerminal(10, 60000);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(503, QJsonObject{}));
    QVERIFY(testsupport::waitForFinished(m_service->requestToken(HttpServer::domain())));
    QVERIFY(m_service->isLogged());
    m_service->stop();
    QVERIFY(!m_service->isLogged());
    QVERIFY(!m_env->isOnline.value());
    QVERIFY(m_service->isCheckOnlineActive());
}

QTEST_MAIN(TstNVApiService)
#include "tst_nvapiservice.moc"
