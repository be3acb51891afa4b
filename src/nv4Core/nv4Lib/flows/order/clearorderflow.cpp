/*
 * Empties an order by marking its receipts, items and keg actions deleted and returning the drawn
 * volume to the kegs. The body runs on a pool thread in one transaction: it checks the edit rule,
 * reads the rows, changes them in memory, stamps them and then stores them. Nothing is written
 * until the changes are complete, and the tables are announced after success.
 */
#include "clearorderflow.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include "appcore/appenv.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"

using namespace FlowSteps;

ClearOrderFlow::ClearOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("clear_order_flow"))
    , m_uuid(m_args.value(QStringLiteral("uuid")).toString())
    , m_reasonUuid(m_args.value(QStringLiteral("reason_uuid")).toString())
{
}

QFuture<QList<QJSValue>> ClearOrderFlow::run()
{
    return runOnPool([this]() -> Result {
        return FlowRun::inTransaction(
            [&] {
                // The rule judges the order being cleared. An empty uuid would
                // make it judge the selected order instead, so it is refused
                // here as the rule refuses an order it cannot find.
                if (m_uuid.isEmpty())
                    throw TextException(
                        tr("Невозможно очистить заказ"),
                        QCoreApplication::translate("BusinessAccessService", "Невалидный заказ"));
                // On a refusal the first element is the rule's own explanation, passed on as the
                // description.
                const auto allowed =
                    m_businessAccessService->can(BusinessAccessService::EditOrder, QVariant(m_uuid));
                if (!allowed.second)
                    throw TextException(tr("Невозможно очистить заказ"), allowed.first);

                const qint64 now = this->now();
                const OrderLogic logic = m_logicService->order(m_uuid);
                QList<Receipt> receipts = await(logic.receipts(Receipt::TYPE_FULL));
                QList<ReceiptItem> items = await(logic.items(Receipt::TYPE_FULL));
                const QList<Keg> kegRows = await(logic.kegs());
                QList<KegAction> actions = await(logic.kegActions());

                for (Receipt &receipt : receipts) {
                    receipt.set_discount_amount(0);
                    receipt.set_deleted_at(now);
                }
                for (ReceiptItem &item : items) {
                    item.set_deleted_at(now);
                    item.set_warehouse_writeoff_reason_uuid(m_reasonUuid);
                    // Set only where the item is in work, so other items do not have this field
                    // touched.
                    if (item.in_work)
                        item.set_in_work(false);
                }

                // The keg query gives a keg once per action that reaches it:
                // keep each keg once and give back the volume of every action.
                QList<Keg> kegs;
                // Maps a keg's uuid to its position in the list, so that each action finds its keg
                // without a search.
                QHash<QString, qsizetype> kegIndex;
                for (const Keg &keg : kegRows) {
                    // A second copy of a keg would still hold the old used quantity and could
                    // overwrite the corrected row when stored.
                    if (!kegIndex.contains(keg.uuid)) {
                        kegIndex.insert(keg.uuid, kegs.size());
                        kegs.append(keg);
                    }
                }
                for (KegAction &action : actions) {
                    const auto found = kegIndex.constFind(action.keg_uuid);
                    if (found != kegIndex.constEnd()) {
                        // Must be a reference, so that several actions add up on one keg: with
                        // 5000 used and actions of 500 and 300, it goes to 4500 and then 4200. An
                        // action with quantity 0 changes nothing.
                        Keg &keg = kegs[found.value()];
                        keg.set_used_quantity(keg.used_quantity - action.quantity);
                    }
                    // Outside the check above, so an action whose keg was not found is marked
                    // deleted as well.
                    action.set_deleted_at(now);
                }

                // Every row written changes a stored one: each is stamped
                // after it.
                stampChanges(kegs, now);
                stampChanges(actions, now);
                stampChanges(items, now);
                stampChanges(receipts, now);

                // Without actions no volume was given back, so the kegs are unchanged and are not
                // rewritten.
                if (!actions.isEmpty()) {
                    storeAndQueueAll(m_env->syncModel, kegs);
                    storeAndQueueAll(m_env->syncModel, actions);
                }
                storeAndQueueAll(m_env->syncModel, items);
                storeAndQueueAll(m_env->syncModel, receipts);
            },
            [&]() -> Result {
                m_env->notifyTablesChanged<Keg, KegAction, ReceiptItem, Receipt>();
                return {};
            },
            NV_FLOW_FAILED(WARNING, "CLEARORDER"));
    });
}
