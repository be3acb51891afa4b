#include "kegactionlogic.h"

#include "logicquery.h"

namespace {
const QString kKegAction = QStringLiteral(" SELECT ka.*  FROM keg_action ka  WHERE ka.uuid = ?");
} // namespace

using namespace LogicQuery;

KegActionLogic::KegActionLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<KegAction> KegActionLogic::kegAction() const
{
    return one<KegAction>(kKegAction, {m_uuid});
}
