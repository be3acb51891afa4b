#include <QElapsedTimer>
#include <QTest>

#include "kkt/device/kktfamilies.h"
#include "kkt/nordek/nordekdriver.h"
#include "kkt/nordek/nordekkktdevice.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"
#include "nordekemulator.h"
#include "nordeksale.h"

using nordektest::NordekEmulator;
using LineFault = NordekEmulator::LineFault;
using PromiseAnswer = Kkt::IDevice::PromiseAnswer;

namespace {

template<typename T>
bool lineWait(const QFuture<T> &future, int timeoutMs = 15000)
{
    return nordektest::waitFor(future, timeoutMs);
}

// Three lines, 23000 in cash.
QSharedPointer<nordektest::CashSale> lineSale()
{
    return QSharedPointer<nordektest::CashSale>::create(QList<nordektest::SaleLine>{
        {QStringLiteral("Борщ"), 10000}, {QStringLiteral("Котлета"), 8000}, {QStringLiteral("Компот"), 5000}});
}

int ranCount(const NordekEmulator &kkt, const QString &prefix)
{
    int n = 0;
    for (const QString &command : kkt.reg.ran)
        n += command.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

class TstNordekLineFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saleOnAFaultyLine_data();
    void saleOnAFaultyLine();
    void cancelAfterAnUnknownOutcomeGoesFirst();
};

void TstNordekLineFaults::saleOnAFaultyLine_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("point");
    // "made": the sale succeeds with the register's document; "failed": it
    // fails, nothing made; "unknown": the register made it, its answer lost.
    QTest::addColumn<QString>("outcome");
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
            const Expect e = expected.value(fault.first).at(i);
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
    kkt.faultAt = [&kkt, point](const QString &command) {
        if (point == QStringLiteral("opening"))
            return command.startsWith(QStringLiteral("<DO CHECK='OPEN'"));
        if (point == QStringLiteral("item"))
            return command.contains(QStringLiteral("<Name>Котлета</Name>"));
        return command == QStringLiteral("<DO CHECK='CLOSE'/>") && kkt.reg.open == 1;
    };

    Nordek::KktDevice device(QJsonObject{{"name", "Nordek COM"}, {"com_file", kkt.serialPath()}, {"baud_rate", "115200"}});
    device.transport()->setAnswerTimeout(500);
    device.transport()->setQuietTime(150);
    device.setSettleTime(3000);

    auto shift = QSharedPointer<Kkt::OpenShiftTask>::create();
    shift->cashierName = QStringLiteral("Кассир");
    auto cashIn = QSharedPointer<Kkt::CashInTask>::create();
    cashIn->sum = 5000;
    // What the register holds open when the cash-in and the status read
    // come to it.
    int openAtCashIn = -1;
    int openAtStatus = -1;
    kkt.onCommand = [&](const QString &command) {
        if (command == QStringLiteral("<DO CHECK='TXT'/>"))
            openAtCashIn = kkt.reg.open;
        if (command == QStringLiteral("<GET INFO='0'/>"))
            openAtStatus = kkt.reg.open;
    };
    const QFuture<PromiseAnswer> opened = device.addTask(shift);
    const QFuture<PromiseAnswer> sold = device.addTask(lineSale());
    const QFuture<PromiseAnswer> deposited = device.addTask(cashIn);
    const QFuture<PromiseAnswer> status = device.addTask(device.statusCommand(), true);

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

    QVERIFY(kkt.faultFired);
    // Nothing ran twice.
    QCOMPARE(ranCount(kkt, "<Do SHIFT='OPEN'/>"), 1);
    QVERIFY(ranCount(kkt, "<DO CHECK='OPEN'") <= 1);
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
        const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(device.deviceType);
        const SellAnswerData data = parser->sellAnswereParser(sale.answer.object());
        QCOMPARE(data.total, 23000.0);
        QCOMPARE(data.documentNumber, kkt.reg.documents.at(1).fd);
    } else {
        QVERIFY(sale.errorCode != 0);
        QCOMPARE(sale.outcomeUnknown, outcome == QStringLiteral("unknown"));
        QCOMPARE(kkt.reg.receipts(), outcome == QStringLiteral("unknown") ? 1 : 0);
        QCOMPARE(sale.answer.object().value("warnings").toObject().value("receiptCancelled").toBool(), cancels > 0);
        if (fault == int(LineFault::Refuse))
            QCOMPARE(sale.errorCode, 34);
    }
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
    QCOMPARE(device.shiftStateName(), QStringLiteral("opened"));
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
    kkt.reg.open = 1;
    kkt.lineFault = LineFault::Cut;
    kkt.cutMs = 0;
    kkt.faultAt = [](const QString &command) { return command == QStringLiteral("<MAKE REPORT='X'/>"); };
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
    QCOMPARE(kkt.commands.mid(state, 3), (QStringList{"<GET DOC='0'/>", "<DO CHECK='CANCEL'/>", "<SET TIMEZONE='1'/>"}));
    QVERIFY(kkt.commands.indexOf("<DO CHECK='TXT'/>") > kkt.commands.indexOf("<DEVICE JOB='1'/>"));
    QCOMPARE(kkt.reg.cancelled, 1);
    QCOMPARE(kkt.reg.documents.last().kind, QStringLiteral("cash"));
}

QTEST_GUILESS_MAIN(TstNordekLineFaults)
#include "tst_nordeklinefaults.moc"
