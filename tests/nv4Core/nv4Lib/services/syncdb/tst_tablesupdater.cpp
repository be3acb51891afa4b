/*
 * Writes rows through TablesUpdater::updateTable into a real SQLite database and reads the tables
 * back with plain SQL on the same thread's connection, so the updater is not checked by its own
 * reading code. Each test and each data row gets a new database from init, which is why row counts
 * are compared as absolute numbers. Rows the database refuses are followed in two places: the
 * sync_aside table, through aside(), and the log, through a LogCapture that has to exist before
 * the write it looks at.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <memory>

#include "dbtestsupport.h"
#include "services/db/dbservice.h"
#include "services/syncdb/shared/syncaside.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/appexception.h"
#include "shared/threadstorage.h"

// Rows from the server or a peer written into the migrated database: the
// conditional upsert of the shared order tables, the plain insert of the
// others, the value rules, changes merged into stored rows and rows that
// cannot be written set aside until a later copy joins them.
class TstTablesUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void mapHoldsThePeerTables();
    void upsertKeepsNewerRows_data();
    void upsertKeepsNewerRows();
    void valuesAreStoredWhole_data();
    void valuesAreStoredWhole();
    void missingKeysKeepStoredValues();
    void plainInsertReplacesWhateverTheAge();
    void rowsThatCannotBeWrittenAreSetAside();
    void setAsideRowJoinsALaterCopy_data();
    void setAsideRowJoinsALaterCopy();
    void laterChangeAppliesBesideASetAsideCopy_data();
    void laterChangeAppliesBesideASetAsideCopy();
    void setAsideRowsAreBounded_data();
    void setAsideRowsAreBounded();
    void databaseFailureFailsTheWholeWrite();
    void nothingIsWrittenOutsideTheMap_data();
    void nothingIsWrittenOutsideTheMap();
    void placeholders();
    void receivedRegisterRowKeepsStoredSecrets();

private:
    static QVariantMap row(const QString &table, const QString &uuid);
    static int count(const QString &table);
    // Looks in the database, not in m_updater, so a row set aside by one updater would be counted
    // whichever one wrote it.
    static qsizetype aside() { return SyncAside::count(ThreadStorage::instance()->database()); }

    // Declared before m_db: members go in reverse order, so the service is gone before its folder
    // even where cleanup did not run.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_db;
    // One updater for the tests that need only the default map. It is made before the first
    // database opens and outlives each of them, so it has to find the current connection at every
    // call.
    TablesUpdater m_updater;
};

// Qt Test calls this before each test function and again for each of its data rows, so nothing
// written by one row is seen by the next.
void TstTablesUpdater::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_db = std::make_unique<DBService>();
    m_db->run();
}

// Takes down in the reverse order of init, also after a failed test.
void TstTablesUpdater::cleanup()
{
    m_db.reset();
    m_folder.reset();
}

// Reads one row by uuid into a map of column names. A failed query and an absent row both give an
// empty map, whose values read as null, "" or 0: a check for null needs a second check beside it
// that the row is there.
QVariantMap TstTablesUpdater::row(const QString &table, const QString &uuid)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    // The backticks are needed because order is an SQL keyword. The table name cannot be bound as
    // a value, so it is put into the text.
    q.prepare(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(table));
    q.addBindValue(uuid);
    if (!q.exec() || !q.next())
        return {};
    QVariantMap map;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        map.insert(r.fieldName(i), r.value(i));
    return map;
}

// Gives -1 where the query fails, so a table that does not exist is not taken for an empty one.
int TstTablesUpdater::count(const QString &table)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

void TstTablesUpdater::mapHoldsThePeerTables()
{
    const QMap<QString, QString> map = m_updater.getRemoteToLocalTableNames();
    // QMap keeps its keys sorted, so the size with the first and last key catches most slips in
    // the list; a table added to the peer sync changes the number here.
    QCOMPARE(map.size(), 49);
    QCOMPARE(map.firstKey(), QStringLiteral("acquiring"));
    QCOMPARE(map.lastKey(), QStringLiteral("warehouse_writeoff_reason"));
    for (auto it = map.begin(); it != map.end(); ++it)
        QCOMPARE(it.value(), it.key());
    // These tables come from the server only; a peer must not be able to write them.
    for (const char *server : {"kkt_task", "receipt_manual", "receipt_manual_item", "supplier", "table_booking",
                               "table_booking_to_table"})
        QVERIFY(!map.contains(QLatin1String(server)));
}

void TstTablesUpdater::upsertKeepsNewerRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // Undefined stands for a row without the key, which is another case than a null.
    QTest::addColumn<QJsonValue>("updatedAt");
    QTest::addColumn<QString>("comment");
    // The stored row has updated_at 100, so 99, 100 and 101 are the three sides of the comparison.
    // The order table lets an equal age through, the journal below does not.
    QTest::newRow("older kept") << "order" << "comment" << QJsonValue(99) << "stored";
    QTest::newRow("equal overwrites") << "order" << "comment" << QJsonValue(100) << "incoming";
    QTest::newRow("newer overwrites") << "order" << "comment" << QJsonValue(101) << "incoming";
    QTest::newRow("absent never overwrites") << "order" << "comment" << QJsonValue(QJsonValue::Undefined) << "stored";
    QTest::newRow("null never overwrites") << "order" << "comment" << QJsonValue(QJsonValue::Null) << "stored";
    // The register journal takes only a strictly newer copy: a row this
    // terminal claimed or settled is never laid over by one as new.
    QTest::newRow("journal, older kept") << "kkt_task" << "error_message" << QJsonValue(99) << "stored";
    QTest::newRow("journal, equal kept") << "kkt_task" << "error_message" << QJsonValue(100) << "stored";
    QTest::newRow("journal, newer overwrites") << "kkt_task" << "error_message" << QJsonValue(101) << "incoming";
    QTest::newRow("journal, absent never overwrites")
        << "kkt_task" << "error_message" << QJsonValue(QJsonValue::Undefined) << "stored";
}

void TstTablesUpdater::upsertKeepsNewerRows()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QJsonValue, updatedAt);
    QFETCH(QString, comment);
    // The server's download writes the journal; the peer map has no such table.
    const TablesUpdater updater(QStringLiteral("[SYNC]"), {QStringLiteral("order"), QStringLiteral("kkt_task")});
    // The columns a journal row cannot be without.
    const QJsonObject required = table == QLatin1String("kkt_task")
        ? QJsonObject{{"kkt_uuid", "k1"}, {"kkt_name", "Касса"}, {"name", "XReport"}, {"body", "{}"},
                      {"is_completed", 0}, {"completed_at", 50}, {"created_at", 10}}
        : QJsonObject{};
    // Both rows share the uuid and the required columns and differ only in the tested column and
    // the age.
    QJsonObject stored = required;
    stored.insert("uuid", "o1");
    stored.insert(column, "stored");
    stored.insert("updated_at", 100);
    updater.updateTable(table, QJsonArray{stored});
    QJsonObject incoming = required;
    incoming.insert("uuid", "o1");
    incoming.insert(column, "incoming");
    // An undefined age leaves the key out, a null goes in as null, so the two reach the updater as
    // different rows.
    if (!updatedAt.isUndefined())
        incoming.insert("updated_at", updatedAt);
    // A new uuid is inserted whatever its age.
    QJsonObject fresh = incoming;
    // Written in the same call as the row that may lose: a row refused for its age must not hold
    // back the one after it.
    fresh.insert("uuid", "o2");
    updater.updateTable(table, QJsonArray{incoming, fresh});
    QCOMPARE(row(table, "o1").value(column).toString(), comment);
    QCOMPARE(row(table, "o2").value(column).toString(), QStringLiteral("incoming"));
    QCOMPARE(count(table), 2);
    // Losing to a newer row is a normal outcome, not a failure, so nothing is set aside.
    QCOMPARE(aside(), qsizetype(0));
}

void TstTablesUpdater::valuesAreStoredWhole_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QJsonValue>("value");
    // The expected value goes with SQLite's own name for its storage class, since 3 and 3.0 would
    // look alike after a conversion.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("type");
    QTest::newRow("apostrophe") << "order" << "comment" << QJsonValue("chef's special") << QVariant("chef's special")
                                << "text";
    // Place markers of QString::arg: a value put into the SQL text with arg could have them
    // replaced by other values.
    QTest::newRow("markers") << "order" << "comment" << QJsonValue("%1 %4 %2") << QVariant("%1 %4 %2") << "text";
    QTest::newRow("3") << "order" << "number_guests" << QJsonValue(3) << QVariant(3) << "integer";
    // A whole number sent as a double must be stored as an integer, the same as 3.
    QTest::newRow("3.0") << "order" << "number_guests" << QJsonValue(3.0) << QVariant(3) << "integer";
    QTest::newRow("true") << "order" << "is_paid" << QJsonValue(true) << QVariant(1) << "integer";
    QTest::newRow("0.1 upsert") << "receipt_item" << "quantity" << QJsonValue(0.1) << QVariant(0.1) << "real";
    // The upsert keeps six significant digits: 1234567.891 becomes 1.23457e+06, that is 1234570,
    // which has no fraction left and is stored as an integer.
    QTest::newRow("6 digits upsert") << "receipt_item" << "quantity" << QJsonValue(1234567.891)
                                     << QVariant(1234570) << "integer";
    // The plain insert does not round: the same number comes back with all its digits.
    QTest::newRow("exact plain") << "nomenclature" << "protein" << QJsonValue(1234567.891)
                                 << QVariant(1234567.891) << "real";
    QTest::newRow("markers plain") << "nomenclature" << "name" << QJsonValue("chef's %1") << QVariant("chef's %1")
                                   << "text";
    // A plain table takes an object as compact JSON text, whereas the upsert refuses an array in a
    // text column as a wrong type (see rowsThatCannotBeWrittenAreSetAside).
    QTest::newRow("object plain") << "nomenclature" << "description" << QJsonValue(QJsonObject{{"a", 1}})
                                  << QVariant("{\"a\":1}") << "text";
}

void TstTablesUpdater::valuesAreStoredWhole()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QJsonValue, value);
    QFETCH(QVariant, stored);
    QFETCH(QString, type);
    // One row serves all the tables of the data: receipt_uuid is there because receipt_item
    // refuses a row without it, and keys that are not columns of a table are left out.
    QJsonObject r{{"uuid", "u1"}, {"receipt_uuid", "r1"}, {"created_at", 1}, {"updated_at", 5}, {column, value}};
    m_updater.updateTable(table, QJsonArray{r});
    QSqlQuery q(ThreadStorage::instance()->database());
    // typeof tells how SQLite holds the value, which the QVariant from the driver need not show.
    QVERIFY(q.prepare(QStringLiteral("SELECT `%1`, typeof(`%1`) FROM `%2` WHERE uuid = 'u1'").arg(column, table)));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(1).toString(), type);
    // QCOMPARE on doubles allows for a tiny relative error, far below the one between 1234567.891
    // and 1234570. The other types are compared as text, so an int and a 64-bit integer of the
    // same value are equal.
    if (type == QLatin1String("real"))
        QCOMPARE(q.value(0).toDouble(), stored.toDouble());
    else
        QCOMPARE(q.value(0).toString(), stored.toString());
}

void TstTablesUpdater::missingKeysKeepStoredValues()
{
    // A new row: the missing status overrides the column's default.
    m_updater.updateTable("order", QJsonArray{QJsonObject{{"uuid", "o1"}, {"number_guests", 4}, {"updated_at", 1},
                                                          {"not_a_column", "x"}}});
    QVariantMap stored = row("order", "o1");
    QVERIFY(stored.value("status").isNull());
    // Also shows that the row is there, without which the null above would mean nothing, and that
    // the key not_a_column did not get the row refused.
    QCOMPARE(stored.value("number_guests").toInt(), 4);
    // A change of a stored row (only its changed columns, as the terminal's
    // own upload comes back): what it lacks keeps the stored value, a null
    // it carries clears.
    m_updater.updateTable("order", QJsonArray{QJsonObject{{"uuid", "o1"}, {"comment", "c"}, {"updated_at", 2}}});
    stored = row("order", "o1");
    QCOMPARE(stored.value("number_guests").toInt(), 4);
    QCOMPARE(stored.value("comment").toString(), QStringLiteral("c"));
    QCOMPARE(stored.value("updated_at").toInt(), 2);
    m_updater.updateTable("order", QJsonArray{QJsonObject{{"uuid", "o1"}, {"number_guests", QJsonValue::Null},
                                                          {"updated_at", 3}}});
    stored = row("order", "o1");
    // A null that is sent differs from a key that is not: at age 3 number_guests is cleared, while
    // the comment from age 2 stays because this change does not name it.
    QVERIFY(stored.value("number_guests").isNull());
    QCOMPARE(stored.value("comment").toString(), QStringLiteral("c"));
    // The same in a plain table.
    m_updater.updateTable("nomenclature", QJsonArray{QJsonObject{{"uuid", "n1"}, {"name", "Soup"}, {"protein", 7},
                                                                 {"created_at", 1}, {"updated_at", 1}}});
    // The plain insert replaces the whole row, so protein would be lost if the stored values were
    // not merged in first; 7 has to come through.
    m_updater.updateTable("nomenclature", QJsonArray{QJsonObject{{"uuid", "n1"}, {"name", "Broth"}, {"updated_at", 2}}});
    QCOMPARE(row("nomenclature", "n1").value("name").toString(), QStringLiteral("Broth"));
    QCOMPARE(row("nomenclature", "n1").value("protein").toInt(), 7);
    QCOMPARE(count("nomenclature"), 1);
    QCOMPARE(aside(), 0);
}

// The opposite of upsertKeepsNewerRows: a plain table has no age check, so the copy that arrives
// last wins, here age 10 over age 50, and replaces the row instead of adding a second.
void TstTablesUpdater::plainInsertReplacesWhateverTheAge()
{
    m_updater.updateTable("nomenclature", QJsonArray{QJsonObject{{"uuid", "n1"}, {"name", "new"}, {"created_at", 1}, {"updated_at", 50}}});
    m_updater.updateTable("nomenclature", QJsonArray{QJsonObject{{"uuid", "n1"}, {"name", "old"}, {"created_at", 1}, {"updated_at", 10}}});
    QCOMPARE(row("nomenclature", "n1").value("name").toString(), QStringLiteral("old"));
    QCOMPARE(count("nomenclature"), 1);
}

void TstTablesUpdater::receivedRegisterRowKeepsStoredSecrets()
{
    const auto kkt = [](const QString &uuid, const QJsonObject &data, int updatedAt) {
        // The register's settings are a JSON document held as text in the data column, so masked
        // values sit inside a string and are only found by parsing it.
        return QJsonObject{{"uuid", uuid}, {"name", "Касса"}, {"type", "kassatka"},
                           {"data", QString::fromUtf8(QJsonDocument(data).toJson())}, {"not_sent_count", 0},
                           {"created_at", 1}, {"updated_at", updatedAt}};
    };
    // Parses the stored text again, so that spacing and the order of keys do not matter to the
    // comparison.
    const auto storedData = [](const QString &uuid) {
        return QJsonDocument::fromJson(row("kkt", uuid).value("data").toByteArray()).object();
    };
    m_updater.updateTable("kkt", QJsonArray{kkt("k1", {{"address", "http://a"}, {"private_key", "/keys/k.pem"},
                                                      {"password", "30"}}, 10)});
    // The first copy has nothing masked and is stored as it came; the later steps build on it.
    QCOMPARE(storedData("k1").value("private_key").toString(), QStringLiteral("/keys/k.pem"));
    // The same register as another terminal uploads it: secrets masked.
    m_updater.updateTable("kkt", QJsonArray{kkt("k1", {{"address", "http://b"}, {"private_key", "***"},
                                                      {"password", "***"}}, 20),
                                            kkt("k2", {{"address", "http://c"}, {"private_key", "***"}}, 20)});
    // The copy of age 20 wins as a whole, as its address shows, and only the values that came as
    // *** are put back from the stored row.
    QCOMPARE(storedData("k1"), (QJsonObject{{"address", "http://b"}, {"private_key", "/keys/k.pem"}, {"password", "30"}}));
    // Nothing stored to keep: never the mask itself.
    QCOMPARE(storedData("k2"), (QJsonObject{{"address", "http://c"}, {"private_key", ""}}));
    // A new secret received in clear replaces the stored one.
    m_updater.updateTable("kkt", QJsonArray{kkt("k1", {{"address", "http://b"}, {"private_key", "/keys/new.pem"}}, 30)});
    // Only the mask asks for the stored value; any other text is a real change.
    QCOMPARE(storedData("k1").value("private_key").toString(), QStringLiteral("/keys/new.pem"));
}

void TstTablesUpdater::rowsThatCannotBeWrittenAreSetAside()
{
    QJsonArray rows;
    // Nine good rows, o1 to o9, which all have to arrive around the two bad ones.
    for (int i = 1; i <= 9; ++i)
        rows.append(QJsonObject{{"uuid", QStringLiteral("o%1").arg(i)}, {"updated_at", 1}});
    // With both inserted the order is o1 to o3, the row without uuid, o4, o-arr, o5 to o9: good
    // rows stand before and after each failure, so neither stopping at it nor undoing what went
    // before would pass.
    rows.insert(3, QJsonObject{{"comment", "no uuid"}, {"updated_at", 1}}); // uuid is NOT NULL
    rows.insert(5, QJsonObject{{"uuid", "o-arr"}, {"comment", QJsonArray{1}}, {"updated_at", 1}});
    // Starts here so that records from opening the database are not searched.
    dbtest::LogCapture capture;
    m_updater.updateTable("order", rows);
    // The others are written.
    QCOMPARE(count("order"), 9);
    // The row with a uuid is kept aside, named with its reason; the row
    // without one cannot join anything later and is only named.
    QCOMPARE(aside(), 1);
    const auto kept = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateTable status=set-aside"));
    QCOMPARE(kept.size(), 1);
    // A refused row is logged at level 2; the failure of a whole call has level 3 (see
    // databaseFailureFailsTheWholeWrite).
    QCOMPARE(kept.first().level, 2);
    QVERIFY2(kept.first().text.contains(QStringLiteral("table=\"order\" uuid=\"o-arr\"")), qPrintable(kept.first().text));
    QVERIFY(kept.first().text.contains(QStringLiteral("wrong type")));
    const auto skipped = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateTable status=skipped"));
    QCOMPARE(skipped.size(), 1);
    QVERIFY2(skipped.first().text.contains(QStringLiteral("NOT NULL constraint failed: order.uuid")),
             qPrintable(skipped.first().text));
    // The refusal of single rows must not look like a failed write or a lost connection: the
    // Russian text is the message for a connection error.
    for (const auto &record : dbtest::LogCapture::records()) {
        QVERIFY2(!record.text.contains(QStringLiteral("status=error")), qPrintable(record.text));
        QVERIFY2(!record.text.contains(QStringLiteral("Ошибка подключения")), qPrintable(record.text));
    }
    // The connection is usable again: no transaction was left open.
    m_updater.updateTable("order", QJsonArray{QJsonObject{{"uuid", "o10"}, {"updated_at", 1}}});
    QCOMPARE(count("order"), 10);
}

// Each row sends another second copy after the same change of age 20, and the result is merged
// column by column: the newer side wins where both have a column, and a column that only one side
// has is kept.
void TstTablesUpdater::setAsideRowJoinsALaterCopy_data()
{
    QTest::addColumn<QJsonObject>("later");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("updatedAt");
    // The dish's status change came before the dish (no receipt_uuid: NOT NULL).
    QTest::newRow("complete newer copy") << QJsonObject{{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 3},
                                                        {"status", "served"}, {"updated_at", 30}}
                                         << "served" << 30;
    // The copy of age 10 brings receipt_uuid and menu_id, which the change lacks, but its pending
    // loses to the ready of age 20, and the row keeps age 20.
    QTest::newRow("complete older copy") << QJsonObject{{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 3},
                                                        {"status", "pending"}, {"updated_at", 10}}
                                         << "ready" << 20;
    // Without updated_at this copy cannot be newer than anything: it only fills in receipt_uuid,
    // so status and age stay those of the change.
    QTest::newRow("partial copy that completes it") << QJsonObject{{"uuid", "i1"}, {"receipt_uuid", "r1"}}
                                                    << "ready" << 20;
}

void TstTablesUpdater::setAsideRowJoinsALaterCopy()
{
    QFETCH(QJsonObject, later);
    QFETCH(QString, status);
    QFETCH(int, updatedAt);
    const QJsonObject change{{"uuid", "i1"}, {"status", "ready"}, {"comment", "hot"}, {"updated_at", 20}};
    dbtest::LogCapture capture;
    // i2 is complete and is written, so the count of 1 that follows means i2 alone: nothing of i1
    // may be in the table yet.
    m_updater.updateTable("receipt_item", QJsonArray{change, QJsonObject{{"uuid", "i2"}, {"receipt_uuid", "r1"},
                                                                         {"updated_at", 20}}});
    QCOMPARE(count("receipt_item"), 1);
    QCOMPARE(aside(), 1);
    const auto kept = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateTable status=set-aside"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().text.contains(QStringLiteral("NOT NULL constraint failed: receipt_item.receipt_uuid")),
             qPrintable(kept.first().text));
    QVERIFY(kept.first().text.contains(QStringLiteral("table=\"receipt_item\" uuid=\"i1\"")));

    // The same change again: still kept (once), logged once more.
    m_updater.updateTable("receipt_item", QJsonArray{change});
    // Kept by table and uuid: a repeat joins the entry that is there and does not add another,
    // though it is logged each time.
    QCOMPARE(aside(), 1);
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateTable status=set-aside")).size(), 2);
    QCOMPARE(count("receipt_item"), 1);

    m_updater.updateTable("receipt_item", QJsonArray{later});
    const QVariantMap dish = row("receipt_item", "i1");
    QCOMPARE(dish.value("receipt_uuid").toString(), QStringLiteral("r1"));
    QCOMPARE(dish.value("status").toString(), status);
    QCOMPARE(dish.value("updated_at").toInt(), updatedAt);
    // None of the later copies has a comment, so "hot" can only have come from the change set
    // aside.
    QCOMPARE(dish.value("comment").toString(), QStringLiteral("hot"));
    // Once the joined row is written its entry has to go, or it would be merged into later copies
    // again.
    QCOMPARE(aside(), 0);
}

void TstTablesUpdater::laterChangeAppliesBesideASetAsideCopy_data()
{
    QTest::addColumn<QJsonObject>("bad");
    QTest::addColumn<bool>("oneDownload");
    QTest::addColumn<QJsonObject>("mend");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("mended");
    // Merged with this copy the later status change would inherit the null and be refused as well,
    // so the change has to be tried again by itself.
    const QJsonObject nullReceipt{{"uuid", "i1"}, {"receipt_uuid", QJsonValue::Null}, {"status", "ready"},
                                  {"updated_at", 20}};
    const QJsonObject arrayComment{{"uuid", "i1"}, {"comment", QJsonArray{1}}, {"status", "ready"}, {"updated_at", 20}};
    // The mending copies carry no status: whatever status the dish has at the end was not set by
    // them.
    const QJsonObject newReceipt{{"uuid", "i1"}, {"receipt_uuid", "r2"}, {"updated_at", 40}};
    const QJsonObject newComment{{"uuid", "i1"}, {"comment", "cold"}, {"updated_at", 40}};
    QTest::newRow("explicit null receipt_uuid") << nullReceipt << false << newReceipt << "receipt_uuid" << "r2";
    // Both copies come in one array, so the bad one has to be known as set aside already within
    // the same call.
    QTest::newRow("explicit null receipt_uuid, one download") << nullReceipt << true << newReceipt << "receipt_uuid"
                                                              << "r2";
    QTest::newRow("an array in comment") << arrayComment << false << newComment << "comment" << "cold";
}

// A stored dish whose downloaded copy was set aside still takes a valid newer
// change of its status; the copy set aside waits for the copy that mends it
// and never brings its older status back.
void TstTablesUpdater::laterChangeAppliesBesideASetAsideCopy()
{
    QFETCH(QJsonObject, bad);
    QFETCH(bool, oneDownload);
    QFETCH(QJsonObject, mend);
    QFETCH(QString, column);
    QFETCH(QString, mended);
    m_updater.updateTable("receipt_item",
                          QJsonArray{QJsonObject{{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 3},
                                                 {"status", "pending"}, {"comment", "hot"}, {"updated_at", 10}}});
    // Age 30 lies above the bad copy's 20 and below the mending copy's 40, so each step is newer
    // than the one before.
    const QJsonObject served{{"uuid", "i1"}, {"status", "served"}, {"updated_at", 30}};
    dbtest::LogCapture capture;
    if (oneDownload) {
        m_updater.updateTable("receipt_item", QJsonArray{bad, served});
    } else {
        m_updater.updateTable("receipt_item", QJsonArray{bad});
        // The bad copy had a valid status and a newer age, and still none of it was applied: a row
        // is written whole or not at all.
        QCOMPARE(row("receipt_item", "i1").value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(aside(), 1);
        m_updater.updateTable("receipt_item", QJsonArray{served});
    }
    QVariantMap dish = row("receipt_item", "i1");
    QCOMPARE(dish.value("status").toString(), QStringLiteral("served"));
    QCOMPARE(dish.value("updated_at").toInt(), 30);
    // Still r1: the null of the copy set aside did not reach the stored row.
    QCOMPARE(dish.value("receipt_uuid").toString(), QStringLiteral("r1"));
    QCOMPARE(dish.value("comment").toString(), QStringLiteral("hot"));
    QCOMPARE(dish.value("menu_id").toInt(), 3);
    // The copy set aside stays; it was set aside once, the change applied
    // without it.
    QCOMPARE(aside(), 1);
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateTable status=set-aside")).size(), 1);
    // The log names this case by itself, so a change that went in past a waiting copy can be told
    // from an ordinary write.
    const auto alone = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateTable status=applied-without-set-aside"));
    QCOMPARE(alone.size(), 1);
    QVERIFY(alone.first().text.contains(QStringLiteral("table=\"receipt_item\" uuid=\"i1\"")));

    // The copy that mends it applies and clears it; the status it carried
    // was superseded and stays served.
    m_updater.updateTable("receipt_item", QJsonArray{mend});
    dish = row("receipt_item", "i1");
    QCOMPARE(dish.value(column).toString(), mended);
    // The copy set aside had ready at age 20, and the stored row took served at 30. Joining the
    // mend of age 40 must not lift the old status to the new age, which would turn the dish back
    // to ready.
    QCOMPARE(dish.value("status").toString(), QStringLiteral("served"));
    QCOMPARE(dish.value("updated_at").toInt(), 40);
    // With the mend applied nothing is left waiting, and the dish is still a single row.
    QCOMPARE(aside(), 0);
    QCOMPARE(count("receipt_item"), 1);
}

void TstTablesUpdater::setAsideRowsAreBounded_data()
{
    QTest::addColumn<int>("extra");
    QTest::newRow("a few more") << 3;
    // A flood of unknown rows writes a bounded number of warnings.
    QTest::newRow("many more") << int(SyncAside::namedDrops) * 5;
}

void TstTablesUpdater::setAsideRowsAreBounded()
{
    QFETCH(int, extra);
    // Rows of unknown dishes without their receipt, more than are kept.
    QJsonArray rows;
    // None of the rows has a receipt_uuid, so each is refused and set aside, and the oldest have
    // to make room: with 3 extra, x0, x1 and x2 go.
    for (int i = 0; i < SyncAside::maxRows + extra; ++i)
        rows.append(QJsonObject{{"uuid", QStringLiteral("x%1").arg(i)}, {"status", "ready"}, {"updated_at", 1}});
    dbtest::LogCapture capture;
    m_updater.updateTable("receipt_item", rows);
    // Full to the limit, not merely under it: dropping takes no more rows than needed.
    QCOMPARE(aside(), SyncAside::maxRows);
    // The oldest went, the first ones each named, the rest counted.
    const auto dropped = dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=setAside status=dropped reason=too-many-rows"));
    // The drops that get a record of their own. Where extra is larger, a single record more gives
    // the number of the rest: with extra at five times namedDrops that is four times namedDrops.
    const int named = std::min(extra, int(SyncAside::namedDrops));
    QCOMPARE(dropped.size(), extra > named ? named + 1 : named);
    QVERIFY(dropped.at(0).text.contains(QStringLiteral("uuid=\"x0\"")));
    // Named in the order they were dropped, so the last record with a uuid is the one at index
    // named - 1.
    QVERIFY(dropped.at(named - 1).text.contains(QStringLiteral("uuid=\"x%1\"").arg(named - 1)));
    if (extra > named)
        QVERIFY2(dropped.last().text.contains(QStringLiteral("rows=%1 more").arg(extra - named)),
                 qPrintable(dropped.last().text));
    // Goes by extra being at least 3 in each data row; a smaller one would still have x2 in the
    // table.
    QSqlQuery q(ThreadStorage::instance()->database());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sync_aside WHERE uuid IN ('x0', 'x1', 'x2')")) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // x0 to x(extra - 1) are the ones to go, so this is the last of them, also where it was only
    // counted and not named.
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sync_aside WHERE uuid = 'x%1'").arg(extra - 1)) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TstTablesUpdater::databaseFailureFailsTheWholeWrite()
{
    // A failure that is not the row's own (here an error inside the
    // database's own work for one row) is no reason to set the row aside:
    // the call fails and leaves nothing.
    QSqlQuery q(ThreadStorage::instance()->database());
    // The subtraction gives the smallest 64-bit integer, whose absolute value does not fit, so
    // SQLite stops with "integer overflow". That is no constraint the row breaks, which is what
    // separates it from the refusals above.
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER broken BEFORE INSERT ON `order` WHEN NEW.uuid = 'boom' "
                                  "BEGIN SELECT abs(-9223372036854775807 - 1); END")));
    dbtest::LogCapture capture;
    QVERIFY_THROWS_EXCEPTION(DBException,
                             m_updater.updateTable("order", QJsonArray{QJsonObject{{"uuid", "o1"}, {"updated_at", 1}},
                                                                       QJsonObject{{"uuid", "boom"}, {"updated_at", 1}},
                                                                       QJsonObject{{"uuid", "o3"}, {"updated_at", 1}}}));
    // o1 came before the failing row and had already gone in, so a count of 0 shows that the whole
    // call was rolled back.
    QCOMPARE(count("order"), 0);
    QCOMPARE(aside(), 0);
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateTable status=error msg="));
    // One record for the call, not one for each row.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
    QVERIFY2(records.first().text.contains(QStringLiteral("integer overflow")), qPrintable(records.first().text));
    // The connection is usable again: no transaction was left open.
    QVERIFY(q.exec(QStringLiteral("DROP TRIGGER broken")));
    // The very row that failed goes in once the trigger is gone, and the count is 1 because o1 and
    // o3 were never kept.
    m_updater.updateTable("order", QJsonArray{QJsonObject{{"uuid", "boom"}, {"updated_at", 1}}});
    QCOMPARE(count("order"), 1);
}

void TstTablesUpdater::nothingIsWrittenOutsideTheMap_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("unknown") << "no_such_table";
    QTest::newRow("outbox") << "sync";
    // The table exists in the database, so nothing but the map keeps the row out.
    QTest::newRow("server only") << "kkt_task";
    // The backtick ends the quoting of the name, so pasted into an insert as it stands it would
    // write to order, which is checked to stay empty.
    QTest::newRow("injection") << "order` (uuid) VALUES ('x'); --";
}

void TstTablesUpdater::nothingIsWrittenOutsideTheMap()
{
    QFETCH(QString, table);
    // Compared with its count before the call, as the test does not rely on the outbox starting
    // empty.
    const int outbox = count("sync");
    // Carries the columns a kkt_task row cannot be without, and some of the outbox, so that it is
    // the table name that keeps it out and not a missing value.
    m_updater.updateTable(table, QJsonArray{QJsonObject{{"uuid", "x"}, {"kkt_uuid", "k"}, {"kkt_name", "n"},
                                                        {"name", "n"}, {"body", "{}"}, {"is_completed", 0},
                                                        {"created_at", 1}, {"entity_uuid", "e"}, {"is_sync", 0}}});
    QCOMPARE(count("sync"), outbox);
    QCOMPARE(count("kkt_task"), 0);
    QCOMPARE(count("order"), 0);
    // An empty array is no call at all.
    m_updater.updateTable("order", QJsonArray());
    QCOMPARE(count("order"), 0);
    // An unknown table gives an empty list, not an error.
    QVERIFY(m_updater.tableColumnNames(QStringLiteral("no_such_table")).isEmpty());
    // The order is checked too: the columns come as the table defines them, id included.
    QCOMPARE(m_updater.tableColumnNames(QStringLiteral("hall")),
             QList<QString>({"id", "uuid", "name", "created_at", "updated_at", "deleted_at"}));
}

void TstTablesUpdater::placeholders()
{
    // The first number is the values in a group, the second the groups: one group for each row of
    // an insert with many rows.
    QCOMPARE(m_updater.sqlPlaceholder(3, 2), QStringLiteral("(?,?,?),(?,?,?)"));
    QCOMPARE(m_updater.sqlPlaceholder(2, 1), QStringLiteral("(?,?)"));
    // No rows give an empty text, which is no valid VALUES list: a caller has to leave out the
    // statement then.
    QCOMPARE(m_updater.sqlPlaceholder(3, 0), QString());
}

QTEST_GUILESS_MAIN(TstTablesUpdater)
#include "tst_tablesupdater.moc"
