/*
 * Holds the table of command names and answers who may run them. makeTable() builds the rows,
 * all() keeps them for the life of the process, and indexByName() maps each name to its row number
 * for find(). peerMayRun() joins two separate tests, the row's own flag and the fixed rules in
 * neverForPeers(), so a wrongly set flag alone cannot open a barred command to peers. Table and
 * index are built on first use and not changed afterwards, which keeps pointers from find() valid.
 */
#include "flowcommands.h"

#include <QHash>

namespace {
// Sent by this program's interface (or its own code) only.
constexpr bool Local = false;
// Reached from other terminals through the peer network or a waiter device.
constexpr bool Peer = true;

// Braces fill FlowCommand in field order: name, flowClass, fromPeers. flowClass is plain text that
// the compiler does not compare with a class. A command can reach other terminals only with Peer
// in the third place, so each new row needs that choice.
QList<FlowCommand> makeTable()
{
    return {
        // Orders, shifts, clients and sessions
        {QStringLiteral("auth_domain"), QStringLiteral("AuthDomainFlow"), Local},
        {QStringLiteral("auth_pin_code"), QStringLiteral("AuthPinCodeFlow"), Local},
        {QStringLiteral("logout_user"), QStringLiteral("LogoutUserFlow"), Local},
        {QStringLiteral("create_order"), QStringLiteral("CreateOrderFlow"), Peer},
        {QStringLiteral("select_order"), QStringLiteral("SelectOrderFlow"), Peer},
        {QStringLiteral("reset_selected_order"), QStringLiteral("ResetSelectedOrderFlow"), Peer},
        {QStringLiteral("clear_order"), QStringLiteral("ClearOrderFlow"), Peer},
        {QStringLiteral("remove_order"), QStringLiteral("RemoveOrderFlow"), Peer},
        {QStringLiteral("change_parameters_order_flow"), QStringLiteral("ChangeParametersOrderFlow"), Peer},
        {QStringLiteral("create_client"), QStringLiteral("CreateClientFlow"), Peer},
        {QStringLiteral("open_shift"), QStringLiteral("OpenGeneralShiftFlow"), Peer},
        {QStringLiteral("close_shift"), QStringLiteral("CloseGeneralShiftFlow"), Peer},
        {QStringLiteral("open_personal_shift"), QStringLiteral("OpenPersonalShiftFlow"), Peer},
        {QStringLiteral("close_personal_shift"), QStringLiteral("ClosePersonalShiftFlow"), Peer},
        // Receipt items
        {QStringLiteral("create_receipt_item"), QStringLiteral("CreateReceiptItemFlow"), Peer},
        {QStringLiteral("up_receipt_item_qty"), QStringLiteral("UpReceiptItemQtyFlow"), Peer},
        {QStringLiteral("down_receipt_item_qty"), QStringLiteral("DownReceiptItemQtyFlow"), Peer},
        {QStringLiteral("change_receipt_item_bulk_qty"), QStringLiteral("ReceiptItemBulkQtyFlow"), Peer},
        {QStringLiteral("change_receipt_item_comment"), QStringLiteral("ReceiptItemCommentFlow"), Peer},
        {QStringLiteral("change_free_price_item"), QStringLiteral("FreePriceItemFlow"), Peer},
        {QStringLiteral("change_receipt_item_recipe"), QStringLiteral("ReceiptItemRecipeFlow"), Peer},
        // Kitchen status and session
        {QStringLiteral("receipt_item_status"), QStringLiteral("ReceiptItemStatusFlow"), Peer},
        {QStringLiteral("order_status"), QStringLiteral("OrderStatusFlow"), Peer},
        {QStringLiteral("hard_remove_order"), QStringLiteral("HardRemoveOrderFlow"), Local},
        {QStringLiteral("init_user_flow"), QStringLiteral("InitUserFlow"), Local},
        {QStringLiteral("auth_qr"), QStringLiteral("AuthQRFlow"), Local},
        // Kegs, discounts and menu
        {QStringLiteral("create_keg_flow"), QStringLiteral("CreateKegFlow"), Peer},
        {QStringLiteral("edit_keg_flow"), QStringLiteral("EditKegFlow"), Peer},
        {QStringLiteral("attach_keg_flow"), QStringLiteral("AttachKegFlow"), Peer},
        {QStringLiteral("detach_keg_flow"), QStringLiteral("DetachKegFlow"), Peer},
        {QStringLiteral("spill_keg_flow"), QStringLiteral("SpillKegFlow"), Peer},
        {QStringLiteral("delete_keg_flow"), QStringLiteral("DeleteKegFlow"), Peer},
        {QStringLiteral("change_free_discount_receipt_item"), QStringLiteral("FreeDiscountItemFlow"), Peer},
        {QStringLiteral("change_free_discount_receipt"), QStringLiteral("FreeDiscountReceiptFlow"), Peer},
        {QStringLiteral("change_discount_receipt_item"), QStringLiteral("ReadyDiscountItemFlow"), Peer},
        {QStringLiteral("change_discount_receipt"), QStringLiteral("DiscountReceiptFlow"), Peer},
        {QStringLiteral("undo_discount_item"), QStringLiteral("UndoDiscountItemFlow"), Peer},
        {QStringLiteral("undo_discount_receipt"), QStringLiteral("UndoDiscountReceiptFlow"), Peer},
        {QStringLiteral("change_favorite_menu_flow"), QStringLiteral("ChangeFavoriteMenuFlow"), Peer},
        {QStringLiteral("change_stop_list_menu_flow"), QStringLiteral("ChangeStoplistMenuFlow"), Peer},
        {QStringLiteral("change_delivery_order_status_flow"), QStringLiteral("ChangeDeliveryOrderStatusFlow"), Peer},
        {QStringLiteral("remove_db"), QStringLiteral("RemoveDbFlow"), Local},
        // Bookings and warehouse
        {QStringLiteral("booking_table_flow"), QStringLiteral("BookingTableFlow"), Peer},
        {QStringLiteral("delete_booking_table_flow"), QStringLiteral("DeleteBookingTableFlow"), Peer},
        {QStringLiteral("open_order_booking_flow"), QStringLiteral("OpenOrderBookingFlow"), Peer},
        {QStringLiteral("save_warehouse_api_flow"), QStringLiteral("SaveWarehouseApiFlow"), Peer},
        {QStringLiteral("remove_warehouse_api_flow"), QStringLiteral("RemoveWarehouseApiFlow"), Peer},
        // Printing and cash
        {QStringLiteral("print_precheck"), QStringLiteral("PrintPrecheckFlow"), Peer},
        {QStringLiteral("print_x_report"), QStringLiteral("PrintXReportFlow"), Peer},
        {QStringLiteral("print_xreport_kkt_flow"), QStringLiteral("PrintXReportKktFlow"), Peer},
        {QStringLiteral("create_shift_transaction"), QStringLiteral("CreateShiftTransactionFlow"), Peer},
        {QStringLiteral("change_receipt_item_in_work"), QStringLiteral("ReceiptItemInWorkFlow"), Peer},
        {QStringLiteral("print_warehouse_report_flow"), QStringLiteral("PrintWarehouseReportFlow"), Peer},
        // Sent by the interface: the hidden service menu's save, carried out
        // by the configuration service, and the repetition of a
        // fiscal-register task, carried out by the fiscal-register service.
        {QStringLiteral("secret_menu"), QStringLiteral("SecretMenuFlow"), Local},
        {QStringLiteral("repeat_kkt_task"), QStringLiteral("RepeatKktTaskFlow"), Local},
    };
}

// Positions are stored instead of pointers, and they stay right because the table is never
// reordered. Building the index calls FlowCommands::all(), so the table exists before it; all()
// must not use the index in turn, or the initialisation would re-enter itself, which C++ leaves
// undefined.
const QHash<QString, qsizetype> &indexByName()
{
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> out;
        const QList<FlowCommand> &table = FlowCommands::all();
        // QHash::insert replaces the value of an existing key: if a name stood in two rows, find()
        // would give the later row while all() still listed both.
        for (qsizetype i = 0; i < table.size(); ++i)
            out.insert(table.at(i).name, i);
        return out;
    }();
    return index;
}
} // namespace

