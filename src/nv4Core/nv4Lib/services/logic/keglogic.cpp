#include "keglogic.h"

#include "logicquery.h"

namespace {
const QString kKeg = QStringLiteral(" SELECT k.*  FROM keg k  WHERE k.uuid = ?");
} // namespace

using namespace LogicQuery;

KegLogic::KegLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<Keg> KegLogic::keg() const
{
    return one<Keg>(kKeg, {m_uuid});
}
