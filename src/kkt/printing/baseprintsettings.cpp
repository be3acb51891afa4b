/*
 * Keeps the printer editor's settings as a tree of items looked up by key, where an item carries a
 * shown text, often translated, and a real value such as "pos". build makes the tree and the
 * defaults for one language. reset and load then apply those defaults, refill the choices known
 * only at run time (departments, system printers, registers) and end with updateCurrMenu. validate
 * marks the items at fault, and toJson collects the real values; toJson does not call validate, so
 * a caller that needs checked data runs validate first.
 */
#include "kkt/printing/baseprintsettings.h"

#include <QJsonArray>

#include "kkt/device/idevice.h"
#include "kkt/device/ifactory.h"
#include "kkt/printing/iprinterdevice.h"
#include "kkt/printing/systemprinter.h"

namespace Printing {

using KktPrintingShared::AMenu;
using KktPrintingShared::AMenuItem;

namespace {

// Given only to the uuid item, which the code still reads and writes by name.
constexpr auto printSettingsHidden = EUsefulTypes(999);

// The menu under the named choice of the item of `key` in `menu`.
AMenu *printSettingsChoice(AMenu *menu, const QString &key, const QString &choice, const QVariant &realValue)
{
    // Looks only at the direct items of `menu`, not below their choices. With no such key the
    // result is null, so callers that add items to the choice test it first.
    for (AMenuItem *item : menu->currMenu()) {
        if (item->realName() == key)
            return item->addMenuVariant(choice, realValue);
    }
    return nullptr;
}

} // namespace

// Only build runs here: reset and load call the pure virtual loadDepartment, which a constructor
// can't reach in the subclass. Until one of them has run, the printer and register choices are
// empty. kktFactory may be null; loadKkts then offers no registers.
BasePrintSettings::BasePrintSettings(const Kkt::IFactory *kktFactory, QObject *parent)
    : KktPrintingShared::NVRecursiveSettingsModel(AMenu(), parent)
    , kktFactory(kktFactory)
{
    m_minUsefulLevel = Basic;
    build();
}

// build only adds to m_settings, so calling it directly on a filled tree would add the items a
// second time.
void BasePrintSettings::retranslate()
{
    rebuildSettings([this] { build(); });
}

void BasePrintSettings::build()
{
    // Choices are given here by their shown text, not their real value: "type" holds the
    // translated "ESC/POS", not "pos". The texts must therefore equal the labels passed to
    // addMenuVariant below, which is why both are made in one method and renewed together on a
    // language change.
    defaults = {
        {QStringLiteral("uuid"), QString()},
        {QStringLiteral("name"), tr("Принтер")},
        {QStringLiteral("type"), tr("ESC/POS")},
        {QStringLiteral("interface"), QStringLiteral("TCP/IP")},
        {QStringLiteral("ip_address"), defaultIpAddress},
        {QStringLiteral("ip_port"), 9100},
        {QStringLiteral("type_print"), tr("Картинкой")},
        {QStringLiteral("is_have_cashdraw"), false},
        {QStringLiteral("tape_width"), QStringLiteral("80")},
        {QStringLiteral("tape_width_pix"), QStringLiteral("512")},
        {QStringLiteral("chunks_delay_ms"), 25},
        {QStringLiteral("connect_timeout_ms"), 4000},
        {QStringLiteral("for_x_report"), false},
        {QStringLiteral("for_predcheck"), false},
        {QStringLiteral("for_department"), false},
        {QStringLiteral("for_acquring"), false},
        {QStringLiteral("for_egais"), false},
        {QStringLiteral("for_fake_fiscal"), false},
        {QStringLiteral("printer_name"), QString()},
        // The fixed-length choice (stored false), so that its label
        // height shows.
        {QStringLiteral("tape_type"), tr("Фиксированная длина")},
        {QStringLiteral("tape_height"), 60},
    };

    // The root first, at its final size: the choices below hold pointers
    // into it only while it does not grow.
    AMenu &root = m_settings;
    // The arguments are the label, the shown value, the key, the real value and the level. The
    // type item, for instance, shows "ESC/POS" while its real value is "pos".
    root.addMenuItem(QStringLiteral("uuid"), QString(), QStringLiteral("uuid"), QString(), printSettingsHidden, true);
    root.addMenuItem(tr("Название"), tr("Принтер"), QStringLiteral("name"), tr("Принтер"), Basic, true);
    root.addMenuItem(tr("Тип"), tr("ESC/POS"), QStringLiteral("type"), QStringLiteral("pos"), Basic, true);
    root.addTitle(tr("Типы отчетов"), Basic);
    root.addMenuItem(tr("Предчек"), false, QStringLiteral("for_predcheck"), false, Basic, false);
    root.addMenuItem(tr("Цех"), false, QStringLiteral("for_department"), false, Basic, false);
    root.addMenuItem(tr("Отчёты"), false, QStringLiteral("for_x_report"), false, Basic, false);
    root.addMenuItem(tr("Слип банковский (эквайринг)"), false, QStringLiteral("for_acquring"), false, Basic, false);
    root.addMenuItem(tr("Чек ЕГАИС"), false, QStringLiteral("for_egais"), false, Basic, false);
    root.addMenuItem(tr("Шаблон фискального чека"), false, QStringLiteral("for_fake_fiscal"), false, Basic, false);

    // Of the report switches only this one gets a choice, as the department switches of the
    // subclass belong under it.
    root.byName(QStringLiteral("for_department"))->addMenuVariant(QStringLiteral("false"), false);

    AMenuItem *type = root.byName(QStringLiteral("type"));
    // The menu of one type is completed before the next variant is added to `type`, so no pointer
    // into it is used after that.
    AMenu *pos = type->addMenuVariant(tr("ESC/POS"), QStringLiteral("pos"));
    pos->addMenuItem(tr("Интерфейс"), QStringLiteral("TCP/IP"), QStringLiteral("interface"), QStringLiteral("TCP/IP"),
                     Basic, true);
    pos->addMenuItem(tr("Тип печати"), tr("Картинкой"), QStringLiteral("type_print"), QStringLiteral("image"), Basic,
                     true);
    pos->addMenuItem(tr("Ширина ленты"), QStringLiteral("80"), QStringLiteral("tape_width"), 80, Basic, true);
    pos->addTitle(tr("Дополнительные настройки"), Extended);
    pos->addMenuItem(tr("Время между частями изображения, мс."), 25, QStringLiteral("chunks_delay_ms"), 25, Extended,
                     false);
    pos->addMenuItem(tr("Ожидание принтера, мс."), 4000, QStringLiteral("connect_timeout_ms"), 4000, Extended, false);
    pos->addMenuItem(tr("Денежный ящик"), false, QStringLiteral("is_have_cashdraw"), false, Basic, false);
    // Choices are attached once `pos` has its last item, for the same reason as with the root: the
    // helper returns pointers below its items.
    if (AMenu *tcp = printSettingsChoice(pos, QStringLiteral("interface"), QStringLiteral("TCP/IP"),
                                         QStringLiteral("TCP/IP"))) {
        tcp->addMenuItem(tr("IP адрес"), defaultIpAddress, QStringLiteral("ip_address"), defaultIpAddress, Basic, true);
        tcp->addMenuItem(tr("IP порт"), 9100, QStringLiteral("ip_port"), 9100, Basic, true);
    }
    if (AMenu *bluetooth = printSettingsChoice(pos, QStringLiteral("interface"), QStringLiteral("Bluetooth"),
                                               QStringLiteral("Bluetooth"))) {
        bluetooth->addMenuItem(QStringLiteral("MACAddress"), QStringLiteral("FF:FF:FF:FF:FF:FF"),
                               QStringLiteral("MACAddress"), QStringLiteral("FF:FF:FF:FF:FF:FF"), Basic, true);
    }
    printSettingsChoice(pos, QStringLiteral("type_print"), tr("Картинкой"), QStringLiteral("image"));
    printSettingsChoice(pos, QStringLiteral("type_print"), tr("Текстом"), QStringLiteral("text"));
    // The pixel width hangs under the tape width, so each width brings its own dots: 80 offers
    // just 512, and 57 below offers just 384. Both items share the key tape_width_pix.
    if (AMenu *wide = printSettingsChoice(pos, QStringLiteral("tape_width"), QStringLiteral("80"), 80)) {
        AMenuItem *pix = wide->addMenuItem(tr("Ширина ленты в пикселях"), QStringLiteral("512"), QStringLiteral("tape_width_pix"), 512,
                                           Basic, true);
        pix->addMenuVariant(QStringLiteral("512"), 512);
    }
    if (AMenu *narrow = printSettingsChoice(pos, QStringLiteral("tape_width"), QStringLiteral("57"), 57)) {
        AMenuItem *pix = narrow->addMenuItem(tr("Ширина ленты в пикселях"), QStringLiteral("384"), QStringLiteral("tape_width_pix"), 384,
                                             Basic, true);
        pix->addMenuVariant(QStringLiteral("384"), 384);
    }

    AMenu *system = type->addMenuVariant(tr("Системный принтер"), QStringLiteral("system"));
    system->addMenuItem(tr("Принтер"), QString(), QStringLiteral("printer_name"), QString(), Basic, true);

    AMenu *kkt = type->addMenuVariant(tr("ККТ принтер"), QStringLiteral("kkt"));
    AMenuItem *kktChoice =
        kkt->addMenuItem(tr("Название ККТ"), QString(), QStringLiteral("kkt_uuid"), QString(), Basic, true);
    // The choices come from loadKkts and are the registers' uuids. The empty real value set above
    // means "not chosen", which validate refuses for this type.
    kktChoice->setOnlyVariants(true);
    kkt->addMenuItem(tr("Тип печати"), tr("Картинкой"), QStringLiteral("type_print"), QStringLiteral("image"), Basic,
                     true);
    printSettingsChoice(kkt, QStringLiteral("type_print"), tr("Картинкой"), QStringLiteral("image"));
    printSettingsChoice(kkt, QStringLiteral("type_print"), tr("Текстом"), QStringLiteral("text"));

    AMenu *zpl = type->addMenuVariant(tr("ZPL"), QStringLiteral("zpl"));
    zpl->addMenuItem(tr("IP адрес"), defaultIpAddress, QStringLiteral("ip_address"), defaultIpAddress, Basic, true);
    zpl->addMenuItem(tr("IP порт"), 9100, QStringLiteral("ip_port"), 9100, Basic, true);
    // The real value is a bool, false for fixed length and true for continuous tape, so the JSON
    // doesn't depend on the translated label.
    zpl->addMenuItem(tr("Тип ленты"), tr("Фиксированная длина"), QStringLiteral("tape_type"), false, Basic, true);
    zpl->addMenuItem(tr("Ширина ленты"), 60, QStringLiteral("tape_width"), 60, Basic, true);
    zpl->addMenuItem(tr("Разрешение"), 203, QStringLiteral("dpi"), 203, Basic, true);
    zpl->addTitle(tr("Дополнительные настройки"), Extended);
    zpl->addMenuItem(tr("Ожидание принтера, мс."), 4000, QStringLiteral("connect_timeout_ms"), 4000, Extended, false);
    if (AMenu *fixed = printSettingsChoice(zpl, QStringLiteral("tape_type"), tr("Фиксированная длина"), false))
        fixed->addMenuItem(tr("Высота этикетки"), 60, QStringLiteral("tape_height"), 60, Basic, true);
    // A continuous tape has no label height.
    printSettingsChoice(zpl, QStringLiteral("tape_type"), tr("Непрерывная лента"), true);
}

void BasePrintSettings::applyDefaults()
{
    // QHash has no fixed order, so no default may rely on another having been applied before it. A
    // default whose key has no item is skipped.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (AMenuItem *item = m_settings.byName(it.key())) {
            item->setValue(it.value());
            item->setErrorText(QString());
        }
    }
}

