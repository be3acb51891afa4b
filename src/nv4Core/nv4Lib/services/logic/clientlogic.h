#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/client.h"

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

private:
    QString m_uuid;
};
