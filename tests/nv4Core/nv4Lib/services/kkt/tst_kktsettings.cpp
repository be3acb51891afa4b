/*
 * Tests the editor of a cash register's settings, both as the list model a form shows and as the
 * JSON it yields. Values go in through a load, a write by key or an edit of a row, and the checks
 * read them back from the JSON, the validation result and the row roles. The editor tests draw on
 * two legal entities and one user from a temporary database, rebuilt before each run together with
 * the environment that owns the models. One test instead drives the settings classes of four
 * register families directly, on menus it builds itself.
 */
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "fakekktdevice.h"
#include "outboxtestsupport.h"
#include "testsupport.h"

#include "kkt/kassatka/kassatkasettings.h"
#include "kkt/lirion/lirionsettings.h"
#include "kkt/nordek/nordeksettings.h"
#include "kkt/ostrel/baseostrelsettings.h"
#include "appcore/appenv.h"
#include "models/legalentitymodel.h"
#include "models/usermodel.h"
#include "services/kkt/kktsettings.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Matches the title the form shows, not the key used in the JSON. A missing row gives "<no row>",
// so a caller expecting an empty text also proves that the row is there.
QString errorOf(const KktPrintingShared::NVRecursiveSettingsModel &model, const QString &key)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (index.data(KktPrintingShared::NVRecursiveSettingsModel::NameRole).toString() == key)
            return index.data(KktPrintingShared::NVRecursiveSettingsModel::ErrorTextRole).toString();
    }
    return QStringLiteral("<no row>");
}

// The row of the model titled `name`, or an invalid index.
QModelIndex rowOf(const KktPrintingShared::NVRecursiveSettingsModel &model, const QString &name)
{
    // Callers look the row up afresh for each edit or read, since a QModelIndex must not be kept
    // across changes to the model's rows.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (index.data(KktPrintingShared::NVRecursiveSettingsModel::NameRole).toString() == name)
            return index;
    }
    return {};
}

// The caller owns the device and must keep it alive while its raw pointer is passed to load or
// validate. Fields not set here keep the fake's own defaults.
std::unique_ptr<kkttest::FakeKktDevice> listed(const QString &uuid, const QString &name, int legalEntityId)
{
    auto device = std::make_unique<kkttest::FakeKktDevice>();
    device->uuid = uuid;
    device->name = name;
    device->legal_entity_id = legalEntityId;
    return device;
}

} // namespace

// Qt Test runs init and cleanup around each test, and around each data row of a test that has a
// _data slot, so no row sees the models of another.
class TstKktSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void newRegisterDefaults();
    void validatesAgainstTheList_data();
    void validatesAgainstTheList();
    void typedLegalEntity_data();
    void typedLegalEntity();
    void loadsAListedRegister();
    void familyMenusDefaultsPortsAndChecks();
    void kassatkaCloudFieldsRequiredInCloudModeOnly();
    void newEditorStartsFromTheDefaults();

private:
    // Declared before m_env, so that plain destruction also releases the environment first, in the
    // order cleanup uses.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    // Both pointers are borrowed from m_env: they dangle once cleanup resets it, until the next
    // init sets them again.
    LegalEntityModel *m_legal = nullptr;
    UserModel *m_users = nullptr;
};

