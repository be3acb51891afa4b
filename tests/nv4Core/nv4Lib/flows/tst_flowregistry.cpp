/*
 * Checks how a command name becomes a flow object, which commands other terminals may run, and how
 * a flow's answer is read. Most flows are built by name through FlowFactory with no environment
 * and empty services, so only the probe and the unknown flow are ever run. The registry and the
 * command table are checked against each other: a registered name other than the probe must be in
 * the table with the same class. The table test fixes the totals and the peer test the single
 * names, so a new command usually means changing both.
 */
#include <QSet>
#include <QTest>

#include <cstddef>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "dbtestsupport.h"
#include "testsupport.h"

#include "appcore/appservices.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"
#include "flows/flowregistration.h"
#include "flows/flowresult.h"
#include "flows/unknownflow.h"

namespace {
// The probe command that builds with tests register.
const QString kProbe = QStringLiteral("registry_probe");
// The answer of the unknown flow, compared letter by letter.
const QString kUnknownText = QStringLiteral("Неизвестное действие");
// Start of the one log record written for an unknown name; the name follows in the form that
// quoted gives it.
const QString kFactoryRecord = QStringLiteral("[FLOW][FACTORY] status=error reason=unknown-flow-type name=");

// Writes the text as QDebug does, in quotes and with escapes: bad"name\x becomes "bad\"name\\x".
// The temporary QDebug is destroyed at the end of its statement, so the string is complete when it
// is returned.
QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

// Finds the class of the actual object, not of the IFlow reference, because typeid looks at the
// dynamic type of a class with virtual methods. The demangled name is allocated with malloc, hence
// std::free as the deleter. If demangling fails the answer is an empty string, which matches no
// class.
QString className(const IFlow &flow)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(flow).name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? QString::fromLatin1(name.get()) : QString();
}

// A flow that does not finish in time gives an empty result. That reads as no error, so a test
// should also check the size or the contents.
FlowResult runFlow(IFlow &flow)
{
    QFuture<QList<QJSValue>> future = flow.run();
    return testsupport::waitForFinished(future) ? FlowResult(future.result()) : FlowResult();
}

template<typename T>
T *fakePointer(std::uintptr_t n)
{
    // Gives a different non-null address for each number, for example 17 gives 272. Multiples of
    // 16 keep it aligned for the type. There is no object behind it, so it may be compared but
    // never dereferenced.
    return reinterpret_cast<T *>(n * 16);
}

// Exposes what the flow base keeps.
class InspectFlow : public IFlow
{
public:
    using IFlow::IFlow;
    QFuture<QList<QJSValue>> run() override { return QtFuture::makeReadyFuture(QList<QJSValue>()); }

    AppEnv *env() const { return m_env; }
    // The order must match the expected list in flowBaseCopiesTheTenServicePointers, which is
    // compared element by element. It is not the order of the fields in AppServices.
    QList<const void *> pointers() const
    {
        return {m_userAccessService, m_businessAccessService, m_kktService,     m_printService,
                m_acquiringService,  m_scanService,           m_mathCoreService, m_logicService,
                m_docsInBoxEgaisService, m_docsInBoxMarkingService};
    }
};
} // namespace

// There is no setup between tests, since they share only process-wide tables. The one test that
// adds entries does so in a table of its own type.
class TstFlowRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unknownNames_data();
    void unknownNames();
    void probeFlowCompiledIntoLibraryIsFound();
    void everyRegisteredNameResolvesToItsFlow();
    void flowKeepsItsOwnCopyOfTheArguments();
    void flowBaseCopiesTheTenServicePointers();
    void appServicesHoldsTwentyFourPointersInOrder();
    void flowResultReading_data();
    void flowResultReading();
    void commandTable();
    void peerAllowList_data();
    void peerAllowList();
    void staticRegistryInstancesAreSeparate();
};

