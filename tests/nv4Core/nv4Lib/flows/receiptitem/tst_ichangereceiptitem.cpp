/*
 * Calls the operations that receipt item flows inherit from IChangeReceiptItem one by one, through
 * an otherwise empty subclass, and checks that the flow commands create the right flow types.
 * Before each data row the shared World is reset and filled with the same menus, discounts, recipe
 * options, one receipt and two equal items. A test then builds rows in memory and, where the
 * database is written or a flow's setting is needed, runs the operation on a worker thread inside
 * a transaction. Afterwards it compares the returned values, the stored rows and the outbox, which
 * holds what was queued for sync.
 */
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include "itemflowtestsupport.h"

#include "flows/flowfactory.h"
#include "flows/receiptitem/createreceiptitemflow.h"
#include "flows/receiptitem/downreceiptitemqtyflow.h"
#include "flows/receiptitem/freepriceitemflow.h"
#include "flows/receiptitem/ichangereceiptitem.h"
#include "flows/receiptitem/receiptitembulkqtyflow.h"
#include "flows/receiptitem/receiptitemcommentflow.h"
#include "flows/receiptitem/receiptitemrecipeflow.h"
#include "flows/receiptitem/upreceiptitemqtyflow.h"

using namespace itemflowtest;

namespace {

// The base with nothing of its own, so that its operations can be called.
class ProbeChange : public IChangeReceiptItem
{
public:
    // The empty third argument gives the probe no input, so whatever an operation needs has to
    // come from its arguments, the environment or the database.
    explicit ProbeChange(World &w)
        : IChangeReceiptItem(w.env.get(), w.services, {}, QStringLiteral("probe_change_flow"))
    {
    }
    // Satisfies the interface with an already finished, empty result; the tests call the
    // operations directly and do not go through run().
    QFuture<QList<QJSValue>> run() override { return QtFuture::makeReadyFuture(QList<QJSValue>()); }
};

// Runs the work on a pool thread inside one committed transaction, as a
// flow's body does.
template<typename F>
auto inFlow(F work)
{
    // The work is copied into the lambda, but its own captures may be references to the caller's
    // locals. That holds because the result comes back as a plain value, so the caller waits until
    // the work is done.
    return outboxtest::onWorker([work]() {
        SqlTransaction transaction;
        transaction.begin();
        auto result = work();
        // The commit comes after the work has produced its result and before the caller goes on,
        // so rows read back in the test are the committed ones.
        transaction.commit();
        return result;
    });
}

} // namespace

class TstIChangeReceiptItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commandsResolveToTheirFlows_data();
    void commandsResolveToTheirFlows();
    void filterChangedKeepsNewAndChangedRows();
    void persistAndSyncWritesOnlyChangedRows_data();
    void persistAndSyncWritesOnlyChangedRows();
    void persistAndSyncOfTheOrder_data();
    void persistAndSyncOfTheOrder();
    void deleteReceiptIfEmpty_data();
    void deleteReceiptIfEmpty();
    void kegRowsAreQueuedUnlessLocal_data();
    void kegRowsAreQueuedUnlessLocal();
    void resolveItemDiscount_data();
    void resolveItemDiscount();
    void resolveReceiptDiscount_data();
    void resolveReceiptDiscount();
    void recalculationLayers_data();
    void recalculationLayers();
    void changeRecipe_data();
    void changeRecipe();

private:
    // One World serves all tests; it is created in initTestCase() and brought back to a known
    // state by init(), so no test may rely on rows left by another.
    std::unique_ptr<World> w;
    // Seconds since the epoch, taken anew for each data row. The environment's clock returns the
    // same value, so stamps can be compared for equality instead of within a tolerance.
    qint64 now = 0;
};

void TstIChangeReceiptItem::initTestCase()
{
    setApplicationNames("tst_ichangereceiptitem");
    w = std::make_unique<World>();
}

void TstIChangeReceiptItem::cleanupTestCase()
{
    w.reset();
}

