#pragma once

#include <QSqlDatabase>
#include <QString>

// One schema step of the log database.
class LogMigration
{
public:
    virtual ~LogMigration() = default;

    // Recorded in the table `migrations` once applied.
    virtual QString name() const = 0;
    // True when the schema change succeeded.
    virtual bool up(const QSqlDatabase &db) = 0;
    // True when the change was undone.
    virtual bool down(const QSqlDatabase &db) = 0;
};

// Creates the tables `migrations` and `logs`; undoing drops both.
class InitLogMigration : public LogMigration
{
public:
    QString name() const override { return QStringLiteral("InitLogMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
