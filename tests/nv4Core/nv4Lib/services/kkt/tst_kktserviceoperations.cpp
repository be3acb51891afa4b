/*
 * Runs a Kkt::Service against a temporary database and fake registers, and checks what its
 * operations answer to script callbacks. A test inserts a register row, calls start() to load it,
 * then calls an operation with callback(). The script function hands its arguments to one shared
 * recorder, and waitCalls() turns the event loop until enough answers are in. Beyond the answers,
 * the tests look at the fake register's tasks, the service's signals and the rows in the database.
 * The register has to be inserted before start(), and a call awaited before its answer is read.
 */
#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"

using namespace kktlisttest;
using testsupport::TempDatabase;

// Records the calls of a script callback and the thread of each call.
class CallRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QVariantList> calls;
    // Filled in step with calls, so the same index gives the answer and the thread it came on.
    QList<QThread *> threads;
    Q_INVOKABLE void record(const QVariantList &args)
    {
        calls << args;
        threads << QThread::currentThread();
    }
};

// init() and cleanup() run around each test function and each data row, so the database, the
// service and the recorder start fresh every time.
class TstKktServiceOperations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void shiftOperations_data();
    void shiftOperations();
    void xReportSendsTheFiscalUser();
    void xReportOfARemovedRegisterAnswers();
    void diagnostics();
    void clockErrorAsksOrRefuses();
    void clockFromTheSettingsPage();
    void massOperation_data();
    void massOperation();
    void editorOperations();
    void busyRegisterIsNotSavedOrRemoved();

private:
    QSqlDatabase db() const { return m_db->db(); }
    // Waits up to 5 seconds for the list to fill while turning the event loop. The loop also ends
    // on a larger count, but the final comparison is exact, so one register too many fails as
    // well.
    bool start(int expected)
    {
        m_service->run();
        QElapsedTimer clock;
        clock.start();
        while (m_service->kktCount() < expected && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_service->kktCount() == expected;
    }
    // Takes a position in the list, not a uuid. Saving or reloading may rebuild the register, so
    // tests ask again instead of keeping the pointer.
    TestKkt *kkt(int row) { return testKkt(m_service->factory()->kkt(row)); }
    // Makes a function that accepts any number of arguments. The script's arguments object is no
    // real array, so slice() copies it into one that record() can take as a single list. It
    // depends on the global rec set in init().
    QJSValue callback()
    {
        return m_engine->evaluate(
            QStringLiteral("(function(){ rec.record(Array.prototype.slice.call(arguments)); })"));
    }
    // n is the total since init(), not the number of new answers: after two answers, the next
    // operation waits for 3. Extra answers pass here too, so a test that must rule them out
    // compares the size itself.
    bool waitCalls(int n, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_rec->calls.size() < n && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_rec->calls.size() >= n;
    }
    // Gives an empty list when nothing was recorded, which looks the same as a callback called
    // without arguments. Call waitCalls() first to tell them apart.
    QVariantList last() const { return m_rec->calls.value(m_rec->calls.size() - 1); }
    int taskRows() { return count(db(), "SELECT COUNT(*) FROM kkt_task"); }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeFamily> m_family;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_service;
    std::unique_ptr<QJSEngine> m_engine;
    // Owned by the script engine, since newQObject() takes over an object without a parent. It
    // dies with m_engine and must not be deleted here.
    CallRecorder *m_rec = nullptr;
};

void TstKktServiceOperations::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity", "user_general"}));
    m_family = std::make_unique<FakeFamily>();
    m_env = std::make_unique<AppEnv>();
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}));
    // User 1 is also set as the current user below. User 2 is there for a register that names its
    // own fiscal user, so the two sources can be told apart by name and INN.
    QVERIFY(testsupport::insertRow(db(), "user_general", {{"id", 1}, {"firstname", "Пётр"}, {"lastname", "Петров"},
                                                          {"patronymic", "Петрович"}, {"inn", "5501"}, {"pin", "1"}}));
    QVERIFY(testsupport::insertRow(db(), "user_general",
                                   {{"id", 2}, {"firstname", "Иван"}, {"lastname", "Иванов"},
                                    {"patronymic", "Иванович"}, {"inn", "7701"}, {"pin", "2"}}));
    // Both models must be loaded before the service is created and starts to work with them.
    QVERIFY(testsupport::waitForFinished(m_env->legalEntityModel.update()));
    QVERIFY(testsupport::waitForFinished(m_env->userModel.update()));
    User current;
    current.id = 1;
    current.firstname = "Пётр";
    current.lastname = "Петров";
    current.patronymic = "Петрович";
    current.inn = "5501";
    m_env->user.set(current);
    m_service = std::make_unique<Kkt::Service>(m_env.get());
    m_engine = std::make_unique<QJSEngine>();
    m_rec = new CallRecorder;
    m_engine->globalObject().setProperty("rec", m_engine->newQObject(m_rec));
}

