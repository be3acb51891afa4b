#pragma once

#include "syncrecord.h"

// An order of the venue (table `order`), opened on a hall table within the
// general shift; receipts belong to it. Money in kopecks, times in Unix seconds.
class Order : public SyncRecordV2<Order>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString table_uuid MEMBER table_uuid FINAL)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid FINAL)
    Q_PROPERTY(QString client_uuid MEMBER client_uuid FINAL)
    Q_PROPERTY(QString number MEMBER number FINAL)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at FINAL)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(int discount_id MEMBER discount_id FINAL)
    Q_PROPERTY(qlonglong discount_base_sum MEMBER discount_base_sum FINAL)
    Q_PROPERTY(int discount_base_percent MEMBER discount_base_percent FINAL)
    Q_PROPERTY(QString comment MEMBER comment FINAL)
    Q_PROPERTY(int number_guests MEMBER number_guests FINAL)
    Q_PROPERTY(bool is_paid MEMBER is_paid FINAL STORED false)
    Q_PROPERTY(bool is_closed MEMBER is_closed FINAL STORED false)
    Q_PROPERTY(bool is_shipped MEMBER is_shipped FINAL STORED false)
    Q_PROPERTY(bool is_delivery MEMBER is_delivery FINAL STORED false)
    Q_PROPERTY(bool is_printed_predcheck MEMBER is_printed_predcheck FINAL STORED false)
    Q_PROPERTY(QString status MEMBER status FINAL)
    Q_PROPERTY(QString source MEMBER source FINAL)
    Q_PROPERTY(QString source_type MEMBER source_type FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("order");
    // source and source_type of an order created on the terminal itself
    inline static const QString SOURCE_LOCAL = QStringLiteral("local");
    inline static const QString SOURCE_TYPE_SELF = QStringLiteral("self");

    NV_FIELD(int, id)
    NV_FIELD(QString, table_uuid)
    NV_FIELD(QString, shift_uuid)
    NV_FIELD(QString, client_uuid)
    NV_FIELD(QString, number)
    NV_FIELD(qlonglong, closed_at)
    NV_FIELD(qlonglong, deleted_at)
    NV_FIELD(int, created_by)
    NV_FIELD(int, discount_id)
    NV_FIELD(qlonglong, discount_base_sum)
    NV_FIELD(int, discount_base_percent)
    NV_FIELD(QString, comment)
    NV_FIELD(int, number_guests)
    NV_FIELD(bool, is_paid)
    NV_FIELD(bool, is_closed)
    NV_FIELD(bool, is_shipped)
    NV_FIELD(bool, is_delivery)
    NV_FIELD(bool, is_printed_predcheck)
    NV_FIELD(QString, status)
    NV_FIELD(QString, source)
    NV_FIELD(QString, source_type)

    // Equal when every property, uuid and created_at are equal (updated_at
    // and the changed mask are not compared).
    bool deepEqual(const Order &other) const
    {
        return propertiesEqual(other) && uuid == other.uuid && created_at == other.created_at;
    }
};

// The selected-order variable announces a change only when another order,
// or a newer state of the same one, is set.
inline bool envEquals(const Order &a, const Order &b)
{
    return a.uuid == b.uuid && a.updated_at == b.updated_at;
}
