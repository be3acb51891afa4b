/*
 * Drives the register driver against an emulator in the same process, mostly over a serial line,
 * and checks what each task answers when one exchange on that line goes wrong. A test picks the
 * kind of fault in lineFault and the command it strikes in the faultAt predicate, then queues
 * tasks with addTask and waits on their futures. It then holds the answers against the emulator's
 * own record in kkt.reg and its lists of commands. The emulator is started before the device is
 * built, because the device's settings take the port or path from it. The common demand is that a
 * sale's answer agrees with what the register really made, and that no receipt stays open where
 * the line still works.
 */
#include <QSignalSpy>
#include <QTest>

#include "kkt/device/kktfamilies.h"
#include "kkt/nordek/nordekdriver.h"
#include "kkt/nordek/nordekkktdevice.h"
#include "kkt/printing/kktprinter.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"
#include "../printing/printingtestdocument.h"
#include "memorykktlist.h"
#include "nordekemulator.h"
#include "nordeksale.h"

using nordektest::NordekEmulator;
using LineFault = NordekEmulator::LineFault;
using PromiseAnswer = Kkt::IDevice::PromiseAnswer;

namespace {

// Callers wrap this in QVERIFY, so a task that never answers fails the test; going straight to
// result() would block on the unfinished future.
template<typename T>
bool lineWait(const QFuture<T> &future, int timeoutMs = 15000)
{
    return nordektest::waitFor(future, timeoutMs);
}

// Three lines, 23000 in cash.
QSharedPointer<nordektest::CashSale> lineSale()
{
    // The names matter as well as the sums. The second one is the trigger for the faults at an
    // item, and all three are compared in this order with the document's items, so renaming a line
    // means changing those places too.
    return QSharedPointer<nordektest::CashSale>::create(QList<nordektest::SaleLine>{
        {QStringLiteral("Борщ"), 10000}, {QStringLiteral("Котлета"), 8000}, {QStringLiteral("Компот"), 5000}});
}

// Counts entries of kkt.reg.ran by their beginning. The match is case-sensitive, so a prefix must
// be spelled as the driver sends it ("<Do SHIFT", "<DO CHECK", "<Add CASH"). A misspelt one counts
// 0, which an upper-bound check would accept.
int ranCount(const NordekEmulator &kkt, const QString &prefix)
{
    int n = 0;
    for (const QString &command : kkt.reg.ran)
        n += command.startsWith(prefix) ? 1 : 0;
    return n;
}

// The register of the emulator's serial line, with short line times and the
// given settle time.
std::unique_ptr<Nordek::KktDevice> serialDevice(const NordekEmulator &kkt, int settleMs = 3000)
{
    auto device = std::make_unique<Nordek::KktDevice>(
        QJsonObject{{"name", "Nordek COM"}, {"com_file", kkt.serialPath()}, {"baud_rate", "115200"}});
    // The limit on state reads in settleEndsWhenTheCancelIsLost divides the settle time by this
    // 500, so the two must change together.
    device->transport()->setAnswerTimeout(500);
    device->transport()->setQuietTime(150);
    device->setSettleTime(settleMs);
    return device;
}

// An answer without warnings gives an empty object, so callers can read a flag from it and get
// false without first asking whether the key exists.
QJsonObject answerWarnings(const PromiseAnswer &answer)
{
    return answer.answer.object().value("warnings").toObject();
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. The
// emulator and the device are locals of the slot, so no state passes from one row to the next.
class TstNordekLineFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saleOnAFaultyLine_data();
    void saleOnAFaultyLine();
    void cancelAfterAnUnknownOutcomeGoesFirst();
    void printFailsAfterTheClosing_data();
    void printFailsAfterTheClosing();
    void settleEndsWhenTheCancelIsLost_data();
    void settleEndsWhenTheCancelIsLost();
    void cleanSaleAndCashIn_data();
    void cleanSaleAndCashIn();
};

// Crosses seven faults with three points of the sale, which makes 21 rows.
void TstNordekLineFaults::saleOnAFaultyLine_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("point");
    // "made": the sale succeeds with the register's document; "failed": it
    // fails, nothing made; "unknown": the register made it, its answer lost.
    QTest::addColumn<QString>("outcome");
    // The number of cancels the register must have counted. In a sale that is not made, a number
    // above zero also requires the receiptCancelled warning in its answer.
    QTest::addColumn<int>("cancels");

