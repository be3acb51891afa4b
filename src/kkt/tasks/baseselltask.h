#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "kkt/tasks/itask.h"
#include "kkt/tasks/receiptitems.h"

namespace Printing {
class Primitive;
}

namespace Kkt {

// A fiscal receipt for a register: a sale, a return, a purchase or a
// purchase return, with or without correction. The register families' task
// builders read it; concrete kinds fill it. The task owns every element of
// its element lists and deletes each once, when it is destroyed.
class BaseSellTask : public ITask
{
public:
    inline static const QString TYPE_FULL = QStringLiteral("full");
    inline static const QString TYPE_RETURN = QStringLiteral("return");
    inline static const QString TYPE_BUY = QStringLiteral("buy");
    inline static const QString TYPE_BUY_RETURN = QStringLiteral("buy_return");

    BaseSellTask(const BaseSellTask &) = delete;
    BaseSellTask &operator=(const BaseSellTask &) = delete;
    ~BaseSellTask() override;

    // "Sell", "SellReturn", "Buy" or "BuyReturn" by `type`; "Sell" for any
    // other type.
    QString getNameTask() const override;
    // The receipt operation of `type` and `isCorrection` (a type of no
    // operation counts as a sale).
    PaymentOperation operation() const;

    // "full", "return", "buy" or "buy_return".
    QString type;
    bool isCorrection = false;
    // The receipt's taxation system; each family maps it to its own code.
    QString taxation;
    // The buyer's phone and e-mail for an electronic receipt.
    QString clientPhone;
    QString clientEmail;
    QString correctionType;
    QString correctionBaseNumber;
    QDate correctionBaseDate;
    QList<PaymentItem> payments;
    // The additional attribute and the receipt lines, in order; owned.
    QList<IItem *> items;
    // false: an electronic receipt only.
    bool print = true;
    // Asks the register for its full answer (the fiscal data of the
    // document); every sale of a stored receipt sets it.
    bool fullResponse = false;
    // Printed before and after the receipt; owned.
    QList<Printing::Primitive *> preItems;
    QList<Printing::Primitive *> postItems;
    // Further print elements no family reads yet; owned.
    QList<Printing::Primitive *> headerItems;
    QList<Printing::Primitive *> footerItems;

protected:
    BaseSellTask();
    // Takes over the operator, the receipt's fields and its element lists;
    // the source keeps no element.
    BaseSellTask(BaseSellTask &&other) noexcept;
};

} // namespace Kkt
