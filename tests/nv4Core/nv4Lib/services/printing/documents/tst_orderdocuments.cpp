/*
 * Tests the printed order documents: kitchen tickets, pre-checks and emulated fiscal receipts.
 * Each test seeds a temporary database or the AppEnv configuration, builds a document, waits for
 * its init() and then examines the primitives it produced. Helpers flatten those primitives into
 * text lines, so a layout can be compared as a list of strings; the last test instead lays out the
 * HTML page and reads its plain text. Amounts are given in kopecks and expected in roubles.
 */
#include <QTest>
#include <QTextDocument>

#include <memory>

#include "kktlistsupport.h"
#include "receiptfixture.h"
#include "testsupport.h"
#include "../qrreadback.h"

#include "appcore/appenv.h"
#include "kkt/printing/printingexception.h"
#include "services/printing/documents/fakefiscaldocument.h"
#include "services/printing/documents/manufactorycheckdocument.h"
#include "services/printing/documents/predcheckdocument.h"
#include "services/printing/labeltipfactory.h"
#include "services/printing/qzxingbarcoderenderer.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Each primitive as one line: texts as "T:<text>", separators "-", tables
// "TABLE<layout>" followed by their rows "  name=value" (children deeper),
// images "IMG", QR codes "QR".
void orderDocRows(QStringList &out, const Printing::Table::Item &item, int depth)
{
    // A row without a value still gets its "=", which is why the expected lists hold entries such
    // as "  (Large)=".
    out << QString(depth * 2, QLatin1Char(' ')) + item.name + QLatin1Char('=') + item.value;
    for (const Printing::Table::Item &child : item.children)
        orderDocRows(out, child, depth + 1);
}

QStringList orderDocLines(const Printing::AbstractPrintableDocument &doc)
{
    QStringList out;
    for (const Printing::Primitive *p : doc.primitives()) {
        switch (p->kind) {
        case Printing::Primitive::TextKind:
            out << QStringLiteral("T:") + static_cast<const Printing::Text *>(p)->text;
            break;
        case Printing::Primitive::LineKind:
            out << QStringLiteral("-");
            break;
        case Printing::Primitive::TableKind: {
            const auto *table = static_cast<const Printing::Table *>(p);
            out << QStringLiteral("TABLE%1").arg(int(table->layout));
            // Rows start at depth 1 here, so they are indented by two spaces under their "TABLE"
            // line. dishRows() starts at depth 0, so the same row has two spaces fewer in its
            // result.
            for (const Printing::Table::Item &item : table->items)
                orderDocRows(out, item, 1);
            break;
        }
        case Printing::Primitive::ImageKind:
            out << QStringLiteral("IMG");
            break;
        default:
            out << QStringLiteral("QR");
        }
    }
    return out;
}

// The rows of the document's dish table (the first cascade table).
QStringList dishRows(const Printing::AbstractPrintableDocument &doc)
{
    for (const Printing::Primitive *p : doc.primitives()) {
        const auto *table = p->kind == Printing::Primitive::TableKind ? static_cast<const Printing::Table *>(p) : nullptr;
        if (table && table->layout == Printing::Table::Cascade) {
            QStringList out;
            for (const Printing::Table::Item &item : table->items)
                orderDocRows(out, item, 0);
            return out;
        }
    }
    // A document without a cascade table gives an empty list, so comparing it with expected rows
    // fails instead of crashing.
    return {};
}

} // namespace

class TstOrderDocuments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ticketMergesPlainPortions_data();
    void ticketMergesPlainPortions();
    void ticketLayout();
    void ticketWithoutItemsFails();
    void precheckLayout();
    void precheckVenueLinesAndTips();
    void precheckWithOnlyDeletedItemsFails();
    void emulatedReceipt();
    void emulatedReceiptVatOrderAndHeader();
    void largeSumsPrintWhole();
    void dataIsLaidOutAsWritten();