    const QList<QPair<const char *, LineFault>> faults{
        {"twice", LineFault::Twice},       {"copy ahead, slow register", LineFault::CopyAhead},
        {"noise", LineFault::NoiseAround}, {"late", LineFault::Late},
        {"line cut", LineFault::Cut},      {"power loss", LineFault::PowerLoss},
        {"refusal", LineFault::Refuse},
    };
    struct Expect
    {
        QString outcome;
        int cancels;
    };
    // Noise is ridden out at all three points. The other faults at the opening or an item fail the
    // sale, with a cancel where a receipt was left open: a refused opening expects 0, a refused
    // item 1. An answer lost at the closing gives "unknown" and no cancel, because the document
    // already exists.
    const QHash<QString, QList<Expect>> expected{
        // opening, item, closing
        {"twice", {{"failed", 1}, {"failed", 1}, {"made", 0}}},
        {"copy ahead, slow register", {{"failed", 1}, {"failed", 1}, {"made", 0}}},
        {"noise", {{"made", 0}, {"made", 0}, {"made", 0}}},
        {"late", {{"failed", 1}, {"failed", 1}, {"unknown", 0}}},
        {"line cut", {{"failed", 1}, {"failed", 1}, {"unknown", 0}}},
        {"power loss", {{"failed", 0}, {"failed", 1}, {"failed", 1}}},
        {"refusal", {{"failed", 0}, {"failed", 1}, {"failed", 1}}},
    };
    const QStringList points{"opening", "item", "closing"};
    for (const auto &fault : faults) {
        for (int i = 0; i < points.size(); ++i) {
            // The keys must equal the names in the fault list exactly, and each list needs three
            // entries. A key that is not found yields an empty list, and at(i) on that is out of
            // range.
            const Expect e = expected.value(fault.first).at(i);
            // Values go in the order of the addColumn calls and must have the type of their
            // column, hence the enum cast to int here and back to LineFault in the test.
            QTest::addRow("%s at the %s", fault.first, qPrintable(points.at(i)))
                << int(fault.second) << points.at(i) << e.outcome << e.cancels;
        }
    }
}

