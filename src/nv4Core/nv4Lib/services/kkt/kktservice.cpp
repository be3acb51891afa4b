#include "services/kkt/kktservice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "kkt/device/kktexception.h"
#include "kkt/shared/appexception.h"
#include "kkt/tasks/tasks.h"
#include "kkt/tasks/taskbodymask.h"
#include "models/kkttaskmodel.h"
#include "repos/entityrepo.h"
#include "services/kkt/repeater.h"
#include "services/printing/documents/printtestdocument.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"
#include "shared/localclock.h"
#include "shared/sqltransaction.h"
#include "shared/textexcerpt.h"
#include "shared/ownerlink.h"

namespace {

void kktServiceCallBack(QJSValue &cb, const QJSValueList &args)
{
    if (cb.isCallable())
        cb.call(args);
}

template<typename T, typename E>
QFuture<T> kktServiceFailed(const E &error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

// The user text of a register's refusal: its own text, or its code when it
// gave none (an empty text would read as success).
QString kktServiceErrorText(int code, const QString &error)
{
    return error.isEmpty() ? QCoreApplication::translate("Kkt::Service", "Код ошибки: %1").arg(code) : error;
}

// The second line of a failed operation's message: its code, and for an
// unknown outcome what the family saw (an HTTP status, a lost answer).
QString kktServiceFailureBody(const Kkt::IDevice::PromiseAnswer &answer)
{
    QString body = QCoreApplication::translate("Kkt::Service", "Код ошибки: %1").arg(answer.errorCode);
    if (answer.outcomeUnknown && !answer.detail.isEmpty())
        body += QLatin1Char('\n') + answer.detail;
    return body;
}

QString kktServiceCompact(const QJsonDocument &doc)
{
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// The text a journal row keeps of a register's answer: the compact JSON, or
// when that is longer than the bound an object with its excerpt (and the
// mark of an unknown outcome, which the repeat reads).
QString kktServiceStoredAnswer(const QJsonDocument &answer)
{
    const QString compact = kktServiceCompact(answer);
    if (compact.size() <= TextExcerpt::storedLimit)
        return compact;
    QJsonDocument excerpt(QJsonObject{{QStringLiteral("answerExcerpt"), TextExcerpt::of(compact, TextExcerpt::storedLimit)}});
    if (Kkt::IDevice::isOutcomeUnknown(answer))
        excerpt = Kkt::IDevice::markOutcomeUnknown(excerpt);
    return kktServiceCompact(excerpt);
}

// The journal row of that uuid as it is stored now; invalid when there is
// none. Inside the caller's transaction.
KktTask kktServiceStoredRow(const QString &uuid)
{
    KktTask row;
    const SqlResult rows =
        FlowSteps::await(AsyncSQLQuery::exec(QStringLiteral("SELECT * FROM kkt_task WHERE uuid = ?"), {uuid}));
    if (!rows.isEmpty())
        row.fromRow(rows.at(0));
    return row;
}

// Stores a journal row, and with `queue` its outbox record, in one
// transaction on a pool thread; `complete` finishes the row there first.
// A row that changes one stored already (an end, a repeat's outcome) is a
// change of it: stamped after the stored copy (changeStamp), so that every
// copy of the row, here, on the server and on the peers, ends in this
// state. A new row keeps its stamp.
template<typename Complete>
QFuture<void> kktServiceStoreTask(QThreadPool *pool, SyncModel *outbox, const KktTask &row, bool queue,
                                  Complete complete)
{
    return poolRun(pool, [outbox, row = KktTask(row), queue, complete]() mutable {
        complete(row);
        SqlTransaction tx;
        tx.begin();
        const KktTask stored = kktServiceStoredRow(row.uuid);
        if (stored.isValid() && stored.uuid == row.uuid)
            row.set_updated_at(changeStamp(stored.updated_at, QDateTime::currentSecsSinceEpoch()));
        FlowSteps::await(EntityRepo::insert(row));
        if (queue && outbox)
            FlowSteps::await(outbox->insert(row));
        tx.commit();
    });
}

QFuture<void> kktServiceStoreTask(QThreadPool *pool, SyncModel *outbox, const KktTask &row, bool queue)
{
    return kktServiceStoreTask(pool, outbox, row, queue, [](KktTask &) {});
}

// The texts of a failure of either exception family.
QStringList kktServiceFailureTexts(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return {e.message(), e.description()};
    } catch (const KktPrintingShared::AppException &e) {
        return {e.message(), e.description()};
    } catch (...) {
    }
    return {QCoreApplication::translate("Kkt::Service", "Неизвестная ошибка"), QString()};
}

} // namespace

namespace Kkt {

struct Service::AllKkts
{
    QSharedPointer<ITask> task;
    QStringList uuids;
    int next = 0;
    QList<IDevice::PromiseAnswer> answers;
    QPromise<QList<IDevice::PromiseAnswer>> promise;
};

Service::Service(AppEnv *env, QObject *parent)
    : AbstractService(parent)
    , m_env(env)
    , m_settings(env ? &env->legalEntityModel : nullptr, env ? &env->userModel : nullptr)
    , m_factory(env ? &env->legalEntityModel : nullptr, env ? &env->userModel : nullptr,
                env ? &env->syncModel : nullptr, this)
    , m_kktTaskModel(env ? &env->kktTaskModel : nullptr)
    , m_repeating(std::make_shared<Repeating>())
{
    m_journalPool.setMaxThreadCount(1);
    connect(&m_factory, &BaseFactory::serialNumberChanged, this, &Service::serialNumberChanged);
    connect(&m_factory, &BaseFactory::error, this, &IService::error);
    connect(&m_factory, &IFactory::deviceStartExecute, this, &Service::onDeviceStartExecute);
    connect(&m_factory, &IFactory::deviceEndExecute, this, &Service::onDeviceEndExecute);
    connect(&m_factory, &IFactory::deviceTaskSettledLate, this, &Service::onDeviceTaskSettledLate);
    connect(&m_factory, &BaseFactory::dateTimeIsError, this, &Service::dateTimeIsError);
    // A register sends a journalled task only once its start row is
    // committed, so that a crash while it is out never leaves it unjournalled.
    m_factory.setJournalStore([this](const QString &deviceUuid, const QString &taskUuid, const QString &taskName,
                                     const QJsonDocument &task) {
        return storeTaskStart(deviceUuid, taskUuid, taskName, task);
    });
}

Service::~Service()
{
    // Nothing posted back from other threads runs in a service that goes.
    OwnerLink::of(this)->close();
    m_journalPool.waitForDone();
}

template<typename Step>
void Service::onListThread(Step step)
{
    if (QThread::currentThread() == m_factory.thread())
        step();
    else
        postQueued(&m_factory, std::move(step));
}

int Service::kktCount() const
{
    return m_factory.rowCount();
}

IDevice *Service::kktByLegalEntity(const QString &legalEntityUuid) const
{
    const int id = m_env ? m_env->legalEntityModel.byUuid(legalEntityUuid).id : 0;
    // A uuid that names no legal entity matches no register.
    return id == 0 ? nullptr : m_factory.kktByLegalEntity(id);
}

void Service::updateStatus()
{
    m_factory.updateStatus();
}

QFuture<QJsonObject> Service::exec(const QString &legalEntityUuid, const QSharedPointer<ITask> &task)
{
    using Answer = IDevice::PromiseAnswer;
    auto promise = QSharedPointer<QPromise<Answer>>::create();
    promise->start();
    QFuture<Answer> answer = promise->future();

    onListThread([this, legalEntityUuid, task, promise] {
        IDevice *kkt = kktByLegalEntity(legalEntityUuid);
        if (!kkt || !task) {
            promise->setException(NVException(NVException::KktNotSelected));
            promise->finish();
            return;
        }
        const int fiscalUserId = kkt->fiscal_user_id;
        const int currentUserId = m_env ? m_env->user.value().id : 0;
        if (fiscalUserId != 0 && fiscalUserId != currentUserId) {
            const User user = m_env ? m_env->userModel.byId(fiscalUserId) : User();
            if (user.id == 0) {
                promise->setException(KktException(KktException::UserNotFound, 0, QString()));
                promise->finish();
                return;
            }
            task->cashierName = QStringLiteral("%1 %2 %3").arg(user.lastname, user.firstname, user.patronymic).trimmed();
            task->cashierInn = user.inn;
        }
        chain(kkt->addTask(task, false))
            .then(QtFuture::Launch::Sync,
                  [promise](const Answer &value) {
                      promise->addResult(value);
                      promise->finish();
                  })
            .onFailed([promise] {
                promise->setException(std::current_exception());
                promise->finish();
            });
    });

    return chain(answer).then(QtFuture::Launch::Sync, [](const Answer &value) {
        // Whatever the family: the register may have made the document.
        if (value.errorCode != 0 && value.outcomeUnknown)
            throw TextException(value.error, value.detail);
        if (value.errorCode != 0)
            throw TextException(kktServiceErrorText(value.errorCode, value.error), QString());
        return value.answer.object();
    });
}

QFuture<QList<IDevice::PromiseAnswer>> Service::execByAllKkts(const QSharedPointer<ITask> &task)
{
    auto state = QSharedPointer<AllKkts>::create();
    state->task = task;
    state->promise.start();
    QFuture<QList<IDevice::PromiseAnswer>> future = state->promise.future();
    onListThread([this, state] {
        for (IDevice *device : m_factory.getList())
            state->uuids << device->uuid;
        execNext(state);
    });
    return future;
}

void Service::execNext(const QSharedPointer<AllKkts> &state)
{
    // Each step runs on the list's thread and finds its register again; a
    // register that left the list meanwhile is passed over.
    while (state->next < state->uuids.size()) {
        IDevice *device = m_factory.byUuid(state->uuids.at(state->next++));
        if (!device)
            continue;
        onFailedOn(&m_factory, thenOn(&m_factory, device->addTask(state->task, false), [this, state](const IDevice::PromiseAnswer &answer) {
                      state->answers.append(answer);
                      execNext(state);
                  }), [state] {
                state->promise.setException(std::current_exception());
                state->promise.finish();
            });
        return;
    }
    state->promise.addResult(state->answers);
    state->promise.finish();
}

bool Service::isOutcomeUnknown(const KktTask &row)
{
    // The family's mark in the stored answer.
    if (IDevice::isOutcomeUnknown(QJsonDocument::fromJson(row.answer.toUtf8())))
        return true;
    // A fiscal task that ended with no answer of the register's own (rows
    // stored before the mark existed, a task cut off in the register core).
    return TaskNames::isFiscal(row.name)
           && (row.error_code == -1 || row.error_code == IDevice::unknownErrorCode);
}

QString Service::repeatRefusal(const KktTask &row)
{
    if (row.is_completed)
        return tr("Задача уже выполнена");
    // A row that never ended was cut off with its task (or with its repeat:
    // a claimed row reads the same): nobody knows what the register did.
    // Neither is a fiscal task resent whose error says so.
    if (row.completed_at == 0 || isOutcomeUnknown(row))
        return tr("Результат задачи неизвестен, проверьте ККТ");
    const QJsonObject body = QJsonDocument::fromJson(row.body.toUtf8()).object();
    // A row of several register commands stored as one text cannot be sent
    // as the commands it was.
    if (body.contains(QStringLiteral("xml")) && !body.value(QStringLiteral("commands")).isArray())
        return tr("Задача записана без списка команд ККТ и не может быть повторена");
    return QString();
}

// The rows being repeated now, shared with the repeats' continuations, which
// may end on any thread and after the service.
struct Service::Repeating
{
    QMutex lock;
    QSet<QString> uuids;

