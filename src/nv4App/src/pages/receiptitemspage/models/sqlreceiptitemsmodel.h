#pragma once

#include <QHash>
#include <QVariant>

#include "pages/abstractviewmodel.h"
#include "sqlrecipechangemodel.h"
#include "sqlreceiptitem.h"

// The dish cards of the dish screen, each with its modification list. The
// modification lists of cards that leave the grid are retired.
class SqlReceiptItemsModel : public AbstractViewModel<SqlReceiptItem>
{
    Q_OBJECT
public:
    enum Roles {
        UuidRole = Qt::UserRole + 1,
        CreatedAtRole,
        OrderCreatedAtRole,
        CommentRole,
        MenuNameRole,
        MenuImageRole,
        MenuIconRole,
        OrderNumberRole,
        TableNameRole,
        HallNameRole,
        UserFirstNameRole,
        UserLastNameRole,
        QuantityRole,
        StatusRole,
        IsHasRecipeRole,
        RecipeChangeModelRole,
        MeasurementRole,
        ReceiptUuidRole,
        MenuIdRole,
        IsItemDeletedRole,
    };

    explicit SqlReceiptItemsModel(const AppEnv *env, QObject *parent = nullptr);
    ~SqlReceiptItemsModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void childrenModelEnable();
    void childrenModelDisable();

public Q_SLOTS:
    // The card's position among the cards that are not ready, or -1.
    int indexByUuid(QString itemUuid);

private Q_SLOTS:
    void templateUpdate() override;

private:
    SqlRecipeChangeModel *createModel(const QString &uuid);
    void clearUnusedModels(const Rows &rows);
    Rows rowsOf(const SqlResult &records);
    void filled(const Rows &rows);

    const AppEnv *const m_env;
    RecipeChangeLists m_lists;
    // The dish statuses of the rows before the fill (under the mutex).
    QHash<QString, QString> m_statusBefore;
};
