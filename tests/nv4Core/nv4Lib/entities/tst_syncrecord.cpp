/*
 * Checks how record classes turn their declared properties into column lists, SQL value rows,
 * bound values and JSON, and how they are filled again from rows and JSON. The position of a
 * property decides both its column and its bit in changedMask; setters mark that bit, while direct
 * assignment, fromRow() and fromJson() do not. The uuid and the two timestamps follow the
 * properties as fixed fields and are sent with every change. Real records and small sample records
 * go through the same checks, and the last test stores samples through EntityRepo.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>

#include <cmath>
#include <limits>

#include "entities/kkttask.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/syncrecord.h"
#include "repos/entityrepo.h"
#include "entitytestsupport.h"
#include "schemafixture.h"
#include "shared/asyncsqlquery.h"
#include "testsupport.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

// Records of the shapes that later record classes take: a plain V2 record,
// and V3 records that declare `uuid` among their own properties.
class SampleStatusAt : public SyncRecordV2<SampleStatusAt>
{
    // The order of the Q_PROPERTY lines is the column order, so moving one changes toRow() and the
    // mask bits together. These six come first, followed by uuid, created_at and updated_at, nine
    // columns in all.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString receipt_item_uuid MEMBER receipt_item_uuid FINAL)
    Q_PROPERTY(qlonglong preparing_at MEMBER preparing_at FINAL)
    Q_PROPERTY(qlonglong ready_at MEMBER ready_at FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    // Has to match a table made by the schema fixture, since laterRecordsStoreThroughRepository()
    // inserts into it.
    inline static const QString staticTableName = QStringLiteral("receipt_item_status_at");
    // Besides the member, each field gets a setter such as set_preparing_at(), which marks the
    // property as changed.
    NV_FIELD(int, id)
    NV_FIELD(QString, receipt_item_uuid)
    NV_FIELD(qlonglong, preparing_at)
    NV_FIELD(qlonglong, ready_at)
    NV_FIELD(int, created_by)
    NV_FIELD(qlonglong, deleted_at)
};

// A V3 record, whose created_at and updated_at are texts instead of numbers. It declares uuid
// itself, so that column appears twice: at index 0 as a property and at index 11 as a fixed field.
class SampleBooking : public SyncRecordV3<SampleBooking>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid FINAL)
    Q_PROPERTY(QString order_uuid MEMBER order_uuid FINAL)
    Q_PROPERTY(int number_guests MEMBER number_guests FINAL)
    Q_PROPERTY(QString start_at MEMBER start_at FINAL)
    Q_PROPERTY(QString end_at MEMBER end_at FINAL)
    Q_PROPERTY(qlonglong min_order_amount MEMBER min_order_amount FINAL)
    Q_PROPERTY(QString phone_number MEMBER phone_number FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString comment MEMBER comment FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("table_booking");
    NV_FIELD(QString, uuid)
    NV_FIELD(QString, order_uuid)
    NV_FIELD(int, number_guests)
    NV_FIELD(QString, start_at)
    NV_FIELD(QString, end_at)
    NV_FIELD(qlonglong, min_order_amount)
    NV_FIELD(QString, phone_number)
    NV_FIELD(QString, name)
    NV_FIELD(QString, comment)
    NV_FIELD(int, created_by)
    NV_FIELD(QString, deleted_at)
};

// Link record with the same doubled uuid, used to insert a list of records in one call.
class SampleBookingToTable : public SyncRecordV3<SampleBookingToTable>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid FINAL)
    Q_PROPERTY(QString table_booking_uuid MEMBER table_booking_uuid FINAL)
    Q_PROPERTY(QString table_uuid MEMBER table_uuid FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("table_booking_to_table");
    NV_FIELD(QString, uuid)
    NV_FIELD(QString, table_booking_uuid)
    NV_FIELD(QString, table_uuid)
    NV_FIELD(int, created_by)
    NV_FIELD(QString, deleted_at)
};

// A record with a double, for the number forms.
class SampleNumbers : public SyncRecordV2<SampleNumbers>
{
    // STORED false on count changes how zero is written: it stays 0, whereas an ordinary integer
    // property such as number_guests becomes NULL.
    Q_GADGET
    Q_PROPERTY(double amount MEMBER amount FINAL)
    Q_PROPERTY(int count MEMBER count FINAL STORED false)
public:
    inline static const QString staticTableName = QStringLiteral("numbers");
    NV_FIELD(double, amount)
    NV_FIELD(int, count)
};

namespace {

// Sorted, so that a comparison with a literal list does not depend on the order in which the
// object gives its keys.
QStringList keysOf(const QJsonObject &o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

// Takes no database argument; a test keeps its TempDatabase alive while it queries, and rows
// written through that object are found here.
QList<QSqlRecord> select(const QString &sql)
{
    return entitytest::rows(sql);
}

} // namespace

class TstSyncRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newOrderForms();
    void orderFilledBySettersCarriesEverySetProperty();
    void orderReadFromRowThenStatusChanged();
    void setterMarksEvenWithSameValue();
    void sixtyFourBitValuesInEveryForm();
    void textsAreQuotedAndEmptyIsNull();
    void doubleForms_data();
    void doubleForms();
    void fromJsonConversions_data();
    void fromJsonConversions();
    void fromRowConversions();
    void fromRowShapesOneAfterAnother();
    void fixedFieldsFromJson();
    void ownTimestampPropertiesHideBase();
    void ownUuidPropertyHidesBase();
    void deepEqual();
    void copiesCarryMaskAndFields();
    void laterRecordShapes();
    void laterRecordsStoreThroughRepository();
};

void TstSyncRecord::newOrderForms()
{
    const Order o;
    QCOMPARE(o.columns(),
             QStringList({"id", "table_uuid", "shift_uuid", "client_uuid", "number", "closed_at",
                          "deleted_at", "created_by", "discount_id", "discount_base_sum",
                          "discount_base_percent", "comment", "number_guests", "is_paid", "is_closed",
                          "is_shipped", "is_delivery", "is_printed_predcheck", "status", "source",
                          "source_type", "uuid", "created_at", "updated_at"}));
    // Unset texts and zero integers become NULL, and the five flags at 13 to 17 are written as 0.
    // The fixed fields at the end are not turned into NULL: they give '', 0 and 0.
    QCOMPARE(o.toRow(), QStringLiteral("(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
                                       "NULL,0,0,0,0,0,NULL,NULL,NULL,'',0,0)"));
    // Even with an empty mask the three fixed fields are present, so a change can be matched to
    // its record.
    QCOMPARE(o.changedToJson(),
             QJsonObject({{"uuid", ""}, {"created_at", 0}, {"updated_at", 0}}));
    QCOMPARE(o.changedMask, quint64(0));
    QVERIFY(!o.isValid());
    QCOMPARE(o.tableName(), QStringLiteral("order"));

    const QJsonObject json = o.toJson();
    // 21 properties and three fixed fields. No name occurs twice in this class, so the number of
    // keys equals the number of columns.
    QCOMPARE(json.size(), 24);
    QVERIFY(json.value("id").isNull());
    QVERIFY(json.value("status").isNull());
    QCOMPARE(json.value("is_paid"), QJsonValue(false));
    QCOMPARE(json.value("uuid"), QJsonValue(QString("")));
    QCOMPARE(json.value("created_at"), QJsonValue(0));

    // The bound form follows the same NULL rules; the uuid binds as ''.
    const QVariantList values = o.rowValues();
    // Indices here are column positions: 0 is id, 13 is is_paid, 21 is uuid and 22 is created_at.
    QCOMPARE(values.size(), 24);
    QVERIFY(values.at(0).isNull());
    QCOMPARE(values.at(13).toInt(), 0);
    QVERIFY(!values.at(13).isNull());
    QVERIFY(!values.at(21).isNull());
    QCOMPARE(values.at(21).toString(), QString(""));
    QCOMPARE(values.at(22).toLongLong(), 0);
}

void TstSyncRecord::orderFilledBySettersCarriesEverySetProperty()
{
    Order o;
    o.set_uuid("o-1");
    o.set_created_at(1700000000);
    o.set_updated_at(1700000001);
    o.set_shift_uuid("s-1");
    o.set_number("12");
    o.set_created_by(3);
    // False is already the initial value, yet the setter marks it, so is_paid appears in the
    // changed JSON below.
    o.set_is_paid(false);
    o.set_status("created");
    o.set_source(Order::SOURCE_LOCAL);
    o.set_source_type(Order::SOURCE_TYPE_SELF);
    // Seven bits for ten setter calls: uuid, created_at and updated_at are not properties of this
    // class and so have no bit. For example, status is column 18 and sets bit 18.
    QCOMPARE(o.changedMask, (1ULL << 2) | (1ULL << 4) | (1ULL << 7) | (1ULL << 13) | (1ULL << 18)
                                | (1ULL << 19) | (1ULL << 20));
    QCOMPARE(o.changedToJson(),
             QJsonObject({{"shift_uuid", "s-1"},
                          {"number", "12"},
                          {"created_by", 3},
                          {"is_paid", false},
                          {"status", "created"},
                          {"source", "local"},
                          {"source_type", "self"},
                          {"uuid", "o-1"},
                          {"created_at", 1700000000},
                          {"updated_at", 1700000001}}));
    QCOMPARE(o.toRow(), QStringLiteral("(NULL,NULL,'s-1',NULL,'12',NULL,NULL,3,NULL,NULL,NULL,NULL,NULL,"
                                       "0,0,0,0,0,'created','local','self','o-1',1700000000,1700000001)"));
    QVERIFY(o.isValid());
}

void TstSyncRecord::orderReadFromRowThenStatusChanged()
{
    TempDatabase db;
    QVERIFY(schemafixture::createTables(db.db(), {"order"}));
    // The backticks are needed because order is an SQL keyword. closed_at is given as NULL and
    // source is left out, to show the difference between a NULL and a column default.
    QVERIFY(db.exec("INSERT INTO `order` (id, uuid, shift_uuid, number, status, is_paid, created_at, "
                    "updated_at, closed_at) VALUES (7, 'o-7', 's-1', 'A1', 'created', 1, 100, 200, NULL)"));
    const QList<QSqlRecord> rows = select("SELECT * FROM `order`");
    QCOMPARE(rows.size(), 1);

    Order o;
    o.fromRow(rows.first());
    // Loading is not a change, so nothing but the fixed fields would be sent at this point.
    QCOMPARE(o.changedMask, quint64(0));
    QCOMPARE(o.id, 7);
    QCOMPARE(o.uuid, QStringLiteral("o-7"));
    QCOMPARE(o.number, QStringLiteral("A1"));
    QCOMPARE(o.is_paid, true);
    QCOMPARE(o.created_at, 100);
    QCOMPARE(o.updated_at, 200);
    QCOMPARE(o.closed_at, 0);
    QCOMPARE(o.source, QStringLiteral("local"));  // the column's default
    QCOMPARE(o.changedToJson(), QJsonObject({{"uuid", "o-7"}, {"created_at", 100}, {"updated_at", 200}}));

    o.set_status("packaged");
    // Sets no bit, but the new time still reaches the JSON because the fixed fields are always
    // included.
    o.set_updated_at(300);
    QCOMPARE(o.changedToJson(), QJsonObject({{"status", "packaged"},
                                             {"uuid", "o-7"},
                                             {"created_at", 100},
                                             {"updated_at", 300}}));
    // A status cleared to an empty text is sent as null.
    o.set_status(QString());
    // The bit remains set when the text is emptied, so the key is sent with null instead of being
    // dropped; a receiver can tell cleared from untouched.
    QVERIFY(o.changedToJson().value("status").isNull());
    QCOMPARE(keysOf(o.changedToJson()), QStringList({"created_at", "status", "updated_at", "uuid"}));
}

void TstSyncRecord::setterMarksEvenWithSameValue()
{
    ReceiptItem item;
    // Direct assignment leaves the mask at 0, so the bit seen below comes from the setter alone.
    item.status = ReceiptItemStatus::READY_STATUS;
    item.set_status(ReceiptItemStatus::READY_STATUS);
    // status is property 20 of ReceiptItem but 18 of Order; bit numbers hold for one class only.
    QCOMPARE(item.changedMask, 1ULL << 20);
    QCOMPARE(item.changedToJson().value("status"), QJsonValue("ready"));

    // Writes through the meta-object never mark.
    const QMetaProperty p = ReceiptItem::staticMetaObject.property(
        ReceiptItem::staticMetaObject.indexOfProperty("comment"));
    // Writing through the meta-object fills the member directly and bypasses the setter, so the
    // comment changes while the mask keeps only the status bit.
    QVERIFY(p.writeOnGadget(&item, QStringLiteral("extra cheese")));
    QCOMPARE(item.comment, QStringLiteral("extra cheese"));
    QCOMPARE(item.changedMask, 1ULL << 20);
}

void TstSyncRecord::sixtyFourBitValuesInEveryForm()
{
    const qint64 big = 5000000000LL;  // beyond 32 bits
    Order o;
    o.set_closed_at(big);
    // Above the signed 32-bit limit of 2147483647 but within the unsigned one, so it catches a
    // detour through int that closed_at might not show in the same way.
    o.set_discount_base_sum(3000000000LL);
    o.set_created_at(big + 1);
    o.set_updated_at(big + 2);
    // The commas on both sides make sure the whole number is matched as one value, not as part of
    // a longer one.
    QVERIFY(o.toRow().contains(QStringLiteral(",5000000000,")));
    QVERIFY(o.toRow().endsWith(QStringLiteral(",5000000001,5000000002)")));
    QCOMPARE(o.toJson().value("closed_at").toInteger(), big);
    const QJsonObject changed = o.changedToJson();
    QCOMPARE(changed.value("closed_at").toInteger(), big);
    QCOMPARE(changed.value("discount_base_sum").toInteger(), 3000000000LL);
    QCOMPARE(changed.value("created_at").toInteger(), big + 1);
    // Checks the written text as well: the number must appear with its plain digits and not in
    // exponent form.
    QCOMPARE(QJsonDocument(changed).toJson(QJsonDocument::Compact).contains("\"closed_at\":5000000000"),
             true);
    QCOMPARE(o.rowValues().at(5).toLongLong(), big);

    Order back;
    // The round trip through JSON must not narrow the values either, both for properties and for
    // the fixed updated_at.
    back.fromJson(o.toJson());
    QCOMPARE(back.closed_at, big);
    QCOMPARE(back.discount_base_sum, 3000000000LL);
    QCOMPARE(back.updated_at, big + 2);
}

void TstSyncRecord::textsAreQuotedAndEmptyIsNull()
{
    Order o;
    // Each special character tests a different step: the apostrophes need doubling in SQL, %1
    // would be replaced by a later QString::arg(), and ? is a placeholder in prepared statements.
    o.set_comment(QStringLiteral("O'Brien's table, 50%1 ?"));
    // One space is not an empty text, so it is quoted and does not become NULL.
    o.set_number(QStringLiteral(" "));
    const QString row = o.toRow();
    QVERIFY(row.contains(QStringLiteral("'O''Brien''s table, 50%1 ?'")));
    QVERIFY(row.contains(QStringLiteral("' '")));
    QCOMPARE(o.toJson().value("comment").toString(), QStringLiteral("O'Brien's table, 50%1 ?"));
    // Column 11 is comment. A bound value is not part of the SQL text, so its apostrophes stay
    // single.
    QCOMPARE(o.rowValues().at(11).toString(), QStringLiteral("O'Brien's table, 50%1 ?"));
}

void TstSyncRecord::doubleForms_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("boundNull");

    QTest::newRow("half") << 0.5 << "0.5" << false;
    QTest::newRow("two") << 2.0 << "2" << false;
    // A double of zero is written as 0 and not as NULL, unlike a zero in an ordinary integer
    // property.
    QTest::newRow("zero") << 0.0 << "0" << false;
    QTest::newRow("one and a half") << 1.5 << "1.5" << false;
    // NaN and infinity are bound as NULL, which the third column states.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan" << true;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf" << true;
}

void TstSyncRecord::doubleForms()
{
    QFETCH(double, value);
    QFETCH(QString, row);
    QFETCH(bool, boundNull);

    SampleNumbers n;
    n.set_amount(value);
    QCOMPARE(n.toRow(), QStringLiteral("(%1,0,'',0,0)").arg(row));
    QCOMPARE(n.rowValues().first().isNull(), boundNull);
    // JSON has no NaN or infinity and a null variant reads as 0, so the values can be compared
    // only for finite numbers.
    if (!boundNull) {
        QCOMPARE(n.rowValues().first().toDouble(), value);
        QCOMPARE(n.toJson().value("amount").toDouble(), value);
    }
    // STORED false integer 0 is written as 0 everywhere.
    QCOMPARE(n.toJson().value("count"), QJsonValue(0));
    QCOMPARE(n.rowValues().at(1).isNull(), false);
}

void TstSyncRecord::fromJsonConversions_data()
{
    QTest::addColumn<QString>("property");
    // Kept as text so that each row spells out its exact JSON kind: 17 and "17" are different
    // inputs.
    QTest::addColumn<QString>("json");  // the value as JSON text
    QTest::addColumn<QVariant>("expected");

    // Starting values: id 5, number "N", is_paid true, closed_at 9, comment "C".
    QTest::newRow("int from number") << "id" << "42" << QVariant(42);
    // An explicit null resets the property to its empty value; it does not mean "leave unchanged".
    QTest::newRow("int from null") << "id" << "null" << QVariant(0);
    // Properties accept text that converts, so "17" gives 17. The fixed fields are stricter, as
    // fixedFieldsFromJson() shows.
    QTest::newRow("int from numeric text") << "id" << "\"17\"" << QVariant(17);
    // A failed conversion leaves the member alone: 5 stays 5.
    QTest::newRow("int from other text keeps") << "id" << "\"abc\"" << QVariant(5);
    QTest::newRow("int from object keeps") << "id" << "{}" << QVariant(5);
    QTest::newRow("text from string") << "number" << "\"B2\"" << QVariant("B2");
    QTest::newRow("text from null") << "number" << "null" << QVariant(QString());
    QTest::newRow("text from object keeps") << "number" << "{\"a\": 1}" << QVariant("N");
    QTest::newRow("bool from false") << "is_paid" << "false" << QVariant(false);
    QTest::newRow("bool from null") << "is_paid" << "null" << QVariant(false);
    QTest::newRow("long from big number") << "closed_at" << "7000000000" << QVariant(7000000000LL);
    QTest::newRow("long from null") << "closed_at" << "null" << QVariant(0LL);
    QTest::newRow("comment from null") << "comment" << "null" << QVariant(QString());
}

void TstSyncRecord::fromJsonConversions()
{
    QFETCH(QString, property);
    QFETCH(QString, json);
    QFETCH(QVariant, expected);

    Order o;
    o.id = 5;
    o.number = "N";
    o.is_paid = true;
    o.closed_at = 9;
    o.comment = "C";
    const QJsonObject obj =
        QJsonDocument::fromJson(QStringLiteral("{\"%1\": %2}").arg(property, json).toUtf8()).object();
    // Malformed JSON text would give an empty object, and the rows that expect the old value to be
    // kept would then pass without testing anything.
    QCOMPARE(obj.size(), 1);
    o.fromJson(obj);

    const QMetaProperty p = Order::staticMetaObject.property(
        Order::staticMetaObject.indexOfProperty(property.toLatin1().constData()));
    QVariant actual = p.readOnGadget(&o);
    // Brings the expected value to the property's own type first, so that the comparison is
    // between equal types.
    QVERIFY(expected.convert(p.metaType()));
    QCOMPARE(actual, expected);
    QCOMPARE(o.changedMask, quint64(0));
}

void TstSyncRecord::fromRowConversions()
{
    TempDatabase db;
    // Mixed-case column names, a text where a number is expected, NULLs, and
    // a column that is no property.
    const QList<QSqlRecord> rows = select(
        "SELECT 'ri-1' AS UUID, 'r-1' AS Receipt_Uuid, 'abc' AS menu_id, NULL AS price, '2.5' AS quantity, "
        "NULL AS status, 1 AS in_work, 'x' AS extra_column, 'nope' AS created_at, NULL AS updated_at");
    QCOMPARE(rows.size(), 1);

    ReceiptItem item;
    // The starting values are not empty, so a kept value (11) can be told from one that was reset
    // (price from 500 to 0).
    item.menu_id = 11;
    item.price = 500;
    item.status = "ready";
    item.created_at = 77;
    item.updated_at = 88;
    item.fromRow(rows.first());
    // Column names match property names without regard to case: UUID fills uuid and Receipt_Uuid
    // fills receipt_uuid.
    QCOMPARE(item.uuid, QStringLiteral("ri-1"));
    QCOMPARE(item.receipt_uuid, QStringLiteral("r-1"));
    QCOMPARE(item.menu_id, 11);          // no conversion: kept
    QCOMPARE(item.price, 0);             // NULL: empty value
    // The text '2.5' converts to a double and is taken, while 'abc' for menu_id does not convert.
    QCOMPARE(item.quantity, 2.5);
    QCOMPARE(item.status, QString());
    QCOMPARE(item.in_work, true);
    QCOMPARE(item.created_at, 0);        // non-numeric time: 0
    QCOMPARE(item.updated_at, 0);        // NULL time: 0
    QCOMPARE(item.changedMask, quint64(0));
}

// Rows of several shapes (other order, other case, a column named twice,
// fewer columns), read in turns into records of two classes: each row gives
// its own columns' values, whatever shape was read before it.
void TstSyncRecord::fromRowShapesOneAfterAnother()
{
    TempDatabase db;
    // In a UNION ALL the first SELECT names the columns, so both rows share one shape with
    // different values.
    const QList<QSqlRecord> wide = select(
        "SELECT 'a' AS uuid, 'r-a' AS receipt_uuid, 5 AS menu_id, 10 AS created_at UNION ALL "
        "SELECT 'b', 'r-b', 6, 11");
    const QList<QSqlRecord> reordered = select(
        "SELECT 12 AS created_at, 7 AS MENU_ID, 'c' AS Uuid, 'r-c' AS receipt_uuid");
    // With a column named twice the first one counts: menu_id is expected to be 8, not 9.
    const QList<QSqlRecord> twice = select("SELECT 'd' AS uuid, 8 AS menu_id, 9 AS menu_id");
    const QList<QSqlRecord> narrow = select("SELECT 'e' AS uuid");
    const QList<QSqlRecord> statusAt = select(
        "SELECT 'e' AS uuid, 3 AS id, 'ri-e' AS receipt_item_uuid, 40 AS preparing_at");

    // Fields whose column is absent from a row are listed with their initial value, an empty text
    // or 0.
    struct Expected
    {
        QString uuid;
        QString receipt;
        int menu;
        qint64 created;
    };
    // Neighbouring entries differ in shape, and the wide shape returns after others, so a column
    // mapping wrongly carried over from the previous row would give wrong values.
    const QList<std::pair<QSqlRecord, Expected>> items{
        {wide.at(0), {"a", "r-a", 5, 10}}, {reordered.at(0), {"c", "r-c", 7, 12}},
        {wide.at(1), {"b", "r-b", 6, 11}}, {twice.at(0), {"d", "", 8, 0}},
        {narrow.at(0), {"e", "", 0, 0}},   {wide.at(0), {"a", "r-a", 5, 10}},
    };
    // In the second round every shape has been seen before, which covers a repeated reading as
    // well as the first.
    for (int round = 0; round < 2; ++round) {
        for (const auto &[row, expected] : items) {
            // A new record for each row, since fromRow() leaves fields without a column as they
            // were and old values would hide a mistake.
            ReceiptItem item;
            item.fromRow(row);
            QCOMPARE(item.uuid, expected.uuid);
            QCOMPARE(item.receipt_uuid, expected.receipt);
            QCOMPARE(item.menu_id, expected.menu);
            QCOMPARE(item.created_at, expected.created);

            // Reading another class between the item rows checks that the two classes do not mix
            // up their column positions.
            SampleStatusAt record;
            record.fromRow(statusAt.at(0));
            QCOMPARE(record.uuid, QStringLiteral("e"));
            QCOMPARE(record.id, 3);
            QCOMPARE(record.receipt_item_uuid, QStringLiteral("ri-e"));
            QCOMPARE(record.preparing_at, 40);
            QCOMPARE(record.ready_at, 0);
        }
    }
}

void TstSyncRecord::fixedFieldsFromJson()
{
    Order o;
    o.uuid = "keep";
    o.created_at = 10;
    o.updated_at = 20;
    // None of the three fixed keys is present, so their values stay; absence and a wrong kind are
    // treated differently.
    o.fromJson(QJsonObject{{"id", 1}});
    QCOMPARE(o.uuid, QStringLiteral("keep"));
    QCOMPARE(o.created_at, 10);
    QCOMPARE(o.updated_at, 20);

    // A present key of the wrong kind resets the field: 5 is no text, "100" is no number, and 1.5
    // is no whole number, so the results are an empty text, 0 and 0.
    o.fromJson(QJsonObject{{"uuid", 5}, {"created_at", "100"}, {"updated_at", 1.5}});
    QCOMPARE(o.uuid, QString());
    QCOMPARE(o.created_at, 0);
    QCOMPARE(o.updated_at, 0);

    // 3.0 is accepted because it has no fractional part, and 8000000000 shows that the time keeps
    // 64 bits.
    o.fromJson(QJsonObject{{"uuid", "u"}, {"created_at", 8000000000LL}, {"updated_at", 3.0}});
    QCOMPARE(o.uuid, QStringLiteral("u"));
    QCOMPARE(o.created_at, 8000000000LL);
    QCOMPARE(o.updated_at, 3);
}

void TstSyncRecord::ownTimestampPropertiesHideBase()
{
    Receipt r;
    // Receipt declares created_at and updated_at itself, at 17 and 19, and the fixed fields repeat
    // them at 22 and 23.
    QCOMPARE(r.columns().size(), 24);
    QCOMPARE(r.columns().at(17), QStringLiteral("created_at"));
    QCOMPARE(r.columns().at(19), QStringLiteral("updated_at"));
    QCOMPARE(r.columns().mid(21), QStringList({"uuid", "created_at", "updated_at"}));

    // 0: NULL at the property's position, 0 at the end; JSON always a number.
    QStringList values = r.toRow().mid(1).chopped(1).split(',');
    // The split at commas works only while no value contains one; the size check would expose a
    // text with a comma before the indices below are used.
    QCOMPARE(values.size(), 24);
    QCOMPARE(values.at(17), QStringLiteral("NULL"));
    QCOMPARE(values.at(22), QStringLiteral("0"));
    // One JSON key stands for both columns, and it follows the fixed field's rule: 0, not null.
    QCOMPARE(r.toJson().value("created_at"), QJsonValue(0));
    QCOMPARE(r.changedToJson().value("updated_at"), QJsonValue(0));

    r.set_created_at(1234);
    // Here the timestamp is a property, so its setter marks a bit. In Order the same call leaves
    // the mask unchanged.
    QCOMPARE(r.changedMask, 1ULL << 17);
    r.set_updated_at(2345);
    QCOMPARE(r.changedMask, (1ULL << 17) | (1ULL << 19));
    values = r.toRow().mid(1).chopped(1).split(',');
    QCOMPARE(values.at(17), QStringLiteral("1234"));
    // Both positions take their value from the one field in the derived class, so they cannot
    // disagree.
    QCOMPARE(values.at(22), QStringLiteral("1234"));
    QCOMPARE(values.at(23), QStringLiteral("2345"));
    QCOMPARE(r.toJson().value("created_at"), QJsonValue(1234));
    QCOMPARE(r.SyncEntityV2::created_at, 0);  // the base field stays unused

    Receipt back;
    back.fromJson(QJsonObject{{"created_at", 99}, {"updated_at", 98}});
    QCOMPARE(back.created_at, 99);
    QCOMPARE(back.updated_at, 98);
    // fromJson() also has to reach the derived field; writing to the hidden base field would leave
    // the visible one at 0.
    QCOMPARE(back.SyncEntityV2::created_at, 0);
}

void TstSyncRecord::ownUuidPropertyHidesBase()
{
    KktTask t;
    QCOMPARE(t.columns().size(), 14);
    QCOMPARE(t.columns().first(), QStringLiteral("uuid"));
    // Eleven properties precede the fixed fields, so the second uuid stands at 11.
    QCOMPARE(t.columns().at(11), QStringLiteral("uuid"));
    QVERIFY(!t.isValid());
    QStringList values = t.toRow().mid(1).chopped(1).split(',');
    // The same empty uuid is written by two rules: NULL where it is a property, '' where it is the
    // fixed field.
    QCOMPARE(values.first(), QStringLiteral("NULL"));
    QCOMPARE(values.at(11), QStringLiteral("''"));
    QCOMPARE(t.toJson().value("uuid"), QJsonValue(QString("")));

    t.set_uuid("task-1");
    // uuid is property 0, so it sets the lowest bit.
    QCOMPARE(t.changedMask, 1ULL);
    QVERIFY(t.isValid());
    values = t.toRow().mid(1).chopped(1).split(',');
    QCOMPARE(values.first(), QStringLiteral("'task-1'"));
    QCOMPARE(values.at(11), QStringLiteral("'task-1'"));
    QCOMPARE(t.changedToJson().value("uuid"), QJsonValue("task-1"));

    KktTask back;
    back.fromJson(QJsonObject{{"uuid", "task-2"}});
    QCOMPARE(back.uuid, QStringLiteral("task-2"));
    // The base uuid is still empty, so isValid() must be looking at the uuid declared by the
    // derived class.
    QVERIFY(back.isValid());
    QCOMPARE(back.SyncEntityV2::uuid, QString());
}

void TstSyncRecord::deepEqual()
{
    Order a;
    a.uuid = "o";
    a.created_at = 10;
    a.status = "created";
    Order b = a;
    // updated_at does not count: two records with equal content but different update times are
    // equal.
    b.updated_at = 99;
    b.set_comment(QString());  // same value, different mask
    QVERIFY(a.deepEqual(b));
    b.is_delivery = true;
    QVERIFY(!a.deepEqual(b));
    b = a;
    // created_at does count, and b was first reset to a so that it is the only difference.
    b.created_at = 11;
    QVERIFY(!a.deepEqual(b));

    ReceiptItem x;
    x.quantity = 1.0;
    ReceiptItem y = x;
    QVERIFY(x.deepEqual(y));
    y.quantity = 1.5;
    QVERIFY(!x.deepEqual(y));
    // NaN is not equal to itself, so two records that both hold it compare as different.
    y.quantity = std::nan("");
    x.quantity = std::nan("");
    QVERIFY(!x.deepEqual(y));

    Receipt r1;
    r1.uuid = "r";
    r1.created_at = 5;
    Receipt r2 = r1;
    // The same rule holds where updated_at is a declared property: it is still left out, while
    // created_at and uuid are compared.
    r2.updated_at = 6;
    QVERIFY(r1.deepEqual(r2));
    r2.created_at = 7;
    QVERIFY(!r1.deepEqual(r2));
    r2 = r1;
    r2.uuid = "other";
    QVERIFY(!r1.deepEqual(r2));
}

void TstSyncRecord::copiesCarryMaskAndFields()
{
    ReceiptItem a;
    a.set_uuid("ri");
    a.set_created_at(1);
    a.set_updated_at(2);
    a.set_quantity(3.5);
    a.set_comment("c");
    // The copy constructor and the assignment below are tested separately; a copy that lost the
    // mask would send only the fixed fields.
    ReceiptItem b(a);
    QCOMPARE(b.changedMask, a.changedMask);
    QCOMPARE(b.toRow(), a.toRow());
    ReceiptItem c;
    c = a;
    QCOMPARE(c.changedMask, a.changedMask);
    QCOMPARE(c.changedToJson(), a.changedToJson());
}

void TstSyncRecord::laterRecordShapes()
{
    SampleStatusAt s;
    QCOMPARE(s.columns().size(), 9);
    QCOMPARE(s.toRow(), QStringLiteral("(NULL,NULL,NULL,NULL,NULL,NULL,'',0,0)"));

    SampleBooking b;
    QCOMPARE(b.columns(), QStringList({"uuid", "order_uuid", "number_guests", "start_at", "end_at",
                                       "min_order_amount", "phone_number", "name", "comment",
                                       "created_by", "deleted_at", "uuid", "created_at", "updated_at"}));
    QCOMPARE(b.toRow(),
             QStringLiteral("(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,'','','')"));
    // A V3 timestamp that is not set is an empty text in JSON, where a V2 record gives the number
    // 0.
    QCOMPARE(b.toJson().value("created_at"), QJsonValue(QString("")));
    QVERIFY(!b.isValid());

    b.set_uuid("bk-1");
    b.set_created_at("2024-05-01 10:00:00");
    b.set_updated_at("2024-05-01 10:05:00");
    b.set_name("O'Hara");
    // Bits 0 and 7 are uuid and name. The text timestamps are fixed fields and leave no bit.
    QCOMPARE(b.changedMask, (1ULL << 0) | (1ULL << 7));
    QVERIFY(b.isValid());
    QCOMPARE(b.changedToJson(), QJsonObject({{"uuid", "bk-1"},
                                             {"name", "O'Hara"},
                                             {"created_at", "2024-05-01 10:00:00"},
                                             {"updated_at", "2024-05-01 10:05:00"}}));
    // After name come comment, created_by and deleted_at as three NULLs, then the fixed fields.
    // The apostrophe in O'Hara is doubled.
    QVERIFY(b.toRow().endsWith(
        QStringLiteral(",'O''Hara',NULL,NULL,NULL,'bk-1','2024-05-01 10:00:00','2024-05-01 10:05:00')")));

    SampleBooking back;
    back.fromJson(b.toJson());
    QCOMPARE(back.uuid, QStringLiteral("bk-1"));
    QCOMPARE(back.created_at, QStringLiteral("2024-05-01 10:00:00"));
    // A number is the wrong kind for a text timestamp, so the earlier date is cleared instead of
    // being kept or converted to "5".
    back.fromJson(QJsonObject{{"created_at", 5}});
    QCOMPARE(back.created_at, QString());
    QCOMPARE(back.changedMask, quint64(0));
}

void TstSyncRecord::laterRecordsStoreThroughRepository()
{
    TempDatabase db;
    QVERIFY(schemafixture::createTables(
        db.db(), {"receipt_item_status_at", "table_booking", "table_booking_to_table"}));

    SampleBooking b;
    b.set_uuid("bk-1");
    b.set_created_at("2024-05-01 10:00:00");
    b.set_updated_at("2024-05-01 10:05:00");
    b.set_number_guests(4);
    // An empty outcome text stands for success here. The insert must cope with uuid appearing
    // twice among the columns.
    QCOMPARE(entitytest::outcome(EntityRepo::insert(b)), QString());
    QList<QSqlRecord> rows = select("SELECT * FROM `table_booking`");
    QCOMPARE(rows.size(), 1);
    SampleBooking read;
    read.fromRow(rows.first());
    QCOMPARE(read.uuid, QStringLiteral("bk-1"));
    QCOMPARE(read.number_guests, 4);
    QCOMPARE(read.updated_at, QStringLiteral("2024-05-01 10:05:00"));
    // The unset order_uuid arrives as NULL and not as an empty text.
    QVERIFY(rows.first().isNull("order_uuid"));

    QList<SampleBookingToTable> links(2);
    links[0].set_uuid("l-1");
    links[0].set_table_booking_uuid("bk-1");
    // Plain assignment is enough here, because these two fields have no bit in the mask that a
    // setter could mark.
    links[0].created_at = links[0].updated_at = "t";
    // The whole record is copied first and then given its own uuid, so the two rows differ in that
    // column alone.
    links[1] = links[0];
    links[1].set_uuid("l-2");
    QCOMPARE(entitytest::outcome(EntityRepo::insert(links)), QString());
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM `table_booking_to_table`").toInt(), 2);

    SampleStatusAt s;
    s.set_uuid("st-1");
    s.set_preparing_at(5000000000LL);
    s.set_created_at(1);
    s.set_updated_at(2);
    QCOMPARE(entitytest::outcome(EntityRepo::insert(s)), QString());
    QCOMPARE(db.scalar("SELECT preparing_at FROM receipt_item_status_at").toLongLong(), 5000000000LL);
    // Asks for the storage type because a NULL read as a number would also give 0 and could not be
    // told from a stored zero.
    QCOMPARE(db.scalar("SELECT typeof(ready_at) FROM receipt_item_status_at").toString(),
             QStringLiteral("null"));
}

QTEST_GUILESS_MAIN(TstSyncRecord)
#include "tst_syncrecord.moc"
