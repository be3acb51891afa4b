#pragma once

#include "flows/flowresult.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/localdevice.h"

#include <QFuture>
#include <QJsonObject>
#include <QPromise>
#include <QSharedPointer>
#include <QString>

#include <functional>

// Interface of the local synchronisation services (peer network, MQTT,
// waiter-device link).
class ILocalSyncDbService : public ISyncDBService
{
    Q_OBJECT
public:
    explicit ILocalSyncDbService(QObject *parent = nullptr);

    // The largest message any link takes: a WebSocket frame or message, an
    // MQTT payload, a body once inflated.
    static constexpr qsizetype maxMessageSize = 16 * 1024 * 1024;

    // Queues a change set in this terminal's outbox for the server; the
    // future holds false when the rows could not be written.
    using BackSyncQueue = std::function<QFuture<bool>(const QJsonObject &rows)>;
    // A transport whose peers mark their rows sent once this terminal has
    // acknowledged them queues such sets through `queue` before answering,
    // instead of handing them on with needBackSync. Others ignore it.
    virtual void setBackSyncQueue(BackSyncQueue queue) { (void)queue; }
    // Rows this terminal stored by another path (the server's download),
    // committed: a transport with waiter devices hands them on to them.
    virtual void handToDevices(const QJsonObject &changes) { (void)changes; }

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
    // Rows received from terminal `from` were refused for being dated too
    // far ahead of this terminal's clock, kept until due or dropped (see
    // EntitiesUpdater):
    // `rowTime` is the latest of their times, `now` this terminal's clock.
    void futureRowsRefused(QString from, qint64 rowTime, qint64 now);
    void deviceDisconnected(QString uuid);
};
