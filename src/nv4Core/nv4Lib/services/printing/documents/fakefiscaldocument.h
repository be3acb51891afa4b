#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "kkt/printing/abstractprintabledocument.h"
#include "kkt/tasks/receiptitems.h"

class AppEnv;

namespace Printing {

// A sale or return receipt laid out like a register's receipt for an
// ordinary receipt printer: title, lines with their VAT rates, the total,
// the VAT sums in a fixed order, cash and cashless payments with change,
// cashier, place of settlement, taxpayer number and date.
class FakeFiscalDocument : public AbstractPrintableDocument
{
public:
    FakeFiscalDocument(bool isReturn, int number, const QString &inn, const QList<Kkt::ReceiptItem> &items,
                       const QList<Kkt::PaymentItem> &payments, const AppEnv *env);

    // Builds every primitive at once on the calling thread; never fails.
    QFuture<void> init() override;
    // The VAT the amount holds at that rate ("no" and "vat0": the whole
    // amount); 0 for a rate of no name.
    qint64 sumByVat(const QString &vat, qint64 amount) const;

private:
    const AppEnv *m_env;
    QStringList m_vatCodes;
    QHash<QString, QString> m_vatNames;
    bool m_isReturn;
    int m_number;
    QString m_inn;
    QList<Kkt::ReceiptItem> m_items;
    QList<Kkt::PaymentItem> m_payments;
};

} // namespace Printing
