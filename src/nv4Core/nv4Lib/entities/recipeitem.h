#pragma once

#include "baseentity.h"

// An ingredient line of a recipe (table `recipe_item`, unique on id).
// Reference data read from rows only; valid when id is not 0.
class RecipeItem : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("recipe_item");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    int recipe_id = 0;
    int nomenclature_id = 0;
    int nomenclature_recipe_id = 0;
    double quantity_writeoff = 0;
    double quantity_gross = 0;
    double quantity_net = 0;
    double cold_percent = 0;
    double hot_percent = 0;
    double quantity = 0;
    bool can_remove = false;
    bool can_modified = false;
    double min_quantity = 0;
    double max_quantity = 0;
    QString prepare_description;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
