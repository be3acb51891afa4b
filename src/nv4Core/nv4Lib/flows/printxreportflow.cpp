/*
 * Chains the printing of a shift's X report as continuations: the document is built, handed to the
 * print service, and the outcome becomes an empty answer or a message and description. run()
 * returns the future without blocking. The chain's steps capture the service pointer and the
 * document, never the flow, so they need none of its members.
 */
#include "printxreportflow.h"

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "kkt/printing/printingexception.h"
#include "services/logs/logger.h"
#include "services/printing/documents/xreportdocument.h"
#include "services/printing/printservice.h"
#include "services/unavailable.h"
#include "shared/handoff.h"

PrintXReportFlow::PrintXReportFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("print_xreport_flow"))
{
}

QFuture<QList<QJSValue>> PrintXReportFlow::run()
{
    if (!m_printService) {
        const TextException e = Unavailable::error(commandName());
        return FlowSteps::ready(FlowSteps::failure(e));
    }
    QString shiftUuid = FlowSteps::argString(m_args, QStringLiteral("shift_uuid"));
    if (shiftUuid.isEmpty())
        shiftUuid = m_env->generalShift.value().uuid;
    auto document = QSharedPointer<Printing::XReportDocument>::create(shiftUuid, m_env);
    // A local copy lets the lambda below capture the pointer itself instead of this flow.
    Printing::PrintService *printService = m_printService;
    // print() gives a future of its own, which unwrap() flattens. An exception from building or
    // printing skips the remaining then steps and lands in the handler of its type.
    QFuture<QList<QJSValue>> printed = chain(document->init())
        .then(QtFuture::Launch::Sync,
              [printService, document] {
                  return printService->print(document);
              })
        .unwrap()
        .then(QtFuture::Launch::Sync, [] { return FlowSteps::Result{}; })
        .onFailed([](const AppException &e) {
            NV_LOG_CRITICAL("[FLOW][PRINTXREPORT] status=error msg=" << e.message() << " desc=" << e.description());
            return FlowSteps::failure(e);
        })
        .onFailed([](const KktPrintingShared::AppException &e) {
            NV_LOG_CRITICAL("[FLOW][PRINTXREPORT] status=error msg=" << e.message() << " desc=" << e.description());
            return FlowSteps::Result{QJSValue(e.message()), QJSValue(e.description())};
        });
    // When the document was built already, Qt has run the chain right here
    // and dropping this reference may delete it: take what the build wrote
    // first.
    handOffTaken();
    return printed;
}
