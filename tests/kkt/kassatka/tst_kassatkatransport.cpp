/*
 * Runs KassatkaKkt_driver against a local HTTP or TLS server and checks both ends: what the server
 * received and what the returned future holds. A test usually sets the connection parameters,
 * calls execTask(), lets the event loop turn in settles(), and then reads the answer and the
 * server's recorded requests. The tests share the default TLS configuration of the process.
 * initTestCase() adds the test authority to it, cleanupTestCase() puts the old one back, and the
 * test of an untrusted server swaps it for its own duration.
 */
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTest>
#include <QUuid>

#include "httptestsupport.h"
#include "kkt/device/factorypasswords.h"
#include "kkt/kassatka/kassatkakktdriver.h"
#include "kkt/shared/networkexception.h"

using Answer = KassatkaKkt_driver::KassatkaAnswer;

namespace {

const QByteArray noOperationPath = "/fr/api/v2/NoOperation";

// Waits (turning the event loop) for the future; false when it did not finish.
template<typename T>
bool settles(const QFuture<T> &future, int timeoutMs = 10000)
{
    // Qt Network delivers its replies through the event loop, so blocking on the future in this
    // thread could keep it from ever finishing.
    return httptest::waitFor([&] { return future.isFinished(); }, timeoutMs);
}

// The network error a future without an answer ended with; -1 when it ended
// otherwise.
template<typename T>
int timeoutErrorOf(const QFuture<T> &future, QString *message = nullptr)
{
    try {
        // Waiting on a future rethrows the exception stored in it, which is how the error is read.
        // waitForFinished() is not const, hence the copy, which shares its state with the
        // original.
        QFuture<T>(future).waitForFinished();
    } catch (const KktPrintingShared::NetworkException &e) {
        if (message)
            *message = e.message();
        return int(e.error());
    }
    return -1;
}

} // namespace

class TstKassatkaTransport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void addressChoosesModeAndUrl_data();
    void addressChoosesModeAndUrl();
    void lanRequestCarriesItsFieldsAndFreshRequestId();
    void emptyCommandAnswersWithoutTraffic();
    void replyReading_data();
    void replyReading();
    void cloudWithClientCertificate();
    void cloudWithoutClientCertificateFails();
    void cloudServerNotTrustedFails();
    void silentRegisterTimesOut();
    void checkConnection_data();
    void checkConnection();

private:
    // The TLS configuration as it was before the test authority was added. It is needed to restore
    // the default at the end, and in between as the configuration that does not trust the test
    // server.
    QSslConfiguration m_systemDefault;
};

void TstKassatkaTransport::initTestCase()
{
    // The cloud mode trusts what the default TLS configuration trusts: the
    // test authority of the test server is added to it.
    m_systemDefault = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = m_systemDefault;
    // The authority is added to a copy, next to those already there. Nothing changes for new
    // connections until the copy is set as the default.
    trusting.addCaCertificates(QList<QSslCertificate>{httptest::caCertificate()});
    QSslConfiguration::setDefaultConfiguration(trusting);
}

void TstKassatkaTransport::cleanupTestCase()
{
    QSslConfiguration::setDefaultConfiguration(m_systemDefault);
}

void TstKassatkaTransport::addressChoosesModeAndUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<QString>("url");
    QTest::newRow("cloud in capitals, blanks and slashes")
        << " HTTPS://h/x// " << true << "https://h/x/fr/api/v2/NoOperation";
    QTest::newRow("lan in capitals") << "HTTP://10.0.0.5:8080/" << false << "http://10.0.0.5:8080/fr/api/v2/NoOperation";
    QTest::newRow("lan") << "http://192.168.1.20" << false << "http://192.168.1.20/fr/api/v2/NoOperation";
}

void TstKassatkaTransport::addressChoosesModeAndUrl()
{
    QFETCH(QString, address);
    QFETCH(bool, cloud);
    QFETCH(QString, url);
    KassatkaKkt_driver driver;
    driver.setConnectionParams(address, QString(), QString(), QStringLiteral("u"), QStringLiteral("d"));
    QCOMPARE(driver.isCloud(), cloud);
    QCOMPARE(driver.commandUrl(QStringLiteral("NoOperation")).toString(), url);
    // The user id is passed in for both modes, but the driver keeps it only in cloud mode.
    QCOMPARE(driver.userId(), cloud ? QStringLiteral("u") : QString());
}

