#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTest>

#include <sys/resource.h>

#include <memory>
#include <optional>

#include "httptestsupport.h"
#include "kassatkastandin.h"
#include "kkt/kassatka/kassatkakktdevice.h"
#include "kkt/kassatka/kassatkakktdriver.h"
#include "kkt/tasks/tasks.h"
#include "logtestsupport.h"
#include "sanitizers.h"

#ifndef NV_TEST_KASSATKA_CERTS_DIR
#error "NV_TEST_KASSATKA_CERTS_DIR must name the Kassatka stand-in's certificates"
#endif

using Answer = KassatkaKkt_driver::KassatkaAnswer;
using Tls = KassatkaKkt_driver::TlsFailure;

namespace {

// The loopback address of these tests' own, for which the stand-in's
// certificates are made.
QHostAddress linksAddress()
{
    return QHostAddress(QStringLiteral("127.0.115.7"));
}

QString kassatkaCert(const QString &name)
{
    return QStringLiteral(NV_TEST_KASSATKA_CERTS_DIR "/") + name;
}

template<typename T>
bool settles(const QFuture<T> &future, int timeoutMs = 30000)
{
    return httptest::waitFor([&] { return future.isFinished(); }, timeoutMs);
}

// The peak resident size of the process so far, in bytes.
qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// How much more memory a bounded read may take here: AddressSanitizer
// keeps shadow memory of what the process touches. Under ThreadSanitizer
// the peak says nothing of the read: its shadow and its history of every
// access grow with the work done (six to ten times the 9 MB such a read
// takes here, and more on a loaded machine), so the bound is checked in
// the other builds; that the rest of the answer was never read is checked
// in all of them.
constexpr bool peakIsMeasured()
{
    return !sanitizers::thread;
}

constexpr qint64 memoryScale()
{
    return sanitizers::address ? 4 : 1;
}

} // namespace

// What comes back over a Kassatka register's link that misbehaves: each
// refused certificate named by its cause (to the owner and in the log),
// and an answer too large to keep cut off at the bound.
class TstKassatkaLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void largeAnswerIsCutOff_data();
    void largeAnswerIsCutOff();
    void largeAnswerWithinTheBoundIsRead();
    void certificateFailureNamesItsCause_data();
    void certificateFailureNamesItsCause();
    void ownerIsToldWhyTheRegisterCannotBeReached();

private:
    QSslConfiguration m_systemDefault;
};

void TstKassatkaLinks::initTestCase()
{
    // The cloud trusts what the default TLS configuration trusts: the
    // stand-in's authority is added to it.
    m_systemDefault = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = m_systemDefault;
    trusting.addCaCertificates(
        QList<QSslCertificate>{QSslCertificate(kassatkatest::readFile(kassatkaCert("ca.pem")), QSsl::Pem)});
    QSslConfiguration::setDefaultConfiguration(trusting);
}

void TstKassatkaLinks::cleanupTestCase()
{
    QSslConfiguration::setDefaultConfiguration(m_systemDefault);
}

void TstKassatkaLinks::largeAnswerIsCutOff_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("50 MB announced by its length") << true;
    QTest::newRow("50 MB until the link closes") << false;
}

