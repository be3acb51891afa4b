/*
 * Decides whether an action is allowed at the moment: it gathers the current state and hands it to
 * the matching rule in BusinessRules, whose Result pairs a reason text with an allowed flag.
 * Scripts name the action as text and C++ code passes an Action; both ways end in the same switch.
 * The state comes from the shared values in m_env and from database reads through m_logic, which
 * are waited for, so a check can block its thread. The overload with a callback moves that wait to
 * the pool, while accessTo() waits in place.
 */
#include "businessaccessservice.h"

#include "appcore/appenv.h"
#include "services/logic/logicservice.h"
#include "services/mathcore/schedulechecker.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Accepts a JSON object, a JSON value or something convertible to a map. Other input gives an
// empty object, so the callers fall back on their default for each missing field.
QJsonObject objectOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJsonObject>())
        return value.value<QJsonObject>();
    if (value.metaType() == QMetaType::fromType<QJsonValue>())
        return value.value<QJsonValue>().toObject();
    if (value.canConvert<QVariantMap>())
        return QJsonObject::fromVariantMap(value.toMap());
    return {};
}

// Blocks the calling thread until the result is there, which lets the rules read the database as
// if it were a plain call.
template<typename T>
T await(QFuture<T> future)
{
    return future.result();
}
} // namespace

BusinessAccessService::BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_logic(logic)
{
    // An action that callers ask for by text needs an entry here as well as a case in can(); a
    // name without an entry is refused as unknown.
    m_actions = {
        {QStringLiteral("open_shift"), OpenShift},
        {QStringLiteral("close_shift"), CloseShift},
        {QStringLiteral("create_transaction"), CreateTransaction},
        {QStringLiteral("open_personal_shift"), OpenPersonalShift},
        {QStringLiteral("close_personal_shift"), ClosePersonalShift},
        {QStringLiteral("remove_order"), RemoveOrder},
        {QStringLiteral("edit_order"), EditOrder},
        {QStringLiteral("printed_predcheck"), PrintedPredcheck},
        {QStringLiteral("edit_after_correction"), EditAfterCorrection},
        {QStringLiteral("create_order"), CreateOrder},
        {QStringLiteral("pay_order"), PayOrder},
        {QStringLiteral("undo_discount_receipt"), UndoDiscountReceipt},
        {QStringLiteral("undo_discount_item"), UndoDiscountItem},
        {QStringLiteral("need_deleted_reason_for_receipt_item"), NeedDeletedReasonForReceiptItem},
        {QStringLiteral("apply_ready_discount"), ApplyReadyDiscount},
    };
}

void BusinessAccessService::run() {}
void BusinessAccessService::stop() {}

std::optional<BusinessAccessService::Action> BusinessAccessService::actionByName(const QString &name) const
{
    const auto it = m_actions.constFind(name);
    if (it == m_actions.cend())
        return std::nullopt;
    return it.value();
}

// The shape of `argument` depends on the action: an order or item uuid as text, an object with
// named fields, or nothing. It is not checked here; a missing processed_at or count becomes 0 and
// a missing is_fiscal becomes false.
BusinessAccessService::Result BusinessAccessService::can(Action action, const QVariant &argument) const
{
    switch (action) {
    case OpenShift: return isCanOpenShift();
    case CloseShift: return isCanCloseShift();
    case CreateTransaction: {
        const QJsonObject o = objectOf(argument);
        return isCanCreateTransaction(o.value(QLatin1String("processed_at")).toInteger(0),
                                      o.value(QLatin1String("is_fiscal")).toBool(false));
    }
    case OpenPersonalShift: return isCanOpenPersonalShift();
    case ClosePersonalShift: return isCanClosePersonalShift();
    case RemoveOrder: return isCanRemoveOrder(argument.toString());
    case EditOrder: return isCanEditOrder(argument.toString());
    case PrintedPredcheck: return isCanPrintPredcheck(argument.toString());
    case EditAfterCorrection: return isCanEditAfterCorrection(argument.toString());
    case CreateOrder: return isCanCreateOrder();
    case PayOrder: return isCanPayOrder();
    case CreateClient: return isCanCreateClient(objectOf(argument));
    case UndoDiscountReceipt: return isCanUndoDiscountReceipt();
    case UndoDiscountItem: return isCanUndoDiscountItem(argument.toString());
    case NeedDeletedReasonForReceiptItem: {
        const QJsonObject o = objectOf(argument);
        return isCanDeleteWithoutReason(o.value(QLatin1String("item_uuids")).toArray(),
                                        o.value(QLatin1String("count")).toInt());
    }
    case ApplyReadyDiscount: return isCanApplyReadyDiscount(objectOf(argument));
    }
    // Reached only by a value that matches no case above, so such an action is refused rather than
    // allowed.
    return BusinessRules::refused("Неизвестное действие");
}