    bool take(const QString &uuid)
    {
        QMutexLocker locker(&lock);
        if (uuids.contains(uuid))
            return false;
        uuids.insert(uuid);
        return true;
    }
    void drop(const QString &uuid)
    {
        QMutexLocker locker(&lock);
        uuids.remove(uuid);
    }
};

QFuture<void> Service::repeatTask(const QString &kktName, const QString &, const KktTask &row)
{
    if (!row.isValid())
        return kktServiceFailed<void>(TextException(tr("Задача не найдена"), QString()));

    auto promise = QSharedPointer<QPromise<void>>::create();
    promise->start();
    QFuture<void> future = promise->future();
    const std::shared_ptr<Repeating> repeating = m_repeating;
    const QString uuid = row.uuid;
    // Answers the caller once the row's note is dropped, so that the next
    // repeat the caller asks for reads the row as this one left it.
    const auto fail = [promise, repeating, uuid](const std::exception_ptr &error) {
        repeating->drop(uuid);
        promise->setException(error);
        promise->finish();
    };
    const auto refuse = [promise](const QString &why) {
        promise->setException(TextException(why, QString()));
        promise->finish();
    };
    onListThread([this, kktName, row, promise, repeating, uuid, fail, refuse] {
        // A second repeat of a row whose first has not answered yet.
        if (!repeating->take(uuid)) {
            refuse(tr("Задача уже повторяется"));
            return;
        }
        if (const QString why = repeatRefusal(row); !why.isEmpty()) {
            repeating->drop(uuid);
            refuse(why);
            return;
        }
        if (!m_factory.byUuid(kktName)) {
            NV_LOG_WARNING("[KKT] op=repeatTask status=error reason=device-not-found device=" << kktName);
            fail(std::make_exception_ptr(TextException(tr("ККТ не найден"), QString())));
            return;
        }
        // The row is claimed before anything is sent: one statement, and
        // only while the row still holds the failure it was read with. A
        // claimed row has no end (completed_at 0): left so by a crash it
        // reads as unknown and is never sent again. The claim is a change
        // of the row's own: stored later than the row was and queued for
        // upload with it, so that no copy of the failed row (the server's,
        // a peer's) is newer and turns it back into a repeatable one.
        const QVariantList matches{uuid, row.completed_at, row.error_code, row.answer};
        SyncModel *outbox = m_env ? &m_env->syncModel : nullptr;
        QFuture<KktTask> claimed = poolRun(&m_journalPool, [matches, uuid, outbox] {
            SqlTransaction tx;
            tx.begin();
            KktTask claim;
            const KktTask stored = kktServiceStoredRow(uuid);
            const QVariantList values = QVariantList{changeStamp(stored.updated_at, QDateTime::currentSecsSinceEpoch())}
                                        + matches;
            const QString claimSql = QStringLiteral(
                "UPDATE kkt_task SET completed_at = 0, updated_at = ? "
                "WHERE uuid = ? AND COALESCE(is_completed, 0) = 0 "
                "AND completed_at = ? AND COALESCE(error_code, 0) = ? AND COALESCE(answer, '') = COALESCE(?, '')");
            if (stored.isValid() && FlowSteps::await(AsyncSQLQuery::exec(claimSql, values)).rowsAffected == 1) {
                claim = kktServiceStoredRow(uuid);
                // The change uploaded: the row has no end now.
                claim.set_completed_at(0);
                if (claim.isValid() && outbox)
                    FlowSteps::await(outbox->insert(claim));
            }
            tx.commit();
            return claim;
        });
        chain(thenOn(this, claimed, [this, kktName, row, promise, uuid, fail](const KktTask &claim) {
                  if (!claim.isValid() || claim.uuid != uuid) {
                      fail(std::make_exception_ptr(TextException(tr("Задача уже повторяется"), QString())));
                      return;
                  }
                  refreshJournal();
                  // The row as it was read, at the claim's time: every end
                  // of the repeat is stored later than that.
                  KktTask sent = row;
                  sent.set_updated_at(claim.updated_at);
                  sendRepeat(kktName, sent, promise, fail);
              }))
            .onFailed([fail] { fail(std::current_exception()); })
            .onCanceled([fail] {
                fail(std::make_exception_ptr(TextException(tr("Не удалось повторить задачу"), QString())));
            });
    });
    return future;
}

void Service::sendRepeat(const QString &kktName, const KktTask &row, const QSharedPointer<QPromise<void>> &promise,
                         const std::function<void(const std::exception_ptr &)> &fail)
{
    // Every end stores the row's outcome, which also gives the claim back
    // (completed_at as it was read): the new answer of a success (without
    // the old failure's code and text), the mark of an unknown outcome, the
    // row as it was after a refusal. Each is a change of the claimed row:
    // stored with a later time than the claim and queued for upload as a
    // first outcome is, so that every copy of the row agrees and no older
    // copy (the claim's own among them) is laid over it.
    QThreadPool *pool = &m_journalPool;
    SyncModel *outbox = m_env ? &m_env->syncModel : nullptr;
    const std::shared_ptr<OwnerLink> link = OwnerLink::of(this);
    const auto store = [pool, outbox, link, fail](const KktTask &outcome, const std::exception_ptr &error,
                                                  const std::function<void()> &done, bool changed) {
        chain(kktServiceStoreTask(pool, outbox, outcome, changed))
            .then(QtFuture::Launch::Sync,
                  [link, fail, error, done] {
                      link->run([link] {
                          if (auto *self = qobject_cast<Service *>(link->owner()))
                              self->refreshJournal();
                      });
                      if (error)
                          fail(error);
                      else
                          done();
                  })
            .onFailed([fail] { fail(std::current_exception()); });
    };
    // The row as an end of the repeat leaves it: its end (completed_at) as
    // it was read, given back from the claim. It is stored as a change of
    // the claimed row: later than the claim's time (a copy of the row as it
    // was never wins).
    const auto changed = [row] {
        KktTask outcome = row;
        outcome.set_completed_at(row.completed_at);
        return outcome;
    };
    const auto release = [store, changed](const std::exception_ptr &error) { store(changed(), error, {}, true); };

    IDevice *device = m_factory.byUuid(kktName);
    if (!device) {
        NV_LOG_WARNING("[KKT] op=repeatTask status=error reason=device-not-found device=" << kktName);
        release(std::make_exception_ptr(TextException(tr("ККТ не найден"), QString())));
        return;
    }
    // The stored body: its register secrets are masked, and the register
    // family puts its own password back.
    auto task = QSharedPointer<CustomTask>::create(QJsonDocument::fromJson(row.body.toUtf8()).object());
    task->journal = false;
    const std::shared_ptr<Repeating> repeating = m_repeating;
    chain(device->addTask(task, false))
        .then(QtFuture::Launch::Sync,
              [row, promise, repeating, store, release, changed](const IDevice::PromiseAnswer &answer) {
                  if (answer.errorCode != 0 && answer.outcomeUnknown) {
                      // The repeat itself may have been done: its row
                      // keeps the mark, so it is never sent again.
                      KktTask unknown = changed();
                      unknown.set_answer(kktServiceStoredAnswer(answer.answer));
                      unknown.set_error_code(answer.errorCode);
                      unknown.set_error_message(TextExcerpt::of(answer.detail));
                      // Sent as a register command: the row's task says
                      // what may have been done.
                      store(unknown,
                            std::make_exception_ptr(
                                TextException(IDevice::outcomeUnknownText(row.name), answer.detail)),
                            {}, true);
                      return;
                  }
                  if (answer.errorCode != 0) {
                      release(std::make_exception_ptr(
                          TextException(kktServiceErrorText(answer.errorCode, answer.error), QString())));
                      return;
                  }
                  KktTask done = changed();
                  done.set_answer(kktServiceStoredAnswer(answer.answer));
                  done.set_is_completed(true);
                  done.set_error_code(0);
                  done.set_error_message(QString());
                  const QString uuid = row.uuid;
                  store(done, nullptr, [promise, repeating, uuid] {
                      repeating->drop(uuid);
                      promise->finish();
                  }, true);
              })
        // The queue fails a task only before it is sent (its connection
        // did not open): the row is given back.
        .onFailed([release] { release(std::current_exception()); })
        .onCanceled([release] {
            release(std::make_exception_ptr(TextException(tr("Не удалось повторить задачу"), QString())));
        });
}

void Service::refreshJournal()
{
    if (m_kktTaskModel)
        chain(m_kktTaskModel->update()).onFailed([](const AppException &) {});
}

QFuture<QStringList> Service::repeatByUuid(const QString &uuid)
{
    const QPointer<Service> self(this);
    return chain(thenOn(this, AsyncSQLQuery::exec(QStringLiteral("SELECT * FROM kkt_task WHERE uuid = ?"), {uuid}), [self, uuid](const SqlResult &rows) -> QFuture<QStringList> {
                  KktTask row;
                  if (!rows.isEmpty())
                      row.fromRow(rows.at(0));
                  if (!self || !row.isValid() || row.uuid != uuid) {
                      QPromise<QStringList> p;
                      p.start();
                      p.addResult(QStringList{tr("Задача не найдена")});
                      p.finish();
                      return p.future();
                  }
                  return chain(self->repeatTask(row.kkt_uuid, row.uuid, row))
                      .then(QtFuture::Launch::Sync, [] { return QStringList(); })
                      .onFailed([] {
                          const QStringList texts = kktServiceFailureTexts(std::current_exception());
                          NV_LOG_WARNING("[KKT] op=repeatTask status=error msg=" << texts.value(0)
                                                                                 << " desc=" << texts.value(1));
                          return QStringList{tr("Не удалось повторить задачу"), texts.value(0)};
                      });
              }))
        .unwrap()
        .onFailed([] {
            const QStringList texts = kktServiceFailureTexts(std::current_exception());
            return QStringList{tr("Не удалось повторить задачу"), texts.value(0)};
        });
}

void Service::repeatTaskByUuid(QString uuid, QJSValue cb)
{
    thenOn(this, repeatByUuid(uuid), [this, cb](const QStringList &texts) mutable {
        if (texts.isEmpty()) {
            if (m_kktTaskModel)
                m_kktTaskModel->update();
            kktServiceCallBack(cb, {QJSValue(false)});
            return;
        }
        QJSValueList args;
        for (const QString &text : texts)
            args << QJSValue(text);
        kktServiceCallBack(cb, args);
    });
}

void Service::onDeviceStartExecute(QString deviceUuid, QString taskUuid, QString taskName, QJsonDocument task)
{
    // A register that waits for its row has asked for it already.
    if (m_tasks.contains(taskUuid))
        return;
    chain(storeTaskStart(deviceUuid, taskUuid, taskName, task)).onFailed([](const KktPrintingShared::AppException &) {});
}

QFuture<void> Service::storeTaskStart(const QString &deviceUuid, const QString &taskUuid, const QString &taskName,
                                      const QJsonDocument &task)
{
    IDevice *device = m_factory.byUuid(deviceUuid);
    if (!device) {
        NV_LOG_WARNING("[KKT] op=onDeviceStartExecute status=error reason=device-not-found device=" << deviceUuid);
        return kktServiceFailed<void>(
            KktPrintingShared::TextException(tr("ККТ не найден"), QString()));
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // No register secret is stored, uploaded or logged in clear.
    const QJsonDocument body = task.isArray() ? QJsonDocument(TaskBodyMask::masked(QJsonValue(task.array())).toArray())
                                              : QJsonDocument(TaskBodyMask::masked(task.object()));
    const QByteArray compact = body.toJson(QJsonDocument::Compact);

    KktTask row;
    row.set_uuid(taskUuid);
    row.set_kkt_uuid(deviceUuid);
    row.set_kkt_name(device->kktName());
    row.set_name(taskName);
    row.set_body(QString::fromUtf8(compact));
    row.set_created_by(m_env ? m_env->user.value().id : 0);
    row.set_created_at(now);
    row.set_updated_at(now);

    NV_LOG_DEBUG("[KKT] op=start device=" << deviceUuid << " task=" << taskName << " body=" << TextExcerpt::of(compact, 1024));
    m_tasks.insert(taskUuid, row);
    // The register hears of a failure in its own exception family; the row
    // that was not stored is forgotten (its task is not sent).
    const QPointer<Service> self(this);
    return chain(kktServiceStoreTask(&m_journalPool, nullptr, row, false))
        .onFailed(this, [self, taskUuid] {
            QStringList texts = kktServiceFailureTexts(std::current_exception());
            NV_LOG_WARNING("[KKT] op=onDeviceStartExecute status=error msg=" << texts.value(0)
                                                                             << " desc=" << texts.value(1));
            if (self)
                self->m_tasks.remove(taskUuid);
            throw KktPrintingShared::TextException(texts.value(0), texts.value(1));
        });
}

void Service::onDeviceEndExecute(QString, QString taskUuid, QJsonDocument answer, int errorCode, QString error)
{
    const auto found = m_tasks.constFind(taskUuid);
    if (found == m_tasks.constEnd())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    KktTask row = *found;
    m_tasks.erase(found);

    row.set_uuid(taskUuid);
    row.set_error_code(errorCode);
    row.set_error_message(TextExcerpt::of(error));
    row.set_is_completed(errorCode == 0);
    row.set_completed_at(now);

    // The answer may be large: it is written out, cut to its excerpt and
    // logged on the journal's thread, never here.
    const auto complete = [answer, taskUuid, errorCode](KktTask &stored) {
        stored.set_answer(kktServiceStoredAnswer(answer));
        const QString logged = TextExcerpt::of(stored.answer);
        if (errorCode == 0)
            NV_LOG_DEBUG("[KKT] op=ok task-uuid=" << taskUuid << " answer=" << logged);
        else
            NV_LOG_WARNING("[KKT] op=error task-uuid=" << taskUuid << " code=" << errorCode
                                                        << " error=" << stored.error_message << " answer=" << logged);
    };
    chain(kktServiceStoreTask(&m_journalPool, m_env ? &m_env->syncModel : nullptr, row, true, complete))
        .onFailed([](const AppException &e) {
            NV_LOG_WARNING("[KKT] op=onDeviceEndExecute status=error msg=" << e.message() << " desc=" << e.description());
        });
}

void Service::onDeviceTaskSettledLate(QString, QString taskUuid, QJsonDocument answer, int errorCode, QString error)
{
    SyncModel *outbox = m_env ? &m_env->syncModel : nullptr;
    const QString answerText = kktServiceStoredAnswer(answer);
    const QString errorText = TextExcerpt::of(error);
    // After the row's end (one journal thread, in order).
    chain(poolRun(&m_journalPool, [outbox, taskUuid, answerText, errorCode, errorText] {
        SqlTransaction tx;
        tx.begin();
        KktTask row = kktServiceStoredRow(taskUuid);
        if (!row.isValid() || row.uuid != taskUuid)
            return false;
        // A row settled otherwise meanwhile (or never unknown) stays.
        if (row.is_completed || !IDevice::isOutcomeUnknown(QJsonDocument::fromJson(row.answer.toUtf8())))
            return false;
        // The settled row replaces the "unknown" end uploaded at the limit,
        // maybe within the same second: it is stamped after it.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        row.set_answer(answerText);
        row.set_error_code(errorCode);
        row.set_error_message(errorText);
        row.set_is_completed(errorCode == 0);
        row.set_updated_at(changeStamp(row.updated_at, now));
        row.set_completed_at(now);
        FlowSteps::await(EntityRepo::insert(row));
        if (outbox)
            FlowSteps::await(outbox->insert(row));
        tx.commit();
        return true;
    })).then([taskUuid, errorCode](bool settled) {
          NV_LOG_WARNING("[KKT] op=late-answer task-uuid=" << taskUuid << " code=" << errorCode
                                                           << " row=" << (settled ? "settled" : "kept"));
      }).onFailed([](const AppException &e) {
          NV_LOG_WARNING("[KKT] op=onDeviceTaskSettledLate status=error msg=" << e.message() << " desc=" << e.description());
      });
}

void Service::serialNumberChanged(QString kktName, QString oldValue, QString newValue)
{
    emit error(tr("Изменился заводской номер для ККТ: '%1'").arg(kktName),
               tr("Старый: %1\n Новый: %2").arg(oldValue, newValue));
}

void Service::run()
{
    if (m_env)
        m_factory.setTerminalUserId(m_env->terminalConfig.value().user_id);
    reportUnfinishedTasks();
    KktFactory *factory = &m_factory;
    onFailedOn(this, onFailedOn(this, Repeater::repeat<void, DBException>([factory] { return factory->update(); }, 5, 10), [this](const AppException &e) {
            NV_LOG_CRITICAL("[KKT] op=run status=error msg=" << e.message() << " desc=" << e.description());
            emit push(PushSuccess, tr("Неудалось прочитать настройки ККТ: %1").arg(e.message()), false);
        }), [this](const KktPrintingShared::AppException &e) {
            NV_LOG_CRITICAL("[KKT] op=run status=error msg=" << e.message() << " desc=" << e.description());
            emit push(PushSuccess, tr("Неудалось прочитать настройки ККТ: %1").arg(e.message()), false);
        });
}

void Service::reportUnfinishedTasks()
{
    if (!m_env)
        return;
    chain(AsyncSQLQuery::exec(QStringLiteral("SELECT uuid, kkt_name, name FROM kkt_task "
                                       "WHERE completed_at IS NULL OR completed_at = 0")))
        .then([](const SqlResult &rows) {
            // Nothing resends them: the register is to be checked by hand.
            for (const QSqlRecord &row : rows) {
                NV_LOG_WARNING("[KKT] op=run status=warning reason=task-outcome-unknown task-uuid="
                               << row.value(0).toString() << " device=" << row.value(1).toString()
                               << " task=" << row.value(2).toString());
            }
        })
        .onFailed([](const AppException &) {});
}

void Service::stop() {}

// The operations of the settings page answer on the GUI thread, whatever
// thread completes the register's answer: every continuation is bound to the
// application object.
QObject *Service::guiContext()
{
    return QCoreApplication::instance();
}

QStringList Service::operationFailure(const QString &op, const std::exception_ptr &error)
{
    QStringList texts;
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        texts = QStringList{e.message(), e.description()};
    } catch (const KktPrintingShared::AppException &e) {
        texts = QStringList{e.message(), e.description()};
    } catch (...) {
        texts = QStringList{tr("Неизвестная ошибка ККТ"), QString()};
    }
    NV_LOG_WARNING("[KKT] op=" << op.toUtf8().constData() << " status=error msg=" << texts.value(0)
                               << " desc=" << texts.value(1));
    return texts;
}

void Service::shiftTask(const QString &uuid, const QSharedPointer<ITask> &task, const QString &op,
                        const QString &failed, const QString &done, QJSValue cb)
{
    IDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        kktServiceCallBack(cb, {failed, tr("ККТ не найден")});
        return;
    }
    const User user = m_env ? m_env->user.value() : User();
    task->cashierName = user.lastname;
    task->cashierInn = user.inn;
    const QPointer<Service> self(this);
    chain(device->addTask(task, false))
        .then(guiContext(),
              [self, cb, done](const IDevice::PromiseAnswer &answer) mutable {
                  if (answer.errorCode != 0) {
                      kktServiceCallBack(cb, {answer.error, kktServiceFailureBody(answer)});
                      return;
                  }
                  // The list shows the new shift state; its reload is not awaited.
                  if (self)
                      chain(self->m_factory.update()).onFailed([](const AppException &) {});
                  kktServiceCallBack(cb, {QJSValue(false), done});
              })
        .onFailed(guiContext(), [cb, op]() mutable {
            const QStringList texts = operationFailure(op, std::current_exception());
            kktServiceCallBack(cb, {texts.value(0), texts.value(1)});
        });
}

void Service::closeKktShift(QString uuid, QJSValue cb)
{
    shiftTask(uuid, QSharedPointer<CloseShiftTask>::create(), QStringLiteral("closeShift"),
              tr("Не удалось закрыть смену"), tr("Смена закрыта"), cb);
}

void Service::openKKtShift(QString uuid, QJSValue cb)
{
    shiftTask(uuid, QSharedPointer<OpenShiftTask>::create(), QStringLiteral("openShift"),
              tr("Не удалось открыть смену"), tr("Смена открыта"), cb);
}

void Service::ofdDiagnostics(QString uuid, QJSValue cb)
{
    IDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        kktServiceCallBack(cb, {tr("Не удалось выполнить диагностику ОФД"), tr("ККТ не найден")});
        return;
    }
    chain(device->ofdDiagnostics())
        .then(guiContext(),
              [cb](const QJsonObject &object) mutable {
                  kktServiceCallBack(cb, {QJSValue(false), kktServiceCompact(QJsonDocument(object))});
              })
        .onFailed(guiContext(), [cb]() mutable {
            const QStringList texts = operationFailure(QStringLiteral("ofdDiagnostics"), std::current_exception());
            kktServiceCallBack(cb, {texts.value(0), texts.value(1)});
        });
}

