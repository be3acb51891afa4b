/*
 * Creates an order line as one job on the flow writer: run() queues body() and, in its second
 * callback, publishes the order and announces the changed tables. body() makes its checks first,
 * then settles the receipt, lets createItem() price and store the line, and stores the keg's draw
 * last. The refusals it throws itself all come before the receipt, the line or the keg is written.
 * The keg step overwrites the mark code and rr members that createItem() reads later, so it has to
 * run before it.
 */
#include "createreceiptitemflow.h"

#include <QObject>

#include <algorithm>
#include <cmath>

#include "appcore/appenv.h"
#include "entities/recipe.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

using namespace ItemFlow;

namespace {

// The order's sale receipt for a legal entity and taxation, live ones
// first. An empty legal entity or taxation is stored as NULL and matches
// the empty text.
const QString kFindFullReceipt = QStringLiteral(
    "SELECT r.* FROM receipt r WHERE r.order_uuid = ? AND IFNULL(r.legal_entity_uuid, '') = ? "
    "AND IFNULL(r.taxation, '') = ? AND r.type = ? "
    "ORDER BY (r.deleted_at IS NOT NULL AND r.deleted_at <> 0), r.rowid LIMIT 1");

// Whether a receipt item of that uuid is stored, live or deleted, on any order.
const QString kItemExists = QStringLiteral("SELECT 1 FROM receipt_item WHERE uuid = ? LIMIT 1");

// A bound text is never NULL: a null QString is bound as the empty text.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

} // namespace

// Arguments are only read here and are checked in body(). The rr status starts as pending and is
// replaced by the keg's own when a keg is drawn from.
CreateReceiptItemFlow::CreateReceiptItemFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("create_receipt_item_flow"))
    , m_rrStatus(ReceiptItemRrStatus::PENDING_STATUS)
{
    m_menuId = argInt(m_args, QStringLiteral("id"));
    m_isMod = argBool(m_args, QStringLiteral("is_mod"));
    m_markcode = argString(m_args, QStringLiteral("markcode"));
    m_quantity = argDouble(m_args, QStringLiteral("qty"));
    m_recipeId = argInt(m_args, QStringLiteral("recipe_id"));
    m_modItems = argObject(m_args, QStringLiteral("mod_items"));
    m_kegUuid = argString(m_args, QStringLiteral("keg_uuid"));
    m_freePrice = argInt64(m_args, QStringLiteral("free_price"));
    m_receiptItemUuid = argUuid(m_args, QStringLiteral("receipt_item_uuid"), newUuid());
    // Without an environment the model pointers stay null, which onModifier() allows for by
    // falling back to empty entities.
    if (env) {
        m_menuModel = &env->menuModel;
        m_recipeModel = &env->recipeModel;
        m_recipeChangeModel = &env->recipeChangeModel;
        m_recipeChangeToModel = &env->recipeChangeToModel;
    }
}

// The keg tables are announced for every new line, including one that draws from no keg.
QFuture<QList<QJSValue>> CreateReceiptItemFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> FlowRun::Result {
                                 publishSessionOrder();
                                 m_env->notifyTablesChanged<Order, Receipt, ReceiptItem, ReceiptItemRecipeChange, Keg, KegAction>();
                                 return FlowSteps::flag(false);
                             },
                             NV_FLOW_FAILED(WARNING, "CREATERECEIPTITEM"));
}

