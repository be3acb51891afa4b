#pragma once

#include "flows/iflow.h"
#include "flows/staticregistry.h"

#include <functional>

// The flow registry: command name -> creator of the flow that carries it out.
using FlowCreator = std::function<IFlow *(AppEnv *, const AppServices &, QJsonObject)>;
using FlowRegistry = StaticRegistry<IFlow, FlowCreator>;

// Registers FlowT under a command name; the creator makes the flow on the heap
// from (environment, services, arguments).
template<typename FlowT>
void registerFlow(const QString &name)
{
    FlowRegistry::add(name, [](AppEnv *env, const AppServices &services, QJsonObject args) -> IFlow * {
        return new FlowT(env, services, std::move(args));
    });
}

// The one explicit list of the system's flows (flowlist.cpp). Flows are not
// registered by static objects in their own source files: a static build
// of the library would drop such files from the program when nothing else
// refers to them. The factory calls this once, before its first look-up.
void registerAllFlows();
