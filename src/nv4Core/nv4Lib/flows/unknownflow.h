#pragma once

#include "flows/iflow.h"

// The answer to a command name that no flow is registered under: an already
// finished result with the one error text "Неизвестное действие".
class UnknownFlow : public IFlow
{
public:
    UnknownFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;
};
