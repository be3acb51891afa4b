/*
 * Holds one line of a receipt together with the words its status columns can take. The kitchen
 * status and the five check statuses are plain QString fields, so the compiler does not check that
 * a value belongs to its column; the classes of constants only give each set of words a name.
 * Three of the check sets derive from the rr set and share its constants, while the egais set
 * stands alone. An item is tied to its receipt by receipt_uuid, and deepEqual compares items
 * through the property list.
 */
#pragma once

#include "syncrecord.h"

// Values of ReceiptItem::status (the kitchen status of a dish).
class ReceiptItemStatus
{
public:
    // A dish in this status has no ReceiptItemStatusAt record yet; the record is created when the
    // dish leaves it.
    inline static const QString PENDING_STATUS = QStringLiteral("pending");
    inline static const QString PREPARING_STATUS = QStringLiteral("preparing");
    // Reaching this status completes the ReceiptItemStatusAt record, whose ready_at is zero,
    // stored as NULL, until then.
    inline static const QString READY_STATUS = QStringLiteral("ready");
};

// Values of ReceiptItem::rr_status.
class ReceiptItemRrStatus
{
public:
    // The lmchz, oism and tspiot sets inherit these constants, so a word changed or added here
    // changes there too, but not in the egais set, which has its own copies. The text is also the
    // same as the kitchen "pending", so a comparison with the constant of the wrong class still
    // compiles and matches.
    inline static const QString PENDING_STATUS = QStringLiteral("pending");
    inline static const QString SUCCESS_STATUS = QStringLiteral("success");
    inline static const QString BLOCKED_STATUS = QStringLiteral("blocked");
    inline static const QString ERROR_STATUS = QStringLiteral("error");
    inline static const QString CANCEL_STATUS = QStringLiteral("cancel");
};

// Values of ReceiptItem::lmchz_status.
class ReceiptItemLmchzStatus : public ReceiptItemRrStatus
{
};

// Values of ReceiptItem::oism_status.
class ReceiptItemOismStatus : public ReceiptItemRrStatus
{
public:
    // Belongs to the oism set alone: code written for the five inherited words does not cover it.
    inline static const QString DECISION_STATUS = QStringLiteral("decision");
};

// Values of ReceiptItem::egais_status (no cancel).
class ReceiptItemEgaisStatus
{
public:
    // Deriving this set from ReceiptItemRrStatus would bring in CANCEL_STATUS. The four texts
    // equal the ones there, so a changed word has to be changed in both places if they are to stay
    // equal.
    inline static const QString PENDING_STATUS = QStringLiteral("pending");
    inline static const QString SUCCESS_STATUS = QStringLiteral("success");
    inline static const QString BLOCKED_STATUS = QStringLiteral("blocked");
    inline static const QString ERROR_STATUS = QStringLiteral("error");
};

// Values of ReceiptItem::tspiot_status.
class ReceiptItemTsPiotStatus : public ReceiptItemRrStatus
{
};

