/*
 * Describes a hand-entered receipt as properties and matching fields, on the SyncRecordV3 base
 * where Receipt uses V2. Its times are QString, so a test such as deleted_at != 0, made for
 * Receipt, does not carry over.
 */
#pragma once

#include "syncrecord.h"

// A receipt entered by hand (table `receipt_manual`): a sale, a return or a
// correction, with its payment split in kopecks. Times are texts.
class ReceiptManual : public SyncRecordV3<ReceiptManual>
{
    // The amounts and the total are separate properties: setting cash to 6000 and cashless to 4000
    // does not make total 10000, so total has to be set as well.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid FINAL)
    Q_PROPERTY(QString legal_entity_uuid MEMBER legal_entity_uuid FINAL)
    Q_PROPERTY(QString type MEMBER type FINAL)
    Q_PROPERTY(QString invoice_uuid MEMBER invoice_uuid FINAL)
    Q_PROPERTY(QString taxation MEMBER taxation FINAL)
    Q_PROPERTY(QString correction_type MEMBER correction_type FINAL)
    Q_PROPERTY(QString correction_base_date MEMBER correction_base_date FINAL)
    Q_PROPERTY(int correction_base_number MEMBER correction_base_number FINAL STORED false)
    Q_PROPERTY(qlonglong cash MEMBER cash FINAL STORED false)
    Q_PROPERTY(qlonglong cashless MEMBER cashless FINAL STORED false)
    Q_PROPERTY(qlonglong total MEMBER total FINAL STORED false)
    Q_PROPERTY(qlonglong other MEMBER other FINAL STORED false)
    Q_PROPERTY(qlonglong credit MEMBER credit FINAL STORED false)
    Q_PROPERTY(qlonglong prepay MEMBER prepay FINAL STORED false)
    Q_PROPERTY(int created_by MEMBER created_by FINAL STORED false)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("receipt_manual");
    // Returns and corrections are spelt with underscores here but in camel case in ReceiptFiscal:
    // "sell_return" is "sellReturn" there. Only "sell" and "buy" are the same in both, so a type
    // copied across without translation matches for those two and for none of the others.
    inline static const QString TYPE_SELL = QStringLiteral("sell");
    inline static const QString TYPE_SELL_RETURN = QStringLiteral("sell_return");
    inline static const QString TYPE_BUY = QStringLiteral("buy");
    inline static const QString TYPE_BUY_RETURN = QStringLiteral("buy_return");
    inline static const QString TYPE_SELL_CORRECTION = QStringLiteral("sell_correction");
    inline static const QString TYPE_BUY_CORRECTION = QStringLiteral("buy_correction");

    NV_FIELD(int, id)
    NV_FIELD(QString, shift_uuid)
    NV_FIELD(QString, legal_entity_uuid)
    NV_FIELD(QString, type)
    NV_FIELD(QString, invoice_uuid)
    NV_FIELD(QString, taxation)
    NV_FIELD(QString, correction_type)
    NV_FIELD(QString, correction_base_date)
    NV_FIELD(int, correction_base_number)
    NV_FIELD(qlonglong, cash)
    NV_FIELD(qlonglong, cashless)
    NV_FIELD(qlonglong, total)
    NV_FIELD(qlonglong, other)
    NV_FIELD(qlonglong, credit)
    NV_FIELD(qlonglong, prepay)
    NV_FIELD(int, created_by)
    NV_FIELD(QString, deleted_at)
};
