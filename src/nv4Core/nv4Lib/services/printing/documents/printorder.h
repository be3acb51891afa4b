#pragma once

#include <QFuture>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>

#include "entities/order.h"
#include "entities/receiptitem.h"

namespace Printing {

// One modifier of a receipt item as printed documents show it.
struct PrintRecipeChange
{
    QString uuid;
    // The nomenclature the modifier adds, changes or removes.
    QString name;
    QString recipeName;
    qint64 price = 0;
    qint64 basePrice = 0;
    qint32 quantity = 0;
    qint64 total = 0;
    // "change" marks a change of an ingredient's amount.
    QString type;
    bool isRemoved = false;
};

// A receipt item of an order with the names its row only keys.
class PrintReceiptItem
{
public:
    PrintReceiptItem() = default;
    // From the current row of the order's item query.
    explicit PrintReceiptItem(const QSqlRecord &row);

    // Loads the item's modifiers that are not deleted. On a worker thread
    // the statement runs at once and the future is finished.
    QFuture<void> init();
    // The same, at once on the calling thread; throws DBException.
    void loadRecipeChanges();

    ReceiptItem receiptItem() const { return m_item; }
    bool inWork() const { return m_item.in_work; }
    QString menuName() const { return m_menuName; }
    QString recipeName() const { return m_recipeName; }
    bool isBulk() const { return m_isBulk; }
    QString measurement() const { return m_measurement; }
    int departmentId() const { return m_departmentId; }
    QString departmentName() const { return m_departmentName; }
    QString comment() const { return m_item.comment; }
    double quantity() const { return m_item.quantity; }
    qint64 price() const { return m_item.price; }
    qint64 menuPrice() const { return m_item.menu_price; }
    qint64 total() const { return m_item.total; }
    qint64 deletedAt() const { return m_item.deleted_at; }
    QString writeoffReasonUuid() const { return m_item.warehouse_writeoff_reason_uuid; }
    // Item discount plus its share of the receipt discount.
    qint64 discount() const { return m_item.discount_amount + m_item.discount_receipt; }
    qint64 recipePrice() const { return m_item.recipe_price; }
    QList<PrintRecipeChange> listRecipe() const { return m_recipeChanges; }
    bool isChange() const { return !m_recipeChanges.isEmpty(); }
    // May merge with identical items on a kitchen ticket: no modifier, no
    // comment, not weighed.
    bool isGroup() const { return m_recipeChanges.isEmpty() && m_item.comment.isEmpty() && !m_isBulk; }
    // "Menu (Recipe)", the parentheses always.
    QString fullName() const { return QStringLiteral("%1 (%2)").arg(m_menuName, m_recipeName); }

private:
    ReceiptItem m_item;
    QString m_menuName;
    QString m_recipeName;
    bool m_isBulk = false;
    QString m_measurement;
    int m_departmentId = 0;
    QString m_departmentName;
    QList<PrintRecipeChange> m_recipeChanges;
};

// An order read for printing: its header names and every receipt item of
// its receipts (deleted ones and those in work too) with their modifiers.
class PrintOrder
{
public:
    PrintOrder() = default;

    // Loads the order of that uuid; fails with AppException ("Неизвестная
    // ошибка") when there is none, or with the database's error. On a worker
    // thread it reads at once and returns a finished future; on the GUI
    // thread it reads on the pool. The record must outlive the future.
    QFuture<void> init(const QString &uuid);
    // The same, at once on the calling thread; throws.
    void load(const QString &uuid);

    // A copy holding only the department's items not in work: live ones, or
    // with `cancelled` the ones deleted with a write-off reason.
    PrintOrder byDepartment(int departmentId, bool cancelled) const;
    QList<PrintReceiptItem> getItems() const { return m_items; }

    QString orderNumber() const { return m_order.number; }
    qint64 createdAt() const { return m_order.created_at; }
    QString comment() const { return m_order.comment; }
    int guestCount() const { return m_order.number_guests; }
    QString userRolename() const { return m_roleDescription; }
    QString userTipCode() const { return m_tipCode; }
    QString hallName() const { return m_hallName; }
    QString tableName() const { return m_tableName; }
    QString clientFullname() const
    {
        return QStringLiteral("%1 %2").arg(m_clientFirstname, m_clientLastname).trimmed();
    }
    QString userFullname() const { return QStringLiteral("%1 %2").arg(m_userFirstname, m_userLastname).trimmed(); }

private:
    Order m_order;
    QString m_tableName;
    QString m_hallName;
    QString m_clientFirstname;
    QString m_clientLastname;
    QString m_clientPatronymic;
    qint64 m_bonusBalance = 0;
    QString m_userFirstname;
    QString m_userLastname;
    QString m_userPatronymic;
    QString m_roleDescription;
    QString m_tipCode;
    QList<PrintReceiptItem> m_items;
};

} // namespace Printing
