#pragma once

#include <QFuture>
#include <QString>

#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"

// One menu row (by its id): the row itself, its nomenclature, its fiscal
// payment object, a menu row of a nomenclature, and the modifier groups that
// apply to it. Made by LogicService::menu(); each method runs one statement
// (logicquery.h).
class MenuLogic
{
public:
    explicit MenuLogic(int id);

    // The menu row, deleted or not; a default Menu when none.
    QFuture<Menu> menu() const;
    // The nomenclature named by the menu row; a default Nomenclature when
    // the menu row or its nomenclature is missing.
    QFuture<Nomenclature> nomenclature() const;
    // The menu row's payment object; a default one when it has none.
    QFuture<KktPaymentObject> kktPaymentObject() const;
    // One menu row of that nomenclature; the bound id is not used.
    QFuture<Menu> byNomenclature(int nomenclatureId) const;
    // The ids of the modifier groups that apply to the menu row (a live rule
    // includes the row or its category `categoryId`, and no rule of the
    // group, deleted or not, excludes the row), joined with ","; a group
    // included by two rules stands twice. Empty when none.
    QFuture<QString> groupsRecipeChange(int categoryId) const;
    // True when the row's nomenclature has a recipe and modifier groups
    // apply to the row.
    QFuture<bool> isMod(int categoryId) const;

private:
    int m_id;
};
