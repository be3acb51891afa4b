/*
 * Checks the Sync record against a temporary database and in its JSON and variant forms. Rows are
 * inserted with plain SQL, read back through outboxRows() and compared field by field, for the
 * sync and http_sync tables alike. The JSON tests fix which kind each key is written in and which
 * kind it is read from; these differ for the id, so a record sent through JSON comes back without
 * it. The database is made before each test function and data row and dropped after it, so the ids
 * start afresh.
 */
#include <QJsonArray>
#include <QMetaType>
#include <QTest>

#include <memory>

#include "entities/sync.h"
#include "outboxtestsupport.h"

using namespace outboxtest;
using testsupport::TempDatabase;

class TstSync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void newRecordHasInitialValues();
    void readsRowsOfBothTables_data();
    void readsRowsOfBothTables();
    void jsonFormHasEveryKeyInItsKind();
    void jsonRoundTripLosesOnlyId();
    void fromJsonTakesEachKeyOnlyInItsKind_data();
    void fromJsonTakesEachKeyOnlyInItsKind();
    void listsTravelAsVariants();

private:
    // Held by pointer so that init() can build a new database and cleanup() can destroy it between
    // runs of the same test object.
    std::unique_ptr<TempDatabase> m_db;
};

void TstSync::init()
{
    m_db = std::make_unique<TempDatabase>();
    // A failure here makes Qt Test skip the test function that would follow, so the tests can rely
    // on both tables being there.
    QVERIFY(createTables(m_db->db(), {"sync", "http_sync"}));
}

void TstSync::cleanup()
{
    m_db.reset();
}

void TstSync::newRecordHasInitialValues()
{
    const Sync s;
    QCOMPARE(s.id, quint64(0));
    QVERIFY(s.uuid.isEmpty());
    QVERIFY(s.entity_uuid.isEmpty());
    QVERIFY(s.name.isEmpty());
    QVERIFY(s.body.isEmpty());
    QCOMPARE(s.is_sync, false);
    QCOMPARE(s.updated_by, 0);
    QCOMPARE(s.updated_at, qint64(0));
    QCOMPARE(s.tableName(), QStringLiteral("sync"));
    // For this record validity goes with the id: 0 means it was not read from a table.
    QVERIFY(!s.isValid());
}

void TstSync::readsRowsOfBothTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariant>("body");
    QTest::addColumn<QVariant>("updatedBy");
    QTest::addColumn<QVariant>("updatedAt");
    QTest::addColumn<QJsonObject>("expectedBody");
    QTest::addColumn<int>("expectedBy");
    QTest::addColumn<qint64>("expectedAt");

    // The apostrophe shows that the body text survives storage; the number and strings show that
    // JSON kinds are kept.
    const QJsonObject object{{"uuid", "e-1"}, {"comment", "O'Neil"}, {"n", 5}};
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QTest::newRow("sync, object body") << "sync" << QVariant(text) << QVariant(7)
                                       << QVariant(qint64(1700000000123)) << object << 7
                                       << qint64(1700000000123);
    QTest::newRow("http_sync, object body") << "http_sync" << QVariant(text) << QVariant(-3)
                                            << QVariant(qint64(5)) << object << -3 << qint64(5);
    // An empty QVariant binds as SQL NULL, which must come out as 0 in both integer fields.
    QTest::newRow("NULL user and time read as 0")
        << "sync" << QVariant(text) << QVariant() << QVariant() << object << 0 << qint64(0);
    // Unreadable body text gives an empty object, and the other columns of the row are still read:
    // user 2, time 3.
    QTest::newRow("body not JSON") << "sync" << QVariant("{not json") << QVariant(2) << QVariant(3)
                                   << QJsonObject() << 2 << qint64(3);
    // This text is valid JSON, but its top level is an array, so it too gives an empty object.
    QTest::newRow("body an array") << "http_sync" << QVariant("[1,2]") << QVariant(2) << QVariant(3)
                                   << QJsonObject() << 2 << qint64(3);
}

void TstSync::readsRowsOfBothTables()
{
    QFETCH(QString, table);
    QFETCH(QVariant, body);
    QFETCH(QVariant, updatedBy);
    QFETCH(QVariant, updatedAt);
    QFETCH(QJsonObject, expectedBody);
    QFETCH(int, expectedBy);
    QFETCH(qint64, expectedAt);

    // This first row omits the user and time and has is_sync 0. It pushes the row under test to id
    // 2 and gives a false flag to compare with the true one.
    QVERIFY(exec(QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync) "
                                "VALUES ('r-0', 'e-0', 'order', '{}', 0)")
                     .arg(table)));
    // A table name cannot be bound as a parameter, so it is put into the text with arg(), while
    // the values go through placeholders.
    QVERIFY(exec(QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync, "
                                "updated_by, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
                     .arg(table),
                 {"r-1", "e-1", "receipt_item", body, 1, updatedBy, updatedAt}));

    const QList<Sync> rows = outboxRows(table);
    QCOMPARE(rows.size(), 2);
    const Sync &s = rows.at(1);
    QCOMPARE(s.id, quint64(2));
    QCOMPARE(s.uuid, QStringLiteral("r-1"));
    QCOMPARE(s.entity_uuid, QStringLiteral("e-1"));
    QCOMPARE(s.name, QStringLiteral("receipt_item"));
    QCOMPARE(s.body, expectedBody);
    QCOMPARE(s.is_sync, true);
    QCOMPARE(s.updated_by, expectedBy);
    QCOMPARE(s.updated_at, expectedAt);
    QVERIFY(s.isValid());
    // The record does not remember where it was read from: rows of http_sync also name sync as
    // their table.
    QCOMPARE(s.tableName(), QStringLiteral("sync"));
    QCOMPARE(rows.at(0).is_sync, false);
}

