#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

class QBluetoothDeviceInfo;

// The OSTREL part of the register editor: the sub-menu of the "Острел"
// register type with the OSTREL driver's own setting names as keys (the
// interface "Port" with the items of each choice, then the driver's further
// settings), its default values for a new register, its serial-port choice
// ("ComFile") and its Bluetooth MAC-address choice ("MACAddress"). The
// driver library itself is never loaded here. add() appends the items once
// (it does not clear the menu); the operations that look items up do
// nothing while the menu has no such item.
class BaseOstrelSettings
{
    Q_DECLARE_TR_FUNCTIONS(BaseOstrelSettings)

public:
    BaseOstrelSettings();
    explicit BaseOstrelSettings(KktPrintingShared::AMenu *menu);

    void setVariant(KktPrintingShared::AMenu *menu) { m_variant = menu; }
    void add();
    // Writes the defaults into the items of those keys; keys without an
    // item are skipped.
    void reset();
    // The OSTREL part never blocks saving.
    bool validate() { return true; }
    void setAvailableSerialPorts(const QList<QString> &ports);
    void setStartSearchBluetooth();
    void addBluetoothDevices(const QBluetoothDeviceInfo &info);
    void setStopSearchBluetooth();
    void setErrorSearchBluetooth();

    static QString version() { return QStringLiteral("10.10.8.0"); }
    const QHash<QString, QVariant> &defaults() const { return m_defaults; }

private:
    KktPrintingShared::AMenuItem *item(const QString &key) const;

    KktPrintingShared::AMenu *m_variant = nullptr;
    QHash<QString, QVariant> m_defaults;
};
