#pragma once

#include <QString>

#include "kkt/printing/abstractprintabledocument.h"
#include "services/printing/documents/printorder.h"

class AppEnv;

namespace Printing {

// The guest's bill before payment: the logo, the order's header, every live
// dish with its quantity, unit price and sum and its modifiers, the totals,
// the venue's address and Wi-Fi, the order's comment and the tip QR block.
// Printers that take pre-checks print it.
class PredCheckDocument : public AbstractPrintableDocument
{
public:
    PredCheckDocument(const QString &orderUuid, const AppEnv *env);

    // Builds on the global thread pool; fails with the order's loading
    // error, or with TextException "Нет элементов для печати" when no dish
    // is left to print.
    QFuture<void> init() override;

private:
    void build();

    const AppEnv *m_env;
    QString m_orderUuid;
    PrintOrder m_order;
};

} // namespace Printing
