/*
 * Starts DBService on a temporary data folder and checks what the start makes of a missing,
 * current, incomplete or unreadable database. start() runs one service and tells whether run()
 * threw. Most tests prepare the file through an Inspector in its own block, take a dump, clear the
 * captured log and start again. They then compare the dump, the log records and the messages given
 * to the presenter. The folder and the log capture are new for each test, so the tests do not
 * depend on each other.
 */
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <typeinfo>

#include "dbtestsupport.h"
#include "services/db/dbservice.h"
#include "services/syncdb/shared/syncaside.h"
#include "services/syncdb/shared/synclater.h"
#include "services/db/migrationregistry.h"
#include "shared/appexception.h"
#include "shared/threadstorage.h"

using namespace dbtest;

namespace {
// The exact title and text that a failed start gives the presenter. They are compared whole, so a
// change of wording in the service has to be made here too.
const QString kTitle = QStringLiteral("Ошибка");
const QString kText = QStringLiteral("Неудалось привести базу данных в актуальное состояние");

// The registry as every database in use has recorded it.
const QStringList kStoredNames = {
    QStringLiteral("InitMigration"),
    QStringLiteral("AcquiringMigration"),
    QStringLiteral("DxbxMigration"),
    QStringLiteral("MqttSyncMigration"),
    QStringLiteral("MenuFavoriteMigration"),
    QStringLiteral("DxbxMarkingMigration"),
    QStringLiteral("MenuFavoriteMigration"),
    QStringLiteral("OrderDeliveryMigration"),
    QStringLiteral("PaymentTransactionMigration"),
    QStringLiteral("UpdatedBySyncMigration"),
    QStringLiteral("OrderScreenMigration"),
    QStringLiteral("WriteOffReceiptItemMigration"),
    QStringLiteral("PromoImageMigration"),
    QStringLiteral("RecipeChangeAddMigration"),
    QStringLiteral("ReceiptItemNomenclatureUuid"),
    QStringLiteral("KktTaskMigration"),
    QStringLiteral("ClientTotalSpentMigration"),
    QStringLiteral("KktByUserIdMigration"),
    QStringLiteral("WarehouseMigration"),
    QStringLiteral("BarcodeNomenclatureMigration"),
    QStringLiteral("WarehouseSupplierMigration"),
    QStringLiteral("SortMenuCategoriesMigration"),
    QStringLiteral("DiscountBirhdayMigration"),
    QStringLiteral("MaxBonusMenuMigration"),
    QStringLiteral("ReceiptsManualMigration"),
    QStringLiteral("LegalEntityUuidMenuMigration"),
    QStringLiteral("NomenclatureScaleMigration"),
    QStringLiteral("TsPiotMigration"),
    QStringLiteral("DiscountOrderMigration"),
    QStringLiteral("WriteoffReasonMigration"),
    QStringLiteral("DiscountReplenishmentWithExpenseMigration"),
    QStringLiteral("DepartmentsColorMigration"),
    QStringLiteral("ReceiptItemStatusAtMigration"),
    QStringLiteral("BookingTableMigration"),
    QStringLiteral("FlowCommandsHashMigration"),
};

// Keeps the order of expectedSchema(), which is also the order in which a new database creates its
// tables. A caller that needs the names sorted has to sort its own copy.
QStringList schemaTableNames()
{
    QStringList names;
    for (const ExpectedTable &t : expectedSchema())
        names << QString::fromLatin1(t.name);
    return names;
}
} // namespace

class TstDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void registryNames();
    void freshStartCreatesCurrentSchema();
    void freshStartLogsCumulativeRecords();
    void conflictRules_data();
    void conflictRules();
    void secondStartChangesNothing();
    void currentSchemaWithLostNames();
    void failingMigrationRollsBackAlone();
    void failingCumulativeStatement_data();
    void failingCumulativeStatement();
    void notFreshWithoutReadableMigrations_data();
    void notFreshWithoutReadableMigrations();
    void leftoverMqttSyncCountsAsFresh();
    void deleteAllTablesMakesDatabaseFresh();
    void otherFileName();
    void messageBoxPresenterWithoutWidgets();

