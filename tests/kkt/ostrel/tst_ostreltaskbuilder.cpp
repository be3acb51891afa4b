/*
 * Checks how Ostrel::TaskBuilder turns cash register tasks into JSON requests. Small helpers build
 * a standard sale and, separately, the request expected for it; table rows then change both sides
 * in the same way and the golden test compares whole objects. The tasks are made by stored
 * functions, so that each call starts from a new one. What does not fit such a table has its own
 * test: the clock, whose value moves, documents printed item by item or as one picture, and the
 * cleaning and cutting of texts.
 */
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>

#include "../printing/printingtestdocument.h"
#include "kkt/ostrel/taskbuilder.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"

namespace {

// Adds only a public default constructor, so that QSharedPointer::create() can make one without
// arguments; the inherited fields are then filled by hand.
class HandSellTask : public Kkt::BaseSellTask
{
public:
    HandSellTask() = default;
};

// A task of any kind code, with nothing of its own.
class KindOnlyTask : public Kkt::ITask
{
public:
    // The number is cast to TaskKind unchecked, so a row can pick a kind by its code alone.
    explicit KindOnlyTask(int kind) : Kkt::ITask(Kkt::TaskKind(kind)) {}
    QString getNameTask() const override { return QStringLiteral("KindOnly"); }
};

// sale() copies its cashier from here and saleRequest() expects the same object, so the two sides
// cannot drift apart.
const QJsonObject cashier{{"name", "Иванова А.Б."}, {"vatin", "770000000001"}};

Kkt::ReceiptItem *borsch()
{
    auto *line = new Kkt::ReceiptItem;
    line->name = QStringLiteral("Борщ");
    // Money is held in hundredths: 25000 becomes 250 in the request, the total 50000 becomes 500
    // and the discount 1000 becomes 10.
    line->price_amount = 25000;
    line->quantity = 2;
    line->total_amount = 50000;
    line->total_discount = 1000;
    line->vat = QStringLiteral("vat20");
    // Unit code 796 goes out as "piece"; a code such as 999 goes out as "otherUnits".
    line->measurement_code = 796;
    line->payment_object = 1;
    return line;
}

QJsonObject borschPosition()
{
    // The discount is information only: the amount stays 250 * 2 = 500, not 490. The payment
    // object is sent as a string, and "piece" follows is_bulk, which borsch() leaves alone.
    return QJsonObject{{"type", "position"},        {"name", "Борщ"},
                       {"price", 250},              {"quantity", 2},
                       {"amount", 500},             {"infoDiscountAmount", 10},
                       {"piece", false},            {"tax", QJsonObject{{"type", "vat20"}}},
                       {"measurementUnit", "piece"}, {"paymentMethod", "fullPayment"},
                       {"paymentObject", "1"}};
}

// A sale of two borsch paid 500.00 in cash, and its request.
QSharedPointer<HandSellTask> sale(const QString &type = Kkt::BaseSellTask::TYPE_FULL, bool correction = false)
{
    // A new task with a new line on each call. Rows change the task and its lines freely, and
    // golden() runs each maker twice, so nothing may be shared between calls.
    auto task = QSharedPointer<HandSellTask>::create();
    task->cashierName = cashier.value("name").toString();
    task->cashierInn = cashier.value("vatin").toString();
    task->type = type;
    task->isCorrection = correction;
    task->taxation = QStringLiteral("usn_income");
    task->payments = {{Kkt::PaymentItem::Cash, 50000}};
    task->items = {borsch()};
    return task;
}

QJsonObject saleRequest(const QString &type = QStringLiteral("sell"))
{
    // Rows start from this object and call insert(), which replaces a key that is already there.
    // The order of keys plays no part in the comparison, but the order inside the arrays does.
    return QJsonObject{{"type", type},
                       {"validateMarkingCodes", false},
                       {"taxationType", "usnIncome"},
                       {"operator", cashier},
                       {"electronically", false},
                       {"items", QJsonArray{borschPosition()}},
                       {"preItems", QJsonArray()},
                       {"postItems", QJsonArray()},
                       {"payments", QJsonArray{QJsonObject{{"type", "0"}, {"sum", 500}}}},
                       {"total", 500}};
}

Kkt::ReceiptItem *marked(bool horeca)
{
    Kkt::ReceiptItem *line = borsch();
    // With a mark code present, payment object 33 stays "33"; the VAT row below shows the same 33
    // going out as "32" for a line without one.
    line->markcode = QStringLiteral("MDEwNDYwMDQzOTkzMTI1NjIxSk5iLi5K");
    // These four short values are what permissiveInfo expects, joined in its industryAttribute.
    line->reqId = QStringLiteral("u");
    line->req_timestamp = QStringLiteral("t");
    line->cl_inst = QStringLiteral("i");
    line->cl_version = QStringLiteral("v");
    line->payment_object = 33;
    line->isHoreca = horeca;
    return line;
}

QJsonObject markedPosition(int status, const QJsonObject &industry)
{
    // A marked line is the plain position with a new payment object and two extra keys. The mark
    // code is passed on exactly as the line holds it, and the quantity of 2 is repeated inside
    // imcParams.
    QJsonObject position = borschPosition();
    position.insert("paymentObject", "33");
    position.insert("imcParams", QJsonObject{{"imcType", "auto"},
                                             {"imc", "MDEwNDYwMDQzOTkzMTI1NjIxSk5iLi5K"},
                                             {"imcModeProcessing", 0},
                                             {"itemEstimatedStatus", status},
                                             {"itemQuantity", 2},
                                             {"itemUnits", "piece"}});
    position.insert("industryInfo", QJsonArray{industry});
    return position;
}

const QJsonObject permissiveInfo{{"fois", "030"}, {"date", "2023.11.21"}, {"number", "1944"},
                                 {"industryAttribute", "UUID=u&Time=t&Inst=i&Ver=v"}};
// Takes the place of permissiveInfo rather than joining it: marked(true) also fills the four
// request values, yet the return row expects this entry alone.
const QJsonObject horecaInfo{{"fois", "048"}, {"date", "2022.12.29"}, {"number", "597"},
                             {"industryAttribute", "mode=horeca"}};

using TaskMaker = std::function<QSharedPointer<Kkt::ITask>()>;

} // namespace

