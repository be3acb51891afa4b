#include "discountlogic.h"

#include "logicquery.h"

namespace {
const QString kDiscountById = QStringLiteral("SELECT * FROM discount WHERE id = ?");
} // namespace

using namespace LogicQuery;

DiscountLogic::DiscountLogic(int id)
    : m_id(id)
{
}

QFuture<Discount> DiscountLogic::discount() const
{
    return one<Discount>(kDiscountById, {m_id});
}
