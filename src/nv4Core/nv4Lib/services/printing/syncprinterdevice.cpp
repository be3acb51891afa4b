#include "services/printing/syncprinterdevice.h"

#include <QJsonDocument>
#include <QSqlRecord>

#include "kkt/printing/iprinterdevice.h"

namespace {

QString syncPrinterIndented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QJsonObject syncPrinterObject(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toByteArray()).object();
}

} // namespace

namespace Printing {

void SyncPrinterDevice::fromIPrinterDevice(const IPrinterDevice *device)
{
    if (!device)
        return;
    uuid = device->uuid;
    terminal_user_id = device->terminal_user_id;
    type = device->type;
    name = device->name;
    data = device->data;
    created_at = device->created_at;
    updated_at = device->updated_at;
    deleted_at = device->deleted_at;
}

QStringList SyncPrinterDevice::columns() const
{
    return IPrinterDevice::columns();
}

QVariantList SyncPrinterDevice::rowValues() const
{
    const auto text = [](const QString &value) { return QVariant(value.isNull() ? QStringLiteral("") : value); };
    return {
        text(uuid),           bindValue(terminal_user_id), text(type),          text(name),
        syncPrinterIndented(data), QVariant(created_at),  QVariant(updated_at), bindValue(deleted_at),
    };
}

QString SyncPrinterDevice::toRow() const
{
    const auto quoted = [this](const QString &text) { return QLatin1Char('\'') + escapeSql(text) + QLatin1Char('\''); };
    const QStringList values{
        QLatin1Char('\'') + uuid + QLatin1Char('\''),
        rowValue(terminal_user_id),
        QLatin1Char('\'') + type + QLatin1Char('\''),
        quoted(name),
        quoted(syncPrinterIndented(data)),
        QString::number(created_at),
        QString::number(updated_at),
        rowValue(deleted_at),
    };
    return QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QJsonObject SyncPrinterDevice::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("terminal_user_id"), jsonValue(terminal_user_id));
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("data"), syncPrinterIndented(data));
    json.insert(QStringLiteral("created_at"), jsonValue(created_at));
    json.insert(QStringLiteral("updated_at"), jsonValue(updated_at));
    json.insert(QStringLiteral("deleted_at"), jsonValue(deleted_at));
    return json;
}

void SyncPrinterDevice::fromJson(const QJsonObject &json)
{
    uuid = json.value(QLatin1String("uuid")).toString();
    type = json.value(QLatin1String("type")).toString();
    name = json.value(QLatin1String("name")).toString();
    const QJsonValue owner = json.value(QLatin1String("terminal_user_id"));
    const double ownerNumber = owner.toDouble();
    terminal_user_id = owner.isDouble() && ownerNumber == double(qint32(ownerNumber)) ? qint32(ownerNumber) : 0;
    data = json.value(QLatin1String("data")).toObject();
    created_at = json.value(QLatin1String("created_at")).toInteger();
    updated_at = json.value(QLatin1String("updated_at")).toInteger();
    deleted_at = json.value(QLatin1String("deleted_at")).toInteger();
}

void SyncPrinterDevice::fromRow(const QSqlRecord &row)
{
    uuid = row.value(QStringLiteral("uuid")).toString();
    type = row.value(QStringLiteral("type")).toString();
    name = row.value(QStringLiteral("name")).toString();
    terminal_user_id = row.value(QStringLiteral("terminal_user_id")).toInt();
    data = syncPrinterObject(row.value(QStringLiteral("data")));
    created_at = row.value(QStringLiteral("created_at")).toLongLong();
    updated_at = row.value(QStringLiteral("updated_at")).toLongLong();
    deleted_at = row.value(QStringLiteral("deleted_at")).toLongLong();
}

QStringList PrinterDevice::columns() const
{
    return {QStringLiteral("uuid"),       QStringLiteral("name"),       QStringLiteral("data"),
            QStringLiteral("created_at"), QStringLiteral("updated_at"), QStringLiteral("deleted_at")};
}

QVariantList PrinterDevice::rowValues() const
{
    return {uuid, name, data, bindValue(created_at), bindValue(updated_at), bindValue(deleted_at)};
}

QString PrinterDevice::toRow() const
{
    return QStringLiteral("('%1', '%2', '%3', %4, %5, %6)")
        .arg(uuid, escapeSql(name), escapeSql(data), rowValue(created_at), rowValue(updated_at), rowValue(deleted_at));
}

QJsonObject PrinterDevice::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("data"), data);
    json.insert(QStringLiteral("created_at"), jsonValue(created_at));
    json.insert(QStringLiteral("updated_at"), jsonValue(updated_at));
    json.insert(QStringLiteral("deleted_at"), jsonValue(deleted_at));
    return json;
}

} // namespace Printing
