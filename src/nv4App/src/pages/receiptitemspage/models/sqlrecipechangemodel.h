#pragma once

#include <QHash>
#include <QVariant>

#include "pages/abstractviewmodel.h"
#include "sqlrecipechange.h"

// The modifications of one dish (receipt item), for the dish and order
// cards. Refreshes when the environment reports a change of modifications;
// the list that shows the dish asks it to refresh when the dish's own row
// changes.
class SqlRecipeChangeModel : public AbstractViewModel<SqlRecipeChange>
{
    Q_OBJECT
public:
    enum Roles {
        ReceiptItemUuidRole = Qt::UserRole + 1,
        NameRole,
        QuantityRole,
    };

    SqlRecipeChangeModel(QString receiptItemUuid, const AppEnv *env, QObject *parent = nullptr);
    // The same with the first rows already read (the records of
    // SqlRecipeChange::batchStatement() for this dish): no first query.
    SqlRecipeChangeModel(QString receiptItemUuid, const AppEnv *env, const SqlResult &first,
                         QObject *parent = nullptr);
    ~SqlRecipeChangeModel() override;

    QString receiptItemUuid() const { return m_receiptItemUuid; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private Q_SLOTS:
    void templateUpdate() override;

private:
    void fillFrom(const SqlResult &records);

    const AppEnv *const m_env;
    const QString m_receiptItemUuid;
};

// The modification lists of the dishes a list shows (the order cards' and
// the dish grid's), one per dish uuid. Used under the owning list's mutex,
// in its fill step: the lists of newly shown dishes are filled from one
// statement for all of them, and a dish whose status changed has its list
// refreshed.
class RecipeChangeLists
{
public:
    explicit RecipeChangeLists(const AppEnv *env)
        : m_env(env)
    {
    }

    // Before the rows are made: reads the modifications of the dishes in
    // `records` (their "uuid") that have no list yet. Throws on failure.
    void readNew(const SqlResult &records);

    // The dish's list, made on first use from what readNew() read.
    SqlRecipeChangeModel *listOf(const QString &dishUuid);

    // Refreshes the list of every dish whose status differs between the
    // two maps (dish uuid -> status); dishes new in `after` are left alone.
    void refreshChanged(const QHash<QString, QString> &before, const QHash<QString, QString> &after);

    ChildModels<QString, SqlRecipeChangeModel> &children() { return m_children; }

    // Dish uuid -> status of a list's rows.
    template<typename Row>
    static QHash<QString, QString> statusesOf(const QList<Row> &rows)
    {
        QHash<QString, QString> statuses;
        for (const Row &row : rows)
            statuses.insert(row.uuid, row.status);
        return statuses;
    }

private:
    const AppEnv *const m_env;
    ChildModels<QString, SqlRecipeChangeModel> m_children;
    KitchenBatch m_read;
    QSet<QString> m_readKeys;
};
