/*
 * Checks what a register would be sent and what is read back from it, without a register or a
 * network. The builder tests fill a task, let TaskBuilder turn it into a pair of command name and
 * JSON body, and compare that pair with literals. Sales go through saleLine(), saleBody() and
 * firstLine(), so a test sets just the fields it is about. The remaining tests cover the
 * fixed-width TextLine, the reading of a sale's answer and the settings menu. The test class keeps
 * no data, so the tests do not depend on the order they run in.
 */
#include <QTest>

#include "../printing/printingtestdocument.h"
#include "kkt/device/factorypasswords.h"
#include "kkt/kassatka/kassatkaanswereparser.h"
#include "kkt/kassatka/kassatkasettings.h"
#include "kkt/kassatka/kassatkataskbuilder.h"
#include "kkt/kassatka/kassatkatextline.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/receiptitems.h"
#include "kkt/tasks/tasks.h"

using Kassatka::TaskBuilder;
using Kassatka::TextLine;


namespace {

// Both password helpers ask factoryPasswords() instead of holding a number, so the expected bodies
// follow whatever passwords are in force for the run.
int operatorPassword()
{
    return Kkt::factoryPasswords().operatorPassword;
}

int adminPassword()
{
    return Kkt::factoryPasswords().sysAdminPassword;
}

// The document is a rule, a text and a second rule, so a test can tell which kinds of primitive
// reach the request. asJson chooses between the two forms of printing that fixedRequests()
// compares.
QSharedPointer<Kkt::PrintTask> printTask(bool asJson)
{
    auto document = QSharedPointer<PrintingTestDocument>::create();
    document->add(new Printing::Primitive(Printing::Primitive::LineKind))
        .add(new Printing::Text(QStringLiteral("Счёт")))
        .add(new Printing::Primitive(Printing::Primitive::LineKind));
    auto task = QSharedPointer<Kkt::PrintTask>::create();
    task->document = document;
    task->asJson = asJson;
    task->width = 576;
    return task;
}

// A task of a kind that has no class of its own here.
class KindOnlyTask : public Kkt::ITask
{
public:
    explicit KindOnlyTask(Kkt::TaskKind kind) : ITask(kind) {}
    QString getNameTask() const override { return QStringLiteral("KindOnly"); }
};

// The task carries nothing but its kind, so fromITask() has to choose the command from the kind
// alone. A branch that needed a particular task class would not work with it.
QSharedPointer<Kkt::ITask> kindOnly(Kkt::TaskKind kind)
{
    return QSharedPointer<KindOnlyTask>::create(kind);
}

// A sale the test fills by hand.
class KassatkaSale : public Kkt::BaseSellTask
{
public:
    KassatkaSale() = default;
};

// Makes a line with its total already worked out: price 100 and quantity 1.5 give 150, rounded to
// a whole number by qRound64. The total does not follow later changes, so a test that alters price
// or quantity afterwards must set it again. The pointer is raw and is meant to go straight into a
// sale's items.
Kkt::ReceiptItem *saleLine(const QString &name, qint64 price, double quantity, const QString &vat = "vat20")
{
    auto *line = new Kkt::ReceiptItem;
    line->name = name;
    line->price_amount = price;
    line->total_amount = qRound64(double(price) * quantity);
    line->quantity = quantity;
    line->vat = vat;
    line->measurement_code = 796;
    line->payment_object = 1;
    return line;
}

// Builds the sale and returns the body of its "Complex" request. For another command the result
// holds just that command's name, so a check of an expected value fails and shows the name instead
// of comparing an unrelated body. By default each call gets a new builder; pass one in to see
// whether anything carries over from sale to sale.
QJsonObject saleBody(const KassatkaSale &sale, const TaskBuilder &builder = TaskBuilder())
{
    const TaskBuilder::Request request = builder._sell(&sale, 576);
    return request.first == QLatin1String("Complex") ? request.second : QJsonObject{{"command", request.first}};
}

// Gives an empty object when the body has no lines, because QJsonArray::at() returns an undefined
// value past the end. A lookup in it then fails the comparison instead of crashing.
QJsonObject firstLine(const KassatkaSale &sale)
{
    return saleBody(sale).value("Lines").toArray().at(0).toObject();
}

} // namespace

// Qt Test finds the tests through the private slots, and a slot named like a test with _data added
// supplies its rows. A new test must therefore be declared in this section, and renaming one means
// renaming its pair too.
class TstKassatkaRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void passwordsAreFactorySettings();
    void fixedRequests_data();
    void fixedRequests();
    void dateAndTimeBatch();
    void saleGoesThroughTheQueueKind();
    void saleLines();
    void saleTexts_data();
    void saleTexts();
    void salePayments();
    void saleHeadFields();
    void documentTypes_data();
    void documentTypes();
    void correctionTaxSums();
    void lineAttributesAndUnits_data();
    void lineAttributesAndUnits();
    void industryRequisite_data();
    void industryRequisite();
    void markingCodeCheck_data();
    void markingCodeCheck();
    void customRequestGetsTheRegistersPassword();
    void textLine_data();
    void textLine();
    void sellAnswer_data();
    void sellAnswer();
    void settingsItems();
    void settingsValidation_data();
    void settingsValidation();
};

