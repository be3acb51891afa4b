/*
 * Tests DeviceRepo's asynchronous calls against a temporary SQLite database. The database is new
 * for each test and data row, and starts with empty kkt and printer tables. Most tests first store
 * the same six devices through seed(), make one or more repo calls, then read the tables back with
 * column() and count(). outcome() turns a future into text: empty on success, starting with
 * "DBException" when the call was refused.
 */
#include <QTest>

#include <memory>

#include "outboxtestsupport.h"
#include "repos/devicerepo.h"

using namespace outboxtest;
using testsupport::TempDatabase;

namespace {

// Builds a record for one table. User 0 marks a shared device, and deletedAt 0 marks a live one.
TestDevice device(const QString &uuid, qint64 user, const QString &name, qint64 deletedAt = 0,
                  const QString &table = QStringLiteral("printer"))
{
    TestDevice d(table);
    d.uuid = uuid;
    d.terminal_user_id = user;
    d.name = name;
    // The host ends in the length of the name, so "a" gives 1 and "renamed" gives 7. The data
    // therefore changes with the name's length.
    d.data = QStringLiteral("{\"host\":\"10.0.0.%1\"}").arg(name.size());
    d.deleted_at = deletedAt;
    return d;
}

// Sorts the uuids, so a test does not depend on the order in which the select gives its rows.
// Expected lists must be written in sorted order too.
QStringList uuidsOf(const SqlResult &result)
{
    QStringList list;
    for (const QSqlRecord &r : result)
        list << r.value("uuid").toString();
    list.sort();
    return list;
}

} // namespace

// Qt Test runs the private slots. A slot ending in _data fills the table for the test of the same
// name, and init() and cleanup() run around each of its rows. seed() is kept out of the slots so
// that it does not run as a test.
class TstDeviceRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void selectGivesLiveRowsOfUserAndShared_data();
    void selectGivesLiveRowsOfUserAndShared();
    void removeDeletedThenSelectLeavesLiveRows();
    void insertAddsOrReplaces();
    void insertWritesValuesAsTheyAre();
    void updateWritesEveryListedColumn();
    void removeAndClear();
    void refusedCalls_data();
    void refusedCalls();
    void workerCallsFinishAtOnce();

private:
    void seed(const QString &table);
    std::unique_ptr<TempDatabase> m_db;
};

void TstDeviceRepo::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(createTables(m_db->db(), {"kkt", "printer"}));
}

void TstDeviceRepo::cleanup()
{
    // Pool tasks may still be using the database, so they must end before it is destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

// Stores six rows: live and deleted ones for user 7, live and deleted shared ones, and a live one
// each for users 8 and -7. The counts and lists in the tests rest on this set.
void TstDeviceRepo::seed(const QString &table)
{
    const QList<TestDevice> devices{
        device("u7-live", 7, "a", 0, table),   device("u7-gone", 7, "b", 1700000000, table),
        device("shared", 0, "c", 0, table),    device("shared-gone", 0, "d", 5, table),
        device("u8-live", 8, "e", 0, table),   device("u-7", -7, "f", 0, table),
    };
    for (const TestDevice &d : devices) {
        // The repo takes pointers to mutable records, hence the copy. It stays alive until
        // outcome() has the result.
        TestDevice copy = d;
        QCOMPARE(outcome(DeviceRepo::asyncInsert({&copy})), QString());
    }
}

void TstDeviceRepo::selectGivesLiveRowsOfUserAndShared_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("user");
    QTest::addColumn<QStringList>("expected");
    for (const QString table : {"kkt", "printer"}) {
        QTest::addRow("%s, user 7", qPrintable(table)) << table << 7 << QStringList{"shared", "u7-live"};
        QTest::addRow("%s, user 8", qPrintable(table)) << table << 8 << QStringList{"shared", "u8-live"};
        QTest::addRow("%s, user -7", qPrintable(table)) << table << -7 << QStringList{"shared", "u-7"};
        // A user without devices still gets the shared one. The two deleted rows, u7-gone and
        // shared-gone, are expected in no list.
        QTest::addRow("%s, unknown user", qPrintable(table)) << table << 99 << QStringList{"shared"};
    }
}

