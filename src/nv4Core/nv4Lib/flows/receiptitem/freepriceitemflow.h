#pragma once

#include <QJsonArray>
#include <QString>

#include "flows/receiptitem/ichangereceiptitem.h"

// "change_free_price_item": sets a price chosen by the user on a line of the
// order. The line's menu item sets the limits (not below its minimum price;
// not zero for a free-price item). Every unit row named gets the new menu
// price, its recipe price on top, and a total for its quantity; the order's
// discounts are spread anew and what changed is written and queued in one
// transaction.
//
// Arguments: "uuid" (the row whose menu item sets the limits), "value" (the
// new menu price in kopecks), "uuids_array" (the rows to reprice). Answers
// [] on success, [message, description] on failure.
class FreePriceItemFlow : public IChangeReceiptItem
{
public:
    FreePriceItemFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_uuid;
    qint64 m_value = 0;
    QJsonArray m_uuids;
};
