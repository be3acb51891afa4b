/*
 * Wires the application's services together, starts them in stages and runs named commands (flows)
 * for this terminal and for others. The constructor fills a bundle of service pointers and starts
 * the first services; most of the rest wait until a synchronisation service emits
 * firstSyncFinished, which calls run(). A flow is built by createFlow(), where the gate may refuse
 * it, and started by start(), which turns a thrown exception into a failed future. Its outcome
 * then reaches a script callback, a future or a promise, depending on the entry point. On quit,
 * prepareQuit() makes a last bounded attempt to synchronise before it stops the services.
 */
#include "appcore.h"

#include "appcore/flowlog.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "services/logs/logger.h"
#include "services/logs/secretmask.h"
#include "shared/appexception.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QException>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QThreadPool>
#include <QTimer>

namespace {

// Free functions have no QObject::tr(), so the context is named here; the texts of this namespace
// are then looked up together with those of the class.
QString tr(const char *text)
{
    return QCoreApplication::translate("AppCore", text);
}

// What a failure that is not an AppException reads as: the general message,
// with the exception's own text as the description (an exception that the
// thread pool wrapped is unwrapped first).
TextException unexpectedFailure(const std::exception *e)
{
    QString description;
    if (const auto *wrapped = dynamic_cast<const QUnhandledException *>(e); wrapped && wrapped->exception()) {
        try {
            // An exception_ptr gives no access to its object, so the exception is rethrown to read
            // its text. One that is not a std::exception leaves the description empty.
            std::rethrow_exception(wrapped->exception());
        } catch (const std::exception &inner) {
            description = QString::fromLocal8Bit(inner.what());
        } catch (...) {
        }
    } else if (e) {
        description = QString::fromLocal8Bit(e->what());
    }
    return TextException(AppException().message(), description);
}

QJSValueList toArguments(const QList<QJSValue> &list)
{
    return QJSValueList(list.cbegin(), list.cend());
}

// Whether every text of a JSON value (keys included) is valid UTF-16: a
// lone surrogate would be stored differently from the outbox body that
// carries it, so such arguments never reach a flow.
bool validText(const QJsonValue &value);

// Recurses with the overload below through nested objects and arrays and stops at the first bad
// text. An empty object is valid.
bool validText(const QJsonObject &object)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.key().isValidUtf16() || !validText(it.value()))
            return false;
    }
    return true;
}

bool validText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().isValidUtf16();
    case QJsonValue::Object:
        return validText(value.toObject());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            if (!validText(element))
                return false;
        }
        return true;
    }
    // Numbers, booleans and null carry no text, so there is nothing to refuse.
    default:
        return true;
    }
}

TextException invalidText()
{
    return TextException(tr("Неверные данные"), tr("Текст содержит недопустимые символы"));
}

// The answer to a command that arrives while the local data are being
// wiped.
TextException resetRunning()
{
    return TextException(tr("Идет удаление данных"), tr("Повторите команду позже"));
}

} // namespace

