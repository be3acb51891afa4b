/*
 * Builds the Lirion branch of the settings menu and reads the user's entries back from it. The
 * menu is borrowed from the caller, and the methods reach its items by name, so the names given in
 * add() must match the keys of the defaults and the names that validate() and
 * setAvailableSerialPorts() look up. add() is meant to run first, because the other steps work on
 * the items it creates. Without a menu, add() does nothing and validate() returns false.
 */
#include "kkt/lirion/lirionsettings.h"

#include "kkt/device/familymenu.h"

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
    if (!m_menu)
        return;
    KktPrintingShared::AMenuItem *port =
        m_menu->addMenuItem(tr("Интерфейс"), QStringLiteral("COM"), QStringLiteral("Port"), QVariant(),
                            Basic, true, QString(), NoWidget);
    // Each choice stores its own name, so that a stored register opens on
    // the interface it was saved with.
    KktPrintingShared::AMenu *serial = port->addMenuVariant(QStringLiteral("COM"), QStringLiteral("COM"));
    KktPrintingShared::AMenuItem *comFile = serial->addMenuItem(tr("COM порт"), QString(),
                                                                QStringLiteral("ComFile"), QString(), Basic, true,
                                                                QString(), NoWidget);
    // No choices are added here: setAvailableSerialPorts() supplies them later under the same
    // "ComFile" name.
    comFile->setOnlyVariants(true);
    KktPrintingShared::AMenuItem *baudRate =
        serial->addMenuItem(tr("Скорость передачи данных"), QStringLiteral("115200"),
                            QStringLiteral("BaudRate"), 115200, Extended, true, QString(), NoWidget);
    // The label is text but the stored value is an int, so picking "9600" stores the number 9600.
    for (const int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        baudRate->addMenuVariant(QString::number(rate), rate);

    KktPrintingShared::AMenu *tcp = port->addMenuVariant(QStringLiteral("TCP/IP"), QStringLiteral("TCP/IP"));
    tcp->addMenuItem(tr("IP адрес"), QStringLiteral("192.168.1.10"), QStringLiteral("IPAddress"),
                     QStringLiteral("192.168.1.10"), Basic, true, QString(), NoWidget);
    tcp->addMenuItem(tr("IP порт"), QStringLiteral("7778"), QStringLiteral("IPPort"),
                     QStringLiteral("7778"), Extended, true, QString(), NoWidget);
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
    // Both items are looked up before any check, so one call can mark both fields: with an empty
    // address and an empty port, each gets its own error text and the result is false.
    KktPrintingShared::AMenuItem *address = m_menu ? m_menu->byName(QStringLiteral("IPAddress")) : nullptr;
    KktPrintingShared::AMenuItem *port = m_menu ? m_menu->byName(QStringLiteral("IPPort")) : nullptr;
    bool addressOk = false;
    if (address) {
        if (address->value().toString().isEmpty())
            address->setErrorText(tr("Не задан IP адресс"));
        else
            addressOk = true;
    }
    // A missing port item has nowhere to show an error, so the check fails without a message; an
    // address error set above stays.
    if (!port)
        return false;
    if (port->value().toString().isEmpty()) {
        port->setErrorText(tr("Не задан порт"));
        return false;
    }
    return addressOk;
}
