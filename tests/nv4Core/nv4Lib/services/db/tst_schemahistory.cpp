/*
 * Builds SQLite databases as they stood after a chosen migration position and checks what the
 * service, or a single step, makes of them: layout, rows, log records and presented messages.
 * buildAtPosition() lays down the older state through applyPosition(), start() then runs the
 * service on the same file, and an Inspector opened afterwards reads the result. Positions count
 * from 1, so position n is index n - 1 in the step list and in the name lists. Log records are
 * gathered in one place for the whole test, so they are cleared after building and before the
 * action whose records are compared.
 */
#include <QDir>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

#include "dbtestsupport.h"
#include "services/db/dbservice.h"
#include "services/db/migrationregistry.h"
#include "services/db/migrations/cumulativemigration/cumulativemigration.h"
#include "services/db/schemarepair.h"
#include "shared/appexception.h"

using namespace dbtest;

namespace {
// Fills the `migrations` table without marking any step as done: foreignNameRunsEveryMigration()
// expects the whole list to run although this row is there.
const QString kForeignName = QStringLiteral("LegacyTerminalMigration");
// Compared character for character with the message presented when run() throws, so a change of
// wording in the service has to be repeated here.
const QString kText = QStringLiteral("Неудалось привести базу данных в актуальное состояние");

// The name by which each position calls itself in its records, and the
// source file of its class.
const QStringList kLogNames = {
    "InitMigration", "AcquiringMigration", "DxbxMigration", "MqttSyncMigration",
    "MenuFavoriteMigration", "DxbxMarkingMigration", "MenuStoppedFavoriteFields",
    "OrderDeliveryMigration", "PaymentTransactionMigration", "UpdatedBySyncMigration",
    "OrderScreenMigration", "WriteOffReceiptItemMigration", "PromoImageMigration",
    "RecipeChangeAddMigration", "ReceiptItemNomenclatureUuid", "KktTaskMigration",
    "ClientTotalSpentMigration", "KktByUserIdMigration", "WarehouseMigration",
    "BarcodeNomenclatureMigration", "WarehouseSupplierMigration", "SortMenuCategoriesMigration",
    "DiscountBirhdayMigration", "MaxBonusMenuMigration", "ReceiptsManualMigration",
    "LegalEntityUuidMenuMigration", "NomenclatureScaleMigration", "TsPiotMigration",
    "DiscountOrderMigration", "WriteoffReasonMigration", "DiscountReplenishmentWithExpenseMigration",
    "DepartmentsColorMigration", "ReceiptItemStatusAtMigration", "BookingTableMigration",
    "FlowCommandsHashMigration",
};
// Runs parallel to the log names, so a new step needs an entry at the same index in both. The two
// differ at positions 11 and 31. Lowercased and with ".cpp" added, an entry gives the file name
// that the log records carry.
const QStringList kClasses = {
    "InitMigration", "AcquiringMigration", "DxbxMigration", "MqttSyncMigration",
    "MenuFavoriteMigration", "DxbxMarkingMigration", "MenuStoppedFavoriteFields",
    "OrderDeliveryMigration", "PaymentTransactionMigration", "UpdatedBySyncMigration",
    "OrderScreenAppMigration", "WriteOffReceiptItemMigration", "PromoImageMigration",
    "RecipeChangeAddMigration", "ReceiptItemNomenclatureUuid", "KktTaskMigration",
    "ClientTotalSpentMigration", "KktByUserIdMigration", "WarehouseMigration",
    "BarcodeNomenclatureMigration", "WarehouseSupplierMigration", "SortMenuCategoriesMigration",
    "DiscountBirhdayMigration", "MaxBonusMenuMigration", "ReceiptsManualMigration",
    "LegalEntityUuidMenuMigration", "NomenclatureScaleMigration", "TsPiotMigration",
    "DiscountOrderMigration", "WriteoffReasonMigration", "DiscountReplenishmenWithExpenseMigration",
    "DepartmentsColorMigration", "ReceiptItemStatusAtMigration", "BookingTableMigration",
    "FlowCommandsHashMigration",
};

// What an upgraded database keeps apart from a new one.
const QStringList kUpgradeDifferences = {
    "discount.maximum_payment_with_bonus: INTEGER / TEXT",
    "menu_category.sort_position: INTEGER / TEXT",
    "mqtt_sync: only in first",
    "warehouse_writeoff_reason.name: INTEGER / TEXT",
};

// The ids grow with each insert, so ordering by id gives the order in which the names were
// recorded.
QStringList readNames(const QSqlDatabase &db)
{
    return column(db, QStringLiteral("SELECT name FROM migrations ORDER BY id"));
}

// Lets a test pick the statement that fits the layout reached so far, or prove that a column is
// still missing.
bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &name)
{
    return byName(readLayout(db, table)).contains(name);
}
} // namespace

