/*
 * Ties command names to flow classes by one registerFlow call per command.
 * FlowFactory::ensureRegistered() runs registerAllFlows() inside std::call_once, and
 * FlowFactory::create() then looks names up in the result. Nothing here may call back into the
 * factory, because that would enter the same once flag again. Some names are literals and others
 * come from the class's commandName(); both kinds must match the literals in flowcommands.cpp, as
 * registration and permission are looked up separately.
 */
#include "flows/flowregistration.h"

// Kitchen status flows and hard order removal.
#include "flows/order/hardremoveorderflow.h"
#include "flows/order/orderstatusflow.h"
#include "flows/receiptitem/receiptitemstatusflow.h"

#include "flows/repeatkkttaskflow.h"
#include "flows/secretmenuflow.h"

#include "flows/authdomainflow.h"
#include "flows/authpincodeflow.h"
#include "flows/logoutuserflow.h"
#include "flows/order/changeparametersorderflow.h"
#include "flows/order/clearorderflow.h"
#include "flows/order/createorderflow.h"
#include "flows/order/removeorderflow.h"
#include "flows/order/resetselectedorderflow.h"
#include "flows/order/selectorderflow.h"

#ifdef NV_REGISTRY_PROBE
#include "flows/registryprobeflow.h"
#endif

// Shifts, clients and waiter-device sessions.
#include "flows/authqrflow.h"
#include "flows/createclientflow.h"
#include "flows/initflow.h"
#include "flows/shift/closegeneralshiftflow.h"
#include "flows/shift/closepersonalshiftflow.h"
#include "flows/shift/opengeneralshiftflow.h"
#include "flows/shift/openpersonalshiftflow.h"

// Receipt items
#include "flows/receiptitem/createreceiptitemflow.h"
#include "flows/receiptitem/downreceiptitemqtyflow.h"
#include "flows/receiptitem/freepriceitemflow.h"
#include "flows/receiptitem/receiptitembulkqtyflow.h"
#include "flows/receiptitem/receiptitemcommentflow.h"
#include "flows/receiptitem/receiptitemrecipeflow.h"
#include "flows/receiptitem/upreceiptitemqtyflow.h"

// Bookings, warehouse documents and the database reset.
#include "flows/booking/bookingtableflow.h"
#include "flows/booking/deletebookingtableflow.h"
#include "flows/booking/openorderbookingflow.h"
#include "flows/removedbflow.h"
#include "flows/warehouseapi/removewarehouseapiflow.h"
#include "flows/warehouseapi/savewarehouseapiflow.h"

// Discounts, kegs, menu flags and delivery status.
#include "flows/changedeliveryorderstatusflow.h"
#include "flows/changefavoritemenuflow.h"
#include "flows/changestoplistmenuflow.h"
#include "flows/discount/freediscountitemflow.h"
#include "flows/discount/freediscountreceiptflow.h"
#include "flows/discount/readydiscountitemflow.h"
#include "flows/discount/readydiscountreceiptflow.h"
#include "flows/discount/undodiscountitemflow.h"
#include "flows/discount/undodiscountreceiptflow.h"
#include "flows/kegflows/attachkegflow.h"
#include "flows/kegflows/createkegflow.h"
#include "flows/kegflows/deletekegflow.h"
#include "flows/kegflows/detachkegflow.h"
#include "flows/kegflows/editkegflow.h"
#include "flows/kegflows/spillkegflow.h"

// Printing and cash.
#include "flows/createshifttransactionflow.h"
#include "flows/printprecheckflow.h"
#include "flows/printwarehousereportflow.h"
#include "flows/printxreportflow.h"
#include "flows/printxreportkktflow.h"
#include "flows/receiptitem/receiptiteminworkflow.h"

