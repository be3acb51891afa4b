#include "deliveryconfig.h"

QJsonObject DeliveryConfig::InstanceConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("source"), source},
        {QStringLiteral("image"), image},
        {QStringLiteral("is_active"), is_active},
    };
}

DeliveryConfig::DeliveryConfig(const QJsonArray &json)
{
    for (const QJsonValue &element : json) {
        // An element that is not an object reads as an empty object.
        const QJsonObject obj = element.toObject();
        InstanceConfig instance;
        instance.source = readString(obj, u"source");
        instance.is_active = readBool(obj, u"is_active", false);
        instance.image = readString(obj, u"image");
        instance.title = readString(obj, u"title");
        instances.insert(instance.source, instance);
    }
}

QJsonObject DeliveryConfig::toJSON() const
{
    QJsonObject out;
    for (auto it = instances.cbegin(); it != instances.cend(); ++it)
        out.insert(it.key(), it.value().toJSON());
    return out;
}