// Qt Test runs init() and cleanup() around every test and every data row, so each starts with an
// empty data folder, a new log capture and a new set of steps.
class TstSchemaHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void foreignNameRunsEveryMigration();
    void dataSurvivesTheHistory();
    void kktTaskRebuildBothWays();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row it adds.
    void lastUpdateReset_data();
    void lastUpdateReset();
    void stepUpAgainAndDown_data();
    void stepUpAgainAndDown();
    void repairAddsSkippedMenuColumns();
    void failureRollsBackOneMigration_data();
    void failureRollsBackOneMigration();
    void orderScreenFailureKeepsItsRecords();
    void receiptItemNomenclatureDownReportsFailure();
    void downAllMigrationsRunsBackwards();

private:
    // A database of an older build: a `migrations` table holding only a
    // foreign name, then positions 1..n applied as that build did, each
    // recording its stored name.
    void buildAtPosition(const QSqlDatabase &db, int n);
    // Applies position n as an older build did.
    void applyPosition(const QSqlDatabase &db, int n);
    // Starts the service on the data folder; returns whether run() threw.
    bool start();
    // A new database made by the cumulative migration.
    Schema freshSchema();
    QString makeDataFolder();

    // Holds the database that the inspectors and the service both open. It must outlive them
    // within a test.
    std::unique_ptr<DataFolder> m_folder;
    std::unique_ptr<LogCapture> m_log;
    // Replaced by each start(), so its calls belong to the latest run only. Shared with the
    // service, which lets the test read it after the service is gone.
    std::shared_ptr<RecordingPresenter> m_presenter;
    // Owns the steps, with position n at index n - 1. Raw pointers taken from it are valid only
    // until the list is cleared or created again.
    std::vector<std::unique_ptr<IMigration>> m_steps;
};

// Qt builds per-application data paths from these two names, so they are set once, before init()
// makes the first data folder.
void TstSchemaHistory::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_schemahistory"));
}

void TstSchemaHistory::init()
{
    m_folder = std::make_unique<DataFolder>();
    m_log = std::make_unique<LogCapture>();
    m_steps = MigrationRegistry::create();
    // SQLite creates a missing database file but not its parent folder, and most tests open the
    // file before any service has run.
    QDir().mkpath(m_folder->appDataPath());
}

// Also runs after a failed test. The steps and the log capture go first and the folder last, the
// reverse of the order in init().
void TstSchemaHistory::cleanup()
{
    m_steps.clear();
    m_log.reset();
    m_folder.reset();
}

void TstSchemaHistory::applyPosition(const QSqlDatabase &db, int n)
{
    // Position 1 is index 0; n = 0 must not reach this line.
    IMigration *step = m_steps[n - 1].get();
    // A step whose stored name is already in the table is skipped altogether, up() included, so
    // two positions sharing a stored name would be applied only once.
    const bool recorded = readNames(db).contains(step->name());
    if (recorded)
        return;
    // A failed QVERIFY leaves only this function. The name is then not recorded, and the caller
    // has to ask currentTestFailed() to notice.
    QVERIFY2(step->up(db), qPrintable(QStringLiteral("position %1").arg(n)));
    QVERIFY(exec(db, QStringLiteral("INSERT INTO migrations (name) VALUES (?)"), {step->name()}));
}