// Every command of the system, with the flow that carries it out. A new flow
// is added here and to the command table (flowcommands.cpp), which says
// whether other terminals may run it.
void registerAllFlows()
{
    // Kitchen status flows and hard order removal.
    registerFlow<ReceiptItemStatusFlow>(QStringLiteral("receipt_item_status"));
    // The template argument and the string are not checked against each other: swapping two names
    // here compiles and runs the wrong flow.
    registerFlow<OrderStatusFlow>(QStringLiteral("order_status"));
    // Registering makes a command runnable, not reachable from peers: this one has a Local row and
    // is in the neverForPeers() list as well.
    registerFlow<HardRemoveOrderFlow>(QStringLiteral("hard_remove_order"));

    // Session
    registerFlow<AuthDomainFlow>(QStringLiteral("auth_domain"));
    // The "auth_" prefix is what neverForPeers() tests, so renaming this command without it would
    // leave only the Local flag to keep peers out.
    registerFlow<AuthPinCodeFlow>(QStringLiteral("auth_pin_code"));
    // Has no "auth_" prefix, so neverForPeers() lists it by its full name.
    registerFlow<LogoutUserFlow>(QStringLiteral("logout_user"));
    // Orders
    registerFlow<CreateOrderFlow>(QStringLiteral("create_order"));
    registerFlow<SelectOrderFlow>(QStringLiteral("select_order"));
    registerFlow<ResetSelectedOrderFlow>(QStringLiteral("reset_selected_order"));
    // The "_flow" ending is part of this name, unlike its neighbours; look-up is exact, so
    // "change_parameters_order" would give an UnknownFlow.
    registerFlow<ChangeParametersOrderFlow>(QStringLiteral("change_parameters_order_flow"));
    registerFlow<ClearOrderFlow>(QStringLiteral("clear_order"));
    registerFlow<RemoveOrderFlow>(QStringLiteral("remove_order"));

    // The command table spells this name as the literal "secret_menu" and neverForPeers() repeats
    // it, so a changed commandName() needs both places changed too.
    registerFlow<SecretMenuFlow>(SecretMenuFlow::commandName());
    // Kept from peers by its Local row alone, since neverForPeers() does not name it.
    registerFlow<RepeatKktTaskFlow>(RepeatKktTaskFlow::commandName());
#ifdef NV_REGISTRY_PROBE
    // Built only with NV_REGISTRY_PROBE, under which its header is included above. No row of the
    // command table names this class.
    registerFlow<RegistryProbeFlow>(RegistryProbeFlow::commandName());
#endif

    // Shifts, clients and waiter-device sessions.
    registerFlow<OpenGeneralShiftFlow>(OpenGeneralShiftFlow::commandName());
    // If commandName() here stopped matching the table, the flow would still be created by its new
    // name, but peerMayRun() would find no row and answer false.
    registerFlow<CloseGeneralShiftFlow>(CloseGeneralShiftFlow::commandName());
    registerFlow<OpenPersonalShiftFlow>(OpenPersonalShiftFlow::commandName());
    registerFlow<ClosePersonalShiftFlow>(ClosePersonalShiftFlow::commandName());
    registerFlow<CreateClientFlow>(CreateClientFlow::commandName());
    registerFlow<InitUserFlow>(InitUserFlow::commandName());
    // The table gives this class the name "auth_qr", so both the Local flag and the prefix rule
    // bar it for peers.
    registerFlow<AuthQRFlow>(AuthQRFlow::commandName());

    // Receipt items
    registerFlow<CreateReceiptItemFlow>(QStringLiteral("create_receipt_item"));
    registerFlow<UpReceiptItemQtyFlow>(QStringLiteral("up_receipt_item_qty"));
    registerFlow<DownReceiptItemQtyFlow>(QStringLiteral("down_receipt_item_qty"));
    registerFlow<ReceiptItemBulkQtyFlow>(QStringLiteral("change_receipt_item_bulk_qty"));
    registerFlow<ReceiptItemCommentFlow>(QStringLiteral("change_receipt_item_comment"));
    registerFlow<FreePriceItemFlow>(QStringLiteral("change_free_price_item"));
    registerFlow<ReceiptItemRecipeFlow>(QStringLiteral("change_receipt_item_recipe"));

    // Bookings, warehouse documents and the database reset.
    registerFlow<BookingTableFlow>(QStringLiteral("booking_table_flow"));
    registerFlow<DeleteBookingTableFlow>(QStringLiteral("delete_booking_table_flow"));
    registerFlow<OpenOrderBookingFlow>(QStringLiteral("open_order_booking_flow"));
    registerFlow<SaveWarehouseApiFlow>(QStringLiteral("save_warehouse_api_flow"));
    registerFlow<RemoveWarehouseApiFlow>(QStringLiteral("remove_warehouse_api_flow"));
    // A Local row and the neverForPeers() list both hold this back from peers, unlike the booking
    // and warehouse commands above, which have Peer rows.
    registerFlow<RemoveDbFlow>(QStringLiteral("remove_db"));

    // Discounts, kegs, menu flags and delivery status.
    registerFlow<FreeDiscountItemFlow>(QStringLiteral("change_free_discount_receipt_item"));
    registerFlow<ReadyDiscountItemFlow>(QStringLiteral("change_discount_receipt_item"));
    registerFlow<UndoDiscountItemFlow>(QStringLiteral("undo_discount_item"));
    registerFlow<FreeDiscountReceiptFlow>(QStringLiteral("change_free_discount_receipt"));
    // Differs from "change_discount_receipt_item" only by the ending: this name discounts the
    // whole order, the longer one chosen items. The class comes from readydiscountreceiptflow.h,
    // though its own name lacks "Ready".
    registerFlow<DiscountReceiptFlow>(QStringLiteral("change_discount_receipt"));
    registerFlow<UndoDiscountReceiptFlow>(QStringLiteral("undo_discount_receipt"));
    registerFlow<CreateKegFlow>(QStringLiteral("create_keg_flow"));
    registerFlow<EditKegFlow>(QStringLiteral("edit_keg_flow"));
    registerFlow<DeleteKegFlow>(QStringLiteral("delete_keg_flow"));
    registerFlow<AttachKegFlow>(QStringLiteral("attach_keg_flow"));
    registerFlow<DetachKegFlow>(QStringLiteral("detach_keg_flow"));
    registerFlow<SpillKegFlow>(QStringLiteral("spill_keg_flow"));
    registerFlow<ChangeFavoriteMenuFlow>(QStringLiteral("change_favorite_menu_flow"));
    registerFlow<ChangeStoplistMenuFlow>(QStringLiteral("change_stop_list_menu_flow"));
    registerFlow<ChangeDeliveryOrderStatusFlow>(QStringLiteral("change_delivery_order_status_flow"));

    // Printing and cash.
    registerFlow<PrintPrecheckFlow>(PrintPrecheckFlow::commandName());
    registerFlow<PrintXReportFlow>(PrintXReportFlow::commandName());
    registerFlow<PrintWarehouseReportFlow>(PrintWarehouseReportFlow::commandName());
    // In the command table this class has the name "print_xreport_kkt_flow", while
    // PrintXReportFlow has "print_x_report"; the underscore after the x differs.
    registerFlow<PrintXReportKktFlow>(PrintXReportKktFlow::commandName());
    registerFlow<CreateShiftTransactionFlow>(CreateShiftTransactionFlow::commandName());
    registerFlow<ReceiptItemInWorkFlow>(ReceiptItemInWorkFlow::commandName());
}
