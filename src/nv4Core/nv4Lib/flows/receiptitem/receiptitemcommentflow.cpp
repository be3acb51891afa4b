/*
 * Sets the same comment on every listed receipt item that is found, then stores the rows and
 * queues them for sync. body() does the work on the writer, and run() announces the item table
 * once that has succeeded. The edit permission is checked first, before anything is read.
 */
#include "receiptitemcommentflow.h"

#include <QObject>

#include "appcore/appenv.h"
#include "entities/receiptitem.h"
#include "flows/flowrun.h"
#include "flows/receiptitem/itemflowsupport.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "shared/appexception.h"

using namespace ItemFlow;

ReceiptItemCommentFlow::ReceiptItemCommentFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("receipt_item_comment_flow"))
    , comment(m_args.value(QStringLiteral("comment")).toString())
    , uuids(m_args.value(QStringLiteral("uuids_array")).toArray())
{
}

QFuture<QList<QJSValue>> ReceiptItemCommentFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> FlowRun::Result {
                                 m_env->notifyTablesChanged<ReceiptItem>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "RECEIPTITEMCOMMENT"));
}

void ReceiptItemCommentFlow::body()
{
    checkEditOrder(m_businessAccessService, QObject::tr("Невозможно изменить заказ!"));
    // An empty list is reported as a failure, while a list whose uuids match no row ends quietly
    // below without a write.
    if (uuids.isEmpty())
        throw TextException(QObject::tr("Не найдены позиции"), QString());

    const qint64 stamp = now();
    const QList<ReceiptItem> items = await(m_logicService->receiptItem(QString()).listByUuids(uuidList(uuids)));
    QList<ReceiptItem> changed;
    changed.reserve(items.size());
    for (ReceiptItem item : items) {
        item.set_comment(comment);
        // Each row gets its own stamp, based on its stored updated_at as well as the shared time.
        item.updated_at = changeStamp(item.updated_at, stamp);
        changed.append(item);
    }
    if (changed.isEmpty())
        return;
    await(EntityRepo::insert<ReceiptItem>(changed));
    await(m_env->syncModel.insert<ReceiptItem>(changed));
}
