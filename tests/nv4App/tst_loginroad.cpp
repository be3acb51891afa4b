// The login road in the real window: the program's start (AppShell) in this
// process on a virtual X display of its own, over temporary data and
// settings folders, with the back-office test server on 127.0.0.1 (or
// nothing listening there), driven by real key events and mouse clicks.
//
// The program's command line is "--use-http --host 0.0.1:<port>", so the
// account domain "127" leads to 127.0.0.1:<port>.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlQuery>


#include "services/syncdb/localsyncconfig.h"
#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "services/logs/logger.h"
#include "qml/qmlappcore.h"
#include "services/db/dbservice.h"
#include "windowdriver.h"

using httptest::HttpServer;
using httptest::Reply;

namespace {

const QStringList kHotKeySignals{"keyPlusPressed",  "keyMinusPressed",        "keyZeroPressed",
                                 "keyAsteriskPressed", "keyCommaPressed",     "backSpacePressed",
                                 "backSpaceReleased", "keySlashPressed",      "keyEnterPressed",
                                 "numpadNumberKeyPressed", "backSpaceToClosePressed"};

} // namespace

// Every hot-key signal in the order emitted, digits with their number.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    void watch(QObject *hotKeys)
    {
        const QMetaObject *mo = hotKeys->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        for (int i = 0; i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && kHotKeySignals.contains(QString::fromLatin1(m.name())))
                connect(hotKeys, m, this, slot);
        }
        m_digits = std::make_unique<QSignalSpy>(hotKeys, SIGNAL(numpadNumberKeyPressed(QVariant)));
    }
    QStringList take()
    {
        const QStringList taken = m_names;
        m_names.clear();
        return taken;
    }
    QSignalSpy &digits() { return *m_digits; }

public Q_SLOTS:
    void hit() { m_names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }

private:
    QStringList m_names;
    std::unique_ptr<QSignalSpy> m_digits;
};

class TstLoginRoad : public QObject
{
    Q_OBJECT
public:
    explicit TstLoginRoad(quint16 port)
        : m_port(port)
    {}

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void hotKeys();
    void digitsCarryNumbers();
    void backSpaceHolds();
    void keyHintsAndZeroKey();
    void blankDomainIsRequired();
    void registrationOfAFreshTerminal();
    void storedDomainOffline();
    void startUpErrorTakesTheKeys_data();
    void startUpErrorTakesTheKeys();
    void storedDomainLoadsTheMenu();
    void pinCode();
    void quickHandOvers();
    void virtualKeyboard();
    void languagePanel();

private:
    // Prepares the database (a stored domain, the user with code 1234),
    // then starts the program and waits for its window.
    void start(const QString &storedDomain = QString(), bool withUser = false);
    QObject *item(const char *name) const { return m_driver.item(name); }
    QObject *currentPage() const { return m_driver.currentPage(); }
    int depth() const { return m_driver.depth(); }
    bool waitForPage(const char *name, int timeoutMs = windowtest::kPoolWait) const;
    QList<QObject *> openDialogs() const { return m_driver.openDialogs(); }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const { m_driver.key(key, modifiers); }
    void type(const QString &text);
    // The PIN 1234 as a cook types it right after the key that showed the
    // PIN page: the first digit 100 ms later, then one every 150 ms.
    void typePinAtOnce() const;
    // After a PIN: "" once the departments page is current, else what the
    // PIN page shows (the code refused, say).
    QString signInFailure() const;
    void holdBackSpace(int repeats) const { m_driver.holdBackSpace(repeats); }
    void click(QQuickItem *target) const { m_driver.click(target); }
    QPointF centre(QQuickItem *target) const { return m_driver.centre(target); }

    quint16 m_port;
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<AppShell> m_shell;
    std::unique_ptr<HttpServer> m_server;
    QmlAppCore *m_core = nullptr;
    QQuickWindow *m_window = nullptr;
    windowtest::WindowDriver m_driver;
};

void TstLoginRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TstLoginRoad::cleanup()
{
    // Let answers in flight reach their callbacks before the window goes.
    QTest::qWait(200);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_window = nullptr;
    m_driver.setWindow(nullptr);
    m_shell.reset();
    delete m_core;
    m_core = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
    m_folder.reset();
    m_config.reset();
}

