#include "discountlogic.h"

#include "logicquery.h"

namespace {
const QString kDiscount = QStringLiteral("SELECT * FROM discount WHERE id = ?");
} // namespace

using namespace LogicQuery;

DiscountLogic::DiscountLogic(int id)
    : m_id(id)
{
}

QFuture<Discount> DiscountLogic::discount() const
{
    return one<Discount>(kDiscount, {m_id});
}
