#pragma once

#include <QString>

#include "flows/kegflows/ikegflow.h"

// "detach_keg_flow": takes a keg off its tap (also one that stands on
// none), with a "detach" action naming the tap it stood on. Its opening and
// spoil dates stay. Written and queued in one transaction.
//
// Arguments: "keg_uuid". Answers [] on success, ["Неудалось найти кег", ""]
// for an unknown keg, [message, description] on a failure.
class DetachKegFlow : public IKegFlow
{
public:
    DetachKegFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_kegUuid;
};
