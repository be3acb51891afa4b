/*
 * Turns a `promo_image` row into a PromoImage, and a PromoImage into JSON. Times and the schedule
 * arrive as text: fromRow parses them through dateTimeOf and objectOf, and toJson writes the times
 * back through isoText while the schedule stays an object. Text that cannot be parsed raises no
 * error but ends as an invalid time or an empty schedule.
 */
#include "promoimage.h"

#include <QJsonDocument>

namespace {

// NULL and unreadable text both give an invalid QDateTime, so a caller cannot tell them apart.
QDateTime dateTimeOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

QJsonObject objectOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toByteArray());
    // Broken JSON gives a null document, and a top-level array such as [1,2] is not an object;
    // both end as an empty object.
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString isoText(const QDateTime &dt)
{
    // An invalid time gets a fixed text, so toJson still writes the key with a string value.
    // ISODate drops fractions of a second: 10:00:00.250 is written as 10:00:00.
    return dt.isValid() ? dt.toString(Qt::ISODate) : QString(QLatin1String(""));
}

} // namespace

void PromoImage::fromRow(const QSqlRecord &row)
{
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    is_active = rowField(row, QStringLiteral("is_active")).toBool();
    image = rowField(row, QStringLiteral("image")).toString();
    is_order_screen = rowField(row, QStringLiteral("is_order_screen")).toBool();
    is_queue = rowField(row, QStringLiteral("is_queue")).toBool();
    start_at = dateTimeOf(rowField(row, QStringLiteral("start_at")));
    end_at = dateTimeOf(rowField(row, QStringLiteral("end_at")));
    schedule = objectOf(rowField(row, QStringLiteral("schedule")));
    created_by = rowField(row, QStringLiteral("created_by")).toInt();
    created_at = dateTimeOf(rowField(row, QStringLiteral("created_at")));
    updated_at = dateTimeOf(rowField(row, QStringLiteral("updated_at")));
    // isValid() looks at the uuid only, so an image with a deletion time still counts as valid.
    deleted_at = dateTimeOf(rowField(row, QStringLiteral("deleted_at")));
    timeout = rowField(row, QStringLiteral("timeout")).toInt();
}

QJsonObject PromoImage::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("is_active"), is_active);
    json.insert(QStringLiteral("image"), image);
    json.insert(QStringLiteral("is_order_screen"), is_order_screen);
    json.insert(QStringLiteral("is_queue"), is_queue);
    json.insert(QStringLiteral("start_at"), isoText(start_at));
    json.insert(QStringLiteral("end_at"), isoText(end_at));
    json.insert(QStringLiteral("schedule"), schedule);
    json.insert(QStringLiteral("created_by"), created_by);
    json.insert(QStringLiteral("created_at"), isoText(created_at));
    json.insert(QStringLiteral("updated_at"), isoText(updated_at));
    json.insert(QStringLiteral("deleted_at"), isoText(deleted_at));
    json.insert(QStringLiteral("timeout"), timeout);
    return json;
}
