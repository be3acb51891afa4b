#include "kkt/nordek/nordeksettings.h"

#include "kkt/device/familymenu.h"

NordekSettings::NordekSettings(KktPrintingShared::AMenu *menu)
    : m_menu(menu)
    , m_defaults{
          {QStringLiteral("com_file"), QString()},
          {QStringLiteral("baud_rate"), QStringLiteral("115200")},
          {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
          {QStringLiteral("ip_port"), QStringLiteral("32040")},
          {QStringLiteral("time_zone"), 2},
      }
{
}

void NordekSettings::setVariant(KktPrintingShared::AMenu *menu)
{
    if (menu)
        m_menu = menu;
}

void NordekSettings::add()
{
    // The Nordek items are added by the Nordek family.
}

void NordekSettings::reset()
{
    Kkt::FamilyMenu::resetToDefaults(m_menu, m_defaults);
}

void NordekSettings::setAvailableSerialPorts(const QList<QString> &ports)
{
    Kkt::FamilyMenu::setSerialPortChoices(m_menu, QStringLiteral("com_file"), ports);
}