AppCore::AppCore(QObject *parent, std::shared_ptr<IMessagePresenter> presenter)
    : QObject(parent)
{
    FlowResult::registerMetaTypes();
    IService::registerMetaTypes();

    // The bundle holds plain pointers to this object's members. It has to be filled before
    // serviceList() is used further down, because that list is drawn from it.
    m_services.dbService = &m_dbService;
    m_services.envService = &m_envService;
    m_services.syncDBService = &m_syncDBService;
    m_services.kktService = &m_kktService;
    m_services.printService = &m_printService;
    m_services.cashdrawService = &m_cashdrawService;
    m_services.fiscalKktService = &m_fiscalKktService;
    m_services.codeCheckService = &m_codeCheckService;
    m_services.rotationDBService = &m_rotationDBService;
    m_services.logService = &m_logService;
    m_services.pointService = &m_pointService;
    m_services.mathCoreService = &m_mathCoreService;
    m_services.scanService = &m_scanService;
    m_services.scaleService = &m_scaleService;
    m_services.acquiringService = &m_acquiringService;
    m_services.businessAccessService = &m_businessAccessService;
    m_services.userAccessService = &m_userAccessService;
    m_services.crashDumpService = &m_crashDumpService;
    m_services.logicService = &m_logicService;
    m_services.docsInBoxEgaisService = &m_docsInBoxEgaisService;
    m_services.docsInBoxMarkingService = &m_docsInBoxMarkingService;
    m_services.orderScreenAppService = &m_orderScreenAppService;
    m_services.updateTerminalService = &m_updateTerminalService;
    m_services.localSyncDBService = &m_localSyncDBService;

    // Given before the run() calls below, so that both services already have the presenter when
    // they start.
    if (presenter) {
        m_dbService.setMessagePresenter(presenter);
        m_envService.setMessagePresenter(presenter);
    }

    QThreadPool *pool = QThreadPool::globalInstance();
    // A limit of 5 or less is doubled (4 gives 8, 5 gives 10); 6 and more stay as they are. The
    // pool is the global one, so the change applies to everything that uses it.
    if (pool->maxThreadCount() <= 5)
        pool->setMaxThreadCount(pool->maxThreadCount() * 2);

    ILogService::instance = &m_logService;

    // First start stage.
    m_dbService.run();
    m_envService.run();
    m_userAccessService.run();
    m_businessAccessService.run();

    // Queued, so the log service starts from the event loop, after this constructor has made the
    // connections below.
    QMetaObject::invokeMethod(this, &AppCore::runLogService, Qt::QueuedConnection);

    connect(&m_pointService, &IPointService::logged, this, &AppCore::sync);
    connect(&m_env, &AppEnv::updateEnv, &m_envService, &ENVService::run);
    connectSyncService(&m_syncDBService);
    connectSyncService(&m_localSyncDBService);
    connectSyncService(&m_waiterSyncDBService);
    connect(&m_waiterSyncDBService, &ILocalSyncDbService::runFlow, this, &AppCore::runRemoteDispatch);
    // Sets this terminal stored for the others go into its outbox, in
    // order; one the database could not write is written again later.
    connect(&m_localSyncDBService, &ILocalSyncDbService::needBackSync, &m_syncDBService,
            &BackSyncDBService::queueBackSync);
    // Unlike the signal connection above, this callback runs on its caller's thread and gives the
    // result of insertBackSync() back to it.
    m_localSyncDBService.setBackSyncQueue(
        [this](const QJsonObject &rows) { return m_syncDBService.insertBackSync(rows); });
    connect(&m_localSyncDBService, &ILocalSyncDbService::runFlow, this, &AppCore::runRemoteDispatch);
    // What the server pass stored reaches this terminal's waiter devices too.
    connect(&m_syncDBService, &BackSyncDBService::rowsStored, &m_localSyncDBService,
            &LocalSyncDBService::handToDevices);
    connect(&m_env, &AppEnv::updateEnvEntity, &m_envService, &ENVService::updateEnvEntities);
    // A service gets these common connections, and its stop() call in prepareQuit(), only by being
    // in serviceList().
    for (IService *service : serviceList()) {
        connect(service, &IService::error, this, &AppCore::error);
        connect(service, &IService::push, this,
                [this](PushType type, QString text, bool force) { pushDecimation(int(type), text, force); });
        connect(service, &IService::request, this, &AppCore::request);
    }
    connect(&m_codeCheckService, &CodeCheckService::addReceitItem, this, &AppCore::addReceiptItem);
    connect(&m_env, &AppEnv::logOut, &m_localSyncDBService, &LocalSyncDBService::stop);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppCore::prepareQuit);
    connect(&m_acquiringService, &AcquiringService::print, &m_printService,
            &Printing::PrintService::printAcquiringSlip);
}

AppCore::~AppCore()
{
    // The flows handed to the writer use the services below, which go
    // before the environment that owns the writer.
    m_env.flowWriter.waitForDone();
}

QList<IService *> AppCore::serviceList() const
{
    // The leading :: selects the free function; without it the name would resolve to this method,
    // which takes no argument.
    return ::serviceList(m_services);
}

void AppCore::retranslate()
{
    m_kktService.retranslate();
    m_printService.retranslate();
}

void AppCore::connectSyncService(ISyncDBService *service)
{
    // run() is called whenever any of the connected synchronisation services finishes its first
    // pass, so it may be entered more than once. Qt calls directly connected slots in the order of
    // connection, which puts run() ahead of updateAllModels.
    connect(service, &ISyncDBService::firstSyncFinished, this, &AppCore::run);
    connect(service, &ISyncDBService::firstSyncFinished, &m_env, &AppEnv::updateAllModels);
    connect(service, &ISyncDBService::tableSynced, &m_env, &AppEnv::updateModel);
    connect(service, &ISyncDBService::updateEnvEntity, &m_envService, &ENVService::updateEnvEntities);
}