void TstKassatkaLinks::largeAnswerIsCutOff()
{
    QFETCH(bool, announced);
    constexpr qint64 answerBytes = 50 * 1024 * 1024;
    kassatkatest::StandIn server(linksAddress(),
                                 kassatkatest::StandIn::Tls{kassatkaCert("server.pem"), kassatkaCert("server.key"), {}});
    QVERIFY(server.isListening());
    server.head = "<html>" + QByteArray(8192, 'x');
    server.bodyBytes = answerBytes;
    server.announceLength = announced;
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(), kassatkaCert("stranger.pem"), kassatkaCert("stranger.key"),
                               QStringLiteral("user-7"), QStringLiteral("kitchen-1"));
    logtest::LogRecords logs;
    const qint64 peakBefore = peakResidentBytes();

    const QFuture<Answer> future = driver.execTask(QStringLiteral("Complex"), QJsonObject{{"Password", 30}});
    QVERIFY(settles(future));
    const Answer answer = future.result();
    QCOMPARE(answer.errorCode, KassatkaKkt_driver::tooLargeAnswerCode);
    QCOMPARE(answer.error, KassatkaKkt_driver::tooLargeAnswerText());
    QVERIFY(answer.outcomeUnknown);
    // What is kept of it is what came of its head (nothing when its length
    // was announced), cut to the bound.
    QVERIFY2(answer.answer.size() <= KassatkaKkt_driver::keptAnswerBytes + 32,
             qPrintable(QString::number(answer.answer.size())));
    if (!announced)
        QVERIFY(answer.answer.startsWith(QStringLiteral("<html>xxx")));
    QCOMPARE(server.requests, 1);
    // The rest was never read.
    QVERIFY(server.sentBodyBytes < answerBytes);
    const qint64 grown = peakResidentBytes() - peakBefore;
    if (peakIsMeasured())
        QVERIFY2(grown < 64 * 1024 * 1024 * memoryScale(),
                 qPrintable(QStringLiteral("peak grew by %1 bytes").arg(grown)));

    const QStringList records = logs.take();
    bool named = false;
    for (const QString &record : records) {
        QVERIFY2(record.size() < 2 * KassatkaKkt_driver::keptAnswerBytes, qPrintable(record.left(200)));
        named = named || record.contains(QLatin1String("status=too-large"));
    }
    QVERIFY(named);
}

void TstKassatkaLinks::largeAnswerWithinTheBoundIsRead()
{
    // 3 MiB of the register's JSON (the object and blanks after it): read
    // whole, as JSON, away from the main thread.
    kassatkatest::StandIn server(linksAddress(),
                                 kassatkatest::StandIn::Tls{kassatkaCert("server.pem"), kassatkaCert("server.key"), {}});
    server.head = R"({"Response":{"Error":0,"Status":{"Mode":2}}})";
    server.bodyBytes = 3 * 1024 * 1024;
    KassatkaKkt_driver driver;
    driver.setConnectionParams(server.url(), kassatkaCert("stranger.pem"), kassatkaCert("stranger.key"), QString(),
                               QString());
    const QFuture<Answer> future = driver.execTask(QStringLiteral("LongDeviceStatus"), QJsonObject());
    QVERIFY(settles(future));
    const Answer answer = future.result();
    QCOMPARE(answer.errorCode, 0);
    QVERIFY(!answer.outcomeUnknown);
    QCOMPARE(answer.document.object().value("Response").toObject().value("Status").toObject().value("Mode").toInt(), 2);
    QCOMPARE(answer.answer.size(), qsizetype(3 * 1024 * 1024));
}

void TstKassatkaLinks::certificateFailureNamesItsCause_data()
{
    QTest::addColumn<QString>("serverCert");
    QTest::addColumn<bool>("demandsClientCert");
    QTest::addColumn<QString>("clientCert");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("tls12");
    const QString client = httptest::clientCertificatePath();
    QTest::newRow("self-signed") << "selfsigned" << false << client << int(Tls::NotTrusted) << "not-trusted" << false;
    QTest::newRow("other host") << "other" << false << client << int(Tls::OtherHost) << "other-host" << false;
    QTest::newRow("expired") << "expired" << false << client << int(Tls::Expired) << "expired" << false;
    // TLS 1.2 refuses a client certificate within the handshake: nothing
    // went.
    QTest::newRow("client certificate refused")
        << "server" << true << kassatkaCert("stranger.pem") << int(Tls::ClientCertificateRefused)
        << "client-certificate-refused" << true;
    // TLS 1.3 refuses it after the handshake, when the request may be on
    // its way.
    QTest::newRow("client certificate refused after the handshake")
        << "server" << true << kassatkaCert("stranger.pem") << int(Tls::ClosedAfterHandshake)
        << "closed-after-handshake" << false;
    QTest::newRow("client certificate missing")
        << "server" << true << "/nonexistent/client.pem" << int(Tls::ClientCertificateMissing)
        << "client-certificate-missing" << false;
    QTest::newRow("all is well") << "server" << true << client << int(Tls::None) << QString() << false;
}

