/*
 * Sends requests through AsyncHttpReply to an HttpServer living in the test process, and compares
 * the outcome of the future with what the server recorded. Tests add a route, start a request and
 * pass the future to take(), which turns a result or a NetworkException into a plain Outcome. An
 * HTTP error status or a failed TLS handshake still completes the future with a reply whose
 * error() is set, while a time-out fails the future. Waiting has to keep the event loop turning,
 * because requests are not sent until it does.
 */
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "httptestsupport.h"
#include "modelsupport.h"
#include "shared/asynchttpreply.h"
#include "shared/networkexception.h"
#include "shared/threadstorage.h"

using httptest::HttpServer;
using httptest::Reply;

// The reply layer against the test server: verbs, replies of every status,
// time-outs from the GUI thread and from pool threads, and TLS.
class TstAsyncHttpReply : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verbsReachTheServer_data();
    void verbsReachTheServer();
    void errorStatusCompletesWithTheReply();
    void timeoutFailsOnce_data();
    void timeoutFailsOnce();
    void timedOutReplyIsReleased();
    void tls_data();
    void tls();
};

namespace {

using Send = std::function<QFuture<QNetworkReply *>(const QNetworkRequest &)>;

// Holds either a reply or a failure. When failed is set, reply stays null; a code of 0 with the
// text "did not finish" means that the wait itself ran out. The struct does not free the reply, so
// the tests call deleteLater() on it.
struct Outcome
{
    QNetworkReply *reply = nullptr;
    bool failed = false;
    qint32 code = 0;
    QString message;
};

// Waits for the future on the test's event loop and takes its outcome.
Outcome take(QFuture<QNetworkReply *> future)
{
    Outcome outcome;
    // The limit of 15000 lies above the largest time-out passed in these tests, 10000, so a
    // request's own time-out shows up before this one.
    if (!testsupport::waitForFinished(future, 15000)) {
        outcome.failed = true;
        outcome.message = QStringLiteral("did not finish");
        return outcome;
    }
    try {
        // result() rethrows the exception stored in the future. Only NetworkException is turned
        // into an Outcome; another type would leave this function.
        outcome.reply = future.result();
    } catch (const NetworkException &e) {
        outcome.failed = true;
        outcome.code = e.errorCode();
        outcome.message = e.message();
    }
    return outcome;
}

QNetworkRequest jsonRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    return request;
}

} // namespace

void TstAsyncHttpReply::verbsReachTheServer_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("get") << QByteArray("GET") << QByteArray();
    QTest::newRow("post") << QByteArray("POST") << QByteArray("[1,2]");
    QTest::newRow("put") << QByteArray("PUT") << QByteArray("{\"a\":1}");
    QTest::newRow("patch") << QByteArray("PATCH") << QByteArray("{\"b\":2}");
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray();
}

void TstAsyncHttpReply::verbsReachTheServer()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, body);
    HttpServer server;
    // The route is registered without the query: the request goes to /r?x=1, and the server
    // reports the path as /r.
    server.route(verb, "/r", Reply::raw(200, "{\"ok\":true}"));
    QNetworkRequest request(server.url(QStringLiteral("/r?x=1")));
    request.setRawHeader("Content-Type", "application/json");
    QFuture<QNetworkReply *> future;
    // GET passes no time-out and relies on the default. The last branch takes whatever is not
    // named before it, so a new verb row needs its own branch or it would be sent as DELETE.
    if (verb == "GET")
        future = AsyncHttpReply::get(request, false);
    else if (verb == "POST")
        future = AsyncHttpReply::post(request, body, false, 5000);
    else if (verb == "PUT")
        future = AsyncHttpReply::put(request, body, false, 5000);
    else if (verb == "PATCH")
        future = AsyncHttpReply::patch(request, body, false, 5000);
    else
        future = AsyncHttpReply::deleteResource(request, false, 5000);
    // Nothing is sent before the event loop turns.
    QVERIFY(server.requests.isEmpty());

    const Outcome outcome = take(future);
    QVERIFY2(!outcome.failed, qPrintable(outcome.message));
    QCOMPARE(outcome.reply->error(), QNetworkReply::NoError);
    QCOMPARE(outcome.reply->readAll(), QByteArray("{\"ok\":true}"));
    // The reply must live in the main thread, where the test reads it and where the event loop
    // later carries out deleteLater().
    QCOMPARE(outcome.reply->thread(), QCoreApplication::instance()->thread());
    outcome.reply->deleteLater();

    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.at(0).method, verb);
    QCOMPARE(server.requests.at(0).path, QByteArray("/r"));
    QCOMPARE(server.requests.at(0).body, body);
}

void TstAsyncHttpReply::errorStatusCompletesWithTheReply()
{
    HttpServer server;
    server.route("POST", "/missing", Reply::raw(404, "{\"code\":7}"));
    const Outcome outcome =
        take(AsyncHttpReply::post(jsonRequest(server.url(QStringLiteral("/missing"))), "{}", false, 5000));
    // A 404 is an answer, not a failure of the future: the caller finds the status, Qt's
    // ContentNotFoundError and the still unread body in the reply.
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.reply);
    QCOMPARE(outcome.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QCOMPARE(outcome.reply->error(), QNetworkReply::ContentNotFoundError);
    QCOMPARE(outcome.reply->readAll(), QByteArray("{\"code\":7}"));
    outcome.reply->deleteLater();
}