// Lets QVariant, and so the test table, hold the maker functions. The macro has to stand outside
// any namespace and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(TaskMaker)

class TstOstrelTaskBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void golden_data();
    void golden();
    void clockTask();
    void printItemsOfADocument();
    void printAsOnePicture();
    void textsAreCleanAndWithinLimits_data();
    void textsAreCleanAndWithinLimits();
};

void TstOstrelTaskBuilder::golden_data()
{
    QTest::addColumn<TaskMaker>("make");
    QTest::addColumn<QJsonObject>("expected");
    // A correction that brings no base date gets the current day, in this dotted format.
    const QString today = QDate::currentDate().toString("yyyy.MM.dd");

    QTest::newRow("sale") << TaskMaker([] { return sale(); }) << saleRequest();
    {
        // The request type is the sale type plus "Correction". sale() sets no correction data, so
        // the builder fills in "self" and today's date and leaves out the key for the base number.
        QJsonObject request = saleRequest("sellReturnCorrection");
        request.insert("correctionType", "self");
        request.insert("correctionBaseDate", today);
        QTest::newRow("return with the correction flag")
            << TaskMaker([] { return sale(Kkt::BaseSellTask::TYPE_RETURN, true); }) << request;
    }
    {
        QJsonObject request = saleRequest("buyCorrection");
        // All three correction values are set on the task here, so none of the defaults from the
        // row above may show.
        request.insert("correctionType", "instruction");
        request.insert("correctionBaseDate", "2024.03.05");
        request.insert("correctionBaseNumber", "42/к");
        QTest::newRow("correction with its own data") << TaskMaker([] {
            auto task = sale(Kkt::BaseSellTask::TYPE_BUY, true);
            task->correctionType = QStringLiteral("instruction");
            task->correctionBaseDate = QDate(2024, 3, 5);
            task->correctionBaseNumber = QStringLiteral("42/к");
            return task;
        }) << request;
    }
    // A type the builder does not know becomes "sell", and the correction flag is then ignored:
    // neither the suffix nor any correction key appears.
    QTest::newRow("unknown type with the flag")
        << TaskMaker([] { return sale(QStringLiteral("gift"), true); }) << saleRequest();
    QTest::newRow("purchase return") << TaskMaker([] { return sale(Kkt::BaseSellTask::TYPE_BUY_RETURN); })
                                     << saleRequest("buyReturn");
    {
        QJsonObject request = saleRequest();
        // There is one contact field for both kinds of address, so with both set the phone must
        // not appear. Switching print off is what turns "electronically" to true.
        request.insert("clientInfo", QJsonObject{{"emailOrPhone", "guest@example.test"}});
        request.insert("electronically", true);
        QTest::newRow("e-mail wins over phone") << TaskMaker([] {
            auto task = sale();
            task->clientEmail = QStringLiteral("guest@example.test");
            task->clientPhone = QStringLiteral("+79990000000");
            task->print = false;
            return task;
        }) << request;
    }
    {
        QJsonObject request = saleRequest();
        request.insert("clientInfo", QJsonObject{{"emailOrPhone", "+79990000000"}});
        QTest::newRow("phone alone") << TaskMaker([] {
            auto task = sale();
            task->clientPhone = QStringLiteral("+79990000000");
            return task;
        }) << request;
    }
    {
        QJsonObject request = saleRequest();
        // Unknown names, both this taxation and the "vat99" below, become empty strings; the
        // request is still built.
        request.insert("taxationType", "");
        QJsonObject none = borschPosition();
        none.insert("tax", QJsonObject{{"type", "none"}});
        none.insert("measurementUnit", "otherUnits");
        none.insert("paymentObject", "32");
        QJsonObject unknown = borschPosition();
        unknown.insert("tax", QJsonObject{{"type", ""}});
        unknown.insert("piece", true);
        unknown.insert("paymentObject", "4");
        request.insert("items", QJsonArray{none, unknown});
        // The total is the sum of the positions, 500 + 500, and not of the payments, which stay at
        // 500 in this row.
        request.insert("total", 1000);
        QTest::newRow("VAT, units, payment object") << TaskMaker([] {
            auto task = sale();
            task->taxation = QStringLiteral("simplified");
            // The cast is needed because the list holds a base type that attribute items share; it
            // is valid because sale() puts a ReceiptItem first.
            Kkt::ReceiptItem *first = static_cast<Kkt::ReceiptItem *>(task->items.first());
            first->vat = QStringLiteral("no");
            first->measurement_code = 999;
            first->payment_object = 33;
            Kkt::ReceiptItem *second = borsch();
            second->vat = QStringLiteral("vat99");
            second->is_bulk = true;
            second->payment_object = 4;
            task->items.append(second);
            return task;
        }) << request;
    }
    {
        QJsonObject request = saleRequest();
        // Attributes keep their place in the list, here ahead of the position, and the total stays
        // 500.
        request.insert("items", QJsonArray{QJsonObject{{"type", "additionalAttribute"}, {"value", "ФП 123"}, {"print", false}},
                                           borschPosition()});
        QTest::newRow("an attribute is an item, not part of the total") << TaskMaker([] {
            auto task = sale();
            task->items.prepend(new Kkt::AttributeItem(QStringLiteral("ФП 123"), false));
            return task;
        }) << request;
    }
    {
        QJsonObject request = saleRequest();
        // The estimated status depends on the direction of the receipt: 1 for this sale, 255 for
        // the purchase and 3 for the return in the next rows.
        request.insert("items", QJsonArray{markedPosition(1, permissiveInfo)});
        QTest::newRow("marked sale line") << TaskMaker([] {
            auto task = sale();
            // The list holds raw pointers, so the line made by sale() has to be deleted before the
            // list is replaced, or it would leak.
            qDeleteAll(task->items);
            task->items = {marked(false)};
            return task;
        }) << request;
    }
    {
        QJsonObject request = saleRequest("buy");
        request.insert("items", QJsonArray{markedPosition(255, permissiveInfo)});
        QTest::newRow("marked purchase line") << TaskMaker([] {
            auto task = sale(Kkt::BaseSellTask::TYPE_BUY);
            qDeleteAll(task->items);
            task->items = {marked(false)};
            return task;
        }) << request;
    }
    {
        QJsonObject request = saleRequest("sellReturn");
        request.insert("items", QJsonArray{markedPosition(3, horecaInfo)});
        QTest::newRow("marked HoReCa return line") << TaskMaker([] {
            auto task = sale(Kkt::BaseSellTask::TYPE_RETURN);
            qDeleteAll(task->items);
            task->items = {marked(true)};
            return task;
        }) << request;
    }
    {
        QJsonObject request = saleRequest();
        QJsonObject position = borschPosition();
        // Without a mark code the line gets the industry entry only: no imcParams, and the payment
        // object stays "1".
        position.insert("industryInfo", QJsonArray{horecaInfo});
        request.insert("items", QJsonArray{position});
        QTest::newRow("unmarked HoReCa line") << TaskMaker([] {
            auto task = sale();
            static_cast<Kkt::ReceiptItem *>(task->items.first())->isHoreca = true;
            return task;
        }) << request;
    }

    QTest::newRow("cash in") << TaskMaker([] {
        auto task = QSharedPointer<Kkt::CashInTask>::create();
        // Again hundredths: 150050 becomes 1500.5, and the 1 in the next row becomes 0.01, the
        // smallest step.
        task->sum = 150050;
        task->cashierName = QStringLiteral("Иванова А.Б.");
        task->cashierInn = QStringLiteral("770000000001");
        return task;
    }) << QJsonObject{{"type", "cashIn"}, {"operator", cashier}, {"cashSum", 1500.5}};
    QTest::newRow("cash out") << TaskMaker([] {
        auto task = QSharedPointer<Kkt::CashOutTask>::create();
        task->sum = 1;
        return task;
    }) << QJsonObject{{"type", "cashOut"}, {"operator", QJsonObject{{"name", ""}, {"vatin", ""}}}, {"cashSum", 0.01}};
    // A task without a cashier still sends the operator object, with both fields empty. The drawer
    // request further down has no operator key at all.
    const QJsonObject noOperator{{"name", ""}, {"vatin", ""}};
    QTest::newRow("open shift") << TaskMaker([] { return QSharedPointer<Kkt::OpenShiftTask>::create(); })
                                << QJsonObject{{"type", "openShift"}, {"operator", noOperator}};
    QTest::newRow("close shift") << TaskMaker([] { return QSharedPointer<Kkt::CloseShiftTask>::create(); })
                                 << QJsonObject{{"type", "closeShift"}, {"operator", noOperator}};
    QTest::newRow("X report") << TaskMaker([] { return QSharedPointer<Kkt::XReportTask>::create(); })
                              << QJsonObject{{"type", "reportX"}, {"operator", noOperator}};
    QTest::newRow("drawer") << TaskMaker([] { return QSharedPointer<Kkt::OpenCashDrawTask>::create(); })
                            << QJsonObject{{"type", "openCashDrawer"}};
    // A custom task's object is sent exactly as given. If its JSON is an array instead, the result
    // is an empty object.
    QTest::newRow("custom") << TaskMaker([] {
        return QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"type", "getFnInfo"}, {"x", 1}});
    }) << QJsonObject{{"type", "getFnInfo"}, {"x", 1}};
    QTest::newRow("custom without an object") << TaskMaker([] {
        return QSharedPointer<Kkt::CustomTask>::create(QJsonArray{1, 2});
    }) << QJsonObject();
    // An empty object is the result for kinds the builder makes no request for. The kind 11 row
    // shows that this holds even when the task carries data.
    QTest::newRow("kind 9") << TaskMaker([] { return QSharedPointer<KindOnlyTask>::create(9); }) << QJsonObject();
    QTest::newRow("kind 11") << TaskMaker([] {
        auto task = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
        task->markingCodes = {"YQ=="};
        return task;
    }) << QJsonObject();
    QTest::newRow("kind 15") << TaskMaker([] { return QSharedPointer<KindOnlyTask>::create(15); }) << QJsonObject();
    QTest::newRow("kind 12") << TaskMaker([] { return QSharedPointer<KindOnlyTask>::create(12); })
                             << QJsonObject{{"type", "clearMarkingCodeValidationResult"}};
    QTest::newRow("kind 13") << TaskMaker([] { return QSharedPointer<KindOnlyTask>::create(13); })
                             << QJsonObject{{"type", "cancelMarkingCodeValidation"}};
    // Here the status goes out as a name, not as the number used in a sale's imcParams. Status 1
    // has its own name, while 7 gives "itemStatusUnchanged".
    for (int status : {1, 7}) {
        // The status is captured by value because the maker runs in golden(), long after this loop
        // variable is gone.
        QTest::addRow("kind 10, status %d", status) << TaskMaker([status] {
            auto task = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
            task->markingCode = "MDEwNDYw";
            task->status = Kkt::ITask::EstimatedKmStatus(status);
            return task;
        }) << QJsonObject{{"type", "beginMarkingCodeValidation"},
                          {"params", QJsonObject{{"imcType", "auto"},
                                                 {"imc", "MDEwNDYw"},
                                                 {"itemEstimatedStatus", status == 1 ? "itemDryForSale" : "itemStatusUnchanged"},
                                                 {"imcModeProcessing", 0}}}};
    }
}

