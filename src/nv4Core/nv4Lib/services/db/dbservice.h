#pragma once

#include <functional>

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

#include "imigration.h"
#include "messagepresenter.h"
#include "migrations/cumulativemigration/cumulativemigration.h"
#include "services/iservice.h"

// Owns the main database, the SQLite file "point.db" in the application-local
// data folder, opened as Qt's default connection. run() brings its schema up
// to date at start-up: a fresh database receives the whole current schema at
// once, an older one the incremental migrations that it has not recorded.
// Each migration commits together with the row that records its name; when
// one fails it is rolled back alone, the user is told and run() throws
// AppException. After the migrations every start adds the columns that a
// recorded name may have skipped and makes the lookup indexes
// (LookupIndexes).
class DBService : public IService
{
    Q_OBJECT
public:
    explicit DBService(QObject *parent = nullptr);
    // The same with the file "<name>.db".
    DBService(const QString &name, QObject *parent = nullptr);
    ~DBService() override;

    // Drops every table of the current schema (the database reset) and the
    // stores of received rows set aside and kept until they are due, all in
    // one transaction: false
    // (logged) when a drop, the begin or the commit fails, and then every
    // table is still there.
    bool deleteAllTables();
    // Calls down() of every incremental migration, from the last to the first.
    void downAllMigrations();
    // The fresh-database path of run(): the current schema and the names of
    // all incremental migrations, in one transaction. Throws AppException.
    void runCumulativeMigration();

    QString databasePath() const { return m_path; }
    QSqlDatabase database() const { return m_db; }
    QList<IMigration *> migrations() const;

    // Replaces the presenter of the fatal error message.
    void setMessagePresenter(std::shared_ptr<IMessagePresenter> presenter);

public Q_SLOTS:
    // Throws AppException when the schema cannot be brought up to date.
    void run() override;
    void stop() override;

private:
    void open(const QString &fileName);
    bool readTableNames(QStringList *names);
    bool readRecordedNames(QStringList *names);
    bool applyMigration(IMigration *migration);
    // Runs the step in one transaction of its own; false (logged) when the
    // step, the begin or the commit fails, and then nothing stays.
    bool inTransaction(const std::function<bool()> &step);
    // Records the names of all incremental migrations (one statement).
    bool insertAllNames();
    // Adds columns that the history may have skipped (see SchemaRepair).
    bool repairSchema();
    [[noreturn]] void fail();

    std::vector<std::unique_ptr<IMigration>> m_migrations;
    CumulativeMigration m_cumulative;
    QSqlDatabase m_db;
    QString m_path;
    std::shared_ptr<IMessagePresenter> m_presenter;
};
