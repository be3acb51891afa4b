#pragma once

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <QVariant>

// Carries one command at a time to a Kassatka fiscal register over its
// HTTP(S) JSON API ("<address>/fr/api/v2/<command>", a POST of the request
// object) and reads the reply. Two modes, chosen by the address:
// - LAN: an "http://" address of the register on the local network;
// - cloud: an "https://" address of the maker's cloud service, reached with
//   a client certificate and RSA key (PEM files) and with "ClientId" and
//   "Device" in every request. The server's certificate is verified against
//   the default TLS configuration; TLS errors are never ignored.
//
// Every request gets a fresh "RequestId". The exchange runs through the
// register library's AsyncHttpReply on the application's main thread, which
// reads at most maxAnswerBytes of an answer; a larger body is read as JSON
// on a pool thread, where its future may finish. A TLS failure names its
// cause (TlsFailure) in the answer's text and in the log. Nothing is ever
// sent twice: a request whose
// reply did not come in time fails its future with the time-out
// NetworkException (error 4) and is not repeated.
//
// The settings are given once (setConnectionParams, setTimeout) before any
// request; afterwards the object is only read and may be used from any
// thread.
class KassatkaKkt_driver : public QObject
{
    Q_OBJECT
public:
    // Why a TLS link to the register's server failed.
    enum class TlsFailure {
        None,
        // The server's certificate is self-signed or of an authority not
        // trusted here.
        NotTrusted,
        // It was made for another host.
        OtherHost,
        // It has expired (or is not valid yet).
        Expired,
        // The server refused our client certificate.
        ClientCertificateRefused,
        // No client certificate (or no key) could be read from the settings:
        // nothing is sent.
        ClientCertificateMissing,
        // The server closed the link right after the handshake without a
        // word (a TLS 1.3 server that refused our certificate does so): the
        // request may have gone, its outcome is unknown.
        ClosedAfterHandshake,
    };
    // The answer of one request.
    struct KassatkaAnswer
    {
        // The reply body (UTF-8; a body that is not the register's JSON cut
        // to keptAnswerBytes); empty after a network error and a 4xx.
        QString answer;
        // 0 on success; the HTTP status of an HTTP error status without the
        // register's own error, Qt's network error number of any other
        // network failure, the register's own "Error" code, or -9 for a
        // request without a command.
        int errorCode = 0;
        // Our text of the failure (with the HTTP status for an HTTP error),
        // or the register's "ErrorMessages" text.
        QString error;
        // The request may have reached the register and no answer of its
        // own came (the link closed, reset or timed out after sending, a
        // 200 whose body is not a JSON object, or an HTTP error status
        // other than 4xx without the register's own error): what it did is
        // not known. A 4xx without it is the server's refusal, and the
        // register's own error is its refusal whatever the status.
        bool outcomeUnknown = false;
        // The body read as JSON when it is an object (else null), so that no
        // one reads it again.
        QJsonDocument document;
        // Why the TLS link failed (None when it did not).
        TlsFailure tls = TlsFailure::None;
    };

    // The owner's text of a TLS failure.
    static QString tlsFailureText(TlsFailure failure);

    static constexpr int defaultTimeoutMs = 30000;
    // The answer code of a request without a command.
    static constexpr int unsupportedCode = -9;
    // The answer code of a 200 answer that is not a JSON object.
    static constexpr int malformedAnswerCode = -1;
    // The longest piece of a malformed answer that is kept.
    static constexpr int keptAnswerBytes = 4096;
    // The largest answer body read: a longer one is cut off unread and
    // answers tooLargeAnswerCode with an unknown outcome.
    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;
    // The answer code of an answer larger than maxAnswerBytes.
    static constexpr int tooLargeAnswerCode = -2;
    // Bodies larger than this are read as JSON on a pool thread, never on
    // the main thread.
    static constexpr qint64 parseOnMainThreadBytes = 64 * 1024;

    // Whether a failure with this network error may have come after the
    // request was sent (nothing tells that it was not).
    static bool mayHaveBeenSent(int networkError);
    // The text of a request whose outcome is unknown, and of a malformed
    // answer.
    static QString outcomeUnknownText();
    static QString malformedAnswerText();
    // "The register's answer is too large".
    static QString tooLargeAnswerText();

    explicit KassatkaKkt_driver(QObject *parent = nullptr);

    // Trims the address; "https://" (any case) chooses cloud mode and reads
    // the certificate and the RSA key (a missing or bad file leaves it null:
    // the cloud then refuses the connection), "http://" LAN mode; trailing
    // "/" are removed.
    void setConnectionParams(const QString &address, const QString &certificatePath,
                             const QString &privateKeyPath, const QString &userId,
                             const QString &deviceName);
    // The time-out of one exchange in ms (30000 by default).
    void setTimeout(int ms) { m_timeout = ms; }
    int timeout() const { return m_timeout; }

    // A new random UUID, lower case, without braces.
    static QString generateRequestId();

    // Sends the request object (a copy with "RequestId" and, in cloud mode,
    // "ClientId" and "Device" set) to the command. An empty command answers
    // -9 at once and sends nothing.
    QFuture<KassatkaAnswer> execTask(const QString &command, const QJsonObject &request) const;
    // "NoOperation" with the operator's password: true when it answers 0.
    QFuture<bool> checkConnection() const;
    // The same with its whole answer (the cause of a failure in its text).
    QFuture<KassatkaAnswer> noOperation() const;

    QString address() const { return m_address; }
    bool isCloud() const { return m_cloud; }
    QString userId() const { return m_userId; }
    QString deviceName() const { return m_deviceName; }
    // The URL a command is posted to.
    QUrl commandUrl(const QString &command) const;
    // The request object as it is sent: RequestId, and ClientId and Device in
    // cloud mode, set over the given fields.
    QJsonObject stampedRequest(const QJsonObject &request) const;

    // The API path in front of every command.
    static QString apiPath() { return QStringLiteral("/fr/api/v2/"); }

    // Reads a finished reply into an answer (the reply is not released).
    static KassatkaAnswer readReply(QNetworkReply *reply);

    // What a finished reply left: read on the main thread, interpreted
    // anywhere.
    struct ReplyData
    {
        int networkError = 0;
        QVariant httpStatus;
        // At most maxAnswerBytes.
        QByteArray body;
        bool tooLarge = false;
        TlsFailure tls = TlsFailure::None;
        // The TLS errors as Qt words them (for the log).
        QString tlsDetail;
    };
    static ReplyData takeReply(QNetworkReply *reply);
    static KassatkaAnswer interpret(const ReplyData &data);

private:
    // Watches a reply as it comes: its TLS errors, and its body's size,
    // which is cut off past maxAnswerBytes.
    void watchReply(QNetworkReply *reply) const;

    QString m_address;
    QString m_userId;
    QString m_deviceName;
    bool m_cloud = false;
    QSslCertificate m_certificate;
    QSslKey m_privateKey;
    int m_timeout = defaultTimeoutMs;
};

Q_DECLARE_METATYPE(KassatkaKkt_driver::KassatkaAnswer)
