/*
 * Fills the register editor's menu, either with the defaults of a new register or with the values
 * of a listed one. Both load() paths first rebuild the choices (legal entities, users, serial
 * ports), then lay the values over them, and end with followModes() and updateCurrMenu(). The
 * order matters, because rebuilding the choices also preselects an entity and a user.
 */
#include "services/kkt/kktsettings.h"

#include <QJsonValue>

#include "kkt/device/idevice.h"
#include "kkt/shared/nativeserialport.h"
#include "models/legalentitymodel.h"
#include "models/usermodel.h"

namespace Kkt {

// Either model may be null, which the methods below check; they are not deleted here, so they must
// outlive the editor.
KktSettings::KktSettings(LegalEntityModel *legalEntities, UserModel *users, QObject *parent)
    : BaseSettings(parent)
    , m_legalEntities(legalEntities)
    , m_users(users)
{
}

void KktSettings::loadLegalEntities()
{
    KktPrintingShared::AMenuItem *item = m_settings.byName(QStringLiteral("legal_entity_id"));
    if (!item || !m_legalEntities)
        return;
    item->clearVariants();
    const QList<LegalEntity> entities = m_legalEntities->rows();
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const LegalEntity &entity = entities.at(i);
        // The first entity is preselected, text and id together. With no entities the variants end
        // up empty and the item keeps the value it had.
        if (i == 0) {
            item->setValue(entity.name);
            item->setRealValue(entity.id);
        }
        item->addMenuVariant(entity.name, entity.id);
    }
}

bool KktSettings::hasLegalEntity(int id) const
{
    if (!m_legalEntities)
        return BaseSettings::hasLegalEntity(id);
    // 0 is refused before the look-up, so a result that merely carries id 0 never counts as a
    // match.
    return id != 0 && m_legalEntities->byId(id).id == id;
}

void KktSettings::loadUsers()
{
    KktPrintingShared::AMenuItem *item = m_settings.byName(QStringLiteral("fiscal_user_id"));
    if (!item)
        return;
    item->clearVariants();
    // Real value 0 means the current user; it is offered first and preselected, even without a
    // user model.
    item->addMenuVariant(tr("Текущий пользователь"), 0);
    item->setValue(tr("Текущий пользователь"));
    item->setRealValue(0);
    if (!m_users)
        return;
    for (const User &user : m_users->rows())
        item->addMenuVariant(QStringLiteral("%1 %2").arg(user.lastname, user.firstname), user.id);
}

void KktSettings::load()
{
    m_minUsefulLevel = Basic;
    // A new register starts from the defaults: no message of an editor
    // before it stays, in the family shown or in any other.
    for (KktPrintingShared::AMenuIterator it = m_settings.menuIterator(); it.hasNext();)
        it.next()->setErrorText(QString());
    loadLegalEntities();
    loadUsers();
    loadSerialPorts();
    startBluetoothSearch();
    const QList<QString> ports = KktPrintingShared::NativeSerialPort::instance()->availablePorts();
    m_ostrel.reset();
    m_ostrel.setAvailableSerialPorts(ports);
    m_ostrel.setStartSearchBluetooth();
    m_kassatka.reset();
    m_lirion.reset();
    m_lirion.setAvailableSerialPorts(KktPrintingShared::NativeSerialPort::instance()->availablePorts());
    m_nordek.reset();
    m_nordek.setAvailableSerialPorts(ports);
    // Defaults follow the loaders so that they replace what those preselected; a default without a
    // menu item is skipped.
    for (auto it = m_defaults.constBegin(); it != m_defaults.constEnd(); ++it) {
        if (KktPrintingShared::AMenuItem *item = m_settings.byName(it.key()))
            item->setValue(it.value());
    }
    followModes();
    updateCurrMenu();
}

void KktSettings::load(const IDevice *device)
{
    if (!device)
        return;
    m_minUsefulLevel = Basic;
    resetError();
    const QList<QString> ports = KktPrintingShared::NativeSerialPort::instance()->availablePorts();
    m_ostrel.setAvailableSerialPorts(ports);
    m_lirion.setAvailableSerialPorts(ports);
    m_ostrel.setStartSearchBluetooth();
    startBluetoothSearch();
    m_nordek.setAvailableSerialPorts(ports);
    // Must run before the device's values are set: for a device of entity 7 it would otherwise put
    // the first listed entity back.
    loadLegalEntities();
    loadUsers();
    loadSerialPorts();
    for (auto it = device->data.constBegin(); it != device->data.constEnd(); ++it)
        setValueByName(it.key(), it.value().toVariant());
    // The device's own fields come after its data, so they win over data entries of the same name.
    setValueByName(QStringLiteral("uuid"), device->uuid);
    setValueByName(QStringLiteral("type"), device->type);
    setValueByName(QStringLiteral("name"), device->name);
    setValueByName(QStringLiteral("legal_entity_id"), device->legal_entity_id);
    setValueByName(QStringLiteral("fiscal_user_id"), device->fiscal_user_id);
    followModes();
    updateCurrMenu();
}

} // namespace Kkt
