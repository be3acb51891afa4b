#pragma once

#include "baseentity.h"

// A table of a hall on the hall plan (table `table`, a keyword in SQL).
// Reference data read from rows only; valid when id is not 0.
class Table : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("table");

    QString tableName() const override { return QStringLiteral("table"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    QString hall_uuid;
    QString name;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    QString shape;
    int max_guests = 0;
};
