/*
 * Keeps one SQLite CREATE TABLE statement per table name and runs the wanted ones on a connection
 * the caller has opened. createStatements() holds the statements and createTables() looks each
 * requested name up there, so a table becomes available to tests by adding one entry to the hash.
 * The statements declare no foreign keys, which means tables can be created in whatever order the
 * names come, and a test may insert a receipt whose order does not exist. Rows are not the concern
 * here: callers such as referencemodels::seed() insert them after the tables have been made.
 */
#pragma once

// Tables of the main database for the tests of the records and the entity
// repository, with the layouts of the current schema (only the tables these
// tests need).

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace schemafixture {

// CREATE TABLE statement of each table, by table name.
inline const QHash<QString, QString> &createStatements()
{
    // The key is what callers ask for and must match the name in its statement; `order` and
    // `table` are quoted because they are SQL keywords. ON CONFLICT REPLACE makes a repeated key
    // delete the old row instead of failing: insert order 'order-1' with a comment, then again
    // without one, and the comment is NULL. Tables unique by id, such as menu, accept two rows
    // with the same uuid. NULL keys never collide, so several departments without id can coexist.
    // chz_logs has no such clause, so a repeated req_id is refused. Defaults apply only to omitted
    // columns, not to an explicit NULL.
    static const QHash<QString, QString> statements{
        {QStringLiteral("order"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS `order` (id INTEGER,uuid TEXT NOT NULL,shift_uuid TEXT,table_uuid TEXT,number TEXT,status TEXT DEFAULT 'created',source TEXT DEFAULT 'local',source_type TEXT DEFAULT 'self',is_closed INTEGER DEFAULT 0,is_shipped INTEGER DEFAULT 0,is_printed_predcheck INTEGER DEFAULT 0,is_delivery INTEGER DEFAULT 0,is_paid INTEGER DEFAULT 0,comment TEXT,client_uuid TEXT,number_guests INTEGER,discount_id INTEGER,discount_base_percent INTEGER,discount_base_sum INTEGER,created_by INTEGER,created_at INTEGER,closed_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("receipt"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt (id INTEGER,uuid TEXT NOT NULL,shift_uuid TEXT NOT NULL,order_uuid TEXT NOT NULL,legal_entity_uuid TEXT,taxation TEXT,type TEXT,is_fiscal INTEGER DEFAULT 0,is_printed INTEGER DEFAULT 0,is_paid INTEGER DEFAULT 0,waiting_correction INTEGER DEFAULT 0,total_amount INTEGER DEFAULT 0,reset_amount INTEGER DEFAULT 0,discount_id INTEGER,discount_amount INTEGER,discount_base_percent INTEGER,discount_base_sum INTEGER,created_by INTEGER,created_at INTEGER,closed_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("receipt_item"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_item (id INTEGER,uuid TEXT NOT NULL,receipt_uuid TEXT NOT NULL,return_uuid TEXT,nomenclature_uuid TEXT,menu_id INTEGER,recipe_id INTEGER,menu_price INTEGER DEFAULT 0,price INTEGER DEFAULT 0,recipe_price INTEGER DEFAULT 0,discount_id INTEGER,discount_amount INTEGER,discount_receipt INTEGER,quantity NUMERIC DEFAULT 1,expense_bonus INTEGER,total INTEGER DEFAULT 0,is_recipe_change BOOLEAN,is_writeoff BOOLEAN DEFAULT 0,comment TEXT,replenishment_bonus INTEGER,warehouse_writeoff_reason_uuid TEXT DEFAULT NULL,in_work BOOLEAN DEFAULT 0,status TEXT,markcode TEXT,rr_status TEXT,rr_description TEXT,lmchz_status TEXT,lmchz_description TEXT,oism_status TEXT,oism_description TEXT,egais_status TEXT,egais_description TEXT,tspiot_status TEXT,tspiot_description TEXT,discount_base_percent INTEGER,discount_base_sum INTEGER,created_at INTEGER,created_by INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("receipt_item_recipe_change"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_item_recipe_change (id INTEGER,uuid TEXT,receipt_item_uuid TEXT,removed_nomenclature_uuid TEXT,removed_nomenclature_recipe_uuid TEXT,is_removed BOOLEAN DEFAULT 0,step_quantity NUMERIC,recipe_change_to_id INTEGER,price INTEGER,base_price INTEGER,discount_amount INTEGER,discount_receipt_amount INTEGER,quantity NUMERIC,total INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("shift"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS shift (id INTEGER,uuid TEXT PRIMARY KEY,parent_uuid INTEGER,type TEXT NOT NULL,number INTEGER NOT NULL,user_id INTEGER,is_fiscal INTEGER,closed_comment TEXT,closed_amount INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,created_comment TEXT,created_amount INTEGER,updated_at INTEGER,closed_at INTEGERR,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("receipt_payment"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_payment (id INTEGER,uuid TEXT NOT NULL,payment_type_id INTEGER NOT NULL,receipt_uuid TEXT NOT NULL,amount INTEGER,system_uuid TEXT,slip_text TEXT,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("shift_transaction"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS shift_transaction (id INTEGER,uuid TEXT PRIMARY KEY,shift_uuid TEXT NOT NULL,type TEXT NOT NULL,finance_category_id INTEGER,is_fiscal INTEGER,legal_entity_id INTEGER,payment_type_id INTEGER,amount INTEGER NOT NULL,comment TEXT,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,processed_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("menu"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS menu (id INTEGER,uuid TEXT NOT NULL,category_id INTEGER,department_id INTEGER,name TEXT NOT NULL,vat TEXT,taxation TEXT,price NUMERIC NOT NULL,min_price NUMERIC,is_bulk BOOLEAN NOT NULL,is_active BOOLEAN NOT NULL,is_free_price BOOLEAN NOT NULL,is_mod BOOLEAN,is_favorite BOOLEAN,is_stopped BOOLEAN,stopped_comment BOOLEAN,sort_position INTEGER NOT NULL,image TEXT,icon TEXT,icon_color TEXT,background_color TEXT,protein NUMERIC,fat NUMERIC,carbohydrate NUMERIC,kilocalories NUMERIC,description TEXT,compound TEXT,allergens TEXT,nomenclature_id INTEGER,favorite_by INTEGER,favorite_at INTEGER,stopped_by INTEGER,stopped_at INTEGER,max_discount_percent REAL,max_expense_bonus_percent REAL,max_replenishment_bonus_percent REAL,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,measurement TEXT,measurement_code TEXT,legal_entity_uuid TEXT,kkt_payment_object_id INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("client"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS client (id INTEGER,uuid TEXT NOT NULL,is_active INTEGER NOT NULL,firstname TEXT,lastname TEXT,patronymic TEXT,phone_number TEXT,is_male INTEGER NOT NULL,comment TEXT,bonus_balance INTEGER,total_spent INTEGER,date_birth TEXT,email TEXT,card_number TEXT,discount_id INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("kkt_task"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS kkt_task (uuid TEXT PRIMARY KEY,kkt_uuid TEXT NOT NULL,kkt_name TEXT NOT NULL,name TEXT NOT NULL,body TEXT NOT NULL,answer TEXT DEFAULT '{}',error_code INTEGER,error_message TEXT,is_completed NUMERIC NOT NULL,completed_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("chz_logs"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS chz_logs (req_id TEXT PRIMARY KEY,req_timestamp TEXT NOT NULL,code TEXT NOT NULL,inst TEXT,version TEXT,is_sync INTEGER NOT NULL)")},
        {QStringLiteral("receipt_manual"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_manual (id INTEGER,uuid TEXT,shift_uuid TEXT,legal_entity_uuid TEXT,invoice_uuid TEXT,type TEXT,taxation TEXT,correction_type TEXT,correction_base_date TEXT,correction_base_number INTEGER,cash INTEGER,cashless INTEGER,other INTEGER,credit INTEGER,prepay INTEGER,total INTEGER,created_by INTEGER,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("receipt_manual_item"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_manual_item (id INTEGER,uuid TEXT,receipt_manual_uuid TEXT,nomenclature_uuid TEXT,name TEXT,price INTEGER,quantity INTEGER,total INTEGER,vat TEXT,created_by INTEGER,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("receipt_item_status_at"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_item_status_at (id INTEGER,uuid TEXT,receipt_item_uuid TEXT,preparing_at INTEGER,ready_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE (\"uuid\") ON CONFLICT REPLACE)")},
        {QStringLiteral("table_booking"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS `table_booking` (uuid TEXT NOT NULL,order_uuid TEXT,number_guests INTEGER,start_at TEXT,end_at TEXT,min_order_amount INTEGER,phone_number TEXT,name TEXT,comment TEXT,created_by INTEGER,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,deleted_at TEXT,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("table_booking_to_table"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS `table_booking_to_table` (uuid TEXT NOT NULL,table_booking_uuid TEXT,table_uuid TEXT,created_by INTEGER,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,deleted_at TEXT,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("user_general"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS user_general (id INTEGER,firstname TEXT,lastname TEXT,patronymic TEXT,pin TEXT,role_description TEXT,access TEXT,email TEXT,phone_number TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,is_active BOOLEAN,inn TEXT,tip_code TEXT,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("legal_entity"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS legal_entity (id INTEGER,uuid TEXT PRIMARY KEY,parent_id INTEGER,type TEXT,taxation TEXT,name TEXT,reverse_name TEXT,inn TEXT,kpp TEXT,legal_address TEXT,post_address TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("order_status"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS order_status (id INTEGER,name TEXT,title TEXT,color TEXT,is_active INTEGER DEFAULT 1,created_at INTEGER,updated_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("department"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS department (id INTEGER,name TEXT NOT NULL,color TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("finance_category"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS finance_category (id INTEGER,parent_id INTEGER,name TEXT NOT NULL,is_active BOOLEAN,allow_replenishment BOOLEAN,allow_expense BOOLEAN,allow_transfer BOOLEAN,allow_in_terminal BOOLEAN,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("hall"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS hall (id INTEGER,uuid TEXT,name TEXT NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("table"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS `table` (id INTEGER,uuid TEXT,hall_uuid TEXT,name TEXT NOT NULL,x NUMERIC NOT NULL,y NUMERIC NOT NULL,width NUMERIC NOT NULL,height NUMERIC NOT NULL,shape TEXT NOT NULL,max_guests INTEGER NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("payment_type"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS payment_type (id INTEGER,type TEXT NOT NULL,name TEXT NOT NULL,is_fiscal INTEGER,is_active INTEGER,icon TEXT NOT NULL,image TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("menu_category"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS menu_category (id INTEGER,uuid TEXT NOT NULL,parent_id TEXT,name TEXT NOT NULL,image TEXT,icon TEXT,icon_color TEXT,background_color TEXT,sort_position TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("warehouse_writeoff_reason"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS warehouse_writeoff_reason (id INTEGER,uuid TEXT,name TEXT,for_writeoff BOOLEAN DEFAULT 1,for_receipt_item BOOLEAN DEFAULT 0,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("barcode"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS barcode (id INTEGER,menu_id INTEGER,nomenclature_id INTEGER,barcode TEXT NOT NULL,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
    };
    // The hash is built on the first call and lives until the program ends, so the reference stays
    // valid and every call returns the same object. Declared types matter to tests that sort:
    // menu_category.sort_position is TEXT, so a plain ORDER BY puts '10' before '2', while the
    // INTEGER sort_position of menu puts 2 before 10.
    return statements;
}

// Creates the named tables (all known tables when none are named) on the
// connection; false with a warning on the first failure or unknown name.
inline bool createTables(QSqlDatabase db, QStringList names = {})
{
    // The list is taken by value so that it can be filled here without touching the caller's. An
    // explicitly passed empty list counts as no list: a caller that filters its names down to
    // nothing gets the whole schema, not zero tables. keys() returns the names in no fixed order,
    // which is harmless because no statement depends on another table.
    if (names.isEmpty())
        names = createStatements().keys();
    // There is no transaction around the loop, so a failure leaves the tables made before it in
    // place. With the names "hall", "nosuch", "menu", hall is created, "nosuch" gives the warning
    // and false, and menu is not tried. A caller that gets false should drop the database rather
    // than go on with part of the schema. A name given twice does no harm, since IF NOT EXISTS
    // turns the second run into a no-op.
    for (const QString &name : names) {
        // Looking the entry up with constFind keeps an unknown name apart from a bad statement;
        // value() would hand back an empty string, and the error would then come from the database
        // without saying why. The match is exact and case-sensitive, so "Order" is unknown
        // although SQLite itself would treat it as `order`.
        const auto it = createStatements().constFind(name);
        // Comparing iterators from two calls is valid only because both calls return the same
        // static hash; if createStatements() returned a copy, the two would belong to different
        // containers.
        if (it == createStatements().constEnd()) {
            qWarning("schemafixture: unknown table %s", qPrintable(name));
            return false;
        }
        // A new query for each statement is destroyed at the end of its round, so no finished
        // statement stays active on the connection. `db` is a handle that shares the caller's
        // connection, so the tables appear there and the caller keeps control of opening and
        // closing it.
        QSqlQuery q(db);
        // exec() also succeeds when the table already exists, and IF NOT EXISTS then leaves it
        // exactly as it was. On a file that holds a table of the same name with other columns,
        // nothing is altered and the difference shows only later, when an insert names a missing
        // column.
        if (!q.exec(it.value())) {
            // The error text has to be read from this query before it goes out of scope; the next
            // round would start with a new one that knows nothing of the failure. A connection
            // that is not open also ends up here, at the first name.
            qWarning("schemafixture: %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
            return false;
        }
    }
    // True says that every requested name was known and its statement ran, not that the tables are
    // empty: rows from an earlier use of the same database are still there.
    return true;
}

} // namespace schemafixture