// updateCurrMenu comes last, after the values and the choices are in place.
void BasePrintSettings::reset()
{
    m_minUsefulLevel = Basic;
    resetError();
    applyDefaults();
    loadDepartment();
    loadSystemPrinter();
    loadKkts();
    updateCurrMenu();
}

// A null device opens the form of a new printer.
void BasePrintSettings::load(const Printing::IPrinterDevice *device)
{
    if (!device) {
        reset();
        return;
    }
    m_minUsefulLevel = Basic;
    resetError();
    // The defaults go in before the printer's data, so a setting missing from an older or shorter
    // JSON shows its default instead of the value of the printer edited before.
    applyDefaults();
    const QJsonObject data = device->data;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        setValueByName(it.key(), it.value().toVariant());
    loadDepartment(device);
    loadSystemPrinter();
    loadKkts();
    // These three are fields of the device, and createDevice strips them from the data, so the
    // loop above can't be relied on to set them.
    setValueByName(QStringLiteral("uuid"), device->uuid);
    setValueByName(QStringLiteral("type"), device->type);
    setValueByName(QStringLiteral("name"), device->name);
    // loadKkts has just cleared and rebuilt the register choices, so the stored register is
    // selected again now that its choice exists. An empty uuid is left alone.
    const QString kktUuid = data.value(QLatin1String("kkt_uuid")).toString();
    if (device->type == QLatin1String("kkt") && !kktUuid.isEmpty())
        setValueByName(QStringLiteral("kkt_uuid"), kktUuid);
    updateCurrMenu();
}

