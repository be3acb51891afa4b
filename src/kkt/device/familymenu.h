#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "settingstree/amenu.h"

// Steps every register family's menu shares.
namespace Kkt::FamilyMenu {

// Puts each item the defaults name back to its default value.
inline void resetToDefaults(KktPrintingShared::AMenu *menu, const QHash<QString, QVariant> &defaults)
{
    if (!menu)
        return;
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        if (KktPrintingShared::AMenuItem *item = menu->byName(it.key()))
            item->setValue(it.value());
    }
}

// Offers the machine's serial ports as the choices of the named item and
// chooses the first.
inline void setSerialPortChoices(KktPrintingShared::AMenu *menu, const QString &itemName,
                                 const QList<QString> &ports)
{
    KktPrintingShared::AMenuItem *item = menu ? menu->byName(itemName) : nullptr;
    if (!item)
        return;
    item->clearVariants();
    for (const QString &port : ports) {
        const QByteArray local = port.toLocal8Bit();
        item->addMenuVariant(QString::fromUtf8(local), local);
    }
    item->setValue(ports.isEmpty() ? QString() : ports.first());
}

} // namespace Kkt::FamilyMenu
