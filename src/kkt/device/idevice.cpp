/*
 * Runs one fiscal register's tasks in order and keeps its stored record. addTask() turns a task
 * into a future and holds it in m_inbound or m_awaitingConnect until it may enter taskQueue, from
 * which on_timer() hands one task at a time to the family's taskExecute(). The family answers
 * through _taskExecuted, and on_taskExecuted() finds the caller's promise by the task's pointer
 * and finishes it. Status reads travel in the same queue under a mark and feed the settings scan.
 * Apart from m_inbound, which has a mutex, the queue state belongs to the object's own thread.
 */
#include "kkt/device/idevice.h"
#include "kkt/device/futurewhendone.h"
#include "kkt/device/registertext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonValue>
#include <QMutexLocker>
#include <QSqlRecord>
#include <QThread>

#include <exception>
#include <optional>

#include "kkt/device/kktexception.h"
#include "kkt/shared/appexception.h"
#include "services/logs/logger.h"
#include "shared/handoff.h"
#include "shared/textexcerpt.h"

namespace {

// The four ways a connect future can end: the register's own yes or no, an exception, or a
// cancellation, which also stands for a future that finished without a result.
enum class KktConnectOutcome { Yes, No, Failed, Cancelled };

// Reads a finished connect future; an exception is kept in `error`.
KktConnectOutcome kktConnectOutcome(const QFuture<bool> &future, std::exception_ptr &error)
{
    try {
        // The callers pass a finished future, so this does not block; it is here to rethrow a
        // stored exception. The copy is needed because waitForFinished() is not const.
        QFuture<bool>(future).waitForFinished();
    } catch (...) {
        error = std::current_exception();
        return KktConnectOutcome::Failed;
    }
    // Checked after the exception, because Qt also marks a future that holds an exception as
    // cancelled, and before result(), which needs a result to be there.
    if (future.isCanceled() || future.resultCount() == 0)
        return KktConnectOutcome::Cancelled;
    return future.result() ? KktConnectOutcome::Yes : KktConnectOutcome::No;
}

// An absent text is held as an empty one in the device but shown as null in the JSON; fromJson()
// turns null back into an empty text.
QJsonValue kktJsonText(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Zero means "not set" for the fields passed here, so use it only where 0 is no real value.
// not_sent_count, created_at and updated_at bypass it and keep their 0.
QJsonValue kktJsonNumber(qint64 value)
{
    return value == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

// An invalid QVariant is bound as SQL NULL, so an empty text leaves the column NULL.
QVariant kktRowText(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The same rule for numbers: a legal_entity_id of 0 is bound as NULL and one of 7 as 7, and
// fromRow() reads NULL back as 0.
QVariant kktRowNumber(qint64 value)
{
    return value == 0 ? QVariant() : QVariant(value);
}

// A text that is never bound as NULL, also when empty.
QVariant kktRowQuoted(const QString &text)
{
    // A null QString would be bound as NULL too, so the empty case takes a literal that is empty
    // but not null.
    return text.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// An empty object still gives a text with its braces, so a column filled from here is not NULL.
QString kktIndented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString kktIndented(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace

namespace Kkt {

// Starts the rescan timer at once, while the work timer waits for beginWork. The object listens to
// its own beginWork and stopWork signals, and the rest of the class starts and stops the work by
// emitting them.
IDevice::IDevice(const QJsonObject &settings, DeviceType type, QObject *parent)
    : QObject(parent)
    , deviceType(type)
{
    // Registered so that values of these types can be carried by queued connections.
    qRegisterMetaType<QSharedPointer<Kkt::ITask>>();
    qRegisterMetaType<Kkt::IDevice::PromiseAnswer>();

    isHaveCashdraw = settings.value(QStringLiteral("is_have_cashdraw")).toBool(false);
    // Set in the past, so that the wait of statusAgeMs before enqueue() adds a status read is
    // shorter by firstStatusOffsetS the first time.
    lastStatusAt = now().addSecs(-firstStatusOffsetS);

    // As children the timers follow the device when it is moved to another thread. They are
    // members, so they are gone before QObject deletes its children and are not deleted twice.
    workTimer.setParent(this);
    rescanTimer.setParent(this);

    connect(this, &IDevice::beginWork, this, &IDevice::onBeginWork);
    connect(this, &IDevice::stopWork, this, &IDevice::onStopWork);
    connect(&workTimer, &QTimer::timeout, this, &IDevice::on_timer);
    connect(this, &IDevice::_taskExecuted, this, &IDevice::on_taskExecuted);
    connect(&rescanTimer, &QTimer::timeout, this, [this] { scanKktSettings(); });
    rescanTimer.start(defaultRescanMs);
    // addTask() posts through this link when it is called from another thread; the destructor
    // closes it before touching the queues.
    m_link = OwnerLink::of(this);
}

// Finishes the promises still held, so that no caller is left waiting: first the tasks handed over
// from other threads, then those waiting for a connection, those the family has in hand, those
// still queued, and last the scan.
IDevice::~IDevice()
{
    m_link->close();
    workTimer.stop();
    rescanTimer.stop();

    // Swapped out under the lock and answered outside it: finishing a promise can run the caller's
    // continuation, and that code must not run while the mutex is held.
    QList<Inbound> inbound;
    {
        QMutexLocker lock(&m_inboundMutex);
        inbound.swap(m_inbound);
    }
    for (const Inbound &in : std::as_const(inbound))
        answerUnknown(in.promise);
    for (const Inbound &waiter : std::as_const(m_awaitingConnect))
        answerUnknown(waiter.promise);
    m_awaitingConnect.clear();

    // The register may have done these: their outcome stays unknown, and
    // their callers are told so.
    for (const PromiseTask &started : std::as_const(m_started)) {
        NV_LOG_WARNING("[KKT] op=task status=interrupted device=" << name << " task="
                                                                    << started.task->getNameTask()
                                                                    << " reason=device-destroyed");
        if (const Promise promise = promises.take(started.task.get()))
            answerUnsettled(promise, tr("ККТ отключена до ответа на команду"), started.task->getNameTask());
    }
    m_started.clear();

    // The loop above has taken out the promises of the started tasks, so the ones left belong to
    // tasks that did not reach the register. They get the unknown error code without the outcome
    // mark.
    for (const Promise &promise : std::as_const(promises))
        answerUnknown(promise);
    promises.clear();
    taskQueue.clear();

    if (scanPromise) {
        // Ended by hand and not through finishKktSettingsScan(), which would also emit changed()
        // from an object already being destroyed.
        if (!scanPromise->future().isFinished()) {
            scanPromise->addResult(false);
            scanPromise->finish();
        }
        scanPromise.reset();
    }
}

// --- row and JSON -------------------------------------------------------------

const QStringList &IDevice::columns()
{
    // The order is a contract with toRow(), whose values carry no names: the value at position n
    // belongs to the column at position n. Add, move or remove a column in both places together.
    // fromRow() looks columns up by name and does not depend on the order.
    static const QStringList names{
        QStringLiteral("uuid"),
        QStringLiteral("terminal_user_id"),
        QStringLiteral("legal_entity_id"),
        QStringLiteral("fiscal_user_id"),
        QStringLiteral("name"),
        QStringLiteral("type"),
        QStringLiteral("data"),
        QStringLiteral("configuration_version"),
        QStringLiteral("serial_number"),
        QStringLiteral("model_name"),
        QStringLiteral("ffd_version"),
        QStringLiteral("fn_version"),
        QStringLiteral("fn_number"),
        QStringLiteral("fn_validity_date"),
        QStringLiteral("organization_name"),
        QStringLiteral("organization_inn"),
        QStringLiteral("organization_address"),
        QStringLiteral("registration_number"),
        QStringLiteral("ofd_name"),
        QStringLiteral("taxation_types"),
        QStringLiteral("last_success_connection_at"),
        QStringLiteral("not_sent_first_doc_number"),
        QStringLiteral("not_sent_count"),
        QStringLiteral("network_error"),
        QStringLiteral("ofd_error"),
        QStringLiteral("fn_error"),
        QStringLiteral("created_at"),
        QStringLiteral("updated_at"),
        QStringLiteral("deleted_at"),
    };
    return names;
}

// Gives the values in the order of columns(). Unset fields become NULL, but uuid, name and type
// stay non-null even when empty, and not_sent_count, created_at and updated_at are stored as they
// are, zero included.
QVariantList IDevice::toRow() const
{
    return {
        kktRowQuoted(uuid),
        kktRowNumber(terminal_user_id),
        kktRowNumber(legal_entity_id),
        kktRowNumber(fiscal_user_id),
        kktRowQuoted(name),
        kktRowQuoted(type),
        kktIndented(data),
        kktRowText(configuration_version),
        kktRowText(serial_number),
        kktRowText(model_name),
        kktRowText(ffd_version),
        kktRowText(fn_version),
        kktRowText(fn_number),
        kktRowNumber(fn_validity_date),
        kktRowText(organization_name),
        kktRowText(organization_inn),
        kktRowText(organization_address),
        kktRowText(registration_number),
        kktRowText(ofd_name),
        kktIndented(taxation_types),
        kktRowNumber(last_success_connection_at),
        kktRowNumber(not_sent_first_doc_number),
        QVariant(not_sent_count),
        kktRowText(network_error),
        kktRowText(ofd_error),
        kktRowText(fn_error),
        QVariant(created_at),
        QVariant(updated_at),
        kktRowNumber(deleted_at),
    };
}

// Reads each column by name, so the record may hold them in any order. NULL comes back as an empty
// text or 0, which undoes the conversion made in toRow().
void IDevice::fromRow(const QSqlRecord &record)
{
    const auto text = [&record](const char *column) { return record.value(QLatin1String(column)).toString(); };
    const auto number = [&record](const char *column) { return record.value(QLatin1String(column)).toLongLong(); };

    uuid = text("uuid");
    terminal_user_id = int(number("terminal_user_id"));
    legal_entity_id = int(number("legal_entity_id"));
    fiscal_user_id = int(number("fiscal_user_id"));
    name = text("name");
    type = text("type");
    // A text that does not parse as a JSON object gives an empty object, without an error to the
    // caller; taxation_types below behaves the same with an array.
    data = QJsonDocument::fromJson(record.value(QStringLiteral("data")).toByteArray()).object();
    configuration_version = text("configuration_version");
    serial_number = text("serial_number");
    model_name = text("model_name");
    ffd_version = text("ffd_version");
    fn_version = text("fn_version");
    fn_number = text("fn_number");
    fn_validity_date = number("fn_validity_date");
    organization_name = text("organization_name");
    organization_inn = text("organization_inn");
    organization_address = text("organization_address");
    registration_number = text("registration_number");
    ofd_name = text("ofd_name");
    taxation_types = QJsonDocument::fromJson(record.value(QStringLiteral("taxation_types")).toByteArray()).array();
    last_success_connection_at = number("last_success_connection_at");
    not_sent_first_doc_number = number("not_sent_first_doc_number");
    not_sent_count = number("not_sent_count");
    network_error = text("network_error");
    ofd_error = text("ofd_error");
    fn_error = text("fn_error");
    created_at = number("created_at");
    updated_at = number("updated_at");
    deleted_at = number("deleted_at");
}

// Uses the column names as keys and writes unset texts and numbers as null, so that each key is
// present whatever the state. uuid, name, type, not_sent_count, created_at and updated_at go out
// as plain values even when empty or 0.
QJsonObject IDevice::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("terminal_user_id"), kktJsonNumber(terminal_user_id));
    json.insert(QStringLiteral("legal_entity_id"), kktJsonNumber(legal_entity_id));
    json.insert(QStringLiteral("fiscal_user_id"), kktJsonNumber(fiscal_user_id));
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("data"), kktIndented(data));
    json.insert(QStringLiteral("configuration_version"), kktJsonText(configuration_version));
    json.insert(QStringLiteral("serial_number"), kktJsonText(serial_number));
    json.insert(QStringLiteral("model_name"), kktJsonText(model_name));
    json.insert(QStringLiteral("ffd_version"), kktJsonText(ffd_version));
    json.insert(QStringLiteral("fn_version"), kktJsonText(fn_version));
    json.insert(QStringLiteral("fn_number"), kktJsonText(fn_number));
    json.insert(QStringLiteral("fn_validity_date"), kktJsonNumber(fn_validity_date));
    json.insert(QStringLiteral("organization_name"), kktJsonText(organization_name));
    json.insert(QStringLiteral("organization_inn"), kktJsonText(organization_inn));
    json.insert(QStringLiteral("organization_address"), kktJsonText(organization_address));
    json.insert(QStringLiteral("registration_number"), kktJsonText(registration_number));
    json.insert(QStringLiteral("ofd_name"), kktJsonText(ofd_name));
    json.insert(QStringLiteral("taxation_types"), kktIndented(taxation_types));
    json.insert(QStringLiteral("last_success_connection_at"), kktJsonNumber(last_success_connection_at));
    json.insert(QStringLiteral("not_sent_first_doc_number"), kktJsonNumber(not_sent_first_doc_number));
    json.insert(QStringLiteral("not_sent_count"), not_sent_count);
    json.insert(QStringLiteral("network_error"), kktJsonText(network_error));
    json.insert(QStringLiteral("ofd_error"), kktJsonText(ofd_error));
    json.insert(QStringLiteral("fn_error"), kktJsonText(fn_error));
    json.insert(QStringLiteral("created_at"), created_at);
    json.insert(QStringLiteral("updated_at"), updated_at);
    json.insert(QStringLiteral("deleted_at"), kktJsonNumber(deleted_at));
    return json;
}

// Replaces the whole record: a key that is missing or null resets its field to an empty text or 0,
// so a partial object cannot be used to change single fields.
void IDevice::fromJson(const QJsonObject &json)
{
    const auto text = [&json](const char *key) { return json.value(QLatin1String(key)).toString(); };
    // toInteger() gives 0 for a value that is not a JSON number, so a number sent as the text "12"
    // is read as 0.
    const auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInteger(); };

    uuid = text("uuid");
    terminal_user_id = json.value(QLatin1String("terminal_user_id")).toInt();
    legal_entity_id = json.value(QLatin1String("legal_entity_id")).toInt();
    fiscal_user_id = json.value(QLatin1String("fiscal_user_id")).toInt();
    name = text("name");
    type = text("type");
    data = json.value(QLatin1String("data")).toObject();
    configuration_version = text("configuration_version");
    serial_number = text("serial_number");
    model_name = text("model_name");
    ffd_version = text("ffd_version");
    fn_version = text("fn_version");
    fn_number = text("fn_number");
    fn_validity_date = number("fn_validity_date");
    organization_name = text("organization_name");
    organization_inn = text("organization_inn");
    organization_address = text("organization_address");
    registration_number = text("registration_number");
    ofd_name = text("ofd_name");
    taxation_types = json.value(QLatin1String("taxation_types")).toArray();
    last_success_connection_at = number("last_success_connection_at");
    not_sent_first_doc_number = number("not_sent_first_doc_number");
    not_sent_count = number("not_sent_count");
    network_error = text("network_error");
    ofd_error = text("ofd_error");
    fn_error = text("fn_error");
    created_at = number("created_at");
    updated_at = number("updated_at");
    deleted_at = number("deleted_at");
}

// --- queue --------------------------------------------------------------------

bool IDevice::deviceBusy() const
{
    // Queued tasks count as work only while the register is connected or a connect cycle is still
    // trying. Once the attempts have ended without a connection the answer is false, even with
    // tasks left in the queue.
    if (m_connected || !connectAttemptsDone)
        return !taskQueue.isEmpty();
    return false;
}

// Looks in each place where a task can be: handed over from another thread, queued, waiting for
// the connection, started without an answer, or still owed a late answer. Only the first of them
// is guarded by the mutex, so call this on the object's own thread.
bool IDevice::isIdle() const
{
    {
        QMutexLocker lock(&m_inboundMutex);
        if (!m_inbound.isEmpty())
            return false;
    }
    return taskQueue.isEmpty() && m_awaitingConnect.isEmpty() && m_started.isEmpty() && !m_busy
           && !awaitsLateAnswer();
}

// Ends the periodic scans but lets a register that still answers finish its queue. Only when the
// register is unavailable are the queued tasks failed here.
void IDevice::retire()
{
    rescanTimer.stop();
    if (!isUnavailable())
        return;
    // Nothing will be sent through it again: the state read kept for when
    // it answers again fails now, as every task added to it does.
    const QString text = unavailableText();
    // The queue is emptied before the first answer, so a continuation that runs on the answer
    // cannot change the list being walked. Entries without a promise, such as the class's own
    // status reads, are just dropped.
    for (const PromiseTask &entry : std::exchange(taskQueue, {})) {
        if (const Promise promise = promises.take(entry.task.get()))
            answer(promise, QJsonDocument(), notConnectedCode, text);
    }
    // A bare pointer used for comparison only; its task has just left the queue, so it must not
    // stay to match a later one.
    m_stateReadAfterUnknown = nullptr;
    m_taskQueueCount = 0;
}

// Can be called from any thread. On the object's own thread the task is filed at once; from
// another one it is put into m_inbound and the owner's thread is asked to collect it. In both
// cases the future is returned straight away and finishes with the answer.
QFuture<IDevice::PromiseAnswer> IDevice::addTask(const QSharedPointer<ITask> &task, bool isStatus)
{
    const Promise promise = Promise::create();
    promise->start();
    QFuture<PromiseAnswer> future = promise->future();

    if (QThread::currentThread() == thread()) {
        // Tasks other threads handed over earlier go first, so this call does not overtake them.
        takeInbound();
        addTaskHere({task, isStatus}, promise);
        return future;
    }

    {
        QMutexLocker lock(&m_inboundMutex);
        m_inbound.append({{task, isStatus}, promise});
    }
    // The post carries no task of its own, only the request to collect what is in the list by
    // then.
    m_link->post([this] { takeInbound(); });
    return future;
}

// Files the handed-over tasks in the order they were added. Posts and tasks need not pair up: if
// one call collects three tasks, the posts of the other two find the list empty and do nothing.
void IDevice::takeInbound()
{
    QList<Inbound> inbound;
    {
        QMutexLocker lock(&m_inboundMutex);
        inbound.swap(m_inbound);
    }
    // Runs with the mutex released, because addTaskHere() may answer a promise on the spot and so
    // run the caller's code.
    for (const Inbound &in : std::as_const(inbound))
        addTaskHere(in.entry, in.promise);
}

// Sends a new task one of three ways: an immediate failure when the register is unavailable, the
// waiting list when a constant connection is down or others already wait, or else the queue. A
// register without a constant connection skips the wait, since onBeginWork() connects it when
// there is work.
void IDevice::addTaskHere(const PromiseTask &entry, const Promise &promise)
{
    // Nothing waits behind a register that cannot answer.
    if (isUnavailable()) {
        answer(promise, QJsonDocument(), notConnectedCode, unavailableText());
        return;
    }
    // Tasks that arrive while earlier ones wait for the connection wait
    // behind them, so that every caller's order holds.
    if ((m_constConnection && !m_connected) || !m_awaitingConnect.isEmpty()) {
        m_awaitingConnect.append({entry, promise});
        // One connect cycle serves all the waiters; a task that arrives while it runs only joins
        // the list.
        if (!m_waitersCycleRunning)
            startWaitersCycle();
        return;
    }
    enqueue(entry, promise);
}

// Connects with retries on behalf of the waiting tasks and gives them all the same outcome: queued
// in arrival order on success, otherwise answered, failed or cancelled one by one.
void IDevice::startWaitersCycle()
{
    m_waitersCycleRunning = true;
    connectAttemptsDone = false;
    Kkt::whenDone(tryConnectWithRetry(connectAttempts, connectDelayMs), this, [this](const QFuture<bool> &cycle) {
        // The flag and the list are reset before the first waiter is handled. A continuation that
        // adds a new task then starts from a clean state: its task goes into a new list with a
        // cycle of its own, not into the one being walked.
        m_waitersCycleRunning = false;
        const QList<Inbound> waiters = std::exchange(m_awaitingConnect, {});
        std::exception_ptr error;
        const KktConnectOutcome outcome = kktConnectOutcome(cycle, error);
        for (const Inbound &waiter : waiters) {
            switch (outcome) {
            case KktConnectOutcome::Yes:
                enqueue(waiter.entry, waiter.promise);
                break;
            case KktConnectOutcome::No:
                answer(waiter.promise, QJsonDocument(), notConnectedCode,
                       notConnectedText());
                break;
            case KktConnectOutcome::Failed:
                waiter.promise->setException(error);
                waiter.promise->finish();
                break;
            case KktConnectOutcome::Cancelled:
                // The caller sees a cancelled future without a result; finish() is still needed
                // for its watchers to be told.
                waiter.promise->future().cancel();
                waiter.promise->finish();
                break;
            }
        }
    });
}

// Puts the task at the end of the queue and files its promise under the task's address. The queue
// entry holds the shared pointer, which keeps that address valid until the task is taken out.
void IDevice::enqueue(const PromiseTask &entry, const Promise &promise)
{
    taskQueue.append(entry);
    // The same task queued again takes the promise over; the earlier caller
    // is told the outcome is unknown rather than left waiting.
    if (const Promise previous = promises.value(entry.task.get()))
        answerUnknown(previous);
    promises.insert(entry.task.get(), promise);

    // An inactive timer means that nobody is working the queue; onBeginWork() then starts it,
    // after connecting if that is needed.
    if (!workTimer.isActive())
        emit beginWork();
    m_taskQueueCount = int(taskQueue.size());

    const QDateTime current = now();
    // Status reads ride on the tasks: when the last one is older than statusAgeMs, one more is
    // appended behind the task just queued, so it does not delay that task. The time is renewed
    // even when the family offers no status command.
    if (lastStatusAt.msecsTo(current) > statusAgeMs) {
        if (const QSharedPointer<ITask> status = statusCommand())
            taskQueue.append({status, true});
        lastStatusAt = current;
    }
}

// Starts a chain of attempts that share one promise. The promise is held by shared pointer because
// each attempt ends in a later callback, after this call has returned.
QFuture<bool> IDevice::tryConnectWithRetry(int attempts, int delayMs)
{
    const auto result = QSharedPointer<QPromise<bool>>::create();
    result->start();
    connectAttempt(result, attempts, delayMs);
    return result->future();
}

// Makes one attempt and, on a plain refusal, schedules the next with one less to go. `attempts`
// includes the current one: 3 gives tries with 3, 2 and 1 left and two pauses of delayMs between
// them, and 0 still gives one try. An exception or a cancellation ends the chain at once, without
// a retry.
void IDevice::connectAttempt(const QSharedPointer<QPromise<bool>> &result, int attempts, int delayMs)
{
    Kkt::whenDone(kktConnect(), this, [this, result, attempts, delayMs](const QFuture<bool> &attempt) {
        std::exception_ptr error;
        switch (kktConnectOutcome(attempt, error)) {
        case KktConnectOutcome::Yes:
            // Set before the promise is finished, here and in the other endings, so that code run
            // by the result already sees the cycle as over in deviceBusy().
            connectAttemptsDone = true;
            result->addResult(true);
            result->finish();
            return;
        case KktConnectOutcome::No:
            if (attempts <= 1) {
                connectAttemptsDone = true;
                result->addResult(false);
                result->finish();
                return;
            }
            // The device is the timer's context, so a retry still pending when the device is
            // destroyed does not run.
            QTimer::singleShot(delayMs, Qt::PreciseTimer, this,
                               [this, result, attempts, delayMs] { connectAttempt(result, attempts - 1, delayMs); });
            return;
        case KktConnectOutcome::Failed:
            connectAttemptsDone = true;
            result->setException(error);
            result->finish();
            return;
        case KktConnectOutcome::Cancelled:
            connectAttemptsDone = true;
            result->future().cancel();
            result->finish();
            return;
        }
    });
}

// With a constant connection, or one already up, only the timer has to start: addTaskHere() held
// the tasks back until the register was connected. Otherwise the register is connected first, and
// the timer starts only on success.
void IDevice::onBeginWork()
{
    if (m_constConnection || m_connected) {
        workTimer.start(workTickMs);
        return;
    }
    connectAttemptsDone = false;
    Kkt::whenDone(tryConnectWithRetry(connectAttempts, connectDelayMs), this, [this](const QFuture<bool> &cycle) {
        std::exception_ptr error;
        switch (kktConnectOutcome(cycle, error)) {
        case KktConnectOutcome::Yes: workTimer.start(workTickMs); return;
        // The register could not be reached, so the queued tasks are failed now and their callers
        // do not wait for another attempt.
        case KktConnectOutcome::No: allTasksFail(); return;
        case KktConnectOutcome::Failed:
        case KktConnectOutcome::Cancelled: return;
        }
    });
}

void IDevice::onStopWork()
{
    workTimer.stop();
}

// One tick of the work: at most one task leaves the queue, and none while the family is busy or
// the register is unavailable. The timer stops itself when the queue is empty, and enqueue() or
// the other methods that fill the queue start it again.
void IDevice::on_timer()
{
    if (isUnavailable()) {
        emit stopWork();
        return;
    }
    if (m_busy) {
        // A busy register keeps its queue; the ticks go on only as long as something is waiting in
        // it.
        m_taskQueueCount = int(taskQueue.size());
        if (taskQueue.isEmpty())
            emit stopWork();
        return;
    }
    if (taskQueue.isEmpty()) {
        m_taskQueueCount = 0;
        emit stopWork();
        return;
    }
    // The entry goes into m_started before taskExecute() is called, because a family may answer
    // from inside that call, and on_taskExecuted() needs to find the entry there.
    const PromiseTask entry = taskQueue.takeFirst();
    currentTask = entry.task;
    currentIsStatus = entry.isStatus;
    // The mark travels with the task, so that its answer is filed by it even
    // when the vendor runs tasks side by side.
    m_started.append(entry);
    try {
        taskExecute(currentTask);
    } catch (...) {
        // The family's call broke off; what it had sent is not known.
        QString detail = KktException::unknownErrorText();
        // Rethrows the exception being handled only to sort it by type and get its text; an
        // exception of another kind keeps the general text set above.
        try {
            throw;
        } catch (const KktPrintingShared::AppException &e) {
            detail = e.message();
        } catch (const std::exception &e) {
            detail = QString::fromUtf8(e.what());
        } catch (...) {
        }
        NV_LOG_WARNING("[KKT] op=task status=error device=" << kktName() << " task=" << entry.task->getNameTask()
                                                            << " reason=family-call-failed error=" << detail);
        // A family that broke off may have left the busy flag set, and on_timer() would then take
        // no further task. The failure itself goes the normal way through the signal, with the
        // outcome marked unknown, so that the state read can follow.
        setBusy(false);
        emit _taskExecuted(entry.task, markOutcomeUnknown(QJsonDocument()), unknownErrorCode, detail);
    }

    m_taskQueueCount = int(taskQueue.size());
    if (taskQueue.isEmpty())
        emit stopWork();
}

// The common end of a task. It works out whether the task had been started and was a status read,
// completes the answer, finishes the caller's promise, and then decides what follows: a state
// read, progress of the scan, a log line or a disconnect.
void IDevice::on_taskExecuted(QSharedPointer<ITask> task, QJsonDocument answerValue, int errorCode, QString error)
{
    bool isStatus = false;
    bool started = false;
    // allTasksFail() reports tasks that were never started. They must not use up an entry of
    // m_started that belongs to the same task object still in the family's hands.
    if (!m_failingQueue) {
        for (qsizetype i = 0; i < m_started.size(); ++i) {
            if (m_started.at(i).task.get() == task.get()) {
                isStatus = m_started.at(i).isStatus;
                started = true;
                m_started.removeAt(i);
                break;
            }
        }
    }
    // A task the family had in hand that ended -7 with no answer of the
    // register's own has no settled result.
    const bool noAnswer = answerValue.isNull() || (answerValue.isObject() && answerValue.object().isEmpty())
                          || (answerValue.isArray() && answerValue.array().isEmpty());
    // Limited to started tasks: one that never left the queue cannot have been carried out, so its
    // failure is a settled one.
    if (started && errorCode == unknownErrorCode && noAnswer)
        answerValue = markOutcomeUnknown(answerValue);

    // What the register's limits did to the task's text is part of its
    // answer.
    if (started && !isStatus && task && errorCode == 0)
        answerValue = RegisterText::withWarnings(answerValue, taskWarnings(*task));

    // Finished before the queue is touched below. If the caller reacts by queueing another task at
    // once, the state read is still put in front of it, because readStateFirst() prepends.
    if (const Promise promise = promises.take(task.get()))
        answer(promise, answerValue, errorCode, error, task ? task->getNameTask() : QString());

    // The state read has no caller of its own waiting for it, so its result is written to the log,
    // whether it succeeded or not.
    if (task && task.get() == m_stateReadAfterUnknown) {
        m_stateReadAfterUnknown = nullptr;
        NV_LOG_WARNING("[KKT] op=state-after-unknown-outcome device="
                       << kktName() << " code=" << errorCode << " error=" << TextExcerpt::of(error)
                       << " state=" << TextExcerpt::of(answerValue.toJson(QJsonDocument::Compact), 1024));
    }
    // Nothing else goes to the register before its state has been read.
    if (!isStatus && errorCode != 0 && isOutcomeUnknown(answerValue) && readsStateAfter(task.get())) {
        NV_LOG_WARNING("[KKT] op=task status=outcome-unknown device=" << kktName() << " task="
                                                                     << (task ? task->getNameTask() : QString())
                                                                     << " code=" << errorCode << " error=" << TextExcerpt::of(error));
        // Status reads do not get here, and the state read is queued as one; a state read that
        // fails therefore cannot ask for another and loop.
        readStateFirst();
    }

    if (isStatus) {
        // One failed status read ends the whole scan with false; the ones still queued run on, but
        // no longer count for it.
        if (errorCode != 0) {
            finishKktSettingsScan(false);
            logTaskError(task, errorCode, error);
        } else {
            // Handlers are found by the task's address, so a family has to queue the very task
            // object it registered the handler for.
            const auto handler = statusHandlers.constFind(task.get());
            if (handler != statusHandlers.constEnd() && *handler)
                (*handler)(answerValue);
            if (scanPromise) {
                const auto progress = scanProgress.find(task.get());
                if (progress != scanProgress.end())
                    *progress = true;
                // The scan succeeds only when each of its tasks is ticked off. With three tasks,
                // the first two answers leave one flag false, and the third finishes the scan. A
                // status read that is not in scanProgress ticks nothing.
                bool all = true;
                for (bool done : std::as_const(scanProgress))
                    all = all && done;
                if (all)
                    finishKktSettingsScan(true);
            }
        }
    } else if (errorCode != 0) {
        logTaskError(task, errorCode, error);
    }

    // Comes last because the steps above may have queued a state read; the connection of a
    // register without a constant one is dropped only when nothing more is to be sent.
    if (!m_constConnection && taskQueue.isEmpty())
        kktDisconnect();
}

// Puts the family's state command at the head of the queue, to learn what the register did with a
// task whose outcome is unknown. Does nothing when the family has no such command.
void IDevice::readStateFirst()
{
    const QSharedPointer<ITask> state = stateCommand();
    if (!state)
        return;
    // If the same command is already waiting, it is moved to the front instead of being sent
    // twice.
    for (qsizetype i = 0; i < taskQueue.size(); ++i) {
        if (taskQueue.at(i).task == state) {
            taskQueue.removeAt(i);
            break;
        }
    }
    taskQueue.prepend({state, true});
    // Remembered so that on_taskExecuted() can tell this read from an ordinary one and log it, and
    // setUnavailable() can keep it in the queue.
    m_stateReadAfterUnknown = state.get();
    // This read counts as the latest status, so enqueue() does not add another one right behind
    // it.
    lastStatusAt = now();
    m_taskQueueCount = int(taskQueue.size());
    // The timer stops when the last task is taken, often before that task's answer arrives, so it
    // may have to be started again here.
    if (!workTimer.isActive())
        emit beginWork();
}

// Puts a task ahead of all the others and returns its future. It works on the queue directly,
// without the hand-over and the waiting list of addTask(), so it is for code on the object's own
// thread. A task already queued is moved, not doubled, and its earlier caller is told the outcome
// is unknown.
QFuture<IDevice::PromiseAnswer> IDevice::addTaskFirst(const QSharedPointer<ITask> &task)
{
    const Promise promise = Promise::create();
    promise->start();
    QFuture<PromiseAnswer> future = promise->future();
    for (qsizetype i = 0; i < taskQueue.size(); ++i) {
        if (taskQueue.at(i).task == task) {
            taskQueue.removeAt(i);
            break;
        }
    }
    if (const Promise previous = promises.value(task.get()))
        answerUnknown(previous);
    taskQueue.prepend({task, false});
    promises.insert(task.get(), promise);
    m_taskQueueCount = int(taskQueue.size());
    if (!workTimer.isActive())
        emit beginWork();
    return future;
}

// Fails the whole queue after the connect attempts are used up. Ordinary tasks are reported
// through _taskExecuted, so that its other listeners hear of them too; status reads are only
// answered, if anyone waits for them.
void IDevice::allTasksFail()
{
    m_failingQueue = true;
    // Takes from the live queue on each pass, so a task that a listener queues in the meantime is
    // failed as well.
    while (!taskQueue.isEmpty()) {
        const PromiseTask entry = taskQueue.takeFirst();
        if (entry.isStatus) {
            if (const Promise promise = promises.take(entry.task.get()))
                answerUnknown(promise);
            continue;
        }
        emit _taskExecuted(entry.task, QJsonDocument(), notConnectedCode,
                           notConnectedText());
    }
    m_failingQueue = false;
    m_taskQueueCount = 0;
}

// --- settings scan ------------------------------------------------------------

QFuture<QJsonObject> IDevice::diagnosticsOf(const QSharedPointer<ITask> &task,
                                            const std::function<QJsonObject(const QJsonObject &)> &read)
{
    // Runs a task and turns its answer into a JSON object by means of `read`. The returned future
    // holds either that object or a TextException with a text fit for the user.
    const auto promise = QSharedPointer<QPromise<QJsonObject>>::create();
    promise->start();
    const QString failed = tr("Не удалось выполнить диагностику ОФД");
    whenDone(addTask(task, false), this, [promise, read, failed](const QFuture<PromiseAnswer> &done) {
        std::optional<PromiseAnswer> answer;
        try {
            // An exception or a cancelled task leaves `answer` empty, which is then reported with
            // the general failure text.
            if (done.resultCount() > 0)
                answer = done.result();
        } catch (...) {
        }
        // What could be read is handed on even if the register gave an error code; the code
        // decides only when the reading is empty. An empty reading with code 0 is a valid, empty
        // result.
        const QJsonObject result = answer ? read(answer->answer.object()) : QJsonObject();
        if (!answer) {
            promise->setException(KktPrintingShared::TextException(failed, QString()));
        } else if (result.isEmpty() && answer->errorCode != 0) {
            promise->setException(KktPrintingShared::TextException(
                answer->error.isEmpty() ? failed : answer->error, tr("Код ошибки: %1").arg(answer->errorCode)));
        } else {
            promise->addResult(result);
        }
        promise->finish();
    });
    return promise->future();
}

// Queues the family's status commands and returns a future that finishes when they have all been
// answered. Only one scan runs at a time: a call during another, or on an unavailable register,
// gets false at once.
QFuture<bool> IDevice::scanKktSettings()
{
    if (scanPromise || isUnavailable())
        return QtFuture::makeReadyFuture(false);

    const QList<QSharedPointer<ITask>> tasks = statusInfoCommands();
    for (const QSharedPointer<ITask> &task : tasks) {
        taskQueue.append({task, true});
        // insert() overwrites the flag that an earlier scan left set for the same task, so each
        // scan counts from the beginning.
        scanProgress.insert(task.get(), false);
    }

    scanPromise = QSharedPointer<QPromise<bool>>::create();
    scanPromise->start();
    QFuture<bool> future = scanPromise->future();

    if (m_connected) {
        emit beginWork();
    } else {
        connectAttemptsDone = false;
        // A register that cannot be reached ends the scan with false.
        Kkt::whenDone(tryConnectWithRetry(connectAttempts, connectDelayMs), this, [this](const QFuture<bool> &cycle) {
            std::exception_ptr error;
            // Success needs no step here: setConnected(true) starts the work when the queue is not
            // empty, and the answers then finish the scan.
            if (kktConnectOutcome(cycle, error) != KktConnectOutcome::Yes)
                finishKktSettingsScan(false);
        });
    }
    return future;
}

// Ends the running scan, if any, and announces the change. Calls without a scan do nothing, so the
// several places that may end one need not agree on who comes first.
void IDevice::finishKktSettingsScan(bool ok)
{
    if (!scanPromise)
        return;
    // Taken out of the member before it is finished, so that a continuation that starts a new scan
    // finds the place free and does not get this one's end.
    const QSharedPointer<QPromise<bool>> promise = std::exchange(scanPromise, {});
    if (!promise->future().isFinished()) {
        // A future its caller has cancelled takes no result but still has to be finished.
        if (!promise->future().isCanceled())
            promise->addResult(ok);
        promise->finish();
    }
    emit changed(true);
}

// --- flags --------------------------------------------------------------------

void IDevice::setConnected(bool connected)
{
    // Announces changes only: a repeated "connected" is ignored, and a repeated "disconnected"
    // sends no signal. Losing the connection always ends a running scan with false, but leaves the
    // queue as it is.
    if (connected) {
        if (m_connected)
            return;
        // Set before beginWork, because onBeginWork() looks at it; with the old value a register
        // without a constant connection would start connecting again.
        m_connected = true;
        if (!taskQueue.isEmpty())
            emit beginWork();
        emit kktConnectedChanged();
        return;
    }
    finishKktSettingsScan(false);
    if (m_connected) {
        m_connected = false;
        emit kktConnectedChanged();
    }
}

// While the flag is set on_timer() hands out no further task, so whoever sets it has to clear it
// when the task has ended.
void IDevice::setBusy(bool busy)
{
    m_busy = busy;
}

// A text makes the register unavailable, an empty one makes it available again, and the reason
// already in force changes nothing.
void IDevice::setUnavailable(const QString &reason)
{
    if (reason == m_unavailableReason)
        return;
    // Stored before anything is answered, since unavailableText() builds the callers' message from
    // it.
    m_unavailableReason = reason;
    if (reason.isEmpty()) {
        NV_LOG_INFO("[KKT] op=available device=" << kktName());
        // The queue may still hold the state read kept below; this is where it gets its turn.
        if (!taskQueue.isEmpty())
            emit beginWork();
        emit changed(false);
        return;
    }
    NV_LOG_WARNING("[KKT] op=unavailable device=" << kktName() << " reason=" << reason);
    emit stopWork();
    // The scan is ended before its status reads are thrown out of the queue, as no answer to them
    // will come.
    finishKktSettingsScan(false);
    // The tasks waiting for it fail now with the reason; a state read
    // queued after an unknown outcome stays first.
    const QString text = unavailableText();
    const QList<Inbound> waiters = std::exchange(m_awaitingConnect, {});
    for (const Inbound &waiter : waiters)
        answer(waiter.promise, QJsonDocument(), notConnectedCode, text);
    QList<PromiseTask> kept;
    for (const PromiseTask &entry : std::exchange(taskQueue, {})) {
        if (entry.isStatus && entry.task.get() == m_stateReadAfterUnknown) {
            kept.append(entry);
            continue;
        }
        if (const Promise promise = promises.take(entry.task.get()))
            answer(promise, QJsonDocument(), notConnectedCode, text);
    }
    taskQueue = kept;
    m_taskQueueCount = int(taskQueue.size());
    emit changed(false);
}

QString IDevice::unavailableText() const
{
    return tr("ККТ %1 не отвечает: %2").arg(kktName(), m_unavailableReason);
}

// Stops the ticks and keeps the queue. A task in the family's hands goes on, and the pause lasts
// until continueTasks() or until a newly queued task starts the timer.
void IDevice::stopTasks()
{
    emit stopWork();
}

void IDevice::continueTasks()
{
    if (!taskQueue.isEmpty())
        emit beginWork();
}

// Drops only what is still queued. Started tasks and those waiting for the connection keep their
// promises and are answered in the normal way.
void IDevice::clearTasks()
{
    const QList<PromiseTask> dropped = std::exchange(taskQueue, {});
    for (const PromiseTask &entry : dropped) {
        if (const Promise promise = promises.take(entry.task.get()))
            answerUnknown(promise);
    }
    m_taskQueueCount = 0;
    emit stopWork();
}

void IDevice::setLocalClock(const LocalClock &clock)
{
    m_clock = clock;
    // Ages are measured against the clock in use, so a time taken from the old one is of no use:
    // with a new clock an hour ahead, the last status would at once seem an hour old.
    lastStatusAt = now().addSecs(-firstStatusOffsetS);
}

void IDevice::setRescanPeriod(int ms)
{
    // Starting a running timer restarts it, so the next scan comes a full period from now.
    rescanTimer.start(ms);
}

// --- helpers ------------------------------------------------------------------

void IDevice::answer(const Promise &promise, const QJsonDocument &doc, int code, const QString &error,
                     const QString &taskName) const
{
    // The first answer stands; a promise that is already finished is left alone.
    if (promise->future().isFinished())
        return;
    // The one place where an answer becomes an unknown outcome. A family's
    // text (a library's, a server's) reaches the caller as its excerpt.
    const bool unknown = code != 0 && isOutcomeUnknown(doc);
    const QString text = TextExcerpt::of(error);
    // For an unknown outcome the caller gets the advice to check the register as the error, and
    // the family's own text moves to the last field. A marked document with code 0 is no error and
    // keeps its text.
    promise->addResult(PromiseAnswer{kktName(), doc, code, unknown ? outcomeUnknownText(taskName) : text, unknown,
                                     unknown ? text : QString()});
    promise->finish();
}

QJsonObject IDevice::taskWarnings(const ITask &task) const
{
    // The tasks that send the cashier's name to the register.
    QList<TaskKind> cashierKinds{Sell};
    // Sell counts for each family and is in the list already. A family added without a case here
    // would have the cashier's name checked for sales only.
    switch (deviceType) {
    case Lirion:
    case Ostrel: cashierKinds << OpenShift << CloseShift << CashIn << CashOut << XReport; break;
    case Nordek: cashierKinds << OpenShift << CloseShift; break;
    case Kassatka: break;
    }
    const QStringList fields =
        RegisterText::shortenedFields(task, cashierKinds.contains(task.kind), deviceType == Kassatka);
    // An empty object means that nothing was shortened, so the answer gets no warning key.
    if (fields.isEmpty())
        return {};
    return QJsonObject{{QLatin1String(RegisterText::shortenedKey), QJsonArray::fromStringList(fields)}};
}

// Adds the mark to the answer without losing what is in it. An array cannot carry a key, so [1,2]
// becomes an object with that array under "answer" beside the mark; a null document becomes an
// object with the mark alone.
QJsonDocument IDevice::markOutcomeUnknown(const QJsonDocument &answer)
{
    QJsonObject object;
    if (answer.isArray())
        object.insert(QStringLiteral("answer"), answer.array());
    else
        object = answer.object();
    object.insert(outcomeUnknownKey, true);
    return QJsonDocument(object);
}

// Only a JSON true counts; a 1 or the text "true" under the key is read as not marked.
bool IDevice::isOutcomeUnknown(const QJsonDocument &answer)
{
    return answer.isObject() && answer.object().value(outcomeUnknownKey).toBool(false);
}

QString IDevice::outcomeUnknownText()
{
    // Looked up at each call, so the text follows the language installed at that moment.
    return QCoreApplication::translate("Kkt::IDevice",
                                       "Связь с ККТ прервана после отправки чека: чек мог быть пробит. "
                                       "Проверьте последний документ ККТ, прежде чем повторять.");
}

QString IDevice::noTextPrintedText()
{
    return QCoreApplication::translate("Kkt::IDevice", "Это семейство ККТ не печатает текст из программы");
}

QString IDevice::noPicturePrintedText()
{
    return QCoreApplication::translate("Kkt::IDevice", "Это семейство ККТ не печатает документы картинкой");
}

QString IDevice::noPaperWidthText()
{
    return QCoreApplication::translate("Kkt::IDevice",
                                       "ККТ не сообщила ширину ленты в точках: документ картинкой не напечатан");
}

QString IDevice::pictureNotMadeText()
{
    return QCoreApplication::translate("Kkt::IDevice", "Документ не удалось нарисовать картинкой: он не напечатан");
}

bool IDevice::mayMakeReceipt(const QString &taskName)
{
    // The tasks known to make no receipt; any other (a receipt, a register
    // command sent as it was written) may have made one.
    static const QStringList none{TaskNames::openShift(),
                                  TaskNames::closeShift(),
                                  TaskNames::cashIn(),
                                  TaskNames::cashOut(),
                                  QStringLiteral("XReport"),
                                  QStringLiteral("SyncDataTime"),
                                  QStringLiteral("OpenCashDraw"),
                                  QStringLiteral("Print"),
                                  QStringLiteral("BeginMarkingCodeValidation"),
                                  QStringLiteral("GetMarkingCodeValidationStatus"),
                                  QStringLiteral("AcceptMarkingCodes"),
                                  QStringLiteral("getDeviceStatus"),
                                  QStringLiteral("LongDeviceStatus"),
                                  QStringLiteral("GetFDOExchangeStatus"),
                                  QStringLiteral("GetTableData")};
    // Names not in the list count as possible receipts, so that a doubtful case gets the stronger
    // warning. A new command that makes no receipt has to be added above, or its callers are told
    // to check for one. Case does not matter: "print" matches "Print".
    return !none.contains(taskName, Qt::CaseInsensitive);
}

QString IDevice::outcomeUnknownText(const QString &taskName)
{
    // An empty name is not in the list either, so a call without a task name gets the receipt
    // text.
    if (mayMakeReceipt(taskName))
        return outcomeUnknownText();
    return QCoreApplication::translate("Kkt::IDevice",
                                       "Связь с ККТ прервана после отправки команды: ККТ могла её выполнить. "
                                       "Проверьте ККТ, прежде чем повторять.");
}

// For tasks whose result was never learned for want of running them to the end. The document
// carries no mark, so answer() passes the general text on and does not report the outcome as
// unknown.
void IDevice::answerUnknown(const Promise &promise) const
{
    answer(promise, QJsonDocument(), unknownErrorCode, KktException::unknownErrorText());
}

// For a task that was already sent: the mark makes answer() warn the caller in the words that suit
// taskName and pass `detail` on beside the warning.
void IDevice::answerUnsettled(const Promise &promise, const QString &detail, const QString &taskName) const
{
    answer(promise, markOutcomeUnknown(QJsonDocument()), unknownErrorCode, detail, taskName);
}

void IDevice::logTaskError(const QSharedPointer<ITask> &task, int errorCode, const QString &error) const
{
    // Without a task the kind is logged as Custom.
    qDebug().nospace() << "[KTT] name=" << kktName() << " type=" << int(task ? task->kind : Custom)
                       << " code=" << errorCode << " msg" << TextExcerpt::of(error);
}

QDateTime IDevice::now() const
{
    return localNow(m_clock);
}

QString IDevice::notConnectedText() const
{
    const QString text = tr("Невозможно установить соединение с ККТ %1").arg(kktName());
    return m_connectFailure.isEmpty() ? text : text + QStringLiteral(": ") + m_connectFailure;
}

QString IDevice::notJournalledText(const QString &reason)
{
    const QString text = tr("Задача не записана в журнал ККТ и не отправлена");
    return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

QString IDevice::chainNotJournalledText(const QStringList &sentSteps, const QString &reason)
{
    // Each kind of step once, in the order it first went out, with its
    // count.
    QStringList kinds;
    // A hash has no order of its own, so it only counts, while `kinds` keeps the order of the
    // first appearance. One start, two queries and one acceptance give three entries, the second
    // with ×2.
    QHash<QString, int> counts;
    for (const QString &step : sentSteps) {
        if (!counts.contains(step))
            kinds << step;
        ++counts[step];
    }
    QStringList words;
    for (const QString &kind : std::as_const(kinds)) {
        // A step without a translation below is shown under its own name, so a new kind of step is
        // still listed.
        QString word = kind;
        if (kind == QLatin1String("BeginMarkingCodeValidation"))
            word = tr("начало проверки кода маркировки");
        else if (kind == QLatin1String("GetMarkingCodeValidationStatus"))
            word = tr("запрос результата проверки");
        else if (kind == QLatin1String("DeclineMarkingCode"))
            word = tr("отказ от кода маркировки");
        else if (kind == QLatin1String("AcceptMarkingCode"))
            word = tr("принятие кода маркировки");
        const int count = counts.value(kind);
        words << (count > 1 ? QStringLiteral("%1 ×%2").arg(word).arg(count) : word);
    }
    const QString cut = reason.isEmpty() ? tr("Задача прервана: журнал ККТ не записан")
                                         : tr("Задача прервана: журнал ККТ не записан (%1)").arg(reason);
    // Both values are put in by one arg() call; with two calls, a "%2" inside the reason would be
    // replaced by the list of steps.
    return tr("%1. На ККТ отправлено: %2").arg(cut, words.join(QStringLiteral(", ")));
}

void IDevice::sendChainStep(const QSharedPointer<ITask> &task, const ChainSent &sent, const QString &taskId,
                            const QString &taskName, const QJsonDocument &body, std::function<void()> send,
                            std::function<void(const QString &reason)> broken)
{
    // Before the first step went out nothing is on the register: the task
    // ends as not sent.
    const bool first = sent->isEmpty();
    // Whether this is the first step is settled now, not when the journal answers. For the first,
    // the empty handler leaves the ending to sendJournalled(), which reports the task as not sent;
    // for later ones `broken` decides, because the register has already received something.
    sendJournalled(
        task, taskId, taskName, body,
        [sent, taskName, send = std::move(send)] {
            // Noted only once the journal row is stored and right before the sending, so a step
            // the journal refused is not listed as sent.
            sent->append(taskName);
            send();
        },
        first ? std::function<void(const QString &)>() : std::move(broken));
}

void IDevice::sendUnjournalled(const ChainSent &sent, const QString &taskName, const QString &reason) const
{
    NV_LOG_WARNING("[KKT] op=task status=sent-unjournalled device=" << kktName() << " task=" << taskName
                                                                    << " reason=journal-row-not-stored error=" << reason);
    // Only records the step as sent; the sending itself is left to the caller. Without this entry
    // a later break of the chain would leave the step out of its report.
    sent->append(taskName);
}

// Ends a chain that stopped midway because of the journal. The caller's text lists the steps
// already sent, and the code differs by name from the one for a task that was not sent at all.
void IDevice::endChainNotJournalled(const QSharedPointer<ITask> &task, const ChainSent &sent, const QString &reason)
{
    const QString text = chainNotJournalledText(*sent, reason);
    NV_LOG_WARNING("[KKT] op=task status=error device=" << kktName() << " task=" << (task ? task->getNameTask() : QString())
                                                        << " reason=chain-not-journalled sent=" << sent->join(QLatin1Char(','))
                                                        << " error=" << reason);
    // The register is free again before the signal goes out, so listeners that queue or check work
    // do not find it busy.
    setBusy(false);
    emit _taskExecuted(task, QJsonDocument(), chainNotJournalledCode, text);
}

// Lets a command out only after its journal row is stored. If the row cannot be stored, `send` is
// not called; the end then belongs to `notStored` or, without one, to the default answer below.
// With no journal store set, the task is announced and sent at once.
void IDevice::sendJournalled(const QSharedPointer<ITask> &task, const QString &taskId, const QString &taskName,
                             const QJsonDocument &body, std::function<void()> send,
                             std::function<void(const QString &reason)> notStored)
{
    if (!m_journalStore) {
        emit taskStartExecute(taskId, taskName, body);
        send();
        return;
    }
    // The row is asked for first, so that the announcement that follows
    // finds it already on its way.
    const QFuture<void> stored = m_journalStore(taskId, taskName, body);
    emit taskStartExecute(taskId, taskName, body);
    // Tied to the device: if it is destroyed before the row is stored, neither the sending nor the
    // failure ending runs. The captured task stays alive until then.
    whenDone(stored, this, [this, task, taskId, send = std::move(send),
                            notStored = std::move(notStored)](const QFuture<void> &done) {
        QString reason;
        bool ok = false;
        try {
            // Rethrows what the store failed with. A cancelled store throws nothing, so it is
            // caught by the check that follows and ends as not stored, with an empty reason.
            QFuture<void>(done).waitForFinished();
            ok = !done.isCanceled();
        } catch (const KktPrintingShared::AppException &e) {
            reason = e.description().isEmpty() ? e.message() : e.message() + QStringLiteral(" ") + e.description();
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
        }
        if (ok) {
            send();
            return;
        }
        NV_LOG_WARNING("[KKT] op=task status=error device=" << kktName() << " task-uuid=" << taskId
                                                            << " reason=journal-row-not-stored error=" << reason);
        if (notStored) {
            notStored(reason);
            return;
        }
        // Nothing has been sent, so the busy flag is cleared and the task ends with a code of its
        // own, which on_taskExecuted() does not take for an unknown outcome.
        setBusy(false);
        emit _taskExecuted(task, QJsonDocument(), notJournalledCode, notJournalledText(reason));
    });
}

} // namespace Kkt