void TstKassatkaTransport::lanRequestCarriesItsFieldsAndFreshRequestId()
{
    httptest::HttpServer server;
    server.replyBody = R"({"Response":{"Error":0}})";
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(QString()).toString(), QString(), QString(), QStringLiteral("u"),
                               QStringLiteral("d"));
    // The request brings its own "RequestId", which the driver must replace. It is sent twice
    // unchanged, to show that each sending gets a new id.
    const QJsonObject request{{QStringLiteral("Password"), 30}, {QStringLiteral("RequestId"), QStringLiteral("mine")}};
    const QFuture<Answer> first = driver.execTask(QStringLiteral("StateReport"), request);
    const QFuture<Answer> second = driver.execTask(QStringLiteral("StateReport"), request);
    QVERIFY(settles(first));
    QVERIFY(settles(second));
    QCOMPARE(first.result().errorCode, 0);
    QCOMPARE(first.result().answer, QStringLiteral(R"({"Response":{"Error":0}})"));

    QCOMPARE(server.count("POST", "/fr/api/v2/StateReport"), 2);
    const httptest::Request sent = server.requests.at(0);
    QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
    // The test values contain no blanks, so a blank in the body could only come from indented
    // JSON.
    QVERIFY(!sent.body.contains(' '));
    const QJsonObject body = sent.json().object();
    // keys() returns the names sorted, so the order of this list is certain. It also shows that a
    // local request carries neither "ClientId" nor "Device", though both values were given to the
    // driver.
    QCOMPARE(body.keys(), (QStringList{"Password", "RequestId"}));
    QCOMPARE(body.value("Password").toInt(), 30);
    const QString id = body.value("RequestId").toString();
    QVERIFY(id != QStringLiteral("mine"));
    // Parsing the id and printing it again must give the same text. That holds only for a valid
    // UUID in lower case without braces; other text would parse to the null UUID and come back
    // different.
    QCOMPARE(QUuid(id).toString(QUuid::WithoutBraces), id);
    QVERIFY(id != server.requests.at(1).json().object().value("RequestId").toString());
}

void TstKassatkaTransport::emptyCommandAnswersWithoutTraffic()
{
    httptest::HttpServer server;
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(QString()).toString(), QString(), QString(), QString(), QString());
    const QFuture<Answer> future = driver.execTask(QString(), QJsonObject{{"Password", 30}});
    // The future is already finished when execTask() returns, so no waiting is needed. The code -9
    // marks the empty command, with neither an answer nor an error text.
    QVERIFY(future.isFinished());
    QCOMPARE(future.result().errorCode, -9);
    QVERIFY(future.result().answer.isEmpty());
    QVERIFY(future.result().error.isEmpty());
    // Gives a connection opened late the time to show up. Connections are counted, not requests,
    // so even one that sent nothing would be noticed.
    QTest::qWait(100);
    QCOMPARE(server.connections, 0);
}

