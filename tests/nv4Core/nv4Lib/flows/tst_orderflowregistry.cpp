/*
 * Checks, one data row per command, that a command name leads to the right flow. Each row states
 * the command, the expected C++ class, the log name and whether a peer terminal may run it.
 * commandsResolve looks the command up in both FlowFactory and FlowCommands, so the two must agree
 * with the row and with each other. The flows are constructed but not run.
 */
#include <QTest>

#include <array>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "appcore/appservices.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "flows/unknownflow.h"

namespace {
// Gives the dynamic class name, because typeid applied to a reference to a polymorphic object
// looks at the object itself. A flow made as CreateOrderFlow therefore yields "CreateOrderFlow"
// although the parameter is an IFlow.
QString className(const IFlow &flow)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it has to be released with std::free and not
    // with delete.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(flow).name(), nullptr, nullptr, &status), std::free);
    // When demangling fails the result is an empty string, which matches no row because each one
    // names a class, so the test fails instead of passing silently.
    return status == 0 ? QString::fromLatin1(name.get()) : QString();
}
} // namespace

// The login, order, order-selection, booking, warehouse and database-reset
// commands, and the discount, keg, menu and delivery commands, resolve to
// their flows, with the log names the flows hand to their base.
class TstOrderFlowRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsResolve_data();
    void commandsResolve();
};

// The last column tells whether another terminal may send the command. It is false for the three
// login and logout commands and for remove_db, and true for the rest.
void TstOrderFlowRegistry::commandsResolve_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("flowClass");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<bool>("fromPeers");
    QTest::newRow("auth_domain") << "auth_domain" << "AuthDomainFlow" << "auth_domain_flow" << false;
    QTest::newRow("auth_pin_code") << "auth_pin_code" << "AuthPinCodeFlow" << "auth_pincode_flow" << false;
    QTest::newRow("logout_user") << "logout_user" << "LogoutUserFlow" << "logout_user_flow" << false;
    QTest::newRow("create_order") << "create_order" << "CreateOrderFlow" << "create_order_flow" << true;
    QTest::newRow("select_order") << "select_order" << "SelectOrderFlow" << "select_order_flow" << true;
    // Log names follow no single pattern: this one lacks the _flow ending, and
    // change_parameters_order_flow logs as order_table_flow. Copy them from the flow, don't derive
    // them from the command.
    QTest::newRow("reset_selected_order") << "reset_selected_order" << "ResetSelectedOrderFlow"
                                          << "reset_selected_order" << true;
    QTest::newRow("change_parameters_order_flow") << "change_parameters_order_flow"
                                                  << "ChangeParametersOrderFlow" << "order_table_flow" << true;
    QTest::newRow("clear_order") << "clear_order" << "ClearOrderFlow" << "clear_order_flow" << true;
    QTest::newRow("remove_order") << "remove_order" << "RemoveOrderFlow" << "remove_order_flow" << true;

    // Bookings, warehouse documents and the database reset.
    QTest::newRow("booking_table_flow") << "booking_table_flow" << "BookingTableFlow" << "" << true;
    QTest::newRow("delete_booking_table_flow") << "delete_booking_table_flow" << "DeleteBookingTableFlow" << ""
                                               << true;
    QTest::newRow("open_order_booking_flow") << "open_order_booking_flow" << "OpenOrderBookingFlow"
                                             << "open_order_booking_flow" << true;
    QTest::newRow("save_warehouse_api_flow") << "save_warehouse_api_flow" << "SaveWarehouseApiFlow"
                                             << "save_warehouse_api_flow" << true;
    QTest::newRow("remove_warehouse_api_flow") << "remove_warehouse_api_flow" << "RemoveWarehouseApiFlow"
                                               << "remove_warehouse_api_flow" << true;
    // The database reset never runs for another terminal.
    QTest::newRow("remove_db") << "remove_db" << "RemoveDbFlow" << "remove_db_flow" << false;

    // Discounts, kegs, menu flags and delivery status.
    const QList<std::array<const char *, 3>> others = {
        {"change_free_discount_receipt_item", "FreeDiscountItemFlow", "free_discount_item_flow"},
        {"change_discount_receipt_item", "ReadyDiscountItemFlow", "ready_discount_item_flow"},
        {"undo_discount_item", "UndoDiscountItemFlow", "undo_discount_item_flow"},
        {"change_free_discount_receipt", "FreeDiscountReceiptFlow", "free_discount_receipt_flow"},
        {"change_discount_receipt", "DiscountReceiptFlow", "discount_receipt_flow"},
        {"undo_discount_receipt", "UndoDiscountReceiptFlow", "undo_discount_receipt_flow"},
        {"create_keg_flow", "CreateKegFlow", "create_keg_flow"},
        {"edit_keg_flow", "EditKegFlow", "edit_keg_flow"},
        {"delete_keg_flow", "DeleteKegFlow", "delete_keg_flow"},
        {"attach_keg_flow", "AttachKegFlow", "attach_keg_tap_flow"},
        {"detach_keg_flow", "DetachKegFlow", "detach_keg_tap_flow"},
        {"spill_keg_flow", "SpillKegFlow", "spill_keg_flow"},
        {"change_favorite_menu_flow", "ChangeFavoriteMenuFlow", ""},
        {"change_stop_list_menu_flow", "ChangeStoplistMenuFlow", ""},
        {"change_delivery_order_status_flow", "ChangeDeliveryOrderStatusFlow", ""},
        // Printing and cash.
        {"print_precheck", "PrintPrecheckFlow", "print_precheck_flow"},
        {"print_x_report", "PrintXReportFlow", "print_xreport_flow"},
        {"print_warehouse_report_flow", "PrintWarehouseReportFlow", "print_warehouse_report_flow"},
        {"print_xreport_kkt_flow", "PrintXReportKktFlow", "print_xreport_kkt_flow"},
        {"create_shift_transaction", "CreateShiftTransactionFlow", "create_shift_transaction_flow"},
        {"change_receipt_item_in_work", "ReceiptItemInWorkFlow", "receipt_item_inwork_flow"},
    };
    // These rows share the value true for fromPeers, so a command that peers may not run needs a
    // row of its own above.
    for (const auto &[command, flowClass, logName] : others)
        QTest::newRow(command) << QString::fromLatin1(command) << QString::fromLatin1(flowClass)
                               << QString::fromLatin1(logName) << true;
}

