#include "appshell.h"

#include <QApplication>
#include <QPointer>
#include <QQmlContext>
#include <QSettings>
#include <QTranslator>

#include <cstdio>
#include <memory>

#include "qml/qmlappcore.h"
#include "quitsignals.h"
#include "services/env/commandlineswitches.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/singleapplication.h"

namespace {

// The second copy: its message on the error output and in a dialog of its
// own (in the saved theme and language), which Enter or Escape closes, or
// which goes by itself after a while. Builds no core and opens no database.
int showAlreadyRunning()
{
    const QSettings settings;
    // The language the settings page chose; the translator goes before the
    // application.
    const std::unique_ptr<QTranslator> translator = SettingsPage::installSavedLanguage();
    const QString text = AppShell::alreadyRunningText();
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("savedTheme"),
                                             settings.value(QStringLiteral("theme"), QStringLiteral("dark")));
    engine.rootContext()->setContextProperty(QStringLiteral("alreadyRunningText"), text);
    engine.load(AppShell::alreadyRunningUrl());
    if (!engine.rootObjects().isEmpty())
        QCoreApplication::exec();
    return 1;
}

} // namespace

void AppShell::setIdentity(QCoreApplication &app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Nevtora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("nevtora.ru"));
    QCoreApplication::setApplicationName(QStringLiteral("Nevtora Kitchen"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    app.setProperty("VERSION_CODE", QStringLiteral("174"));
    app.setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    app.setProperty("LONG_APP_NAME", QStringLiteral("kitchen"));
}

int AppShell::run(int argc, char **argv)
{
    QApplication app(argc, argv);
    return exec(app);
}

QString AppShell::alreadyRunningText()
{
    return QCoreApplication::translate("AppShell", "Программа уже запущена");
}

QString AppShell::updateAddress(const QStringList &arguments)
{
    QString address;
    for (const CommandLineSwitches::Switch &s : CommandLineSwitches::parse(arguments)) {
        if (s.kind == CommandLineSwitches::UpdateUrl)
            address = s.values.at(0);
    }
    if (address.isEmpty())
        address = QSettings().value(QStringLiteral("update_url")).toString();
    return address.trimmed();
}

int AppShell::exec(QApplication &app)
{
    setIdentity(app);
    // Two copies on one data folder would share its database, and the one
    // that went stale would move dishes from stale cards.
    SingleApplication instance;
    if (!instance.check())
        return showAlreadyRunning();
    // Set up before the shell, so that a signal during the start waits for
    // the event loop.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &app, [](int number) {
        NV_LOG_INFO("[APP] op=quit reason=signal name=" << QuitSignals::name(number));
        QCoreApplication::quit();
    });
    auto shell = std::make_unique<AppShell>();
    if (!shell->start())
        return 1;
    NV_LOG_INFO("[APP] op=start status=ok");
    const int code = QCoreApplication::exec();
    NV_LOG_INFO("[APP] op=quit status=ok code=" << code);
    // The window, then the core with its pages, while the application still
    // exists: the settings page gives its translator back to it.
    QPointer<QmlAppCore> core = shell->core();
    shell.reset();
    delete core.data();
    return code;
}

AppShell::AppShell()
{
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    m_engine.setNetworkAccessManagerFactory(&m_factory);
}

AppShell::~AppShell()
{
    // The window's popups go first (see releasePopups()).
    for (QObject *root : m_engine.rootObjects())
        releasePopups(root);
}

void AppShell::releasePopups(QObject *root)
{
    if (!root)
        return;
    QList<QPointer<QObject>> popups;
    for (QObject *child : root->findChildren<QObject *>()) {
        if (child->inherits("QQuickPopup"))
            popups << child;
    }
    for (const QPointer<QObject> &popup : popups)
        delete popup.data();
}

void AppShell::publish(QQmlEngine &engine, QmlAppCore *core)
{
    engine.rootContext()->setContextProperty(QStringLiteral("appCore"), core);
    // The engine is the context: a shell's engine may end before the core.
    QQmlEngine *target = &engine;
    QObject::connect(
        core, &QmlAppCore::retranslateUI, target, [target]() { target->retranslate(); }, Qt::DirectConnection);
}

bool AppShell::start(const QUrl &url, std::shared_ptr<IMessagePresenter> presenter,
                     const std::function<void(QmlAppCore *)> &beforeLoad)
{
    QCoreApplication *app = QCoreApplication::instance();
    // The updater reads its address while the core is built.
    const QString updates = updateAddress(QCoreApplication::arguments());
    if (!updates.isEmpty())
        app->setProperty("UPDATE_BASE_URL", updates);
    try {
        m_core = new QmlAppCore(app, std::move(presenter));
    } catch (const AppException &e) {
        NV_LOG_CRITICAL("[APP] op=start status=error msg=" << e.message() << " desc=" << e.description());
        return false;
    }
    if (beforeLoad)
        beforeLoad(m_core);
    publish(m_engine, m_core);
    QObject::connect(
        &m_engine, &QQmlApplicationEngine::objectCreationFailed, app, []() { QCoreApplication::exit(-1); },
        Qt::QueuedConnection);
    m_engine.load(url);
    return true;
}