void TstNordekLineFaults::saleOnAFaultyLine()
{
    QFETCH(int, fault);
    QFETCH(QString, point);
    QFETCH(QString, outcome);
    QFETCH(int, cancels);

    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    kkt.stateful = true;
    kkt.lineFault = LineFault(fault);
    // The point is captured by value and the emulator by reference, since the closing's test needs
    // the register's state at the moment the command arrives.
    kkt.faultAt = [&kkt, point](const QString &command) {
        if (point == QStringLiteral("opening"))
            return command.startsWith(QStringLiteral("<DO CHECK='OPEN'"));
        // The second of three lines, so the receipt is already under way when the fault strikes.
        if (point == QStringLiteral("item"))
            return command.contains(QStringLiteral("<Name>Котлета</Name>"));
        // The cash-in ends with the same CLOSE command, but with open at 2. Asking for 1 keeps the
        // fault on the receipt's closing.
        return command == QStringLiteral("<DO CHECK='CLOSE'/>") && kkt.reg.open == 1;
    };

    const std::unique_ptr<Nordek::KktDevice> device = serialDevice(kkt);

    auto shift = QSharedPointer<Kkt::OpenShiftTask>::create();
    shift->cashierName = QStringLiteral("Кассир");
    auto cashIn = QSharedPointer<Kkt::CashInTask>::create();
    cashIn->sum = 5000;
    // What the register holds open when the cash-in and the status read
    // come to it.
    int openAtCashIn = -1;
    // Both start at -1, so a command that never arrives fails the comparison with 0.
    int openAtStatus = -1;
    // The handler sees the register before the command takes effect, which is why 0 can be
    // expected at the very command that starts the cash document. Each match overwrites the last,
    // so the value compared belongs to the latest such command.
    kkt.onCommand = [&](const QString &command) {
        if (command == QStringLiteral("<DO CHECK='TXT'/>"))
            openAtCashIn = kkt.reg.open;
        if (command == QStringLiteral("<GET INFO='0'/>"))
            openAtStatus = kkt.reg.open;
    };
    // The four tasks are queued back to back before the first wait, so the cash-in and the status
    // read stand behind the sale while it recovers. That is what shows whether recovery finishes
    // before the next task starts.
    const QFuture<PromiseAnswer> opened = device->addTask(shift);
    const QFuture<PromiseAnswer> sold = device->addTask(lineSale());
    const QFuture<PromiseAnswer> deposited = device->addTask(cashIn);
    const QFuture<PromiseAnswer> status = device->addTask(device->statusCommand(), true);

    QVERIFY(lineWait(opened));
    QCOMPARE(opened.result().errorCode, 0);
    QVERIFY(lineWait(sold));
    const PromiseAnswer sale = sold.result();
    QVERIFY(lineWait(deposited));
    const PromiseAnswer cash = deposited.result();
    QVERIFY(lineWait(status));
    // No receipt is open after the sale's task, nor after the next one.
    QCOMPARE(openAtCashIn, 0);
    QCOMPARE(openAtStatus, 0);
    QCOMPARE(kkt.reg.open, 0);

    // Without this a row would pass as a clean sale if the predicate matched no command.
    QVERIFY(kkt.faultFired);
    // Nothing ran twice.
    QCOMPARE(ranCount(kkt, "<Do SHIFT='OPEN'/>"), 1);
    // These are upper bounds because a failed sale may stop before it reaches the command.
    QVERIFY(ranCount(kkt, "<DO CHECK='OPEN'") <= 1);
    // The total alone would accept one line added twice in a sale that stopped early, so each name
    // is also checked by itself below.
    QVERIFY(ranCount(kkt, "<ADD Item=") <= 3);
    for (const char *name : {"Борщ", "Котлета", "Компот"})
        QVERIFY(kkt.reg.ran.filter(QString::fromUtf8(name)).size() <= 1);
    QVERIFY(ranCount(kkt, "<DO CHECK='PAY'") <= 1);
    QVERIFY(kkt.reg.receipts() <= 1);
    QCOMPARE(ranCount(kkt, "<Add CASH="), 1);
    QCOMPARE(kkt.reg.cancelled, cancels);

    // The sale: success only with the register's document of three lines
    // and 23000.
    if (outcome == QStringLiteral("made")) {
        QCOMPARE(sale.errorCode, 0);
        QCOMPARE(kkt.reg.receipts(), 1);
        const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(device->deviceType);
        const SellAnswerData data = parser->sellAnswereParser(sale.answer.object());
        QCOMPARE(data.total, 23000.0);
        // Document 0 comes from the shift opened at the start, so the receipt is at index 1.
        QCOMPARE(data.documentNumber, kkt.reg.documents.at(1).fd);
    } else {
        QVERIFY(sale.errorCode != 0);
        QCOMPARE(sale.outcomeUnknown, outcome == QStringLiteral("unknown"));
        // Unknown does not mean absent: in those rows the register holds one receipt although the
        // sale reports an error.
        QCOMPARE(kkt.reg.receipts(), outcome == QStringLiteral("unknown") ? 1 : 0);
        QCOMPARE(sale.answer.object().value("warnings").toObject().value("receiptCancelled").toBool(), cancels > 0);
        // A refusal has to reach the caller with its exact code, while for the other faults any
        // nonzero code will do.
        if (fault == int(LineFault::Refuse))
            QCOMPARE(sale.errorCode, 34);
    }
    // This covers the unknown rows too: a receipt whose answer was lost must still be complete.
    if (kkt.reg.receipts() == 1) {
        const auto receipt = kkt.reg.documents.at(1);
        QCOMPARE(receipt.kind, QStringLiteral("receipt"));
        QCOMPARE(receipt.items, (QStringList{"Борщ", "Котлета", "Компот"}));
        QCOMPARE(receipt.total, 23000);
    }

    // The cash-in behind it has its own answer.
    QCOMPARE(cash.errorCode, 0);
    QCOMPARE(kkt.reg.documents.last().kind, QStringLiteral("cash"));
    QCOMPARE(kkt.reg.documents.last().total, 5000);
    QCOMPARE(status.result().errorCode, 0);
    QCOMPARE(device->shiftStateName(), QStringLiteral("opened"));
}

