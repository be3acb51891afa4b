/*
 * Maps each cash entry of a shift to a row through its declared properties, which the shared
 * serialiser walks in order. The row points to its shift by shift_uuid. No uuid or times are
 * declared here, so the base fields supply those three trailing columns.
 */
#pragma once

#include "syncrecord.h"

// A cash replenishment or expense booked in a shift (table `shift_transaction`).
class ShiftTransaction : public SyncRecordV2<ShiftTransaction>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid FINAL)
    Q_PROPERTY(QString type MEMBER type FINAL)
    Q_PROPERTY(int finance_category_id MEMBER finance_category_id FINAL)
    Q_PROPERTY(bool is_fiscal MEMBER is_fiscal FINAL STORED false)
    Q_PROPERTY(qlonglong amount MEMBER amount FINAL STORED false)
    Q_PROPERTY(QString comment MEMBER comment FINAL)
    Q_PROPERTY(int legal_entity_id MEMBER legal_entity_id FINAL STORED false)
    Q_PROPERTY(int created_by MEMBER created_by FINAL STORED false)
    Q_PROPERTY(int payment_type_id MEMBER payment_type_id FINAL STORED false)
    Q_PROPERTY(qlonglong processed_at MEMBER processed_at FINAL STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("shift_transaction");
    inline static const QString TYPE_EXPENSE = QStringLiteral("expense");
    inline static const QString TYPE_REPLENISHMENT = QStringLiteral("replenishment");

    // A setter marks the bit of its property's position: set_amount marks bit 5, set_deleted_at
    // bit 11. Adding or moving a property changes the bits and the column order. Zero is stored as
    // 0 for amount but as NULL for deleted_at.
    NV_FIELD(int, id)
    NV_FIELD(QString, shift_uuid)
    NV_FIELD(QString, type)
    NV_FIELD(int, finance_category_id)
    NV_FIELD(bool, is_fiscal)
    NV_FIELD(qlonglong, amount)
    NV_FIELD(QString, comment)
    NV_FIELD(int, legal_entity_id)
    NV_FIELD(int, created_by)
    NV_FIELD(int, payment_type_id)
    NV_FIELD(qlonglong, processed_at)
    NV_FIELD(qlonglong, deleted_at)
};
