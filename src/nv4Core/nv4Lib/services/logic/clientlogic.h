#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/client.h"
#include "entities/discount.h"

// The clients of the venue (table `client`). Made by LogicService::client();
// each method runs one statement (logicquery.h).
class ClientLogic
{
public:
    explicit ClientLogic(const QString &uuid);

    // The client with the bound uuid, deleted or not.
    QFuture<Client> client() const;
    // Every client that is not deleted, whatever the bound uuid.
    QFuture<QList<Client>> clients() const;

    // The discount named by the client's discount_id (neither deletion is
    // tested); a default Discount when the client, its discount_id or the
    // discount row is missing.
    QFuture<Discount> discount() const;

private:
    QString m_uuid;
};
