#pragma once

#include <QMap>

#include "entities/kktpaymentobject.h"
#include "models/entitymodel.h"

// The rows of the payment-object model: the records keyed by id (a later
// row with an id replaces an earlier one) and, for the views, the same
// records in ascending id order.
struct KktPaymentObjectRows
{
    QMap<int, KktPaymentObject> byId;
    QList<KktPaymentObject> list;

    void append(const KktPaymentObject &object)
    {
        byId.insert(object.id, object);
        list = byId.values();
    }
};

// Every row of `kkt_payment_object`, row n being the payment object with
// the n-th smallest id. It keeps the base's role names; data() answers the
// roles 257 to 262.
class KktPaymentObjectModel : public EntityListModel<KktPaymentObject, KktPaymentObjectRows>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        SystemCodeRole,
        SystemNameRole,
        NameRole,
        CreatedAtRole,
        UpdatedAtRole,
    };

    explicit KktPaymentObjectModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;

    // A copy of the payment object with this id; a default one when none.
    KktPaymentObject byId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Nothing to purge: a finished future.
    VoidFuture removeOldEntity(int day = 0) override;
};
