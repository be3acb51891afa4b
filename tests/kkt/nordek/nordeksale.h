/*
 * Builds a sell task ready to hand to a device. The constructor turns each SaleLine into a receipt
 * item with fixed tax settings and adds one cash payment equal to the accumulated line totals, so
 * payment and lines agree by construction.
 */
#pragma once

// A cash sale of named lines for the Nordek tests, paid with the sum of its
// lines.
//
//   QSharedPointer<nordektest::CashSale>::create(QList<nordektest::SaleLine>{{"Борщ", 15000}});

#include <QList>
#include <QString>

#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/receiptitems.h"

namespace nordektest {

struct SaleLine
{
    QString name;
    qint64 price = 0; // kopecks
    double quantity = 1;
};

class CashSale : public Kkt::BaseSellTask
{
public:
    explicit CashSale(const QList<SaleLine> &lines, const QString &cashier = QStringLiteral("Кассир"),
                      bool correction = false)
    {
        cashierName = cashier;
        type = TYPE_FULL;
        isCorrection = correction;
        taxation = QStringLiteral("osn");
        qint64 sum = 0;
        for (const SaleLine &given : lines) {
            auto *line = new Kkt::ReceiptItem();
            line->name = given.name;
            line->quantity = given.quantity;
            line->price_amount = given.price;
            // Rounded line by line, before summing: 0.5 x 199 is 99.5 and becomes 100, so 0.5 x
            // 199 twice and 1.5 x 333 give 700, not 698.5.
            line->total_amount = qRound64(given.quantity * double(given.price));
            line->vat = QStringLiteral("vat20");
            line->measurement_code = 796;
            items << line;
            sum += line->total_amount;
        }
        payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, sum};
    }
};

} // namespace nordektest
