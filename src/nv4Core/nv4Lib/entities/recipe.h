#pragma once

#include "baseentity.h"

// A recipe variant of a nomenclature item (table `recipe`, unique on uuid):
// its size, price (kopecks), quantities and preparation text. Reference data
// read from rows only; valid when id is not 0.
class Recipe : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("recipe");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    int nomenclature_id = 0;
    int recipe_size_id = 0;
    bool is_default = false;
    QString name;
    qlonglong price = 0;
    double quantity = 0;
    double active_from = 0;
    double active_to = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    double quantity_in = 0;
    double min_quantity_in = 0;
    double step_quantity_in = 0;
    QString process_description;
};
