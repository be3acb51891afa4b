#include "models/hallmodel.h"

HallModel::HallModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant HallModel::data(const QModelIndex &index, int role) const
{
    const QList<Hall> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const Hall &h = list.at(index.row());
    switch (role) {
    case IdRole: return h.id;
    case UuidRole: return h.uuid;
    case TextRole: return h.name;
    default: return QVariant();
    }
}

QHash<int, QByteArray> HallModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {TextRole, "textRole"},
    };
}

int HallModel::indexOf(const int &id) const
{
    return indexWhere([id](const Hall &h) { return h.id == id; });
}

QString HallModel::firstHall() const
{
    const QList<Hall> list = rows();
    return list.isEmpty() ? QString() : list.first().uuid;
}

Hall HallModel::byUuid(const QString &uuid) const
{
    return firstWhere([&uuid](const Hall &h) { return h.uuid == uuid; });
}

VoidFuture HallModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM hall WHERE deleted_at IS NULL ORDER BY created_at ASC;"));
}

VoidFuture HallModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral(" DELETE FROM hall WHERE deleted_at IS NOT NULL AND uuid NOT IN "
                                "( SELECT hall_uuid FROM `table` WHERE hall_uuid IS NOT NULL )"));
}