void TstKktServiceOperations::cleanup()
{
    // The order matters. The service goes first because it was given the environment's pointer,
    // then pool work is waited for and pending events are delivered while the engine and recorder
    // still exist. The database outlives everything that may use it.
    m_service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_engine.reset();
    m_env.reset();
    m_family.reset();
    m_db.reset();
}

void TstKktServiceOperations::shiftOperations_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QVariantList>("expected");
    // An error answer holds a title and a detail; a success puts false in the place of the title.
    QTest::newRow("unknown open") << true << "none" << QJsonObject()
                                  << QVariantList{"Не удалось открыть смену", "ККТ не найден"};
    QTest::newRow("unknown close") << false << "none" << QJsonObject()
                                   << QVariantList{"Не удалось закрыть смену", "ККТ не найден"};
    QTest::newRow("opened") << true << "a" << QJsonObject() << QVariantList{false, "Смена открыта"};
    QTest::newRow("closed") << false << "a" << QJsonObject() << QVariantList{false, "Смена закрыта"};
    // The register's own error text becomes the title and its number goes to the detail:
    // answer_code 5 gives "Код ошибки: 5".
    QTest::newRow("no paper") << true << "a" << QJsonObject{{"answer_code", 5}, {"answer_error", "Нет бумаги"}}
                              << QVariantList{"Нет бумаги", "Код ошибки: 5"};
    QTest::newRow("unreachable") << false << "a" << QJsonObject{{"fail_connect", true}}
                                 << QVariantList{"Невозможно установить соединение с ККТ Касса 1", "Код ошибки: -3"};
}

void TstKktServiceOperations::shiftOperations()
{
    QFETCH(bool, open);
    QFETCH(QString, uuid);
    QFETCH(QJsonObject, data);
    QFETCH(QVariantList, expected);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", data, 10, 0));
    QVERIFY(start(1));
    // A success reloads the list, which may rebuild the register: watch
    // the one that ran the task.
    QPointer<TestKkt> device = kkt(0);
    // Two signals feed this pointer, so the task is caught both at its start and at its end. With
    // this as context, the lambdas run on the test's thread.
    QSharedPointer<Kkt::ITask> task;
    QObject::connect(device, &Kkt::IDevice::taskStartExecute, this, [&] { task = device->lastTask; });
    QObject::connect(device, &Kkt::IDevice::_taskExecuted, this,
                     [&](const QSharedPointer<Kkt::ITask> &t) { task = t; });
    if (open)
        m_service->openKKtShift(uuid, callback());
    else
        m_service->closeKktShift(uuid, callback());
    QVERIFY(waitCalls(1, 15000));
    QCOMPARE(last(), expected);
    // A QJSEngine may be used only from its own thread, so the answer has to arrive on the main
    // one.
    QCOMPARE(m_rec->threads.value(0), QCoreApplication::instance()->thread());
    const QString name = open ? "OpenShift" : "CloseShift";
    // Register "a" exists but was not the one asked for. It must not get the shift task, and no
    // task row may be written.
    if (uuid == "none") {
        QVERIFY(kkt(0)->executed().isEmpty() || !kkt(0)->executed().contains(name));
        QCOMPARE(taskRows(), 0);
        return;
    }
    // The unreachable row is checked by its answer alone.
    if (!data.contains("fail_connect")) {
        QVERIFY(task);
        // The operator is the last name alone.
        QCOMPARE(task->cashierName, QStringLiteral("Петров"));
        QCOMPARE(task->cashierInn, QStringLiteral("5501"));
        // The row may be written after the answer, hence the wait. A refusal such as "no paper" is
        // expected to leave a row too.
        QTRY_COMPARE_WITH_TIMEOUT(taskRows(), 1, 5000);
    }
}

void TstKktServiceOperations::xReportSendsTheFiscalUser()
{
    // The last argument is the register's fiscal user. With 2 the report carries that user's full
    // name and INN 7701, not those of the current user, who signs the shift tasks when it is 0.
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 2));
    QVERIFY(start(1));
    m_service->xReport("a", callback());
    QVERIFY(waitCalls(1));
    QCOMPARE(last(), QVariantList{false});
    QCOMPARE(kkt(0)->lastTask->cashierName, QStringLiteral("Иванов Иван Иванович"));
    QCOMPARE(kkt(0)->lastTask->cashierInn, QStringLiteral("7701"));
    m_service->xReport("none", callback());
    QVERIFY(waitCalls(2));
    QCOMPARE(last(), (QVariantList{"Не удалось напечатать X-отчет", "ККТ не найден"}));
}

