/*
 * Declares the step that adds three discount columns to the order table.
 */
#pragma once

#include "services/db/imigration.h"

// Discounts on whole orders.
class DiscountOrderMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
