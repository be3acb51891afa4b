/*
 * Checks what the printer base class does without a device: which documents it accepts, how its
 * settings become routing flags, and how its record goes to a database row or to JSON and back. A
 * JSON object is given to TestPrinter, a minimal subclass; the base constructor turns its keys
 * into type bits and department ids, and canHandleDocument() matches a document against them. The
 * slots ending in _data fill a table, and Qt Test runs the slot of the same name once for each
 * row. The slots build their own printers and share no fields, so one can be run alone.
 */
#include <QTest>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "kkt/printing/iprinterdevice.h"
#include "printingtestdocument.h"

using namespace Printing;

namespace {

// A printer whose actions the test chooses; it prints nothing.
class TestPrinter : public IPrinterDevice
{
public:
    // The flags are stored after the base constructor has run, so that constructor cannot see
    // them. They matter from the first call of actions() on, which jsonActions() is tested
    // through.
    explicit TestPrinter(const QJsonObject &json, int actionFlags = 0)
        : IPrinterDevice(json)
        , actionFlags(actionFlags)
    {
    }
    int actions() const override { return actionFlags; }
    // The signal is emitted inside print(), before it returns, so a test can look at the result at
    // once without turning the event loop.
    void print(QSharedPointer<AbstractPrintableDocument> doc) override { emit printingFinished(doc, true); }
    bool openCashdrawer() override { return false; }
    int actionFlags;
};

// Takes plain ints because the test tables have int columns; the cast to DocType happens here. The
// shared pointer owns the new document, so callers need no clean-up.
QSharedPointer<AbstractPrintableDocument> docOf(int type, int department = 0)
{
    return QSharedPointer<AbstractPrintableDocument>(new PrintingTestDocument(DocType(type), department));
}

} // namespace

class TstPrinterDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routing_data();
    void routing();
    void routingFlags_data();
    void routingFlags();
    void actions();
    void rowRoundTripThroughSqlite();
    void json();
    void constructedState();
};

void TstPrinterDevice::routing_data()
{
    // The keys decide which type bits a printer has, and a document is taken when its whole type
    // is covered. Type 0x81 shows why a shared bit is not enough: a printer without keys has 0x01,
    // which 0x81 contains, and must still refuse it.
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("docType");
    QTest::addColumn<int>("department");
    QTest::addColumn<bool>("taken");

    const QJsonObject none{{"type", "pos"}, {"name", "P"}};
    const QJsonObject all{{"for_predcheck", true},  {"for_department", true},  {"for_x_report", true},
                          {"for_acquring", true},   {"for_fake_fiscal", true}, {"for_egais", true},
                          {"dapartment_ids", QJsonArray{7}}};
    // The false value for "for_egais" is deliberate: the key being present must not count against
    // the fake fiscal key, which is enough for type 0x81.
    const QJsonObject fakeOnly{{"for_fake_fiscal", true}, {"for_egais", false}};
    const QJsonObject egaisOnly{{"for_egais", true}};
    const QJsonObject kitchen37{{"for_department", true}, {"dapartment_ids", QJsonArray{3, 7}}};
    const QJsonObject kitchen3{{"for_department", true}, {"dapartment_ids", QJsonArray{3}}};
    const QJsonObject kitchenNoIds{{"for_department", true}};
    const QJsonObject idsOnly{{"dapartment_ids", QJsonArray{7}}};
    // Neither value is a JSON boolean. QJsonValue::toBool() gives false for the number 1 and for
    // the text "true", so both documents are refused.
    const QJsonObject numberKey{{"for_predcheck", 1}, {"for_x_report", "true"}};

    // Type 0x01 is left out of this loop because it needs no key and has its own row below.
    // Department 7 is passed throughout, so a refusal does not come from a missing department.
    for (int type : {0x02, 0x04, 0x08, 0x10, 0x80, 0x81})
        QTest::addRow("no key, %x", type) << none << type << 7 << false;
    QTest::newRow("no key, common") << none << 0x01 << 0 << true;
    for (int type : {0x01, 0x02, 0x04, 0x08, 0x10, 0x80, 0x81})
        QTest::addRow("every key, %x", type) << all << type << 7 << true;
    // With every key the flags are 0x9F, as routingFlags_data shows. 0xFF also has bits 0x20 and
    // 0x40, so the type is not covered and is refused.
    QTest::newRow("every key, test page") << all << 0xFF << 0 << false;
    QTest::newRow("fake fiscal alone takes egais") << fakeOnly << 0x81 << 0 << true;
    QTest::newRow("egais alone takes fake fiscal") << egaisOnly << 0x80 << 0 << true;
    QTest::newRow("egais alone, no pre-check") << egaisOnly << 0x02 << 0 << false;
    QTest::newRow("department 7 of [3, 7]") << kitchen37 << 0x04 << 7 << true;
    QTest::newRow("department 7 of [3]") << kitchen3 << 0x04 << 7 << false;
    QTest::newRow("department 7, no ids") << kitchenNoIds << 0x04 << 7 << false;
    QTest::newRow("department 7, ids without the key") << idsOnly << 0x04 << 7 << false;
    QTest::newRow("number 1 as a key") << numberKey << 0x02 << 0 << false;
    QTest::newRow("text as a key") << numberKey << 0x08 << 0 << false;
}

