/*
 * Builds printable documents and compares their contents as plain lines, which outline() makes
 * from the primitives. The simple documents are finished as soon as init() returns, while the X
 * report reads the database and has to be waited for. Its tests fill a temporary database through
 * seedShift() and check totals, an empty shift and failed lookups. The last test covers the SQL
 * and JSON forms of a printer record.
 */
#include <QJsonArray>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "outboxtestsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "kkt/printing/printingexception.h"
#include "services/printing/documents/printtestdocument.h"
#include "services/printing/documents/warehousereportdocument.h"
#include "services/printing/documents/xreportdocument.h"
#include "services/printing/syncprinterdevice.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// The primitives of a document as lines: "text|<align>|<text>", "line",
// "table|<layout>" followed by "  <name>=<value>" per row.
QStringList outline(const Printing::AbstractPrintableDocument &doc)
{
    // Kinds other than text, line and table are skipped, so a document that gains a new kind needs
    // a branch here before its tests can notice it.
    QStringList out;
    for (const Printing::Primitive *p : doc.primitives()) {
        if (p->kind == Printing::Primitive::TextKind) {
            const auto *t = static_cast<const Printing::Text *>(p);
            // The alignment is filled in first and the text last, so a percent sign inside the
            // text is not taken for a placeholder.
            out << QStringLiteral("text|%1|%2").arg(int(t->align)).arg(t->text);
        } else if (p->kind == Printing::Primitive::LineKind) {
            out << QStringLiteral("line");
        } else if (p->kind == Printing::Primitive::TableKind) {
            const auto *t = static_cast<const Printing::Table *>(p);
            out << QStringLiteral("table|%1").arg(int(t->layout));
            // Name and value go into one arg() call, which replaces both markers in a single pass.
            // Chained calls would put the value into a name such as "Соль %1".
            for (const Printing::Table::Item &item : t->items)
                out << QStringLiteral("  %1=%2").arg(item.name, item.value);
        }
    }
    return out;
}

} // namespace

class TstPrintDocuments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testPageReadsTheEnvironment();
    void egaisReceiptIsOneCentredText();
    void slipLines_data();
    void slipLines();
    void warehouseReport_data();
    void warehouseReport();
    void xReportOfASeededShift();
    void xReportOfAnEmptyShiftAndUnknownUuids();
    void printerRecordForms();
};

void TstPrintDocuments::testPageReadsTheEnvironment()
{
    AppEnv env;
    env.domain.set(QStringLiteral("cafe"));
    env.currency.set(QStringLiteral("$"));
    PointConfig point;
    point.point_name = QStringLiteral("Центр");
    point.timezone = QStringLiteral("Europe/Moscow");
    env.pointConfig.set(point);
    TermianlConfig terminal;
    terminal.terminal_name = QStringLiteral("Кухня 1");
    env.terminalConfig.set(terminal);
    Printing::PrintTestDocument page(&env);
    // No waiting is needed: the page has to be complete when init() returns.
    QVERIFY(page.init().isFinished());
    // Changed after init() on purpose. The page must still show "cafe", so its values have to be
    // taken by the end of init() and not when the primitives are read.
    env.domain.set(QStringLiteral("later"));
    const QStringList lines = outline(page);
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines.at(0), QStringLiteral("text|132|ТЕСТОВЫЙ ЧЕК"));
    QCOMPARE(lines.at(1), QStringLiteral("line"));
    // Only the label is compared, because the time changes from run to run.
    QVERIFY(lines.at(2).startsWith(QStringLiteral("text|1|Текущее время: ")));
    // The version, its code and the channel are read from the environment, so the test does not
    // depend on the build's own values.
    QCOMPARE(lines.at(3), QStringLiteral("text|1|Версия: %1").arg(env.version.value()));
    QCOMPARE(lines.at(4), QStringLiteral("text|1|Код версии: %1").arg(env.versionCode.value()));
    QCOMPARE(lines.at(5), QStringLiteral("text|1|Канал распространения: %1").arg(env.channel.value()));
    QCOMPARE(lines.at(6), QStringLiteral("text|1|Домен: cafe"));
    QCOMPARE(lines.at(7), QStringLiteral("text|1|Точка: Центр"));
    // An unset value still prints an empty text line and does not shift the lines after it.
    QCOMPARE(lines.at(8), QStringLiteral("text|1|"));
    QCOMPARE(lines.at(9), QStringLiteral("text|1|Часовой пояс: Europe/Moscow"));
    QCOMPARE(lines.at(10), QStringLiteral("text|1|Терминал: Кухня 1"));
    QCOMPARE(lines.at(11), QStringLiteral("text|1|Валюта: $"));
    QCOMPARE(lines.at(12), QStringLiteral("line"));
    QCOMPARE(int(page.type()), 0xFF);
}

