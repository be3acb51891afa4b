#include "useraccessservice.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <utility>

#include "appcore/appenv.h"
#include "models/usermodel.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/handoff.h"

// The records of this service are composed with Qt's default spacing: one
// blank after each streamed piece.
#define UA_LOG(level, expr)                                                                        \
    do {                                                                                           \
        QString uaText_;                                                                           \
        {                                                                                          \
            QDebug uaStream_(&uaText_);                                                            \
            uaStream_ << expr;                                                                     \
        }                                                                                          \
        Logger::debugInfo(uaText_, ::extractFileName(__FILE__).c_str(), __FUNCTION__, __LINE__, (level)); \
    } while (false)

namespace {

// The permission codes: one numbering for views and actions.
const QList<std::pair<const char *, int>> kViews{
    {"view_stats_shifts", 3},
    {"view_other_personal_shift", 4},
    {"view_other_receipt", 5},
    {"view_transaction", 14},
    {"view_warehouse_reports", 22},
};

const QList<std::pair<const char *, int>> kActions{
    {"open_shift", 0},
    {"close_shift", 1},
    {"open_personal_shift", 2},
    {"remove_db", 6},
    {"exit_from_app", 7},
    {"create_order", 8},
    {"edit_order", 9},
    {"remove_order", 10},
    {"payment_order", 11},
    {"interaction_with_devices", 12},
    {"create_transaction", 13},
    {"order_dangerous_operation", 15},
    {"return_order", 16},
    {"edit_openned_keg", 17},
    {"edit_menu", 18},
    {"crud_invoice", 19},
    {"crud_writeoff", 20},
    {"crud_inventory", 21},
};

QHash<QString, int> codeMap(const QList<std::pair<const char *, int>> &codes)
{
    QHash<QString, int> map;
    for (const auto &[name, code] : codes)
        map.insert(QString::fromLatin1(name), code);
    return map;
}

bool hasCode(const QHash<QString, int> &map, int code)
{
    for (const int value : map) {
        if (value == code)
            return true;
    }
    return false;
}

// The letter of the access text at the code; a NUL character beyond its end.
QChar letterAt(const QString &access, int code)
{
    return code >= 0 && code < access.size() ? access.at(code) : QChar();
}

bool viewAllowed(const QString &access, int code)
{
    return letterAt(access, code) == QLatin1Char('a');
}

bool actionAllowed(const QString &access, int code)
{
    const QChar letter = letterAt(access, code);
    return !letter.isNull() && letter != QLatin1Char('d');
}

// A finished future holding an empty TextException.
QFuture<void> unusableRequest()
{
    QPromise<void> promise;
    promise.start();
    promise.setException(TextException(QString(), QString()));
    promise.finish();
    return promise.future();
}

} // namespace

