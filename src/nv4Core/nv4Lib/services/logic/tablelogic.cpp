/*
 * Fetches a single hall table row by the uuid given at construction, whether deleted or not.
 */
#include "tablelogic.h"

#include "logicquery.h"

namespace {
const QString kTable = QStringLiteral(" SELECT t.*  FROM 'table' t  WHERE t.uuid = ?");
} // namespace

using namespace LogicQuery;

TableLogic::TableLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<Table> TableLogic::tableLogic() const
{
    return one<Table>(kTable, {m_uuid});
}