void AppCore::run()
{
    // The configuration that the first synchronisation brought (the
    // session's models were still loading, so its rows were not read yet)
    // first: it chooses the local synchronisation started next.
    m_envService.run();
    runService();
    m_pointService.run();
    m_rotationDBService.run();
    m_crashDumpService.run();
    m_kktService.run();
    m_cashdrawService.run();
    m_printService.run();
    m_updateTerminalService.run();
}

void AppCore::runLogService()
{
    m_logService.run();
}

void AppCore::runSync()
{
    m_syncDBService.run();
}

void AppCore::runService()
{
    m_localSyncDBService.run();
}

void AppCore::sync()
{
    runSync();
}

void AppCore::pushDecimation(int type, QString messasge, bool force)
{
    // Cut before the check, so the decimator judges the text that is really emitted: two messages
    // that differ only beyond pushTextLimit are the same to it.
    if (messasge.size() > pushTextLimit)
        messasge.truncate(pushTextLimit);
    // A forced message is emitted without asking the decimator, which therefore does not see it.
    if (force || !m_pushDecimator.isDecimation(messasge))
        Q_EMIT push(type, messasge);
}

void AppCore::setWindowSize(double width, double height, double dpi, int orientation)
{
    m_api.setWindowSize(width, height, dpi, orientation);
}

void AppCore::approveRequest(bool result, QVariant callback)
{
    using Callback = std::function<void(bool)>;
    // The variant comes back from outside, so a value of another type is ignored. An empty
    // function is skipped as well, since calling one would throw std::bad_function_call.
    if (!callback.canConvert<Callback>())
        return;
    const Callback fn = callback.value<Callback>();
    if (fn)
        fn(result);
}

QFuture<QList<QJSValue>> AppCore::start(IFlow *flow)
{
    // run() may throw before it has a future to return. Each catch turns that into a failed
    // future, so callers handle both kinds of failure in one chain. AppException comes first
    // because the std::exception branch would replace its message with the general one.
    try {
        return flow->run();
    } catch (const AppException &e) {
        QPromise<QList<QJSValue>> failed;
        failed.start();
        failed.setException(e);
        failed.finish();
        return failed.future();
    } catch (const std::exception &e) {
        QPromise<QList<QJSValue>> failed;
        failed.start();
        failed.setException(unexpectedFailure(&e));
        failed.finish();
        return failed.future();
    } catch (...) {
        QPromise<QList<QJSValue>> failed;
        failed.start();
        failed.setException(unexpectedFailure(nullptr));
        failed.finish();
        return failed.future();
    }
}

QSharedPointer<IFlow> AppCore::createFlow(const QString &name, const QJsonObject &args)
{
    IFlow *flow = FlowFactory::create(name, &m_env, m_services, args);
    FlowGate *gate = &m_env.flowGate;
    // The gate is asked with the flow already built. A refused flow never entered, so it is
    // deleted directly, without leave(), and the null result tells the caller of the refusal.
    if (!gate->enter(flow)) {
        delete flow;
        return {};
    }
    // The flow counts as running until its result has been delivered and
    // the last continuation holding it has gone.
    return QSharedPointer<IFlow>(flow, [gate](IFlow *done) {
        // The gate is told while the pointer is still valid. It is part of m_env and is captured
        // as a bare pointer, so the last holder of a flow has to go before m_env does.
        gate->leave(done);
        delete done;
    });
}

void AppCore::dispatch(QString name, QJsonObject args, QJSValue callback)
{
    const QSharedPointer<IFlow> flow = createFlow(name, args);
    NV_LOG_DEBUG("[FLOW] name=" << name << " args=" << FlowLog::argumentsText(args));

    // Delivers a list to the callback, on this thread.
    const auto deliver = [callback](const QList<QJSValue> &list) {
        // A callback that is not a function is skipped quietly; the outcome is still logged. On
        // success the arguments are the flow's own list, on failure the message and the
        // description.
        if (callback.isCallable())
            callback.call(toArguments(list));
    };
    const auto failed = [name, deliver](const QString &message, const QString &description) {
        NV_LOG_WARNING("[FLOW_RESULT] name=" << name << " status=error msg=" << message
                                             << " desc=" << description);
        deliver({QJSValue(message), QJSValue(description)});
    };

    if (!validText(args)) {
        const TextException t = invalidText();
        failed(t.message(), t.description());
        return;
    }
    if (!flow) {
        const TextException t = resetRunning();
        failed(t.message(), t.description());
        return;
    }

    QObject *context = QCoreApplication::instance();
    // start() gets only a bare pointer. The copies of `flow` captured by the handlers below keep
    // the flow alive until its future settles, so a capture that looks unused must stay: without
    // them the flow would be deleted on return from this method.
    chain(start(flow.get()))
        .then(context,
              [flow, name, deliver](const QList<QJSValue> &list) {
                  NV_LOG_DEBUG("[FLOW_RESULT] name=" << name << " status=ok");
                  deliver(list);
              })
        .onFailed(context, [flow, failed](const AppException &e) { failed(e.message(), e.description()); })
        .onFailed(context, [flow, failed](const std::exception &e) {
            // An AppException has been taken by the handler above, so only other exceptions arrive
            // here. The handlers go from the narrowest type to the widest, and the first that
            // matches ends the search.
            const TextException t = unexpectedFailure(&e);
            failed(t.message(), t.description());
        })
        .onFailed(context, [flow, failed]() {
            const TextException t = unexpectedFailure(nullptr);
            failed(t.message(), t.description());
        })
        .onCanceled(context, [flow, failed]() {
            // A canceled future carries no exception and passes by every onFailed handler; without
            // this one the callback would get no answer.
            const TextException t = unexpectedFailure(nullptr);
            failed(t.message(), t.description());
        });
}

