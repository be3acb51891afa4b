#pragma once

#include <QFuture>

#include "entities/discount.h"

// One discount, by id. Made by LogicService::discount().
class DiscountLogic
{
public:
    explicit DiscountLogic(int id);

    // The discount, deleted or inactive ones included; a default Discount
    // (id 0) when none.
    QFuture<Discount> discount() const;

private:
    int m_id;
};