void TstPrintDocuments::egaisReceiptIsOneCentredText()
{
    Printing::EgaisReceiptDocument receipt(QStringLiteral("ЕГАИС\nстрока 2\n"), nullptr);
    QVERIFY(receipt.init().isFinished());
    // The receipt stays a single primitive: inner and trailing line breaks are kept and do not
    // split it.
    QCOMPARE(outline(receipt), QStringList{QStringLiteral("text|132|ЕГАИС\nстрока 2\n")});
    QCOMPARE(int(receipt.type()), 0x81);
}

void TstPrintDocuments::slipLines_data()
{
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QStringList>("lines");
    // Lines are separated by a backslash followed by the letter n, not by real line breaks. The
    // pieces holding ~S or ~Q are dropped, while lower-case ~s and ~q are ordinary text. The
    // remaining pieces are trimmed, a double backslash is left alone, and the empty piece after
    // the last separator still gives a line.
    QTest::newRow("marks") << "A\\n x~S \\nq~Q\\nb~s~q\\n B\\\\C \\n"
                           << QStringList{"text|132|A", "text|132|b~s~q", "text|132|B\\\\C", "text|132|"};
    // Empty input is one empty line, not an empty document.
    QTest::newRow("empty") << "" << QStringList{"text|132|"};
}

void TstPrintDocuments::slipLines()
{
    QFETCH(QString, escaped);
    QFETCH(QStringList, lines);
    Printing::AcquiringSlipDocument slip(escaped, nullptr);
    QVERIFY(slip.init().isFinished());
    QCOMPARE(outline(slip), lines);
    QCOMPARE(int(slip.type()), 0x10);
}

void TstPrintDocuments::warehouseReport_data()
{
    QTest::addColumn<QJsonObject>("report");
    QTest::addColumn<QStringList>("lines");
    // Without a title or items the frame stays the same: an empty heading, a line, a table without
    // rows and a closing line.
    QTest::newRow("empty") << QJsonObject() << QStringList{"text|132|", "line", "table|0", "line"};
    // The category is put in brackets only when it is not empty. A quantity stored as text counts
    // as 0, a missing measurement leaves the space after the number, and an array element that is
    // no object, here 5, still gives a row with an empty name.
    QTest::newRow("items") << QJsonObject{{"title", "Склад"},
                                          {"items", QJsonArray{QJsonObject{{"name", "Мука"},
                                                                           {"categoryName", "Бакалея"},
                                                                           {"quantity", 2},
                                                                           {"measurement", "кг"}},
                                                               QJsonObject{{"name", "Соль %1"},
                                                                           {"categoryName", ""},
                                                                           {"quantity", "3"},
                                                                           {"measurement", "кг"}},
                                                               QJsonObject{{"name", "Перец"}, {"quantity", 0.5}},
                                                               5}}}
                           << QStringList{"text|132|Склад", "line",           "table|0",
                                          "  Мука (Бакалея)=2 кг", "  Соль %1=0 кг", "  Перец=0.5 ",
                                          "  =0 ",                 "line"};
}

void TstPrintDocuments::warehouseReport()
{
    QFETCH(QJsonObject, report);
    QFETCH(QStringList, lines);
    Printing::WarehouseReportDocument doc(nullptr, report);
    QVERIFY(doc.init().isFinished());
    QCOMPARE(outline(doc), lines);
    QCOMPARE(int(doc.type()), 0x08);
}

