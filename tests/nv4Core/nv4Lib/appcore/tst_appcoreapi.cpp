#include <QApplication>
#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include "appcore/appcore.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "services/logs/logwriter.h"
#include "testsupport.h"

using httptest::HttpServer;
using httptest::Reply;

// The core's REST client: the window size reaches the token request, and the
// log service uploads through it.
class TstAppCoreApi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void windowSizeReachesTheTokenRequest();
    void logBatchReachesTheServer();

private:
    // Points the core's client at the test server and takes a token.
    void connectToServer(AppCore *core);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<HttpServer> m_server;
};

void TstAppCoreApi::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_server->route("POST", "/terminal/v1/oauth/token",
                    Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}}));
    m_server->route("POST", "/terminal/v1/logs", Reply::json(200, QJsonObject{}));
}

void TstAppCoreApi::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_server.reset();
    m_folder.reset();
}

void TstAppCoreApi::connectToServer(AppCore *core)
{
    core->api()->useHttps(false);
    core->api()->setHost(m_server->host());
    const QFuture<QJsonObject> token = core->api()->requestToken(HttpServer::domain(), "u1");
    QVERIFY(testsupport::waitForFinished(token));
    QVERIFY(!token.isCanceled());
    QCOMPARE(token.result().value("access_token").toString(), QStringLiteral("A"));
}

void TstAppCoreApi::windowSizeReachesTheTokenRequest()
{
    auto core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    core->setWindowSize(1280, 800, 96.5, 1);
    connectToServer(core.get());
    const QList<httptest::Request> tokens = m_server->requestsTo("POST", "/terminal/v1/oauth/token");
    QVERIFY(!tokens.isEmpty());
    const httptest::Request &first = tokens.first();
    QCOMPARE(first.header("x-screen-width"), QByteArray("1280"));
    QCOMPARE(first.header("x-screen-height"), QByteArray("800"));
    QCOMPARE(first.header("x-screen-dpi"), QByteArray("96.5"));
    QCOMPARE(first.header("x-screen-orientation"), QByteArray("1"));
    core.reset();
}

void TstAppCoreApi::logBatchReachesTheServer()
{
    auto core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    connectToServer(core.get());
    // The log service has started on the first turn of the loop, and the
    // log writer's thread has opened logs.db and made its tables.
    QVERIFY(httptest::waitFor([&core] { return core->services().logService->logWriter().isStarted(); }));
    {
        logtest::LogsDb db(LogWriter::databasePath());
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line, function, is_sync) "
                                 "VALUES (?, 3, ?, 'f.cpp', 7, 'fn', 0)"));
        for (int i = 0; i < 3; ++i) {
            q.addBindValue(qint64(1700000000) + i);
            q.addBindValue(QStringLiteral("core row %1").arg(i));
            QVERIFY(q.exec());
        }
    }
    m_server->requests.clear();
    core->services().logService->update();
    QVERIFY(testsupport::waitForFinished(core->services().logService->lastUpload()));

    QStringList uploaded;
    for (const httptest::Request &r : m_server->requestsTo("POST", "/terminal/v1/logs")) {
        QCOMPARE(r.header("authorization"), QByteArray("Bearer A"));
        for (const QJsonValue &v : r.json().array())
            uploaded << v.toObject().value("message").toString();
    }
    for (int i = 0; i < 3; ++i)
        QVERIFY2(uploaded.contains(QStringLiteral("core row %1").arg(i)), qPrintable(uploaded.join(", ")));
    core.reset();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstAppCoreApi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appcoreapi.moc"
