/*
 * Adds the register's connection and time-zone entries to a settings menu and hands that menu,
 * with the default values, to FamilyMenu for a reset. The menu is held as a plain pointer and is
 * not deleted here, so it must outlive its use by this object. It comes from the constructor or
 * from setVariant, and add does nothing until there is one. The defaults are keyed by the same
 * names as the menu items.
 */
#include "kkt/nordek/nordeksettings.h"

#include "kkt/device/familymenu.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace {

QString nordekLocalHost()
{
    return QHostAddress(QHostAddress::LocalHost).toString();
}

// The register's time-zone numbers 1 to 11, in this order.
const char *const nordekTimeZoneNames[] = {
    QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+2"),  QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+3"),
    QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+4"),  QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+5"),
    QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+6"),  QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+7"),
    QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+8"),  QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+9"),
    QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+10"), QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+11"),
    QT_TRANSLATE_NOOP("QObject", "Часовая зона UTC+12"),
};

} // namespace

NordekSettings::NordekSettings(KktPrintingShared::AMenu *menu)
    : m_menu(menu)
    , m_defaults{
          {QStringLiteral("interface"), QStringLiteral("TCP/IP")},
          {QStringLiteral("com_file"), QString()},
          {QStringLiteral("baud_rate"), QStringLiteral("115200")},
          {QStringLiteral("ip"), nordekLocalHost()},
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
    if (!m_menu)
        return;
    KktPrintingShared::AMenuItem *interfaceItem =
        m_menu->addMenuItem(QCoreApplication::translate("QObject", "Интерфейс"), QStringLiteral("TCP/IP"),
                            QStringLiteral("interface"), QStringLiteral("tcp/ip"), Basic, true, QString(), NoWidget);
    // The address and port are added to the TCP/IP variant, not to the main menu, so they belong
    // to that choice of interface.
    KktPrintingShared::AMenu *tcp = interfaceItem->addMenuVariant(QStringLiteral("TCP/IP"), QStringLiteral("tcp/ip"));
    tcp->addMenuItem(QCoreApplication::translate("QObject", "IP адрес"), nordekLocalHost(), QStringLiteral("ip"),
                     QVariant(), Basic, true, QString(), NoWidget);
    tcp->addMenuItem(QCoreApplication::translate("QObject", "IP порт"), QStringLiteral("32040"),
                     QStringLiteral("ip_port"), QVariant(), Basic, true, QString(), NoWidget);

    // The value 2 is the stored number of the UTC+3 shown beside it, the second name in
    // nordekTimeZoneNames.
    KktPrintingShared::AMenuItem *timeZone =
        m_menu->addMenuItem(QCoreApplication::translate("QObject", "Часовая зона"),
                            QCoreApplication::translate("QObject", "Часовая зона UTC+3"), QStringLiteral("time_zone"),
                            2, Basic, true, QString(), NoWidget);
    int number = 1;
    // Numbers follow the table's order from 1, so UTC+2 is stored as 1 and UTC+12 as 11; a name
    // put in the middle would change the meaning of numbers already stored. The table holds source
    // texts only, and they are translated here.
    for (const char *name : nordekTimeZoneNames)
        timeZone->addMenuVariant(QCoreApplication::translate("QObject", name), number++);
}

void NordekSettings::reset()
{
    Kkt::FamilyMenu::resetToDefaults(m_menu, m_defaults);
}

void NordekSettings::setAvailableSerialPorts(const QList<QString> &ports)
{
    Kkt::FamilyMenu::setSerialPortChoices(m_menu, QStringLiteral("com_file"), ports);
}
