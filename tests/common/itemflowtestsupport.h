#pragma once

// Helpers for the tests of the receipt-item flows: a real point.db made by
// the database service in a temporary data folder, the session environment
// with the services the flows use, seeding of the catalogue, orders,
// receipts, items, modifiers and kegs with bound values, running a flow and
// reading rows and outbox rows back.

#include <QCoreApplication>
#include <QFuture>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>
#include <QVariantMap>

#include <memory>

#include "dbtestsupport.h"
#include "outboxtestsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/shift.h"
#include "entities/sync.h"
#include "entities/user.h"
#include "flows/iflow.h"
#include "repos/entityrepo.h"
#include "services/logs/businessaccessservice.h"
#include "services/db/dbservice.h"
#include "services/logic/logicservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/sqltransaction.h"

namespace itemflowtest {

const QString kOrder = QStringLiteral("order-1");
const QString kShift = QStringLiteral("shift-1");
const int kUser = 7;

// The whole world a receipt-item flow runs in: the main database with the
// current schema, the session environment and the services of the flows.
// Made once per test program; reset() empties the tables and brings the
// session back to an open shift with a selected, open order.
class World
{
public:
    World()
    {
        m_folder = std::make_unique<dbtest::DataFolder>();
        m_db = std::make_unique<DBService>();
        m_db->run();
        QSqlQuery(db()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
        env = std::make_unique<AppEnv>();
        logic = std::make_unique<LogicService>(env.get());
        math = std::make_unique<MathCoreService>(env.get(), logic.get());
        rules = std::make_unique<BusinessAccessService>(env.get(), logic.get());
        services.dbService = m_db.get();
        services.logicService = logic.get();
        services.mathCoreService = math.get();
        services.businessAccessService = rules.get();
    }
    ~World()
    {
        QThreadPool::globalInstance()->waitForDone();
        rules.reset();
        math.reset();
        logic.reset();
        env.reset();
        m_db.reset();
        m_folder.reset();
    }

    QSqlDatabase db() const { return QSqlDatabase::database(); }

    // Empties every table, seeds an open general shift and an open order,
    // and sets them with the current user in the session.
    void reset(qint64 now)
    {
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                              "AND name NOT LIKE 'sqlite%' AND name <> 'migrations'"));
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        for (const QString &t : tables)
            QSqlQuery(db()).exec(QStringLiteral("DELETE FROM `%1`").arg(t));

        Shift shift;
        shift.uuid = kShift;
        shift.type = Shift::GENERAL_TYPE;
        shift.number = 1;
        shift.created_at = now - 3600;
        shift.updated_at = now - 3600;
        write(shift);
        // Through an empty value, so that a state left by the previous test
        // with the same uuid and time is always replaced.
        env->generalShift.set(Shift());
        env->generalShift.set(shift);

        User user;
        user.id = kUser;
        env->user.set(User());
        env->user.set(user);

        Order order;
        order.uuid = kOrder;
        order.shift_uuid = kShift;
        order.number = QStringLiteral("1");
        order.created_at = now - 600;
        order.updated_at = now - 600;
        write(order);
        env->order.set(Order());
        env->order.set(order);
    }

