#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One terminal or waiter device on the local network.
struct LocalDevice
{
    QString name;
    QString uuid;
    QString type;
    int terminal_user_id = -1;  // -1 when absent
    qint64 last_heartbeat = 0;  // Unix seconds of the last heartbeat, 0 when none
    bool is_master = false;
    bool online = false;

    // A device as a heartbeat or handshake describes it ("name", "uuid",
    // "type", "is_master", "terminal_user_id"), heard from now: online, its
    // last heartbeat the current time.
    static LocalDevice fromJson(const QJsonObject &json);
};

Q_DECLARE_METATYPE(LocalDevice)
