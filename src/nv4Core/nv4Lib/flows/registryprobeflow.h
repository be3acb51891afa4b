#pragma once

#include "flows/iflow.h"

// A command that only builds with tests register: it shows that a flow
// compiled into the core library is found by name. It answers
// success with its own command name and the arguments it was given.
class RegistryProbeFlow : public IFlow
{
public:
    RegistryProbeFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("registry_probe"); }

    QFuture<QList<QJSValue>> run() override;
};
