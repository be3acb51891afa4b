#pragma once

// The QML-facing core over a fresh temporary data folder and a temporary
// settings folder, for the tests of the program shell's objects.

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#include <QJsonObject>

#include "services/syncdb/localsyncconfig.h"
#include "dbtestsupport.h"
#include "qml/qmlappcore.h"

namespace qmlcore {

class Fixture
{
public:
    // A new core; its start's error messages go to a recording presenter.
    // `lang`, when given, is the language the per-user store holds (the
    // store's folder is chosen once per process: the one of the first
    // start); otherwise it holds none.
    QmlAppCore *start(const QString &lang = QString())
    {
        m_config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
        if (lang.isEmpty())
            QSettings().remove(QStringLiteral("lang"));
        else
            QSettings().setValue(QStringLiteral("lang"), lang);
        m_folder = std::make_unique<dbtest::DataFolder>();
        m_core = std::make_unique<QmlAppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
        // The peer network stays off: no test opens the waiter port or
        // announces itself on the machine's networks.
        m_core->env()->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
        return m_core.get();
    }

    // Lets the pool and the event queue run dry, then ends the core and its
    // folders.
    void stop()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        m_core.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_folder.reset();
        m_config.reset();
    }

    QmlAppCore *core() const { return m_core.get(); }

private:
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QmlAppCore> m_core;
};

} // namespace qmlcore
