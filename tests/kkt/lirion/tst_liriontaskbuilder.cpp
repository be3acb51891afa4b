/*
 * Checks the JSON that Lirion::TaskBuilder makes from tasks: receipts, shift and cash operations,
 * custom bodies, marking-code commands and printed documents. A test fills a task, hands it to
 * fromITask() and compares the returned object, so no device is needed. Money goes in as whole
 * hundredths and is expected as a decimal number, 15050 as 150.5. The expected password is read
 * through lirionPassword() and not written out, so the expectations follow the configured value.
 */
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "kkt/device/factorypasswords.h"
#include "kkt/lirion/liriontaskbuilder.h"
#include "kkt/printing/abstractprintabledocument.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"
#include "../printing/printingtestdocument.h"

namespace {

// Adds only a public default constructor to the base task, which lets QSharedPointer::create()
// build a sale whose fields each test then sets.
class LirionSale : public Kkt::BaseSellTask
{
public:
    LirionSale() = default;
};

// Builds a line with valid defaults, so a test changes only what it is about. The amount is in
// hundredths and serves as both price and total, which agree because the quantity is 1. Unit 796
// is the one expected as "piece" in receiptLines().
Kkt::ReceiptItem *lirionLine(const QString &name, qint64 amount)
{
    auto *line = new Kkt::ReceiptItem();
    line->name = name;
    line->price_amount = amount;
    line->total_amount = amount;
    line->quantity = 1;
    line->vat = QStringLiteral("vat20");
    line->measurement_code = 796;
    line->payment_object = 1;
    return line;
}

// The same source serves every expectation about the password, so a changed factory value needs no
// edit in the tests.
int lirionPassword()
{
    return Kkt::factoryPasswords().sysAdminPassword;
}

} // namespace

class TstLirionTaskBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void receiptOperations_data();
    void receiptOperations();
    void receiptContent();
    void receiptLines_data();
    void receiptLines();
    void tasksWithoutReceipt_data();
    void tasksWithoutReceipt();
    void customBodies();
    void markingTasks();
    void printItems();
};

void TstLirionTaskBuilder::receiptOperations_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<QString>("task");

    QTest::newRow("sale") << "full" << false << "sell";
    QTest::newRow("return with correction") << "return" << true << "sellReturnCorrection";
    QTest::newRow("purchase") << "buy" << false << "buy";
    QTest::newRow("purchase return correction") << "buy_return" << true << "buyReturnCorrection";
    // An unknown type falls back to a plain sale and loses the correction flag as well: "gift"
    // with correction set gives "sell", not "sellCorrection".
    QTest::newRow("unknown type with correction") << "gift" << true << "sell";
}

void TstLirionTaskBuilder::receiptOperations()
{
    QFETCH(QString, type);
    QFETCH(bool, correction);
    QFETCH(QString, task);

    auto sale = QSharedPointer<LirionSale>::create();
    sale->type = type;
    sale->isCorrection = correction;
    const QJsonObject json = Lirion::TaskBuilder().fromITask(sale, 576);
    QCOMPARE(json.value("type").toString(), task);
    // Derived from the expected name and not from the input flag, because the "gift" row sets the
    // flag and must still come out without correction fields.
    const bool corrected = task.endsWith("Correction");
    QCOMPARE(json.contains("correctionType"), corrected);
    if (corrected) {
        QCOMPARE(json.value("correctionType").toString(), QStringLiteral("self"));
        // The sale sets no correction details, so the type defaults to "self" and the date to
        // today, while the missing number leaves its key out altogether.
        QCOMPARE(json.value("correctionBaseDate").toString(), QDate::currentDate().toString("yyyy.MM.dd"));
        QVERIFY(!json.contains("correctionBaseNumber"));
    }
}

