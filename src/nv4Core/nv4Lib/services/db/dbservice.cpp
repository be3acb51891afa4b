/*
 * Decides at start-up what the SQLite file needs and applies it. The constructor opens the
 * connection, and run() then compares the tables found with those of the current schema and takes
 * one of three paths: build everything, only record the names, or apply the migrations not yet
 * recorded. All three end in the schema repair and the lookup indexes. The steps share m_db and
 * report failure as false, which run() turns into fail(), the one place that tells the user and
 * throws.
 */
#include "dbservice.h"

#include "lookupindexes.h"
#include "migrationregistry.h"
#include "migrations/cumulativemigration/currentschema.h"
#include "migrationsteps.h"
#include "schemarepair.h"
#include "shared/appexception.h"
#include "shared/sqltransaction.h"
#include "shared/threadstorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {
const QString kInsertName = QStringLiteral("INSERT INTO migrations (name) VALUES (?)");
} // namespace

DBService::DBService(QObject *parent)
    : DBService(QStringLiteral("point"), parent)
{
}

DBService::DBService(const QString &name, QObject *parent)
    : IService(parent)
    , m_migrations(MigrationRegistry::create())
    , m_presenter(std::make_shared<MessageBoxPresenter>())
{
    // The leading slash matters because open() joins folder and file name by plain concatenation:
    // "point" becomes "/point.db".
    open(QStringLiteral("/%1.db").arg(name));
}

DBService::~DBService()
{
    // The name is read first because an empty QSqlDatabase no longer knows it. The member is then
    // reset, since Qt warns about removing a connection while a handle still refers to it.
    const QString connection = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    if (!connection.isEmpty())
        QSqlDatabase::removeDatabase(connection);
}

void DBService::open(const QString &fileName)
{
    // No connection name is given, so a second DBService in the same process would replace the
    // connection of the first.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    m_db.setHostName(QStringLiteral("nevtora"));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));

    m_path = folder + fileName;
    m_db.setDatabaseName(m_path);
    ThreadStorage::instance()->setDatabase(m_db);

    // A failure to open surfaces in run().
    ThreadStorage::prepareConnection(m_db);
    if (m_db.open())
        ThreadStorage::applyPragmas(m_db);
}

QList<IMigration *> DBService::migrations() const
{
    // The pointers are borrowed: m_migrations keeps ownership, and they dangle once the service is
    // destroyed.
    QList<IMigration *> list;
    for (const auto &m : m_migrations)
        list << m.get();
    return list;
}

void DBService::setMessagePresenter(std::shared_ptr<IMessagePresenter> presenter)
{
    // A null presenter is accepted; fail() then throws without showing a message.
    m_presenter = std::move(presenter);
}

void DBService::run()
{
    // Fresh is a database that holds none of the tables of the current
    // schema; anything else must tell which migrations it has.
    QStringList tables;
    if (!readTableNames(&tables))
        fail();
    const QStringList schemaTables = CurrentSchema::tableNames();
    bool fresh = true;
    // One table of the current schema is enough to make the database not fresh. A file that holds
    // only unrelated tables still counts as fresh.
    for (const QString &table : tables) {
        if (schemaTables.contains(table)) {
            fresh = false;
            break;
        }
    }

    QStringList recorded;
    if (!fresh && !readRecordedNames(&recorded))
        fail();

    {
        // SQLite refuses VACUUM inside a transaction, so it runs before the first one begins. The
        // block ends the query before the schema changes start.
        QSqlQuery vacuum(m_db);
        vacuum.exec(QStringLiteral("VACUUM"));
    }

    // A database holding every table of the current schema whose list of
    // migrations was lost is current: its names are recorded again and no
    // migration runs twice.
    bool current = !fresh && recorded.isEmpty();
    // Stops at the first missing table. With no names recorded and one table absent, current
    // becomes false and every migration is applied below.
    for (const QString &table : schemaTables) {
        if (!current)
            break;
        current = tables.contains(table);
    }

    if (fresh) {
        runCumulativeMigration();
    } else if (current) {
        if (!inTransaction([this] { return insertAllNames(); }))
            fail();
    } else {
        // The recorded names are read once: two positions with one stored
        // name both run in a start that finds the name missing.
        for (const auto &migration : m_migrations) {
            if (recorded.contains(migration->name()))
                continue;
            // Migrations committed before a failing one stay recorded, so the next start resumes
            // at the one that failed.
            if (!applyMigration(migration.get()))
                fail();
        }
    }

    // Runs on all three paths. As an example of a skipped step, a start that ends after position 5
    // has committed but before position 7 leaves their shared name recorded, and the next start
    // passes over position 7.
    if (!repairSchema())
        fail();

    // The indexes of the program's lookups; without them it is slower, not
    // wrong, so a failure is only logged.
    LookupIndexes::create(m_db);
}

