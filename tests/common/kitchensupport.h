#pragma once

// The kitchen's tests: a main database with the real schema (made by the
// database service in a temporary data folder), the seeded kitchen that the
// tests read, and the session environment's switches the lists follow.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

#include <memory>

#include "appcore/appenv.h"
#include "dbtestsupport.h"
#include "entities/shift.h"
#include "services/db/dbservice.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "testsupport.h"

namespace kitchensupport {

// Rows of the kitchen written to the main database (Qt's default
// connection, whoever opened it).
class KitchenRows
{
public:
    QSqlDatabase db() const { return QSqlDatabase::database(); }

    // Runs a statement without values; fails the test on error.
    bool exec(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql)) {
            qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            ++m_failures;
            return false;
        }
        return true;
    }

    // Inserts one row; fails the test on error.
    bool insert(const QString &table, const QVariantMap &values) const
    {
        if (testsupport::insertRow(db(), table, values))
            return true;
        ++m_failures;
        return false;
    }

    // The number of inserts and statements that failed.
    int failures() const { return m_failures; }

    // Runs a statement with bound values; fails the test on error.
    bool run(const QString &sql, const QVariantList &values = {}) const
    {
        try {
            AsyncSQLQuery::run(db(), sql, values);
            return true;
        } catch (const AppException &e) {
            qWarning("statement failed: %s", qPrintable(e.description()));
            ++m_failures;
            return false;
        }
    }

    void department(int id, const QString &name, const QString &color, qint64 createdAt) const
    {
        insert(QStringLiteral("department"),
               {{"id", id}, {"name", name}, {"color", color}, {"created_at", createdAt}});
    }

    void nomenclature(int id, const QString &name, const QString &saleSpecification,
                      const QVariant &deletedAt = QVariant()) const
    {
        insert(QStringLiteral("nomenclature"),
               {{"id", id},
                {"uuid", QStringLiteral("nom-%1").arg(id)},
                {"name", name},
                {"sale_specification", saleSpecification},
                {"created_at", 1},
                {"updated_at", 1},
                {"deleted_at", deletedAt}});
    }

    void recipe(int id, int nomenclatureId, const QString &name, double minQuantityIn = 0,
                double stepQuantityIn = 0) const
    {
        insert(QStringLiteral("recipe"),
               {{"id", id},
                {"uuid", QStringLiteral("rec-%1").arg(id)},
                {"nomenclature_id", nomenclatureId},
                {"name", name},
                {"min_quantity_in", minQuantityIn},
                {"step_quantity_in", stepQuantityIn},
                {"created_at", 1},
                {"updated_at", 1}});
    }

    void recipeItem(int id, int recipeId, int nomenclatureId, const QString &description,
                    double quantity) const
    {
        insert(QStringLiteral("recipe_item"),
               {{"id", id},
                {"recipe_id", recipeId},
                {"nomenclature_id", nomenclatureId},
                {"prepare_description", description},
                {"quantity_writeoff", quantity * 1.1},
                {"quantity_gross", quantity * 1.2},
                {"quantity_net", quantity * 0.9},
                {"cold_percent", 10},
                {"hot_percent", 15},
                {"quantity", quantity},
                {"created_at", 1},
                {"updated_at", 1}});
    }

    void menu(int id, const QString &name, int departmentId, int nomenclatureId = 0,
              bool isBulk = false, int paymentObjectId = 0) const
    {
        insert(QStringLiteral("menu"),
               {{"id", id},
                {"uuid", QStringLiteral("menu-%1").arg(id)},
                {"department_id", departmentId},
                {"name", name},
                {"price", 10000},
                {"is_bulk", isBulk ? 1 : 0},
                {"is_active", 1},
                {"is_free_price", 0},
                {"sort_position", id},
                {"image", QStringLiteral("img-%1.png").arg(id)},
                {"icon", QStringLiteral("icon-%1").arg(id)},
                {"measurement", isBulk ? QStringLiteral("кг") : QStringLiteral("шт")},
                {"nomenclature_id", nomenclatureId ? QVariant(nomenclatureId) : QVariant()},
                {"kkt_payment_object_id", paymentObjectId ? QVariant(paymentObjectId) : QVariant()},
                {"created_at", 1},
                {"updated_at", 1}});
    }

    void shift(const QString &uuid) const
    {
        insert(QStringLiteral("shift"),
               {{"uuid", uuid}, {"type", QStringLiteral("general")}, {"number", 1}, {"created_at", 1}});
    }

    struct Order
    {
        QString uuid;
        QString shift = QStringLiteral("S1");
        QString number;
        bool paid = true;
        QString status = QStringLiteral("created");
        QVariant deletedAt;
        qint64 createdAt = 0;
        QVariant tableUuid;
        QVariant createdBy;
        QString comment;
    };

    // The order and its receipt "r<uuid>" of type "sale".
    void order(const Order &o) const
    {
        insert(QStringLiteral("order"),
               {{"uuid", o.uuid},
                {"shift_uuid", o.shift},
                {"number", o.number},
                {"is_paid", o.paid ? 1 : 0},
                {"status", o.status},
                {"deleted_at", o.deletedAt},
                {"created_at", o.createdAt},
                {"table_uuid", o.tableUuid},
                {"created_by", o.createdBy},
                {"comment", o.comment}});
        receipt(QStringLiteral("r") + o.uuid, o.uuid, o.shift, QStringLiteral("sale"));
    }

    void receipt(const QString &uuid, const QString &orderUuid, const QString &shift,
                 const QString &type) const
    {
        insert(QStringLiteral("receipt"),
               {{"uuid", uuid}, {"shift_uuid", shift}, {"order_uuid", orderUuid}, {"type", type}});
    }

    struct Item
    {
        QString uuid;
        QString order;
        int menuId = 0;
        QString status = QStringLiteral("pending");
        double quantity = 1;
        qint64 createdAt = 0;
        QVariant recipeId;
        bool inWork = true;
        bool recipeChange = false;
        QVariant deletedAt;
        QVariant returnUuid;
        QString comment;
        QString receipt; // "r<order>" when empty
    };

    void item(const Item &i) const
    {
        insert(QStringLiteral("receipt_item"),
               {{"uuid", i.uuid},
                {"receipt_uuid", i.receipt.isEmpty() ? QStringLiteral("r") + i.order : i.receipt},
                {"menu_id", i.menuId},
                {"status", i.status},
                {"quantity", i.quantity},
                {"created_at", i.createdAt},
                {"recipe_id", i.recipeId},
                {"in_work", i.inWork ? 1 : 0},
                {"is_recipe_change", i.recipeChange ? 1 : 0},
                {"deleted_at", i.deletedAt},
                {"return_uuid", i.returnUuid},
                {"comment", i.comment}});
    }

    void modification(const QString &uuid, const QString &itemUuid, int changeToId, double quantity,
                      const QVariant &deletedAt = QVariant()) const
    {
        insert(QStringLiteral("receipt_item_recipe_change"),
               {{"uuid", uuid},
                {"receipt_item_uuid", itemUuid},
                {"recipe_change_to_id", changeToId},
                {"quantity", quantity},
                {"deleted_at", deletedAt}});
    }

    void changeTo(int id, int nomenclatureId, const QVariant &recipeId = QVariant()) const
    {
        insert(QStringLiteral("recipe_change_to"),
               {{"id", id}, {"nomenclature_id", nomenclatureId}, {"nomenclature_recipe_id", recipeId}});
    }

    // Sets a column of one receipt item.
    bool setItem(const QString &uuid, const QString &column, const QVariant &value) const
    {
        return run(QStringLiteral("UPDATE receipt_item SET %1 = ? WHERE uuid = ?").arg(column),
                   {value, uuid});
    }

    bool setOrder(const QString &uuid, const QString &column, const QVariant &value) const
    {
        return run(QStringLiteral("UPDATE `order` SET %1 = ? WHERE uuid = ?").arg(column),
                   {value, uuid});
    }

    // The standard kitchen of the tests. Current shift "S1", other "S0".
    //
    // Departments 3 "Кухня" (created 100), 5 "Бар" (200), 7 "Кондитерская"
    // (300). Menu: 31 Суп (dept 3, simple nomenclature 1, recipe 10
    // "Большой"), 32 Стейк (dept 3, bulk), 33 Вино (dept 3, payment object
    // with system code 31), 51 Чай (dept 5, simple), 71 Торт (dept 7,
    // nomenclature 2 sold as "complex").
    //
    // Orders of S1 (receipt "r<order>" of type "sale"): A "12" paid, table
    // "Стол 1" in hall "Зал", by user 1 Иван Петров, comment "без лука";
    // B "13" paid; C "14" unpaid; D "15" given; E "16" deleted; G "x9"
    // packaged; and F "17" of S0.
    //
    // Items (in work, pending, quantity 1 unless said):
    //   A: a1 Суп r10 q1, a2 Суп r10 q2, a3 Суп r10 q1.5, a4 Суп r10
    //      preparing, a5 Стейк ready q0.5, a6 Чай, a7 Суп r10 deleted,
    //      a8 Суп not in work, a9 Суп returned, a10 and a11 Вино, a12 and
    //      a13 Торт;
    //   B: b1 Суп r10, b2 Суп r10, b3 Суп r10 with modifications;
    //   C: c1 Суп r10; D: d1 Суп; E: e1 Суп; F: f1 Суп;
    //   G: g1 Чай ready, g2 Чай ready deleted.
    // Modifications of b3: Сахар x2 (no recipe), Лимон x1 (recipe 11
    // "Долька", one item), a deleted one, and one whose option names no
    // nomenclature. Recipe 10 has three items (Вода, Картофель, Соль);
    // Картофель has its own recipe 12 "Пюре" with two items.
    void seedKitchen() const
    {
        department(3, QStringLiteral("Кухня"), QStringLiteral("#ff0000"), 100);
        department(5, QStringLiteral("Бар"), QStringLiteral("#00ff00"), 200);
        department(7, QStringLiteral("Кондитерская"), QStringLiteral("#0000ff"), 300);

        nomenclature(1, QStringLiteral("Суп"), QStringLiteral("simple"));
        nomenclature(2, QStringLiteral("Торт"), QStringLiteral("complex"));
        nomenclature(3, QStringLiteral("Сахар"), QStringLiteral("simple"));
        nomenclature(4, QStringLiteral("Лимон"), QStringLiteral("simple"));
        nomenclature(5, QStringLiteral("Вода"), QStringLiteral("simple"));
        nomenclature(6, QStringLiteral("Картофель"), QStringLiteral("simple"));
        nomenclature(7, QStringLiteral("Соль"), QStringLiteral("simple"));
        nomenclature(8, QStringLiteral("Чай"), QStringLiteral("simple"));

        insert(QStringLiteral("kkt_payment_object"),
               {{"id", 1}, {"system_code", QStringLiteral("31")}, {"system_name", QStringLiteral("x")}});

        recipe(10, 1, QStringLiteral("Большой"), 1, 0.5);
        recipeItem(101, 10, 5, QStringLiteral("Кипятить"), 0.3);
        recipeItem(102, 10, 6, QStringLiteral("Чистить"), 0.2);
        recipeItem(103, 10, 7, QString(), 0.01);
        recipe(11, 4, QStringLiteral("Долька"));
        recipeItem(111, 11, 4, QStringLiteral("Резать"), 0.05);
        recipe(12, 6, QStringLiteral("Пюре"), 2, 1);
        recipeItem(121, 12, 6, QStringLiteral("Варить"), 0.4);
        recipeItem(122, 12, 7, QStringLiteral("Солить"), 0.002);

        menu(31, QStringLiteral("Суп"), 3, 1);
        menu(32, QStringLiteral("Стейк"), 3, 0, true);
        menu(33, QStringLiteral("Вино"), 3, 0, false, 1);
        menu(51, QStringLiteral("Чай"), 5, 8);
        menu(71, QStringLiteral("Торт"), 7, 2);

        shift(QStringLiteral("S1"));
        shift(QStringLiteral("S0"));

        insert(QStringLiteral("hall"), {{"id", 1}, {"uuid", QStringLiteral("H1")}, {"name", QStringLiteral("Зал")}});
        insert(QStringLiteral("table"),
               {{"id", 1},
                {"uuid", QStringLiteral("T1")},
                {"hall_uuid", QStringLiteral("H1")},
                {"name", QStringLiteral("Стол 1")},
                {"x", 0},
                {"y", 0},
                {"width", 1},
                {"height", 1},
                {"shape", QStringLiteral("rect")},
                {"max_guests", 4}});
        insert(QStringLiteral("user_general"),
               {{"id", 1}, {"firstname", QStringLiteral("Иван")}, {"lastname", QStringLiteral("Петров")}});

        Order a{QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("12")};
        a.createdAt = 1000;
        a.tableUuid = QStringLiteral("T1");
        a.createdBy = 1;
        a.comment = QStringLiteral("без лука");
        order(a);
        Order b{QStringLiteral("B"), QStringLiteral("S1"), QStringLiteral("13")};
        b.createdAt = 1100;
        order(b);
        Order c{QStringLiteral("C"), QStringLiteral("S1"), QStringLiteral("14"), false};
        c.createdAt = 1200;
        order(c);
        Order d{QStringLiteral("D"), QStringLiteral("S1"), QStringLiteral("15"), true, QStringLiteral("given")};
        d.createdAt = 1300;
        order(d);
        Order e{QStringLiteral("E"), QStringLiteral("S1"), QStringLiteral("16")};
        e.deletedAt = 1;
        e.createdAt = 1400;
        order(e);
        Order f{QStringLiteral("F"), QStringLiteral("S0"), QStringLiteral("17")};
        f.createdAt = 1500;
        order(f);
        Order g{QStringLiteral("G"), QStringLiteral("S1"), QStringLiteral("x9"), true, QStringLiteral("packaged")};
        g.createdAt = 1600;
        order(g);

        auto soup = [this](const QString &uuid, const QString &o, qint64 at, double q = 1) {
            Item i{uuid, o, 31};
            i.createdAt = at;
            i.quantity = q;
            i.recipeId = 10;
            return i;
        };
        item(soup(QStringLiteral("a1"), QStringLiteral("A"), 2001, 1));
        item(soup(QStringLiteral("a2"), QStringLiteral("A"), 2002, 2));
        item(soup(QStringLiteral("a3"), QStringLiteral("A"), 2003, 1.5));
        Item a4 = soup(QStringLiteral("a4"), QStringLiteral("A"), 2004);
        a4.status = QStringLiteral("preparing");
        item(a4);
        Item a5{QStringLiteral("a5"), QStringLiteral("A"), 32, QStringLiteral("ready"), 0.5, 2005};
        item(a5);
        item(Item{QStringLiteral("a6"), QStringLiteral("A"), 51, QStringLiteral("pending"), 1, 2006});
        Item a7 = soup(QStringLiteral("a7"), QStringLiteral("A"), 2007);
        a7.deletedAt = 1;
        item(a7);
        Item a8 = soup(QStringLiteral("a8"), QStringLiteral("A"), 2008);
        a8.inWork = false;
        item(a8);
        Item a9 = soup(QStringLiteral("a9"), QStringLiteral("A"), 2009);
        a9.returnUuid = QStringLiteral("ret-1");
        item(a9);
        item(Item{QStringLiteral("a10"), QStringLiteral("A"), 33, QStringLiteral("pending"), 1, 2010});
        item(Item{QStringLiteral("a11"), QStringLiteral("A"), 33, QStringLiteral("pending"), 1, 2011});
        item(Item{QStringLiteral("a12"), QStringLiteral("A"), 71, QStringLiteral("pending"), 1, 2012});
        item(Item{QStringLiteral("a13"), QStringLiteral("A"), 71, QStringLiteral("pending"), 1, 2013});

        item(soup(QStringLiteral("b1"), QStringLiteral("B"), 2101));
        item(soup(QStringLiteral("b2"), QStringLiteral("B"), 2102));
        Item b3 = soup(QStringLiteral("b3"), QStringLiteral("B"), 2103);
        b3.recipeChange = true;
        item(b3);

        item(soup(QStringLiteral("c1"), QStringLiteral("C"), 2201));
        item(Item{QStringLiteral("d1"), QStringLiteral("D"), 31, QStringLiteral("pending"), 1, 2301});
        item(Item{QStringLiteral("e1"), QStringLiteral("E"), 31, QStringLiteral("pending"), 1, 2401});
        item(Item{QStringLiteral("f1"), QStringLiteral("F"), 31, QStringLiteral("pending"), 1, 2501});
        item(Item{QStringLiteral("g1"), QStringLiteral("G"), 51, QStringLiteral("ready"), 1, 2601});
        Item g2{QStringLiteral("g2"), QStringLiteral("G"), 51, QStringLiteral("ready"), 1, 2602};
        g2.deletedAt = 1;
        item(g2);

        changeTo(100, 3);
        changeTo(101, 4, 11);
        changeTo(102, 99);
        modification(QStringLiteral("m1"), QStringLiteral("b3"), 100, 2);
        modification(QStringLiteral("m2"), QStringLiteral("b3"), 101, 1);
        modification(QStringLiteral("m3"), QStringLiteral("b3"), 100, 3, 1);
        modification(QStringLiteral("m4"), QStringLiteral("b3"), 102, 1);
    }

