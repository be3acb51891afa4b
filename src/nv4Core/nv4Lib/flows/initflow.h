#pragma once

#include <QString>

#include "flows/iflow.h"

class UserModel;

// "init_user_flow": makes a user the session's current user on a waiter
// device, by PIN ("code") or, without one, by the user remembered in the
// session's waiter configuration; then brings the general shift and the
// user's personal shift into the session.
//
// A PIN login also records the user in the stored "waiter-config" row.
// Answers [true] when a PIN matches no user (nothing written), [false] when
// a user was made current, or [message, description] on a failure.
// A session command: never run for another terminal.
class InitUserFlow : public IFlow
{
public:
    InitUserFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("init_user_flow"); }

    QFuture<QList<QJSValue>> run() override;

private:
    UserModel *m_userModel;
    QString m_code;
};
