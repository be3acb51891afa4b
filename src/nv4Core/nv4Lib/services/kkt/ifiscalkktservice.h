#pragma once

#include <QFuture>
#include <QJsonObject>

#include "entities/receipt.h"
#include "services/iservice.h"

// Prints a receipt's sale or return on the register of its legal entity and
// records the register's fiscal data in `receipt_fiscal`.
class IFiscalKktService : public IService
{
    Q_OBJECT
public:
    using IService::IService;

public Q_SLOTS:
    // args: "type" (paper receipt), "change" (kopecks added to cash),
    // "phone", "email".
    virtual QFuture<void> standardSell(Receipt receipt, QJsonObject args) = 0;
    // args: "isCorrection", "phone", "email".
    virtual QFuture<void> standardSellReturn(Receipt receipt, Receipt baseReceipt, QJsonObject args) = 0;
};