// An error code counts only inside a "Response" object: {"Error":79} at the top level reads as 0.
// The error text is taken only if it is a string, so an array leaves it empty, and code 0 leaves
// it empty even when a message came along. An answer that is not JSON gets the driver's own code
// and text, keeps its body and counts as an unknown outcome.
void TstKassatkaTransport::replyReading_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("bodyKept");
    QTest::addColumn<bool>("unknown");
    QTest::newRow("register error 0") << 200 << QByteArray(R"({"Response":{"Error":0,"ErrorMessages":"x"}})") << 0
                                      << QString() << true << false;
    QTest::newRow("not JSON") << 200 << QByteArray("plain words") << KassatkaKkt_driver::malformedAnswerCode
                              << KassatkaKkt_driver::malformedAnswerText() << true << true;
    QTest::newRow("an HTML page") << 200 << QByteArray("<html>busy") << KassatkaKkt_driver::malformedAnswerCode
                                  << KassatkaKkt_driver::malformedAnswerText() << true << true;
    QTest::newRow("no Response") << 200 << QByteArray(R"({"Error":79})") << 0 << QString() << true << false;
    QTest::newRow("Response not an object") << 200 << QByteArray(R"({"Response":[79]})") << 0 << QString() << true
                                            << false;
    QTest::newRow("register error with text")
        << 200 << QByteArray(R"({"Response":{"Error":79,"ErrorMessages":"Смена превысила 24 часа"}})") << 79
        << QStringLiteral("Смена превысила 24 часа") << true << false;
    QTest::newRow("register error with an array")
        << 200 << QByteArray(R"({"Response":{"Error":79,"ErrorMessages":["a"]}})") << 79 << QString() << true << false;
    // The register's own error is its refusal, whatever the status.
    QTest::newRow("HTTP 500 with the register's error")
        << 500 << QByteArray(R"({"Response":{"Error":79,"ErrorMessages":"x"}})") << 79 << QStringLiteral("x") << true
        << false;
    QTest::newRow("HTTP 404 with the register's error")
        << 404 << QByteArray(R"({"Response":{"Error":12,"ErrorMessages":"y"}})") << 12 << QStringLiteral("y") << true
        << false;
    // A proxy's or server's page: a 5xx after the request went out may
    // follow a command the register did; a 4xx is the server's refusal.
    const QByteArray page("<html><body>Bad Gateway</body></html>");
    struct Page
    {
        int status;
        QNetworkReply::NetworkError error;
        bool unknown;
    };
    const QList<Page> pages{{500, QNetworkReply::InternalServerError, true},
                            {502, QNetworkReply::UnknownServerError, true},
                            {503, QNetworkReply::ServiceUnavailableError, true},
                            {504, QNetworkReply::UnknownServerError, true},
                            {400, QNetworkReply::ProtocolInvalidOperationError, false},
                            {401, QNetworkReply::AuthenticationRequiredError, false},
                            {404, QNetworkReply::ContentNotFoundError, false}};
    // A page without the register's own error takes the HTTP status as its code: 502 gives the
    // code 502 and a text ending in "HTTP 502". One flag fills the last two columns, because the
    // body is kept exactly when the outcome is unknown. A 404 page is therefore dropped.
    for (const Page &p : pages)
        QTest::addRow("HTTP %d page", p.status) << p.status << page << p.status
                                                << QStringLiteral("ККТ ответила ошибкой HTTP %1").arg(p.status)
                                                << p.unknown << p.unknown;
    // Being valid JSON is not enough. Without a "Response" object the body is treated like a
    // server's page and the status decides.
    QTest::newRow("HTTP 500, JSON not the register's")
        << 500 << QByteArray(R"({"error":"internal"})") << 500
        << QStringLiteral("ККТ ответила ошибкой HTTP 500") << true << true;
}

void TstKassatkaTransport::replyReading()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(bool, bodyKept);
    QFETCH(bool, unknown);
    httptest::HttpServer server;
    server.route("POST", "/fr/api/v2/Complex", httptest::Reply::raw(status, body));
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(QString()).toString(), QString(), QString(), QString(), QString());
    const QFuture<Answer> future = driver.execTask(QStringLiteral("Complex"), QJsonObject());
    QVERIFY(settles(future));
    const Answer answer = future.result();
    QCOMPARE(answer.errorCode, code);
    QCOMPARE(answer.outcomeUnknown, unknown);
    // The bodies are UTF-8 and one of them holds Cyrillic text, so the comparison also covers the
    // decoding.
    QCOMPARE(answer.answer, bodyKept ? QString::fromUtf8(body) : QString());
    if (error == QLatin1String("*"))
        QVERIFY(!answer.error.isEmpty());
    else
        QCOMPARE(answer.error, error);
    // One request each: nothing is sent again.
    QCOMPARE(server.count("POST", "/fr/api/v2/Complex"), 1);
}

void TstKassatkaTransport::cloudWithClientCertificate()
{
    httptest::HttpServer server(httptest::HttpServer::TlsClientCert);
    server.replyBody = R"({"Response":{"Error":0}})";
    KassatkaKkt_driver driver;
    // Capitals, blanks and extra slashes are used here against a real TLS server, and the "/cloud"
    // prefix must survive in front of the command path.
    driver.setConnectionParams(QStringLiteral(" HTTPS://127.0.0.1:%1/cloud// ").arg(server.port()),
                               httptest::clientCertificatePath(), httptest::clientKeyPath(),
                               QStringLiteral("user-7"), QStringLiteral("kitchen-1"));
    QVERIFY(driver.isCloud());
    // The request already has "ClientId" and "Device" with old values. In cloud mode the driver's
    // own parameters must replace them, while the password is left as it was.
    const QFuture<Answer> future = driver.execTask(
        QStringLiteral("StateReport"), QJsonObject{{"Password", 30}, {"ClientId", "old"}, {"Device", "old"}});
    QVERIFY(settles(future));
    QCOMPARE(future.result().errorCode, 0);
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.at(0).path, QByteArray("/cloud/fr/api/v2/StateReport"));
    const QJsonObject body = server.requests.at(0).json().object();
    QCOMPARE(body.value("ClientId").toString(), QStringLiteral("user-7"));
    QCOMPARE(body.value("Device").toString(), QStringLiteral("kitchen-1"));
    QCOMPARE(body.value("Password").toInt(), 30);
    QVERIFY(!body.value("RequestId").toString().isEmpty());
}