void TstSync::jsonFormHasEveryKeyInItsKind()
{
    Sync s = row("r-1", "e-1", "keg", {{"a", 1}}, true, 42, 1700000000);
    // The id needs more than 32 bits. It is written as a string, unlike updated_at, which stays a
    // number.
    s.id = 12345678901ull;
    const QJsonObject json = s.toJson();

    QCOMPARE(json.keys().size(), 8);
    QVERIFY(json.value("id").isString());
    QCOMPARE(json.value("id").toString(), QStringLiteral("12345678901"));
    QCOMPARE(json.value("uuid").toString(), QStringLiteral("r-1"));
    QCOMPARE(json.value("entity_uuid").toString(), QStringLiteral("e-1"));
    QCOMPARE(json.value("name").toString(), QStringLiteral("keg"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(json.value("body").toObject(), (QJsonObject{{"a", 1}}));
    QVERIFY(json.value("is_sync").isBool());
    QCOMPARE(json.value("is_sync").toBool(), true);
    QVERIFY(json.value("updated_by").isDouble());
    QCOMPARE(json.value("updated_by").toInt(), 42);
    QVERIFY(json.value("updated_at").isDouble());
    QCOMPARE(json.value("updated_at").toInteger(), qint64(1700000000));
}

void TstSync::jsonRoundTripLosesOnlyId()
{
    QVERIFY(exec("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                 "VALUES ('r-1', 'e-1', 'order', '{\"status\":\"ready\",\"n\":[1,2]}', 1, 9, "
                 "4102444800123)"));
    const Sync stored = outboxRows().first();
    QVERIFY(stored.isValid());

    Sync rebuilt;
    rebuilt.fromJson(stored.toJson());
    // toJson() writes the id as a string and fromJson() takes it only as a number, so it falls
    // back to 0 and the record is not valid.
    QCOMPARE(rebuilt.id, quint64(0));
    QVERIFY(!rebuilt.isValid());
    // The id is the one expected difference, so it is cleared in a copy before the rows are
    // compared.
    Sync expected = stored;
    expected.id = 0;
    QVERIFY(sameRow(rebuilt, expected));
}

void TstSync::fromJsonTakesEachKeyOnlyInItsKind_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("isSync");
    QTest::addColumn<int>("updatedBy");
    QTest::addColumn<qint64>("updatedAt");

    QTest::newRow("right kinds") << QJsonObject{{"id", 17}, {"uuid", "u"}, {"body", QJsonObject{{"k", "v"}}},
                                                {"is_sync", true}, {"updated_by", 3},
                                                {"updated_at", qint64(5000000000)}}
                                 << quint64(17) << "u" << QJsonObject{{"k", "v"}} << true << 3
                                 << qint64(5000000000);
    // Nothing is converted: the text "17" gives id 0 rather than 17, and the number 1 does not
    // count as true.
    QTest::newRow("wrong kinds give defaults")
        << QJsonObject{{"id", "17"}, {"uuid", 5}, {"body", QJsonArray{1}}, {"is_sync", 1},
                       {"updated_by", "3"}, {"updated_at", "9"}}
        << quint64(0) << QString() << QJsonObject() << false << 0 << qint64(0);
    QTest::newRow("nulls give defaults")
        << QJsonObject{{"id", QJsonValue()}, {"uuid", QJsonValue()}, {"body", QJsonValue()},
                       {"is_sync", QJsonValue()}, {"updated_by", QJsonValue()}, {"updated_at", QJsonValue()}}
        << quint64(0) << QString() << QJsonObject() << false << 0 << qint64(0);
    QTest::newRow("empty object") << QJsonObject() << quint64(0) << QString() << QJsonObject() << false
                                  << 0 << qint64(0);
}

void TstSync::fromJsonTakesEachKeyOnlyInItsKind()
{
    QFETCH(QJsonObject, json);
    QFETCH(quint64, id);
    QFETCH(QString, uuid);
    QFETCH(QJsonObject, body);
    QFETCH(bool, isSync);
    QFETCH(int, updatedBy);
    QFETCH(qint64, updatedAt);

    // Every field is set, also from a record that held other values.
    Sync s = row("old", "old-e", "old-n", {{"old", 1}}, true, 77, 77);
    // The non-zero id makes a skipped field visible: with "empty object" it has to drop from 77 to
    // 0.
    s.id = 77;
    s.fromJson(json);
    QCOMPARE(s.id, id);
    QCOMPARE(s.uuid, uuid);
    QCOMPARE(s.body, body);
    QCOMPARE(s.is_sync, isSync);
    QCOMPARE(s.updated_by, updatedBy);
    QCOMPARE(s.updated_at, updatedAt);
    // No data row carries entity_uuid or name, so both are expected empty, which proves that
    // "old-e" and "old-n" were overwritten.
    QCOMPARE(s.entity_uuid, json.value("entity_uuid").toString());
    QCOMPARE(s.name, json.value("name").toString());
}

void TstSync::listsTravelAsVariants()
{
    const QList<Sync> list{row("a", "e", "order"), row("b", "f", "keg", {{"x", 1}})};
    const QVariant v = QVariant::fromValue(list);
    // Lookup by name succeeds only if the list type is registered under exactly this spelling.
    QVERIFY(QMetaType::fromName("QList<Sync>").isValid());
    const QList<Sync> back = v.value<QList<Sync>>();
    QCOMPARE(back.size(), 2);
    QVERIFY(sameRow(back.at(1), list.at(1)));
}

QTEST_GUILESS_MAIN(TstSync)
#include "tst_sync.moc"
