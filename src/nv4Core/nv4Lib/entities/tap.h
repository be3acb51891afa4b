#pragma once

#include "baseentity.h"

// A beer tap that a keg can be attached to (table `tap`), keyed by its text
// id. A first-generation record with a fixed field list; the base's uuid
// plays no part in a tap (copies leave it out).
class Tap : public SyncEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("tap");

    Tap() = default;
    Tap(const Tap &other);
    Tap &operator=(const Tap &other);
    ~Tap() override = default;

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return !id.isEmpty(); }

    QStringList columns() const override;
    QString toRow() const override;
    QVariantList rowValues() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    QString id;
    QString name;
    int created_by = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
