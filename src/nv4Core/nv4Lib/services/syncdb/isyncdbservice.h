#pragma once

#include "services/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

// Interface of the synchronisation services.
class ISyncDBService : public IService
{
    Q_OBJECT
public:
    using IService::IService;

    // The service's link (server or peers) is up.
    virtual bool isConnect() const = 0;
    // One immediate REST request; this default answers an empty object.
    virtual QFuture<QJsonObject> httpRequestFuture(const QJsonObject &body);

Q_SIGNALS:
    // The service's first synchronisation cycle has ended (once per service).
    void firstSyncFinished();
    // A received answer holds rows of this table; emitted before they are applied.
    void tableSyncing(QString text);
    // Rows of this local table were applied.
    void tableSynced(QString table);
    // A synchronisation cycle has ended, successfully or not.
    void syncFinished();
    // Rows of a table that feeds the session environment changed.
    void updateEnvEntity(QString table);
};
