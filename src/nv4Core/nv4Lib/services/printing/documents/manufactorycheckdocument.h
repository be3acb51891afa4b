#pragma once

#include <QMap>
#include <QString>

#include "kkt/printing/abstractprintabledocument.h"
#include "services/printing/documents/printorder.h"

class AppEnv;

namespace Printing {

// The kitchen ticket of one department for one order: the dishes to cook,
// or with `cancellation` the dishes cancelled, identical plain dishes merged
// into one row with their summed quantity. Printers of that department take
// it.
class ManufactoryCheckDocument : public AbstractPrintableDocument
{
public:
    ManufactoryCheckDocument(const AppEnv *env, const PrintOrder &order, int departmentId,
                             const QString &departmentName, bool cancellation);

    // Builds the ticket on the calling thread; a finished future, failed with
    // PrintingException 6 when there are no items.
    QFuture<void> init() override;
    // The summed quantities of the mergeable dishes by full name.
    QMap<QString, double> groupItems() const;

private:
    PrintOrder m_order;
    QString m_departmentName;
    QList<PrintReceiptItem> m_items;
    bool m_cancellation;
};

} // namespace Printing
