// The program as a process of its own, as its entry runs it (identity, the
// one-copy guard, the quit signals, the shell, the event loop), on a
// virtual X display: a second copy on the same data folder, and SIGTERM and
// SIGINT. The copies are this test program started again in a child mode.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlQuery>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "services/db/dbservice.h"
#include "shared/singleapplication.h"
#include "windowdriver.h"

namespace {

// Set in a child: "program" runs the program; "second" runs it too and
// presses the key kSecondKey names ("enter", "escape"; "none": no key) in
// its window once the message shows.
constexpr char kProgramChild[] = "NV_TEST_PROGRAM_CHILD";
constexpr char kSecondKey[] = "NV_TEST_SECOND_KEY";

// The files below `folder` with their sizes and modification times.
QStringList snapshot(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    files.sort();
    return files;
}

} // namespace

class TstProgramRoad : public QObject
{
    Q_OBJECT
public:
    explicit TstProgramRoad(quint16 port)
        : m_port(port)
    {}

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void secondCopyOnTheSameDataFolder_data();
    void secondCopyOnTheSameDataFolder();
    void signalQuitsInOrder_data();
    void signalQuitsInOrder();

private:
    void startChild(QProcess &child, const char *mode, const QByteArray &key = QByteArray()) const;

    quint16 m_port;
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
};

void TstProgramRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TstProgramRoad::cleanup()
{
    m_folder.reset();
    m_config.reset();
}

void TstProgramRoad::startChild(QProcess &child, const char *mode, const QByteArray &key) const
{
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--use-http"), QStringLiteral("--host"), QStringLiteral("0.0.1:%1").arg(m_port)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kProgramChild), QString::fromLatin1(mode));
    environment.insert(QString::fromLatin1(kSecondKey), QString::fromLatin1(key));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    QVERIFY(child.waitForStarted(20000));
}

void TstProgramRoad::secondCopyOnTheSameDataFolder_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("message");
    QTest::newRow("Enter") << QByteArray("enter") << QString() << QStringLiteral("Программа уже запущена");
    QTest::newRow("Escape, English") << QByteArray("escape") << QStringLiteral("en_US")
                                     << QStringLiteral("The program is already running");
    QTest::newRow("no key") << QByteArray("none") << QStringLiteral("ru_RU") << QStringLiteral("Программа уже запущена");
}