// With n = 0 only the `migrations` table and its foreign row are made. With n = 15 the next step
// due is position 16, found at m_steps[15].
void TstSchemaHistory::buildAtPosition(const QSqlDatabase &db, int n)
{
    // One transaction keeps building quick; the steps do not mind.
    QVERIFY(exec(db, QStringLiteral("BEGIN")));
    // Commits on every way out, including the early return hidden in a failed QVERIFY, so the
    // connection is not left inside an open transaction. It is set up only once BEGIN has
    // succeeded.
    const auto commit = qScopeGuard([&] { exec(db, QStringLiteral("COMMIT")); });
    // Has to exist before the first step, because applyPosition() reads the recorded names from
    // it.
    QVERIFY(exec(db, QStringLiteral("CREATE TABLE migrations (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                    "name TEXT NOT NULL)")));
    QVERIFY(exec(db, QStringLiteral("INSERT INTO migrations (name) VALUES (?)"), {kForeignName}));
    for (int i = 1; i <= n; ++i) {
        applyPosition(db, i);
        // Without this check the loop would go on applying later positions on top of a failed one.
        if (QTest::currentTestFailed())
            return;
    }
}

// Only AppException counts as a failed start; another exception type would leave this function and
// fail the test. The service is local, so it is destroyed before the caller looks at the database
// again.
bool TstSchemaHistory::start()
{
    m_presenter = std::make_shared<RecordingPresenter>();
    DBService service;
    service.setMessagePresenter(m_presenter);
    try {
        service.run();
    } catch (const AppException &) {
        return true;
    }
    return false;
}

Schema TstSchemaHistory::freshSchema()
{
    // Declared before the inspector and therefore destroyed after it, so the directory is removed
    // only when the database in it is no longer in use.
    QTemporaryDir dir;
    Inspector fresh(dir.filePath(QStringLiteral("fresh.db")), QStringLiteral("fresh"));
    CumulativeMigration cumulative;
    // QVERIFY expands to a plain return, which does not compile in a function that returns a
    // Schema, hence the void lambda. On failure the test is marked as failed but the schema is
    // still read and returned.
    [&] { QVERIFY(cumulative.up(fresh.db())); }();
    return readSchema(fresh.db());
}

// The longest upgrade: nothing but the foreign name is recorded, so the service has to apply all
// 35 positions in one run.
void TstSchemaHistory::foreignNameRunsEveryMigration()
{
    {
        // The inner block ends the inspector's life before the service opens the same file.
        Inspector inspector(m_folder->databasePath());
        buildAtPosition(inspector.db(), 0);
    }
    LogCapture::clear();
    QVERIFY(!start());
    QVERIFY(m_presenter->calls.isEmpty());

    // Every position ran once, in order, with the records of its own name;
    // nothing was left for the repair.
    QStringList expectedRecords;
    // Each step adds a start and an end record, 70 in all. Position 11 writes its end record with
    // two colons, so it needs a text of its own.
    for (const QString &name : kLogNames) {
        expectedRecords << QStringLiteral("[DB] op=migrate msg=%1:up start").arg(name);
        expectedRecords << (name == QLatin1String("OrderScreenMigration")
                                ? QStringLiteral("[DB] op=migrate msg=OrderScreenMigration::up end")
                                : QStringLiteral("[DB] op=migrate msg=%1:up end").arg(name));
    }
    QCOMPARE(LogCapture::texts(), expectedRecords);
    for (int i = 0; i < LogCapture::records().size(); ++i) {
        const LogRecord &r = LogCapture::records()[i];
        // Two records belong to each step, so i / 2 is the index of its class: records 20 and 21
        // both lead to index 10, position 11.
        QCOMPARE(r.file, kClasses[i / 2].toLower() + QStringLiteral(".cpp"));
        QCOMPARE(r.function, QStringLiteral("up"));
        // Ordinary progress carries level 0; the error record in
        // receiptItemNomenclatureDownReportsFailure() carries 2.
        QCOMPARE(r.level, 0);
    }

    Inspector inspector(m_folder->databasePath());
    // The foreign row stays first, followed by the stored names in registry order.
    QCOMPARE(readNames(inspector.db()), QStringList{kForeignName} + MigrationRegistry::storedNames());
    // The upgraded schema is the first argument, so "INTEGER / TEXT" means INTEGER after an
    // upgrade and TEXT in a new database, and "only in first" marks a table that only the upgrade
    // has.
    QCOMPARE(schemaDiff(readSchema(inspector.db()), freshSchema()), kUpgradeDifferences);
    // The upgraded tables replace, refuse or append like new ones.
    for (const ExpectedTable &t : expectedSchema()) {
        const QString problem = checkConflictRule(inspector.db(), t.name, t.key);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

// Rows are written in the layout of position 1 and read back after the service has applied the
// rest. The queries join columns into one string; since || with a NULL yields NULL in SQLite,
// nullable columns pass through quote(), which also tells the text '15' from the number 15.
void TstSchemaHistory::dataSurvivesTheHistory()
{
    {
        Inspector inspector(m_folder->databasePath());
        const QSqlDatabase db = inspector.db();
        buildAtPosition(db, 1);
        // Gives no column list, so it fits only the five-column table of position 1. The two rows
        // differ in the sync flag to show that it is carried over.
        QVERIFY(exec(db, "INSERT INTO sync VALUES (?, ?, ?, ?, ?)", {"s1", "e1", "order", "{\"a\":1}", 0}));
        QVERIFY(exec(db, "INSERT INTO sync VALUES (?, ?, ?, ?, ?)", {"s2", "e2", "receipt", "{}", 1}));
        QVERIFY(exec(db, "INSERT INTO `order` (id, uuid, shift_uuid, table_id, number, status, is_closed, "
                         "is_paid, comment, client_uuid, number_guests, created_by, created_at, closed_at, "
                         "updated_at) VALUES (1, 'o1', 'sh1', 3, 15, 'closed', 1, 1, ?, 'c1', 2, 5, 1000, "
                         "2000, 1500)",
                     {"it's"}));
        // Sets only four columns, so that the defaults show after the upgrade: status 'created',
        // both flags 0 and NULL for the optional values.
        QVERIFY(exec(db, "INSERT INTO `order` (id, uuid, shift_uuid, number) VALUES (2, 'o2', 'sh1', 16)"));
        QVERIFY(exec(db, "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body, "
                         "answer, error_code, error_message, is_completed) VALUES "
                         "('k1', 1700000000, 'Острел', '0001', 'sale', '{\"x\":1}', '{\"ok\":1}', 7, 'bad', 1)"));
        // Leaves out answer, error_code and error_message. After the upgrade the answer reads '{}'
        // while the two error columns stay NULL.
        QVERIFY(exec(db, "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body, "
                         "is_completed) VALUES ('k2', 1700000100, 'Острел', '0001', 'report', '{}', 0)"));
        // A value other than zero, so that the reset to 0 can be seen below.
        QVERIFY(exec(db, "INSERT INTO config (key, value) VALUES ('last_update', '555')"));
        QVERIFY(exec(db, "INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, deleted_reason) "
                         "VALUES ('ri1', 'r1', 9, 'spilt')"));
    }

    QVERIFY(!start());
    Inspector inspector(m_folder->databasePath());
    const QSqlDatabase db = inspector.db();

    // The outbox keeps its rows, with a key each and no author or time.
    QCOMPARE(column(db, "SELECT uuid || '|' || entity_uuid || '|' || name || '|' || body || '|' || is_sync "
                        "|| '|' || quote(updated_by) || '|' || quote(updated_at) FROM sync ORDER BY uuid"),
             (QStringList{"s1|e1|order|{\"a\":1}|0|NULL|NULL", "s2|e2|receipt|{}|1|NULL|NULL"}));
    // Two distinct ids that are not NULL for two rows: each row received a key and no key is used
    // twice.
    QCOMPARE(column(db, "SELECT COUNT(DISTINCT id) FROM sync WHERE id IS NOT NULL"), QStringList{"2"});

    // Orders: every value kept but the table reference ('' now), the number
    // stored as text, the new columns at their defaults.
    QCOMPARE(column(db, "SELECT quote(id) || '|' || uuid || '|' || shift_uuid || '|' || quote(table_uuid) "
                        "|| '|' || quote(number) || '|' || status || '|' || source || '|' || source_type "
                        "|| '|' || is_closed || '|' || is_paid || '|' || quote(comment) || '|' "
                        "|| quote(client_uuid) || '|' || quote(number_guests) || '|' || quote(discount_id) "
                        "|| '|' || quote(created_by) || '|' || quote(created_at) || '|' || quote(closed_at) "
                        "|| '|' || quote(updated_at) || '|' || quote(deleted_at) FROM `order` ORDER BY uuid"),
             (QStringList{"1|o1|sh1|''|'15'|closed|local|self|1|1|'it''s'|'c1'|2|NULL|5|1000|2000|1500|NULL",
                          "2|o2|sh1|''|'16'|created|local|self|0|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
                          "NULL|NULL"}));

    // Register tasks: no register, created and changed at the old timestamp.
    QCOMPARE(column(db, "SELECT uuid || '|' || quote(kkt_uuid) || '|' || kkt_name || '|' || name || '|' "
                        "|| body || '|' || answer || '|' || quote(error_code) || '|' || quote(error_message) "
                        "|| '|' || is_completed || '|' || quote(completed_at) || '|' || quote(created_by) "
                        "|| '|' || created_at || '|' || updated_at FROM kkt_task ORDER BY uuid"),
             (QStringList{"k1|''|Острел|sale|{\"x\":1}|{\"ok\":1}|7|'bad'|1|NULL|NULL|1700000000|1700000000",
                          "k2|''|Острел|report|{}|{}|NULL|NULL|0|NULL|NULL|1700000100|1700000100"}));

    // The key outlives the upgrade with its value set back from 555 to 0; lastUpdateReset() checks
    // the single steps that do this.
    QCOMPARE(column(db, "SELECT value FROM config WHERE key = 'last_update'"), QStringList{"0"});
    QCOMPARE(column(db, "SELECT uuid || '|' || is_writeoff || '|' || quote(warehouse_writeoff_reason_uuid) "
                        "FROM receipt_item"),
             QStringList{"ri1|0|NULL"});

    // The rebuilt tables have the new layout column for column.
    QTemporaryDir dir;
    Inspector fresh(dir.filePath(QStringLiteral("fresh.db")), QStringLiteral("fresh"));
    CumulativeMigration cumulative;
    QVERIFY(cumulative.up(fresh.db()));
    for (const QString &table : {"sync", "barcode", "order", "kkt_task"}) {
        const Layout migrated = readLayout(db, table);
        const Layout created = readLayout(fresh.db(), table);
        // Equal sizes are settled first, because the loop uses one index for both layouts.
        QCOMPARE(migrated.size(), created.size());
        for (int i = 0; i < migrated.size(); ++i) {
            // Compares by index and not by name, so a column in a different place fails too.
            QCOMPARE(migrated[i].first, created[i].first);
            QVERIFY(migrated[i].second == created[i].second);
        }
    }
}

// Takes position 16 up and down again without the service, to see what the rebuild of kkt_task
// converts, what it restores and what it cannot bring back.
void TstSchemaHistory::kktTaskRebuildBothWays()
{
    Inspector inspector(m_folder->databasePath());
    const QSqlDatabase db = inspector.db();
    // Stops one position short, so the table still has its timestamp and kkt_fiskalnumber columns.
    buildAtPosition(db, 15);
    QVERIFY(exec(db, "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body, "
                     "is_completed) VALUES ('k1', 42, 'Острел', '0001', 'sale', '{}', 1)"));
    const Layout before = readLayout(db, "kkt_task");
    IMigration *step = m_steps[15].get();
    // Guards the fixed index: a step inserted earlier in the registry would otherwise make the
    // test exercise another migration.
    QCOMPARE(step->name(), QStringLiteral("KktTaskMigration"));

    QVERIFY(step->up(db));
    // The single timestamp 42 becomes both the created and the updated time, and the register
    // reference is an empty string, not NULL.
    QCOMPARE(column(db, "SELECT quote(kkt_uuid) || '|' || created_at || '|' || updated_at FROM kkt_task"),
             QStringList{"''|42|42"});
    // The rebuilt table must refuse this row, which gives neither kkt_uuid nor is_completed. The
    // insert in failureRollsBackOneMigration() that supplies both is accepted.
    QVERIFY(!exec(db, "INSERT INTO kkt_task (uuid, kkt_name, name, body, created_at) "
                      "VALUES ('k2', 'A', 'n', '{}', 1)"));

    QVERIFY(step->down(db));
    const Layout after = readLayout(db, "kkt_task");
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].first, before[i].first);
        QVERIFY(after[i].second == before[i].second);
    }
    // The timestamp returns as 42, but the number '0001' was dropped on the way up and comes back
    // as an empty string.
    QCOMPARE(column(db, "SELECT uuid || '|' || timestamp || '|' || quote(kkt_fiskalnumber) || '|' || name "
                        "FROM kkt_task"),
             QStringList{"k1|42|''|sale"});
    // The filter matches part of a name, so a leftover work table such as kkt_task_new would show
    // up here as a second entry.
    QCOMPARE(tableNames(db).filter("kkt_task"), QStringList{"kkt_task"});
}

void TstSchemaHistory::lastUpdateReset_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("keyPresent");
    // The positions whose up() sets last_update back to 0. Each gives two rows, one with the key
    // in config and one without.
    for (int position : {19, 20, 21, 25, 26, 29, 30, 34}) {
        QTest::addRow("%d with key", position) << position << true;
        QTest::addRow("%d without key", position) << position << false;
    }
}

