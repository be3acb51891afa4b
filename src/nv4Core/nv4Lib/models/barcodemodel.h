#pragma once

#include <QByteArray>

#include "entities/barcode.h"
#include "models/entitymodel.h"

// The barcodes of menu items, every row of table `barcode` (soft-deleted
// ones included) in the order the database returns them.
class BarcodeModel : public EntityListModel<Barcode>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        MenuIdRole,
        BarcodeRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
    };

    explicit BarcodeModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first row whose barcode has exactly these bytes; a default
    // Barcode when none has.
    Barcode byBarcode(const QByteArray &barcode) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every soft-deleted barcode.
    VoidFuture removeOldEntity(int day = 0) override;
};