private:
    // Starts a service on the data folder and runs it; returns whether run()
    // threw, with the exception's concrete type checked.
    bool start(RecordingPresenter **presenterOut = nullptr);

    // Owns the data folder. The paths it gives are used after the service is gone, to open the
    // file for checking.
    std::unique_ptr<DataFolder> m_folder;
    // Records are read through the static functions of LogCapture; the object is held for the
    // length of a test.
    std::unique_ptr<LogCapture> m_log;
    // Shared with the service, so the recorded calls can still be read after the service has been
    // destroyed. Each start() replaces it.
    std::shared_ptr<RecordingPresenter> m_presenter;
};

void TstDBService::initTestCase()
{
    // Qt derives its application data path from these two names, so they are set before the first
    // test makes its folder.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_dbservice"));
}

void TstDBService::init()
{
    m_folder = std::make_unique<DataFolder>();
    m_log = std::make_unique<LogCapture>();
}

// Tears down in the reverse order of init(): first the log capture, then the folder.
void TstDBService::cleanup()
{
    m_log.reset();
    m_folder.reset();
}

bool TstDBService::start(RecordingPresenter **presenterOut)
{
    // A new presenter for each start, so a test never counts messages from an earlier one. The
    // pointer handed out stays valid only until m_presenter is replaced.
    m_presenter = std::make_shared<RecordingPresenter>();
    if (presenterOut)
        *presenterOut = m_presenter.get();
    // The service lives only inside this call, so a test sees the file as a finished start left it
    // and reads it through a connection of its own.
    DBService service;
    service.setMessagePresenter(m_presenter);
    try {
        service.run();
    } catch (const AppException &e) {
        // The plain base, whose message carries no detail.
        [&] { QCOMPARE(typeid(e).name(), typeid(AppException).name()); }();
        [&] { QCOMPARE(e.message(), QStringLiteral("Неизвестная ошибка")); }();
        return true;
    }
    return false;
}

void TstDBService::registryNames()
{
    // The stored names and the migration objects are two lists that must agree entry by entry; a
    // migration added to only one of them fails here. The total is checked as well, so a new
    // migration also needs this number and kStoredNames extended.
    QCOMPARE(MigrationRegistry::storedNames(), kStoredNames);
    DBService service;
    const QList<IMigration *> list = service.migrations();
    QCOMPARE(list.size(), 35);
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(list[i]->name(), kStoredNames[i]);
    // Entry 30, counted from 0, is DiscountReplenishmentWithExpenseMigration. Its length of 41
    // characters is checked as a guard against a shortened name.
    QCOMPARE(kStoredNames[30].size(), 41);
}

