#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/paymenttype.h"

// The payment types (table `payment_type`). Made by
// LogicService::paymentType(); neither method reads the bound id. Each
// method runs one statement (logicquery.h).
class PaymentTypeLogic
{
public:
    explicit PaymentTypeLogic(int id);

    // The active payment types that are not deleted.
    QFuture<QList<PaymentType>> types() const;
    // The ids of every payment type whose code equals `type` exactly,
    // deleted and inactive ones included.
    QFuture<QList<int>> paymentTypesId(const QString &type) const;

private:
    int m_id;
};
