#pragma once

#include "baseentity.h"

// One node of the menu category tree (table `menu_category`; parent_id and
// sort_position are held as text there, a text that is no number reads 0).
// Reference data read from rows only; valid when id is not 0.
class MenuCategories : public BaseEntity
{
public:
    QString tableName() const override { return QStringLiteral("menu_category"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    int parent_id = 0;
    QString name;
    QString image;
    QString icon;
    QString icon_color;
    QString background_color;
    int sort_position = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
