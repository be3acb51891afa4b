// The window in English, the language chosen as a person chooses it: by the
// system's language (LANG=en_US.UTF-8, nothing stored) and on the settings
// page. The program's start (AppShell) in this process on a virtual X
// display of its own, over a data folder seeded with the test kitchen,
// offline, signed in with the PIN 1234; the settings page is reached by
// keypad keys, its sections, tabs and choices are clicked (they are
// pointer-only). Every text the window shows is read from its items (and
// the choices of each drop-down box it shows); one with a Cyrillic letter,
// other than the test kitchen's own names and the language named in
// itself, fails the test with where it was seen.
//
// The register section works the tests' fake register family, the printer
// section a receipt printer on a TCP sink on 127.0.0.1; both editors are
// opened for a new device, each register family and printer type chosen in
// turn, every tab shown, and on the last tab (every setting) each choice of
// the interface.

#include <QTest>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include "appshell.h"
#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "qml/qmlappcore.h"
#include "services/env/pointterminalconfig.h"
#include "services/kkt/kktservice.h"
#include "services/printing/printfactory.h"
#include "services/printing/printservice.h"
#include "settingswindowsupport.h"
#include "tcpsinksupport.h"
#include "windowdriver.h"

using settingswindow::comboIn;
using settingswindow::itemNamed;
using settingswindow::itemsNamed;
using settingswindow::shown;

namespace {

// The test kitchen's own names (users and their initials, departments,
// dishes, their recipes, units and comments, halls and tables), and the one
// language the language list names in itself.
const QStringList ownWords{
    QStringLiteral("Иван"),     QStringLiteral("Петров"),    QStringLiteral("ИП"),       QStringLiteral("Кухня"),
    QStringLiteral("Бар"),      QStringLiteral("Кондитерская"), QStringLiteral("Суп"),   QStringLiteral("Стейк"),
    QStringLiteral("Вино"),     QStringLiteral("Чай"),       QStringLiteral("Торт"),     QStringLiteral("Сахар"),
    QStringLiteral("Лимон"),    QStringLiteral("Вода"),      QStringLiteral("Картофель"), QStringLiteral("Соль"),
    QStringLiteral("Большой"),  QStringLiteral("Долька"),    QStringLiteral("Пюре"),     QStringLiteral("шт"),
    QStringLiteral("без"),      QStringLiteral("лука"),      QStringLiteral("Зал"),      QStringLiteral("Стол"),
    QStringLiteral("Русский")};

bool hasCyrillic(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    }
    return false;
}

// The text without the kitchen's own words (whole words only).
QString withoutOwnWords(const QString &text)
{
    QStringList words = text.split(QRegularExpression(QStringLiteral("[\\s,.:;()*\"«»-]+")), Qt::SkipEmptyParts);
    words.removeIf([](const QString &word) { return ownWords.contains(word); });
    return words.join(QLatin1Char(' '));
}

// Where an item is: the names of its named ancestors, outermost first.
QString placeOf(QQuickItem *item)
{
    QStringList names;
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
        if (at->objectName() == QLatin1String("settingRow"))
            names.first() += QStringLiteral("[%1]").arg(at->property("title").toString());
    }
    return names.join(QLatin1Char('/'));
}

bool isTextItem(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

} // namespace

class TstLanguageRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void englishFromTheSystem();
    void englishChosenOnTheSettingsPage();

