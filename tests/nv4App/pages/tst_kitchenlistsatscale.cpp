// The kitchen's lists on a generated kitchen of several hundred orders: the
// statements give the same rows with and without the lookup indexes, the
// statements that read many lists at once give each list the rows of its
// own statement, and every list model shows the rows its own statement
// gives, after the first fill and after changes.

#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "kitchengenerator.h"
#include "kitchensupport.h"
#include "viewmodeltree.h"

#include "entities/order.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "pages/departamentpage/models/departmentreceiptitemrow.h"
#include "pages/departamentpage/models/departmentrow.h"
#include "pages/departamentpage/models/departmentsviewmodel.h"
#include "pages/departamentpage/models/sqldeparmentitemsmodel.h"
#include "pages/orderspage/models/sqlorder.h"
#include "pages/orderspage/models/sqlorderitem.h"
#include "pages/orderspage/models/sqlorderitemsmodel.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "pages/receiptitemspage/models/sqlreceiptitem.h"
#include "pages/receiptitemspage/models/sqlreceiptitemsmodel.h"
#include "pages/receiptitemspage/models/sqlrecipechange.h"
#include "pages/receiptitemspage/models/sqlrecipechangemodel.h"
#include "pages/recipepage/models/recipeitemrow.h"
#include "pages/recipepage/models/recipewithrecipechangerow.h"
#include "services/db/lookupindexes.h"
#include "services/env/terminalconfig.h"

using kitchensupport::KitchenDatabase;

