/*
 * Drives one AppCore through a chain of commands, sent as if by a peer terminal, and then checks
 * the stored rows and the models in memory. The test first inserts the reference rows, loads the
 * models from them and sets up a shift, an order, a receipt and an item that refer to each other
 * by uuid. The commands share this state and build on one another, so their order matters: a keg
 * is created, changed and deleted, and discounts are applied and then undone. The final checks
 * look at what is left after the last command.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "entities/keg.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/shift.h"
#include "repos/entityrepo.h"

using dispatchtest::dispatchFromPeer;
using dispatchtest::Outcome;

// The discount, keg, menu and delivery commands run end to end as another
// terminal sends them: allowed for peers, carried out, stored and queued so
// that every queued body agrees with its row.
class TstDiscountKegDispatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void peersRunEveryCommand();

private:
    bool insert(const QString &table, const QVariantMap &row) const;
    template<typename T>
    bool store(const T &record) const
    {
        return testsupport::waitForFinished(EntityRepo::insert(record));
    }

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
};

void TstDiscountKegDispatch::initTestCase()
{
    // Qt derives its per-application paths and default settings from these two names, so they are
    // set before the data folder and the core are created.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_discountkegdispatch"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    // Delivers events posted while the core was being built, before the test touches it.
    QCoreApplication::processEvents();
}

void TstDiscountKegDispatch::cleanupTestCase()
{
    // Pool jobs may still use the core, and the core the folder, so they end in this order.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

bool TstDiscountKegDispatch::insert(const QString &table, const QVariantMap &row) const
{
    // Writes through the default connection, so it can be used only after initTestCase().
    return testsupport::insertRow(QSqlDatabase::database(), table, row);
}

void TstDiscountKegDispatch::peersRunEveryCommand()
{
    AppCore &core = *m_core;
    AppEnv &env = *core.env();

    QVERIFY(insert(QStringLiteral("tap"), {{"id", 1}, {"name", "Кран 1"}}));
    QVERIFY(insert(QStringLiteral("nomenclature"), {{"id", 50}, {"uuid", "nom-50"}, {"type", "product"},
                                                    {"name", "Пиво"}, {"sale_specification", "keg_alcohol"},
                                                    {"created_at", 1}, {"updated_at", 1}}));
    // The entry points at nomenclature 50, which is inserted before it. Neither the favourite nor
    // the stop flag is given here; the commands further down have to turn both on.
    QVERIFY(insert(QStringLiteral("menu"), {{"id", 5}, {"uuid", "menu-5"}, {"name", "Пиво"}, {"price", 1000},
                                            {"is_bulk", false}, {"is_active", true}, {"is_free_price", false},
                                            {"sort_position", 1}, {"nomenclature_id", 50}, {"max_discount_percent", 100}, {"created_at", 1},
                                            {"updated_at", 1}}));
    QVERIFY(insert(QStringLiteral("discount"), {{"id", 4}, {"type", "simple"}, {"name", "d4"}, {"percent", 500},
                                                {"sum", 0}, {"entity", "receipt"}, {"entity_io_type", "io"},
                                                {"calc_type", "percent"}, {"is_active", true}}));
    // The models take their content from the tables, so they are loaded only once the rows above
    // exist; loading them earlier would leave menu entry 5 and discount 4 out.
    QVERIFY(testsupport::waitForFinished(env.discountModel.update(QString())));
    QVERIFY(testsupport::waitForFinished(env.menuModel.update(QString())));

    Shift shift;
    shift.set_uuid(QStringLiteral("g-1"));
    shift.set_type(Shift::GENERAL_TYPE);
    shift.set_number(1);
    shift.set_created_at(1000);
    shift.set_updated_at(1000);
    QVERIFY(store(shift));
    // The shift and the order are both stored and made current in the environment. The receipt and
    // its item are only stored.
    env.generalShift.set(shift);
    Order order;
    order.set_uuid(QStringLiteral("o-1"));
    order.set_shift_uuid(shift.uuid);
    order.set_number(QStringLiteral("1"));
    order.set_status(QStringLiteral("created"));
    order.set_is_delivery(true);
    order.set_created_at(1100);
    order.set_updated_at(1100);
    QVERIFY(store(order));
    env.order.set(order);
    Receipt receipt;
    receipt.set_uuid(QStringLiteral("r-1"));
    receipt.set_order_uuid(order.uuid);
    receipt.set_shift_uuid(shift.uuid);
    receipt.set_type(Receipt::TYPE_FULL);
    receipt.set_legal_entity_uuid(QStringLiteral("le-1"));
    receipt.set_taxation(QStringLiteral("osn"));
    receipt.set_created_at(1150);
    receipt.set_updated_at(1150);
    QVERIFY(store(receipt));
    ReceiptItem item;
    item.set_uuid(QStringLiteral("A"));
    item.set_receipt_uuid(receipt.uuid);
    item.set_menu_id(5);
    item.set_menu_price(1000);
    item.set_price(1000);
    item.set_quantity(2);
    // 1000 times a quantity of 2. The same 2000 has to come back at the end, once every discount
    // has been undone.
    item.set_total(2000);
    item.set_status(QStringLiteral("pending"));
    item.set_created_at(1200);
    item.set_updated_at(1200);
    QVERIFY(store(item));

    // A failed QVERIFY2 returns from the lambda only: the test is marked as failed with the
    // command's name and message, and the commands after it still run.
    const auto run = [&core](const QString &name, const QJsonObject &args) {
        const Outcome outcome = dispatchFromPeer(core, name, args);
        QVERIFY2(outcome.ok(), qPrintable(name + QLatin1String(": ") + outcome.message + QLatin1Char(' ')
                                          + outcome.description));
    };

    run(QStringLiteral("create_keg_flow"), {{"menu_id", 5}, {"quantity", 30}, {"tap_id", "1"}});
    // The flow chooses the keg's uuid itself, so it is read back from the table; the later keg
    // commands all address this one keg.
    const SqlResult kegs = dispatchtest::query(QStringLiteral("SELECT uuid FROM keg"));
    QCOMPARE(kegs.size(), 1);
    const QString keg = kegs.at(0).value(0).toString();
    // One hour ahead, in seconds, so the keg is not yet past its rotted_at when it is attached.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    run(QStringLiteral("edit_keg_flow"), {{"keg_uuid", keg}, {"menu_id", 5}, {"quantity", 40}, {"tap_id", "1"}});
    // The keg was created on tap 1 and goes back to the same tap, so it is detached before it is
    // attached.
    run(QStringLiteral("detach_keg_flow"), {{"keg_uuid", keg}});
    run(QStringLiteral("attach_keg_flow"), {{"keg_uuid", keg}, {"tap_id", "1"}, {"rotted_at", later}});
    // The spill needs a keg that still exists, so it comes before the deletion; its 1.5 is the
    // used_quantity expected below.
    run(QStringLiteral("spill_keg_flow"), {{"keg_uuid", keg}, {"quantity", 1.5}});
    run(QStringLiteral("delete_keg_flow"), {{"keg_uuid", keg}});
    run(QStringLiteral("change_favorite_menu_flow"), {{"menu_id", 5}});
    run(QStringLiteral("change_stop_list_menu_flow"), {{"menu_ids", QJsonArray{5}}, {"comment", "нет"}});
    run(QStringLiteral("change_delivery_order_status_flow"), {{"order_uuid", "o-1"}});
    // Item discounts are set twice and undone before the receipt's discounts begin. The receipt
    // commands name no receipt or order in their arguments.
    run(QStringLiteral("change_free_discount_receipt_item"),
        {{"type", "percent"}, {"value", 10}, {"uuids_array", QJsonArray{"A"}}});
    run(QStringLiteral("change_discount_receipt_item"), {{"id", 4}, {"uuids_array", QJsonArray{"A"}}});
    run(QStringLiteral("undo_discount_item"), {{"uuids_array", QJsonArray{"A"}}});
    run(QStringLiteral("change_free_discount_receipt"), {{"type", "sum"}, {"value", 100}});
    run(QStringLiteral("change_discount_receipt"), {{"discount_id", 4}});
    run(QStringLiteral("undo_discount_receipt"), {});

    // Deletion keeps the row: the keg is still found, with its used quantity, and is marked by a
    // deleted_at above zero.
    const SqlResult spilled = dispatchtest::query(QStringLiteral("SELECT used_quantity, deleted_at FROM keg"));
    QCOMPARE(spilled.at(0).value(0).toDouble(), 1.5);
    QVERIFY(spilled.at(0).value(1).toLongLong() > 0);
    QVERIFY(env.menuModel.byId(5).is_favorite && env.menuModel.byId(5).is_stopped);
    // The order started as "created", and one command moves it on to "production".
    QCOMPARE(dispatchtest::stored<Order>(QStringLiteral("o-1")).value(QStringLiteral("status")).toString(),
             QStringLiteral("production"));
    const QJsonObject a = dispatchtest::stored<ReceiptItem>(QStringLiteral("A"));
    QCOMPARE(a.value(QStringLiteral("total")).toInteger(), 2000);
    // No share of the receipt's discount may stay on the item, and the current order in memory
    // must have let go of discount 4 as well.
    QCOMPARE(a.value(QStringLiteral("discount_receipt")).toInteger(), 0);
    QCOMPARE(env.order.value().discount_id, 0);
    CHECK_CONSISTENT();
}

QTEST_MAIN(TstDiscountKegDispatch)
#include "tst_discountkegdispatch.moc"
