#include "departmentlogic.h"

#include "logicquery.h"

namespace {
const QString kDepartments = QStringLiteral("SELECT * FROM department d WHERE d.deleted_at IS NULL");
} // namespace

using namespace LogicQuery;

DepartmentLogic::DepartmentLogic(int id)
    : m_id(id)
{
}

QFuture<QList<Department>> DepartmentLogic::departments() const
{
    return list<Department>(kDepartments);
}
