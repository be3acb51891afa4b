#pragma once

#include <QFuture>
#include <QString>

#include "entities/keg.h"

// One keg. Made by LogicService::keg().
class KegLogic
{
public:
    explicit KegLogic(const QString &uuid);

    // The keg with the bound uuid, deleted or not; a default Keg when none.
    QFuture<Keg> keg() const;

private:
    QString m_uuid;
};
