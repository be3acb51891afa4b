#include "printprecheckflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "flows/orderrungate.h"
#include "kkt/shared/appexception.h"
#include "services/logic/logicservice.h"
#include "services/logs/logger.h"
#include "services/printing/documents/predcheckdocument.h"
#include "services/printing/printservice.h"
#include "services/unavailable.h"
#include "shared/handoff.h"

namespace {

FlowSteps::Result precheckFailed(const QString &message, const QString &description)
{
    NV_LOG_CRITICAL("[FLOW][PRINTPRECHECK] status=error msg=" << message << " desc=" << description);
    return {QJSValue(message), QJSValue(description)};
}

// Marks the printed order in one transaction: the row as stored now, with
// the flag and a new updated_at (after the stored one), and its outbox
// record.
FlowSteps::Result recordPrecheck(AppEnv *env, LogicService *logic, const QString &uuid)
{
    auto stored = QSharedPointer<Order>::create();
    return FlowRun::inTransaction(
        [env, logic, uuid, stored] {
            *stored = logic->order(uuid).order().result();
            if (stored->uuid.isEmpty())
                throw TextException(FlowSteps::tr("Неудалось найти заказ"), QString());
            stored->set_is_printed_predcheck(true);
            stored->updated_at = changeStamp(stored->updated_at, env->nowSeconds());
            FlowSteps::storeAndQueue(env->syncModel, *stored);
        },
        [env, stored]() -> FlowSteps::Result {
            env->notifyTablesChanged<Order>();
            env->selectStoredOrder(*stored);
            return {};
        },
        [](const AppException &e) { return precheckFailed(e.message(), e.description()); });
}

} // namespace

PrintPrecheckFlow::PrintPrecheckFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("print_precheck_flow"))
{
}

QFuture<QList<QJSValue>> PrintPrecheckFlow::run()
{
    if (!m_printService || !m_logicService || !m_env) {
        const TextException e = Unavailable::error(commandName());
        return FlowSteps::ready(FlowSteps::failure(e));
    }
    m_order = m_env->order.value();
    if (m_order.uuid.isEmpty())
        return FlowSteps::ready(
            {QJSValue(FlowSteps::tr("Не удалось напечатать предчек")), QJSValue(FlowSteps::tr("Заказ не найден"))});

    AppEnv *env = m_env;
    LogicService *logic = m_logicService;
    Printing::PrintService *printService = m_printService;
    const QString uuid = m_order.uuid;
    // One pre-check of an order at a time: a second one starts when the
    // first has printed and been recorded.
    return OrderRunGate::run(commandName(), uuid, [env, logic, printService, uuid] {
        auto document = QSharedPointer<Printing::PredCheckDocument>::create(uuid, env);
        auto printed =
            chain(document->init())
            .then(QtFuture::Launch::Sync, [printService, document] { return printService->print(document); })
            .unwrap()
            // The printer may finish on any thread: the write goes to the pool.
            .then(QtFuture::Launch::Sync,
                  [env, logic, uuid] {
                      return FlowSteps::runOnPool([env, logic, uuid] { return recordPrecheck(env, logic, uuid); });
                  })
            .unwrap()
            .onFailed([](const AppException &e) { return precheckFailed(e.message(), e.description()); })
            .onFailed(
                [](const KktPrintingShared::AppException &e) { return precheckFailed(e.message(), e.description()); });
        // When the document was built already, Qt has run the chain right
        // here and dropping this reference may delete it: take what the
        // build wrote first.
        handOffTaken();
        return printed;
    });
}