void TstLirionTaskBuilder::receiptContent()
{
    auto sale = QSharedPointer<LirionSale>::create();
    sale->type = Kkt::BaseSellTask::TYPE_FULL;
    sale->cashierName = QStringLiteral("Иванова");
    sale->cashierInn = QStringLiteral("770000000000");
    sale->taxation = QStringLiteral("usn_income_outcome");
    sale->clientEmail = QStringLiteral("guest@example.test");
    sale->clientPhone = QStringLiteral("+70000000000");
    // The flag comes out inverted: print off is expected as "electronically" on.
    sale->print = false;
    // The attribute stands between two goods lines so that the checks by index below also prove
    // that the order is kept across different kinds of item.
    sale->items << lirionLine("Борщ", 15050) << new Kkt::AttributeItem(QStringLiteral("ЗАКАЗ №7"), false)
                << lirionLine("Хлеб", 4950);
    sale->payments << Kkt::PaymentItem{Kkt::PaymentItem::Cashless, 10000} << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 10000};
    sale->preItems << new Printing::Text(QStringLiteral("Добро пожаловать"));

    const QJsonObject json = Lirion::TaskBuilder().fromITask(sale, 576);
    const QJsonArray items = json.value("items").toArray();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0).toObject().value("name").toString(), QStringLiteral("Борщ"));
    // The whole object is compared, so an extra key would fail too. Unlike a goods line, the
    // attribute is expected to carry a password of its own.
    QCOMPARE(items.at(1).toObject(), (QJsonObject{{"type", "additionalAttribute"},
                                                  {"password", lirionPassword()},
                                                  {"value", "ЗАКАЗ №7"},
                                                  {"print", false}}));
    QCOMPARE(items.at(2).toObject().value("amount").toDouble(), 49.5);
    // The total is 15050 + 4950 = 20000 hundredths, that is 200.0; the attribute adds nothing. The
    // two payments of 10000 cover exactly this sum.
    QCOMPARE(json.value("total").toDouble(), 200.0);
    QCOMPARE(json.value("password").toInt(), lirionPassword());
    for (const int line : {0, 2})
        QVERIFY(!items.at(line).toObject().contains("password"));
    // The payment type is a string, "1" for cashless, while the sum is a number: 10000 hundredths
    // become 100.
    QCOMPARE(json.value("payments").toArray().at(0).toObject(), (QJsonObject{{"type", "1"}, {"sum", 100}}));
    QCOMPARE(json.value("taxationType").toString(), QStringLiteral("usnIncomeOutcome"));
    QCOMPARE(json.value("operator").toObject(), (QJsonObject{{"name", "Иванова"}, {"vatin", "770000000000"}}));
    QCOMPARE(json.value("electronically").toBool(), true);
    QCOMPARE(json.value("validateMarkingCodes").toBool(), false);
    // Both contacts are set and the e-mail wins. The phone is used only once the e-mail is
    // cleared, and with both cleared clientInfo disappears, as the steps below show.
    QCOMPARE(json.value("clientInfo").toObject().value("emailOrPhone").toString(), QStringLiteral("guest@example.test"));
    QCOMPARE(json.value("preItems").toArray().size(), 1);
    QCOMPARE(json.value("postItems").toArray().size(), 0);

    sale->clientEmail.clear();
    QCOMPARE(Lirion::TaskBuilder().fromITask(sale, 0).value("clientInfo").toObject().value("emailOrPhone").toString(),
             QStringLiteral("+70000000000"));
    sale->clientPhone.clear();
    sale->taxation.clear();
    const QJsonObject bare = Lirion::TaskBuilder().fromITask(sale, 0);
    QVERIFY(!bare.contains("clientInfo"));
    // Unlike clientInfo, the taxation key stays when its source is empty. A missing key would give
    // an undefined value, which does not equal a string value.
    QCOMPARE(bare.value("taxationType"), QJsonValue(QString()));
}

// Each row varies the sale type, marking code, payment object, catering flag, VAT and unit
// together, so one row covers several mappings. An empty expected object or tax also matches a
// missing key, because the test reads them with toString().
void TstLirionTaskBuilder::receiptLines_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("markcode");
    QTest::addColumn<int>("paymentObject");
    QTest::addColumn<bool>("horeca");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("expectObject");
    QTest::addColumn<QString>("expectStatus"); // "" no imcParams
    QTest::addColumn<QString>("expectAttribute"); // "" no industryInfo
    QTest::addColumn<QString>("expectTax");
    QTest::addColumn<QString>("expectUnit");

    // Payment object 33 depends on the marking code: without one it is "commodityWithoutMarking",
    // with one, as in the next row, "commodityWithMarking".
    QTest::newRow("33 unmarked") << "full" << "" << 33 << false << "no" << 796 << "commodityWithoutMarking" << ""
                                 << "" << "none" << "piece";
    QTest::newRow("33 marked sale") << "full" << "MDEyMzQ=" << 33 << false << "vat10" << 163 << "commodityWithMarking"
                                    << "itemPieceSold" << "UUID=&Time=" << "vat10" << "gram";
    QTest::newRow("marked return") << "return" << "MDEyMzQ=" << 33 << false << "vat20" << 999
                                   << "commodityWithMarking" << "itemPieceReturn" << "UUID=&Time=" << "vat20"
                                   << "otherUnits";
    // A purchase leaves the status of a marked item unchanged, where a sale gives "itemPieceSold"
    // and a return "itemPieceReturn". The row also holds the fallbacks: the unknown "vat99" gives
    // no tax type, and unit 0 gives "otherUnits".
    QTest::newRow("marked purchase") << "buy" << "MDEyMzQ=" << 1 << false << "vat99" << 0 << "commodity"
                                     << "itemStatusUnchanged" << "UUID=&Time=" << "" << "otherUnits";
    // The catering attribute does not need a marking code: industryInfo is expected here although
    // imcParams is not.
    QTest::newRow("catering unmarked") << "full" << "" << 28 << true << "vat0" << 796 << "" << "" << "mode=horeca"
                                       << "vat0" << "piece";
    // For a marked catering line "mode=horeca" takes the place of the "UUID=&Time=" attribute that
    // other marked lines get.
    QTest::newRow("catering marked") << "full" << "MDEyMzQ=" << 33 << true << "vat0" << 796 << "commodityWithMarking"
                                     << "itemPieceSold" << "mode=horeca" << "vat0" << "piece";
}

