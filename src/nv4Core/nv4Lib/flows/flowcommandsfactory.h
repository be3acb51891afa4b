#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

#include "appcore/appservices.h"
#include "flows/staticregistry.h"

class AppEnv;
class IFlowCommand;

// The registry of do/undo commands: command name -> creator of the command,
// given (environment, services, arguments, flow name, entity uuid). Its own
// table, separate from the flow registry's; no command is registered in it
// yet.
using FlowCommandCreator = std::function<IFlowCommand *(AppEnv *, const AppServices &, const QJsonObject &,
                                                        const QString &, const QString &)>;
using FlowCommandRegistry = StaticRegistry<IFlowCommand, FlowCommandCreator>;

// Makes do/undo commands by name.
class FlowCommandsFactory
{
public:
    FlowCommandsFactory() = default;

    // A new command owned by the caller, never null: the registered
    // command of that name, or, when there is none (or its creator gives
    // null), an UnknownFlowCommand and one warning record
    // "unknown command type" with the name, arguments (secrets masked),
    // flow name and entity uuid.
    static IFlowCommand *create(const QString &name, AppEnv *env, const AppServices &services,
                                const QJsonObject &args, const QString &flowName, const QString &entityUuid);
};
