#pragma once

#include <QFuture>
#include <QString>

#include "entities/table.h"

// One hall table. Made by LogicService::table().
class TableLogic
{
public:
    explicit TableLogic(const QString &uuid);

    // The table with the bound uuid, deleted or not; a default Table (empty
    // uuid, id 0) when none.
    QFuture<Table> tableLogic() const;

private:
    QString m_uuid;
};