// Qt Test runs this before each data row, and a failing QVERIFY here keeps the test function from
// running on incomplete data.
void TstIChangeReceiptItem::init()
{
    now = QDateTime::currentSecsSinceEpoch();
    // The terminal's clock stands still at `now`.
    w->env->setClock([t = now] { return QDateTime::fromSecsSinceEpoch(t); });
    w->reset(now);
    QVERIFY(w->menu(5, 1000));
    QVERIFY(w->menu(6, 500));
    // Percents are given in hundredths: 1000 is 10 %, which takes 100 off a price of 1000.
    // Discount 2 is a fixed sum of 300 instead.
    QVERIFY(w->discount(1, QStringLiteral("percent"), 1000, 0));
    QVERIFY(w->discount(2, QStringLiteral("sum"), 0, 300));
    QVERIFY(w->recipeChange(3, QStringLiteral("addition")));
    QVERIFY(w->recipeChange(4, QStringLiteral("change")));
    // Option 11 belongs to the "addition" change and option 12 to the "change" one. changeRecipe()
    // depends on this pairing, because the type decides whether the price is multiplied by the
    // item's quantity.
    QVERIFY(w->recipeChangeTo(11, 3));
    QVERIFY(w->recipeChangeTo(12, 4));
    QVERIFY(w->reloadModels());
    QVERIFY(w->write(w->receipt(QStringLiteral("r1"))));
    // Both items share menu and price, so they form one group for the discount tests. Their stored
    // updated_at is 100, which later tests use as the sign that a row was left alone.
    QVERIFY(w->write(w->item(QStringLiteral("i1"), QStringLiteral("r1"), 5, 1000)));
    QVERIFY(w->write(w->item(QStringLiteral("i2"), QStringLiteral("r1"), 5, 1000)));
}

// The command and the flow's own name are separate strings and do not follow one pattern:
// change_receipt_item_bulk_qty, for example, creates receipt_item_bulk_qty_flow.
void TstIChangeReceiptItem::commandsResolveToTheirFlows_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("logName");
    QTest::newRow("create") << "create_receipt_item" << "create_receipt_item_flow";
    QTest::newRow("up") << "up_receipt_item_qty" << "up_receipt_item_qty_flow";
    QTest::newRow("down") << "down_receipt_item_qty" << "down_receipt_item_qty_flow";
    QTest::newRow("bulk") << "change_receipt_item_bulk_qty" << "receipt_item_bulk_qty_flow";
    QTest::newRow("comment") << "change_receipt_item_comment" << "receipt_item_comment_flow";
    QTest::newRow("free price") << "change_free_price_item" << "free_price_item_flow";
    QTest::newRow("recipe") << "change_receipt_item_recipe" << "receipt_item_recipe_flow";
}

void TstIChangeReceiptItem::commandsResolveToTheirFlows()
{
    QFETCH(QString, command);
    QFETCH(QString, logName);
    QVERIFY(FlowFactory::registeredNames().contains(command));
    // The factory hands back a raw pointer that the caller owns, hence the unique_ptr. The
    // registration check comes first so that an unknown command fails there and not on the
    // dereference below.
    std::unique_ptr<IFlow> flow(FlowFactory::create(command, w->env.get(), w->services, {}));
    QCOMPARE(flow->name(), logName);
    const bool isChange = dynamic_cast<IChangeReceiptItem *>(flow.get()) != nullptr;
    // The comment command is the one listed here whose flow does not derive from
    // IChangeReceiptItem; a new command in the table is expected to derive from it unless this
    // line is extended.
    QCOMPARE(isChange, command != QLatin1String("change_receipt_item_comment"));
    if (command == QLatin1String("create_receipt_item"))
        QVERIFY(dynamic_cast<CreateReceiptItemFlow *>(flow.get()));
    else if (command == QLatin1String("change_receipt_item_recipe"))
        QVERIFY(dynamic_cast<ReceiptItemRecipeFlow *>(flow.get()));
    else if (command == QLatin1String("change_receipt_item_comment"))
        QVERIFY(dynamic_cast<ReceiptItemCommentFlow *>(flow.get()));
}