    // The selected order becomes the stored row of that uuid.
    void selectStoredOrder(const QString &uuid = kOrder)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT * FROM `order` WHERE uuid = ?"));
        q.addBindValue(uuid);
        q.exec();
        Order order;
        if (q.next())
            order.fromRow(q.record());
        env->order.set(order);
    }

    // Reloads the in-memory catalogue lists the flows read.
    bool reloadModels()
    {
        return testsupport::waitForFinished(env->discountModel.update(QString()))
               && testsupport::waitForFinished(env->recipeChangeModel.update(QString()))
               && testsupport::waitForFinished(env->recipeChangeToModel.update(QString()))
               && testsupport::waitForFinished(env->menuModel.update(QString()));
    }

    // Writes a record of the system through its own row form.
    template<typename T>
    bool write(const T &record) const
    {
        return outboxtest::outcome(EntityRepo::insert<T>(record)).isEmpty();
    }

    // Inserts one row with bound values; false (and a warning) on failure.
    bool insert(const QString &table, const QVariantMap &row) const
    {
        return testsupport::insertRow(db(), table, row);
    }

    // A menu item; `extra` overrides or adds columns.
    bool menu(int id, qint64 price, const QVariantMap &extra = {}) const
    {
        QVariantMap row{{"id", id},
                        {"uuid", QStringLiteral("menu-%1").arg(id)},
                        {"name", QStringLiteral("Блюдо %1").arg(id)},
                        {"price", price},
                        {"min_price", 0},
                        {"is_bulk", false},
                        {"is_active", true},
                        {"is_free_price", false},
                        {"is_stopped", false},
                        {"sort_position", id},
                        {"legal_entity_uuid", QStringLiteral("le-1")},
                        {"taxation", QStringLiteral("osn")},
                        {"max_discount_percent", 100},
                        {"created_at", 1},
                        {"updated_at", 1}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            row.insert(it.key(), it.value());
        return insert(QStringLiteral("menu"), row);
    }

    bool nomenclature(int id, const QString &type, const QString &saleSpecification) const
    {
        return insert(QStringLiteral("nomenclature"), {{"id", id},
                                                       {"uuid", QStringLiteral("nom-%1").arg(id)},
                                                       {"type", type},
                                                       {"name", QStringLiteral("n%1").arg(id)},
                                                       {"sale_specification", saleSpecification},
                                                       {"created_at", 1},
                                                       {"updated_at", 1}});
    }

    bool recipe(int id, qint64 price, double quantityIn) const
    {
        return insert(QStringLiteral("recipe"), {{"id", id},
                                                 {"uuid", QStringLiteral("recipe-%1").arg(id)},
                                                 {"price", price},
                                                 {"quantity_in", quantityIn},
                                                 {"created_at", 1},
                                                 {"updated_at", 1}});
    }

    // A modifier group and one option of it.
    bool recipeChange(int id, const QString &type) const
    {
        return insert(QStringLiteral("recipe_change"),
                      {{"id", id}, {"uuid", QStringLiteral("rc-%1").arg(id)}, {"type", type}, {"name", "g"}});
    }
    bool recipeChangeTo(int id, int groupId, bool isSubFree = false) const
    {
        return insert(QStringLiteral("recipe_change_to"),
                      {{"id", id}, {"recipe_change_id", groupId}, {"is_sub_free", isSubFree}, {"is_active", true}});
    }

    bool discount(int id, const QString &calcType, int percent, qint64 sum) const
    {
        return insert(QStringLiteral("discount"), {{"id", id},
                                                   {"type", QStringLiteral("simple")},
                                                   {"name", QStringLiteral("d%1").arg(id)},
                                                   {"percent", percent},
                                                   {"sum", sum},
                                                   {"entity", QStringLiteral("receipt")},
                                                   {"entity_io_type", QStringLiteral("io")},
                                                   {"calc_type", calcType},
                                                   {"is_active", true}});
    }

    // A receipt of the order.
    Receipt receipt(const QString &uuid, const QString &type = Receipt::TYPE_FULL, qint64 deletedAt = 0,
                    const QString &orderUuid = kOrder) const
    {
        Receipt r;
        r.uuid = uuid;
        r.order_uuid = orderUuid;
        r.shift_uuid = kShift;
        r.type = type;
        r.legal_entity_uuid = QStringLiteral("le-1");
        r.taxation = QStringLiteral("osn");
        r.created_at = 100;
        r.updated_at = 100;
        r.deleted_at = deletedAt;
        return r;
    }

    // A unit row of a dish.
    ReceiptItem item(const QString &uuid, const QString &receiptUuid, int menuId, qint64 price,
                     double quantity = 1) const
    {
        ReceiptItem i;
        i.uuid = uuid;
        i.receipt_uuid = receiptUuid;
        i.menu_id = menuId;
        i.menu_price = price;
        i.price = price;
        i.quantity = quantity;
        i.total = qint64(price * quantity);
        i.status = ReceiptItemStatus::PENDING_STATUS;
        i.created_by = kUser;
        i.created_at = 100;
        i.updated_at = 100;
        return i;
    }

    Keg keg(const QString &uuid, double quantity, double used, qint64 expiredAt = 0, qint64 rottedAt = 0) const
    {
        Keg k;
        k.uuid = uuid;
        k.quantity = quantity;
        k.used_quantity = used;
        k.expired_at = expiredAt;
        k.rotted_at = rottedAt;
        k.markcode = QStringLiteral("KEGCODE");
        k.rr_status = QStringLiteral("success");
        k.rr_description = QStringLiteral("ok");
        k.created_at = 100;
        k.updated_at = 100;
        return k;
    }

    // Runs a flow to its end; an unfinished flow gives a one-element list
    // "timeout".
    static QList<QJSValue> run(IFlow &flow)
    {
        QFuture<QList<QJSValue>> f = flow.run();
        if (!testsupport::waitForFinished(f, 30000))
            return {QJSValue(QStringLiteral("timeout"))};
        return f.result();
    }

    // Rows of a table as records, in ROWID order, filtered by `where`.
    template<typename T>
    QList<T> rows(const QString &where = QString(), const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT * FROM `%1`%2 ORDER BY ROWID")
                      .arg(T::staticTableName, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
        for (const QVariant &v : values)
            q.addBindValue(v);
        q.exec();
        QList<T> list;
        while (q.next()) {
            T t;
            t.fromRow(q.record());
            list.append(t);
        }
        return list;
    }

    template<typename T>
    T row(const QString &uuid) const
    {
        const QList<T> list = rows<T>(QStringLiteral("uuid = ?"), {uuid});
        return list.isEmpty() ? T() : list.first();
    }

    // The outbox rows of one table, in the order they were queued.
    static QList<Sync> outbox(const QString &name = QString())
    {
        QList<Sync> list;
        for (const Sync &s : outboxtest::outboxRows()) {
            if (name.isEmpty() || s.name == name)
                list.append(s);
        }
        return list;
    }

    AppServices services;
    std::unique_ptr<AppEnv> env;
    std::unique_ptr<LogicService> logic;
    std::unique_ptr<MathCoreService> math;
    std::unique_ptr<BusinessAccessService> rules;

private:
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_db;
};

// The names of a test program's data folder (call in initTestCase).
inline void setApplicationNames(const char *name)
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
}

// The changed keys of an outbox body, without the three keys every body
// carries.
inline QStringList changedKeys(const Sync &s)
{
    QStringList keys = s.body.keys();
    keys.removeAll(QStringLiteral("uuid"));
    keys.removeAll(QStringLiteral("created_at"));
    keys.removeAll(QStringLiteral("updated_at"));
    keys.sort();
    return keys;
}

} // namespace itemflowtest
