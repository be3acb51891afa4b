/*
 * Registers the flow-result meta types on construction; starting and stopping do nothing.
 */
#include "codecheckservice.h"

CodeCheckService::CodeCheckService(QObject *parent)
    : ICodeCheckService(parent)
{
    FlowResult::registerMetaTypes();
}

void CodeCheckService::run() {}
void CodeCheckService::stop() {}
