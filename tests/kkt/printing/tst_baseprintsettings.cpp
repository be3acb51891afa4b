/*
 * Fills in the printer editor the way a user would, by the label of a row, and checks the JSON and
 * the error texts that come out. Loading is tested as a round trip: JSON makes a printer, the
 * editor loads it, and toJson() has to give the same settings back. The departments, the system
 * printer names and the cash registers come from small substitutes defined or filled here. The
 * system printer catalogue is a global pointer, set before each test and cleared after it.
 */
#include <QTest>

#include <QPrinter>

#include "fakekktdevice.h"
#include "kkt/printing/baseprintsettings.h"
#include "kkt/printing/baseprintfactory.h"
#include "kkt/printing/kktprinter.h"
#include "kkt/printing/systemprinter.h"
#include "memorykktlist.h"

using namespace Printing;

namespace {

using Model = KktPrintingShared::NVRecursiveSettingsModel;

// The kitchen departments 3 "Горячий цех" and 5 "Бар" as switches under the
// choice "true" of "Цех".
class TestPrintSettings : public BasePrintSettings
{
public:
    using BasePrintSettings::BasePrintSettings;

    // A new printer starts with no department switched on.
    void loadDepartment() override { fillDepartments({}); }
    void loadDepartment(const IPrinterDevice *device) override { fillDepartments(device->departments()); }

private:
    // Needs the form to hold its "for_department" item already, since the pointer is used at once.
    // The argument holds the ids of the departments that start switched on.
    void fillDepartments(const QSet<int> &on)
    {
        KktPrintingShared::AMenuItem *item = m_settings.byName(QStringLiteral("for_department"));
        // Old variants go first, otherwise loading a second printer into the same editor would add
        // the choices again.
        item->clearVariants();
        item->addMenuVariant(QStringLiteral("false"), false);
        // The switches hang under the "true" variant, so their rows exist only while that choice
        // is selected.
        KktPrintingShared::AMenu *switches = item->addMenuVariant(QStringLiteral("true"), true);
        // The department id travels in the key: for_department_id_3 switched on becomes 3 in
        // dapartment_ids. With {5} passed in, this switch starts off and the next one on.
        switches->addMenuItem(QStringLiteral("Горячий цех"), on.contains(3), QStringLiteral("for_department_id_3"),
                              on.contains(3), Basic, false);
        switches->addMenuItem(QStringLiteral("Бар"), on.contains(5), QStringLiteral("for_department_id_5"),
                              on.contains(5), Basic, false);
    }
};

// Two operating-system printers, neither of which is ever printed on.
class NamesCatalogue : public SystemPrinterCatalogue
{
public:
    // The order counts, because the options of the form are compared with this same list.
    QStringList printerNames() const override { return {QStringLiteral("Офис"), QStringLiteral("Склад")}; }
    std::unique_ptr<QPrinter> printer(const QString &) const override { return nullptr; }
};

// The row of the form with that label; -1 when it is not shown.
int rowOf(const Model &model, const QString &label)
{
    // Rows appear and vanish with the choices made, so a row number is good only until the next
    // change; the helpers below look it up each time.
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.data(model.index(row), Model::NameRole).toString() == label)
            return row;
    return -1;
}

// Gives false for a row that is not shown as well as for a value the model refuses, so a QVERIFY
// around it catches both.
bool set(Model &model, const QString &label, const QVariant &value)
{
    const int row = rowOf(model, label);
    return row >= 0 && model.setData(model.index(row), value, Model::ValueRole);
}

// A hidden row answers "<no row>" and a row without an error answers an empty text, so the two
// cannot be confused in a comparison.
QString errorOf(const Model &model, const QString &label)
{
    const int row = rowOf(model, label);
    return row < 0 ? QStringLiteral("<no row>") : model.data(model.index(row), Model::ErrorTextRole).toString();
}