private:
    QObject *item(const char *name) const { return m_window.item(name); }
    QObject *settings() const { return item("settingsPage"); }
    QObject *content() const { return settings()->property("sectionWidget").value<QObject *>(); }

    // The data folder seeded with the kitchen (`seed`), or the one of the
    // last start; the window signed in on the departments page. The notice
    // of the offline start is read, then accepted with Enter.
    void start(bool seed);
    // A register of the fake family and a receipt printer in the lists, and
    // a terminal of the point.
    void addDevices();
    // "*", "/" twice and Enter from a kitchen page.
    void openSettings()
    {
        settingswindow::openSettings(m_window, 0, [this] { look(QStringLiteral("the user menu")); });
    }
    void clickRow(const char *action) { settingswindow::clickRow(m_window, action); }
    // The option of the open section that reads `name`.
    QQuickItem *option(const QString &name) const { return settingswindow::option(m_window, name); }

    // Reads every text the window shows now, while the window should read
    // English; each with a Cyrillic letter is kept with `where` and its
    // item's place.
    void look(const QString &where);
    // Fails with every such text seen (each once).
    void verifyNoneSeen();
    // The settings page in the language of the moment: each section, the
    // register card and journal, the printer card, and both editors.
    void walkSettings(const QString &language);
    // The editor shown in `stack`'s widget: for each choice of the row
    // whose choices hold `typeMark`, every tab; on the last, each choice of
    // the row whose choices hold "TCP/IP".
    void walkEditor(QQuickItem *editor, const QString &typeMark, const QString &where);
    void showTab(QQuickItem *editor, int tab, const QString &where);
    // The visible editor row whose choices hold `mark`.
    static QQuickItem *rowWithChoice(QQuickItem *editor, const QString &mark);
    // Opens the editor of a new device in the section shown.
    QQuickItem *openEditor(const char *addButton, const char *editorName, const char *stack);
    void leaveEditor(QQuickItem *editor, const char *stack);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<AppShell> m_shell;
    QmlAppCore *m_core = nullptr;
    windowtest::WindowDriver m_window;
    std::unique_ptr<printtest::TcpSink> m_sink;
    // Whether the window should read English now.
    bool m_english = false;
    // "where: place: text" of every Cyrillic text seen, each place and text
    // once.
    QStringList m_seen;
    QSet<QString> m_seenTexts;
};

void TstLanguageRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    // Nothing stored (the store's folder is chosen once per process).
    QSettings().clear();
    QSettings().sync();
    m_seen.clear();
    m_seenTexts.clear();
    m_english = false;
    // The fake as the "ostrel" family, so that a listed register answers.
    Kkt::DeviceFamilies::add({QStringLiteral("ostrel"), Kkt::DeviceFamilies::Mock::Any,
                              [](const QJsonObject &settings) -> Kkt::IDevice * {
                                  return new kktlisttest::TestKkt(settings);
                              }});
    kktlisttest::TestKkt::shiftState = QStringLiteral("closed");
    m_sink = std::make_unique<printtest::TcpSink>();
}

void TstLanguageRoad::cleanup()
{
    windowtest::endProgram(m_shell, m_core, m_window);
    Kkt::DeviceFamilies::removeAdded();
    m_sink.reset();
    m_folder.reset();
    m_config.reset();
}

void TstLanguageRoad::start(bool seed)
{
    if (seed) {
        windowtest::seedSignInKitchen();
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(windowtest::startProgram(m_shell, m_window));
    m_core = m_shell->core();
    windowtest::acceptOfflineNotice(m_window, [this] { look(QStringLiteral("the start's notice")); });
    if (QTest::currentTestFailed())
        return;
    look(QStringLiteral("the lock page"));
    windowtest::enterPin(m_window, m_core);
}

void TstLanguageRoad::addDevices()
{
    Kkt::KktFactory *registers = m_core->kktService()->factory();
    registers->upsert(QJsonObject{{"type", "ostrel"}, {"name", "Till 1"}});
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 1, windowtest::kPoolWait);
    m_core->printService()->factory()->upsert(QJsonObject{
        {"type", "pos"}, {"name", "Bar printer"}, {"ip_address", "127.0.0.1"}, {"ip_port", int(m_sink->port())},
        {"type_print", "text"}, {"tape_width", 80}, {"tape_width_pix", 512}, {"connect_timeout_ms", 300},
        {"is_have_cashdraw", true}});
    QTRY_COMPARE_WITH_TIMEOUT(m_core->printService()->factory()->rowCount(), 1, windowtest::kPoolWait);
    m_core->env()->pointTerminalConfig.set(PointTerminalConfig(
        QJsonArray{QJsonObject{{"terminal_user_id", 11}, {"type", "kitchen"}, {"name", "Hot line"}}}));
}

void TstLanguageRoad::look(const QString &where)
{
    if (!m_english)
        return;
    QList<QQuickItem *> items{m_window.window()->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *at = items.takeFirst();
        if (!at->isVisible() || at->opacity() <= 0.0)
            continue;
        QStringList texts;
        if (isTextItem(at))
            texts << at->property("text").toString();
        // A drop-down box: what its list shows when it opens.
        if (at->objectName() == QLatin1String("comboBox"))
            texts << at->property("model").toStringList();
        for (const QString &text : std::as_const(texts)) {
            const QString place = QStringLiteral("%1: \"%2\"").arg(placeOf(at), text);
            if (hasCyrillic(withoutOwnWords(text)) && !m_seenTexts.contains(place)) {
                m_seenTexts.insert(place);
                m_seen << where + QStringLiteral(": ") + place;
            }
        }
        items << at->childItems();
    }
}