void TstLoginRoad::start(const QString &storedDomain, bool withUser)
{
    if (!storedDomain.isEmpty() || withUser) {
        DBService db;
        db.run();
        dbtest::Inspector inspector(m_folder->databasePath());
        QSqlQuery q(inspector.db());
        if (!storedDomain.isEmpty()) {
            q.prepare(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES ('domain', ?, 1)"));
            q.addBindValue(storedDomain);
            QVERIFY(q.exec());
        }
        if (withUser) {
            QVERIFY(q.exec(QStringLiteral("INSERT INTO user_general (id, firstname, lastname, pin, is_active) "
                                          "VALUES (1, 'Иван', 'Петров', '1234', 1)")));
        }
    }
    QVERIFY(windowtest::startProgram(m_shell, m_driver));
    m_core = m_shell->core();
    m_window = m_driver.window();
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool() || depth() > 1, windowtest::kPoolWait);
}

bool TstLoginRoad::waitForPage(const char *name, int timeoutMs) const
{
    return httptest::waitFor([&] { return currentPage() && currentPage()->objectName() == QLatin1String(name); },
                             timeoutMs);
}

void TstLoginRoad::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

// Each key, with or without the keypad modifier, and what it emits.
void TstLoginRoad::hotKeys()
{
    struct Case
    {
        const char *tag;
        Qt::Key key;
        bool keypad;
        QStringList emitted;
    };
    const QStringList none;
    const QList<Case> cases{
        {"keypad period", Qt::Key_Period, true, {"keyCommaPressed"}},
        {"keypad comma", Qt::Key_Comma, true, none},
        {"main comma", Qt::Key_Comma, false, {"keyCommaPressed"}},
        {"main period", Qt::Key_Period, false, {"keyCommaPressed"}},
        {"keypad Enter", Qt::Key_Enter, true, {"keyEnterPressed"}},
        {"keypad Return", Qt::Key_Return, true, none},
        {"main Return", Qt::Key_Return, false, {"keyEnterPressed"}},
        {"main equal", Qt::Key_Equal, false, {"keyPlusPressed"}},
        {"keypad equal", Qt::Key_Equal, true, none},
        {"keypad plus", Qt::Key_Plus, true, {"keyPlusPressed"}},
        {"keypad minus", Qt::Key_Minus, true, {"keyMinusPressed"}},
        {"keypad slash", Qt::Key_Slash, true, {"keySlashPressed"}},
        {"keypad asterisk", Qt::Key_Asterisk, true, {"keyAsteriskPressed"}},
        {"keypad zero", Qt::Key_0, true, {"keyZeroPressed"}},
        {"main zero", Qt::Key_0, false, {"keyZeroPressed"}},
        {"keypad Backspace", Qt::Key_Backspace, true, none},
        {"letter", Qt::Key_A, false, none},
        {"arrow", Qt::Key_Left, false, none},
        {"function key", Qt::Key_F5, false, none},
    };
    start();
    SignalLog log;
    log.watch(item("hotKeys"));
    for (const Case &c : cases) {
        key(c.key, c.keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY2(log.take() == c.emitted, c.tag);
        QCOMPARE(item("hotKeys")->property("backSpaceCount").toInt(), 0);
    }
    QCOMPARE(depth(), 1);
}

void TstLoginRoad::digitsCarryNumbers()
{
    start();
    SignalLog log;
    log.watch(item("hotKeys"));
    for (int digit = 1; digit <= 9; ++digit) {
        key(Qt::Key(Qt::Key_0 + digit), Qt::KeypadModifier);
        key(Qt::Key(Qt::Key_0 + digit));
    }
    QCOMPARE(log.digits().size(), 18);
    for (int i = 0; i < 18; ++i) {
        const QVariant number = log.digits().at(i).at(0);
        QVERIFY2(number.typeId() != QMetaType::QString, number.typeName());
        QCOMPARE(number.toInt(), i / 2 + 1);
    }
}

void TstLoginRoad::backSpaceHolds()
{
    start();
    QObject *hotKeys = item("hotKeys");
    SignalLog log;
    log.watch(hotKeys);
    const auto count = [hotKeys] { return hotKeys->property("backSpaceCount").toInt(); };

    // A tap only closes.
    key(Qt::Key_Backspace);
    QCOMPARE(log.take(), QStringList{"backSpaceToClosePressed"});
    QCOMPARE(count(), 0);
    // A first hold: close, one backSpacePressed however long, then 2.
    holdBackSpace(4);
    QCOMPARE(log.take(), (QStringList{"backSpaceToClosePressed", "backSpacePressed"}));
    QCOMPARE(count(), 2);
    // A tap in 2 only closes and goes back to 0; the next hold shows again.
    key(Qt::Key_Backspace);
    QCOMPARE(log.take(), QStringList{"backSpaceToClosePressed"});
    QCOMPARE(count(), 0);
    holdBackSpace(2);
    QCOMPARE(log.take(), (QStringList{"backSpaceToClosePressed", "backSpacePressed"}));
    QCOMPARE(count(), 2);
    // A hold in 2: backSpaceReleased on every repeat, then 0.
    holdBackSpace(3);
    QCOMPARE(log.take(), (QStringList{"backSpaceToClosePressed", "backSpaceReleased", "backSpaceReleased",
                                      "backSpaceReleased"}));
    QCOMPARE(count(), 0);
    // Backspace with the keypad modifier leaves the counter alone.
    holdBackSpace(1);
    QCOMPARE(count(), 2);
    QTest::keyPress(m_window, Qt::Key_Backspace, Qt::KeypadModifier);
    QTest::keyRelease(m_window, Qt::Key_Backspace, Qt::KeypadModifier);
    QCOMPARE(count(), 2);
    log.take();
}

void TstLoginRoad::keyHintsAndZeroKey()
{
    start();
    QObject *toolTips = item("toolTips");
    const QStringList four{"lockToolTip", "nextToolTip", "prevToolTip", "userToolTip"};
    const auto shown = [toolTips] {
        QStringList names;
        for (QObject *o : toolTips->findChildren<QObject *>()) {
            if (o->objectName().endsWith(QLatin1String("ToolTip")) && o->property("visible").toBool())
                names << o->objectName();
        }
        names.sort();
        return names;
    };
    QCOMPARE(shown(), QStringList());
    holdBackSpace(3);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), four, windowtest::kPoolWait);
    QVERIFY(m_window->property("isToolTipsOpened").toBool());
    holdBackSpace(3);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList(), windowtest::kPoolWait);
    QVERIFY(!m_window->property("isToolTipsOpened").toBool());

    // 0 on the login page hides the hints and resets the counter but keeps
    // the stack.
    holdBackSpace(1);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), four, windowtest::kPoolWait);
    key(Qt::Key_0, Qt::KeypadModifier);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList(), windowtest::kPoolWait);
    QVERIFY(!m_window->property("isToolTipsOpened").toBool());
    QCOMPARE(item("hotKeys")->property("backSpaceCount").toInt(), 0);
    QCOMPARE(depth(), 1);
    QCOMPARE(currentPage(), item("authPage"));
}