void CreateReceiptItemFlow::body()
{
    checkEditOrder(m_businessAccessService, QObject::tr("Невозможно изменить заказ!"));
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // numbers.
    if (!(m_quantity > 0))
        throw TextException(QObject::tr("Неверное количество"),
                            QObject::tr("Количество должно быть больше нуля"));
    // A caller's uuid names a new dish: one that is stored already (of this
    // order or another) is never overwritten.
    if (!await(AsyncSQLQuery::exec(kItemExists, {m_receiptItemUuid})).rows.isEmpty())
        throw TextException(QObject::tr("Невозможно изменить заказ"), QObject::tr("Позиция уже существует"));

    const MenuLogic menuLogic = m_logicService->menu(m_menuId);
    const Menu menu = await(menuLogic.menu());
    if (menu.uuid.isEmpty())
        throw TextException(QObject::tr("Позиция меню не найдена"), QString());
    if (menu.is_stopped)
        throw TextException(QObject::tr("Позиция меню в стоп-листе"), QString());

    const Nomenclature nomenclature = await(menuLogic.nomenclature());
    // A menu item without a valid nomenclature is not refused; it simply goes on as a product
    // without a keg.
    const bool isKeg = nomenclature.isValid() && nomenclature.isKeg();
    if (isKeg && m_kegUuid.isEmpty())
        throw TextException(QObject::tr("Не указана кега"), QString());

    Keg keg;
    bool kegLocalOnly = false;
    if (isKeg) {
        keg = await(m_logicService->keg(m_kegUuid).keg());
        if (keg.uuid.isEmpty())
            throw TextException(QObject::tr("Кег привязанная к крану не найдена"), QString());
        // Drawing exactly the rest is allowed: with 30 in the keg and 29 used, a quantity of 1
        // passes and 1.5 is refused.
        if (m_quantity + keg.used_quantity > keg.quantity)
            throw TextException(QObject::tr("Объем больше, чем осталось в кеге"), QString());
        // The earlier of the two dates limits the draw; a keg without one of
        // them (0) is past it.
        if (now() > std::min(keg.expired_at, keg.rotted_at))
            throw TextException(QObject::tr("Истек срок годности"), QString());
        // The keg's mark code replaces whatever the caller sent, and createItem() derives the
        // marking statuses from it.
        m_markcode = keg.markcode;
        m_rrStatus = keg.rr_status;
        m_rrDescription = keg.rr_description;
        // Worked out once and passed to both keg writes below, so that the keg and its action are
        // stored in the same way.
        kegLocalOnly = isDxBxEnabled(keg);
        // Only the copy in memory changes here. It is stored after the line, so a failure in
        // between leaves no keg write behind from this method.
        keg.set_used_quantity(keg.used_quantity + m_quantity);
        keg.set_updated_at(now());
    }

    const Order order = selectedOrder();
    // The receipt is chosen by the menu item's legal entity and taxation, so one order can hold
    // several receipts of this type.
    Receipt receipt = findFullReceipt(order.uuid, menu.legal_entity_uuid, menu.taxation);
    // Three cases: no match creates a receipt, a deleted match is brought back under its old uuid,
    // and a live match is used as it stands. The query sorts live rows first, so a deleted one
    // turns up only when no live one exists.
    if (receipt.uuid.isEmpty()) {
        receipt = createReceipt(menu.taxation, menu.legal_entity_uuid);
    } else if (receipt.deleted_at != 0) {
        receipt.set_updated_at(now());
        receipt.set_deleted_at(0);
        persistAndSync(QList<Receipt>{receipt});
    }

    // The line refers to the receipt by uuid, hence the receipt is settled first.
    const ReceiptItem item = createItem(receipt.uuid, menu, nomenclature);

    // The action records which line took the volume, so it can be built only once the item and its
    // uuid are there. Its quantity is the same amount that was added to the keg's used quantity
    // above.
    if (isKeg) {
        const qint64 stamp = now();
        KegAction action;
        action.uuid = newUuid();
        action.set_keg_uuid(keg.uuid);
        action.set_type(KegAction::TYPE_SELL);
        action.set_quantity(m_quantity);
        action.set_receipt_item_uuid(item.uuid);
        action.set_created_by(currentUserId());
        action.created_at = stamp;
        action.updated_at = stamp;
        persistKeg(keg, kegLocalOnly);
        persistKegActions({action}, kegLocalOnly);
    }
}

Receipt CreateReceiptItemFlow::findFullReceipt(const QString &orderUuid, const QString &legalEntityUuid,
                                               const QString &taxation) const
{
    // Texts go through text() because a null string would be bound as NULL, and a comparison with
    // NULL is never true in SQL. A menu item without a taxation would then never find its receipt
    // and would get a new one for each line.
    const SqlResult rows = await(AsyncSQLQuery::exec(
        kFindFullReceipt, {text(orderUuid), text(legalEntityUuid), text(taxation), Receipt::TYPE_FULL}));
    // With no row found, the receipt keeps its empty uuid, which body() takes as the sign to
    // create one.
    Receipt receipt;
    if (!rows.rows.isEmpty())
        receipt.fromRow(rows.rows.first());
    return receipt;
}