void TstLanguageRoad::verifyNoneSeen()
{
    for (const QString &seen : std::as_const(m_seen))
        qWarning().noquote() << "Russian in the English window:" << seen;
    QVERIFY2(m_seen.isEmpty(), qPrintable(QStringLiteral("%1 Russian text(s) in the English window (listed above)")
                                              .arg(m_seen.size())));
}

QQuickItem *TstLanguageRoad::rowWithChoice(QQuickItem *editor, const QString &mark)
{
    for (QQuickItem *row : itemsNamed(editor, QStringLiteral("settingRow"))) {
        QQuickItem *combo = itemNamed(row, QStringLiteral("comboBox"));
        if (row->isVisible() && combo && combo->property("model").toStringList().contains(mark))
            return row;
    }
    return nullptr;
}

void TstLanguageRoad::showTab(QQuickItem *editor, int tab, const QString &where)
{
    QQuickItem *button = itemNamed(editor, QStringLiteral("levelTab%1").arg(tab));
    QVERIFY(button);
    m_window.click(button);
    QObject *model = editor->property("model").value<QObject *>();
    QTRY_COMPARE_WITH_TIMEOUT(model->property("minUsefulLevel").toInt(), tab, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(settingswindow::editorSettled(editor), windowtest::kPoolWait);
    look(QStringLiteral("%1, tab %2").arg(where).arg(tab));
}

void TstLanguageRoad::walkEditor(QQuickItem *editor, const QString &typeMark, const QString &where)
{
    QTRY_VERIFY_WITH_TIMEOUT(rowWithChoice(editor, typeMark), windowtest::kPoolWait);
    const QString typeTitle = rowWithChoice(editor, typeMark)->property("title").toString();
    const QStringList types = comboIn(editor, typeTitle)->property("model").toStringList();
    QVERIFY(types.size() > 1);
    for (const QString &type : types) {
        // The list of types is looked at while it is open.
        settingswindow::pickByPointer(m_window, editor, typeTitle, type,
                                      [&] { look(where + QStringLiteral(", the list of types")); });
        if (QTest::currentTestFailed())
            return;
        const QString here = QStringLiteral("%1, %2").arg(where, type);
        for (int tab = 0; tab < 3; ++tab) {
            showTab(editor, tab, here);
            if (QTest::currentTestFailed())
                return;
        }
        QQuickItem *interfaceRow = rowWithChoice(editor, QStringLiteral("TCP/IP"));
        if (!interfaceRow)
            continue;
        const QString interfaceTitle = interfaceRow->property("title").toString();
        for (const QString &choice : comboIn(editor, interfaceTitle)->property("model").toStringList()) {
            settingswindow::pickByPointer(m_window, editor, interfaceTitle, choice);
            if (QTest::currentTestFailed())
                return;
            look(QStringLiteral("%1, every setting, %2").arg(here, choice));
        }
    }
}

QQuickItem *TstLanguageRoad::openEditor(const char *addButton, const char *editorName, const char *stack)
{
    m_window.click(shown(content(), QLatin1String(addButton)));
    QQuickItem *editor = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] { return (editor = shown(content(), QLatin1String(editorName))) != nullptr; }, windowtest::kPoolWait);
    const bool still = QTest::qWaitFor([&] {
        QQuickItem *at = itemNamed(content(), QLatin1String(stack));
        return at && !at->property("busy").toBool();
    }, windowtest::kPoolWait);
    return opened && still ? editor : nullptr;
}

void TstLanguageRoad::leaveEditor(QQuickItem *editor, const char *stack)
{
    m_window.click(shown(editor, QStringLiteral("settingsBack")));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QLatin1String(stack))->property("busy").toBool(),
                             windowtest::kPoolWait);
}