private:
    QSqlDatabase db() const { return m_db->db(); }
    // Loads the seeded order and waits for it. QVERIFY cannot be used here because it leaves with
    // a bare return, so a failed load only warns and the caller goes on with an order that did not
    // load.
    Printing::PrintOrder loadOrder()
    {
        Printing::PrintOrder order;
        if (!waitForFinished(order.init("order-1")))
            qWarning("order did not load");
        return order;
    }
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
};

void TstOrderDocuments::init()
{
    // Each test function, and each data row, starts with a new database holding the tables and
    // three dishes of department 5, the third sold by weight. Orders and their items are added by
    // the tests themselves.
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(receiptfixture::createTables(db()));
    QVERIFY(receiptfixture::menu(db(), 1, "Pizza", {{"department_id", 5}, {"measurement", "шт"}}));
    QVERIFY(receiptfixture::menu(db(), 2, "Суп", {{"department_id", 5}, {"measurement", "шт"}}));
    QVERIFY(receiptfixture::menu(db(), 3, "Сыр", {{"department_id", 5}, {"measurement", "кг"}, {"is_bulk", 1}}));
    m_env = std::make_unique<AppEnv>();
}

void TstOrderDocuments::cleanup()
{
    // Loading may run on the global pool, so its tasks must end before the objects they use are
    // destroyed. The environment then goes before the database, the reverse of their creation.
    QThreadPool::globalInstance()->waitForDone();
    m_env.reset();
    m_db.reset();
}

void TstOrderDocuments::ticketMergesPlainPortions_data()
{
    // Items as "menu:quantity[:comment]".
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("rows");
    // The three portions of dish 1 become one row at the place of the first, although dish 2
    // stands between them.
    QTest::newRow("three plain") << QStringList{"1:1", "2:1", "1:1", "1:1"} << QStringList{"Pizza=3 шт", "Суп=1 шт"};
    // A portion with a comment stays on its own row and keeps its place, so the cook can tell
    // which portion the comment is for. The plain ones still merge with each other, before or
    // after it.
    QTest::newRow("commented first") << QStringList{"1:1:острее", "1:1", "1:1"}
                                     << QStringList{"Pizza=1 шт", "  - острее=", "Pizza=2 шт"};
    QTest::newRow("commented last") << QStringList{"1:1", "1:1", "1:1:острее"}
                                    << QStringList{"Pizza=2 шт", "Pizza=1 шт", "  - острее="};
    // Merging adds up quantities, it does not count items: 0.5 + 0.5 prints as 1.
    QTest::newRow("two halves") << QStringList{"1:0.5", "1:0.5"} << QStringList{"Pizza=1 шт"};
    // Dish 3 is marked is_bulk, so each weighed portion keeps its own row instead of giving 0.75.
    QTest::newRow("weighed apart") << QStringList{"3:0.5", "3:0.25"} << QStringList{"Сыр=0.5 кг", "Сыр=0.25 кг"};
}

void TstOrderDocuments::ticketMergesPlainPortions()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, rows);
    QVERIFY(receiptfixture::order(db()));
    int n = 0;
    for (const QString &spec : items) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        ++n;
        // The comment is the optional third part: value(2) yields an empty string when it is
        // missing, where at(2) would be out of range.
        QVERIFY(receiptfixture::item(db(), QStringLiteral("i%1").arg(n), "rc-1", parts.at(0).toInt(), 100,
                                     parts.at(1).toDouble(), 100, n, {{"comment", parts.value(2)}}));
    }
    Printing::ManufactoryCheckDocument ticket(m_env.get(), loadOrder().byDepartment(5, false), 5, "Горячий цех", false);
    QVERIFY(waitForFinished(ticket.init()));
    QCOMPARE(dishRows(ticket), rows);
}