void Service::xReport(QString uuid, QJSValue cb)
{
    IDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        kktServiceCallBack(cb, {tr("Не удалось напечатать X-отчет"), tr("ККТ не найден")});
        return;
    }
    User user = m_env ? m_env->user.value() : User();
    if (m_env) {
        const User fiscal = m_env->userModel.byId(device->fiscal_user_id);
        if (fiscal.isValid() && fiscal.id != user.id)
            user = fiscal;
    }
    auto task = QSharedPointer<XReportTask>::create();
    task->cashierName = QStringLiteral("%1 %2 %3").arg(user.lastname, user.firstname, user.patronymic).trimmed();
    task->cashierInn = user.inn;
    chain(device->addTask(task, false))
        .then(guiContext(),
              [cb](const IDevice::PromiseAnswer &answer) mutable {
                  if (answer.errorCode != 0)
                      kktServiceCallBack(cb, {answer.error, kktServiceFailureBody(answer)});
                  else
                      kktServiceCallBack(cb, {QJSValue(false)});
              })
        .onFailed(guiContext(), [cb]() mutable {
            const QStringList texts = operationFailure(QStringLiteral("xReport"), std::current_exception());
            kktServiceCallBack(cb, {texts.value(0), texts.value(1)});
        });
}

void Service::dateTimeIsError(IDevice *device, QDateTime, bool needCloseShift)
{
    if (!device)
        return;
    const QString title = tr("Время на ККТ '%1' неправильное").arg(device->kktName());
    if (needCloseShift) {
        emit error(title, tr("Закройте смену на ККТ и синхронизируйте время"));
        return;
    }
    // The answer may come long after the question: it keeps the uuid and
    // looks the register up again.
    const QString uuid = device->uuid;
    const QPointer<Service> self(this);
    emit request(title, tr("Синхронизировать время?"), [self, uuid](bool yes) {
        if (yes && self)
            self->syncDateTime(uuid);
    });
}