Receipt CreateReceiptItemFlow::createReceipt(const QString &taxation, const QString &legalEntityUuid)
{
    // The stored order is preferred, and the selected one serves only when none is stored. The
    // choice matters for the client, whose discount percent is put on the receipt below.
    const Order stored = storedOrder();
    const Order order = stored.uuid.isEmpty() ? selectedOrder() : stored;
    const qint64 stamp = now();
    Receipt receipt;
    receipt.uuid = newUuid();
    receipt.shift_uuid = m_env->generalShift.value().uuid;
    receipt.order_uuid = order.uuid;
    receipt.type = Receipt::TYPE_FULL;
    receipt.discount_amount = 0;
    receipt.created_by = currentUserId();
    receipt.legal_entity_uuid = legalEntityUuid;
    receipt.taxation = taxation;
    receipt.created_at = stamp;
    receipt.updated_at = stamp;
    receipt.deleted_at = 0;
    receipt.discount_base_percent = m_mathCoreService->clientDiscountPercent(order.client_uuid);
    // The fields above were assigned directly, not through set_ methods, so all bits of the mask
    // are set by hand to count each field as changed.
    receipt.changedMask = ~quint64(0);
    await(EntityRepo::insert<Receipt>(receipt));
    await(syncModel->insert<Receipt>(receipt));
    return receipt;
}

ReceiptItem CreateReceiptItemFlow::createItem(const QString &receiptUuid, const Menu &menu,
                                              const Nomenclature &nomenclature)
{
    const bool isRecipe = nomenclature.type == Nomenclature::TYPE_RECIPE;
    qint64 recipePrice = 0;
    // The recipe adds to the price only when the nomenclature is a recipe and an id was given;
    // otherwise its share stays 0.
    if (m_recipeId != 0 && isRecipe) {
        const Recipe recipe = await(m_logicService->recipe(m_recipeId).recipe());
        // The recipe's price covers quantity_in units: 1000 kopecks for 4 units gives 250 for one.
        // A zero quantity_in would divide by zero, so the price is then taken whole.
        recipePrice = recipe.quantity_in != 0 ? truncKopecks(double(recipe.price) / recipe.quantity_in)
                                              : recipe.price;
    }
    qint64 menuPrice = menu.price;
    // A free price of 0 counts as not given and leaves the menu's own price in force.
    if (menu.is_free_price && m_freePrice != 0)
        menuPrice = m_freePrice;

    const qint64 stamp = now();
    // A mark code puts the three check statuses on pending; without one they are set to a null
    // string.
    const bool marked = !m_markcode.isEmpty();
    ReceiptItem item;
    item.uuid = m_receiptItemUuid;
    item.set_receipt_uuid(receiptUuid);
    item.set_quantity(m_quantity);
    item.set_menu_id(menu.id);
    item.set_nomenclature_uuid(nomenclature.uuid);
    item.set_markcode(m_markcode);
    item.set_rr_status(m_rrStatus);
    item.set_rr_description(m_rrDescription);
    item.set_lmchz_status(marked ? ReceiptItemLmchzStatus::PENDING_STATUS : QString());
    item.set_oism_status(marked ? ReceiptItemOismStatus::PENDING_STATUS : QString());
    item.set_tspiot_status(marked ? ReceiptItemTsPiotStatus::PENDING_STATUS : QString());
    item.created_at = stamp;
    item.updated_at = stamp;
    item.set_created_by(currentUserId());
    item.set_menu_price(menuPrice);
    item.set_is_recipe_change(m_isMod);
    // For example, a menu price of 1000 and a recipe price of 250 make a unit price of 1250.
    item.set_price(menuPrice + recipePrice);
    if (isRecipe) {
        item.set_recipe_price(recipePrice);
        item.set_recipe_id(m_recipeId);
    }
    item.set_status(ReceiptItemStatus::PENDING_STATUS);
    // The menu part is cut to whole kopecks before the recipe part is added. This is a first
    // value: onModifier() works out price and total again from the unit price, even with no
    // modifiers, unless the line has a discount or no quantity.
    item.set_total(truncKopecks(double(recipePrice) * m_quantity
                                + double(truncKopecks(double(menuPrice) * m_quantity))));

    // Has to come before the recalculation, because it changes the item in place and the
    // recalculation is given a copy in a list.
    const QList<ReceiptItemRecipeChange> modifiers = onModifier(item);
    const MathCoreResult result = recalculateOrderDiscounts({item}, modifiers, menu.id, m_recipeId);
    // What gets stored is the recalculated items, not the local one. The item returned below
    // therefore lacks any change the recalculation made; body() uses only its uuid.
    persistAndSync(result.items);
    if (!result.recipeChanges.isEmpty())
        persistAndSync(result.recipeChanges);
    persistAndSync(result.receipts);
    persistAndSync(result.order, true);
    return item;
}

