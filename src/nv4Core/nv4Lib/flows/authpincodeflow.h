#pragma once

#include "flows/iflow.h"

class ShiftModel;
class UserModel;

// "auth_pin_code": logs a user in by the PIN typed on the lock page. The
// PIN is looked up among the loaded users; the user becomes the session's
// current user, then the session's general shift is taken from the database
// when the session holds none (the newest general shift, open or closed),
// and the user's newest personal shift under it becomes the personal shift
// (or the personal shift is emptied).
//
// Argument: "code" (the PIN as text; "" when missing or not a string); it is
// never logged. Results: [false] when logged in, [true] when no loaded user
// has the PIN (nothing changes), [message, description] when a shift query
// fails (the user stays logged in, the shifts keep what was set).
//
// The user is set at once on the calling thread; the shift queries run on
// the thread pool, so the GUI thread never waits for them.
class AuthPinCodeFlow : public IFlow
{
public:
    AuthPinCodeFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    UserModel *m_userModel = nullptr;
    ShiftModel *m_shiftModel = nullptr;
    QString m_code;
};
