#pragma once

#include "services/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

// The server-session interface: obtains the terminal's access token or
// registers the terminal, keeps the REST client's connection settings, and
// announces when the session is established.
class IPointService : public IService
{
    Q_OBJECT
public:
    using IService::IService;

    // POST "/v1/oauth/token" for the terminal in the given domain.
    virtual QFuture<QJsonObject> requestToken(const QString &domain) = 0;
    // POST "/v1/registration" for the terminal in the given domain.
    virtual QFuture<QJsonObject> requestRegistration(const QString &domain) = 0;
    // POST "/v1/sync-off": the server's notice that this terminal's
    // synchronisation is switched off.
    virtual QFuture<QJsonObject> requestSyncOff() = 0;
    // Uploads the main database.
    virtual QFuture<QJsonObject> requestSendDb() = 0;
    // POST "/v1/ping": {"ping": the request's time in milliseconds}.
    virtual QFuture<QJsonObject> requestPing() = 0;
    // The session is established (a token, or the offline fallback).
    virtual bool isLogged() const = 0;
    virtual void useHttps(bool on) = 0;
    virtual void ignoreSslErrors(bool on) = 0;

Q_SIGNALS:
    // The terminal's server session is established; the core starts the
    // server synchronisation on it.
    void logged();
};