void TstDeviceRepo::selectGivesLiveRowsOfUserAndShared()
{
    QFETCH(QString, table);
    QFETCH(int, user);
    QFETCH(QStringList, expected);
    seed(table);
    QFuture<SqlResult> f = DeviceRepo::asyncSelect(table, user);
    QCOMPARE(outcome(f), QString());
    QCOMPARE(uuidsOf(f.result()), expected);
    // Every column comes back.
    QCOMPARE(f.result().at(0).count(), table == "kkt" ? 29 : 8);
}

void TstDeviceRepo::removeDeletedThenSelectLeavesLiveRows()
{
    seed("printer");
    QCOMPARE(outcome(DeviceRepo::asyncRemoveDeleted("printer")), QString());
    // column() does not sort, so this list follows the order of seed() without its two deleted
    // rows. The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(column("printer", "uuid"), (QStringList{"u7-live", "shared", "u8-live", "u-7"}));
    QFuture<SqlResult> f = DeviceRepo::asyncSelect("printer", 7);
    QCOMPARE(outcome(f), QString());
    QCOMPARE(uuidsOf(f.result()), (QStringList{"shared", "u7-live"}));
}

void TstDeviceRepo::insertAddsOrReplaces()
{
    seed("printer");
    TestDevice changed = device("u7-live", 7, "renamed");
    QCOMPARE(outcome(DeviceRepo::asyncInsert({&changed})), QString());
    // u7-live was already stored, so its row is replaced and the count stays at 6. The two new
    // uuids below bring it to 8.
    QCOMPARE(count("printer"), 6);
    QCOMPARE(column("printer", "name", "uuid = 'u7-live'"), QStringList{"renamed"});

    TestDevice added = device("new", 7, "n");
    TestDevice second = device("new-2", 0, "m");
    QCOMPARE(outcome(DeviceRepo::asyncInsert({&added, &second})), QString());
    QCOMPARE(count("printer"), 8);
    // The target table comes from the record itself, so nothing may reach kkt.
    QCOMPARE(count("kkt"), 0);
}

void TstDeviceRepo::insertWritesValuesAsTheyAre()
{
    // The name holds what would break a statement built as text: a quote that ends a literal and
    // %1 marks that QString::arg would fill. It must come back character for character.
    TestDevice d = device("q", 3, "O'Neil %1 %2 '); DELETE FROM printer; --");
    d.data = QStringLiteral("{\"name\":\"it's %1\"}");
    QCOMPARE(outcome(DeviceRepo::asyncInsert({&d})), QString());
    QCOMPARE(column("printer", "name"), QStringList{d.name});
    QCOMPARE(column("printer", "data"), QStringList{d.data});
    QCOMPARE(column("printer", "terminal_user_id"), QStringList{"3"});
    // A shared device has no terminal user.
    TestDevice shared = device("s", 0, "x");
    QCOMPARE(outcome(DeviceRepo::asyncInsert({&shared})), QString());
    // User id 0 is stored as NULL, which column() shows as the text "NULL".
    QCOMPARE(column("printer", "terminal_user_id", "uuid = 's'"), QStringList{"NULL"});
}

void TstDeviceRepo::updateWritesEveryListedColumn()
{
    seed("kkt");
    // Set by plain SQL because the record does not carry this column. The check further down shows
    // that the update leaves it alone.
    QVERIFY(exec("UPDATE kkt SET serial_number = 'SN-1' WHERE uuid = 'u7-live'"));
    TestDevice d = device("u7-live", 8, "O'Neil %1", 0, "kkt");
    // A null string must be stored as NULL. The query below needs IFNULL to show it, since joining
    // NULL with || would make the whole text NULL.
    d.type = QString();
    d.deleted_at = 1234;
    QFuture<SqlResult> f = DeviceRepo::asyncUpdate(&d);
    QCOMPARE(outcome(f), QString());
    QCOMPARE(column("kkt", "terminal_user_id || '|' || IFNULL(type, 'NULL') || '|' || name || '|' || deleted_at",
                    "uuid = 'u7-live'"),
             QStringList{"8|NULL|O'Neil %1|1234"});
    // Columns the record does not list keep their values; other rows stay.
    QCOMPARE(column("kkt", "serial_number", "uuid = 'u7-live'"), QStringList{"SN-1"});
    QCOMPARE(column("kkt", "name", "uuid = 'u8-live'"), QStringList{"e"});

    // A uuid that is not stored changes nothing.
    const QString before = column("kkt", "uuid || name").join(',');
    TestDevice unknown = device("nope", 1, "z", 0, "kkt");
    // An update that matches no row still succeeds, and it must not insert the record.
    QCOMPARE(outcome(DeviceRepo::asyncUpdate(&unknown)), QString());
    QCOMPARE(column("kkt", "uuid || name").join(','), before);
}

