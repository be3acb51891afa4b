#pragma once

#include <QString>

#include "flows/kegflows/ikegflow.h"

// "delete_keg_flow": marks a keg deleted (it keeps its tap and its
// actions). Written and queued in one transaction.
//
// Arguments: "keg_uuid". Answers [] on success, ["Не удалось найти кегу", ""]
// for an unknown keg, [message, description] on a failure.
class DeleteKegFlow : public IKegFlow
{
public:
    DeleteKegFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_kegUuid;
};