void TstKktSettings::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(m_db->db(), {"legal_entity", "user_general"}));
    // The tests rely on these ids: 10 is what a new register is given, 20 is the other choice, and
    // 1 must stay absent for the typed id that is refused.
    QVERIFY(testsupport::insertRow(m_db->db(), "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}));
    QVERIFY(testsupport::insertRow(m_db->db(), "legal_entity", {{"id", 20}, {"uuid", "le-20"}, {"name", "ООО Второе"}}));
    QVERIFY(testsupport::insertRow(m_db->db(), "user_general",
                                   {{"id", 2}, {"firstname", "Иван"}, {"lastname", "Иванов"}, {"pin", "2"}}));
    m_env = std::make_unique<AppEnv>();
    m_legal = &m_env->legalEntityModel;
    m_users = &m_env->userModel;
    QVERIFY(waitForFinished(m_legal->update()));
    QVERIFY(waitForFinished(m_users->update()));
    // The row counts are polled with the event loop running, so rows may still arrive shortly
    // after the updates have finished.
    QTRY_COMPARE(m_users->rowCount(), 1);
    QTRY_COMPARE(m_legal->rowCount(), 2);
}

void TstKktSettings::cleanup()
{
    // The environment goes before the database, the reverse of init, so its models are gone by the
    // time the database is.
    m_env.reset();
    m_db.reset();
}

void TstKktSettings::newRegisterDefaults()
{
    Kkt::KktSettings settings(m_legal, m_users);
    // Raised first so that the Basic found below proves that load resets the level, not just that
    // it started there.
    settings.setMinUsefulLevel(Expert);
    settings.load();
    QCOMPARE(settings.minUsefulLevel(), Basic);
    const QJsonObject json = settings.toJson();
    // The fallback is returned when the key is missing or not a string, so an empty result proves
    // that a new register carries an empty uuid. The -1 fallback for fiscal_user_id works the same
    // way for a stored 0.
    QCOMPARE(json.value("uuid").toString("<none>"), QString());
    QCOMPARE(json.value("name").toString(), QStringLiteral("ККТ"));
    QCOMPARE(json.value("type").toString(), QStringLiteral("ostrel"));
    QCOMPARE(json.value("legal_entity_id").toInt(), 10);
    QCOMPARE(json.value("fiscal_user_id").toInt(-1), 0);
    QVERIFY(json.value("is_have_cashdraw").isBool());
    // The uuid is part of the values, never a row of the form.
    QCOMPARE(errorOf(settings, "uuid"), QStringLiteral("<no row>"));
    QCOMPARE(errorOf(settings, "Название"), QString());
    // Each test that builds this editor ends with this call, while the models the editor was given
    // still exist.
    settings.stopUpdater();
}

void TstKktSettings::validatesAgainstTheList_data()
{
    QTest::addColumn<QString>("name");
    // A choice, not an id: 0 stands for legal entity 10, which register "a" holds, and 1 for legal
    // entity 20, which is free.
    QTest::addColumn<int>("legalRow");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("legalError");
    QTest::newRow("free") << "Касса 3" << 1 << "" << true << "" << "";
    QTest::newRow("empty name") << "" << 1 << "" << false << "Имя не может быть пустым" << "";
    QTest::newRow("taken name") << "Касса 1" << 1 << "" << false << "Имя уже занято" << "";
    // The edited uuid equals that of register "a", so its name and legal entity 10 are not
    // compared with themselves and both pass.
    QTest::newRow("own name") << "Касса 1" << 0 << "a" << true << "" << "";
    QTest::newRow("taken legal entity") << "Касса 3" << 0 << "" << false << "" << "Юр.лицо уже занято";
    // Being "b" does not help here, as legal entity 10 belongs to "a". Both messages are expected
    // from one call, so validation must not stop at the first error.
    QTest::newRow("both") << "" << 0 << "b" << false << "Имя не может быть пустым" << "Юр.лицо уже занято";
}

void TstKktSettings::validatesAgainstTheList()
{
    QFETCH(QString, name);
    QFETCH(int, legalRow);
    QFETCH(QString, uuid);
    QFETCH(bool, ok);
    QFETCH(QString, nameError);
    QFETCH(QString, legalError);
    auto a = listed("a", "Касса 1", 10);
    // Legal entity 0 means none, so "b" blocks neither of the two choices.
    auto b = listed("b", "Касса 2", 0);
    Kkt::KktSettings settings(m_legal, m_users);
    settings.load();
    // Writes go by key, while the errors below are looked up by row title: "name" here is the row
    // "Название" there.
    settings.setValueByName("name", name);
    settings.setValueByName("uuid", uuid);
    settings.setValueByName("legal_entity_id", legalRow == 0 ? 10 : 20);
    settings.updateCurrMenu();
    QCOMPARE(settings.validate({a.get(), b.get()}), ok);
    QCOMPARE(errorOf(settings, "Название"), nameError);
    QCOMPARE(errorOf(settings, "Юридическое лицо"), legalError);
    settings.stopUpdater();
}

// A legal entity typed as text counts only as the id of one the point has:
// another is refused on its row, one it has is stored as that number.
void TstKktSettings::typedLegalEntity_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("one the point lacks") << "1" << false << "Юр.лицо не найдено";
    // Text to number conversion gives 0 here as well, yet the message differs from that of a typed
    // "0". Unreadable text must therefore be told apart from a zero, which counts as nothing
    // chosen.
    QTest::newRow("not a number") << "ООО" << false << "Юр.лицо не найдено";
    QTest::newRow("empty") << "" << false << "Необходимо указать юр.лицо";
    QTest::newRow("zero") << "0" << false << "Необходимо указать юр.лицо";
    QTest::newRow("one the point has") << "20" << true << "";
}