void TstKassatkaRequests::passwordsAreFactorySettings()
{
    // The two passwords are read independently. Texts that are plain numbers, "2" and "29", are
    // taken over, while "-1" and "3 0" fall back to 1 and 30, the same values as when nothing is
    // given.
    const Kkt::FactoryPasswords defaults = Kkt::readFactoryPasswords(QString(), QString());
    QCOMPARE(defaults.operatorPassword, 1);
    QCOMPARE(defaults.sysAdminPassword, 30);
    const Kkt::FactoryPasswords set = Kkt::readFactoryPasswords(QStringLiteral("2"), QStringLiteral("29"));
    QCOMPARE(set.operatorPassword, 2);
    QCOMPARE(set.sysAdminPassword, 29);
    const Kkt::FactoryPasswords bad = Kkt::readFactoryPasswords(QStringLiteral("-1"), QStringLiteral("3 0"));
    QCOMPARE(bad.operatorPassword, 1);
    QCOMPARE(bad.sysAdminPassword, 30);
}

// Tasks whose request does not depend on their contents, plus the two forms of printing. An empty
// command together with an empty body means that the task has nothing to send. The driver answers
// such a command by itself, without opening a connection.
void TstKassatkaRequests::fixedRequests_data()
{
    QTest::addColumn<QSharedPointer<Kkt::ITask>>("task");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("body");
    const QJsonObject admin{{"Password", adminPassword()}};
    // The pointer is converted to QSharedPointer<Kkt::ITask> by hand because a value streamed into
    // a row must have exactly the type its column was declared with. A pointer to the derived task
    // would be rejected when the test runs.
    QTest::newRow("open shift") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::OpenShiftTask>::create())
                                << "OpenTurn" << QJsonObject{{"Password", operatorPassword()}};
    QTest::newRow("close shift") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::CloseShiftTask>::create())
                                 << "CloseTurn" << QJsonObject{{"Password", operatorPassword()}};
    QTest::newRow("X report") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::XReportTask>::create())
                              << "StateReport" << admin;
    QTest::newRow("cash drawer") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::OpenCashDrawTask>::create())
                                 << "CashDrawer"
                                 << QJsonObject{{"Password", adminPassword()}, {"Pin", 1}, {"Duration", 15}};
    QTest::newRow("cash in") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::CashInTask>::create()) << ""
                             << QJsonObject();
    QTest::newRow("cash out") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::CashOutTask>::create()) << ""
                              << QJsonObject();
    QTest::newRow("accept marking codes")
        << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::AcceptMarkingCodesTask>::create()) << "" << QJsonObject();
    QTest::newRow("clear the check result") << kindOnly(Kkt::FinishMarkingCodeValidation) << "ClearMarkingCodes"
                                            << admin;
    QTest::newRow("cancel the check") << kindOnly(Kkt::CancelMarkingCodeValidation) << "" << QJsonObject();
    // As an image this document gives a batch with no requests at all, yet the command is still
    // "Batch" and the "Requests" key is still there.
    QTest::newRow("print as image") << QSharedPointer<Kkt::ITask>(printTask(false)) << "Batch"
                                    << QJsonObject{{"Requests", QJsonArray()}};
    // Each of the two rules becomes a string of 64 underscores, the length of a normal-width
    // TextLine. The text between them adds no entry, so the array has two elements and not three.
    QTest::newRow("print as primitives")
        << QSharedPointer<Kkt::ITask>(printTask(true)) << "Batch"
        << QJsonObject{{"Requests", QJsonArray{QString(64, QLatin1Char('_')), QString(64, QLatin1Char('_'))}}};
}

void TstKassatkaRequests::fixedRequests()
{
    QFETCH(QSharedPointer<Kkt::ITask>, task);
    QFETCH(QString, command);
    QFETCH(QJsonObject, body);
    const TaskBuilder builder;
    const TaskBuilder::Request request = builder.fromITask(task, 576);
    QCOMPARE(request.first, command);
    QCOMPARE(request.second, body);
}