UserAccessService::UserAccessService(AppEnv *env, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_userModel(env ? &env->userModel : nullptr)
    , m_views(codeMap(kViews))
    , m_actions(codeMap(kActions))
{
}

UserAccessService::~UserAccessService()
{
    QMutexLocker lock(&m_mutex);
    if (const QSharedPointer<CanFlow> request = std::exchange(m_request, {}))
        request->cancel();
}

void UserAccessService::run() {}
void UserAccessService::stop() {}

QString UserAccessService::currentAccess() const
{
    return m_env ? m_env->user.value().access : QString();
}

bool UserAccessService::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

bool UserAccessService::viewTo(int code) const
{
    if (!hasCode(m_views, code)) {
        UA_LOG(3, "[USERACCESS] op=viewCheck status=unknown view=" << code);
        return false;
    }
    return viewAllowed(currentAccess(), code);
}

bool UserAccessService::viewTo(const QString &name) const
{
    const auto it = m_views.constFind(name);
    if (it == m_views.constEnd()) {
        UA_LOG(3, "[USERACCESS] op=viewCheck status=unknown view=" << name);
        return false;
    }
    return viewAllowed(currentAccess(), it.value());
}

bool UserAccessService::accessTo(int code) const
{
    if (!hasCode(m_actions, code)) {
        UA_LOG(3, "[USERACCESS] op=check status=unknown action=" << code);
        return false;
    }
    return actionAllowed(currentAccess(), code);
}

bool UserAccessService::accessTo(const QString &name) const
{
    const auto it = m_actions.constFind(name);
    if (it == m_actions.constEnd()) {
        UA_LOG(3, "[USERACCESS] op=check status=unknown action=" << name);
        return false;
    }
    return actionAllowed(currentAccess(), it.value());
}

QFuture<void> UserAccessService::can(QString action)
{
    QMutexLocker lock(&m_mutex);
    const QString access = currentAccess();
    if (!m_actions.contains(action)) {
        UA_LOG(3, "[USERACCESS] op=check status=unknown action=" << action);
        return unusableRequest();
    }
    if (access.isEmpty()) {
        UA_LOG(3, "[USERACCESS] op=check status=unknown access=" << action);
        return unusableRequest();
    }
    const auto request = QSharedPointer<CanFlow>::create(action, m_actions.value(action), new QPromise<void>);
    const QFuture<void> future = request->future();
    startRequest(request, access);
    return future;
}

void UserAccessService::can(QString action, QJSValue cb)
{
    if (!onOwnThread()) {
        postQueued(this, [this, action, cb]() { can(action, cb); });
        return;
    }
    QMutexLocker lock(&m_mutex);
    const QString access = currentAccess();
    if (!m_actions.contains(action)) {
        cb.call({QJSValue(true)});
        UA_LOG(3, "[USERACCESS] op=check status=unknown action=" << action);
        return;
    }
    if (access.isEmpty()) {
        UA_LOG(3, "[USERACCESS] op=check status=unknown access=" << action);
        cb.call({QJSValue(tr("Доступ не определен"))});
        return;
    }
    startRequest(QSharedPointer<CanFlow>::create(action, m_actions.value(action), cb), access);
}

void UserAccessService::startRequest(const QSharedPointer<CanFlow> &request, const QString &access)
{
    // The local references keep both requests alive until their answers
    // (and whatever those run) have returned, also when a continuation or a
    // callback starts the next request meanwhile.
    if (const QSharedPointer<CanFlow> previous = std::exchange(m_request, request))
        previous->cancel();
    if (m_request != request)
        return; // replaced by a request that the cancellation started
    switch (request->check(access)) {
    case CanFlow::Grant:
        request->grant();
        break;
    case CanFlow::Ask:
        Q_EMIT requestAccess();
        break;
    default:
        request->deny();
        break;
    }
}

bool UserAccessService::pinCodeAccess(QString pin)
{
    QMutexLocker lock(&m_mutex);
    const QSharedPointer<CanFlow> request = m_request;
    if (!request)
        return false;
    const User other = m_userModel ? m_userModel->byPinCode(pin) : User();
    if (other.isValid()) {
        UA_LOG(0, "[USERACCESS] op=impersonate user=" << other.firstname << other.lastname);
        // A refused or cancelled request stays so: a PIN cannot turn it
        // into a yes.
        if (!request->isRefused() && request->check(other.access) == CanFlow::Grant) {
            UA_LOG(0, "[USERACCESS] op=impersonate result=grant action=" << request->getAction());
            if (request->hasCallback() && !onOwnThread()) {
                // The script callback is called on the script's thread.
                postQueued(this, [this, request]() {
                    QMutexLocker relock(&m_mutex);
                    request->grant();
                });
            } else {
                request->grant();
            }
            return true;
        }
    }
    UA_LOG(2, "[USERACCESS] op=impersonate result=deny action=" << request->getAction());
    return false;
}

void UserAccessService::reject()
{
    QMutexLocker lock(&m_mutex);
    if (const QSharedPointer<CanFlow> request = m_request)
        request->cancel();
}
