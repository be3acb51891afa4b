#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QString>

// The devices that a device search found, one row per device, in the order
// found. A find is a device search's description ("type", "connectionType",
// "ip", "port", "macAddress"); a device reported again (same connection,
// address, port and hardware address) keeps its one row. GUI thread only.
class DeviceSearchModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        TypeRole = Qt::UserRole + 1,
        ConnectionTypeRole,
        IpRole,
        PortRole,
        MacRole,
    };

    struct Device
    {
        QString type;
        QString connectionType;
        QString ip;
        int port = 0;
        QString mac;
    };

    explicit DeviceSearchModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row as its description's fields read (a port that is not a
    // number, as a Bluetooth find's empty text, is 0).
    static Device fromFind(const QJsonObject &find);

public Q_SLOTS:
    // Appends the find unless the same device has a row already.
    void addFind(const QJsonObject &find);
    // No rows.
    void clear();

private:
    QList<Device> m_rows;
};