// The list {b, a, c, a} is compared with the stored {a, b}. b drops out because it differs only in
// updated_at and changedMask, which do not count as a change. a stays for its comment and c
// because it has no stored counterpart. The second a stays as well: duplicates are not merged and
// the input order is kept, giving a, c, a.
void TstIChangeReceiptItem::filterChangedKeepsNewAndChangedRows()
{
    const ReceiptItem a = w->item(QStringLiteral("a"), QStringLiteral("r"), 5, 100);
    const ReceiptItem b = w->item(QStringLiteral("b"), QStringLiteral("r"), 5, 100);
    ReceiptItem bNewer = b;
    bNewer.updated_at = 999;
    bNewer.changedMask = ~quint64(0);
    ReceiptItem aChanged = a;
    aChanged.comment = QStringLiteral("x");
    const ReceiptItem c = w->item(QStringLiteral("c"), QStringLiteral("r"), 5, 100);
    const QList<ReceiptItem> kept = IChangeReceiptItem::filterChanged<ReceiptItem>({bNewer, aChanged, c, aChanged}, {a, b});
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept.at(0).uuid, QStringLiteral("a"));
    QCOMPARE(kept.at(1).uuid, QStringLiteral("c"));
    QCOMPARE(kept.at(2).uuid, QStringLiteral("a"));
}

void TstIChangeReceiptItem::persistAndSyncWritesOnlyChangedRows_data()
{
    QTest::addColumn<QString>("kind");
    // Number of outbox entries expected over all entities, not just for receipt items.
    QTest::addColumn<int>("queued");
    QTest::newRow("stored rows unchanged") << "same" << 0;
    QTest::newRow("only updated_at differs") << "newer" << 0;
    QTest::newRow("one field changed") << "changed" << 1;
    QTest::newRow("a new row") << "new" << 1;
    QTest::newRow("row of a return receipt") << "return" << 1;
    QTest::newRow("row of another order") << "other order" << 1;
}

void TstIChangeReceiptItem::persistAndSyncWritesOnlyChangedRows()
{
    QFETCH(QString, kind);
    QFETCH(int, queued);
    QVERIFY(w->write(w->receipt(QStringLiteral("ret"), Receipt::TYPE_RETURN)));
    QVERIFY(w->write(w->receipt(QStringLiteral("r-other"), Receipt::TYPE_FULL, 0, QStringLiteral("order-2"))));
    const ReceiptItem stored = w->row<ReceiptItem>(QStringLiteral("i1"));
    ReceiptItem given = stored;
    // With every bit of the mask set, the "same" row shows that the decision rests on comparing
    // values with the stored row and not on which fields are marked as changed.
    given.changedMask = ~quint64(0);
    if (kind == "newer") {
        given.updated_at = now;
    } else if (kind == "changed") {
        given.set_comment(QStringLiteral("без лука"));
    } else if (kind == "new") {
        given = w->item(QStringLiteral("i9"), QStringLiteral("r1"), 5, 1000);
    } else if (kind == "return") {
        given = w->item(QStringLiteral("i-ret"), QStringLiteral("ret"), 5, 1000);
        // The row is stored first exactly as it is handed over later, yet one entry is still
        // expected and the stored row gets the stamp `now`. Rows of a return receipt, and those of
        // another order below, are therefore not dropped as unchanged.
        QVERIFY(w->write(given));
    } else if (kind == "other order") {
        given = w->item(QStringLiteral("i-other"), QStringLiteral("r-other"), 5, 1000);
        QVERIFY(w->write(given));
    }

    const ReceiptItem i2 = w->row<ReceiptItem>(QStringLiteral("i2"));
    const QList<Receipt> receipts = w->rows<Receipt>(QStringLiteral("uuid = ?"), {QStringLiteral("r1")});
    ProbeChange probe(*w);
    inFlow([&]() {
        // i2 goes along unchanged in every case, so a queued entry can only come from the given
        // row; this also shows that one changed row does not pull its neighbours into the outbox.
        probe.persistAndSync(QList<ReceiptItem>{given, i2});
        // The same rows for the receipts and the modifiers write nothing.
        probe.persistAndSync(receipts);
        probe.persistAndSync(QList<ReceiptItemRecipeChange>());
        return true;
    });
    const QList<Sync> outbox = World::outbox();
    QCOMPARE(outbox.size(), queued);
    if (queued) {
        QCOMPARE(outbox.first().name, QStringLiteral("receipt_item"));
        QCOMPARE(outbox.first().entity_uuid, given.uuid);
    }
    // A change of a stored row is stamped by the terminal's clock, after the
    // stored row; a new row keeps its own stamp.
    QCOMPARE(w->row<ReceiptItem>(given.uuid).updated_at,
             !queued ? qint64(100) : kind == "new" ? given.updated_at : now);
}

