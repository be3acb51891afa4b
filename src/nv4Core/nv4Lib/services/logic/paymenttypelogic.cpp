/*
 * Lists payment types through two fixed statements, returning whole entities or just their ids.
 */
#include "paymenttypelogic.h"

#include "logicquery.h"

namespace {
const QString kTypes =
    QStringLiteral(" SELECT pt.* FROM 'payment_type' pt  WHERE pt.is_active = 1 AND pt.deleted_at IS NULL");
const QString kPaymentTypesId = QStringLiteral("SELECT id FROM payment_type pt WHERE pt.type = ?");
} // namespace

using namespace LogicQuery;

PaymentTypeLogic::PaymentTypeLogic(int id)
    : m_id(id)
{
}

QFuture<QList<PaymentType>> PaymentTypeLogic::types() const
{
    return list<PaymentType>(kTypes);
}

QFuture<QList<int>> PaymentTypeLogic::paymentTypesId(const QString &type) const
{
    // Reads a single column into plain numbers; an unknown type simply matches no rows.
    return column<int>(kPaymentTypesId, {type}, QStringLiteral("id"));
}