void TstKktServiceOperations::xReportOfARemovedRegisterAnswers()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {{"answer_delay", 300}}, 10, 0));
    QVERIFY(start(1));
    // A first task keeps the register busy; the X report waits behind it.
    m_service->openKKtShift("a", callback());
    m_service->xReport("a", callback());
    // Turns the event loop so that the shift task can start before the queue is dropped.
    QTest::qWait(50);
    // The queue is dropped as when the register goes away.
    kkt(0)->clearTasks();
    QVERIFY(waitCalls(2));
    // Leaves time for a surplus answer to show up; the size check at the end then proves that both
    // callbacks answered exactly once.
    QTest::qWait(200);
    int reports = 0;
    for (int i = 0; i < m_rec->calls.size(); ++i) {
        // Both callbacks write to the same recorder, so the dropped report is recognised by its
        // error -7 and not by its position.
        if (m_rec->calls.at(i) == QVariantList{"Неизвестная ошибка ККТ", "Код ошибки: -7"}) {
            ++reports;
            QCOMPARE(m_rec->threads.at(i), QCoreApplication::instance()->thread());
        }
    }
    QVERIFY(reports >= 1);
    QCOMPARE(m_rec->calls.size(), 2);
}

void TstKktServiceOperations::diagnostics()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 0));
    QVERIFY(start(1));
    m_service->ofdDiagnostics("a", callback());
    QVERIFY(waitCalls(1));
    // A register with nothing to report still answers with a valid empty object, as JSON text.
    QCOMPARE(last(), (QVariantList{false, "{}"}));
    kkt(0)->diagnostics = QJsonObject{{"notSentCount", 3}, {"vendorKey", "x"}};
    m_service->ofdDiagnostics("a", callback());
    QVERIFY(waitCalls(2));
    // Compared as parsed objects, so key order and spacing do not matter. The key vendorKey must
    // come through unchanged.
    QCOMPARE(QJsonDocument::fromJson(last().value(1).toString().toUtf8()).object(), kkt(0)->diagnostics);
    m_service->ofdDiagnostics("none", callback());
    QVERIFY(waitCalls(3));
    QCOMPARE(last(), (QVariantList{"Не удалось выполнить диагностику ОФД", "ККТ не найден"}));
}

void TstKktServiceOperations::clockErrorAsksOrRefuses()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 0));
    QVERIFY(start(1));
    QSignalSpy errors(m_service.get(), &IService::error);
    QSignalSpy requests(m_service.get(), &IService::request);
    QSignalSpy pushes(m_service.get(), &IService::push);
    Kkt::IDevice *device = m_service->factory()->kkt(0);
    // The register may have synchronised already while starting, so the test counts from here.
    const int before = kkt(0)->executed().count("SyncDataTime");
    // The last argument decides the case: true gives an error that tells the user to close the
    // shift, false gives a request the user can answer.
    emit m_service->factory()->dateTimeIsError(device, QDateTime::currentDateTime(), true);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Время на ККТ 'Касса 1' неправильное"));
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Закройте смену на ККТ и синхронизируйте время"));
    QCOMPARE(requests.size(), 0);

    emit m_service->factory()->dateTimeIsError(device, QDateTime::currentDateTime(), false);
    emit m_service->factory()->dateTimeIsError(device, QDateTime::currentDateTime(), false);
    QCOMPARE(requests.size(), 2);
    // The third argument of the request is the function that takes the user's answer. Calling it
    // here stands for pressing a button.
    auto no = requests.at(0).at(2).value<std::function<void(bool)>>();
    auto yes = requests.at(1).at(2).value<std::function<void(bool)>>();
    no(false);
    yes(true);
    // One refusal and one consent must add a single synchronisation.
    QTRY_COMPARE_WITH_TIMEOUT(kkt(0)->executed().count("SyncDataTime") - before, 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(pushes.size(), 1, 5000);
    QCOMPARE(pushes.at(0).at(1).toString(), QStringLiteral("Время на ККТ 'Касса 1' синхронизировано"));

    // The register left the list before the answer.
    emit m_service->factory()->dateTimeIsError(device, QDateTime::currentDateTime(), false);
    // Taken before the removal and called after it: the stored answer outlives the register and
    // must cope with its absence.
    auto late = requests.at(2).at(2).value<std::function<void(bool)>>();
    QVERIFY(testsupport::waitForFinished(m_service->factory()->remove("a")));
    late(true);
    // Checked without waiting, as the push has to come from within the call.
    QCOMPARE(pushes.size(), 2);
    QCOMPARE(pushes.at(1).at(1).toString(), QStringLiteral("Не удалось синхронизировать время. ККТ не найдена."));
}

