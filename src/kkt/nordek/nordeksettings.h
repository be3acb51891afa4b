#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

// The Nordek part of the register editor: under the "Nordek" register type
// the interface (only "TCP/IP", with the register's address and port) and
// the register's time zone (UTC+2 to UTC+12, stored as 1 to 11). Serial
// registers are not offered here; a stored "com_file" and "baud_rate" (and
// another interface) still give one, and setAvailableSerialPorts fills a
// "com_file" item when the menu has one. Every entry is accepted.
class NordekSettings
{
public:
    explicit NordekSettings(KktPrintingShared::AMenu *menu = nullptr);

    // A null menu leaves the one held.
    void setVariant(KktPrintingShared::AMenu *menu);
    void add();
    void reset();
    void setAvailableSerialPorts(const QList<QString> &ports);
    // Accepts every entry.
    bool validate() { return true; }
    const QHash<QString, QVariant> &defaults() const { return m_defaults; }

private:
    KktPrintingShared::AMenu *m_menu = nullptr;
    QHash<QString, QVariant> m_defaults;
};