void TstLirionTaskBuilder::receiptLines()
{
    QFETCH(QString, type);
    QFETCH(QString, markcode);
    QFETCH(int, paymentObject);
    QFETCH(bool, horeca);
    QFETCH(QString, vat);
    QFETCH(int, unit);
    QFETCH(QString, expectObject);
    QFETCH(QString, expectStatus);
    QFETCH(QString, expectAttribute);
    QFETCH(QString, expectTax);
    QFETCH(QString, expectUnit);

    auto sale = QSharedPointer<LirionSale>::create();
    sale->type = type;
    Kkt::ReceiptItem *line = lirionLine("Пиво", 12345);
    line->markcode = markcode;
    line->payment_object = paymentObject;
    line->isHoreca = horeca;
    line->vat = vat;
    line->measurement_code = unit;
    // A fractional quantity shows that the price stays per unit: 12345 is expected as 123.45 and
    // is not multiplied by 1.5. The discount of 100 is likewise expected as 1.0.
    line->quantity = 1.5;
    line->is_bulk = true;
    line->total_discount = 100;
    sale->items << line;

    const QJsonObject item = Lirion::TaskBuilder().fromITask(sale, 0).value("items").toArray().at(0).toObject();
    QCOMPARE(item.value("paymentObject").toString(), expectObject);
    QCOMPARE(item.value("tax").toObject().value("type").toString(), expectTax);
    QCOMPARE(item.value("measurementUnit").toString(), expectUnit);
    QCOMPARE(item.value("piece").toBool(), true);
    QCOMPARE(item.value("price").toDouble(), 123.45);
    QCOMPARE(item.value("quantity").toDouble(), 1.5);
    QCOMPARE(item.value("infoDiscountAmount").toDouble(), 1.0);
    QCOMPARE(item.value("paymentMethod").toString(), QStringLiteral("fullPayment"));
    // Comparing contains() with the expectation checks both directions: a marked line must have
    // the object, and an unmarked one must not have even an empty one.
    QCOMPARE(item.contains("imcParams"), !expectStatus.isEmpty());
    if (!expectStatus.isEmpty()) {
        const QJsonObject imc = item.value("imcParams").toObject();
        QCOMPARE(imc.value("itemEstimatedStatus").toString(), expectStatus);
        QCOMPARE(imc.value("imc").toString(), markcode);
        // The unit is repeated inside the marking data and has to agree with the line's
        // measurementUnit, also when it fell back to "otherUnits".
        QCOMPARE(imc.value("itemUnits").toString(), expectUnit);
        QCOMPARE(imc.value("imcType").toString(), QStringLiteral("auto"));
    }
    QCOMPARE(item.contains("industryInfo"), !expectAttribute.isEmpty());
    if (!expectAttribute.isEmpty()) {
        // One object, as the library reads it.
        QVERIFY(item.value("industryInfo").isObject());
        QCOMPARE(item.value("industryInfo").toObject().value("industryAttribute").toString(), expectAttribute);
    }
}

