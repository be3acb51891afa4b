#pragma once

#include <QFuture>
#include <QJSValue>
#include <QPromise>
#include <QString>

#include <memory>

// One permission request of the user-rights service: an action waiting for
// its answer. It is answered once, by grant(), deny() or cancel(); later
// calls of the three do nothing.
//
// A request made with a promise finishes its future on grant, fails it
// with a default AppException ("Неизвестная ошибка") on deny and cancels it
// on cancel (also when the request is destroyed unanswered). A request made
// with a script callback calls it with false on grant and never otherwise;
// call its answers on the callback's (script engine's) thread.
class CanFlow
{
public:
    // The decision of an access text: grant, deny, ask for another user's PIN.
    enum Decision { Grant = 0, Deny = 1, Ask = 2 };

    CanFlow(const QString &action, int index, QJSValue callback);
    // Takes the promise (may be null) and starts it.
    CanFlow(const QString &action, int index, QPromise<void> *promise);
    ~CanFlow();

    CanFlow(const CanFlow &) = delete;
    CanFlow &operator=(const CanFlow &) = delete;

    // The letter of `access` at the request's code: 'a' grants, 'i' asks,
    // any other letter and a code beyond the text deny.
    int check(const QString &access) const;

    void grant();
    void deny();
    void cancel();

    QString getAction() const { return action; }
    int getIndex() const { return index; }
    // The promise's future; without a promise a finished, cancelled one.
    QFuture<void> future() const;

    // Answered at all, and answered by deny() or cancel().
    bool isDone() const { return done; }
    bool isRefused() const { return done && !granted; }
    // Made with a script callback that grant() calls.
    bool hasCallback() const { return callback.isCallable(); }

private:
    QString action;
    QJSValue callback;
    std::unique_ptr<QPromise<void>> promise;
    int index;
    bool done = false;
    bool granted = false;
};