QFuture<FlowResult> AppCore::dispatch(QString name, QJsonObject args)
{
    NV_LOG_DEBUG("[FLOW] name=" << name << " args=" << FlowLog::argumentsText(args));
    const QSharedPointer<IFlow> flow = validText(args) ? createFlow(name, args) : QSharedPointer<IFlow>();
    if (!flow) {
        // The flow is null for two reasons, bad text or a refusal by the gate. Checking the text
        // again tells which one to report.
        const TextException t = validText(args) ? resetRunning() : invalidText();
        NV_LOG_WARNING("[FLOW_RESULT] name=" << name << " status=error msg=" << t.message()
                                             << " desc=" << t.description());
        QPromise<FlowResult> refused;
        refused.start();
        refused.setException(t);
        refused.finish();
        return refused.future();
    }
    // Runs only when the flow gave a result; an exception from it goes straight to the returned
    // future. The capture of `flow` keeps it alive until then.
    return chain(start(flow.get())).then([flow, name](const QList<QJSValue> &list) -> FlowResult {
        const FlowResult result(list);
        if (result.isError()) {
            NV_LOG_WARNING("[FLOW_RESULT] name=" << name << " status=error msg=" << result.errorMessage()
                                                 << " desc=" << result.errorDescription());
            // A flow can also report an error inside its result list. Thrown here, it becomes a
            // failure of the returned future, so callers need not inspect the result for errors.
            throw TextException(result.errorMessage(), result.errorDescription());
        }
        NV_LOG_DEBUG("[FLOW_RESULT] name=" << name << " status=ok");
        return result;
    });
}

void AppCore::fulfil(QFuture<FlowResult> outcome, QSharedPointer<QPromise<FlowResult>> promise)
{
    // Success, failure and cancel each end in finish(); a path that left it out would keep whoever
    // waits on the promise waiting.
    const auto fail = [promise](const AppException &e) {
        promise->setException(e);
        promise->finish();
    };
    chain(outcome)
        .then([promise](const FlowResult &result) {
            promise->addResult(result);
            promise->finish();
        })
        .onFailed([fail](const AppException &e) { fail(e); })
        .onFailed([fail](const std::exception &e) { fail(unexpectedFailure(&e)); })
        .onFailed([fail]() { fail(unexpectedFailure(nullptr)); })
        .onCanceled([fail]() { fail(unexpectedFailure(nullptr)); });
}

void AppCore::runRemoteDispatch(QString flowName, QJsonObject args,
                                QSharedPointer<QPromise<FlowResult>> promise)
{
    NV_LOG_DEBUG("[FLOW][REMOTE][RUN] name=" << flowName << " status=run args=" << SecretMask::masked(args));
    // With no promise there is nowhere to put the outcome, so the command is logged but not run.
    if (!promise)
        return;
    // dispatch() takes any name, so the limit on what another terminal may run is applied here,
    // before a flow is built.
    if (!FlowCommands::peerMayRun(flowName)) {
        // The name is the sender's: it makes no cause of its own.
        NV_LOG_REPEATED(m_remoteRefusals, QStringLiteral("remote-run/not-allowed"),
                        "[FLOW][REMOTE][RUN] name=" << RepeatedLog::nameOf(flowName)
                                                    << " status=error reason=not-allowed");
        promise->setException(TextException(tr("Команда недоступна для другого терминала"), flowName));
        promise->finish();
        return;
    }
    fulfil(dispatch(flowName, args), promise);
}