// Calls the step directly, so that a reset made by a later position cannot hide a missing one.
void TstSchemaHistory::lastUpdateReset()
{
    QFETCH(int, position);
    QFETCH(bool, keyPresent);
    Inspector inspector(m_folder->databasePath());
    const QSqlDatabase db = inspector.db();
    // The config rows are added only after building, otherwise an earlier resetting position would
    // already have zeroed the value.
    buildAtPosition(db, position - 1);
    QVERIFY(exec(db, "INSERT INTO config (key, value) VALUES ('theme', '{}')"));
    if (keyPresent)
        QVERIFY(exec(db, "INSERT INTO config (key, value) VALUES ('last_update', '1700000000')"));

    QVERIFY(m_steps[position - 1]->up(db));
    // Without the key the step must not create it, and the unrelated theme entry stays as it is in
    // both cases.
    const QStringList expected =
        keyPresent ? QStringList{"last_update=0", "theme={}"} : QStringList{"theme={}"};
    QCOMPARE(column(db, "SELECT key || '=' || value FROM config ORDER BY key"), expected);
}

void TstSchemaHistory::stepUpAgainAndDown_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("secondUp");
    // What a step's way down leaves of what its way up did.
    QTest::addColumn<QStringList>("kept");

    // Positions whose up() succeeds again on a database it has already changed. For the others the
    // second call has to return false.
    const QSet<int> repeatable = {1, 4, 6, 10, 11, 13, 20, 21, 33, 35};
    QMap<int, QStringList> kept;
    kept[3] = QStringList{"receipt_item.egais_description", "receipt_item.egais_status"};
    kept[10] = QStringList{"sync.id", "sync.updated_at", "sync.updated_by"};
    kept[19] = QStringList{"nomenclature.base_price"};
    kept[20] = QStringList{"barcode.menu_id", "barcode.nomenclature_id"};
    kept[23] = QStringList{"discount.birthday_after_days", "discount.birthday_before_days",
                           "discount.birthday_bonus", "discount.bonus_expired_days",
                           "discount.maximum_payment_with_bonus", "discount.welcome_bonus"};
    kept[25] = QStringList{"receipt_fiscal.receipt_manual_uuid", "receipt_payment.slip_text"};
    kept[26] = QStringList{"menu.legal_entity_id", "receipt.legal_entity_id"};
    kept[34] = QStringList{"discount.schedule", "order.number", "order.shift_uuid", "order.table_id",
                           "order.table_uuid", "table.hall_id"};
    // kept.value() gives an empty list for a position not in the map, which means its down() must
    // restore the earlier layout completely.
    for (int position = 1; position <= 35; ++position)
        QTest::addRow("%d %s", position, qPrintable(kClasses[position - 1]))
            << position << repeatable.contains(position) << kept.value(position);
}