void TstKktSettings::typedLegalEntity()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    // An editor that has no choices of legal entities (the point had none
    // when it opened), over the point's legal entities 10 and 20.
    struct Editor : Kkt::KktSettings
    {
        using Kkt::KktSettings::KktSettings;
        using Kkt::KktSettings::m_settings;
    };
    // The first using declaration takes over the constructors, the second makes m_settings public
    // so that the test can reach the menu item itself.
    Editor settings(m_legal, m_users);
    settings.load();
    settings.setValueByName("name", QStringLiteral("Касса 9"));
    KktPrintingShared::AMenuItem *legal = settings.m_settings.byName(QStringLiteral("legal_entity_id"));
    QVERIFY(legal);
    legal->clearVariants();
    // As the editor's text field writes it: text.
    legal->setValue(typed);
    settings.updateCurrMenu();
    // With no other registers in the list, a refusal cannot come from a taken name or legal
    // entity, just from the typed text.
    QCOMPARE(settings.validate({}), ok);
    QCOMPARE(errorOf(settings, "Юридическое лицо"), error);
    if (ok) {
        const QJsonValue stored = settings.toJson().value("legal_entity_id");
        // The field was written as text, so this shows it was converted: "20" has to leave as the
        // JSON number 20, not as a string.
        QVERIFY(stored.isDouble());
        QCOMPARE(stored.toInt(), typed.toInt());
    }
    settings.stopUpdater();
}

void TstKktSettings::loadsAListedRegister()
{
    auto device = listed("u-1", "Бар", 20);
    device->type = "ostrel";
    device->fiscal_user_id = 2;
    // The family's own settings travel in data, but toJson returns them at the top level, beside
    // name and type.
    device->data = QJsonObject{{"is_have_cashdraw", true}};
    Kkt::KktSettings settings(m_legal, m_users);
    settings.load(device.get());
    const QJsonObject json = settings.toJson();
    QCOMPARE(json.value("uuid").toString(), QStringLiteral("u-1"));
    QCOMPARE(json.value("name").toString(), QStringLiteral("Бар"));
    QCOMPARE(json.value("legal_entity_id").toInt(), 20);
    QCOMPARE(json.value("fiscal_user_id").toInt(), 2);
    QCOMPARE(json.value("is_have_cashdraw").toBool(), true);
    // Another family's choice selects its (empty) sub-menu.
    QVERIFY(settings.setValueByName("type", "nordek"));
    QCOMPARE(settings.toJson().value("type").toString(), QStringLiteral("nordek"));
    // Its own name and legal entity pass; an emptied name does not.
    QVERIFY(settings.validate({device.get()}));
    settings.setValueByName("name", QString());
    // Just the name has changed since the check that passed, so the refusal comes from it.
    QVERIFY(!settings.validate({device.get()}));
    settings.stopUpdater();
}