void AppCore::addReceiptItem(QSharedPointer<QPromise<FlowResult>> promise, QJsonObject data)
{
    if (!promise)
        return;
    // fulfil() only settles a promise and does not start it.
    promise->start();
    fulfil(dispatch(QStringLiteral("create_receipt_item"), data), promise);
}

void AppCore::remoteDispatch(QString name, QJsonObject args, QJSValue cb)
{
    // Holds `cb` by reference, so it may be called only before this method returns. The answer
    // handler below, which runs later, takes a copy.
    const auto unreachable = [&cb] {
        if (cb.isCallable())
            cb.call({QJSValue(tr("Сервер не доступен")), QJSValue(tr("Попробуйте в другой раз"))});
    };
    if (!m_waiterSyncDBService.isConnect()) {
        NV_LOG_WARNING("[FLOW][REMOTE] name=" << name << " status=error msg=disconnected");
        unreachable();
        return;
    }
    if (!m_waiterSyncDBService.hasClient()) {
        NV_LOG_WARNING("[FLOW][REMOTE] name=" << name << " status=error msg=no-client");
        unreachable();
        return;
    }
    NV_LOG_DEBUG("[FLOW][REMOTE] name=" << name << " status=run args=" << SecretMask::masked(args));
    // The answer is the flow result carrying this command's request id: the
    // host's, or the client's error answer after its time-out or when the
    // link goes first.
    auto link = QSharedPointer<QMetaObject::Connection>::create();
    // The handler is connected before the id is known, so it shares this string and reads the id
    // that runFlow() returns further down. `link` is shared for the same reason: connect() returns
    // the handle only after the lambda has been made.
    auto requestId = QSharedPointer<QString>::create();
    *link = connect(&m_waiterSyncDBService, &ILocalSyncDbService::flowResult, this,
                    [cb, link, requestId](const QJsonObject &answer) {
                        // Each waiting command has its own handler on the same signal and sees the
                        // answers to the others too. With ids "a" and "b" waiting, an answer for
                        // "b" is passed over by the handler of "a". While the id is still empty no
                        // answer matches.
                        if (requestId->isEmpty()
                            || answer.value(QLatin1String("request_id")).toString() != *requestId)
                            return;
                        // One answer settles the command; a handler left connected would go on
                        // examining every later one.
                        QObject::disconnect(*link);
                        // A missing field reads as an empty string, so an answer without error
                        // fields calls back with two empty strings.
                        if (cb.isCallable())
                            cb.call({QJSValue(answer.value(QLatin1String("error_message")).toString()),
                                     QJSValue(answer.value(QLatin1String("error_description")).toString())});
                    });
    *requestId = m_waiterSyncDBService.runFlow(name, args);
    // An empty id means there is no answer to wait for. The handler is removed, as it could never
    // match, and the caller is told at once.
    if (requestId->isEmpty()) {
        QObject::disconnect(*link);
        unreachable();
    }
}

void AppCore::remoteDispatch(QString name, QJsonObject args)
{
    // A default QJSValue is undefined and not callable, so the outcome is not reported to anyone.
    remoteDispatch(std::move(name), std::move(args), QJSValue());
}

void AppCore::prepareQuit()
{
    // This service passes rows to m_syncDBService through the connections made in the constructor,
    // so it is stopped before the final synchronisation begins.
    m_localSyncDBService.stop();
    if (m_env.syncModel.rowCount() > 0) {
        // The final synchronisation may need this thread's event loop (the
        // server client works here), so the wait turns it, for a bounded time.
        QFuture<void> done = m_syncDBService.manualSync();
        if (!done.isFinished()) {
            QEventLoop loop;
            QFutureWatcher<void> watcher;
            // Connected before setFuture(), so that the finish cannot be signalled while nobody
            // listens. The timer below uses the loop as its context and is dropped with it if the
            // synchronisation ends first.
            connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(quitSyncTimeoutMs, &loop, &QEventLoop::quit);
            watcher.setFuture(done);
            // The future may have finished since the check above; then there is nothing to wait
            // for and the loop is not entered.
            if (!done.isFinished())
                loop.exec();
        }
    }
    // Comes after the wait, because the final synchronisation needs its service running.
    for (IService *service : serviceList())
        service->stop();
    // The count is read again here, so it shows what remained after the last attempt, for instance
    // when the time ran out.
    NV_LOG_INFO("[APP] op=prepareQuit status=ok unsent=" << m_env.syncModel.rowCount());
}