// Setting the clock takes three requests in a fixed order: the date, the time, then a confirmation
// that repeats both. The comparison covers that order, since JSON arrays compare element by
// element. The parts are plain numbers without padding, so 14:07:09 is sent as 14, 7 and 9.
void TstKassatkaRequests::dateAndTimeBatch()
{
    const TaskBuilder builder;
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    const TaskBuilder::Request request = builder._setDateTime(at);
    QCOMPARE(request.first, QStringLiteral("Batch"));
    const QJsonObject date{{"Day", 5}, {"Month", 3}, {"Year", 2024}};
    const QJsonObject time{{"Hour", 14}, {"Minute", 7}, {"Second", 9}};
    const QJsonArray expected{
        QJsonObject{{"Path", "/fr/api/v2/PrepareDate"},
                    {"Request", QJsonObject{{"Password", adminPassword()}, {"Date", date}}}},
        QJsonObject{{"Path", "/fr/api/v2/PrepareTime"},
                    {"Request", QJsonObject{{"Password", adminPassword()}, {"Time", time}}}},
        QJsonObject{{"Path", "/fr/api/v2/ConfirmDate"},
                    {"Request", QJsonObject{{"Password", adminPassword()}, {"Date", date}, {"Time", time}}}}};
    QCOMPARE(request.second, (QJsonObject{{"Requests", expected}}));

    // The task takes the current moment.
    const TaskBuilder::Request now = builder.fromITask(QSharedPointer<Kkt::SyncDataTimeTask>::create(), 0);
    // Element 0 is the request with the date. Only the year is compared, because the builder and
    // the test read the clock at different moments. If a level of the path were missing, the chain
    // would end in 0 and fail the comparison.
    const QJsonObject today = now.second.value("Requests").toArray().at(0).toObject().value("Request").toObject();
    QCOMPARE(today.value("Date").toObject().value("Year").toInt(), QDate::currentDate().year());
}

// The other sale tests call _sell() directly. This one enters through fromITask(), as a queued
// task does, and so covers the step that recognises a sale by its kind and passes it on.
void TstKassatkaRequests::saleGoesThroughTheQueueKind()
{
    auto sale = QSharedPointer<KassatkaSale>::create();
    sale->type = Kkt::BaseSellTask::TYPE_FULL;
    sale->items << saleLine("Борщ", 100, 1.5);
    const TaskBuilder::Request request = TaskBuilder().fromITask(sale, 576);
    QCOMPARE(request.first, QStringLiteral("Complex"));
    QCOMPARE(request.second.value("Password").toInt(), operatorPassword());
}

// Quantities are sent in thousandths, so 1.5 becomes 1500. "Price" stays the price of one unit,
// 100, and not the line total of 150. The tax name becomes a number: "vat20" gives 1 and "vat22"
// gives 11. "MarkingCode" is left out of a line that has no code, not sent empty.
void TstKassatkaRequests::saleLines()
{
    KassatkaSale sale;
    sale.type = Kkt::BaseSellTask::TYPE_FULL;
    sale.items << saleLine("Борщ", 100, 1.5) << saleLine("Морс", 57, 1, "vat22");
    const QJsonArray lines = saleBody(sale).value("Lines").toArray();
    QCOMPARE(lines.size(), 2);
    const QJsonObject borscht = lines.at(0).toObject();
    QCOMPARE(borscht.value("Qty").toInteger(), 1500);
    QCOMPARE(borscht.value("Price").toInteger(), 100);
    QCOMPARE(borscht.value("TaxId").toInt(), 1);
    QCOMPARE(borscht.value("Description").toString(), QStringLiteral("Борщ"));
    QCOMPARE(borscht.value("PayAttribute").toInt(), 1);
    QVERIFY(!borscht.contains("MarkingCode"));
    const QJsonObject drink = lines.at(1).toObject();
    QCOMPARE(drink.value("Price").toVariant(), QVariant(qint64(57)));
    QCOMPARE(drink.value("TaxId").toInt(), 11);

    // The quantity 0.001 is the smallest that thousandths can hold and must arrive as 1, not be
    // cut to 0. The marking code has to pass through unchanged, with no second encoding.
    Kkt::ReceiptItem *marked = saleLine("Вода", 5000, 0.001);
    marked->markcode = QStringLiteral("MDEwNDYw");
    KassatkaSale one;
    one.items << marked;
    const QJsonObject water = firstLine(one);
    QCOMPARE(water.value("MarkingCode").toString(), QStringLiteral("MDEwNDYw"));
    QCOMPARE(water.value("Qty").toVariant(), QVariant(qint64(1)));
}

// The text before the lines belongs to the first item of the sale and the text after them to the
// last one. An attribute makes no line but does take up a position. In "ALL" the attribute is
// first, so neither line carries PreText and the second line carries PostText. In "LLA" it is
// last, so PostText appears nowhere. With a single line both texts land on it.
void TstKassatkaRequests::saleTexts_data()
{
    QTest::addColumn<QString>("content"); // L a line, A an attribute
    QTest::addColumn<QStringList>("texts"); // per line: P PreText, Q PostText
    QTest::newRow("two lines") << "LL" << QStringList{"P", "Q"};
    QTest::newRow("one line") << "L" << QStringList{"PQ"};
    QTest::newRow("attribute first") << "ALL" << QStringList{"", "Q"};
    QTest::newRow("attribute last") << "LLA" << QStringList{"P", ""};
}

