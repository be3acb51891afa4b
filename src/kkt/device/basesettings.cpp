/*
 * Builds the settings tree of a register, checks the entered values and exports them as JSON. The
 * root holds the fields common to all registers, and under "type" each of the four families fills
 * its own variant through its own menu object. The tree has to be built before the current menu is
 * derived from it. Edits pass through setData(), which also updates the required marks, and
 * Bluetooth discovery feeds the Ostrel menu through slots that each end in updateVariants().
 */
#include "kkt/device/basesettings.h"

#include "kkt/device/idevice.h"
#include "kkt/shared/nativeserialport.h"

namespace Kkt {

BaseSettings::BaseSettings(QObject *parent)
    : KktPrintingShared::NVRecursiveSettingsModel(KktPrintingShared::AMenu(), parent)
{
    // Set ahead of updateCurrMenu(), which comes last because it needs the items that build()
    // creates.
    m_minUsefulLevel = Basic;
    build();
    updateCurrMenu();
}

// The captions are fixed text once built, so a language change means running build() again for
// tr() to give the new ones.
void BaseSettings::retranslate()
{
    rebuildSettings([this] { build(); });
}

void BaseSettings::build()
{
    m_defaults = {
        {QStringLiteral("uuid"), QString()},
        {QStringLiteral("name"), tr("ККТ")},
        {QStringLiteral("type"), tr("Острел")},
        {QStringLiteral("is_have_cashdraw"), false},
    };
    // The family menus hold their defaults in the language of the moment.
    m_ostrel = BaseOstrelSettings();
    m_kassatka = KassatkaSettings();
    m_lirion = LirionSettings();
    m_nordek = NordekSettings();

    // The family menus keep pointers into the root's items: the root is
    // given its final size first, so that adding to it moves nothing.
    KktPrintingShared::AMenu &root = m_settings;
    root.addMenuItem(QStringLiteral("uuid"), QString(), QStringLiteral("uuid"), QVariant(), EUsefulTypes(999), true);
    root.addMenuItem(tr("Название"), tr("ККТ"), QStringLiteral("name"), QVariant(), Basic, true);
    root.addMenuItem(tr("Юридическое лицо"), QString(), QStringLiteral("legal_entity_id"), QVariant(), Basic, true);
    root.addMenuItem(tr("Пользователь"), QString(), QStringLiteral("fiscal_user_id"), QVariant(), Basic, true);
    // The item has a shown text, which is translated, and a real value, "ostrel", which is not.
    // validate() picks the family by the real value, so it works in any language.
    root.addMenuItem(tr("Тип"), tr("Острел"), QStringLiteral("type"), QStringLiteral("ostrel"), Basic, true);
    root.addMenuItem(tr("Денежный ящик"), false, QStringLiteral("is_have_cashdraw"), QVariant(), Basic, false);

    KktPrintingShared::AMenuItem *type = root.byName(QStringLiteral("type"));
    KktPrintingShared::AMenu *ostrel = type->addMenuVariant(tr("Острел"), QStringLiteral("ostrel"));
    KktPrintingShared::AMenu *kassatka = type->addMenuVariant(tr("Кассатка"), QStringLiteral("kassatka"));
    KktPrintingShared::AMenu *lirion = type->addMenuVariant(QStringLiteral("Lirion"), QStringLiteral("lirion"));
    m_lirion.setVariant(lirion);
    // Each family menu is told its variant before add() fills it; the order is the same for all
    // four.
    m_lirion.add();
    KktPrintingShared::AMenu *nordek = type->addMenuVariant(QStringLiteral("Nordek"), QStringLiteral("nordek"));
    m_nordek.setVariant(nordek);
    m_nordek.add();
    m_ostrel.setVariant(ostrel);
    m_kassatka.setVariant(kassatka);
    m_ostrel.add();
    m_kassatka.add();
}

bool BaseSettings::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const bool result = NVRecursiveSettingsModel::setData(index, value, role);
    // Runs after the base class has stored the value, so the marks are worked out from the new
    // mode and not the previous one.
    followModes();
    return result;
}

// Any row may have changed its mark, so the whole current menu is announced: with 5 rows, from 0
// to 4. An empty menu is left out, as its last row would be -1.
void BaseSettings::followModes()
{
    if (m_kassatka.markRequiredByMode() && !m_currMenu.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_currMenu.size()) - 1), {IsRequiredRole});
}

void BaseSettings::startBluetoothSearch()
{
    // Created on the first search and reused, so the signals are connected once and a later search
    // does not report each device twice. It has no parent, and the destructor deletes it.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent();
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BaseSettings::deviceDiscovered);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &BaseSettings::deviceFinished);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, &BaseSettings::bluetoothScannerError);
    }
    m_agent->start();
}

bool BaseSettings::isBluetoothSearching() const
{
    return m_agent && m_agent->isActive();
}

BaseSettings::~BaseSettings()
{
    delete m_agent;
}