void BasePrintSettings::loadSystemPrinter()
{
    AMenuItem *item = m_settings.byName(QStringLiteral("printer_name"));
    if (!item)
        return;
    // Clearing first lets this run at every opening without doubling the names. The name is both
    // the shown text and the real value.
    item->clearVariants();
    const QStringList names = SystemPrinterCatalogue::instance()->printerNames();
    for (const QString &name : names)
        item->addMenuVariant(name, name);
}

void BasePrintSettings::loadKkts()
{
    AMenuItem *item = m_settings.byName(QStringLiteral("kkt_uuid"));
    if (!item)
        return;
    // Cleared before the factory is tested, so without a factory no stale registers remain.
    item->clearVariants();
    if (!kktFactory)
        return;
    // Null rows are passed over. The real value is the uuid, so two registers of the same name
    // stay distinct.
    for (int row = 0; row < kktFactory->rowCount(); ++row) {
        const Kkt::IDevice *kkt = kktFactory->kkt(row);
        if (kkt)
            item->addMenuVariant(kkt->kktName(), kkt->uuid);
    }
}

// The comparison is exact, including case. The printer's own uuid is excepted: with "Bar" listed
// under uuid "a", saving "a" as "Bar" is allowed, while a new printer (empty uuid) named "Bar" is
// refused.
bool BasePrintSettings::isExistName(const QList<Printing::IPrinterDevice *> &list, const QString &name,
                                    const QString &uuid) const
{
    for (const IPrinterDevice *device : list)
        if (device && device->name == name && device->uuid != uuid)
            return true;
    return false;
}

