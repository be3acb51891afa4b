#include "clientlogic.h"

#include "logicquery.h"

namespace {
const QString kClient = QStringLiteral("SELECT * from `client` WHERE uuid = ?");
const QString kClients = QStringLiteral("SELECT * from `client` c WHERE c.deleted_at IS NULL");
const QString kClientDiscount = QStringLiteral(
    " SELECT d.* FROM `client` c  JOIN `discount` d ON d.id = c.discount_id  WHERE c.uuid = ?");
} // namespace

using namespace LogicQuery;

ClientLogic::ClientLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<Client> ClientLogic::client() const
{
    return one<Client>(kClient, {m_uuid});
}

QFuture<QList<Client>> ClientLogic::clients() const
{
    return list<Client>(kClients);
}

QFuture<Discount> ClientLogic::discount() const
{
    return one<Discount>(kClientDiscount, {m_uuid});
}