void TstOrderDocuments::ticketLayout()
{
    QVERIFY(receiptfixture::order(db(), false, "Побыстрее"));
    QVERIFY(receiptfixture::recipe(db(), 7, "Large"));
    QVERIFY(receiptfixture::item(db(), "i1", "rc-1", 1, 100, 1, 100, 1, {{"recipe_id", 7}}));
    // A deleted item with a write-off reason is a cancelled dish. It must stay off the normal
    // ticket and appear on the cancellation ticket below.
    QVERIFY(receiptfixture::item(db(), "gone", "rc-1", 2, 100, 1, 100, 2,
                                 {{"deleted_at", 5}, {"warehouse_writeoff_reason_uuid", "wr"}}));
    const Printing::PrintOrder order = loadOrder();

    Printing::ManufactoryCheckDocument ticket(m_env.get(), order.byDepartment(5, false), 5, "Горячий цех", false);
    QVERIFY(waitForFinished(ticket.init()));
    QCOMPARE(ticket.type(), Printing::DocDepartment);
    QCOMPARE(ticket.departmentId(), 5);
    const QStringList lines = orderDocLines(ticket);
    // The department name is put in upper case in the title, whatever its case in the constructor
    // argument.
    QCOMPARE(lines.first(), QStringLiteral("T: ЗАКАЗ  \"ГОРЯЧИЙ ЦЕХ\""));
    QCOMPARE(lines.at(2), QStringLiteral("T:ЗАКАЗ #15"));
    QCOMPARE(lines.at(3), QStringLiteral("T:Официант: Анна Смирнова"));
    // Only the labels are compared for the two times, since the printing time differs from run to
    // run.
    QVERIFY(lines.at(4).startsWith(QStringLiteral("T:Открыт: ")));
    QVERIFY(lines.at(5).startsWith(QStringLiteral("T:Напечатан: ")));
    QCOMPARE(lines.at(6), QStringLiteral("-"));
    // The order was created with false as its second argument and here has no hall or table, so
    // their lines must be left out, not printed empty.
    QVERIFY(!lines.join('\n').contains(QStringLiteral("Зал: ")));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("Стол: ")));
    // The recipe name is a child row in brackets under the dish.
    QCOMPARE(dishRows(ticket), (QStringList{"Pizza=1 шт", "  (Large)="}));
    QCOMPARE(lines.mid(lines.size() - 5),
             (QStringList{"T:", "-", "T:Комментарий к заказу: Побыстрее", "T:\n", "T:\n"}));

    // Both tickets are made from the same loaded order: byDepartment() leaves its source
    // unchanged, and the flag picks the new or the cancelled dishes.
    Printing::ManufactoryCheckDocument cancel(m_env.get(), order.byDepartment(5, true), 5, "Горячий цех", true);
    QVERIFY(waitForFinished(cancel.init()));
    QCOMPARE(orderDocLines(cancel).first(), QStringLiteral("T: Отмена блюда  \"ГОРЯЧИЙ ЦЕХ\""));
    QCOMPARE(dishRows(cancel), (QStringList{"Суп=1 шт"}));
}

void TstOrderDocuments::ticketWithoutItemsFails()
{
    QVERIFY(receiptfixture::order(db()));
    Printing::ManufactoryCheckDocument ticket(m_env.get(), loadOrder().byDepartment(5, false), 5, "Цех", false);
    QFuture<void> f = ticket.init();
    // With nothing to print the failure is known before init() returns, so the future is already
    // finished and needs no event loop.
    QVERIFY(f.isFinished());
    try {
        // Waiting on a failed QFuture rethrows the stored exception, which makes the catch below
        // reachable; QFAIL runs only if nothing was thrown.
        f.waitForFinished();
        QFAIL("no exception");
    } catch (const PrintingException &e) {
        QCOMPARE(int(e.code()), 6);
    }
    // A failed init() must not leave a half-built ticket that could still be printed.
    QVERIFY(ticket.primitives().isEmpty());
}