void TstLirionTaskBuilder::tasksWithoutReceipt_data()
{
    QTest::addColumn<QSharedPointer<Kkt::ITask>>("task");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject cashier{{"name", "Петров"}, {"vatin", "500100732259"}};
    // Sets the cashier and takes ownership of the bare pointer, so each task may be passed in only
    // once. Fields of a concrete task, such as the cash sum, are set beforehand through its own
    // type, since from here on it is known only as an ITask.
    const auto stamped = [](Kkt::ITask *task) {
        task->cashierName = QStringLiteral("Петров");
        task->cashierInn = QStringLiteral("500100732259");
        return QSharedPointer<Kkt::ITask>(task);
    };
    auto *cashIn = new Kkt::CashInTask();
    cashIn->sum = 15050;
    auto *cashOut = new Kkt::CashOutTask();
    // The smallest amount, one hundredth, must survive the conversion as 0.01.
    cashOut->sum = 1;

    QTest::newRow("open shift") << stamped(new Kkt::OpenShiftTask())
                                << QJsonObject{{"type", "openShift"}, {"password", lirionPassword()}, {"operator", cashier}};
    QTest::newRow("close shift") << stamped(new Kkt::CloseShiftTask())
                                 << QJsonObject{{"type", "closeShift"}, {"password", lirionPassword()}, {"operator", cashier}};
    QTest::newRow("X report") << stamped(new Kkt::XReportTask())
                              << QJsonObject{{"type", "reportX"}, {"password", lirionPassword()}, {"operator", cashier}};
    QTest::newRow("cash in") << stamped(cashIn)
                             << QJsonObject{{"type", "cashIn"}, {"password", lirionPassword()}, {"operator", cashier},
                                            {"cashSum", 150.5}};
    QTest::newRow("cash out") << stamped(cashOut)
                              << QJsonObject{{"type", "cashOut"}, {"password", lirionPassword()}, {"operator", cashier},
                                             {"cashSum", 0.01}};
    // For a task the builder has no JSON for, the result is a wholly empty object: neither the
    // password nor the cashier set by `stamped` may appear in it.
    QTest::newRow("cash drawer") << stamped(new Kkt::OpenCashDrawTask()) << QJsonObject();
    QTest::newRow("accept codes") << stamped(new Kkt::AcceptMarkingCodesTask()) << QJsonObject();
}

void TstLirionTaskBuilder::tasksWithoutReceipt()
{
    QFETCH(QSharedPointer<Kkt::ITask>, task);
    QFETCH(QJsonObject, expected);
    // Comparing whole objects makes a surplus key fail as surely as a missing one.
    QCOMPARE(Lirion::TaskBuilder().fromITask(task, 576), expected);
}

void TstLirionTaskBuilder::customBodies()
{
    const Lirion::TaskBuilder builder;
    // Wraps a body in a CustomTask and returns what the builder makes of it, so each check below
    // shows just the body and its result.
    const auto custom = [&builder](const QJsonValue &body) {
        return builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(body, "repeat"), 0);
    };
    // A journalled body holds the password masked; a repeat puts it back.
    QCOMPARE(custom(QJsonObject{{"type", "openShift"}, {"password", "***"}}),
             (QJsonObject{{"type", "openShift"}, {"password", lirionPassword()}}));
    // A body without a password gets one, just like a masked body.
    QCOMPARE(custom(QJsonObject{{"type", "reportX"}}), (QJsonObject{{"type", "reportX"}, {"password", lirionPassword()}}));
    // A password that is present and is not the mask is left alone, so 7 stays 7.
    QCOMPARE(custom(QJsonObject{{"type", "reportX"}, {"password", 7}}), (QJsonObject{{"type", "reportX"}, {"password", 7}}));
    // Only a JSON object can be a task body; an array gives an empty object.
    QCOMPARE(custom(QJsonArray{1, 2}), QJsonObject());

    const QJsonObject clock = builder.fromITask(QSharedPointer<Kkt::SyncDataTimeTask>::create(), 0);
    QCOMPARE(clock.value("type").toString(), QStringLiteral("setDateTime"));
    // Parsing with the exact pattern checks the format too: a text in another form gives an
    // invalid date and time.
    const QDateTime written = QDateTime::fromString(clock.value("dateTime").toString(), "yyyy.MM.dd hh:mm:ss");
    QVERIFY(written.isValid());
    // The builder reads the clock a little earlier than this line does, so the two may differ by
    // less than five seconds instead of having to be equal.
    QVERIFY(qAbs(written.secsTo(QDateTime::currentDateTime())) < 5);
}