void TstDBService::freshStartCreatesCurrentSchema()
{
    // Not even the folder exists yet, so the start has to create both the folder and the file.
    QVERIFY(!QFileInfo::exists(m_folder->appDataPath()));
    QVERIFY(!start());
    QVERIFY(m_presenter->calls.isEmpty());
    QVERIFY(QFileInfo::exists(m_folder->databasePath()));

    Inspector inspector(m_folder->databasePath());
    const QSqlDatabase db = inspector.db();
    QStringList expectedNames = schemaTableNames();
    expectedNames.sort();
    // This comparison is between sorted lists and shows which tables exist. The order of creation
    // is checked separately, by rowid.
    QCOMPARE(tableNames(db), expectedNames);
    QCOMPARE(expectedNames.size(), 64);
    // Created in the order of the schema.
    QCOMPARE(column(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite%' ORDER BY rowid")),
             schemaTableNames());

    for (const ExpectedTable &t : expectedSchema()) {
        const QString table = QString::fromLatin1(t.name);
        // Columns are matched by name, so their order within a table is not checked. Equal sizes
        // together with every expected name being present rule out an extra column.
        const Layout actual = readLayout(db, table);
        const Layout expected = expectedLayout(t);
        QCOMPARE(actual.size(), expected.size());
        const auto actualByName = byName(actual);
        for (const auto &col : expected) {
            QVERIFY2(actualByName.contains(col.first), qPrintable(table + "." + col.first));
            QVERIFY2(actualByName.value(col.first) == col.second,
                     qPrintable(table + "." + col.first + ": " + describe(actualByName.value(col.first))
                                + " != " + describe(col.second)));
        }
    }

    // Every row of the registry is recorded, in order, and nothing else.
    QCOMPARE(column(db, QStringLiteral("SELECT name FROM migrations ORDER BY id")), kStoredNames);
    // SQLite keeps WAL mode in the file itself, which is why the separate connection of the
    // Inspector can see what the service has set.
    QCOMPARE(column(db, QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
}

void TstDBService::freshStartLogsCumulativeRecords()
{
    QVERIFY(!start());
    // Two records are all that a fresh start may log: the schema is built by one cumulative step,
    // and the single migrations are recorded as done without being run.
    const QStringList texts = LogCapture::texts();
    QCOMPARE(texts, (QStringList{QStringLiteral("[DB] op=migrate msg=CumulativeMigration:up start"),
                                 QStringLiteral("[DB] op=migrate msg=CumulativeMigration:up end")}));
    for (const LogRecord &r : LogCapture::records()) {
        QCOMPARE(r.level, 0);
        QCOMPARE(r.file, QStringLiteral("cumulativemigration.cpp"));
        QCOMPARE(r.function, QStringLiteral("up"));
        QVERIFY(r.line > 0);
    }
}

// One data row per table, so a failure names the table at fault and the others are still checked.
void TstDBService::conflictRules_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    for (const ExpectedTable &t : expectedSchema())
        QTest::newRow(t.name) << QString::fromLatin1(t.name) << QString::fromLatin1(t.key);
}

void TstDBService::conflictRules()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    // Each data row has its own empty folder, so the schema is created anew for every table, and
    // rows written by the check cannot disturb the next one.
    QVERIFY(!start());
    Inspector inspector(m_folder->databasePath());
    const QString problem = checkConflictRule(inspector.db(), table, key);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TstDBService::secondStartChangesNothing()
{
    QVERIFY(!start());
    QString before;
    {
        // The added row makes the database differ from a new one, so a start that built the tables
        // afresh would lose it and change the dump.
        Inspector inspector(m_folder->databasePath());
        QVERIFY(exec(inspector.db(), QStringLiteral("INSERT INTO config (key, value) VALUES (?, ?)"),
                     {QStringLiteral("last_update"), QStringLiteral("17")}));
        before = dump(inspector.db());
    }
    // The first start has logged its own migration records, which must not be taken for those of
    // the second.
    LogCapture::clear();

    QVERIFY(!start());
    QVERIFY(m_presenter->calls.isEmpty());
    QVERIFY2(LogCapture::matching(QStringLiteral("[DB] op=migrate msg=")).isEmpty(),
             qPrintable(LogCapture::texts().join('\n')));
    Inspector inspector(m_folder->databasePath());
    QCOMPARE(dump(inspector.db()), before);
}

void TstDBService::currentSchemaWithLostNames()
{
    // A current database whose list of migrations was emptied: it is known
    // by its tables, the names come back, and no migration runs again (the
    // second one would fail re-adding its column).
    QVERIFY(!start());
    QString before;
    {
        Inspector inspector(m_folder->databasePath());
        QVERIFY(exec(inspector.db(), QStringLiteral("INSERT INTO config (key, value) VALUES (?, ?)"),
                     {QStringLiteral("last_update"), QStringLiteral("17")}));
        // The dump is taken before the names are deleted, because the database is expected to come
        // back to this state.
        before = dump(inspector.db());
        QVERIFY(exec(inspector.db(), QStringLiteral("DELETE FROM migrations")));
    }
    LogCapture::clear();

    QVERIFY(!start());
    QVERIFY(m_presenter->calls.isEmpty());
    QVERIFY2(LogCapture::matching(QStringLiteral("[DB] op=migrate msg=")).isEmpty(),
             qPrintable(LogCapture::texts().join('\n')));
    Inspector inspector(m_folder->databasePath());
    QCOMPARE(column(inspector.db(), QStringLiteral("SELECT name FROM migrations ORDER BY id")), kStoredNames);
    // Everything but the name rows (new ids) is as it was.
    const auto withoutNames = [](const QString &text) {
        // The names return under new ids, and the counter kept in sqlite_sequence may move with
        // them. The lines of both tables are therefore left out of both dumps, while the names
        // themselves are checked above.
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("migrations: ")) || line.startsWith(QLatin1String("sqlite_sequence: "));
        });
        return lines;
    };
    QCOMPARE(withoutNames(dump(inspector.db())), withoutNames(before));
}

