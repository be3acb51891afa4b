#include "services/kkt/synckktdevice.h"

#include <QJsonDocument>
#include <QSqlRecord>

#include "kkt/device/idevice.h"
#include "kkt/tasks/taskbodymask.h"

namespace {

QString syncKktIndented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString syncKktIndented(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace

namespace Kkt {

bool SyncKktDevice::isSecretSetting(const QString &key)
{
    return TaskBodyMask::isRegisterSecret(key) || key.compare(QLatin1String("private_key"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("privateKey"), Qt::CaseInsensitive) == 0;
}

QJsonObject SyncKktDevice::maskedSettings(const QJsonObject &settings)
{
    QJsonObject out = settings;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (isSecretSetting(it.key()))
            it.value() = TaskBodyMask::mask();
    }
    return out;
}

QJsonObject SyncKktDevice::withStoredSecrets(const QJsonObject &received, const QJsonObject &stored)
{
    QJsonObject out = received;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (!isSecretSetting(it.key()) || it.value().toString() != TaskBodyMask::mask())
            continue;
        // A masked value says nothing: the stored secret stays (none is
        // stored: the setting stays empty).
        it.value() = stored.value(it.key()).isString() ? stored.value(it.key()) : QJsonValue(QString());
    }
    return out;
}

void SyncKktDevice::fromIKktDevice(const IDevice *device)
{
    if (!device)
        return;
    uuid = device->uuid;
    terminal_user_id = device->terminal_user_id;
    legal_entity_id = device->legal_entity_id;
    fiscal_user_id = device->fiscal_user_id;
    name = device->name;
    type = device->type;
    data = device->data;
    configuration_version = device->configuration_version;
    serial_number = device->serial_number;
    model_name = device->model_name;
    ffd_version = device->ffd_version;
    fn_number = device->fn_number;
    fn_validity_date = device->fn_validity_date;
    fn_version = device->fn_version;
    organization_name = device->organization_name;
    organization_inn = device->organization_inn;
    organization_address = device->organization_address;
    registration_number = device->registration_number;
    ofd_name = device->ofd_name;
    taxation_types = device->taxation_types;
    last_success_connection_at = device->last_success_connection_at;
    not_sent_first_doc_number = device->not_sent_first_doc_number;
    not_sent_count = device->not_sent_count;
    network_error = device->network_error;
    ofd_error = device->ofd_error;
    fn_error = device->fn_error;
    created_at = device->created_at;
    updated_at = device->updated_at;
    deleted_at = device->deleted_at;
}

QStringList SyncKktDevice::columns() const
{
    return IDevice::columns();
}

QVariantList SyncKktDevice::rowValues() const
{
    const auto quoted = [](const QString &text) { return QVariant(text.isNull() ? QStringLiteral("") : text); };
    return {
        quoted(uuid),
        bindValue(terminal_user_id),
        bindValue(legal_entity_id),
        bindValue(fiscal_user_id),
        quoted(name),
        quoted(type),
        syncKktIndented(data),
        bindValue(configuration_version),
        bindValue(serial_number),
        bindValue(model_name),
        bindValue(ffd_version),
        bindValue(fn_version),
        bindValue(fn_number),
        bindValue(fn_validity_date),
        bindValue(organization_name),
        bindValue(organization_inn),
        bindValue(organization_address),
        bindValue(registration_number),
        bindValue(ofd_name),
        syncKktIndented(taxation_types),
        bindValue(last_success_connection_at),
        bindValue(not_sent_first_doc_number),
        QVariant(not_sent_count),
        bindValue(network_error),
        bindValue(ofd_error),
        bindValue(fn_error),
        QVariant(created_at),
        QVariant(updated_at),
        bindValue(deleted_at),
    };
}

QString SyncKktDevice::toRow() const
{
    const auto quoted = [this](const QString &text) { return QLatin1Char('\'') + escapeSql(text) + QLatin1Char('\''); };
    const QStringList values{
        quoted(uuid),
        rowValue(terminal_user_id),
        rowValue(legal_entity_id),
        rowValue(fiscal_user_id),
        quoted(name),
        quoted(type),
        quoted(syncKktIndented(data)),
        rowValue(configuration_version),
        rowValue(serial_number),
        rowValue(model_name),
        rowValue(ffd_version),
        rowValue(fn_version),
        rowValue(fn_number),
        rowValue(fn_validity_date),
        rowValue(organization_name),
        rowValue(organization_inn),
        rowValue(organization_address),
        rowValue(registration_number),
        rowValue(ofd_name),
        quoted(syncKktIndented(taxation_types)),
        rowValue(last_success_connection_at),
        rowValue(not_sent_first_doc_number),
        QString::number(not_sent_count),
        rowValue(network_error),
        rowValue(ofd_error),
        rowValue(fn_error),
        QString::number(created_at),
        QString::number(updated_at),
        rowValue(deleted_at),
    };
    return QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QJsonObject SyncKktDevice::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("terminal_user_id"), jsonValue(terminal_user_id));
    json.insert(QStringLiteral("legal_entity_id"), legal_entity_id);
    json.insert(QStringLiteral("fiscal_user_id"), jsonValue(fiscal_user_id));
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("type"), type);
    // Uploaded without the register's secrets.
    json.insert(QStringLiteral("data"), syncKktIndented(maskedSettings(data)));
    json.insert(QStringLiteral("configuration_version"), jsonValue(configuration_version));
    json.insert(QStringLiteral("serial_number"), jsonValue(serial_number));
    json.insert(QStringLiteral("model_name"), jsonValue(model_name));
    json.insert(QStringLiteral("ffd_version"), jsonValue(ffd_version));
    json.insert(QStringLiteral("fn_version"), jsonValue(fn_version));
    json.insert(QStringLiteral("fn_number"), jsonValue(fn_number));
    json.insert(QStringLiteral("fn_validity_date"), jsonValue(fn_validity_date));
    json.insert(QStringLiteral("organization_name"), jsonValue(organization_name));
    json.insert(QStringLiteral("organization_inn"), jsonValue(organization_inn));
    json.insert(QStringLiteral("organization_address"), jsonValue(organization_address));
    json.insert(QStringLiteral("registration_number"), jsonValue(registration_number));
    json.insert(QStringLiteral("ofd_name"), jsonValue(ofd_name));
    json.insert(QStringLiteral("taxation_types"), syncKktIndented(taxation_types));
    json.insert(QStringLiteral("last_success_connection_at"), jsonValue(last_success_connection_at));
    json.insert(QStringLiteral("not_sent_first_doc_number"), jsonValue(not_sent_first_doc_number));
    json.insert(QStringLiteral("not_sent_count"), not_sent_count);
    json.insert(QStringLiteral("network_error"), jsonValue(network_error));
    json.insert(QStringLiteral("ofd_error"), jsonValue(ofd_error));
    json.insert(QStringLiteral("fn_error"), jsonValue(fn_error));
    json.insert(QStringLiteral("created_at"), created_at);
    json.insert(QStringLiteral("updated_at"), updated_at);
    json.insert(QStringLiteral("deleted_at"), jsonValue(deleted_at));
    return json;
}