void TstSchemaHistory::stepUpAgainAndDown()
{
    QFETCH(int, position);
    QFETCH(bool, secondUp);
    QFETCH(QStringList, kept);
    Inspector inspector(m_folder->databasePath());
    const QSqlDatabase db = inspector.db();
    buildAtPosition(db, position - 1);
    // Taken just before the step; it is the reference both for what up() changes and for what
    // down() leaves.
    const Schema before = readSchema(db);
    IMigration *step = m_steps[position - 1].get();

    QVERIFY(step->up(db));
    // A step that changed nothing would make the check of its way down pass without proving
    // anything.
    QVERIFY(!schemaDiff(before, readSchema(db)).isEmpty());

    // A second run of the step on the database it has brought forward.
    QVERIFY(exec(db, "SAVEPOINT again"));
    QCOMPARE(step->up(db), secondUp);
    // Undoes whatever the second up() did, even if it stopped halfway, so that down() meets the
    // result of a single run. ROLLBACK TO leaves the savepoint open, so RELEASE has to follow to
    // end it.
    QVERIFY(exec(db, "ROLLBACK TO again"));
    QVERIFY(exec(db, "RELEASE again"));

    LogCapture::clear();
    QVERIFY(step->down(db));
    QCOMPARE(LogCapture::texts(),
             (QStringList{QStringLiteral("[DB] op=migrate msg=%1:down start").arg(kLogNames[position - 1]),
                          QStringLiteral("[DB] op=migrate msg=%1:down end").arg(kLogNames[position - 1])}));
    // Reduces the differences to table.column names. For position 19 only nomenclature.base_price
    // may remain.
    QCOMPARE(diffNames(schemaDiff(before, readSchema(db))), kept);
}