void TstOrderDocuments::precheckLayout()
{
    QVERIFY(receiptfixture::order(db()));
    QVERIFY(receiptfixture::item(db(), "i1", "rc-1", 1, 15000, 2, 30000, 1));
    QVERIFY(receiptfixture::item(db(), "i2", "rc-1", 3, 1000, 0.5, 500, 2));
    // This item is deleted, so its 9.99 must be missing from both the rows and the totals: 300.00
    // + 5.00 = 305.00.
    QVERIFY(receiptfixture::item(db(), "i3", "rc-1", 2, 999, 1, 999, 3, {{"deleted_at", 4}}));
    Printing::PredCheckDocument doc("order-1", m_env.get());
    QVERIFY(waitForFinished(doc.init()));
    QCOMPARE(doc.type(), Printing::DocPredCheck);
    const QStringList lines = orderDocLines(doc);
    QCOMPARE(lines.mid(0, 5), (QStringList{"T:\n", "T:Предварительный счёт", "T:\n", "-", "TABLE1"}));
    QCOMPARE(lines.at(5), QStringLiteral("  Номер заказа=15"));
    QCOMPARE(lines.at(6), QStringLiteral("  Официант=Анна Смирнова"));
    QCOMPARE(lines.at(9), QStringLiteral("  Зал 1=5"));
    // A dish counted in pieces prints its quantity without a unit, while the weighed one shows
    // "кг". The last figure is the item's stored total, 0.5 x 10.00 = 5.00 for the cheese.
    QCOMPARE(dishRows(doc), (QStringList{"Pizza =2  x 150.00Р = 300.00Р", "Сыр =0.5 кг x 10.00Р = 5.00Р"}));
    // The search starts at index 6 to pass the header table, whose own "TABLE1" line is at index
    // 4. Without any discount the totals have no "Скидка" row.
    QCOMPARE(lines.mid(lines.indexOf("TABLE1", 6)),
             (QStringList{"TABLE1", "  Итого без скидки:=305.00Р", "  К оплате:=305.00Р", "T:\n", "T:\n"}));
}