void TstLanguageRoad::walkSettings(const QString &language)
{
    look(language + QStringLiteral(": the settings page"));

    // The registers: the card open, the journal, the editor.
    clickRow("open_terminal");
    QQuickItem *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = shown(content(), QStringLiteral("kktCard"))) != nullptr, windowtest::kPoolWait);
    m_window.click(itemNamed(card, QStringLiteral("modelText")));
    QTRY_VERIFY_WITH_TIMEOUT(card->property("isFullShow").toBool() && card->height() > 300, windowtest::kPoolWait);
    look(language + QStringLiteral(": the register card"));
    m_window.click(shown(content(), QStringLiteral("taskManagerButton")));
    QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("taskManagerBack")), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(),
                             windowtest::kPoolWait);
    look(language + QStringLiteral(": the register journal"));
    m_window.click(shown(content(), QStringLiteral("taskManagerBack")));
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(),
                             windowtest::kPoolWait);
    QQuickItem *editor = openEditor("settingspage.button_add", "kktSettingsView", "kktStack");
    QVERIFY(editor);
    walkEditor(editor, QStringLiteral("Lirion"), language + QStringLiteral(": the register editor"));
    if (QTest::currentTestFailed())
        return;
    leaveEditor(editor, "kktStack");

    // The printers: the card open, the editor.
    clickRow("open_printer");
    QTRY_VERIFY_WITH_TIMEOUT((card = shown(content(), QStringLiteral("printerCard"))) != nullptr,
                             windowtest::kPoolWait);
    m_window.click(itemNamed(card, QStringLiteral("nameText")));
    QTRY_VERIFY_WITH_TIMEOUT(shown(card, QStringLiteral("cashdrawerButton")), windowtest::kPoolWait);
    look(language + QStringLiteral(": the printer card"));
    editor = openEditor("printerAddButton", "printerSettingsView", "printerStack");
    QVERIFY(editor);
    walkEditor(editor, QStringLiteral("ZPL"), language + QStringLiteral(": the printer editor"));
    if (QTest::currentTestFailed())
        return;
    leaveEditor(editor, "printerStack");

    // The other sections.
    for (const char *section : {"open_search", "open_theme", "open_language", "open_mqtt"}) {
        clickRow(section);
        if (QLatin1String(section) == QLatin1String("open_mqtt"))
            QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("terminalLine")), windowtest::kPoolWait);
        look(QStringLiteral("%1: the section %2").arg(language, QLatin1String(section)));
    }
}

// Started on an English system with nothing stored: the whole settings page
// reads English.
void TstLanguageRoad::englishFromTheSystem()
{
    m_english = true;
    start(true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_core->settingspage()->currentLang().value("action").toString(), QStringLiteral("en_US"));
    addDevices();
    openSettings();
    QCOMPARE(item("headerWidget")->property("title").toString(), QStringLiteral("Settings"));
    walkSettings(QStringLiteral("English by LANG"));
    verifyNoneSeen();
}

// Started in Russian (the language stored earlier), English chosen on the
// settings page: the window and the editors read English at once; the next
// start keeps it.
void TstLanguageRoad::englishChosenOnTheSettingsPage()
{
    QSettings().setValue(QStringLiteral("lang"), QStringLiteral("ru_RU"));
    start(true);
    if (QTest::currentTestFailed())
        return;
    addDevices();
    openSettings();
    QCOMPARE(item("headerWidget")->property("title").toString(), QStringLiteral("Настройки"));
    // The register editor shown in Russian first.
    clickRow("open_terminal");
    QQuickItem *editor = openEditor("settingspage.button_add", "kktSettingsView", "kktStack");
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(settingswindow::editorRow(editor, QStringLiteral("Название")), windowtest::kPoolWait);
    leaveEditor(editor, "kktStack");

    settingswindow::chooseEnglish(m_window);
    if (QTest::currentTestFailed())
        return;
    m_english = true;
    QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("en_US"));
    walkSettings(QStringLiteral("English chosen in place"));

    // The next start, in the language the page stored.
    windowtest::endProgram(m_shell, m_core, m_window);
    start(false);
    if (QTest::currentTestFailed())
        return;
    openSettings();
    QCOMPARE(item("headerWidget")->property("title").toString(), QStringLiteral("Settings"));
    for (const auto &[section, add, name, stack] :
         {std::tuple{"open_terminal", "settingspage.button_add", "kktSettingsView", "kktStack"},
          std::tuple{"open_printer", "printerAddButton", "printerSettingsView", "printerStack"}}) {
        clickRow(section);
        editor = openEditor(add, name, stack);
        QVERIFY(editor);
        for (int tab = 0; tab < 3; ++tab)
            showTab(editor, tab, QStringLiteral("English chosen before the start: %1").arg(QLatin1String(name)));
        leaveEditor(editor, stack);
    }
    verifyNoneSeen();
}

int main(int argc, char **argv)
{
    // An English system, as a person starts the program on one.
    qputenv("LANG", "en_US.UTF-8");
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        qunsetenv(name);
    return windowtest::runWindowTests(argv[0], [&](quint16) {
        TstLanguageRoad test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_languageroad.moc"
