/*
 * Finds a tap by its id, and a keg through that tap.
 */
#include "taplogic.h"

#include "logicquery.h"

namespace {
const QString kTap = QStringLiteral("SELECT * FROM tap WHERE id = ?");
// The LEFT JOIN gives a tap without a keg one row of NULL keg columns.
const QString kKeg =
    QStringLiteral(" SELECT k.*  FROM tap t  LEFT JOIN keg k ON k.tap_id = t.id  WHERE t.id = ?");
} // namespace

using namespace LogicQuery;

TapLogic::TapLogic(QString id)
    : m_id(std::move(id))
{
}

QFuture<Tap> TapLogic::tap() const
{
    return one<Tap>(kTap, {m_id});
}

QFuture<Keg> TapLogic::keg() const
{
    return one<Keg>(kKeg, {m_id});
}
