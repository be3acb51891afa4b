#pragma once

#include <QFuture>
#include <QTimer>

#include <memory>

#include "services/iservice.h"
#include "shared/localclock.h"

class AppEnv;

// Keeps the main and the log database from growing without bound.
//
// run() purges at once and then every hour; stop() ends the hourly purges
// (a purge under way still runs to its end). One purge is a chain of 29
// retention deletions on the main database, strictly one after another (the
// rotation repository's statements and the list models' purges, in the
// order the orphan tests need), then the deletion of the log rows written
// before 00:00 UTC of the previous day, which the log's writer makes in
// steps that keep the disk's room and the log's cap (LogWriter::purge()).
//
// The steps handle their own SQL failures (a record each, the chain goes
// on), except the keg, tap and keg-action deletions: their failure ends the
// chain, skips the log purge and gives one record
//   [ROTATIONDB] op=update status=error msg="..." desc="..."
// at level 3 and one error(message, description) signal. A purge that
// succeeds says nothing.
//
// Threads: the chain is built on the service's (GUI) thread and returns at
// once; every statement of the main database runs on the global thread
// pool, the later steps in the thread that finished the one before; the
// log's, on the log writer's own thread. A purge keeps no state in the
// service, so two purges may overlap. When the service is destroyed, a
// running step is waited for and no later step, log purge or signal follows.
class RotationDBService : public IService
{
    Q_OBJECT
public:
    // Hourly.
    static constexpr int intervalMs = 3600000;
    // The number of main-database steps of one purge.
    static constexpr int stepCount = 29;

    // The environment must outlive the service.
    explicit RotationDBService(AppEnv *env, QObject *parent = nullptr);
    ~RotationDBService() override;

    // Builds the chain of the main-database steps with the terminal
    // configuration's purge day count; the future finishes when the last
    // step has finished and fails when a step ends the chain.
    QFuture<void> removeEntity();
    // Hands the log purge to the log's writer (LogWriter::purgeLog()):
    // deletes the rows of `logs` stamped before 00:00 UTC of the day before
    // today (by the clock when it is handed over), uploaded and waiting
    // rows alike, counting none; the future finishes when they are gone
    // (at once when no writer runs). The outcome is not examined.
    QFuture<void> removeLogs();

    // The clock of the log purge's cut-off (the system clock when empty).
    void setClock(LocalClock clock);
    // The hourly timer, for looking at.
    const QTimer &timer() const { return m_timer; }

private Q_SLOTS:
    // Starts one purge and returns at once.
    void update();

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    class Life;

    AppEnv *m_env;
    // Days of log rows kept besides today.
    int m_logRetention = 1;
    QTimer m_timer;
    LocalClock m_clock;
    // Shared with the purges under way; ended first on destruction.
    std::shared_ptr<Life> m_life;
};
