/*
 * Declares the step that adds and drops two scale columns of nomenclature.
 */
#pragma once

#include "services/db/imigration.h"

// Scale fields of nomenclature.
class NomenclatureScaleMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
