/*
 * Keeps the terminals as one flat list that three paths change: a heartbeat updates or appends a
 * row, a closed link takes one offline or out, and a new configuration rebuilds them all. The set
 * of configured user ids decides whether a row outlives its link. Every change is announced
 * through the model's notifications, so that attached views stay in step with the rows.
 */
#include "localdevicemodel.h"

LocalDeviceModel::LocalDeviceModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int LocalDeviceModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: children of a row do not exist.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LocalDeviceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const LocalDevice &d = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return d.name;
    case UuidRole:
        return d.uuid;
    case TypeRole:
        return d.type;
    case IsMasterRole:
        return d.is_master;
    case LastHeartbeatRole:
        return QVariant::fromValue<qint64>(d.last_heartbeat);
    case TerminalUserIdRole:
        return d.terminal_user_id;
    case OnlineRole:
        return d.online;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocalDeviceModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {UuidRole, "uuid"},
        {TypeRole, "type"},
        {IsMasterRole, "isMaster"},
        {LastHeartbeatRole, "lastHeartbeat"},
        {TerminalUserIdRole, "terminalUserId"},
        {OnlineRole, "online"},
    };
}

int LocalDeviceModel::indexOf(const LocalDevice &device) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const LocalDevice &row = m_rows.at(i);
        // An id of -1 means absent and must not match, or devices without an id would share one
        // row.
        if (device.terminal_user_id >= 0 && row.terminal_user_id == device.terminal_user_id)
            return i;
        // Offline configured rows hold an empty uuid, so matching on it would merge different
        // terminals of one type.
        if (!device.uuid.isEmpty() && row.uuid == device.uuid && row.type == device.type)
            return i;
    }
    return -1;
}

void LocalDeviceModel::insert(const LocalDevice &device)
{
    LocalDevice copy = device;
    copy.online = true;
    const int row = indexOf(copy);
    if (row < 0) {
        const int at = int(m_rows.size());
        beginInsertRows(QModelIndex(), at, at);
        m_rows.append(copy);
        endInsertRows();
        return;
    }
    // The whole row is replaced: name and type now come from the device heard from, no longer from
    // the configuration.
    m_rows[row] = copy;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
}

void LocalDeviceModel::remove(const QString &uuid)
{
    int row = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).uuid == uuid) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;
    LocalDevice &device = m_rows[row];
    if (m_configured.contains(device.terminal_user_id)) {
        // Name, type, user id and last heartbeat stay. Without its uuid the row is found again by
        // user id when the terminal returns.
        device.uuid.clear();
        device.is_master = false;
        device.online = false;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void LocalDeviceModel::setDevices(const QList<LocalDevice> &configured)
{
    beginResetModel();
    const QList<LocalDevice> old = std::exchange(m_rows, {});
    m_configured.clear();
    for (LocalDevice device : configured) {
        m_configured.insert(device.terminal_user_id);
        device.online = false;
        for (const LocalDevice &previous : old) {
            // Only the link state is carried over; name and type come from the new configuration.
            if (previous.online && previous.terminal_user_id == device.terminal_user_id) {
                device.uuid = previous.uuid;
                device.is_master = previous.is_master;
                device.last_heartbeat = previous.last_heartbeat;
                device.online = true;
                break;
            }
        }
        m_rows.append(device);
    }
    for (const LocalDevice &previous : old) {
        // With 1 and 2 online and a configuration of 2 and 3, the list becomes 2 online, 3
        // offline, 1 online. An offline terminal no longer configured is dropped.
        if (previous.online && !m_configured.contains(previous.terminal_user_id))
            m_rows.append(previous);
    }
    endResetModel();
}
