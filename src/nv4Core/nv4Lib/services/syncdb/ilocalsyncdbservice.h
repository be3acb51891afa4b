#pragma once

#include "flows/flowresult.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/localdevice.h"

#include <QJsonObject>
#include <QPromise>
#include <QSharedPointer>
#include <QString>

// Interface of the local synchronisation services (peer network, MQTT,
// waiter-device link).
class ILocalSyncDbService : public ISyncDBService
{
    Q_OBJECT
public:
    explicit ILocalSyncDbService(QObject *parent = nullptr);

Q_SIGNALS:
    // Another terminal asks this one to run a command; the receiver fulfils the promise.
    void runFlow(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise);
    // The host terminal's answer to a command sent from a waiter device
    // ("error_message", "error_description").
    void flowResult(QJsonObject obj);
    void masterChanged(bool iAmMaster);
    void connectedChanged();
    // Rows received from a peer that this terminal must upload itself.
    void needBackSync(QJsonObject body);
    void heartbitDevice(LocalDevice device);
    void deviceDisconnected(QString uuid);
};
