#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

// The Kassatka part of the register editor: the sub-menu of the "Кассатка"
// register type with the register's address, the cloud switch, the cloud
// user id and device name, and the client certificate and key files (file
// pickers of PEM files), and their default values. The device reads the
// items' keys from the register settings JSON.
class KassatkaSettings
{
    Q_DECLARE_TR_FUNCTIONS(KassatkaSettings)

public:
    explicit KassatkaSettings(KktPrintingShared::AMenu *menu = nullptr);

    void setVariant(KktPrintingShared::AMenu *menu) { m_menu = menu; }
    // Adds the six items (address, cloud switch, user id, device name,
    // certificate, private key) to the menu.
    void add();
    // Every item back to its default: a new register is a LAN one.
    void reset();
    // The address, and for a cloud register the user id and device name.
    bool validate();
    // Marks the user id and the device name required only while the cloud
    // switch is on (only the cloud uses them); true when a mark changed.
    bool markRequiredByMode();
    // Whether the cloud switch is on: its value, which the switch shows.
    // The marks and the checks follow this one value.
    bool isCloud() const;
    const QHash<QString, QVariant> &defaults() const { return m_defaults; }
    // The name filters of the certificate and key pickers.
    static QJsonArray pemFileFilters();

private:
    KktPrintingShared::AMenu *m_menu = nullptr;
    QHash<QString, QVariant> m_defaults;
};
