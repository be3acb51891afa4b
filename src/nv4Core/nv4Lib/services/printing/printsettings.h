#pragma once

#include "kkt/printing/baseprintsettings.h"

class DepartmentModel;

namespace Printing {

// The printer editor of the settings page, with the kitchen departments as
// switches under "Цех" ("for_department"): one switch per department of the
// department list, in the list's order, checked for the departments whose
// kitchen tickets the printer prints.
class PrintSettings : public BasePrintSettings
{
    Q_OBJECT
public:
    PrintSettings(const DepartmentModel *departments, const Kkt::IFactory *kktFactory, QObject *parent = nullptr);

    // Every department unchecked (a new printer).
    void loadDepartment() override;
    // The departments of the printer's "dapartment_ids" checked; ids given
    // as anything but JSON numbers check nothing.
    void loadDepartment(const IPrinterDevice *device) override;

private:
    void fillDepartments(const QJsonArray &checked);

    const DepartmentModel *m_departments;
};

} // namespace Printing