// One dish or article line of a receipt (table `receipt_item`), with its
// prices, discounts and bonuses (kopecks), its kitchen status and the results
// of the checks of its marking code.
class ReceiptItem : public SyncRecordV2<ReceiptItem>
{
    // Money is in whole kopecks, so 250.50 roubles is 25050, while quantity and
    // discount_base_percent are doubles and can hold 0.5 or 12.5. Receipt keeps its
    // discount_base_percent as an int, so assigning 12.5 there leaves 12. STORED false works as in
    // Receipt: a zero price is written as 0, a zero discount_id or recipe_id as NULL.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString receipt_uuid MEMBER receipt_uuid FINAL)
    Q_PROPERTY(int menu_id MEMBER menu_id FINAL)
    Q_PROPERTY(QString nomenclature_uuid MEMBER nomenclature_uuid FINAL)
    Q_PROPERTY(qlonglong menu_price MEMBER menu_price FINAL STORED false)
    Q_PROPERTY(qlonglong price MEMBER price FINAL STORED false)
    Q_PROPERTY(int discount_id MEMBER discount_id FINAL)
    Q_PROPERTY(qlonglong discount_amount MEMBER discount_amount FINAL STORED false)
    Q_PROPERTY(qlonglong discount_receipt MEMBER discount_receipt FINAL STORED false)
    Q_PROPERTY(double quantity MEMBER quantity FINAL STORED false)
    Q_PROPERTY(qlonglong expense_bonus MEMBER expense_bonus FINAL STORED false)
    Q_PROPERTY(qlonglong total MEMBER total FINAL STORED false)
    Q_PROPERTY(qlonglong replenishment_bonus MEMBER replenishment_bonus FINAL STORED false)
    Q_PROPERTY(int created_by MEMBER created_by FINAL STORED false)
    Q_PROPERTY(qlonglong discount_base_sum MEMBER discount_base_sum FINAL STORED false)
    Q_PROPERTY(double discount_base_percent MEMBER discount_base_percent FINAL STORED false)
    Q_PROPERTY(bool in_work MEMBER in_work FINAL STORED false)
    Q_PROPERTY(bool is_recipe_change MEMBER is_recipe_change FINAL STORED false)
    Q_PROPERTY(int recipe_id MEMBER recipe_id FINAL)
    Q_PROPERTY(qlonglong recipe_price MEMBER recipe_price FINAL STORED false)
    Q_PROPERTY(QString status MEMBER status FINAL)
    Q_PROPERTY(QString return_uuid MEMBER return_uuid FINAL)
    Q_PROPERTY(QString markcode MEMBER markcode FINAL)
    Q_PROPERTY(QString rr_status MEMBER rr_status FINAL)
    Q_PROPERTY(QString rr_description MEMBER rr_description FINAL)
    Q_PROPERTY(QString lmchz_status MEMBER lmchz_status FINAL)
    Q_PROPERTY(QString lmchz_description MEMBER lmchz_description FINAL)
    Q_PROPERTY(QString oism_status MEMBER oism_status FINAL)
    Q_PROPERTY(QString oism_description MEMBER oism_description FINAL)
    Q_PROPERTY(QString egais_status MEMBER egais_status FINAL)
    Q_PROPERTY(QString egais_description MEMBER egais_description FINAL)
    Q_PROPERTY(QString tspiot_status MEMBER tspiot_status FINAL)
    Q_PROPERTY(QString tspiot_description MEMBER tspiot_description FINAL)
    Q_PROPERTY(QString comment MEMBER comment FINAL)
    Q_PROPERTY(QString warehouse_writeoff_reason_uuid MEMBER warehouse_writeoff_reason_uuid FINAL)
    Q_PROPERTY(bool is_writeoff MEMBER is_writeoff FINAL STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("receipt_item");

    // Unlike Receipt, an item has no created_at or updated_at of its own and uses the base fields,
    // which lie outside the property list. Making updated_at a property here would also change
    // deepEqual, which excludes no names and would begin to compare it.
    NV_FIELD(int, id)
    NV_FIELD(QString, receipt_uuid)
    NV_FIELD(int, menu_id)
    NV_FIELD(QString, nomenclature_uuid)
    NV_FIELD(qlonglong, menu_price)
    NV_FIELD(qlonglong, price)
    NV_FIELD(int, discount_id)
    NV_FIELD(qlonglong, discount_amount)
    NV_FIELD(qlonglong, discount_receipt)
    NV_FIELD(double, quantity)
    NV_FIELD(qlonglong, expense_bonus)
    NV_FIELD(qlonglong, total)
    NV_FIELD(qlonglong, replenishment_bonus)
    NV_FIELD(int, created_by)
    NV_FIELD(qlonglong, discount_base_sum)
    NV_FIELD(double, discount_base_percent)
    NV_FIELD(bool, in_work)
    NV_FIELD(bool, is_recipe_change)
    NV_FIELD(int, recipe_id)
    NV_FIELD(qlonglong, recipe_price)
    NV_FIELD(QString, status)
    NV_FIELD(QString, return_uuid)
    NV_FIELD(QString, markcode)
    NV_FIELD(QString, rr_status)
    NV_FIELD(QString, rr_description)
    NV_FIELD(QString, lmchz_status)
    NV_FIELD(QString, lmchz_description)
    NV_FIELD(QString, oism_status)
    NV_FIELD(QString, oism_description)
    NV_FIELD(QString, egais_status)
    NV_FIELD(QString, egais_description)
    NV_FIELD(QString, tspiot_status)
    NV_FIELD(QString, tspiot_description)
    NV_FIELD(QString, comment)
    NV_FIELD(QString, warehouse_writeoff_reason_uuid)
    NV_FIELD(bool, is_writeoff)
    NV_FIELD(qlonglong, deleted_at)

    // Equal when every property, uuid and created_at are equal; doubles
    // compare exactly.
    bool deepEqual(const ReceiptItem &other) const
    {
        // uuid and created_at are base fields and not properties above, so they are compared by
        // name; updated_at takes no part. A quantity computed as 0.1 + 0.2 is not the same double
        // as a stored 0.3, so two such items are unequal.
        return propertiesEqual(other) && uuid == other.uuid && created_at == other.created_at;
    }
};
