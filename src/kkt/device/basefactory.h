#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>

#include "kkt/device/idevice.h"
#include "kkt/device/ifactory.h"

namespace Kkt {

// The register list without its storage: the devices in row order, the
// device built for a register settings JSON (DeviceFamilies), the wiring of
// every device to the list, insert-or-update, removal and the settings scan
// of every register. A subclass loads and stores the rows.
//
// Everything runs on the list's thread (the GUI thread); the subclass's
// storing operations end there and address their register by its uuid
// again, since the list may have changed meanwhile.
//
// A device that leaves the list (reloaded, rebuilt or removed) is unhooked
// from it at once and destroyed only once it is idle, so that a task it is
// running still answers its caller, and one awaiting a late answer
// settles its journal row. A busy register is neither rebuilt nor
// removed; a register not answering is not busy (its queued tasks fail
// as it leaves, and a rebuilt one starts on a fresh handle).
class BaseFactory : public IFactory
{
    Q_OBJECT
public:
    enum Roles {
        UuidRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        IsConnectedRole,
        IsBusyRole,
        LegalEntityNameRole,
        UserNameRole,
        DeviceModelRole,
        ModelCodeRole,
        SerialNumberRole,
        ConfigurationVersionRole,
        FfdVersionRole,
        FirmwareVersionRole,
        ReceiptLineLengthRole,
        ReceiptLineLengthPixRole,
        DeviceDateTimeRole,
        FnNumberRole,
        FnFfdVersionRole,
        FnModelRole,
        FnContainsKeysUpdaterServerUriRole,
        FnLivePhaseRole,
        FnNumberOfRegistrationsRole,
        FnRegistrationsRemainingRole,
        FnValidityDateRole,
        FnVersionRole,
        FnCriticalErrorRole,
        FnMemoryOverflowRole,
        FnNeedReplacementRole,
        FnOfdTimeoutRole,
        FnResourceExhaustedRole,
        FnStateDescriptionRole,
        ShiftStateNameRole,
        TaskQueueCountRole,
        RegistrationNumberRole,
        OfdNameRole,
        LastSuccessConnectionAtRole,
        NotSentCountRole,
        NetworkErrorRole,
        OfdErrorRole,
        FnErrorRole,
        UnavailableReasonRole,
    };

    // How often devices that left the list are checked for idleness.
    static constexpr int retireCheckMs = 100;

    explicit BaseFactory(QObject *parent = nullptr);
    // Destroys the listed devices and those still finishing their work.
    ~BaseFactory() override;

    void setTerminalUserId(int id) { m_terminalUserId = id; }
    int terminalUserId() const { return m_terminalUserId; }

    IDevice *kkt(int index) const override;
    IDevice *byUuid(const QString &uuid) const override;
    int indexOf(IDevice *device) const override;
    int indexOf(const QString &uuid) const;
    IDevice *kktByLegalEntity(int legalEntityId) const override;
    int size() const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<IDevice *> getList() const { return m_devices; }

    // A register built from a register settings JSON (a fresh uuid, the
    // times now, "data" the settings without the row's own keys); null when
    // no family serves its "type".
    IDevice *createDevice(QJsonObject settings) const;
    // Wires one device to the list (once per device).
    void makeConnect(IDevice *device);

    // Stores the journal row of a task a register announces (the register's
    // uuid first, then as IDevice::JournalStore): the register sends the
    // task only once the row is stored. Given to every register listed now
    // and later.
    using JournalStore = std::function<QFuture<void>(const QString &deviceUuid, const QString &taskId,
                                                     const QString &taskName, const QJsonDocument &body)>;
    void setJournalStore(JournalStore store);

    // Adds a register (empty "uuid") or rebuilds a listed one from the
    // editor's JSON. Fails with "Неизвестный тип устройства" (the old
    // register stays), "Устройство не найдено" or, for a busy register,
    // "Устройство занято, попробуйте позже". The settings scan starts once
    // the register is stored and listed; a failed scan is reported by
    // error().
    QFuture<IDevice *> upsert(const QJsonObject &settings);
    // Removes a register: "Устройство не найдено", "Устройство занято,
    // попробуйте позже", or the subclass's storing.
    QFuture<void> remove(const QString &uuid);
    // Starts the settings scan of every register.
    void connectAll();

    // The number of devices that left the list and are still finishing.
    int retiredCount() const;

    // --- storage, by the subclass ---
    virtual QFuture<void> update() = 0;
    virtual void updateStatus() = 0;
    // Store the register, then (on the list's thread) append it.
    virtual QFuture<IDevice *> upsertInsert(IDevice *device) = 0;
    // Store the rebuilt register, then put it in place of the listed one of
    // its uuid (replaceDevice).
    virtual QFuture<IDevice *> upsertyUpdate(IDevice *device, int row) = 0;
    // Store the removal, then take the register of its uuid out
    // (takeDevice).
    virtual QFuture<void> removeKkt(IDevice *device, int row) = 0;
    virtual void insertKktIntoSync(IDevice *device) = 0;

Q_SIGNALS:
    void serialNumberChanged(QString kktName, QString oldValue, QString newValue);
    void dateTimeIsError(Kkt::IDevice *device, QDateTime datetime, bool needCloseShift);
    void error(QString title, QString message);
    void kktConnected(Kkt::IDevice *kkt);
    void kktDisconnected(Kkt::IDevice *kkt);

public Q_SLOTS:
    void onKktChanged(bool needSave);
    void onSerialNumberChanged(QString oldValue, QString newValue);
    void onkktConnectedChanged();
    void onDateTimeIsError(QDateTime datetime);

protected:
    // List changes for the subclass, on the list's thread.
    // Replaces the whole list inside a model reset; the devices dropped are
    // retired.
    void resetDevices(const QList<IDevice *> &devices);
    void appendDevice(IDevice *device);
    // Puts `device` in place of the listed register of its uuid, announces
    // the row's change and retires the old device; false (nothing changed)
    // when no register of that uuid is listed.
    bool replaceDevice(IDevice *device);
    // Takes the listed register of that uuid out and retires it; false when
    // none is listed.
    bool takeDevice(const QString &uuid);
    // Unhooks a device from the list; it is destroyed once idle.
    void retireDevice(IDevice *device);
    // Starts the device's settings scan and reports a failure by error().
    void startScan(IDevice *device);

    QList<IDevice *> m_devices;
    int m_terminalUserId = 0;
    // Counts the list's changes other than a reload's (a register stored,
    // replaced or removed). A reload that began before one of them may have
    // read the table before it and reads it again.
    quint64 m_listChanges = 0;

private:
    void checkRetired();
    // Busy with its queue: neither rebuilt nor removed.
    static bool isBusy(const IDevice *device);

    // Gives the device the list's journal store.
    void storeJournalOf(IDevice *device);

    QList<QPointer<IDevice>> m_retired;
    QTimer m_retireTimer;
    JournalStore m_journalStore;
};

} // namespace Kkt
