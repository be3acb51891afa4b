/*
 * Owns at most one WebSocket client and stands in front of it: commands go down to the client, and
 * its signals come back up as the service's own. run() replaces the client, stop() lets it go, and
 * both work through m_client, whose null value means that there is no link. In demonstration mode
 * a timer stands in for the client.
 */
#include "waitersyncdbservice.h"

#include <QTimer>

#include "appcore/appenv.h"
#include "services/logs/logger.h"

namespace {
constexpr int kDemoDelayMs = 500;
}

WaiterSyncDBService::WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(parent)
    , m_env(env)
    , m_logic(logic)
{
}

WaiterSyncDBService::~WaiterSyncDBService()
{
    if (!m_client)
        return;
    // Nothing is relayed from a service on its way out.
    m_client->disconnect(this);
    // The signals are cut before this call, the reverse of stop(), where answers to awaited
    // commands still have to pass.
    m_client->stop();
    delete m_client;
    m_client = nullptr;
}

void WaiterSyncDBService::setClientIntervals(const WebSocketClient::Intervals &intervals)
{
    // Only stored here; run() hands them to the client it makes, so a running client keeps its
    // own.
    m_intervals = intervals;
}

bool WaiterSyncDBService::isConnect() const
{
    if (m_env && m_env->waiterConfig.value().host_ip == QLatin1String("demodata"))
        return true;
    return m_client && m_client->isConnect();
}

QString WaiterSyncDBService::runFlow(const QString &name, const QJsonObject &args)
{
    if (!m_client) {
        NV_LOG_WARNING("[SYNCDB] op=runFlow status=error reason=no-client name=" << name);
        return QString();
    }
    return m_client->runFlow(name, args);
}

void WaiterSyncDBService::initDb()
{
    if (!m_client) {
        NV_LOG_WARNING("[SYNCDB] op=initDB status=error reason=no-client");
        return;
    }
    m_client->initDb();
}

void WaiterSyncDBService::run()
{
    if (m_env->shortAppName.value() != QLatin1String("wt"))
        return;
    if (m_env->waiterConfig.value().host_ip == QLatin1String("demodata")) {
        // With the service as context, the timer's call is dropped if the service is destroyed
        // first.
        QTimer::singleShot(kDemoDelayMs, this, [this] {
            Q_EMIT firstSyncFinished();
            Q_EMIT syncFinished();
        });
        return;
    }
    NV_LOG_DEBUG("[SYNCDB] op=run status=start");
    // One link at a time.
    stop();
    // Each new client starts unconnected, so its failed first attempts stay silent whatever the
    // previous one reached.
    m_connectedBefore = false;
    // Parented so that a client still scheduled for deletion goes with the
    // service.
    m_client = new WebSocketClient(m_env, m_logic, this);
    m_client->setIntervals(m_intervals);
    // Connected before the client runs, so that a signal sent during its run() is relayed too.
    connectSignals();
    m_client->run();
}

void WaiterSyncDBService::stop()
{
    if (!m_client)
        return;
    WebSocketClient *client = m_client;
    // Cleared before the client stops: a connection change it reports meanwhile finds no client in
    // onClientConnectedChanged() and is not relayed, and a nested stop() returns at once.
    m_client = nullptr;
    // Commands still awaited are answered through this service.
    client->stop();
    client->disconnect(this);
    // Not deleted here: stop() may be called from one of its own signals.
    client->deleteLater();
}

void WaiterSyncDBService::connectSignals()
{
    connect(m_client, &ILocalSyncDbService::connectedChanged, this, &WaiterSyncDBService::onClientConnectedChanged);
    connect(m_client, &ILocalSyncDbService::needBackSync, this, &ILocalSyncDbService::needBackSync);
    connect(m_client, &ISyncDBService::updateEnvEntity, this, &ISyncDBService::updateEnvEntity);
    connect(m_client, &ISyncDBService::firstSyncFinished, this, &ISyncDBService::firstSyncFinished);
    connect(m_client, &ISyncDBService::tableSynced, this, &ISyncDBService::tableSynced);
    connect(m_client, &ISyncDBService::tableSyncing, this, &ISyncDBService::tableSyncing);
    connect(m_client, &ISyncDBService::syncFinished, this, &ISyncDBService::syncFinished);
    connect(m_client, &ILocalSyncDbService::flowResult, this, &ILocalSyncDbService::flowResult);
    connect(m_client, &WebSocketClient::connectionError, this, &IService::error);
}

void WaiterSyncDBService::onClientConnectedChanged()
{
    if (!m_client)
        return;
    if (m_client->isConnect()) {
        m_connectedBefore = true;
        Q_EMIT connectedChanged();
        return;
    }
    // Two failed attempts, a connection and a drop give two signals: one for the connection and
    // one for the drop.
    if (m_connectedBefore)
        Q_EMIT connectedChanged();
}
