/*
 * Passes the uuid to the register service and turns the texts it returns into the flow's answer,
 * or answers with an error at once when that service is absent.
 */
#include "repeatkkttaskflow.h"

#include "flows/flowsteps.h"
#include "services/kkt/kktservice.h"
#include "services/unavailable.h"

RepeatKktTaskFlow::RepeatKktTaskFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), commandName())
{
}

QFuture<QList<QJSValue>> RepeatKktTaskFlow::run()
{
    if (!m_kktService) {
        const TextException e = Unavailable::error(commandName());
        return FlowSteps::ready({QJSValue(e.message()), QJSValue(e.description())});
    }
    const QString uuid = m_args.value(QStringLiteral("uuid")).toString();
    // The continuation captures nothing, so it does not depend on this flow still existing when
    // the register answers.
    return chain(m_kktService->repeatByUuid(uuid)).then(QtFuture::Launch::Sync, [](const QStringList &texts) {
        if (texts.isEmpty())
            return QList<QJSValue>{QJSValue(false)};
        QList<QJSValue> result;
        for (const QString &text : texts)
            result << QJSValue(text);
        return result;
    });
}
