#pragma once

#include "syncrecord.h"

// The fiscal register's data of one fiscal document printed for a receipt
// (table `receipt_fiscal`); kkt_total is kopecks. Every fiscal document has
// a fiscal sign: a row with a document number and an empty sign is one whose
// document the register made and whose sign could not be read back
// (isSignUnread); it is to be read from the register by that number.
class ReceiptFiscal : public SyncRecordV2<ReceiptFiscal>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString receipt_uuid MEMBER receipt_uuid FINAL)
    Q_PROPERTY(QString receipt_manual_uuid MEMBER receipt_manual_uuid FINAL)
    Q_PROPERTY(QString type MEMBER type FINAL)
    Q_PROPERTY(int kkt_doc_number MEMBER kkt_doc_number FINAL STORED false)
    Q_PROPERTY(QString kkt_doc_sign MEMBER kkt_doc_sign FINAL)
    Q_PROPERTY(int kkt_receipt_number MEMBER kkt_receipt_number FINAL STORED false)
    Q_PROPERTY(qlonglong kkt_total MEMBER kkt_total FINAL STORED false)
    Q_PROPERTY(int kkt_shift_number MEMBER kkt_shift_number FINAL STORED false)
public:
    inline static const QString staticTableName = QStringLiteral("receipt_fiscal");

    // Values of `type` (the register tasks' words).
    inline static const QString TYPE_SELL = QStringLiteral("sell");
    inline static const QString TYPE_BUY = QStringLiteral("buy");
    inline static const QString TYPE_SELL_RETURN = QStringLiteral("sellReturn");
    inline static const QString TYPE_BUY_RETURN = QStringLiteral("buyReturn");
    inline static const QString TYPE_SELL_CORRECTION = QStringLiteral("sellCorrection");
    inline static const QString TYPE_BUY_CORRECTION = QStringLiteral("buyCorrection");
    inline static const QString TYPE_SELL_RETURN_CORRECTION = QStringLiteral("sellReturnCorrection");
    inline static const QString TYPE_BUY_RETURN_CORRECTION = QStringLiteral("buyReturnCorrection");

    NV_FIELD(int, id)
    NV_FIELD(QString, receipt_uuid)
    NV_FIELD(QString, receipt_manual_uuid)
    NV_FIELD(QString, type)
    NV_FIELD(int, kkt_doc_number)
    NV_FIELD(QString, kkt_doc_sign)
    NV_FIELD(int, kkt_receipt_number)
    NV_FIELD(qlonglong, kkt_total)
    NV_FIELD(int, kkt_shift_number)

    bool isSignUnread() const { return kkt_doc_number != 0 && kkt_doc_sign.trimmed().isEmpty(); }
};
