/*
 * Looks up one nomenclature row by the id bound at construction, passing a single fixed statement
 * to the shared query helper.
 */
#include "nomenclaturelogic.h"

#include "logicquery.h"

namespace {
const QString kNomenclature = QStringLiteral(" SELECT n.*  FROM nomenclature n  WHERE n.id = ? ");
} // namespace

using namespace LogicQuery;

NomenclatureLogic::NomenclatureLogic(int id)
    : m_id(id)
{
}

QFuture<Nomenclature> NomenclatureLogic::nomenclature() const
{
    return one<Nomenclature>(kNomenclature, {m_id});
}
