/*
 * Answers at once with a finished future holding an empty message, the command name and the
 * arguments as compact JSON; no service is used.
 */
#include "registryprobeflow.h"

#include <QJsonDocument>

RegistryProbeFlow::RegistryProbeFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), commandName())
{
}

QFuture<QList<QJSValue>> RegistryProbeFlow::run()
{
    const QString args = QString::fromUtf8(QJsonDocument(m_args).toJson(QJsonDocument::Compact));
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(QString()), QJSValue(m_name), QJSValue(args)});
}