void BusinessAccessService::can(QString action, QJSValue cb)
{
    const std::optional<Action> known = actionByName(action);
    // An unknown name is answered at once, on the calling thread, in the same form as a refusal.
    if (!known) {
        if (cb.isCallable())
            cb.call({QJSValue(BusinessRules::refused("Неизвестное действие").first)});
        return;
    }
    // The rule may wait for the database: it runs on the pool, and the
    // answer comes back on this thread.
    const Action a = *known;
    // No argument is passed on, so edit_order, for one, judges the selected order. The task holds
    // a plain `this`, so the service must outlive a running rule.
    thenOn(this, poolRun([this, a] { return can(a); }), [cb](const Result &result) mutable {
            if (!cb.isCallable())
                return;
            // The script receives false when the action is allowed and the reason text when it is
            // refused, so here false is the good answer.
            cb.call({result.second ? QJSValue(false) : QJSValue(result.first)});
        });
}

// Waits for the rule on the calling thread and drops the reason; an unknown name gives false. Like
// the callback form, it passes no argument.
bool BusinessAccessService::accessTo(QString action)
{
    const std::optional<Action> known = actionByName(action);
    return known && can(*known).second;
}

BusinessAccessService::Result BusinessAccessService::isCanOpenShift() const
{
    return BusinessRules::openShift(m_env->terminalConfig.value(), m_env->generalShift.value());
}

BusinessAccessService::Result BusinessAccessService::isCanCloseShift() const
{
    const ShiftLogic shift = m_logic->shift(QString());
    // The two queries are handed over as callables, so each one runs only if the rule asks for it.
    // They hold `shift` by reference, so they are valid only during this call.
    return BusinessRules::closeShift(
        m_env->terminalConfig.value(), [&] { return await(shift.numberOrdersWithUnpaidReceipt()); },
        [&] { return await(shift.numberUnpaidOrders()); });
}

BusinessAccessService::Result BusinessAccessService::isCanCreateTransaction(qint64 processedAt,
                                                                            bool isFiscal) const
{
    return BusinessRules::createTransaction(m_env->terminalConfig.value(), m_env->generalShift.value(),
                                            processedAt, isFiscal);
}

BusinessAccessService::Result BusinessAccessService::isCanOpenPersonalShift() const
{
    return BusinessRules::openPersonalShift(m_env->generalShift.value(), m_env->personalShift.value());
}

BusinessAccessService::Result BusinessAccessService::isCanClosePersonalShift() const
{
    return BusinessRules::closePersonalShift(m_env->personalShift.value());
}

BusinessAccessService::Result BusinessAccessService::isCanCreateOrder() const
{
    return BusinessRules::createOrder(m_env->generalShift.value());
}

BusinessAccessService::Result BusinessAccessService::isCanUndoDiscountReceipt() const
{
    return BusinessRules::undoDiscountReceipt(receiptsOf(m_env->order.value()));
}

BusinessAccessService::Result BusinessAccessService::isCanUndoDiscountItem(const QString &uuid) const
{
    return BusinessRules::undoDiscountItem(await(m_logic->receiptItem(uuid).item()));
}

