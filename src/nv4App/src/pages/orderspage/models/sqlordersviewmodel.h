#pragma once

#include <QHash>
#include <QVariant>

#include "pages/abstractviewmodel.h"
#include "sqlorder.h"
#include "sqlorderitemsmodel.h"

// The order cards of the orders screen: the shift's orders with dishes in
// work, oldest first, each with its dish list. Given orders leave the list;
// their dish lists are retired.
class SqlOrdersViewModel : public AbstractViewModel<SqlOrder>
{
    Q_OBJECT
public:
    enum Roles {
        UuidRole = Qt::UserRole + 1,
        NumberRole,
        OpenDateRole,
        TableNameRole,
        HallNameRole,
        UserFirstNameRole,
        UserLastNameRole,
        StatusNameRole,
        ItemCountRole,
        ItemCountReadyRole,
        CanFinishRole,
        ItemModelRole,
        CommentRole,
    };

    explicit SqlOrdersViewModel(const AppEnv *env, QObject *parent = nullptr);
    ~SqlOrdersViewModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void templateUpdate() override;

    void childrenModelEnable();
    void childrenModelDisable();

private:
    // The dish list of a newly listed order, filled from the rows read
    // with its parent's.
    SqlOrderItemsModel *createModel(const QString &orderUuid, const KitchenBatch &firstRows);
    void clearUnusedModels(const Rows &rows);

    const AppEnv *const m_env;
    ChildModels<QString, SqlOrderItemsModel> m_children;
};