// A listed printer as the printer list makes it from the editor's JSON.
IPrinterDevice *listed(BasePrintFactory &list, const QJsonObject &json)
{
    // The printer is not appended to the list, so the caller owns it. The tests declare the list
    // before the owning pointer, which lets the list outlive the printer.
    IPrinterDevice *device = list.createDevice(json);
    list.makeConnections(device);
    return device;
}

// Answers the five storage hooks without a database or any change to the list; the tests need it
// just to make printers from JSON.
class NoStoreList : public BasePrintFactory
{
public:
    using BasePrintFactory::BasePrintFactory;
    QFuture<void> update() override { return QtFuture::makeReadyFuture(); }
    QFuture<IPrinterDevice *> upsertInsert(IPrinterDevice *d) override { return QtFuture::makeReadyFuture(d); }
    QFuture<IPrinterDevice *> upsertUpdate(IPrinterDevice *d, int) override { return QtFuture::makeReadyFuture(d); }
    void updateDevice(IPrinterDevice *) override {}
    QFuture<void> removeDevice(IPrinterDevice *) override { return QtFuture::makeReadyFuture(); }
};

} // namespace

class TstBasePrintSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void newReceiptPrinter();
    void narrowTape();
    void departments();
    void validation();
    void names_data();
    void names();
    void loadRegisterPrinter();
    void loadSystemPrinter();

private:
    // Members of the test object, so they outlive every test function; setInstance() is given a
    // plain pointer to the catalogue.
    NamesCatalogue catalogue;
    printtest::MemoryKktList kkts;
};

void TstBasePrintSettings::init()
{
    SystemPrinterCatalogue::setInstance(&catalogue);
    // init() runs before each test, but the registers stay for the life of the test object.
    // Without this check they would be added again and the options would show duplicates.
    if (kkts.size() == 0) {
        for (const auto &[uuid, name] : {std::pair{"k1", "Касса 1"}, std::pair{"k2", "Касса 2"}}) {
            auto *kkt = new kkttest::FakeKktDevice;
            kkt->uuid = QString::fromUtf8(uuid);
            kkt->name = QString::fromUtf8(name);
            kkts.add(kkt);
        }
    }
}

void TstBasePrintSettings::cleanup()
{
    // Clears the global pointer, so it does not dangle once the test object and its catalogue are
    // gone.
    SystemPrinterCatalogue::setInstance(nullptr);
}

void TstBasePrintSettings::newReceiptPrinter()
{
    TestPrintSettings editor(&kkts);
    editor.reset();
    QCOMPARE(editor.data(editor.index(rowOf(editor, "Название")), Model::ValueRole).toString(), QStringLiteral("Принтер"));
    const QJsonObject json = editor.toJson();
    // Whole objects are compared, so an additional key fails as surely as a wrong value. The uuid
    // is empty because the printer is new.
    QCOMPARE(json, (QJsonObject{{"uuid", ""},
                                {"name", "Принтер"},
                                {"type", "pos"},
                                {"interface", "TCP/IP"},
                                {"ip_address", BasePrintSettings::defaultIpAddress},
                                {"ip_port", 9100},
                                {"type_print", "image"},
                                {"tape_width", 80},
                                {"tape_width_pix", 512},
                                {"chunks_delay_ms", 25},
                                {"connect_timeout_ms", 4000},
                                {"is_have_cashdraw", false},
                                {"for_predcheck", false},
                                {"for_department", false},
                                {"for_x_report", false},
                                {"for_acquring", false},
                                {"for_egais", false},
                                {"for_fake_fiscal", false},
                                {"dapartment_ids", QJsonArray()}}));
    // The extended settings show on the extended tab only.
    QCOMPARE(rowOf(editor, "Ожидание принтера, мс."), -1);
    // Raising the level makes the row appear in the same editor, with no reset in between.
    editor.setMinUsefulLevel(Extended);
    QVERIFY(rowOf(editor, "Ожидание принтера, мс.") >= 0);
}

