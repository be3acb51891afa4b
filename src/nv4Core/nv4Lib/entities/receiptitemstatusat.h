#pragma once

#include "syncrecord.h"

// When a dish went to work and when it was finished (table
// `receipt_item_status_at`): one record per receipt item, created when the
// dish leaves "pending" and completed when it becomes "ready". Times are Unix
// seconds; a stored zero means "not yet" and is written as NULL, except for
// `preparing_at` and `created_by`, which are always written as numbers.
class ReceiptItemStatusAt : public SyncRecordV2<ReceiptItemStatusAt>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString receipt_item_uuid MEMBER receipt_item_uuid FINAL)
    Q_PROPERTY(qlonglong preparing_at MEMBER preparing_at FINAL STORED false)
    Q_PROPERTY(qlonglong ready_at MEMBER ready_at FINAL)
    Q_PROPERTY(qlonglong created_by MEMBER created_by FINAL STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("receipt_item_status_at");

    // Row id given by the back office; 0 for records made on this terminal.
    NV_FIELD(int, id)
    NV_FIELD(QString, receipt_item_uuid)
    NV_FIELD(qlonglong, preparing_at)
    NV_FIELD(qlonglong, ready_at)
    // The user who entered the dish (the item's created_by).
    NV_FIELD(qlonglong, created_by)
    NV_FIELD(qlonglong, deleted_at)
};
