/*
 * Drives NVAPI against an HttpServer from httptest and checks what goes out, how replies are read
 * and when the token is refreshed. init() gives every test a new server, client and settable
 * clock, and cleanup() takes them down in a fixed order. A test sets replies with route(), calls
 * login() if it needs a token, and passes the future of a request to take(), which yields an
 * Outcome. It then looks at that Outcome and at the requests the server recorded. Expiry is tested
 * by storing a time in m_now, so no test waits for a token to run out.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

#include "httptestsupport.h"
#include "modelsupport.h"
#include "services/nvapi.h"
#include "shared/gzip.h"
#include "shared/networkexception.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::Outcome;
using httptest::Request;
using httptest::take;

// Lets a whole Reply stand as a column of a test table, through addColumn<Reply>() and QFETCH.
Q_DECLARE_METATYPE(httptest::Reply)

// The REST client against the back-office test server: URLs and headers,
// the token and its refresh, the synchronisation exchange, the log upload
// and TLS.
class TstNVAPI : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void buildUrl_data();
    void buildUrl();
    void tokenRequest();
    void tokenReplies_data();
    void tokenReplies();
    void expiredTokenRefreshesFirst();
    void freshClientRefreshesFirst();
    void noDomainSendsNothing();
    void tokenValidUntilItsSecond();
    void refusedRefreshFailsTheCall();
    void concurrentCallsShareOneRefresh();
    void syncQuery_data();
    void syncQuery();
    void syncReplies_data();
    void syncReplies();
    void syncFailuresTellStatusAndFirstBytes_data();
    void syncFailuresTellStatusAndFirstBytes();
    void syncTimeoutCounts();
    void sendLogs_data();
    void sendLogs();
    void supportModeHeader();
    void registrationAndPing();
    void tls_data();
    void tls();

private:
    // A client of the test server with a token valid until `expiresAt`.
    void login(qint64 expiresIn = 3600);
    static QJsonObject tokenReply(const QString &access, const QString &refresh, int expiresIn);

    // Records the requests it gets in order; login() empties that list, so indexes in the tests
    // count from the first request after it.
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<NVAPI> m_api;
    // The client's clock, in seconds. It is shared because the clock function holds a reference of
    // its own, and atomic because calls are also made from pool threads.
    std::shared_ptr<std::atomic<qint64>> m_now;
};

namespace {

// A body that is no JSON object gives an empty object, so looking up a member then yields an empty
// string and not a crash.
QJsonObject bodyOf(const Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

} // namespace

void TstNVAPI::init()
{
    m_server = std::make_unique<HttpServer>();
    // Without a listening port the later failures would look like faults of the client, so the
    // test stops here.
    QVERIFY(m_server->isListening());
    m_api = std::make_unique<NVAPI>();
    // The server made above speaks plain HTTP; tls() makes its own client and server for the other
    // case.
    m_api->useHttps(false);
    m_api->setHost(m_server->host());
    m_now = std::make_shared<std::atomic<qint64>>(1000);
    // Captures the pointer by value, so a later m_now->store() is seen by the client at its next
    // reading.
    m_api->setClock([now = m_now] { return now->load(); });
}

// The order matters: work on pool threads uses the client through a raw pointer, so it has to end
// before the client goes. The client goes before the server it talks to, and the last line handles
// events still posted before the next test starts.
void TstNVAPI::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    m_api.reset();
    m_server.reset();
    QCoreApplication::processEvents();
}

QJsonObject TstNVAPI::tokenReply(const QString &access, const QString &refresh, int expiresIn)
{
    return {{"access_token", access}, {"refresh_token", refresh}, {"expires_in", expiresIn}};
}

// Leaves the client with access token A1 and refresh token R1. With the clock at 1000 and the
// default lifetime, the expiry is 1000 + 3600 - 60 = 4540, a number the tests rely on.
void TstNVAPI::login(qint64 expiresIn)
{
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("A1", "R1", int(expiresIn))));
    const Outcome o = take(m_api->requestToken(HttpServer::domain(), "u1"));
    QVERIFY(o.finished && !o.failed);
    // Drops the token request, so request 0 is the first one the test itself causes. The token
    // route stays set until a test replaces it.
    m_server->requests.clear();
}

// An empty url column stands for an invalid URL. The others are built as scheme, domain, host,
// "/terminal" and the path given.
void TstNVAPI::buildUrl_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("afterToken");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    // ".example.org" is no host name: the URL is invalid and nothing is sent.
    QTest::newRow("no domain yet: the host starts with a dot") << true << false << "/v1/ping" << QString();
    QTest::newRow("the token request's domain") << true << true << "/v1/ping"
                                                << "https://127.example.org/terminal/v1/ping";
    QTest::newRow("http") << false << true << "/v1/logs" << "http://127.example.org/terminal/v1/logs";
    // The space must come out as %20, and the question mark must start the query and not be
    // escaped into the path.
    QTest::newRow("text after ? is the query") << true << true << "/v1/orders?page=2&q=a b"
                                               << "https://127.example.org/terminal/v1/orders?page=2&q=a%20b";
}

void TstNVAPI::buildUrl()
{
    QFETCH(bool, https);
    QFETCH(bool, afterToken);
    QFETCH(QString, path);
    QFETCH(QString, url);
    if (afterToken) {
        // The subdomain is the last token request's domain, whatever its
        // outcome.
        m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(400, QJsonObject{}));
        QVERIFY(take(m_api->requestToken(HttpServer::domain(), "x")).failed);
    }
    // Host and scheme change after the token request, not before, because that request still has
    // to reach the plain test server.
    m_api->setHost("example.org");
    m_api->useHttps(https);
    // The refused request has set the subdomain all the same; without a token request it is empty.
    QCOMPARE(m_api->subdomain(), afterToken ? HttpServer::domain() : QString());
    const QUrl built = m_api->buildUrl(path);
    if (url.isEmpty()) {
        QVERIFY(!built.isValid());
        return;
    }
    QCOMPARE(built.toString(QUrl::FullyEncoded), url);
    // The full URL looks the same if the query is wrongly part of an unescaped path, so the path
    // is checked by itself.
    if (path.contains('?'))
        QCOMPARE(built.path(), QStringLiteral("/terminal/v1/orders"));
}

// The request for a token is the one that describes the device: application, version, screen,
// threads and system travel as headers, and the body holds just the grant type and the uuid.
void TstNVAPI::tokenRequest()
{
    // The x-app header carries the second name, "kitchen", and not the short one.
    m_api->setAppName("kt", "kitchen");
    m_api->setVersion("2.0.0", "174");
    m_api->setWindowSize(1280, 800, 96.5, 1);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("A1", "R1", 3600)));

    const Outcome o = take(m_api->requestToken("127", "u1"));
    QVERIFY(o.finished && !o.failed);
    QCOMPARE(o.result, tokenReply("A1", "R1", 3600));
    // 1000 on the clock plus 3600 less a margin of 60 seconds, so a token counts as expired a
    // minute before the server's own limit.
    QCOMPARE(m_api->expiresAt(), qint64(4540));

    QCOMPARE(m_server->requests.size(), 1);
    const Request &r = m_server->requests.at(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/terminal/v1/oauth/token"));
    // Compared byte for byte. QJsonObject writes its members sorted by name, so the order here is
    // stable.
    QCOMPARE(r.body, QByteArray(R"({"grant_type":"uuid","uuid":"u1"})"));
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    QCOMPARE(r.header("x-app"), QByteArray("kitchen"));
    QCOMPARE(r.header("x-version-name"), QByteArray("2.0.0"));
    QCOMPARE(r.header("x-version-code"), QByteArray("174"));
    QCOMPARE(r.header("x-screen-width"), QByteArray("1280"));
    QCOMPARE(r.header("x-screen-height"), QByteArray("800"));
    QCOMPARE(r.header("x-screen-dpi"), QByteArray("96.5"));
    QCOMPARE(r.header("x-screen-orientation"), QByteArray("1"));
    // This value and the two after it depend on the machine, so they are computed the same way
    // here and not written out.
    QCOMPARE(r.header("x-thread-pool"), QByteArray::number(QThread::idealThreadCount()));
    QCOMPARE(r.header("x-os-version"), QSysInfo::kernelVersion().toLocal8Bit());
    QCOMPARE(r.header("x-architecture"), QSysInfo::currentCpuArchitecture().toLocal8Bit());
    // The model differs between machines, so its presence is all that is checked.
    QVERIFY(r.hasHeader("x-os-model"));
    QVERIFY(!r.hasHeader("authorization"));
    QVERIFY(!r.hasHeader("x-support-mode"));
}

// A 200 is taken as a success even when its body is useless; the expiry then lies in the past, so
// the next authorised call refreshes. A refusal leaves the expiry at 0.
void TstNVAPI::tokenReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("expiresAt");
    QTest::addColumn<QString>("message");
    // expires_in 30: the token is 30 s in the past at once.
    QTest::newRow("short lifetime") << 200 << QByteArray(R"({"access_token":"a","expires_in":30})") << false
                                    << qint64(970) << QString();
    // A missing lifetime counts as 0: 1000 + 0 - 60 = 940.
    QTest::newRow("no expires_in") << 200 << QByteArray(R"({"access_token":"a"})") << false << qint64(940)
                                   << QString();
    QTest::newRow("not json: empty tokens, expired") << 200 << QByteArray("hello") << false << qint64(940)
                                                     << QString();
    // The message shown is the client's own text for code 1007, while the server's "old" is kept
    // as the description.
    QTest::newRow("server code 1007") << 403 << QByteArray(R"({"code":1007,"message":"old"})") << true
                                      << qint64(0) << QStringLiteral("Версия программы устарела, обновите программу");
}

void TstNVAPI::tokenReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    QFETCH(qint64, expiresAt);
    QFETCH(QString, message);
    // Set up before the request, since a spy sees just the signals emitted after it is made.
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::raw(status, body));
    const Outcome o = take(m_api->requestToken("127", "u1"));
    QVERIFY(o.finished);
    QCOMPARE(o.failed, fails);
    QCOMPARE(m_api->expiresAt(), expiresAt);
    if (fails) {
        QVERIFY(o.isApiError);
        QCOMPARE(o.message, message);
        QCOMPARE(o.description, QStringLiteral("old"));
    }
    // The token request never counts as an API error.
    QCOMPARE(errors.size(), 0);
}

void TstNVAPI::expiredTokenRefreshesFirst()
{
    m_api->setWindowSize(1280, 800, 96.5, 1);
    login();
    // One second past the expiry of 4540, the first moment at which a refresh is due;
    // tokenValidUntilItsSecond() covers the second before.
    m_now->store(4541);
    // Takes the place of the reply set in login(), so the refreshed token can be told from the
    // first by its name.
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("A2", "R2", 3600)));
    m_server->route("POST", "/terminal/v2/sync-db", Reply::json(200, QJsonObject{{"timestamp", 5}}));

    const Outcome o = take(m_api->requestSyncDB({}, 7));
    QVERIFY(o.finished && !o.failed);
    QCOMPARE(o.result, QJsonObject({{"timestamp", 5}}));

    // The call made by the test comes second: the refresh goes out by itself, and the call waits
    // for it to use the new token.
    QCOMPARE(m_server->requests.size(), 2);
    const Request &refresh = m_server->requests.at(0);
    QCOMPARE(refresh.path, QByteArray("/terminal/v1/oauth/token"));
    // The refresh presents R1 from login(). It leaves out the screen and thread headers of the
    // first token request but keeps the system version.
    QCOMPARE(refresh.body, QByteArray(R"({"grant_type":"refresh_token","refresh_token":"R1"})"));
    QVERIFY(!refresh.hasHeader("x-screen-width"));
    QVERIFY(!refresh.hasHeader("x-thread-pool"));
    QVERIFY(!refresh.hasHeader("authorization"));
    QVERIFY(refresh.hasHeader("x-os-version"));
    const Request &call = m_server->requests.at(1);
    QCOMPARE(call.path, QByteArray("/terminal/v2/sync-db"));
    QCOMPARE(call.header("authorization"), QByteArray("Bearer A2"));
    // The new expiry is counted from the time of the refresh: 4541 + 3600 - 60 = 8081.
    QCOMPARE(m_api->expiresAt(), qint64(4541 + 3600 - 60));
}

void TstNVAPI::freshClientRefreshesFirst()
{
    // No token yet (a refused token request only sets the domain): the
    // expiry starts at 0, so the first authorised call asks for a refresh
    // (with an empty refresh token) before it is sent.
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(401, QJsonObject{}));
    QVERIFY(take(m_api->requestToken(HttpServer::domain(), "u1")).failed);
    QCOMPARE(m_api->expiresAt(), qint64(0));
    // Removes the refused request, so that index 0 below is the refresh and index 1 the upload.
    m_server->requests.clear();
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("A9", "R9", 3600)));
    m_server->route("POST", "/terminal/v1/logs", Reply::json(200, QJsonObject{}));
    const Outcome o = take(m_api->requestSendLogs(QJsonArray{QJsonObject{{"message", "m"}}}));
    QVERIFY(o.finished && !o.failed);
    QCOMPARE(m_server->requests.size(), 2);
    QCOMPARE(bodyOf(m_server->requests.at(0)).value("refresh_token").toString(), QString());
    QCOMPARE(m_server->requests.at(1).header("authorization"), QByteArray("Bearer A9"));
}

// The route is set although it must stay unused: a request sent by mistake would be recorded and
// caught by the last check.
void TstNVAPI::noDomainSendsNothing()
{
    // Before the first domain login an authorised call has no server to
    // ask: it fails at once with "host not found" and nothing is sent or
    // looked up.
    m_server->route("POST", "/terminal/v1/logs", Reply::json(200, QJsonObject{}));
    const Outcome o = take(m_api->requestSendLogs(QJsonArray{QJsonObject{{"message", "m"}}}));
    QVERIFY(o.finished && o.failed);
    QCOMPARE(o.networkCode, qint32(QNetworkReply::HostNotFoundError));
    QVERIFY(m_server->requests.isEmpty());
}

void TstNVAPI::tokenValidUntilItsSecond()
{
    login(); // expires at 4540
    m_server->route("POST", "/terminal/v1/logs", Reply::json(200, QJsonObject{}));
    // Exactly the second of expiry. The token is still good, so the upload is the sole request and
    // carries A1; at 4541 a refresh would go first.
    m_now->store(4540);
    QVERIFY(!take(m_api->requestSendLogs({})).failed);
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.at(0).path, QByteArray("/terminal/v1/logs"));
    // An empty list of logs is still sent, as an empty JSON array.
    QCOMPARE(m_server->requests.at(0).body, QByteArray("[]"));
    QCOMPARE(m_server->requests.at(0).header("authorization"), QByteArray("Bearer A1"));
}

// When the refresh is refused, the waiting call ends with the error of the refresh and is never
// sent itself.
void TstNVAPI::refusedRefreshFailsTheCall()
{
    login();
    m_now->store(5000);
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(401, QJsonObject{{"code", 1001}}));
    const Outcome o = take(m_api->requestSyncDB({}, 0));
    QVERIFY(o.failed && o.isApiError);
    // The client's text for code 1001, which came from the token request and not from the
    // synchronisation.
    QCOMPARE(o.message, QStringLiteral("Требуется uuid"));
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.at(0).path, QByteArray("/terminal/v1/oauth/token"));
    // A failed exchange normally emits errorRequest once, but a failure that comes from the
    // refresh does not.
    QCOMPARE(errors.size(), 0);
    // The tokens are unchanged.
    QCOMPARE(m_api->expiresAt(), qint64(4540));
}

// Four calls find the token expired, three from pool threads and one from the test's thread. They
// have to wait for one refresh: with rotating tokens a second one would present the used R1 and
// fail.
void TstNVAPI::concurrentCallsShareOneRefresh()
{
    login();
    m_now->store(5000);
    // A server that rotates refresh tokens: only the current one is accepted.
    auto current = std::make_shared<QString>("R1");
    // Shared with the handler below, so the test can read how many refreshes were granted.
    auto issued = std::make_shared<int>(0);
    // Accepts R1, counts it as number 1, makes R2 the current token and answers with N1. A second
    // request with R1 then no longer matches and gets a 401, which would fail its call.
    m_server->route("POST", "/terminal/v1/oauth/token", httptest::Handler([current, issued](const Request &r) {
        if (bodyOf(r).value("refresh_token").toString() != *current)
            return Reply::json(401, QJsonObject{{"code", 1001}});
        ++*issued;
        *current = QStringLiteral("R%1").arg(*issued + 1);
        // The delay keeps the refresh open, so the other calls meet it while it is under way and
        // not after it is done.
        return Reply::delayed(200, Reply::json(200, tokenReply(QStringLiteral("N%1").arg(*issued), *current, 3600)));
    }));
    m_server->route("POST", "/terminal/v1/logs", Reply::json(200, QJsonObject{}));

    QList<APIFuture> calls;
    for (int i = 0; i < 3; ++i) {
        // The test's thread is blocked until the call returns, so requestSendLogs() must hand back
        // its future without needing that thread's event loop.
        QFuture<APIFuture> made = QtConcurrent::run([api = m_api.get()] {
            return api->requestSendLogs(QJsonArray{1});
        });
        made.waitForFinished();
        calls.append(made.result());
    }
    calls.append(m_api->requestSendLogs(QJsonArray{2}));
    // Results are taken after all four calls have been made; taking one earlier would let its
    // refresh finish and hide the case being tested.
    for (const APIFuture &call : calls) {
        const Outcome o = take(call);
        QVERIFY(o.finished);
        QVERIFY2(!o.failed, qPrintable(o.message));
    }
    QCOMPARE(*issued, 1);
    // Counts refused refreshes as well, which the number of granted ones would not show.
    QCOMPARE(m_server->count("POST", "/terminal/v1/oauth/token"), 1);
    const QList<Request> logs = m_server->requestsTo("POST", "/terminal/v1/logs");
    QCOMPARE(logs.size(), 4);
    for (const Request &r : logs)
        QCOMPARE(r.header("authorization"), QByteArray("Bearer N1"));
}

// One return_only[] is written per table, in the order given and with repeats kept, and
// updated_after comes last. The watermark is passed on as it is, even when negative, and without
// tables there is no return_only[] at all.
void TstNVAPI::syncQuery_data()
{
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<qint64>("watermark");
    QTest::addColumn<QStringList>("query");
    QTest::newRow("two tables, negative watermark")
        << QStringList{"orders", "receipts"} << qint64(-30)
        << QStringList{"return_only[]=orders", "return_only[]=receipts", "updated_after=-30"};
    QTest::newRow("no tables") << QStringList{} << qint64(0) << QStringList{"updated_after=0"};
    QTest::newRow("a name twice") << QStringList{"a", "a"} << qint64(1700000000)
                                  << QStringList{"return_only[]=a", "return_only[]=a", "updated_after=1700000000"};
}

void TstNVAPI::syncQuery()
{
    QFETCH(QStringList, tables);
    QFETCH(qint64, watermark);
    QFETCH(QStringList, query);
    login();
    m_server->route("POST", "/terminal/v2/sync-db", Reply::json(200, QJsonObject{}));
    const QJsonArray rows{QJsonObject{{"table", "order"}, {"fields", QJsonObject{{"uuid", "o1"}, {"sum", 100}}}}};
    // An empty list takes the form with two arguments, so the default for the tables is tested
    // too.
    QVERIFY(!take(tables.isEmpty() ? m_api->requestSyncDB(rows, watermark)
                                   : m_api->requestSyncDB(rows, watermark, tables))
                 .failed);
    QCOMPARE(m_server->requests.size(), 1);
    const Request &r = m_server->requests.at(0);
    QStringList sent;
    // Names and values are joined in the order received, so the comparison also covers the order
    // of the query.
    for (const auto &[name, value] : r.query)
        sent << name + '=' + value;
    QCOMPARE(sent, query);
    // Members are sorted by name at both levels: "fields" before "table" and "sum" before "uuid",
    // unlike the order they were written in above.
    QCOMPARE(r.body, QByteArray(R"([{"fields":{"sum":100,"uuid":"o1"},"table":"order"}])"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer A1"));
    QCOMPARE(r.header("accept-encoding"), QByteArray("gzip"));
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    QVERIFY(!r.hasHeader("x-screen-width"));
}

// Three codes of the client's own stand beside those of Qt: 5001 for an encoding it does not take,
// 5002 for a body it cannot read, and 5003 for JSON of the wrong shape. isApiError is true just
// where the server sent an error status with a JSON object.
void TstNVAPI::syncReplies_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("isApiError");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonObject>("object");

    const QJsonObject data{{"timestamp", 1700000100}, {"tables", QJsonObject{{"orders", QJsonArray{}}}}};
    // The body stays plain JSON and just the header says "deflate", so the reply is refused by the
    // name of its encoding.
    Reply deflate = Reply::json(200, data);
    deflate.contentEncoding = "deflate";
    // Here the body really is gzip; the capitals in the header alone make it unknown, so the name
    // is compared with its case.
    Reply capitalGzip = Reply::raw(200, Gzip::compress(QJsonDocument(data).toJson()));
    capitalGzip.contentEncoding = "GZIP";

    QTest::newRow("gzip") << Reply::json(200, data, true) << false << false << 0 << data;
    QTest::newRow("plain") << Reply::json(200, data) << false << false << 0 << data;
    // Only an object (its "tables" an object when present) answers the exchange.
    QTest::newRow("top-level array") << Reply::json(200, QJsonArray{1, 2}) << true << false << 5003 << QJsonObject();
    QTest::newRow("tables as an array")
        << Reply::json(200, QJsonObject{{"timestamp", 1700000100}, {"tables", QJsonArray{}}}, true) << true << false
        << 5003 << QJsonObject();
    QTest::newRow("tables as a string") << Reply::json(200, QJsonObject{{"tables", "x"}}) << true << false << 5003
                                        << QJsonObject();
    // "tables" may be missing; its type is checked when it is there.
    QTest::newRow("without tables") << Reply::json(200, QJsonObject{{"timestamp", 7}}) << false << false << 0
                                    << QJsonObject{{"timestamp", 7}};
    QTest::newRow("deflate") << deflate << true << false << 5001 << QJsonObject();
    QTest::newRow("GZIP in capitals") << capitalGzip << true << false << 5001 << QJsonObject();
    QTest::newRow("empty 200") << Reply::raw(200, "") << true << false << 5002 << QJsonObject();
    // The encoding is accepted by name but the body does not unpack, which gives 5002 and not
    // 5001. The function is called on the spot because the header has to be changed after the
    // reply is made.
    QTest::newRow("gzip header, plain body") << [] {
        Reply r = Reply::raw(200, "{}");
        r.contentEncoding = "gzip";
        return r;
    }() << true << false << 5002 << QJsonObject();
    QTest::newRow("closed after the headers")
        << Reply::withMode(Reply::Mode::CloseAfterHeaders) << true << false << 5002 << QJsonObject();
    // With a JSON object in the body the code remains the one Qt gives for the status, and the
    // object itself reaches the caller.
    QTest::newRow("4xx with json") << Reply::json(422, QJsonObject{{"code", 1002}, {"message", "wait"}}) << true
                                   << true << int(QNetworkReply::UnknownContentError)
                                   << QJsonObject{{"code", 1002}, {"message", "wait"}};
    QTest::newRow("5xx gzip json") << Reply::json(500, QJsonObject{{"message", "down"}}, true) << true << true
                                   << int(QNetworkReply::InternalServerError) << QJsonObject{{"message", "down"}};
    // With no body to read, the status code gives way to 5002 and the failure is not an API error.
    QTest::newRow("4xx empty body") << Reply::raw(404, "") << true << false << 5002 << QJsonObject();
}

void TstNVAPI::syncReplies()
{
    QFETCH(Reply, reply);
    QFETCH(bool, fails);
    QFETCH(bool, isApiError);
    QFETCH(int, code);
    QFETCH(QJsonObject, object);
    login();
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("POST", "/terminal/v2/sync-db", reply);
    const Outcome o = take(m_api->requestSyncDB({}, 0, {"orders"}));
    QVERIFY(o.finished);
    QCOMPARE(o.failed, fails);
    // A failed exchange emits errorRequest exactly once, whichever of the failures it was, and a
    // good one not at all.
    QCOMPARE(errors.size(), fails ? 1 : 0);
    if (!fails) {
        QCOMPARE(o.result, object);
        return;
    }
    QCOMPARE(o.isApiError, isApiError);
    QCOMPARE(o.networkCode, code);
    // Holds the server's object for API errors and is empty for the failures the client found
    // itself.
    QCOMPARE(o.body, object);
    if (code == 5001)
        QCOMPARE(o.message, QStringLiteral("Неизвестный тип данных от сервера"));
    if (code == 5002)
        QCOMPARE(o.message, QStringLiteral("Неудалось разобрать ответ от сервера"));
    if (code == 5003)
        QCOMPARE(o.message, QStringLiteral("Ответ сервера не того вида, что ожидался"));
    // The row for status 500 has no "code", so its texts are not compared. For 1002 the client's
    // own text is the message and the server's "wait" the description.
    if (isApiError && object.contains("code")) {
        QCOMPARE(o.message, QStringLiteral("Запрос на регистрацию уже отправлен"));
        QCOMPARE(o.description, QStringLiteral("wait"));
    }
}

// For the log of a failed exchange the Outcome keeps the HTTP status and the start of the body,
// even where the code is one of the client's own.
void TstNVAPI::syncFailuresTellStatusAndFirstBytes_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("firstBytes");
    // 41 characters of page and 400 spaces, 441 bytes in all, so the cut at 200 bytes is really
    // put to use.
    const QByteArray page = "<html><body>502 Bad Gateway</body></html>" + QByteArray(400, ' ');
    QTest::newRow("502 with a page") << Reply::raw(502, page) << 5002 << 502 << page.left(200);
    // The reply is sent as gzip but the bytes expected are the unpacked text.
    QTest::newRow("500 with json") << Reply::json(500, QJsonObject{{"message", "down"}}, true)
                                   << int(QNetworkReply::InternalServerError) << 500
                                   << QByteArray(R"({"message":"down"})");
    QTest::newRow("200 with an array") << Reply::raw(200, "[{\"tables\":{}}]") << 5003 << 200
                                       << QByteArray("[{\"tables\":{}}]");
    // Twelve bytes are too few to unpack, so the raw compressed bytes are kept instead.
    QTest::newRow("truncated gzip") << [] {
        Reply r = Reply::raw(200, Gzip::compress("{\"tables\":{}}").left(12));
        r.contentEncoding = "gzip";
        return r;
    }() << 5002 << 200 << Gzip::compress("{\"tables\":{}}").left(12);
    // The connection closes before a status line, so the status is 0 and there are no bytes to
    // tell.
    QTest::newRow("no answer at all") << Reply::withMode(Reply::Mode::CloseAtOnce) << 5002 << 0 << QByteArray();
}

void TstNVAPI::syncFailuresTellStatusAndFirstBytes()
{
    QFETCH(Reply, reply);
    QFETCH(int, code);
    QFETCH(int, status);
    QFETCH(QByteArray, firstBytes);
    login();
    m_server->route("POST", "/terminal/v2/sync-db", reply);
    const Outcome o = take(m_api->requestSyncDB({}, 0));
    QVERIFY(o.failed);
    QCOMPARE(o.networkCode, code);
    QCOMPARE(o.httpStatus, status);
    QCOMPARE(o.firstBytes, firstBytes);
}

void TstNVAPI::syncTimeoutCounts()
{
    login();
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("POST", "/terminal/v2/sync-db", Reply::withMode(Reply::Mode::NoReply));
    // The last argument is the time-out for this one call, kept short so the test ends soon.
    const Outcome o = take(m_api->requestSyncDB({}, 0, {}, 300));
    QVERIFY(o.failed && !o.isApiError);
    // QNetworkReply::TimeoutError. It stays as it is and is not turned into 5002, although there
    // is no body to read either.
    QCOMPARE(o.networkCode, 4);
    QCOMPARE(errors.size(), 1);
}

// Log uploads read a reply just when it is gzip. Plain JSON counts as no object, on success and on
// failure alike, which differs from the exchange in syncReplies_data().
void TstNVAPI::sendLogs_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QJsonObject>("object");
    QTest::newRow("plain json 200: not gzip, so empty")
        << Reply::json(200, QJsonObject{{"saved", 2}}) << false << QJsonObject();
    QTest::newRow("gzip json 200") << Reply::json(200, QJsonObject{{"saved", 2}}, true) << false
                                   << QJsonObject{{"saved", 2}};
    QTest::newRow("4xx plain json: empty body") << Reply::json(400, QJsonObject{{"code", 1004}}) << true
                                                << QJsonObject();
    QTest::newRow("4xx gzip json") << Reply::json(400, QJsonObject{{"code", 1004}}, true) << true
                                   << QJsonObject{{"code", 1004}};
    QTest::newRow("time-out") << Reply::withMode(Reply::Mode::NoReply) << true << QJsonObject();
}

void TstNVAPI::sendLogs()
{
    QFETCH(Reply, reply);
    QFETCH(bool, fails);
    QFETCH(QJsonObject, object);
    login();
    // Shortens the wait for the row in which the server does not answer.
    m_api->setTimeouts({10000, 300});
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("POST", "/terminal/v1/logs", reply);
    const QJsonArray logs{QJsonObject{{"timestamp", 1}, {"level", 2}, {"message", "m"},
                                      {"file", "f.cpp"}, {"line", 3}, {"function", "fn"}}};
    const Outcome o = take(m_api->requestSendLogs(logs));
    QVERIFY(o.finished);
    QCOMPARE(o.failed, fails);
    // The object from the server is in body after a failure and in result after a success.
    if (fails)
        QCOMPARE(o.body, object);
    else
        QCOMPARE(o.result, object);
    // Log uploads never count as API errors.
    QCOMPARE(errors.size(), 0);
    const Request &r = m_server->requests.at(0);
    // Parsed before comparing, since the content matters here and not the order of the members.
    QCOMPARE(QJsonDocument::fromJson(r.body).array(), logs);
    QCOMPARE(r.header("accept-encoding"), QByteArray("gzip"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer A1"));
}

void TstNVAPI::supportModeHeader()
{
    // Also empties the request list, so the loop below can count on positions 0 to 4.
    login();
    m_server->route("POST", "/terminal/v1/logs", Reply::json(200, QJsonObject{}));
    m_server->route("POST", "/terminal/v2/sync-db", Reply::json(200, QJsonObject{}));
    // Two requests before the switch and three after it; what they return is ignored, as the
    // headers alone are checked.
    take(m_api->requestSendLogs({}));
    take(m_api->requestToken("127", "u1"));
    QVERIFY(!m_api->isSupportMode());
    // Takes effect on the same client at once, for authorised calls and token requests alike.
    m_api->useSupportMode();
    QVERIFY(m_api->isSupportMode());
    take(m_api->requestSendLogs({}));
    take(m_api->requestSyncDB({}, 0));
    take(m_api->requestToken("127", "u1"));
    QCOMPARE(m_server->requests.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Request &r = m_server->requests.at(i);
        // Positions 0 and 1 are the upload and token request sent before the switch.
        if (i < 2)
            QVERIFY2(!r.hasHeader("x-support-mode"), r.path.constData());
        else
            QCOMPARE(r.header("x-support-mode"), QByteArray("1"));
    }
}

void TstNVAPI::registrationAndPing()
{
    m_api->setWindowSize(1024, 768, 120, 2);
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("POST", "/terminal/v1/registration", Reply::json(200, QJsonObject{{"status", "sent"}}));
    // An error status with a body that is no JSON, which would fail another request.
    m_server->route("POST", "/terminal/v1/ping", Reply::raw(500, "down"));
    const Outcome reg = take(m_api->requestRegistration("127", "u7"));
    QVERIFY(!reg.failed);
    QCOMPARE(reg.result, QJsonObject({{"status", "sent"}}));
    // Registration stores nothing.
    QCOMPARE(m_api->expiresAt(), qint64(0));
    const Request &r = m_server->requests.at(0);
    QCOMPARE(r.body, QByteArray(R"({"uuid":"u7"})"));
    QCOMPARE(r.header("x-screen-dpi"), QByteArray("120"));
    QCOMPARE(r.header("x-screen-orientation"), QByteArray("2"));
    QVERIFY(!r.hasHeader("authorization"));

    // The ping measures the round trip whatever the reply says.
    const Outcome ping = take(m_api->requestPing());
    QVERIFY(!ping.failed);
    QVERIFY(ping.result.value("ping").isDouble());
    // The time depends on the machine and may round to nothing, so 0 is accepted.
    QVERIFY(ping.result.value("ping").toDouble() >= 0);
    const Request &p = m_server->requests.at(1);
    QCOMPARE(p.body, QByteArray());
    QVERIFY(!p.hasHeader("authorization"));
    // The ping goes out with an empty body and fewer headers: the version is there, the system and
    // the token are not.
    QVERIFY(!p.hasHeader("x-os-version"));
    QVERIFY(p.hasHeader("x-version-code"));
    QCOMPARE(errors.size(), 0);
}

// The warnings column counts the log records that say an SSL error was ignored. One is expected
// when the switch is on, and none when the certificate was accepted or the connection refused.
void TstNVAPI::tls_data()
{
    QTest::addColumn<int>("trust"); // 0 nothing, 1 the test authority, 2 ignore errors
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("warnings");
    QTest::newRow("untrusted") << 0 << false << 0;
    QTest::newRow("trusted test authority") << 1 << true << 0;
    QTest::newRow("ignore switch") << 2 << true << 1;
}

void TstNVAPI::tls()
{
    QFETCH(int, trust);
    QFETCH(bool, succeeds);
    QFETCH(int, warnings);
    // Made before the server and the client, so it is already listening when the first of them
    // logs.
    modelsupport::LogCapture capture;
    HttpServer server(HttpServer::Tls);
    server.route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("T", "R", 3600)));
    // Unlike init(), this never calls useHttps(), so the test also shows that HTTPS is the
    // default.
    NVAPI api;
    api.setHost(server.host());
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities in every row, so the outcome does not depend on what the
    // machine trusts. An empty list leaves nothing to verify the certificate with.
    config.setCaCertificates(trust == 1 ? QList<QSslCertificate>{httptest::caCertificate()}
                                        : QList<QSslCertificate>{});
    // Has to be set before the request, as it decides the handshake of the connection that the
    // request opens.
    api.setSslConfiguration(config);
    if (trust == 2)
        api.useIgnoreSslError(true);

    const Outcome o = take(api.requestToken(HttpServer::domain(), "u1"));
    QVERIFY(o.finished);
    QCOMPARE(o.failed, !succeeds);
    if (!succeeds) {
        QCOMPARE(o.message, QStringLiteral("Не удалось установить связь по протоколу SSL/TLS"));
        // The handshake fails before any HTTP is sent, so the uuid and headers did not reach the
        // server.
        QCOMPARE(server.requests.size(), 0);
    } else {
        QCOMPARE(o.result.value("access_token").toString(), QStringLiteral("T"));
        QCOMPARE(server.requests.size(), 1);
    }
    QCOMPARE(capture.matching(QStringLiteral("[NETWORK] op=ssl status=ignored"), 2).size(), warnings);
    // No token reaches a log record.
    for (const modelsupport::LogRecord &r : capture.records())
        QVERIFY2(!r.text.contains("Bearer") && !r.text.contains("\"T\""), qPrintable(r.text));
}

QTEST_GUILESS_MAIN(TstNVAPI)
#include "tst_nvapi.moc"