void TstOstrelTaskBuilder::golden()
{
    QFETCH(TaskMaker, make);
    QFETCH(QJsonObject, expected);
    const Ostrel::TaskBuilder builder;
    const QJsonObject built = builder.fromITask(make(), 576);
    // Prints both objects in full before the comparison fails, so that a difference deep inside a
    // nested array can be found.
    if (built != expected) {
        qWarning().noquote() << "built:" << QJsonDocument(built).toJson();
        qWarning().noquote() << "expected:" << QJsonDocument(expected).toJson();
    }
    QCOMPARE(built, expected);
    // The width travels on but never changes the request.
    QCOMPARE(builder.fromITask(make(), 0), built);
}

void TstOstrelTaskBuilder::clockTask()
{
    // The time sent cannot be known in advance, so it is held between two readings of the clock,
    // each moved outwards by one second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QJsonObject task = Ostrel::TaskBuilder().fromITask(QSharedPointer<Kkt::SyncDataTimeTask>::create(), 576);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // Only the type and the time are sent; this task carries no operator.
    QCOMPARE(task.size(), 2);
    QCOMPARE(task.value("type").toString(), QStringLiteral("setDateTime"));
    const QDateTime sent = QDateTime::fromString(task.value("dateTime").toString(), "yyyy.MM.dd hh:mm:ss");
    QVERIFY(sent.isValid());
    // The request holds whole seconds, so the milliseconds are taken off the lower bound too. If
    // it is 12:00:05.700, before is 12:00:04.700 and is compared as 12:00:04.000, while
    // 12:00:05.000 was sent.
    QVERIFY(sent >= before.addMSecs(-before.time().msec()) && sent <= after);
}

