/*
 * Answers questions about one menu row by pairing a fixed SQL text with a list of values and
 * passing both to the LogicQuery helpers, which return the future. Values match the question marks
 * by position, so a change to a statement's placeholders must be repeated in the method that uses
 * it.
 */
#include "menulogic.h"

#include "logicquery.h"

namespace {
const QString kMenu = QStringLiteral("SELECT * FROM menu WHERE id = ?");
// The test on m.id in WHERE drops nomenclature rows without a matching menu row, so the LEFT JOIN
// acts as an inner join.
const QString kMenuNomenclature = QStringLiteral(
    " SELECT nc.*  FROM nomenclature nc  LEFT JOIN menu m ON nc.id = m.nomenclature_id  WHERE m.id = ? ");
// Starts from the menu row, so a row without a payment object still yields one result row, with
// every kpo column NULL.
const QString kKktPaymentObject = QStringLiteral(
    "SELECT kpo.* FROM `menu` m LEFT JOIN kkt_payment_object kpo ON m.kkt_payment_object_id = kpo.id WHERE m.id = ?");
// There is no ORDER BY: when several menu rows share the nomenclature, which one comes first is
// not fixed.
const QString kByNomenclature = QStringLiteral(" SELECT * FROM menu WHERE nomenclature_id = ? ");
// Placeholders: menu id (exclusion), category id, menu id (inclusion).
const QString kGroupsRecipeChange = QStringLiteral(
    " SELECT GROUP_CONCAT(r.recipe_change_group_id, ',') AS recipe_groups FROM recipe_change_group_rule r "
    "  WHERE r.recipe_change_group_id IN ( "
    "  SELECT recipe_change_group_id "
    "     FROM recipe_change_group_rule "
    "          GROUP BY recipe_change_group_id "
    "         HAVING COUNT(CASE WHEN exclude_menu_id = ? THEN 1 END) = 0 ) "
    "  AND ( r.include_menu_category_id = ? OR  r.include_menu_id = ?) AND r.deleted_at IS NULL;");
// Placeholders: menu id (exclusion), category id, menu id (inclusion), menu
// id (the row).
const QString kIsMod = QStringLiteral(
    "SELECT  CASE  WHEN COUNT(r.nomenclature_id) > 0 AND recipe_groups IS NOT NULL AND recipe_groups <> '' "
    "THEN true  ELSE false  END AS is_mod FROM recipe r "
    "  LEFT JOIN menu m ON r.nomenclature_id = m.nomenclature_id LEFT JOIN ( "
    "SELECT GROUP_CONCAT(recipe_change_group_id, ',') AS recipe_groups FROM recipe_change_group_rule r2 "
    "      WHERE r2.recipe_change_group_id IN ( "
    "      SELECT recipe_change_group_id "
    "      FROM recipe_change_group_rule "
    "       GROUP BY recipe_change_group_id "
    "       HAVING COUNT(CASE WHEN exclude_menu_id = ? THEN 1 END) = 0) "
    "       AND (r2.include_menu_category_id = ? OR r2.include_menu_id = ?) "
    "       AND r2.deleted_at IS NULL "
    "       ) AS aggregated_groups ON true     WHERE m.id = ?;");
} // namespace

using namespace LogicQuery;

MenuLogic::MenuLogic(int id)
    : m_id(id)
{
}

QFuture<Menu> MenuLogic::menu() const
{
    return one<Menu>(kMenu, {m_id});
}

QFuture<Nomenclature> MenuLogic::nomenclature() const
{
    return one<Nomenclature>(kMenuNomenclature, {m_id});
}

QFuture<KktPaymentObject> MenuLogic::kktPaymentObject() const
{
    return one<KktPaymentObject>(kKktPaymentObject, {m_id});
}

QFuture<Menu> MenuLogic::byNomenclature(int nomenclatureId) const
{
    return one<Menu>(kByNomenclature, {nomenclatureId});
}

QFuture<QString> MenuLogic::groupsRecipeChange(int categoryId) const
{
    // For menu row 7 in category 3 the values are 7, 3, 7. If group 4 has one rule including
    // category 3 and another excluding menu row 7, its HAVING count is 1 and the whole group drops
    // out, although the first rule matches.
    return textValue(kGroupsRecipeChange, {m_id, categoryId, m_id}, QStringLiteral("recipe_groups"));
}

QFuture<bool> MenuLogic::isMod(int categoryId) const
{
    // Uses the same group selection as groupsRecipeChange(), with m_id a fourth time to pick the
    // menu row. The inner aggregate gives exactly one row, so joining it ON true does not multiply
    // the recipe rows being counted.
    return flagValue(kIsMod, {m_id, categoryId, m_id, m_id}, QStringLiteral("is_mod"), Flag::Bool);
}