void TstLirionTaskBuilder::markingTasks()
{
    const Lirion::TaskBuilder builder;
    auto check = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
    check->markingCode = "MDEyMzQ=";
    check->status = Kkt::ITask::PieceReturn;
    QCOMPARE(builder.fromITask(check, 0),
             (QJsonObject{{"type", "beginMarkingCodeValidation"},
                          {"password", lirionPassword()},
                          {"params", QJsonObject{{"imcType", "auto"},
                                                 {"imc", "MDEyMzQ="},
                                                 {"itemEstimatedStatus", "itemPieceReturn"},
                                                 {"imcModeProcessing", 0}}}}));
    // The cast makes a status that the builder has no name for. It must fall back to
    // "itemStatusUnchanged" and not leave the field empty.
    QCOMPARE(builder.beginMarkingCodeValidation("x", Kkt::ITask::EstimatedKmStatus(17))
                 .value("params").toObject().value("itemEstimatedStatus").toString(),
             QStringLiteral("itemStatusUnchanged"));
    QCOMPARE(builder.acceptMarkingCode(), (QJsonObject{{"type", "acceptMarkingCode"}, {"password", lirionPassword()}}));
    QCOMPARE(builder.declineMarkingCode(), (QJsonObject{{"type", "declineMarkingCode"}, {"password", lirionPassword()}}));
    // No line is passed, so the status has to come from the operation alone, and the null pointer
    // must not be followed. Purchases give 255 in either direction, a sale correction gives 1 and
    // a sale return 3.
    QCOMPARE(builder.estimateStatus(Kkt::PaymentOperation::Buy, nullptr), 255);
    QCOMPARE(builder.estimateStatus(Kkt::PaymentOperation::BuyReturnCorrection, nullptr), 255);
    QCOMPARE(builder.estimateStatus(Kkt::PaymentOperation::SellCorrection, nullptr), 1);
    QCOMPARE(builder.estimateStatus(Kkt::PaymentOperation::SellReturn, nullptr), 3);
}

void TstLirionTaskBuilder::printItems()
{
    // A table row three levels deep: the row has a name and a value, its child only a name, and
    // the grandchild only a value. This covers each way an item can be split into printed lines.
    Printing::Table::Item row("Итого", "200.00");
    Printing::Table::Item child("Скидка");
    child.children << Printing::Table::Item("", "5.00", true, false);
    row.children << child;
    auto *table = new Printing::Table(Printing::Table::Inline, {row});

    auto print = QSharedPointer<Kkt::PrintTask>::create();
    auto document = QSharedPointer<PrintingTestDocument>::create();
    document->add(new Printing::Text(QStringLiteral("Заголовок"), Qt::AlignCenter))
        .add(new Printing::Primitive(Printing::Primitive::LineKind))
        .add(table);
    print->document = document;
    const QJsonObject json = Lirion::TaskBuilder().fromITask(print, 576);
    QCOMPARE(json.value("type").toString(), QStringLiteral("nonFiscal"));
    QCOMPARE(json.value("password").toInt(), lirionPassword());
    // The default of true matters: a missing key would read as true and fail, so the key has to be
    // present and false.
    QCOMPARE(json.value("printFooter").toBool(true), false);
    QCOMPARE(json.value("ignoreNonFiscalPrintErrors").toBool(true), false);

    const QJsonArray items = json.value("items").toArray();
    // The heading and the line give one entry each, the row two (name, then right-aligned value),
    // the child one and the grandchild one: 1 + 1 + 2 + 1 + 1 = 6. Empty names and values give no
    // entry.
    QCOMPARE(items.size(), 6);
    QCOMPARE(items.at(0).toObject().value("wrap").toString(), QStringLiteral("words"));
    QCOMPARE(items.at(0).toObject().value("alignment").toString(), QStringLiteral("center"));
    // A line is sent as text, a run of 64 underscores for the 576 passed above.
    QCOMPARE(items.at(1).toObject().value("text").toString(), QString(64, QLatin1Char('_')));
    QCOMPARE(items.at(2).toObject().value("text").toString(), QStringLiteral("Итого"));
    QCOMPARE(items.at(3).toObject().value("alignment").toString(), QStringLiteral("right"));
    // A nested name is indented by two spaces, while the top row's name has no indent.
    QCOMPARE(items.at(4).toObject().value("text").toString(), QStringLiteral("  Скидка"));
    // The grandchild has no name: only its value, right-aligned.
    QCOMPARE(items.at(5).toObject().value("text").toString(), QStringLiteral("5.00"));
    QCOMPARE(items.at(5).toObject().value("doubleWidth").toBool(), true);
}

QTEST_GUILESS_MAIN(TstLirionTaskBuilder)
#include "tst_liriontaskbuilder.moc"
