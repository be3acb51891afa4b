#pragma once

#include "baseentity.h"

// One option of a modifier (table `recipe_change_to`, unique on id), with its
// price (kopecks) and step limits. It has no uuid: an option is found by id.
// Reference data read from rows only; valid when id is not 0.
class RecipeChangeTo : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("recipe_change_to");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    int recipe_change_id = 0;
    int nomenclature_recipe_id = 0;
    int nomenclature_id = 0;
    double step_quantity = 0;
    int step_max = 0;
    int step_min = 0;
    bool is_sub_free = false;
    qlonglong price = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