void Service::syncDateTime(QString uuid)
{
    IDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        emit push(PushSuccess, tr("Не удалось синхронизировать время. ККТ не найдена."), false);
        return;
    }
    const QPointer<Service> self(this);
    chain(device->addTask(QSharedPointer<SyncDataTimeTask>::create(), false))
        .then(guiContext(),
              [self](const IDevice::PromiseAnswer &answer) {
                  if (!self)
                      return;
                  if (answer.errorCode != 0)
                      emit self->error(tr("Время на ККТ '%1' не синхронизировано").arg(answer.kktName), answer.error);
                  else
                      emit self->push(PushInfo, tr("Время на ККТ '%1' синхронизировано").arg(answer.kktName), false);
              })
        .onFailed(guiContext(), [self] {
            const QStringList texts = operationFailure(QStringLiteral("syncDateTime"), std::current_exception());
            if (self)
                emit self->push(PushSuccess, tr("Не удалось синхронизировать время(%1).Проверьте ККТ.").arg(texts.value(0)),
                                false);
        });
}

void Service::syncDateTime(QString uuid, QJSValue cb)
{
    IDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        kktServiceCallBack(cb, {tr("Не удалось синхронизировать время"), tr("ККТ не найден")});
        return;
    }
    chain(device->addTask(QSharedPointer<SyncDataTimeTask>::create(), false))
        .then(guiContext(),
              [cb](const IDevice::PromiseAnswer &answer) mutable {
                  if (answer.errorCode != 0)
                      kktServiceCallBack(cb, {tr("Время на ККТ '%1' не синхронизировано").arg(answer.kktName),
                                              answer.error});
                  else
                      kktServiceCallBack(cb, {QJSValue(false),
                                              tr("Время на ККТ '%1' синхронизировано").arg(answer.kktName)});
              })
        .onFailed(guiContext(), [cb]() mutable {
            const QStringList texts = operationFailure(QStringLiteral("syncDateTime"), std::current_exception());
            kktServiceCallBack(cb, {tr("Не удалось синхронизировать время. Проверьте ККТ."), texts.value(0)});
        });
}

