#pragma once

#include <QSqlDatabase>
#include <QString>

// One step of the schema history of the main database.
// name() is the stored name that the runner records in table `migrations`;
// up() applies the step on the given connection and returns true on success;
// down() undoes it as far as the step allows.
class IMigration
{
public:
    virtual ~IMigration() = default;

    virtual QString name() const = 0;
    virtual bool up(const QSqlDatabase &db) = 0;
    virtual bool down(const QSqlDatabase &db) = 0;
};
