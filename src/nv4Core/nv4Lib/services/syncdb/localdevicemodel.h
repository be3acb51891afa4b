#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include "services/syncdb/localdevice.h"

// The point's terminals as the local synchronisation knows them: the
// terminals of the point's configuration (offline until heard from) and every
// terminal heard from by a heartbeat or handshake. GUI thread only.
class LocalDeviceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1, // 257
        UuidRole,
        TypeRole,
        IsMasterRole,
        LastHeartbeatRole,
        TerminalUserIdRole,
        OnlineRole, // 263
    };

    explicit LocalDeviceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the device: by terminal user id when it has one, else by
    // uuid and type (never by an empty uuid); -1 when none.
    int indexOf(const LocalDevice &device) const;
    // A copy of the rows.
    QList<LocalDevice> devices() const { return m_rows; }

public Q_SLOTS:
    // A terminal was heard from: its row takes the device (online), or it
    // is appended.
    void insert(const LocalDevice &device);
    // The link to the terminal with this uuid closed: a configured terminal
    // stays offline without uuid, any other is removed.
    void remove(const QString &uuid);
    // The configured terminals, keeping the live state of those online, then
    // the unconfigured terminals still online.
    void setDevices(const QList<LocalDevice> &configured);

private:
    QList<LocalDevice> m_rows;
    QSet<int> m_configured;
};
