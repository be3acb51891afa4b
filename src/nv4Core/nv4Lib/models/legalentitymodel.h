#pragma once

#include "entities/legalentity.h"
#include "models/entitymodel.h"

// The seller's legal entities that are not deleted, by id. The fiscal
// service picks a register by a legal entity's uuid; the register list,
// the register editor, the cash-transaction and X-report flows read them by
// id or by row.
class LegalEntityModel : public EntityListModel<LegalEntity>
{
    Q_OBJECT
public:
    // Role 260 is not used: the record's type has no role.
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        ParentIdRole,
        TaxationRole = Qt::UserRole + 5,
        ReverseNameRole,
        NameRole,
        InnRole,
        KppRole,
        LegalAdressRole,
        PostAdressRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
    };

    explicit LegalEntityModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LegalEntity byId(int id) const;
    LegalEntity byUuid(QString uuid) const;
    int indexOf(const int &id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted legal entities that no receipt names.
    VoidFuture removeOldEntity(int day = 0) override;
};
