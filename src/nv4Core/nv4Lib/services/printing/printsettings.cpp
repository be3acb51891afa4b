#include "services/printing/printsettings.h"

#include <QJsonArray>

#include "kkt/printing/iprinterdevice.h"
#include "models/departmentmodel.h"

namespace Printing {

PrintSettings::PrintSettings(const DepartmentModel *departments, const Kkt::IFactory *kktFactory, QObject *parent)
    : BasePrintSettings(kktFactory, parent)
    , m_departments(departments)
{
}

void PrintSettings::loadDepartment()
{
    fillDepartments(QJsonArray());
}

void PrintSettings::loadDepartment(const IPrinterDevice *device)
{
    fillDepartments(device ? device->data.value(QLatin1String("dapartment_ids")).toArray() : QJsonArray());
}

void PrintSettings::fillDepartments(const QJsonArray &checked)
{
    KktPrintingShared::AMenuItem *item = m_settings.byName(QStringLiteral("for_department"));
    if (!item)
        return;
    item->clearVariants();
    KktPrintingShared::AMenu *switches = item->addMenuVariant(QStringLiteral("true"), true);
    if (!m_departments)
        return;
    const int count = m_departments->rowCount();
    for (int row = 0; row < count; ++row) {
        const Department department = m_departments->at(row);
        // Only a JSON number equal to the id selects the department.
        const bool on = checked.contains(QJsonValue(double(department.id)));
        switches->addMenuItem(department.name, on, QStringLiteral("for_department_id_%1").arg(department.id), on,
                              Basic, false);
    }
}

} // namespace Printing
