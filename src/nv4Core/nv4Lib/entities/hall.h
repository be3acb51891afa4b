#pragma once

#include "baseentity.h"

// A hall of the restaurant (table `hall`).
// Reference data read from rows only; valid when id is not 0.
class Hall : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("hall");

    QString tableName() const override { return QStringLiteral("hall"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    QString name;
};
