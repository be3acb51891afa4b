#pragma once

#include <QHash>
#include <QVariant>

#include "pages/abstractviewmodel.h"
#include "pages/kitchenenv.h"
#include "sqlrecipechange.h"

// The modifications of one dish (receipt item), for the dish and order
// cards. Refreshes when the environment reports "receipt_item".
class SqlRecipeChangeModel : public AbstractViewModel<SqlRecipeChange>
{
    Q_OBJECT
public:
    enum Roles {
        ReceiptItemUuidRole = Qt::UserRole + 1,
        NameRole,
        QuantityRole,
    };

    template<typename Env>
    SqlRecipeChangeModel(QString receiptItemUuid, const Env *env, QObject *parent = nullptr)
        : SqlRecipeChangeModel(std::move(receiptItemUuid), KitchenEnv::of(env), parent)
    {
    }
    SqlRecipeChangeModel(QString receiptItemUuid, KitchenEnv env, QObject *parent = nullptr);
    ~SqlRecipeChangeModel() override;

    QString receiptItemUuid() const { return m_receiptItemUuid; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private Q_SLOTS:
    void templateUpdate() override;

private:
    const KitchenEnv m_env;
    const QString m_receiptItemUuid;
};
