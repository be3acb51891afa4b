// The statements of the kitchen's lists on a seeded database with the
// current schema: what they list, how they group and filter.

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "kitchensupport.h"
#include "pages/departamentpage/models/departmentreceiptitemrow.h"
#include "pages/departamentpage/models/departmentrow.h"
#include "pages/orderspage/models/sqlorder.h"
#include "pages/orderspage/models/sqlorderitem.h"
#include "pages/receiptitemspage/models/sqlreceiptitem.h"
#include "pages/receiptitemspage/models/sqlrecipechange.h"
#include "pages/recipepage/models/recipeitemrow.h"
#include "pages/recipepage/models/recipewithrecipechangerow.h"
#include "services/env/terminalconfig.h"

using kitchensupport::KitchenDatabase;

namespace {

// Runs a statement with its bound values and turns each record into a Row, keeping the order of
// the result. The tests that check ordering rely on that.
template<typename Row>
QList<Row> rowsOf(const KitchenStatement &statement)
{
    QList<Row> rows;
    // One ResultColumns serves the whole result, so it is declared outside the loop and the same
    // object is passed with each record.
    ResultColumns columns;
    for (const QSqlRecord &record : kitchensupport::runStatement(statement.sql, statement.values)) {
        // Row types come in two shapes, with and without a ResultColumns argument. The choice is
        // made at compile time, so a type needs just one of the two fromRow() forms, and the
        // two-argument form wins if both exist.
        if constexpr (requires { Row::fromRow(record, columns); })
            rows.append(Row::fromRow(record, columns));
        else
            rows.append(Row::fromRow(record));
    }
    return rows;
}

// With no arguments this gives paid orders of shift S1, grouped, with an empty department list. An
// empty list means no restriction: the departments test gets all three departments with it.
KitchenFilter filter(bool showNonPaid = false, bool group = true, QList<int> ids = {},
                     const QString &shift = QStringLiteral("S1"))
{
    KitchenFilter f;
    f.shiftUuid = shift;
    f.showNonPaidOrders = showNonPaid;
    f.groupItems = group;
    f.departmentIds = ids;
    return f;
}

// "name/status/quantity[/deleted]" of each line, sorted.
template<typename Row, typename Describe>
QStringList describeSorted(const QList<Row> &rows, Describe describe)
{
    QStringList out;
    for (const Row &row : rows)
        out << describe(row);
    // The sort compares character codes, which fixes how expected lists must be written: '.' comes
    // before '/', so "Суп/pending/1.5/0" stands before "Суп/pending/1/0". Equal lines are kept, so
    // the number of duplicates is checked too. The order of the statement is lost here, and tests
    // that care about it look at the rows themselves.
    out.sort();
    return out;
}

} // namespace