void TstPrinterDevice::routing()
{
    QFETCH(QJsonObject, json);
    QFETCH(int, docType);
    QFETCH(int, department);
    QFETCH(bool, taken);
    const TestPrinter printer(json);
    QCOMPARE(printer.canHandleDocument(docOf(docType, department)), taken);
    // A null document pointer must be refused, not dereferenced, whatever keys the printer has; it
    // is tried again on every row.
    QVERIFY(!printer.canHandleDocument({}));
}

void TstPrinterDevice::routingFlags_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<int>>("departments");
    QTest::newRow("none") << QJsonObject{} << 0x01 << QList<int>{};
    // The keys add up with the bit that is there without them: 0x01 + 0x02 + 0x04 + 0x08 + 0x10 +
    // 0x80 = 0x9F. The two keys for 0x80 and 0x81 add no separate bit for each other.
    QTest::newRow("all") << QJsonObject{{"for_predcheck", true},  {"for_department", true},
                                        {"for_x_report", true},   {"for_acquring", true},
                                        {"for_fake_fiscal", true}, {"for_egais", true}}
                         << 0x9F << QList<int>{};
    // Without "for_department" the ids are dropped, not kept for later, so the department list is
    // empty as well as the flag.
    QTest::newRow("ids without the key") << QJsonObject{{"dapartment_ids", QJsonArray{3, 7}}} << 0x01 << QList<int>{};
    // The text "7" is not a number, so QJsonValue::toInt() gives 0 for it; the entry stays in the
    // list as 0 and is not skipped.
    QTest::newRow("text id counts as 0") << QJsonObject{{"for_department", true}, {"dapartment_ids", QJsonArray{"7", 4}}}
                                         << 0x05 << QList<int>{0, 4};
}

void TstPrinterDevice::routingFlags()
{
    QFETCH(QJsonObject, json);
    QFETCH(int, flags);
    QFETCH(QList<int>, departments);
    TestPrinter printer(json);
    QCOMPARE(printer.docTypes().toInt(), flags);
    QList<int> got = printer.departments().values();
    // Sorting makes the comparison independent of the order in which departments() hands out its
    // values. The expected lists are therefore written in ascending order.
    std::sort(got.begin(), got.end());
    QCOMPARE(got, departments);
    QVERIFY(!printer.docTypeBitCheck(DocTest));

    // setDocType() replaces the flags and addDocType() adds to them. Had the second setDocType()
    // kept the DocTest bits, the final value would not be exactly 0x01 | 0x08 = 0x09.
    printer.setDocType(DocTest);
    QVERIFY(printer.docTypeBitCheck(DocTest));
    printer.setDocType(DocCommon);
    printer.addDocType(DocXReport);
    QCOMPARE(printer.docTypes().toInt(), 0x09);
}

