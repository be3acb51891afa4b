#pragma once

#include <QQmlApplicationEngine>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

#include "qml/cachingnetworkaccessmanagerfactory.h"

class IMessagePresenter;
class QApplication;
class QCoreApplication;
class QmlAppCore;

// The program's start: the application's identity, the QML engine with its
// caching network access, the QML-facing core published as `appCore`, and
// the window. main() runs it whole; window tests build a shell of their own
// on their application object.
//
// Destroyed in this order: the window's popups, the factory, then the
// engine with the window; the core belongs to the application object and
// ends with it.
class AppShell
{
public:
    // The window the program opens.
    static QUrl mainUrl() { return QUrl(QStringLiteral("qrc:/nv4App/Main.qml")); }

    // Organisation, application name and version, and the properties
    // "VERSION_CODE", "SHORT_APP_NAME" and "LONG_APP_NAME" that the session
    // environment reads; needed before a core is built.
    static void setIdentity(QCoreApplication &app);

    // The whole program: application, shell, event loop. Returns the event
    // loop's exit code, -1 when the window could not be created, 1 when the
    // core could not be built (its start already showed why; no window).
    static int run(int argc, char **argv);

    // The program on an application object made by the caller: its identity,
    // then one copy per data folder (a second copy shows
    // alreadyRunningText(), in the language chosen in the settings, in a
    // dialog closed by Enter or Escape or after 10 s, also on its error
    // output, and returns 1 having touched nothing), SIGTERM and SIGINT
    // turned into the window's orderly quit (exit code 0), the shell and
    // the event loop; the window and the core end before the application.
    static int exec(QApplication &app);

    // "Программа уже запущена".
    static QString alreadyRunningText();

    // Where the updater looks for new builds: the value of the last
    // "--update-url" in `arguments`, else the program settings' key
    // "update_url"; empty when neither is given (nothing is checked). The
    // updater takes only an https address.
    static QString updateAddress(const QStringList &arguments);
    // The second copy's window.
    static QUrl alreadyRunningUrl() { return QUrl(QStringLiteral("qrc:/nv4App/AlreadyRunning.qml")); }

    // The engine with the import path "qrc:/" and the caching factory.
    AppShell();
    ~AppShell();

    // Hands the update address of the command line or the settings to the
    // updater (the application's "UPDATE_BASE_URL"), then builds the core
    // (child of the application object), publishes it,
    // relays its retranslateUI() to the engine and loads `url`. When the
    // document cannot be created, the event loop ends with -1 as soon as it
    // runs. Returns false, and loads nothing, when the core cannot be built.
    // `beforeLoad`, when given, gets the core once it is built and before the
    // document loads (and with it the first page's requests): where a window
    // test sets what the core must know from its first request on.
    bool start(const QUrl &url = mainUrl(), std::shared_ptr<IMessagePresenter> presenter = nullptr,
               const std::function<void(QmlAppCore *)> &beforeLoad = {});

    // Deletes the popups of the window `root` (a popup inside another goes
    // with it), while the window still delivers events: a window being
    // destroyed ends its event delivery before the items of its popups, and
    // an item that an effect keeps attached to the window (an icon under its
    // colour overlay) would release its mouse grabs on that delivery when its
    // popup goes. Whoever destroys a window calls it first.
    static void releasePopups(QObject *root);

    // Puts `core` on the engine's root context as `appCore` and has every
    // change of language translate the engine's documents again.
    static void publish(QQmlEngine &engine, QmlAppCore *core);

    QQmlApplicationEngine &engine() { return m_engine; }
    QmlAppCore *core() const { return m_core; }

private:
    QQmlApplicationEngine m_engine;
    CachingNetworkAccessManagerFactory m_factory;
    QmlAppCore *m_core = nullptr;
};
