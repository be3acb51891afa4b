#include "kkt/tasks/receiptitems.h"

#include <QJsonValue>
#include <QSqlField>
#include <QVariant>

#include <cmath>

namespace Kkt {

namespace {

// A number column: a fractional value becomes the nearest integer, NULL 0.
qint64 receiptRowInteger(const QVariant &value)
{
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return std::llround(value.toDouble());
    bool ok = false;
    const qint64 whole = value.toLongLong(&ok);
    if (ok)
        return whole;
    return std::llround(value.toDouble());
}

bool receiptRowBool(const QVariant &value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString)
        return value.toBool();
    return receiptRowInteger(value) != 0;
}

qint64 receiptJsonInteger(const QJsonObject &object, const QString &key)
{
    return object.value(key).toInteger(0);
}

} // namespace

void ReceiptItem::fromRow(const QSqlRecord &row)
{
    auto has = [&row](const char *column) { return row.indexOf(QLatin1String(column)) >= 0; };
    auto value = [&row](const char *column) { return row.value(QLatin1String(column)); };
    if (has("name"))
        name = value("name").toString();
    if (has("price_amount"))
        price_amount = receiptRowInteger(value("price_amount"));
    if (has("total_amount"))
        total_amount = receiptRowInteger(value("total_amount"));
    if (has("is_bulk"))
        is_bulk = receiptRowBool(value("is_bulk"));
    if (has("quantity"))
        quantity = value("quantity").toDouble();
    if (has("markcode"))
        markcode = value("markcode").toString();
    if (has("measurement_code"))
        measurement_code = qint32(receiptRowInteger(value("measurement_code")));
    if (has("vat"))
        vat = value("vat").toString();
    if (has("menu_price"))
        menu_price = receiptRowInteger(value("menu_price"));
    if (has("total_discount"))
        total_discount = receiptRowInteger(value("total_discount"));
    if (has("recipe_name"))
        recipe_name = value("recipe_name").toString();
    if (has("reqId"))
        reqId = value("reqId").toString();
    if (has("req_timestamp"))
        req_timestamp = value("req_timestamp").toString();
    if (has("cl_version"))
        cl_version = value("cl_version").toString();
    if (has("cl_inst"))
        cl_inst = value("cl_inst").toString();
    if (has("payment_object"))
        payment_object = qint32(receiptRowInteger(value("payment_object")));
}

void ReceiptItem::fromRow(const QJsonObject &object)
{
    name = object.value(QStringLiteral("name")).toString();
    price_amount = receiptJsonInteger(object, QStringLiteral("price_amount"));
    total_amount = receiptJsonInteger(object, QStringLiteral("total_amount"));
    is_bulk = object.value(QStringLiteral("is_bulk")).toBool(false);
    quantity = object.value(QStringLiteral("quantity")).toDouble(0);
    markcode = object.value(QStringLiteral("markcode")).toString();
    measurement_code = qint32(receiptJsonInteger(object, QStringLiteral("measurement_code")));
    vat = object.value(QStringLiteral("vat")).toString();
    menu_price = receiptJsonInteger(object, QStringLiteral("menu_price"));
    total_discount = receiptJsonInteger(object, QStringLiteral("total_discount"));
    recipe_name = object.value(QStringLiteral("recipe_name")).toString();
    reqId = object.value(QStringLiteral("reqId")).toString();
    req_timestamp = object.value(QStringLiteral("req_timestamp")).toString();
    cl_version = object.value(QStringLiteral("cl_version")).toString();
    cl_inst = object.value(QStringLiteral("cl_inst")).toString();
    payment_object = qint32(receiptJsonInteger(object, QStringLiteral("payment_object")));
}

} // namespace Kkt
