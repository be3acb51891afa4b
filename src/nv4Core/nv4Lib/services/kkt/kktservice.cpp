#include "services/kkt/kktservice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QPointer>
#include <QPromise>
#include <QSqlRecord>
#include <QThread>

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
#include "shared/sqltransaction.h"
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

QString kktServiceCompact(const QJsonDocument &doc)
{
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Stores a journal row, and with `queue` its outbox record, in one
// transaction on a pool thread.
QFuture<void> kktServiceStoreTask(QThreadPool *pool, SyncModel *outbox, const KktTask &row, bool queue)
{
    return poolRun(pool, [outbox, row, queue] {
        SqlTransaction tx;
        tx.begin();
        FlowSteps::await(EntityRepo::insert(row));
        if (queue && outbox)
            FlowSteps::await(outbox->insert(row));
        tx.commit();
    });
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
{
    m_journalPool.setMaxThreadCount(1);
    connect(&m_factory, &BaseFactory::serialNumberChanged, this, &Service::serialNumberChanged);
    connect(&m_factory, &BaseFactory::error, this, &IService::error);
    connect(&m_factory, &IFactory::deviceStartExecute, this, &Service::onDeviceStartExecute);
    connect(&m_factory, &IFactory::deviceEndExecute, this, &Service::onDeviceEndExecute);
    connect(&m_factory, &BaseFactory::dateTimeIsError, this, &Service::dateTimeIsError);
}

Service::~Service()
{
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
            throw TextException(IDevice::outcomeUnknownText(), value.error);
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

QFuture<void> Service::repeatTask(const QString &kktName, const QString &, const KktTask &row)
{
    const auto refuse = [](const QString &why) {
        return kktServiceFailed<void>(TextException(why, QString()));
    };
    if (!row.isValid())
        return kktServiceFailed<void>(TextException(tr("Задача не найдена"), QString()));
    if (row.is_completed)
        return refuse(tr("Задача уже выполнена"));
    // A row that never ended was cut off with its task: nobody knows what
    // the register did. Neither is a fiscal task resent whose error says so.
    if (row.completed_at == 0 || isOutcomeUnknown(row))
        return refuse(tr("Результат задачи неизвестен, проверьте ККТ"));
    const QJsonObject body = QJsonDocument::fromJson(row.body.toUtf8()).object();
    // A row of several register commands stored as one text cannot be sent
    // as the commands it was.
    if (body.contains(QStringLiteral("xml")) && !body.value(QStringLiteral("commands")).isArray())
        return refuse(tr("Задача записана без списка команд ККТ и не может быть повторена"));

    auto promise = QSharedPointer<QPromise<void>>::create();
    promise->start();
    QFuture<void> future = promise->future();
    const auto fail = [promise](const std::exception_ptr &error) {
        promise->setException(error);
        promise->finish();
    };
    onListThread([this, kktName, row, body, promise, fail] {
        IDevice *device = m_factory.byUuid(kktName);
        if (!device) {
            NV_LOG_WARNING("[KKT] op=repeatTask status=error reason=device-not-found device=" << kktName);
            fail(std::make_exception_ptr(TextException(tr("ККТ не найден"), QString())));
            return;
        }
        // The stored body: its register secrets are masked, and the
        // register family puts its own password back.
        auto task = QSharedPointer<CustomTask>::create(body);
        task->journal = false;
        chain(device->addTask(task, false))
            .then(QtFuture::Launch::Sync,
                  [pool = &m_journalPool, row, promise, fail](const IDevice::PromiseAnswer &answer) {
                      if (answer.errorCode != 0 && answer.outcomeUnknown) {
                          // The repeat itself may have been done: its row
                          // keeps the mark, so it is never sent again.
                          KktTask unknown = row;
                          unknown.set_answer(kktServiceCompact(answer.answer));
                          unknown.set_error_code(answer.errorCode);
                          unknown.set_error_message(answer.error);
                          unknown.set_updated_at(QDateTime::currentSecsSinceEpoch());
                          const auto error = std::make_exception_ptr(
                              TextException(IDevice::outcomeUnknownText(), answer.error));
                          chain(kktServiceStoreTask(pool, nullptr, unknown, false))
                              .then(QtFuture::Launch::Sync, [fail, error] { fail(error); })
                              .onFailed([fail, error] { fail(error); });
                          return;
                      }
                      if (answer.errorCode != 0) {
                          fail(std::make_exception_ptr(
                              TextException(kktServiceErrorText(answer.errorCode, answer.error), QString())));
                          return;
                      }
                      KktTask done = row;
                      done.set_answer(kktServiceCompact(answer.answer));
                      done.set_is_completed(true);
                      chain(kktServiceStoreTask(pool, nullptr, done, false))
                          .then(QtFuture::Launch::Sync, [promise] { promise->finish(); })
                          .onFailed([fail] { fail(std::current_exception()); });
                  })
            .onFailed([fail] { fail(std::current_exception()); });
    });
    return future;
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
    IDevice *device = m_factory.byUuid(deviceUuid);
    if (!device) {
        NV_LOG_WARNING("[KKT] op=onDeviceStartExecute status=error reason=device-not-found device=" << deviceUuid);
        return;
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

    NV_LOG_DEBUG("[KKT] op=start device=" << deviceUuid << " task=" << taskName << " body=" << compact.left(1024));
    m_tasks.insert(taskUuid, row);
    chain(kktServiceStoreTask(&m_journalPool, nullptr, row, false)).onFailed([](const AppException &e) {
        NV_LOG_WARNING("[KKT] op=onDeviceStartExecute status=error msg=" << e.message() << " desc=" << e.description());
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
    row.set_answer(kktServiceCompact(answer));
    row.set_error_code(errorCode);
    row.set_error_message(error);
    row.set_is_completed(errorCode == 0);
    row.set_updated_at(now);
    row.set_completed_at(now);

    const QByteArray compact = answer.toJson(QJsonDocument::Compact);
    if (errorCode == 0)
        NV_LOG_DEBUG("[KKT] op=ok task-uuid=" << taskUuid << " answer=" << compact);
    else
        NV_LOG_WARNING("[KKT] op=error task-uuid=" << taskUuid << " code=" << errorCode << " error=" << error
                                                    << " answer=" << compact);

    chain(kktServiceStoreTask(&m_journalPool, m_env ? &m_env->syncModel : nullptr, row, true)).onFailed([](const AppException &e) {
        NV_LOG_WARNING("[KKT] op=onDeviceEndExecute status=error msg=" << e.message() << " desc=" << e.description());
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
                      kktServiceCallBack(cb, {answer.outcomeUnknown ? IDevice::outcomeUnknownText() : answer.error,
                                              tr("Код ошибки: %1").arg(answer.errorCode)});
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
                      kktServiceCallBack(cb, {answer.error, tr("Код ошибки: %1").arg(answer.errorCode)});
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
