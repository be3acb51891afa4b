#pragma once

#include <QJsonArray>
#include <QString>

#include "flows/iflow.h"

// "change_receipt_item_comment": sets one comment on a list of receipt
// items (for example all units of a dish), deleted ones included, and
// writes and queues them in one transaction, without comparing them with
// the stored rows and without touching discounts. Uuids without a row are
// skipped.
//
// Arguments: "comment" (empty clears it), "uuids_array". Answers [] on
// success, [message, description] on failure.
class ReceiptItemCommentFlow : public IFlow
{
public:
    ReceiptItemCommentFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString comment;
    QJsonArray uuids;
};
