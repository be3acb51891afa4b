/*
 * Stands between the rest of the program and one transport at a time. run() picks the transport by
 * the configured type, hands it the back-sync queue, relays its signals and starts it; stop()
 * takes it down again. Heartbeats and closed links feed the device list, and refused rows feed the
 * clock warning, which looks up names in that list. A change of the terminal configuration
 * rebuilds the list whether or not a transport runs.
 */
#include "localsyncdbservice.h"

#include "appcore/appenv.h"
#include "services/syncdb/mqttsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"

LocalSyncDBService::LocalSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(parent)
    , m_env(env)
    , m_logic(logic)
    , m_clockWarning(env)
{
    // A terminal's link id is its program's short name, '-', its uuid.
    m_clockWarning.setNames([this](const QString &from) {
        for (const LocalDevice &device : m_devices.devices()) {
            // The dash is part of the match: uuid 17 fits "pos-17" but not "pos-217". An empty
            // uuid would fit an id that merely ends in a dash.
            if (!device.uuid.isEmpty() && from.endsWith(QLatin1Char('-') + device.uuid) && !device.name.isEmpty())
                return QStringLiteral("%1 (%2)").arg(device.name, from);
        }
        return from;
    });
    connect(&m_clockWarning, &ClockRefusalWarning::warning, this, &IService::error);
    connect(&m_env->localSyncConfig, &PrivateEnvVariable::changed, this, &LocalSyncDBService::typeChanged);
    connect(&m_env->localSyncConfig, &PrivateEnvVariable::changed, this, &LocalSyncDBService::enableChanged);
    connect(&m_env->pointTerminalConfig, &PrivateEnvVariable::changed, this,
            &LocalSyncDBService::reloadDevicesFromConfig);
    // The connection above serves later changes; this call fills the list from the current value.
    reloadDevicesFromConfig();
}

LocalSyncDBService::~LocalSyncDBService()
{
    // The transport is a child object, which QObject's destructor would delete only after the
    // device list and clock warning its signals reach are gone.
    stop();
}

bool LocalSyncDBService::isConnect() const
{
    return m_transport && m_transport->isConnect();
}

bool LocalSyncDBService::enable() const
{
    return !type().isEmpty();
}

QString LocalSyncDBService::type() const
{
    return m_env->localSyncConfig.value().type;
}

void LocalSyncDBService::run()
{
    if (m_transport)
        return;
    const QString kind = type();
    ILocalSyncDbService *transport = nullptr;
    if (kind == QLatin1String("mqtt")) {
        transport = new MqttSyncDBService(m_env, m_logic, this);
    } else if (kind == QLatin1String("websocket")) {
        auto *peer = new WebSocketPeer(m_env, m_logic, this);
        // These are relayed for the peer network alone; forward() connects the signals handled
        // alike for both transports.
        connect(peer, &ILocalSyncDbService::runFlow, this, &ILocalSyncDbService::runFlow);
        connect(peer, &ILocalSyncDbService::flowResult, this, &ILocalSyncDbService::flowResult);
        connect(peer, &ILocalSyncDbService::masterChanged, this, &ILocalSyncDbService::masterChanged);
        connect(peer, &WebSocketPeer::connectionError, this, &IService::error);
        transport = peer;
    } else {
        return;
    }
    m_transport = transport;
    // Queue and relays are in place before run(), so nothing the transport emits while starting is
    // lost.
    transport->setBackSyncQueue(m_backSyncQueue);
    forward(transport);
    transport->run();
}

void LocalSyncDBService::setBackSyncQueue(BackSyncQueue queue)
{
    m_backSyncQueue = std::move(queue);
    if (m_transport)
        m_transport->setBackSyncQueue(m_backSyncQueue);
}

void LocalSyncDBService::handToDevices(const QJsonObject &changes)
{
    // Without a transport the changes are dropped here, not kept for a later run().
    if (m_transport)
        m_transport->handToDevices(changes);
}

void LocalSyncDBService::forward(ILocalSyncDbService *transport)
{
    connect(transport, &ILocalSyncDbService::connectedChanged, this, &ILocalSyncDbService::connectedChanged);
    connect(transport, &ILocalSyncDbService::needBackSync, this, &ILocalSyncDbService::needBackSync);
    connect(transport, &ISyncDBService::updateEnvEntity, this, &ISyncDBService::updateEnvEntity);
    connect(transport, &ISyncDBService::firstSyncFinished, this, &ISyncDBService::firstSyncFinished);
    connect(transport, &ISyncDBService::tableSynced, this, &ISyncDBService::tableSynced);
    connect(transport, &ISyncDBService::tableSyncing, this, &ISyncDBService::tableSyncing);
    connect(transport, &ISyncDBService::syncFinished, this, &ISyncDBService::syncFinished);
    // These three end in the list and the warning; this service does not emit them itself.
    connect(transport, &ILocalSyncDbService::heartbitDevice, &m_devices, &LocalDeviceModel::insert);
    connect(transport, &ILocalSyncDbService::deviceDisconnected, &m_devices, &LocalDeviceModel::remove);
    connect(transport, &ILocalSyncDbService::futureRowsRefused, &m_clockWarning, &ClockRefusalWarning::report);
}

void LocalSyncDBService::stop()
{
    ILocalSyncDbService *transport = m_transport;
    if (!transport)
        return;
    // Cleared first, so that a slot called during the stop sees isConnect() false and a nested
    // stop() returns at once.
    m_transport = nullptr;
    const bool wasConnected = transport->isConnect();
    transport->stop();
    // Signals emitted while stopping still get through; those of the destructor no longer do.
    disconnect(transport, nullptr, nullptr, nullptr);
    delete transport;
    if (wasConnected)
        Q_EMIT connectedChanged();
}

void LocalSyncDBService::reloadDevicesFromConfig()
{
    QList<LocalDevice> configured;
    // The configuration gives no uuid, so each entry starts offline; setDevices() adds the live
    // state of those online.
    for (const PointTerminalConfig::Terminal &terminal : m_env->pointTerminalConfig.value().terminals) {
        LocalDevice device;
        device.name = terminal.name;
        device.type = terminal.type;
        device.terminal_user_id = terminal.terminal_user_id;
        configured << device;
    }
    m_devices.setDevices(configured);
}