void TstLoginRoad::blankDomainIsRequired()
{
    m_server = std::make_unique<HttpServer>(HttpServer::Plain, m_port);
    QVERIFY(m_server->isListening());
    start();
    QObject *widget = item("domainWidget");
    QObject *input = item("domainInput");
    QSignalSpy loading(widget, SIGNAL(isLoadingChanged()));
    // Blanks only, typed into the field; the keypad's Enter reaches the page.
    click(input->property("textField").value<QQuickItem *>());
    type(QStringLiteral("   "));
    QCOMPARE(widget->property("domain").toString(), QStringLiteral("   "));
    QVERIFY(QMetaObject::invokeMethod(item("hotKeys"), "forceActiveFocus"));
    key(Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(input->property("isError").toBool());
    QCOMPARE(input->property("footerText").toString(), QStringLiteral("Обязательное поле"));
    QTest::qWait(300);
    QCOMPARE(loading.size(), 0);
    QCOMPARE(m_server->requests.size(), 0);
    QCOMPARE(depth(), 1);
}

void TstLoginRoad::registrationOfAFreshTerminal()
{
    m_server = std::make_unique<HttpServer>(HttpServer::Plain, m_port);
    QVERIFY(m_server->isListening());
    m_server->route("POST", "/terminal/v1/registration", Reply::json(200, QJsonObject{}));
    start();
    QObject *widget = item("domainWidget");
    QObject *input = item("domainInput");
    QQuickItem *field = input->property("textField").value<QQuickItem *>();
    click(field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), windowtest::kPoolWait);

    logtest::LogRecords records;
    type(QStringLiteral("  127 "));
    key(Qt::Key_Return);
    QVERIFY(httptest::waitFor([&] { return m_server->count("POST", "/terminal/v1/registration") == 1; }));
    QVERIFY(httptest::waitFor([&] { return !widget->property("statusText").toString().isEmpty(); }));
    const QString printed = records.take().join(u'\n');
    // The domain travels trimmed.
    QVERIFY2(printed.contains(QStringLiteral("[FLOW] name=\"auth_domain\" args=\"{\\\"domain\\\":\\\"127\\\"}\"")),
             qPrintable(printed));

    QObject *status = item("statusText");
    QCOMPARE(status->property("text").toString(), QStringLiteral("Запрос на регистрацию отправлен"));
    QVERIFY(status->property("visible").toBool());
    QCOMPARE(status->property("color").value<QColor>(), QColor(QStringLiteral("#EC4D74")));
    QCOMPARE(widget->property("domain").toString(), QStringLiteral("  127 "));
    QVERIFY(!widget->property("isLoading").toBool());
    QCOMPARE(depth(), 1);

    // The clear icon empties the field.
    auto *clear = input->findChild<QQuickItem *>(QStringLiteral("afterIconArea"));
    click(clear);
    QTRY_COMPARE_WITH_TIMEOUT(widget->property("domain").toString(), QString(), windowtest::kPoolWait);
}

