/*
 * Checks the settings menu of the OSTREL register: which items BaseOstrelSettings puts into a
 * menu, which values they yield and how they change. Each test builds its own menu, picks options
 * by their shown names and reads the stored values back, since the two differ. Items of a
 * connection type that is not chosen can still be reached by key but are left out of the current
 * settings. Serial ports and Bluetooth devices are handed in by the tests, so no hardware is
 * needed.
 */
#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QTest>

#include "kkt/ostrel/baseostrelsettings.h"

using OstrelMenuTree = KktPrintingShared::AMenu;
using OstrelMenuItem = KktPrintingShared::AMenuItem;

namespace {

// An OSTREL menu of its own, as the register editor builds it.
struct OstrelMenu
{
    // The menu has to be set first: add() takes no menu of its own and does nothing while none is
    // set.
    OstrelMenu()
    {
        settings.setVariant(&menu);
        settings.add();
    }
    // The key must be one that add() has put into the menu, as callers use the result without a
    // check.
    OstrelMenuItem *item(const char *key) const { return menu.byName(QLatin1String(key)); }
    QVariantMap current() const { return menu.currRealSettings(); }

    // Declared before the settings, so it is destroyed after them and the pointer they were given
    // stays valid for their whole life.
    OstrelMenuTree menu;
    BaseOstrelSettings settings;
};

} // namespace

class TstBaseOstrelSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freshMenu();
    // Qt Test does not count a slot ending in _data as a test; it runs it first to fill the table
    // for the slot of the same name.
    void interfaceChoicesBringTheirItems_data();
    void interfaceChoicesBringTheirItems();
    void resetRestoresDefaults();
    void serialPorts();
    void bluetooth();
};

void TstBaseOstrelSettings::freshMenu()
{
    OstrelMenu ostrel;
    const QList<OstrelMenuItem> items = ostrel.menu.items();
    QVERIFY(items.first().isTitle());
    QCOMPARE(items.first().name(), QStringLiteral("Версия драйвера 10.10.8.0"));

    const QVariantMap current = ostrel.current();
    // The stored value is not the place in the list: USB stands first but is 1, COM stands second
    // but is 0.
    QCOMPARE(current.value("Port"), QVariant(1));
    for (const char *key : {"ComFile", "BaudRate", "Bits", "StopBits", "Parity", "IPAddress", "IPPort",
                            "const_connection", "MACAddress"})
        QVERIFY2(!current.contains(QLatin1String(key)), key);
    // The driver's further settings, each under its own key.
    QCOMPARE(current.value("Model"), QVariant(500));
    QCOMPARE(current.value("OfdChannel"), QVariant(2));
    QCOMPARE(current.value("MergeReceiptItems"), QVariant(0));
    QCOMPARE(current.value("InvertCashDrawerStatus"), QVariant(false));
    QCOMPARE(current.value("UseDocumentsDb"), QVariant(false));
    QCOMPARE(current.value("TimeZone"), QVariant(0));
    QCOMPARE(current.value("RemoteServerConnectionTimeout"), QVariant(10000));
    QCOMPARE(current.value("AutoEnableBluetooth"), QVariant(true));
    // The key must lead to a single item; a second one under the same key would make byName()
    // ambiguous.
    QCOMPARE(ostrel.menu.byNames("InvertCashDrawerStatus").size(), 1);
    QCOMPARE(ostrel.item("Model")->variantNames().size(), 28);
    QCOMPARE(ostrel.item("Model")->variantNames().at(5), QStringLiteral("ОСТРЕЛ 22Ф ОСТРЕЛ 22Ф (ОСТРЕЛ FPrint-22ПТК)"));
    QCOMPARE(ostrel.item("TimeZone")->variantNames().size(), 12);
    QCOMPARE(ostrel.item("Port")->variantNames(), (QStringList{"USB", "COM", "TCP/IP", "Bluetooth"}));
    QVERIFY(ostrel.item("ComFile")->onlyVariants());
    QVERIFY(ostrel.item("MACAddress")->onlyVariants());

    QVERIFY(ostrel.settings.validate());
}

void TstBaseOstrelSettings::interfaceChoicesBringTheirItems_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QVariantMap>("expected");
    // ComFile is empty here because no serial ports have been offered to the menu yet.
    QTest::newRow("COM") << "COM"
                         << QVariantMap{{"Port", 0}, {"ComFile", QString()}, {"BaudRate", 115200},
                                        {"Bits", QStringLiteral("8")}, {"StopBits", 0}, {"Parity", 0}};
    QTest::newRow("TCP/IP") << "TCP/IP"
                            << QVariantMap{{"Port", 2}, {"IPAddress", QStringLiteral("192.168.1.10")},
                                           {"IPPort", QStringLiteral("5555")}, {"const_connection", true}};
    QTest::newRow("Bluetooth") << "Bluetooth"
                               << QVariantMap{{"Port", 3}, {"MACAddress", QStringLiteral("FF:FF:FF:FF:FF:FF")}};
}