// Starts from a database in which the service passes over position 7, so its menu columns have to
// come from the repair. A second start must then find nothing left to do.
void TstSchemaHistory::repairAddsSkippedMenuColumns()
{
    {
        Inspector inspector(m_folder->databasePath());
        buildAtPosition(inspector.db(), 6);
        QVERIFY(exec(inspector.db(), "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, "
                                     "is_free_price, sort_position, created_at, updated_at) "
                                     "VALUES (1, 'm1', 'Soup', 100, 0, 1, 0, 1, 1, 1)"));
        // Confirms the starting point: a column already present here would let the test pass
        // without a repair.
        for (const QString &c : SchemaRepair::menuColumns())
            QVERIFY(!hasColumn(inspector.db(), "menu", c));
    }
    LogCapture::clear();

    QVERIFY(!start());
    QString afterFirst;
    {
        Inspector inspector(m_folder->databasePath());
        const QSqlDatabase db = inspector.db();
        const auto menu = byName(readLayout(db, "menu"));
        for (const QString &c : SchemaRepair::menuColumns()) {
            QVERIFY2(menu.contains(c), qPrintable(c));
            QCOMPARE(menu.value(c).type, QStringLiteral("INTEGER"));
        }
        // The row from before the repair keeps its name and has NULL in the added columns.
        QCOMPARE(column(db, "SELECT name || quote(favorite_by) || quote(stopped_at) FROM menu"),
                 QStringList{"SoupNULLNULL"});
        // Position 7 did not run and recorded nothing; the repair records no name.
        QVERIFY(LogCapture::matching("[DB] op=migrate msg=MenuStoppedFavoriteFields").isEmpty());
        QCOMPARE(readNames(db).count("MenuFavoriteMigration"), 1);
        // One foreign name plus 34 of the 35 positions; the missing one is position 7.
        QCOMPARE(readNames(db).size(), 1 + 34);
        QCOMPARE(LogCapture::matching("[DB] op=repair status=ok").size(), 4);
        // After the repair the schema differs from a new one only in the ways a complete upgrade
        // does.
        QCOMPARE(schemaDiff(readSchema(db), freshSchema()), kUpgradeDifferences);
        afterFirst = dump(db);
    }

    LogCapture::clear();
    QVERIFY(!start());
    // The second start writes no record at all, and the dump below shows that it changes no
    // content either.
    QVERIFY2(LogCapture::records().isEmpty(), qPrintable(LogCapture::texts().join('\n')));
    Inspector inspector(m_folder->databasePath());
    QCOMPARE(dump(inspector.db()), afterFirst);
}

