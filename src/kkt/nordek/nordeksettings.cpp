#include "kkt/nordek/nordeksettings.h"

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
    if (!m_menu)
        return;
    for (auto it = m_defaults.constBegin(); it != m_defaults.constEnd(); ++it) {
        if (KktPrintingShared::AMenuItem *item = m_menu->byName(it.key()))
            item->setValue(it.value());
    }
}

void NordekSettings::setAvailableSerialPorts(const QList<QString> &ports)
{
    KktPrintingShared::AMenuItem *item = m_menu ? m_menu->byName(QStringLiteral("com_file")) : nullptr;
    if (!item)
        return;
    item->clearVariants();
    for (const QString &port : ports) {
        const QByteArray local = port.toLocal8Bit();
        item->addMenuVariant(QString::fromUtf8(local), local);
    }
    item->setValue(ports.isEmpty() ? QString() : ports.first());
}
