/*
 * Purges one order in two steps: a writer step that checks, collects uuids and deletes, and a
 * follow-up that recounts the outbox and announces the tables. The uuid list links the two
 * deletes: it is read while the content rows still exist and then tells the outbox purge which
 * records to drop. Each query is waited for in place, so the steps run strictly in the order
 * written.
 */
#include "hardremoveorderflow.h"

#include <QSqlRecord>

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "flows/flowrun.h"
#include "repos/entityrepo.h"
#include "repos/syncrepo.h"
#include "services/logs/businessaccessservice.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

namespace {

// The uuids of everything the purge deletes: the order's receipts (every
// type, deleted or not), their items and the items' modifiers.
const QString kContentUuids = QStringLiteral(
    "SELECT r.uuid FROM receipt r WHERE r.order_uuid = ? "
    "UNION ALL "
    "SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = ? "
    "UNION ALL "
    "SELECT rc.uuid FROM receipt_item_recipe_change rc WHERE rc.receipt_item_uuid IN "
    "(SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = ?)");

} // namespace

HardRemoveOrderFlow::HardRemoveOrderFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("hard_remove_order_flow"))
    , m_orderUuid(m_args.value(QLatin1String("order_uuid")).toString())
{
}

QFuture<QList<QJSValue>> HardRemoveOrderFlow::run()
{
    return FlowRun::onWriter(
        m_env->flowWriter,
        [this] {
            const auto verdict = m_businessAccessService->can(BusinessAccessService::RemoveOrder,
                                                              QVariant(m_orderUuid));
            // The verdict's second part is the permission and its first the refusal text, which
            // becomes the description of the answer.
            if (!verdict.second)
                throw TextException(QObject::tr("Невозможно удалить заказ!"), verdict.first);

            // result() blocks until the lookup ends and rethrows an exception held by the future,
            // so a failed query is not mistaken for a missing order.
            const Order order = m_logicService->order(m_orderUuid).order().result();
            if (order.uuid.isEmpty())
                throw TextException(QObject::tr("Заказ не найден!"), QString());

            m_env->order.set(Order());

            // Collected before the rows go: the outbox purge is limited to
            // the rows of exactly these records.
            QList<QString> uuids{m_orderUuid};
            // The uuid is bound three times, once for each branch of the UNION ALL. An order with
            // one receipt, two items and one modifier gives four rows here, so five uuids with the
            // order's own. Without receipts the list still holds the order itself.
            const SqlResult content = AsyncSQLQuery::exec(kContentUuids, {m_orderUuid, m_orderUuid, m_orderUuid}).result();
            for (const QSqlRecord &row : content)
                uuids.append(row.value(0).toString());

            EntityRepo::deleteOrderWithContent(m_orderUuid).waitForFinished();
            SyncRepo::deleteOrderWithContentSyncs(uuids).waitForFinished();
        },
        [this]() -> FlowRun::Result {
            // The purge bypassed the outbox model: recount its unsent rows.
            m_env->syncModel.update();
            m_env->notifyTablesChanged<ReceiptItem, Order, ReceiptItemRecipeChange, Receipt>();
            return {};
        },
        NV_FLOW_FAILED(WARNING, "HARDREMOVEORDER"));
}
