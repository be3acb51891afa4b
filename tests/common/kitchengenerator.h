/*
 * Fills a database through prepared inserts: catalogue first, then shifts, then order by order the
 * receipts, dishes and what hangs on them. Choices come from remainders of the running number or
 * from a generator with a fixed seed, so the same volume gives the same rows, ids and times. Rows
 * refer to each other by computed ids, which is why the constants and literal ranges below must
 * stay in step. The returned data names the open dishes for the caller and carries the shift that
 * resetOpenDishes later filters by.
 */
#pragma once

// The data of a busy kitchen for the benchmark and the tests that compare
// the kitchen's lists on it: a generator writing orders,
// receipts, dishes, modifications, status-time records and sent outbox rows
// into the main database (its schema made by the database service), in one
// transaction.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/sqltransaction.h"

namespace kitchenbench {

// Keep openOrders between 0 and orders. The defaults give 800 closed orders and 200 open ones, so
// 8000 closed dishes and 2000 open ones.
struct KitchenVolume
{
    // Orders in all; each has one receipt with ten dishes.
    int orders = 1000;
    // Orders still in work in the current shift; the others are closed.
    int openOrders = 200;
};

// A dish of an open order, as the status command names it.
struct OpenDish
{
    QString uuid;
    QString receiptUuid;
    int menuId = 0;
    // True for the dishes written with is_recipe_change = 1 and two modification rows.
    bool hasModifications = false;
};

struct KitchenData
{
    QString currentShift;
    // In writing order and whatever their status: some are already "preparing" or "ready" until
    // resetOpenDishes runs.
    QList<OpenDish> openDishes;
    // The sum of closedDishes and the size of openDishes.
    qint64 dishes = 0;
    qint64 closedDishes = 0;
};



namespace generator {

constexpr int kDepartments = 4;
// Menu item m sells nomenclature m, so ids 1 to 40 of the nomenclature belong to the menu and 41
// to 60 serve as ingredients and change options.
constexpr int kMenuItems = 40;
// Recipe r makes nomenclature r. Menu items up to this id therefore have a recipe of the same id,
// and those above it have none.
constexpr int kRecipes = 20;
constexpr int kChangeOptions = 10;
constexpr int kPastShifts = 10;
constexpr int kDishesPerOrder = 10;
// Base of the shift and order times, in seconds. It is a constant and not the clock, so that runs
// can be compared.
constexpr qint64 kStart = 1'760'000'000;

// A prepared insert reused for every row of one table.
class BenchInsert
{
public:
    // The statement is prepared here, so the table must already exist. The table name is quoted
    // because `order` and `table` are SQL keywords; column names go in as they are.
    BenchInsert(const QSqlDatabase &db, const QString &table, const QStringList &columns)
        : m_query(db)
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                                .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (!m_query.prepare(sql))
            throw DBException(m_query.lastError());
    }

    // Binds by position: the values must match the constructor's columns in order and number. An
    // invalid QVariant() is written as NULL.
    void operator()(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values.at(i));
        if (!m_query.exec())
            throw DBException(m_query.lastError());
    }

private:
    QSqlQuery m_query;
};

inline void runBench(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    AsyncSQLQuery::run(db, sql, values);
}

// A small deterministic generator (the same data on every run).
class BenchRandom
{
public:
    // A linear congruential step modulo 2^32, relying on unsigned wraparound. The low bits of such
    // a sequence repeat after short periods, so eight are dropped and 24 remain. The first call
    // returns 342300.
    quint32 next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // A number from 0 to n - 1; n must be positive. With the first draw, below(40) is 342300 % 40
    // = 20, so the first menu id picked is 21.
    int below(int n) { return int(next() % quint32(n)); }

private:
    quint32 m_state = 12345;
};

