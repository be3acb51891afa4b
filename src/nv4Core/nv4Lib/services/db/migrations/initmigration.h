#pragma once

#include <QSet>
#include <QString>

#include "services/db/imigration.h"

// The first schema of the main database: 46 tables on which the later
// migrations build. A table that exists already stays as it is, whatever its
// layout.
class InitMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    // Drops only the tables that up() created in this process.
    bool down(const QSqlDatabase &db) override;

private:
    QSet<QString> m_created;
};
