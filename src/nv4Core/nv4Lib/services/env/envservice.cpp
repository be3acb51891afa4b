#include "envservice.h"

#include "appcore/appenv.h"
#include "commandlineswitches.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <QSysInfo>

namespace {

template<typename Record>
Record objectRecord(const QSqlRecord &row)
{
    return Record(IConfig::objectFromStored(row.value(QStringLiteral("value")).toByteArray()));
}

template<typename Record>
Record arrayRecord(const QSqlRecord &row)
{
    return Record(IConfig::arrayFromStored(row.value(QStringLiteral("value")).toByteArray()));
}

QString text(const QSqlRecord &row)
{
    return row.value(QStringLiteral("value")).toString();
}

// Reads an entity row into the variable when it is another state of the
// entity the variable holds.
template<typename Entity>
void rereadEntity(AppEnv *env, EnvVariable<Entity> *variable)
{
    const Entity current = variable->value();
    if (current.uuid.isEmpty())
        return;
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE uuid = ?").arg(Entity::staticTableName);
    // The variable is replaced on the environment's thread; the answer is
    // dropped when the environment is gone.
    chain(AsyncSQLQuery::exec(sql, {current.uuid}))
        .then(env,
              [variable](const SqlResult &result) {
                  if (result.isEmpty())
                      return;
                  Entity entity;
                  entity.fromRow(result.at(0));
                  variable->set(entity);
              })
        .onFailed([](const AppException &e) {
            NV_LOG(3, "[ENV] op=updateEnvEntities status=error msg=" << e.message()
                                                                  << " desc=" << e.description());
        });
}

} // namespace

