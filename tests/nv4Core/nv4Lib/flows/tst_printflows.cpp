/*
 * Follows the print commands from their dispatch to the bytes that arrive at a listening socket,
 * and checks what a pre-check leaves behind: the order's printed mark, an outbox entry and the
 * selected order in the environment. All tests share one core, one database and, once it exists,
 * one sink, so counts are compared with values taken just before a run. The order of the tests
 * matters: the first needs a database without printers, then printsTheReports() adds the printer
 * and the sink that later tests require. Each test sets the selected order or the general shift it
 * depends on.
 */
#include <QDateTime>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "escposreader.h"
#include "printedpicture.h"
#include "receiptfixture.h"
#include "tcpsinksupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/sync.h"
#include "repos/entityrepo.h"
#include "services/printing/printservice.h"

using dispatchtest::dispatch;
using dispatchtest::Outcome;

// The pre-check, X report and warehouse report commands, dispatched through the core
// over the real schema, printing to a loopback printer.
class TstPrintFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs the slots in the order they are declared. This one must stay ahead of
    // printsTheReports(), which stores a printer that is left in place.
    void withoutAnXReportPrinterNothingPrints_data();
    void withoutAnXReportPrinterNothingPrints();
    void printsTheReports_data();
    void printsTheReports();
    void aMissingShiftIsReported();
    void printsAndMarksThePrecheck();
    void aPrecheckOfAnOrderStoredAheadOfTheClockIsStampedAfterIt();
    void precheckWithoutASelectedOrder();
    void twoPrechecksOfOneOrderFollowEachOther();
    void aPrecheckAsAPictureShowsItsCommentAsWritten();

private:
    // Reads the order from the database on each call, so a test can compare what is stored with
    // the copy in the environment. If the row is missing, the result is an Order with an empty
    // uuid.
    static Order storedOrder();
    // Gives one list to compare for both outcomes. A command that succeeds with nothing to say
    // gives an empty list, while a failure gives two entries even when its description is empty.
    static QStringList texts(const Outcome &out)
    {
        // A failure comes as the outcome's message and description.
        if (!out.message.isEmpty())
            return {out.message, out.description};
        QStringList list;
        for (const QJSValue &v : out.result)
            list << v.toString();
        return list;
    }
    // Stores a text printer at the given port and makes the print service load it. It succeeds
    // only if this is then the only printer, so the table must be empty beforehand.
    bool addXReportPrinter(quint16 port)
    {
        // Both purposes are switched on, so this one printer serves the X report and the
        // pre-check.
        const QJsonObject data{{"ip_address", "127.0.0.1"}, {"ip_port", int(port)}, {"type_print", "text"},
                               {"tape_width_pix", 512},      {"tape_width", 80},     {"chunks_delay_ms", 5},
                               {"connect_timeout_ms", 300},  {"for_x_report", true},
                               {"for_predcheck", true}};
        if (!testsupport::insertRow(QSqlDatabase::database(), "printer",
                                    {{"uuid", "p-x"},
                                     {"type", "pos"},
                                     {"name", "Отчёты"},
                                     {"data", QString::fromUtf8(QJsonDocument(data).toJson())},
                                     {"created_at", 100},
                                     {"updated_at", 100}}))
            return false;
        // The row was written straight to the table, so the service has to be told to read its
        // printers again.
        auto *print = static_cast<Printing::PrintService *>(m_core->services().printService);
        return testsupport::waitForFinished(print->factory()->update()) && print->factory()->rowCount() == 1;
    }

    // Declared before the core, so that the core is destroyed before the folder.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    // Null until the first row of printsTheReports(). Other tests use that to tell whether the
    // shared printer exists.
    std::unique_ptr<printtest::TcpSink> m_sink;
};