// With an empty list no name can be taken; the other checks still apply.
bool BasePrintSettings::validate()
{
    return validate({});
}

bool BasePrintSettings::validate(const QList<Printing::IPrinterDevice *> &list)
{
    // The model reset makes attached views read the new error texts. Every return must come after
    // endResetModel, so the checks collect into `result`, and one pass marks all faulty items.
    beginResetModel();
    bool result = true;
    const AMenuItem *uuidItem = m_settings.byName(QStringLiteral("uuid"));
    const QString uuid = uuidItem ? uuidItem->value().toString() : QString();
    if (AMenuItem *name = m_settings.byName(QStringLiteral("name"))) {
        const QString text = name->value().toString();
        if (text.isEmpty()) {
            name->setErrorText(tr("Имя не может быть пустым"));
            result = false;
        } else if (isExistName(list, text, uuid)) {
            name->setErrorText(tr("Имя уже занято"));
            result = false;
        }
    }
    // Compares the real value, since the shown type is translated. The register and system printer
    // are required only for their own type: a "pos" printer passes with both empty.
    const AMenuItem *type = m_settings.byName(QStringLiteral("type"));
    const QString typeValue = type ? type->realValue().toString() : QString();
    AMenuItem *kkt = m_settings.byName(QStringLiteral("kkt_uuid"));
    if (typeValue == QLatin1String("kkt") && kkt && kkt->realValue().toString().isEmpty()) {
        kkt->setErrorText(tr("Выберите ККТ"));
        result = false;
    }
    AMenuItem *printer = m_settings.byName(QStringLiteral("printer_name"));
    if (typeValue == QLatin1String("system") && printer && printer->realValue().toString().isEmpty()) {
        printer->setErrorText(tr("Выберите принтер"));
        result = false;
    }
    endResetModel();
    return result;
}

QJsonObject BasePrintSettings::toJson()
{
    QJsonObject json = QJsonObject::fromVariantMap(m_settings.currRealSettings());
    QJsonArray departments;
    // The list of keys is a copy, so entries can be removed from `json` during the loop. The keys
    // come sorted as text, so department 10 precedes department 2.
    const QStringList keys = json.keys();
    for (const QString &key : keys) {
        const QRegularExpressionMatch match = departmentKeyRegex.match(key);
        if (!match.hasMatch())
            continue;
        bool fits = false;
        // Switches that are off are dropped too: for_department_id_3 true and for_department_id_5
        // false give [3], and neither key stays. Digits too large for an int give 0.
        const int id = match.captured(1).toInt(&fits);
        if (json.value(key).toBool())
            departments.append(fits ? id : 0);
        json.remove(key);
    }
    // Inserted even when empty, so the key is present for every printer type.
    json.insert(QStringLiteral("dapartment_ids"), departments);
    return json;
}

} // namespace Printing
