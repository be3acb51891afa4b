#include "itemflowsupport.h"

#include "services/businessaccessservice.h"
#include "shared/appexception.h"

namespace ItemFlow {

void checkEditOrder(const BusinessAccessService *rules, const QString &message)
{
    const auto [text, allowed] = rules->can(BusinessAccessService::edit_order, QVariant());
    if (!allowed)
        throw TextException(message, text);
}

} // namespace ItemFlow