const QList<FlowCommand> &FlowCommands::all()
{
    // C++ runs this initialiser once even when several threads arrive together; later calls return
    // the same list.
    static const QList<FlowCommand> table = makeTable();
    return table;
}

const FlowCommand *FlowCommands::find(const QString &name)
{
    // The match is exact and case-sensitive, so "Create_Order" is not found although
    // "create_order" is.
    const auto it = indexByName().constFind(name);
    // The address points into the static table, so callers must not delete it.
    return it == indexByName().constEnd() ? nullptr : &all().at(it.value());
}

// This is not the opposite of peerMayRun(): "repeat_kkt_task" gives false here, yet its Local row
// still keeps it from peers. An unknown name can also give false.
bool FlowCommands::neverForPeers(const QString &name)
{
    static const QStringList never = {
        QStringLiteral("remove_db"),      QStringLiteral("hard_remove_order"),
        QStringLiteral("init_user_flow"), QStringLiteral("logout_user"),
        QStringLiteral("secret_menu"),
    };
    // The prefix test covers names that are not listed, so a later "auth_" command is barred
    // without touching the list; the underscore matters, as "author" does not match.
    return name.startsWith(QLatin1String("auth_")) || never.contains(name);
}

bool FlowCommands::peerMayRun(const QString &name)
{
    const FlowCommand *command = find(name);
    // The null test must come first, since command is read right after it. "create_order" has a
    // Peer row and passes both tests, so the answer is true; "remove_db" fails at its Local row;
    // an unknown name stops at the null pointer.
    return command && command->fromPeers && !neverForPeers(name);
}
