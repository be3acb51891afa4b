#include "receiptiteminworkflow.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include "appcore/appenv.h"
#include "entities/department.h"
#include "entities/receiptitem.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "flows/orderrungate.h"
#include "kkt/printing/printingexception.h"
#include "kkt/shared/appexception.h"
#include "services/logic/departmentlogic.h"
#include "services/logic/logicservice.h"
#include "services/logic/orderlogic.h"
#include "services/logic/receiptitemlogic.h"
#include "services/logs/logger.h"
#include "services/printing/documents/manufactorycheckdocument.h"
#include "services/printing/documents/printorder.h"
#include "services/printing/printservice.h"
#include "services/unavailable.h"
#include "shared/handoff.h"

// What one run shares with the chains of its departments: the order as read
// for printing, the departments served, and the failures (each named by its
// department; the message of the last one wins). The chains end on the
// printers' and the pool's threads, possibly after the flow has been
// deleted.
struct ReceiptItemInWorkState
{
    Printing::PrintOrder order;

    QMutex mutex;
    QString message;
    QStringList descriptions;
    QSet<int> served;
    QSet<int> failed;

    // Records a department's failure: its texts and a critical log record.
    void departmentFailed(int departmentId, const QString &message, const QString &description)
    {
        NV_LOG_CRITICAL("[FLOW][RECEIPTITEMINWORK] status=error msg=" << message << " desc=" << description);
        QMutexLocker lock(&mutex);
        this->message = message;
        if (!description.isEmpty())
            descriptions << description;
        failed.insert(departmentId);
    }

    void departmentServed(int departmentId)
    {
        QMutexLocker lock(&mutex);
        served.insert(departmentId);
    }

    // [] when no department failed; otherwise the message and every failure
    // named, and whether the other departments' dishes went to work.
    FlowSteps::Result result()
    {
        QMutexLocker lock(&mutex);
        if (failed.isEmpty())
            return {};
        QStringList text = descriptions;
        if (!(served - failed).isEmpty())
            text << FlowSteps::tr("Блюда остальных цехов отправлены.");
        return {QJSValue(message), QJSValue(text.join(QLatin1Char(' ')))};
    }
};

