#pragma once

#include "baseentity.h"

// A discount or loyalty programme as the back office defines it (table
// `discount`). Reference data read from rows only; valid when id is not 0.
// Percentages are the percentage times 100; sums and bonuses are kopecks.
class Discount : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("discount");

    // Values of `type`.
    inline static const QString TYPE_SIMPLE = QStringLiteral("simple");
    inline static const QString TYPE_N_PLUS_ONE = QStringLiteral("n_plus_one");
    inline static const QString TYPE_CLIENT_SIMPLE = QStringLiteral("client_simple");
    inline static const QString TYPE_CLIENT_BONUS = QStringLiteral("client_bonus");
    // Values of `entity`.
    inline static const QString ENTITY_NONE = QStringLiteral("non_entity");
    inline static const QString ENTITY_MENU = QStringLiteral("menu");
    inline static const QString ENTITY_MENU_CATEGORY = QStringLiteral("menu_category");
    // Values of `for` (field forEntity).
    inline static const QString FOR_RECEIPT = QStringLiteral("receipt");
    inline static const QString FOR_RECEIPT_ITEM = QStringLiteral("receipt_item");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString type;
    QString name;
    int percent = 0;
    qlonglong sum = 0;
    QString description;
    QString entity;
    QString entity_io_type;
    QString calc_type;
    QString forEntity;  // column `for`
    bool is_active = false;
    bool is_default = false;
    bool is_steps = false;
    qlonglong birthday_bonus = 0;
    int birthday_before_days = 0;
    int birthday_after_days = 0;
    int bonus_expired_days = 0;
    int maximum_payment_with_bonus = 0;  // INTEGER or TEXT, depending on the schema's history
    qlonglong welcome_bonus = 0;
    QString schedule;  // JSON text
    bool is_replenishment_with_expense_bonus = true;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