// Each name must miss although some are close to real ones: the lookup is exact in letter case and
// in spaces. The row with a quote and a backslash also checks how the name is escaped in the log.
void TstFlowRegistry::unknownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("other letter case") << QStringLiteral("AUTH_DOMAIN");
    QTest::newRow("capitalised") << QStringLiteral("Receipt_item_status");
    QTest::newRow("empty") << QString();
    QTest::newRow("trailing space") << QStringLiteral("registry_probe ");
    QTest::newRow("quote and backslash") << QStringLiteral("bad\"name\\x");
    QTest::newRow("cyrillic") << QStringLiteral("заказ");
}

void TstFlowRegistry::unknownNames()
{
    QFETCH(QString, name);
    dbtest::LogCapture capture;
    // The factory hands over a plain pointer that the caller owns. For an unknown name it is not
    // null but an UnknownFlow, so callers can run it like any other flow.
    std::unique_ptr<IFlow> flow(FlowFactory::create(name, nullptr, AppServices{}, {}));
    QVERIFY(flow);
    QVERIFY(dynamic_cast<UnknownFlow *>(flow.get()));
    QCOMPARE(flow->name(), QStringLiteral("unknown_flow"));

    const QList<dbtest::LogRecord> records = dbtest::LogCapture::records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text, kFactoryRecord + quoted(name));
    QCOMPARE(records.first().level, 2);
    QCOMPARE(records.first().function, QStringLiteral("create"));

    QFuture<QList<QJSValue>> future = flow->run();
    // The unknown flow has its answer ready when run returns, so no waiting is needed here.
    QVERIFY(future.isFinished());
    const FlowResult result = future.result();
    // The message is the only element, and a missing description reads as an empty string.
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.errorMessage(), kUnknownText);
    QCOMPARE(result.errorDescription(), QString());
    QVERIFY(result.isError());
}

void TstFlowRegistry::probeFlowCompiledIntoLibraryIsFound()
{
    // Nothing in this test refers to the probe's class or source file: the
    // flow is found only because the library's explicit list registered it.
    dbtest::LogCapture capture;
    QVERIFY(FlowFactory::registeredNames().contains(kProbe));
    std::unique_ptr<IFlow> flow(FlowFactory::create(kProbe, nullptr, AppServices{}, {{"a", 1}}));
    QCOMPARE(className(*flow), QStringLiteral("RegistryProbeFlow"));
    QCOMPARE(flow->name(), kProbe);
    QVERIFY(dbtest::LogCapture::records().isEmpty());

    const FlowResult result = runFlow(*flow);
    // Three elements also prove that the flow finished, as runFlow gives none otherwise. The first
    // is the error place, the other two repeat the name and the arguments as compact JSON.
    QCOMPARE(result.size(), 3);
    QVERIFY(!result.isError());
    QCOMPARE(result.at(1).toString(), QStringLiteral("registry_probe"));
    QCOMPARE(result.at(2).toString(), QStringLiteral("{\"a\":1}"));
}

void TstFlowRegistry::everyRegisteredNameResolvesToItsFlow()
{
    const QStringList names = FlowFactory::registeredNames();
    QVERIFY(!names.isEmpty());
    dbtest::LogCapture capture;
    for (const QString &name : names) {
        std::unique_ptr<IFlow> flow(FlowFactory::create(name, nullptr, AppServices{}, {}));
        QVERIFY2(flow, qPrintable(name));
        QVERIFY2(!dynamic_cast<UnknownFlow *>(flow.get()), qPrintable(name));
        // The probe is registered but deliberately absent from the command table, as commandTable
        // checks, so it is compared with a fixed class name instead.
        if (name == kProbe) {
            QCOMPARE(className(*flow), QStringLiteral("RegistryProbeFlow"));
            continue;
        }
        // Every command with a flow is in the command table (so dispatch knows
        // whether peers may run it), and its flow is the table's class.
        const FlowCommand *command = FlowCommands::find(name);
        QVERIFY2(command, qPrintable(name));
        // Compared by name, because the table holds class names as text and this test does not
        // include the flow classes.
        QCOMPARE(className(*flow), command->flowClass);
    }
    // The factory logs names it cannot resolve, so an empty log confirms that every name was
    // found.
    QVERIFY(dbtest::LogCapture::records().isEmpty());
}

