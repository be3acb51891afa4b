/*
 * Declares the step that creates and drops the docs_in_box_marking table.
 */
#pragma once

#include "services/db/imigration.h"

// The docs-in-box marking table.
class DxbxMarkingMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
