#include "kkt/kassatka/kassatkakktdriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPromise>
#include <QSslConfiguration>
#include <QSslError>
#include <QUuid>

#include "kkt/device/factorypasswords.h"
#include "kkt/shared/asynchttpreply.h"
#include "kkt/shared/networkexception.h"
#include "services/logs/logger.h"
#include "shared/handoff.h"
#include "shared/textexcerpt.h"

namespace {

QByteArray kassatkaReadPem(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The log's word for the cause of a TLS failure.
const char *kassatkaTlsKey(KassatkaKkt_driver::TlsFailure failure);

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
    if (m_cloud && (m_certificate.isNull() || m_privateKey.isNull())) {
        // The cloud takes no request without our certificate: nothing is
        // sent.
        ReplyData missing;
        missing.networkError = int(QNetworkReply::SslHandshakeFailedError);
        missing.tls = TlsFailure::ClientCertificateMissing;
        NV_LOG_WARNING("[KKT][Kassatka] op=tls status=error url=" << commandUrl(command).toString(QUrl::RemoveQuery)
                                                                 << " reason=" << kassatkaTlsKey(missing.tls));
        return QtFuture::makeReadyFuture(interpret(missing));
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
    const auto watch = [this](QNetworkReply *reply) { watchReply(reply); };
    return chain(KktPrintingShared::AsyncHttpReply::post(http, body, false, m_timeout, watch))
        .then([](QNetworkReply *reply) -> QFuture<KassatkaAnswer> {
            const ReplyData data = takeReply(reply);
            reply->deleteLater();
            if (data.body.size() <= parseOnMainThreadBytes)
                return QtFuture::makeReadyFuture(interpret(data));
            // A large body is read as JSON away from the main thread.
            return poolRun([data] { return interpret(data); });
        })
        .unwrap();
}

namespace {

// The reply's properties that the watch leaves for takeReply().
constexpr char kassatkaTooLarge[] = "kassatkaTooLarge";
constexpr char kassatkaHead[] = "kassatkaHead";
constexpr char kassatkaTls[] = "kassatkaTls";
constexpr char kassatkaTlsDetail[] = "kassatkaTlsDetail";
constexpr char kassatkaCloud[] = "kassatkaCloud";
constexpr char kassatkaClientCert[] = "kassatkaClientCert";
constexpr char kassatkaEncrypted[] = "kassatkaEncrypted";

// The cause of a failed certificate check, the gravest first: a server not
// trusted at all, then an expired certificate, then one made for another
// host.
KassatkaKkt_driver::TlsFailure kassatkaTlsFailureOf(const QList<QSslError> &errors)
{
    using Failure = KassatkaKkt_driver::TlsFailure;
    bool expired = false;
    bool otherHost = false;
    bool untrusted = false;
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::NoError: break;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid: expired = true; break;
        case QSslError::HostNameMismatch: otherHost = true; break;
        default: untrusted = true; break;
        }
    }
    if (untrusted)
        return Failure::NotTrusted;
    if (expired)
        return Failure::Expired;
    if (otherHost)
        return Failure::OtherHost;
    return Failure::None;
}

const char *kassatkaTlsKey(KassatkaKkt_driver::TlsFailure failure)
{
    using Failure = KassatkaKkt_driver::TlsFailure;
    switch (failure) {
    case Failure::None: break;
    case Failure::NotTrusted: return "not-trusted";
    case Failure::OtherHost: return "other-host";
    case Failure::Expired: return "expired";
    case Failure::ClientCertificateRefused: return "client-certificate-refused";
    case Failure::ClientCertificateMissing: return "client-certificate-missing";
    case Failure::ClosedAfterHandshake: return "closed-after-handshake";
    }
    return "none";
}

// Cuts a reply off whose body passed the bound: its head is kept, the rest
// is never read.
void kassatkaCutOff(QNetworkReply *reply, qint64 announced)
{
    if (reply->property(kassatkaTooLarge).toBool())
        return;
    reply->setProperty(kassatkaTooLarge, true);
    reply->setProperty(kassatkaHead, reply->peek(KassatkaKkt_driver::keptAnswerBytes));
    NV_LOG_WARNING("[KKT][Kassatka] op=answer status=too-large url=" << reply->url().toString(QUrl::RemoveQuery)
                                                                    << " limit=" << KassatkaKkt_driver::maxAnswerBytes
                                                                    << " announced=" << announced
                                                                    << " buffered=" << reply->bytesAvailable());
    reply->abort();
}

} // namespace