void TstIChangeReceiptItem::persistAndSyncOfTheOrder_data()
{
    QTest::addColumn<QString>("kind");
    // When false, the order is still written and queued, but the session's copy must keep its old
    // state even after publishSessionOrder().
    QTest::addColumn<bool>("updateSession");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("selectedReplaced");
    QTest::addColumn<bool>("announced");
    QTest::newRow("equal but newer: nothing") << "equal newer" << true << false << false << false;
    // The session's copy follows the stored row in every field; the
    // variable announces only a newer state, and a written change is always
    // stamped after the stored row.
    QTest::newRow("changed, same updated_at: written after the stored row, selected and announced")
        << "changed same time" << true << true << true << true;
    QTest::newRow("changed and newer: written and selected") << "changed newer" << true << true << true << true;
    QTest::newRow("changed and newer, session untouched") << "changed newer" << false << true << false << false;
    QTest::newRow("rolled back: session untouched") << "changed newer rollback" << true << false << false << false;
}

// Follows one order through three places: the stored row, the outbox and the session variable.
// persistAndSync() may touch the first two inside the transaction, while the session's copy
// changes only in publishSessionOrder().
void TstIChangeReceiptItem::persistAndSyncOfTheOrder()
{
    QFETCH(QString, kind);
    QFETCH(bool, updateSession);
    QFETCH(bool, written);
    QFETCH(bool, selectedReplaced);
    QFETCH(bool, announced);

    const Order selected = w->env->order.value();
    Order given = selected;
    if (kind != "equal newer")
        given.set_comment(QStringLiteral("у окна"));
    // Shifts only the stamp. For "equal newer" this is the sole difference, and it must not be
    // enough to cause a write.
    if (kind != "changed same time")
        given.updated_at = selected.updated_at + 5;

    QSignalSpy changed(&w->env->order, &PrivateEnvVariable::changed);
    ProbeChange probe(*w);
    const bool rollback = kind.endsWith(QLatin1String("rollback"));
    QVERIFY(outboxtest::onWorker([&]() {
        SqlTransaction transaction;
        transaction.begin();
        probe.persistAndSync(given, updateSession);
        // Nothing of the session changes before the commit.
        const bool untouched = w->env->order.value().comment.isEmpty();
        if (rollback) {
            transaction.rollback();
        } else {
            transaction.commit();
            // Has to follow the commit: published earlier, the session would show a state that a
            // rollback could still take back. The rollback branch skips the call, so the selected
            // order keeps its empty comment.
            probe.publishSessionOrder();
        }
        // The finding is returned instead of checked in place, because QVERIFY leaves the
        // enclosing function with a bare return, which does not fit a lambda that returns a bool.
        return untouched;
    }));
    QCOMPARE(World::outbox(QStringLiteral("order")).size(), written ? 1 : 0);
    QCOMPARE(w->row<Order>(kOrder).comment, written ? QStringLiteral("у окна") : QString());
    QCOMPARE(w->env->order.value().comment, selectedReplaced ? QStringLiteral("у окна") : QString());
    // QTRY_COMPARE keeps the event loop running until the count matches or the time is up, so a
    // signal that arrives a little later than the worker's result is still counted.
    QTRY_COMPARE(changed.size(), announced ? 1 : 0);
}

void TstIChangeReceiptItem::deleteReceiptIfEmpty_data()
{
    QTest::addColumn<QString>("items");    // "deleted", "live"
    QTest::addColumn<QString>("receipts"); // "listed", "missing", "unknown"
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("receiptsAfter");
    QTest::newRow("only deleted items: marked") << "deleted" << "listed" << true << 1;
    QTest::newRow("a live item: untouched") << "live" << "listed" << false << 1;
    QTest::newRow("receipt not listed: loaded and appended") << "deleted" << "missing" << true << 1;
    QTest::newRow("receipt not stored: nothing invented") << "deleted" << "unknown" << false << 0;
}

