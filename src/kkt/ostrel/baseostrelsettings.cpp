/*
 * Builds the settings menu for an OSTREL register and updates it while serial ports and Bluetooth
 * devices are being looked up. The add method fills the menu given to the constructor, placing the
 * items of each interface under its choice, and reset passes that menu and the default values to
 * the shared helper. The other methods find an item by its key and change its choices, loading
 * state or error text. The keys hold these parts together, so a key must be spelled alike in the
 * defaults, in add and in the lookups. Without a menu, add does nothing.
 */
#include "kkt/ostrel/baseostrelsettings.h"

#include "kkt/device/familymenu.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>

// Where a setting is a list of choices, the default is the text shown for the choice, not the
// value behind it: StopBits holds "1 бит", while its value in add is 0. The translated texts are
// fixed in the language active when the object is built.
BaseOstrelSettings::BaseOstrelSettings()
    : m_defaults{
          {QStringLiteral("Port"), QStringLiteral("USB")},
          {QStringLiteral("ComFile"), QString()},
          {QStringLiteral("BaudRate"), QStringLiteral("115200")},
          {QStringLiteral("Bits"), tr("8 бит")},
          {QStringLiteral("StopBits"), tr("1 бит")},
          {QStringLiteral("Parity"), QStringLiteral("PARITY_NO")},
          {QStringLiteral("IPAddress"), QStringLiteral("192.168.1.10")},
          {QStringLiteral("IPPort"), QStringLiteral("5555")},
          {QStringLiteral("const_connection"), true},
          {QStringLiteral("AutoDisableBluetooth"), false},
          {QStringLiteral("AutoEnableBluetooth"), true},
          {QStringLiteral("AutoMeasurementUnit"), false},
          {QStringLiteral("AutoReconnect"), true},
          {QStringLiteral("Model"), tr("Авто")},
          {QStringLiteral("OfdChannel"), tr("Авто")},
          {QStringLiteral("RemoteServerAddr"), QString()},
          {QStringLiteral("RemoteServerConnectionTimeout"), 10000},
          {QStringLiteral("SilentReboot"), tr("Не перезагружать")},
          {QStringLiteral("ValidateMarksWithFnmOnly"), false},
          {QStringLiteral("MergeReceiptItems"), tr("Не объединять")},
          {QStringLiteral("InvertCashDrawerStatus"), false},
      }
{
}

// Delegating to the default constructor fills m_defaults before the menu is attached, so both ways
// of construction share one table.
BaseOstrelSettings::BaseOstrelSettings(KktPrintingShared::AMenu *menu)
    : BaseOstrelSettings()
{
    m_variant = menu;
}

KktPrintingShared::AMenuItem *BaseOstrelSettings::item(const QString &key) const
{
    // The result is null when there is no menu, so callers test it before use.
    return m_variant ? m_variant->byName(key) : nullptr;
}