QList<ReceiptItemRecipeChange> CreateReceiptItemFlow::onModifier(ReceiptItem &item)
{
    QList<ReceiptItemRecipeChange> modifiers;
    // A missing "modItems" gives an empty array, so the loop is skipped and the sum stays 0.
    const QJsonArray elements = m_modItems.value(QStringLiteral("modItems")).toArray();
    // Fetched once before the loop, as the list serves all modifiers alike.
    const QList<int> changeIds = await(m_logicService->recipeChange(QString()).listChangeId());
    qint64 sum = 0;
    for (const QJsonValue &value : elements) {
        const QJsonObject element = value.toObject();
        const qint64 price = argInt64(element, QStringLiteral("price"));
        const qint64 stamp = now();
        ReceiptItemRecipeChange modifier;
        modifier.uuid = newUuid();
        modifier.set_created_at(stamp);
        modifier.set_updated_at(stamp);
        modifier.set_price(price);
        modifier.set_base_price(price);
        modifier.set_discount_amount(0);
        modifier.set_discount_receipt_amount(0);
        modifier.set_quantity(0);
        modifier.set_total(0);
        modifier.set_receipt_item_uuid(item.uuid);
        modifier.set_step_quantity(argDouble(element, QStringLiteral("stepQuantity")));
        // A removed ingredient keeps quantity and total at 0, so it adds nothing to the sum
        // whatever price was sent. It is remembered by the uuids of its recipe and nomenclature.
        if (argBool(element, QStringLiteral("isRemoved"))) {
            const Recipe recipe = await(
                m_logicService->recipe(argInt(element, QStringLiteral("remove_nomenclature_recipe_id"))).recipe());
            const Nomenclature removed = await(
                m_logicService->nomenclature(argInt(element, QStringLiteral("remove_nomenclature_id")))
                    .nomenclature());
            modifier.set_is_removed(true);
            modifier.set_removed_nomenclature_recipe_uuid(recipe.uuid);
            modifier.set_removed_nomenclature_uuid(removed.uuid);
        } else {
            const int optionId = argInt(element, QStringLiteral("recipeChangeToId"));
            const RecipeChangeTo option = m_recipeChangeToModel ? m_recipeChangeToModel->byId(optionId)
                                                                : RecipeChangeTo();
            const RecipeChange group = m_recipeChangeModel ? m_recipeChangeModel->byId(option.recipe_change_id)
                                                           : RecipeChange();
            modifier.set_recipe_change_to_id(optionId);
            // For a group in this list the price is multiplied by the line's quantity: 500 on a
            // line of 2 becomes 1000, while the base price stays 500. With a modifier quantity of
            // 1 the total is then 1000, and the spread below puts 500 on each unit.
            if (changeIds.contains(group.id)) {
                modifier.set_base_price(price);
                modifier.set_price(truncKopecks(double(price) * item.quantity));
            }
            modifier.set_quantity(argDouble(element, QStringLiteral("qty")));
            modifier.set_total(truncKopecks(double(modifier.price) * modifier.quantity));
            // A negative quantity would give a negative total and make the dish cheaper. For such
            // an option price and total are zeroed, and only the base price still shows what was
            // sent.
            if (option.is_sub_free && modifier.quantity < 0) {
                modifier.set_discount_amount(0);
                modifier.set_discount_receipt_amount(0);
                modifier.set_price(0);
                modifier.set_total(0);
            }
        }
        // Added after the zeroing above, so a modifier made free does not count.
        sum += modifier.total;
        modifiers.append(modifier);
    }

    // The modifiers' cost is spread over the units: the unit price takes the
    // whole kopecks of the share, the total its fraction as well (worked in
    // single precision, as the suite's other tills do).
    if (item.discount_amount == 0 && item.discount_receipt == 0 && item.quantity != 0) {
        // Example: price 1000, 2 units, modifiers for 101. The share is 50.5, so the unit price
        // becomes 1050, but the total is worked from 1050.5 and comes to 2101, not 2100. Without
        // the fraction the odd kopeck would be lost. A zero quantity never gets here, as the share
        // divides by it.
        const double q = item.quantity;
        const double u = double(sum) / q;
        const qint64 unitPrice = truncKopecks(double(item.price) + u);
        const float fraction = float(u) - float(std::trunc(u));
        const float unit = float(unitPrice) + fraction;
        item.set_price(unitPrice);
        item.set_total(truncKopecks(double(unit) * q));
    }
    return modifiers;
}
