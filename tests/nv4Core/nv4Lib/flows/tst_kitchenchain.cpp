#include <QJsonObject>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/sync.h"
#include "flows/flowresult.h"
#include "shared/asyncsqlquery.h"

using namespace dispatchtest;

// The kitchen's whole road through the core's dispatch: a user logs in by
// PIN, opens the general shift, creates an order and adds a dish; a client
// with a receipt discount is set on the order, the order is packaged and a
// second dish is added (the order stays packaged); the cook advances the
// first dish twice and marks the order packaged (no change) and given. After every step
// the stored rows and the outbox agree.
class TstKitchenChain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void wholeChain();

private:
    // The outbox rows added since the last step, as "name entity".
    QStringList newRows();

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    qsizetype m_seen = 0;
};

void TstKitchenChain::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_kitchenchain"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    QCoreApplication::processEvents();
}

void TstKitchenChain::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

QStringList TstKitchenChain::newRows()
{
    const QList<Sync> all = outbox();
    QStringList list;
    for (qsizetype i = m_seen; i < all.size(); ++i)
        list << all.at(i).name + QLatin1Char(' ') + all.at(i).entity_uuid;
    m_seen = all.size();
    return list;
}

void TstKitchenChain::wholeChain()
{
    AppCore &core = *m_core;
    AppEnv &env = *core.env();

    // Reference data: a cook with a PIN, a simple dish, an active status.
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO user_general (id, firstname, pin, created_at, updated_at, is_active) "
                         "VALUES (9, 'Повар', '4821', 1, 1, 1)"));
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) "
                         "VALUES (50, 'n-50', 'Суп', 'simple', 1, 1)"));
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                         "sort_position, nomenclature_id, legal_entity_uuid, taxation, created_at, updated_at) "
                         "VALUES (5, 'm-5', 'Суп', 25000, 0, 1, 0, 0, 50, 'le-1', 'osn', 1, 1), "
                         "(6, 'm-6', 'Хлеб', 5000, 0, 1, 0, 1, 50, 'le-1', 'osn', 1, 1)"));
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO order_status (id, name, is_active) VALUES (1, 'created', 1)"));
    // A client whose simple discount of 10 % applies to the receipt.
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
                         "is_active, is_steps) VALUES (3, 'client_simple', 'Гость', 1000, 0, 'non_entity', 'in', "
                         "'percent', 1, 0)"));
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO client (uuid, is_active, is_male, discount_id, total_spent) "
                         "VALUES ('c-1', 1, 1, 3, 0)"));
    QVERIFY(testsupport::waitForFinished(env.userModel.update(), 10000));
    QTRY_COMPARE(env.userModel.rowCount(), 1);

    // PIN login: the session's user; nothing is written.
    Outcome login = dispatch(core, "auth_pin_code", {{"code", "4821"}});
    QVERIFY(login.finished);
    QCOMPARE(login.message, QString());
    QCOMPARE(env.user.value().id, 9);
    QCOMPARE(newRows(), QStringList());

    // The general shift.
    Outcome shift = dispatch(core, "open_shift", {});
    QCOMPARE(shift.message, QString());
    const Shift general = env.generalShift.value();
    QVERIFY(general.isOpened());
    QCOMPARE(newRows(), QStringList{"shift " + general.uuid});
    CHECK_CONSISTENT();

    // An order, selected.
    Outcome order = dispatch(core, "create_order", {});
    QCOMPARE(order.message, QString());
    const QString orderUuid = env.order.value().uuid;
    QVERIFY(!orderUuid.isEmpty());
    QCOMPARE(stored<Order>(orderUuid).value("shift_uuid").toString(), general.uuid);
    QCOMPARE(newRows(), QStringList{"order " + orderUuid});
    CHECK_CONSISTENT();

    // A dish on the order's new sale receipt, pending.
    Outcome added = dispatch(core, "create_receipt_item", {{"id", 5}, {"qty", 1}});
    QCOMPARE(added.message, QString());
    const SqlResult items = query("SELECT ri.uuid, ri.receipt_uuid, ri.status FROM receipt_item ri "
                                  "JOIN receipt r ON r.uuid = ri.receipt_uuid WHERE r.order_uuid = ?",
                                  {orderUuid});
    QCOMPARE(items.size(), 1);
    const QString itemUuid = items.at(0).value(0).toString();
    const QString receiptUuid = items.at(0).value(1).toString();
    QCOMPARE(items.at(0).value(2).toString(), QStringLiteral("pending"));
    const QStringList addedRows = newRows();
    QVERIFY2(addedRows.contains("receipt " + receiptUuid), qPrintable(addedRows.join(", ")));
    QVERIFY2(addedRows.contains("receipt_item " + itemUuid), qPrintable(addedRows.join(", ")));
    CHECK_CONSISTENT();

    // The client's receipt discount: the order, its receipt and the dish.
    Outcome client = dispatch(core, "change_parameters_order_flow", {{"order_uuid", orderUuid}, {"client_uuid", "c-1"}});
    QCOMPARE(client.message, QString());
    QCOMPARE(stored<Order>(orderUuid).value("client_uuid").toString(), QStringLiteral("c-1"));
    QCOMPARE(stored<Receipt>(receiptUuid).value("discount_base_percent").toInteger(), 1000);
    QCOMPARE(stored<ReceiptItem>(itemUuid).value("discount_receipt").toInteger(), 2500);
    QCOMPARE(stored<ReceiptItem>(itemUuid).value("total").toInteger(), 22500);
    const QStringList discounted = newRows();
    QVERIFY2(discounted.contains("order " + orderUuid), qPrintable(discounted.join(", ")));
    QVERIFY2(discounted.contains("receipt_item " + itemUuid), qPrintable(discounted.join(", ")));
    CHECK_CONSISTENT();

    // The order is packaged while it is still being served.
    Outcome packaged = dispatch(core, "order_status", {{"uuid", orderUuid}, {"statusName", "packaged"}});
    QCOMPARE(packaged.message, QString());
    QCOMPARE(newRows(), QStringList{"order " + orderUuid});
    CHECK_CONSISTENT();

    // A second dish, in a later second: the discount spreads over both
    // dishes and the order keeps its status.
    QTest::qWait(1100);
    Outcome second = dispatch(core, "create_receipt_item", {{"id", 6}, {"qty", 1}});
    QCOMPARE(second.message, QString());
    QCOMPARE(stored<Order>(orderUuid).value("status").toString(), QStringLiteral("packaged"));
    QCOMPARE(env.order.value().status, QStringLiteral("packaged"));
    const SqlResult both = query("SELECT ri.uuid, ri.discount_receipt FROM receipt_item ri "
                                 "WHERE ri.receipt_uuid = ? ORDER BY ri.rowid", {receiptUuid});
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.at(1).value(1).toLongLong(), 500);
    const QStringList secondRows = newRows();
    QVERIFY2(secondRows.contains("receipt_item " + both.at(1).value(0).toString()),
             qPrintable(secondRows.join(", ")));
    CHECK_CONSISTENT();
    // No order body queued since the packaging takes its status back.
    const QList<Sync> queued = outbox();
    for (qsizetype i = queued.size() - secondRows.size(); i < queued.size(); ++i) {
        const Sync &row = queued.at(i);
        if (row.name == Order::staticTableName && row.body.contains("status"))
            QCOMPARE(row.body.value("status").toString(), QStringLiteral("packaged"));
    }

    // The cook puts the dish to work: a status-time record, then the item.
    const QJsonObject step{{"uuid", itemUuid}, {"receipt_uuid", receiptUuid}, {"menu_id", 5}};
    Outcome preparing = dispatch(core, "receipt_item_status", step);
    QVERIFY(preparing.finished);
    QCOMPARE(preparing.message, QString());
    QVERIFY(preparing.result.isEmpty());
    QCOMPARE(stored<ReceiptItem>(itemUuid).value("status").toString(), QStringLiteral("preparing"));
    const SqlResult records = query("SELECT uuid FROM receipt_item_status_at WHERE receipt_item_uuid = ?", {itemUuid});
    QCOMPARE(records.size(), 1);
    const QString recordUuid = records.at(0).value(0).toString();
    const QJsonObject prepared = stored<ReceiptItemStatusAt>(recordUuid);
    QCOMPARE(prepared.value("created_by").toInteger(), 9);
    QVERIFY(prepared.value("ready_at").isNull());
    QCOMPARE(newRows(), (QStringList{"receipt_item_status_at " + recordUuid, "receipt_item " + itemUuid}));
    CHECK_CONSISTENT();

    // ... and finishes it: the same record gets its ready time.
    Outcome ready = dispatch(core, "receipt_item_status", step);
    QCOMPARE(ready.message, QString());
    QCOMPARE(stored<ReceiptItem>(itemUuid).value("status").toString(), QStringLiteral("ready"));
    QCOMPARE(query("SELECT COUNT(*) FROM receipt_item_status_at").scalar().toInt(), 1);
    QVERIFY(stored<ReceiptItemStatusAt>(recordUuid).value("ready_at").toInteger()
            >= prepared.value("preparing_at").toInteger());
    QCOMPARE(newRows(), (QStringList{"receipt_item_status_at " + recordUuid, "receipt_item " + itemUuid}));
    CHECK_CONSISTENT();

    // The order is packaged (it is already: nothing is stored or queued),
    // then given.
    for (const QString &status : {QStringLiteral("packaged"), QStringLiteral("given")}) {
        Outcome marked = dispatch(core, "order_status", {{"uuid", orderUuid}, {"statusName", status}});
        QCOMPARE(marked.message, QString());
        QCOMPARE(stored<Order>(orderUuid).value("status").toString(), status);
        QCOMPARE(newRows(), status == QLatin1String("given") ? QStringList{"order " + orderUuid} : QStringList());
        CHECK_CONSISTENT();
    }

    // Every queued row waits for upload.
    QTRY_COMPARE(env.syncModel.rowCount(), int(outbox().size()));
}

QTEST_MAIN(TstKitchenChain)
#include "tst_kitchenchain.moc"