void TstOrderDocuments::precheckVenueLinesAndTips()
{
    QVERIFY(receiptfixture::order(db(), true, "Без соли"));
    // The dish costs 150.00 and has 10.00 off, so its stored total is 140.00.
    QVERIFY(receiptfixture::item(db(), "i1", "rc-1", 1, 15000, 1, 14000, 1, {{"discount_amount", 1000}}));
    // An added ingredient: its sum leaves the dish's line, its base price
    // counts before the discount.
    QVERIFY(testsupport::insertRow(db(), "nomenclature",
                                   {{"id", 1}, {"uuid", "n-1"}, {"name", "Сыр"}, {"created_at", 1}, {"updated_at", 1}}));
    QVERIFY(testsupport::insertRow(db(), "recipe_change_to", {{"id", 1}, {"nomenclature_id", 1}}));
    // Two added portions at 30.00 make 60.00, while their base price is 25.00 each. The two prices
    // differ so that the expected sums show which one was used.
    QVERIFY(testsupport::insertRow(db(), "receipt_item_recipe_change",
                                   {{"uuid", "c1"}, {"receipt_item_uuid", "i1"}, {"recipe_change_to_id", 1},
                                    {"price", 3000}, {"base_price", 2500}, {"quantity", 2}, {"total", 6000}}));
    CommonConfig common;
    common.receipt_image_base64 = QStringLiteral("data:image/png;base64,AAAA");
    common.currency_symbol = QStringLiteral("Р");
    m_env->commonConfig.set(common);
    PrintConfig print;
    print.is_print_point_address = true;
    print.is_print_wifi = true;
    print.wifi_name = QStringLiteral("Cafe");
    print.wifi_password = QStringLiteral("secret1");
    m_env->printConfig.set(print);
    PointConfig point;
    point.address = QStringLiteral("ул. Ленина, 1");
    m_env->pointConfig.set(point);
    TipsConfig tips;
    tips.is_active = true;
    tips.type = QStringLiteral("netmonet");
    tips.general_code = QStringLiteral("G1");
    m_env->tipsConfig.set(tips);

    Printing::PredCheckDocument doc("order-1", m_env.get());
    QVERIFY(waitForFinished(doc.init()));
    const QStringList lines = orderDocLines(doc);
    // A receipt image in the common configuration becomes the first primitive; the test checks its
    // place, not its contents.
    QCOMPARE(lines.first(), QStringLiteral("IMG"));
    // The dish's row is reduced by the added 60.00: the price goes from 150.00 to 90.00 and the
    // sum from 140.00 to 80.00. The child row carries the 60.00, so the two sums again make
    // 140.00.
    QCOMPARE(dishRows(doc), (QStringList{"Pizza =1  x 90.00Р = 80.00Р", "  + Сыр=2  x 30.00Р = 60.00Р"}));
    // The total before discount uses the base price: 150.00 + 2 x 25.00 = 200.00. The discount row
    // shows the item's 10.00, and the amount to pay equals the item's total of 140.00.
    const int totals = lines.indexOf(QStringLiteral("  Итого без скидки:=200.00Р"));
    QVERIFY(totals > 0);
    QCOMPARE(lines.mid(totals, 7), (QStringList{"  Итого без скидки:=200.00Р", "  Скидка:=10.00Р", "  К оплате:=140.00Р",
                                                "-", "T:ул. Ленина, 1", "T:Сеть wifi: Cafe пароль: secret1", "-"}));
    QCOMPARE(lines.at(totals + 7), QStringLiteral("T:Комментарий: Без соли"));

    const Printing::QrCode *qr = nullptr;
    // The pointer stays owned by the document, so doc must outlive the use of qr below.
    for (const Printing::Primitive *p : doc.primitives())
        if (p->kind == Printing::Primitive::QrCodeKind)
            qr = static_cast<const Printing::QrCode *>(p);
    QVERIFY(qr);
    // The link is built separately with the waiter's tip code and the amount to pay in kopecks,
    // 14000. A change in how the pre-check fills in these arguments therefore shows up as a
    // different link.
    const QString url = Printing::LabelTipFactory("netmonet", "G1", "T-77", 14000, "5").buildUrl();
    Printing::QZXingBarcodeRenderer renderer;
    // The code is rendered and decoded again, so the comparison is on the text a phone would read,
    // not on the data handed to the renderer.
    QCOMPARE(readQrCode(renderer.renderQrCode(qr->data, 300, 300)).text, url);
    QVERIFY(url.contains(QStringLiteral("T-77")));
}

void TstOrderDocuments::precheckWithOnlyDeletedItemsFails()
{
    QVERIFY(receiptfixture::order(db()));
    QVERIFY(receiptfixture::item(db(), "i1", "rc-1", 1, 100, 1, 100, 1, {{"deleted_at", 4}}));
    Printing::PredCheckDocument doc("order-1", m_env.get());
    // An order that exists but has only deleted items fails with its own message, distinct from
    // the one for an order that cannot be found.
    QCOMPARE(kktlisttest::failureOf(doc.init()), QStringLiteral("Нет элементов для печати"));
    Printing::PredCheckDocument missing("order-none", m_env.get());
    QCOMPARE(kktlisttest::failureOf(missing.init()), QStringLiteral("Неизвестная ошибка"));
}

