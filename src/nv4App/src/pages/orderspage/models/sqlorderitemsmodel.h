#pragma once

#include <QHash>
#include <QVariant>

#include "pages/abstractviewmodel.h"
#include "pages/kitchenenv.h"
#include "pages/receiptitemspage/models/sqlrecipechangemodel.h"
#include "sqlorderitem.h"

// The dishes of one order card, each with its modification list. The
// modification lists of dishes that leave the list are retired, and those
// still held go with the list.
class SqlOrderItemsModel : public AbstractViewModel<SqlOrderItem>
{
    Q_OBJECT
public:
    enum Roles {
        UuidRole = Qt::UserRole + 1,
        QuantityRole,
        CreatedAtRole,
        MenuNameRole,
        DepartmentColorRole,
        StatusRole,
        MeasurementRole,
        CommentRole,
        RecipeChangeModelRole,
        IsItemDeletedRole,
    };

    template<typename Env>
    SqlOrderItemsModel(const Env *env, const QString &orderUuid, QObject *parent = nullptr)
        : SqlOrderItemsModel(KitchenEnv::of(env), orderUuid, parent)
    {
    }
    SqlOrderItemsModel(KitchenEnv env, const QString &orderUuid, QObject *parent = nullptr);
    ~SqlOrderItemsModel() override;

    QString orderUuid() const { return m_orderUuid; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void templateUpdate() override;

    void childrenModelEnable();
    void childrenModelDisable();

public Q_SLOTS:
    QString status(int row) const;

private:
    SqlRecipeChangeModel *createModel(const QString &dishUuid);
    void clearUnusedModels(const Rows &rows);

    const KitchenEnv m_env;
    const QString m_orderUuid;
    ChildModels<QString, SqlRecipeChangeModel> m_children;
};
