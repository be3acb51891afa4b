#include "receiptitemstatusflow.h"

#include <QPromise>
#include <QUuid>

#include "appcore/appenv.h"
#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "flows/flowrun.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"

namespace {

// Payment objects whose dishes are never moved as a group.
constexpr int kSystemCodeNoGroupA = 31;
constexpr int kSystemCodeNoGroupB = 33;

// Waits for a future that ran on this worker thread; rethrows its failure.
template<typename T>
T awaited(QFuture<T> future)
{
    return future.result();
}

void awaited(QFuture<void> future)
{
    future.waitForFinished();
}

} // namespace

ReceiptItemStatusFlow::ReceiptItemStatusFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args))
    , m_uuid(m_args.value(QLatin1String("uuid")).toString())
    , m_receiptUuid(m_args.value(QLatin1String("receipt_uuid")).toString())
    , m_menuId(m_args.value(QLatin1String("menu_id")).toInt())
{
}

void ReceiptItemStatusFlow::updateItemStatus(ReceiptItem &item, ReceiptItemStatusAt &record) const
{
    const qint64 now = this->now();
    if (item.status == ReceiptItemStatus::PENDING_STATUS) {
        item.set_status(ReceiptItemStatus::PREPARING_STATUS);
        item.updated_at = changeStamp(item.updated_at, now);

        record.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record.set_receipt_item_uuid(item.uuid);
        record.set_created_by(item.created_by);
        record.created_at = now;
        record.updated_at = now;
        record.set_preparing_at(now);
    } else if (item.status == ReceiptItemStatus::PREPARING_STATUS) {
        item.set_status(ReceiptItemStatus::READY_STATUS);
        item.updated_at = changeStamp(item.updated_at, now);

        // The dish's record is found by the item's uuid: the newest live one
        // is the record its preparing step made (here or on another
        // terminal). Without one the record stays invalid and nothing is
        // written for it. The ready time is a change of that record like
        // any other: stamped after it, so that every terminal and the
        // server take it (a copy of the stored time would lose to the
        // stored record everywhere else).
        record = awaited(m_logicService->receiptItemStatusAt(item.uuid).lastByReceiptItem());
        record.set_ready_at(now);
        if (record.isValid())
            record.updated_at = changeStamp(record.updated_at, now);
    }
}

QFuture<QList<QJSValue>> ReceiptItemStatusFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { apply(); },
                             [this]() -> FlowRun::Result {
                                 m_env->notifyTablesChanged<ReceiptItem, ReceiptItemStatusAt>();
                                 return {};
                             },
                             [](const AppException &e) -> FlowRun::Result {
                                 NV_LOG_CRITICAL("[FLOW][RECEIPTITEMSTATUS] status=error msg="
                                                 << e.message() << " desc=" << e.description());
                                 return {QJSValue(e.message())};
                             });
}

void ReceiptItemStatusFlow::apply()
{
    const TermianlConfig terminal = m_env->terminalConfig.value();
    const ReceiptItem selected = awaited(m_logicService->receiptItem(m_uuid).item());
    // An item that does not exist is never written (it would be
    // stored and queued without uuid or status).
    if (!selected.isValid())
        throw TextException(QObject::tr("Позиция не найдена"), QString());

    bool grouped = false;
    if (terminal.is_group_receipt_item) {
        const MenuLogic menuLogic = m_logicService->menu(selected.menu_id);
        const Menu menu = awaited(menuLogic.menu());
        const Nomenclature nomenclature = awaited(menuLogic.nomenclature());
        const KktPaymentObject paymentObject = awaited(menuLogic.kktPaymentObject());
        grouped = !menu.is_bulk && !selected.is_recipe_change
                  && paymentObject.system_code != kSystemCodeNoGroupA
                  && paymentObject.system_code != kSystemCodeNoGroupB
                  && nomenclature.sale_specification == Nomenclature::SALE_SPECIFICATION_SIMPLE;
    }

    if (grouped) {
        // Every dish is compared with the status the selected dish
        // had when the command began: nothing is written to the
        // items before the loop ends.
        const QList<ReceiptItem> listed = awaited(m_logicService->receipt(m_receiptUuid).items());
        QList<ReceiptItem> changed;
        for (ReceiptItem item : listed) {
            if (item.menu_id != m_menuId || item.status != selected.status)
                continue;
            ReceiptItemStatusAt record;
            const QString before = item.status;
            updateItemStatus(item, record);
            // A dish the step leaves as it was (a ready one) is neither
            // stored nor queued again.
            if (item.status == before)
                continue;
            if (record.isValid()) {
                awaited(EntityRepo::insert(record));
                awaited(m_env->syncModel.insert(record));
            }
            changed.append(item);
        }
        if (!changed.isEmpty()) {
            awaited(EntityRepo::insert(changed));
            awaited(m_env->syncModel.insert(changed));
        }
    } else {
        ReceiptItem item = selected;
        ReceiptItemStatusAt record;
        updateItemStatus(item, record);
        // A step that changes nothing (a ready dish) stores and queues
        // nothing: an outbox body without a changed field would only move
        // the dish's updated_at on the other terminals.
        if (item.status == selected.status)
            return;
        awaited(EntityRepo::insert(item));
        if (record.isValid()) {
            awaited(EntityRepo::insert(record));
            awaited(m_env->syncModel.insert(record));
        }
        awaited(m_env->syncModel.insert(item));
    }
}
