#include "kkt/tasks/taskbodymask.h"

#include <QJsonArray>

namespace Kkt::TaskBodyMask {

bool isRegisterSecret(const QString &key)
{
    return key.endsWith(QLatin1String("password"), Qt::CaseInsensitive)
        || key.endsWith(QLatin1String("token"), Qt::CaseInsensitive);
}

QJsonObject masked(const QJsonObject &body)
{
    QJsonObject out;
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        out.insert(it.key(), isRegisterSecret(it.key()) ? QJsonValue(mask()) : masked(it.value()));
    return out;
}

QJsonValue masked(const QJsonValue &value)
{
    if (value.isObject())
        return masked(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(masked(element));
        return out;
    }
    return value;
}

} // namespace Kkt::TaskBodyMask
