#pragma once

#include <QString>

#include "flows/kegflows/ikegflow.h"

// "create_keg_flow": a new keg of a menu item whose nomenclature is a keg,
// stored unopened, or put on a free tap at once (opened now, with an
// "attach" action). The expiry and spoil dates are kept to the end of the
// given day. Written and queued in one transaction.
//
// Arguments: "menu_id", "quantity" (whole numbers), "tap_id", "markcode",
// "rr_status", "rr_description" (texts), "produced_at", "expired_at",
// "rotted_at" (Unix seconds). Answers [] on success, [message, ""] on a
// refusal, [message, description] on a failure.
class CreateKegFlow : public IKegFlow
{
public:
    CreateKegFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    KegFields m_fields;
};
