/*
 * Declares the step that gives departments a colour column and takes it away again.
 */
#pragma once

#include "services/db/imigration.h"

// Colours of kitchen departments.
class DepartmentsColorMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