// The answer tells whether the receipt was marked as deleted, which requires that none of its
// given items is live. The receipt is changed in the caller's list, not in the database, so the
// caller still has to persist that list.
void TstIChangeReceiptItem::deleteReceiptIfEmpty()
{
    QFETCH(QString, items);
    QFETCH(QString, receipts);
    QFETCH(bool, answer);
    QFETCH(int, receiptsAfter);

    ReceiptItem a = w->row<ReceiptItem>(QStringLiteral("i1"));
    ReceiptItem b = w->row<ReceiptItem>(QStringLiteral("i2"));
    // i1 is deleted in every case; i2 decides the outcome, so "live" means that a single remaining
    // item is enough to keep the receipt.
    a.deleted_at = now;
    if (items == "deleted")
        b.deleted_at = now;
    const QString uuid = receipts == "unknown" ? QStringLiteral("r-none") : QStringLiteral("r1");
    if (receipts == "unknown") {
        // The items move to the unknown receipt as well, so they still belong to the uuid asked
        // for and the missing receipt is the only reason for the answer false.
        a.receipt_uuid = uuid;
        b.receipt_uuid = uuid;
    }
    // Stays empty for "missing" and "unknown". In the first case the call loads r1 and appends it,
    // so the size goes from 0 to 1; in the second there is nothing to load and it stays 0.
    QList<Receipt> list;
    if (receipts == "listed")
        list = w->rows<Receipt>();

    ProbeChange probe(*w);
    const bool result = inFlow([&]() { return probe.deleteReceiptIfEmpty(uuid, quint64(now), {a, b}, list); });
    QCOMPARE(result, answer);
    QCOMPARE(list.size(), receiptsAfter);
    if (receiptsAfter) {
        QCOMPARE(list.first().uuid, QStringLiteral("r1"));
        QCOMPARE(list.first().deleted_at, answer ? now : qint64(0));
        QCOMPARE(list.first().updated_at, answer ? now : qint64(100));
        // A marked receipt must also report discount_amount as changed, otherwise the field would
        // be absent from the JSON built from the changed fields.
        if (answer)
            QVERIFY(list.first().changedToJson().contains(QStringLiteral("discount_amount")));
    }
    // Nothing is written here.
    QCOMPARE(w->row<Receipt>(QStringLiteral("r1")).deleted_at, 0);
}

void TstIChangeReceiptItem::kegRowsAreQueuedUnlessLocal_data()
{
    QTest::addColumn<bool>("localOnly");
    QTest::newRow("queued") << false;
    QTest::newRow("local only") << true;
}

// Both modes store the keg and its action; localOnly affects nothing but the outbox, where each of
// the two rows otherwise gets its own entry.
void TstIChangeReceiptItem::kegRowsAreQueuedUnlessLocal()
{
    QFETCH(bool, localOnly);
    Keg keg = w->keg(QStringLiteral("k1"), 10, 1);
    KegAction action;
    action.uuid = QStringLiteral("ka1");
    action.keg_uuid = keg.uuid;
    action.type = KegAction::TYPE_SELL;
    action.quantity = 1;
    ProbeChange probe(*w);
    QCOMPARE(probe.isDxBxEnabled(keg), false);
    inFlow([&]() {
        probe.persistKeg(keg, localOnly);
        probe.persistKegActions({action}, localOnly);
        return true;
    });
    QCOMPARE(w->row<Keg>(QStringLiteral("k1")).used_quantity, 1.0);
    QCOMPARE(w->rows<KegAction>().size(), 1);
    QCOMPARE(World::outbox(QStringLiteral("keg")).size(), localOnly ? 0 : 1);
    QCOMPARE(World::outbox(QStringLiteral("keg_action")).size(), localOnly ? 0 : 1);
}

