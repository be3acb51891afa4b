#include "flows/flowregistration.h"
#include "flows/secretmenuflow.h"

#ifdef NV_REGISTRY_PROBE
#include "flows/registryprobeflow.h"
#endif

// Kitchen status flows and hard order removal.
#include "flows/order/hardremoveorderflow.h"
#include "flows/order/orderstatusflow.h"
#include "flows/receiptitem/receiptitemstatusflow.h"

// Every command of the system, with the flow that carries it out. A new flow
// is added here and to the command table (flowcommands.cpp), which says
// whether other terminals may run it.
void registerAllFlows()
{
    registerFlow<SecretMenuFlow>(SecretMenuFlow::commandName());
#ifdef NV_REGISTRY_PROBE
    registerFlow<RegistryProbeFlow>(RegistryProbeFlow::commandName());
#endif

    // Kitchen status flows and hard order removal.
    registerFlow<ReceiptItemStatusFlow>(QStringLiteral("receipt_item_status"));
    registerFlow<OrderStatusFlow>(QStringLiteral("order_status"));
    registerFlow<HardRemoveOrderFlow>(QStringLiteral("hard_remove_order"));
}