void TstPrinterDevice::actions()
{
    QCOMPARE(IPrinterDevice::actionFromString(QStringLiteral("cashdrawer")), 1);
    // Names are matched with their case, and an unknown or empty name gives 0, the value for no
    // action, instead of an error.
    QCOMPARE(IPrinterDevice::actionFromString(QStringLiteral("Cashdrawer")), 0);
    QCOMPARE(IPrinterDevice::actionFromString(QString()), 0);
    QCOMPARE(TestPrinter(QJsonObject(), 1).jsonActions(), (QJsonObject{{"cashdrawer", true}}));
    QCOMPARE(TestPrinter(QJsonObject(), 0).jsonActions(), (QJsonObject{{"cashdrawer", false}}));
}

void TstPrinterDevice::rowRoundTripThroughSqlite()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // The inner block ends the life of the database handle, the queries and the record before
        // removeDatabase() is called. Qt warns and breaks open queries when a connection is
        // removed while such objects still use it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("printerrow"));
        db.setDatabaseName(dir.filePath(QStringLiteral("point.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE printer (uuid TEXT PRIMARY KEY, terminal_user_id INTEGER, "
                                          "type TEXT, name TEXT, data TEXT, created_at INTEGER, updated_at INTEGER, "
                                          "deleted_at INTEGER)")));

        // The quotes in the name and the note would end an SQL literal early, so the row survives
        // only if values are bound. The "note" key checks that a setting without a field of its
        // own is still kept in data.
        const QJsonObject settings{{"type", "pos"}, {"name", "Kitchen's 'hot' line"}, {"for_department", true},
                                   {"dapartment_ids", QJsonArray{3}}, {"note", "it's"}};
        TestPrinter shared(settings);
        shared.uuid = QStringLiteral("u-1");
        shared.created_at = 1700000000;
        shared.updated_at = 1700000100;
        TestPrinter owned(QJsonObject{{"type", "zpl"}, {"name", "L"}});
        owned.uuid = QStringLiteral("u-2");
        owned.terminal_user_id = 12;
        owned.deleted_at = 1700000200;

        const QVariantList row = shared.toRow();
        // toRow() and columns() must agree in length and order, because the INSERT below pairs
        // them by position. An unset owner or deletion time has to be NULL, not 0; otherwise the
        // IS NULL query would not find the shared printer.
        QCOMPARE(row.size(), IPrinterDevice::columns().size());
        QVERIFY(row.at(1).isNull());
        QVERIFY(row.at(7).isNull());
        QVERIFY(!row.at(5).isNull());
        QVERIFY(!owned.toRow().at(1).isNull());

        // The number of placeholders is fixed at eight, so a new column needs another one here as
        // well as in the CREATE TABLE text.
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                   .arg(shared.tableName(), IPrinterDevice::columns().join(QStringLiteral(", ")));
        for (const TestPrinter *printer : {&shared, &owned}) {
            QVERIFY(query.prepare(insert));
            for (const QVariant &value : printer->toRow())
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM printer WHERE terminal_user_id IS NULL")));
        QVERIFY(query.next());
        // The record is taken while the query stands on the row. The next() that follows proves
        // there is one match, since the other printer has owner 12, and moves the query off that
        // row.
        const QSqlRecord record = query.record();
        QVERIFY(!query.next());

        // The system's way: build the printer from the row's data, then read
        // the row into it.
        TestPrinter loaded(QJsonDocument::fromJson(record.value("data").toByteArray()).object());
        loaded.fromRow(record);
        QCOMPARE(loaded.uuid, QStringLiteral("u-1"));
        QCOMPARE(loaded.name, QStringLiteral("Kitchen's 'hot' line"));
        QCOMPARE(loaded.type, QStringLiteral("pos"));
        QCOMPARE(loaded.data, settings);
        // NULL columns read back as 0, the value they were written from, so unset fields survive
        // the round trip.
        QCOMPARE(loaded.terminal_user_id, 0);
        QCOMPARE(loaded.created_at, 1700000000);
        QCOMPARE(loaded.updated_at, 1700000100);
        QCOMPARE(loaded.deleted_at, 0);
        QVERIFY(loaded.canHandleDocument(docOf(DocDepartment, 3)));

        QVERIFY(query.exec(QStringLiteral("SELECT * FROM printer WHERE uuid = 'u-2'")));
        QVERIFY(query.next());
        // Braces are needed here: with round brackets the line would declare a function and not an
        // object.
        TestPrinter second{QJsonObject()};
        second.fromRow(query.record());
        QCOMPARE(second.terminal_user_id, 12);
        QCOMPARE(second.deleted_at, 1700000200);

        // A "data" text that does not parse gives an empty object.
        QVERIFY(query.exec(QStringLiteral("UPDATE printer SET data = '{broken' WHERE uuid = 'u-2'")));
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM printer WHERE uuid = 'u-2'")));
        QVERIFY(query.next());
        // The same object is read into again, so the settings from its first fromRow() must be
        // replaced, not left standing, when the new text cannot be parsed.
        second.fromRow(query.record());
        QVERIFY(second.data.isEmpty());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("printerrow"));
}

