#pragma once

#include <QString>

#include "flows/kegflows/ikegflow.h"

// "spill_keg_flow": writes off part of a keg's volume, at most what
// remains, with a "spill" action. Written and queued in one transaction.
//
// Arguments: "keg_uuid" (text), "quantity" (a number). Answers [] on
// success; ["Неудалось найти кегу"] or ["Нельзя списать больше, чем
// осталось"] (nothing logged) on a refusal; [message, description] on a
// failure.
class SpillKegFlow : public IKegFlow
{
public:
    SpillKegFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_kegUuid;
    double m_quantity = 0;
    // Set when the body refuses: the answer is the message alone.
    bool m_refused = false;
};
