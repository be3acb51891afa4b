#include "kktpaymentobjectmodel.h"

KktPaymentObjectModel::KktPaymentObjectModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant KktPaymentObjectModel::data(const QModelIndex &index, int role) const
{
    const QList<KktPaymentObject> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return {};
    const KktPaymentObject &o = list.at(index.row());
    switch (role) {
    case IdRole:
        return o.id;
    case SystemCodeRole:
        return o.system_code;
    case SystemNameRole:
        return o.system_name;
    case NameRole:
        return o.name;
    case CreatedAtRole:
        return o.created_at;
    case UpdatedAtRole:
        return o.updated_at;
    default:
        return {};
    }
}

KktPaymentObject KktPaymentObjectModel::byId(int id) const
{
    return current().byId.value(id);
}

VoidFuture KktPaymentObjectModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    // The map orders the rows; the list for the views is taken from it once.
    return chain(swap()
        .load(AsyncSQLQuery::exec(QStringLiteral("SELECT * FROM kkt_payment_object;")),
              [](const SqlResult &result) {
                  KktPaymentObjectRows rows;
                  for (const QSqlRecord &row : result) {
                      KktPaymentObject object;
                      object.fromRow(row);
                      rows.byId.insert(object.id, object);
                  }
                  rows.list = rows.byId.values();
                  return rows;
              }))
        .onFailed(failureLog(QStringLiteral("load")));
}

VoidFuture KktPaymentObjectModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return QtFuture::makeReadyFuture();
}
