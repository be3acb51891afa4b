/*
 * Turns a peer's JSON description into a device, with defaults for missing or mistyped fields.
 */
#include "localdevice.h"

#include <QDateTime>
#include <QJsonValue>

#include <cmath>
#include <limits>

LocalDevice LocalDevice::fromJson(const QJsonObject &json)
{
    LocalDevice device;
    device.name = json.value(QLatin1String("name")).toString();
    device.uuid = json.value(QLatin1String("uuid")).toString();
    device.type = json.value(QLatin1String("type")).toString();
    device.is_master = json.value(QLatin1String("is_master")).toBool(false);
    const QJsonValue id = json.value(QLatin1String("terminal_user_id"));
    if (id.isDouble()) {
        const double d = id.toDouble();
        // JSON numbers are doubles: 12.5 or 3e9 leaves the id at -1 instead of being truncated or
        // overflowing in the cast.
        if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
            device.terminal_user_id = int(d);
    }
    device.last_heartbeat = QDateTime::currentSecsSinceEpoch();
    device.online = true;
    return device;
}