void TstKassatkaRequests::saleTexts()
{
    QFETCH(QString, content);
    QFETCH(QStringList, texts);
    KassatkaSale sale;
    for (const QChar kind : content) {
        if (kind == QLatin1Char('L'))
            sale.items << saleLine("Борщ", 100, 1);
        else
            sale.items << new Kkt::AttributeItem(QStringLiteral("ЗАКАЗ №7"));
    }
    // Only preItems is filled. The rule must come out as 64 underscores and the text adds nothing,
    // so PreText has one element.
    sale.preItems << new Printing::Primitive(Printing::Primitive::LineKind)
                  << new Printing::Text(QStringLiteral("Спасибо"));
    const QJsonArray lines = saleBody(sale).value("Lines").toArray();
    // Each line is reduced to a short mark, with P written before Q, so that one comparison covers
    // both the number of lines and where the texts went.
    QStringList read;
    for (const QJsonValue &line : lines) {
        QString marks;
        if (line.toObject().contains("PreText"))
            marks += QLatin1Char('P');
        if (line.toObject().contains("PostText"))
            marks += QLatin1Char('Q');
        read << marks;
    }
    QCOMPARE(read, texts);
    for (const QJsonValue &line : lines) {
        if (line.toObject().contains("PreText"))
            QCOMPARE(line.toObject().value("PreText").toArray(), QJsonArray{QString(64, QLatin1Char('_'))});
        // The sale has no items to print after the lines, yet the last one still carries PostText,
        // as an empty array.
        if (line.toObject().contains("PostText"))
            QCOMPARE(line.toObject().value("PostText").toArray(), QJsonArray());
    }
}

// Amounts are passed on without scaling. The later cash payment, 500, is the one expected in
// "Cash", while cashless payments are put in an array. The payment of kind Other must not show up
// as an advance or a credit.
void TstKassatkaRequests::salePayments()
{
    KassatkaSale sale;
    sale.payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 300} << Kkt::PaymentItem{Kkt::PaymentItem::Cashless, 700}
                  << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 500} << Kkt::PaymentItem{Kkt::PaymentItem::Other, 9};
    const QJsonObject body = saleBody(sale);
    QCOMPARE(body.value("Cash").toInteger(), 500);
    QCOMPARE(body.value("NonCash").toArray(), QJsonArray{700});
    QVERIFY(!body.contains("AdvancePayment"));
    QVERIFY(!body.contains("Credit"));

    // A key is written only for a kind of payment that is present, so without a cash payment
    // "Cash" is missing and not 0.
    KassatkaSale other;
    other.payments << Kkt::PaymentItem{Kkt::PaymentItem::Prepaid, 10} << Kkt::PaymentItem{Kkt::PaymentItem::Credit, 20};
    const QJsonObject advance = saleBody(other);
    QCOMPARE(advance.value("AdvancePayment").toInteger(), 10);
    QCOMPARE(advance.value("Credit").toInteger(), 20);
    QVERIFY(!advance.contains("Cash"));
}

// The first sale fills the head fields, the second leaves nearly all of them out. Optional parts
// such as "FullResponse" and "PhoneOrEmail" disappear when unset, while "Person" and "Lines" stay
// in the body with empty values. "PhoneOrEmail" has room for one contact: the phone wins when both
// are given, and the e-mail is used only without a phone.
void TstKassatkaRequests::saleHeadFields()
{
    KassatkaSale sale;
    sale.taxation = QStringLiteral("usn_income");
    sale.cashierName = QStringLiteral("Петров");
    sale.cashierInn = QStringLiteral("7701");
    sale.clientPhone = QStringLiteral("+79990000000");
    sale.clientEmail = QStringLiteral("a@b.ru");
    sale.fullResponse = true;
    QJsonObject body = saleBody(sale);
    QCOMPARE(body.value("TaxMode").toInt(), 2);
    QCOMPARE(body.value("Person").toString(), QStringLiteral("Петров"));
    QCOMPARE(body.value("PersonINN").toString(), QStringLiteral("7701"));
    QCOMPARE(body.value("PhoneOrEmail").toString(), QStringLiteral("+79990000000"));
    QCOMPARE(body.value("FullResponse").toBool(), true);
    QVERIFY(!body.contains("Correction"));

    KassatkaSale bare;
    bare.clientEmail = QStringLiteral("a@b.ru");
    body = saleBody(bare);
    QCOMPARE(body.value("PhoneOrEmail").toString(), QStringLiteral("a@b.ru"));
    QVERIFY(!body.contains("FullResponse"));
    QCOMPARE(body.value("TaxMode").toInt(), 0);
    QCOMPARE(body.value("Person").toString(), QString());
    // toString() gives an empty string for a missing key as well, so the comparison above cannot
    // show that "Person" was written. This check does.
    QVERIFY(body.contains("Person"));
    QCOMPARE(body.value("Lines").toArray(), QJsonArray());
    bare.clientEmail.clear();
    QVERIFY(!saleBody(bare).contains("PhoneOrEmail"));
}

