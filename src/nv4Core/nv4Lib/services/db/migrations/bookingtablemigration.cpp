#include "bookingtablemigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString BookingTableMigration::name() const
{
    return QStringLiteral("BookingTableMigration");
}

// The rebuilt `order` takes the current layout: its old integer table
// reference is not carried over (every order gets the empty text), and order
// numbers become text. The next server download fetches everything again.
bool BookingTableMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("table", "uuid TEXT"),
            addColumn("table", "hall_uuid TEXT"),
            addColumn("hall", "uuid TEXT"),
            dropColumn("table", "hall_id"),
            addColumn("discount", "schedule TEXT"),
            CurrentSchema::createStatement("table_booking"),
            CurrentSchema::createStatement("order", "order_new"),
            QStringLiteral("INSERT INTO `order_new` SELECT  id, uuid, shift_uuid, '' as table_uuid, "
                           "number, status, source, source_type, is_closed, is_shipped, "
                           "is_printed_predcheck, is_delivery, is_paid, comment, client_uuid, "
                           "number_guests, discount_id, discount_base_percent, discount_base_sum, "
                           "created_by, created_at, closed_at, updated_at, deleted_at FROM `order`;"),
            QStringLiteral("DROP TABLE `order`"),
            QStringLiteral("ALTER TABLE `order_new` RENAME TO `order`"),
            CurrentSchema::createStatement("table_booking_to_table"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE, "[DB] op=migrate status=error msg=");
}

// Leaves `discount`.`schedule` and the rebuilt `order` as they are.
bool BookingTableMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropTable("table_booking"),
            dropTable("table_booking_to_table"),
            dropColumn("table", "uuid"),
            dropColumn("table", "hall_uuid"),
            dropColumn("hall", "uuid"),
        },
        NV_MIGRATION_SOURCE);
}