void TstPrintFlows::initTestCase()
{
    // The names are set before the folder and the core are built, because Qt derives its standard
    // data paths and default settings from them.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_printflows"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    QCoreApplication::processEvents();
    Shift shift;
    // The same uuid, type and number are later put into the environment as the general shift, and
    // the number is what the X report rows look for in the printed bytes.
    shift.set_uuid(QStringLiteral("g-1"));
    shift.set_type(Shift::GENERAL_TYPE);
    shift.set_number(7);
    shift.set_created_at(1000);
    shift.set_updated_at(1000);
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(shift)));

    const QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(receiptfixture::order(db));
    QVERIFY(receiptfixture::menu(db, 1, "Пицца", {{"department_id", 5}, {"measurement", "шт"}}));
    // The receipt and its one item give the pre-check something to print.
    QVERIFY(receiptfixture::receipt(db, "rc-1"));
    QVERIFY(receiptfixture::item(db, "i1", "rc-1", 1, 15000, 1, 15000, 1));
}

Order TstPrintFlows::storedOrder()
{
    const SqlResult rows = dispatchtest::query(QStringLiteral("SELECT * FROM \"order\" WHERE uuid = 'order-1'"));
    Order order;
    if (!rows.isEmpty())
        order.fromRow(rows.rows.first());
    return order;
}

void TstPrintFlows::cleanupTestCase()
{
    // Tasks still running in the global pool might use the core, so they are waited for before it
    // is destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstPrintFlows::withoutAnXReportPrinterNothingPrints_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("tag");
    QTest::newRow("x report") << "print_x_report" << "[FLOW][PRINTXREPORT]";
    QTest::newRow("warehouse report") << "print_warehouse_report_flow" << "[FLOW][PRINTWAREHOUSEREPORT]";
    QTest::newRow("pre-check") << "print_precheck" << "[FLOW][PRINTPRECHECK]";
}

void TstPrintFlows::withoutAnXReportPrinterNothingPrints()
{
    QFETCH(QString, command);
    QFETCH(QString, tag);
    const Order order = storedOrder();
    // Guards the checks at the end: with no stored order, storedOrder() would return an unmarked
    // Order and they would pass without proving anything.
    QVERIFY(!order.uuid.isEmpty());
    m_core->env()->order.set(order);
    dbtest::LogCapture capture;
    // All three commands get the same arguments. The pre-check works on the order selected in the
    // environment, which is why one is set above.
    const Outcome out = dispatch(*m_core, command, {{"shift_uuid", "g-1"}, {"title", "Склад"}});
    QVERIFY(out.finished);
    QCOMPARE(texts(out), (QStringList{"Не удалось напечатать документ", ""}));
    // Each command must log its failure once, under its own tag.
    const auto records = dbtest::LogCapture::matching(tag + QStringLiteral(" status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
    QVERIFY(!storedOrder().is_printed_predcheck);
    // An unchanged updated_at shows that a failed print does not touch the stored order at all.
    QCOMPARE(storedOrder().updated_at, order.updated_at);
    // Clears the selection so that the following tests do not inherit it.
    m_core->env()->order.set(Order());
}

void TstPrintFlows::printsTheReports_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QByteArray>("printed");
    // Without a shift argument the report is about the environment's general shift, whose number 7
    // must appear among the printed bytes.
    QTest::newRow("x report of the general shift") << "print_x_report" << QJsonObject{} << QByteArray("7");
    // An empty shift_uuid must act like an absent one and also lead to the general shift.
    QTest::newRow("empty shift argument") << "print_x_report" << QJsonObject{{"shift_uuid", ""}} << QByteArray("7");
    QTest::newRow("empty warehouse report") << "print_warehouse_report_flow" << QJsonObject{} << QByteArray();
    QTest::newRow("warehouse report")
        << "print_warehouse_report_flow"
        << QJsonObject{{"title", "Остатки"},
                       {"items", QJsonArray{QJsonObject{
                                     {"name", "Мука"}, {"categoryName", "Сырьё"}, {"quantity", 2}, {"measurement", "кг"}}}}}
        << QByteArray();
}

void TstPrintFlows::printsTheReports()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(QByteArray, printed);
    // Done once, for the first row. The sink comes first because its port goes into the printer's
    // row.
    if (!m_sink) {
        m_sink = std::make_unique<printtest::TcpSink>();
        QVERIFY(addXReportPrinter(m_sink->port()));
    }
    Shift shift;
    shift.set_uuid(QStringLiteral("g-1"));
    shift.set_type(Shift::GENERAL_TYPE);
    shift.set_number(7);
    m_core->env()->generalShift.set(shift);
    // The sink keeps the connections of earlier rows. If it holds 2 now, the run must bring it to
    // 3, and the new connection is the one at index 2.
    const int before = m_sink->count();
    const Outcome out = dispatch(*m_core, command, args);
    QVERIFY(out.finished);
    QCOMPARE(texts(out), QStringList());
    // The command may end before the sink has noticed the connection, so the count is polled.
    QTRY_COMPARE(m_sink->count(), before + 1);
    // The bytes are complete only once the printer connection has been closed.
    QVERIFY(m_sink->waitForClosed(before + 1));
    const QByteArray bytes = m_sink->connections().at(before);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes.contains(printed));
}