namespace {

// Inserts the rows for the X report tests and stops at the first insert that fails. Amounts are in
// hundredths, so 3000 is printed as 30.00. The bar's total of 300000000000 does not fit into 32
// bits, so a sum kept in an int anywhere on the way would show up.
bool seedShift(const QSqlDatabase &db)
{
    using testsupport::insertRow;
    // s1 is the shift under test, and s2 owns a receipt that must stay out of its totals. s'x has
    // no receipts and a quote in its uuid. The two menu items share one name but belong to
    // different departments, so grouping by item name would merge them.
    return insertRow(db, "shift", {{"uuid", "s1"}, {"number", 12}, {"type", "general"}, {"created_at", 1}})
        && insertRow(db, "shift", {{"uuid", "s2"}, {"number", 13}, {"type", "general"}, {"created_at", 1}})
        && insertRow(db, "shift", {{"uuid", "s'x"}, {"number", 14}, {"type", "general"}, {"created_at", 1}})
        && insertRow(db, "department", {{"id", 1}, {"name", "Кухня"}})
        && insertRow(db, "department", {{"id", 2}, {"name", "Бар"}})
        && insertRow(db, "menu", {{"id", 10}, {"uuid", "m10"}, {"department_id", 1}, {"name", "Блюдо"}, {"price", 1}, {"is_bulk", 0}, {"is_active", 1}, {"is_free_price", 0}, {"sort_position", 0}, {"created_at", 1}, {"updated_at", 1}})
        && insertRow(db, "menu", {{"id", 11}, {"uuid", "m11"}, {"department_id", 2}, {"name", "Блюдо"}, {"price", 1}, {"is_bulk", 0}, {"is_active", 1}, {"is_free_price", 0}, {"sort_position", 0}, {"created_at", 1}, {"updated_at", 1}})
        && insertRow(db, "payment_type", {{"id", 1}, {"type", "cash"}, {"name", "Наличные"}, {"icon", ""}})
        && insertRow(db, "payment_type", {{"id", 2}, {"type", "cashless"}, {"name", "Карта"}, {"icon", ""}})
        && insertRow(db, "order", {{"uuid", "o1"}, {"shift_uuid", "s1"}, {"is_delivery", 1}})
        // A paid sale: 30.00 kitchen (delivered), 3,000,000,000.00 bar.
        && insertRow(db, "receipt", {{"uuid", "r1"}, {"shift_uuid", "s1"}, {"is_paid", 1}, {"type", "sale"},
                                     {"order_uuid", "o1"}})
        && insertRow(db, "receipt_item", {{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 10}, {"total", 3000}})
        && insertRow(db, "receipt_item",
                     {{"uuid", "i2"}, {"receipt_uuid", "r1"}, {"menu_id", 11}, {"total", 300000000000LL}})
        && insertRow(db, "receipt_payment",
                     {{"uuid", "p1"}, {"receipt_uuid", "r1"}, {"payment_type_id", 1}, {"amount", 300000000000LL}})
        && insertRow(db, "receipt_payment",
                     {{"uuid", "p2"}, {"receipt_uuid", "r1"}, {"payment_type_id", 2}, {"amount", 3000}})
        // A cash return of 5.00.
        && insertRow(db, "receipt", {{"uuid", "r2"}, {"shift_uuid", "s1"}, {"is_paid", 1}, {"type", "return"}, {"order_uuid", "o2"}})
        && insertRow(db, "receipt_payment",
                     {{"uuid", "p3"}, {"receipt_uuid", "r2"}, {"payment_type_id", 1}, {"amount", 500}})
        && insertRow(db, "shift_transaction", {{"uuid", "t1"}, {"shift_uuid", "s1"}, {"type", "replenishment"},
                                               {"amount", 10000}, {"created_at", 1}})
        && insertRow(db, "shift_transaction", {{"uuid", "t2"}, {"shift_uuid", "s1"}, {"type", "expense"},
                                               {"amount", 2000}, {"created_at", 1}})
        // Another shift's receipt.
        && insertRow(db, "receipt", {{"uuid", "r3"}, {"shift_uuid", "s2"}, {"is_paid", 1}, {"type", "sale"}, {"order_uuid", "o3"}})
        && insertRow(db, "receipt_payment",
                     {{"uuid", "p4"}, {"receipt_uuid", "r3"}, {"payment_type_id", 1}, {"amount", 777}});
}

// Has to name every table that seedShift() fills, or its inserts fail.
const QStringList xReportTables{"shift",   "department",      "menu",   "payment_type",     "order",
                                "receipt", "receipt_item",    "receipt_payment", "shift_transaction"};

} // namespace

void TstPrintDocuments::xReportOfASeededShift()
{
    // Declared before the report, so that the database outlives it.
    TempDatabase database;
    QVERIFY(outboxtest::createTables(database.db(), xReportTables));
    QVERIFY(seedShift(database.db()));
    AppEnv env;
    User user;
    user.id = 9;
    user.firstname = QStringLiteral("Иван");
    user.lastname = QStringLiteral("Петров");
    env.user.set(user);
    Printing::XReportDocument report(QStringLiteral("s1"), &env);
    // Unlike the simple documents, this one may still be loading when init() returns.
    QVERIFY(waitForFinished(report.init()));
    const QStringList lines = outline(report);
    QCOMPARE(lines.mid(0, 3), (QStringList{"text|132|X-ОТЧЕТ", "line", "table|1"}));
    // Only the label with the shift number is compared, not the value after it.
    QVERIFY(lines.at(3).startsWith(QStringLiteral("  Смена №12=")));
    // Cash in the drawer is 3000000000.00 from the sale, plus 100.00 paid in, minus 20.00 spent,
    // minus 5.00 returned: 3000000075.00. Revenue is both payments, 3000000030.00, less the return
    // of 5.00, which gives 3000000025.00. Delivery counts the whole first receipt, whose order is
    // marked as a delivery. The count of 2 includes the return.
    QCOMPARE(lines.mid(4),
             (QStringList{"  Отчет сформировал=Иван Петров",
                          "  Количество чеков=2",
                          "  Бар=3000000000.00Р",
                          "  Кухня=30.00Р",
                          "  Оплаты=",
                          "  Приход наличными=3000000000.00Р",
                          "  Приход безналичными=30.00Р",
                          "  Возвраты=",
                          "  Возврат наличных=5.00Р",
                          "  Транзакции=",
                          "  Приход наличных=100.00Р",
                          "  Расход наличных=20.00Р",
                          "  =",
                          "  Наличные в кассе=3000000075.00Р",
                          "  Выручка по доставке=3000000030.00Р",
                          "  ИТОГО ВЫРУЧКА=3000000025.00Р"}));
}