// A correction changes the number only for the two purchase types, by adding 4: 1 becomes 5 and 3
// becomes 7. Sales and returns keep 0 and 2 and differ from their corrections only by the extra
// block. An unknown type is numbered 0 and gets no block even when it is marked as a correction.
void TstKassatkaRequests::documentTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<int>("documentType");
    QTest::addColumn<bool>("block");
    QTest::newRow("sale") << "full" << false << 0 << false;
    QTest::newRow("sale correction") << "full" << true << 0 << true;
    QTest::newRow("purchase") << "buy" << false << 1 << false;
    QTest::newRow("purchase correction") << "buy" << true << 5 << true;
    QTest::newRow("return") << "return" << false << 2 << false;
    QTest::newRow("return correction") << "return" << true << 2 << true;
    QTest::newRow("purchase return") << "buy_return" << false << 3 << false;
    QTest::newRow("purchase return correction") << "buy_return" << true << 7 << true;
    QTest::newRow("unknown correction") << "other" << true << 0 << false;
}

void TstKassatkaRequests::documentTypes()
{
    QFETCH(QString, type);
    QFETCH(bool, correction);
    QFETCH(int, documentType);
    QFETCH(bool, block);
    KassatkaSale sale;
    sale.type = type;
    sale.isCorrection = correction;
    const QJsonObject body = saleBody(sale);
    QCOMPARE(body.value("DocumentType").toInt(), documentType);
    QCOMPARE(body.contains("Correction"), block);
    QCOMPARE(body.contains("Tax"), block);
    // The test gives no reason for the correction, so the builder fills one in from the current
    // day. The date serves as both name and number, written like 2024.03.05, and appears once more
    // split into its parts.
    if (block) {
        QCOMPARE(body.value("CorrectionType").toInt(), 0);
        const QString today = QDate::currentDate().toString("yyyy.MM.dd");
        const QJsonObject reason = body.value("Reason").toObject();
        QCOMPARE(reason.value("Name").toString(), today);
        QCOMPARE(reason.value("Number").toString(), today);
        QCOMPARE(reason.value("Date").toObject().value("Year").toInt(), QDate::currentDate().year());
    }
}

// "Tax" always has six places, and the tax name decides which one a line adds to: "vat20" goes to
// index 0, "vat10" to index 1 and "vat120" to index 4. The "vat22" line adds to none of them. The
// sum for "vat10" starts from the line total, 3 times 1999, and 599.7 is rounded to 600.
void TstKassatkaRequests::correctionTaxSums()
{
    const TaskBuilder builder;
    KassatkaSale correction;
    correction.type = Kkt::BaseSellTask::TYPE_FULL;
    correction.isCorrection = true;
    correction.items << saleLine("Борщ", 100, 1.5) << saleLine("Морс", 1000, 1, "vat22")
                     << saleLine("Хлеб", 1999, 3, "vat10") << saleLine("Чай", 12000, 1, "vat120");
    // 20 % of 150; 10 % of 5997 = 599.7; 20/120 of 12000 = 2000.
    QCOMPARE(saleBody(correction, builder).value("Tax").toArray(), (QJsonArray{30, 600, 0, 0, 2000, 0}));

    // The same builder is used again on purpose, after a correction with tax and after a plain
    // sale. The last correction has only a "vat22" line, so all six sums must be 0. Sums kept in
    // the builder from an earlier sale would show up here.
    KassatkaSale sale;
    sale.items << saleLine("Борщ", 100, 1.5);
    saleBody(sale, builder);
    KassatkaSale next;
    next.type = Kkt::BaseSellTask::TYPE_RETURN;
    next.isCorrection = true;
    next.items << saleLine("Морс", 1000, 1, "vat22");
    QCOMPARE(saleBody(next, builder).value("Tax").toArray(), (QJsonArray{0, 0, 0, 0, 0, 0}));

    // A line above the 32-bit range of hundredths of a kopeck.
    KassatkaSale big;
    big.isCorrection = true;
    big.type = Kkt::BaseSellTask::TYPE_FULL;
    // Multiplied by 100 this total is 3000000000, more than the 2147483647 an int can hold. The
    // expected 20 %, 6000000, comes out only if the calculation uses a wider type.
    big.items << saleLine("Банкет", 30000000, 1);
    QCOMPARE(saleBody(big, builder).value("Tax").toArray().at(0).toInteger(), 6000000);
}