void KassatkaKkt_driver::watchReply(QNetworkReply *reply) const
{
    reply->setProperty(kassatkaCloud, m_cloud);
    reply->setProperty(kassatkaClientCert, !m_certificate.isNull() && !m_privateKey.isNull());
    // Qt stops reading just past the bound, so that no more than that waits
    // in memory before the reply is cut off.
    reply->setReadBufferSize(maxAnswerBytes + 256 * 1024);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxAnswerBytes)
            kassatkaCutOff(reply, length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > maxAnswerBytes)
            kassatkaCutOff(reply, -1);
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply] { reply->setProperty(kassatkaEncrypted, true); });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors)
            texts << error.errorString();
        reply->setProperty(kassatkaTls, int(kassatkaTlsFailureOf(errors)));
        reply->setProperty(kassatkaTlsDetail, texts.join(QStringLiteral("; ")));
    });
}

KassatkaKkt_driver::ReplyData KassatkaKkt_driver::takeReply(QNetworkReply *reply)
{
    ReplyData data;
    data.networkError = int(reply->error());
    data.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    data.tooLarge = reply->property(kassatkaTooLarge).toBool();
    data.body = data.tooLarge ? reply->property(kassatkaHead).toByteArray() : reply->read(maxAnswerBytes);
    if (data.tooLarge)
        return data;
    data.tls = TlsFailure(reply->property(kassatkaTls).toInt());
    data.tlsDetail = reply->property(kassatkaTlsDetail).toString();
    if (data.tls == TlsFailure::None && reply->property(kassatkaCloud).toBool()) {
        // The server's certificate passed and the server broke the
        // handshake off all the same (Qt tells of its alert only as a
        // closed link): it refused ours. Nothing went before the handshake
        // ended.
        const QString text = reply->errorString();
        const bool encrypted = reply->property(kassatkaEncrypted).toBool();
        const bool alert = text.contains(QLatin1String("alert"), Qt::CaseInsensitive);
        if (!encrypted && !data.httpStatus.isValid()
            && (reply->error() == QNetworkReply::SslHandshakeFailedError
                || reply->error() == QNetworkReply::RemoteHostClosedError || alert)) {
            data.tls = reply->property(kassatkaClientCert).toBool() ? TlsFailure::ClientCertificateRefused
                                                                    : TlsFailure::ClientCertificateMissing;
            data.tlsDetail = text;
        } else if (encrypted && !data.httpStatus.isValid()
                   && (reply->error() == QNetworkReply::ContentReSendError
                       || reply->error() == QNetworkReply::RemoteHostClosedError)) {
            // With TLS 1.3 a server checks our certificate only after the
            // handshake, when the request may already be on its way: a
            // link it then closes without a word may be that refusal.
            data.tls = TlsFailure::ClosedAfterHandshake;
            data.tlsDetail = text;
        }
    }
    if (data.tls != TlsFailure::None) {
        NV_LOG_WARNING("[KKT][Kassatka] op=tls status=error url=" << reply->url().toString(QUrl::RemoveQuery)
                                                                 << " reason=" << kassatkaTlsKey(data.tls)
                                                                 << " detail=" << TextExcerpt::of(data.tlsDetail));
    }
    return data;
}

KassatkaKkt_driver::KassatkaAnswer KassatkaKkt_driver::readReply(QNetworkReply *reply)
{
    return interpret(takeReply(reply));
}

