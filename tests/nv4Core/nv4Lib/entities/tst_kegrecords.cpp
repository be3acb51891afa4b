/*
 * Checks how the keg, tap, fiscal receipt, shift amount and recipe change records turn into SQL
 * row text, bound values and JSON, and how they are read back from rows and JSON. Results are
 * compared with literal text, so column order, NULL rules and number formats are pinned. Storage
 * tests pass a record to EntityRepo::insert, expect an empty outcome string, then read the row
 * back with fromRow and compare JSON. Many setters mark a bit in changedMask, which decides what
 * changedToJson carries beyond its fixed keys. The database in m_db is new for each run of a test
 * and is dropped after the thread pool is idle.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThreadPool>

#include <limits>
#include <memory>

#include "catalogschemafixture.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/shiftamount.h"
#include "entities/tap.h"
#include "entitytestsupport.h"
#include "repos/entityrepo.h"

using testsupport::TempDatabase;

namespace {

// Runs the query and keeps only the first row, which is enough here because the tests that use it
// have stored a single row in a new database.
QSqlRecord firstRow(const QString &sql)
{
    const QList<QSqlRecord> rows = entitytest::rows(sql);
    // An empty record stands for "no rows", because first() must not be called on an empty list.
    return rows.isEmpty() ? QSqlRecord() : rows.first();
}

// Cuts the outer brackets off a row text and splits the rest, so "(NULL,5,7)" gives NULL, 5 and 7.
// The split knows nothing of quotes: a comma inside a text value would add a part and shift the
// positions after it, so the values used with it hold no commas.
QStringList rowParts(const QString &row, const QString &separator = QStringLiteral(","))
{
    return row.mid(1).chopped(1).split(separator);
}

// Gives the compact JSON text of a single value, which shows differences such as 1 against true or
// "" against null that a plain value check could blur.
QString jsonText(const QJsonValue &v)
{
    // QJsonDocument takes only an array or an object at the top level, so the value is wrapped in
    // an array first. The text "[null]" then loses its first and last byte and leaves "null".
    const QByteArray doc = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// The keg of the golden tuple.
Keg sampleKeg()
{
    // Eight of the eighteen columns are set and ten stay at their start values, so one record
    // shows both written values and the NULL or 0 of untouched columns.
    Keg k;
    k.set_menu_id(5);
    k.set_nomenclature_id(7);
    k.set_quantity(30);
    k.set_markcode("abc");
    k.set_created_by(2);
    k.set_uuid("k1");
    k.set_created_at(100);
    k.set_updated_at(100);
    return k;
}

// Sets every field that modifierDeepEqual later varies. Two calls give two separate records with
// equal content, so a test can alter one field in one of them and know that nothing else differs.
// The amounts are plain literals; no total is worked out here.
ReceiptItemRecipeChange sampleModifier()
{
    ReceiptItemRecipeChange m;
    m.set_id(3);
    m.set_uuid("m-1");
    m.set_receipt_item_uuid("ri-1");
    m.set_base_price(1500);
    m.set_price(1400);
    m.set_discount_amount(100);
    m.set_total(1300);
    m.set_recipe_change_to_id(8);
    m.set_discount_receipt_amount(50);
    m.set_step_quantity(0.5);
    m.set_quantity(2);
    m.set_is_removed(false);
    m.set_removed_nomenclature_uuid("n-1");
    m.set_removed_nomenclature_recipe_uuid("r-1");
    m.set_created_at(1000);
    m.set_updated_at(2000);
    m.set_deleted_at(0);
    return m;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. The _data slots run before
// init, so they must build their rows without touching m_db.
class TstKegRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and again before each data row, so stored rows do not carry
    // over from one case to the next.
    void init();
    void cleanup();

    void sharedConstants_data();
    void sharedConstants();
    void kegGoldenTuple();
    void kegStoredAndReadBack();
    void changedToJson_data();
    void changedToJson();
    void sixtyFourBitTimes();
    void valueForms_data();
    void valueForms();
    void fromJsonRules();
    void columnLists_data();
    void columnLists();
    void modifierOwnTimes();
    void modifierDeepEqual_data();
    void modifierDeepEqual();
    void shiftAmountCopyAndOpeningBody();
    void tapForms();
    void tapReadAndCopy();

private:
    // Owned by the fixture: set in init, emptied in cleanup. It is null outside that span.
    std::unique_ptr<TempDatabase> m_db;
};

void TstKegRecords::init()
{
    m_db = std::make_unique<TempDatabase>();
    // Only the tables named here are created, so a test that stores another record type needs its
    // table added to this list. If this check fails, Qt Test skips the test function that would
    // have followed.
    QVERIFY(catalogschemafixture::createTables(
        m_db->db(), {"keg", "keg_action", "tap", "receipt_fiscal", "shift_amount", "receipt_item_recipe_change"}));
}

void TstKegRecords::cleanup()
{
    // Any job still in the global pool must end while the database object exists. With the two
    // lines swapped, a late job could reach for a database that is already gone.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

// Pairs each constant with its literal text. The type texts are written to the database, as
// kegStoredAndReadBack shows with "sale", and they appear in JSON, so a changed text would no
// longer match stored data.
void TstKegRecords::sharedConstants_data()
{
    QTest::addColumn<QString>("constant");
    QTest::addColumn<QString>("value");

    QTest::newRow("KegAction::TYPE_ATTACH") << KegAction::TYPE_ATTACH << "attach";
    QTest::newRow("KegAction::TYPE_DETACH") << KegAction::TYPE_DETACH << "detach";
    // The keg action's sell type is spelled "sale", while the fiscal receipt's constant of the
    // same name is "sell". The two are not interchangeable.
    QTest::newRow("KegAction::TYPE_SELL") << KegAction::TYPE_SELL << "sale";
    QTest::newRow("KegAction::TYPE_SPILL") << KegAction::TYPE_SPILL << "spill";
    QTest::newRow("ReceiptFiscal::TYPE_SELL") << ReceiptFiscal::TYPE_SELL << "sell";
    QTest::newRow("ReceiptFiscal::TYPE_BUY") << ReceiptFiscal::TYPE_BUY << "buy";
    QTest::newRow("ReceiptFiscal::TYPE_SELL_RETURN") << ReceiptFiscal::TYPE_SELL_RETURN << "sellReturn";
    QTest::newRow("ReceiptFiscal::TYPE_BUY_RETURN") << ReceiptFiscal::TYPE_BUY_RETURN << "buyReturn";
    QTest::newRow("ReceiptFiscal::TYPE_SELL_CORRECTION") << ReceiptFiscal::TYPE_SELL_CORRECTION << "sellCorrection";
    QTest::newRow("ReceiptFiscal::TYPE_BUY_CORRECTION") << ReceiptFiscal::TYPE_BUY_CORRECTION << "buyCorrection";
    QTest::newRow("ReceiptFiscal::TYPE_SELL_RETURN_CORRECTION")
        << ReceiptFiscal::TYPE_SELL_RETURN_CORRECTION << "sellReturnCorrection";
    QTest::newRow("ReceiptFiscal::TYPE_BUY_RETURN_CORRECTION")
        << ReceiptFiscal::TYPE_BUY_RETURN_CORRECTION << "buyReturnCorrection";
    QTest::newRow("ShiftAmount::TYPE_CREATED") << ShiftAmount::TYPE_CREATED << "created";
    QTest::newRow("ShiftAmount::TYPE_CLOSED") << ShiftAmount::TYPE_CLOSED << "closed";
    QTest::newRow("Keg table") << Keg().tableName() << "keg";
    // KegAction is read through its static table name; the other records are asked through a
    // default instance.
    QTest::newRow("KegAction table") << KegAction::staticTableName << "keg_action";
    QTest::newRow("Tap table") << Tap().tableName() << "tap";
    QTest::newRow("ReceiptFiscal table") << ReceiptFiscal().tableName() << "receipt_fiscal";
    QTest::newRow("ShiftAmount table") << ShiftAmount().tableName() << "shift_amount";
    QTest::newRow("modifier table") << ReceiptItemRecipeChange().tableName() << "receipt_item_recipe_change";
}

void TstKegRecords::sharedConstants()
{
    QFETCH(QString, constant);
    QFETCH(QString, value);
    QCOMPARE(constant, value);
}

// Pins the complete row text of one known record, then checks that JSON and the bound values agree
// with it.
void TstKegRecords::kegGoldenTuple()
{
    const Keg k = sampleKeg();
    // Eighteen values in column order. An unset id, tap_id or time becomes NULL, while the unset
    // used_quantity stays 0. The last three values are uuid, created_at and updated_at.
    QCOMPARE(k.toRow(), QStringLiteral("(NULL,5,7,30,0,NULL,'abc',NULL,NULL,NULL,NULL,NULL,NULL,2,NULL,'k1',100,100)"));
    QVERIFY(k.isValid());
    // A default record has no content that would make it valid, so the check above is not true for
    // just any keg.
    QVERIFY(!Keg().isValid());

    const QJsonObject json = k.toJson();
    QCOMPARE(json.size(), 18);
    // A missing key would give an undefined value, for which isNull() is false. This check
    // therefore proves that the key is present and holds null.
    QVERIFY(json.value("id").isNull());
    QCOMPARE(json.value("menu_id"), QJsonValue(5));
    QCOMPARE(json.value("quantity"), QJsonValue(30));
    QCOMPARE(json.value("used_quantity"), QJsonValue(0));
    QVERIFY(json.value("tap_id").isNull());
    QCOMPARE(json.value("markcode"), QJsonValue("abc"));
    QCOMPARE(json.value("created_by"), QJsonValue(2));
    QVERIFY(json.value("deleted_at").isNull());
    QCOMPARE(json.value("uuid"), QJsonValue("k1"));
    QCOMPARE(json.value("created_at"), QJsonValue(100));

    // The bound values match the text form.
    const QVariantList bound = k.rowValues();
    // The text form and the bound form are built separately, so they are compared position by
    // position: a value must be null in one exactly when it is NULL in the other.
    const QStringList parts = rowParts(k.toRow());
    QCOMPARE(bound.size(), parts.size());
    for (int i = 0; i < parts.size(); ++i)
        QCOMPARE(bound.at(i).isNull(), parts.at(i) == QLatin1String("NULL"));
}

void TstKegRecords::kegStoredAndReadBack()
{
    // Starts from the sample and adds the values most likely to be damaged on the way through SQL:
    // a fraction, a time beyond 32 bits and a text with a quote.
    Keg k = sampleKeg();
    k.set_tap_id("3");
    k.set_used_quantity(12.5);
    // The largest unsigned 32-bit value is 4294967295, so 5000000000 comes back whole only if 64
    // bits are used along the whole path.
    k.set_produced_at(5000000000LL);
    k.set_markcode("a'b");
    QCOMPARE(entitytest::outcome(EntityRepo::insert(k)), QString());

    Keg back;
    back.fromRow(firstRow("SELECT * FROM keg"));
    // Reading a row must not look like a change, otherwise changedToJson would carry every column
    // that was read.
    QCOMPARE(back.changedMask, quint64(0));
    QCOMPARE(back.uuid, QStringLiteral("k1"));
    QCOMPARE(back.menu_id, 5);
    QCOMPARE(back.tap_id, QStringLiteral("3"));
    QCOMPARE(back.used_quantity, 12.5);
    QCOMPARE(back.produced_at, 5000000000LL);
    QCOMPARE(back.markcode, QStringLiteral("a'b"));
    QCOMPARE(back.created_at, 100);
    // Comparing the whole JSON also covers the columns not checked one by one above, including
    // those stored as NULL and read back to their start values.
    QCOMPARE(back.toJson(), k.toJson());

    KegAction a;
    a.set_uuid("a-1");
    a.set_keg_uuid("k1");
    a.set_type(KegAction::TYPE_SELL);
    a.set_quantity(0.5);
    a.set_receipt_item_uuid("ri-1");
    a.set_created_at(1);
    a.set_updated_at(2);
    QCOMPARE(entitytest::outcome(EntityRepo::insert(a)), QString());
    // Read with plain SQL rather than through KegAction, so a mistake made equally in writing and
    // reading could not hide a wrong text.
    QCOMPARE(m_db->scalar("SELECT type FROM keg_action").toString(), QStringLiteral("sale"));
    KegAction aBack;
    aBack.fromRow(firstRow("SELECT * FROM keg_action"));
    QCOMPARE(aBack.toJson(), a.toJson());
}

void TstKegRecords::changedToJson_data()
{
    // A comma separated list of setters to call. The test turns each name into one call.
    QTest::addColumn<QString>("setters");
    QTest::addColumn<QJsonObject>("expected");

    // These three keys are in the result whether or not anything was marked, and they keep their
    // plain start values: an empty text and 0, not null.
    const QJsonObject fixed{{"uuid", ""}, {"created_at", 0}, {"updated_at", 0}};
    // Builds an expected object from a copy of the fixed keys plus the extra pairs, so each row
    // states only what its setters add.
    auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> extra) {
        QJsonObject o = fixed;
        for (const auto &p : extra)
            o.insert(p.first, p.second);
        return o;
    };
    QTest::newRow("none") << "" << fixed;
    // The same value 0 has two forms: menu_id prints 0, while id prints null. The rule belongs to
    // the column, not to the value.
    QTest::newRow("menu_id and id with 0")
        << "menu_id,id" << with({{"menu_id", 0}, {"id", QJsonValue(QJsonValue::Null)}});
    QTest::newRow("empty text") << "tap_id" << with({{"tap_id", QJsonValue(QJsonValue::Null)}});
    QTest::newRow("double 0") << "used_quantity" << with({{"used_quantity", 0}});
    // deleted_at turns 0 into null, unlike created_at among the fixed keys, which stays 0.
    QTest::newRow("stored time 0") << "deleted_at" << with({{"deleted_at", QJsonValue(QJsonValue::Null)}});
    // uuid and created_at are in the result anyway, so their setters add no key and the expected
    // object equals the one for no setters.
    QTest::newRow("base setters mark nothing") << "uuid,created_at" << fixed;
}

void TstKegRecords::changedToJson()
{
    QFETCH(QString, setters);
    QFETCH(QJsonObject, expected);

    // Read from a row first: reading marks nothing, and setting a property
    // to the value it holds still marks it.
    QVERIFY(m_db->exec("INSERT INTO keg (uuid, menu_id, tap_id, used_quantity) VALUES ('', 0, NULL, 0)"));
    Keg k;
    k.fromRow(firstRow("SELECT * FROM keg"));
    QCOMPARE(k.changedMask, quint64(0));
    // SkipEmptyParts matters for the "none" row: splitting an empty text would otherwise give one
    // empty name and end in QFAIL.
    for (const QString &name : setters.split(',', Qt::SkipEmptyParts)) {
        if (name == "menu_id")
            k.set_menu_id(k.menu_id);
        else if (name == "id")
            k.set_id(0);
        else if (name == "tap_id")
            k.set_tap_id(QString());
        else if (name == "used_quantity")
            k.set_used_quantity(0);
        else if (name == "deleted_at")
            k.set_deleted_at(0);
        else if (name == "uuid")
            k.set_uuid(QString());
        else if (name == "created_at")
            k.set_created_at(0);
        else
            QFAIL(qPrintable(name));
    }
    // Object comparison ignores key order but not extra keys, so a field that was wrongly marked
    // fails here as well.
    QCOMPARE(k.changedToJson(), expected);
}

void TstKegRecords::sixtyFourBitTimes()
{
    // Times and sums beyond 32 bits keep their full value in every form,
    // the changed-fields JSON included.
    Keg k = sampleKeg();
    k.set_produced_at(5000000000LL);
    // 4102444800 is above 2147483647, the signed 32-bit limit. created_at is one of the fixed
    // keys, so it takes another path into the JSON than produced_at, which is there because its
    // setter marked it.
    k.set_created_at(4102444800LL);
    QCOMPARE(k.toJson().value("produced_at").toInteger(), 5000000000LL);
    QCOMPARE(k.changedToJson().value("produced_at").toInteger(), 5000000000LL);
    QCOMPARE(k.changedToJson().value("created_at").toInteger(), 4102444800LL);
    // The commas on both sides make sure the whole number is matched and not a part of a longer
    // one.
    QVERIFY(k.toRow().contains(",5000000000,"));

    ShiftAmount a;
    a.set_amount(3000000000LL);
    QCOMPARE(a.changedToJson().value("amount").toInteger(), 3000000000LL);
    ReceiptFiscal f;
    // A double holds whole numbers exactly only up to 2^53, so the largest qint64 survives only
    // when the JSON value keeps it as an integer.
    f.set_kkt_total(std::numeric_limits<qint64>::max());
    QCOMPARE(f.changedToJson().value("kkt_total").toInteger(), std::numeric_limits<qint64>::max());
}

// Each row names a record, a column, and the text expected for it in toRow() and in toJson(). The
// records themselves are built in valueForms, so a new row must fit the values set there.
void TstKegRecords::valueForms_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("json");

    auto add = [](const char *rec, const char *col, const char *row, const char *json) {
        QTest::addRow("%s.%s", rec, col) << rec << col << row << json;
    };
    add("Keg", "used_quantity", "0", "0");
    add("Keg", "quantity", "12.5", "12.5");
    // The quote is doubled for SQL only; in JSON the text stays as it is.
    add("Keg", "markcode", "'it''s'", "\"it's\"");
    add("Keg", "rr_status", "NULL", "null");
    // An empty uuid is written as '' and not as NULL, unlike an empty rr_status just above.
    add("Keg", "uuid", "''", "\"\"");
    // The row text may use an exponent where JSON writes the digits out: 100000 becomes 1e+05 in
    // the row. Both are the same number.
    add("KegAction", "quantity", "1e+05", "100000");
    add("KegAction", "created_by", "0", "0");
    add("KegAction", "id", "NULL", "null");
    add("ReceiptFiscal", "kkt_doc_number", "0", "0");
    add("ReceiptFiscal", "id", "NULL", "null");
    add("ReceiptFiscal", "receipt_manual_uuid", "NULL", "null");
    add("ReceiptFiscal", "kkt_total", "0", "0");
    // A zero legal_entity_id means NULL, while a zero amount in the next row is a real value and
    // stays 0.
    add("ShiftAmount", "legal_entity_id", "NULL", "null");
    add("ShiftAmount", "amount", "0", "0");
    add("ShiftAmount", "deleted_at", "NULL", "null");
    add("ReceiptItemRecipeChange", "recipe_change_to_id", "NULL", "null");
    add("ReceiptItemRecipeChange", "price", "0", "0");
    // Flags are 1 or 0 in SQL and true or false in JSON.
    add("ReceiptItemRecipeChange", "is_removed", "1", "true");
    add("ReceiptItemRecipeChange", "step_quantity", "1e-05", "1e-05");
}

void TstKegRecords::valueForms()
{
    QFETCH(QString, record);
    QFETCH(QString, column);
    QFETCH(QString, row);
    QFETCH(QString, json);

    // The record types differ, so each branch reduces its record to these three values and the
    // checks at the end are shared.
    QStringList columns;
    QString text;
    QJsonObject obj;
    if (record == "Keg") {
        Keg k;
        k.set_quantity(12.5);
        k.set_markcode("it's");
        columns = k.columns();
        text = k.toRow();
        obj = k.toJson();
    } else if (record == "KegAction") {
        KegAction a;
        a.set_quantity(100000);
        columns = a.columns();
        text = a.toRow();
        obj = a.toJson();
    } else if (record == "ReceiptFiscal") {
        const ReceiptFiscal f;
        columns = f.columns();
        text = f.toRow();
        obj = f.toJson();
    } else if (record == "ShiftAmount") {
        const ShiftAmount a;
        columns = a.columns();
        text = a.toRow();
        obj = a.toJson();
    } else {
        ReceiptItemRecipeChange m;
        m.set_is_removed(true);
        m.set_step_quantity(0.00001);
        columns = m.columns();
        text = m.toRow();
        obj = m.toJson();
    }
    const int i = columns.indexOf(column);
    // indexOf gives -1 for an unknown column. Stopping here keeps at(i) below from being called
    // with a bad index.
    QVERIFY(i >= 0);
    QCOMPARE(rowParts(text).at(i), row);
    QCOMPARE(jsonText(obj.value(column)), json);
}

void TstKegRecords::fromJsonRules()
{
    Keg k = sampleKeg();
    // The sample's setters have already marked bits, so the mask is compared with this value and
    // not with 0.
    const quint64 mask = k.changedMask;
    k.fromJson({{"uuid", 12}, {"created_at", 1.5}, {"menu_id", "x"}, {"tap_id", QJsonValue::Null},
                {"quantity", 40}, {"unknown", 1}});
    QCOMPARE(k.uuid, QString());      // not a string
    QCOMPARE(k.created_at, 0);        // not a whole number
    QCOMPARE(k.menu_id, 5);           // no conversion: unchanged
    QCOMPARE(k.quantity, 40.0);
    QCOMPARE(k.updated_at, 100);      // key absent
    QCOMPARE(k.changedMask, mask);    // reading marks nothing

    k.fromJson({{"markcode", "m"}});
    // The earlier call emptied uuid because its value was a number. This object has no "uuid" key,
    // so the field simply stays empty.
    QCOMPARE(k.uuid, QString());
    k.set_uuid("k2");
    k.fromJson({{"markcode", "n"}});
    QCOMPARE(k.uuid, QStringLiteral("k2"));  // no "uuid" key: kept

    // A received record carries only the fixed keys until setters are called.
    Keg received;
    received.fromJson(sampleKeg().toJson());
    QCOMPARE(received.changedToJson(), QJsonObject({{"uuid", "k1"}, {"created_at", 100}, {"updated_at", 100}}));
    // The row text does not depend on the mask: a record that was only received still writes all
    // its values.
    QCOMPARE(received.toRow(), sampleKeg().toRow());
}

// The order is pinned as well as the names, because toRow and rowValues carry no names and are
// matched to columns by position.
void TstKegRecords::columnLists_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("Keg") << Keg().columns()
                         << QStringList{"id", "menu_id", "nomenclature_id", "quantity", "used_quantity", "tap_id",
                                        "markcode", "rr_status", "rr_description", "produced_at", "opened_at",
                                        "expired_at", "rotted_at", "created_by", "deleted_at", "uuid", "created_at",
                                        "updated_at"};
    QTest::newRow("KegAction") << KegAction().columns()
                               << QStringList{"id", "keg_uuid", "type", "quantity", "receipt_item_uuid", "tap_id",
                                              "created_by", "deleted_at", "uuid", "created_at", "updated_at"};
    QTest::newRow("ReceiptFiscal") << ReceiptFiscal().columns()
                                   << QStringList{"id", "receipt_uuid", "receipt_manual_uuid", "type",
                                                  "kkt_doc_number", "kkt_doc_sign", "kkt_receipt_number",
                                                  "kkt_total", "kkt_shift_number", "uuid", "created_at",
                                                  "updated_at"};
    QTest::newRow("ShiftAmount") << ShiftAmount().columns()
                                 << QStringList{"id", "shift_uuid", "legal_entity_id", "type", "amount",
                                                "deleted_at", "uuid", "created_at", "updated_at"};
    // created_at and updated_at appear twice, first among the record's own columns at positions 13
    // and 14, then at the end at 17 and 18. modifierOwnTimes shows what each place holds.
    QTest::newRow("ReceiptItemRecipeChange")
        << ReceiptItemRecipeChange().columns()
        << QStringList{"id", "receipt_item_uuid", "base_price", "price", "discount_amount", "total",
                       "recipe_change_to_id", "discount_receipt_amount", "step_quantity", "quantity", "is_removed",
                       "removed_nomenclature_uuid", "removed_nomenclature_recipe_uuid", "created_at", "updated_at",
                       "deleted_at", "uuid", "created_at", "updated_at"};
    // Tap lists no uuid, and its times come before deleted_at, so the usual three closing columns
    // are not present here.
    QTest::newRow("Tap") << Tap().columns()
                         << QStringList{"id", "name", "created_by", "created_at", "updated_at", "deleted_at"};
}

void TstKegRecords::columnLists()
{
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    QCOMPARE(columns, expected);
}

// Covers the record whose times are listed twice: which setters mark bits, what each place in the
// row holds, and which of the two values the database keeps.
void TstKegRecords::modifierOwnTimes()
{
    ReceiptItemRecipeChange m;
    m.set_uuid("m-1");
    m.set_receipt_item_uuid("ri-1");
    // The bit number is the column's position: receipt_item_uuid is at 1, so the mask is 2.
    QCOMPARE(m.changedMask, 1ULL << 1);  // the base's uuid setter marks nothing
    m.set_created_at(0);
    m.set_updated_at(7);
    // Setting created_at to 0 still marks its bit. Bits 13 and 14 belong to the first pair of
    // times; the second pair at 17 and 18 has no bits set.
    QCOMPARE(m.changedMask, (1ULL << 1) | (1ULL << 13) | (1ULL << 14));

    // created_at 0: NULL at its first place in the row, 0 at the end and in JSON.
    const QStringList parts = rowParts(m.toRow());
    QCOMPARE(parts.size(), 19);
    QCOMPARE(parts.at(13), QStringLiteral("NULL"));
    QCOMPARE(parts.at(14), QStringLiteral("7"));
    QCOMPARE(parts.at(16), QStringLiteral("'m-1'"));
    QCOMPARE(parts.at(17), QStringLiteral("0"));
    QCOMPARE(parts.at(18), QStringLiteral("7"));
    QCOMPARE(m.toJson().value("created_at"), QJsonValue(0));
    QCOMPARE(m.changedToJson(), QJsonObject({{"receipt_item_uuid", "ri-1"},
                                             {"uuid", "m-1"},
                                             {"created_at", 0},
                                             {"updated_at", 7}}));

    // The stored row keeps the first value given for a column.
    QCOMPARE(entitytest::outcome(EntityRepo::insert(m)), QString());
    // SQLite uses the first value when an INSERT names a column twice. Position 13 held NULL and
    // position 17 held 0, so the stored value is NULL.
    QCOMPARE(m_db->scalar("SELECT typeof(created_at) FROM receipt_item_recipe_change").toString(),
             QStringLiteral("null"));
    QCOMPARE(m_db->scalar("SELECT updated_at FROM receipt_item_recipe_change").toLongLong(), 7);

    ReceiptItemRecipeChange back;
    back.fromRow(firstRow("SELECT * FROM receipt_item_recipe_change"));
    QCOMPARE(back.uuid, QStringLiteral("m-1"));
    QCOMPARE(back.updated_at, 7);
    // The stored NULL reads back as 0, which is why the record still equals the one that was
    // written.
    QCOMPARE(back.created_at, 0);
    QVERIFY(back.deepEqual(m));
}

void TstKegRecords::modifierDeepEqual_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same") << "" << true;
    // updated_at and changedMask are the two things the comparison leaves out: records that differ
    // only in these count as the same content.
    QTest::newRow("updated_at only") << "updated_at" << true;
    QTest::newRow("mask only") << "mask" << true;
    QTest::newRow("created_at") << "created_at" << false;
    QTest::newRow("uuid") << "uuid" << false;
    QTest::newRow("id") << "id" << false;
    QTest::newRow("price") << "price" << false;
    QTest::newRow("base_price") << "base_price" << false;
    QTest::newRow("discount_amount") << "discount_amount" << false;
    QTest::newRow("discount_receipt_amount") << "discount_receipt_amount" << false;
    QTest::newRow("recipe_change_to_id") << "recipe_change_to_id" << false;
    QTest::newRow("receipt_item_uuid") << "receipt_item_uuid" << false;
    QTest::newRow("quantity") << "quantity" << false;
    // NaN is not equal to itself, so two records with NaN in quantity are unequal although they
    // were given the same value.
    QTest::newRow("quantity NaN in both") << "nan" << false;
    QTest::newRow("total") << "total" << false;
    QTest::newRow("removed_nomenclature_uuid") << "removed_nomenclature_uuid" << false;
    QTest::newRow("removed_nomenclature_recipe_uuid") << "removed_nomenclature_recipe_uuid" << false;
    QTest::newRow("is_removed") << "is_removed" << false;
    QTest::newRow("step_quantity") << "step_quantity" << false;
    QTest::newRow("deleted_at") << "deleted_at" << false;
}

void TstKegRecords::modifierDeepEqual()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);

    // Both records start equal. A change name without a branch below leaves them so, and a new row
    // that expects false then fails until its branch is added.
    ReceiptItemRecipeChange stored = sampleModifier();
    ReceiptItemRecipeChange other = sampleModifier();
    if (change == "updated_at") {
        other.set_updated_at(9999);
    } else if (change == "mask") {
        // Clears the marks but leaves the values, the opposite of the direct field assignments
        // below, which change a value and leave the marks.
        other.changedMask = 0;
    } else if (change == "created_at") {
        other.created_at = 1001;
    } else if (change == "uuid") {
        other.uuid = "m-2";
    } else if (change == "id") {
        other.id = 4;
    } else if (change == "price") {
        other.price = 1401;
    } else if (change == "base_price") {
        other.base_price = 1;
    } else if (change == "discount_amount") {
        other.discount_amount = 0;
    } else if (change == "discount_receipt_amount") {
        other.discount_receipt_amount = 51;
    } else if (change == "recipe_change_to_id") {
        other.recipe_change_to_id = 9;
    } else if (change == "receipt_item_uuid") {
        other.receipt_item_uuid = "ri-2";
    } else if (change == "quantity") {
        // The difference is only 0.0000001 on a value of 2, yet it must count: quantities are not
        // rounded before they are compared.
        other.quantity = 2.0000001;
    } else if (change == "nan") {
        stored.quantity = std::numeric_limits<double>::quiet_NaN();
        other.quantity = std::numeric_limits<double>::quiet_NaN();
    } else if (change == "total") {
        other.total = 1;
    } else if (change == "removed_nomenclature_uuid") {
        // An empty text differs from "n-1", so a removed value is noticed as well as a replaced
        // one.
        other.removed_nomenclature_uuid.clear();
    } else if (change == "removed_nomenclature_recipe_uuid") {
        other.removed_nomenclature_recipe_uuid = "r-2";
    } else if (change == "is_removed") {
        other.is_removed = true;
    } else if (change == "step_quantity") {
        other.step_quantity = 0.25;
    } else if (change == "deleted_at") {
        other.deleted_at = 5;
    }
    // Checked from both sides, since a comparison that skipped a field in one direction would give
    // different answers here.
    QCOMPARE(stored.deepEqual(other), equal);
    QCOMPARE(other.deepEqual(stored), equal);
}

void TstKegRecords::shiftAmountCopyAndOpeningBody()
{
    // The opening flow's setters give exactly these keys.
    ShiftAmount a;
    a.set_uuid("sa-1");
    a.set_shift_uuid("s-1");
    a.set_legal_entity_id(3);
    a.set_amount(150000);
    a.set_type(ShiftAmount::TYPE_CREATED);
    a.set_created_at(1700000000);
    a.set_updated_at(1700000000);
    // id and deleted_at were not set and must be missing. Since the whole object is compared, a
    // setter that marked a wrong bit would also show up.
    QCOMPARE(a.changedToJson(), QJsonObject({{"shift_uuid", "s-1"},
                                             {"legal_entity_id", 3},
                                             {"amount", 150000},
                                             {"type", "created"},
                                             {"uuid", "sa-1"},
                                             {"created_at", 1700000000},
                                             {"updated_at", 1700000000}}));

    // Assignment carries every field, the times and the mask.
    ShiftAmount b;
    // Gives the target a value and a mark that the source lacks. Without this, an assignment that
    // skipped deleted_at or only added marks would still pass.
    b.set_deleted_at(4);
    b = a;
    QCOMPARE(b.uuid, a.uuid);
    QCOMPARE(b.legal_entity_id, 3);
    QCOMPARE(b.created_at, 1700000000);
    QCOMPARE(b.updated_at, 1700000000);
    QCOMPARE(b.deleted_at, 0);
    QCOMPARE(b.changedMask, a.changedMask);
    QCOMPARE(b.toRow(), a.toRow());

    // The copy is stored rather than the original, and what comes back is compared with the
    // original, so the copy is proven complete through the database too.
    QCOMPARE(entitytest::outcome(EntityRepo::insert(b)), QString());
    ShiftAmount back;
    back.fromRow(firstRow("SELECT * FROM shift_amount"));
    QCOMPARE(back.toJson(), a.toJson());

    ReceiptFiscal f;
    f.set_uuid("f-1");
    f.set_receipt_uuid("r-1");
    f.set_type(ReceiptFiscal::TYPE_SELL_RETURN_CORRECTION);
    f.set_kkt_doc_sign("3954861234");
    f.set_kkt_total(123456);
    f.set_created_at(1);
    f.set_updated_at(2);
    QCOMPARE(entitytest::outcome(EntityRepo::insert(f)), QString());
    ReceiptFiscal fBack;
    fBack.fromRow(firstRow("SELECT * FROM receipt_fiscal"));
    // id was left unset on the written record. Equal JSON means the unset columns also come back
    // to the values they started with.
    QCOMPARE(fBack.toJson(), f.toJson());
    QCOMPARE(fBack.type, QStringLiteral("sellReturnCorrection"));
}

void TstKegRecords::tapForms()
{
    Tap t;
    QVERIFY(!t.isValid());
    // Tap writes its row with a space after each comma, unlike the keg row above. Only id and
    // deleted_at become NULL; the empty name stays '' and the zero times stay 0.
    QCOMPARE(t.toRow(), QStringLiteral("(NULL, '', 0, 0, 0, NULL)"));
    QCOMPARE(t.toJson(), QJsonObject({{"id", QJsonValue(QJsonValue::Null)},
                                      {"name", ""},
                                      {"created_by", 0},
                                      {"created_at", 0},
                                      {"updated_at", 0},
                                      {"deleted_at", QJsonValue(QJsonValue::Null)}}));
    // Positions 0, 1 and 5 are id, name and deleted_at, so the bound values follow the same NULL
    // rule as the text.
    const QVariantList emptyBound = t.rowValues();
    QVERIFY(emptyBound.at(0).isNull());
    QVERIFY(!emptyBound.at(1).isNull());
    QVERIFY(emptyBound.at(5).isNull());

    t.id = "4";
    t.name = "Bob's";
    t.created_by = 2;
    t.created_at = 5000000000LL;
    t.updated_at = 6;
    t.deleted_at = 7;
    QVERIFY(t.isValid());
    // id is a text, so 4 is written in quotes, while created_by and the times are plain numbers.
    // The quote in the name is doubled.
    QCOMPARE(t.toRow(), QStringLiteral("('4', 'Bob''s', 2, 5000000000, 6, 7)"));

    Tap fromJson;
    fromJson.fromJson(t.toJson());
    QCOMPARE(fromJson.toJson(), t.toJson());
    QCOMPARE(fromJson.name, QStringLiteral("Bob's"));

    // Every field is overwritten; a value of another kind reads empty.
    fromJson.fromJson({{"id", 4}, {"created_at", "5"}});
    QCOMPARE(fromJson.id, QString());
    QCOMPARE(fromJson.name, QString());
    QCOMPARE(fromJson.created_at, 0);
    QCOMPARE(fromJson.created_by, 0);
}

void TstKegRecords::tapReadAndCopy()
{
    Tap t;
    t.id = "4";
    t.name = "Left";
    t.created_by = 2;
    t.created_at = 1700000000;
    t.updated_at = 1700000001;
    QCOMPARE(entitytest::outcome(EntityRepo::insert(t)), QString());
    // deleted_at was left at 0 and must be stored as NULL, so that a tap in use can be told from a
    // deleted one in SQL.
    QCOMPARE(m_db->scalar("SELECT typeof(deleted_at) FROM tap").toString(), QStringLiteral("null"));

    Tap back;
    back.fromRow(firstRow("SELECT * FROM tap"));
    QCOMPARE(back.toJson(), t.toJson());

    // created_at is a text column: a text that is not a number reads 0.
    QVERIFY(m_db->exec("UPDATE tap SET created_at = 'soon', name = ''"));
    // The same object is read again on purpose. It still holds 1700000000 and "Left", so the
    // checks below prove that the old values are replaced and not just skipped.
    back.fromRow(firstRow("SELECT * FROM tap"));
    QCOMPARE(back.created_at, 0);
    QCOMPARE(back.name, QString());

    // Copies carry the six fields and leave the base uuid out.
    Tap withUuid(t);
    withUuid.uuid = "ignored";
    const Tap copy(withUuid);
    QCOMPARE(copy.id, QStringLiteral("4"));
    QCOMPARE(copy.updated_at, 1700000001);
    // The source had the uuid "ignored", so an empty one here means that the copy constructor did
    // not take it over.
    QVERIFY(copy.uuid.isEmpty());
    Tap assigned;
    assigned.uuid = "mine";
    // Assignment differs from construction in one point: the target already has a uuid, and it
    // keeps its own.
    assigned = withUuid;
    QCOMPARE(assigned.uuid, QStringLiteral("mine"));
    QCOMPARE(assigned.name, QStringLiteral("Left"));
}

// Starts the tests with a QCoreApplication and no GUI. The included moc file is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstKegRecords)
#include "tst_kegrecords.moc"
