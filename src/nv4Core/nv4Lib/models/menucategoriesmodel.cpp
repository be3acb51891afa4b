#include "models/menucategoriesmodel.h"

MenuCategoriesModel::MenuCategoriesModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant MenuCategoriesModel::data(const QModelIndex &index, int role) const
{
    const QList<MenuCategories> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const MenuCategories &c = list.at(index.row());
    switch (role) {
    case MenuIdRole: return c.id;
    case MenuUuidRole: return c.uuid;
    case ParentIdRole: return c.parent_id;
    case NameRole: return c.name;
    case ImageRole: return c.image;
    case IconRole: return c.icon;
    case IconColorRole: return c.icon_color;
    case BackgroundColorRole: return c.background_color;
    case SortPositionRole: return c.sort_position;
    case CreatedAtRole: return qlonglong(c.created_at);
    case UpdatedAtRole: return qlonglong(c.updated_at);
    case DeletedAtRole: return qlonglong(c.deleted_at);
    default: return QVariant();
    }
}

QHash<int, QByteArray> MenuCategoriesModel::roleNames() const
{
    return {
        {MenuIdRole, "menuId"},
        {MenuUuidRole, "menuUuid"},
        {ParentIdRole, "parentId"},
        {NameRole, "name"},
        {ImageRole, "image"},
        {IconRole, "icon"},
        {IconColorRole, "iconColor"},
        {BackgroundColorRole, "backgroundColor"},
        {SortPositionRole, "sortPosition"},
        {CreatedAtRole, "createdAt"},
        {UpdatedAtRole, "updatedAt"},
        {DeletedAtRole, "deletedAt"},
    };
}

MenuCategories MenuCategoriesModel::byId(int id) const
{
    return firstWhere([id](const MenuCategories &c) { return c.id == id; });
}

int MenuCategoriesModel::parentIdById(int id) const
{
    return byId(id).parent_id;
}

QList<int> MenuCategoriesModel::childIds(int id) const
{
    QList<int> found{id};
    for (const MenuCategories &c : rows()) {
        if (found.contains(c.parent_id))
            found.append(c.id);
    }
    found.removeFirst();
    return found;
}

QList<MenuCategories> MenuCategoriesModel::byParentId(int parentId) const
{
    QList<MenuCategories> out;
    for (const MenuCategories &c : rows()) {
        if (c.parent_id == parentId)
            out.append(c);
    }
    return out;
}

VoidFuture MenuCategoriesModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral(
        " SELECT mc.*, count(m.id)  FROM menu_category mc  LEFT JOIN menu m ON m.category_id = mc.id "
        " WHERE mc.deleted_at IS NULL  GROUP BY mc.id  HAVING count(m.id) > 0 OR  EXISTS (    "
        " SELECT 1     FROM menu_category child     WHERE child.parent_id = mc.id     AND "
        "child.deleted_at IS NULL  )  ORDER BY mc.sort_position "));
}

VoidFuture MenuCategoriesModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral(" DELETE FROM menu_category  WHERE deleted_at IS NOT NULL AND id NOT IN "
                                "( SELECT category_id FROM menu WHERE category_id IS NOT NULL )"));
}
