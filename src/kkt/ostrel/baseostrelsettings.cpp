#include "kkt/ostrel/baseostrelsettings.h"

#include "kkt/device/familymenu.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QCoreApplication>

namespace {

QString ostrelSettingsTr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

BaseOstrelSettings::BaseOstrelSettings()
    : m_defaults{
          {QStringLiteral("Port"), QStringLiteral("USB")},
          {QStringLiteral("ComFile"), QString()},
          {QStringLiteral("BaudRate"), QStringLiteral("115200")},
          {QStringLiteral("Bits"), ostrelSettingsTr("8 бит")},
          {QStringLiteral("StopBits"), ostrelSettingsTr("1 бит")},
          {QStringLiteral("Parity"), QStringLiteral("PARITY_NO")},
          {QStringLiteral("IPAddress"), QStringLiteral("192.168.1.10")},
          {QStringLiteral("IPPort"), QStringLiteral("5555")},
          {QStringLiteral("const_connection"), true},
          {QStringLiteral("AutoDisableBluetooth"), false},
          {QStringLiteral("AutoEnableBluetooth"), true},
          {QStringLiteral("AutoMeasurementUnit"), false},
          {QStringLiteral("AutoReconnect"), true},
          {QStringLiteral("Model"), ostrelSettingsTr("Авто")},
          {QStringLiteral("OfdChannel"), ostrelSettingsTr("Авто")},
          {QStringLiteral("RemoteServerAddr"), QString()},
          {QStringLiteral("RemoteServerConnectionTimeout"), 10000},
          {QStringLiteral("SilentReboot"), ostrelSettingsTr("Не перезагружать")},
          {QStringLiteral("ValidateMarksWithFnmOnly"), false},
          {QStringLiteral("MergeReceiptItems"), ostrelSettingsTr("Не объединять")},
          {QStringLiteral("InvertCashDrawerStatus"), false},
      }
{
}

BaseOstrelSettings::BaseOstrelSettings(KktPrintingShared::AMenu *menu)
    : BaseOstrelSettings()
{
    m_variant = menu;
}

KktPrintingShared::AMenuItem *BaseOstrelSettings::item(const QString &key) const
{
    return m_variant ? m_variant->byName(key) : nullptr;
}

void BaseOstrelSettings::add()
{
    // The OSTREL items are added by the OSTREL family.
}

void BaseOstrelSettings::reset()
{
    Kkt::FamilyMenu::resetToDefaults(m_variant, m_defaults);
}

void BaseOstrelSettings::setAvailableSerialPorts(const QList<QString> &ports)
{
    Kkt::FamilyMenu::setSerialPortChoices(m_variant, QStringLiteral("ComFile"), ports);
}

void BaseOstrelSettings::setStartSearchBluetooth()
{
    if (KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress"))) {
        target->clearVariants();
        target->setLoading(true);
    }
}

void BaseOstrelSettings::addBluetoothDevices(const QBluetoothDeviceInfo &info)
{
    KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress"));
    if (target && !info.name().isEmpty())
        target->addMenuVariant(info.name(), info.address().toString());
}

void BaseOstrelSettings::setStopSearchBluetooth()
{
    if (KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress")))
        target->setLoading(false);
}

void BaseOstrelSettings::setErrorSearchBluetooth()
{
    if (KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress"))) {
        target->setErrorText(ostrelSettingsTr("Не удалось просканировать устройства"));
        target->setLoading(false);
    }
}