inline void writeCatalogue(const QSqlDatabase &db)
{
    generator::BenchInsert department(db, QStringLiteral("department"), {"id", "name", "color", "created_at"});
    // The number is repeated into six digits, giving the colours #111111 to #444444.
    for (int d = 1; d <= kDepartments; ++d)
        department({d, QStringLiteral("Цех %1").arg(d), QStringLiteral("#%1").arg(d * 111111, 6, 10, QLatin1Char('0')),
                    d * 100});

    generator::BenchInsert nomenclature(db, QStringLiteral("nomenclature"),
                             {"id", "uuid", "name", "sale_specification", "created_at", "updated_at"});
    // Every ninth product is "complex", which among the menu's products means 9, 18, 27 and 36.
    for (int n = 1; n <= 60; ++n)
        nomenclature({n, QStringLiteral("nom-%1").arg(n), QStringLiteral("Продукт %1").arg(n),
                      n % 9 == 0 ? QStringLiteral("complex") : QStringLiteral("simple"), 1, 1});

    runBench(db, QStringLiteral("INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES "
                                "(1, '31', 'a'), (2, '1', 'b')"));

    generator::BenchInsert recipe(db, QStringLiteral("recipe"),
                       {"id", "uuid", "nomenclature_id", "name", "min_quantity_in", "step_quantity_in",
                        "created_at", "updated_at"});
    generator::BenchInsert recipeItem(db, QStringLiteral("recipe_item"),
                           {"id", "recipe_id", "nomenclature_id", "prepare_description", "quantity",
                            "quantity_writeoff", "quantity_gross", "quantity_net", "created_at", "updated_at"});
    // Item ids are r * 10 + k, unique while a recipe has at most ten items. Ingredients wrap
    // around within 41 to 60: recipe 1 uses 42, 43 and 44, recipe 20 uses 41, 42 and 43.
    for (int r = 1; r <= kRecipes; ++r) {
        recipe({r, QStringLiteral("rec-%1").arg(r), r, QStringLiteral("Рецепт %1").arg(r), 1, 0.5, 1, 1});
        for (int k = 0; k < 3; ++k)
            recipeItem({r * 10 + k, r, 41 + (r + k) % 20, QStringLiteral("Шаг %1").arg(k), 0.1 * (k + 1), 0.1, 0.1,
                        0.1, 1, 1});
    }

    generator::BenchInsert changeTo(db, QStringLiteral("recipe_change_to"),
                         {"id", "recipe_change_id", "nomenclature_id", "nomenclature_recipe_id", "price"});
    // Options 3, 6 and 9 point to the recipe of the same id, so kChangeOptions must not exceed
    // kRecipes; the others have none.
    for (int c = 1; c <= kChangeOptions; ++c)
        changeTo({c, 1, 40 + c, c % 3 == 0 ? QVariant(c) : QVariant(), 1000});

    generator::BenchInsert menu(db, QStringLiteral("menu"),
                     {"id", "uuid", "department_id", "name", "price", "is_bulk", "is_active", "is_free_price",
                      "sort_position", "measurement", "nomenclature_id", "kkt_payment_object_id", "created_at",
                      "updated_at"});
    // Items 10, 20, 30 and 40 are sold by weight, and the dishes below rely on the same rule for
    // their quantity. Items 13, 26 and 39 get payment object 1.
    for (int m = 1; m <= kMenuItems; ++m)
        menu({m, QStringLiteral("menu-%1").arg(m), 1 + m % kDepartments, QStringLiteral("Блюдо %1").arg(m), 30000,
              m % 10 == 0 ? 1 : 0, 1, 0, m, m % 10 == 0 ? QStringLiteral("кг") : QStringLiteral("шт"), m,
              m % 13 == 0 ? QVariant(1) : QVariant(2), 1, 1});

    runBench(db, QStringLiteral("INSERT INTO hall (id, uuid, name) VALUES (1, 'hall-1', 'Зал'), (2, 'hall-2', 'Веранда')"));
    generator::BenchInsert table(db, QStringLiteral("table"),
                      {"id", "uuid", "hall_uuid", "name", "x", "y", "width", "height", "shape", "max_guests"});
    for (int t = 1; t <= 20; ++t)
        table({t, QStringLiteral("table-%1").arg(t), QStringLiteral("hall-%1").arg(1 + t % 2),
               QStringLiteral("Стол %1").arg(t), 0, 0, 1, 1, QStringLiteral("rect"), 4});
    generator::BenchInsert user(db, QStringLiteral("user_general"), {"id", "firstname", "lastname", "created_at", "updated_at"});
    for (int u = 1; u <= 5; ++u)
        user({u, QStringLiteral("Имя%1").arg(u), QStringLiteral("Фамилия%1").arg(u), 1, 1});
}

} // namespace generator

