#include "unknownflow.h"

#include <QCoreApplication>

UnknownFlow::UnknownFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("unknown_flow"))
{
}

QFuture<QList<QJSValue>> UnknownFlow::run()
{
    const QString text = QCoreApplication::translate("QObject", "Неизвестное действие");
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(text)});
}
