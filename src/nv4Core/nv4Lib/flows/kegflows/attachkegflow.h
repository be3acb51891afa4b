#pragma once

#include <QString>

#include "flows/kegflows/ikegflow.h"

// "attach_keg_flow": puts a keg that stands on no tap onto a tap, with an
// "attach" action. The first attach opens the keg: it is stamped opened now
// and spoiled at "rotted_at" (which may never lie in the past). Written and
// queued in one transaction.
//
// Arguments: "keg_uuid", "tap_id" (texts), "rotted_at" (Unix seconds).
// Answers [] on success, [message, ""] on a refusal, [message, description]
// on a failure.
class AttachKegFlow : public IKegFlow
{
public:
    AttachKegFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_kegUuid;
    QString m_tapId;
    qint64 m_rottedAt = 0;
};
