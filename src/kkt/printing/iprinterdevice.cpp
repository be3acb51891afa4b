/*
 * Keeps a printer's record and decides which documents the printer accepts. The JSON constructor
 * turns the settings into a bit mask and a set of department ids, and canHandleDocument() tests a
 * document against both. The record travels to and from a database row or JSON by separate methods
 * that leave the routing alone, so an object filled by fromRow() or fromJson() keeps the mask and
 * departments it had. The virtual methods defined here are defaults that a concrete printer may
 * override.
 */
#include "kkt/printing/iprinterdevice.h"

#include <QJsonDocument>

namespace Printing {

namespace {

// The routing keys in the order they are read, with the bits they add.
struct PrinterRoutingKey
{
    const char *key;
    int bits;
};

// The keys must match the stored settings letter for letter; respelling one here would silently
// switch off that routing for settings already saved.
constexpr PrinterRoutingKey printerRoutingKeys[] = {
    {"for_predcheck", DocPredCheck},
    {"for_department", DocDepartment},
    {"for_x_report", DocXReport},
    {"for_acquring", DocAcquiring},
    {"for_fake_fiscal", DocFakeFiscal},
    {"for_egais", DocEgais},
};

// A routing key counts only as a JSON true.
bool printerRoutingFlag(const QJsonObject &json, const char *key)
{
    // A missing key gives an undefined value, and 1 or the text "true" is not a bool, so each of
    // these reads as off.
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

QString printerIndentedData(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

const QString IPrinterDevice::staticTableName = QStringLiteral("printer");

IPrinterDevice::IPrinterDevice(QObject *parent)
    : QObject(parent)
{
}

IPrinterDevice::IPrinterDevice(const QJsonObject &json, QObject *parent)
    : QObject(parent)
    , type(json.value(QLatin1String("type")).toString())
    , name(json.value(QLatin1String("name")).toString())
    , data(json)
{
    for (const PrinterRoutingKey &routing : printerRoutingKeys) {
        if (!printerRoutingFlag(data, routing.key))
            continue;
        // Bits are added to the DocCommon the mask starts with, so several keys combine and none
        // removes what another has set.
        m_docTypes |= Printing::DocTypes::fromInt(routing.bits);
        if (routing.bits == DocDepartment) {
            const QJsonArray ids = data.value(QLatin1String("dapartment_ids")).toArray();
            // An id that is not a JSON number is stored as 0, and repeats collapse: [3, "4", 3]
            // gives the set {3, 0}.
            for (const QJsonValue &id : ids)
                m_departments.insert(id.isDouble() ? id.toInt() : 0);
        }
    }
}

bool IPrinterDevice::isShared() const
{
    return false;
}

QJsonArray IPrinterDevice::info() const
{
    return {};
}

QFuture<bool> IPrinterDevice::openCashdrawerAsync()
{
    return QtFuture::makeReadyFuture(false);
}

QString IPrinterDevice::address() const
{
    return QString();
}

int IPrinterDevice::getStatus()
{
    return status;
}

bool IPrinterDevice::canHandleDocument(QSharedPointer<Printing::AbstractPrintableDocument> doc) const
{
    if (!doc)
        return false;
    const Printing::DocType docType = doc->type();
    if (!docTypeBitCheck(docType))
        return false;
    // Departments matter only when the type is exactly DocDepartment; for other types the mask
    // alone decides.
    if (docType != DocDepartment)
        return true;
    return m_departments.contains(doc->departmentId());
}

bool IPrinterDevice::docTypeBitCheck(Printing::DocType type) const
{
    const int bits = int(type);
    // Comparing with bits, not with 0, demands the whole type: a mask of 6 takes type 2 or 6 but
    // refuses type 3, whose lowest bit is missing. A type of value 0 would pass with any mask.
    return (m_docTypes.toInt() & bits) == bits;
}

void IPrinterDevice::setDocType(const Printing::DocType &type)
{
    // Replaces the whole mask, including flags read from the settings, where addDocType() only
    // adds to it. The departments stay as they were.
    m_docTypes = Printing::DocTypes::fromInt(int(type));
}

void IPrinterDevice::addDocType(const Printing::DocTypes &types)
{
    m_docTypes |= types;
}

int IPrinterDevice::actionFromString(const QString &text)
{
    return text == QLatin1String("cashdrawer") ? Cashdrawer : NoAction;
}

QJsonObject IPrinterDevice::jsonActions() const
{
    return {{QStringLiteral("cashdrawer"), (actions() & Cashdrawer) != 0}};
}

const QStringList &IPrinterDevice::columns()
{
    // Built once, on the first call. toRow() lists its values in this same order, so a column
    // added or moved here must be added or moved there too.
    static const QStringList names{
        QStringLiteral("uuid"),       QStringLiteral("terminal_user_id"), QStringLiteral("type"),
        QStringLiteral("name"),       QStringLiteral("data"),             QStringLiteral("created_at"),
        QStringLiteral("updated_at"), QStringLiteral("deleted_at"),
    };
    return names;
}

QVariantList IPrinterDevice::toRow() const
{
    // Only the owner and the deletion time become NULL at 0; a creation or update time of 0 is
    // bound as the number 0.
    return {
        QVariant(uuid),
        rowValue(qint64(terminal_user_id)),
        QVariant(type),
        QVariant(name),
        QVariant(printerIndentedData(data)),
        QVariant(created_at),
        QVariant(updated_at),
        rowValue(deleted_at),
    };
}

void IPrinterDevice::fromRow(const QSqlRecord &record)
{
    uuid = record.value(QStringLiteral("uuid")).toString();
    terminal_user_id = qint32(record.value(QStringLiteral("terminal_user_id")).toLongLong());
    type = record.value(QStringLiteral("type")).toString();
    name = record.value(QStringLiteral("name")).toString();
    data = QJsonDocument::fromJson(record.value(QStringLiteral("data")).toByteArray()).object();
    created_at = record.value(QStringLiteral("created_at")).toLongLong();
    updated_at = record.value(QStringLiteral("updated_at")).toLongLong();
    deleted_at = record.value(QStringLiteral("deleted_at")).toLongLong();
}

QJsonObject IPrinterDevice::toJson() const
{
    // Here all three times become null at 0, and "data" is a string holding JSON text, not a
    // nested object.
    return {
        {QStringLiteral("uuid"), uuid},
        {QStringLiteral("terminal_user_id"), jsonValue(qint64(terminal_user_id))},
        {QStringLiteral("type"), type},
        {QStringLiteral("name"), name},
        {QStringLiteral("data"), printerIndentedData(data)},
        {QStringLiteral("created_at"), jsonValue(created_at)},
        {QStringLiteral("updated_at"), jsonValue(updated_at)},
        {QStringLiteral("deleted_at"), jsonValue(deleted_at)},
    };
}

void IPrinterDevice::fromJson(const QJsonObject &json)
{
    uuid = json.value(QLatin1String("uuid")).toString();
    type = json.value(QLatin1String("type")).toString();
    name = json.value(QLatin1String("name")).toString();
    terminal_user_id = qint32(json.value(QLatin1String("terminal_user_id")).toInteger());
    data = json.value(QLatin1String("data")).toObject();
    created_at = json.value(QLatin1String("created_at")).toInteger();
    updated_at = json.value(QLatin1String("updated_at")).toInteger();
    deleted_at = json.value(QLatin1String("deleted_at")).toInteger();
}

QVariant IPrinterDevice::rowValue(qint64 value)
{
    // Qt SQL binds an invalid QVariant as NULL.
    return value == 0 ? QVariant() : QVariant(value);
}

QVariant IPrinterDevice::rowValue(const QString &value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

QJsonValue IPrinterDevice::jsonValue(qint64 value)
{
    return value == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

QJsonValue IPrinterDevice::jsonValue(const QString &value)
{
    return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

} // namespace Printing