// The server asks for a client certificate and the given file does not exist. The failure arrives
// as an ordinary answer with a positive code, not as an exception like a timeout. No request may
// reach the server.
void TstKassatkaTransport::cloudWithoutClientCertificateFails()
{
    httptest::HttpServer server(httptest::HttpServer::TlsClientCert);
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(QString()).toString(), QStringLiteral("/nonexistent/client.pem"),
                               QString(), QString(), QString());
    const QFuture<Answer> future = driver.execTask(QStringLiteral("StateReport"), QJsonObject());
    QVERIFY(settles(future));
    QVERIFY(future.result().errorCode > 0);
    QVERIFY(future.result().answer.isEmpty());
    QVERIFY(server.requests.isEmpty());
}

void TstKassatkaTransport::cloudServerNotTrustedFails()
{
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // Takes the test authority away, so the server's certificate no longer leads to a trusted one.
    // The client certificate is valid here, which leaves the server's side as the only reason for
    // the handshake to fail.
    QSslConfiguration::setDefaultConfiguration(m_systemDefault);
    httptest::HttpServer server(httptest::HttpServer::TlsClientCert);
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(QString()).toString(), httptest::clientCertificatePath(),
                               httptest::clientKeyPath(), QString(), QString());
    const QFuture<Answer> future = driver.execTask(QStringLiteral("StateReport"), QJsonObject());
    const bool settled = settles(future);
    // Restored before the first check, because a failed QVERIFY leaves the function at once. The
    // tests after it would then run without the test authority.
    QSslConfiguration::setDefaultConfiguration(trusting);
    QVERIFY(settled);
    QCOMPARE(future.result().errorCode, int(QNetworkReply::SslHandshakeFailedError));
    QVERIFY(server.requests.isEmpty());
}

void TstKassatkaTransport::silentRegisterTimesOut()
{
    httptest::HttpServer server;
    server.route("POST", "/fr/api/v2/Complex", httptest::Reply::withMode(httptest::Reply::Mode::NoReply));
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(QString()).toString(), QString(), QString(), QString(), QString());
    driver.setTimeout(300);
    const QFuture<Answer> future = driver.execTask(QStringLiteral("Complex"), QJsonObject());
    QVERIFY(settles(future, 5000));
    // A timeout leaves no result in the future, only an exception, so result() must not be called
    // here. timeoutErrorOf() reads the error instead.
    QCOMPARE(future.resultCount(), 0);
    QString message;
    QCOMPARE(timeoutErrorOf(future, &message), int(QNetworkReply::TimeoutError));
    QCOMPARE(message, QStringLiteral("Время ожидания подключения к серверу истекло"));
    // Waits once more for as long as the timeout, so that a repeated request would have time to
    // arrive and be counted.
    QTest::qWait(300);
    QCOMPARE(server.count("POST", "/fr/api/v2/Complex"), 1);
}

void TstKassatkaTransport::checkConnection_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::newRow("answers 0") << 200 << QByteArray(R"({"Response":{"Error":0}})") << true;
    QTest::newRow("register error") << 200 << QByteArray(R"({"Response":{"Error":3}})") << false;
    // The body "{}" would read as code 0 with status 200, so it is the status that makes this
    // check fail.
    QTest::newRow("HTTP error") << 404 << QByteArray("{}") << false;
}

void TstKassatkaTransport::checkConnection()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    httptest::HttpServer server;
    server.route("POST", noOperationPath, httptest::Reply::raw(status, body));
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(QString()).toString(), QString(), QString(), QString(), QString());
    const QFuture<bool> future = driver.checkConnection();
    QVERIFY(settles(future));
    QCOMPARE(future.result(), ok);
    QCOMPARE(server.count("POST", noOperationPath), 1);
    const QJsonObject sent = server.requests.at(0).json().object();
    QCOMPARE(sent.value("Password").toInt(), Kkt::factoryPasswords().operatorPassword);
    // The default administrator password is 30, so this limit also catches a check that is sent
    // with the wrong one of the two.
    QVERIFY(sent.value("Password").toInt() < 10);
}

// As a separate program this test has a process of its own, so its changes to the default TLS
// configuration cannot reach other test programs.
QTEST_MAIN(TstKassatkaTransport)
#include "tst_kassatkatransport.moc"