void TstPrintFlows::aMissingShiftIsReported()
{
    // Only the environment's shift is emptied, while g-1 stays in the database. The command must
    // report the missing shift rather than look up the stored one.
    m_core->env()->generalShift.set(Shift());
    const Outcome out = dispatch(*m_core, QStringLiteral("print_x_report"), {});
    QVERIFY(out.finished);
    QCOMPARE(texts(out), (QStringList{"Невозможно создать документ, данные повреждены", "Проверьте базу данных"}));
}

void TstPrintFlows::printsAndMarksThePrecheck()
{
    // The sink comes from printsTheReports(), so this test stops here when it is run on its own.
    QVERIFY(m_sink);
    AppEnv &env = *m_core->env();
    Order other;
    other.set_uuid(QStringLiteral("order-other"));
    // The second round selects another order while the print is under way. It also starts from an
    // order already marked by the first round, and must still print and queue once more.
    for (const bool otherSelectedMeanwhile : {false, true}) {
        // Read again in each round, because the previous one changed the stored order.
        env.order.set(storedOrder());
        const int sent = int(dispatchtest::outbox().size());
        const int printed = m_sink->count();
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        QFuture<FlowResult> future = m_core->dispatch(QStringLiteral("print_precheck"), {});
        // dispatch() has returned but its outcome has not been waited for. The run must keep to
        // the order that was selected when it was dispatched.
        if (otherSelectedMeanwhile)
            env.order.set(other);
        const Outcome out = dispatchtest::outcomeOf(future);
        QVERIFY(out.finished);
        QCOMPARE(texts(out), QStringList());
        QCOMPARE(m_sink->count(), printed + 1);
        const Order stored = storedOrder();
        QVERIFY(stored.is_printed_predcheck);
        QVERIFY(stored.updated_at > 1700000000);
        QCOMPARE(int(dispatchtest::outbox().size()), sent + 1);
        QCOMPARE(dispatchtest::outbox().last().name, QStringLiteral("order"));
        // The signal may be delivered after the outcome, so it is waited for.
        QTRY_VERIFY(!tables.isEmpty());
        if (otherSelectedMeanwhile) {
            // The finished pre-check must not put its own order back over the newer selection.
            QCOMPARE(env.order.value().uuid, other.uuid);
        } else {
            QCOMPARE(env.order.value().uuid, stored.uuid);
            // While the order is still selected, the environment's copy must receive the mark and
            // the time that were stored.
            QVERIFY(env.order.value().is_printed_predcheck);
            QCOMPARE(env.order.value().updated_at, stored.updated_at);
        }
    }
}

