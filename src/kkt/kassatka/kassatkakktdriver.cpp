#include "kkt/kassatka/kassatkakktdriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPromise>
#include <QSslConfiguration>
#include <QUuid>

#include "kkt/device/factorypasswords.h"
#include "kkt/shared/asynchttpreply.h"
#include "kkt/shared/networkexception.h"

namespace {

QByteArray kassatkaReadPem(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

KassatkaKkt_driver::KassatkaKkt_driver(QObject *parent)
    : QObject(parent)
{
}

void KassatkaKkt_driver::setConnectionParams(const QString &address, const QString &certificatePath,
                                             const QString &privateKeyPath, const QString &userId,
                                             const QString &deviceName)
{
    QString trimmed = address.trimmed();
    if (trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        m_cloud = true;
        m_userId = userId;
        m_deviceName = deviceName;
        m_certificate = QSslCertificate(kassatkaReadPem(certificatePath), QSsl::Pem);
        m_privateKey = QSslKey(kassatkaReadPem(privateKeyPath), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey,
                               QByteArray());
    } else if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        m_cloud = false;
    }
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    m_address = trimmed;
}

QString KassatkaKkt_driver::generateRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QUrl KassatkaKkt_driver::commandUrl(const QString &command) const
{
    return QUrl(m_address + apiPath() + command, QUrl::TolerantMode);
}

QJsonObject KassatkaKkt_driver::stampedRequest(const QJsonObject &request) const
{
    QJsonObject stamped = request;
    stamped.insert(QStringLiteral("RequestId"), generateRequestId());
    if (m_cloud) {
        stamped.insert(QStringLiteral("ClientId"), m_userId);
        stamped.insert(QStringLiteral("Device"), m_deviceName);
    }
    return stamped;
}

QFuture<KassatkaKkt_driver::KassatkaAnswer> KassatkaKkt_driver::execTask(const QString &command,
                                                                        const QJsonObject &request) const
{
    if (command.isEmpty()) {
        QPromise<KassatkaAnswer> promise;
        promise.start();
        KassatkaAnswer unsupported;
        unsupported.errorCode = unsupportedCode;
        promise.addResult(unsupported);
        promise.finish();
        return promise.future();
    }
    QNetworkRequest http(commandUrl(command));
    if (m_cloud) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(m_certificate);
        tls.setPrivateKey(m_privateKey);
        http.setSslConfiguration(tls);
    }
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = QJsonDocument(stampedRequest(request)).toJson(QJsonDocument::Compact);
    return chain(KktPrintingShared::AsyncHttpReply::post(http, body, false, m_timeout))
        .then([](QNetworkReply *reply) {
            const KassatkaAnswer answer = readReply(reply);
            reply->deleteLater();
            return answer;
        });
}

bool KassatkaKkt_driver::mayHaveBeenSent(int networkError)
{
    switch (networkError) {
    // Refused, no such host, TLS not agreed, a proxy that never connected:
    // the request did not go out.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::InsecureRedirectError:
        return false;
    default:
        return true;
    }
}

QString KassatkaKkt_driver::outcomeUnknownText()
{
    return QCoreApplication::translate("KassatkaKkt_driver",
                                       "Связь с ККТ прервана после отправки запроса: результат неизвестен");
}

QString KassatkaKkt_driver::malformedAnswerText()
{
    return QCoreApplication::translate("KassatkaKkt_driver", "Ответ ККТ не разобран: результат неизвестен");
}

namespace {

// The register's own error in a reply body ({"Response": {"Error": n,
// "ErrorMessages": text}}): its code, 0 when there is none.
int kassatkaRegisterError(const QJsonDocument &document, QString &text)
{
    const QJsonValue response = document.object().value(QStringLiteral("Response"));
    if (!response.isObject())
        return 0;
    const QJsonValue code = response.toObject().value(QStringLiteral("Error"));
    // A whole number only; anything else counts as 0.
    const double number = code.toDouble();
    const int error = code.isDouble() && number == double(qint64(number)) ? int(number) : 0;
    if (error != 0)
        text = response.toObject().value(QStringLiteral("ErrorMessages")).toString();
    return error;
}

} // namespace

KassatkaKkt_driver::KassatkaAnswer KassatkaKkt_driver::readReply(QNetworkReply *reply)
{
    KassatkaAnswer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() == QNetworkReply::ContentReSendError) {
        // The register closed the connection before it answered, and the
        // request was not sent again: its outcome is unknown.
        answer.errorCode = int(QNetworkReply::RemoteHostClosedError);
        answer.error = outcomeUnknownText();
        answer.outcomeUnknown = true;
        return answer;
    }
    if (reply->error() != QNetworkReply::NoError && status.isValid() && status.toInt() >= 400) {
        // An HTTP error status: the request went out and a server answered.
        const int http = status.toInt();
        const QByteArray body = reply->readAll();
        QString text;
        // The register's own error, whatever the status: its refusal.
        if (const int error = kassatkaRegisterError(QJsonDocument::fromJson(body), text); error != 0) {
            answer.answer = QString::fromUtf8(body);
            answer.errorCode = error;
            answer.error = text;
            return answer;
        }
        // The code is the HTTP status, as the text says.
        answer.errorCode = http;
        answer.error = QCoreApplication::translate("KassatkaKkt_driver", "ККТ ответила ошибкой HTTP %1").arg(http);
        // 4xx: the register's server did not take the request. Anything
        // else (a 5xx of the server or of a proxy in front of it) may come
        // after the register did the command: its outcome is unknown.
        if (http >= 500) {
            answer.answer = QString::fromUtf8(body.left(keptAnswerBytes));
            answer.outcomeUnknown = true;
        }
        return answer;
    }
    if (reply->error() != QNetworkReply::NoError) {
        answer.errorCode = int(reply->error());
        if (mayHaveBeenSent(answer.errorCode)) {
            answer.error = outcomeUnknownText();
            answer.outcomeUnknown = true;
        } else {
            answer.error = KktPrintingShared::NetworkException::textOf(reply->error());
        }
        return answer;
    }
    const QByteArray body = reply->readAll();
    answer.answer = QString::fromUtf8(body);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        // Not the register's JSON (a proxy's page, a cut-off body): the
        // request went out and whether the register did it is not known.
        answer.answer = QString::fromUtf8(body.left(keptAnswerBytes));
        answer.errorCode = malformedAnswerCode;
        answer.error = malformedAnswerText();
        answer.outcomeUnknown = true;
        return answer;
    }
    QString text;
    if (const int error = kassatkaRegisterError(document, text); error != 0) {
        answer.errorCode = error;
        answer.error = text;
    }
    return answer;
}

QFuture<bool> KassatkaKkt_driver::checkConnection() const
{
    const QJsonObject request{{QStringLiteral("Password"), Kkt::factoryPasswords().operatorPassword}};
    return chain(execTask(QStringLiteral("NoOperation"), request)).then([](const KassatkaAnswer &answer) {
        return answer.errorCode == 0;
    });
}