void BaseOstrelSettings::add()
{
    using KktPrintingShared::AMenu;
    using KktPrintingShared::AMenuItem;
    if (!m_variant)
        return;
    AMenu &root = *m_variant;

    root.addTitle(tr("Версия драйвера %1").arg(version()), Basic);

    // The interface and the items of each choice. A pointer into a list
    // lasts only until that list grows: each is used before the next item
    // joins its list.
    AMenuItem *port = root.addMenuItem(tr("Интерфейс"), QStringLiteral("USB"), QStringLiteral("Port"), 1, Basic, true);
    // A choice pairs a shown text with a value. The item above starts with "USB" and 1, the same
    // pair as this choice, and the two have to stay in step.
    port->addMenuVariant(QStringLiteral("USB"), 1);
    // This pointer leads into the port item's list of choices, so everything for COM must be added
    // before the TCP/IP choice joins that list further down.
    AMenu *com = port->addMenuVariant(QStringLiteral("COM"), 0);
    // No port names are added here; setAvailableSerialPorts supplies them later through the
    // ComFile key.
    com->addMenuItem(tr("COM порт"), QString(), QStringLiteral("ComFile"), QString(), Basic, true)->setOnlyVariants(true);
    AMenuItem *baud = com->addMenuItem(tr("Скорость передачи данных"), QStringLiteral("115200"), QStringLiteral("BaudRate"),
                                       115200, Extended, true);
    // The text and the value come from the same number, so 9600 is shown as "9600" and carried as
    // the integer 9600.
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        baud->addMenuVariant(QString::number(rate), rate);
    // The values of Bits are strings, "7" and "8", while those of the next two items are integers.
    AMenuItem *bits = com->addMenuItem(tr("Биты данных"), tr("8 бит"), QStringLiteral("Bits"), QStringLiteral("8"), Extended, true);
    bits->addMenuVariant(tr("7 бит"), QStringLiteral("7"));
    bits->addMenuVariant(tr("8 бит"), QStringLiteral("8"));
    AMenuItem *stop = com->addMenuItem(tr("Число стоп битов"), tr("1 бит"), QStringLiteral("StopBits"), 0, Extended, true);
    // The value is a position, not a number of bits: 0 is one stop bit, 1 is one and a half, and 2
    // is two.
    stop->addMenuVariant(tr("1 бит"), 0);
    stop->addMenuVariant(tr("1.5 бита"), 1);
    stop->addMenuVariant(tr("2 бита"), 2);
    AMenuItem *parity = com->addMenuItem(tr("Четность"), QStringLiteral("PARITY_NO"), QStringLiteral("Parity"), 0, Extended, true);
    // The place in the array is the value of the choice, PARITY_NO being 0 and PARITY_EVEN 2, so
    // reordering the names would change what a selection means. The loop's limit of 5 has to
    // follow the array's length.
    const char *parities[] = {"PARITY_NO", "PARITY_ODD", "PARITY_EVEN", "PARITY_MARK", "PARITY_SPACE"};
    for (int i = 0; i < 5; ++i)
        parity->addMenuVariant(QLatin1String(parities[i]), i);

    // The address is read from the defaults so that a new menu and a reset agree. The port 5555 is
    // written out both here and in the constructor, and a change must be made in both.
    const QString address = m_defaults.value(QStringLiteral("IPAddress")).toString();
    // From here on the COM pointer must no longer be used, as this call makes the port item's list
    // grow; the same holds for this pointer once Bluetooth is added.
    AMenu *tcp = port->addMenuVariant(QStringLiteral("TCP/IP"), 2);
    tcp->addMenuItem(tr("IP адрес"), address, QStringLiteral("IPAddress"), address, Basic, true);
    tcp->addMenuItem(tr("IP порт"), QStringLiteral("5555"), QStringLiteral("IPPort"), QStringLiteral("5555"), Extended, true);
    tcp->addMenuItem(tr("Постоянное подключение"), true, QStringLiteral("const_connection"), true, Basic, true);

    AMenu *bluetooth = port->addMenuVariant(QStringLiteral("Bluetooth"), 3);
    // The choices come from addBluetoothDevices during a search, which finds this item by its
    // MACAddress key.
    bluetooth->addMenuItem(tr("MAC-адрес"), QStringLiteral("FF:FF:FF:FF:FF:FF"), QStringLiteral("MACAddress"),
                           QStringLiteral("FF:FF:FF:FF:FF:FF"), Basic, true)
        ->setOnlyVariants(true);

    // The driver's further settings.
    root.addTitle(tr("Дополнительные настройки"), Expert);
    root.addMenuItem(tr("Автовыключение Bluetooth"), false, QStringLiteral("AutoDisableBluetooth"), false, Expert, false);
    root.addMenuItem(tr("Автовключение Bluetooth"), true, QStringLiteral("AutoEnableBluetooth"), true, Expert, false);
    root.addMenuItem(tr("Автоматически подавать реквизит \"Мера количества\" (2108) на позицию"), false,
                     QStringLiteral("AutoMeasurementUnit"), false, Expert, false);
    root.addMenuItem(tr("Автоматически восстанавливать связь с ККТ при обрыве соединения"), true,
                     QStringLiteral("AutoReconnect"), true, Expert, false);
    // A switch of this program's own, under a key no driver setting has.
    root.addMenuItem(tr("Путь к БД документов"), false, QStringLiteral("UseDocumentsDb"), false, Expert, false);

    AMenuItem *model = root.addMenuItem(tr("Модель"), tr("Авто"), QStringLiteral("Model"), 500, Expert, false,
                                        tr("Указывать не обязательно, определяется автоматически"));
    // The automatic choice repeats the item's starting pair, its text and 500, and stands ahead of
    // the named models.
    model->addMenuVariant(tr("Авто"), 500);
    // Model names are the maker's; the catalogue spells them in the other language.
    const QList<QPair<const char *, int>> models{
        {QT_TR_NOOP("ОСТРЕЛ 1Ф"), 93}, {QT_TR_NOOP("ОСТРЕЛ 11Ф"), 67}, {QT_TR_NOOP("ОСТРЕЛ 15Ф"), 78},
        {QT_TR_NOOP("ОСТРЕЛ 20Ф"), 81}, {QT_TR_NOOP("ОСТРЕЛ 22Ф ОСТРЕЛ 22Ф (ОСТРЕЛ FPrint-22ПТК)"), 63},
        {QT_TR_NOOP("ОСТРЕЛ 22 v2 Ф"), 95}, {QT_TR_NOOP("ОСТРЕЛ 25Ф"), 57}, {QT_TR_NOOP("ОСТРЕЛ 27Ф"), 87},
        {QT_TR_NOOP("ОСТРЕЛ 30Ф"), 61}, {QT_TR_NOOP("ОСТРЕЛ 35Ф"), 97}, {QT_TR_NOOP("ОСТРЕЛ 42ФС;"), 77},
        {QT_TR_NOOP("ОСТРЕЛ 50Ф;"), 80}, {QT_TR_NOOP("ОСТРЕЛ 52Ф"), 64}, {QT_TR_NOOP("ОСТРЕЛ 55Ф"), 62},
        {QT_TR_NOOP("ОСТРЕЛ 55 v2 Ф"), 66}, {QT_TR_NOOP("ОСТРЕЛ 60Ф"), 75}, {QT_TR_NOOP("ОСТРЕЛ 77Ф"), 69},
        {QT_TR_NOOP("ОСТРЕЛ 90Ф"), 72}, {QT_TR_NOOP("ОСТРЕЛ 91Ф"), 82}, {QT_TR_NOOP("ОСТРЕЛ 92Ф"), 84},
        {QT_TR_NOOP("ОСТРЕЛ Sigma 10"), 86}, {QT_TR_NOOP("ОСТРЕЛ Sigma 7Ф"), 90}, {QT_TR_NOOP("ОСТРЕЛ Sigma 8Ф"), 91},
        {QT_TR_NOOP("Казначей ФА"), 76}, {QT_TR_NOOP("ОСТРЕЛ 42ФА"), 70}, {QT_TR_NOOP("ОСТРЕЛ СТБ 6Ф"), 92},
        {QT_TR_NOOP("Подключение к Sigma"), 99999},
    };
    // QT_TR_NOOP only marks the names for the translation catalogue; the translation itself
    // happens here, when the menu is filled. The numbers follow no order, so a model can be moved
    // in the list as long as it keeps its own number.
    for (const auto &entry : models)
        model->addMenuVariant(tr(entry.first), entry.second);

    AMenuItem *ofd = root.addMenuItem(tr("Канал для обмена с ОФД"), 2, QStringLiteral("OfdChannel"), 2, Expert, false);
    ofd->addMenuVariant(tr("Не активировать обмен с ОФД средствами драйвера"), 0);
    ofd->addMenuVariant(tr("Авто"), 2);
    root.addMenuItem(tr("Адрес сервера удалённого доступа"), QString(), QStringLiteral("RemoteServerAddr"), QString(),
                     Expert, false);
    root.addMenuItem(tr("Таймаут подключения к серверу удалённого доступа"), 10000,
                     QStringLiteral("RemoteServerConnectionTimeout"), 10000, Expert, false);
    AMenuItem *reboot = root.addMenuItem(tr("Тихая перезагрузка"), tr("Не перезагружать"), QStringLiteral("SilentReboot"),
                                         0, Expert, false);
    reboot->addMenuVariant(tr("Не перезагружать"), 0);
    reboot->addMenuVariant(tr("После закрытия смены"), 1);
    reboot->addMenuVariant(tr("До открытия смены"), 2);
    root.addMenuItem(tr("Выполнять проверку КМ средствами драйвера"), false, QStringLiteral("ValidateMarksWithFnmOnly"),
                     false, Expert, false);
    AMenuItem *merge = root.addMenuItem(tr("Объединять позиции в ПФ чека"), 0, QStringLiteral("MergeReceiptItems"), 0,
                                        Extended, false);
    merge->addMenuVariant(tr("Не объединять"), 0);
    merge->addMenuVariant(tr("Объединять"), 1);
    merge->addMenuVariant(tr("Объединять только КМ"), 2);
    root.addMenuItem(tr("Инвертировать состояние денежного ящика"), false, QStringLiteral("InvertCashDrawerStatus"),
                     false, Extended, false);
    AMenuItem *zone = root.addMenuItem(tr("Часовая зона"), tr("Часовая зона устройства"), QStringLiteral("TimeZone"), 0,
                                       Extended, true);
    zone->addMenuVariant(tr("Часовая зона устройства"), 0);
    // Zero is taken by the device's own zone, so the offsets are numbered from 1: UTC+2 has the
    // value 1, UTC+3 has 2 and UTC+12 has 11. The value is therefore one less than the offset in
    // hours.
    for (int hours = 2; hours <= 12; ++hours)
        zone->addMenuVariant(tr("Часовая зона UTC+%1").arg(hours), hours - 1);
}