void TstKktServiceOperations::clockFromTheSettingsPage()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 0));
    QVERIFY(start(1));
    m_service->syncDateTime("a", callback());
    QVERIFY(waitCalls(1));
    // Same success text as the push after a clock request, but here it goes to the callback.
    QCOMPARE(last(), (QVariantList{false, "Время на ККТ 'Касса 1' синхронизировано"}));
    QCOMPARE(m_rec->threads.value(0), QCoreApplication::instance()->thread());
    m_service->syncDateTime("none", callback());
    QVERIFY(waitCalls(2));
    QCOMPARE(last(), (QVariantList{"Не удалось синхронизировать время", "ККТ не найден"}));
}

void TstKktServiceOperations::massOperation_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QVariantList>("expected");
    QTest::addColumn<int>("tasks");
    QTest::addColumn<QStringList>("pushes");
    // The 5 is no object and is skipped, yet it counts in the total. Progress therefore ends at 2
    // of 3, and the callback is called without arguments.
    QTest::newRow("two of three") << QByteArray(R"([{"type":"a"},5,{"type":"b"}])") << QJsonObject() << QVariantList{}
                                  << 2 << QStringList{"Выполнено 1 из 3 заданий", "Выполнено 2 из 3 заданий"};
    // A refusal does not stop the run: both tasks are sent and their errors are joined in one
    // text. The numbers count the tasks sent, so "b", third in the array, is task 2. No progress
    // is pushed.
    QTest::newRow("refused") << QByteArray(R"([{"type":"a"},5,{"type":"b"}])")
                             << QJsonObject{{"answer_code", 7}, {"answer_error", "Нет бумаги"}}
                             << QVariantList{"Не удалось выполнить задание",
                                             "Нет бумаги. Код ошибки: 7 (Задание 1) \nНет бумаги. Код ошибки: 7 (Задание 2) \n"}
                             << 2 << QStringList{};
    // A cancelled choice is no error and does nothing.
    QTest::newRow("cancel") << QByteArray() << QJsonObject() << QVariantList{false, false} << 0 << QStringList{};
    // A lone number gets the format error and not the parse error.
    QTest::newRow("number") << QByteArray("5") << QJsonObject() << QVariantList{"Неверный формат JSON файла"} << 0
                            << QStringList{};
    // The expected text ends in ": " because the parser's own message follows; massOperation()
    // then compares the beginning only.
    QTest::newRow("broken") << QByteArray("[{") << QJsonObject() << QVariantList{"Ошибка парсинга JSON: "} << 0
                            << QStringList{};
    // Without a single object there is nothing to send, and the answer equals that of a full
    // success.
    QTest::newRow("empty array") << QByteArray("[1, 2]") << QJsonObject() << QVariantList{} << 0 << QStringList{};
}

void TstKktServiceOperations::massOperation()
{
    QFETCH(QByteArray, file);
    QFETCH(QJsonObject, data);
    QFETCH(QVariantList, expected);
    QFETCH(int, tasks);
    QFETCH(QStringList, pushes);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", data, 10, 0));
    QVERIFY(start(1));
    QTemporaryDir dir;
    const QString path = dir.filePath("ops.json");
    if (!file.isEmpty()) {
        // The file is closed and flushed when f leaves this block, before the service reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    m_service->setFileChooser([&] { return file.isEmpty() ? QString() : path; });
    QSignalSpy pushed(m_service.get(), &IService::push);
    const int before = int(kkt(0)->customBodies.size());
    // The pool must be idle first, or the zero check right after the call could fail because of
    // work left from the start.
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 5000);
    m_service->massOperation("a", callback());
    // The register works while no pool thread waits for it.
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QVERIFY(waitCalls(1));
    if (expected.value(0).toString().endsWith(": ")) {
        QCOMPARE(last().size(), 1);
        QVERIFY(last().at(0).toString().startsWith(expected.value(0).toString()));
        // The parser's message must really be there, not just the prefix.
        QVERIFY(last().at(0).toString().size() > expected.value(0).toString().size());
    } else {
        QCOMPARE(last(), expected);
    }
    QCOMPARE(m_rec->threads.value(0), QCoreApplication::instance()->thread());
    QCOMPARE(int(kkt(0)->customBodies.size()) - before, tasks);
    QStringList texts;
    for (const auto &args : pushed)
        texts << args.at(1).toString();
    QCOMPARE(texts, pushes);
    // Unlike shift operations, these tasks leave no rows in kkt_task.
    QCOMPARE(taskRows(), 0);
}

