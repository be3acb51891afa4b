/*
 * Carries one batch from the log database to the server and back as a chain of futures: start()
 * reads rows, send() posts them, succeeded() marks them or failed() counts the failure. Each step
 * captures the same shared Run, whose destruction ends the upload, so no step has to report the
 * end itself. The State is shared too, so it outlives the owner; steps check `alive` under its
 * mutex before they use the owner's pointers.
 */
#include "logupload.h"

#include "ilogsapi.h"
#include "services/logs/logger.h"
#include "logwriter.h"
#include "shared/appexception.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMutex>
#include <QPromise>
#include <QVariant>

struct LogUpload::State
{
    mutable QMutex mutex;
    LogWriter *writer = nullptr;
    ILogsApi *api = nullptr;
    PushFn push;
    // Cleared by the owner's destructor; steps still in flight then touch
    // neither the writer, the api nor the callback.
    bool alive = true;
    bool running = false;
    int failures = 0;
    QFuture<void> current;
};

using State = LogUpload::State;

namespace {

using StatePtr = std::shared_ptr<State>;

// One upload in progress. It ends when the last step that holds it lets it
// go, whichever way the chain ended (sent, failed, cancelled, nothing to send).
struct Run
{
    explicit Run(StatePtr s)
        : state(std::move(s))
    {
        done.start();
    }
    // Clears `running` before finishing the future, so that a continuation calling start() gets a
    // new upload. The lock is released first, because such a continuation may run right here and
    // take the mutex itself.
    ~Run()
    {
        {
            QMutexLocker lock(&state->mutex);
            state->running = false;
        }
        done.finish();
    }

    StatePtr state;
    QPromise<void> done;
};

using RunPtr = std::shared_ptr<Run>;

void failed(const RunPtr &run, const QString &message, const QString &description)
{
    NV_LOG_WARNING("[LOGS] op=sent status=error msg=" << message << " desc=" << description);
    State &state = *run->state;
    QMutexLocker lock(&state.mutex);
    ++state.failures;
    if (state.failures < LogUpload::failuresBeforePush)
        return;
    // Failures 1 to 4 return above; the fifth lands here and starts the count at 0 again.
    state.failures = 0;
    // Called with the mutex held, so the callback must not call back into this LogUpload: the
    // mutex is not recursive.
    if (state.alive && state.push)
        state.push(QCoreApplication::translate("LogService", "Не удалось отправить логи: %1").arg(message));
}

void succeeded(const RunPtr &run, const QList<int> &ids)
{
    QFuture<void> marked;
    {
        State &state = *run->state;
        QMutexLocker lock(&state.mutex);
        state.failures = 0;
        if (!state.alive)
            return;
        // Handed over under the lock, so the owner's destructor cannot finish between the check of
        // `alive` and this call.
        marked = state.writer->synced(ids);
    }
    // Holding `run` here keeps the upload open until the rows are marked; otherwise the next
    // start() could read and send the same rows again.
    chain(marked).then([run]() { NV_LOG_DEBUG("[LOGS] op=sent status=ok"); });
}

void send(const RunPtr &run, const SqlResult &rows)
{
    QList<int> ids;
    QJsonArray records;
    for (const QSqlRecord &row : rows) {
        ids.append(row.value(QStringLiteral("id")).toInt());
        records.append(LogUpload::recordToJson(row));
    }
    if (records.isEmpty())
        return;

    QFuture<QJsonObject> reply;
    {
        State &state = *run->state;
        QMutexLocker lock(&state.mutex);
        if (!state.alive)
            return;
        reply = state.api->requestSendLogs(records);
    }
    chain(reply).then([run, ids](const QJsonObject &) { succeeded(run, ids); })
        .onFailed([run](const AppException &e) { failed(run, e.message(), e.description()); })
        .onFailed([run]() { failed(run, QString(), QString()); });
}

} // namespace

LogUpload::LogUpload(LogWriter *writer, ILogsApi *api, PushFn push)
    : m_state(std::make_shared<State>())
{
    m_state->writer = writer;
    m_state->api = api;
    m_state->push = std::move(push);
}

LogUpload::~LogUpload()
{
    // Waits for a step that is inside its locked section; later steps then see `alive` as false.
    QMutexLocker lock(&m_state->mutex);
    m_state->alive = false;
}

QFuture<void> LogUpload::start()
{
    // Declared outside the locked block, because the destructor of Run takes the same mutex and
    // must not run while it is held.
    RunPtr run;
    QFuture<SqlResult> rows;
    {
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->alive || !m_state->writer || !m_state->api)
            return QtFuture::makeReadyFuture();
        if (m_state->running)
            return m_state->current;
        m_state->running = true;
        run = std::make_shared<Run>(m_state);
        m_state->current = run->done.future();
        rows = m_state->writer->read(batchSize);
    }
    const QFuture<void> current = run->done.future();
    // Attached outside the lock: an already finished read continues at once.
    chain(rows).then([run](const SqlResult &result) { send(run, result); });
    return current;
}

bool LogUpload::isRunning() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->running;
}

int LogUpload::failureCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->failures;
}

QJsonObject LogUpload::recordToJson(const QSqlRecord &row)
{
    return QJsonObject{
        {QStringLiteral("timestamp"), row.value(QStringLiteral("timestamp")).toLongLong()},
        {QStringLiteral("level"), row.value(QStringLiteral("level")).toInt()},
        {QStringLiteral("message"), row.value(QStringLiteral("message")).toString()},
        {QStringLiteral("file"), row.value(QStringLiteral("file")).toString()},
        {QStringLiteral("line"), row.value(QStringLiteral("line")).toInt()},
        {QStringLiteral("function"), row.value(QStringLiteral("function")).toString()},
    };
}
