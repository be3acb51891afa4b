#pragma once

#include <QFuture>

#include "entities/discountstep.h"

// The steps of stepped discounts. Made by LogicService::discountStep().
class DiscountStepLogic
{
public:
    explicit DiscountStepLogic(int id);

    // The step with the bound id; a default DiscountStep when none.
    QFuture<DiscountStep> discountStep() const;
    // The step of that discount with the greatest up_amount strictly below
    // `amount` (kopecks), deleted steps included; a default DiscountStep
    // when none. The bound id is not used.
    QFuture<DiscountStep> discountStepByAmount(int discountId, qint64 amount) const;

private:
    int m_id;
};