void TstPrintDocuments::xReportOfAnEmptyShiftAndUnknownUuids()
{
    TempDatabase database;
    QVERIFY(outboxtest::createTables(database.db(), xReportTables));
    QVERIFY(seedShift(database.db()));
    AppEnv env;
    // A shift without receipts: no groups, a negative cash balance is not
    // possible here, so the sums are zero.
    Printing::XReportDocument quoted(QStringLiteral("s'x"), &env);
    QVERIFY(waitForFinished(quoted.init()));
    // The quote in the uuid has to be treated as data, or the shift would not be found. The
    // department, payment, return and delivery rows disappear when there is nothing to show, while
    // the transaction rows and totals stay at 0.00. With no user set, the name is just the space
    // between the two empty parts.
    QCOMPARE(outline(quoted).mid(4),
             (QStringList{"  Отчет сформировал= ", "  Количество чеков=0", "  Транзакции=", "  Приход наличных=0.00Р",
                          "  Расход наличных=0.00Р", "  =", "  Наличные в кассе=0.00Р", "  ИТОГО ВЫРУЧКА=0.00Р"}));

    // Neither value is the uuid of a seeded shift. If the second were pasted into the SQL text,
    // its OR part would match every row and a report would be built.
    for (const QString &uuid : {QString(), QStringLiteral("s1' OR '1'='1")}) {
        Printing::XReportDocument report(uuid, &env);
        // The future is kept because it carries the failure: the exception thrown while loading is
        // stored in it.
        QFuture<void> f = report.init();
        QVERIFY(waitForFinished(f));
        // Stays at -1 if nothing is thrown, so a report that succeeds fails the comparison below.
        int code = -1;
        try {
            // The future is already finished, so this call does not block; it is here because it
            // rethrows the stored exception.
            f.waitForFinished();
        } catch (const PrintingException &e) {
            code = e.code();
        }
        QCOMPARE(code, 4);
        // A failed init() leaves the document empty, not half filled.
        QVERIFY(report.primitives().isEmpty());
    }
}

void TstPrintDocuments::printerRecordForms()
{
    // One quote in the name and one in the data, since both end up inside SQL string literals.
    Printing::SyncPrinterDevice record;
    record.uuid = QStringLiteral("u1");
    record.type = QStringLiteral("pos");
    record.name = QStringLiteral("Chef's");
    record.data = QJsonObject{{"note", "it's"}};
    record.created_at = 5;
    // Quotes are doubled in the name and also inside the JSON text, so Chef's becomes Chef''s. The
    // data is written as indented JSON with a final line break, and fields left unset come out as
    // NULL or 0.
    QCOMPARE(record.toRow(),
             QStringLiteral("('u1', NULL, 'pos', 'Chef''s', '{\n    \"note\": \"it''s\"\n}\n', 5, 0, NULL)"));
    // The JSON form needs no doubled quotes. Its data field is a string holding JSON text, not a
    // nested object, and the unset terminal_user_id and updated_at are null.
    const QJsonObject json = record.toJson();
    QVERIFY(json.value("terminal_user_id").isNull());
    QVERIFY(json.value("updated_at").isNull());
    QCOMPARE(json.value("data").toString(), QStringLiteral("{\n    \"note\": \"it's\"\n}\n"));
    Printing::SyncPrinterDevice back;
    // Reads the same shape back: the data text "{}" is parsed into an empty object, and 5.5 is no
    // whole number, so terminal_user_id becomes 0.
    back.fromJson(QJsonObject{{"uuid", "u1"}, {"name", "Chef's"}, {"data", "{}"}, {"terminal_user_id", 5.5}});
    QCOMPARE(back.name, QStringLiteral("Chef's"));
    QCOMPARE(back.terminal_user_id, 0);
    QVERIFY(back.data.isEmpty());
    QVERIFY(!Printing::SyncPrinterDevice().isValid());
}

QTEST_MAIN(TstPrintDocuments)
#include "tst_printdocuments.moc"
