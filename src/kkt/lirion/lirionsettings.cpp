#include "kkt/lirion/lirionsettings.h"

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
    if (!m_menu)
        return;
    for (auto it = m_defaults.constBegin(); it != m_defaults.constEnd(); ++it) {
        if (KktPrintingShared::AMenuItem *item = m_menu->byName(it.key()))
            item->setValue(it.value());
    }
}

void LirionSettings::setAvailableSerialPorts(const QList<QString> &ports)
{
    KktPrintingShared::AMenuItem *item = m_menu ? m_menu->byName(QStringLiteral("ComFile")) : nullptr;
    if (!item)
        return;
    item->clearVariants();
    for (const QString &port : ports) {
        const QByteArray local = port.toLocal8Bit();
        item->addMenuVariant(QString::fromUtf8(local), local);
    }
    item->setValue(ports.isEmpty() ? QString() : ports.first());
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
