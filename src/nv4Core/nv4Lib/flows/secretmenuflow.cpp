/*
 * Gives the whole argument object to the configuration service on the calling thread and returns a
 * finished future, so no work is pending after run().
 */
#include "secretmenuflow.h"

#include "services/env/envservice.h"
#include "services/unavailable.h"

SecretMenuFlow::SecretMenuFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), commandName())
    , m_envService(services.envService)
{
}

QFuture<QList<QJSValue>> SecretMenuFlow::run()
{
    // Two strings, message and description, mean failure; success below is one empty string.
    if (!m_envService) {
        const TextException e = Unavailable::error(commandName());
        return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(e.message()), QJSValue(e.description())});
    }
    m_envService->applySecretMenuSettings(m_args);
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(QString())});
}