BusinessAccessService::Result BusinessAccessService::isCanApplyReadyDiscount(const QJsonObject &discount) const
{
    const ScheduleChecker checker;
    // The schedule is judged here, and the rule receives only the outcome.
    return BusinessRules::applyReadyDiscount(checker.checkIsInSchedule(discount));
}

BusinessAccessService::Result BusinessAccessService::isCanCreateClient(const QJsonObject &client) const
{
    return BusinessRules::createClient(client, await(m_logic->client(QString()).clients()));
}

BusinessAccessService::Result BusinessAccessService::isCanDeleteWithoutReason(const QJsonArray &itemUuids,
                                                                              int count) const
{
    QList<QString> uuids;
    // An entry that is not a string becomes an empty text and stays in the list.
    for (const QJsonValue &v : itemUuids)
        uuids.append(v.toString());
    return BusinessRules::deleteWithoutReason(await(m_logic->receiptItem(QString()).listByUuids(uuids)),
                                              count);
}

// An empty uuid means the order selected now. The selected order comes from the shared value
// without a database read; another uuid is looked up. The value is copied once, so the uuid
// compared and the order returned belong together.
Order BusinessAccessService::orderFor(const QString &uuid) const
{
    const Order selected = m_env->order.value();
    if (uuid.isEmpty() || uuid == selected.uuid)
        return selected;
    return await(m_logic->order(uuid).order());
}

// Receipts here and items in itemsOf() are requested with the same receipt type, so a rule that
// gets both judges matching sets.
QList<Receipt> BusinessAccessService::receiptsOf(const Order &order) const
{
    return await(m_logic->order(order.uuid).receipts(Receipt::TYPE_FULL));
}

QList<ReceiptItem> BusinessAccessService::itemsOf(const Order &order) const
{
    return await(m_logic->order(order.uuid).items(Receipt::TYPE_FULL));
}

BusinessAccessService::Result BusinessAccessService::isCanRemoveOrder(const QString &uuid) const
{
    // The first callable fills `order` and the other two read it, so the rule has to load the
    // order before it asks for items or receipts; otherwise they would be sought for a default
    // Order. Unlike the edit check, an empty uuid does not fall back on the selected order.
    Order order;
    return BusinessRules::removeOrder(
        m_env->generalShift.value(),
        [&] { return order = await(m_logic->order(uuid).order()); },
        [&] { return itemsOf(order); }, [&] { return receiptsOf(order); });
}

BusinessAccessService::Result BusinessAccessService::isCanEditOrder(const QString &uuid) const
{
    Order order;
    // Here too the receipts depend on the order loaded by the first callable.
    return BusinessRules::editOrder(m_env->generalShift.value(), [&] { return order = orderFor(uuid); },
                                    [&] { return receiptsOf(order); });
}

BusinessAccessService::Result BusinessAccessService::isCanPrintPredcheck(const QString &uuid) const
{
    return BusinessRules::printPredcheck(orderFor(uuid));
}

BusinessAccessService::Result BusinessAccessService::isCanEditAfterCorrection(const QString &uuid) const
{
    return BusinessRules::editAfterCorrection(receiptsOf(orderFor(uuid)));
}

BusinessAccessService::Result BusinessAccessService::isCanPayOrder() const
{
    // One copy of the selected order serves both reads, so receipts and items belong to the same
    // order even if the selection changes in between.
    const Order order = m_env->order.value();
    const QList<Receipt> receipts = receiptsOf(order);
    const QList<ReceiptItem> items = itemsOf(order);
    return BusinessRules::payOrder(receipts, items, m_env->pointConfig.value().check_markcode_mode);
}

QPair<bool, QString> BusinessAccessService::isSeccuseMarkcode(const ReceiptItem &item, const QString &mode)
{
    // The mode comes from the caller here, whereas isCanPayOrder() takes it from the point
    // configuration.
    return BusinessRules::isSeccuseMarkcode(item, mode);
}