void TstNordekLineFaults::cancelAfterAnUnknownOutcomeGoesFirst()
{
    // An X report whose answer is lost on a register with a receipt left
    // open: the state read comes first, and the cancel it decides runs
    // before the cash-in already waiting.
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    kkt.stateful = true;
    kkt.reg.shiftOpen = true;
    // Written straight into the register, so the driver has started no receipt itself and can
    // learn of this one only by asking for the state.
    kkt.reg.open = 1;
    kkt.lineFault = LineFault::Cut;
    kkt.cutMs = 0;
    kkt.faultAt = [](const QString &command) { return command == QStringLiteral("<MAKE REPORT='X'/>"); };
    // Built without serialDevice, so the settle time is the device's own default.
    Nordek::KktDevice device(QJsonObject{{"com_file", kkt.serialPath()}, {"baud_rate", "115200"}});
    device.transport()->setAnswerTimeout(500);
    device.transport()->setQuietTime(150);
    auto cashIn = QSharedPointer<Kkt::CashInTask>::create();
    cashIn->sum = 5000;
    const QFuture<PromiseAnswer> report = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    const QFuture<PromiseAnswer> deposited = device.addTask(cashIn);
    QVERIFY(lineWait(report));
    QVERIFY(report.result().outcomeUnknown);
    QVERIFY(lineWait(deposited));
    QCOMPARE(deposited.result().errorCode, 0);
    const qsizetype state = kkt.commands.indexOf("<GET DOC='0'/>");
    // Three neighbouring commands are compared, which proves that nothing slips in between the
    // state read and the cancel it leads to.
    QCOMPARE(kkt.commands.mid(state, 3), (QStringList{"<GET DOC='0'/>", "<DO CHECK='CANCEL'/>", "<SET TIMEZONE='1'/>"}));
    QVERIFY(kkt.commands.indexOf("<DO CHECK='TXT'/>") > kkt.commands.indexOf("<DEVICE JOB='1'/>"));
    QCOMPARE(kkt.reg.cancelled, 1);
    QCOMPARE(kkt.reg.documents.last().kind, QStringLiteral("cash"));
}

// Two kinds of document, each with its print left alone, refused, or carried out with the answer
// lost.
void TstNordekLineFaults::printFailsAfterTheClosing_data()
{
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<int>("fault");
    QTest::addRow("ticket printed") << true << int(LineFault::None);
    QTest::addRow("ticket, print refused") << true << int(LineFault::Refuse);
    QTest::addRow("ticket, print's answer lost") << true << int(LineFault::Cut);
    QTest::addRow("sale printed") << false << int(LineFault::None);
    QTest::addRow("sale, print refused") << false << int(LineFault::Refuse);
    QTest::addRow("sale, print's answer lost") << false << int(LineFault::Cut);
}