void TstOrderFlowRegistry::commandsResolve()
{
    QFETCH(QString, command);
    QFETCH(QString, flowClass);
    QFETCH(QString, logName);
    QFETCH(bool, fromPeers);

    // Checked before create() so that an unregistered command is reported as such and not as a
    // wrong class further down.
    QVERIFY(FlowFactory::registeredNames().contains(command));
    // A null environment, empty services and empty arguments are enough because the flow is only
    // constructed. A constructor of a listed flow that used the environment at once would break
    // this test.
    std::unique_ptr<IFlow> flow(FlowFactory::create(command, nullptr, AppServices{}, {}));
    QVERIFY(flow);
    // A non-null pointer is not proof of a match, since an UnknownFlow is also an IFlow.
    QVERIFY(!dynamic_cast<UnknownFlow *>(flow.get()));
    QCOMPARE(className(*flow), flowClass);
    QCOMPARE(flow->name(), logName);
    const FlowCommand *entry = FlowCommands::find(command);
    QVERIFY(entry);
    // The class name is also kept as text in the command entry, so renaming a flow class means
    // changing the entry and the row here together.
    QCOMPARE(entry->flowClass, flowClass);
    QCOMPARE(FlowCommands::peerMayRun(command), fromPeers);
}

// No widgets or windows are involved, so the guiless main with a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstOrderFlowRegistry)
#include "tst_orderflowregistry.moc"