void TstKktSettings::familyMenusDefaultsPortsAndChecks()
{
    // The family items come with their families; here the tests make the ones
    // the menus look up.
    KktPrintingShared::AMenu lirionMenu;
    // The third argument is the key by which the settings classes and byName find an item; the
    // first is its title.
    lirionMenu.addMenuItem("COM порт", QString(), "ComFile");
    lirionMenu.addMenuItem("IP адрес", QString(), "IPAddress");
    lirionMenu.addMenuItem("IP порт", QString(), "IPPort");
    LirionSettings lirion;
    lirion.setVariant(&lirionMenu);
    // A null menu does not detach the current one: the reset that follows still writes its default
    // port into lirionMenu.
    lirion.setVariant(nullptr);
    lirion.reset();
    QCOMPARE(lirionMenu.byName("IPPort")->value().toString(), QStringLiteral("7778"));
    QVERIFY(lirion.validate());
    // The ports become the choices of the item and the first is selected. An empty list later
    // clears the value, so no vanished port stays chosen.
    lirion.setAvailableSerialPorts({"/dev/ttyS0", "/dev/ttyUSB0"});
    QCOMPARE(lirionMenu.byName("ComFile")->variantNames(), (QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}));
    QCOMPARE(lirionMenu.byName("ComFile")->value().toString(), QStringLiteral("/dev/ttyS0"));
    lirion.setAvailableSerialPorts({});
    QCOMPARE(lirionMenu.byName("ComFile")->value().toString(), QString());
    lirionMenu.byName("IPAddress")->setValue(QString());
    QVERIFY(!lirion.validate());
    QCOMPARE(lirionMenu.byName("IPAddress")->errorText(), QStringLiteral("Не задан IP адресс"));
    QCOMPARE(lirionMenu.byName("IPPort")->errorText(), QString());
    // Without a menu there is nothing to check, and validate answers false.
    QVERIFY(!LirionSettings().validate());

    KktPrintingShared::AMenu kassatkaMenu;
    kassatkaMenu.addMenuItem("Адрес кассы", QString(), "address");
    kassatkaMenu.addMenuItem("Облачная касса", true, "cloud_kkt");
    kassatkaMenu.addMenuItem("Id пользователя", QString(), "user_id");
    kassatkaMenu.addMenuItem("Имя устройства", QString(), "name_device");
    KassatkaSettings kassatka;
    kassatka.setVariant(&kassatkaMenu);
    // Cloud mode is on and the other three items are empty, so one call has to mark all three.
    QVERIFY(!kassatka.validate());
    QCOMPARE(kassatkaMenu.byName("address")->errorText(), QStringLiteral("Не задан адрес"));
    QCOMPARE(kassatkaMenu.byName("name_device")->errorText(), QStringLiteral("Не задано имя устройства"));
    QCOMPARE(kassatkaMenu.byName("user_id")->errorText(), QStringLiteral("Не задан id пользователя"));
    kassatka.reset();
    QVERIFY(kassatkaMenu.byName("address")->value().toString().startsWith("http://"));
    // With cloud mode off the address from reset is enough for the check to pass.
    kassatkaMenu.byName("cloud_kkt")->setValue(false);
    QVERIFY(kassatka.validate());

    KktPrintingShared::AMenu nordekMenu;
    nordekMenu.addMenuItem("IP порт", QString(), "ip_port");
    nordekMenu.addMenuItem("Часовая зона", QString(), "time_zone");
    NordekSettings nordek(&nordekMenu);
    nordek.reset();
    QCOMPARE(nordekMenu.byName("ip_port")->value().toString(), QStringLiteral("32040"));
    QCOMPARE(nordekMenu.byName("time_zone")->realValue().toInt(), 2);
    QVERIFY(nordek.validate());

    KktPrintingShared::AMenu ostrelMenu;
    ostrelMenu.addMenuItem("MAC-адрес", "FF:FF:FF:FF:FF:FF", "MACAddress");
    ostrelMenu.addMenuItem("IP порт", QString(), "IPPort");
    BaseOstrelSettings ostrel(&ostrelMenu);
    ostrel.reset();
    QCOMPARE(ostrelMenu.byName("IPPort")->value().toString(), QStringLiteral("5555"));
    // Starting the search sets the loading mark on the MAC address item; a failed search must
    // clear it and leave its message on the same item.
    ostrel.setStartSearchBluetooth();
    QVERIFY(ostrelMenu.byName("MACAddress")->loading());
    ostrel.setErrorSearchBluetooth();
    QVERIFY(!ostrelMenu.byName("MACAddress")->loading());
    QCOMPARE(ostrelMenu.byName("MACAddress")->errorText(), QStringLiteral("Не удалось просканировать устройства"));
    // The message of the failed search is still shown, but validate passes regardless of it.
    QVERIFY(ostrel.validate());
    // The defaults can be read without a menu. This pins their number, so adding or removing one
    // has to be matched here.
    QCOMPARE(BaseOstrelSettings().defaults().size(), 21);
}