// A kitchen ticket on a register used as a printer is a text document that
// exists to be printed: its print refused fails it, its print's answer lost
// leaves it unknown, and either way the printer reports it not printed. A
// sale is made once closed: it succeeds, and says when it was not printed.
void TstNordekLineFaults::printFailsAfterTheClosing()
{
    QFETCH(bool, ticket);
    QFETCH(int, fault);
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    kkt.stateful = true;
    // Setting the flag directly makes no shift document, so the text document or receipt of this
    // test is the first one at the register.
    kkt.reg.shiftOpen = true;
    kkt.lineFault = LineFault(fault);
    kkt.cutMs = 0;
    // PRINT is a command of its own after the closing, so the fault strikes when the document is
    // already made.
    kkt.faultAt = [](const QString &command) { return command == QStringLiteral("<PRINT/>"); };

    printtest::MemoryKktList kkts;
    // After release() the smart pointer no longer deletes the device, and the raw pointer goes
    // into the list the printer is given. The uuid set next must equal the printer's kkt_uuid
    // setting.
    Nordek::KktDevice *device = serialDevice(kkt).release();
    device->uuid = QStringLiteral("nordek-kitchen");
    kkts.add(device);
    // print() hands the test no future, so the register's answer is taken from this signal: task,
    // answer, code. The spy must exist before printing starts.
    QSignalSpy executed(device, &Kkt::IDevice::_taskExecuted);
    // What the caller may claim, not what happened on paper: with the answer lost this is false,
    // yet the register did print, as the checks of its document's printed flag expect.
    const bool printed = fault == int(LineFault::None);

    if (ticket) {
        Printing::KktPrinter printer(QJsonObject{{"type", "kkt"},
                                                 {"name", "Кухня на кассе"},
                                                 {"kkt_uuid", "nordek-kitchen"},
                                                 {"type_print", "text"}},
                                     &kkts);
        QSignalSpy finished(&printer, &Printing::IPrinterDevice::printingFinished);
        auto doc = QSharedPointer<PrintingTestDocument>::create(Printing::DocDepartment);
        doc->add(new Printing::Text(QStringLiteral("Стол 5"))).add(new Printing::Text(QStringLiteral("Борщ x2")));
        printer.print(doc);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(finished.at(0).at(1).toBool(), printed);

        // The register's answer to the print task.
        int code = -100;
        QJsonDocument answer;
        for (const QList<QVariant> &report : std::as_const(executed)) {
            if (report.at(0).value<QSharedPointer<Kkt::ITask>>().dynamicCast<Kkt::PrintTask>()) {
                // The code still holds its starting value only until the first print task is seen,
                // so a second one fails here.
                QCOMPARE(code, -100);
                code = report.at(2).toInt();
                answer = report.at(1).value<QJsonDocument>();
            }
        }
        if (fault == int(LineFault::Refuse))
            QCOMPARE(code, 34);
        else
            QCOMPARE(code != 0, !printed);
        QCOMPARE(Kkt::IDevice::isOutcomeUnknown(answer), fault == int(LineFault::Cut));
        // The register made the text document once, and printed it unless
        // it refused.
        QCOMPARE(kkt.reg.documents.size(), 1);
        QCOMPARE(kkt.reg.documents.at(0).kind, QStringLiteral("text"));
        QCOMPARE(kkt.reg.documents.at(0).items, (QStringList{"Стол 5", "Борщ x2"}));
        QCOMPARE(kkt.reg.documents.at(0).printed, fault != int(LineFault::Refuse));
    } else {
        const QFuture<PromiseAnswer> sold = device->addTask(lineSale());
        QVERIFY(lineWait(sold));
        const PromiseAnswer sale = sold.result();
        QCOMPARE(sale.errorCode, 0);
        QVERIFY(!sale.outcomeUnknown);
        // Set for a lost answer as well as a refusal, because the driver cannot tell that the
        // paper came out.
        QCOMPARE(answerWarnings(sale).value("notPrinted").toBool(), !printed);
        QVERIFY(!answerWarnings(sale).contains("receiptCancelled"));
        const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(device->deviceType);
        const SellAnswerData data = parser->sellAnswereParser(sale.answer.object());
        QCOMPARE(kkt.reg.receipts(), 1);
        QCOMPARE(data.documentNumber, kkt.reg.documents.last().fd);
        QCOMPARE(data.total, 23000.0);
        QCOMPARE(kkt.reg.documents.last().printed, fault != int(LineFault::Refuse));
    }
    // The fault must fire in the four rows that have one and stay silent in the other two.
    QCOMPARE(kkt.faultFired, !printed);
    // A print that failed or went unanswered is not sent again, which could put the document on
    // paper twice.
    QCOMPARE(kkt.commands.count("<PRINT/>"), 1);
    QCOMPARE(kkt.reg.open, 0);
    QCOMPARE(kkt.reg.cancelled, 0);
}

