#pragma once

#include <QJsonObject>
#include <QString>

#include "shared/appexception.h"

// A failed exchange with a server: a transport or reply error named by its
// code, turned into a Russian user text. Futures of the server client fail
// with this class or with NVAPIException; raise() and clone() keep the
// dynamic type and every field across threads.
class NetworkException : public AppException
{
public:
    // A QNetworkReply::NetworkError value, or one of the system's own codes.
    enum CustomError : qint32 {
        UnknownDataType = 5001, // the reply's content encoding cannot be read
        ReplyParseError = 5002, // the reply body is not valid JSON
        UnexpectedReply = 5003, // valid JSON, but not of the form the request answers with
    };

    NetworkException(CustomError code, int detail, const QJsonObject &body);

    void raise() const override { throw *this; }
    NetworkException *clone() const override { return new NetworkException(*this); }

    // The user text of the error code.
    QString message() const override;
    // Always empty.
    QString description() const override;

    qint32 errorCode() const { return m_code; }
    int detail() const { return m_detail; }
    const QJsonObject &body() const { return m_body; }

    // What the reply itself showed, for the log: its HTTP status (0 when
    // none came) and the first bytes of its body as received.
    void setReply(int httpStatus, const QByteArray &firstBytes);
    int httpStatus() const { return m_httpStatus; }
    const QByteArray &firstBytes() const { return m_firstBytes; }
    // At most this many bytes of a body are kept for the log.
    static constexpr qsizetype firstBytesKept = 200;

    // The user text of a network error code (detail fills the text of 302).
    static QString textOf(qint32 code, int detail);

protected:
    qint32 m_code;
    int m_detail;
    QJsonObject m_body;
    int m_httpStatus = 0;
    QByteArray m_firstBytes;
};

// An error reply of the back-office server: the reply's network error plus
// the JSON body, which carries the server's own "code" and "message".
class NVAPIException : public NetworkException
{
public:
    // networkError is a QNetworkReply::NetworkError value.
    NVAPIException(qint32 networkError, const QJsonObject &replyBody);

    void raise() const override { throw *this; }
    NVAPIException *clone() const override { return new NVAPIException(*this); }

    // The server's error code: the body's "code"; 500 when it is JSON null,
    // 0 when it is missing or not a whole number.
    int code() const;
    // The text of the server codes 1001 to 1008, otherwise the network
    // error's text.
    QString message() const override;
    // The body's "message" when it is a string, otherwise empty.
    QString description() const override;

    const QJsonObject &replyBody() const { return m_replyBody; }

    // Server codes the clients act on.
    static constexpr int RegistrationPending = 1002;
    static constexpr int AlreadyRegistered = 1003;

private:
    QJsonObject m_replyBody;
};