void TstFlowRegistry::flowKeepsItsOwnCopyOfTheArguments()
{
    QJsonObject args{{"uuid", "a"}, {"qty", 2}};
    std::unique_ptr<IFlow> flow(FlowFactory::create(kProbe, nullptr, AppServices{}, args));
    // The original object is changed after the flow was built. A flow holding a reference to it
    // would now see the new uuid and no quantity.
    args.insert(QStringLiteral("uuid"), QStringLiteral("changed"));
    args.remove(QStringLiteral("qty"));
    QCOMPARE(flow->args(), (QJsonObject{{"uuid", "a"}, {"qty", 2}}));
    // QJsonObject keeps its keys sorted, so qty is written before uuid although it was given
    // second.
    QCOMPARE(runFlow(*flow).at(2).toString(), QStringLiteral("{\"qty\":2,\"uuid\":\"a\"}"));
}

// Every field gets a different number, so a pointer copied into the wrong member shows up as a
// mismatch. dbService is set as well but is not among the ten that the base keeps.
void TstFlowRegistry::flowBaseCopiesTheTenServicePointers()
{
    AppServices s;
    s.dbService = fakePointer<DBService>(1);
    s.userAccessService = fakePointer<UserAccessService>(17);
    s.businessAccessService = fakePointer<BusinessAccessService>(16);
    s.kktService = fakePointer<Kkt::Service>(4);
    s.printService = fakePointer<Printing::PrintService>(5);
    s.acquiringService = fakePointer<AcquiringService>(15);
    s.scanService = fakePointer<ScanService>(13);
    s.mathCoreService = fakePointer<MathCoreService>(12);
    s.logicService = fakePointer<LogicService>(19);
    s.docsInBoxEgaisService = fakePointer<DocsInBoxEgaisService>(20);
    s.docsInBoxMarkingService = fakePointer<DocsInBoxMarkingService>(21);
    AppEnv *env = fakePointer<AppEnv>(99);

    // Built directly rather than through the factory, since this class exists only in the test and
    // has no registered name.
    InspectFlow flow(env, s, {}, QStringLiteral("inspect"));
    QCOMPARE(flow.env(), env);
    QCOMPARE(flow.name(), QStringLiteral("inspect"));
    const QList<const void *> expected = {s.userAccessService, s.businessAccessService, s.kktService,
                                          s.printService,      s.acquiringService,      s.scanService,
                                          s.mathCoreService,   s.logicService,          s.docsInBoxEgaisService,
                                          s.docsInBoxMarkingService};
    QCOMPARE(flow.pointers(), expected);
}

// Fixes the memory layout of the struct: with 8-byte pointers kktService, the fourth, sits at 24,
// localSyncDBService, the last, at 184, and the whole takes 192 bytes. Adding, removing or moving
// a field breaks this test.
void TstFlowRegistry::appServicesHoldsTwentyFourPointersInOrder()
{
    constexpr std::size_t p = sizeof(void *);
    QCOMPARE(sizeof(AppServices), 24 * p);
    const std::size_t offsets[] = {
        offsetof(AppServices, dbService),           offsetof(AppServices, envService),
        offsetof(AppServices, syncDBService),       offsetof(AppServices, kktService),
        offsetof(AppServices, printService),        offsetof(AppServices, cashdrawService),
        offsetof(AppServices, fiscalKktService),    offsetof(AppServices, codeCheckService),
        offsetof(AppServices, rotationDBService),   offsetof(AppServices, logService),
        offsetof(AppServices, pointService),        offsetof(AppServices, mathCoreService),
        offsetof(AppServices, scanService),         offsetof(AppServices, scaleService),
        offsetof(AppServices, acquiringService),    offsetof(AppServices, businessAccessService),
        offsetof(AppServices, userAccessService),   offsetof(AppServices, crashDumpService),
        offsetof(AppServices, logicService),        offsetof(AppServices, docsInBoxEgaisService),
        offsetof(AppServices, docsInBoxMarkingService), offsetof(AppServices, orderScreenAppService),
        offsetof(AppServices, updateTerminalService), offsetof(AppServices, localSyncDBService),
    };
    for (std::size_t i = 0; i < 24; ++i)
        QCOMPARE(offsets[i], i * p);
    // Declared without braces on purpose for the check: the null values have to come from the
    // struct's own defaults.
    const AppServices empty;
    QVERIFY(!empty.dbService && !empty.localSyncDBService && !empty.logicService);
}