void TstOstrelTaskBuilder::printItemsOfADocument()
{
    auto document = QSharedPointer<PrintingTestDocument>::create();
    Printing::Table::Item top(QStringLiteral("A"), QStringLiteral("1"));
    Printing::Table::Item middle(QStringLiteral("B"), QStringLiteral("2"), true, false);
    // C has to be added before middle goes into top, since the list below takes copies of the
    // items.
    middle.children.append(Printing::Table::Item(QStringLiteral("C")));
    // A row with no texts of its own prints nothing but still counts as a level, so its child D is
    // indented as deep as C.
    Printing::Table::Item empty;
    empty.children.append(Printing::Table::Item(QStringLiteral("D"), QStringLiteral("4")));
    top.children = {middle, empty};
    document->add(new Printing::Text(QStringLiteral("Чек"), Qt::AlignCenter, false, true))
        .add(new Printing::Primitive(Printing::Primitive::LineKind))
        .add(new Printing::Table(Printing::Table::Inline, {top}))
        .add(new Printing::QrCode("q", 100, 120, Qt::AlignCenter));

    auto task = QSharedPointer<Kkt::PrintTask>::create();
    task->document = document;
    task->width = 384;
    // Asks for one request item per block. With false the whole document becomes a single picture,
    // as printAsOnePicture() shows.
    task->asJson = true;
    const QJsonObject request = Ostrel::TaskBuilder().fromITask(task, 384);

    // The builder sets wrap to "words" for printed texts, although a TextBlock made directly from
    // a Printing::Text has "none".
    const auto block = [](const QString &text, const char *align, bool wide = false, bool high = false) {
        return QJsonObject{{"type", "text"}, {"text", text},        {"font", 0},          {"wrap", "words"},
                           {"alignment", align}, {"doubleWidth", wide}, {"doubleHeight", high}};
    };
    // A table row becomes a left block and, if it has a second text, a right block after it. Each
    // level below the top adds two spaces to the left text only: none for A, two for B, four for C
    // and D. The wide flag of B applies to both of its blocks.
    const QJsonArray items{
        block("Чек", "center", false, true),
        QJsonObject{{"type", "text"}, {"text", QString(64, '_')}, {"wrap", "none"}, {"doubleWidth", false},
                    {"doubleHeight", false}},
        block("A", "left"),
        block("1", "right"),
        block("  B", "left", true),
        block("2", "right", true),
        block("    C", "left"),
        block("    D", "left"),
        block("4", "right"),
        QJsonObject{{"type", "barcode"}, {"barcode", "q"}, {"barcodeType", "QR"}, {"height", 120},
                    {"alignment", "center"}, {"scale", 10}, {"printText", false}},
    };
    QCOMPARE(request, (QJsonObject{{"type", "nonFiscal"}, {"ignoreNonFiscalPrintErrors", false},
                                   {"printFooter", false}, {"items", items}}));

    // The sale's own print items go the same way.
    auto sell = sale();
    sell->preItems = {new Printing::Primitive(Printing::Primitive::LineKind)};
    sell->postItems = {new Printing::Text(QStringLiteral("Спасибо"))};
    const QJsonObject sold = Ostrel::TaskBuilder().fromITask(sell, 384);
    // The separator is the same 64 underscores as in the document above, so that item is reused as
    // the expected value.
    QCOMPARE(sold.value("preItems").toArray(), QJsonArray{items.at(1)});
    QCOMPARE(sold.value("postItems").toArray(), QJsonArray{block("Спасибо", "left")});
}

