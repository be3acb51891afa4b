#pragma once

#include <QFuture>
#include <QHash>
#include <QJSValue>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>

#include "services/canflow.h"
#include "services/iservice.h"

class AppEnv;
class UserModel;

// What the logged-in user may see and do, from the access text of their
// user row: the letter at position N is the right for permission code N
// ('a' allowed, 'i' another user's PIN may allow it, 'd' denied).
//
// Views get yes or no (viewTo: 'a' only). Actions: accessTo says whether the
// action is not denied; can() starts a permission request that is granted,
// denied, or waits for another user's PIN (requestAccess()) until
// pinCodeAccess() grants it, reject() cancels it or the next can() replaces
// it. The service holds at most one request.
//
// Threads: can(action), pinCodeAccess() and reject() may be called from any
// thread and hold the service's recursive lock while they answer a request
// (callbacks and the continuations the answer runs included, so these may
// call the service again). The script form can(action, cb) runs on the
// service's (GUI) thread: called elsewhere it is posted there, and a PIN
// given on another thread calls its callback there too. viewTo() and
// accessTo() take no lock. PINs are never logged.
class UserAccessService : public IService
{
    Q_OBJECT
public:
    explicit UserAccessService(AppEnv *env, QObject *parent = nullptr);
    // Cancels a request that is still waiting.
    ~UserAccessService() override;

    bool viewTo(int code) const;
    bool viewTo(const QString &name) const;
    bool accessTo(int code) const;
    bool accessTo(const QString &name) const;

Q_SIGNALS:
    // The waiting request needs another user's PIN.
    void requestAccess();

public Q_SLOTS:
    void run() override;
    void stop() override;

    // Script form: cb(false) on grant, cb(true) for an unknown action,
    // cb("Доступ не определен") when the user has no access text; nothing on
    // deny, cancel or replacement.
    void can(QString action, QJSValue cb);
    // Finishes on grant, fails on deny (AppException) and for an unknown
    // action or a user without an access text (an empty TextException), is
    // cancelled when the request is rejected or replaced.
    QFuture<void> can(QString action);
    // Another user's PIN for the waiting request: true (and the request
    // granted) when that user's letter at the request's code is 'a'.
    bool pinCodeAccess(QString pin);
    // Cancels the waiting request.
    void reject();

private:
    // The current user's access text, copied at each check.
    QString currentAccess() const;
    bool onOwnThread() const;
    // Replaces the request (the old one is cancelled when still open) and
    // decides it against the access text.
    void startRequest(const QSharedPointer<CanFlow> &request, const QString &access);

    AppEnv *m_env;
    UserModel *m_userModel;
    QHash<QString, int> m_views;
    QHash<QString, int> m_actions;
    QRecursiveMutex m_mutex;
    QSharedPointer<CanFlow> m_request;
};
