#pragma once

#include "entities/chzlog.h"
#include "models/entitymodel.h"
#include "models/modellifetime.h"

Q_DECLARE_METATYPE(ChzLog)

// The log of marking-code checks (table `chz_logs`). The model never holds
// rows: update() reads nothing, insert() stores a record without listing it,
// and the purge deletes checks older than a number of days.
class ChzLogModel : public EntityListModel<ChzLog>
{
    Q_OBJECT
public:
    enum Roles {
        ReqIdRole = Qt::UserRole + 1,
        ReqTimestampRole,
        CodeRole,
        IsSyncRole,
    };

    explicit ChzLogModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    // An empty reset; returns a finished future.
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the checks whose request time lies more than `day` days back.
    VoidFuture removeOldEntity(int day = 0) override;
    // Stores one check. When the row is stored the model signals an empty
    // reset; a failure (a req_id already stored) reaches the caller in the
    // future, unlogged.
    VoidFuture insert(ChzLog log);

private:
    ModelLifetime m_lifetime;
};