// The percent is a mean over the whole group, including items without a discount: (1000 + 0) / 2 =
// 500. An item with an unknown discount id leaves both the sum and the count, so 3000 and 1000
// give 1000 / 1 = 1000. Sums are added, not averaged: 200 + 150 = 350. A stored discount overrides
// the base values of the other items. Scope is 0 when an item discount is found and 1 when there
// is none.
void TstIChangeReceiptItem::resolveItemDiscount_data()
{
    QTest::addColumn<QList<int>>("discountIds");
    QTest::addColumn<QList<double>>("basePercents");
    QTest::addColumn<QList<qint64>>("baseSums");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("sum");
    QTest::addColumn<int>("scope");

    QTest::newRow("base percents 1000 and 0 give 500")
        << QList<int>{0, 0} << QList<double>{1000, 0} << QList<qint64>{0, 0} << "percent" << 500 << qint64(0) << 0;
    QTest::newRow("an unknown discount id is ignored")
        << QList<int>{77, 0} << QList<double>{3000, 1000} << QList<qint64>{0, 0} << "percent" << 1000 << qint64(0)
        << 0;
    QTest::newRow("a stored discount answers at once")
        << QList<int>{0, 2} << QList<double>{1000, 0} << QList<qint64>{0, 0} << "sum" << 0 << qint64(300) << 0;
    QTest::newRow("base sums add up") << QList<int>{0, 0} << QList<double>{0, 0} << QList<qint64>{200, 150} << "sum"
                                      << 0 << qint64(350) << 0;
    QTest::newRow("no discount") << QList<int>{0, 0} << QList<double>{0, 0} << QList<qint64>{0, 0} << "" << 0
                                 << qint64(0) << 1;
}

void TstIChangeReceiptItem::resolveItemDiscount()
{
    QFETCH(QList<int>, discountIds);
    QFETCH(QList<double>, basePercents);
    QFETCH(QList<qint64>, baseSums);
    QFETCH(QString, type);
    QFETCH(int, percent);
    QFETCH(qint64, sum);
    QFETCH(int, scope);

    QList<ReceiptItem> items;
    for (int i = 0; i < discountIds.size(); ++i) {
        ReceiptItem item = w->item(QStringLiteral("g%1").arg(i), QStringLiteral("r1"), 5, 1000);
        item.discount_id = discountIds.at(i);
        item.discount_base_percent = basePercents.at(i);
        item.discount_base_sum = baseSums.at(i);
        items << item;
    }
    // Items outside the group (other menu, other recipe, deleted) never count.
    ReceiptItem other = w->item(QStringLiteral("o1"), QStringLiteral("r1"), 6, 1000);
    other.discount_id = 1;
    ReceiptItem otherRecipe = w->item(QStringLiteral("o2"), QStringLiteral("r1"), 5, 1000);
    otherRecipe.recipe_id = 9;
    otherRecipe.discount_base_percent = 9000;
    ReceiptItem deleted = w->item(QStringLiteral("o3"), QStringLiteral("r1"), 5, 1000);
    deleted.deleted_at = now;
    deleted.discount_id = 1;
    items << other << otherRecipe << deleted;

    ProbeChange probe(*w);
    // Selects the group of menu 5 with recipe 0, which is why recipe 9 above is enough to put an
    // item outside it.
    const DiscountParams params = probe.resolveItemDiscount(items, 5, 0);
    QCOMPARE(params.type, type);
    QCOMPARE(params.percent, percent);
    QCOMPARE(params.sum, sum);
    QCOMPARE(params.scope, scope);
}

// In the first row a single receipt carries both a percent and a sum, and each raises the count:
// 1000 / 2 = 500. The percent then takes precedence and the sum of 5000 is not returned.
void TstIChangeReceiptItem::resolveReceiptDiscount_data()
{
    QTest::addColumn<QList<int>>("discountIds");
    QTest::addColumn<QList<int>>("basePercents");
    QTest::addColumn<QList<qint64>>("baseSums");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("sum");

    QTest::newRow("percent and sum on one receipt count twice")
        << QList<int>{0} << QList<int>{1000} << QList<qint64>{5000} << "percent" << 500 << qint64(0);
    QTest::newRow("a stored discount") << QList<int>{0, 1} << QList<int>{0, 0} << QList<qint64>{0, 0} << "percent"
                                       << 1000 << qint64(0);
    QTest::newRow("an unknown discount is skipped") << QList<int>{77, 0} << QList<int>{0, 0}
                                                    << QList<qint64>{0, 400} << "sum" << 0 << qint64(400);
    QTest::newRow("nothing") << QList<int>{0} << QList<int>{0} << QList<qint64>{0} << "" << 0 << qint64(0);
}