void TstOstrelTaskBuilder::printAsOnePicture()
{
    auto document = QSharedPointer<PrintingTestDocument>::create();
    document->add(new Printing::Text(QStringLiteral("Проверка печати"), Qt::AlignLeft, true, true));
    auto task = QSharedPointer<Kkt::PrintTask>::create();
    task->document = document;
    task->width = 384;
    task->asJson = false;
    const QJsonObject request = Ostrel::TaskBuilder().fromITask(task, 384);
    const QJsonArray items = request.value("items").toArray();
    // However many primitives the document has, this mode must give one item. Its exact bytes are
    // not compared, because the shapes of the letters depend on the fonts installed.
    QCOMPARE(items.size(), 1);
    const QJsonObject picture = items.first().toObject();
    QCOMPARE(picture.value("type").toString(), QStringLiteral("pixels"));
    QCOMPARE(picture.value("width").toInt(), 384);
    QCOMPARE(picture.value("alignment").toString(), QStringLiteral("left"));
    const QByteArray pixels = QByteArray::fromBase64(picture.value("pixels").toString().toLatin1());
    // One byte per pixel, so this asks for at least 40 rows of 384, or 15360 bytes; the next check
    // rules out a partial last row.
    QVERIFY(pixels.size() >= 384 * 40);
    QCOMPARE(pixels.size() % 384, 0);
    QVERIFY(pixels.contains(char(0xFF)));  // the text prints
    // An inverted picture would still contain FF bytes and pass the check above; only this count,
    // with more paper than ink, would catch it.
    QVERIFY(pixels.count(char(0)) > pixels.count(char(0xFF)));  // on paper
}

