/*
 * Serves the rows of `table` that are not soft-deleted to Qt views by role and to callers by uuid.
 * update() fills the list through load(), data() answers from viewRows(), and removeOldEntity()
 * works on the database rows.
 */
#include "models/tablemodel.h"

TableModel::TableModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    const QList<Table> &list = viewRows().list;
    // An invalid index has row -1, and an index kept across a reload can lie past the end;
    // list.at() must not be reached with either.
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const Table &t = list.at(index.row());
    switch (role) {
    case IdRole: return t.id;
    case UuidRole: return t.uuid;
    case HallUuidRole: return t.hall_uuid;
    case NameRole: return t.name;
    case XRole: return t.x;
    case YRole: return t.y;
    case WidthRole: return t.width;
    case HeightRole: return t.height;
    case ShapeRole: return t.shape;
    case MaxGuestRole: return t.max_guests;
    default: return QVariant();
    }
}

QHash<int, QByteArray> TableModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {UuidRole, "uuidRole"},
        {HallUuidRole, "hallUuidRole"},
        {NameRole, "nameRole"},
        {XRole, "xRole"},
        {YRole, "yRole"},
        {WidthRole, "widthRole"},
        {HeightRole, "heightRole"},
        {ShapeRole, "shapeRole"},
        {MaxGuestRole, "maxGuestRole"},
    };
}

Table TableModel::byUuid(QString uuid) const
{
    return firstWhere([&uuid](const Table &t) { return t.uuid == uuid; });
}

VoidFuture TableModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT t.* FROM `table` t WHERE deleted_at IS NULL;"));
}

VoidFuture TableModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    // The inner IS NOT NULL is needed: in SQL, NOT IN is not true for a list holding NULL, so a
    // single order without a table would stop the whole purge.
    return purge(QStringLiteral(" DELETE FROM `table`  WHERE deleted_at IS NOT NULL AND uuid NOT IN "
                                "( SELECT table_uuid FROM `order` WHERE table_uuid IS NOT NULL )"));
}
