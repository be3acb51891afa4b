// The settings controller: theme and language kept in the per-user store,
// the translator installed for the saved language while the controller is
// built, and switched on every choice. First starts under a given system
// locale run in a process of their own (the system locale is read once per
// process), with LC_ALL and the other LC_ variables unset. The device search
// walks only made-up 127.0.0.x networks, probed on listeners of this test.

#include <QSignalSpy>
#include <QTest>

#include <QBluetoothLocalDevice>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>

#include "networktestsupport.h"

#include "appshell.h"
#include "pages/settingspage/settingspage.h"
#include "shared/devicesearch/devicesearcher.h"

namespace {

const char *childSwitch = "--first-start";

QString english(const char *russian)
{
    return QCoreApplication::translate("SettingsPage", russian);
}

// In the child: builds the controller and prints what it found.
int firstStart(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppShell::setIdentity(app);
    SettingsPage page(nullptr);
    const QJsonObject report{
        {QStringLiteral("locale"), QLocale().name()},
        {QStringLiteral("currentLang"), page.currentLang()},
        {QStringLiteral("currentTheme"), page.currentTheme()},
        {QStringLiteral("light"), english("Светлая")},
        {QStringLiteral("themeLight"), page.themeModel().at(0).toObject().value(QStringLiteral("name"))},
        {QStringLiteral("storedLang"), QSettings().value(QStringLiteral("lang")).toJsonValue()},
        {QStringLiteral("storedKeys"), QJsonArray::fromStringList(QSettings().allKeys())},
    };
    QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}

} // namespace

class TestSettingsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        AppShell::setIdentity(*QCoreApplication::instance());
    }

    void init()
    {
        QSettings().clear();
        QSettings().sync();
    }

    void firstStart_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("english system") << "en_US.UTF-8" << "" << "English" << "Light" << "";
        QTest::newRow("german system") << "de_DE.UTF-8" << "" << "Русский" << "Светлая" << "";
        QTest::newRow("russian system") << "ru_RU.UTF-8" << "" << "Русский" << "Светлая" << "";
        QTest::newRow("stored english") << "de_DE.UTF-8" << "en_US" << "English" << "Light" << "en_US";
        // A stored language the list lacks shows as Russian and stays stored.
        QTest::newRow("stored french") << "en_US.UTF-8" << "fr_FR" << "Русский" << "Светлая" << "fr_FR";
    }

    void firstStart()
    {
        QFETCH(QString, lang);
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QString, light);
        QFETCH(QString, storedAfter);

        QTemporaryDir config;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : env.keys())
            if (key.startsWith(QLatin1String("LC_")) || key == QLatin1String("LANGUAGE"))
                env.remove(key);
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        if (!stored.isEmpty()) {
            // The store of the child's identity, written before it starts.
            QSettings file(config.filePath(QStringLiteral("Nevtora/Nevtora Kitchen.conf")), QSettings::IniFormat);
            file.setValue(QStringLiteral("lang"), stored);
        }

        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childSwitch)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QByteArray out = child.readAllStandardOutput().trimmed();
        const QJsonObject report = QJsonDocument::fromJson(out.split('\n').last()).object();
        QVERIFY2(!report.isEmpty(), out.constData());

        QCOMPARE(report.value("currentLang").toObject().value("name").toString(), name);
        QCOMPARE(report.value("light").toString(), light);
        // The theme names are made in the language loaded.
        QCOMPARE(report.value("themeLight").toString(), light);
        QCOMPARE(report.value("currentTheme").toString(), QStringLiteral("dark"));
        QCOMPARE(report.value("storedLang").toString(), storedAfter);
        // Nothing else is written by the start.
        QCOMPARE(report.value("storedKeys").toArray().size(), storedAfter.isEmpty() ? 0 : 1);
    }

    void lists()
    {
        SettingsPage page(nullptr);
        const QJsonArray themes = page.themeModel();
        QCOMPARE(themes.size(), 2);
        QCOMPARE(themes[0].toObject(), QJsonObject({{"name", "Светлая"}, {"action", "light"}}));
        QCOMPARE(themes[1].toObject(), QJsonObject({{"name", "Темная"}, {"action", "dark"}}));
        QCOMPARE(page.langModel().size(), 2);
        QCOMPARE(page.findLangAction(QStringLiteral("en_US")), QJsonObject({{"name", "English"}, {"action", "en_US"}}));
        QCOMPARE(page.findLangAction(QStringLiteral("ru_RU")), QJsonObject({{"name", "Русский"}, {"action", "ru_RU"}}));
        QCOMPARE(page.findLangAction(QStringLiteral("en")), QJsonObject());
    }

    // English installs the catalogue, Russian removes it; each choice is
    // published first, then stored, then the window is asked to translate.
    void setLangSwitchesTheTranslator()
    {
        SettingsPage page(nullptr);
        QStringList order;
        connect(&page, &SettingsPage::currentLangChanged, this, [&]() { order << "lang"; });
        connect(&page, &SettingsPage::retranslateUI, this, [&]() {
            order << "retranslate:" + QSettings().value(QStringLiteral("lang")).toString() + ":" + english("Темная");
        });

        page.setLang(QStringLiteral("en_US"));
        QCOMPARE(page.currentLang().value("name").toString(), QStringLiteral("English"));
        page.setLang(QStringLiteral("ru_RU"));
        QCOMPARE(page.currentLang().value("name").toString(), QStringLiteral("Русский"));
        QCOMPARE(order, QStringList({"lang", "retranslate:en_US:Dark", "lang", "retranslate:ru_RU:Темная"}));
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("ru_RU"));

        // English again after Russian: installed again.
        page.setLang(QStringLiteral("en_US"));
        QCOMPARE(english("Светлая"), QStringLiteral("Light"));
        page.setLang(QStringLiteral("ru_RU"));
    }

    // The theme names are made in C++: every change of language makes them
    // anew in that language and announces it.
    void themeNamesFollowTheLanguage()
    {
        SettingsPage page(nullptr);
        QSignalSpy themes(&page, &SettingsPage::themeModelChanged);
        page.setLang(QStringLiteral("en_US"));
        QCOMPARE(themes.count(), 1);
        QCOMPARE(page.themeModel()[0].toObject(), QJsonObject({{"name", "Light"}, {"action", "light"}}));
        QCOMPARE(page.themeModel()[1].toObject(), QJsonObject({{"name", "Dark"}, {"action", "dark"}}));
        page.setLang(QStringLiteral("ru_RU"));
        QCOMPARE(themes.count(), 2);
        QCOMPARE(page.themeModel()[0].toObject(), QJsonObject({{"name", "Светлая"}, {"action", "light"}}));
    }

    void setLangUnknown()
    {
        SettingsPage page(nullptr);
        page.setLang(QStringLiteral("en_US"));
        QSignalSpy retranslate(&page, &SettingsPage::retranslateUI);
        QSignalSpy lang(&page, &SettingsPage::currentLangChanged);
        page.setLang(QStringLiteral("fr_FR"));
        QCOMPARE(page.currentLang(), QJsonObject());
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("fr_FR"));
        QCOMPARE(lang.count(), 1);
        QCOMPARE(retranslate.count(), 1);
        // No catalogue for it: the source texts.
        QCOMPARE(english("Светлая"), QStringLiteral("Светлая"));
    }

    void setThemeAlwaysAnnounces()
    {
        SettingsPage page(nullptr);
        QCOMPARE(page.currentTheme(), QStringLiteral("dark"));
        QSignalSpy changed(&page, &SettingsPage::currentThemeChanged);
        page.setTheme(QStringLiteral("light"));
        page.setTheme(QStringLiteral("light"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(page.currentTheme(), QStringLiteral("light"));
        QCOMPARE(QSettings().value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
        // Any name is kept as given, and read back by the next start.
        page.setTheme(QStringLiteral("bogus"));
        SettingsPage next(nullptr);
        QCOMPARE(next.currentTheme(), QStringLiteral("bogus"));
    }

    // The controller's translator leaves the application with it.
    void translatorEndsWithTheController()
    {
        {
            SettingsPage page(nullptr);
            page.setLang(QStringLiteral("en_US"));
            QCOMPARE(english("Светлая"), QStringLiteral("Light"));
            QSettings().remove(QStringLiteral("lang"));
        }
        QCOMPARE(english("Светлая"), QStringLiteral("Светлая"));
    }

    void isAPage()
    {
        SettingsPage page(nullptr);
        QVERIFY(page.metaObject()->inherits(&IPage::staticMetaObject));
        QVERIFY(page.qt_metacast("IPage"));
        const QMetaObject *meta = page.metaObject();
        QStringList methods;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            methods << QString::fromLatin1(meta->method(i).methodSignature());
        QCOMPARE(methods, QStringList({"currentThemeChanged()", "themeModelChanged()", "langModelChanged()",
                                       "currentLangChanged()", "retranslateUI()", "setTheme(QString)",
                                       "setLang(QString)", "startDeviceSearch()", "stopDeviceSearch()",
                                       "enabled()", "disabled()"}));
    }

    // The rows and their roles as the finds read; a device found again is
    // one row.
    void deviceSearchModelRows()
    {
        DeviceSearchModel model;
        QList<QByteArray> names = model.roleNames().values();
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (QList<QByteArray>{"connectionType", "ip", "mac", "port", "type"}));
        const QJsonObject printer{{"ip", "10.0.0.7"}, {"port", 9100}, {"macAddress", "48:00:44:44:66:55"},
                                  {"type", "Принтер"}, {"connectionType", "ip"}};
        const QJsonObject scales{{"ip", ""}, {"port", ""}, {"macAddress", "AA:BB:CC:DD:EE:FF"},
                                 {"type", "undefined"}, {"connectionType", "bluetooth"}};
        QJsonObject otherPort = printer;
        otherPort["port"] = 6001;
        QJsonObject otherMac = printer;
        otherMac["macAddress"] = "01:02:03:04:05:06";
        for (const QJsonObject &find : {printer, scales, printer, otherPort, scales, otherMac})
            model.addFind(find);
        QCOMPARE(model.rowCount(), 4);
        const auto role = [&model](int row, const char *name) {
            return model.data(model.index(row, 0), model.roleNames().key(name));
        };
        QCOMPARE(role(0, "type").toString(), QStringLiteral("Принтер"));
        QCOMPARE(role(0, "connectionType").toString(), QStringLiteral("ip"));
        QCOMPARE(role(0, "ip").toString(), QStringLiteral("10.0.0.7"));
        QCOMPARE(role(0, "port").toInt(), 9100);
        QCOMPARE(role(0, "mac").toString(), QStringLiteral("48:00:44:44:66:55"));
        QCOMPARE(role(1, "connectionType").toString(), QStringLiteral("bluetooth"));
        QCOMPARE(role(1, "port").toInt(), 0);
        QCOMPARE(role(1, "mac").toString(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
        QCOMPARE(role(2, "port").toInt(), 6001);
        QCOMPARE(role(3, "mac").toString(), QStringLiteral("01:02:03:04:05:06"));
        QVERIFY(!model.data(model.index(4, 0), DeviceSearchModel::TypeRole).isValid());
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // A search over two injected networks that both hold the listener: one
    // row; stopped, the finds stay; started again, emptied and found anew.
    void deviceSearchFindsOnce()
    {
        if (!QBluetoothLocalDevice::allDevices().isEmpty())
            QSKIP("a Bluetooth adapter is present: the search would also scan over the air");
        QTcpServer printer;
        QVERIFY2(printer.listen(QHostAddress(QStringLiteral("127.0.0.27")), 9100), qPrintable(printer.errorString()));
        SettingsPage page(nullptr);
        DeviceSearcher *searcher = page.deviceSearcher();
        QCOMPARE(page.deviceSearcher(), searcher);
        searcher->setInterfaces({networktest::interface("test0", {networktest::address("127.0.0.25", "255.255.255.252")}),
                                 networktest::interface("test1", {networktest::address("127.0.0.27", "255.255.255.255")})});
        searcher->setPorts({9100});
        searcher->setScannerCount(2);
        // The listener answers in time on a loaded machine too; the
        // addresses without one refuse at once.
        searcher->setProbeTimeout(10000);
        DeviceSearchModel *model = page.deviceSearchModel();
        QSignalSpy finished(searcher, &DeviceSearcher::finished);
        QSignalSpy found(searcher, &DeviceSearcher::deviceSearched);

        for (int round = 0; round < 2; ++round) {
            finished.clear();
            found.clear();
            page.startDeviceSearch();
            QVERIFY(searcher->isStart());
            QCOMPARE(model->rowCount(), 0);
            QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, 20000));
            QCOMPARE(found.size(), 2);
            QCOMPARE(model->rowCount(), 1);
            QCOMPARE(model->data(model->index(0, 0), DeviceSearchModel::IpRole).toString(),
                     QStringLiteral("127.0.0.27"));
            QCOMPARE(model->data(model->index(0, 0), DeviceSearchModel::TypeRole).toString(),
                     QStringLiteral("Принтер"));
            page.stopDeviceSearch();
            QVERIFY(!searcher->isStart());
            QCOMPARE(model->rowCount(), 1);
        }
        // Stopping an idle search, or a page that never searched, is harmless.
        page.stopDeviceSearch();
        SettingsPage idle(nullptr);
        idle.stopDeviceSearch();
        QCOMPARE(idle.deviceSearchModel()->rowCount(), 0);
    }

    // Starting while a search runs begins it afresh: one run, the list
    // emptied.
    void restartWhileRunning()
    {
        if (!QBluetoothLocalDevice::allDevices().isEmpty())
            QSKIP("a Bluetooth adapter is present: the search would also scan over the air");
        SettingsPage page(nullptr);
        DeviceSearcher *searcher = page.deviceSearcher();
        searcher->setInterfaces({networktest::interface("test0", {networktest::address("127.0.0.25", "255.255.255.252")})});
        searcher->setPorts({9});
        searcher->setScannerCount(1);
        page.startDeviceSearch();
        Q_EMIT searcher->deviceSearched(QJsonObject{{"type", "Ккт"}, {"connectionType", "ip"}, {"ip", "127.0.0.26"},
                                                    {"port", 5555}});
        QCOMPARE(page.deviceSearchModel()->rowCount(), 1);
        QSignalSpy stopped(searcher, &DeviceSearcher::stopped);
        page.startDeviceSearch();
        QCOMPARE(stopped.size(), 1);
        QVERIFY(searcher->isStart());
        QCOMPARE(page.deviceSearchModel()->rowCount(), 0);
        page.stopDeviceSearch();
        QCOMPARE(stopped.size(), 2);
        // Without networks there is nothing to walk: the search does not start.
        searcher->setInterfaces({});
        page.startDeviceSearch();
        QVERIFY(!searcher->isStart());
    }

private:
    QTemporaryDir m_config;
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], childSwitch) == 0)
        return firstStart(argc, argv);
    QCoreApplication app(argc, argv);
    TestSettingsPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingspage.moc"
