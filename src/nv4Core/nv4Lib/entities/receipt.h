/*
 * Describes a receipt record twice over, as a list of meta-object properties and as the fields
 * behind them, so that code can walk a receipt by property name as well as use its members. The
 * two lists have to change together. deepEqual relies on the property list, so a field missing
 * from it would not be compared; the uuid stands outside the list and is compared apart.
 */
#pragma once

#include "syncrecord.h"

// A receipt of an order (table `receipt`), a sale ("full") or a return.
// created_at and updated_at are the record's own properties: they hide the
// base fields.
class Receipt : public SyncRecordV2<Receipt>
{
    // STORED false is a flag in the meta-object and does not alter the member. By the rule given
    // at ReceiptItemStatusAt, which has the same base template, a zero in a flagged column such as
    // total_amount is written as a number, while a zero in an unflagged one such as closed_at
    // becomes NULL.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString legal_entity_uuid MEMBER legal_entity_uuid FINAL)
    Q_PROPERTY(QString taxation MEMBER taxation FINAL)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid FINAL)
    Q_PROPERTY(QString order_uuid MEMBER order_uuid FINAL)
    Q_PROPERTY(qlonglong total_amount MEMBER total_amount FINAL STORED false)
    Q_PROPERTY(qlonglong reset_amount MEMBER reset_amount FINAL STORED false)
    Q_PROPERTY(qlonglong discount_base_sum MEMBER discount_base_sum FINAL STORED false)
    Q_PROPERTY(int discount_base_percent MEMBER discount_base_percent FINAL STORED false)
    Q_PROPERTY(qlonglong discount_amount MEMBER discount_amount FINAL STORED false)
    Q_PROPERTY(int discount_id MEMBER discount_id FINAL)
    Q_PROPERTY(QString type MEMBER type FINAL)
    Q_PROPERTY(bool is_paid MEMBER is_paid FINAL)
    Q_PROPERTY(bool is_fiscal MEMBER is_fiscal FINAL)
    Q_PROPERTY(bool is_printed MEMBER is_printed FINAL)
    Q_PROPERTY(bool waiting_correction MEMBER waiting_correction FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(qlonglong created_at MEMBER created_at FINAL)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at FINAL)
    Q_PROPERTY(qlonglong updated_at MEMBER updated_at FINAL)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("receipt");
    inline static const QString TYPE_FULL = QStringLiteral("full");
    inline static const QString TYPE_RETURN = QStringLiteral("return");

    // Each name and type has to match its Q_PROPERTY, since MEMBER takes the field by name.
    // Without the created_at entry in this list, that property would name the base field instead.
    NV_FIELD(int, id)
    NV_FIELD(QString, legal_entity_uuid)
    NV_FIELD(QString, taxation)
    NV_FIELD(QString, shift_uuid)
    NV_FIELD(QString, order_uuid)
    NV_FIELD(qlonglong, total_amount)
    NV_FIELD(qlonglong, reset_amount)
    NV_FIELD(qlonglong, discount_base_sum)
    NV_FIELD(int, discount_base_percent)
    NV_FIELD(qlonglong, discount_amount)
    NV_FIELD(int, discount_id)
    NV_FIELD(QString, type)
    NV_FIELD(bool, is_paid)
    NV_FIELD(bool, is_fiscal)
    NV_FIELD(bool, is_printed)
    NV_FIELD(bool, waiting_correction)
    NV_FIELD(int, created_by)
    NV_FIELD(qlonglong, created_at)
    NV_FIELD(qlonglong, closed_at)
    NV_FIELD(qlonglong, updated_at)
    NV_FIELD(qlonglong, deleted_at)

    // Equal when uuid and every property but updated_at are equal.
    bool deepEqual(const Receipt &other) const
    {
        // Copies that differ only in updated_at, say 100 and 200, are equal; deleted_at 0 against
        // 200 makes them differ.
        return propertiesEqual(other, {QStringLiteral("updated_at")}) && uuid == other.uuid;
    }
};
