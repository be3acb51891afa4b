#pragma once

#include "syncrecord.h"

// One modifier applied to a receipt item (table
// `receipt_item_recipe_change`): a chosen modifier option with its price and
// discount shares (kopecks), or the removal of an ingredient. created_at and
// updated_at are the record's own properties.
class ReceiptItemRecipeChange : public SyncRecordV2<ReceiptItemRecipeChange>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString receipt_item_uuid MEMBER receipt_item_uuid FINAL)
    Q_PROPERTY(qlonglong base_price MEMBER base_price FINAL STORED false)
    Q_PROPERTY(qlonglong price MEMBER price FINAL STORED false)
    Q_PROPERTY(qlonglong discount_amount MEMBER discount_amount FINAL STORED false)
    Q_PROPERTY(qlonglong total MEMBER total FINAL STORED false)
    Q_PROPERTY(int recipe_change_to_id MEMBER recipe_change_to_id FINAL)
    Q_PROPERTY(qlonglong discount_receipt_amount MEMBER discount_receipt_amount FINAL STORED false)
    Q_PROPERTY(double step_quantity MEMBER step_quantity FINAL STORED false)
    Q_PROPERTY(double quantity MEMBER quantity FINAL STORED false)
    Q_PROPERTY(bool is_removed MEMBER is_removed FINAL STORED false)
    Q_PROPERTY(QString removed_nomenclature_uuid MEMBER removed_nomenclature_uuid FINAL)
    Q_PROPERTY(QString removed_nomenclature_recipe_uuid MEMBER removed_nomenclature_recipe_uuid FINAL)
    Q_PROPERTY(qlonglong created_at MEMBER created_at FINAL)
    Q_PROPERTY(qlonglong updated_at MEMBER updated_at FINAL)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("receipt_item_recipe_change");

    NV_FIELD(int, id)
    NV_FIELD(QString, receipt_item_uuid)
    NV_FIELD(qlonglong, base_price)
    NV_FIELD(qlonglong, price)
    NV_FIELD(qlonglong, discount_amount)
    NV_FIELD(qlonglong, total)
    NV_FIELD(int, recipe_change_to_id)
    NV_FIELD(qlonglong, discount_receipt_amount)
    NV_FIELD(double, step_quantity)
    NV_FIELD(double, quantity)
    NV_FIELD(bool, is_removed)
    NV_FIELD(QString, removed_nomenclature_uuid)
    NV_FIELD(QString, removed_nomenclature_recipe_uuid)
    NV_FIELD(qlonglong, created_at)
    NV_FIELD(qlonglong, updated_at)
    NV_FIELD(qlonglong, deleted_at)

    // Same content: every property but updated_at, and the uuid. Doubles
    // compare exactly, so a NaN quantity is never equal. The changed mask
    // plays no part.
    bool deepEqual(const ReceiptItemRecipeChange &other) const
    {
        return uuid == other.uuid && propertiesEqual(other, {QStringLiteral("updated_at")});
    }
};