// Payment objects 4 and 16 are passed on as they are, while 17, 32 and 33 become 1; the rows for
// 16 and 17 stand on the two sides of that limit. Known measurement codes are translated through a
// table, so 166 gives 11 and 112 gives 41. A code that is not in it, such as 999 or 0, gives 255.
void TstKassatkaRequests::lineAttributesAndUnits_data()
{
    QTest::addColumn<int>("paymentObject");
    QTest::addColumn<int>("lineAttribute");
    QTest::addColumn<int>("measurement");
    QTest::addColumn<int>("unit");
    QTest::newRow("object 33, pieces") << 33 << 1 << 796 << 0;
    QTest::newRow("object 32, kilograms") << 32 << 1 << 166 << 11;
    QTest::newRow("object 17, litres") << 17 << 1 << 112 << 41;
    QTest::newRow("object 4, unknown unit") << 4 << 4 << 999 << 255;
    QTest::newRow("object 16, other") << 16 << 16 << 0 << 255;
}

void TstKassatkaRequests::lineAttributesAndUnits()
{
    QFETCH(int, paymentObject);
    QFETCH(int, lineAttribute);
    QFETCH(int, measurement);
    QFETCH(int, unit);
    KassatkaSale sale;
    Kkt::ReceiptItem *line = saleLine("Борщ", 100, 1);
    line->payment_object = paymentObject;
    line->measurement_code = measurement;
    sale.items << line;
    const QJsonObject read = firstLine(sale);
    QCOMPARE(read.value("LineAttribute").toInt(), lineAttribute);
    QCOMPARE(read.value("Unit").toInt(), unit);
}

// The expected value is the whole "IndustryProps" array, or an undefined value when the key must
// be absent, which is what QJsonObject::value() returns for a missing key. Catering comes first: a
// catering line gets the "048" entry even if it also has a marking code. Otherwise a marking code
// leads to the "030" entry.
void TstKassatkaRequests::industryRequisite_data()
{
    QTest::addColumn<bool>("horeca");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QJsonValue>("props");
    const auto prop = [](const char *id, const QString &value, int day, int month, int year) {
        return QJsonValue(QJsonArray{QJsonObject{{"Id", id}, {"Number", "1944"}, {"Value", value},
                                                 {"Date", QJsonObject{{"Day", day}, {"Month", month}, {"Year", year}}}}});
    };
    QTest::newRow("plain") << false << "" << "" << "" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("catering unmarked") << true << "" << "" << "" << prop("048", "mode=horeca", 29, 12, 2022);
    QTest::newRow("catering marked") << true << "MDEw" << "i" << "v" << prop("048", "mode=horeca", 29, 12, 2022);
    QTest::newRow("marked") << false << "MDEw" << "" << "" << prop("030", "UUID=r-1&Time=1700000000", 21, 11, 2023);
    // An instance adds both "Inst" and "Ver" to the text. The version is empty here, and "Ver=" is
    // still written with nothing after it.
    QTest::newRow("marked with an instance")
        << false << "MDEw" << "i-2" << "" << prop("030", "UUID=r-1&Time=1700000000&Inst=i-2&Ver=", 21, 11, 2023);
}

void TstKassatkaRequests::industryRequisite()
{
    QFETCH(bool, horeca);
    QFETCH(QString, code);
    QFETCH(QString, instance);
    QFETCH(QString, version);
    QFETCH(QJsonValue, props);
    KassatkaSale sale;
    Kkt::ReceiptItem *line = saleLine("Вода", 100, 1);
    line->isHoreca = horeca;
    line->markcode = code;
    // The request id and its time are set in all rows, including "plain". Their presence alone
    // must not produce the entry; it takes a marking code or the catering flag.
    line->reqId = QStringLiteral("r-1");
    line->req_timestamp = QStringLiteral("1700000000");
    line->cl_inst = instance;
    line->cl_version = version;
    sale.items << line;
    QCOMPARE(firstLine(sale).value("IndustryProps"), props);
}

// The planned status of the goods decides "DocumentType": 2 for a piece sold, 0 for the other two
// rows. It travels as an int and is cast back to the enum in the test.
void TstKassatkaRequests::markingCodeCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("documentType");
    QTest::newRow("piece sold") << int(Kkt::ITask::PieceSold) << 2;
    QTest::newRow("piece returned") << int(Kkt::ITask::PieceReturn) << 0;
    QTest::newRow("measured for sale") << int(Kkt::ITask::DryForSale) << 0;
}

void TstKassatkaRequests::markingCodeCheck()
{
    QFETCH(int, status);
    QFETCH(int, documentType);
    auto task = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
    task->markingCode = QByteArrayLiteral("MDEwNDYwNzQyODc1ODU=");
    task->status = Kkt::ITask::EstimatedKmStatus(status);
    const TaskBuilder::Request request = TaskBuilder().fromITask(task, 0);
    QCOMPARE(request.first, QStringLiteral("PrepareMarkingCodes"));
    // "Qty" is in thousandths as in a sale line, so 1000 is one unit. It stays the same for all
    // three statuses, including the measured one.
    const QJsonObject code{{"Qty", 1000},
                           {"Unit", 0},
                           {"DocumentType", documentType},
                           {"MarkingCode", "MDEwNDYwNzQyODc1ODU="}};
    QCOMPARE(request.second, (QJsonObject{{"Password", adminPassword()},
                                          {"CleanMarkingCodesId", false},
                                          {"MarkingCodes", QJsonArray{code}}}));

}

