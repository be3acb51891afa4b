/*
 * Resolves a name through FlowCommandRegistry: an empty table, a missing name, an empty creator
 * and a null result all fall through to the same logged fallback.
 */
#include "flowcommandsfactory.h"

#include <QDebug>

#include "flows/iflowcommand.h"
#include "services/logs/logger.h"
#include "services/logs/secretmask.h"

IFlowCommand *FlowCommandsFactory::create(const QString &name, AppEnv *env, const AppServices &services,
                                          const QJsonObject &args, const QString &flowName,
                                          const QString &entityUuid)
{
    const FlowCommandRegistry::Table &table = FlowCommandRegistry::instance();
    if (!table.isEmpty()) {
        const auto it = table.constFind(name);
        // Calling an empty std::function throws, so the creator is tested first.
        if (it != table.constEnd() && it.value()) {
            if (IFlowCommand *command = it.value()(env, services, args, flowName, entityUuid))
                return command;
        }
    }

    QString record;
    {
        // The inner block destroys the stream before record is used, so its text is complete.
        QDebug stream(&record);
        stream << "unknown command type" << name << SecretMask::masked(args) << flowName << entityUuid;
    }
    Logger::debugInfo(record, ::extractFileName(__FILE__).c_str(), __FUNCTION__, __LINE__, 2);
    return new UnknownFlowCommand(env, services, args, flowName, entityUuid);
}
