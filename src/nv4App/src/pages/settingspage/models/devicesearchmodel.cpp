#include "pages/settingspage/models/devicesearchmodel.h"

#include <QJsonValue>

DeviceSearchModel::DeviceSearchModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int DeviceSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DeviceSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const Device &device = m_rows.at(index.row());
    switch (role) {
    case TypeRole:
        return device.type;
    case ConnectionTypeRole:
        return device.connectionType;
    case IpRole:
        return device.ip;
    case PortRole:
        return device.port;
    case MacRole:
        return device.mac;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> DeviceSearchModel::roleNames() const
{
    return {
        {TypeRole, "type"}, {ConnectionTypeRole, "connectionType"}, {IpRole, "ip"}, {PortRole, "port"}, {MacRole, "mac"},
    };
}

DeviceSearchModel::Device DeviceSearchModel::fromFind(const QJsonObject &find)
{
    Device device;
    device.type = find.value(QStringLiteral("type")).toString();
    device.connectionType = find.value(QStringLiteral("connectionType")).toString();
    device.ip = find.value(QStringLiteral("ip")).toString();
    const QJsonValue port = find.value(QStringLiteral("port"));
    device.port = port.isDouble() ? port.toInt() : 0;
    device.mac = find.value(QStringLiteral("macAddress")).toString();
    return device;
}

void DeviceSearchModel::addFind(const QJsonObject &find)
{
    const Device device = fromFind(find);
    for (const Device &row : std::as_const(m_rows)) {
        if (row.connectionType == device.connectionType && row.ip == device.ip && row.port == device.port
            && row.mac == device.mac)
            return;
    }
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(device);
    endInsertRows();
}

void DeviceSearchModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}