// The editor worked as the window works it: the Kassatka type chosen, then
// the cloud switch on and off; the user id and device name are marked
// required only while it is on, and a cloud register loaded shows them so.
void TstKktSettings::kassatkaCloudFieldsRequiredInCloudModeOnly()
{
    using Model = KktPrintingShared::NVRecursiveSettingsModel;
    Kkt::KktSettings settings(m_legal, m_users);
    settings.load();
    const QModelIndex type = rowOf(settings, QStringLiteral("Тип"));
    QVERIFY(type.isValid());
    // The form is edited with the title of the choice, "Кассатка", while a stored register carries
    // the key "kassatka".
    QVERIFY(settings.setData(type, QStringLiteral("Кассатка"), Model::ValueRole));
    // The row is looked up on each call, and an absent one gives "<no row>", which cannot be
    // mistaken for "false".
    const auto required = [&settings](const char *name) {
        const QModelIndex row = rowOf(settings, QString::fromUtf8(name));
        return row.isValid() ? row.data(Model::IsRequiredRole).toString() : QStringLiteral("<no row>");
    };
    QCOMPARE(required("Адрес кассы"), QStringLiteral("true"));
    QCOMPARE(required("Id пользователя"), QStringLiteral("false"));
    QCOMPARE(required("Имя устройства"), QStringLiteral("false"));
    // Created after the type was chosen, so signals from that change are not counted, just those
    // from the cloud switch.
    QSignalSpy marks(&settings, &QAbstractItemModel::dataChanged);
    QVERIFY(settings.setData(rowOf(settings, QStringLiteral("Облачная касса")), true, Model::ValueRole));
    QCOMPARE(required("Id пользователя"), QStringLiteral("true"));
    QCOMPARE(required("Имя устройства"), QStringLiteral("true"));
    // The marks are announced to the rows shown.
    QVERIFY(!marks.isEmpty());
    QVERIFY(settings.setData(rowOf(settings, QStringLiteral("Облачная касса")), false, Model::ValueRole));
    QCOMPARE(required("Id пользователя"), QStringLiteral("false"));

    // A cloud register loaded for editing.
    kkttest::FakeKktDevice cloud;
    cloud.uuid = QStringLiteral("k-cloud");
    cloud.name = QStringLiteral("Облако");
    cloud.type = QStringLiteral("kassatka");
    cloud.legal_entity_id = 10;
    cloud.data = QJsonObject{{"address", "https://cloud.example"}, {"cloud_kkt", true}, {"user_id", "u"},
                             {"name_device", "d"}};
    settings.load(&cloud);
    QCOMPARE(required("Id пользователя"), QStringLiteral("true"));
    // The device is declared after the editor and is destroyed before it, so the editor is put
    // back on a new register first.
    settings.load();
    settings.stopUpdater();
}