// Does nothing when the tree has no "com_port" item. Otherwise the old choices are replaced by the
// ports present now and the first becomes the value, or an empty string when there are none.
void BaseSettings::loadSerialPorts()
{
    KktPrintingShared::AMenuItem *item = m_settings.byName(QStringLiteral("com_port"));
    if (!item)
        return;
    const QList<QString> ports = KktPrintingShared::NativeSerialPort::instance()->availablePorts();
    item->clearVariants();
    // The shown text is the port name, the real value its bytes in the local 8-bit encoding.
    for (const QString &port : ports)
        item->addMenuVariant(port, port.toLocal8Bit());
    item->setValue(ports.isEmpty() ? QString() : ports.first());
}

// The register's own uuid is skipped, so saving it under an unchanged name is no clash. A new
// register has an empty uuid and is compared with every listed one that has a uuid.
bool BaseSettings::isExistName(const QList<IDevice *> &list, const QString &name, const QString &uuid) const
{
    for (const IDevice *device : list) {
        if (device->name == name && device->uuid != uuid)
            return true;
    }
    return false;
}

bool BaseSettings::isExistKktWithLegal(const QList<IDevice *> &list, int legalEntityId, const QString &uuid) const
{
    for (const IDevice *device : list) {
        if (device->legal_entity_id == legalEntityId && device->uuid != uuid)
            return true;
    }
    return false;
}

bool BaseSettings::hasLegalEntity(int id) const
{
    const KktPrintingShared::AMenuItem *legal = m_settings.byName(QStringLiteral("legal_entity_id"));
    // An invalid QVariant means that no choice carries this id.
    return legal && legal->valueByRealValue(id).isValid();
}

// Does not stop at the first error: name, legal entity and family are all checked, so that every
// wrong field gets its text in one pass. The model reset around it makes views read all rows
// again.
bool BaseSettings::validate(QList<IDevice *> list)
{
    beginResetModel();
    bool result = false;
    const KktPrintingShared::AMenuItem *uuidItem = m_settings.byName(QStringLiteral("uuid"));
    const QString uuid = uuidItem ? uuidItem->value().toString() : QString();

    if (KktPrintingShared::AMenuItem *name = m_settings.byName(QStringLiteral("name"))) {
        const QString text = name->value().toString();
        if (text.isEmpty()) {
            name->setErrorText(tr("Имя не может быть пустым"));
        } else if (isExistName(list, text, uuid)) {
            name->setErrorText(tr("Имя уже занято"));
        } else {
            result = true;
        }
    }

    KktPrintingShared::AMenuItem *legal = m_settings.byName(QStringLiteral("legal_entity_id"));
    if (!legal) {
        result = false;
    } else {
        // Typed where the point has no choices, the value is text: it
        // counts only as the id of one of the point's legal entities, and
        // is kept as that number.
        const QVariant typed = legal->realValue();
        bool numeric = false;
        const int id = typed.toInt(&numeric);
        // Blank text and "0" count as not given. "abc" is not numeric and goes on to the not-found
        // branch, as does "7" when no choice has the id 7.
        if (typed.toString().trimmed().isEmpty() || (numeric && id == 0)) {
            legal->setErrorText(tr("Необходимо указать юр.лицо"));
            result = false;
        } else if (!numeric || !hasLegalEntity(id)) {
            legal->setErrorText(tr("Юр.лицо не найдено"));
            result = false;
        } else if (isExistKktWithLegal(list, id, uuid)) {
            legal->setErrorText(tr("Юр.лицо уже занято"));
            result = false;
        } else {
            // Kept as a number because createDevice() reads this key with toInt(), which would
            // turn the text "7" into 0.
            legal->setRealValue(id);
        }
    }

    const KktPrintingShared::AMenuItem *type = m_settings.byName(QStringLiteral("type"));
    const QString family = type ? type->realValue().toString() : QString();
    // Held apart from result so that the family's check runs even when a common field has already
    // failed. It stays true for a type outside the four below.
    bool vendorOk = true;
    if (family == QLatin1String("kassatka"))
        vendorOk = m_kassatka.validate();
    else if (family == QLatin1String("ostrel"))
        vendorOk = m_ostrel.validate();
    else if (family == QLatin1String("lirion"))
        vendorOk = m_lirion.validate();
    else if (family == QLatin1String("nordek"))
        vendorOk = m_nordek.validate();
    result = result && vendorOk;
    endResetModel();
    return result;
}

QJsonObject BaseSettings::toJson()
{
    m_ostrel.setStopSearchBluetooth();
    // Exports real values and not shown texts, so the type goes out as "ostrel" and not as its
    // caption.
    return QJsonObject::fromVariantMap(m_settings.currRealSettings());
}

void BaseSettings::stopUpdater()
{
    if (m_agent)
        m_agent->stop();
    // Stopping the agent emits canceled() and not finished(), so deviceFinished() does not run and
    // the menu has to be told here.
    m_ostrel.setStopSearchBluetooth();
    updateVariants();
}

void BaseSettings::deviceDiscovered(const QBluetoothDeviceInfo &info)
{
    m_ostrel.addBluetoothDevices(info);
    updateVariants();
}

// The kind of error is not passed on; the menu only learns that the search failed.
void BaseSettings::bluetoothScannerError(QBluetoothDeviceDiscoveryAgent::Error)
{
    m_ostrel.setErrorSearchBluetooth();
    updateVariants();
}

void BaseSettings::deviceFinished()
{
    m_ostrel.setStopSearchBluetooth();
    updateVariants();
}

} // namespace Kkt
