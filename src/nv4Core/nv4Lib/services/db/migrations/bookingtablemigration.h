#pragma once

#include "services/db/imigration.h"

// Table bookings; restaurant tables and halls get uuids, discounts a schedule,
// and `order` is rebuilt with a uuid table reference and a text number.
class BookingTableMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
