#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

// The Nordek part of the register editor: the sub-menu of the "Nordek"
// register type, its defaults and a serial-port choice ("com_file") when
// the menu has one. The items come with the Nordek family; until then add()
// adds none.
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