void TstIChangeReceiptItem::resolveReceiptDiscount()
{
    QFETCH(QList<int>, discountIds);
    QFETCH(QList<int>, basePercents);
    QFETCH(QList<qint64>, baseSums);
    QFETCH(QString, type);
    QFETCH(int, percent);
    QFETCH(qint64, sum);
    QList<Receipt> receipts;
    for (int i = 0; i < discountIds.size(); ++i) {
        Receipt r = w->receipt(QStringLiteral("x%1").arg(i));
        r.discount_id = discountIds.at(i);
        r.discount_base_percent = basePercents.at(i);
        r.discount_base_sum = baseSums.at(i);
        receipts << r;
    }
    ProbeChange probe(*w);
    const DiscountParams params = probe.resolveReceiptDiscount(receipts);
    QCOMPARE(params.type, type);
    QCOMPARE(params.percent, percent);
    QCOMPARE(params.sum, sum);
    // Unlike for items, the scope is 1 in every case, whether or not a discount was found.
    QCOMPARE(params.scope, 1);
}

// The receipt layer works on what the item layer leaves. With both, 10 % of 1000 is 100, then 10 %
// of the remaining 900 is 90, and the total is 810. With menu 0 the item layer does not apply even
// though the items carry a base percent, so the receipt takes 10 % of the full 1000, which is 100.
void TstIChangeReceiptItem::recalculationLayers_data()
{
    QTest::addColumn<int>("menuId");
    QTest::addColumn<bool>("itemLayer");
    QTest::addColumn<bool>("receiptLayer");
    QTest::addColumn<qint64>("discountAmount");  // of each item of menu 5
    QTest::addColumn<qint64>("discountReceipt"); // of each item of menu 5
    QTest::newRow("both layers") << 5 << true << true << qint64(100) << qint64(90);
    QTest::newRow("menu 0: receipt layer only") << 0 << true << true << qint64(0) << qint64(100);
    QTest::newRow("item layer only") << 5 << true << false << qint64(100) << qint64(0);
    QTest::newRow("no discount anywhere") << 5 << false << false << qint64(0) << qint64(0);
}

void TstIChangeReceiptItem::recalculationLayers()
{
    QFETCH(int, menuId);
    QFETCH(bool, itemLayer);
    QFETCH(bool, receiptLayer);
    QFETCH(qint64, discountAmount);
    QFETCH(qint64, discountReceipt);
    if (itemLayer) {
        for (const char *uuid : {"i1", "i2"}) {
            ReceiptItem stored = w->row<ReceiptItem>(QLatin1String(uuid));
            stored.discount_base_percent = 1000;
            QVERIFY(w->write(stored));
        }
    }
    if (receiptLayer) {
        Receipt r1 = w->row<Receipt>(QStringLiteral("r1"));
        r1.discount_id = 1;
        QVERIFY(w->write(r1));
    }
    // A new unit of the group, as the quantity flows add it.
    ReceiptItem added = w->item(QStringLiteral("i3"), QStringLiteral("r1"), 5, 1000);
    // The new unit carries the same base percent as the stored ones, so a mean over the group of
    // three stays at 1000.
    if (itemLayer)
        added.discount_base_percent = 1000;

    ProbeChange probe(*w);
    // The added item is not in the database; it is merged with the two stored items of the order,
    // which gives three items with the new one last.
    const MathCoreResult result =
        inFlow([&]() { return probe.recalculateOrderDiscounts({added}, {}, menuId, 0); });
    QCOMPARE(result.order.uuid, kOrder);
    QCOMPARE(result.receipts.size(), 1);
    QCOMPARE(result.items.size(), 3);
    QCOMPARE(result.items.at(2).uuid, QStringLiteral("i3"));
    for (const ReceiptItem &item : result.items) {
        QCOMPARE(item.discount_amount, discountAmount);
        QCOMPARE(item.discount_receipt, discountReceipt);
        QCOMPARE(item.total, 1000 - discountAmount - discountReceipt);
    }
    if (receiptLayer)
        QCOMPARE(result.receipts.first().discount_amount, 3 * discountReceipt);
    // Nothing is written by the recalculation itself.
    QCOMPARE(World::outbox().size(), 0);
}