// An editor left in cloud mode, unsaved and refused for its missing cloud
// fields: the next new register's editor starts from the defaults, a LAN
// Kassatka without marks or messages, whose check follows the same value.
void TstKktSettings::newEditorStartsFromTheDefaults()
{
    using Model = KktPrintingShared::NVRecursiveSettingsModel;
    Kkt::KktSettings settings(m_legal, m_users);
    const auto chooseKassatka = [&settings] {
        QVERIFY(settings.setData(rowOf(settings, QStringLiteral("Тип")), QStringLiteral("Кассатка"), Model::ValueRole));
    };
    const auto required = [&settings](const char *name) {
        const QModelIndex row = rowOf(settings, QString::fromUtf8(name));
        return row.isValid() ? row.data(Model::IsRequiredRole).toString() : QStringLiteral("<no row>");
    };
    const auto cloudShown = [&settings] {
        return rowOf(settings, QStringLiteral("Облачная касса")).data(Model::ValueRole);
    };
    settings.load();
    chooseKassatka();
    QCOMPARE(cloudShown(), QVariant(false));
    QVERIFY(settings.setData(rowOf(settings, QStringLiteral("Облачная касса")), true, Model::ValueRole));
    // A setting unrelated to cloud mode is changed too, to show below that load restores it as
    // well.
    QVERIFY(settings.setData(rowOf(settings, QStringLiteral("Денежный ящик")), true, Model::ValueRole));
    QCOMPARE(required("Id пользователя"), QStringLiteral("true"));
    // The refusal leaves messages on the cloud rows, and these must not survive the next load.
    QVERIFY(!settings.validate({}));
    QCOMPARE(errorOf(settings, "Id пользователя"), QStringLiteral("Не задан id пользователя"));

    // Both passes start from a used editor: the first from the refused one above, the second from
    // the first pass, whose last switch left cloud mode on and refused.
    for (int editor = 0; editor < 2; ++editor) {
        settings.load();
        chooseKassatka();
        QCOMPARE(cloudShown(), QVariant(false));
        QCOMPARE(required("Id пользователя"), QStringLiteral("false"));
        QCOMPARE(required("Имя устройства"), QStringLiteral("false"));
        QCOMPARE(errorOf(settings, "Id пользователя"), QString());
        QCOMPARE(errorOf(settings, "Имя устройства"), QString());
        const QJsonObject json = settings.toJson();
        // Compared as JSON values because a missing key is undefined, not false, so this also
        // proves that the key is written.
        QCOMPARE(json.value("cloud_kkt"), QJsonValue(false));
        QCOMPARE(json.value("is_have_cashdraw"), QJsonValue(false));
        // What Save checks follows the same value: a LAN register needs no
        // cloud fields.
        QVERIFY(settings.validate({}));
        // Each switch moves the value, the marks and the checks together.
        for (const bool on : {true, false, true}) {
            QVERIFY(settings.setData(rowOf(settings, QStringLiteral("Облачная касса")), on, Model::ValueRole));
            QCOMPARE(cloudShown(), QVariant(on));
            QCOMPARE(required("Id пользователя"), on ? QStringLiteral("true") : QStringLiteral("false"));
            QCOMPARE(required("Имя устройства"), on ? QStringLiteral("true") : QStringLiteral("false"));
            // The cloud fields stay empty throughout, so the result is the opposite of the switch:
            // on, off, on gives refused, passed, refused.
            QCOMPARE(settings.validate({}), !on);
        }
    }
    settings.stopUpdater();
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstKktSettings)
#include "tst_kktsettings.moc"