void TstOrderDocuments::emulatedReceipt()
{
    // No order is seeded here: the receipt is built from the lines and payments passed in, plus
    // the user and point set in the environment.
    Kkt::ReceiptItem line;
    line.name = QStringLiteral("Pizza");
    line.quantity = 2;
    line.price_amount = 15000;
    line.total_amount = 30000;
    line.vat = QStringLiteral("vat20");
    User user;
    user.id = 3;
    user.lastname = QStringLiteral("Смирнова");
    user.firstname = QStringLiteral("Анна");
    m_env->user.set(user);
    PointConfig point;
    point.point_name = QStringLiteral("Кафе");
    point.address = QStringLiteral("ул. Ленина, 1");
    m_env->pointConfig.set(point);

    // Cash of 500.00 against a total of 300.00 gives 200.00 change; the prepaid 7.00 does not
    // raise it.
    Printing::FakeFiscalDocument doc(false, 0, QString(), {line},
                                     {Kkt::PaymentItem{Kkt::PaymentItem::Cash, 50000},
                                      Kkt::PaymentItem{Kkt::PaymentItem::Prepaid, 700}},
                                     m_env.get());
    QVERIFY(waitForFinished(doc.init()));
    QCOMPARE(doc.type(), Printing::DocFakeFiscal);
    const QStringList lines = orderDocLines(doc);
    // The tax is contained in the price, so 20% of 300.00 is 300.00 x 20 / 120 = 50.00, not 60.00.
    QCOMPARE(lines.mid(0, 13),
             (QStringList{"T:Кассовый чек", "-", "TABLE0", "  Pizza=2 x 150.00Р = 300.00Р", "    НДС 20%=", "-", "TABLE1",
                          "  ИТОГО=300.00Р", "  СУММА НДС 20%=50.00Р", "  НАЛИЧНЫМИ=500.00Р",
                          "  ПОЛУЧЕНО НАЛИЧНЫМИ=300.00Р", "  СДАЧА=200.00Р", "  Кассир=Смирнова Анна"}));
    QCOMPARE(lines.mid(13, 4), (QStringList{"  ул. Ленина, 1=", "  Место расчетов=Кафе", "-", "TABLE1"}));
    QVERIFY(lines.at(17).startsWith(QStringLiteral("  Дата и время=")));
    QCOMPARE(lines.size(), 20);
}

void TstOrderDocuments::largeSumsPrintWhole()
{
    // 30,000,000.00 is past what 32 bits of kopecks hold.
    const qint64 large = 3000000000LL;
    QVERIFY(receiptfixture::order(db()));
    QVERIFY(receiptfixture::item(db(), "i1", "rc-1", 1, large, 1, large, 1));
    Printing::PredCheckDocument precheck("order-1", m_env.get());
    QVERIFY(waitForFinished(precheck.init()));
    const QStringList lines = orderDocLines(precheck);
    // The sum must also stay in plain decimal notation, without an exponent or lost digits.
    QCOMPARE(dishRows(precheck), (QStringList{"Pizza =1  x 30000000.00Р = 30000000.00Р"}));
    QCOMPARE(lines.mid(lines.indexOf("TABLE1", 6)), (QStringList{"TABLE1", "  Итого без скидки:=30000000.00Р",
                                                                 "  К оплате:=30000000.00Р", "T:\n", "T:\n"}));

    Kkt::ReceiptItem line;
    line.name = QStringLiteral("Банкет");
    line.quantity = 1;
    line.price_amount = large;
    line.total_amount = large;
    line.vat = QStringLiteral("vat20");
    Printing::FakeFiscalDocument receipt(false, 0, QString(), {line},
                                         {Kkt::PaymentItem{Kkt::PaymentItem::Cash, large}}, m_env.get());
    QVERIFY(waitForFinished(receipt.init()));
    const QStringList receiptLines = orderDocLines(receipt);
    QVERIFY(receiptLines.contains(QStringLiteral("  Банкет=1 x 30000000.00Р = 30000000.00Р")));
    QVERIFY(receiptLines.contains(QStringLiteral("  ИТОГО=30000000.00Р")));
    QVERIFY(receiptLines.contains(QStringLiteral("  НАЛИЧНЫМИ=30000000.00Р")));
    // The tax calculation has to hold the large amount too: 30000000.00 x 20 / 120 = 5000000.00.
    QVERIFY(receiptLines.contains(QStringLiteral("  СУММА НДС 20%=5000000.00Р")));
}

