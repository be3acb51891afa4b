// QML's view of the session: copies of the environment's values that
// follow every change the environment reports, on the GUI thread, and the
// logged-in user's names looked up in the users list. Over the environment
// of a real core in a temporary data folder.

#include <QSignalSpy>
#include <QTest>

#include <QtConcurrent/QtConcurrentRun>

#include "kitchensupport.h"
#include "qmlcoresupport.h"
#include "testsupport.h"

class TestQmlAppEnv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_core = m_fixture.start(); }
    void cleanup() { m_fixture.stop(); }

    void startingValues()
    {
        QmlAppEnv *qml = m_core->qmlEnv();
        QCOMPARE(qml->isGeneralShiftOpened(), true);
        QCOMPARE(qml->isOnline(), true);
        QCOMPARE(qml->lastUpdate(), 0);
        QCOMPARE(qml->userFirstname(), QString());
        QCOMPARE(qml->isFullscreen(), false);
        QCOMPARE(qml->useVirtualKeyboard(), false);
        QCOMPARE(qml->domain(), m_core->env()->domain.value());
        // The published property order.
        const QMetaObject *meta = qml->metaObject();
        QStringList names;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            names << QString::fromLatin1(meta->property(i).name());
        QCOMPARE(names, QStringList({"domain", "isGeneralShiftOpened", "isOnline", "lastUpdate", "userRoleName",
                                     "userFirstname", "userLastname", "isFullscreen", "useVirtualKeyboard"}));
    }

    // The shift counts as open until the environment first reports it; then
    // it follows the shift's real state, with a signal every time.
    void generalShift()
    {
        AppEnv *env = m_core->env();
        QmlAppEnv *qml = m_core->qmlEnv();
        QSignalSpy changed(qml, &QmlAppEnv::isGeneralShiftOpenedChanged);
        Shift closed;
        closed.uuid = QStringLiteral("S0");
        env->generalShift.set(closed);
        QCOMPARE(qml->isGeneralShiftOpened(), false);
        Shift open;
        open.uuid = QStringLiteral("S1");
        open.created_at = 100;
        env->generalShift.set(open);
        QCOMPARE(qml->isGeneralShiftOpened(), true);
        Shift newer = open;
        newer.updated_at = 200;
        env->generalShift.set(newer);
        QCOMPARE(qml->isGeneralShiftOpened(), true);
        QCOMPARE(changed.count(), 3);
    }

    // Values set on pool threads are seen, and announced, on the GUI thread.
    void changesFromPoolThreads_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::newRow("lastUpdate") << QByteArray("lastUpdate");
        QTest::newRow("isOnline") << QByteArray("isOnline");
        QTest::newRow("domain") << QByteArray("domain");
        QTest::newRow("isFullscreen") << QByteArray("isFullscreen");
        QTest::newRow("useVirtualKeyboard") << QByteArray("useVirtualKeyboard");
    }

    void changesFromPoolThreads()
    {
        QFETCH(QByteArray, property);
        AppEnv *env = m_core->env();
        QmlAppEnv *qml = m_core->qmlEnv();
        const QMetaProperty meta = qml->metaObject()->property(qml->metaObject()->indexOfProperty(property));
        QThread *signalThread = nullptr;
        int signals_ = 0;
        connect(qml, meta.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("noted()")));
        m_noted = [&]() {
            signalThread = QThread::currentThread();
            ++signals_;
        };
        auto set = QtConcurrent::run([env, property]() {
            if (property == "lastUpdate")
                env->lastUpdate.set(1700000000LL);
            else if (property == "isOnline")
                env->isOnline.set(false);
            else if (property == "domain")
                env->domain.set(QStringLiteral("kafe"));
            else if (property == "isFullscreen")
                env->isFullscreen.set(true);
            else
                env->useVirtualKeyboard.set(true);
        });
        QVERIFY(testsupport::waitForFinished(set));
        QTRY_COMPARE(signals_, 1);
        QCOMPARE(signalThread, QThread::currentThread());
        const QVariant expected = property == "lastUpdate" ? QVariant(1700000000LL)
                                  : property == "isOnline" ? QVariant(false)
                                  : property == "domain"   ? QVariant(QStringLiteral("kafe"))
                                                           : QVariant(true);
        QCOMPARE(meta.read(qml), expected);
    }

    // Writing from QML changes the copy only, and always announces it.
    void writingLeavesTheEnvironment()
    {
        AppEnv *env = m_core->env();
        QmlAppEnv *qml = m_core->qmlEnv();
        QSignalSpy changed(qml, &QmlAppEnv::isOnlineChanged);
        QVERIFY(qml->setProperty("isOnline", false));
        QVERIFY(qml->setProperty("isOnline", false));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(qml->isOnline(), false);
        QCOMPARE(env->isOnline.value(), true);
        // The environment's next change overwrites the copy.
        env->isOnline.set(false);
        env->isOnline.set(true);
        QCOMPARE(qml->isOnline(), true);
    }

    void userNames()
    {
        AppEnv *env = m_core->env();
        QmlAppEnv *qml = m_core->qmlEnv();
        const SqlResult inserted = kitchensupport::runStatement(
            QStringLiteral("INSERT INTO user_general (id, firstname, lastname, role_description, pin, is_active, "
                           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 1, 1)"),
            {7, QStringLiteral("Анна"), QStringLiteral("Иванова"), QStringLiteral("Повар"), QStringLiteral("1234")});
        QCOMPARE(inserted.rowsAffected, 1);

        QSignalSpy role(qml, &QmlAppEnv::userRoleNameChanged);
        QSignalSpy first(qml, &QmlAppEnv::userFirstnameChanged);
        QSignalSpy last(qml, &QmlAppEnv::userLastnameChanged);
        QVERIFY(testsupport::waitForFinished(env->userModel.update()));
        QTRY_COMPARE(role.count(), 1);
        // Nobody logged in: empty names, still announced.
        QCOMPARE(qml->userFirstname(), QString());

        User user;
        user.id = 7;
        env->user.set(user);
        QCOMPARE(qml->userFirstname(), QStringLiteral("Анна"));
        QCOMPARE(qml->userLastname(), QStringLiteral("Иванова"));
        QCOMPARE(qml->userRoleName(), QStringLiteral("Повар"));

        // A reload of the list with the same user logged in announces again.
        const qsizetype before = first.count();
        QVERIFY(testsupport::waitForFinished(env->userModel.update()));
        QTRY_VERIFY(first.count() > before);
        QCOMPARE(qml->userFirstname(), QStringLiteral("Анна"));

        // A user the list does not hold: three empty names, three signals.
        const qsizetype roles = role.count();
        const qsizetype firsts = first.count();
        const qsizetype lasts = last.count();
        User stranger;
        stranger.id = 99;
        env->user.set(stranger);
        QCOMPARE(role.count(), roles + 1);
        QCOMPARE(first.count(), firsts + 1);
        QCOMPARE(last.count(), lasts + 1);
        QCOMPARE(qml->userRoleName(), QString());
        QCOMPARE(qml->userFirstname(), QString());
        QCOMPARE(qml->userLastname(), QString());
    }

public Q_SLOTS:
    void noted() { m_noted(); }

private:
    std::function<void()> m_noted;
    qmlcore::Fixture m_fixture;
    QmlAppCore *m_core = nullptr;
};

QTEST_MAIN(TestQmlAppEnv)
#include "tst_qmlappenv.moc"
