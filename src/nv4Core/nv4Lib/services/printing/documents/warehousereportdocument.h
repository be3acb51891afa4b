#pragma once

#include <QJsonObject>

#include "kkt/printing/abstractprintabledocument.h"

class AppEnv;

namespace Printing {

// A list of goods with their quantities handed over ready-made: a "title"
// and "items" of {"name", "categoryName", "quantity", "measurement"}.
// Printed by the printers that take reports.
class WarehouseReportDocument : public AbstractPrintableDocument
{
public:
    WarehouseReportDocument(const AppEnv *env, const QJsonObject &report);

    // Builds the lines at once; never fails.
    QFuture<void> init() override;

private:
    QJsonObject m_report;
};

} // namespace Printing