void TstAsyncHttpReply::timeoutFailsOnce_data()
{
    QTest::addColumn<bool>("fromPool");
    QTest::newRow("gui thread") << false;
    QTest::newRow("pool thread") << true;
}

void TstAsyncHttpReply::timeoutFailsOnce()
{
    QFETCH(bool, fromPool);
    HttpServer server;
    // The answer is held back for 2000 against a request limit of 300, so the time-out comes first
    // and the late answer follows about 1700 later.
    server.route("POST", "/slow", Reply::delayed(2000));
    const QNetworkRequest request = jsonRequest(server.url(QStringLiteral("/slow")));

    QFuture<QNetworkReply *> future;
    if (fromPool) {
        // run() wraps the returned future in another one. The outer future finishes as soon as
        // post() returns; the inner one, its result, finishes with the request.
        QFuture<QFuture<QNetworkReply *>> made =
            QtConcurrent::run([request] { return AsyncHttpReply::post(request, "{}", false, 300); });
        // This blocks the main thread, so post() has to return without waiting for the main event
        // loop; otherwise the two would wait for each other.
        made.waitForFinished();
        future = made.result();
    } else {
        future = AsyncHttpReply::post(request, "{}", false, 300);
    }
    QFutureWatcher<QNetworkReply *> watcher;
    // The spy is connected before setFuture(), so that no finished signal can be missed.
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);

    const Outcome outcome = take(future);
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.code, 4);
    QCOMPARE(outcome.message, QStringLiteral("Время ожидания подключения к серверу истекло"));
    // Even after the server's late answer the future has finished once and
    // still holds the time-out.
    QVERIFY(httptest::waitFor([&] { return server.answered == 1; }));
    // Gives a second finished signal, if the late answer caused one, time to be delivered before
    // the count is checked.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    // A late answer must not add a result to a future that has already failed.
    QCOMPARE(future.resultCount(), 0);
    QCOMPARE(take(future).code, 4);
}

void TstAsyncHttpReply::timedOutReplyIsReleased()
{
    HttpServer server;
    server.route("GET", "/never", Reply::withMode(Reply::Mode::NoReply));
    const Outcome outcome = take(AsyncHttpReply::get(QNetworkRequest(server.url(QStringLiteral("/never"))), false, 200));
    QCOMPARE(outcome.code, 4);
    // Replies are children of the manager that made them, so an empty list means that the
    // timed-out one is gone. Deletion may wait for the event loop, hence the polling. A reply
    // still alive under this manager from an earlier test would also keep the list from emptying.
    QVERIFY(httptest::waitFor([] {
        return ThreadStorage::qnam()->findChildren<QNetworkReply *>().isEmpty();
    }));
}

void TstAsyncHttpReply::tls_data()
{
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<bool>("succeeds");
    // The number of "ignored" log entries expected. Only the row that really passes over
    // certificate errors has one.
    QTest::addColumn<int>("warnings");
    QTest::newRow("untrusted certificate") << false << false << false << 0;
    QTest::newRow("trusted by the request's configuration") << true << false << true << 0;
    QTest::newRow("untrusted, errors ignored") << false << true << true << 1;
}

void TstAsyncHttpReply::tls()
{
    QFETCH(bool, trustTestCa);
    QFETCH(bool, ignoreErrors);
    QFETCH(bool, succeeds);
    QFETCH(int, warnings);
    // Must exist before the request starts, since the entries counted at the end are logged while
    // it runs.
    modelsupport::LogCapture capture;
    HttpServer server(HttpServer::Tls);
    server.route("GET", "/secure", Reply::raw(200, "{}"));
    QNetworkRequest request(server.url(QStringLiteral("/secure")));
    // This is a copy, so changing its authorities affects this request alone and not the
    // application's default configuration.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Never the system store: either only the test authority or none.
    config.setCaCertificates(trustTestCa ? QList<QSslCertificate>{httptest::caCertificate()}
                                         : QList<QSslCertificate>{});
    request.setSslConfiguration(config);

    const Outcome outcome = take(AsyncHttpReply::get(request, ignoreErrors, 10000));
    QVERIFY(!outcome.failed);
    if (succeeds) {
        QCOMPARE(outcome.reply->error(), QNetworkReply::NoError);
        QCOMPARE(server.requests.size(), 1);
    } else {
        QCOMPARE(outcome.reply->error(), QNetworkReply::SslHandshakeFailedError);
        // The handshake fails before any HTTP is exchanged, so the server must not have seen a
        // request.
        QVERIFY(server.requests.isEmpty());
    }
    outcome.reply->deleteLater();
    QCOMPARE(capture.matching(QStringLiteral("[NETWORK] op=ssl status=ignored"), 2).size(), warnings);
}

QTEST_GUILESS_MAIN(TstAsyncHttpReply)
#include "tst_asynchttpreply.moc"
