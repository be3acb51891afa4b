/*
 * Describes one payment as properties and matching fields; a receipt paid by two payment types has
 * a record for each, joined by receipt_uuid.
 */
#pragma once

#include "syncrecord.h"

// One payment of a receipt by one payment type (table `receipt_payment`).
class ReceiptPayment : public SyncRecordV2<ReceiptPayment>
{
    // The receipt is referred to by uuid but the payment type by number, PaymentType::id, where 0
    // is not a valid type.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(int payment_type_id MEMBER payment_type_id FINAL)
    Q_PROPERTY(QString receipt_uuid MEMBER receipt_uuid FINAL)
    Q_PROPERTY(QString system_uuid MEMBER system_uuid FINAL)
    Q_PROPERTY(QString slip_text MEMBER slip_text FINAL)
    Q_PROPERTY(qlonglong amount MEMBER amount FINAL STORED false)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("receipt_payment");

    NV_FIELD(int, id)
    NV_FIELD(int, payment_type_id)
    NV_FIELD(QString, receipt_uuid)
    NV_FIELD(QString, system_uuid)
    NV_FIELD(QString, slip_text)
    NV_FIELD(qlonglong, amount)
    NV_FIELD(int, created_by)
    NV_FIELD(qlonglong, deleted_at)
};
