#pragma once

#include <QFuture>
#include <QList>

#include "entities/department.h"

// The kitchen departments (table `department`). Made by
// LogicService::department(); departments() does not read the bound id.
class DepartmentLogic
{
public:
    explicit DepartmentLogic(int id);

    // Every department that is not deleted.
    QFuture<QList<Department>> departments() const;

private:
    int m_id;
};