void TstKktServiceOperations::editorOperations()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 0));
    QVERIFY(start(1));
    m_service->edit("none", callback());
    QVERIFY(waitCalls(1));
    QCOMPARE(last(), QVariantList{"Устройство не найдено"});
    m_env->useMockMode.set(true);
    m_service->edit("a", callback());
    QVERIFY(waitCalls(2));
    QCOMPARE(last(), QVariantList{});
    QSignalSpy errors(m_service.get(), &IService::error);
    // Counts only the errors about the test page, so other errors sent meanwhile do not disturb
    // the check.
    const auto printErrors = [&errors] {
        int n = 0;
        for (const auto &e : errors)
            n += e.value(0).toString() == QStringLiteral("Ошибка")
                         && e.value(1).toString() == QStringLiteral("Не удалось напечатать документ")
                     ? 1
                     : 0;
        return n;
    };
    m_service->save(false, callback());
    QVERIFY(waitCalls(3, 10000));
    QCOMPARE(last(), QVariantList{});
    QCOMPARE(m_service->kktCount(), 1);
    QSqlRecord row = firstRow(db(), "SELECT data FROM kkt WHERE uuid = 'a'");
    // The mock mode of the environment must end up in the stored data of the register.
    QCOMPARE(QJsonDocument::fromJson(row.value(0).toString().toUtf8()).object().value("is_mock").toBool(), true);
    QCOMPARE(printErrors(), 0);

    // The rebuilt register refuses the test page.
    TestKkt::forcedAnswerCode = 2;
    m_service->edit("a", callback());
    QVERIFY(waitCalls(4));
    // Changed after edit() and before save(), so the stored false shows that the mode is taken at
    // the time of saving.
    m_env->useMockMode.set(false);
    m_service->save(true, callback());
    QVERIFY(waitCalls(5, 10000));
    TestKkt::forcedAnswerCode = 0;
    // A failed test page does not fail the save: the callback gets the plain success and the
    // failure comes as an error signal.
    QCOMPARE(last(), QVariantList{});
    QCOMPARE(printErrors(), 1);
    // The cast gives null if the last task was of another type, so this also proves that a page
    // was printed.
    auto *print = dynamic_cast<Kkt::PrintTask *>(kkt(0)->lastTask.get());
    QVERIFY(print);
    QCOMPARE(print->width, 256);
    QVERIFY(print->asJson);
    row = firstRow(db(), "SELECT data FROM kkt WHERE uuid = 'a'");
    QCOMPARE(QJsonDocument::fromJson(row.value(0).toString().toUtf8()).object().value("is_mock").toBool(), false);

    m_service->remove("a", callback());
    QVERIFY(waitCalls(6));
    QCOMPARE(last(), QVariantList{false});
    QCOMPARE(m_service->kktCount(), 0);
}

void TstKktServiceOperations::busyRegisterIsNotSavedOrRemoved()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {{"answer_delay", 1000}}, 10, 0));
    QVERIFY(start(1));
    m_service->edit("a", callback());
    QVERIFY(waitCalls(1));
    // One report runs, the other waits in the queue.
    m_service->xReport("a", callback());
    m_service->xReport("a", callback());
    QTRY_VERIFY_WITH_TIMEOUT(kkt(0)->deviceBusy(), 5000);
    m_service->save(false, callback());
    // The reports answer to the same recorder. Their delay lets the two refusals come in as calls
    // 2 and 3, and the reports as 4 and 5.
    QVERIFY(waitCalls(2));
    QCOMPARE(last(), (QVariantList{"Устройство занято, попробуйте позже", ""}));
    m_service->remove("a", callback());
    QVERIFY(waitCalls(3));
    QCOMPARE(last(), (QVariantList{"Устройство занято, попробуйте позже", ""}));
    QCOMPARE(m_service->kktCount(), 1);

    // A new register without a name is invalid: nothing written, no answer.
    QVERIFY(waitCalls(5, 10000)); // the two reports
    m_service->add();
    m_service->save(false, callback());
    // Silence can only be shown by waiting: the count must still be 5 afterwards.
    QTest::qWait(200);
    QCOMPARE(m_rec->calls.size(), 5);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt"), 1);
}

// Starts a QCoreApplication without a GUI, which is enough for the event loop the wait helpers
// turn.
QTEST_GUILESS_MAIN(TstKktServiceOperations)
#include "tst_kktserviceoperations.moc"
