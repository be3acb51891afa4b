/*
 * Checks that a command name leads to the same flow class by two routes: the object FlowFactory
 * builds and the entry FlowCommands holds. The data function gives a row per command, with the
 * expected class, log name and whether a peer may run it. The flows are only constructed, never
 * run.
 */
#include <QTest>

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
// Applied to a reference to a polymorphic type, typeid gives the class of the actual object, not
// IFlow. The demangled text is allocated with malloc, hence std::free as the deleter. A failed
// demangling gives an empty string, which matches no row.
QString className(const IFlow &flow)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(flow).name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? QString::fromLatin1(name.get()) : QString();
}
} // namespace

// The booking, warehouse and database-reset commands resolve to their flows,
// with the log names the flows hand to their base.
class TstBookingFlowRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsResolve_data();
    void commandsResolve();
};

void TstBookingFlowRegistry::commandsResolve_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("flowClass");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<bool>("fromPeers");
    // An empty log name is the expected value here: name() of the two table flows returns no text.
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
}

void TstBookingFlowRegistry::commandsResolve()
{
    QFETCH(QString, command);
    QFETCH(QString, flowClass);
    QFETCH(QString, logName);
    QFETCH(bool, fromPeers);

    QVERIFY(FlowFactory::registeredNames().contains(command));
    // A null environment and empty services are enough because the flow is never started.
    std::unique_ptr<IFlow> flow(FlowFactory::create(command, nullptr, AppServices{}, {}));
    QVERIFY(flow);
    // An UnknownFlow is also a non-null IFlow, so the check above would not notice it.
    QVERIFY(!dynamic_cast<UnknownFlow *>(flow.get()));
    QCOMPARE(className(*flow), flowClass);
    QCOMPARE(flow->name(), logName);
    const FlowCommand *entry = FlowCommands::find(command);
    QVERIFY(entry);
    // The class name is plain text in the command table, so only this comparison ties it to the
    // class really built.
    QCOMPARE(entry->flowClass, flowClass);
    QCOMPARE(FlowCommands::peerMayRun(command), fromPeers);
}

QTEST_GUILESS_MAIN(TstBookingFlowRegistry)
#include "tst_bookingflowregistry.moc"