void TstKassatkaLinks::certificateFailureNamesItsCause()
{
    QFETCH(QString, serverCert);
    QFETCH(bool, demandsClientCert);
    QFETCH(QString, clientCert);
    QFETCH(int, cause);
    QFETCH(QString, logged);
    QFETCH(bool, tls12);
    kassatkatest::StandIn::Tls tls{kassatkaCert(serverCert + ".pem"), kassatkaCert(serverCert + ".key"), {}};
    if (tls12)
        tls.protocol = QSsl::TlsV1_2;
    if (demandsClientCert)
        tls.clientAuthorities = {httptest::clientCaCertificate()};
    kassatkatest::StandIn server(linksAddress(), tls);
    QVERIFY(server.isListening());
    KassatkaKkt_driver driver;
    QString clientKey = clientCert;
    clientKey.replace(QLatin1String(".pem"), QLatin1String(".key"));
    driver.setConnectionParams(server.url(), clientCert, clientKey, QStringLiteral("user-7"),
                               QStringLiteral("kitchen-1"));
    logtest::LogRecords logs;

    const QFuture<Answer> future = driver.execTask(QStringLiteral("Complex"), QJsonObject{{"Password", 30}});
    QVERIFY(settles(future));
    const Answer answer = future.result();
    if (Tls(cause) == Tls::None) {
        QCOMPARE(answer.errorCode, 0);
        QCOMPARE(server.requests, 1);
        return;
    }
    QCOMPARE(answer.error, KassatkaKkt_driver::tlsFailureText(Tls(cause)));
    QCOMPARE(int(answer.tls), cause);
    QVERIFY(answer.errorCode > 0);
    // Refused before the request could go: a known failure; closed after
    // the handshake: it may have gone.
    QCOMPARE(answer.outcomeUnknown, Tls(cause) == Tls::ClosedAfterHandshake);
    // The server never took a request.
    QCOMPARE(server.requests, 0);
    const QStringList records = logs.take();
    bool named = false;
    for (const QString &record : records)
        named = named || (record.contains(QLatin1String("op=tls")) && record.contains(QLatin1String("reason=") + logged));
    QVERIFY2(named, qPrintable(records.join(QLatin1Char('\n'))));
}

void TstKassatkaLinks::ownerIsToldWhyTheRegisterCannotBeReached()
{
    // A register whose server presents a certificate made for another host:
    // the task fails with the register's name and the cause.
    kassatkatest::StandIn server(linksAddress(),
                                 kassatkatest::StandIn::Tls{kassatkaCert("other.pem"), kassatkaCert("other.key"), {}});
    Kassatka::KktDevice device(QJsonObject{{"type", "kassatka"},
                                           {"address", server.url()},
                                           {"certificate", httptest::clientCertificatePath()},
                                           {"private_key", httptest::clientKeyPath()}});
    device.name = QStringLiteral("Касса 1");
    const QFuture<Kkt::IDevice::PromiseAnswer> future = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(settles(future));
    const Kkt::IDevice::PromiseAnswer answer = future.result();
    QCOMPARE(answer.errorCode, Kkt::IDevice::notConnectedCode);
    QCOMPARE(answer.error, QStringLiteral("Невозможно установить соединение с ККТ Касса 1: ")
                               + KassatkaKkt_driver::tlsFailureText(Tls::OtherHost));
    QCOMPARE(device.connectFailure(), KassatkaKkt_driver::tlsFailureText(Tls::OtherHost));
    QCOMPARE(server.requests, 0);
}

QTEST_MAIN(TstKassatkaLinks)
#include "tst_kassatkalinks.moc"
