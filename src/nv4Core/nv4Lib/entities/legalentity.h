#pragma once

#include "baseentity.h"

// A legal entity of the seller (table `legal_entity`).
// Reference data read from rows only; valid when id is not 0.
class LegalEntity : public BaseEntity
{
public:
    QString tableName() const override { return QStringLiteral("legal_entity"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    int parent_id = 0;
    QString type;
    QString taxation;
    QString name;
    QString reverse_name;
    QString inn;
    QString kpp;
    QString legal_address;
    QString post_address;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