void TstOrderDocuments::emulatedReceiptVatOrderAndHeader()
{
    PointConfig point;
    point.is_print_order_number_on_fiscal = true;
    m_env->pointConfig.set(point);
    Order order;
    order.uuid = QStringLiteral("order-42");
    order.number = QStringLiteral("42");
    m_env->order.set(order);
    QList<Kkt::ReceiptItem> items;
    // Only the first element names the pair type; the others convert to it. The rates are
    // deliberately out of printing order, and "odd" is a code that matches no rate.
    for (const auto &[vat, total] : {std::pair<QString, qint64>{"vat22", 12200}, {"no", 500}, {"vat20", 600},
                                     {"odd", 100}}) {
        Kkt::ReceiptItem line;
        line.name = vat;
        line.quantity = 1;
        line.price_amount = total;
        line.total_amount = total;
        line.vat = vat;
        items << line;
    }
    Printing::FakeFiscalDocument doc(true, 1, QStringLiteral("7701"), items,
                                     {Kkt::PaymentItem{Kkt::PaymentItem::Cashless, 13400}}, m_env.get());
    QVERIFY(waitForFinished(doc.init()));
    const QStringList lines = orderDocLines(doc);
    QCOMPARE(lines.mid(0, 2), (QStringList{"T:Заказ 42", "T:Чек возврата"}));
    QVERIFY(lines.contains(QStringLiteral("    НДС не облагается=")));
    const int total = lines.indexOf(QStringLiteral("  ИТОГО=134.00Р"));
    QVERIFY(total > 0);
    // The sums come out as 20%, 22%, then untaxed, whatever the order of the items: 6.00 x 20 /
    // 120 = 1.00, 122.00 x 22 / 122 = 22.00 and 5.00 without tax. The "odd" line counts in the
    // total of 134.00 but gets no tax row.
    QCOMPARE(lines.mid(total, 5), (QStringList{"  ИТОГО=134.00Р", "  СУММА НДС 20%=1.00Р", "  СУММА НДС 22%=22.00Р",
                                               "  СУММА БЕЗ НДС=5.00Р", "  БЕЗНАЛИЧНЫМИ=134.00Р"}));
    QVERIFY(lines.contains(QStringLiteral("  ИНН=7701")));
    // The payment is cashless and equals the total, so no change row may appear.
    QVERIFY(!lines.join('\n').contains(QStringLiteral("СДАЧА")));
    // The tax is taken out of a sum that includes it: 1100 x 10 / 110 = 100 and 10700 x 7 / 107 =
    // 700.
    QCOMPARE(doc.sumByVat("vat10", 1100), qint64(100));
    QCOMPARE(doc.sumByVat("vat7", 10700), qint64(700));
    // The code "vat105" means 5 parts in 105, not a rate of 105%: 2100 x 5 / 105 = 100.
    QCOMPARE(doc.sumByVat("vat105", 2100), qint64(100));
}

