#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

// The Kassatka part of the register editor: the sub-menu of the "Кассатка"
// register type and its default values. The items come with the Kassatka
// family; until then add() adds none and validate() answers false (a
// missing item fails, as it does for the family).
class KassatkaSettings
{
public:
    explicit KassatkaSettings(KktPrintingShared::AMenu *menu = nullptr);

    void setVariant(KktPrintingShared::AMenu *menu) { m_menu = menu; }
    void add();
    void reset();
    // The address, and for a cloud register the user id and device name.
    bool validate();
    const QHash<QString, QVariant> &defaults() const { return m_defaults; }

private:
    KktPrintingShared::AMenu *m_menu = nullptr;
    QHash<QString, QVariant> m_defaults;
};