void TstBaseOstrelSettings::interfaceChoicesBringTheirItems()
{
    QFETCH(QString, choice);
    QFETCH(QVariantMap, expected);
    OstrelMenu ostrel;
    ostrel.item("Port")->setValue(choice);
    const QVariantMap current = ostrel.current();
    // Only the expected keys are looked up, so settings common to every interface, such as Model,
    // do not disturb a row.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(current.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(current.value(it.key()), it.value());
        // QVariant compares a number with a numeric string by value, so "8" would equal 8; the
        // type check keeps Bits and IPPort strings and BaudRate a number.
        QCOMPARE(current.value(it.key()).metaType(), it.value().metaType());
    }
}

void TstBaseOstrelSettings::resetRestoresDefaults()
{
    OstrelMenu ostrel;
    // COM has to be chosen before the checks below, since current() holds BaudRate and Bits only
    // under that interface.
    ostrel.item("Port")->setValue(QStringLiteral("COM"));
    ostrel.item("BaudRate")->setValue(QStringLiteral("9600"));
    ostrel.item("Bits")->setValue(QStringLiteral("7 бит"));
    ostrel.item("TimeZone")->setValue(QStringLiteral("Часовая зона UTC+5"));
    ostrel.item("OfdChannel")->setValue(QStringLiteral("Не активировать обмен с ОФД средствами драйвера"));
    QCOMPARE(ostrel.current().value("BaudRate"), QVariant(9600));
    QCOMPARE(ostrel.current().value("Bits"), QVariant(QStringLiteral("7")));
    QCOMPARE(ostrel.current().value("OfdChannel"), QVariant(0));

    ostrel.settings.reset();
    QCOMPARE(ostrel.current().value("Port"), QVariant(1));
    // After the reset the interface is USB again and current() no longer has the serial keys, so
    // these two are read from the items themselves.
    QCOMPARE(ostrel.item("BaudRate")->realValue(), QVariant(115200));
    QCOMPARE(ostrel.item("Bits")->realValue(), QVariant(QStringLiteral("8")));
    QCOMPARE(ostrel.current().value("OfdChannel"), QVariant(2));
    QCOMPARE(ostrel.item("OfdChannel")->value(), QVariant(QStringLiteral("Авто")));
    // The value expected after the reset is 4, while a newly built menu holds 0.
    QCOMPARE(ostrel.current().value("TimeZone"), QVariant(4));
    QCOMPARE(ostrel.settings.defaults().size(), 21);
}

void TstBaseOstrelSettings::serialPorts()
{
    OstrelMenu ostrel;
    ostrel.settings.setAvailableSerialPorts({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS1")});
    OstrelMenuItem *com = ostrel.item("ComFile");
    QCOMPARE(com->variantNames(), (QStringList{"/dev/ttyUSB0", "/dev/ttyS1"}));
    QCOMPARE(com->value().toString(), QStringLiteral("/dev/ttyUSB0"));

    // An empty list clears both the choices and the chosen port, so no stale device path is left
    // behind.
    ostrel.settings.setAvailableSerialPorts({});
    QVERIFY(ostrel.item("ComFile")->variantsIsEmpty());
    QCOMPARE(ostrel.item("ComFile")->value().toString(), QString());
}

void TstBaseOstrelSettings::bluetooth()
{
    OstrelMenu ostrel;
    ostrel.settings.setStartSearchBluetooth();
    QVERIFY(ostrel.item("MACAddress")->loading());
    // This device has no name and is left out of the choices; only the named one below appears.
    ostrel.settings.addBluetoothDevices(QBluetoothDeviceInfo(QBluetoothAddress("00:11:22:33:44:55"), QString(), 0));
    ostrel.settings.addBluetoothDevices(
        QBluetoothDeviceInfo(QBluetoothAddress("66:77:88:99:AA:BB"), QStringLiteral("ОСТРЕЛ 30Ф"), 0));
    OstrelMenuItem *mac = ostrel.item("MACAddress");
    QCOMPARE(mac->variantNames(), QStringList{QStringLiteral("ОСТРЕЛ 30Ф")});
    // The user picks by device name, but the address is what gets stored.
    mac->setValue(QStringLiteral("ОСТРЕЛ 30Ф"));
    QCOMPARE(mac->realValue().toString(), QStringLiteral("66:77:88:99:AA:BB"));

    // A failed search ends the loading state and sets the error text, yet keeps the devices found
    // so far. Only a new search empties the list.
    ostrel.settings.setErrorSearchBluetooth();
    QVERIFY(!ostrel.item("MACAddress")->loading());
    QCOMPARE(ostrel.item("MACAddress")->errorText(), QStringLiteral("Не удалось просканировать устройства"));
    QCOMPARE(ostrel.item("MACAddress")->variantNames().size(), 1);

    ostrel.settings.setStartSearchBluetooth();
    QVERIFY(ostrel.item("MACAddress")->variantsIsEmpty());
    ostrel.settings.setStopSearchBluetooth();
    QVERIFY(!ostrel.item("MACAddress")->loading());

    // Without a menu every operation does nothing.
    BaseOstrelSettings alone;
    // Getting through these calls without a crash is the check itself; validate() then accepts the
    // missing menu.
    alone.add();
    alone.reset();
    alone.setStartSearchBluetooth();
    alone.setErrorSearchBluetooth();
    QVERIFY(alone.validate());
}

QTEST_GUILESS_MAIN(TstBaseOstrelSettings)
#include "tst_baseostrelsettings.moc"