QString KassatkaKkt_driver::tlsFailureText(TlsFailure failure)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("KassatkaKkt_driver", text); };
    QString cause;
    switch (failure) {
    case TlsFailure::None: return KktPrintingShared::NetworkException::textOf(QNetworkReply::SslHandshakeFailedError);
    case TlsFailure::NotTrusted:
        cause = tr("сертификат сервера ККТ не доверенный (самоподписанный или выдан неизвестным центром)");
        break;
    case TlsFailure::OtherHost: cause = tr("сертификат сервера ККТ выдан другому хосту"); break;
    case TlsFailure::Expired: cause = tr("срок действия сертификата сервера ККТ истёк"); break;
    case TlsFailure::ClientCertificateRefused: cause = tr("сервер ККТ отклонил сертификат клиента"); break;
    case TlsFailure::ClientCertificateMissing:
        cause = tr("сертификат клиента или его ключ не заданы или не прочитаны");
        break;
    case TlsFailure::ClosedAfterHandshake:
        // The request may have gone: the outcome stays unknown.
        return outcomeUnknownText() + QStringLiteral(" (")
               + tr("сервер ККТ закрыл соединение сразу после согласования TLS, возможно, отклонив сертификат клиента")
               + QLatin1Char(')');
    }
    return KktPrintingShared::NetworkException::textOf(QNetworkReply::SslHandshakeFailedError) + QStringLiteral(": ")
           + cause;
}

QString KassatkaKkt_driver::tooLargeAnswerText()
{
    return QCoreApplication::translate("KassatkaKkt_driver", "ответ ККТ слишком большой");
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

KassatkaKkt_driver::KassatkaAnswer KassatkaKkt_driver::interpret(const ReplyData &data)
{
    KassatkaAnswer answer;
    const QVariant &status = data.httpStatus;
    const auto error = QNetworkReply::NetworkError(data.networkError);
    if (data.tooLarge) {
        // Cut off unread: whatever the register did is not known.
        answer.answer = QString::fromUtf8(TextExcerpt::of(data.body, keptAnswerBytes));
        answer.errorCode = tooLargeAnswerCode;
        answer.error = tooLargeAnswerText();
        answer.outcomeUnknown = true;
        return answer;
    }
    if (data.tls != TlsFailure::None) {
        // The link was refused before the request could go, or closed just
        // after the handshake, when it may have gone.
        answer.errorCode = error == QNetworkReply::NoError ? int(QNetworkReply::SslHandshakeFailedError) : int(error);
        answer.error = tlsFailureText(data.tls);
        answer.tls = data.tls;
        answer.outcomeUnknown = data.tls == TlsFailure::ClosedAfterHandshake;
        return answer;
    }
    if (error == QNetworkReply::ContentReSendError) {
        // The register closed the connection before it answered, and the
        // request was not sent again: its outcome is unknown.
        answer.errorCode = int(QNetworkReply::RemoteHostClosedError);
        answer.error = outcomeUnknownText();
        answer.outcomeUnknown = true;
        return answer;
    }
    if (error != QNetworkReply::NoError && status.isValid() && status.toInt() >= 400) {
        // An HTTP error status: the request went out and a server answered.
        const int http = status.toInt();
        const QByteArray &body = data.body;
        QString text;
        // The register's own error, whatever the status: its refusal.
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (const int registerError = kassatkaRegisterError(document, text); registerError != 0) {
            answer.answer = QString::fromUtf8(body);
            answer.errorCode = registerError;
            answer.error = text;
            answer.document = document;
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
    if (error != QNetworkReply::NoError) {
        answer.errorCode = int(error);
        if (mayHaveBeenSent(answer.errorCode)) {
            answer.error = outcomeUnknownText();
            answer.outcomeUnknown = true;
        } else {
            answer.error = KktPrintingShared::NetworkException::textOf(error);
        }
        return answer;
    }
    const QByteArray &body = data.body;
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
    answer.document = document;
    QString text;
    if (const int registerError = kassatkaRegisterError(document, text); registerError != 0) {
        answer.errorCode = registerError;
        answer.error = text;
    }
    return answer;
}

QFuture<KassatkaKkt_driver::KassatkaAnswer> KassatkaKkt_driver::noOperation() const
{
    const QJsonObject request{{QStringLiteral("Password"), Kkt::factoryPasswords().operatorPassword}};
    return execTask(QStringLiteral("NoOperation"), request);
}

QFuture<bool> KassatkaKkt_driver::checkConnection() const
{
    return chain(noOperation()).then([](const KassatkaAnswer &answer) { return answer.errorCode == 0; });
}