// A terminal whose clock is behind the order it holds (changed on a terminal
// whose clock is ahead): the pre-check's mark is stamped after the order.
void TstPrintFlows::aPrecheckOfAnOrderStoredAheadOfTheClockIsStampedAfterIt()
{
    QVERIFY(m_sink);
    AppEnv &env = *m_core->env();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Puts the order 300 seconds ahead of the clock and clears the mark left by the earlier
    // pre-check, so that the check for it further down means something.
    QVERIFY(dispatchtest::query(QStringLiteral("UPDATE \"order\" SET updated_at = ?, is_printed_predcheck = 0 "
                                               "WHERE uuid = 'order-1'"),
                                {now + 300})
                .rows.isEmpty());
    // Must follow the update, so that the selected order carries the time that lies ahead.
    env.order.set(storedOrder());
    // The clock is held at the moment used for the update, which lets the result be compared
    // exactly.
    env.setClock([now] { return QDateTime::fromSecsSinceEpoch(now); });
    const Outcome out = dispatch(*m_core, QStringLiteral("print_precheck"), {});
    // Taken back before the first comparison, because a failing QCOMPARE leaves the function and
    // the fixed clock would stay on for later tests.
    env.setClock({});
    QCOMPARE(texts(out), QStringList());
    const Order stored = storedOrder();
    QVERIFY(stored.is_printed_predcheck);
    // One second after the stored time: with the clock at 1000 the order was at 1300, so the mark
    // is stamped 1301 and not 1000.
    QCOMPARE(stored.updated_at, now + 301);
    QCOMPARE(dispatchtest::outbox().last().name, QStringLiteral("order"));
    // The outbox entry must carry the same raised time as the row.
    QCOMPARE(dispatchtest::outbox().last().body.value("updated_at").toInteger(), now + 301);
}

void TstPrintFlows::precheckWithoutASelectedOrder()
{
    m_core->env()->order.set(Order());
    dbtest::LogCapture capture;
    const Outcome out = dispatch(*m_core, QStringLiteral("print_precheck"), {});
    QCOMPARE(texts(out), (QStringList{"Не удалось напечатать предчек", "Заказ не найден"}));
    // A pre-check without an order is answered with its message but leaves no record under the
    // flow's tag, unlike a failure to print.
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[FLOW][PRINTPRECHECK]")).isEmpty());
}

// Two pre-checks of one order at once: both print and are recorded, the
// second only once the first has ended.
void TstPrintFlows::twoPrechecksOfOneOrderFollowEachOther()
{
    QVERIFY(m_sink);
    AppEnv &env = *m_core->env();
    env.order.set(storedOrder());
    const int sent = int(dispatchtest::outbox().size());
    const int printed = m_sink->count();
    QFuture<FlowResult> first = m_core->dispatch(QStringLiteral("print_precheck"), {});
    // Dispatched before the first outcome is waited for, so that the second request arrives while
    // the first is still open.
    QFuture<FlowResult> second = m_core->dispatch(QStringLiteral("print_precheck"), {});
    // Stays at -1 until the first run has ended. No real count can be negative, so the value also
    // tells whether the handler was called.
    int connectionsWhenFirstEnded = -1;
    QFutureWatcher<FlowResult> watcher;
    // Connected before setFuture(), so that the signal cannot be missed if the future has already
    // finished.
    connect(&watcher, &QFutureWatcher<FlowResult>::finished, this,
            [&] { connectionsWhenFirstEnded = m_sink->count(); });
    watcher.setFuture(first);
    const Outcome a = dispatchtest::outcomeOf(first);
    const Outcome b = dispatchtest::outcomeOf(second);
    QCOMPARE(texts(a), QStringList());
    QCOMPARE(texts(b), QStringList());
    // The watcher's signal comes through the event loop and may arrive after both outcomes.
    QTRY_VERIFY(connectionsWhenFirstEnded >= 0);
    // With 10 connections before, there must be 11 when the first run ends and 12 after the
    // second. A count of 12 here would mean that the two had overlapped.
    QCOMPARE(connectionsWhenFirstEnded, printed + 1);
    QCOMPARE(m_sink->count(), printed + 2);
    QCOMPARE(int(dispatchtest::outbox().size()), sent + 2);
    QVERIFY(storedOrder().is_printed_predcheck);
}

