/*
 * Finds a flow's creator by name, after a one-time registration that create() and
 * registeredNames() both trigger.
 */
#include "flowfactory.h"

#include "flows/flowregistration.h"
#include "flows/flowresult.h"
#include "flows/unknownflow.h"
#include "services/logs/logger.h"

#include <mutex>

void FlowFactory::ensureRegistered()
{
    static std::once_flag once;
    // Threads arriving during the first run wait until the registry is filled.
    std::call_once(once, [] {
        FlowResult::registerMetaTypes();
        registerAllFlows();
    });
}

IFlow *FlowFactory::create(const QString &name, AppEnv *env, const AppServices &services, QJsonObject args)
{
    ensureRegistered();
    const FlowRegistry::Table &table = FlowRegistry::instance();
    const auto it = table.constFind(name);
    if (it != table.constEnd() && it.value()) {
        // args is passed without a move, as the fallback may still need it.
        if (IFlow *flow = it.value()(env, services, args))
            return flow;
    }
    NV_LOG_WARNING("[FLOW][FACTORY] status=error reason=unknown-flow-type name=" << name);
    return new UnknownFlow(env, services, std::move(args));
}

QStringList FlowFactory::registeredNames()
{
    ensureRegistered();
    QStringList names = FlowRegistry::instance().keys();
    // Makes the answer independent of the table's order.
    names.sort();
    return names;
}
