/*
 * Writes a register into the kkt table of a migrated database, reads it back into a second object
 * and compares the two. Each test gets its own data folder and a freshly run DBService, so no row
 * passes from one test to another. The store and load helpers work on the default connection,
 * which is there only while m_db lives.
 */
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

#include "dbtestsupport.h"
#include "fakekktdevice.h"
#include "services/db/dbservice.h"

using kkttest::FakeKktDevice;

// A register's `kkt` row in the migrated main database.
class TstKktRow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rowReadsBackWhole();
    void emptyRowReadsBackEmpty();
    void illFormedJsonColumns();

private:
    bool store(const FakeKktDevice &kkt);
    QSqlRecord load(const QString &uuid);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_db;
};

void TstKktRow::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_db = std::make_unique<DBService>();
    m_db->run();
}

void TstKktRow::cleanup()
{
    m_db.reset();
    m_folder.reset();
}

// Columns come from columns() and values from toRow(), bound by position, so the two must agree in
// order and number. Three columns a, b, c would give "INSERT INTO kkt (a,b,c) VALUES (?,?,?)".
bool TstKktRow::store(const FakeKktDevice &kkt)
{
    const QStringList columns = Kkt::IDevice::columns();
    QSqlQuery query(QSqlDatabase::database());
    const QString sql = QStringLiteral("INSERT INTO kkt (%1) VALUES (%2)")
                            .arg(columns.join(QLatin1Char(',')), QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : kkt.toRow())
        query.addBindValue(value);
    return query.exec();
}

// A failed query and a missing row both give an empty record, which callers can tell by isEmpty().
QSqlRecord TstKktRow::load(const QString &uuid)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral("SELECT * FROM kkt WHERE uuid = ?"));
    query.addBindValue(uuid);
    if (!query.exec() || !query.next())
        return {};
    return query.record();
}

void TstKktRow::rowReadsBackWhole()
{
    FakeKktDevice kkt;
    kkt.uuid = QStringLiteral("0b9c1c5e-1f7e-4d43-9b1e-0d1f6f1a2b3c");
    kkt.name = QStringLiteral("Касса 'Бар' №1");
    kkt.type = QStringLiteral("ostrel");
    kkt.terminal_user_id = 7;
    kkt.legal_entity_id = 3;
    kkt.fiscal_user_id = 12;
    // Quotes and SQL words in the values show that they are bound and not pasted into the
    // statement; the table must still be listed at the end.
    kkt.data = QJsonObject{{"is_mock", true}, {"note", "it's '); DROP TABLE kkt; --"}};
    kkt.serial_number = QStringLiteral("O'Brien-42");
    kkt.fn_validity_date = 1893456000;
    kkt.taxation_types = QJsonArray{"osn", "usn_income"};
    kkt.not_sent_count = 0;
    kkt.created_at = 1700000000;
    kkt.updated_at = 1700000100;
    QVERIFY(store(kkt));

    const QSqlRecord record = load(kkt.uuid);
    QVERIFY(!record.isEmpty());
    QCOMPARE(record.value("serial_number").toString(), kkt.serial_number);
    QVERIFY(record.value("deleted_at").isNull());
    QVERIFY(record.value("ofd_error").isNull());

    FakeKktDevice back;
    back.fromRow(record);
    QCOMPARE(back.toJson(), kkt.toJson());
    // Compared field by field as well, so a value that toJson() leaves out is still checked.
    QCOMPARE(back.name, kkt.name);
    QCOMPARE(back.data, kkt.data);
    QCOMPARE(back.taxation_types, kkt.taxation_types);
    QCOMPARE(back.fiscal_user_id, 12);
    QVERIFY(back.isValid());
    QVERIFY(dbtest::tableNames(QSqlDatabase::database()).contains(QStringLiteral("kkt")));
}

void TstKktRow::emptyRowReadsBackEmpty()
{
    FakeKktDevice kkt;
    kkt.uuid = QStringLiteral("u-empty");
    kkt.name.clear();
    QVERIFY(store(kkt));
    const QSqlRecord record = load(kkt.uuid);
    // Empty identity texts are stored as empty texts, optional ones as NULL.
    QVERIFY(!record.value("name").isNull());
    QVERIFY(record.value("legal_entity_id").isNull());
    QCOMPARE(record.value("not_sent_count").toLongLong(), 0);

    FakeKktDevice back;
    back.fromRow(record);
    QCOMPARE(back.toJson(), kkt.toJson());
    const QJsonObject json = back.toJson();
    for (const char *key : {"terminal_user_id", "legal_entity_id", "fiscal_user_id", "fn_validity_date", "deleted_at"})
        QVERIFY2(json.value(QLatin1String(key)).isNull(), key);
}

void TstKktRow::illFormedJsonColumns()
{
    // The data column gets a JSON array where an object is expected, and taxation_types gets a
    // null text.
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         QStringLiteral("INSERT INTO kkt (uuid, name, type, data, taxation_types, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0, 0)"),
                         {QStringLiteral("u-bad"), QStringLiteral("x"), QStringLiteral("nordek"), QStringLiteral("[1,2]"), QString()}));
    FakeKktDevice back;
    // The leftover value shows that fromRow() empties a field it cannot read instead of keeping
    // what was there.
    back.data = QJsonObject{{"left", "over"}};
    back.fromRow(load(QStringLiteral("u-bad")));
    QVERIFY(back.data.isEmpty());
    QVERIFY(back.taxation_types.isEmpty());
    QCOMPARE(back.type, QStringLiteral("nordek"));
}

QTEST_MAIN(TstKktRow)
#include "tst_kktrow.moc"