void TstLoginRoad::storedDomainOffline()
{
    // Nothing listens on the port.
    start(HttpServer::domain());
    QVERIFY(waitForPage("blockPage"));
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs().size(), 1, windowtest::kPoolWait);
    QObject *dialog = openDialogs().first();
    QCOMPARE(dialog->property("text").toString(), QStringLiteral("Не удалось подключиться к серверу"));
    QCOMPARE(dialog->property("body").toString(), QStringLiteral("Работа в режиме онлайн невозможна"));
    QCOMPARE(depth(), 3);
    QVERIFY(!m_core->qmlEnv()->isOnline());
    QCOMPARE(item("codeWidget")->property("code").toString(), QString());
    QTest::qWait(500);
    QCOMPARE(openDialogs().size(), 1);
}

void TstLoginRoad::startUpErrorTakesTheKeys_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter") << true;
    QTest::newRow("Backspace") << false;
}

// The offline notice over the PIN page takes the keys alone: a cook's code
// typed meanwhile signs no one in; Enter or a short Backspace closes it,
// and the keypad reaches the PIN page again.
void TstLoginRoad::startUpErrorTakesTheKeys()
{
    QFETCH(bool, byEnter);
    start(HttpServer::domain(), true);
    QVERIFY(waitForPage("blockPage"));
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs().size(), 1, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->env()->userModel.rowCount(), 1, windowtest::kPoolWait);
    QObject *code = item("codeWidget");
    QSignalSpy signedIn(item("blockPage"), SIGNAL(userSigned()));
    SignalLog log;
    log.watch(item("hotKeys"));

    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_0, Qt::Key_Plus, Qt::Key_Slash})
        key(k, Qt::KeypadModifier);
    holdBackSpace(3);
    QTest::qWait(300);
    QCOMPARE(signedIn.size(), 0);
    QCOMPARE(code->property("code").toString(), QString());
    QCOMPARE(log.take().join(u' '), QString());
    QCOMPARE(openDialogs().size(), 1);
    QCOMPARE(depth(), 3);

    if (byEnter)
        key(Qt::Key_Enter, Qt::KeypadModifier);
    else
        key(Qt::Key_Backspace);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs().size(), 0, windowtest::kPoolWait);
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(depth(), 3);
    QCOMPARE(currentPage(), item("blockPage"));

    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        key(k, Qt::KeypadModifier);
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, windowtest::kPoolWait);
}