void TstBasePrintSettings::narrowTape()
{
    TestPrintSettings editor(&kkts);
    editor.reset();
    // The choice is set as text but arrives in the JSON as the number 57. The width in dots
    // follows it: 384 here, against 512 for the default of 80.
    QVERIFY(set(editor, "Ширина ленты", "57"));
    const QJsonObject json = editor.toJson();
    QCOMPARE(json.value("tape_width"), QJsonValue(57));
    QCOMPARE(json.value("tape_width_pix"), QJsonValue(384));

    // A label printer's own width is a number of millimetres.
    QVERIFY(set(editor, "Тип", "ZPL"));
    // Changing the type swaps the group of settings. The label printer brings its own width of 60
    // and does not inherit the 57 chosen above, and tape_width_pix disappears from the JSON.
    const QJsonObject label = editor.toJson();
    QCOMPARE(label.value("type"), QJsonValue("zpl"));
    QCOMPARE(label.value("tape_width"), QJsonValue(60));
    QCOMPARE(label.value("tape_type"), QJsonValue(false));
    QCOMPARE(label.value("tape_height"), QJsonValue(60));
    QCOMPARE(label.value("dpi"), QJsonValue(203));
    QVERIFY(!label.contains("tape_width_pix"));
}

void TstBasePrintSettings::departments()
{
    TestPrintSettings editor(&kkts);
    editor.reset();
    // This has to come first: the department rows are shown only under this choice, and set()
    // would return false for them before it.
    QVERIFY(set(editor, "Цех", true));
    QVERIFY(set(editor, "Горячий цех", true));
    QVERIFY(set(editor, "Бар", false));
    const QJsonObject json = editor.toJson();
    // Only the switches that are on are collected: 3 is on and 5 is off, which gives [3].
    QCOMPARE(json.value("dapartment_ids").toArray(), QJsonArray{3});
    QCOMPARE(json.value("for_department"), QJsonValue(true));
    // The keys of the switches serve the form alone; their content is already in dapartment_ids.
    for (const QString &key : json.keys())
        QVERIFY2(!key.startsWith("for_department_id_"), qPrintable(key));
}

void TstBasePrintSettings::validation()
{
    TestPrintSettings editor(&kkts);
    editor.reset();
    QVERIFY(editor.validate());
    QVERIFY(set(editor, "Название", ""));
    QVERIFY(set(editor, "Тип", "ККТ принтер"));
    // One validate() call has to mark both bad rows, not stop at the first, so the user sees
    // everything to correct at once.
    QVERIFY(!editor.validate());
    QCOMPARE(errorOf(editor, "Название"), QStringLiteral("Имя не может быть пустым"));
    QCOMPARE(errorOf(editor, "Название ККТ"), QStringLiteral("Выберите ККТ"));

    // Brings back the default name, which is why the name row has no error below although it had
    // one above.
    editor.reset();
    QVERIFY(set(editor, "Тип", "Системный принтер"));
    QVERIFY(!editor.validate());
    QCOMPARE(errorOf(editor, "Принтер"), QStringLiteral("Выберите принтер"));
    QCOMPARE(errorOf(editor, "Название"), QString());
    // Choosing a printer is enough to make the form valid again; the type set before stays
    // selected.
    QVERIFY(set(editor, "Принтер", "Склад"));
    QVERIFY(editor.validate());
    QCOMPARE(editor.toJson().value("printer_name"), QJsonValue("Склад"));
}

// The same name "Бар" appears twice, once for a new printer and once for the printer that already
// bears it, so the outcome depends on the uuid and not on the text alone.
void TstBasePrintSettings::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ownUuid");
    QTest::addColumn<QString>("error");
    QTest::newRow("another printer's name") << "Бар" << false << "Имя уже занято";
    QTest::newRow("its own name") << "Бар" << true << "";
    QTest::newRow("a new name") << "Кухня" << false << "";
}

