#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

// The Lirion part of the register editor: the sub-menu of the "Lirion"
// register type, its defaults and its serial-port choice ("ComFile"). The
// items come with the Lirion family; until then add() adds none and
// validate() answers false (a missing item fails, as it does for the
// family).
class LirionSettings
{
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
