/*
 * Checks the column lists, start values, change marks and read rules of the order, receipt, shift,
 * menu, client, KKT task, manual receipt and log records. For the table-driven tests, recordForms
 * builds a record by name and formsOf reduces it to a Forms value, so one test body can handle
 * many types. A value is then followed through row text, JSON, bound form and the type SQLite
 * stores for it. The remaining tests use the record classes directly for setter bits, upserts,
 * copies and special start values. Each run gets its own database in m_db.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "entities/chzlog.h"
#include "entities/client.h"
#include "entities/kkttask.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptmanual.h"
#include "entities/receiptmanualitem.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/shifttransaction.h"
#include "entitytestsupport.h"
#include "repos/entityrepo.h"
#include "schemafixture.h"

using testsupport::TempDatabase;

namespace {

// The forms of one record built by fromJson from a starting object.
struct Forms
{
    QString table;
    QStringList columns;
    QString row;
    QJsonObject json;
    QJsonObject changed;
    // Same positions as columns, so one index found there serves this list and the split row text
    // alike.
    QVariantList bound;
    // Taken after fromJson and before any setter, so it shows whether reading alone marks
    // something.
    quint64 mask = 0;
    // Stores the record when called, not when the Forms value is built. Tests that only look at
    // the forms therefore write nothing to the database.
    std::function<QFuture<void>()> insert;
};

// T has to offer fromJson, the calls used below and a changedMask, and EntityRepo::insert must
// accept it. The type is gone from the result, which is what lets records of different types share
// a test.
template<typename T>
Forms formsOf(const QJsonObject &init)
{
    T r;
    r.fromJson(init);
    Forms f;
    f.table = r.tableName();
    f.columns = r.columns();
    f.row = r.toRow();
    f.json = r.toJson();
    f.changed = r.changedToJson();
    f.bound = r.rowValues();
    f.mask = r.changedMask;
    // The record is captured by value because r ends with this function, while the stored function
    // is called later by the test.
    f.insert = [r] { return EntityRepo::insert(r); };
    return f;
}

// Every record with the fields its table requires (NOT NULL columns) and
// all else at its start value.
Forms recordForms(const QString &name)
{
    // Built once, but it holds functions rather than finished forms, so each call makes a new
    // record and no test sees another's values.
    static const QHash<QString, std::function<Forms()>> makers{
        {"Order", [] { return formsOf<Order>({{"uuid", "o-1"}}); }},
        {"Receipt",
         [] { return formsOf<Receipt>({{"uuid", "r-1"}, {"shift_uuid", "s-1"}, {"order_uuid", "o-1"}}); }},
        {"ReceiptItem", [] { return formsOf<ReceiptItem>({{"uuid", "ri-1"}, {"receipt_uuid", "r-1"}}); }},
        {"Shift",
         [] { return formsOf<Shift>({{"uuid", "s-1"}, {"type", "general"}, {"created_at", 100}}); }},
        {"ReceiptPayment",
         [] {
             return formsOf<ReceiptPayment>(
                 {{"uuid", "p-1"}, {"payment_type_id", 1}, {"receipt_uuid", "r-1"}});
         }},
        {"ShiftTransaction",
         [] {
             return formsOf<ShiftTransaction>(
                 {{"uuid", "t-1"}, {"shift_uuid", "s-1"}, {"type", "expense"}});
         }},
        {"Menu",
         [] {
             return formsOf<Menu>({{"id", 1}, {"uuid", "m-1"}, {"name", "Soup"}, {"created_at", 1},
                                   {"updated_at", 2}});
         }},
        {"Client", [] { return formsOf<Client>({{"uuid", "c-1"}}); }},
        {"KktTask",
         [] {
             // The body is the text "{}" and not a nested object. The values here hold no comma,
             // which rowValues depends on.
             return formsOf<KktTask>({{"uuid", "k-1"}, {"kkt_uuid", "kkt"}, {"kkt_name", "Острел"},
                                      {"name", "sell"}, {"body", "{}"}});
         }},
        {"ReceiptManual", [] { return formsOf<ReceiptManual>({{"uuid", "rm-1"}}); }},
        {"ReceiptManualItem", [] { return formsOf<ReceiptManualItem>({{"uuid", "rmi-1"}}); }},
    };
    // A name that is not in the table gives an empty std::function, and calling that throws
    // std::bad_function_call. Data rows must therefore use exactly these keys.
    return makers.value(name)();
}

QString jsonText(const QJsonValue &v)
{
    // A single value cannot be a JSON document, so it goes through a one-element array whose
    // brackets are then cut off: "[false]" becomes "false".
    const QByteArray doc = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// Removes the brackets and splits at every comma, also inside quotes. A start value with a comma
// would make the parts outnumber the columns and fail the size check in columnLists.
QStringList rowValues(const QString &row)
{
    return row.mid(1).chopped(1).split(QLatin1Char(','));
}

} // namespace

class TstRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Called again for each data row, so zeroValues finds only the one record it has just
    // inserted.
    void init();
    void cleanup();

    void columnLists_data();
    void columnLists();
    void zeroValues_data();
    void zeroValues();
    void readRecordsCarryOnlyFixedEntries_data();
    void readRecordsCarryOnlyFixedEntries();
    void settersMarkTheirBits();
    void shiftIsOpened_data();
    void shiftIsOpened();
    void menuLimitsStartAtHundred();
    void menuKeepsIsModOnUpsert();
    void receiptManualForms();
    void chzLogForms();
    void chzLogReadAndCopy();

private:
    // Holds the database of the running case. The _data slots run before it is set and must not
    // use it.
    std::unique_ptr<TempDatabase> m_db;
};

void TstRecords::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(schemafixture::createTables(m_db->db()));
}

void TstRecords::cleanup()
{
    // The wait comes first so that no pool job is still at work when the database is destroyed on
    // the next line.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

void TstRecords::columnLists_data()
{
    QTest::addColumn<QString>("record");
    // Counts the columns the record lists, with the closing uuid, created_at and updated_at
    // included. A column added to a record means raising its number here.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("table");

    QTest::newRow("Order") << "Order" << 24 << "order";
    QTest::newRow("Receipt") << "Receipt" << 24 << "receipt";
    QTest::newRow("ReceiptItem") << "ReceiptItem" << 40 << "receipt_item";
    QTest::newRow("Shift") << "Shift" << 17 << "shift";
    QTest::newRow("ReceiptPayment") << "ReceiptPayment" << 11 << "receipt_payment";
    QTest::newRow("ShiftTransaction") << "ShiftTransaction" << 15 << "shift_transaction";
    QTest::newRow("Menu") << "Menu" << 45 << "menu";
    QTest::newRow("Client") << "Client" << 18 << "client";
    QTest::newRow("KktTask") << "KktTask" << 14 << "kkt_task";
    QTest::newRow("ReceiptManual") << "ReceiptManual" << 20 << "receipt_manual";
    QTest::newRow("ReceiptManualItem") << "ReceiptManualItem" << 13 << "receipt_manual_item";
}

void TstRecords::columnLists()
{
    QFETCH(QString, record);
    QFETCH(int, count);
    QFETCH(QString, table);

    const Forms f = recordForms(record);
    QCOMPARE(f.table, table);
    QCOMPARE(f.columns.size(), count);
    // With 24 columns this takes positions 21 to 23. Receipt and Shift also have times among their
    // own columns, but the closing three are the same for every record in the table.
    QCOMPARE(f.columns.mid(count - 3), QStringList({"uuid", "created_at", "updated_at"}));
    // Row text and bound values have no names, so each must have exactly as many entries as there
    // are columns.
    QCOMPARE(rowValues(f.row).size(), count);
    QCOMPARE(f.bound.size(), count);

    // Every column is one of the table's.
    const QList<QSqlRecord> info =
        entitytest::rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    QStringList tableColumns;
    for (const QSqlRecord &r : info)
        tableColumns.append(r.value(0).toString());
    for (const QString &c : f.columns)
        QVERIFY2(tableColumns.contains(c), qPrintable(c));
}

// Each row follows one untouched column through four places. The pattern to look for is whether 0
// or empty means "no value", giving NULL, or is a real value that is kept.
void TstRecords::zeroValues_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("row");      // value in toRow()
    QTest::addColumn<QString>("json");     // value in toJson()
    QTest::addColumn<QString>("stored");   // typeof() of the stored value

    auto add = [](const char *rec, const char *col, const char *row, const char *json, const char *stored) {
        QTest::addRow("%s.%s", rec, col) << rec << col << row << json << stored;
    };
    add("Order", "id", "NULL", "null", "null");
    add("Order", "discount_id", "NULL", "null", "null");
    add("Order", "created_by", "NULL", "null", "null");
    add("Order", "number_guests", "NULL", "null", "null");
    add("Order", "status", "NULL", "null", "null");  // the column's default does not apply
    // Flags are never NULL in these rows: false is 0 in SQL and is stored as an integer.
    add("Order", "is_paid", "0", "false", "integer");

    add("Receipt", "total_amount", "0", "0", "integer");
    add("Receipt", "reset_amount", "0", "0", "integer");
    add("Receipt", "discount_amount", "0", "0", "integer");
    add("Receipt", "discount_id", "NULL", "null", "null");
    add("Receipt", "created_by", "NULL", "null", "null");
    // created_at is listed twice in the row, NULL first and 0 at the end. JSON has room for one
    // such key and shows 0, while the database keeps the NULL.
    add("Receipt", "created_at", "NULL", "0", "null");  // first of the two values counts
    add("Receipt", "is_paid", "0", "false", "integer");

    add("ReceiptItem", "price", "0", "0", "integer");
    add("ReceiptItem", "menu_price", "0", "0", "integer");
    add("ReceiptItem", "total", "0", "0", "integer");
    // created_by is 0 here but NULL for Order, Receipt and Shift, so the treatment of zero cannot
    // be told from the column's name and must be looked up per record.
    add("ReceiptItem", "created_by", "0", "0", "integer");
    add("ReceiptItem", "recipe_price", "0", "0", "integer");
    add("ReceiptItem", "quantity", "0", "0", "integer");  // not the column's default 1
    add("ReceiptItem", "menu_id", "NULL", "null", "null");
    add("ReceiptItem", "discount_id", "NULL", "null", "null");
    add("ReceiptItem", "recipe_id", "NULL", "null", "null");
    add("ReceiptItem", "status", "NULL", "null", "null");

    add("Shift", "number", "0", "0", "integer");
    add("Shift", "user_id", "0", "0", "integer");
    add("Shift", "created_amount", "0", "0", "integer");
    add("Shift", "closed_amount", "0", "0", "integer");
    add("Shift", "id", "NULL", "null", "null");
    add("Shift", "created_by", "NULL", "null", "null");
    add("Shift", "closed_at", "NULL", "null", "null");
    // The same double listing as for the receipt's created_at: NULL in the table, 0 in JSON.
    add("Shift", "updated_at", "NULL", "0", "null");

    add("ReceiptPayment", "amount", "0", "0", "integer");
    add("ReceiptPayment", "id", "NULL", "null", "null");
    add("ReceiptPayment", "created_by", "NULL", "null", "null");
    add("ReceiptPayment", "deleted_at", "NULL", "null", "null");

    add("ShiftTransaction", "legal_entity_id", "0", "0", "integer");
    add("ShiftTransaction", "created_by", "0", "0", "integer");
    add("ShiftTransaction", "payment_type_id", "0", "0", "integer");
    add("ShiftTransaction", "processed_at", "0", "0", "integer");
    add("ShiftTransaction", "id", "NULL", "null", "null");
    add("ShiftTransaction", "finance_category_id", "NULL", "null", "null");
    add("ShiftTransaction", "deleted_at", "NULL", "null", "null");

    add("Menu", "price", "0", "0", "integer");
    add("Menu", "sort_position", "0", "0", "integer");
    add("Menu", "min_price", "NULL", "null", "null");
    add("Menu", "category_id", "NULL", "null", "null");
    add("Menu", "carbohydrate", "0", "0", "integer");  // doubles are never NULL
    // The row and JSON texts show 100 without a fraction, yet SQLite stores a real, so only the
    // last column reveals that this is a floating point value.
    add("Menu", "max_discount_percent", "100", "100", "real");
    add("Menu", "max_expense_bonus_percent", "100", "100", "real");
    add("Menu", "max_replenishment_bonus_percent", "100", "100", "real");
    add("Menu", "is_bulk", "0", "false", "integer");
    add("Menu", "is_mod", "0", "false", "integer");

    // The client's two flags start as true, so a client read without these keys counts as male and
    // active.
    add("Client", "is_male", "1", "true", "integer");
    add("Client", "is_active", "1", "true", "integer");
    add("Client", "bonus_balance", "0", "0", "integer");
    add("Client", "total_spent", "0", "0", "integer");
    add("Client", "id", "NULL", "null", "null");
    add("Client", "discount_id", "NULL", "null", "null");
    add("Client", "deleted_at", "NULL", "null", "null");
    add("Client", "email", "NULL", "null", "null");

    add("KktTask", "answer", "NULL", "null", "null");  // not the column's default '{}'
    add("KktTask", "error_code", "NULL", "null", "null");
    add("KktTask", "is_completed", "0", "false", "integer");
    add("KktTask", "completed_at", "NULL", "null", "null");

    add("ReceiptManual", "id", "NULL", "null", "null");
    add("ReceiptManual", "correction_base_number", "0", "0", "integer");
    add("ReceiptManual", "cash", "0", "0", "integer");
    add("ReceiptManual", "created_by", "0", "0", "integer");
    add("ReceiptManual", "deleted_at", "NULL", "null", "null");
    // The times of manual receipts are texts. An unset one is an empty text in all places and not
    // NULL, unlike the numeric times above.
    add("ReceiptManual", "created_at", "''", "\"\"", "text");

    add("ReceiptManualItem", "quantity", "0", "0", "integer");
    add("ReceiptManualItem", "price", "0", "0", "integer");
    add("ReceiptManualItem", "vat", "NULL", "null", "null");
}

void TstRecords::zeroValues()
{
    QFETCH(QString, record);
    QFETCH(QString, column);
    QFETCH(QString, row);
    QFETCH(QString, json);
    QFETCH(QString, stored);

    const Forms f = recordForms(record);
    // Gives the first position of the name. For a column listed twice, such as the receipt's
    // created_at, this is the place whose value the database keeps.
    const int i = f.columns.indexOf(column);
    QVERIFY(i >= 0);
    QCOMPARE(rowValues(f.row).at(i), row);
    QCOMPARE(jsonText(f.json.value(column)), json);
    // The bound value must be null exactly when the row text says NULL, or the two ways of writing
    // a record would store different things.
    QCOMPARE(f.bound.at(i).isNull(), row == QLatin1String("NULL"));

    QCOMPARE(entitytest::outcome(f.insert()), QString());
    // The backquotes are needed because one table is called order, which is an SQL keyword.
    // typeof() tells NULL, integer, real and text apart, which reading the value back would hide.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT typeof(%1) FROM `%2`").arg(column, f.table)).toString(),
             stored);
}

void TstRecords::readRecordsCarryOnlyFixedEntries_data()
{
    // Uses the same list of records. The count and table columns are filled too but are not
    // fetched by this test.
    columnLists_data();
}

void TstRecords::readRecordsCarryOnlyFixedEntries()
{
    QFETCH(QString, record);
    const Forms f = recordForms(record);
    // The records were filled by fromJson with several keys each, so a zero mask shows that
    // reading is not taken for a change.
    QCOMPARE(f.mask, quint64(0));
    QStringList keys = f.changed.keys();
    keys.sort();
    // Fields that were read, such as the receipt's shift_uuid, must not be in the changed object;
    // only the three fixed keys are, even with an empty mask.
    QCOMPARE(keys, QStringList({"created_at", "updated_at", "uuid"}));
}

// Pins the bit numbers. A column inserted in the middle of a record moves the bits after it, and
// the numbers below then have to follow.
void TstRecords::settersMarkTheirBits()
{
    Receipt r;
    r.set_created_at(1);
    r.set_updated_at(2);
    // For Receipt the time setters mark bits, because the record has times among its own columns.
    // ReceiptItem below has none and marks nothing for the same calls.
    QCOMPARE(r.changedMask, (1ULL << 17) | (1ULL << 19));

    Shift s;
    s.set_created_at(1);
    s.set_updated_at(2);
    s.set_closed_at(3);
    QCOMPARE(s.changedMask, (1ULL << 11) | (1ULL << 12) | (1ULL << 13));

    Menu m;
    m.set_updated_at(1);
    m.set_created_at(2);
    m.set_is_favorite(true);
    m.set_max_replenishment_bonus_percent(50);
    m.set_is_mod(true);
    QCOMPARE(m.changedMask, (1ULL << 28) | (1ULL << 29) | (1ULL << 30) | (1ULL << 40) | (1ULL << 41));

    // Records without own timestamps: the base setters mark nothing.
    ReceiptItem item;
    item.set_created_at(1);
    item.set_updated_at(2);
    item.set_uuid("x");
    QCOMPARE(item.changedMask, quint64(0));
    item.set_deleted_at(9);
    // ReceiptItem has 40 columns, and the last three, 37 to 39, are uuid and the times. Bit 36 is
    // thus the last of its own columns.
    QCOMPARE(item.changedMask, 1ULL << 36);

    Client c;
    // The field already holds 0, but the call still marks it, so a reset to 0 can be sent on.
    c.set_total_spent(0);
    QCOMPARE(c.changedMask, 1ULL << 13);
    QCOMPARE(c.changedToJson().value("total_spent"), QJsonValue(0));

    KktTask t;
    t.set_created_by(0);
    QCOMPARE(t.changedMask, 1ULL << 10);
    // A missing key would be undefined and not null, so this shows that created_by is present with
    // the value null: the bit is set and zero is written as "no value".
    QVERIFY(t.changedToJson().value("created_by").isNull());

    ReceiptManual rm;
    rm.set_created_at("2024-01-01");
    rm.set_prepay(0);
    // Only prepay is marked. The date still appears in the object below because created_at is one
    // of the fixed keys, and here those hold texts.
    QCOMPARE(rm.changedMask, 1ULL << 14);
    QCOMPARE(rm.changedToJson(), QJsonObject({{"prepay", 0},
                                              {"uuid", ""},
                                              {"created_at", "2024-01-01"},
                                              {"updated_at", ""}}));
}

// A shift is open when it has a creation time and no closing time, with 0 meaning "not set" for
// both.
void TstRecords::shiftIsOpened_data()
{
    QTest::addColumn<qint64>("createdAt");
    QTest::addColumn<qint64>("closedAt");
    QTest::addColumn<bool>("opened");

    QTest::newRow("created, not closed") << qint64(100) << qint64(0) << true;
    QTest::newRow("never created") << qint64(0) << qint64(0) << false;
    QTest::newRow("closed") << qint64(100) << qint64(200) << false;
}

void TstRecords::shiftIsOpened()
{
    QFETCH(qint64, createdAt);
    QFETCH(qint64, closedAt);
    QFETCH(bool, opened);

    Shift s;
    s.set_created_at(createdAt);
    s.set_closed_at(closedAt);
    QCOMPARE(s.isOpened(), opened);
    // An open shift shows its missing closing time as null and not as 0, while the creation time
    // stays a number.
    if (opened) {
        QVERIFY(s.toJson().value("closed_at").isNull());
        QCOMPARE(s.toJson().value("created_at"), QJsonValue(createdAt));
    }
}

void TstRecords::menuLimitsStartAtHundred()
{
    Menu m;
    QCOMPARE(m.max_discount_percent, 100.0);
    QCOMPARE(m.max_expense_bonus_percent, 100.0);
    QCOMPARE(m.max_replenishment_bonus_percent, 100.0);
    // Reading a row or an object without these columns leaves them.
    m.fromJson({{"id", 3}});
    QCOMPARE(m.max_expense_bonus_percent, 100.0);
    QVERIFY(m_db->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                       "sort_position, created_at, updated_at) VALUES (3, 'm', 'Tea', 5000, 0, 1, 0, 2, 1, 1)"));
    // The query leaves the limit columns out on purpose. The price check below shows that the row
    // was really read and that the limits were not kept simply because nothing happened.
    m.fromRow(entitytest::rows("SELECT id, uuid, name, price FROM menu").first());
    QCOMPARE(m.max_replenishment_bonus_percent, 100.0);
    QCOMPARE(m.price, 5000);

    Client c;
    QVERIFY(c.is_male);
    QVERIFY(c.is_active);
}

// Makes sure that stopping a menu item does not lose a flag that nobody set. is_mod comes only
// from the stored row and is not touched by a setter.
void TstRecords::menuKeepsIsModOnUpsert()
{
    QVERIFY(m_db->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, is_mod, "
                       "sort_position, created_at, updated_at) VALUES (4, 'm4', 'Tea', 100, 0, 1, 0, 1, 1, 1, 1)"));
    Menu m;
    // Reads the full row, so is_mod is true in the record before it is written again.
    m.fromRow(entitytest::rows("SELECT * FROM menu").first());
    QCOMPARE(m.is_mod, true);
    m.set_is_stopped(true);
    m.set_stopped_comment("out of stock");
    m.set_updated_at(2);
    // A row with id 4 already exists, so this insert has to update it. The count of 1 below rules
    // out a second row.
    QCOMPARE(entitytest::outcome(EntityRepo::insert(m)), QString());
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM menu").toInt(), 1);
    QCOMPARE(m_db->scalar("SELECT is_mod FROM menu WHERE id = 4").toInt(), 1);
    QCOMPARE(m_db->scalar("SELECT stopped_comment FROM menu WHERE id = 4").toString(),
             QStringLiteral("out of stock"));
}

void TstRecords::receiptManualForms()
{
    const ReceiptManual rm;
    // Twenty values: eight NULLs, eight zeros, NULL for deleted_at, and three empty texts for uuid
    // and the two times.
    QCOMPARE(rm.toRow(), QStringLiteral("(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,0,0,0,0,0,0,0,0,NULL,'','','')"));
    QCOMPARE(rm.tableName(), QStringLiteral("receipt_manual"));
    // This type is spelled with an underscore, so it must not be mixed up with the fiscal
    // receipt's "sellCorrection".
    QCOMPARE(ReceiptManual::TYPE_SELL_CORRECTION, QStringLiteral("sell_correction"));

    ReceiptManual read;
    // A number is not turned into a text: created_at given as 5 reads as empty, while the text for
    // updated_at is taken as it is.
    read.fromJson({{"uuid", "rm"}, {"created_at", 5}, {"updated_at", "2024-02-02 12:00:00"}});
    QCOMPARE(read.created_at, QString());
    QCOMPARE(read.updated_at, QStringLiteral("2024-02-02 12:00:00"));

    // Stored and read back: the texts come back unchanged, the mask stays 0.
    ReceiptManualItem item;
    item.set_uuid("rmi");
    item.set_receipt_manual_uuid("rm");
    item.set_name("Bread");
    item.set_quantity(2);
    item.set_price(4500);
    item.set_created_at("2024-02-02 12:00:00");
    item.set_deleted_at("2024-02-03");
    QCOMPARE(entitytest::outcome(EntityRepo::insert(item)), QString());
    ReceiptManualItem back;
    back.fromRow(entitytest::rows("SELECT * FROM receipt_manual_item").first());
    QCOMPARE(back.uuid, QStringLiteral("rmi"));
    QCOMPARE(back.created_at, QStringLiteral("2024-02-02 12:00:00"));
    // updated_at was not set before the insert. It was stored as an empty text and comes back
    // empty.
    QCOMPARE(back.updated_at, QString(""));
    QCOMPARE(back.deleted_at, QStringLiteral("2024-02-03"));
    QCOMPARE(back.price, 4500);
    QCOMPARE(back.changedToJson(), QJsonObject({{"uuid", "rmi"},
                                                {"created_at", "2024-02-02 12:00:00"},
                                                {"updated_at", ""}}));
}

void TstRecords::chzLogForms()
{
    // This constructor takes the time as a number and keeps it as text. The code loses its outer
    // spaces, so "  010461 " becomes "010461"; the leading zero stays because the code is never
    // treated as a number.
    const ChzLog byNumber("req-1", 1700000000LL, "  010461 ", QString(), QString());
    QCOMPARE(byNumber.req_timestamp, QStringLiteral("1700000000"));
    QCOMPARE(byNumber.code, QStringLiteral("010461"));
    QCOMPARE(byNumber.toRow(), QStringLiteral("('req-1', '1700000000', '010461', NULL, NULL, 0)"));
    QVERIFY(byNumber.isValid());

    ChzLog withInst("req-2", "17", "c'o'de", "inst-1", QString());
    withInst.is_sync = true;
    // Each quote in the code is doubled, the given inst is written as text, and the flag becomes
    // 1. The empty version stays NULL.
    QCOMPARE(withInst.toRow(), QStringLiteral("('req-2', '17', 'c''o''de', 'inst-1', NULL, 1)"));

    const ChzLog empty;
    QVERIFY(!empty.isValid());
    // Only inst and version turn an empty text into NULL. The first three columns are written as
    // ''.
    QCOMPARE(empty.toRow(), QStringLiteral("('', '', '', NULL, NULL, 0)"));
    QCOMPARE(empty.columns(), QStringList({"req_id", "req_timestamp", "code", "inst", "version", "is_sync"}));
    const QJsonObject json = empty.toJson();
    // JSON does not follow the row here: the empty inst is an empty text in JSON but NULL in the
    // row and in the bound values.
    QCOMPARE(json.value("inst"), QJsonValue(QString("")));
    QCOMPARE(json.value("is_sync"), QJsonValue(false));
    const QVariantList bound = empty.rowValues();
    QVERIFY(!bound.at(0).isNull());
    QVERIFY(bound.at(3).isNull());
    QCOMPARE(bound.at(5).toInt(), 0);

    ChzLog fromJson;
    // Kinds are not converted. The number 5 is no code, and the number 1 is not true; the flag is
    // set only by a real JSON boolean, as the next call shows.
    fromJson.fromJson({{"req_id", "r"}, {"code", 5}, {"is_sync", 1}});
    QCOMPARE(fromJson.req_id, QStringLiteral("r"));
    QCOMPARE(fromJson.code, QString());
    QCOMPARE(fromJson.is_sync, false);
    fromJson.fromJson({{"is_sync", true}});
    QCOMPARE(fromJson.is_sync, true);
    // The second object had no req_id, and the earlier "r" is gone: fromJson overwrites every
    // field instead of keeping those without a key.
    QCOMPARE(fromJson.req_id, QString());
}

void TstRecords::chzLogReadAndCopy()
{
    const ChzLog log("req-9", 1700000000LL, "code", "inst", "v1");
    QCOMPARE(entitytest::outcome(EntityRepo::insert(log)), QString());
    // The flag is set by SQL and not in the record, so a true value after fromRow can only have
    // come from the table.
    QVERIFY(m_db->exec("UPDATE chz_logs SET is_sync = 1"));
    ChzLog read;
    read.fromRow(entitytest::rows("SELECT * FROM chz_logs").first());
    QCOMPARE(read.version, QStringLiteral("v1"));
    QCOMPARE(read.is_sync, true);
    const ChzLog copy(read);
    QCOMPARE(copy.req_id, QStringLiteral("req-9"));
    // The copy takes over req_id but starts with the flag off, although the source has it on. Code
    // that needs the flag on a copy has to set it again.
    QCOMPARE(copy.is_sync, false);
}

// Runs without a GUI. The moc file is included after the class because Q_OBJECT is used in this
// .cpp file.
QTEST_GUILESS_MAIN(TstRecords)
#include "tst_records.moc"
