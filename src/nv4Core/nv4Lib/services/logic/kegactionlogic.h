#pragma once

#include <QFuture>
#include <QString>

#include "entities/kegaction.h"

// One keg action. Made by LogicService::kegAction().
class KegActionLogic
{
public:
    explicit KegActionLogic(const QString &uuid);

    // The keg action with the bound uuid, deleted or not; a default
    // KegAction when none.
    QFuture<KegAction> kegAction() const;

private:
    QString m_uuid;
};