void TstBasePrintSettings::names()
{
    QFETCH(QString, name);
    QFETCH(bool, ownUuid);
    QFETCH(QString, error);
    NoStoreList list(&kkts);
    std::unique_ptr<IPrinterDevice> bar(listed(list, QJsonObject{{"type", "pos"}, {"name", "Бар"}}));
    TestPrintSettings editor(&kkts);
    // Loading takes over the uuid of the listed printer, so its own name is no clash. After
    // reset() the editor stands for a new printer, and the same name is taken.
    if (ownUuid)
        editor.load(bar.get());
    else
        editor.reset();
    QVERIFY(set(editor, "Название", name));
    // Ties the return value to the error text: valid exactly when no error is expected.
    QCOMPARE(editor.validate({bar.get()}), error.isEmpty());
    QCOMPARE(errorOf(editor, "Название"), error);
    // Without a list no name is taken.
    editor.reset();
    QVERIFY(set(editor, "Название", name));
    QVERIFY(editor.validate());
}

void TstBasePrintSettings::loadRegisterPrinter()
{
    NoStoreList list(&kkts);
    std::unique_ptr<IPrinterDevice> printer(listed(list, QJsonObject{{"type", "kkt"},
                                                                     {"name", "На кассе"},
                                                                     {"kkt_uuid", "k2"},
                                                                     {"type_print", "text"},
                                                                     {"for_department", true},
                                                                     {"dapartment_ids", QJsonArray{5}}}));
    TestPrintSettings editor(&kkts);
    editor.load(printer.get());
    // The form shows the name of the register while the JSON holds its uuid: "k2" is loaded,
    // "Касса 2" is displayed, and "k2" has to come out again below.
    QCOMPARE(editor.data(editor.index(rowOf(editor, "Название ККТ")), Model::ValueRole).toString(),
             QStringLiteral("Касса 2"));
    QCOMPARE(editor.data(editor.index(rowOf(editor, "Название ККТ")), Model::OptionsRole).toStringList(),
             (QStringList{"Касса 1", "Касса 2"}));
    // The list passed in contains the edited printer itself, which must not count as another one
    // with the same name.
    QVERIFY(editor.validate({printer.get()}));
    const QJsonObject json = editor.toJson();
    // The uuid has to survive the round trip, since it ties the edited settings to the existing
    // printer.
    QCOMPARE(json.value("uuid").toString(), printer->uuid);
    QCOMPARE(json.value("type"), QJsonValue("kkt"));
    QCOMPARE(json.value("name"), QJsonValue("На кассе"));
    QCOMPARE(json.value("kkt_uuid"), QJsonValue("k2"));
    QCOMPARE(json.value("type_print"), QJsonValue("text"));
    // Only 5 was stored, so the switch for 3 must have been loaded as off.
    QCOMPARE(json.value("dapartment_ids").toArray(), QJsonArray{5});
}

void TstBasePrintSettings::loadSystemPrinter()
{
    NoStoreList list(&kkts);
    std::unique_ptr<IPrinterDevice> printer(
        listed(list, QJsonObject{{"type", "system"}, {"name", "Офисный"}, {"printer_name", "Склад"}}));
    TestPrintSettings editor(&kkts);
    editor.load(printer.get());
    // The options come from the catalogue set in init(), not from the printers installed on the
    // machine.
    QCOMPARE(editor.data(editor.index(rowOf(editor, "Принтер")), Model::OptionsRole).toStringList(),
             (QStringList{"Офис", "Склад"}));
    const QJsonObject json = editor.toJson();
    QCOMPARE(json.value("type"), QJsonValue("system"));
    QCOMPARE(json.value("printer_name"), QJsonValue("Склад"));
    // Network settings belong to other printer types and must not slip into the JSON of a system
    // printer.
    QVERIFY(!json.contains("ip_address"));
}

QTEST_MAIN(TstBasePrintSettings)
#include "tst_baseprintsettings.moc"