void TstOstrelTaskBuilder::textsAreCleanAndWithinLimits_data()
{
    QTest::addColumn<QString>("text");
    // The cashier's and the line's name as the request carries them, and
    // the lines a printed text of it goes as.
    QTest::addColumn<QString>("cashierName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("emoji") << QStringLiteral("Пицца 🍕 ok") << QStringLiteral("Пицца 🍕 ok")
                           << QStringLiteral("Пицца 🍕 ok") << QStringList{QStringLiteral("Пицца 🍕 ok")};
    QTest::newRow("other scripts") << QStringLiteral("Crème ā 中 ş ok") << QStringLiteral("Crème ā 中 ş ok")
                                   << QStringLiteral("Crème ā 中 ş ok") << QStringList{QStringLiteral("Crème ā 中 ş ok")};
    // Each control character becomes a space, and in the names the CR LF pair becomes a single
    // one. In printed text the pair splits the text into two lines instead.
    const QString control = QStringLiteral("Чай") + QChar(0) + QStringLiteral("с") + QChar(0x17)
                            + QStringLiteral("лимоном\r\nok");
    QTest::newRow("control bytes") << control << QStringLiteral("Чай с лимоном ok") << QStringLiteral("Чай с лимоном ok")
                                   << QStringList{QStringLiteral("Чай с лимоном"), QStringLiteral("ok")};
    // Quotes, angle brackets and ampersands must come through unchanged in all three places: the
    // builder neither strips nor escapes them in the values.
    const QString injection = QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" <b> & <i>");
    QTest::newRow("command-like text") << injection << injection << injection << QStringList{injection};
    // The limits differ by field: 64 characters for the cashier, 128 for a line's name, and none
    // for printed text, which keeps all 300.
    QTest::newRow("300 characters") << QString(300, QChar(0x0416)) << QString(64, QChar(0x0416))
                                    << QString(128, QChar(0x0416)) << QStringList{QString(300, QChar(0x0416))};
    // An emoji is one character: the cut never splits it.
    QTest::newRow("emoji at the limit") << QString(127, QLatin1Char('a')) + QStringLiteral("🍕🍕")
                                        << QString(64, QLatin1Char('a'))
                                        << QString(127, QLatin1Char('a')) + QStringLiteral("🍕")
                                        << QStringList{QString(127, QLatin1Char('a')) + QStringLiteral("🍕🍕")};
}

void TstOstrelTaskBuilder::textsAreCleanAndWithinLimits()
{
    QFETCH(QString, text);
    QFETCH(QString, cashierName);
    QFETCH(QString, name);
    QFETCH(QStringList, printed);
    auto task = sale();
    // The same text goes into three places at once, so each row checks both limits and the printed
    // form in a single request.
    task->cashierName = text;
    static_cast<Kkt::ReceiptItem *>(task->items.first())->name = text;
    task->preItems = {new Printing::Text(text)};
    const QJsonObject request = Ostrel::TaskBuilder().fromITask(task, 384);
    QCOMPARE(request.value("operator").toObject().value("name").toString(), cashierName);
    QCOMPARE(request.value("items").toArray().first().toObject().value("name").toString(), name);
    // One Printing::Text may turn into several items, one for each line, so the texts of all items
    // are collected in order before they are compared.
    QStringList lines;
    for (const QJsonValue &item : request.value("preItems").toArray())
        lines << item.toObject().value("text").toString();
    QCOMPARE(lines, printed);
}

// Drawing text into a picture needs fonts and therefore a GUI application, which the guiless
// variant of this macro would not create.
QTEST_MAIN(TstOstrelTaskBuilder)
#include "tst_ostreltaskbuilder.moc"
