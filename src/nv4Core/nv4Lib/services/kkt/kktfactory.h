#pragma once

#include <QHash>
#include <QSqlRecord>
#include <QTimer>

#include "kkt/device/basefactory.h"

class LegalEntityModel;
class UserModel;
class SyncModel;

namespace Kkt {

// The terminal's fiscal registers: loads the rows of this terminal (and the
// shared ones) from `kkt`, builds one device per row by its family, writes
// every new, rebuilt and removed register back with its "kkt" outbox record,
// and answers the register view's roles.
//
// A register's row and its outbox record are written in one BEGIN IMMEDIATE
// transaction on a pool thread: a failure stores neither and leaves the list
// as it was. The list itself changes only on its own thread, where each step
// finds its register by uuid again. Register rows and their "data" are never
// logged.
class KktFactory : public BaseFactory
{
    Q_OBJECT
public:
    KktFactory(LegalEntityModel *legalEntities, UserModel *users, SyncModel *outbox, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;

    // Deletes the removed rows, then reloads the list (a model reset); the
    // devices dropped finish their work first. A failure leaves the list.
    // A register busy with a task is kept as it is and rebuilt from its row
    // once idle, so that two objects never talk on one port.
    QFuture<void> update() override;
    void updateStatus() override;
    QFuture<IDevice *> upsertInsert(IDevice *device) override;
    QFuture<IDevice *> upsertyUpdate(IDevice *device, int row) override;
    QFuture<void> removeKkt(IDevice *device, int row) override;
    void insertKktIntoSync(IDevice *device) override;

    // Tells the views that the words this list translates as it answers
    // ("Текущий пользователь", "без ошибок") read anew in the language
    // installed now.
    void retranslate();

    // The registers waiting, busy, to be rebuilt.
    int pendingRebuildCount() const { return int(m_rebuildWhenIdle.size()); }

private:
    IDevice *buildDevice(const QSqlRecord &row) const;
    // Rebuilds the waiting registers that became idle.
    void rebuildIdle();

    QHash<QString, QSqlRecord> m_rebuildWhenIdle;
    QTimer m_rebuildTimer;
    LegalEntityModel *m_legalEntities;
    UserModel *m_users;
    SyncModel *m_outbox;
};

} // namespace Kkt
