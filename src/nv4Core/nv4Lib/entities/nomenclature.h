#pragma once

#include "baseentity.h"

// A catalogue article (table `nomenclature`, unique on uuid): a product or a
// prepared recipe item, with its sale specification. Reference data read
// from rows only; valid when id is not 0 (the uuid plays no part).
class Nomenclature : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("nomenclature");

    // Values of `type`.
    inline static const QString TYPE_PRODUCT = QStringLiteral("product");
    inline static const QString TYPE_RECIPE = QStringLiteral("recipe");
    // Values of `sale_specification`.
    inline static const QString SALE_SPECIFICATION_SIMPLE = QStringLiteral("simple");
    inline static const QString SALE_SPECIFICATION_CIGARETTE = QStringLiteral("cigarette");
    inline static const QString SALE_SPECIFICATION_KEG_ALCOHOL = QStringLiteral("keg_alcohol");
    inline static const QString SALE_SPECIFICATION_KEG_NON_ALCOHOL = QStringLiteral("keg_non_alcohol");
    inline static const QString SALE_SPECIFICATION_LIGHT_ALCOHOL = QStringLiteral("light_alcohol");
    inline static const QString SALE_SPECIFICATION_STRONG_ALCOHOL = QStringLiteral("strong_alcohol");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    // Tests of the sale specification (exact, case-sensitive).
    bool isKeg() const;
    bool isAlcohol() const;
    bool isStrongAlcohol() const;
    bool isLightAlcohol() const;

    int id = 0;
    QString uuid;
    int category_id = 0;
    QString type;
    QString name;
    QString sale_specification;
    int default_quantity_gross = 0;
    int default_quantity_net = 0;
    int default_quantity = 0;
    int default_quantity_writeoff = 0;
    int default_cold_percent = 0;
    int default_hot_percent = 0;
    QString description;
    QString compound;
    QString allergens;
    double carbohydrate = 0;
    double fat = 0;
    double protein = 0;
    double kilocalories = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    QString image;
    QString measurement;
    QString measurement_code;
};
