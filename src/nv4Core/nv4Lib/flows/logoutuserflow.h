#pragma once

#include "flows/iflow.h"

// "logout_user": clears the session's current user; the shifts and the
// selected order stay. Result: [].
class LogoutUserFlow : public IFlow
{
public:
    LogoutUserFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;
};
