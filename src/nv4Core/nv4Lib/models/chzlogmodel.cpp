#include "models/chzlogmodel.h"

#include "repos/entityrepo.h"

ChzLogModel::ChzLogModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant ChzLogModel::data(const QModelIndex &index, int role) const
{
    const QList<ChzLog> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const ChzLog &log = list.at(index.row());
    switch (role) {
    case ReqIdRole: return log.req_id;
    case ReqTimestampRole: return log.req_timestamp;
    case CodeRole: return log.code;
    case IsSyncRole: return log.is_sync;
    default: return QVariant();
    }
}

QHash<int, QByteArray> ChzLogModel::roleNames() const
{
    return {
        {ReqIdRole, "reqIdRole"},
        {ReqTimestampRole, "reqTimestampRole"},
        {CodeRole, "codeRole"},
        {IsSyncRole, "isSyncRole"},
    };
}

VoidFuture ChzLogModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    modifyRows([](EntityRows<ChzLog> &) {});
    return QtFuture::makeReadyFuture();
}

VoidFuture ChzLogModel::removeOldEntity(int day)
{
    return purge(QStringLiteral(" DELETE FROM chz_logs  WHERE (req_timestamp < strftime('%s', 'now', ?))"),
                 {QStringLiteral("-%1 day").arg(day)});
}

VoidFuture ChzLogModel::insert(ChzLog log)
{
    const auto signalReset = m_lifetime.guard([this]() { modifyRows([](EntityRows<ChzLog> &) {}); });
    return chain(EntityRepo::insert(log)).then([signalReset]() { signalReset(); });
}