void TstDBService::failingMigrationRollsBackAlone()
{
    QVERIFY(!start());
    QString before;
    {
        Inspector inspector(m_folder->databasePath());
        // The database lacks the record of position 25 and one of its
        // tables: the step creates the table, then fails at a column that
        // is already there.
        QVERIFY(exec(inspector.db(), QStringLiteral("DELETE FROM migrations WHERE name = ?"),
                     {QStringLiteral("ReceiptsManualMigration")}));
        QVERIFY(exec(inspector.db(), QStringLiteral("DROP TABLE receipt_manual_item")));
        // Taken after the damage, so equality at the end means that the failed step left nothing
        // behind. The table it had created must be gone again, and its name must not be recorded.
        before = dump(inspector.db());
    }
    LogCapture::clear();

    QVERIFY(start());
    QCOMPARE(m_presenter->calls.size(), 1);
    QCOMPARE(m_presenter->calls[0].title, kTitle);
    QCOMPARE(m_presenter->calls[0].text, kText);
    // The first record shows that the start went straight to the one missing migration and ran
    // none of those already recorded.
    QCOMPARE(LogCapture::texts().first(),
             QStringLiteral("[DB] op=migrate msg=ReceiptsManualMigration:up start"));
    const auto errors = LogCapture::matching(QStringLiteral("[DB] op=migrate status=error db-error=\""));
    QCOMPARE(errors.size(), 1);
    // slip_text is the column that is already there, so the logged database error must name it.
    QVERIFY2(errors[0].text.contains(QLatin1String("slip_text")), qPrintable(errors[0].text));
    QCOMPARE(errors[0].level, 2);
    QCOMPARE(errors[0].file, QStringLiteral("receiptsmanualmigration.cpp"));

    Inspector inspector(m_folder->databasePath());
    QCOMPARE(dump(inspector.db()), before);
}

void TstDBService::failingCumulativeStatement_data()
{
    QTest::addColumn<QString>("table");
    // Tells how the failing statement is reported: true for a critical message through Qt, false
    // for an error record in the application log. The test also checks that the other way stayed
    // silent.
    QTest::addColumn<bool>("throughQt");
    QTest::newRow("config") << QStringLiteral("config") << false;
    QTest::newRow("kkt") << QStringLiteral("kkt") << true;
    QTest::newRow("printer") << QStringLiteral("printer") << true;
    QTest::newRow("acquiring") << QStringLiteral("acquiring") << true;
    QTest::newRow("scanner") << QStringLiteral("scanner") << false;
    QTest::newRow("scale") << QStringLiteral("scale") << true;
    QTest::newRow("flow_commands_hash") << QStringLiteral("flow_commands_hash") << false;
}

void TstDBService::failingCumulativeStatement()
{
    QFETCH(QString, table);
    QFETCH(bool, throughQt);

    // An index that takes the table's name makes its statement fail; the
    // table that carries it is not part of the schema, so the file is fresh.
    QString before;
    {
        // No service has run yet, so the folder has to be made before SQLite can create a file in
        // it.
        QDir().mkpath(m_folder->appDataPath());
        Inspector inspector(m_folder->databasePath());
        QVERIFY(exec(inspector.db(), QStringLiteral("CREATE TABLE mqtt_sync (uuid TEXT NOT NULL)")));
        // In SQLite tables and indexes share one set of names, so CREATE TABLE fails while an
        // index holds the name. For the row "kkt", an index called kkt on mqtt_sync stops the step
        // at that table.
        QVERIFY(exec(inspector.db(), QStringLiteral("CREATE INDEX \"%1\" ON mqtt_sync (uuid)").arg(table)));
        before = dump(inspector.db());
    }

    QVERIFY(start());
    QCOMPARE(m_presenter->calls.size(), 1);
    QCOMPARE(m_presenter->calls[0].text, kText);

    const auto errors = LogCapture::matching(QStringLiteral("[DB] op=migrate status=error db-error="));
    // Collects only the critical messages, so that other Qt output during the start does not
    // disturb the count.
    QList<QtMessage> criticals;
    for (const QtMessage &m : LogCapture::messages())
        if (m.type == QtCriticalMsg)
            criticals << m;
    if (throughQt) {
        QCOMPARE(errors.size(), 0);
        QCOMPARE(criticals.size(), 1);
        QVERIFY2(criticals[0].text.startsWith(
                     QStringLiteral("virtual bool CumulativeMigration::up(const QSqlDatabase&) \"")),
                 qPrintable(criticals[0].text));
        QVERIFY(criticals[0].text.contains(table));
        QCOMPARE(criticals[0].category, QStringLiteral("default"));
        QVERIFY(!criticals[0].hasContext);
    } else {
        QCOMPARE(criticals.size(), 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].level, 2);
        QCOMPARE(errors[0].function, QStringLiteral("up"));
        QVERIFY(errors[0].text.endsWith(QLatin1Char('"')));
    }
    // The step must not report its end after a failed statement, since the log would then show a
    // migration that was never completed.
    QVERIFY(LogCapture::matching(QStringLiteral("[DB] op=migrate msg=CumulativeMigration:up end")).isEmpty());

    Inspector inspector(m_folder->databasePath());
    // Whatever tables were created ahead of the failing one must be rolled back, leaving only
    // mqtt_sync and its index.
    QCOMPARE(dump(inspector.db()), before);
}

