#pragma once

#include "appcore/appservices.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class AppEnv;
class IFlow;

// Turns command names into flows through the flow registry.
class FlowFactory
{
public:
    FlowFactory() = default;

    // A new flow for the command, owned by the caller; never null. A name that
    // no flow is registered under (compared exactly) gives an UnknownFlow and
    // one warning record with the name.
    static IFlow *create(const QString &name, AppEnv *env, const AppServices &services, QJsonObject args);

    // The command names that have a flow, sorted.
    static QStringList registeredNames();

    // Fills the registry from the explicit flow list, once per process; every
    // look-up calls it first.
    static void ensureRegistered();
};
