#pragma once

// The data of a busy kitchen for the benchmark: a generator writing orders,
// receipts, dishes, modifications, status-time records and sent outbox rows
// into the main database (its schema made by the database service), in one
// transaction.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kitchenbench {

struct KitchenVolume
{
    // Orders in all; each has one receipt with ten dishes.
    int orders = 1000;
    // Orders still in work in the current shift; the others are closed.
    int openOrders = 200;
};

// A dish of an open order, as the status command names it.
struct OpenDish
{
    QString uuid;
    QString receiptUuid;
    int menuId = 0;
    bool hasModifications = false;
};

struct KitchenData
{
    QString currentShift;
    QList<OpenDish> openDishes;
    qint64 dishes = 0;
    qint64 closedDishes = 0;
};

// Writes the kitchen into `db` (the schema must exist). Throws AppException
// when a statement fails.
KitchenData generateKitchen(const QSqlDatabase &db, const KitchenVolume &volume);

// Puts every dish of the open orders back to "pending".
void resetOpenDishes(const QSqlDatabase &db, const KitchenData &data);

} // namespace kitchenbench