// Each cause is a statement that makes the named position fail, and each cure undoes it so that
// the next start can finish.
void TstSchemaHistory::failureRollsBackOneMigration_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("cure");
    QTest::addColumn<QString>("errorPrefix");

    const QString dbError = QStringLiteral("[DB] op=migrate status=error db-error=\"");
    QTest::newRow("8 order already has source")
        << 8 << "ALTER TABLE `order` ADD COLUMN source TEXT" << "ALTER TABLE `order` DROP COLUMN source"
        << dbError;
    QTest::newRow("10 foreign sync_rename")
        << 10 << "CREATE TABLE sync_rename (x INTEGER)" << "DROP TABLE sync_rename" << dbError;
    QTest::newRow("16 foreign kkt_task_new")
        << 16 << "CREATE TABLE kkt_task_new (x INTEGER)" << "DROP TABLE kkt_task_new" << dbError;
    QTest::newRow("30 receipt_item without deleted_reason")
        << 30 << "ALTER TABLE receipt_item DROP COLUMN deleted_reason"
        << "ALTER TABLE receipt_item ADD COLUMN deleted_reason TEXT" << dbError;
    // This step reports its failure in the msg form instead of the db-error form used by the other
    // rows.
    QTest::newRow("34 foreign order_new")
        << 34 << "CREATE TABLE order_new (x INTEGER)" << "DROP TABLE order_new"
        << QStringLiteral("[DB] op=migrate status=error msg=\"");
}