// This process holds the data folder with a running window; a second copy
// says so, in the language of the settings, on its error output and in its
// window, leaves with 1 on Enter, on Escape or by itself after 10 s, and
// touches no file of the folder; the first works on.
void TstProgramRoad::secondCopyOnTheSameDataFolder()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, lang);
    QFETCH(QString, message);
    if (!lang.isEmpty()) {
        // The child's per-user store (this process's QSettings keeps the
        // folder it first used).
        QSettings settings(m_config->path() + QStringLiteral("/Nevtora/Nevtora Kitchen.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("lang"), lang);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    {
        // A stored domain: offline, the notice over the PIN page.
        DBService db;
        db.run();
        dbtest::Inspector inspector(m_folder->databasePath());
        QSqlQuery q(inspector.db());
        q.prepare(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES ('domain', ?, 1)"));
        q.addBindValue(httptest::HttpServer::domain());
        QVERIFY(q.exec());
    }
    SingleApplication first;
    QVERIFY(first.check());
    std::unique_ptr<AppShell> shell;
    windowtest::WindowDriver driver;
    QVERIFY(windowtest::startProgram(shell, driver));
    QVERIFY(httptest::waitFor(
        [&] { return driver.currentPage() && driver.currentPage()->objectName() == QLatin1String("blockPage"); },
        30000));
    QTRY_COMPARE_WITH_TIMEOUT(driver.openDialogs().size(), 1, windowtest::kPoolWait);
    QTest::qWait(500);
    const QString folder = m_folder->appDataPath();
    const QStringList before = snapshot(folder);
    QVERIFY(!before.isEmpty());

    QProcess second;
    QElapsedTimer shown;
    startChild(second, "second", key);
    QByteArray output;
    QVERIFY(httptest::waitFor(
        [&] {
            second.waitForReadyRead(100);
            output += second.readAll();
            return output.contains("second: dialog shown") || second.state() == QProcess::NotRunning;
        },
        60000));
    shown.start();
    QVERIFY(second.waitForFinished(60000));
    output += second.readAll();
    QVERIFY2(second.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(output.contains(message.toUtf8()), output.constData());
    QVERIFY2(output.contains("second: dialog shown"), output.constData());
    if (key == "none") {
        // Gone by itself, not at once.
        QVERIFY2(shown.elapsed() >= 5000, qPrintable(QString::number(shown.elapsed())));
        QVERIFY2(!output.contains("pressed"), output.constData());
    } else {
        // The child stopped the message's own time-out: the key closed it.
        QVERIFY2(output.contains("second: time-out stopped") && output.contains("second: " + key + " pressed"),
                 output.constData());
    }
    QVERIFY2(!output.contains("op=start status=ok"), output.constData());

    // The second copy changed nothing there; this one still answers keys.
    const QStringList after = snapshot(folder);
    for (const QString &file : before)
        QVERIFY2(after.contains(file) || file.contains(QLatin1String(".db")), qPrintable(file));
    for (const QString &file : after)
        QVERIFY2(before.contains(file) || file.contains(QLatin1String(".db")), qPrintable(file));
    driver.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(driver.openDialogs().size(), 0, windowtest::kPoolWait);

    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QmlAppCore *core = shell->core();
    driver.setWindow(nullptr);
    shell.reset();
    delete core;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstProgramRoad::signalQuitsInOrder_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("SIGTERM");
    QTest::newRow("SIGINT") << int(SIGINT) << QByteArray("SIGINT");
}

// The signal ends the running program with 0, through its quit steps.
void TstProgramRoad::signalQuitsInOrder()
{
    QFETCH(int, number);
    QFETCH(QByteArray, name);
    {
        // A terminal without a peer network: the program opens no port
        // beyond 127.0.0.1 and announces nothing on the machine's networks.
        DBService db;
        db.run();
        dbtest::Inspector inspector(m_folder->databasePath());
        QSqlQuery q(inspector.db());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO config (key, value, updated_at) "
                                      "VALUES ('local-sync-config', '{\"type\":\"\"}', 1)")));
    }
    QProcess program;
    startChild(program, "program");
    QByteArray output;
    QVERIFY(httptest::waitFor(
        [&] {
            program.waitForReadyRead(100);
            output += program.readAll();
            return output.contains("[APP] op=start status=ok") || program.state() == QProcess::NotRunning;
        },
        60000));
    QVERIFY2(program.state() == QProcess::Running, output.constData());
    // Let the window come up and the first synchronisation fail.
    QTest::qWait(1500);
    QVERIFY(::kill(pid_t(program.processId()), number) == 0);
    QVERIFY(program.waitForFinished(60000));
    output += program.readAll();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(program.exitCode(), 0);
    const qsizetype signalled = output.indexOf("op=quit reason=signal name=\"" + name + "\"");
    const qsizetype prepared = output.indexOf("op=prepareQuit status=ok");
    const qsizetype ended = output.indexOf("op=quit status=ok code=0");
    QVERIFY2(signalled >= 0 && prepared > signalled && ended > prepared, output.constData());
    // Everything ends while the application still exists.
    QVERIFY2(!output.contains("Please instantiate"), output.constData());
}

// A copy of the program; "second" reports the message dialog and presses
// its key in its window.
static int programChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qgetenv(kProgramChild) == "second") {
        auto *poll = new QTimer(&app);
        poll->setInterval(100);
        QObject::connect(poll, &QTimer::timeout, &app, [poll] {
            for (QWindow *window : QGuiApplication::topLevelWindows()) {
                auto *quick = qobject_cast<QQuickWindow *>(window);
                if (!quick || !quick->isExposed())
                    continue;
                QObject *dialog = quick->contentItem()->findChild<QObject *>(QStringLiteral("alreadyRunningDialog"));
                if (!dialog || !dialog->property("opened").toBool())
                    continue;
                poll->stop();
                std::fprintf(stdout, "second: dialog shown\n");
                std::fflush(stdout);
                const QByteArray key = qgetenv(kSecondKey);
                if (key == "none")
                    return;
                // Only the key can close it now.
                auto *timeout = quick->findChild<QObject *>(QStringLiteral("alreadyRunningTimeout"));
                if (timeout && QMetaObject::invokeMethod(timeout, "stop"))
                    std::fprintf(stdout, "second: time-out stopped\n");
                quick->requestActivate();
                [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(quick, 5000);
                if (key == "escape")
                    QTest::keyClick(quick, Qt::Key_Escape);
                else
                    QTest::keyClick(quick, Qt::Key_Enter, Qt::KeypadModifier);
                std::fprintf(stdout, "second: %s pressed\n", key.constData());
                std::fflush(stdout);
                return;
            }
        });
        poll->start();
        // A second copy that does not end ends with 4.
        QTimer::singleShot(45000, &app, [] {
            std::fprintf(stdout, "second: still open\n");
            std::fflush(stdout);
            std::_Exit(4);
        });
    }
    return AppShell::exec(app);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kProgramChild))
        return programChild(argc, argv);
    return windowtest::runWindowTests(argv[0], [&](quint16 port) {
        TstProgramRoad test(port);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_programroad.moc"