void TstLoginRoad::storedDomainLoadsTheMenu()
{
    m_server = std::make_unique<HttpServer>(HttpServer::Plain, m_port);
    QVERIFY(m_server->isListening());
    m_server->route("POST", "/terminal/v1/oauth/token",
                    Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}}));
    const QJsonObject menu{{"id", 1},           {"uuid", "m1"},         {"name", "Борщ"},     {"price", 25000},
                           {"is_bulk", false},  {"is_active", true},    {"is_free_price", false},
                           {"sort_position", 1}, {"created_at", 1},     {"updated_at", 1}};
    m_server->route("POST", "/terminal/v2/sync-db",
                    Reply::json(200, QJsonObject{{"timestamp", QDateTime::currentSecsSinceEpoch()},
                                                 {"tables", QJsonObject{{"menu", QJsonArray{menu}}}}}));
    // The loading page stays until the synchronisation's answer comes.
    m_server->holdRoute("POST", "/terminal/v2/sync-db");
    start(HttpServer::domain());
    QVERIFY(waitForPage("loadPage"));
    QObject *status = item("statusLine");
    QCOMPARE(status->property("text").toString(), QStringLiteral("Пожалуйста ожидайте..."));
    m_server->releaseReplies();
    QVERIFY(waitForPage("blockPage"));
    QCOMPARE(status->property("text").toString(), QStringLiteral("Пожалуйста ожидайте...Обновление меню"));
    QCOMPARE(depth(), 3);
    QVERIFY(m_core->qmlEnv()->isOnline());
    QCOMPARE(openDialogs().size(), 0);
}

void TstLoginRoad::pinCode()
{
    start(HttpServer::domain(), true);
    QVERIFY(waitForPage("blockPage"));
    QTRY_COMPARE_WITH_TIMEOUT(m_core->env()->userModel.rowCount(), 1, windowtest::kPoolWait);
    QObject *page = item("blockPage");
    QObject *code = item("codeWidget");
    QObject *otp = item("codeInput");
    QSignalSpy signedIn(page, SIGNAL(userSigned()));
    QSignalSpy input(code, SIGNAL(input(QString)));
    logtest::LogRecords records;

    // The offline notice over the PIN page goes first.
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs().size(), 1, windowtest::kPoolWait);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs().size(), 0, windowtest::kPoolWait);

    // A wrong code: the error line, the shake, then an empty code. The
    // shake (and the pause after it, which ends the error) is held from its
    // start while the next keys are checked: they reach the page within that
    // time however slowly this machine delivers them.
    QObject *shake = code->findChild<QObject *>(QStringLiteral("shake"));
    QVERIFY(shake);
    const QMetaObject::Connection hold = connect(shake, SIGNAL(started()), shake, SLOT(pause()));
    for (Qt::Key k : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9})
        key(k, Qt::KeypadModifier);
    QTRY_COMPARE_WITH_TIMEOUT(code->property("errorText").toString(), QStringLiteral("Неверный код"), windowtest::kPoolWait);
    QVERIFY(shake->property("paused").toBool());
    QVERIFY(otp->property("isError").toBool());
    QCOMPARE(code->property("code").toString(), QStringLiteral("9999"));
    // A fifth digit sends the same code again.
    key(Qt::Key_5, Qt::KeypadModifier);
    QCOMPARE(input.size(), 2);
    QCOMPARE(input.at(1).at(0).toString(), QStringLiteral("9999"));
    // Backspace removes a digit and keeps the error line.
    key(Qt::Key_Backspace);
    QCOMPARE(code->property("code").toString(), QStringLiteral("999"));
    QCOMPARE(code->property("errorText").toString(), QStringLiteral("Неверный код"));
    disconnect(hold);
    QVERIFY(QMetaObject::invokeMethod(shake, "resume"));
    QTRY_COMPARE_WITH_TIMEOUT(code->property("code").toString(), QString(), windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(code->property("errorText").toString(), QString(), windowtest::kPoolWait);
    QVERIFY(!otp->property("isError").toBool());
    QCOMPARE(signedIn.size(), 0);

    // The right code on the keypad signs the cook in.
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        key(k, Qt::KeypadModifier);
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, windowtest::kPoolWait);
    QCOMPARE(code->property("code").toString(), QString());
    QCOMPARE(m_core->qmlEnv()->userFirstname(), QStringLiteral("Иван"));
    QCOMPARE(m_core->qmlEnv()->userLastname(), QStringLiteral("Петров"));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const QString printed = records.take().join(u'\n');
    QVERIFY2(printed.contains(QStringLiteral("[FLOW] name=\"auth_pin_code\" args=\"{\\\"code\\\":\\\"***\\\"}\"")),
             qPrintable(printed));
    QVERIFY2(!printed.contains(QStringLiteral("1234")) && !printed.contains(QStringLiteral("9999")),
             qPrintable(printed));
}