ENVService::ENVService(AppEnv *env, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_presenter(std::make_shared<MessageBoxPresenter>())
{
}

ENVService::~ENVService() = default;

void ENVService::setMessagePresenter(std::shared_ptr<IMessagePresenter> presenter)
{
    m_presenter = presenter ? std::move(presenter) : std::make_shared<MessageBoxPresenter>();
}

void ENVService::setArguments(const QStringList &arguments)
{
    m_arguments = arguments;
}

void ENVService::run()
{
    try {
        // The outbox's unsent count first, then the table.
        QFuture<void> recount = m_env->syncModel.update(QString());
        recount.waitForFinished();
        readTable();
        if (!m_firstRun)
            return;
        applySwitches();
        if (m_env->uuid.value().isEmpty())
            m_env->uuid.set(QString::fromUtf8(QSysInfo::machineUniqueId()));
        m_firstRun = false;
    } catch (const AppException &e) {
        NV_LOG(3, "[ENV] op=run status=error msg=" << e.message() << " desc=" << e.description());
        m_presenter->critical(QObject::tr("Ошибка"),
                              QObject::tr("Неудалось обратиться к базе данных. Возможно нужно "
                                          "запустить программу от имени Администратора"));
    }
}

void ENVService::readTable()
{
    const SqlResult rows = AsyncSQLQuery::exec(QStringLiteral("SELECT * FROM config")).result();
    for (const QSqlRecord &row : rows) {
        const QString key = row.value(QStringLiteral("key")).toString();
        if (key == QLatin1String("domain")) {
            m_env->domain.set(text(row));
        } else if (key == QLatin1String("waiter-config")) {
            m_env->waiterConfig.set(objectRecord<WaiterConfig>(row));
        } else if (key == QLatin1String("currency")) {
            m_env->currency.set(text(row));
        } else if (key == QLatin1String("last_update")) {
            bool ok = false;
            const qint64 value = text(row).toLongLong(&ok);
            m_env->lastUpdate.set(ok ? value : 0);
        } else if (key == QLatin1String("markirovka-cdns")) {
            m_env->markirovkaCdns.set(text(row));
        } else if (key == QLatin1String("point")) {
            m_env->pointConfig.set(objectRecord<PointConfig>(row));
        } else if (key == QLatin1String("terminal")) {
            m_env->terminalConfig.set(objectRecord<TermianlConfig>(row));
        } else if (key == QLatin1String("common")) {
            m_env->commonConfig.set(objectRecord<CommonConfig>(row));
        } else if (key == QLatin1String("log-config")) {
            m_env->logConfig.set(objectRecord<LogConfig>(row));
        } else if (key == QLatin1String("sync-config")) {
            m_env->syncConfig.set(objectRecord<SyncConfig>(row));
        } else if (key == QLatin1String("local-sync-config")) {
            // A point that synchronises only through the server (or a
            // stand-alone terminal) clears the type: no peer network then.
            m_env->localSyncConfig.set(objectRecord<LocalSyncConfig>(row));
        } else if (key == QLatin1String("mqtt-config")) {
            m_env->mqttConfig.set(objectRecord<MqttConfig>(row));
        } else if (key == QLatin1String("remote-control-config")) {
            m_env->remoteControlConfig.set(objectRecord<RemoteControlConfig>(row));
        } else if (key == QLatin1String("tips-config")) {
            m_env->tipsConfig.set(objectRecord<TipsConfig>(row));
        } else if (key == QLatin1String("print-config")) {
            // What the pre-check prints about the point and its Wi-Fi.
            m_env->printConfig.set(objectRecord<PrintConfig>(row));
        } else if (key == QLatin1String("delivery-config")) {
            m_env->deliveryConfig.set(arrayRecord<DeliveryConfig>(row));
        } else if (key == QLatin1String("point-terminal-config")) {
            m_env->pointTerminalConfig.set(arrayRecord<PointTerminalConfig>(row));
        }
    }
}

void ENVService::applySwitches()
{
    const QStringList arguments = m_arguments.value_or(QCoreApplication::arguments());
    for (const CommandLineSwitches::Switch &s : CommandLineSwitches::parse(arguments)) {
        switch (s.kind) {
        case CommandLineSwitches::UseVirtualKeyboard:
            m_env->useVirtualKeyboard.set(true);
            break;
        case CommandLineSwitches::UseFullscreen:
            m_env->isFullscreen.set(true);
            break;
        case CommandLineSwitches::UseHttp:
            m_env->useHttps.set(false);
            break;
        case CommandLineSwitches::IgnoreSslError:
            m_env->ignoreSslError.set(true);
            break;
        case CommandLineSwitches::Host:
            m_env->host.set(s.values.at(0));
            break;
        case CommandLineSwitches::Mqtt: {
            MqttConfig mqtt = m_env->mqttConfig.value();
            mqtt.enabled = true;
            mqtt.host = s.values.at(0);
            mqtt.port = CommandLineSwitches::mqttPort(s.values.at(1));
            mqtt.login = s.values.at(2);
            mqtt.password = s.values.at(3);
            m_env->mqttConfig.set(mqtt);
            break;
        }
        case CommandLineSwitches::Uuid:
            m_env->uuid.set(s.values.at(0));
            break;
        case CommandLineSwitches::UpdateUrl:
            // The program's entry hands it to the updater.
            break;
        }
    }
}

void ENVService::stop() {}

void ENVService::updateEnvEntities(QString table)
{
    if (table == Shift::staticTableName)
        rereadEntity(m_env, &m_env->generalShift);
    else if (table == Order::staticTableName)
        rereadEntity(m_env, &m_env->order);
}

void ENVService::applySecretMenuSettings(QJsonObject args)
{
    const auto flag = [&args](const char *key) { return args.value(QLatin1String(key)).toBool(false); };
    if (args.contains(QLatin1String("ignoreSslError")))
        m_env->ignoreSslError.set(flag("ignoreSslError"));
    if (args.contains(QLatin1String("useHttps")))
        m_env->useHttps.set(flag("useHttps"));
    if (args.contains(QLatin1String("lvlPushLog"))) {
        LogConfig log = m_env->logConfig.value();
        log.push_lvl = args.value(QLatin1String("lvlPushLog")).toInt(0);
        m_env->logConfig.set(log);
    }
    if (args.contains(QLatin1String("isFullscreen")))
        m_env->isFullscreen.set(flag("isFullscreen"));
    if (args.contains(QLatin1String("useVirtualKeyboard")))
        m_env->useVirtualKeyboard.set(flag("useVirtualKeyboard"));
    if (args.contains(QLatin1String("useMockMode")))
        m_env->useMockMode.set(flag("useMockMode"));
}

void ENVService::resetLastUpdate()
{
    if (m_env->lastUpdate.value() != 0)
        m_env->lastUpdate.set(0);
}
