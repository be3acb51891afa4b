#pragma once

#include <QHash>
#include <QVariant>

#include "pages/abstractviewmodel.h"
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

    SqlOrderItemsModel(const AppEnv *env, const QString &orderUuid, QObject *parent = nullptr);
    // A list of the order cards: filled from rows its parent read (the
    // records of SqlOrderItem::batchStatement() for this order), now and at
    // every refresh of the parent (refillWith()); it runs a statement of its
    // own only when switched on after a refresh it missed.
    SqlOrderItemsModel(const AppEnv *env, const QString &orderUuid, const SqlResult &first,
                       QObject *parent = nullptr);
    ~SqlOrderItemsModel() override;

    QString orderUuid() const { return m_orderUuid; }

    // The parent's refresh: the list's new records when it is on (filled at
    // once on the calling thread, under the parent's mutex); when it is off
    // it only notes that it needs an update.
    void refillWith(const SqlResult &records);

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
    // The fill step: the rows of the records, each with its dish's
    // modification list.
    Rows rowsOf(const SqlResult &records);
    void filled(const Rows &rows);

    const AppEnv *const m_env;
    const QString m_orderUuid;
    RecipeChangeLists m_lists;
    // The dish statuses of the rows before the fill (under the mutex).
    QHash<QString, QString> m_statusBefore;
};
