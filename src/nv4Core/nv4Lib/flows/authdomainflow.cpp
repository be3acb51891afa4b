#include "authdomainflow.h"

#include <QJsonObject>

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "repos/envrepo.h"
#include "services/ipointservice.h"
#include "services/logs/logger.h"
#include "services/nvapiservice.h"
#include "services/unavailable.h"
#include "shared/networkexception.h"

using namespace FlowSteps;

AuthDomainFlow::AuthDomainFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("auth_domain_flow"))
    , m_pointService(services.pointService)
    , m_domain(m_args.value(QStringLiteral("domain")).toString())
{
}

QFuture<QList<QJSValue>> AuthDomainFlow::run()
{
    if (!m_env->domain.value().isEmpty())
        return requestToken();
    return requestRegistration();
}

QFuture<QList<QJSValue>> AuthDomainFlow::requestToken()
{
    QFuture<QJsonObject> answer =
        m_pointService ? m_pointService->requestToken(m_domain)
                       : Unavailable::future<QJsonObject>(QStringLiteral("IPointService::requestToken"));
    AppEnv *env = m_env;
    const QString domain = m_domain;
    return chain(answer)
        .then([env, domain](const QJsonObject &) -> Result {
            ENVRepo::insertENV(QStringLiteral("domain"), domain);
            env->domain.locked = true;
            env->host.locked = true;
            env->uuid.locked = true;
            return {QJSValue(false)};
        })
        .onFailed([]() -> Result {
            return {QJSValue(tr("Не удалось подключиться к серверу.")),
                    QJSValue(tr("Работа в режиме онлайн невозможна."))};
        });
}

QFuture<QList<QJSValue>> AuthDomainFlow::requestRegistration()
{
    QFuture<QJsonObject> answer =
        m_pointService
            ? m_pointService->requestRegistration(m_domain)
            : Unavailable::future<QJsonObject>(QStringLiteral("IPointService::requestRegistration"));
    return chain(answer)
        .then([](const QJsonObject &) -> QFuture<Result> {
            return ready({QJSValue(tr("Запрос на регистрацию отправлен"))});
        })
        .onFailed([this](const NVAPIException &e) -> QFuture<Result> {
            if (e.code() == NVAPIException::AlreadyRegistered && !m_repeated) {
                m_repeated = true;
                if (!m_env->domain.locked)
                    m_env->domain.set(m_domain);
                return run();
            }
            NV_LOG_CRITICAL("[FLOW][AUTHDOMAIN] status=error msg=" << e.message());
            return ready({QJSValue(e.message())});
        })
        .unwrap()
        .then([](const Result &result) { return result; })
        .onFailed([](const AppException &e) -> Result {
            NV_LOG_CRITICAL("[FLOW][AUTHDOMAIN] status=error msg=" << e.message());
            return {QJSValue(e.message())};
        });
}
