/*
 * Pins down the fixed properties of the simple task types: the name each reports, its numeric kind
 * and whether it goes to the journal. A table creates one task per row and a single test checks
 * them all through the ITask interface. Two further tests cover the data carried by custom,
 * marking and print tasks.
 */
#include <QTest>

#include "kkt/tasks/tasks.h"

class TstKktTasks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void table_data();
    void table();
    void customTask();
    void printTaskCopies();
};

// Kinds are written as plain numbers, so reordering the enum makes the test fail. The sequence has
// gaps, for example from 7 to 10, and the values must not be closed up.
void TstKktTasks::table_data()
{
    QTest::addColumn<QSharedPointer<Kkt::ITask>>("task");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("journal");

    // The shared pointer lets one column hold every task type and deletes the task together with
    // the test data.
    QTest::newRow("OpenShiftTask") << QSharedPointer<Kkt::ITask>(new Kkt::OpenShiftTask) << "OpenShift" << 0 << true;
    QTest::newRow("CloseShiftTask") << QSharedPointer<Kkt::ITask>(new Kkt::CloseShiftTask) << "CloseShift" << 1 << true;
    QTest::newRow("CashInTask") << QSharedPointer<Kkt::ITask>(new Kkt::CashInTask) << "CashIn" << 2 << true;
    QTest::newRow("CashOutTask") << QSharedPointer<Kkt::ITask>(new Kkt::CashOutTask) << "CashOut" << 3 << true;
    QTest::newRow("XReportTask") << QSharedPointer<Kkt::ITask>(new Kkt::XReportTask) << "XReport" << 4 << true;
    QTest::newRow("SyncDataTimeTask") << QSharedPointer<Kkt::ITask>(new Kkt::SyncDataTimeTask) << "SyncDataTime" << 5 << true;
    QTest::newRow("OpenCashDrawTask") << QSharedPointer<Kkt::ITask>(new Kkt::OpenCashDrawTask) << "OpenCashDraw" << 6 << true;
    QTest::newRow("PrintTask") << QSharedPointer<Kkt::ITask>(new Kkt::PrintTask) << "Print" << 7 << true;
    QTest::newRow("BeginMarkingCodeValidationTask") << QSharedPointer<Kkt::ITask>(new Kkt::BeginMarkingCodeValidationTask)
                                                    << "BeginMarkingCodeValidation" << 10 << true;
    QTest::newRow("AcceptMarkingCodesTask") << QSharedPointer<Kkt::ITask>(new Kkt::AcceptMarkingCodesTask)
                                            << "AcceptMarkingCodes" << 11 << true;
    // An empty name falls back to "Custom". A given name is reported as it stands, even
    // "OpenShift", but the kind remains 14 and the journal flag false, so a name alone does not
    // identify a task type.
    QTest::newRow("CustomTask empty name") << QSharedPointer<Kkt::ITask>(new Kkt::CustomTask(QJsonObject{{"type", "getDeviceInfo"}}))
                                           << "Custom" << 14 << false;
    QTest::newRow("CustomTask named") << QSharedPointer<Kkt::ITask>(new Kkt::CustomTask(QJsonObject{}, QStringLiteral("OpenShift")))
                                      << "OpenShift" << 14 << false;
}

void TstKktTasks::table()
{
    QFETCH(QSharedPointer<Kkt::ITask>, task);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, journal);
    QCOMPARE(task->getNameTask(), name);
    QCOMPARE(int(task->kind), kind);
    QCOMPARE(task->journal, journal);
    QVERIFY(task->cashierName.isEmpty());
    QVERIFY(task->cashierInn.isEmpty());
}

void TstKktTasks::customTask()
{
    const Kkt::CustomTask task(QJsonObject{{"xml", "<GET/>"}});
    QCOMPARE(task.body.toObject().value("xml").toString(), QStringLiteral("<GET/>"));
    QVERIFY(task.name.isEmpty());

    Kkt::AcceptMarkingCodesTask accept;
    // A new task starts as PieceSold, and a caller with another status has to set it. DryReturn
    // must keep the number 3.
    QCOMPARE(accept.status, Kkt::ITask::PieceSold);
    accept.markingCodes = {"AQ==", "Ag=="};
    accept.status = Kkt::ITask::DryReturn;
    QCOMPARE(int(accept.status), 3);
    QCOMPARE(Kkt::BeginMarkingCodeValidationTask().markingCode, QByteArray());
}

void TstKktTasks::printTaskCopies()
{
    Kkt::PrintTask task;
    task.width = 256;
    task.asJson = true;
    task.cashierName = QStringLiteral("Иванов");
    // Copying has to carry both the print task's own fields and the inherited cashier name.
    const Kkt::PrintTask copy = task;
    QCOMPARE(copy.width, 256);
    QVERIFY(copy.asJson);
    QCOMPARE(copy.cashierName, QStringLiteral("Иванов"));
    QCOMPARE(copy.kind, Kkt::Print);
}

// No application object is created, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TstKktTasks)
#include "tst_kkttasks.moc"