struct Service::MassRun
{
    QStringList errors;
    QList<QFuture<void>> chains;
};

void Service::setFileChooser(FileChooser chooser)
{
    m_fileChooser = std::move(chooser);
}

void Service::retranslate()
{
    m_settings.retranslate();
    m_factory.retranslate();
    // The journal's rows show the program's own texts in this language.
    if (m_kktTaskModel)
        m_kktTaskModel->retranslate();
}

void Service::massOperation(QString uuid, QJSValue cb)
{
    const QString path = m_fileChooser ? m_fileChooser()
                                       : QFileDialog::getOpenFileName(
                                             nullptr, QObject::tr("Выберите файл"), QDir::homePath(),
                                             QObject::tr("JSON файлы (*.json);;TXT файлы (*.txt);;Все файлы (*)"));
    if (path.isEmpty()) {
        // The operator changed their mind: nothing was done, nothing to say.
        kktServiceCallBack(cb, {QJSValue(false), QJSValue(false)});
        return;
    }
    // Everything up to the queueing runs here, on the GUI thread, where the
    // register list and the register live; the answers are chained, so no
    // thread waits for the register.
    IDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        kktServiceCallBack(cb, {QObject::tr("Устройство не найдено")});
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        kktServiceCallBack(cb, {QObject::tr("Не удалось открыть файл: ") + file.errorString()});
        return;
    }
    const QByteArray text = file.readAll();
    file.close();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A lone value (a number, a text) is valid JSON that the document
        // parser refuses: it is the wrong kind of file, not a broken one.
        QJsonParseError wrapped;
        const QJsonDocument lone = QJsonDocument::fromJson('[' + text + ']', &wrapped);
        if (wrapped.error == QJsonParseError::NoError && lone.array().size() == 1)
            kktServiceCallBack(cb, {QObject::tr("Неверный формат JSON файла")});
        else
            kktServiceCallBack(cb, {QObject::tr("Ошибка парсинга JSON: ") + parseError.errorString()});
        return;
    }
    auto run = QSharedPointer<MassRun>::create();
    if (doc.isArray()) {
        const QJsonArray requests = doc.array();
        int number = 0;
        for (const QJsonValue &request : requests) {
            if (request.isObject())
                massDispatch(device, run, request.toObject(), int(requests.size()), ++number);
        }
    } else if (doc.isObject()) {
        massDispatch(device, run, doc.object(), 1, 1);
    } else {
        kktServiceCallBack(cb, {QObject::tr("Неверный формат JSON файла")});
        return;
    }
    whenAllFinished(run->chains.begin(), run->chains.end())
        .then(guiContext(), [run, cb](const QList<QFuture<void>> &) mutable {
            if (run->errors.isEmpty()) {
                kktServiceCallBack(cb, {});
                return;
            }
            QString joined;
            for (const QString &entry : std::as_const(run->errors))
                joined += entry + QLatin1Char('\n');
            kktServiceCallBack(cb, {QObject::tr("Не удалось выполнить задание"), joined});
        });
}