void SyncKktDevice::fromRow(const QSqlRecord &row)
{
    const auto text = [&row](const char *column) { return row.value(QLatin1String(column)).toString(); };
    const auto number = [&row](const char *column) { return row.value(QLatin1String(column)).toLongLong(); };
    uuid = text("uuid");
    terminal_user_id = int(number("terminal_user_id"));
    legal_entity_id = int(number("legal_entity_id"));
    fiscal_user_id = int(number("fiscal_user_id"));
    name = text("name");
    type = text("type");
    data = QJsonDocument::fromJson(row.value(QStringLiteral("data")).toByteArray()).object();
    configuration_version = text("configuration_version");
    serial_number = text("serial_number");
    model_name = text("model_name");
    ffd_version = text("ffd_version");
    fn_number = text("fn_number");
    fn_validity_date = number("fn_validity_date");
    fn_version = text("fn_version");
    organization_name = text("organization_name");
    organization_inn = text("organization_inn");
    organization_address = text("organization_address");
    registration_number = text("registration_number");
    ofd_name = text("ofd_name");
    taxation_types = QJsonDocument::fromJson(row.value(QStringLiteral("taxation_types")).toByteArray()).array();
    last_success_connection_at = number("last_success_connection_at");
    not_sent_first_doc_number = number("not_sent_first_doc_number");
    not_sent_count = number("not_sent_count");
    network_error = text("network_error");
    ofd_error = text("ofd_error");
    fn_error = text("fn_error");
    created_at = number("created_at");
    updated_at = number("updated_at");
    deleted_at = number("deleted_at");
}

void SyncKktDevice::fromJson(const QJsonObject &json)
{
    const auto text = [&json](const char *key) { return json.value(QLatin1String(key)).toString(); };
    const auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInteger(); };
    // "data" and "taxation_types" are read as written by toJson (JSON text
    // in a string) or as a nested value.
    const auto object = [&json](const char *key) {
        const QJsonValue value = json.value(QLatin1String(key));
        return value.isString() ? QJsonDocument::fromJson(value.toString().toUtf8()).object() : value.toObject();
    };
    const auto array = [&json](const char *key) {
        const QJsonValue value = json.value(QLatin1String(key));
        return value.isString() ? QJsonDocument::fromJson(value.toString().toUtf8()).array() : value.toArray();
    };
    uuid = text("uuid");
    terminal_user_id = int(number("terminal_user_id"));
    legal_entity_id = int(number("legal_entity_id"));
    fiscal_user_id = int(number("fiscal_user_id"));
    name = text("name");
    type = text("type");
    data = object("data");
    configuration_version = text("configuration_version");
    serial_number = text("serial_number");
    model_name = text("model_name");
    ffd_version = text("ffd_version");
    fn_number = text("fn_number");
    fn_validity_date = number("fn_validity_date");
    fn_version = text("fn_version");
    organization_name = text("organization_name");
    organization_inn = text("organization_inn");
    organization_address = text("organization_address");
    registration_number = text("registration_number");
    ofd_name = text("ofd_name");
    taxation_types = array("taxation_types");
    last_success_connection_at = number("last_success_connection_at");
    not_sent_first_doc_number = number("not_sent_first_doc_number");
    not_sent_count = number("not_sent_count");
    network_error = text("network_error");
    ofd_error = text("ofd_error");
    fn_error = text("fn_error");
    created_at = number("created_at");
    updated_at = number("updated_at");
    deleted_at = number("deleted_at");
}

} // namespace Kkt