private:
    mutable int m_failures = 0;
};

// The main database made by the database service (every migration, the
// real schema) in a temporary data folder, open as the default connection.
class KitchenDatabase : public KitchenRows
{
public:
    KitchenDatabase()
        : m_folder(std::make_unique<dbtest::DataFolder>())
        , m_service(std::make_unique<DBService>())
    {
        m_service->run();
        QSqlQuery(db()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    ~KitchenDatabase()
    {
        // Statements still running finish on this database.
        QThreadPool::globalInstance()->waitForDone();
        m_service.reset();
        m_folder.reset();
    }

private:
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_service;
};

// Sets the environment's general shift (open since 1).
inline void openShift(AppEnv &env, const QString &uuid = QStringLiteral("S1"))
{
    Shift shift;
    shift.uuid = uuid;
    shift.type = QStringLiteral("general");
    shift.created_at = 1;
    env.generalShift.set(shift);
}

// Sets one switch of the terminal configuration, keeping the others.
template<typename Change>
void changeTerminal(AppEnv &env, Change change)
{
    TermianlConfig config = env.terminalConfig.value();
    change(config);
    env.terminalConfig.set(config);
}

// The rows of a statement run at once on the test's connection.
inline SqlResult runStatement(const QString &sql, const QVariantList &values)
{
    return AsyncSQLQuery::run(QSqlDatabase::database(), sql, values);
}

} // namespace kitchensupport
