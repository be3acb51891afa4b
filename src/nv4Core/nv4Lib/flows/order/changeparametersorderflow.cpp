/*
 * Applies the given order parameters to the stored order and, for a new client with a fitting
 * loyalty discount, recalculates the order's receipts. The body runs on a pool thread in one
 * transaction: it loads the order, sets the fields, lets the discount step replace the order
 * object, then stamps and stores it. The success callback announces the tables and selects the
 * order, using values the body left behind.
 */
#include "changeparametersorderflow.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/mathcore/mathcoreservice.h"

using namespace FlowSteps;

namespace {
// Checks the JSON type before converting, so a number or null reads as an empty string, which the
// flow takes as "leave unchanged".
QString stringArg(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

int intArg(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : 0;
}

bool boolArg(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}
} // namespace

ChangeParametersOrderFlow::ChangeParametersOrderFlow(AppEnv *env, const AppServices &services,
                                                     QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("order_table_flow"))
    , m_orderUuid(stringArg(m_args, "order_uuid"))
    , m_orderStatus(stringArg(m_args, "order_status"))
    , m_clientUuid(stringArg(m_args, "client_uuid"))
    , m_comment(stringArg(m_args, "comment"))
    , m_tableUuid(stringArg(m_args, "table_uuid"))
    , m_userId(intArg(m_args, "user_id"))
    , m_unPinClient(boolArg(m_args, "un_pin_client"))
    , m_clearComment(boolArg(m_args, "clear_comment"))
{
}

QFuture<QList<QJSValue>> ChangeParametersOrderFlow::run()
{
    // The task captures this, so the flow object must stay alive until the returned future has
    // finished.
    return runOnPool([this]() -> Result {
        // Declared outside the transaction body because the success callback reads both after the
        // body has ended.
        Order order;
        bool discountApplied = false;
        return FlowRun::inTransaction(
            [&] {
                const qint64 now = this->now();

                // Written back to the member, not to a local, because the discount step looks up
                // the rule, receipts and items by the same uuid.
                if (m_orderUuid.isEmpty())
                    m_orderUuid = m_env->order.value().uuid;

                order = await(m_logicService->order(m_orderUuid).order());
                if (order.uuid.isEmpty())
                    throw TextException(tr("Заказ не найден"), QString());

                // Kept now because the discount step may replace the whole order object, its time
                // included.
                const qint64 storedAt = order.updated_at;
                if (!m_orderStatus.isEmpty())
                    order.set_status(m_orderStatus);
                if (!m_tableUuid.isEmpty())
                    order.set_table_uuid(m_tableUuid);
                if (m_userId != 0)
                    order.set_created_by(m_userId);
                // The flag is what makes an empty comment count: without it, an empty text leaves
                // the stored comment alone.
                if (!m_comment.isEmpty() || m_clearComment)
                    order.set_comment(m_comment);

                if (!m_clientUuid.isEmpty()) {
                    // Set before the discount is looked up, so the client stays on the order even
                    // if it is unknown or has no fitting discount.
                    order.set_client_uuid(m_clientUuid);
                    const Client client = await(m_logicService->client(m_clientUuid).client());
                    if (!client.uuid.isEmpty()) {
                        const Discount discount =
                            await(m_logicService->discount(client.discount_id).discount());
                        if (discount.isValid() && discount.type == Discount::TYPE_CLIENT_SIMPLE) {
                            // Percents are in hundredths, so 500 means 5%. For a stepped discount
                            // this is the fallback: if the client's total spent matches a step of
                            // 1000, 10% is applied; if no step matches, 500 stays.
                            int percent = discount.percent;
                            if (discount.is_steps) {
                                const DiscountStep step = await(
                                    m_logicService->discountStep(0).discountStepByAmount(
                                        discount.id, client.total_spent));
                                if (step.isValid())
                                    percent = step.percent;
                            }
                            // Receives the order with the status, table, creator and comment
                            // already changed, since its result takes the place of this object.
                            discountForClient(percent, order);
                            // Reached only if the discount step did not throw; the receipt tables
                            // are announced on this flag.
                            discountApplied = true;
                        }
                    }
                }

                // Follows the discount, so a call that gives a client and also unpins it keeps the
                // recalculated receipts but leaves the order without a client.
                if (m_unPinClient)
                    order.set_client_uuid(QString());

                // Stamped after the stored row (the discount's order comes
                // with a time of its own).
                order.set_updated_at(changeStamp(storedAt, now));
                storeAndQueue(m_env->syncModel, order);
            },
            [&]() -> Result {
                // Announced once stored, so that views re-read the new rows.
                if (discountApplied)
                    m_env->notifyTablesChanged<Receipt, ReceiptItem, ReceiptItemRecipeChange>();
                m_env->notifyTablesChanged<Order>();
                // The stored row becomes the selected order.
                if (!m_env->selectStoredOrder(order))
                    m_env->order.set(order);
                return {};
            },
            NV_FLOW_FAILED(WARNING, "CHANGEPARAMETERSORDER"));
    });
}

// Works in two passes: it first stores the percent on the receipts, then feeds order, receipts,
// items and recipe changes to the discount calculation and stores what comes back. A throw here
// leaves through the caller's transaction body, so the order's other changes are not kept either.
void ChangeParametersOrderFlow::discountForClient(int percent, Order &order)
{
    // The discount rewrites the order's receipts and items: only while the
    // order itself may be edited.
    const auto allowed =
        m_businessAccessService->can(BusinessAccessService::EditOrder, QVariant(m_orderUuid));
    if (!allowed.second)
        throw TextException(tr("Невозможно изменить заказ"), allowed.first);

    // One time is used for the whole step, so the rows of both passes are stamped from the same
    // moment.
    const qint64 now = this->now();
    const OrderLogic logic = m_logicService->order(m_orderUuid);

    QList<Receipt> receipts = await(logic.receipts(Receipt::TYPE_FULL));
    // Each receipt's stamp follows its stored row; the distribution below
    // rewrites the receipts once more under the same stamps.
    QHash<QString, qint64> receiptStamps;
    for (Receipt &receipt : receipts) {
        receipt.set_discount_base_percent(percent);
        receipt.set_updated_at(changeStamp(receipt.updated_at, now));
        // Remembers the stamp just given, keyed by uuid, because the calculation returns receipts
        // as new objects.
        receiptStamps.insert(receipt.uuid, receipt.updated_at);
    }
    if (!receipts.isEmpty())
        await(EntityRepo::insert(receipts));

    MathCoreInput input;
    input.order = order;
    input.receipts = receipts;
    // Read after the receipts are stored, within the same transaction.
    input.items = await(logic.items(Receipt::TYPE_FULL));
    input.recipeChanges = await(logic.receiptItemRecipeChange());
    input.params.type = QStringLiteral("percent");
    input.params.percent = percent;
    input.params.sum = 0;
    input.params.scope = 1;
    // Works on the input's copies; nothing it returns is stored until the calls below.
    MathCoreResult result = m_mathCoreService->distributeDiscount(input);
    stampChanges(result.items, now);
    stampChanges(result.recipeChanges, now);
    // Puts back the stamps of the first pass instead of advancing them again. A receipt without a
    // remembered stamp gets the current time.
    for (Receipt &receipt : result.receipts)
        receipt.set_updated_at(receiptStamps.value(receipt.uuid, now));

    storeAndQueueAll(m_env->syncModel, result.items);
    storeAndQueueAll(m_env->syncModel, result.recipeChanges);
    // The receipts are queued here, in their final form; the first pass stored them without
    // queueing.
    storeAndQueueAll(m_env->syncModel, result.receipts);

    // Hands the recalculated order back to the caller, which still has to stamp, store and queue
    // it.
    order = result.order;
}
