#pragma once

#include "ilogservice.h"
#include "logupload.h"

#include <QTimer>

class ILogsApi;

// The log service of the application core: the handler of every log record
// (see ILogService) and the periodic upload of the stored records to the
// back-office server, following the session's log configuration
// (`logConfig`), online flag (`isOnline`) and support mode (`supportMode`).
//
// The server call goes through ILogsApi, which the REST client implements;
// without one, records are stored but not uploaded.
class LogService : public ILogService
{
public:
    // The upload period used when the configured one is 0 or less.
    static constexpr int defaultPeriodMs = 30000;

    LogService(ILogsApi *api, AppEnv *env, QObject *parent = nullptr);
    ~LogService() override;

    // Starts the log database (capped at the configured size, its upkeep on
    // the log writer's own thread); online, uploads at once and (re)starts the
    // upload timer with the configured period; offline, stops the timer.
    // Runs again on every change of the online flag.
    void run() override;
    void stop() override;

    // One timer turn: nothing in support mode; with logging disabled the
    // threshold becomes 100 (nothing is stored); otherwise the threshold
    // becomes the configured push level and an upload starts (unless one is
    // still in progress).
    void update();

    // Drops the log tables (the database reset) on the log writer's thread,
    // answering within LogWriter::clearTimeoutMs; the future gives true once
    // they are dropped, false when they could not be dropped within it (see
    // LogWriter::clear()).
    QFuture<bool> downAllMigrations();

    bool isTimerActive() const { return m_timer.isActive(); }
    int timerInterval() const { return m_timer.interval(); }
    // The upload in progress or the last one started.
    QFuture<void> lastUpload() const { return m_lastUpload; }

private:
    // The log database's cap from the log configuration.
    void applyCap();

    ILogsApi *m_api;
    QTimer m_timer;
    LogUpload m_upload;
    QFuture<void> m_lastUpload;
};
