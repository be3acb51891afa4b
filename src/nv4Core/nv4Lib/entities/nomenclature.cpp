/*
 * Loads a catalogue article from a row and answers questions about how it is sold. The tests look
 * only at sale_specification, so they return false on an object not yet filled by fromRow, and
 * type has no influence on them.
 */
#include "nomenclature.h"

void Nomenclature::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    category_id = rowField(row, QStringLiteral("category_id")).toInt();
    name = rowField(row, QStringLiteral("name")).toString();
    type = rowField(row, QStringLiteral("type")).toString();
    // For the quantities and percents below, toInt rounds a real value to the nearest whole number
    // (2.6 gives 3), while the text "2.6" is no integer and gives 0.
    default_quantity_gross = rowField(row, QStringLiteral("default_quantity_gross")).toInt();
    default_quantity_net = rowField(row, QStringLiteral("default_quantity_net")).toInt();
    default_quantity = rowField(row, QStringLiteral("default_quantity")).toInt();
    default_quantity_writeoff = rowField(row, QStringLiteral("default_quantity_writeoff")).toInt();
    default_cold_percent = rowField(row, QStringLiteral("default_cold_percent")).toInt();
    default_hot_percent = rowField(row, QStringLiteral("default_hot_percent")).toInt();
    description = rowField(row, QStringLiteral("description")).toString();
    compound = rowField(row, QStringLiteral("compound")).toString();
    allergens = rowField(row, QStringLiteral("allergens")).toString();
    // Nutrition values are read as double and so keep their fractions.
    carbohydrate = rowField(row, QStringLiteral("carbohydrate")).toDouble();
    fat = rowField(row, QStringLiteral("fat")).toDouble();
    protein = rowField(row, QStringLiteral("protein")).toDouble();
    kilocalories = rowField(row, QStringLiteral("kilocalories")).toDouble();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
    image = rowField(row, QStringLiteral("image")).toString();
    measurement = rowField(row, QStringLiteral("measurement")).toString();
    measurement_code = rowField(row, QStringLiteral("measurement_code")).toString();
    sale_specification = rowField(row, QStringLiteral("sale_specification")).toString();
}

// True for both keg kinds, with or without alcohol.
bool Nomenclature::isKeg() const
{
    return sale_specification == SALE_SPECIFICATION_KEG_ALCOHOL
        || sale_specification == SALE_SPECIFICATION_KEG_NON_ALCOHOL;
}

// Covers alcoholic kegs as well as strong and light alcohol; "keg_non_alcohol" is a keg but fails
// this test.
bool Nomenclature::isAlcohol() const
{
    return sale_specification == SALE_SPECIFICATION_KEG_ALCOHOL
        || sale_specification == SALE_SPECIFICATION_STRONG_ALCOHOL
        || sale_specification == SALE_SPECIFICATION_LIGHT_ALCOHOL;
}

// Narrower than isAlcohol: an alcoholic keg gives false here and in isLightAlcohol, so those two
// together do not replace isAlcohol.
bool Nomenclature::isStrongAlcohol() const
{
    return sale_specification == SALE_SPECIFICATION_STRONG_ALCOHOL;
}

bool Nomenclature::isLightAlcohol() const
{
    return sale_specification == SALE_SPECIFICATION_LIGHT_ALCOHOL;
}
