/*
 * Fills and checks the sub-menu of one register type; apart from the default values, all state
 * lives in the menu items, which are found by their string keys. add() must run first, because the
 * other methods look the items up and create none. The cloud switch decides which fields matter:
 * isCloud() reads it, and both validate() and markRequiredByMode() follow that answer.
 */
#include "kkt/kassatka/kassatkasettings.h"

#include "kkt/device/familymenu.h"

KassatkaSettings::KassatkaSettings(KktPrintingShared::AMenu *menu)
    : m_menu(menu)
    , m_defaults{
          {QStringLiteral("address"), QStringLiteral("http://192.168.1.20")},
          {QStringLiteral("cloud_kkt"), false},
          {QStringLiteral("certificate"), QString()},
          {QStringLiteral("private_key"), QString()},
          {QStringLiteral("user_id"), QString()},
          {QStringLiteral("name_device"), QString()},
      }
{
}

void KassatkaSettings::add()
{
    if (!m_menu)
        return;
    const auto addItem = [this](const QString &label, const QVariant &value, const char *key, EUsefulTypes level,
                            bool required) {
        return m_menu->addMenuItem(label, value, QLatin1String(key), value, level, required, QString(), NoWidget);
    };
    // The address item starts empty; the preset address in m_defaults is applied by reset(), not
    // here.
    addItem(tr("Адрес кассы"), QString(), "address", Basic, true);
    if (KktPrintingShared::AMenuItem *cloud = addItem(tr("Облачная касса"), false, "cloud_kkt", Basic, false))
        cloud->addMenuVariant(QStringLiteral("true"), true);
    // Required in cloud mode only: markRequiredByMode() follows the switch.
    addItem(tr("Id пользователя"), QString(), "user_id", Basic, false);
    addItem(tr("Имя устройства"), QString(), "name_device", Basic, false);
    addItem(tr("Сертификат"), QString(), "certificate", Expert, false);
    addItem(tr("Приватный ключ"), QString(), "private_key", Expert, false);
    // The pickers are attached in a second pass by key, so these two keys must match the ones just
    // added.
    for (const char *key : {"certificate", "private_key"}) {
        if (KktPrintingShared::AMenuItem *picker = m_menu->byName(QLatin1String(key)))
            picker->setFilePicker(pemFileFilters());
    }
}

QJsonArray KassatkaSettings::pemFileFilters()
{
    return QJsonArray{QStringLiteral("Text files (*.pem)"), QStringLiteral("All files (*)")};
}

void KassatkaSettings::reset()
{
    Kkt::FamilyMenu::resetToDefaults(m_menu, m_defaults);
}

bool KassatkaSettings::validate()
{
    // A null menu looks like a missing item, so validate() then returns false.
    const auto find = [this](const char *key) { return m_menu ? m_menu->byName(QLatin1String(key)) : nullptr; };
    // Failures are collected rather than returned at once, so in cloud mode an empty address and
    // an empty device name both get their error text in one call.
    bool result = true;
    KktPrintingShared::AMenuItem *address = find("address");
    if (!address) {
        result = false;
    } else if (address->value().toString().isEmpty()) {
        address->setErrorText(tr("Не задан адрес"));
        result = false;
    }
    // Without the switch isCloud() would report a LAN register, so its absence is checked first.
    if (!find("cloud_kkt"))
        return false;
    if (!isCloud())
        return result;
    KktPrintingShared::AMenuItem *device = find("name_device");
    if (!device) {
        result = false;
    } else if (device->value().toString().isEmpty()) {
        device->setErrorText(tr("Не задано имя устройства"));
        result = false;
    }
    KktPrintingShared::AMenuItem *user = find("user_id");
    if (!user)
        return false;
    if (user->value().toString().isEmpty()) {
        user->setErrorText(tr("Не задан id пользователя"));
        return false;
    }
    return result;
}

bool KassatkaSettings::markRequiredByMode()
{
    if (!m_menu)
        return false;
    const bool inCloud = isCloud();
    bool changed = false;
    for (const char *key : {"user_id", "name_device"}) {
        KktPrintingShared::AMenuItem *item = m_menu->byName(QLatin1String(key));
        // Only a differing mark is written: after the cloud is switched on the first call returns
        // true, a second one in the same mode false.
        if (item && item->isRequired() != inCloud) {
            item->setIsRequired(inCloud);
            changed = true;
        }
    }
    return changed;
}

bool KassatkaSettings::isCloud() const
{
    const KktPrintingShared::AMenuItem *cloud = m_menu ? m_menu->byName(QStringLiteral("cloud_kkt")) : nullptr;
    return cloud && cloud->value().toBool();
}
