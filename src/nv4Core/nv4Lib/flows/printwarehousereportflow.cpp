/*
 * Prints a report taken from the command's arguments as one chain of futures: build the document,
 * print it, then turn the outcome into an answer. run() sets the chain up and hands its future
 * back; the failure handlers at the end cover both the build and the printing.
 */
#include "printwarehousereportflow.h"

#include "flows/flowsteps.h"
#include "kkt/shared/appexception.h"
#include "services/logs/logger.h"
#include "services/printing/documents/warehousereportdocument.h"
#include "services/printing/printservice.h"
#include "services/unavailable.h"
#include "shared/handoff.h"

// The base is initialised before m_report, so it receives its copy of args before the move empties
// the parameter.
PrintWarehouseReportFlow::PrintWarehouseReportFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, args, commandName())
    , m_report(std::move(args))
{
}

QFuture<QList<QJSValue>> PrintWarehouseReportFlow::run()
{
    if (!m_printService) {
        const TextException e = Unavailable::error(commandName());
        return FlowSteps::ready(FlowSteps::failure(e));
    }
    // The print continuation holds a reference too, which keeps the document alive while it is
    // being built after run() has returned.
    auto document = QSharedPointer<Printing::WarehouseReportDocument>::create(m_env, m_report);
    Printing::PrintService *printService = m_printService;
    // The first unwrap() flattens the future returned by print(), so the empty answer comes only
    // after printing has finished. Each failure handler takes its own exception type, and one that
    // the first does not match passes on to the second.
    QFuture<QList<QJSValue>> printed = chain(document->init())
        .then(QtFuture::Launch::Sync, [printService, document] { return printService->print(document); })
        .unwrap()
        .then(QtFuture::Launch::Sync, [] { return FlowSteps::Result{}; })
        .onFailed([](const AppException &e) {
            NV_LOG_CRITICAL("[FLOW][PRINTWAREHOUSEREPORT] status=error msg=" << e.message()
                                                                           << " desc=" << e.description());
            return FlowSteps::failure(e);
        })
        .onFailed([](const KktPrintingShared::AppException &e) {
            NV_LOG_CRITICAL("[FLOW][PRINTWAREHOUSEREPORT] status=error msg=" << e.message()
                                                                           << " desc=" << e.description());
            return FlowSteps::Result{QJSValue(e.message()), QJSValue(e.description())};
        });
    // When the document was built already, Qt has run the chain right here
    // and dropping this reference may delete it: take what the build wrote
    // first.
    handOffTaken();
    return printed;
}
