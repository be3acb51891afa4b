#pragma once

#include "baseentity.h"

// A modifier: a change that can be applied to a dish (table `recipe_change`,
// unique on id; the uuid is not unique). Reference data read from rows only;
// valid when id is not 0.
class RecipeChange : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("recipe_change");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    int recipe_change_group_id = 0;
    int nomenclature_recipe_id = 0;
    int nomenclature_id = 0;
    bool is_required = false;
    bool is_multiple = false;
    int max_steps = 0;
    QString name;
    QString type;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
