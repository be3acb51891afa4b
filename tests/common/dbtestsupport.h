#pragma once

#include <mutex>

// Helpers shared by the tests of the database service and its migrations.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "services/db/messagepresenter.h"
#include "services/logs/logger.h"

namespace dbtest {

// ---------------------------------------------------------------------------
// The current schema as the tables of the schema description give it: name,
// the column that a conflicting insert replaces on ("none": every insert adds
// a row; "req_id!": a repeated key is refused), and the columns in declared
// order with their declarations, separated by '|'.
struct ExpectedTable
{
    // The three fields point at string literals, which live as long as the program, so an entry
    // can be copied freely.
    const char *name;
    const char *key;
    // expectedLayout() cuts this text at each '|' and parseColumn() takes what stands before the
    // first blank as the name. A declaration therefore must not contain a '|', and each column
    // needs a type after its name.
    const char *columns;
};

// Types and defaults are compared as text with what the database reports, so they have to be
// spelled as in its CREATE statement: BOOL and BOOLEAN count as different, though SQLite treats
// both alike.
inline const QList<ExpectedTable> &expectedSchema()
{
    // The compiler joins neighbouring literals without anything in between, so a line that goes on
    // in the next one has to end in '|' inside the quotes. Without it the last type of one line
    // and the first name of the next would run into one declaration.
    static const QList<ExpectedTable> tables = {
    {"config", "key",
      "key TEXT PRIMARY KEY|value TEXT NOT NULL|updated_at INTEGER"},
    {"sync", "none",
      "id INTEGER PRIMARY KEY AUTOINCREMENT|uuid TEXT NOT NULL|"
      "entity_uuid TEXT NOT NULL|name TEXT NOT NULL|body TEXT NOT NULL|"
      "is_sync NUMERIC NOT NULL|updated_by INTEGER|updated_at INTEGER"},
    {"migrations", "none",
      "id INTEGER PRIMARY KEY AUTOINCREMENT|name TEXT NOT NULL"},
    {"chz_logs", "req_id!",
      "req_id TEXT PRIMARY KEY|req_timestamp TEXT NOT NULL|code TEXT NOT NULL|"
      "inst TEXT|version TEXT|is_sync INTEGER NOT NULL"},
    {"user_general", "id",
      "id INTEGER|firstname TEXT|lastname TEXT|patronymic TEXT|pin TEXT|"
      "role_description TEXT|access TEXT|email TEXT|phone_number TEXT|"
      "created_at INTEGER|updated_at INTEGER|deleted_at INTEGER|is_active BOOLEAN|"
      "inn TEXT|tip_code TEXT"},
    {"client", "uuid",
      "id INTEGER|uuid TEXT NOT NULL|is_active INTEGER NOT NULL|firstname TEXT|"
      "lastname TEXT|patronymic TEXT|phone_number TEXT|is_male INTEGER NOT NULL|"
      "comment TEXT|bonus_balance INTEGER|total_spent INTEGER|date_birth TEXT|"
      "email TEXT|card_number TEXT|discount_id INTEGER|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"menu_category", "id",
      "id INTEGER|uuid TEXT NOT NULL|parent_id TEXT|name TEXT NOT NULL|image TEXT|"
      "icon TEXT|icon_color TEXT|background_color TEXT|sort_position TEXT|"
      "created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"menu", "id",
      "id INTEGER|uuid TEXT NOT NULL|category_id INTEGER|department_id INTEGER|"
      "name TEXT NOT NULL|vat TEXT|taxation TEXT|price NUMERIC NOT NULL|"
      "min_price NUMERIC|is_bulk BOOLEAN NOT NULL|is_active BOOLEAN NOT NULL|"
      "is_free_price BOOLEAN NOT NULL|is_mod BOOLEAN|is_favorite BOOLEAN|"
      "is_stopped BOOLEAN|stopped_comment BOOLEAN|sort_position INTEGER NOT NULL|"
      "image TEXT|icon TEXT|icon_color TEXT|background_color TEXT|protein NUMERIC|"
      "fat NUMERIC|carbohydrate NUMERIC|kilocalories NUMERIC|description TEXT|"
      "compound TEXT|allergens TEXT|nomenclature_id INTEGER|favorite_by INTEGER|"
      "favorite_at INTEGER|stopped_by INTEGER|stopped_at INTEGER|"
      "max_discount_percent REAL|max_expense_bonus_percent REAL|"
      "max_replenishment_bonus_percent REAL|created_at INTEGER NOT NULL|"
      "updated_at INTEGER NOT NULL|deleted_at INTEGER|measurement TEXT|"
      "measurement_code TEXT|legal_entity_uuid TEXT|kkt_payment_object_id INTEGER"},
    {"recipe_change", "id",
      "id INTEGER|uuid TEXT|recipe_change_group_id INTEGER|nomenclature_id INTEGER|"
      "nomenclature_recipe_id INTEGER|is_active BOOLEAN|is_required BOOLEAN|"
      "is_multiple BOOLEAN|max_steps INTEGER|name TEXT|type TEXT|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"receipt_item_recipe_change", "uuid",
      "id INTEGER|uuid TEXT|receipt_item_uuid TEXT|removed_nomenclature_uuid TEXT|"
      "removed_nomenclature_recipe_uuid TEXT|is_removed BOOLEAN DEFAULT 0|"
      "step_quantity NUMERIC|recipe_change_to_id INTEGER|price INTEGER|"
      "base_price INTEGER|discount_amount INTEGER|discount_receipt_amount INTEGER|"
      "quantity NUMERIC|total INTEGER|created_at INTEGER|updated_at INTEGER|"
      "deleted_at INTEGER"},
    {"recipe_change_to", "id",
      "id INTEGER|recipe_change_id INTEGER|nomenclature_id INTEGER|"
      "nomenclature_recipe_id INTEGER|price INTEGER|step_quantity NUMERIC|"
      "step_max INTEGER|step_min INTEGER|is_sub_free BOOLEAN|is_active BOOLEAN|"
      "by_writeoff BOOLEAN|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"recipe_change_to_size", "id",
      "id INTEGER|recipe_change_to_id INTEGER|recipe_size_id INTEGER|price INTEGER|"
      "created_by INTEGER|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"recipe_size", "id",
      "id INTEGER|name TEXT|created_by INTEGER|created_at INTEGER|updated_at INTEGER|"
      "deleted_at INTEGER"},
    {"nomenclature", "uuid",
      "id INTEGER|uuid TEXT|category_id INTEGER|type TEXT|name TEXT|"
      "default_quantity_gross INTEGER|default_quantity_net INTEGER|"
      "default_quantity INTEGER|default_quantity_writeoff INTEGER|"
      "default_cold_percent INTEGER|default_hot_percent INTEGER|protein NUMERIC|"
      "fat NUMERIC|carbohydrate NUMERIC|kilocalories NUMERIC|description TEXT|"
      "compound TEXT|allergens TEXT|created_at INTEGER NOT NULL|"
      "updated_at INTEGER NOT NULL|deleted_at INTEGER|base_price INTEGER|"
      "measurement TEXT|measurement_code TEXT|image TEXT|sale_specification TEXT|"
      "scale_name TEXT|scale_value INTEGER"},
    {"recipe", "uuid",
      "id INTEGER|uuid TEXT|nomenclature_id INTEGER|is_default BOOL|name TEXT|"
      "recipe_size_id INTEGER|price INTEGER|quantity NUMERIC|is_active BOOL|"
      "active_from NUMERIC|active_to NUMERIC|created_at INTEGER NOT NULL|"
      "updated_at INTEGER NOT NULL|deleted_at INTEGER|min_quantity_in NUMERIC|"
      "quantity_in NUMERIC|step_quantity_in NUMERIC|process_description TEXT"},
    {"recipe_item", "id",
      "id INTEGER|recipe_id INTEGER|nomenclature_id INTEGER|"
      "nomenclature_recipe_id INTEGER|quantity_writeoff NUMERIC|"
      "quantity_gross NUMERIC|quantity_net NUMERIC|cold_percent NUMERIC|"
      "hot_percent NUMERIC|quantity NUMERIC|can_remove BOOLEAN DEFAULT 0|"
      "can_modified BOOL|min_quantity NUMERIC|max_quantity NUMERIC|"
      "prepare_description TEXT|created_at INTEGER NOT NULL|"
      "updated_at INTEGER NOT NULL|deleted_at INTEGER"},
    {"recipe_change_group", "uuid",
      "id INTEGER|uuid TEXT|name TEXT|created_at INTEGER NOT NULL|"
      "updated_at INTEGER NOT NULL|deleted_at INTEGER"},
    {"recipe_change_group_rule", "id",
      "id INTEGER|recipe_change_group_id INTEGER|include_menu_category_id INTEGER|"
      "include_menu_id INTEGER|exclude_menu_id INTEGER|created_at INTEGER NOT NULL|"
      "updated_at INTEGER NOT NULL|deleted_at INTEGER"},
    {"department", "id",
      "id INTEGER|name TEXT NOT NULL|color TEXT|created_at INTEGER|updated_at INTEGER|"
      "deleted_at INTEGER"},
    {"shift", "uuid",
      "id INTEGER|uuid TEXT PRIMARY KEY|parent_uuid INTEGER|type TEXT NOT NULL|"
      "number INTEGER NOT NULL|user_id INTEGER|is_fiscal INTEGER|closed_comment TEXT|"
      "closed_amount INTEGER|created_by INTEGER|created_at INTEGER NOT NULL|"
      "created_comment TEXT|created_amount INTEGER|updated_at INTEGER|"
      "closed_at INTEGERR"},
    {"shift_amount", "uuid",
      "id INTEGER|uuid TEXT PRIMARY KEY|shift_uuid TEXT|legal_entity_id INTEGER|"
      "type TEXT NOT NULL|amount INTEGER NOT NULL|created_at INTEGER NOT NULL|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"shift_transaction", "uuid",
      "id INTEGER|uuid TEXT PRIMARY KEY|shift_uuid TEXT NOT NULL|type TEXT NOT NULL|"
      "finance_category_id INTEGER|is_fiscal INTEGER|legal_entity_id INTEGER|"
      "payment_type_id INTEGER|amount INTEGER NOT NULL|comment TEXT|"
      "created_by INTEGER|created_at INTEGER NOT NULL|updated_at INTEGER|"
      "deleted_at INTEGER|processed_at INTEGER"},
    {"finance_category", "id",
      "id INTEGER|parent_id INTEGER|name TEXT NOT NULL|is_active BOOLEAN|"
      "allow_replenishment BOOLEAN|allow_expense BOOLEAN|allow_transfer BOOLEAN|"
      "allow_in_terminal BOOLEAN|created_at INTEGER NOT NULL|updated_at INTEGER|"
      "deleted_at INTEGER"},
    {"receipt_fiscal", "uuid",
      "id INTEGER|uuid TEXT|receipt_uuid TEXT|receipt_manual_uuid TEXT|type TEXT|"
      "kkt_doc_number INTEGER|kkt_doc_sign TEXT|kkt_receipt_number INTEGER|"
      "kkt_total INTEGER|kkt_shift_number INTEGER|created_at INTEGER|"
      "updated_at INTEGER"},
    {"receipt", "uuid",
      "id INTEGER|uuid TEXT NOT NULL|shift_uuid TEXT NOT NULL|"
      "order_uuid TEXT NOT NULL|legal_entity_uuid TEXT|taxation TEXT|type TEXT|"
      "is_fiscal INTEGER DEFAULT 0|is_printed INTEGER DEFAULT 0|"
      "is_paid INTEGER DEFAULT 0|waiting_correction INTEGER DEFAULT 0|"
      "total_amount INTEGER DEFAULT 0|reset_amount INTEGER DEFAULT 0|"
      "discount_id INTEGER|discount_amount INTEGER|discount_base_percent INTEGER|"
      "discount_base_sum INTEGER|created_by INTEGER|created_at INTEGER|"
      "closed_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"order", "uuid",
      "id INTEGER|uuid TEXT NOT NULL|shift_uuid TEXT|table_uuid TEXT|number TEXT|"
      "status TEXT DEFAULT 'created'|source TEXT DEFAULT 'local'|"
      "source_type TEXT DEFAULT 'self'|is_closed INTEGER DEFAULT 0|"
      "is_shipped INTEGER DEFAULT 0|is_printed_predcheck INTEGER DEFAULT 0|"
      "is_delivery INTEGER DEFAULT 0|is_paid INTEGER DEFAULT 0|comment TEXT|"
      "client_uuid TEXT|number_guests INTEGER|discount_id INTEGER|"
      "discount_base_percent INTEGER|discount_base_sum INTEGER|created_by INTEGER|"
      "created_at INTEGER|closed_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"order_status", "id",
      "id INTEGER|name TEXT|title TEXT|color TEXT|is_active INTEGER DEFAULT 1|"
      "created_at INTEGER|updated_at INTEGER"},
    {"receipt_item", "uuid",
      "id INTEGER|uuid TEXT NOT NULL|receipt_uuid TEXT NOT NULL|return_uuid TEXT|"
      "nomenclature_uuid TEXT|menu_id INTEGER|recipe_id INTEGER|"
      "menu_price INTEGER DEFAULT 0|price INTEGER DEFAULT 0|"
      "recipe_price INTEGER DEFAULT 0|discount_id INTEGER|discount_amount INTEGER|"
      "discount_receipt INTEGER|quantity NUMERIC DEFAULT 1|expense_bonus INTEGER|"
      "total INTEGER DEFAULT 0|is_recipe_change BOOLEAN|is_writeoff BOOLEAN DEFAULT 0|"
      "comment TEXT|replenishment_bonus INTEGER|"
      "warehouse_writeoff_reason_uuid TEXT DEFAULT NULL|in_work BOOLEAN DEFAULT 0|"
      "status TEXT|markcode TEXT|rr_status TEXT|rr_description TEXT|lmchz_status TEXT|"
      "lmchz_description TEXT|oism_status TEXT|oism_description TEXT|"
      "egais_status TEXT|egais_description TEXT|tspiot_status TEXT|"
      "tspiot_description TEXT|discount_base_percent INTEGER|"
      "discount_base_sum INTEGER|created_at INTEGER|created_by INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"hall", "id",
      "id INTEGER|uuid TEXT|name TEXT NOT NULL|created_at INTEGER|updated_at INTEGER|"
      "deleted_at INTEGER"},
    {"table", "id",
      "id INTEGER|uuid TEXT|hall_uuid TEXT|name TEXT NOT NULL|x NUMERIC NOT NULL|"
      "y NUMERIC NOT NULL|width NUMERIC NOT NULL|height NUMERIC NOT NULL|"
      "shape TEXT NOT NULL|max_guests INTEGER NOT NULL|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"payment_type", "id",
      "id INTEGER|type TEXT NOT NULL|name TEXT NOT NULL|is_fiscal INTEGER|"
      "is_active INTEGER|icon TEXT NOT NULL|image TEXT|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"receipt_payment", "uuid",
      "id INTEGER|uuid TEXT NOT NULL|payment_type_id INTEGER NOT NULL|"
      "receipt_uuid TEXT NOT NULL|amount INTEGER|system_uuid TEXT|slip_text TEXT|"
      "created_by INTEGER|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"kkt_task", "uuid",
      "uuid TEXT PRIMARY KEY|kkt_uuid TEXT NOT NULL|kkt_name TEXT NOT NULL|"
      "name TEXT NOT NULL|body TEXT NOT NULL|answer TEXT DEFAULT '{}'|"
      "error_code INTEGER|error_message TEXT|is_completed NUMERIC NOT NULL|"
      "completed_at INTEGER|created_by INTEGER|created_at INTEGER NOT NULL|"
      "updated_at INTEGER"},
    {"barcode", "id",
      "id INTEGER|menu_id INTEGER|nomenclature_id INTEGER|barcode TEXT NOT NULL|"
      "created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"kkt", "uuid",
      "uuid TEXT PRIMARY KEY|terminal_user_id INTEGER|type TEXT|name TEXT|data TEXT|"
      "configuration_version TEXT|serial_number TEXT|model_name TEXT|ffd_version TEXT|"
      "fn_version TEXT|fn_number TEXT|fn_validity_date TEXT|organization_name TEXT|"
      "organization_inn TEXT|organization_address TEXT|registration_number TEXT|"
      "ofd_name TEXT|taxation_types TEXT|last_success_connection_at INTEGER|"
      "not_sent_first_doc_number INTEGER|not_sent_count INTEGER|network_error TEXT|"
      "ofd_error TEXT|fn_error TEXT|created_at INTEGER|updated_at INTEGER|"
      "deleted_at INTEGER|legal_entity_id INTEGER|fiscal_user_id INTEGER"},
    {"printer", "uuid",
      "uuid TEXT PRIMARY KEY|terminal_user_id INTEGER|type TEXT|name TEXT|data TEXT|"
      "created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"acquiring", "uuid",
      "uuid TEXT PRIMARY KEY|terminal_user_id INTEGER|name TEXT|type TEXT|data TEXT|"
      "payment_type_id INTEGER|legal_entity_id INTEGER|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"scanner", "uuid",
      "uuid TEXT PRIMARY KEY|terminal_user_id INTEGER|type TEXT|name TEXT|data TEXT|"
      "created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"scale", "uuid",
      "uuid TEXT PRIMARY KEY|terminal_user_id INTEGER|protocol TEXT|is_active INTEGER|"
      "is_auto_weight INTEGER|name TEXT|data TEXT|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"legal_entity", "uuid",
      "id INTEGER|uuid TEXT PRIMARY KEY|parent_id INTEGER|type TEXT|taxation TEXT|"
      "name TEXT|reverse_name TEXT|inn TEXT|kpp TEXT|legal_address TEXT|"
      "post_address TEXT|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"discount", "id",
      "id INTEGER|type TEXT NOT NULL|name TEXT NOT NULL|percent INTEGER NOT NULL|"
      "sum INTEGER NOT NULL|description TEXT|entity TEXT NOT NULL|"
      "entity_io_type TEXT NOT NULL|calc_type TEXT NOT NULL|for TEXT|"
      "is_active BOOLEAN DEFAULT FALSE|is_default BOOLEAN DEFAULT FALSE|"
      "is_steps BOOLEAN DEFAULT FALSE|birthday_bonus INTEGER|"
      "birthday_before_days INTEGER|birthday_after_days INTEGER|welcome_bonus INTEGER|"
      "bonus_expired_days INTEGER|schedule TEXT|maximum_payment_with_bonus TEXT|"
      "is_replenishment_with_expense_bonus BOOLEAN DEFAULT TRUE|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"discount_step", "id",
      "id INTEGER|discount_id INTEGER NOT NULL|step INTEGER|percent INTEGER|"
      "up_amount INTEGER|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"kkt_payment_object", "id",
      "id INTEGER|system_code TEXT NOT NULL|system_name TEXT NOT NULL|name TEXT|"
      "created_at INTEGER|updated_at INTEGER"},
    {"tap", "id",
      "id INTEGER|name TEXT NOT NULL|created_by INTEGER|created_at TEXT|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"keg", "uuid",
      "id INTEGER|uuid TEXT NOT NULL|menu_id INTEGER|nomenclature_id INTEGER|"
      "quantity INTEGER|used_quantity INTEGER|tap_id INTEGER|markcode TEXT|"
      "rr_status TEXT|rr_description TEXT|produced_at INTEGER|opened_at INTEGER|"
      "expired_at INTEGER|rotted_at INTEGER|created_by INTEGER|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"keg_action", "uuid",
      "id INTEGER|uuid TEXT NOT NULL|keg_uuid TEXT NOT NULL|quantity INTEGER|"
      "type TEXT NOT NULL|receipt_item_uuid TEXT|tap_id INTEGER|created_by INTEGER|"
      "created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"docs_in_box_marking", "id",
      "id TEXT PRIMARY KEY|name TEXT|gtin TEXT"},
    {"docs_in_box", "uuid",
      "uuid TEXT PRIMARY KEY|operation TEXT|receipt_uuid TEXT|body TEXT|"
      "legal_entity_id INTEGER|nomenclature_id INTEGER|dxbx_item_uuid TEXT|"
      "receipt_item_uuid TEXT|receipt_identity_uuid TEXT|is_send BOOLEAN|answer TEXT|"
      "status TEXT|created_at TEXT|updated_at TEXT|deleted_at INTEGER"},
    {"order_delivery", "uuid",
      "id INTEGER|uuid TEXT|order_uuid TEXT|arrivement_date INTEGER|change INTEGER|"
      "additional_phone_numbers TEXT|client_name TEXT|phone_number TEXT|"
      "pickup_code TEXT|real_phone_number TEXT|created_at INTEGER|updated_at INTEGER|"
      "deleted_at INTEGER"},
    {"order_screen_app", "uuid",
      "uuid TEXT PRIMARY KEY|name TEXT|data TEXT|terminal_user_id INTEGER|"
      "created_by INTEGER|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"promo_image", "uuid",
      "uuid TEXT PRIMARY KEY|name TEXT|is_active INTEGER NOT NULL DEFAULT 1|"
      "image TEXT NOT NULL|is_order_screen INTEGER DEFAULT 1|"
      "is_queue INTEGER DEFAULT 1|start_at TEXT|end_at TEXT|schedule TEXT|"
      "timeout INTEGER|created_by TEXT|created_at TEXT|updated_at TEXT|"
      "deleted_at TEXT"},
    {"warehouse", "uuid",
      "id INTEGER|uuid TEXT|point_id INTEGER|is_active BOOLEAN|name TEXT|address TEXT|"
      "created_by INTEGER|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"warehouse_remaining", "id",
      "id INTEGER|warehouse_id INTEGER|nomenclature_id INTEGER|recipe_id INTEGER|"
      "quantity NUMERIC|price NUMERIC|amount NUMERIC|critical_quantity NUMERIC|"
      "reserved_quantity NUMERIC|created_at INTEGER|updated_at INTEGER"},
    {"warehouse_writeoff_reason", "id",
      "id INTEGER|uuid TEXT|name TEXT|for_writeoff BOOLEAN DEFAULT 1|"
      "for_receipt_item BOOLEAN DEFAULT 0|created_by INTEGER|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"http_sync", "none",
      "id INTEGER PRIMARY KEY AUTOINCREMENT|uuid TEXT NOT NULL|"
      "entity_uuid TEXT NOT NULL|name TEXT NOT NULL|body TEXT NOT NULL|"
      "is_sync NUMERIC NOT NULL|updated_by INTEGER|updated_at INTEGER"},
    {"nomenclature_category", "uuid",
      "id INTEGER|uuid TEXT|parent_id TEXT|name TEXT|image TEXT|created_at INTEGER|"
      "updated_at INTEGER|deleted_at INTEGER"},
    {"nomenclature_packaging", "id",
      "id INTEGER|nomenclature_id INTEGER|name TEXT|multiplier NUMERIC|"
      "created_by INTEGER|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"supplier", "uuid",
      "id INTEGER|uuid TEXT|name TEXT|balance NUMERIC|phone TEXT|inn TEXT|kpp TEXT|"
      "parent_id INTEGER|type TEXT|reverse_name TEXT|email TEXT|firstname TEXT|"
      "lastname TEXT|patronymic TEXT|legal_address TEXT|post_address TEXT|"
      "created_by INTEGER|created_at INTEGER|updated_at INTEGER|deleted_at INTEGER"},
    {"receipt_manual_item", "uuid",
      "id INTEGER|uuid TEXT|receipt_manual_uuid TEXT|nomenclature_uuid TEXT|name TEXT|"
      "price INTEGER|quantity INTEGER|total INTEGER|vat TEXT|created_by INTEGER|"
      "created_at TEXT|updated_at TEXT|deleted_at TEXT"},
    {"receipt_manual", "uuid",
      "id INTEGER|uuid TEXT|shift_uuid TEXT|legal_entity_uuid TEXT|invoice_uuid TEXT|"
      "type TEXT|taxation TEXT|correction_type TEXT|correction_base_date TEXT|"
      "correction_base_number INTEGER|cash INTEGER|cashless INTEGER|other INTEGER|"
      "credit INTEGER|prepay INTEGER|total INTEGER|created_by INTEGER|created_at TEXT|"
      "updated_at TEXT|deleted_at TEXT"},
    {"table_booking", "uuid",
      "uuid TEXT NOT NULL|order_uuid TEXT|number_guests INTEGER|start_at TEXT|"
      "end_at TEXT|min_order_amount INTEGER|phone_number TEXT|name TEXT|comment TEXT|"
      "created_by INTEGER|created_at TEXT NOT NULL|updated_at TEXT NOT NULL|"
      "deleted_at TEXT"},
    {"table_booking_to_table", "uuid",
      "uuid TEXT NOT NULL|table_booking_uuid TEXT|table_uuid TEXT|created_by INTEGER|"
      "created_at TEXT NOT NULL|updated_at TEXT NOT NULL|deleted_at TEXT"},
    {"receipt_item_status_at", "uuid",
      "id INTEGER|uuid TEXT|receipt_item_uuid TEXT|preparing_at INTEGER|"
      "ready_at INTEGER|created_by INTEGER|created_at INTEGER NOT NULL|"
      "updated_at INTEGER NOT NULL|deleted_at INTEGER"},
    {"flow_commands_hash", "none",
      "id INTEGER PRIMARY KEY AUTOINCREMENT|flow_name TEXT NOT NULL|"
      "command_name TEXT NOT NULL|entity_uuid TEXT NOT NULL|flow_args TEXT NOT NULL|"
      "is_finished BOOLEAN DEFAULT FALSE|error_message TEXT|error_description TEXT"},
    };
    return tables;
}

// One column as PRAGMA table_info reports it.
struct Column
{
    // The declared type as written, without constraints: "INTEGER" for "id INTEGER PRIMARY KEY
    // AUTOINCREMENT".
    QString type;
    // Set only by a written NOT NULL. SQLite does not report it for "uuid TEXT PRIMARY KEY", and
    // parseColumn() does not derive it from the key either, so both sides agree.
    bool notNull = false;
    // Text defaults keep their quotes, so 'created' is stored with them and an empty text default
    // ('') still differs from no default.
    QString defaultValue; // as written in the declaration; empty: none
    // True for a column at any position of the primary key; the position itself is not kept.
    bool primaryKey = false;

