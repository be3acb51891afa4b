#pragma once

#include <QHash>
#include <QList>

#include "entities/menu.h"
#include "models/entitymodel.h"
#include "models/modellifetime.h"

// The rows of the menu model with an index from menu id to row; the last
// row with an id wins.
struct MenuRows
{
    QList<Menu> list;
    QHash<int, qsizetype> byId;

    void append(const Menu &menu)
    {
        byId.insert(menu.id, list.size());
        list.append(menu);
    }

    // Applies one changed menu item as a reload would show it: a deleted or
    // inactive item leaves the rows; a listed one is replaced where it
    // stands; a new one is appended.
    void apply(const Menu &menu);
};

// The menu items that can be sold: active and not deleted, lowest sort
// position first, with an id index for byId. The roles are reached by
// number only (the model keeps Qt's default role names).
class MenuModel : public EntityListModel<Menu, MenuRows>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        LegalEntityUuidRole,
        CategoryIdRole,
        TableNameRole,
        VatRole,
        TaxationRole,
        PriceRole,
        IsBulkRole,
        IsActiveRole,
        UnusedRole,
        DepartmentIdRole,
        SortPositionRole,
        ImageRole,
        IconRole,
        IconColorRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
        MeasurementRole,
        DescriptionRole,
        CompoundRole,
        AllergensRole,
        CarbohydrateRole,
        FatRole,
        ProteinRole,
        KilocaloriesRole,
        KktPaymentObjectIdRole,
        NomenclatureIdRole,
        IsFavoriteRole,
        FavoriteByRole,
        FavoriteAtRole,
    };

    explicit MenuModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;

    // The item the index names; a default Menu (empty uuid) when none.
    Menu byId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Writes one changed menu item, then applies it to the rows (see
    // MenuRows::apply). When the write fails nothing changes in memory, the
    // failure is logged (op=save) and the future carries it.
    //
    // Inside a caller's transaction the change shows at once; a caller that
    // rolls the transaction back afterwards reloads the model (update()).
    VoidFuture insert(const Menu &menu);
    // Deletes the soft-deleted menu items that no receipt item names.
    VoidFuture removeOldEntity(int day = 0) override;

private:
    ModelLifetime m_lifetime;
};