// A pre-check printed as a picture shows the order comment as written: its
// angle brackets are not read as markup.
void TstPrintFlows::aPrecheckAsAPictureShowsItsCommentAsWritten()
{
    // Mixes words in angle brackets, an ampersand, quotes and a real bold tag, each of which would
    // be lost or changed if the text were read as markup.
    const QString comment = QStringLiteral("Аллергия: <орехи> & <мёд>! <b>\"острое\"</b>");
    // Kept as a QVariant, so that a NULL comment can be put back as NULL.
    const QVariant before =
        dispatchtest::query(QStringLiteral("SELECT comment FROM \"order\" WHERE uuid = 'order-1'")).scalar();
    QSqlQuery change(QSqlDatabase::database());
    QVERIFY(change.prepare(QStringLiteral("UPDATE \"order\" SET comment = ? WHERE uuid = 'order-1'")));
    change.addBindValue(comment);
    QVERIFY(change.exec());
    // A sink of its own on another loopback address keeps this ticket apart from the connections
    // counted by the shared one.
    printtest::RawSink printer(0, "127.0.107.2");
    QVERIFY(printer.isListening());
    QSqlQuery clear(QSqlDatabase::database());
    // Removes the text printer, so that the pre-check goes only to the one that prints pictures.
    QVERIFY(clear.exec(QStringLiteral("DELETE FROM printer")));
    const QJsonObject data{{"ip_address", "127.0.107.2"}, {"ip_port", int(printer.port())}, {"type_print", "image"},
                           {"tape_width_pix", 512},        {"tape_width", 80},              {"chunks_delay_ms", 5},
                           {"connect_timeout_ms", 300},    {"for_predcheck", true}};
    QVERIFY(testsupport::insertRow(QSqlDatabase::database(), "printer",
                                   {{"uuid", "p-picture"},
                                    {"type", "pos"},
                                    {"name", "Картинкой"},
                                    {"data", QString::fromUtf8(QJsonDocument(data).toJson())},
                                    {"created_at", 100},
                                    {"updated_at", 100}}));
    auto *print = static_cast<Printing::PrintService *>(m_core->services().printService);
    QVERIFY(testsupport::waitForFinished(print->factory()->update()));
    QCOMPARE(print->factory()->rowCount(), 1);

    // Selected after the update above, so that the order in the environment carries the new
    // comment.
    m_core->env()->order.set(storedOrder());
    const Outcome out = dispatch(*m_core, QStringLiteral("print_precheck"), {});
    QCOMPARE(texts(out), QStringList());
    QVERIFY(printer.waitFor([&] { return printer.closedCount() == 1; }));
    const QByteArray bytes = printer.connections().first();
    const printtest::EscPosTicket read = printtest::readEscPos(bytes);
    // The reader must have recognised every command in the stream, otherwise the picture taken
    // from it could be incomplete.
    QCOMPARE(read.unknown, QList<QByteArray>());
    // One bit per dot: a tape 512 dots wide gives rows of 64 bytes.
    QCOMPARE(read.rasterRowBytes, 512 / 8);
    const QImage raster = printtest::rasterImage(read);
    QVERIFY2(raster.height() < 2000, QByteArray::number(raster.height()).constData());
    // The comment closes the pre-check, under a rule.
    QString why;
    // Compares the end of the printed picture with the expected text, and why supplies the message
    // if they differ.
    QVERIFY2(printtest::endsWithText(raster, QStringLiteral("Комментарий: ") + comment, &why), qPrintable(why));

    // The other tests' printer and order as they were.
    QVERIFY(clear.exec(QStringLiteral("DELETE FROM printer")));
    if (m_sink)
        QVERIFY(addXReportPrinter(m_sink->port()));
    QSqlQuery restore(QSqlDatabase::database());
    QVERIFY(restore.prepare(QStringLiteral("UPDATE \"order\" SET comment = ? WHERE uuid = 'order-1'")));
    restore.addBindValue(before);
    QVERIFY(restore.exec());
}

QTEST_MAIN(TstPrintFlows)
#include "tst_printflows.moc"
