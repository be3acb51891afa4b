#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

// The Lirion part of the register editor: the sub-menu of the "Lirion"
// register type with the interface ("Port": "COM" or "TCP/IP"), the serial
// port ("ComFile", one of the machine's ports) and its speed ("BaudRate",
// stored as a number), or the register's LAN address ("IPAddress") and TCP
// port ("IPPort"); their defaults, and the check that a LAN address and a
// port are given (whatever the interface; a missing item fails).
class LirionSettings
{
    Q_DECLARE_TR_FUNCTIONS(LirionSettings)

public:
    explicit LirionSettings(KktPrintingShared::AMenu *menu = nullptr);

    // A null menu leaves the one held.
    void setVariant(KktPrintingShared::AMenu *menu);
    void add();
    void reset();
    void setAvailableSerialPorts(const QList<QString> &ports);
    // The LAN address and the port are given.
    bool validate();
    const QHash<QString, QVariant> &defaults() const { return m_defaults; }

private:
    KktPrintingShared::AMenu *m_menu = nullptr;
    QHash<QString, QVariant> m_defaults;
};