// A custom request is passed on as given except for its password: the caller's 1234 is replaced
// with the administrator's, and "Table" survives. A body that is not an object cannot hold a
// password, so the array is dropped and an object with the password alone is sent. Without a
// command name the command stays empty.
void TstKassatkaRequests::customRequestGetsTheRegistersPassword()
{
    const TaskBuilder builder;
    const TaskBuilder::Request request = builder.fromITask(
        QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"Password", 1234}, {"Table", 100}}, "GetTableData"), 0);
    QCOMPARE(request.first, QStringLiteral("GetTableData"));
    QCOMPARE(request.second, (QJsonObject{{"Password", adminPassword()}, {"Table", 100}}));
    const TaskBuilder::Request notObject =
        builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonArray{1, 2}, "NoOperation"), 0);
    QCOMPARE(notObject.second, (QJsonObject{{"Password", adminPassword()}}));
    QCOMPARE(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject()), 0).first, QString());
}

// A line has 64 characters, or 32 when the first argument is true, and string() keeps the blanks
// up to that length. The texts are made while the rows are built, so the test itself only compares
// them.
void TstKassatkaRequests::textLine_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("expected");
    QTest::newRow("double width filled")
        << TextLine(true, false).fill('-').string() << QString(32, QLatin1Char('-'));
    QTest::newRow("right in 64") << TextLine().insert(QStringLiteral("abc"), TextLine::Right).string()
                                 << QString(61, QLatin1Char(' ')) + QStringLiteral("abc");
    // Five characters leave 59 blanks. The odd one goes to the left, giving 30 before the text and
    // 29 after it.
    QTest::newRow("centre in 64") << TextLine().insert(QStringLiteral("abcde"), TextLine::Center).string()
                                  << QString(30, QLatin1Char(' ')) + QStringLiteral("abcde") + QString(29, QLatin1Char(' '));
    QTest::newRow("past the end is cut")
        << TextLine(true).insert(30, QStringLiteral("xyz")).string() << QString(30, QLatin1Char(' ')) + QStringLiteral("xy");
    QTest::newRow("before the start is dropped")
        << TextLine(true).insert(-2, QStringLiteral("abcd")).string() << QStringLiteral("cd") + QString(30, QLatin1Char(' '));
    // The text has 36 characters for 32 places, so right alignment starts it at -4. The first four
    // are lost and the end, "yz", stays visible.
    QTest::newRow("too long to the right")
        << TextLine(true).insert(QString(34, QLatin1Char('x')) + QStringLiteral("yz"), TextLine::Right).string()
        << QString(30, QLatin1Char('x')) + QStringLiteral("yz");
    QTest::newRow("numbers") << TextLine(true).insert(1.5, TextLine::Left).insert(42, TextLine::Right).string()
                             << QStringLiteral("1.5") + QString(27, QLatin1Char(' ')) + QStringLiteral("42");
    // The cast makes a value outside the enum, which must fall back to the left edge instead of
    // losing the text.
    QTest::newRow("unknown alignment is left")
        << TextLine(true).insert(QStringLiteral("a"), TextLine::Aligment(7)).string()
        << QStringLiteral("a") + QString(31, QLatin1Char(' '));
}

void TstKassatkaRequests::textLine()
{
    QFETCH(QString, made);
    QFETCH(QString, expected);
    QCOMPARE(made, expected);
}

void TstKassatkaRequests::sellAnswer_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<qint64>("dateTime");
    QTest::addColumn<QString>("sign");
    // The register gives the year in two digits, so 24 has to be read as 2024, and the time is
    // taken as UTC. With local time the expected seconds would depend on the machine the test runs
    // on.
    const QJsonObject stamp{{"Date", QJsonObject{{"Year", 24}, {"Month", 3}, {"Day", 5}}},
                            {"Time", QJsonObject{{"Hour", 14}, {"Minute", 7}, {"Second", 9}}}};
    const qint64 at = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC).toSecsSinceEpoch();
    const auto answer = [&stamp](const QJsonValue &sign) {
        return QJsonObject{{"Date", stamp}, {"FiscalDocNumber", 17}, {"FiscalSign", sign},
                           {"GrandTotal", 12345}, {"TurnNumber", 4}};
    };
    // This sign is larger than the 2147483647 of a signed 32-bit integer, and JSON delivers it as
    // a double. It must still be printed with all its digits, without an exponent. A text that is
    // not a number, "39x", gives "0" and not its leading digits.
    QTest::newRow("sign as a number") << answer(3912345678.0) << at << "3912345678";
    QTest::newRow("sign as text") << answer("3912345678") << at << "3912345678";
    QTest::newRow("sign not a number") << answer("39x") << at << "0";
    QTest::newRow("inside Response") << QJsonObject{{"Response", answer(3912345678.0)}} << at << "3912345678";
    QTest::newRow("nothing") << QJsonObject() << qint64(0) << "0";
}