// Writes the kitchen into `db` (the schema must exist). Throws AppException
// when a statement fails.
inline KitchenData generateKitchen(const QSqlDatabase &db, const KitchenVolume &volume)
{
    using namespace generator;
    KitchenData data;
    data.currentShift = QStringLiteral("shift-current");
    generator::BenchRandom random;

    SqlTransaction tx(db);
    // Begun before the catalogue, so that the many single inserts share one commit instead of each
    // paying for its own.
    tx.begin();
    generator::writeCatalogue(db);

    generator::BenchInsert shift(db, QStringLiteral("shift"), {"uuid", "type", "number", "created_at", "closed_at"});
    shift({data.currentShift, QStringLiteral("general"), kPastShifts + 1, kStart, QVariant()});
    // Past shift s opens s + 1 days before kStart and lasts 23 hours, so shift-0 is the latest and
    // ends an hour before the current one opens.
    for (int s = 0; s < kPastShifts; ++s)
        shift({QStringLiteral("shift-%1").arg(s), QStringLiteral("general"), s + 1, kStart - 86400 * (s + 1),
               kStart - 86400 * s - 3600});

    generator::BenchInsert order(db, QStringLiteral("order"),
                      {"uuid", "shift_uuid", "table_uuid", "number", "status", "is_closed", "is_paid", "comment",
                       "created_by", "created_at", "closed_at", "updated_at"});
    generator::BenchInsert receipt(db, QStringLiteral("receipt"),
                        {"uuid", "shift_uuid", "order_uuid", "type", "is_paid", "created_at", "closed_at"});
    generator::BenchInsert item(db, QStringLiteral("receipt_item"),
                     {"uuid", "receipt_uuid", "menu_id", "recipe_id", "quantity", "price", "total", "in_work",
                      "is_recipe_change", "status", "comment", "created_by", "created_at", "updated_at"});
    generator::BenchInsert modification(db, QStringLiteral("receipt_item_recipe_change"),
                             {"uuid", "receipt_item_uuid", "recipe_change_to_id", "quantity", "created_at"});
    generator::BenchInsert statusAt(db, QStringLiteral("receipt_item_status_at"),
                         {"uuid", "receipt_item_uuid", "preparing_at", "ready_at", "created_by", "created_at",
                          "updated_at"});
    generator::BenchInsert outbox(db, QStringLiteral("sync"), {"uuid", "entity_uuid", "name", "body", "is_sync", "updated_at"});

    // Open orders are the newest: the closed ones came before them.
    const int closed = volume.orders - volume.openOrders;
    // The order of the random draws inside this loop is part of the data: adding, removing or
    // moving one changes every later row.
    for (int o = 0; o < volume.orders; ++o) {
        const bool open = o >= closed;
        // Padded to six digits, so that sorting by uuid as text follows the order number.
        const QString orderUuid = QStringLiteral("order-%1").arg(o, 6, 10, QLatin1Char('0'));
        const QString receiptUuid = QStringLiteral("receipt-%1").arg(o, 6, 10, QLatin1Char('0'));
        // Closed orders: the older half in past shifts, the rest earlier in
        // the current shift.
        const bool pastShift = !open && o < closed / 2;
        // With the default volume, orders 0 to 399 are spread in turn over the ten past shifts,
        // 400 to 799 are closed in the current shift and 800 to 999 are open.
        const QString shiftUuid = pastShift ? QStringLiteral("shift-%1").arg(o % kPastShifts) : data.currentShift;
        const qint64 at = kStart + o * 10;
        const QString status = open ? (o % 7 == 0 ? QStringLiteral("packaged") : QStringLiteral("created"))
                                    : QStringLiteral("given");
        // Only open orders can be unpaid: with the default volume, order 803 is the first.
        const int paid = open && o % 11 == 0 ? 0 : 1;
        order({orderUuid, shiftUuid, QStringLiteral("table-%1").arg(1 + o % 20), QString::number(o + 1), status,
               open ? 0 : 1, paid, o % 5 == 0 ? QStringLiteral("без лука") : QString(), 1 + o % 5, at,
               open ? QVariant() : QVariant(at + 1800), at});
        receipt({receiptUuid, shiftUuid, orderUuid, QStringLiteral("sale"), paid, at,
                 open ? QVariant() : QVariant(at + 1800)});

        // A few menu items per order, so that equal dishes group.
        int menus[3];
        // The three draws may coincide, so an order can have fewer than three different menu
        // items.
        for (int &m : menus)
            m = 1 + random.below(kMenuItems);
        for (int k = 0; k < kDishesPerOrder; ++k) {
            const int menuId = menus[random.below(3)];
            const QString dish = QStringLiteral("dish-%1-%2").arg(o, 6, 10, QLatin1Char('0')).arg(k);
            const bool changed = random.below(100) < 15;
            QString dishStatus = QStringLiteral("ready");
            if (open) {
                // Drawn for open orders only, so a different openOrders also shifts the draws that
                // follow. About six dishes in ten are pending, two preparing and two ready.
                const int r = random.below(10);
                dishStatus = r < 6 ? QStringLiteral("pending")
                                   : (r < 8 ? QStringLiteral("preparing") : QStringLiteral("ready"));
            }
            // Dishes taken in one go share their second.
            const qint64 dishAt = at + k / 3;
            // The dish takes the recipe of its menu item, or NULL above kRecipes; items sold by
            // weight get half a unit.
            item({dish, receiptUuid, menuId, menuId <= kRecipes ? QVariant(menuId) : QVariant(),
                  menuId % 10 == 0 ? 0.5 : 1.0, 30000, 30000, 1, changed ? 1 : 0, dishStatus,
                  k % 4 == 0 ? QStringLiteral("быстро") : QString(), 1 + o % 5, dishAt, dishAt});
            if (changed) {
                for (int c = 0; c < 2; ++c)
                    modification({dish + QStringLiteral("-mod-%1").arg(c), dish, 1 + random.below(kChangeOptions),
                                  1 + c, dishAt});
            }
            // A pending dish has no time record, and a preparing one has a record without
            // ready_at. Dishes of closed orders are all "ready", so each of them has both times.
            if (dishStatus != QStringLiteral("pending"))
                statusAt({dish + QStringLiteral("-at"), dish, dishAt + 60,
                          dishStatus == QStringLiteral("ready") ? QVariant(dishAt + 600) : QVariant(), 1, dishAt + 60,
                          dishAt + 600});
            // Marked as already sent (is_sync 1), these rows only give the outbox its bulk: 8000
            // of them with the default volume.
            if (!open)
                outbox({dish + QStringLiteral("-sync"), dish, QStringLiteral("receipt_item"),
                        QStringLiteral("{\"uuid\":\"%1\",\"receipt_uuid\":\"%2\",\"status\":\"ready\",\"menu_id\":%3}")
                            .arg(dish, receiptUuid)
                            .arg(menuId),
                        1, dishAt + 600});
            ++data.dishes;
            if (open)
                data.openDishes.append(OpenDish{dish, receiptUuid, menuId, changed});
            else
                ++data.closedDishes;
        }
    }
    tx.commit();
    return data;
}

// Puts every dish of the open orders back to "pending".
inline void resetOpenDishes(const QSqlDatabase &db, const KitchenData &data)
{
    // The shift condition leaves out past orders, the status condition the closed ones of the
    // current shift. An order that has become "given" since generation is skipped too. Only the
    // dish status changes: the generated mix of statuses is not restored, and status-time records
    // stay.
    generator::runBench(db, QStringLiteral("UPDATE receipt_item SET status = 'pending' WHERE receipt_uuid IN "
                                "(SELECT r.uuid FROM receipt r JOIN `order` o ON o.uuid = r.order_uuid "
                                "WHERE o.shift_uuid = ? AND o.status != 'given')"),
             {data.currentShift});
}

} // namespace kitchenbench
