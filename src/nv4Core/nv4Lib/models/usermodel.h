#pragma once

#include "entities/user.h"
#include "models/entitymodel.h"

// The staff users who can log in with a PIN: every row of `user_general`
// whose pin is not NULL, in the database's order. The PIN log-in, the
// waiter log-in and the rights service's PIN check find their user here.
class UserModel : public EntityListModel<User>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        FirstnameRole,
        LastnameRole,
        UsernameRole,
        PinRole,
        RolenameRole,
        AccessRole,
        EmailRole,
        PhoneRole,
    };

    explicit UserModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first user with this id; a default User (id 0) when none.
    User byId(int id) const;
    // The first live user whose pin equals `pin` exactly. An empty PIN, and
    // users that are deleted or not active, never match: the result is
    // then a default User (not valid).
    User byPinCode(QString pin) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted users that no receipt, receipt item, shift,
    // order, payment or cash transaction names as its creator.
    VoidFuture removeOldEntity(int day = 0) override;
};
