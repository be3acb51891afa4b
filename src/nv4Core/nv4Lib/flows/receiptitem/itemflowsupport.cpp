/*
 * Turns a refusal by the business rules into an exception, which stops a flow that calls it before
 * writing.
 */
#include "itemflowsupport.h"

#include "services/logs/businessaccessservice.h"
#include "shared/appexception.h"

namespace ItemFlow {

void checkEditOrder(const BusinessAccessService *rules, const QString &message)
{
    const auto [text, allowed] = rules->can(BusinessAccessService::EditOrder, QVariant());
    if (!allowed)
        throw TextException(message, text);
}

} // namespace ItemFlow