// Two ways for a receipt to go wrong while it is open: an item is refused, or the register's total
// is not the sale's sum.
void TstNordekLineFaults::settleEndsWhenTheCancelIsLost_data()
{
    QTest::addColumn<bool>("itemRefused");
    QTest::addRow("item refused, cancel lost") << true;
    QTest::addRow("register's total differs, cancel lost") << false;
}

// A receipt refused inside, whose cancel then gets no answer on a line gone
// dark: the state is read until the settle time is up, and the sale answers
// that its outcome is unknown.
void TstNordekLineFaults::settleEndsWhenTheCancelIsLost()
{
    QFETCH(bool, itemRefused);
    constexpr int settleMs = 2000;
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    kkt.stateful = true;
    kkt.reg.shiftOpen = true;
    if (itemRefused) {
        kkt.lineFault = LineFault::Refuse;
        kkt.faultAt = [](const QString &command) { return command.contains(QStringLiteral("<Name>Котлета</Name>")); };
    } else {
        // The sale adds up to 10000 + 8000 + 5000 = 23000, so a total of 15000 makes the driver
        // back out before any payment.
        kkt.responder = [](const QString &command) {
            return command == QStringLiteral("<DO CHECK='TOTAL'/>") ? QStringLiteral("<OK TOTAL='15000'/>") : QString();
        };
    }
    // From the cancel onwards nothing is answered, the state reads included, and these commands
    // are collected in kkt.lost.
    kkt.darkFrom = [](const QString &command) { return command == QStringLiteral("<DO CHECK='CANCEL'/>"); };
    const std::unique_ptr<Nordek::KktDevice> device = serialDevice(kkt, settleMs);

    const QFuture<PromiseAnswer> sold = device->addTask(lineSale());
    // It answers at all (a settle that never ends never does).
    QVERIFY(lineWait(sold, 30000));
    const PromiseAnswer sale = sold.result();
    QVERIFY(sale.errorCode != 0);
    // With no answer to the cancel or to any state read, the driver cannot know whether the
    // receipt is still open, so a plain failure would claim too much.
    QVERIFY(sale.outcomeUnknown);
    // The cancel being first in the list shows that every command before it was answered. value(0)
    // gives an empty string on an empty list, so the test fails there and does not read out of
    // range.
    QCOMPARE(kkt.lost.value(0), QStringLiteral("<DO CHECK='CANCEL'/>"));
    // The cancel's own wait, then state reads for the settle time: each
    // waits for its answer, so only a few go out (a slow machine sends
    // fewer, never more).
    const qsizetype reads = kkt.lost.count("<GET DOC='0'/>");
    // With a settle time of 2000 and 500 for each unanswered read, four reads fit; the two extra
    // make the limit 6.
    QVERIFY2(reads >= 1 && reads <= settleMs / 500 + 2, qPrintable(QString::number(reads)));
    // Nothing was closed or paid; the cancel went out once.
    QCOMPARE(kkt.reg.receipts(), 0);
    QCOMPARE(kkt.commands.count("<DO CHECK='CANCEL'/>"), 1);
    // This looks at the commands received, not those run, so even an attempt to pay would show.
    QCOMPARE(kkt.commands.filter(QStringLiteral("<DO CHECK='PAY'")).size(), 0);
}

void TstNordekLineFaults::cleanSaleAndCashIn_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("plain");
    for (const bool serial : {false, true}) {
        QTest::addRow("%s, today's register", serial ? "serial" : "TCP") << serial << false;
        QTest::addRow("%s, total answered plainly, cash closing with its document", serial ? "serial" : "TCP")
            << serial << true;
    }
}

