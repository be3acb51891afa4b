/*
 * Describes one keg operation as a synchronised record whose Q_PROPERTY and NV_FIELD lists mirror
 * each other in name, type and order. The keg and the receipt item are referred to by uuid, while
 * the record also has a numeric id.
 */
#pragma once

#include "syncrecord.h"

// One operation on a keg (table `keg_action`): attach, detach, sale or spill.
class KegAction : public SyncRecordV2<KegAction>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString keg_uuid MEMBER keg_uuid FINAL)
    Q_PROPERTY(QString type MEMBER type FINAL)
    Q_PROPERTY(double quantity MEMBER quantity FINAL STORED false)
    Q_PROPERTY(QString receipt_item_uuid MEMBER receipt_item_uuid FINAL)
    Q_PROPERTY(QString tap_id MEMBER tap_id FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("keg_action");

    // Values of `type`; a sale is written "sale".
    inline static const QString TYPE_ATTACH = QStringLiteral("attach");
    inline static const QString TYPE_DETACH = QStringLiteral("detach");
    // The stored word differs from the constant's name, so compare with the constant and not with
    // a guessed "sell".
    inline static const QString TYPE_SELL = QStringLiteral("sale");
    inline static const QString TYPE_SPILL = QStringLiteral("spill");

    // Adding a field means adding its property above at the same place.
    NV_FIELD(int, id)
    NV_FIELD(QString, keg_uuid)
    NV_FIELD(QString, type)
    NV_FIELD(double, quantity)
    NV_FIELD(QString, receipt_item_uuid)
    NV_FIELD(QString, tap_id)
    NV_FIELD(int, created_by)
    NV_FIELD(qlonglong, deleted_at)
};
