#include "discountsteplogic.h"

#include "logicquery.h"

namespace {
const QString kDiscountStep = QStringLiteral("SELECT * FROM discount_step WHERE id = ?");
const QString kDiscountStepByAmount = QStringLiteral(
    " SELECT * FROM discount_step  WHERE discount_id = ? AND up_amount < ? ORDER BY up_amount DESC  LIMIT 1;");
} // namespace

using namespace LogicQuery;

DiscountStepLogic::DiscountStepLogic(int id)
    : m_id(id)
{
}

QFuture<DiscountStep> DiscountStepLogic::discountStep() const
{
    return one<DiscountStep>(kDiscountStep, {m_id});
}

QFuture<DiscountStep> DiscountStepLogic::discountStepByAmount(int discountId, qint64 amount) const
{
    return one<DiscountStep>(kDiscountStepByAmount, {discountId, amount});
}