void DBService::stop()
{
}

bool DBService::deleteAllTables()
{
    return inTransaction([this] {
        if (!m_cumulative.down(m_db))
            return false;
        // The received rows set aside, and those kept until they are due,
        // belong to the data just dropped.
        for (const char *store : {"sync_aside", "sync_later"}) {
            QSqlQuery drop(m_db);
            if (!drop.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(store)))) {
                MigrationSteps::logError(NV_MIGRATION_SOURCE, drop.lastError());
                return false;
            }
        }
        return true;
    });
}

void DBService::downAllMigrations()
{
    // Newest first, because a later step may build on tables or columns of an earlier one. The
    // results are not looked at, so a failed step does not stop the rest.
    for (auto it = m_migrations.rbegin(); it != m_migrations.rend(); ++it)
        (*it)->down(m_db);
}

void DBService::runCumulativeMigration()
{
    // The names go in only after up() has succeeded, and both share one transaction, so a database
    // never keeps the names without the schema.
    if (!inTransaction([this] { return m_cumulative.up(m_db) && insertAllNames(); }))
        fail();
}

bool DBService::inTransaction(const std::function<bool()> &step)
{
    // A step that returns false must log its own reason; only a DBException is logged here. Other
    // exception types pass on to the caller.
    SqlTransaction tx(m_db);
    try {
        tx.begin();
        if (!step()) {
            tx.rollback();
            return false;
        }
        tx.commit();
    } catch (const DBException &e) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, e.error());
        return false;
    }
    return true;
}

bool DBService::insertAllNames()
{
    const QStringList names = MigrationRegistry::storedNames();
    QStringList rows;
    // One placeholder group per name: three names give "(?), (?), (?)". The name shared by
    // positions 5 and 7 is inserted twice.
    for (qsizetype i = 0; i < names.size(); ++i)
        rows << QStringLiteral("(?)");
    QSqlQuery insert(m_db);
    insert.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES ") + rows.join(QStringLiteral(", ")));
    for (const QString &name : names)
        insert.addBindValue(name);
    const bool stored = insert.exec();
    if (!stored)
        MigrationSteps::logError(NV_MIGRATION_SOURCE, insert.lastError());
    insert.finish();
    return stored;
}

bool DBService::repairSchema()
{
    return inTransaction([this] { return SchemaRepair::addMissingMenuColumns(m_db); });
}

bool DBService::readTableNames(QStringList *names)
{
    // Names are appended, so the caller passes an empty list.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, query.lastError());
        return false;
    }
    while (query.next())
        names->append(query.value(0).toString());
    return true;
}

bool DBService::readRecordedNames(QStringList *names)
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT name FROM migrations"))) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, query.lastError());
        return false;
    }
    while (query.next())
        names->append(query.value(0).toString());
    return true;
}

bool DBService::applyMigration(IMigration *migration)
{
    SqlTransaction tx(m_db);
    try {
        tx.begin();
    } catch (const DBException &e) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, e.error());
        return false;
    }

    if (!migration->up(m_db)) {
        tx.rollback();
        return false;
    }

    {
        // The inner block destroys the query before the commit. On failure the error is logged
        // before finish() resets the query, and the rollback comes last.
        QSqlQuery insert(m_db);
        insert.prepare(kInsertName);
        insert.addBindValue(migration->name());
        if (!insert.exec()) {
            MigrationSteps::logError(NV_MIGRATION_SOURCE, insert.lastError());
            insert.finish();
            tx.rollback();
            return false;
        }
    }

    try {
        tx.commit();
    } catch (const DBException &e) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, e.error());
        return false;
    }
    return true;
}

void DBService::fail()
{
    if (m_presenter)
        m_presenter->critical(
            QCoreApplication::translate("QObject", "Ошибка"),
            QCoreApplication::translate("QObject", "Неудалось привести базу данных в актуальное состояние"));
    throw AppException();
}
