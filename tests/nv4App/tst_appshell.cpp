// The program's start: identity, engine, the core published as `appCore`,
// the window, and the two ways a start can fail (a document that cannot be
// created, a core that cannot be built). Offscreen, over temporary data and
// settings folders.

#include <QSignalSpy>
#include <QTest>

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <QSettings>
#include <QSslConfiguration>

#include "appshell.h"
#include "httptestsupport.h"
#include "dbtestsupport.h"
#include "logtestsupport.h"
#include "qml/qmlappcore.h"
#include "services/nvapi.h"
#include "services/logs/logger.h"
#include "services/updater/updateterminalservice.h"

class TestAppShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppShell::setIdentity(*QCoreApplication::instance());
    }

    void init()
    {
        m_folder = std::make_unique<dbtest::DataFolder>();
        m_config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
        m_presenter = std::make_shared<dbtest::RecordingPresenter>();
    }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        m_shell.reset();
        delete m_core;
        m_core = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_folder.reset();
    }

    void identity()
    {
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Nevtora"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Nevtora Kitchen"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2.0.0"));
        // The environment reads them while the core is built.
        QVERIFY(start(QUrl()));
        const AppEnv *env = m_core->env();
        QCOMPARE(env->versionCode.value(), QStringLiteral("174"));
        QCOMPARE(env->shortAppName.value(), QStringLiteral("kt"));
        QCOMPARE(env->longAppName.value(), QStringLiteral("kitchen"));
        QCOMPARE(env->version.value(), QStringLiteral("2.0.0"));
        QCOMPARE(m_core->parent(), QCoreApplication::instance());
    }

    // The window opens at its design size, with `appCore` there from its
    // first binding on; it reports its geometry and follows the theme.
    void mainWindow()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ReferenceError|TypeError|Error")));
        QVERIFY(start(AppShell::mainUrl()));
        QCOMPARE(m_shell->engine().rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(m_shell->engine().rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->objectName(), QString());
        QCOMPARE(window->title(), QStringLiteral("NEVTORA KITCHEN V4"));
        QCOMPARE(window->width(), 1280);
        QCOMPARE(window->height(), 776);
        QVERIFY(window->isVisible());
        QVERIFY(window->visibility() != QWindow::FullScreen);

        const QList<double> size = m_core->api()->windowSize();
        QCOMPARE(size.value(0), 1280.0);
        QCOMPARE(size.value(1), 776.0);
        QVERIFY(size.value(2) > 0);

        auto *background = window->property("background").value<QQuickItem *>();
        QVERIFY(background);
        QCOMPARE(background->property("color").value<QColor>(), QColor(QStringLiteral("#1D1D1D")));
        m_core->settingspage()->setTheme(QStringLiteral("light"));
        QCOMPARE(background->property("color").value<QColor>(), QColor(QStringLiteral("#F2F2F2")));
        m_core->settingspage()->setTheme(QStringLiteral("dark"));
        QCOMPARE(background->property("color").value<QColor>(), QColor(QStringLiteral("#1D1D1D")));
    }

    // A stored light theme takes effect when the window binds to it.
    void storedTheme()
    {
        QSettings().setValue(QStringLiteral("theme"), QStringLiteral("light"));
        QVERIFY(start(AppShell::mainUrl()));
        auto *window = qobject_cast<QQuickWindow *>(m_shell->engine().rootObjects().value(0));
        QVERIFY(window);
        auto *background = window->property("background").value<QQuickItem *>();
        QCOMPARE(background->property("color").value<QColor>(), QColor(QStringLiteral("#F2F2F2")));
    }

    // A change of language translates the loaded documents again at once.
    void languageChangeRetranslates()
    {
        // qsTr takes its context from the document's name.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("AuthPage.qml"));
        writeFile(path, "import QtQuick\nItem { property string text: qsTr(\"Обновление меню\") }\n");
        QVERIFY(start(QUrl::fromLocalFile(path)));
        QObject *root = m_shell->engine().rootObjects().value(0);
        QVERIFY(root);
        QCOMPARE(root->property("text").toString(), QStringLiteral("Обновление меню"));
        m_core->settingspage()->setLang(QStringLiteral("en_US"));
        QCOMPARE(root->property("text").toString(), QStringLiteral("Updating the menu"));
        m_core->settingspage()->setLang(QStringLiteral("ru_RU"));
        QCOMPARE(root->property("text").toString(), QStringLiteral("Обновление меню"));
    }

    void documentThatFailsEndsWithMinusOne_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("unknown type") << QByteArray("import QtQuick\nItem { NoSuchType {} }\n");
        QTest::newRow("syntax error") << QByteArray("import QtQuick\nItem { width: }\n");
        QTest::newRow("missing file") << QByteArray();
    }

    void documentThatFailsEndsWithMinusOne()
    {
        QFETCH(QByteArray, document);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Broken.qml"));
        if (!document.isEmpty())
            writeFile(path, document);
        // The failure is reported when the event loop runs, not during load().
        QVERIFY(start(QUrl::fromLocalFile(path)));
        QVERIFY(m_shell->engine().rootObjects().isEmpty());
        QTimer::singleShot(20000, QCoreApplication::instance(), []() { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), -1);
    }

    // A database that cannot be brought up to date: the presenter's message,
    // a log record, no core and no window.
    void coreThatCannotBeBuilt()
    {
        QDir().mkpath(m_folder->appDataPath());
        {
            dbtest::Inspector db(m_folder->databasePath());
            QVERIFY(QSqlQuery(db.db()).exec(QStringLiteral("CREATE TABLE \"order\" (uuid TEXT)")));
        }
        // The core's log service ends with the failed core, so the record
        // goes to Qt's default output, standard error.
        logtest::StdoutCapture console(STDERR_FILENO);
        m_shell = std::make_unique<AppShell>();
        int prepared = 0;
        const bool started = m_shell->start(AppShell::mainUrl(), m_presenter, [&prepared](QmlAppCore *) { ++prepared; });
        const QStringList printed =
            QString::fromUtf8(console.take()).split(u'\n').filter(QStringLiteral("[CRITICAL]"));
        QVERIFY(!started);
        QVERIFY(!m_shell->core());
        QCOMPARE(prepared, 0);
        QCOMPARE(m_presenter->calls.size(), 1);
        QVERIFY(m_shell->engine().rootObjects().isEmpty());
        QVERIFY(QCoreApplication::instance()->findChildren<QmlAppCore *>().isEmpty());
        QCOMPARE(printed.size(), 1);
        QVERIFY2(printed.first().startsWith(QStringLiteral("[CRITICAL] appshell.cpp")), qPrintable(printed.first()));
        QVERIFY(printed.first().contains(QStringLiteral("[APP] op=start status=error")));
    }

    // The caller's preparation gets the built core once, before the
    // document exists; what it sets there is what the document's first
    // objects find.
    void preparationBeforeTheDocument()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Probe.qml"));
        writeFile(path, "import QtQml\nQtObject { property string seen: appCore.objectName }\n");
        m_shell = std::make_unique<AppShell>();
        QList<QmlAppCore *> prepared;
        qsizetype objectsThen = -1;
        const bool started = m_shell->start(QUrl::fromLocalFile(path), m_presenter, [&](QmlAppCore *core) {
            prepared.append(core);
            objectsThen = m_shell->engine().rootObjects().size();
            core->setObjectName(QStringLiteral("prepared"));
        });
        m_core = m_shell->core();
        QVERIFY(started);
        QCOMPARE(prepared, QList<QmlAppCore *>{m_core});
        QCOMPARE(objectsThen, 0);
        QCOMPARE(m_shell->engine().rootObjects().size(), 1);
        QCOMPARE(m_shell->engine().rootObjects().first()->property("seen").toString(), QStringLiteral("prepared"));
    }

    // Every manager the engine gets caches into "cache" with 20 MiB, also
    // when made on another thread.
    void networkCache()
    {
        CachingNetworkAccessManagerFactory factory;
        QObject owner;
        QNetworkAccessManager *here = factory.create(&owner);
        auto elsewhere = QtConcurrent::run([&factory]() {
            QObject parent;
            QNetworkAccessManager *manager = factory.create(&parent);
            auto *cache = qobject_cast<QNetworkDiskCache *>(manager->cache());
            return cache ? QPair<QString, qint64>(cache->cacheDirectory(), cache->maximumCacheSize())
                         : QPair<QString, qint64>();
        });
        elsewhere.waitForFinished();
        const QString folder = QDir::current().absoluteFilePath(QStringLiteral("cache"));
        auto *cache = qobject_cast<QNetworkDiskCache *>(here->cache());
        QVERIFY(cache);
        QCOMPARE(here->parent(), &owner);
        QCOMPARE(QDir::cleanPath(cache->cacheDirectory()), folder);
        QCOMPARE(cache->maximumCacheSize(), qint64(20971520));
        QCOMPARE(QDir::cleanPath(elsewhere.result().first), folder);
        QCOMPARE(elsewhere.result().second, qint64(20971520));
    }

    // The updater's address: the last "--update-url" of the command line,
    // else the settings' "update_url", else none.
    void updateAddress_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        const QString kept = QStringLiteral("https://kept.local");
        QTest::newRow("none") << QStringList{"app"} << QString() << QString();
        QTest::newRow("settings") << QStringList{"app", "--use-http"} << kept << kept;
        QTest::newRow("switch over settings") << QStringList{"app", "--update-url", "https://a.local"} << kept
                                              << QStringLiteral("https://a.local");
        QTest::newRow("the last switch") << QStringList{"app", "--update-url", "https://a.local", "--update-url",
                                                        "https://b.local"}
                                         << QString() << QStringLiteral("https://b.local");
        QTest::newRow("switch without its value") << QStringList{"app", "--update-url"} << kept << kept;
    }

    void updateAddress()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // The settings file's place is fixed at its first use: every row
        // writes the key or removes it.
        QSettings settings;
        if (stored.isEmpty())
            settings.remove(QStringLiteral("update_url"));
        else
            settings.setValue(QStringLiteral("update_url"), stored);
        settings.sync();
        QCOMPARE(AppShell::updateAddress(arguments), expected);
    }

    // The program's start gives the updater the address of the settings: a
    // check reaches the tests' HTTPS server on 127.0.0.1 and asks for the
    // feed; an http address is refused and nothing is asked.
    void updateCheck_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<int>("requests");
        QTest::newRow("https") << int(httptest::HttpServer::Tls) << 1;
        QTest::newRow("http") << int(httptest::HttpServer::Plain) << 0;
    }

    void updateCheck()
    {
        QFETCH(int, transport);
        QFETCH(int, requests);
        httptest::HttpServer server{httptest::HttpServer::Transport(transport)};
        QVERIFY(server.isListening());
        const QByteArray feed("/terminal/master/repository/Updates.xml");
        server.route("GET", feed, httptest::Reply::raw(404, "none"));
        const QString address = server.url(QString()).toString();
        QSettings().setValue(QStringLiteral("update_url"), address);
        const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
        QSslConfiguration::setDefaultConfiguration(httptest::clientSslConfiguration());
        const auto restore = qScopeGuard([system] {
            QSettings().remove(QStringLiteral("update_url"));
            QSslConfiguration::setDefaultConfiguration(system);
            QCoreApplication::instance()->setProperty("UPDATE_BASE_URL", QVariant());
        });
        QVERIFY(start(AppShell::mainUrl()));
        UpdateTerminalService *updater = m_core->services().updateTerminalService;
        QVERIFY(updater);
        QCOMPARE(updater->baseUrl(), address);
        updater->run();
        if (requests > 0)
            QTRY_COMPARE_WITH_TIMEOUT(server.count("GET", feed), qsizetype(requests), 15000);
        else
            QTest::qWait(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!updater->isBusy(), 15000);
        QCOMPARE(server.count("GET", feed), qsizetype(requests));
        QCOMPARE(server.requests.size(), qsizetype(requests));
    }

private:
    bool start(const QUrl &url)
    {
        m_shell = std::make_unique<AppShell>();
        if (url.isEmpty()) {
            // The core alone, without a window.
            m_core = new QmlAppCore(QCoreApplication::instance(), m_presenter);
            return true;
        }
        const bool started = m_shell->start(url, m_presenter);
        m_core = m_shell->core();
        return started;
    }

    static void writeFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::shared_ptr<dbtest::RecordingPresenter> m_presenter;
    std::unique_ptr<AppShell> m_shell;
    QmlAppCore *m_core = nullptr;
};

QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