// Each test builds a KitchenFilter, asks a row type for its statement, runs it on the seeded
// database and compares the rows as short texts. Qt Test calls the private slots itself and takes
// the data rows of a test from the slot of the same name ending in _data. The expected lists of
// the different tests describe the same seeded orders, so a change to the seed has to be carried
// through all of them.
class TestKitchenStatements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and again before every data row, so what a test adds to the
    // database is gone for the next one. If seeding fails, the compare stops the test before its
    // body runs.
    void init()
    {
        m_db.reset(new KitchenDatabase());
        m_db->seedKitchen();
        QCOMPARE(m_db->failures(), 0);
    }
    void cleanup()
    {
        // Catches failures counted while the test body ran, for example in its own inserts or
        // updates. The count has to be read before the reset, because it lives in the database
        // object.
        QCOMPARE(m_db->failures(), 0);
        m_db.reset();
    }

    void filterFromTerminalConfig()
    {
        TermianlConfig config;
        config.is_show_non_paid_orders = true;
        config.is_group_receipt_item = false;
        // The text "x" and the fraction 2.5 are not whole numbers. They become id 0 instead of
        // being dropped, so four entries give four ids and four placeholders, which keeps
        // placeholders and bound values equal in number.
        config.departmentsId = QJsonArray{3, 7, QStringLiteral("x"), 2.5};
        const KitchenFilter f = KitchenFilter::from(QStringLiteral("S1"), config);
        QCOMPARE(f.shiftUuid, QStringLiteral("S1"));
        QVERIFY(f.showNonPaidOrders);
        QVERIFY(!f.groupItems);
        QCOMPARE(f.departmentIds, (QList<int>{3, 7, 0, 0}));
        QCOMPARE(f.idPlaceholders(), QStringLiteral("?,?,?,?"));
        QCOMPARE(f.paidClause(), QString());
        // The clause refers to the alias o and ends with a space, so a statement that inserts it
        // must name its orders table o and may continue right after it.
        QCOMPARE(filter().paidClause(), QStringLiteral("AND o.is_paid = 1 "));
    }

    // The counts are of single items, not of grouped lines, even though the filter asks for
    // grouping. The 9/1/1 of department 3 adds up to the 11 rows of "plain kitchen" in
    // departmentItems_data(), the deleted soup included. Showing unpaid orders adds one pending
    // item there.
    void departments_data()
    {
        QTest::addColumn<KitchenFilter>("f");
        QTest::addColumn<QStringList>("expected");
        // id name pending/preparing/ready
        QTest::newRow("paid only") << filter()
                                   << QStringList{"3 Кухня 9/1/1", "5 Бар 1/0/2", "7 Кондитерская 2/0/0"};
        QTest::newRow("unpaid too") << filter(true)
                                    << QStringList{"3 Кухня 10/1/1", "5 Бар 1/0/2", "7 Кондитерская 2/0/0"};
        QTest::newRow("departments 3 and 7")
            << filter(false, true, {3, 7}) << QStringList{"3 Кухня 9/1/1", "7 Кондитерская 2/0/0"};
        // A shift without orders still lists every department with zero counts; the rows do not
        // disappear.
        QTest::newRow("another shift")
            << filter(false, true, {}, QStringLiteral("S9"))
            << QStringList{"3 Кухня 0/0/0", "5 Бар 0/0/0", "7 Кондитерская 0/0/0"};
    }

    void departments()
    {
        QFETCH(KitchenFilter, f);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const QSqlRecord &record : kitchensupport::runStatement(DepartmentRow::statement(f).sql,
                                                                     DepartmentRow::statement(f).values)) {
            const DepartmentRow row = DepartmentRow::fromRecord(record);
            got << QStringLiteral("%1 %2 %3/%4/%5")
                       .arg(row.id)
                       .arg(row.name)
                       .arg(row.pendingCount)
                       .arg(row.prepareCount)
                       .arg(row.readyCount);
            QVERIFY(!row.color.isEmpty());
        }
        // The list is compared unsorted, so this checks the order of the departments as well as
        // their counts.
        QCOMPARE(got, expected);
    }

    // A department marked as deleted stays in the list: three seeded ones and this one make 4. It
    // comes first although 9 is the highest id, so the list is not ordered by id.
    void departmentsListDeletedOnes()
    {
        m_db->department(9, QStringLiteral("Старый"), QStringLiteral("#999999"), 50);
        m_db->run(QStringLiteral("UPDATE department SET deleted_at = 5 WHERE id = 9"));
        const KitchenStatement s = DepartmentRow::statement(filter());
        const SqlResult result = kitchensupport::runStatement(s.sql, s.values);
        QCOMPARE(result.size(), 4);
        QCOMPARE(DepartmentRow::fromRecord(result.at(0)).id, 9);
    }

    void departmentItems_data()
    {
        QTest::addColumn<KitchenFilter>("f");
        QTest::addColumn<int>("department");
        QTest::addColumn<QStringList>("expected");
        // Grouping adds up equal lines within one order. The soups of 1.5, 1 and 2 in order A
        // become 4.5, and two soups of order B become 2. A deleted soup, one in another status and
        // the modified one of order B each keep their own line, so 11 items give 8 lines.
        QTest::newRow("grouped kitchen")
            << filter() << 3
            << QStringList{"Вино/pending/1/0", "Вино/pending/1/0", "Стейк/ready/0.5/0",
                           "Суп/pending/1/0",  "Суп/pending/1/1", "Суп/pending/2/0",
                           "Суп/pending/4.5/0", "Суп/preparing/1/0"};
        // The additional line is the soup of the unpaid order. It stays apart from the other
        // pending soups because lines of different orders are not added together.
        QTest::newRow("grouped unpaid too")
            << filter(true) << 3
            << QStringList{"Вино/pending/1/0", "Вино/pending/1/0", "Стейк/ready/0.5/0",
                           "Суп/pending/1/0",  "Суп/pending/1/0", "Суп/pending/1/1",
                           "Суп/pending/2/0",  "Суп/pending/4.5/0", "Суп/preparing/1/0"};
        QTest::newRow("complex goods never merge")
            << filter() << 7 << QStringList{"Торт/pending/1/0", "Торт/pending/1/0"};
        // Without grouping every item is its own line with its own quantity: 1.5, 1 and 2 appear
        // here where the grouped list has 4.5.
        QTest::newRow("plain kitchen")
            << filter(false, false) << 3
            << QStringList{"Вино/pending/1/0", "Вино/pending/1/0", "Стейк/ready/0.5/0",
                           "Суп/pending/1.5/0", "Суп/pending/1/0", "Суп/pending/1/0",
                           "Суп/pending/1/0", "Суп/pending/1/0", "Суп/pending/1/1",
                           "Суп/pending/2/0",  "Суп/preparing/1/0"};
    }

    void departmentItems()
    {
        QFETCH(KitchenFilter, f);
        QFETCH(int, department);
        QFETCH(QStringList, expected);
        const QList<DepartmentReceiptItemRow> rows =
            rowsOf<DepartmentReceiptItemRow>(DepartmentReceiptItemRow::statement(f, department));
        const QStringList got = describeSorted(rows, [](const DepartmentReceiptItemRow &r) {
            return QStringLiteral("%1/%2/%3/%4")
                .arg(r.name, r.status)
                .arg(r.group_quantity)
                .arg(int(r.is_item_deleted));
        });
        QCOMPARE(got, expected);
        // describeSorted() worked on texts and says nothing about order, so the rows are walked
        // again as the statement gave them. Creation times must not go down; equal times are
        // allowed.
        qint64 last = 0;
        for (const DepartmentReceiptItemRow &row : rows) {
            QCOMPARE(row.department_id, department);
            QVERIFY(row.created_at >= last);
            last = row.created_at;
            QVERIFY(!row.color.isEmpty());
            if (row.name == QStringLiteral("Суп"))
                QCOMPARE(row.recipe_name, QStringLiteral("Большой"));
            else
                QVERIFY(row.recipe_name.isEmpty());
        }
    }

    // With grouping off, group_quantity is still filled and must equal the item's own quantity, so
    // code that shows it needs no special case for the plain list.
    void departmentItemsPlainCarryOwnQuantity()
    {
        const QList<DepartmentReceiptItemRow> rows =
            rowsOf<DepartmentReceiptItemRow>(DepartmentReceiptItemRow::statement(filter(false, false), 3));
        QStringList uuids;
        for (const DepartmentReceiptItemRow &row : rows) {
            uuids << row.uuid;
            QCOMPARE(row.group_quantity, row.quantity);
            QVERIFY(row.is_paid);
            QCOMPARE(row.measurement, row.name == QStringLiteral("Стейк") ? QStringLiteral("кг")
                                                                            : QStringLiteral("шт"));
        }
        // Compared in the order of the statement: a10 follows a7, where a sort by text would put
        // it right after a1. The tea a6 is missing because it belongs to the bar.
        QCOMPARE(uuids, (QStringList{"a1", "a2", "a3", "a4", "a5", "a7", "a10", "a11", "b1", "b2", "b3"}));
    }

    // The item count leaves out deleted items, unlike the department counts. Order A has 11 items
    // in the plain list of orderItems_data(), one of them deleted, which gives 10, and its single
    // ready item is the steak.
    void orders_data()
    {
        QTest::addColumn<KitchenFilter>("f");
        QTest::addColumn<QStringList>("expected");
        // uuid count/ready
        QTest::newRow("paid only") << filter() << QStringList{"A 10/1", "B 3/0", "D 1/0", "G 1/1"};
        QTest::newRow("unpaid too")
            << filter(true) << QStringList{"A 10/1", "B 3/0", "C 1/0", "D 1/0", "G 1/1"};
        QTest::newRow("departments 3 and 7 filter orders, not counts")
            << filter(false, true, {3, 7}) << QStringList{"A 10/1", "B 3/0", "D 1/0"};
        // Order A has just the tea at the bar, yet it keeps 10/1. The department ids decide which
        // orders appear, while the counts cover the whole order.
        QTest::newRow("bar only") << filter(false, true, {5}) << QStringList{"A 10/1", "G 1/1"};
        QTest::newRow("no such shift") << filter(false, true, {}, QStringLiteral("S9")) << QStringList{};
    }

    void orders()
    {
        QFETCH(KitchenFilter, f);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const SqlOrder &o : rowsOf<SqlOrder>(SqlOrder::statement(f)))
            got << QStringLiteral("%1 %2/%3").arg(o.uuid).arg(o.itemCount).arg(o.itemReadyCount);
        QCOMPARE(got, expected);
    }

    // The list's statement gives the orders of the full one that are not
    // given, in the same order and with the same counts.
    void ordersListed_data() { orders_data(); }

    // Uses the data rows of orders() but not their expected column. What the list must contain is
    // worked out from the full statement, so both statements are held to each other under every
    // filter.
    void ordersListed()
    {
        QFETCH(KitchenFilter, f);
        // With dropGiven set, orders of status "given" are skipped, which turns the full result
        // into what the list should hold. The status is part of the text, so it is compared too.
        const auto describe = [](const QList<SqlOrder> &orders, bool dropGiven) {
            QStringList out;
            for (const SqlOrder &o : orders) {
                if (!dropGiven || o.status != QStringLiteral("given"))
                    out << QStringLiteral("%1 %2 %3/%4").arg(o.uuid, o.status).arg(o.itemCount).arg(o.itemReadyCount);
            }
            return out;
        };
        const QList<SqlOrder> full = rowsOf<SqlOrder>(SqlOrder::statement(f));
        const QStringList listed = describe(rowsOf<SqlOrder>(SqlOrder::listStatement(f)), false);
        // Neither side is sorted, so a difference in order fails here as well as a missing order
        // or a different count.
        QCOMPARE(listed, describe(full, true));
        // The fixture's given order D is in the full statement's rows.
        if (QTest::currentDataTag() == QLatin1String("paid only"))
            QCOMPARE(full.size(), listed.size() + 1);
        // The text is "uuid status count/ready", so the status always has a space on each side and
        // the search cannot hit part of another word.
        for (const QString &row : listed)
            QVERIFY(!row.contains(QStringLiteral(" given ")));
    }

    // The fixed positions 0 and 3 rely on the order A, B, D, G that orders() checks for the same
    // filter.
    void orderFields()
    {
        const QList<SqlOrder> orders = rowsOf<SqlOrder>(SqlOrder::statement(filter()));
        QCOMPARE(orders.size(), 4);
        const SqlOrder &a = orders.at(0);
        QCOMPARE(a.number, QStringLiteral("12"));
        QCOMPARE(a.createdAt, qint64(1000));
        QCOMPARE(a.tableName, QStringLiteral("Стол 1"));
        QCOMPARE(a.hallName, QStringLiteral("Зал"));
        QCOMPARE(a.userFirstName, QStringLiteral("Иван"));
        QCOMPARE(a.userLastName, QStringLiteral("Петров"));
        QCOMPARE(a.status, QStringLiteral("created"));
        QCOMPARE(a.comment, QStringLiteral("без лука"));
        const SqlOrder &g = orders.at(3);
        // Numbers are texts: "x9" is shown as it is.
        QCOMPARE(g.number, QStringLiteral("x9"));
        QCOMPARE(g.status, QStringLiteral("packaged"));
        // An order without a table name must still be listed, with the name left empty.
        QVERIFY(g.tableName.isEmpty());
    }

    void orderItems_data()
    {
        QTest::addColumn<KitchenFilter>("f");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected");
        // The 11 items of order A give 9 lines: the soups of 1.5, 1 and 2 merge into 4.5, while
        // the wines and the cakes stay in two lines each.
        QTest::newRow("grouped")
            << filter() << "A"
            << QStringList{"Вино/pending/1/0", "Вино/pending/1/0", "Стейк/ready/0.5/0",
                           "Суп/pending/1/1",  "Суп/pending/4.5/0", "Суп/preparing/1/0",
                           "Торт/pending/1/0", "Торт/pending/1/0", "Чай/pending/1/0"};
        QTest::newRow("plain")
            << filter(false, false) << "A"
            << QStringList{"Вино/pending/1/0", "Вино/pending/1/0", "Стейк/ready/0.5/0",
                           "Суп/pending/1.5/0", "Суп/pending/1/0", "Суп/pending/1/1",
                           "Суп/pending/2/0",  "Суп/preparing/1/0", "Торт/pending/1/0",
                           "Торт/pending/1/0", "Чай/pending/1/0"};
        // Here the department ids limit the items themselves, so order A shrinks to its tea. In
        // the order list the same filter leaves the counts untouched.
        QTest::newRow("grouped bar only") << filter(false, true, {5}) << "A" << QStringList{"Чай/pending/1/0"};
        QTest::newRow("plain bar only") << filter(false, false, {5}) << "A" << QStringList{"Чай/pending/1/0"};
        // Item b3 has recipe changes, as recipeChanges() shows, so it keeps a line of its own with
        // quantity 1. The other two soups of order B merge into 2.
        QTest::newRow("modified dish alone")
            << filter() << "B" << QStringList{"Суп/pending/1/0", "Суп/pending/2/0"};
    }

    void orderItems()
    {
        QFETCH(KitchenFilter, f);
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        const QList<SqlOrderItem> rows = rowsOf<SqlOrderItem>(SqlOrderItem::statement(f, order));
        QCOMPARE(describeSorted(rows, [](const SqlOrderItem &r) {
                     return QStringLiteral("%1/%2/%3/%4")
                         .arg(r.name, r.status)
                         .arg(r.groupQuantity)
                         .arg(int(r.isItemDeleted));
                 }),
                 expected);
        for (const SqlOrderItem &row : rows) {
            QVERIFY(!row.color.isEmpty());
            QCOMPARE(row.recipeName, row.name == QStringLiteral("Суп") ? QStringLiteral("Большой") : QString());
        }
    }

    // Adds a receipt of type "return" with one item to order A and checks which lists grow. The
    // item has to name the receipt, otherwise it would not belong to the return.
    void orderItemsOfReturnReceipts()
    {
        m_db->receipt(QStringLiteral("rRet"), QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("return"));
        KitchenDatabase::Item z{QStringLiteral("z1"), QStringLiteral("A"), 31};
        z.receipt = QStringLiteral("rRet");
        z.createdAt = 2050;
        m_db->item(z);
        // Still 9 lines, as in the "grouped" row of orderItems_data().
        QCOMPARE(rowsOf<SqlOrderItem>(SqlOrderItem::statement(filter(), QStringLiteral("A"))).size(), 9);
        // The plain list does show the returned item: 11 seeded ones and z1 make 12.
        QCOMPARE(rowsOf<SqlOrderItem>(SqlOrderItem::statement(filter(false, false), QStringLiteral("A"))).size(),
                 12);
        // The list over all receipts keeps the 10 lines of its "grouped" row, so the return adds
        // no line there.
        QCOMPARE(rowsOf<SqlReceiptItem>(SqlReceiptItem::statement(filter())).size(), 10);
    }

    // Each text begins with the order number: 12 is order A, 13 is B and 14 is the unpaid one. The
    // ready steak of order A is absent in every row, so 10 of its 11 items remain in the plain
    // list, and 3 more come from order B.
    void receiptItems_data()
    {
        QTest::addColumn<KitchenFilter>("f");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("grouped")
            << filter()
            << QStringList{"12 Вино/pending/1/0", "12 Вино/pending/1/0", "12 Суп/pending/1/1",
                           "12 Суп/pending/4.5/0", "12 Суп/preparing/1/0", "12 Торт/pending/1/0",
                           "12 Торт/pending/1/0", "12 Чай/pending/1/0", "13 Суп/pending/1/0",
                           "13 Суп/pending/2/0"};
        QTest::newRow("plain")
            << filter(false, false)
            << QStringList{"12 Вино/pending/1/0", "12 Вино/pending/1/0", "12 Суп/pending/1.5/0",
                           "12 Суп/pending/1/0",  "12 Суп/pending/1/1", "12 Суп/pending/2/0",
                           "12 Суп/preparing/1/0", "12 Торт/pending/1/0", "12 Торт/pending/1/0",
                           "12 Чай/pending/1/0",  "13 Суп/pending/1/0", "13 Суп/pending/1/0",
                           "13 Суп/pending/1/0"};
        // Departments 3 and 5 drop the cakes, and the unpaid order brings in its soup as a
        // separate line.
        QTest::newRow("unpaid too, bar and kitchen")
            << filter(true, true, {3, 5})
            << QStringList{"12 Вино/pending/1/0", "12 Вино/pending/1/0", "12 Суп/pending/1/1",
                           "12 Суп/pending/4.5/0", "12 Суп/preparing/1/0", "12 Чай/pending/1/0",
                           "13 Суп/pending/1/0", "13 Суп/pending/2/0", "14 Суп/pending/1/0"};
        // An empty shift uuid gives an empty list. It is not read as "all shifts".
        QTest::newRow("no shift") << filter(false, true, {}, QString()) << QStringList{};
    }

    void receiptItems()
    {
        QFETCH(KitchenFilter, f);
        QFETCH(QStringList, expected);
        const QList<SqlReceiptItem> rows = rowsOf<SqlReceiptItem>(SqlReceiptItem::statement(f));
        QCOMPARE(describeSorted(rows, [](const SqlReceiptItem &r) {
                     return QStringLiteral("%1 %2/%3/%4/%5")
                         .arg(r.orderNumber)
                         .arg(r.menuName, r.status)
                         .arg(r.groupQuantity)
                         .arg(int(r.isItemDeleted));
                 }),
                 expected);
        // The order is checked on the rows themselves, because the compare above uses sorted
        // texts. The list runs across orders from the oldest item to the newest.
        qint64 last = 0;
        for (const SqlReceiptItem &row : rows) {
            QVERIFY(row.createdAt >= last);
            last = row.createdAt;
        }
    }

    void receiptItemFields()
    {
        // Grouping is off so that every item has a row under its own uuid and can be looked up by
        // it.
        const QList<SqlReceiptItem> rows = rowsOf<SqlReceiptItem>(SqlReceiptItem::statement(filter(false, false)));
        const auto tea = std::find_if(rows.cbegin(), rows.cend(),
                                      [](const SqlReceiptItem &r) { return r.uuid == QStringLiteral("a6"); });
        // QVERIFY leaves the test when it fails, so the iterator is not dereferenced if the item
        // is missing.
        QVERIFY(tea != rows.cend());
        QCOMPARE(tea->receiptUuid, QStringLiteral("rA"));
        QCOMPARE(tea->menuId, 51);
        QCOMPARE(tea->createdAt, qint64(2006));
        QCOMPARE(tea->orderCreatedAt, qint64(1000));
        QCOMPARE(tea->menuImage, QStringLiteral("img-51.png"));
        QCOMPARE(tea->menuIcon, QStringLiteral("icon-51"));
        QCOMPARE(tea->tableName, QStringLiteral("Стол 1"));
        QCOMPARE(tea->hallName, QStringLiteral("Зал"));
        QCOMPARE(tea->userFirstName, QStringLiteral("Иван"));
        QCOMPARE(tea->userLastName, QStringLiteral("Петров"));
        QCOMPARE(tea->measurement, QStringLiteral("шт"));
        QVERIFY(!tea->hasRecipe);
        // The counterpart to the tea: a dish with a recipe, from the other order, so that
        // hasRecipe and the order number are seen with both values.
        const auto soup = std::find_if(rows.cbegin(), rows.cend(),
                                       [](const SqlReceiptItem &r) { return r.uuid == QStringLiteral("b3"); });
        QVERIFY(soup != rows.cend());
        QVERIFY(soup->hasRecipe);
        QCOMPARE(soup->recipeName, QStringLiteral("Большой"));
        QCOMPARE(soup->orderNumber, QStringLiteral("13"));
    }

    void recipeChanges()
    {
        const QList<SqlRecipeChange> rows = rowsOf<SqlRecipeChange>(SqlRecipeChange::statement(QStringLiteral("b3")));
        QStringList got = describeSorted(rows, [](const SqlRecipeChange &r) {
            return QStringLiteral("%1/%2/%3/%4").arg(r.uuid, r.name, r.recipeName).arg(r.quantity);
        });
        // The option without a nomenclature comes with an empty name.
        QCOMPARE(got, (QStringList{"b3///1", "b3/Лимон/Долька/1", "b3/Сахар//2"}));
        // An item without changes gives an empty list, not a row with empty fields.
        QVERIFY(rowsOf<SqlRecipeChange>(SqlRecipeChange::statement(QStringLiteral("a1"))).isEmpty());
        // The uuid has to travel as a bound value. Pasted into the SQL text, this one would close
        // the quotes and make the condition true for every row; bound, it is a text that matches
        // no item.
        QVERIFY(rowsOf<SqlRecipeChange>(SqlRecipeChange::statement(QStringLiteral("x' OR '1'='1"))).isEmpty());
    }

    // Two kinds of rows come in one result: first the changes made to the item, then the
    // components of its recipe.
    void recipeComponents()
    {
        const QList<RecipeWithRecipeChangeRow> rows =
            rowsOf<RecipeWithRecipeChangeRow>(RecipeWithRecipeChangeRow::statement(QStringLiteral("b3")));
        QCOMPARE(rows.size(), 5);
        auto describe = [](const RecipeWithRecipeChangeRow &r) {
            return QStringLiteral("%1#%2/%3#%4/%5/%6")
                .arg(r.nomenclatureName)
                .arg(r.nomenclatureId)
                .arg(r.recipeName)
                .arg(r.recipeId)
                .arg(r.prepareDescription)
                .arg(r.quantity);
        };
        // The result is split before it is sorted, so this proves that the changes come first but
        // leaves the order inside each part open. The option without a nomenclature, which
        // recipeChanges() lists, does not appear here. A change without a recipe has id 0 and an
        // empty name.
        QCOMPARE(describeSorted(rows.mid(0, 2), describe),
                 (QStringList{"Лимон#4/Долька#11/Резать/1", "Сахар#3/#0//2"}));
        // The other three rows, again in any order among themselves. Id 0 marks a component that
        // has no recipe of its own, such as the salt.
        QCOMPARE(describeSorted(rows.mid(2), describe),
                 (QStringList{"Вода#5/#0/Кипятить/0.3", "Картофель#6/Пюре#12/Чистить/0.2", "Соль#7/#0//0.01"}));
    }

    void recipeItems()
    {
        // 12 is the id of the recipe that recipeComponents() reports for the potato.
        const QList<RecipeItemRow> rows = rowsOf<RecipeItemRow>(RecipeItemRow::statement(12));
        QCOMPARE(rows.size(), 2);
        QStringList names;
        for (const RecipeItemRow &r : rows) {
            names << r.name;
            QCOMPARE(r.min_quantity_in, 2.0);
            QCOMPARE(r.step_quantity_in, 1.0);
            QCOMPARE(r.cold_percent, 10.0);
            QCOMPARE(r.hot_percent, 15.0);
            // QCOMPARE compares doubles with a tolerance, so the rounding of the product does not
            // matter.
            QCOMPARE(r.quantity_gross, r.quantity * 1.2);
        }
        names.sort();
        QCOMPARE(names, (QStringList{"Картофель", "Соль"}));
        // An unknown recipe id gives an empty list.
        QVERIFY(rowsOf<RecipeItemRow>(RecipeItemRow::statement(999)).isEmpty());
    }

private:
    // Set in init() and cleared in cleanup(), so it is valid only while a test runs and each test
    // has a database of its own.
    std::unique_ptr<KitchenDatabase> m_db;
};

// Provides a main() with an application object that needs no display. The moc file has to be
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestKitchenStatements)
#include "tst_kitchenstatements.moc"
