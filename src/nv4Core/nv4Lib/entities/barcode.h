#pragma once

#include "baseentity.h"
#include <QByteArray>

// A barcode of a menu item (table `barcode`).
// Reference data read from rows only; valid when id is not 0.
class Barcode : public BaseEntity
{
public:
    QString tableName() const override { return QStringLiteral("barcode"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    int menu_id = 0;
    QByteArray barcode;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