void TstPrinterDevice::json()
{
    TestPrinter printer(QJsonObject{{"type", "system"}, {"name", "Office"}, {"for_x_report", true}});
    printer.uuid = QStringLiteral("u-3");
    printer.updated_at = 5;
    const QJsonObject json = printer.toJson();
    // isNull() is true for a key that is present with null, but false for a missing key, which
    // reads as undefined. So zero fields must be written out as null, not left out.
    QVERIFY(json.value("terminal_user_id").isNull());
    QVERIFY(json.value("created_at").isNull());
    QVERIFY(json.value("deleted_at").isNull());
    QCOMPARE(json.value("updated_at").toInteger(), 5);
    QCOMPARE(json.value("type").toString(), QStringLiteral("system"));
    // toJson() writes the settings as a text holding JSON, so the text has to be parsed before it
    // can be compared with the object.
    QCOMPARE(QJsonDocument::fromJson(json.value("data").toString().toUtf8()).object(), printer.data);

    TestPrinter other{QJsonObject()};
    other.fromJson(QJsonObject{{"uuid", "u-4"}, {"type", "pos"}, {"name", "N"}, {"terminal_user_id", 9},
                               {"data", QJsonObject{{"for_predcheck", true}}}, {"created_at", 1}, {"updated_at", 2}});
    QCOMPARE(other.uuid, QStringLiteral("u-4"));
    QCOMPARE(other.terminal_user_id, 9);
    QCOMPARE(other.data, (QJsonObject{{"for_predcheck", true}}));
    QCOMPARE(other.created_at, 1);
    QCOMPARE(other.deleted_at, 0);
    // Reading a record leaves the routing flags alone.
    QCOMPARE(other.docTypes().toInt(), 0x01);

    // fromJson() wants "data" as an object; the same settings as text give an empty one. Keys
    // missing from the record reset their fields, so the owner falls from 9 back to 0.
    other.fromJson(QJsonObject{{"data", "{\"for_predcheck\": true}"}});
    QVERIFY(other.data.isEmpty());
    QCOMPARE(other.terminal_user_id, 0);

    QVERIFY(IPrinterDevice::jsonValue(QString()).isNull());
    QCOMPARE(IPrinterDevice::jsonValue(QStringLiteral("x")).toString(), QStringLiteral("x"));
    QVERIFY(IPrinterDevice::rowValue(QString()).isNull());
    QVERIFY(IPrinterDevice::rowValue(qint64(0)).isNull());
    QCOMPARE(IPrinterDevice::rowValue(qint64(3)).toLongLong(), 3);
}

void TstPrinterDevice::constructedState()
{
    TestPrinter printer(QJsonObject{{"type", "pos"}, {"name", "P"}});
    // A printer counts as valid once it has a uuid; type and name alone do not suffice.
    QVERIFY(!printer.isValid());
    QCOMPARE(printer.tableName(), QStringLiteral("printer"));
    QCOMPARE(printer.getStatus(), 0);
    QVERIFY(!printer.isShared());
    QVERIFY(printer.info().isEmpty());
    printer.uuid = QStringLiteral("u");
    QVERIFY(printer.isValid());

    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    const auto doc = docOf(DocPredCheck);
    printer.print(doc);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<QSharedPointer<AbstractPrintableDocument>>(), doc);
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TstPrinterDevice)
#include "tst_printerdevice.moc"
