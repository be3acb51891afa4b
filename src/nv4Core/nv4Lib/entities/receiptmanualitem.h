/*
 * Describes one line of a hand-entered receipt, tied to its ReceiptManual by receipt_manual_uuid
 * and carrying its own name, price and vat text.
 */
#pragma once

#include "syncrecord.h"

// One line of a manual receipt (table `receipt_manual_item`). Times are texts.
class ReceiptManualItem : public SyncRecordV3<ReceiptManualItem>
{
    // quantity is an int here, whereas ReceiptItem has a double: assigning 1.5 keeps 1. total is a
    // property of its own and is not worked out from price and quantity in this class.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString receipt_manual_uuid MEMBER receipt_manual_uuid FINAL)
    Q_PROPERTY(QString nomenclature_uuid MEMBER nomenclature_uuid FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(int quantity MEMBER quantity FINAL STORED false)
    Q_PROPERTY(qlonglong price MEMBER price FINAL STORED false)
    Q_PROPERTY(qlonglong total MEMBER total FINAL STORED false)
    Q_PROPERTY(QString vat MEMBER vat FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL STORED false)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("receipt_manual_item");

    NV_FIELD(int, id)
    NV_FIELD(QString, receipt_manual_uuid)
    NV_FIELD(QString, nomenclature_uuid)
    NV_FIELD(QString, name)
    NV_FIELD(int, quantity)
    NV_FIELD(qlonglong, price)
    NV_FIELD(qlonglong, total)
    NV_FIELD(QString, vat)
    NV_FIELD(int, created_by)
    NV_FIELD(QString, deleted_at)
};