void TstLoginRoad::typePinAtOnce() const
{
    QTest::qWait(100);
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}) {
        key(k, Qt::KeypadModifier);
        if (k != Qt::Key_4)
            QTest::qWait(150);
    }
}

QString TstLoginRoad::signInFailure() const
{
    QObject *code = item("codeWidget");
    const auto signedIn = [&] { return currentPage() == item("departamentPage"); };
    (void)QTest::qWaitFor([&] { return signedIn() || !code->property("errorText").toString().isEmpty(); },
                          windowtest::kPoolWait);
    if (signedIn())
        return QString();
    return QStringLiteral("code \"%1\", error \"%2\", page %3")
        .arg(code->property("code").toString(), code->property("errorText").toString(),
             currentPage() ? currentPage()->objectName() : QStringLiteral("none"));
}

// Hand-overs at the pass: 0 locks and the next cook types the PIN at once,
// while the PIN page still slides in, several times in a row (the 0 once the
// departments page is in place, or at once while it still comes in); and
// the first sign-in right after the offline notice of the start, accepted
// with Enter. Every digit typed counts, none is wiped when the slide ends:
// each hand-over signs in.
void TstLoginRoad::quickHandOvers()
{
    windowtest::seedSignInKitchen();
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(windowtest::startProgram(m_shell, m_driver));
    m_core = m_shell->core();
    m_window = m_driver.window();
    QSignalSpy signs(item("blockPage"), SIGNAL(userSigned()));

    QVERIFY(waitForPage("blockPage"));
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs().size(), 1, windowtest::kPoolWait);
    // The users the code is checked against, loaded with the start (before
    // the PIN page comes).
    QTRY_COMPARE_WITH_TIMEOUT(m_core->env()->userModel.rowCount(), 1, windowtest::kPoolWait);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    typePinAtOnce();
    const QString first = signInFailure();
    QVERIFY2(first.isEmpty(), qPrintable(QStringLiteral("after the notice: ") + first));
    QCOMPARE(signs.size(), 1);

    for (int n = 2; n <= 7; ++n) {
        const bool inPlace = n % 2 == 0;
        if (inPlace)
            QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
        key(Qt::Key_0, Qt::KeypadModifier);
        QCOMPARE(currentPage(), item("blockPage"));
        typePinAtOnce();
        const QString failure = signInFailure();
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("hand-over %1%2: ")
                                                   .arg(n)
                                                   .arg(inPlace ? " (departments page in place)" : "")
                                               + failure));
        QCOMPARE(signs.size(), n);
    }
    QCOMPARE(item("codeWidget")->property("code").toString(), QString());
}

