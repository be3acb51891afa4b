// The login and support controller over a real core's environment and
// services: the loading text of the server synchronisation, the unsent
// count, the identity read live from the environment, and the versions.

#include <QSignalSpy>
#include <QTest>

#include <QtConcurrent/QtConcurrentRun>

#include "qmlcoresupport.h"
#include "services/syncdb/backsyncdbservice.h"
#include "testsupport.h"

class TestAuthPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
        qApp->setProperty("VERSION_CODE", QStringLiteral("174"));
    }
    void init() { m_core = m_fixture.start(); }
    void cleanup() { m_fixture.stop(); }

    void loadingStatus_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("text");
        QTest::newRow("receipt items") << QStringList{"receipt_item"} << "Обновление позиций заказов";
        QTest::newRow("config") << QStringList{"config"} << "Обновление настроек";
        QTest::newRow("unknown table") << QStringList{"discount"} << "";
        QTest::newRow("last one wins") << QStringList{"menu", "user_general", "hall"} << "Обновление залов";
        QTest::newRow("known then unknown") << QStringList{"order", "discount"} << "";
    }

    // Announced by the synchronisation on its pool thread; the text changes
    // and is announced on the GUI thread, once per table, in order.
    void loadingStatus()
    {
        QFETCH(QStringList, tables);
        QFETCH(QString, text);
        AuthPage *page = m_core->authPage();
        QCOMPARE(page->loadingStatus(), QString());
        QStringList seen;
        connect(page, &AuthPage::loadingStatusChanged, this, [&]() {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            seen << page->loadingStatus();
        });
        BackSyncDBService *sync = m_core->syncDBService();
        auto announce = QtConcurrent::run([sync, tables]() {
            for (const QString &table : tables)
                Q_EMIT sync->tableSyncing(table);
        });
        QVERIFY(testsupport::waitForFinished(announce));
        QTRY_COMPARE(seen.size(), tables.size());
        QCOMPARE(seen.last(), text);
        QCOMPARE(page->loadingStatus(), text);
    }

    // The same table again still announces.
    void loadingStatusRepeats()
    {
        AuthPage *page = m_core->authPage();
        QSignalSpy changed(page, SIGNAL(loadingStatusChanged()));
        Q_EMIT m_core->syncDBService()->tableSyncing(QStringLiteral("shift"));
        Q_EMIT m_core->syncDBService()->tableSyncing(QStringLiteral("shift"));
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(page->loadingStatus(), QStringLiteral("Обновление смен"));
    }

    void identityFollowsTheEnvironment()
    {
        AppEnv *env = m_core->env();
        AuthPage *page = m_core->authPage();
        QSignalSpy info(page, &AuthPage::infoChanged);

        CommonConfig common = env->commonConfig.value();
        common.logo = QStringLiteral("logo.png");
        common.partner_name = QStringLiteral("Партнёр");
        common.partner_email = QStringLiteral("p@example.org");
        common.support_phone = QStringLiteral("+7 900 000-00-00");
        env->commonConfig.set(common);
        QCOMPARE(info.count(), 1);
        QCOMPARE(page->logo(), QStringLiteral("logo.png"));
        QCOMPARE(page->partner(), QStringLiteral("Партнёр"));
        QCOMPARE(page->email(), QStringLiteral("p@example.org"));
        QCOMPARE(page->supportPhone(), QStringLiteral("+7 900 000-00-00"));

        PointConfig point = env->pointConfig.value();
        point.point_name = QStringLiteral("Кафе");
        env->pointConfig.set(point);
        TermianlConfig terminal = env->terminalConfig.value();
        terminal.terminal_name = QStringLiteral("Кухня 1");
        env->terminalConfig.set(terminal);
        LogConfig log = env->logConfig.value();
        log.push_lvl = 3;
        env->logConfig.set(log);
        QCOMPARE(info.count(), 4);
        QCOMPARE(page->pointName(), QStringLiteral("Кафе"));
        QCOMPARE(page->terminalName(), QStringLiteral("Кухня 1"));
        QCOMPARE(page->lvlPushLog(), 3);

        // Support mode shows "#support" whatever the terminal's name.
        env->supportMode.set(true);
        QCOMPARE(info.count(), 5);
        QCOMPARE(page->terminalName(), QStringLiteral("#support"));
        env->supportMode.set(false);
        QCOMPARE(page->terminalName(), QStringLiteral("Кухня 1"));

        // The domain alone announces nothing, but reads live.
        const qsizetype before = info.count();
        env->domain.set(QStringLiteral("kafe"));
        QCoreApplication::processEvents();
        QCOMPARE(info.count(), before);
        QCOMPARE(page->domain(), QStringLiteral("kafe"));
        // Each connection switch announces its change, and only a change.
        env->useHttps.set(false);
        QCOMPARE(info.count(), before + 1);
        QCOMPARE(page->useHttps(), false);
        env->ignoreSslError.set(true);
        QCOMPARE(info.count(), before + 2);
        QCOMPARE(page->ignoreSslErrors(), true);
        env->ignoreSslError.set(true);
        QCOMPARE(info.count(), before + 2);
    }

    // TLS errors are not ignored unless the switch asks for it.
    void freshStartVerifiesTls()
    {
        QCOMPARE(m_core->authPage()->ignoreSslErrors(), false);
        QCOMPARE(m_core->authPage()->useHttps(), true);
    }

    // New outbox rows, queued on a pool thread, announce the count on the
    // GUI thread; the count is read from the outbox at each read.
    void unsentCount()
    {
        AppEnv *env = m_core->env();
        AuthPage *page = m_core->authPage();
        QCOMPARE(page->countUnsyncEntity(), 0);
        int announced = 0;
        connect(page, &AuthPage::countUnsyncEntityChanged, this, [&]() {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            ++announced;
        });
        auto queued = QtConcurrent::run([env]() {
            Shift shift;
            shift.uuid = QStringLiteral("S1");
            shift.created_at = 10;
            env->syncModel.insert(shift).waitForFinished();
        });
        QVERIFY(testsupport::waitForFinished(queued));
        QTRY_COMPARE(announced, 1);
        QTRY_COMPARE(page->countUnsyncEntity(), 1);
    }

    void versions()
    {
        AuthPage *page = m_core->authPage();
        QCOMPARE(page->longVersionString(), QStringLiteral("2.0.0-174-stable"));
        QCOMPARE(page->shortVersionString(), QStringLiteral("2.0.0"));
        QVERIFY(page->metaObject()->inherits(&IPage::staticMetaObject));
        // Addresses of the computer, read once: objects with the three keys.
        for (const QJsonValue &entry : page->networkInfo()) {
            const QJsonObject object = entry.toObject();
            QStringList keys = object.keys();
            keys.sort();
            QCOMPARE(keys, QStringList({"ip", "mask", "name"}));
        }
        // Read-only from QML.
        for (const char *name : {"loadingStatus", "countUnsyncEntity", "terminalName", "longVersionString"})
            QVERIFY(!page->setProperty(name, QStringLiteral("x")));
    }

private:
    qmlcore::Fixture m_fixture;
    QmlAppCore *m_core = nullptr;
};

QTEST_MAIN(TestAuthPage)
#include "tst_authpage.moc"
