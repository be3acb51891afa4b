/*
 * Ties the upload timer to the online flag and rereads the configuration on every turn, so a
 * changed level or cap takes effect without a restart; a changed period waits for the next run().
 */
#include "logservice.h"

#include "appcore/appenv.h"

LogService::LogService(ILogsApi *api, AppEnv *env, QObject *parent)
    : ILogService(env, parent)
    , m_api(api)
    , m_upload(&m_writer, api, [this](const QString &text) {
        Q_EMIT push(PushType(3), text, false);
    })
{
    QObject::connect(&m_env->isOnline, &PrivateEnvVariable::changed, this, [this] { run(); });
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
}

LogService::~LogService()
{
    m_timer.stop();
}

void LogService::run()
{
    // Set before the database starts, so that its first upkeep already trims to the configured
    // cap.
    applyCap();
    runDB();
    if (!m_env->isOnline.value()) {
        m_timer.stop();
        return;
    }
    update();
    int period = m_env->logConfig.value().period_push_ms;
    if (period <= 0)
        period = defaultPeriodMs;
    m_timer.start(period);
}

void LogService::stop()
{
    m_timer.stop();
}

void LogService::update()
{
    if (m_env->supportMode.value())
        return;
    const LogConfig config = m_env->logConfig.value();
    if (!config.enabled) {
        lvlToWrite = 100;
        return;
    }
    // Also ends the 100 that a disabled turn left behind.
    lvlToWrite = config.push_lvl;
    applyCap();
    m_lastUpload = m_upload.start();
}

void LogService::applyCap()
{
    // Widened before multiplying, as 2048 MB is 2147483648 bytes, more than a 32-bit int holds. A
    // result of 0 or less makes the writer use its default.
    m_writer.setMaxBytes(qint64(m_env->logConfig.value().max_db_mb) * 1024 * 1024);
}

QFuture<bool> LogService::downAllMigrations()
{
    return m_writer.clear();
}
