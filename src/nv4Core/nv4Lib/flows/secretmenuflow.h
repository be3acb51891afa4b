#pragma once

#include "flows/iflow.h"

// "secret_menu": the hidden service menu's save. The configuration service
// applies the menu's values to the session (ENVService::applySecretMenuSettings);
// nothing is written to the database.
class SecretMenuFlow : public IFlow
{
public:
    SecretMenuFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("secret_menu"); }

    // Applies the values at once, on the calling thread, and answers success;
    // without a configuration service it answers "Операция недоступна".
    QFuture<QList<QJSValue>> run() override;

private:
    ENVService *m_envService;
};