namespace {

// Upper bound passed to each settle call in this test, for the lists under test and for the lists
// built to compare with.
constexpr int kSettleMs = 60000;

// Every column of every record, in order.
QStringList recordTexts(const SqlResult &result)
{
    // Each value carries its field name, as in "uuid=a1|status=ready", so a column that is
    // renamed, moved or added shows as a difference too. A null and an empty string give the same
    // text.
    QStringList rows;
    for (const QSqlRecord &record : result) {
        QStringList values;
        for (int i = 0; i < record.count(); ++i)
            values << record.fieldName(i) + QLatin1Char('=') + record.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList rowsOf(const KitchenStatement &statement)
{
    return recordTexts(kitchensupport::runStatement(statement.sql, statement.values));
}

// What a view sees of a list: every role that is not a child list, row by
// row.
QStringList shown(const QAbstractItemModel *model)
{
    // roleNames() is a QHash, which has no fixed order. Sorting the role numbers puts the values
    // of two models of the same type in the same order, so their texts can be compared.
    const QHash<int, QByteArray> roles = model->roleNames();
    QList<int> keys = roles.keys();
    std::sort(keys.begin(), keys.end());
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList values;
        for (int role : std::as_const(keys)) {
            // Child lists are recognised by "Model" in the role's name alone. A plain value under
            // such a name would be left out of the comparison without notice.
            if (!roles.value(role).contains("Model"))
                values << QString::fromLatin1(roles.value(role)) + QLatin1Char('=')
                              + model->data(model->index(row, 0), role).toString();
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Gives null when the role holds no object and also when the object is of another type, so a
// QVERIFY on the result checks both.
template<typename T>
T *childAt(const QAbstractItemModel *model, int row, int role)
{
    return qobject_cast<T *>(model->data(model->index(row, 0), role).value<QObject *>());
}

struct Filter
{
    const char *name;
    bool showNonPaid;
    bool group;
    QList<int> departments;
};

const QList<Filter> &filters()
{
    // The four entries pair both values of showNonPaid with both values of group. The department
    // lists go with the two entries that show unpaid orders.
    static const QList<Filter> list{
        {"grouped, paid", false, true, {}},
        {"grouped, all, two departments", true, true, {1, 2}},
        {"one by one, paid", false, false, {}},
        {"one by one, all, one department", true, false, {3}},
    };
    return list;
}

} // namespace

// One generated database serves all the tests. Qt Test runs the slots in the order they are
// declared: the first test puts back the indexes that the second one checks, and the last test is
// the only one that changes dishes, so the others read the rows as initTestCase left them.
class TestKitchenListsAtScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<KitchenDatabase>();
        kitchenbench::KitchenVolume volume;
        volume.orders = 300;
        volume.openOrders = 40;
        m_data = kitchenbench::generateKitchen(m_db->db(), volume);
        // Lines the lists leave out or mark: cancelled, not in work,
        // returned dishes, a deleted modification, a deleted order.
        QVERIFY(m_db->run("UPDATE receipt_item SET deleted_at = 5 WHERE uuid LIKE '%-9' AND created_at % 3 = 0"));
        // The suffixes -9, -8 and -7 pick different dish lines, so no dish gets two of these
        // marks. The remainder of created_at then takes only some of them, which leaves unmarked
        // lines with the same suffix beside the marked ones.
        QVERIFY(m_db->run("UPDATE receipt_item SET in_work = 0 WHERE uuid LIKE '%-8' AND created_at % 4 = 0"));
        QVERIFY(m_db->run("UPDATE receipt_item SET return_uuid = 'ret' WHERE uuid LIKE '%-7' AND created_at % 5 = 0"));
        QVERIFY(m_db->run("UPDATE receipt_item_recipe_change SET deleted_at = 5 WHERE uuid LIKE '%-mod-1'"
                          " AND created_at % 2 = 0"));
        // ORDER is an SQL keyword, so the table's name has to be quoted.
        QVERIFY(m_db->run("UPDATE `order` SET deleted_at = 5 WHERE uuid = 'order-000299'"));
        QCOMPARE(m_db->failures(), 0);
    }

    void cleanupTestCase()
    {
        // Objects released with deleteLater() go only when their deferred delete event is handled.
        // Handling those events here destroys them before the database is closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    // The statements read through the indexes give what they give without
    // them, row for row and column for column.
    void statementsGiveTheSameRowsWithoutIndexes()
    {
        const QList<KitchenStatement> statements = allStatements();
        // Guards against a comparison of almost nothing. The filters, departments and recipes
        // alone give 44 statements: 9 for each of the 4 filters, 7 for recipes and 1 batch of
        // modifications. The rest must come from orders and dishes that were really found.
        QVERIFY(statements.size() > 100);
        QList<QStringList> indexed;
        for (const KitchenStatement &statement : statements)
            indexed << rowsOf(statement);
        QVERIFY(LookupIndexes::drop(m_db->db()));
        QList<QStringList> plain;
        for (const KitchenStatement &statement : statements)
            plain << rowsOf(statement);
        // The indexes come back before anything is compared, because a failing QCOMPARE leaves the
        // slot at once and the later tests would then run without them.
        QVERIFY(LookupIndexes::create(m_db->db()));
        qsizetype nonEmpty = 0;
        for (qsizetype i = 0; i < statements.size(); ++i) {
            // The lists are compared in order, so a statement whose ORDER BY leaves ties open can
            // fail here when the index changes the order in which SQLite meets the rows.
            QCOMPARE(indexed.at(i), plain.at(i));
            nonEmpty += indexed.at(i).isEmpty() ? 0 : 1;
        }
        // Two empty results are equal whatever the statement does, so more than half of the
        // statements must return rows.
        QVERIFY(nonEmpty > statements.size() / 2);
    }

    // The lookups run through their indexes: none of the kitchen's or the
    // status command's statements reads a large table whole once per row.
    void largeTablesAreNotScannedPerRow()
    {
        // The large tables, by name and by the aliases the statements give them.
        const QStringList large{"receipt_item", "ri",  "ri2", "receipt_item_status_at", "receipt_item_recipe_change",
                                "rir",          "rirc", "sync"};
        QList<KitchenStatement> statements = allStatements();
        statements << KitchenStatement{"SELECT * FROM receipt_item WHERE receipt_uuid = ?", {"receipt-000390"}}
                   << KitchenStatement{"SELECT * FROM 'receipt_item_status_at' WHERE receipt_item_uuid = ? AND "
                                       "deleted_at IS NULL ORDER BY created_at DESC LIMIT 1",
                                       {"dish-000390-1"}}
                   << KitchenStatement{"SELECT COUNT(*) FROM sync WHERE is_sync = 0", {}}
                   << KitchenStatement{"SELECT * FROM sync WHERE is_sync = 0 ORDER BY id LIMIT ?", {100}};
        for (const KitchenStatement &statement : std::as_const(statements)) {
            // EXPLAIN QUERY PLAN describes the steps without running the statement, so the bound
            // ids need not belong to existing rows.
            const SqlResult plan = kitchensupport::runStatement("EXPLAIN QUERY PLAN " + statement.sql, statement.values);
            QStringList steps;
            for (const QSqlRecord &row : plan)
                steps << row.value(QStringLiteral("detail")).toString();
            for (const QString &step : std::as_const(steps)) {
                for (const QString &table : large) {
                    // The name must end the text or be followed by a space, so "SCAN ri" is not
                    // found in "SCAN ri2" or "SCAN rirc". A walk through a whole index, "SCAN ri
                    // USING INDEX ...", counts as a scan as well, while a lookup is reported as
                    // SEARCH.
                    const bool scan = step.startsWith(QStringLiteral("SCAN ") + table + QLatin1Char(' '))
                                      || step == QStringLiteral("SCAN ") + table;
                    // A plan of one step reads the table once and may scan it. With more steps, a
                    // scan of a large table fails the test even where it is the outer loop or is
                    // only followed by a sort.
                    if (scan && steps.size() > 1)
                        QFAIL(qPrintable(QStringLiteral("%1 scans %2:\n%3").arg(statement.sql, table, steps.join('\n'))));
                }
            }
        }
    }

    // One statement for many lists gives each list exactly the rows of its
    // own statement, in the same order.
    void listsReadTogetherGetTheirOwnRows()
    {
        for (const Filter &f : filters()) {
            const KitchenFilter filter = filterOf(f);
            QList<QString> orders;
            for (const QSqlRecord &record : runOf(SqlOrder::statement(filter)))
                orders << record.value(QStringLiteral("uuid")).toString();
            QVERIFY(orders.size() > 10);
            // The batch is one result for all orders, and the named column tells which order a
            // record belongs to.
            const KitchenBatch batch(runOf(SqlOrderItem::batchStatement(filter, orders)),
                                     QStringLiteral("order_uuid"));
            QList<QString> dishes;
            for (const QString &order : std::as_const(orders)) {
                const SqlResult own = runOf(SqlOrderItem::statement(filter, order));
                // Only the fields that SqlOrderItem reads are compared, so the two statements may
                // differ in their other columns, such as the key the batch is split by.
                QCOMPARE(describe<SqlOrderItem>(batch.recordsOf(order)), describe<SqlOrderItem>(own));
                for (const QSqlRecord &record : own)
                    dishes << record.value(QStringLiteral("uuid")).toString();
            }
            // The key here is the dish's uuid, not that of the modification: the records are
            // looked up by dish below.
            const KitchenBatch changes(runOf(SqlRecipeChange::batchStatement(dishes)), QStringLiteral("uuid"));
            qsizetype withChanges = 0;
            for (const QString &dish : std::as_const(dishes)) {
                const SqlResult own = runOf(SqlRecipeChange::statement(dish));
                // Whole records are compared here, so both statements must also select the same
                // columns in the same order.
                QCOMPARE(recordTexts(changes.recordsOf(dish)), recordTexts(own));
                withChanges += own.isEmpty() ? 0 : 1;
            }
            QVERIFY(withChanges > 0);
        }
    }

    // Each list shows what a list of its own, filled by its own statement,
    // shows: after the first fill, and after dishes change.
    void modelsShowTheRowsOfTheirOwnStatements()
    {
        AppEnv env;
        kitchensupport::openShift(env, m_data.currentShift);
        SqlOrdersViewModel orders(&env);
        SqlReceiptItemsModel grid(&env);
        DepartmentsViewModel departments(&env);
        orders.update();
        grid.update();
        departments.update();
        // The first pass checks the first fill. The changes at its end are what the second pass
        // finds in the refreshed lists.
        for (int step = 0; step < 2; ++step) {
            QVERIFY(viewmodeltree::settle(&orders, kSettleMs) > 0);
            QVERIFY(viewmodeltree::settle(&grid, kSettleMs) > 0);
            QVERIFY(viewmodeltree::settle(&departments, kSettleMs) > 0);
            QVERIFY(orders.rowCount() > 10);
            for (int row = 0; row < orders.rowCount(); ++row) {
                auto *dishes = childAt<SqlOrderItemsModel>(&orders, row, SqlOrdersViewModel::ItemModelRole);
                QVERIFY(dishes);
                // A second list for the same order, built apart from the order cards, supplies the
                // expected rows.
                SqlOrderItemsModel own(&env, dishes->orderUuid());
                QVERIFY(viewmodeltree::settle(&own, kSettleMs) > 0);
                QCOMPARE(shown(dishes), shown(&own));
                compareChanges(dishes, SqlOrderItemsModel::RecipeChangeModelRole, env);
            }
            compareChanges(&grid, SqlReceiptItemsModel::RecipeChangeModelRole, env);
            for (int row = 0; row < departments.rowCount(); ++row) {
                auto *filtered = childAt<QAbstractProxyModel>(&departments, row, DepartmentsViewModel::ItemModelRole);
                // The department's child is a proxy that shows a selection of the dishes, so the
                // comparison uses the complete list beneath it.
                auto *dishes = qobject_cast<SqlDeparmentItemsModel *>(filtered->sourceModel());
                QVERIFY(dishes);
                SqlDeparmentItemsModel own(departments.data(departments.index(row, 0), DepartmentsViewModel::IdRole).toInt(),
                                           &env);
                QVERIFY(viewmodeltree::settle(&own, kSettleMs) > 0);
                QCOMPARE(shown(dishes), shown(&own));
            }

            // Cooks move dishes on, a waiter changes a modification.
            const QList<kitchenbench::OpenDish> &open = m_data.openDishes;
            for (int i = 0; i < 25; ++i) {
                // Steps of 31 spread the changes over the open dishes: the first pass takes 0, 31,
                // 62 and so on, the second starts at 97, and the remainder wraps round at the end
                // of the list. The list must not be empty.
                const kitchenbench::OpenDish &dish = open.at((step * 97 + i * 31) % open.size());
                QVERIFY(m_db->setItem(dish.uuid, "status", i % 2 ? "ready" : "preparing"));
            }
            // The first pass raises the rows whose rowid divides by 7, the second those with
            // remainder 1, so no modification is changed in both.
            QVERIFY(m_db->run("UPDATE receipt_item_recipe_change SET quantity = quantity + 1 WHERE rowid % 7 = ?",
                              {step}));
            // The writes above go straight to the database, so the lists learn of them only
            // through this notice. It comes after the last write, so that a refresh finds all the
            // changes.
            env.notifyTablesChanged<ReceiptItem, ReceiptItemRecipeChange>();
            // Runs the event loop for a moment, so that the refreshes can start before the next
            // pass waits for the lists to settle.
            QTest::qWait(20);
        }
    }

private:
    static KitchenFilter filterOf(const Filter &f)
    {
        KitchenFilter filter;
        // Must be the uuid of the generator's current shift. With another one the statements would
        // find no orders, and the checks on the number of orders would fail.
        filter.shiftUuid = QStringLiteral("shift-current");
        filter.showNonPaidOrders = f.showNonPaid;
        filter.groupItems = f.group;
        filter.departmentIds = f.departments;
        return filter;
    }

    static SqlResult runOf(const KitchenStatement &statement)
    {
        return kitchensupport::runStatement(statement.sql, statement.values);
    }

    // The records as the list reads them.
    template<typename Row>
    static QStringList describe(const SqlResult &result)
    {
        QStringList rows;
        ResultColumns columns;
        for (const QSqlRecord &record : result) {
            const Row row = Row::fromRow(record, columns);
            // The five texts are filled in by one call. Each later arg() takes the lowest number
            // still open, so the calls must keep the order of %6 to %9: quantity, group quantity,
            // creation time, deleted mark.
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                        .arg(row.uuid, row.name, row.status, row.recipeName, row.comment)
                        .arg(row.quantity)
                        .arg(row.groupQuantity)
                        .arg(row.createdAt)
                        .arg(row.isItemDeleted);
        }
        return rows;
    }

    // Every modification list of the model's rows shows what a list of
    // its own shows.
    static void compareChanges(const QAbstractItemModel *model, int role, AppEnv &env)
    {
        // A failed check here returns only from this helper. The test is marked as failed, but the
        // caller goes on with its next list.
        for (int row = 0; row < model->rowCount(); ++row) {
            auto *changes = childAt<SqlRecipeChangeModel>(model, row, role);
            QVERIFY(changes);
            SqlRecipeChangeModel own(changes->receiptItemUuid(), &env);
            // Zero is accepted, unlike for the lists above, since a dish without modifications is
            // an ordinary case.
            QVERIFY(viewmodeltree::settle(&own, kSettleMs) >= 0);
            QCOMPARE(shown(changes), shown(&own));
        }
    }

    // Every kitchen statement under every filter, for every list it fills.
    QList<KitchenStatement> allStatements() const
    {
        QList<KitchenStatement> statements;
        for (const Filter &f : filters()) {
            const KitchenFilter filter = filterOf(f);
            statements << SqlOrder::statement(filter) << SqlOrder::listStatement(filter)
                       << SqlReceiptItem::statement(filter)
                       << DepartmentRow::statement(filter);
            // The orders are read from the database under the same filter, so the number of
            // statements depends on the data and on which orders the filter lets through.
            QList<QString> orders;
            for (const QSqlRecord &record : runOf(SqlOrder::statement(filter)))
                orders << record.value(QStringLiteral("uuid")).toString();
            for (const QString &order : std::as_const(orders))
                statements << SqlOrderItem::statement(filter, order);
            statements << SqlOrderItem::batchStatement(filter, orders);
            // All four departments are asked for under each filter, also those that the filter's
            // own department list does not name.
            for (int department = 1; department <= 4; ++department)
                statements << DepartmentReceiptItemRow::statement(filter, department);
        }
        QList<QString> dishes;
        // Every seventh open dish (0, 7, 14 and so on) is enough here and keeps the number of
        // statements down. The same dishes form the batch below.
        for (int i = 0; i < m_data.openDishes.size(); i += 7) {
            const QString dish = m_data.openDishes.at(i).uuid;
            dishes << dish;
            statements << SqlRecipeChange::statement(dish) << RecipeWithRecipeChangeRow::statement(dish);
        }
        statements << SqlRecipeChange::batchStatement(dishes);
        // Takes recipes 1, 4, 7 and so on up to 19, seven in all.
        for (int recipe = 1; recipe <= 20; recipe += 3)
            statements << RecipeItemRow::statement(recipe);
        return statements;
    }

    std::unique_ptr<KitchenDatabase> m_db;
    // What the generator reported when it filled the database: the shift to open and the open
    // dishes. It is not updated when a test changes rows.
    kitchenbench::KitchenData m_data;
};

QTEST_MAIN(TestKitchenListsAtScale)
#include "tst_kitchenlistsatscale.moc"
