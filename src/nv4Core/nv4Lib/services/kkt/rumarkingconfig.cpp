#include "services/kkt/rumarkingconfig.h"

namespace {

// A part's object under its key, or under the key of the older form.
QJsonObject ruMarkingPart(const QJsonObject &instance, const QString &key, const QString &olderKey)
{
    const QJsonValue value = instance.contains(key) ? instance.value(key) : instance.value(olderKey);
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace

RuMarkingConfig::RuMarkingConfig(const QJsonObject &json)
{
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QJsonObject instance = it.value().isObject() ? it.value().toObject() : QJsonObject();
        InstanceConfig config;

        const QJsonObject rr = ruMarkingPart(instance, QStringLiteral("rr"), QStringLiteral("online"));
        config.rr.is_active = readBool(rr, u"is_active", false);
        config.rr.x_api_key = readString(rr, u"x-api-key");
        config.rr.is_test = readBool(rr, u"is_test", false);
        config.rr.timeout = readInt(rr, u"timeout", config.rr.timeout);

        const QJsonObject lm = ruMarkingPart(instance, QStringLiteral("lmchz"), QStringLiteral("offline"));
        config.lmchz.is_active = readBool(lm, u"is_active", false);
        config.lmchz.url = lm.contains(QStringLiteral("url")) ? readString(lm, u"url") : readString(lm, u"ip");
        config.lmchz.port = readInt(lm, u"port", config.lmchz.port);
        config.lmchz.login = readString(lm, u"login");
        config.lmchz.password = readString(lm, u"password");

        const QJsonObject ts = ruMarkingPart(instance, QStringLiteral("tspiot"), QStringLiteral("ts_piot"));
        config.tspiot.is_active = readBool(ts, u"is_active", false);
        config.tspiot.url = readString(ts, u"url", config.tspiot.url);
        config.tspiot.port = readInt(ts, u"port", config.tspiot.port);
        config.tspiot.api_version = readInt(ts, u"api_version", config.tspiot.api_version);

        instances.insert(it.key(), config);
        isRrActive = isRrActive || config.rr.is_active;
        isLmChzActive = isLmChzActive || config.lmchz.is_active;
        isTsPiotActive = isTsPiotActive || config.tspiot.is_active;
    }
}

QJsonObject RuMarkingConfig::toJSON() const
{
    QJsonObject json;
    for (auto it = instances.constBegin(); it != instances.constEnd(); ++it) {
        const InstanceConfig &c = it.value();
        json.insert(it.key(),
                    QJsonObject{
                        {QStringLiteral("rr"), QJsonObject{{QStringLiteral("is_active"), c.rr.is_active},
                                                           {QStringLiteral("x-api-key"), c.rr.x_api_key},
                                                           {QStringLiteral("is_test"), c.rr.is_test},
                                                           {QStringLiteral("timeout"), c.rr.timeout}}},
                        {QStringLiteral("lmchz"), QJsonObject{{QStringLiteral("is_active"), c.lmchz.is_active},
                                                              {QStringLiteral("url"), c.lmchz.url},
                                                              {QStringLiteral("port"), c.lmchz.port},
                                                              {QStringLiteral("login"), c.lmchz.login},
                                                              {QStringLiteral("password"), c.lmchz.password}}},
                        {QStringLiteral("tspiot"), QJsonObject{{QStringLiteral("is_active"), c.tspiot.is_active},
                                                               {QStringLiteral("url"), c.tspiot.url},
                                                               {QStringLiteral("port"), c.tspiot.port},
                                                               {QStringLiteral("api_version"), c.tspiot.api_version}}},
                    });
    }
    return json;
}