void TstLoginRoad::virtualKeyboard()
{
    start();
    m_core->env()->useVirtualKeyboard.set(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_core->qmlEnv()->useVirtualKeyboard(), windowtest::kPoolWait);
    QObject *dialog = item("keyboardDialog");
    QVERIFY(dialog);
    QSignalSpy shown(dialog, SIGNAL(aboutToShow()));
    QQuickItem *field = item("domainInput")->property("textField").value<QQuickItem *>();
    field->setProperty("text", QStringLiteral("12"));
    click(field);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), windowtest::kPoolWait);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(dialog->property("textInput").value<QObject *>(), field);

    // Its own text area does not open it again.
    auto *area = dialog->property("keyboardArea").value<QQuickItem *>();
    QCOMPARE(area->property("text").toString(), QStringLiteral("12"));
    area->forceActiveFocus();
    QTRY_VERIFY_WITH_TIMEOUT(area->hasActiveFocus(), windowtest::kPoolWait);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(dialog->property("textInput").value<QObject *>(), field);

    // Typed in the dialog, its Enter fills the field.
    QVERIFY(QMetaObject::invokeMethod(area, "insert", Q_ARG(int, 2), Q_ARG(QString, QStringLiteral("7"))));
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    QQuickItem *enter = content->findChild<QQuickItem *>(QStringLiteral("enterKey"));
    QVERIFY(enter);
    QTRY_VERIFY_WITH_TIMEOUT(enter->isVisible() && enter->width() > 0, windowtest::kPoolWait);
    QTest::mousePress(m_window, Qt::LeftButton, {}, centre(enter).toPoint());
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre(enter).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("opened").toBool(), windowtest::kPoolWait);
    QCOMPARE(field->property("text").toString(), QStringLiteral("127"));
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

// The language panel over the settings controller's languages: the current
// one ticked, save applies the choice and returns to the domain panel, whose
// row then names it. The footer shows the support telephone.
void TstLoginRoad::languagePanel()
{
    start();
    QObject *panels = item("panels");
    QObject *languages = item("languageWidget");
    QCOMPARE(item("languageLabel")->property("text").toString(), QStringLiteral("Русский"));
    QCOMPARE(item("phone")->property("text").toString(), m_core->authPage()->supportPhone());
    QVERIFY(!m_core->authPage()->supportPhone().isEmpty());
    click(qobject_cast<QQuickItem *>(item("languageRow")));
    QTRY_COMPARE_WITH_TIMEOUT(panels->property("currentIndex").toInt(), 1, windowtest::kPoolWait);
    QCOMPARE(languages->property("action").toString(), QStringLiteral("ru_RU"));
    auto *list = qobject_cast<QQuickItem *>(item("languageList"));
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 2, windowtest::kPoolWait);
    // Wait for the panel to slide in before clicking into it.
    auto *panelsItem = qobject_cast<QQuickItem *>(panels);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(list->mapToScene(QPointF(0, 0)).x() - panelsItem->mapToScene(QPointF(24, 0)).x()) < 1, windowtest::kPoolWait);
    QQuickItem *english = nullptr;
    const QQuickItem *rows = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *row : rows->childItems()) {
        for (QQuickItem *radio : row->childItems()) {
            if (radio->objectName() == QLatin1String("optionRadio")
                && radio->property("text").toString() == QLatin1String("English"))
                english = radio;
        }
    }
    click(english);
    QTRY_COMPARE_WITH_TIMEOUT(languages->property("action").toString(), QStringLiteral("en_US"), windowtest::kPoolWait);
    QCOMPARE(m_core->settingspage()->currentLang().value("action").toString(), QStringLiteral("ru_RU"));
    click(qobject_cast<QQuickItem *>(item("saveButton")));
    QTRY_COMPARE_WITH_TIMEOUT(panels->property("currentIndex").toInt(), 0, windowtest::kPoolWait);
    QCOMPARE(m_core->settingspage()->currentLang().value("action").toString(), QStringLiteral("en_US"));
    QTRY_COMPARE_WITH_TIMEOUT(item("languageLabel")->property("text").toString(), QStringLiteral("English"), windowtest::kPoolWait);
    QCOMPARE(item("signInButton")->property("text").toString(), QStringLiteral("Log in"));
    m_core->settingspage()->setLang(QStringLiteral("ru_RU"));
}

int main(int argc, char **argv)
{
    return windowtest::runWindowTests(argv[0], [&](quint16 port) {
        TstLoginRoad test(port);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_loginroad.moc"