// Breaks one position in advance and checks that the service keeps the steps before it, rolls back
// only the failing one, and resumes there once the cause is gone.
void TstSchemaHistory::failureRollsBackOneMigration()
{
    QFETCH(int, position);
    QFETCH(QString, cause);
    QFETCH(QString, cure);
    QFETCH(QString, errorPrefix);

    // The same older database twice: one goes through the service, the twin
    // receives the step before the failing one directly.
    const auto seed = [&](const QSqlDatabase &db) {
        // Stops two positions short. For position 16 the database stands at 14, so the service has
        // to complete 15 before it fails at 16.
        buildAtPosition(db, position - 2);
        QVERIFY(exec(db, "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                         "VALUES ('s1', 'e1', 'order', '{}', 0)"));
        QVERIFY(exec(db, "INSERT INTO `order` (uuid, shift_uuid, number) VALUES ('o1', 'sh1', 7)"));
        // Position 16 replaces timestamp with created_at, so rows starting below it need the old
        // insert and later ones the new. Both store the time 5, which the last check expects.
        if (hasColumn(db, "kkt_task", "timestamp"))
            QVERIFY(exec(db, "INSERT INTO kkt_task (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, "
                             "body, is_completed) VALUES ('k1', 5, 'A', '1', 'n', '{}', 1)"));
        else
            QVERIFY(exec(db, "INSERT INTO kkt_task (uuid, kkt_uuid, kkt_name, name, body, is_completed, "
                             "created_at) VALUES ('k1', 'kk', 'A', 'n', '{}', 1, 5)"));
        QVERIFY(exec(db, cause));
    };
    QTemporaryDir twinDir;
    Inspector twin(twinDir.filePath("twin.db"), "twin");
    seed(twin.db());
    // Brings the twin to the state the service should leave behind: the step before the failing
    // one applied and recorded, nothing more.
    applyPosition(twin.db(), position - 1);
    {
        Inspector inspector(m_folder->databasePath());
        m_steps = MigrationRegistry::create();
        seed(inspector.db());
    }
    // QVERIFY inside the lambda and in applyPosition() returns only from there, so a failed
    // preparation has to be caught here.
    if (QTest::currentTestFailed())
        return;
    LogCapture::clear();

    QVERIFY(start());
    QCOMPARE(m_presenter->calls.size(), 1);
    QCOMPARE(m_presenter->calls[0].text, kText);
    const auto errors = LogCapture::matching(errorPrefix);
    // Exactly one error record: the service stops at the failing position and does not try the
    // later ones.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].file, kClasses[position - 1].toLower() + ".cpp");
    QVERIFY(LogCapture::matching(QStringLiteral("[DB] op=migrate msg=%1:up end").arg(kLogNames[position - 1]))
                .isEmpty());

    {
        // The step before stays; the failing one left nothing behind.
        Inspector inspector(m_folder->databasePath());
        // Comparing whole dumps also catches a work table or a changed row left by the failed
        // step.
        QCOMPARE(dump(inspector.db()), dump(twin.db()));
        QVERIFY(!readNames(inspector.db()).contains(m_steps[position - 1]->name()));
        QVERIFY(exec(inspector.db(), cure));
    }

    LogCapture::clear();
    QVERIFY(!start());
    // The first record belongs to the position that failed, so the second start did not repeat the
    // steps before it.
    QCOMPARE(LogCapture::texts().first(),
             QStringLiteral("[DB] op=migrate msg=%1:up start").arg(kLogNames[position - 1]));
    Inspector inspector(m_folder->databasePath());
    QCOMPARE(readNames(inspector.db()).count(m_steps[position - 1]->name()), 1);
    QCOMPARE(schemaDiff(readSchema(inspector.db()), freshSchema()), kUpgradeDifferences);
    QCOMPARE(column(inspector.db(), "SELECT COUNT(*) FROM sync"), QStringList{"1"});
    QCOMPARE(column(inspector.db(), "SELECT uuid || '|' || number FROM `order`"), QStringList{"o1|7"});
    // Holds for both seeds: either the old timestamp 5 was converted by position 16, or created_at
    // was written as 5 directly.
    QCOMPARE(column(inspector.db(), "SELECT uuid || '|' || created_at FROM kkt_task"), QStringList{"k1|5"});
}

// Pins down how position 11 behaves on failure: up() returns false, yet its end record is written
// and no error record appears.
void TstSchemaHistory::orderScreenFailureKeepsItsRecords()
{
    Inspector inspector(m_folder->databasePath());
    const QSqlDatabase db = inspector.db();
    // Position 11 is then the next step, at index 10.
    buildAtPosition(db, 10);
    // An index that takes the table's name makes its creation fail.
    QVERIFY(exec(db, "CREATE INDEX order_screen_app ON sync (uuid)"));
    LogCapture::clear();
    QVERIFY(!m_steps[10]->up(db));
    QCOMPARE(LogCapture::texts(), (QStringList{"[DB] op=migrate msg=OrderScreenMigration:up start",
                                               "[DB] op=migrate msg=OrderScreenMigration::up end"}));
}

// Position 15 has not been applied, so its down() is asked to undo a change that is not there and
// has to return false with an error record.
void TstSchemaHistory::receiptItemNomenclatureDownReportsFailure()
{
    Inspector inspector(m_folder->databasePath());
    const QSqlDatabase db = inspector.db();
    buildAtPosition(db, 14);
    LogCapture::clear();
    QVERIFY(!m_steps[14]->down(db));
    const QStringList texts = LogCapture::texts();
    // Settles the number of records before two of them are read by index.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], QStringLiteral("[DB] op=migrate msg=ReceiptItemNomenclatureUuid:down start"));
    QVERIFY(texts[1].startsWith("[DB] op=migrate status=error db-error=\""));
    QCOMPARE(LogCapture::records()[1].level, 2);
    QCOMPARE(LogCapture::records()[1].function, QStringLiteral("down"));
}

// Starts with an empty folder, so run() makes a new database, and then takes all steps down on the
// same service object.
void TstSchemaHistory::downAllMigrationsRunsBackwards()
{
    DBService service;
    m_presenter = std::make_shared<RecordingPresenter>();
    service.setMessagePresenter(m_presenter);
    // Called directly, not through start(), because the service has to stay alive for
    // downAllMigrations().
    service.run();
    LogCapture::clear();
    service.downAllMigrations();
    QStringList expected;
    // Walks from the last position to the first, the order in which the steps must be undone.
    for (int i = kLogNames.size() - 1; i >= 0; --i)
        expected << QStringLiteral("[DB] op=migrate msg=%1:down start").arg(kLogNames[i]);
    // A start and an end record for each of the 35 steps. Only the starts are compared by name and
    // order below; the ends are covered by this count.
    QCOMPARE(LogCapture::matching("[DB] op=migrate msg=").size(), 70);
    QStringList starts;
    for (const LogRecord &r : LogCapture::matching("[DB] op=migrate msg="))
        if (r.text.endsWith(":down start"))
            starts << r.text;
    QCOMPARE(starts, expected);
}

// Creates a QCoreApplication without a GUI, which Qt needs to load its SQL driver plugins.
QTEST_GUILESS_MAIN(TstSchemaHistory)
#include "tst_schemahistory.moc"
