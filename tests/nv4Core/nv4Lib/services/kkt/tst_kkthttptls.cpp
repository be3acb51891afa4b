/*
 * Posts a small command to a local TLS server through AsyncHttpReply and checks that the
 * certificate decides whether it arrives. tls_data() supplies the ignore flag and the number of
 * servers; tls() sets up a new server and request for each round and counts the logged warnings
 * after the last one.
 */
#include <QNetworkReply>
#include <QTest>

#include "httptestsupport.h"
#include "kkt/shared/asynchttpreply.h"
#include "modelsupport.h"

using httptest::HttpServer;
using httptest::Reply;

// The register library's HTTP calls against the TLS test server: certificates
// are verified unless the driver asks to ignore their errors, which then logs
// a warning through the one logging call every time it takes effect.
class TstKktHttpTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tls_data();
    void tls();
};

void TstKktHttpTls::tls_data()
{
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<int>("servers");
    QTest::newRow("verified") << false << 1;
    // Two servers show that the warning is logged for each, not just once per run.
    QTest::newRow("ignored on two servers") << true << 2;
}

void TstKktHttpTls::tls()
{
    QFETCH(bool, ignoreErrors);
    QFETCH(int, servers);
    modelsupport::LogCapture capture;
    for (int i = 0; i < servers; ++i) {
        HttpServer server(HttpServer::Tls);
        server.route("POST", "/cmd", Reply::raw(200, "{\"ok\":true}"));
        QNetworkRequest request(server.url(QStringLiteral("/cmd")));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // With no CA certificates the server's certificate cannot be verified, so the flag alone
        // decides the outcome.
        config.setCaCertificates({});
        request.setSslConfiguration(config);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

        const QFuture<QNetworkReply *> future =
            KktPrintingShared::AsyncHttpReply::post(request, QByteArrayLiteral("{}"), ignoreErrors, 10000);
        // Waiting this way keeps the event loop running; calling result() on an unfinished future
        // would block it.
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 15000));
        QNetworkReply *reply = future.result();
        if (ignoreErrors) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray("{\"ok\":true}"));
            QCOMPARE(server.requests.size(), 1);
        } else {
            // The handshake fails before any HTTP is sent, so the server records no request.
            QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
            QVERIFY(server.requests.isEmpty());
        }
        reply->deleteLater();
    }
    QCOMPARE(capture.matching(QStringLiteral("[NETWORK] op=ssl status=ignored"), 2).size(), ignoreErrors ? servers : 0);
}

QTEST_MAIN(TstKktHttpTls)
#include "tst_kkthttptls.moc"