// For the "change" type the price is base price times the target's quantity, 5000 * 2 = 10000, and
// the total is that price times the modifier's own quantity, 10000 * 1.5 = 15000. For other types
// and unknown options the price stays at 5000 and the total is 5000 * 1.5 = 7500.
void TstIChangeReceiptItem::changeRecipe_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("live");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("total");
    QTest::newRow("change type, per unit of the item") << 12 << true << qint64(10000) << qint64(15000);
    QTest::newRow("another type") << 11 << true << qint64(5000) << qint64(7500);
    QTest::newRow("unknown option keeps the base price") << 99 << true << qint64(5000) << qint64(7500);
    QTest::newRow("no live modifiers") << 11 << false << qint64(0) << qint64(0);
}

void TstIChangeReceiptItem::changeRecipe()
{
    QFETCH(int, option);
    QFETCH(bool, live);
    QFETCH(qint64, price);
    QFETCH(qint64, total);
    ReceiptItemRecipeChange change;
    change.uuid = QStringLiteral("m1");
    change.receipt_item_uuid = QStringLiteral("i1");
    change.recipe_change_to_id = option;
    change.base_price = 5000;
    change.price = 5000;
    change.quantity = 1.5;
    change.total = 7500;
    // Discounts other than zero, so that the check below can tell a reset from values that were
    // never set.
    change.discount_amount = 30;
    change.discount_receipt_amount = 40;
    change.deleted_at = live ? 0 : now;
    QVERIFY(w->write(change));
    // A removal records an ingredient taken out and has no price here, so it adds nothing to the
    // returned sum.
    ReceiptItemRecipeChange removal;
    removal.uuid = QStringLiteral("m2");
    removal.receipt_item_uuid = QStringLiteral("i1");
    removal.is_removed = true;
    removal.removed_nomenclature_uuid = QStringLiteral("nom-1");
    QVERIFY(w->write(removal));

    ReceiptItem source = w->row<ReceiptItem>(QStringLiteral("i1"));
    ReceiptItem target = w->item(QStringLiteral("t1"), QStringLiteral("r1"), 5, 1000, 2);
    ProbeChange probe(*w);
    const auto [changes, sum] = inFlow([&]() { return probe.changeRecipe(&target, &source); });
    QCOMPARE(sum, total);
    // A deleted modifier is left out of the result, so only the removal remains. This check also
    // ends the test on a wrong size, before first() could be called on an empty list.
    QCOMPARE(changes.size(), live ? 2 : 1);
    const ReceiptItemRecipeChange &moved = changes.first();
    if (live) {
        QCOMPARE(moved.uuid, QStringLiteral("m1"));
        QCOMPARE(moved.receipt_item_uuid, QStringLiteral("t1"));
        QCOMPARE(moved.price, price);
        QCOMPARE(moved.total, total);
        // Discounts belong to the item the modifier came from, so they start again from zero on
        // the target, while base_price is kept as the value from which the price is derived.
        QCOMPARE(moved.discount_amount, 0);
        QCOMPARE(moved.discount_receipt_amount, 0);
        QCOMPARE(moved.base_price, 5000);
        // The fields that were rewritten must also be marked as changed, since the JSON lists only
        // marked fields.
        QStringList keys = moved.changedToJson().keys();
        for (const char *k : {"receipt_item_uuid", "price", "total", "discount_amount", "discount_receipt_amount"})
            QVERIFY2(keys.contains(QLatin1String(k)), k);
    }
    // A removal stays with the source item, unchanged.
    QCOMPARE(changes.last().uuid, QStringLiteral("m2"));
    QCOMPARE(changes.last().receipt_item_uuid, QStringLiteral("i1"));
    // Both items are passed by pointer, yet the target's quantity and the source's identity must
    // come out as they went in.
    QCOMPARE(target.quantity, 2.0);
    QCOMPARE(source.uuid, QStringLiteral("i1"));
}

// Runs with a QCoreApplication and its event loop but without a GUI. The moc include after it is
// needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstIChangeReceiptItem)
#include "tst_ichangereceiptitem.moc"