void TstDeviceRepo::removeAndClear()
{
    seed("printer");
    seed("kkt");
    QCOMPARE(outcome(DeviceRepo::asyncRemove("printer", "shared")), QString());
    QCOMPARE(count("printer"), 5);
    QCOMPARE(count("printer", "uuid = 'shared'"), 0);
    // As a bound value this matches no uuid, so 5 rows stay. Pasted into the statement, its OR
    // would hold for every row.
    QCOMPARE(outcome(DeviceRepo::asyncRemove("printer", "x' OR '1'='1")), QString());
    QCOMPARE(count("printer"), 5);

    QCOMPARE(outcome(DeviceRepo::asyncClear("printer")), QString());
    QCOMPARE(count("printer"), 0);
    QCOMPARE(count("kkt"), 6);
}

// Each row holds a function, not a future. Qt Test builds this table before init() has made the
// database, so the call itself must wait until refusedCalls() runs it.
void TstDeviceRepo::refusedCalls_data()
{
    QTest::addColumn<std::function<QFuture<SqlResult>()>>("call");
    using F = std::function<QFuture<SqlResult>()>;
    QTest::newRow("insert of nothing") << F([] { return DeviceRepo::asyncInsert({}); });
    QTest::newRow("insert into another table") << F([] {
        // Static, so the record the repo points to outlives the lambda that returns the future.
        static TestDevice d = device("x", 1, "x", 0, "sync");
        return DeviceRepo::asyncInsert({&d});
    });
    // Both tables are accepted on their own. What is refused is mixing them in one list.
    QTest::newRow("insert of two tables") << F([] {
        static TestDevice a = device("a", 1, "a", 0, "kkt");
        static TestDevice b = device("b", 1, "b", 0, "printer");
        return DeviceRepo::asyncInsert({&a, &b});
    });
    QTest::newRow("update of another table") << F([] {
        static TestDevice d = device("u7-live", 1, "x", 0, "config");
        return DeviceRepo::asyncUpdate(&d);
    });
    QTest::newRow("update of nothing") << F([] { return DeviceRepo::asyncUpdate(nullptr); });
    QTest::newRow("select of another table") << F([] { return DeviceRepo::asyncSelect("sync", 1); });
    QTest::newRow("select with a crafted name")
        << F([] { return DeviceRepo::asyncSelect("printer; DELETE FROM printer", 1); });
    QTest::newRow("clear of another table") << F([] { return DeviceRepo::asyncClear("sync"); });
    QTest::newRow("remove deleted of another table") << F([] { return DeviceRepo::asyncRemoveDeleted("x"); });
    QTest::newRow("remove of another table") << F([] { return DeviceRepo::asyncRemove("config", "u"); });
}

void TstDeviceRepo::refusedCalls()
{
    QFETCH(std::function<QFuture<SqlResult>()>, call);
    seed("printer");
    seed("kkt");
    // With these tables present, a call that names them cannot fail merely because the table is
    // missing.
    QVERIFY(createTables(m_db->db(), {"sync", "config"}));
    // Joining uuid and name of all rows shows added, removed and renamed rows in one comparison.
    const QString before = column("printer", "uuid || name").join(',') + column("kkt", "uuid || name").join(',');
    const QString result = outcome(call());
    QVERIFY2(result.startsWith("DBException"), qPrintable(result));
    QCOMPARE(column("printer", "uuid || name").join(',') + column("kkt", "uuid || name").join(','), before);
    QCOMPARE(count("sync"), 0);
}

// On a pool thread the repo does its work before returning, so the select that follows already
// finds the inserted row without waiting for the first future.
void TstDeviceRepo::workerCallsFinishAtOnce()
{
    const auto [finished, live] = onWorker([] {
        TestDevice d = device("w", 7, "w");
        QFuture<SqlResult> a = DeviceRepo::asyncInsert({&d});
        QFuture<SqlResult> b = DeviceRepo::asyncSelect("printer", 7);
        return std::make_pair(a.isFinished() && b.isFinished(), uuidsOf(b.result()));
    });
    QVERIFY(finished);
    QCOMPARE(live, QStringList{"w"});
}

// Starts the tests under a QCoreApplication, without a GUI. The moc file is included below because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TstDeviceRepo)
#include "tst_devicerepo.moc"
