#pragma once

#include "flows/iflow.h"

// "repeat_kkt_task" {"uuid"}: sends a journalled register task again
// (Kkt::Service::repeatByUuid) and answers as the settings page's repeat
// does: [false] when sent and answered, ["Задача не найдена"], or
// ["Не удалось повторить задачу", why]. It asks a register, so it never runs
// on the flows' writer and no thread waits for the answer.
class RepeatKktTaskFlow : public IFlow
{
public:
    RepeatKktTaskFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("repeat_kkt_task"); }

    QFuture<QList<QJSValue>> run() override;
};