    // The name and place of a column are not part of the comparison. Two tables with the same
    // columns in another order are equal after byName() but differ when their Layouts are
    // compared.
    bool operator==(const Column &o) const
    {
        // Default values are compared as text too, so 0 and FALSE are a difference although SQLite
        // stores the same value for both.
        return type == o.type && notNull == o.notNull && defaultValue == o.defaultValue
               && primaryKey == o.primaryKey;
    }
};

// The text for one side of a schemaDiff() entry. "is_active INTEGER NOT NULL DEFAULT 1" gives
// "INTEGER NOT NULL DEFAULT 1", and a column without constraints gives its type alone.
inline QString describe(const Column &c)
{
    // One arg() call with all four texts fills the places in a single pass, so a percent sign and
    // digit inside a default would not be taken for a place to fill.
    return QStringLiteral("%1%2%3%4")
        .arg(c.type, c.notNull ? QStringLiteral(" NOT NULL") : QString(),
             c.defaultValue.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + c.defaultValue,
             c.primaryKey ? QStringLiteral(" PK") : QString());
}

// Columns of a table in declared order.
using Layout = QList<QPair<QString, Column>>;

// Reads "name DECLARATION" as SQLite does for PRAGMA table_info.
inline QPair<QString, Column> parseColumn(const QString &text)
{
    // Example: "is_printed INTEGER DEFAULT 0" splits into the name "is_printed" and the rest
    // "INTEGER DEFAULT 0", which gives the default "0" and the type "INTEGER". The text must
    // contain a blank after the name.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QString name = text.left(blank);
    QString rest = text.mid(blank + 1);
    Column c;
    // Takes the characters up to the next blank, quotes included, which is how table_info reports
    // a default. A default written in expectedSchema() therefore has to be free of blanks.
    static const QRegularExpression defaultRe(QStringLiteral("\\bDEFAULT (\\S+)"));
    const auto m = defaultRe.match(rest);
    if (m.hasMatch())
        c.defaultValue = m.captured(1);
    // A plain search in the whole declaration, so the order in which the constraints are written
    // does not matter.
    c.notNull = rest.contains(QLatin1String("NOT NULL"));
    c.primaryKey = rest.contains(QLatin1String("PRIMARY KEY"));
    // Cuts from the first constraint to the end of the text. AUTOINCREMENT goes with it, since it
    // follows PRIMARY KEY; table_info does not report it either.
    static const QRegularExpression typeEnd(QStringLiteral("\\s+(NOT NULL|DEFAULT|PRIMARY KEY).*$"));
    // remove() changes rest itself, so the default, NOT NULL and PRIMARY KEY have to be read
    // before this line.
    c.type = rest.remove(typeEnd).trimmed();
    return {name, c};
}

// Keeps the declared order, so comparing the result with readLayout() also finds columns that have
// moved.
inline Layout expectedLayout(const ExpectedTable &t)
{
    Layout layout;
    // split() keeps empty parts, so a '|' at the very end of the text would add a column without a
    // name.
    for (const QString &col : QString::fromLatin1(t.columns).split(QLatin1Char('|')))
        layout << parseColumn(col);
    return layout;
}

// An empty result stands for a table that does not exist as well as for a failed query, because
// table_info returns no rows, and no error, for an unknown table.
inline Layout readLayout(const QSqlDatabase &db, const QString &table)
{
    Layout layout;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        return layout;
    while (q.next()) {
        Column c;
        c.type = q.value(QStringLiteral("type")).toString();
        c.notNull = q.value(QStringLiteral("notnull")).toInt() != 0;
        // NULL when the column has no default; toString() makes that an empty string, the same
        // value parseColumn() leaves.
        c.defaultValue = q.value(QStringLiteral("dflt_value")).toString();
        c.primaryKey = q.value(QStringLiteral("pk")).toInt() != 0;
        layout << qMakePair(q.value(QStringLiteral("name")).toString(), c);
    }
    return layout;
}

// Drops the order of the columns, for comparisons where only their names and declarations matter.
// Names are compared with case, so "Id" and "id" would be two different columns.
inline QMap<QString, Column> byName(const Layout &layout)
{
    QMap<QString, Column> map;
    for (const auto &p : layout)
        map.insert(p.first, p.second);
    return map;
}

// Tables of a database without SQLite's own, sorted.
inline QStringList tableNames(const QSqlDatabase &db)
{
    // Stays empty when the query fails, so a closed connection looks like a database without
    // tables.
    QStringList names;
    QSqlQuery q(db);
    // SQLite creates sqlite_sequence by itself as soon as a table uses AUTOINCREMENT; it is
    // filtered out because expectedSchema() does not list it.
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                          "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Unique indexes of a table as sorted lists of their columns.
inline QStringList uniqueKeys(const QSqlDatabase &db, const QString &table)
{
    // Each key is one text: "uuid" for a key of one column, "a,b" for a key of two.
    QStringList keys;
    QSqlQuery q(db);
    // This also lists the indexes SQLite makes for UNIQUE and PRIMARY KEY constraints. An INTEGER
    // PRIMARY KEY has no index, as it is the rowid itself; it shows only in Column::primaryKey.
    q.exec(QStringLiteral("PRAGMA index_list(\"%1\")").arg(table));
    QStringList indexes;
    while (q.next())
        if (q.value(QStringLiteral("unique")).toInt())
            indexes << q.value(QStringLiteral("name")).toString();
    // The index names serve only to find the columns and are not returned: SQLite numbers the
    // automatic ones, so they may differ between tables with the same keys.
    for (const QString &index : indexes) {
        QSqlQuery info(db);
        info.exec(QStringLiteral("PRAGMA index_info(\"%1\")").arg(index));
        QStringList cols;
        while (info.next())
            cols << info.value(QStringLiteral("name")).toString();
        // (a, b) and (b, a) forbid the same pairs of values, so they should give the same text.
        cols.sort();
        keys << cols.join(QLatin1Char(','));
    }
    keys.sort();
    // A column set covered by two unique indexes counts once, so declaring the same key twice
    // makes no difference in a comparison.
    keys.removeDuplicates();
    return keys;
}

// The whole content of a database as text: every object's SQL and every row
// of every table, in a stable order.
inline QString dump(const QSqlDatabase &db)
{
    // Meant for comparing two states of a database, for instance before and after a step that
    // should change nothing. Separators inside values are not escaped, so the text cannot be split
    // back into its values reliably.
    QString out;
    QSqlQuery q(db);
    // Without ORDER BY, SQLite promises no order, and two equal databases could give different
    // texts. Indexes made for constraints have no SQL of their own and appear with an empty text.
    q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    QStringList tables;
    while (q.next()) {
        out += q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
               + q.value(2).toString() + QLatin1Char('\n');
        // SQLite's own tables are not left out here, so a changed AUTOINCREMENT counter in
        // sqlite_sequence shows up in the dump.
        if (q.value(0).toString() == QLatin1String("table"))
            tables << q.value(1).toString();
    }
    for (const QString &table : tables) {
        QSqlQuery rows(db);
        // Sorting by rowid works for any table, whatever its columns are, but needs a table that
        // has a rowid, so not one declared WITHOUT ROWID.
        rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        while (rows.next()) {
            QStringList values;
            const QSqlRecord r = rows.record();
            // NULL is written out, so that it differs from an empty text, which leaves nothing
            // between the separators.
            for (int i = 0; i < r.count(); ++i)
                values << (r.isNull(i) ? QStringLiteral("NULL") : r.value(i).toString());
            out += table + QStringLiteral(": ") + values.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }
    return out;
}

// Returns the first column of each row as text; further columns are ignored.
inline QStringList column(const QSqlDatabase &db, const QString &sql)
{
    QStringList values;
    QSqlQuery q(db);
    // After a failure the loop below finds no rows and the result is empty, as for a query that
    // matches nothing. The warning is what tells the two apart.
    if (!q.exec(sql))
        qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    while (q.next())
        values << (q.isNull(0) ? QStringLiteral("NULL") : q.value(0).toString());
    return values;
}

// Runs one statement with its values bound by position: the first value goes to the first '?'.
// Qt's SQLite driver refuses a text with a second statement after the first, so a script has to be
// passed piece by piece.
inline bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    // Errors in the text itself, such as a wrong keyword or an unknown table, already show here,
    // before any value is bound.
    if (!q.prepare(sql)) {
        qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    // Errors that depend on the data show here, such as a broken NOT NULL or UNIQUE rule, and also
    // a number of values that does not match the placeholders.
    if (!q.exec()) {
        qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Checks what a second insert with the key of a first one does: "none" adds a
// row, "<column>!" is refused, "<column>" replaces the first row. Every
// NOT NULL column gets a value. Returns an empty text when the table behaves
// so, else what went wrong.
inline QString checkConflictRule(const QSqlDatabase &db, const QString &table, const QString &key)
{
    // The test rows stay in the table. Run this on a database that may be changed, with no rows
    // holding 'a' or 'b' in the marker column, as those would be counted too.
    const Layout layout = readLayout(db, table);
    // "req_id!" becomes "req_id". "none" stays as it is and matches no column, so in that case no
    // column gets the repeated key value.
    const QString keyColumn = key.endsWith(QLatin1Char('!')) ? key.chopped(1) : key;
    // An INTEGER PRIMARY KEY is the rowid: it refuses a text such as 'a', and SQLite numbers it
    // when it is left out. It is therefore neither used as the marker nor filled by the insert.
    const auto isRowId = [](const Column &c) { return c.primaryKey && c.type == QLatin1String("INTEGER"); };
    // The column that tells the two rows apart.
    QString marker;
    // For the table tap with the key "id" this picks name; for sync with the key "none" it skips
    // the rowid column id and picks uuid.
    for (const auto &col : layout)
        if (col.first != keyColumn && !isRowId(col.second)) {
            marker = col.first;
            break;
        }
    // Also the result for a table that does not exist, since its layout is empty.
    if (marker.isEmpty())
        return QStringLiteral("no marker column");

    // Builds and runs one insert. Both calls use the same key and differ only in the tag, so the
    // rows left afterwards show which insert won.
    const auto insert = [&](const QString &tag) {
        QStringList names;
        QVariantList values;
        for (const auto &col : layout) {
            if (col.first == keyColumn) {
                names << col.first;
                // The same value each time, to force the conflict. A TEXT column stores it as '7',
                // so it collides with itself there too.
                values << QVariant(7);
            } else if ((col.first == marker || col.second.notNull) && !isRowId(col.second)) {
                // Columns that may be NULL are left out and get their default. The tag may go into
                // a column of any of the declared types: SQLite keeps a text that is not a number
                // as text, even in an INTEGER column.
                names << col.first;
                values << tag;
            }
        }
        QStringList marks;
        // One placeholder for each name, so that names, placeholders and values have the same
        // count.
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(db);
        // For tap this gives INSERT INTO "tap" ("id", "name") VALUES (?,?) with 7 and 'a'. The
        // quotes allow column names that are SQL keywords, such as for in discount.
        q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                      .arg(table, names.join(QStringLiteral("\", \"")), marks.join(QLatin1Char(','))));
        for (const QVariant &v : values)
            q.addBindValue(v);
        // The result of prepare() is not looked at by itself; a statement that could not be
        // prepared fails here as well.
        return q.exec();
    };
    if (!insert(QStringLiteral("a")))
        return QStringLiteral("first insert failed");
    // A failure is not an error yet: for a key with '!' it is the expected outcome.
    const bool second = insert(QStringLiteral("b"));
    // Reads back which of the two rows exist. The order by rowid gives 'a' before 'b' when both
    // were added, as the comparison below expects.
    const QStringList markers = column(
        db, QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%1\" IN ('a', 'b') ORDER BY rowid")
                .arg(marker, table));
    // The three outcomes: "none" leaves a and b, a key with '!' leaves a and the second insert
    // fails, and any other key leaves only b.
    QStringList expected;
    bool expectSecond = true;
    if (key == QLatin1String("none")) {
        expected = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    } else if (key.endsWith(QLatin1Char('!'))) {
        expectSecond = false;
        expected = QStringList{QStringLiteral("a")};
    } else {
        expected = QStringList{QStringLiteral("b")};
    }
    // Both the result and the rows are checked. An insert that succeeds but is silently ignored
    // would leave a instead of b, which the result alone would not show.
    if (second != expectSecond || markers != expected)
        return QStringLiteral("%1: second insert %2, rows %3")
            .arg(table, second ? QStringLiteral("succeeded") : QStringLiteral("failed"),
                 markers.join(QLatin1Char(',')));
    return QString();
}

// The layout of a whole database: per table its columns by name and its
// unique keys.
struct Schema
{
    // Table name to column name to declaration. The order of the columns is lost here, see
    // byName().
    QMap<QString, QMap<QString, Column>> columns;
    // The texts of uniqueKeys() for each table. readSchema() gives every table an entry in both
    // maps, with an empty list when it has no unique key.
    QMap<QString, QStringList> keys;
};

// The result is a copy of what the database holds now. It can be kept while the database is
// changed, or after the connection is closed, and compared later.
inline Schema readSchema(const QSqlDatabase &db)
{
    Schema schema;
    for (const QString &t : tableNames(db)) {
        schema.columns.insert(t, byName(readLayout(db, t)));
        schema.keys.insert(t, uniqueKeys(db, t));
    }
    return schema;
}

// Differences by table and column name: missing or extra tables, missing or
// extra columns, columns whose declared type, NOT NULL, default or key
// differ, and unique keys that differ. Each entry reads "table" or
// "table.column", a colon and the detail; sorted.
inline QStringList schemaDiff(const Schema &a, const Schema &b)
{
    // A column in both schemas with another type gives an entry such as "menu.vat: TEXT /
    // INTEGER", with the value of the first schema before the slash. Equal schemas give an empty
    // list.
    QStringList diff;
    for (auto t = a.columns.cbegin(); t != a.columns.cend(); ++t) {
        // A table missing from the second schema gives a single entry; going on would add one more
        // for each of its columns.
        if (!b.columns.contains(t.key())) {
            diff << t.key() + QStringLiteral(": only in first");
            continue;
        }
        const auto &colsA = t.value();
        const auto colsB = b.columns.value(t.key());
        // Finds the columns that are missing from the second schema or differ. Those that only the
        // second one has cannot turn up here and are found by the next loop.
        for (auto it = colsA.cbegin(); it != colsA.cend(); ++it) {
            if (!colsB.contains(it.key()))
                diff << t.key() + QLatin1Char('.') + it.key() + QStringLiteral(": only in first");
            else if (!(colsB.value(it.key()) == it.value()))
                diff << t.key() + QLatin1Char('.') + it.key() + QStringLiteral(": ") + describe(it.value())
                            + QStringLiteral(" / ") + describe(colsB.value(it.key()));
        }
        for (auto it = colsB.cbegin(); it != colsB.cend(); ++it)
            if (!colsA.contains(it.key()))
                diff << t.key() + QLatin1Char('.') + it.key() + QStringLiteral(": only in second");
        // Both lists come sorted and without duplicates from uniqueKeys(), so comparing them
        // directly does not depend on the order in which the indexes were created.
        if (a.keys.value(t.key()) != b.keys.value(t.key()))
            diff << t.key() + QStringLiteral(": unique keys ") + a.keys.value(t.key()).join(QLatin1Char(';'))
                        + QStringLiteral(" / ") + b.keys.value(t.key()).join(QLatin1Char(';'));
    }
    // Tables in both schemas were compared above, so only those missing from the first are left to
    // report.
    for (auto t = b.columns.cbegin(); t != b.columns.cend(); ++t)
        if (!a.columns.contains(t.key()))
            diff << t.key() + QStringLiteral(": only in second");
    // Brings the entries of the separate loops into one fixed order, so that a test can compare
    // the whole list.
    diff.sort();
    return diff;
}

// Both connections have to be open: one that is not reads as a database without tables.
inline QStringList schemaDiff(const QSqlDatabase &a, const QSqlDatabase &b)
{
    return schemaDiff(readSchema(a), readSchema(b));
}

// The names ("table" or "table.column") of the entries of a difference.
inline QStringList diffNames(const QStringList &diff)
{
    QStringList names;
    // Cuts at the first colon: "menu.vat: only in first" becomes "menu.vat". This needs table and
    // column names without a colon.
    for (const QString &d : diff)
        names << d.left(d.indexOf(QLatin1Char(':')));
    // Cutting off the detail can change the order, so the sorting of schemaDiff() is not enough.
    // "menu.vat: ..." sorts before "menu: ..." because '.' comes before ':', but "menu" sorts
    // before "menu.vat".
    names.sort();
    return names;
}

// ---------------------------------------------------------------------------
// A private application-local data folder: XDG_DATA_HOME points at a
// temporary directory for the life of the object.
class DataFolder
{
public:
    // Create the object before the program asks for its data folder: a path that was read earlier
    // still points at the old place. The variable belongs to the whole process, so other threads
    // see the change too.
    DataFolder()
    {
        // Read before the next line overwrites it.
        m_old = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    }
    // The body runs before the members are destroyed, so the variable points at the old place
    // again before the temporary directory is deleted.
    ~DataFolder()
    {
        // qgetenv() returns an empty value both for an unset variable and for an empty one, so
        // both end up unset. QStandardPaths treats the two alike.
        if (m_old.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_old);
    }

    QString appDataPath() const
    {
        // Qt adds the organization and application names to the path, so it changes when a test
        // sets them later. The call only works out the path and does not create the folder.
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    // Worked out anew on each call; neither the folder nor the file has to exist.
    QString databasePath() const { return appDataPath() + QStringLiteral("/point.db"); }

private:
    // Removes the directory and everything in it when the object is destroyed, so files to be
    // looked at afterwards have to be copied out first.
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// A second connection to a database file, for looking at it from outside the
// service.
class Inspector
{
public:
    // Two inspectors at the same time need different names: Qt replaces an existing connection
    // when a new one is added under its name.
    explicit Inspector(const QString &path, const QString &name = QStringLiteral("inspector"))
        : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // A failure is not reported here; a test can see it from db().isOpen().
        db.open();
        // Test files need no durability; this keeps building them quick.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    // Queries and copies of db() that a test still holds have to be gone by now, or Qt warns that
    // the connection is still in use and their queries stop working.
    ~Inspector()
    {
        {
            // The inner block ends the life of this copy before removeDatabase() is called, which
            // needs the connection to have no users left. The false keeps Qt from opening a closed
            // connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Returns the connection as it is, without opening it again when it is closed. Qt allows its
    // use only on the thread that created it, so the inspector stays on one thread.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Empty for a file that cannot be opened as well as for an empty one. In WAL mode recent changes
// may still be in the separate -wal file, so equal bytes of the main file do not prove that
// nothing was written.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ---------------------------------------------------------------------------
// Records of the logger and Qt messages, captured while the object lives.
struct LogRecord
{
    // The source names are copied into strings, so a record stays valid whatever happens to the
    // pointers the logger passed.
    QString text;
    QString file;
    QString function;
    int line;
    // The number the logger passes, kept unchanged.
    int level;
};

struct QtMessage
{
    QtMsgType type;
    QString text;
    // Empty when the message came without a category.
    QString category;
    // True when at least one of file, function and line was given. Qt leaves them out in release
    // builds unless QT_MESSAGELOGCONTEXT is defined.
    bool hasContext;
};

// Use one object at a time: the lists are shared by all objects, a new one empties them, and the
// end of any of them switches the logger's hook off.
class LogCapture
{
public:
    LogCapture()
    {
        // Records of an earlier capture are still in the lists, since the destructor leaves them
        // there. They are emptied before the hooks are set, so no new record is lost.
        clear();
        Logger::writeToDb = &LogCapture::write;
        // handle() does not pass messages on, so the handler installed before, which is Qt Test's
        // own in a running test, does not see them while the object lives.
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // The captured records stay readable through the static functions until the next capture
    // starts or clear() is called.
    ~LogCapture()
    {
        // Set to null, not to what it was before the capture; a test that had its own hook has to
        // set it again.
        Logger::writeToDb = nullptr;
        qInstallMessageHandler(m_previous);
    }

    // Copies of their own, taken under the lock: the program logs from pool
    // threads while a test reads. A shared QList copy would not do: the
    // reader's detach copies the elements outside the lock while the next
    // append, seeing the list unshared again, moves them.
    static QList<LogRecord> records()
    {
        std::lock_guard<std::mutex> lock(mutex());
        const QList<LogRecord> &store = recordStore();
        // Building the list from iterators copies the elements now, while the lock is held.
        // Returning the store itself would only share its data.
        return QList<LogRecord>(store.cbegin(), store.cend());
    }
    static QList<QtMessage> messages()
    {
        std::lock_guard<std::mutex> lock(mutex());
        const QList<QtMessage> &store = messageStore();
        // An element-wise copy for the same reason as in records().
        return QList<QtMessage>(store.cbegin(), store.cend());
    }

    static QStringList texts()
    {
        QStringList list;
        // records() is called once and returns a copy, so the lock is free during the loop and
        // records added meanwhile are not seen.
        for (const LogRecord &r : records())
            list << r.text;
        return list;
    }

    // Records whose text starts with the prefix.
    static QList<LogRecord> matching(const QString &prefix)
    {
        // Keeps the order of logging, so the first element is the earliest match. The comparison
        // is case-sensitive.
        QList<LogRecord> list;
        for (const LogRecord &r : records())
            if (r.text.startsWith(prefix))
                list << r;
        return list;
    }

    static void clear()
    {
        // One lock for both lists, so another thread cannot add to one of them between the two
        // calls.
        std::lock_guard<std::mutex> lock(mutex());
        recordStore().clear();
        messageStore().clear();
    }

private:
    // Guards both lists. It is not recursive, so code that holds it must not log or print a Qt
    // message: write() or handle() would then wait for a lock its own thread already has.
    static std::mutex &mutex()
    {
        // Created on first use, and a single one for the whole program even when several source
        // files include this header, as functions defined in a class are inline.
        static std::mutex m;
        return m;
    }
    // Static like the functions that fill it: a Qt message handler is a plain function and gets no
    // object to store its records in.
    static QList<LogRecord> &recordStore()
    {
        static QList<LogRecord> list;
        return list;
    }
    static QList<QtMessage> &messageStore()
    {
        static QList<QtMessage> list;
        return list;
    }
    // Called on whichever thread logs, hence the lock.
    static void write(const QString &text, const char *file, const char *function, int line,
                      int level)
    {
        std::lock_guard<std::mutex> lock(mutex());
        recordStore().append({text, QString::fromUtf8(file), QString::fromUtf8(function), line, level});
    }
    // Only stores the message. After a fatal one Qt still ends the program once the handler
    // returns, so a capture cannot keep a test alive through qFatal().
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        // The category pointer may be null, which is replaced by an empty text here.
        messageStore().append({type, text, QString::fromUtf8(context.category ? context.category : ""),
                           context.file != nullptr || context.function != nullptr
                               || context.line != 0});
    }

    // The handler to put back. If it is null, qInstallMessageHandler() returns to Qt's default
    // handler.
    QtMessageHandler m_previous = nullptr;
};

// ---------------------------------------------------------------------------
// A message presenter that records what it was asked to show.
class RecordingPresenter : public IMessagePresenter
{
public:
    // One request to show a message, with the texts exactly as they were passed.
    struct Call
    {
        QString title;
        QString text;
    };
    // Returns at once and opens no window, so a test does not wait for somebody to close it. There
    // is no lock here: calls from another thread must have ended before the test reads the list.
    void critical(const QString &title, const QString &text) override { calls << Call{title, text}; }
    // In the order of the calls. It is not emptied by itself, so a test that checks several steps
    // with one presenter has to clear it in between.
    QList<Call> calls;
};

} // namespace dbtest
