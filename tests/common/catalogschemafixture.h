/*
 * Keeps one CREATE TABLE statement per table name and runs the ones a test asks for on the
 * connection it passes in. createTables() looks each name up in the map of createStatements() and
 * hands a name it does not find to schemafixture, so one list may mix tables of both headers.
 * allTables() returns the names in the map, ready to be passed back to createTables(). The map is
 * filled once and only read after that; the tables themselves live in the caller's database.
 */
#pragma once

// Tables of the catalogue, recipe, keg and discount records for the tests,
// with the layouts of the current schema. Names that are not catalogue
// tables are looked up in schemafixture.h.

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "schemafixture.h"

namespace catalogschemafixture {

// Returns the same map on every call, so iterators into it stay valid for the rest of the run.
// createTables() depends on this: it compares an iterator from one call with the end from another.
inline const QHash<QString, QString> &createStatements()
{
    // IF NOT EXISTS leaves a table that is already there as it is, with its rows and columns, and
    // still succeeds; a test that needs exactly this layout has to start without the table. With
    // ON CONFLICT REPLACE a second row with the same key takes the place of the first: two inserts
    // of id 5 into tap leave one row, the later one. The id columns are not primary keys, so
    // SQLite does not number them: a row inserted without an id holds NULL there, and NULLs do not
    // collide with each other.
    static const QHash<QString, QString> statements{
        {QStringLiteral("discount"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS discount (id INTEGER,type TEXT NOT NULL,name TEXT NOT NULL,percent INTEGER NOT NULL,sum INTEGER NOT NULL,description TEXT,entity TEXT NOT NULL,entity_io_type TEXT NOT NULL,calc_type TEXT NOT NULL,for TEXT,is_active BOOLEAN DEFAULT FALSE,is_default BOOLEAN DEFAULT FALSE,is_steps BOOLEAN DEFAULT FALSE,birthday_bonus INTEGER,birthday_before_days INTEGER,birthday_after_days INTEGER,welcome_bonus INTEGER,bonus_expired_days INTEGER,schedule TEXT,maximum_payment_with_bonus TEXT, is_replenishment_with_expense_bonus BOOLEAN DEFAULT TRUE, created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("discount_step"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS discount_step (id INTEGER,discount_id INTEGER NOT NULL,step INTEGER,percent INTEGER,up_amount INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("kkt_payment_object"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS kkt_payment_object (id INTEGER,system_code TEXT NOT NULL,system_name TEXT NOT NULL,name TEXT,created_at INTEGER,updated_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("recipe_change"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS recipe_change (id INTEGER,uuid TEXT,recipe_change_group_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,is_active BOOLEAN,is_required BOOLEAN,is_multiple BOOLEAN,max_steps INTEGER,name TEXT,type TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("recipe_change_to"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS recipe_change_to (id INTEGER,recipe_change_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,price INTEGER,step_quantity NUMERIC,step_max INTEGER,step_min INTEGER,is_sub_free BOOLEAN,is_active BOOLEAN,by_writeoff BOOLEAN,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("nomenclature"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS nomenclature (id INTEGER,uuid TEXT,category_id INTEGER,type TEXT,name TEXT,default_quantity_gross INTEGER,default_quantity_net INTEGER,default_quantity INTEGER,default_quantity_writeoff INTEGER,default_cold_percent INTEGER,default_hot_percent INTEGER,protein NUMERIC,fat NUMERIC,carbohydrate NUMERIC,kilocalories NUMERIC,description TEXT,compound TEXT,allergens TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,base_price INTEGER,measurement TEXT,measurement_code TEXT,image TEXT,sale_specification TEXT,scale_name TEXT,scale_value INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("recipe"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS recipe (id INTEGER,uuid TEXT,nomenclature_id INTEGER,is_default BOOL,name TEXT,recipe_size_id INTEGER,price INTEGER,quantity NUMERIC,is_active BOOL,active_from NUMERIC,active_to NUMERIC,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,min_quantity_in NUMERIC,quantity_in NUMERIC,step_quantity_in NUMERIC,process_description TEXT,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("recipe_item"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS recipe_item (id INTEGER,recipe_id INTEGER,nomenclature_id INTEGER,nomenclature_recipe_id INTEGER,quantity_writeoff NUMERIC,quantity_gross NUMERIC,quantity_net NUMERIC,cold_percent NUMERIC,hot_percent NUMERIC,quantity NUMERIC,can_remove BOOLEAN DEFAULT 0,can_modified BOOL,min_quantity NUMERIC,max_quantity NUMERIC,prepare_description TEXT,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("shift_amount"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS shift_amount (id INTEGER,uuid TEXT PRIMARY KEY,shift_uuid TEXT,legal_entity_id INTEGER,type TEXT NOT NULL,amount INTEGER NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("receipt_fiscal"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_fiscal (id INTEGER,uuid TEXT,receipt_uuid TEXT,receipt_manual_uuid TEXT,type TEXT,kkt_doc_number INTEGER,kkt_doc_sign TEXT,kkt_receipt_number INTEGER,kkt_total INTEGER,kkt_shift_number INTEGER,created_at INTEGER,updated_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("order_delivery"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS order_delivery (id INTEGER,uuid TEXT,order_uuid TEXT,arrivement_date INTEGER,change INTEGER,additional_phone_numbers TEXT,client_name TEXT,phone_number TEXT,pickup_code TEXT,real_phone_number TEXT,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("promo_image"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS `promo_image` (uuid TEXT PRIMARY KEY,name TEXT,is_active INTEGER NOT NULL DEFAULT 1,image TEXT NOT NULL,is_order_screen INTEGER DEFAULT 1,is_queue INTEGER DEFAULT 1,start_at TEXT,end_at TEXT,schedule TEXT,timeout INTEGER, created_by TEXT,created_at TEXT,updated_at TEXT,deleted_at TEXT,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("tap"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS tap (id INTEGER,name TEXT NOT NULL,created_by INTEGER,created_at TEXT,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"id\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("keg"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS keg (id INTEGER,uuid TEXT NOT NULL,menu_id INTEGER,nomenclature_id INTEGER,quantity INTEGER,used_quantity INTEGER,tap_id INTEGER,markcode TEXT,rr_status TEXT,rr_description TEXT,produced_at INTEGER,opened_at INTEGER,expired_at INTEGER,rotted_at INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
        {QStringLiteral("keg_action"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS keg_action (id INTEGER,uuid TEXT NOT NULL,keg_uuid TEXT NOT NULL,quantity INTEGER,type TEXT NOT NULL,receipt_item_uuid TEXT,tap_id INTEGER,created_by INTEGER,created_at INTEGER,updated_at INTEGER,deleted_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)")},
    };
    return statements;
}

// Creates the named tables (catalogue tables from this header, the others
// from schemafixture.h); false with a warning on the first failure.
inline bool createTables(QSqlDatabase db, const QStringList &names)
{
    // There is no transaction around the loop: when the third of four names fails, the first two
    // tables stay and the fourth is not tried. An empty list creates nothing and returns true.
    for (const QString &name : names) {
        // The lookup is case-sensitive, unlike table names in SQLite: "Tap" is not found here and
        // goes on to schemafixture.
        const auto it = createStatements().constFind(name);
        if (it == createStatements().constEnd()) {
            // Passed on as a list of one name, so the names keep the order of the caller's list
            // and a failure there ends this loop too.
            if (!schemafixture::createTables(db, {name}))
                return false;
            // The iterator is the end of the map here and must not reach it.value() below.
            continue;
        }
        // A query of its own for each table: it is destroyed at the end of the pass, so no
        // statement is still open on the connection when the next one changes the schema.
        QSqlQuery q(db);
        if (!q.exec(it.value())) {
            // The return value does not tell which table failed, so the name and SQLite's error
            // text go to the log here.
            qWarning("catalogschemafixture: %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
            return false;
        }
    }
    // Also reached when a table existed before the call, so true means that the tables are there,
    // not that they are new.
    return true;
}

// Every catalogue table.
inline QStringList allTables()
{
    // QHash keeps its keys in no particular order, so sort the list before comparing it with
    // another. For creating the tables the order does not matter, as none of the statements refers
    // to another table.
    return createStatements().keys();
}

} // namespace catalogschemafixture