// The first element gives the message and the second the description, both turned into text;
// further elements are ignored. Whether it is an error depends on the first element being true in
// the JavaScript sense. So 0, false, null and undefined give a non-empty message yet no error, and
// callers must ask isError instead of testing the message.
void TstFlowRegistry::flowResultReading_data()
{
    QTest::addColumn<FlowResult>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("isError");
    QTest::newRow("empty list") << FlowResult() << QString() << QString() << false;
    QTest::newRow("one element") << FlowResult{QJSValue(QStringLiteral("Ошибка"))} << QStringLiteral("Ошибка")
                                 << QString() << true;
    QTest::newRow("message and description")
        << FlowResult{QJSValue(QStringLiteral("m")), QJSValue(QStringLiteral("d")), QJSValue(5)}
        << QStringLiteral("m") << QStringLiteral("d") << true;
    QTest::newRow("empty text with description")
        << FlowResult{QJSValue(QString()), QJSValue(QStringLiteral("d"))} << QString() << QStringLiteral("d")
        << false;
    QTest::newRow("false") << FlowResult{QJSValue(false)} << QStringLiteral("false") << QString() << false;
    QTest::newRow("zero") << FlowResult{QJSValue(0)} << QStringLiteral("0") << QString() << false;
    QTest::newRow("non-zero number") << FlowResult{QJSValue(2)} << QStringLiteral("2") << QString() << true;
    QTest::newRow("true") << FlowResult{QJSValue(true)} << QStringLiteral("true") << QString() << true;
    QTest::newRow("null") << FlowResult{QJSValue(QJSValue::NullValue)} << QStringLiteral("null") << QString()
                          << false;
    QTest::newRow("undefined") << FlowResult{QJSValue()} << QStringLiteral("undefined") << QString() << false;
}

void TstFlowRegistry::flowResultReading()
{
    QFETCH(FlowResult, result);
    QFETCH(QString, message);
    QFETCH(QString, description);
    QFETCH(bool, isError);
    QCOMPARE(result.errorMessage(), message);
    QCOMPARE(result.errorDescription(), description);
    QCOMPARE(result.isError(), isError);
}

void TstFlowRegistry::commandTable()
{
    const QList<FlowCommand> &table = FlowCommands::all();
    QSet<QString> names;
    int withClass = 0;
    for (const FlowCommand &c : table) {
        // A repeated name would make find ambiguous, since it can answer only one entry.
        QVERIFY2(!names.contains(c.name), qPrintable(c.name));
        names.insert(c.name);
        if (!c.flowClass.isEmpty()) {
            ++withClass;
            QVERIFY2(c.flowClass.endsWith(QLatin1String("Flow")), qPrintable(c.flowClass));
        }
        // Compares addresses, not contents: find must return the entry inside the very list that
        // all gives out, not a copy of it.
        QCOMPARE(FlowCommands::find(c.name), &c);
    }
    // 53 flows, the hidden menu's flow over the configuration service, and
    // the repetition of a register task over the fiscal-register service.
    QCOMPARE(withClass, 55);
    // The same number as withClass, so every entry in the table names a flow class.
    QCOMPARE(table.size(), 55);
    QVERIFY(!FlowCommands::find(QStringLiteral("RECEIPT_ITEM_STATUS")));
    QVERIFY(!FlowCommands::find(QStringLiteral("registry_probe")));
    // These two class names cannot be worked out from the command: stop_list becomes Stoplist, and
    // open_shift opens the general shift. The table is the only link between them.
    QCOMPARE(FlowCommands::find(QStringLiteral("change_stop_list_menu_flow"))->flowClass,
             QStringLiteral("ChangeStoplistMenuFlow"));
    QCOMPARE(FlowCommands::find(QStringLiteral("open_shift"))->flowClass, QStringLiteral("OpenGeneralShiftFlow"));

    // The allow-list for other terminals: 46 commands.
    int allowed = 0;
    for (const FlowCommand &c : table)
        allowed += FlowCommands::peerMayRun(c.name) ? 1 : 0;
    // 46 of 55 leaves nine that peers may not run, as many as the first two groups of
    // peerAllowList_data name.
    QCOMPARE(allowed, 46);
}

