#pragma once

#include "services/syncdb/isyncdbservice.h"

class AppEnv;
class NVAPI;

// The server synchronisation service. Until synchronisation is built it
// neither uploads nor downloads: run() and stop() do nothing, it never
// reports a finished cycle, and every operation that promises a result fails
// with "Операция недоступна".
class BackSyncDBService : public ISyncDBService
{
    Q_OBJECT
public:
    BackSyncDBService(NVAPI *api, AppEnv *env, QObject *parent = nullptr);

    bool isConnect() const override;
    QFuture<QJsonObject> httpRequestFuture(const QJsonObject &body) override;
    // One upload-and-download cycle and one REST-queue pass, waited for.
    QFuture<void> manualSync();

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Keeps rows received from a peer for this terminal's own upload; until
    // synchronisation is built the rows are not kept and a warning says so.
    void insertBackSync(const QJsonObject &rows);

private:
    NVAPI *m_api;
    AppEnv *m_env;
};
