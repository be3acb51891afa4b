#pragma once

#include "services/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

// The server-session interface: obtains the terminal's access token or
// registers the terminal, and announces when the session is established.
class IPointService : public IService
{
    Q_OBJECT
public:
    using IService::IService;

    // POST "/v1/oauth/token" for the terminal in the given domain.
    virtual QFuture<QJsonObject> requestToken(const QString &domain) = 0;
    // POST "/v1/registration" for the terminal in the given domain.
    virtual QFuture<QJsonObject> requestRegistration(const QString &domain) = 0;

Q_SIGNALS:
    // The terminal's server session is established; the core starts the
    // server synchronisation on it.
    void logged();
};