// Lists each name with the expected answer, so an exchange of two commands, which would leave the
// total at 46, is noticed too. Names outside the table must be refused as well, and auth_anything
// shows that a familiar prefix is not enough.
void TstFlowRegistry::peerAllowList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");

    // Sent by this program's own interface only.
    for (const char *n : {"auth_domain", "auth_pin_code", "remove_db", "repeat_kkt_task"})
        QTest::newRow(n) << QString::fromLatin1(n) << false;
    // Never run for another terminal.
    for (const char *n : {"hard_remove_order", "auth_qr", "init_user_flow", "logout_user", "secret_menu"})
        QTest::newRow(n) << QString::fromLatin1(n) << false;
    // Unknown names, including near misses.
    for (const char *n : {"", "AUTH_DOMAIN", "create_order ", "Create_order", "registry_probe", "auth_anything"})
        QTest::newRow(qPrintable(QStringLiteral("unknown '%1'").arg(QLatin1String(n))))
            << QString::fromLatin1(n) << false;
    // Reached from peers.
    for (const char *n :
         {"create_order", "select_order", "reset_selected_order", "clear_order", "remove_order",
          "change_parameters_order_flow", "create_client", "open_shift", "close_shift", "open_personal_shift",
          "close_personal_shift", "create_receipt_item", "up_receipt_item_qty", "down_receipt_item_qty",
          "change_receipt_item_bulk_qty", "change_receipt_item_comment", "change_free_price_item",
          "change_receipt_item_recipe", "create_keg_flow", "edit_keg_flow", "attach_keg_flow", "detach_keg_flow",
          "spill_keg_flow", "delete_keg_flow", "change_free_discount_receipt_item", "change_free_discount_receipt",
          "change_discount_receipt_item", "change_discount_receipt", "undo_discount_item", "undo_discount_receipt",
          "change_favorite_menu_flow", "change_stop_list_menu_flow", "change_delivery_order_status_flow",
          "booking_table_flow", "delete_booking_table_flow", "open_order_booking_flow", "save_warehouse_api_flow",
          "remove_warehouse_api_flow", "print_precheck", "print_x_report", "print_xreport_kkt_flow",
          "create_shift_transaction", "change_receipt_item_in_work", "print_warehouse_report_flow",
          // the kitchen's status steps, also sent by peer terminals and waiter devices
          "receipt_item_status", "order_status"})
        QTest::newRow(n) << QString::fromLatin1(n) << true;
}

void TstFlowRegistry::peerAllowList()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    QCOMPARE(FlowCommands::peerMayRun(name), allowed);
}

// StaticRegistry is a template, and every combination of its arguments has a separate table. Names
// added for one family can therefore never hide or replace those of the flows.
void TstFlowRegistry::staticRegistryInstancesAreSeparate()
{
    // A second instantiation (the do/undo family) has its own, empty table.
    using OtherRegistry = StaticRegistry<QObject, std::function<QObject *()>>;
    QVERIFY(OtherRegistry::instance().isEmpty());
    OtherRegistry::add(QStringLiteral("x"), [] { return nullptr; });
    // Adding a name again replaces the earlier entry: the size stays 1, and calling the stored
    // function gives the application object, not the null pointer of the first one.
    OtherRegistry::add(QStringLiteral("x"), [] { return QCoreApplication::instance(); });
    QCOMPARE(OtherRegistry::instance().size(), 1);
    QCOMPARE(OtherRegistry::instance().value(QStringLiteral("x"))(), QCoreApplication::instance());
    QVERIFY(!FlowRegistry::instance().contains(QStringLiteral("x")));

}

// Creates a QCoreApplication without any GUI, which is the object the registry test above gets
// back from its second function.
QTEST_GUILESS_MAIN(TstFlowRegistry)
#include "tst_flowregistry.moc"
