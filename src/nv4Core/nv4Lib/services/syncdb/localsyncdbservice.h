#pragma once

#include <QPointer>
#include <QString>

#include "services/syncdb/clockrefusalwarning.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/localdevicemodel.h"

class AppEnv;
class LogicService;

// The local synchronisation as the rest of the system sees it: run() creates
// the transport that the "local-sync-config" record names ("mqtt": the MQTT
// transport, "websocket": the peer network; anything else, the empty text
// included: none), owns it and passes its signals on under its own name; the
// terminal list (deviceModel) shows the point's configured terminals and
// every terminal heard from. When the transport refuses a terminal's rows
// for being dated too far ahead, the clock warning (ClockRefusalWarning)
// goes out as this service's error(), as the server pass's clock warning
// does, naming the terminal as the list knows it.
//
// stop() stops the transport and destroys it, so that no stopped client
// keeps reconnecting; a later run() builds a new one (a new log-in). A
// change of the record while running changes no transport, it only
// announces the new type and state. GUI thread only.
class LocalSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable NOTIFY enableChanged)
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)
    Q_PROPERTY(bool isConnect READ isConnect NOTIFY connectedChanged)
    Q_PROPERTY(LocalDeviceModel *deviceModel READ deviceModel CONSTANT)
public:
    LocalSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~LocalSyncDBService() override;

    // The transport's link state; false without a transport.
    bool isConnect() const override;
    // The session's local-sync-config type is not empty.
    bool enable() const;
    QString type() const;
    LocalDeviceModel *deviceModel() { return &m_devices; }
    // The running transport, if any.
    ILocalSyncDbService *transport() const { return m_transport; }
    // Kept for every transport run() creates, and given to the running one.
    void setBackSyncQueue(BackSyncQueue queue) override;
    // Given to the running transport.
    void handToDevices(const QJsonObject &changes) override;

Q_SIGNALS:
    void enableChanged();
    void typeChanged();
    void generalShiftOpen();
    void generealShiftClose();

public Q_SLOTS:
    // Creates and starts the transport, unless one runs already.
    void run() override;
    // Stops the transport, cuts its signals and destroys it.
    void stop() override;

private:
    void forward(ILocalSyncDbService *transport);
    void reloadDevicesFromConfig();

    AppEnv *m_env;
    QPointer<ILocalSyncDbService> m_transport;
    LogicService *m_logic;
    LocalDeviceModel m_devices;
    BackSyncQueue m_backSyncQueue;
    ClockRefusalWarning m_clockWarning;
};