void Service::massDispatch(IDevice *device, const QSharedPointer<MassRun> &run, const QJsonObject &request, int total,
                           int number)
{
    auto task = QSharedPointer<CustomTask>::create(request);
    task->journal = false;
    const QPointer<Service> self(this);
    run->chains << chain(device->addTask(task, false))
                       .then(guiContext(),
                             [self, total, number](const IDevice::PromiseAnswer &answer) {
                                 if (answer.errorCode != 0)
                                     throw TextException(answer.error, tr("Код ошибки: %1 (Задание %2) ")
                                                                           .arg(answer.errorCode)
                                                                           .arg(number));
                                 if (self)
                                     emit self->push(PushWarning,
                                                     tr("Выполнено %1 из %2 заданий").arg(number).arg(total), false);
                             })
                       .onFailed(guiContext(), [run] {
                           QStringList texts;
                           try {
                               throw;
                           } catch (const AppException &e) {
                               texts = QStringList{e.message(), e.description()};
                           } catch (const KktPrintingShared::AppException &e) {
                               texts = QStringList{e.message(), e.description()};
                           } catch (...) {
                               texts = QStringList{tr("Неизвестная ошибка ККТ"), QString()};
                           }
                           run->errors << QStringLiteral("%1. %2").arg(texts.value(0), texts.value(1));
                       });
}

