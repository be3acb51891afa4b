/*
 * Drives a whole AppCore through dispatch() with one chain of commands and compares each Outcome
 * with what the environment then holds. The steps in orderCommands depend on each other: the
 * refusal needs a core without a general shift, the created order supplies the uuid for selecting
 * and removing, and the PIN check comes after the order work. The core and its data folder are
 * built once in initTestCase and shared through the members, so a command inserted midway changes
 * what the later ones see.
 */
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "flows/flowresult.h"
#include "repos/entityrepo.h"

using dispatchtest::dispatch;
using dispatchtest::Outcome;

// The order and session commands run end to end through the core's
// dispatch: registry, flow, database and result delivery.
class TstOrderDispatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void orderCommands();

private:
    // Declared before m_core so that, even without cleanupTestCase, members are destroyed in
    // reverse order and the core goes before its folder.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
};

void TstOrderDispatch::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_orderdispatch"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    // Runs whatever was queued while the core was being built, before the first command is
    // dispatched.
    QCoreApplication::processEvents();
}

void TstOrderDispatch::cleanupTestCase()
{
    // Pool tasks are drained while the core still exists. The core then goes before the folder,
    // the reverse of the order in which initTestCase made them.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstOrderDispatch::orderCommands()
{
    AppCore &core = *m_core;
    AppEnv &env = *core.env();

    // Has to run before the shift below is set, since the missing shift is what this refusal is
    // about.
    Outcome refused = dispatch(core, QStringLiteral("create_order"), {});
    QVERIFY(refused.finished);
    QCOMPARE(refused.message, QStringLiteral("Невозможно создать!"));
    QCOMPARE(refused.description, QStringLiteral("Общая смена еще не открыта"));

    Shift shift;
    shift.set_uuid(QStringLiteral("g-1"));
    shift.set_type(Shift::GENERAL_TYPE);
    shift.set_number(1);
    shift.set_created_at(1000);
    shift.set_updated_at(1000);
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(shift)));
    // The shift is placed in the environment as well as in the database, and only then is
    // create_order repeated.
    env.generalShift.set(shift);

    Outcome created = dispatch(core, QStringLiteral("create_order"),
                               QJsonObject{{QStringLiteral("tableUuid"), QStringLiteral("T-1")}});
    QVERIFY(created.finished);
    QCOMPARE(created.message, QString());
    QVERIFY(!created.result.isError());
    // Held by value: the reset below empties env.order, but this uuid is still needed to select
    // and remove the order.
    const Order selected = env.order.value();
    QCOMPARE(selected.table_uuid, QStringLiteral("T-1"));
    QCOMPARE(selected.number, QStringLiteral("1"));

    Outcome reset = dispatch(core, QStringLiteral("reset_selected_order"), {});
    // A successful reset answers with one element, not with an empty list, so the size is checked
    // along with the error flag.
    QCOMPARE(reset.result.size(), 1);
    QVERIFY(!reset.result.isError());
    QCOMPARE(env.order.value().uuid, QString());

    Outcome unknown = dispatch(core, QStringLiteral("select_order"),
                               QJsonObject{{QStringLiteral("uuid"), QStringLiteral("nope")}});
    QCOMPARE(unknown.message, QStringLiteral("Заказ не найден"));

    Outcome select = dispatch(core, QStringLiteral("select_order"),
                              QJsonObject{{QStringLiteral("uuid"), selected.uuid}});
    QCOMPARE(select.message, QString());
    QCOMPARE(env.order.value().uuid, selected.uuid);

    Outcome removed = dispatch(core, QStringLiteral("remove_order"),
                               QJsonObject{{QStringLiteral("uuid"), selected.uuid}});
    QCOMPARE(removed.message, QString());
    QCOMPARE(env.order.value().uuid, QString());

    // Capturing starts right before the PIN is sent, so the records examined below include those
    // of this command.
    dbtest::LogCapture log;
    Outcome wrongPin = dispatch(core, QStringLiteral("auth_pin_code"),
                                QJsonObject{{QStringLiteral("code"), QStringLiteral("4821")}});
    QVERIFY(wrongPin.finished);
    // [true] reaches a native caller as an error whose text is element 0.
    QCOMPARE(wrongPin.message, QStringLiteral("true"));
    // An id of 0 is the state without a user; the rejected code must leave it so.
    QCOMPARE(env.user.value().id, 0);
    // The command and its result are logged, the PIN never.
    QVERIFY(!dbtest::LogCapture::records().isEmpty());
    for (const dbtest::LogRecord &r : dbtest::LogCapture::records())
        QVERIFY2(!r.text.contains(QStringLiteral("4821")), qPrintable(r.text));
    // Text sent through Qt's own message output is kept apart from the log records, so the PIN is
    // searched for in both.
    for (const dbtest::QtMessage &m : dbtest::LogCapture::messages())
        QVERIFY2(!m.text.contains(QStringLiteral("4821")), qPrintable(m.text));

    Outcome logout = dispatch(core, QStringLiteral("logout_user"), {});
    QCOMPARE(logout.message, QString());
    QVERIFY(logout.result.isEmpty());
}

QTEST_MAIN(TstOrderDispatch)
#include "tst_orderdispatch.moc"