void BaseOstrelSettings::reset()
{
    // The helper receives the table as it stands, with shown texts for the choices, so a reworded
    // choice in add needs the same wording in the constructor.
    Kkt::FamilyMenu::resetToDefaults(m_variant, m_defaults);
}

void BaseOstrelSettings::setAvailableSerialPorts(const QList<QString> &ports)
{
    Kkt::FamilyMenu::setSerialPortChoices(m_variant, QStringLiteral("ComFile"), ports);
}

void BaseOstrelSettings::setStartSearchBluetooth()
{
    if (KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress"))) {
        // Results of an earlier search are removed first, so the list holds only what the new
        // search finds. The loading state set here lasts until the search is reported as stopped
        // or failed.
        target->clearVariants();
        target->setLoading(true);
    }
}

void BaseOstrelSettings::addBluetoothDevices(const QBluetoothDeviceInfo &info)
{
    KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress"));
    // Devices without a name are left out, since the name is the text the user would choose by.
    // The address is the value behind it, which keeps two devices with the same name apart.
    if (target && !info.name().isEmpty())
        target->addMenuVariant(info.name(), info.address().toString());
}

void BaseOstrelSettings::setStopSearchBluetooth()
{
    // Only the loading state ends; the devices found so far remain as choices.
    if (KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress")))
        target->setLoading(false);
}

void BaseOstrelSettings::setErrorSearchBluetooth()
{
    if (KktPrintingShared::AMenuItem *target = item(QStringLiteral("MACAddress"))) {
        target->setErrorText(tr("Не удалось просканировать устройства"));
        // A failed search must end the loading state too, or the item would go on showing a search
        // in progress beside the error text.
        target->setLoading(false);
    }
}
