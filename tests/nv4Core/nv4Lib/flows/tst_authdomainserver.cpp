/*
 * Drives AuthDomainFlow end to end: the flow calls NVApiService, which sends requests through
 * NVAPI to a local HttpServer that answers with the replies a test has registered. init() builds
 * this chain afresh for each test and cleanup() takes it down from the service outwards. A test
 * registers its replies, starts the flow through run(), then checks the values it returned, the
 * requests the server recorded, and the state left in the session's environment and config table.
 * Replies have to be registered before run(), and signal spies created before it, since the flow
 * does its work inside that call.
 */
#include <QSignalSpy>
#include <QTest>

#include "appcore/appenv.h"
#include "dbtestsupport.h"
#include "flows/authdomainflow.h"
#include "flowtestsupport.h"
#include "httptestsupport.h"
#include "services/nvapi.h"
#include "services/nvapiservice.h"

using flowtest::Session;
using flowtest::values;
using httptest::HttpServer;
using httptest::Reply;
using httptest::Request;

// The command "auth_domain" through the real server session service and
// REST client, against the back-office test server.
class TstAuthDomainServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Slots up to the next access label run as tests, in the order declared; init() and cleanup()
    // surround each of them.
    void registrationAccepted();
    void registrationPending();
    void alreadyRegisteredAsksForToken();
    void tokenForAKnownDomain();
    void supportModeLogin();
    void unreachableServerLogsInOffline();

private:
    FlowResult run(const QString &domain);

    // Declared so that the reverse order of destruction matches cleanup(): service, client,
    // server, session.
    std::unique_ptr<Session> m_session;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<NVAPI> m_api;
    std::unique_ptr<NVApiService> m_point;
};

namespace {

// Body of a successful token reply, with the field names of OAuth 2.0.
QJsonObject tokenReply()
{
    return {{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}};
}

// True only when domain, host and uuid are all locked, which the tests expect after an online and
// an offline login alike.
bool locks(const AppEnv &env)
{
    return env.domain.locked && env.host.locked && env.uuid.locked;
}

} // namespace

void TstAuthDomainServer::initTestCase()
{
    // QSettings and QStandardPaths derive their locations from these two names, so data kept there
    // stays apart from that of other applications.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_authdomainserver"));
}

void TstAuthDomainServer::init()
{
    m_session = std::make_unique<Session>();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_api = std::make_unique<NVAPI>();
    // The service gets raw pointers to the environment and the client, so both must outlive it.
    m_point = std::make_unique<NVApiService>(&m_session->env, m_api.get());
    // The flow receives the services struct in run() and reaches the service through this pointer.
    m_session->services.pointService = m_point.get();
    m_session->env.useHttps.set(false);
    m_session->env.host.set(m_server->host());
    // The uuid that the registration and token requests are expected to carry.
    m_session->env.uuid.set(QStringLiteral("T-1"));
}

void TstAuthDomainServer::cleanup()
{
    // The service goes before the client it points to. Events still pending are then delivered
    // while the server and the session exist.
    m_point.reset();
    m_api.reset();
    QCoreApplication::processEvents();
    m_server.reset();
    m_session.reset();
}

FlowResult TstAuthDomainServer::run(const QString &domain)
{
    // The flow is a local object, so flowtest::run() must be finished with it before returning.
    AuthDomainFlow flow(&m_session->env, m_session->services, QJsonObject{{QStringLiteral("domain"), domain}});
    return flowtest::run(flow);
}

void TstAuthDomainServer::registrationAccepted()
{
    m_server->route("POST", "/terminal/v1/registration", Reply::json(200, QJsonObject{}));
    QCOMPARE(values(run(HttpServer::domain())), (QVariantList{QStringLiteral("Запрос на регистрацию отправлен")}));
    // One request in total: an accepted registration is not followed by a request for a token.
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.at(0).body, QByteArray(R"({"uuid":"T-1"})"));
    // The domain is not stored at this stage, and the terminal is not logged in.
    QCOMPARE(m_session->count(QStringLiteral("config")), 0);
    QVERIFY(!m_point->isLogged());
}

