#pragma once

#include "services/ipointservice.h"

class AppEnv;
class NVAPI;

// The server session service. Until the server client is built it never
// logs in: its requests fail with "Операция недоступна" and logged() is never
// emitted.
class NVApiService : public IPointService
{
    Q_OBJECT
public:
    NVApiService(AppEnv *env, NVAPI *api, QObject *parent = nullptr);

    QFuture<QJsonObject> requestToken(const QString &domain) override;
    QFuture<QJsonObject> requestRegistration(const QString &domain) override;
    // POST "/v1/sync-off" with the terminal's token.
    QFuture<QJsonObject> requestSyncOff();

    bool isLogged() const { return m_logged; }

public Q_SLOTS:
    // Does nothing.
    void run() override;
    // Marks the service as not logged in.
    void stop() override;

private:
    AppEnv *m_env;
    NVAPI *m_api;
    bool m_logged = false;
};