// Names, comments and every other text from data on a kitchen ticket and a
// pre-check are laid out for a picture as written: no markup is read, and a
// control character is a space.
void TstOrderDocuments::dataIsLaidOutAsWritten()
{
    // The hex escape ends before the Cyrillic letter, which is no hex digit, so the text holds the
    // single control character U+0001. The expected lines show a space in its place.
    const QString comment = QStringLiteral("<i>Быстро</i> &\x01горячо");
    QVERIFY(receiptfixture::order(db(), true, comment));
    // The fixture's ordinary names are replaced by ones that look like markup. The name table is
    // quoted in the SQL because it is a keyword there.
    for (const auto &[sql, value] : QList<std::pair<QString, QString>>{
             {"UPDATE hall SET name = ?", "<b>Зал</b>"},
             {"UPDATE \"table\" SET name = ?", "<5>"},
             {"UPDATE user_general SET firstname = ?", "<Анна>"},
             {"UPDATE user_general SET role_description = ?", "Офи&цянт"}}) {
        QSqlQuery update(db());
        QVERIFY(update.prepare(sql));
        update.addBindValue(value);
        QVERIFY2(update.exec(), qPrintable(update.lastError().text()));
    }
    QVERIFY(receiptfixture::menu(db(), 4, "<b>Суп</b> & хлеб", {{"department_id", 5}, {"measurement", "<шт>"}}));
    // The line break in the comment is expected to survive on the ticket, with the second line
    // indented under the first.
    QVERIFY(receiptfixture::item(db(), "i1", "rc-1", 4, 100, 1, 100, 1, {{"comment", "<без> лука\nи <соли>"}}));
    QVERIFY(testsupport::insertRow(db(), "nomenclature",
                                   {{"id", 1}, {"uuid", "n-1"}, {"name", "<h1>Сыр</h1>"}, {"created_at", 1},
                                    {"updated_at", 1}}));
    QVERIFY(testsupport::insertRow(db(), "recipe_change_to", {{"id", 1}, {"nomenclature_id", 1}}));
    QVERIFY(testsupport::insertRow(db(), "receipt_item_recipe_change",
                                   {{"uuid", "c1"}, {"receipt_item_uuid", "i1"}, {"recipe_change_to_id", 1},
                                    {"price", 0}, {"base_price", 0}, {"quantity", 1}, {"total", 0}}));
    // Qt parses the page as HTML and returns what a reader would see. Text that was read as a tag
    // would vanish here: "<b>Зал</b>" would come back as just "Зал".
    const auto laidOut = [](const Printing::AbstractPrintableDocument &doc) {
        QTextDocument page;
        page.setHtml(doc.toHtmlPage());
        return page.toPlainText();
    };

    Printing::ManufactoryCheckDocument ticket(m_env.get(), loadOrder().byDepartment(5, false), 5, "<Горячий> цех",
                                              false);
    QVERIFY(waitForFinished(ticket.init()));
    const QString ticketText = laidOut(ticket);
    for (const QString &line : {QStringLiteral(" ЗАКАЗ  \"<ГОРЯЧИЙ> ЦЕХ\""), QStringLiteral("Офи&цянт: <Анна> Смирнова"),
                                QStringLiteral("Зал: <b>Зал</b>"), QStringLiteral("Стол: <5>"),
                                QStringLiteral("<b>Суп</b> & хлеб\n1 <шт>"), QStringLiteral("+ <h1>Сыр</h1>"),
                                QStringLiteral("- <без> лука\n  и <соли>"),
                                QStringLiteral("Комментарий к заказу: <i>Быстро</i> & горячо")})
        QVERIFY2(ticketText.contains(line), qPrintable(line + QStringLiteral(" in:\n") + ticketText));
    // QTextDocument puts this character where an embedded object such as an image stands, so its
    // absence shows that no data turned into one.
    QVERIFY(!ticketText.contains(QChar(QChar::ObjectReplacementCharacter)));

    Printing::PredCheckDocument precheck("order-1", m_env.get());
    QVERIFY(waitForFinished(precheck.init()));
    const QString precheckText = laidOut(precheck);
    // Table cells come out as separate lines in the plain text, hence the line break between a
    // label and its value.
    for (const QString &line : {QStringLiteral("Офи&цянт\n<Анна> Смирнова"), QStringLiteral("<b>Зал</b>\n<5>"),
                                QStringLiteral("<b>Суп</b> & хлеб"), QStringLiteral("+ <h1>Сыр</h1>"),
                                QStringLiteral("Комментарий: <i>Быстро</i> & горячо")})
        QVERIFY2(precheckText.contains(line), qPrintable(line + QStringLiteral(" in:\n") + precheckText));
}

// QTextDocument works with fonts, which need a QGuiApplication, so the guiless main used by the
// other tests would not do.
QTEST_MAIN(TstOrderDocuments)
#include "tst_orderdocuments.moc"
