/*
 * Prints the X report on two fake registers and compares the strings the flow answers with the
 * expected ones. init() stores two legal entities, loads them into the environment and sets the
 * cashier. A test then inserts the register rows and calls start(), which runs the service and
 * waits for its registers, before runFlow() builds the flow by name. An empty answer means
 * success; a failure is a title followed by the text. cleanup() takes the objects down in the
 * reverse order of their making.
 */
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"

using namespace kktlisttest;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

// The registers' X report: one task per legal entity, the failures of all
// registers gathered in one answer.
class TstPrintXReportKktFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void printsOnEveryLegalEntitysRegister_data();
    void printsOnEveryLegalEntitysRegister();
    void withoutRegistersNothingIsSent();

private:
    QSqlDatabase db() const { return m_db->db(); }
    QStringList runFlow()
    {
        AppServices services;
        services.kktService = m_service.get();
        std::unique_ptr<IFlow> flow(FlowFactory::create(QStringLiteral("print_xreport_kkt_flow"), m_env.get(),
                                                        services, {}));
        QFuture<QList<QJSValue>> f = flow->run();
        // An answer missing after 15 s becomes a marker string: the comparison then fails
        // readably, where result() would block.
        if (!waitForFinished(f, 15000))
            return {"<not finished>"};
        QStringList out;
        for (const QJSValue &v : f.result())
            out << v.toString();
        return out;
    }
    // The registers appear while this thread turns its event loop, for at most 5 s. The count is
    // compared for equality, so a surplus register fails as well.
    bool start(int expected)
    {
        m_service->run();
        QElapsedTimer clock;
        clock.start();
        while (m_service->kktCount() < expected && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_service->kktCount() == expected;
    }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeFamily> m_family;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_service;
};

void TstPrintXReportKktFlow::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity", "user_general"}));
    m_family = std::make_unique<FakeFamily>();
    m_env = std::make_unique<AppEnv>();
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}));
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 20}, {"uuid", "le-20"}, {"name", "ООО Второе"}}));
    // The model is loaded only after both rows are inserted, so that it can hold them.
    QVERIFY(waitForFinished(m_env->legalEntityModel.update()));
    User current;
    current.id = 2;
    current.lastname = QStringLiteral("Иванов");
    current.firstname = QStringLiteral("Иван");
    current.inn = QStringLiteral("7701");
    m_env->user.set(current);
    // Made but not run: the tests insert their registers first, and start() runs it.
    m_service = std::make_unique<Kkt::Service>(m_env.get());
}

void TstPrintXReportKktFlow::cleanup()
{
    m_service.reset();
    // Work left in the pool and events already posted are finished while the environment still
    // exists.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_family.reset();
    m_db.reset();
}

void TstPrintXReportKktFlow::printsOnEveryLegalEntitysRegister_data()
{
    QTest::addColumn<QJsonObject>("second");    // the settings of the register of "le-20"
    QTest::addColumn<int>("secondEntity");      // its legal entity
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<int>("printed");           // X reports the registers ran
    QTest::newRow("both print") << QJsonObject{} << 20 << QStringList{} << 2;
    // Entity 0 is neither 10 nor 20, so "le-20" has no register. The other register still prints,
    // hence 1.
    QTest::newRow("one without register") << QJsonObject{} << 0 << QStringList{"Не удалось напечатать X-отчет", "ККТ не выбран\n"} << 1;
    // A refusing register did run the task, so it counts as printed although its error is
    // answered.
    QTest::newRow("one refusing") << QJsonObject{{"answer_code", 7}, {"answer_error", "Смена не открыта"}} << 20
                                  << QStringList{"Не удалось напечатать X-отчет", "Смена не открыта\n"} << 2;
    // A register that cannot be reached is listed too ("*": any text).
    QTest::newRow("one unreachable") << QJsonObject{{"fail_connect", true}} << 20
                                     << QStringList{"Не удалось напечатать X-отчет", "*"} << 1;
}

void TstPrintXReportKktFlow::printsOnEveryLegalEntitysRegister()
{
    QFETCH(QJsonObject, second);
    QFETCH(int, secondEntity);
    QFETCH(QStringList, result);
    QFETCH(int, printed);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {{"answer_delay", 100}}, 10, 0));
    QVERIFY(insertKktRow(db(), "b", "Касса 2", QVariant(), "ostrel", second, secondEntity, 0));
    QVERIFY(start(2));
    const QStringList answer = runFlow();
    // value(1) gives an empty string for an empty list, so the "both print" row takes the exact
    // comparison.
    if (result.value(1) == QLatin1String("*")) {
        QCOMPARE(answer.size(), 2);
        QCOMPARE(answer.first(), result.first());
        // More than one character means there is a text before the line break.
        QVERIFY(answer.last().endsWith(QLatin1Char('\n')) && answer.last().size() > 1);
    } else {
        QCOMPARE(answer, result);
    }
    const QString name = Kkt::XReportTask().getNameTask();
    int ran = 0;
    for (int row = 0; row < 2; ++row)
        ran += int(testKkt(m_service->factory()->kkt(row))->executed().count(name));
    QCOMPARE(ran, printed);
    if (printed) {
        // Register "a" prints in each data row, so its last task can be examined whatever the
        // second register does.
        auto *task = testKkt(m_service->factory()->byUuid(QStringLiteral("a")))->lastTask.get();
        QVERIFY(task);
        QCOMPARE(task->cashierName, QStringLiteral("Иванов Иван"));
        QCOMPARE(task->cashierInn, QStringLiteral("7701"));
    }
}

void TstPrintXReportKktFlow::withoutRegistersNothingIsSent()
{
    dbtest::LogCapture capture;
    // No register row was inserted and the service was not run, so the flow finds nothing to print
    // on.
    QCOMPARE(runFlow(), (QStringList{"Не удалось распечатать отчет", "Ккт не найдены"}));
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][PRINTXREPORTKKT] status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 2);
}

QTEST_MAIN(TstPrintXReportKktFlow)
#include "tst_printxreportkktflow.moc"