// A register that answers the receipt total with a plain success and a cash
// document's closing with the document's data makes a clean sale and a
// cash-in like any other.
void TstNordekLineFaults::cleanSaleAndCashIn()
{
    QFETCH(bool, serial);
    QFETCH(bool, plain);
    NordekEmulator kkt;
    kkt.stateful = true;
    kkt.reg.subtotalPlain = plain;
    kkt.reg.cashClosingWithDocument = plain;
    // Declared after the emulator and therefore destroyed before it, so the device never outlives
    // the register it talks to.
    std::unique_ptr<Nordek::KktDevice> device;
    if (serial) {
        QVERIFY(kkt.startSerial());
        device = serialDevice(kkt);
    } else {
        QVERIFY(kkt.listenTcp());
        device = std::make_unique<Nordek::KktDevice>(QJsonObject{{"name", "Nordek TCP"},
                                                                 {"interface", "tcp/ip"},
                                                                 {"ip", "127.0.0.1"},
                                                                 {"ip_port", QString::number(kkt.port())}});
        // Only the quiet time is shortened here; the answer and settle times keep the device's
        // defaults, unlike on the serial line.
        device->transport()->setQuietTime(150);
    }
    // A log of each total and closing with the open state at that moment, so one comparison checks
    // their order, their number and the document they belonged to.
    QStringList held;
    kkt.onCommand = [&held, &kkt](const QString &command) {
        if (command == QStringLiteral("<DO CHECK='TOTAL'/>") || command == QStringLiteral("<DO CHECK='CLOSE'/>"))
            held << command + QStringLiteral(" open=") + QString::number(kkt.reg.open);
    };

    auto shift = QSharedPointer<Kkt::OpenShiftTask>::create();
    shift->cashierName = QStringLiteral("Кассир");
    auto cashIn = QSharedPointer<Kkt::CashInTask>::create();
    cashIn->sum = 5000;
    const QFuture<PromiseAnswer> opened = device->addTask(shift);
    const QFuture<PromiseAnswer> sold = device->addTask(lineSale());
    const QFuture<PromiseAnswer> deposited = device->addTask(cashIn);
    QVERIFY(lineWait(opened));
    QCOMPARE(opened.result().errorCode, 0);
    QVERIFY(lineWait(sold));
    QVERIFY(lineWait(deposited));

    const PromiseAnswer sale = sold.result();
    QVERIFY2(sale.errorCode == 0, qPrintable(sale.error + sale.detail));
    // No warnings at all are allowed here, neither notPrinted nor receiptCancelled.
    QVERIFY(answerWarnings(sale).isEmpty());
    const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(device->deviceType);
    const SellAnswerData data = parser->sellAnswereParser(sale.answer.object());
    QCOMPARE(data.total, 23000.0);
    QCOMPARE(data.documentNumber, kkt.reg.documents.at(1).fd);
    const PromiseAnswer cash = deposited.result();
    QVERIFY2(cash.errorCode == 0, qPrintable(cash.error + cash.detail));
    QVERIFY(!cash.outcomeUnknown);

    // The register held the receipt's open when asked its total, and made
    // both documents once; nothing was cancelled.
    QCOMPARE(held, (QStringList{"<DO CHECK='TOTAL'/> open=1", "<DO CHECK='CLOSE'/> open=1",
                                   "<DO CHECK='CLOSE'/> open=2"}));
    // The shift, the receipt and the cash-in make one document each, hence 3 in all and the
    // indexes 1 and 2 below.
    QCOMPARE(kkt.reg.documents.size(), 3);
    QCOMPARE(kkt.reg.documents.at(1).kind, QStringLiteral("receipt"));
    QCOMPARE(kkt.reg.documents.at(1).items, (QStringList{"Борщ", "Котлета", "Компот"}));
    QCOMPARE(kkt.reg.documents.at(1).total, 23000);
    QCOMPARE(kkt.reg.documents.at(2).kind, QStringLiteral("cash"));
    QCOMPARE(kkt.reg.documents.at(2).total, 5000);
    QCOMPARE(kkt.reg.cancelled, 0);
    // Looks for the command itself, since a needless cancel might leave the register's count at 0.
    QVERIFY(!kkt.commands.contains("<DO CHECK='CANCEL'/>"));
    QCOMPARE(kkt.reg.open, 0);
}

// Gives the test an event loop without a GUI. The moc file has to be included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstNordekLineFaults)
#include "tst_nordeklinefaults.moc"
