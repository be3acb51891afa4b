/*
 * Keeps the users that have a PIN and finds one by id or by PIN. update() loads them without
 * looking at their deleted or active state, so a lookup that needs a live user must test that
 * itself, as byPinCode() does and byId() does not.
 */
#include "models/usermodel.h"

UserModel::UserModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant UserModel::data(const QModelIndex &index, int role) const
{
    const QList<User> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const User &u = list.at(index.row());
    switch (role) {
    case IdRole: return u.id;
    case FirstnameRole: return u.firstname;
    case LastnameRole: return u.lastname;
    case UsernameRole: return u.patronymic;
    case PinRole: return u.pin;
    case RolenameRole: return u.role_description;
    case AccessRole: return u.access;
    case EmailRole: return u.email;
    case PhoneRole: return u.phone_number;
    default: return QVariant();
    }
}

QHash<int, QByteArray> UserModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {FirstnameRole, "firstnameRole"},
        {LastnameRole, "lastnameRole"},
        {UsernameRole, "usernameRole"},
        {PinRole, "pinRole"},
        {RolenameRole, "rolenameRole"},
        {AccessRole, "accessRole"},
        {EmailRole, "emailRole"},
        {PhoneRole, "phoneRole"},
    };
}

User UserModel::byId(int id) const
{
    return firstWhere([id](const User &u) { return u.id == id; });
}

User UserModel::byPinCode(QString pin) const
{
    // The query in update() drops NULL pins but lets empty ones through, so without this test an
    // empty entry would match a user whose pin is an empty text.
    if (pin.isEmpty())
        return User();
    return firstWhere([&pin](const User &u) {
        // The state is part of the match, so a deleted user with the same pin is passed over and
        // the search goes on to a live one.
        return u.pin == pin && u.deleted_at == 0 && u.is_active;
    });
}

VoidFuture UserModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM user_general WHERE pin IS NOT NULL;"));
}

VoidFuture UserModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    // A deleted user who created even one receipt stays, so the receipt's created_by still leads
    // to a row. Each SELECT leaves out NULL, since one NULL in the list would make NOT IN match no
    // user.
    return purge(QStringLiteral(
        " DELETE FROM user_general WHERE deleted_at IS NOT NULL AND id NOT IN ("
        " SELECT created_by FROM receipt WHERE created_by IS NOT NULL"
        " UNION SELECT created_by FROM receipt_item WHERE created_by IS NOT NULL"
        " UNION SELECT created_by FROM shift WHERE created_by IS NOT NULL"
        " UNION SELECT created_by FROM `order` WHERE created_by IS NOT NULL"
        " UNION SELECT created_by FROM receipt_payment WHERE created_by IS NOT NULL"
        " UNION SELECT created_by FROM shift_transaction WHERE created_by IS NOT NULL);"));
}