void TstDBService::notFreshWithoutReadableMigrations_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("no migrations table") << QStringLiteral("DROP TABLE migrations");
    QTest::newRow("migrations without name")
        << QStringLiteral("ALTER TABLE migrations RENAME COLUMN name TO title");
    // The row without a statement selects the branch that writes a file SQLite cannot read.
    QTest::newRow("not a database") << QString();
}

void TstDBService::notFreshWithoutReadableMigrations()
{
    QFETCH(QString, damage);
    if (damage.isEmpty()) {
        QDir().mkpath(m_folder->appDataPath());
        QFile f(m_folder->databasePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    } else {
        QVERIFY(!start());
        Inspector inspector(m_folder->databasePath());
        // A stored order makes this a database with something to lose. If it were taken for fresh,
        // the schema would be built over it.
        QVERIFY(exec(inspector.db(), QStringLiteral("INSERT INTO `order` (uuid) VALUES (?)"),
                     {QStringLiteral("o-1")}));
        QVERIFY(exec(inspector.db(), damage));
    }
    // The raw bytes are compared because a dump needs a readable database, which one of the cases
    // does not have. This is stricter too: the refused start may not write to the file at all.
    const QByteArray before = fileBytes(m_folder->databasePath());
    QVERIFY(!before.isEmpty());
    LogCapture::clear();

    QVERIFY(start());
    QCOMPARE(m_presenter->calls.size(), 1);
    QCOMPARE(m_presenter->calls[0].title, kTitle);
    QCOMPARE(m_presenter->calls[0].text, kText);
    // The start has to give up before any migration begins, so not even a start record may appear.
    QVERIFY(LogCapture::matching(QStringLiteral("[DB] op=migrate msg=")).isEmpty());
    QCOMPARE(fileBytes(m_folder->databasePath()), before);
}

void TstDBService::leftoverMqttSyncCountsAsFresh()
{
    QDir().mkpath(m_folder->appDataPath());
    {
        Inspector inspector(m_folder->databasePath());
        // A lone mqtt_sync table does not make a database count as used. The full schema is built
        // beside it, 64 tables and this one making 65, and its row is kept.
        QVERIFY(exec(inspector.db(),
                     QStringLiteral("CREATE TABLE mqtt_sync (uuid TEXT NOT NULL,entity_uuid TEXT NOT NULL,"
                                    "name TEXT NOT NULL,body TEXT NOT NULL,is_sync NUMERIC NOT NULL)")));
        QVERIFY(exec(inspector.db(), QStringLiteral("INSERT INTO mqtt_sync VALUES ('u', 'e', 'n', 'b', 0)")));
    }

    QVERIFY(!start());
    Inspector inspector(m_folder->databasePath());
    QCOMPARE(tableNames(inspector.db()).size(), 65);
    QCOMPARE(column(inspector.db(), QStringLiteral("SELECT uuid FROM mqtt_sync")), QStringList{"u"});
    QCOMPARE(column(inspector.db(), QStringLiteral("SELECT name FROM migrations ORDER BY id")), kStoredNames);
}

void TstDBService::deleteAllTablesMakesDatabaseFresh()
{
    m_presenter = std::make_shared<RecordingPresenter>();
    {
        DBService service;
        service.setMessagePresenter(m_presenter);
        // run() is called directly and not through start(), because the open service is needed for
        // the steps that follow.
        service.run();
        QVERIFY(exec(service.database(), QStringLiteral("INSERT INTO config (key, value) VALUES (?, ?)"),
                     {QStringLiteral("k"), QStringLiteral("v")}));
        // This table is not part of the schema, so deleteAllTables() must leave it alone. It also
        // means that the next start meets a file that is not quite empty.
        QVERIFY(exec(service.database(),
                     QStringLiteral("CREATE TABLE mqtt_sync (uuid TEXT NOT NULL)")));
        // A received row set aside goes with the data it belongs to.
        SyncAside::keep(service.database(), QStringLiteral("receipt_item"), QStringLiteral("i1"),
                        QJsonObject{{"uuid", "i1"}}, QStringLiteral("test"));
        QCOMPARE(SyncAside::count(service.database()), 1);
        // So does one kept until it is due.
        SyncLater::keepAll(service.database(), {SyncLater::Row{QStringLiteral("order"), QStringLiteral("o1"),
                                                               QJsonObject{{"uuid", "o1"}}, 100, QStringLiteral("kt-2")}});
        QCOMPARE(SyncLater::count(service.database()), 1);
        LogCapture::clear();
        // The counts above prove that both kinds of kept rows were stored. With mqtt_sync as the
        // only table left afterwards, no table that held them can remain.
        QVERIFY(service.deleteAllTables());
        QCOMPARE(LogCapture::texts(),
                 (QStringList{QStringLiteral("[DB] op=migrate msg=CumulativeMigration:down start"),
                              QStringLiteral("[DB] op=migrate msg=CumulativeMigration:down end")}));
        QCOMPARE(tableNames(service.database()), QStringList{QStringLiteral("mqtt_sync")});
    }

    QVERIFY(!start());
    Inspector inspector(m_folder->databasePath());
    // The 64 schema tables are back beside mqtt_sync. The empty config shows that they were
    // created anew and did not keep the old row.
    QCOMPARE(tableNames(inspector.db()).size(), 65);
    QCOMPARE(column(inspector.db(), QStringLiteral("SELECT name FROM migrations ORDER BY id")), kStoredNames);
    QCOMPARE(column(inspector.db(), QStringLiteral("SELECT COUNT(*) FROM config")), QStringList{"0"});
}

void TstDBService::otherFileName()
{
    // run() is not called here: the path, the open connection and the name held by ThreadStorage
    // must be right without it. The name given becomes the file name, so "other" leads to other.db
    // in the data folder.
    DBService service(QStringLiteral("other"));
    QCOMPARE(service.databasePath(), m_folder->appDataPath() + QStringLiteral("/other.db"));
    QCOMPARE(service.database().hostName(), QStringLiteral("nevtora"));
    QVERIFY(service.database().isOpen());
    QCOMPARE(ThreadStorage::instance()->databaseName(), service.databasePath());
    // The service uses Qt's default connection, the one a QSqlQuery takes when it is given no
    // database.
    QCOMPARE(service.database().connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
}

void TstDBService::messageBoxPresenterWithoutWidgets()
{
    // Without a widget application the message can only be written out.
    MessageBoxPresenter presenter;
    presenter.critical(kTitle, kText);
    // Exactly one message is expected, with title and text joined by a colon and a space, so that
    // neither part is lost when no window can be shown.
    QCOMPARE(LogCapture::messages().size(), 1);
    QCOMPARE(LogCapture::messages()[0].type, QtCriticalMsg);
    QCOMPARE(LogCapture::messages()[0].text, kTitle + QStringLiteral(": ") + kText);
}

// Sets up a QCoreApplication only, which is the condition the presenter test above needs. The moc
// code of the class declared in this .cpp is included below.
QTEST_GUILESS_MAIN(TstDBService)
#include "tst_dbservice.moc"