void TstKassatkaRequests::sellAnswer()
{
    QFETCH(QJsonObject, answer);
    QFETCH(qint64, dateTime);
    QFETCH(QString, sign);
    KassatkaAnswereParser parser;
    const SellAnswerData data = parser.sellAnswereParser(answer);
    QCOMPARE(data.dateTime, dateTime);
    QCOMPARE(data.fiscalSign, sign);
    QCOMPARE(data.receiptNumber, 0);
    // The empty answer has no document, total or shift to compare, so these checks are skipped for
    // it. The total is taken over without scaling, 12345 as 12345.0.
    if (dateTime != 0) {
        QCOMPARE(data.documentNumber, 17);
        QCOMPARE(data.total, 12345.0);
        QCOMPARE(data.shiftNumber, 4);
    }
}

// The menu is handed over before add(), which fills it. The comparison of keys also fixes their
// order. realName() is the key that byName() looks up, while name() is the label shown to the
// user, so a label can be reworded without breaking a lookup.
void TstKassatkaRequests::settingsItems()
{
    KktPrintingShared::AMenu menu;
    KassatkaSettings settings;
    settings.setVariant(&menu);
    settings.add();
    QStringList keys;
    for (const KktPrintingShared::AMenuItem &item : menu.items())
        keys << item.realName();
    QCOMPARE(keys, (QStringList{"address", "cloud_kkt", "user_id", "name_device", "certificate", "private_key"}));
    QCOMPARE(menu.byName("address")->name(), QStringLiteral("Адрес кассы"));
    QVERIFY(menu.byName("address")->isRequired());
    QVERIFY(!menu.byName("cloud_kkt")->isRequired());
    QCOMPARE(menu.byName("cloud_kkt")->variantNames(), QStringList{"true"});
    QCOMPARE(menu.byName("certificate")->usefulLevel(), Expert);
    QCOMPARE(menu.byName("user_id")->usefulLevel(), Basic);
    const QJsonArray filters{"Text files (*.pem)", "All files (*)"};
    for (const char *key : {"certificate", "private_key"}) {
        QCOMPARE(menu.byName(key)->widgetType(), QStringLiteral("filePicker"));
        QCOMPARE(menu.byName(key)->realValue().toJsonArray(), filters);
    }
    menu.byName("cloud_kkt")->setValue(true);
    menu.byName("user_id")->setValue(QStringLiteral("u"));
    settings.reset();
    QVERIFY(menu.byName("address")->value().toString().startsWith(QStringLiteral("http://")));
    QCOMPARE(menu.byName("user_id")->value().toString(), QString());
    // A new editor never inherits the cloud mode an earlier one was left in.
    QCOMPARE(menu.byName("cloud_kkt")->value().toBool(), false);
}

// The address is required in both modes, the device name and the user id only in cloud mode. The
// "lan" row leaves the same two fields empty as the cloud row and still passes.
void TstKassatkaRequests::settingsValidation_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("errors"); // address, name_device, user_id
    QTest::newRow("empty address") << "" << false << false << QStringList{"Не задан адрес", "", ""};
    QTest::newRow("cloud without name and id")
        << "https://cloud" << true << false
        << QStringList{"", "Не задано имя устройства", "Не задан id пользователя"};
    QTest::newRow("lan") << "http://10.0.0.2" << false << true << QStringList{"", "", ""};
}

void TstKassatkaRequests::settingsValidation()
{
    QFETCH(QString, address);
    QFETCH(bool, cloud);
    QFETCH(bool, ok);
    QFETCH(QStringList, errors);
    KktPrintingShared::AMenu menu;
    KassatkaSettings settings;
    settings.setVariant(&menu);
    settings.add();
    menu.byName("address")->setValue(address);
    menu.byName("cloud_kkt")->setValue(cloud);
    // validate() also writes the messages into the menu items, so it has to run before errorText()
    // is read. Items without a problem must end up with an empty text.
    QCOMPARE(settings.validate(), ok);
    QCOMPARE((QStringList{menu.byName("address")->errorText(), menu.byName("name_device")->errorText(),
                          menu.byName("user_id")->errorText()}),
             errors);
}

// QTEST_MAIN supplies main(), which makes this a test program of its own. The .moc file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TstKassatkaRequests)
#include "tst_kassatkarequests.moc"