void Service::edit(QString uuid, QJSValue cb)
{
    IDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        kktServiceCallBack(cb, {tr("Устройство не найдено")});
        return;
    }
    m_settings.load(device);
    kktServiceCallBack(cb, {});
}

void Service::add()
{
    m_settings.load();
}

void Service::save(bool needCheck, QJSValue cb)
{
    // The editor shows what is wrong; nothing is written.
    if (!m_settings.validate(m_factory.getList()))
        return;
    QJsonObject json = m_settings.toJson();
    json.insert(QStringLiteral("is_mock"), m_env ? m_env->useMockMode.value() : false);
    const QPointer<Service> self(this);
    const auto fail = [](QJSValue cb) {
        const QStringList texts = operationFailure(QStringLiteral("save"), std::current_exception());
        kktServiceCallBack(cb, {texts.value(0), texts.value(1)});
    };
    chain(m_factory.upsert(json))
        .then(guiContext(),
              [self, needCheck, cb, fail](IDevice *device) mutable {
                  if (!needCheck || !self || !device) {
                      kktServiceCallBack(cb, {});
                      return;
                  }
                  auto task = QSharedPointer<PrintTask>::create();
                  task->document = QSharedPointer<Printing::PrintTestDocument>::create(self->m_env);
                  task->width = 256;
                  task->asJson = true;
                  task->journal = true;
                  task->cashierName.clear();
                  task->cashierInn.clear();
                  chain(device->addTask(task, false))
                      .then(guiContext(),
                            [self, cb](const IDevice::PromiseAnswer &answer) mutable {
                                if (answer.errorCode != 0 && self)
                                    emit self->error(tr("Ошибка"), tr("Не удалось напечатать документ"));
                                kktServiceCallBack(cb, {});
                            })
                      .onFailed(guiContext(), [cb, fail] { fail(cb); });
              })
        .onFailed(guiContext(), [cb, fail] { fail(cb); });
}

void Service::remove(QString uuid, QJSValue cb)
{
    chain(m_factory.remove(uuid))
        .then(guiContext(), [cb]() mutable { kktServiceCallBack(cb, {QJSValue(false)}); })
        .onFailed(guiContext(), [cb]() mutable {
            const QStringList texts = operationFailure(QStringLiteral("remove"), std::current_exception());
            kktServiceCallBack(cb, {texts.value(0), texts.value(1)});
        });
}

void Service::stopUpdateSettings()
{
    m_settings.stopUpdater();
}

} // namespace Kkt
