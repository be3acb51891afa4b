#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QVariant>

#include "kkt/kassatka/kassatkasettings.h"
#include "kkt/lirion/lirionsettings.h"
#include "kkt/nordek/nordeksettings.h"
#include "kkt/ostrel/baseostrelsettings.h"
#include "settingstree/nvrecursivesettingsmodel.h"

namespace Kkt {

class IDevice;

// The editor of one fiscal register: the common items (uuid, name, legal
// entity, fiscal user, register type, cash drawer) with each register
// family's items under its choice of the type, the checks against the
// registers already listed, and the register settings JSON it hands to the
// register list. A subclass fills the choices from the terminal's data and
// loads a register or the defaults of a new one. GUI thread only.
class BaseSettings : public KktPrintingShared::NVRecursiveSettingsModel
{
    Q_OBJECT
public:
    explicit BaseSettings(QObject *parent = nullptr);
    ~BaseSettings() override;

    virtual void loadLegalEntities() = 0;
    virtual void loadUsers() = 0;

    // Fills the "com_port" choices (when the tree has such an item) with the
    // machine's serial ports.
    void loadSerialPorts();
    bool isExistName(const QList<IDevice *> &list, const QString &name, const QString &uuid) const;
    bool isExistKktWithLegal(const QList<IDevice *> &list, int legalEntityId, const QString &uuid) const;
    // Whether the point has the legal entity `id`: here, whether it is one
    // of the item's choices.
    virtual bool hasLegalEntity(int id) const;

    // Starts the Bluetooth search whose finds fill the OSTREL MAC choice;
    // the agent is made on first use.
    void startBluetoothSearch();
    bool isBluetoothSearching() const;

    // The default values a new register starts with, by item key.
    const QHash<QString, QVariant> &commonDefaults() const { return m_defaults; }

    // Makes the tree and the defaults anew in the language installed now
    // (names, choices, default values): the form of a new register, which
    // load() fills before the editor is shown again.
    void retranslate();

    // Sets the value, then the required marks that follow a mode switch.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

public Q_SLOTS:
    // Checks the edited values against `list` (which holds the register being
    // edited) and marks every failing item; true when it may be saved.
    bool validate(QList<Kkt::IDevice *> list);
    // The register settings JSON: each item of the current path by its key,
    // with its stored value.
    QJsonObject toJson();
    virtual void load(const Kkt::IDevice *device) = 0;
    virtual void load() = 0;
    void stopUpdater();

private Q_SLOTS:
    void deviceDiscovered(const QBluetoothDeviceInfo &info);
    void bluetoothScannerError(QBluetoothDeviceDiscoveryAgent::Error error);
    void deviceFinished();

protected:
    // Marks required the items that the chosen modes use (a Kassatka's
    // cloud fields only in cloud mode), and shows the marks.
    void followModes();

    BaseOstrelSettings m_ostrel;
    KassatkaSettings m_kassatka;
    LirionSettings m_lirion;
    NordekSettings m_nordek;
    QHash<QString, QVariant> m_defaults;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;

private:
    // The common items, the register types and each family's menu, with
    // their defaults.
    void build();
};

} // namespace Kkt
