#pragma once

#include <QJsonObject>
#include <QNetworkReply>
#include <QString>

#include "kkt/shared/appexception.h"

namespace KktPrintingShared {

// The error of a device HTTP call that ran out of time (error code 4,
// TimeoutError). The three values are kept unchanged across raise() and
// clone().
class NetworkException : public AppException
{
public:
    NetworkException(QNetworkReply::NetworkError error, int code, const QJsonObject &body);

    void raise() const override { throw *this; }
    NetworkException *clone() const override { return new NetworkException(*this); }

    // The user text of the error code; "Неизвестная ошибка сети" for a code
    // without a text of its own.
    QString message() const override;
    // Always empty.
    QString description() const override;

    QNetworkReply::NetworkError error() const { return m_error; }
    int code() const { return m_code; }
    const QJsonObject &body() const { return m_body; }

    static QString textOf(QNetworkReply::NetworkError error);

private:
    QNetworkReply::NetworkError m_error;
    int m_code;
    QJsonObject m_body;
};

} // namespace KktPrintingShared
