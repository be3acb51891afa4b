#include "flows/flowregistration.h"
#include "flows/secretmenuflow.h"

#ifdef NV_REGISTRY_PROBE
#include "flows/registryprobeflow.h"
#endif

// Receipt items
#include "flows/receiptitem/createreceiptitemflow.h"
#include "flows/receiptitem/downreceiptitemqtyflow.h"
#include "flows/receiptitem/freepriceitemflow.h"
#include "flows/receiptitem/receiptitembulkqtyflow.h"
#include "flows/receiptitem/receiptitemcommentflow.h"
#include "flows/receiptitem/receiptitemrecipeflow.h"
#include "flows/receiptitem/upreceiptitemqtyflow.h"

// Every command of the system, with the flow that carries it out. A new flow
// is added here and to the command table (flowcommands.cpp), which says
// whether other terminals may run it.
void registerAllFlows()
{
    registerFlow<SecretMenuFlow>(SecretMenuFlow::commandName());
#ifdef NV_REGISTRY_PROBE
    registerFlow<RegistryProbeFlow>(RegistryProbeFlow::commandName());
#endif

    // Receipt items
    registerFlow<CreateReceiptItemFlow>(QStringLiteral("create_receipt_item"));
    registerFlow<UpReceiptItemQtyFlow>(QStringLiteral("up_receipt_item_qty"));
    registerFlow<DownReceiptItemQtyFlow>(QStringLiteral("down_receipt_item_qty"));
    registerFlow<ReceiptItemBulkQtyFlow>(QStringLiteral("change_receipt_item_bulk_qty"));
    registerFlow<ReceiptItemCommentFlow>(QStringLiteral("change_receipt_item_comment"));
    registerFlow<FreePriceItemFlow>(QStringLiteral("change_free_price_item"));
    registerFlow<ReceiptItemRecipeFlow>(QStringLiteral("change_receipt_item_recipe"));
}