namespace {

// A department's failure other than its printers', named by the department.
QString departmentFailure(const QString &departmentName, const QString &description)
{
    if (description.isEmpty())
        return FlowSteps::tr("Цех «%1».").arg(departmentName);
    return FlowSteps::tr("Цех «%1»: %2").arg(departmentName, description);
}

// A department's dishes go to work once its ticket has printed (or without
// a ticket, for the kitchen screens): in one transaction the rows are read
// as stored now, so that a change made while the printer worked (a comment,
// say) is kept, and only in_work and updated_at change (stamped after the
// stored row by the terminal's clock); each changed row is stored and queued
// in the outbox. A dish already in work changes nothing.
FlowSteps::Result putDepartmentInWork(AppEnv *env, LogicService *logic, const QList<QString> &uuids,
                                      const Department &department,
                                      const QSharedPointer<ReceiptItemInWorkState> &state)
{
    auto changedCount = QSharedPointer<qsizetype>::create(0);
    return FlowRun::inTransaction(
        [env, logic, uuids, changedCount] {
            const qint64 stamp = env->nowSeconds();
            QList<ReceiptItem> changed;
            const QList<ReceiptItem> stored = FlowSteps::await(logic->receiptItem(QString()).listByUuids(uuids));
            for (ReceiptItem item : stored) {
                if (item.in_work)
                    continue;
                item.set_in_work(true);
                item.set_updated_at(changeStamp(item.updated_at, stamp));
                changed.append(item);
            }
            FlowSteps::storeAndQueueAll(env->syncModel, changed);
            *changedCount = changed.size();
        },
        [env, changedCount]() -> FlowSteps::Result {
            if (*changedCount > 0)
                env->notifyTablesChanged<ReceiptItem>();
            return {};
        },
        [state, department](const AppException &e) -> FlowSteps::Result {
            state->departmentFailed(department.id, e.message(), departmentFailure(department.name, e.description()));
            return FlowSteps::failure(e);
        });
}

// The key of an order's department in one pass among the partly printed
// tickets.
QString partialPrintKey(const QString &orderUuid, int departmentId, bool cancellation)
{
    return QStringLiteral("%1|%2|%3").arg(orderUuid).arg(departmentId).arg(cancellation ? 1 : 0);
}

// The uuids of the dishes a department's ticket carries.
QList<QString> inWorkItemUuids(const Printing::PrintOrder &selection)
{
    QList<QString> uuids;
    for (const Printing::PrintReceiptItem &item : selection.getItems())
        uuids.append(item.receiptItem().uuid);
    return uuids;
}

// Everything up to the printers, on a pool thread: the due check, the
// departments and the order, then one chain per department and pass that is
// served. Returns at once with a future of the run's result, which finishes
// when every chain has.
QFuture<FlowSteps::Result> startInWorkRun(AppEnv *env, LogicService *logic, Printing::PrintService *printService,
                                          const QString &orderUuid,
                                          const QSharedPointer<ReceiptItemInWorkState> &state)
{
    if (!FlowSteps::await(logic->order(orderUuid).haveItemsForWork()))
        return FlowSteps::ready({});
    const QList<Department> departments = FlowSteps::await(logic->department(0).departments());
    state->order.load(orderUuid);
    const bool screens = env->pointConfig.value().is_module_screens;
    Printing::BasePrintFactory *printers = printService->getPrintFactory();
    Printing::PartialPrints *partial = printService->partialPrints();

    QList<QFuture<void>> pending;
    for (const bool cancellation : {false, true}) {
        for (const Department &department : departments) {
            const Printing::PrintOrder selection = state->order.byDepartment(department.id, cancellation);
            if (selection.getItems().isEmpty())
                continue;
            auto ticket = QSharedPointer<Printing::ManufactoryCheckDocument>::create(env, selection, department.id,
                                                                                     department.name, cancellation);
            const QList<QString> uuids = inWorkItemUuids(selection);
            // The department's printers that printed these dishes in an
            // earlier run whose other printers failed get nothing now.
            const QString key = partialPrintKey(orderUuid, department.id, cancellation);
            QFuture<void> route;
            if (printers->canPrintDoc(ticket)) {
                const QSet<QString> done = partial->printedAll(key, uuids);
                route = chain(ticket->init())
                            .then(QtFuture::Launch::Sync,
                                  [printService, ticket, done] { return printService->printExcept(ticket, done); })
                            .unwrap()
                            .then(QtFuture::Launch::Sync,
                                  [partial, key, uuids](const QStringList &printed) {
                                      partial->remember(key, printed, uuids);
                                  })
                            .onFailed([partial, key, uuids](const Printing::PrintFailedException &e) {
                                partial->remember(key, e.printed(), uuids);
                                e.raise();
                            });
            } else if (screens) {
                route = ticket->init();
            } else {
                continue;
            }
            pending.append(
                chain(route)
                    // The printer finishes on its own thread: the write goes
                    // to the pool.
                    .then(QtFuture::Launch::Sync,
                          [env, logic, uuids, department, state] {
                              return FlowSteps::runOnPool([env, logic, uuids, department, state] {
                                  return putDepartmentInWork(env, logic, uuids, department, state);
                              });
                          })
                    .unwrap()
                    .then(QtFuture::Launch::Sync,
                          [state, id = department.id, partial, key](const FlowSteps::Result &written) {
                              if (written.isEmpty()) {
                                  state->departmentServed(id);
                                  partial->forget(key);
                              }
                          })
                    .onFailed([](const PrintingException &e) {
                        // A ticket without items has nothing to print.
                        if (e.code() != PrintingException::NothingToPrint)
                            e.raise();
                    })
                    // The printers that did not take the ticket, each named
                    // with the department and the reason.
                    .onFailed([state, department](const Printing::PrintFailedException &e) {
                        state->departmentFailed(department.id, e.message(),
                                                Printing::PrintService::describeFailures(e.failures(), department.name));
                    })
                    .onFailed([state, department](const AppException &e) {
                        state->departmentFailed(department.id, e.message(),
                                                departmentFailure(department.name, e.description()));
                    })
                    .onFailed([state, department](const KktPrintingShared::AppException &e) {
                        state->departmentFailed(department.id, e.message(),
                                                departmentFailure(department.name, e.description()));
                    }));
        }
    }
    if (pending.isEmpty())
        throw TextException(FlowSteps::tr("Нет принтеров для печати"), FlowSteps::tr("Проверьте настройки принтеров"));
    return whenAllFinished(pending.begin(), pending.end())
        .then(QtFuture::Launch::Sync, [state](const QList<QFuture<void>> &) { return state->result(); });
}

} // namespace

ReceiptItemInWorkFlow::ReceiptItemInWorkFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("receipt_item_inwork_flow"))
    , m_state(QSharedPointer<ReceiptItemInWorkState>::create())
{
    const QString key = QStringLiteral("uuid");
    if (m_args.contains(key))
        m_orderUuid = FlowSteps::argString(m_args, key);
    else if (m_env)
        m_orderUuid = m_env->order.value().uuid;
}

QFuture<QList<QJSValue>> ReceiptItemInWorkFlow::run()
{
    if (!m_printService || !m_logicService || !m_env) {
        const TextException e = Unavailable::error(commandName());
        return FlowSteps::ready(FlowSteps::failure(e));
    }
    AppEnv *env = m_env;
    LogicService *logic = m_logicService;
    Printing::PrintService *printService = m_printService;
    const QString orderUuid = m_orderUuid;
    const QSharedPointer<ReceiptItemInWorkState> state = m_state;
    // One run per order at a time: a second one waits for the first and then
    // finds only what is still due.
    return OrderRunGate::run(commandName(), orderUuid, [env, logic, printService, orderUuid, state] {
        return poolRun([env, logic, printService, orderUuid, state]() -> QFuture<FlowSteps::Result> {
            try {
                return startInWorkRun(env, logic, printService, orderUuid, state);
            } catch (const AppException &e) {
                return FlowSteps::ready(FlowSteps::failure(e));
            } catch (const KktPrintingShared::AppException &e) {
                return FlowSteps::ready({QJSValue(e.message()), QJSValue(e.description())});
            }
        })
            .unwrap()
            .onFailed([](const AppException &e) { return FlowSteps::failure(e); })
            .onFailed([](const KktPrintingShared::AppException &e) {
                return FlowSteps::Result{QJSValue(e.message()), QJSValue(e.description())};
            });
    });
}
