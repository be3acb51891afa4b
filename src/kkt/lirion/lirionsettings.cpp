#include "kkt/lirion/lirionsettings.h"

#include "kkt/device/familymenu.h"

#include <QCoreApplication>

namespace {

QString lirionSettingsTr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

LirionSettings::LirionSettings(KktPrintingShared::AMenu *menu)
    : m_menu(menu)
    , m_defaults{
          {QStringLiteral("Port"), QStringLiteral("COM")},
          {QStringLiteral("ComFile"), QString()},
          {QStringLiteral("BaudRate"), QStringLiteral("115200")},
          {QStringLiteral("IPAddress"), QStringLiteral("192.168.1.30")},
          {QStringLiteral("IPPort"), QStringLiteral("7778")},
      }
{
}

void LirionSettings::setVariant(KktPrintingShared::AMenu *menu)
{
    if (menu)
        m_menu = menu;
}

void LirionSettings::add()
{
    // The Lirion items are added by the Lirion family.
}

void LirionSettings::reset()
{
    Kkt::FamilyMenu::resetToDefaults(m_menu, m_defaults);
}

void LirionSettings::setAvailableSerialPorts(const QList<QString> &ports)
{
    Kkt::FamilyMenu::setSerialPortChoices(m_menu, QStringLiteral("ComFile"), ports);
}

bool LirionSettings::validate()
{
    KktPrintingShared::AMenuItem *address = m_menu ? m_menu->byName(QStringLiteral("IPAddress")) : nullptr;
    KktPrintingShared::AMenuItem *port = m_menu ? m_menu->byName(QStringLiteral("IPPort")) : nullptr;
    bool addressOk = false;
    if (address) {
        if (address->value().toString().isEmpty())
            address->setErrorText(lirionSettingsTr("Не задан IP адресс"));
        else
            addressOk = true;
    }
    if (!port)
        return false;
    if (port->value().toString().isEmpty()) {
        port->setErrorText(lirionSettingsTr("Не задан порт"));
        return false;
    }
    return addressOk;
}