void TstAuthDomainServer::registrationPending()
{
    // Status 409 alone does not decide the outcome: code 1002 in the body ends the flow with a
    // message, while 1003 leads on to the token request.
    m_server->route("POST", "/terminal/v1/registration",
                    Reply::json(409, QJsonObject{{"code", 1002}, {"message", "wait"}}));
    QCOMPARE(values(run(HttpServer::domain())), (QVariantList{QStringLiteral("Запрос на регистрацию уже отправлен")}));
    QCOMPARE(m_server->count("POST", "/terminal/v1/oauth/token"), 0);
}

void TstAuthDomainServer::alreadyRegisteredAsksForToken()
{
    QSignalSpy logged(m_point.get(), &IPointService::logged);
    m_server->route("POST", "/terminal/v1/registration",
                    Reply::json(409, QJsonObject{{"code", 1003}, {"message", "known"}}));
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    // A login yields the single value false, where the registration outcomes yield a text.
    QCOMPARE(values(run(HttpServer::domain())), (QVariantList{false}));
    QCOMPARE(m_server->count("POST", "/terminal/v1/registration"), 1);
    QCOMPARE(m_server->count("POST", "/terminal/v1/oauth/token"), 1);
    QCOMPARE(m_session->scalar(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")).toString(),
             HttpServer::domain());
    QVERIFY(locks(m_session->env));
    QCOMPARE(logged.size(), 1);
    QVERIFY(m_session->env.isOnline.value());
}

void TstAuthDomainServer::tokenForAKnownDomain()
{
    // With the domain already in the environment the flow skips registration, so the token request
    // is the only one the server sees.
    m_session->env.domain.set(HttpServer::domain());
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    QCOMPARE(values(run(HttpServer::domain())), (QVariantList{false}));
    QCOMPARE(m_server->requests.size(), 1);
    const Request &r = m_server->requests.at(0);
    QCOMPARE(r.json().object(), QJsonObject({{"grant_type", "uuid"}, {"uuid", "T-1"}}));
    QVERIFY(m_point->isLogged());
    QVERIFY(locks(m_session->env));
}

void TstAuthDomainServer::supportModeLogin()
{
    m_session->env.domain.set(HttpServer::domain());
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply()));
    // The text after the slash replaces the terminal's own uuid: "support-7" is sent instead of
    // "T-1", together with the support header.
    QCOMPARE(values(run(HttpServer::domain() + QStringLiteral("/support-7"))), (QVariantList{false}));
    const Request &r = m_server->requests.at(0);
    QCOMPARE(r.json().object().value("uuid").toString(), QStringLiteral("support-7"));
    QCOMPARE(r.header("x-support-mode"), QByteArray("1"));
    QVERIFY(m_session->env.supportMode.value());
    QCOMPARE(m_session->env.uuid.value(), QStringLiteral("support-7"));
    // The config row keeps the domain as entered, suffix included.
    QCOMPARE(m_session->scalar(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")).toString(),
             HttpServer::domain() + QStringLiteral("/support-7"));
}

void TstAuthDomainServer::unreachableServerLogsInOffline()
{
    // The config is read, changed and set back as a whole, so its other fields keep their values.
    TermianlConfig config = m_session->env.terminalConfig.value();
    config.check_online_timeout = 60000;
    m_session->env.terminalConfig.set(config);
    m_session->env.domain.set(HttpServer::domain());
    QSignalSpy logged(m_point.get(), &IPointService::logged);
    QSignalSpy errors(m_point.get(), &IService::error);
    // The server does answer here; it is the status 503 that the service treats as no connection.
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(503, QJsonObject{}));
    QCOMPARE(values(run(HttpServer::domain())), (QVariantList{false}));
    // Both signals come once: the error is reported, yet the login still goes through, with
    // isOnline false and the online check left running.
    QCOMPARE(logged.size(), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Не удалось подключиться к серверу"));
    QVERIFY(!m_session->env.isOnline.value());
    QVERIFY(m_point->isCheckOnlineActive());
    QVERIFY(locks(m_session->env));
}

QTEST_MAIN(TstAuthDomainServer)
#include "tst_authdomainserver.moc"
