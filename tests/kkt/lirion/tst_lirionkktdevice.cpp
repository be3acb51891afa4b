/*
 * Runs the Lirion device class against a scripted library, from connecting and selling through
 * marking-code chains and journalling to status parsing and OFD diagnostics. A typical test
 * scripts the library's answers, builds a device on a chosen address, queues a task and waits for
 * its future. It then compares the result with the request types the script recorded and the
 * signals the device emitted. The script is shared by the whole run, so init() resets it before
 * every test and data row and puts back the answer to "configure". The clock and status tests skip
 * the exchange and hand JSON straight to the device's read methods.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "kkt/shared/appexception.h"

#include "kkt/lirion/lirionkktdevice.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"
#include "lirionscript.h"

using PromiseAnswer = Kkt::IDevice::PromiseAnswer;

namespace {

// init() scripts this as the reply to "configure", the request that precedes a device's first
// task, so a test needs to script only the requests it is about.
const char *const lirionConfigured = R"({"status":"completed","uri":"x"})";

// The smallest balanced sale: one item at 5000 with quantity 1 gives a total of 5000, and one cash
// payment of 5000 covers it. Change the price, total or payment together, or the receipt no longer
// adds up.
class LirionDeviceSale : public Kkt::BaseSellTask
{
public:
    LirionDeviceSale()
    {
        type = TYPE_FULL;
        auto *line = new Kkt::ReceiptItem();
        line->name = QStringLiteral("Чай");
        line->price_amount = 5000;
        line->total_amount = 5000;
        line->quantity = 1;
        items << line;
        payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 5000};
    }
};

// Each device talks to an address of its own, so that its first task
// configures the library afresh whatever ran before in this process.
QJsonObject lirionSettingsFor(int n)
{
    // The number becomes the last part of the address, so it has to stay within 0 to 255.
    return QJsonObject{{"type", "lirion"}, {"name", "Lirion"}, {"IPAddress", QStringLiteral("10.9.0.%1").arg(n)}};
}

// The library folder is a process-wide setting, set just for the length of the constructor and
// cleared straight after. The device therefore has to take the folder in while it is being built,
// and a device made later without this helper does not inherit it.
std::unique_ptr<Lirion::KktDevice> lirionDevice(int n, const QString &folder = LirionScript::folder())
{
    Kkt::setProgramLibraryFolder(folder);
    auto device = std::make_unique<Lirion::KktDevice>(lirionSettingsFor(n));
    Kkt::setProgramLibraryFolder(QString());
    return device;
}

QString lirionLocalText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QLatin1Char('Z');
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the test of the same name, which then runs once per row, with init() called before each run.
class TstLirionKktDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void connectOnceForTwoCallers();
    void noLibrary();
    void libraryThatStopsAnswering();
    void libraryMinusOne_data();
    void libraryMinusOne();
    void journalledTask();
    void acceptCodes();
    void acceptFailsAtTheFirstFailure();
    void acceptWithoutCodes();
    void checkDeclines();
    void aChainCutByItsJournalSaysWhatWentOut_data();
    void aChainCutByItsJournalSaysWhatWentOut();
    void destroyedDeviceDropsTheAnswer();
    void clockSkew_data();
    void clockSkew();
    void statusHandlers();
    void ofdDiagnostics();

private:
    LirionScript script;
};

// A failed check here makes Qt Test skip the remaining tests, so none of them runs on a script
// that could not be set up.
void TstLirionKktDevice::initTestCase()
{
    QVERIFY(script.isValid());
}

void TstLirionKktDevice::init()
{
    // The reset comes before the configure answer, so that this answer is registered on an empty
    // script and stays there for the test.
    script.reset();
    script.answer("configure", lirionConfigured);
}

void TstLirionKktDevice::connectOnceForTwoCallers()
{
    // The delay keeps "configure" pending while the second caller arrives. Without it the first
    // connect might already be over, and the test would not show two callers sharing one exchange.
    script.delay(200);
    auto device = lirionDevice(1);
    const QFuture<bool> first = device->kktConnect();
    const QFuture<bool> second = device->kktConnect();
    QVERIFY(lirionWait(second));
    // Only the second future was waited for. The first must be finished by then too, because both
    // hang on the same "configure" request.
    QVERIFY(first.isFinished());
    QCOMPARE(first.result(), true);
    QCOMPARE(second.result(), true);
    QVERIFY(device->kktConnected());
    QCOMPARE(script.types(), QStringList{"configure"});

    // On a connected device the future comes back already finished, so no wait is needed. Neither
    // this call nor the disconnect sends a request: the list of types still holds the single
    // "configure".
    const QFuture<bool> again = device->kktConnect();
    QVERIFY(again.isFinished());
    QCOMPARE(again.result(), true);
    QCOMPARE(device->kktDisconnect().result(), true);
    QCOMPARE(script.types(), QStringList{"configure"});
}

void TstLirionKktDevice::noLibrary()
{
    // A valid but empty folder holds no library to load. The sale must then end with
    // notConnectedCode instead of leaving its future pending.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    auto device = lirionDevice(2, empty.path());
    const QFuture<PromiseAnswer> sale = device->addTask(QSharedPointer<LirionDeviceSale>::create());
    QVERIFY(lirionWait(sale));
    QCOMPARE(sale.result().errorCode, Kkt::IDevice::notConnectedCode);
    QVERIFY(!device->kktConnected());
}

void TstLirionKktDevice::libraryThatStopsAnswering()
{
    // No answer is scripted for "sell", so the request goes out and nothing comes back. The device
    // cannot tell whether the receipt was closed, and has to report that doubt instead of a plain
    // failure.
    auto device = lirionDevice(3);
    QSignalSpy executed(device.get(), &Kkt::IDevice::_taskExecuted);
    const QFuture<PromiseAnswer> sale = device->addTask(QSharedPointer<LirionDeviceSale>::create());
    QVERIFY(lirionWait(sale));
    QCOMPARE(sale.result().errorCode, -1);
    // The text for the user is the unknown-outcome one; the driver's own reason goes into detail.
    // The same doubt is repeated as a flag in the result and as a key in the answer object.
    QCOMPARE(sale.result().error, Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(sale.result().detail, QStringLiteral("Нет ответа от драйвера ККТ"));
    QVERIFY(sale.result().outcomeUnknown);
    QCOMPARE(sale.result().answer.object(), (QJsonObject{{Kkt::IDevice::outcomeUnknownKey, true}}));
    // Sent once, never again; the state is read next; the device is free
    // for the next task.
    lirionIdle(300);
    // Only the first three requests are compared, so further ones after the state read do not
    // break the test.
    QCOMPARE(script.types().mid(0, 3), (QStringList{"configure", "sell", "getDeviceStatus"}));
    QCOMPARE(script.types().count("sell"), 1);
    // One signal for the sale and one for the state read that follows it.
    QCOMPARE(executed.size(), 2);
    QVERIFY(!device->kktBusy());
}

// The library settles a lost answer from the register itself: its -1 is an
// unknown outcome only when it says it could not.
void TstLirionKktDevice::libraryMinusOne_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("unknown");
    // Both rows carry code -1 and status "failed". What decides is the outcomeUnknown warning, not
    // the code or the message.
    QTest::newRow("settled: the register did not close it")
        << R"({"code":-1,"message":"FNCloseCheckEx is failed","status":"failed"})" << false;
    QTest::newRow("not settled")
        << R"({"code":-1,"message":"outcome unknown","status":"failed","warnings":{"outcomeUnknown":true}})" << true;
}

void TstLirionKktDevice::libraryMinusOne()
{
    QFETCH(QString, answer);
    QFETCH(bool, unknown);
    script.answer("sell", answer);
    script.answer("getDeviceStatus", R"({"deviceStatus":{}})");
    auto device = lirionDevice(unknown ? 21 : 22);
    QSignalSpy executed(device.get(), &Kkt::IDevice::_taskExecuted);
    const QFuture<PromiseAnswer> sale = device->addTask(QSharedPointer<LirionDeviceSale>::create());
    QVERIFY(lirionWait(sale));
    QCOMPARE(sale.result().errorCode, -1);
    QCOMPARE(sale.result().outcomeUnknown, unknown);
    // The pause gives a repeated sale or a stray state read time to show up; without it the checks
    // for their absence would pass too early.
    lirionIdle(300);
    QCOMPARE(script.types().count("sell"), 1);
    // Only an unknown outcome sends the state read before anything else.
    QCOMPARE(script.types().contains("getDeviceStatus"), unknown);
    // The second signal belongs to the state read, so a settled failure gives just the one for the
    // sale.
    QCOMPARE(executed.size(), unknown ? 2 : 1);
}

void TstLirionKktDevice::journalledTask()
{
    script.answer("openShift", R"({"status":"completed","fiscalParams":{"shiftNumber":4}})");
    auto device = lirionDevice(4);
    QSignalSpy started(device.get(), &Kkt::IDevice::taskStartExecute);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    auto open = QSharedPointer<Kkt::OpenShiftTask>::create();
    open->cashierName = QStringLiteral("Сидорова");
    const QFuture<PromiseAnswer> answer = device->addTask(open);
    QVERIFY(lirionWait(answer));
    QCOMPARE(answer.result().errorCode, 0);
    QCOMPARE(answer.result().answer.object().value("fiscalParams").toObject().value("shiftNumber").toInt(), 4);
    QCOMPARE(started.size(), 1);
    QCOMPARE(ended.size(), 1);
    // The first argument is the key that ties the end of a step to its start. It has to be the
    // same text in both signals, and it is written without braces.
    QCOMPARE(started.first().at(0).toString(), ended.first().at(0).toString());
    QVERIFY(!started.first().at(0).toString().contains('{'));
    QCOMPARE(started.first().at(1).toString(), open->getNameTask());
    const QJsonObject sent = QJsonDocument::fromJson(script.requests().last().toUtf8()).object();
    // The journal gets the very request that went to the library, not a separate description of
    // the task.
    QCOMPARE(started.first().at(2).value<QJsonDocument>().object(), sent);
    QCOMPARE(sent.value("operator").toObject().value("name").toString(), QStringLiteral("Сидорова"));
    // Sent compact.
    QVERIFY(!script.requests().last().contains('\n'));

    // A task with the journal flag clear announces nothing.
    started.clear();
    // The same task object is queued a second time with only this flag changed, so the flag alone
    // accounts for the missing signal.
    open->journal = false;
    const QFuture<PromiseAnswer> quiet = device->addTask(open);
    QVERIFY(lirionWait(quiet));
    QCOMPARE(started.size(), 0);
}

void TstLirionKktDevice::acceptCodes()
{
    // The script replaces {n} with the number of the request, counted from 1, which lets a test
    // tell which exchange an answer came from.
    script.answer("beginMarkingCodeValidation", R"({"onlineValidation":{"n":{n}}})");
    script.answer("acceptMarkingCode", R"({"imcCheckFlag":true,"n":{n}})");
    auto device = lirionDevice(5);
    QSignalSpy started(device.get(), &Kkt::IDevice::taskStartExecute);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    QSignalSpy executed(device.get(), &Kkt::IDevice::_taskExecuted);
    auto accept = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
    accept->journal = false;
    // The empty code in the middle must be skipped without a request, so two codes are left and
    // the request at index 3 is the begin of the second one.
    accept->markingCodes = {"Q09ERTE=", "", "Q09ERTM="};
    accept->status = Kkt::ITask::PieceReturn;
    const QFuture<PromiseAnswer> answer = device->addTask(accept);
    QVERIFY(lirionWait(answer));

    QCOMPARE(script.types(), (QStringList{"configure", "beginMarkingCodeValidation", "acceptMarkingCode",
                                          "beginMarkingCodeValidation", "acceptMarkingCode"}));
    const QJsonObject secondBegin = QJsonDocument::fromJson(script.requests().at(3).toUtf8()).object();
    QCOMPARE(secondBegin.value("params").toObject().value("imc").toString(), QStringLiteral("Q09ERTM="));
    QCOMPARE(secondBegin.value("params").toObject().value("itemEstimatedStatus").toString(),
             QStringLiteral("itemPieceReturn"));
    // Two codes with a begin and an accept each make four steps, and a start and an end for each
    // step make eight signals. The steps are announced even though the journal flag of the whole
    // task is clear.
    QCOMPARE(started.size() + ended.size(), 8);
    QCOMPARE(started.at(0).at(1).toString(), QStringLiteral("BeginMarkingCodeValidation"));
    QCOMPARE(started.at(1).at(1).toString(), QStringLiteral("AcceptMarkingCode"));
    lirionIdle(100);
    // The chain counts as one task: four requests after "configure", but a single executed signal.
    QCOMPARE(executed.size(), 1);
    QCOMPARE(answer.result().errorCode, 0);
    // The requests are configure 1, begin 2, accept 3, begin 4 and accept 5, so 5 shows that the
    // result is the answer to the last accept.
    QCOMPARE(answer.result().answer.object().value("n").toInt(), 5);
    QVERIFY(!device->kktBusy());
}

void TstLirionKktDevice::acceptFailsAtTheFirstFailure()
{
    script.answer("beginMarkingCodeValidation", R"({"onlineValidation":{}})");
    // The one-time answers are used up in order, one per accept: the first code succeeds, the
    // second fails with 402 and the third with 403. Two different failures are needed to tell the
    // first from the last.
    script.answerOnce("acceptMarkingCode", R"({"imcCheckFlag":true,"n":{n}})");
    script.answerOnce("acceptMarkingCode", R"({"status":"failed","code":402,"message":"Marking code accept is failed"})");
    script.answerOnce("acceptMarkingCode", R"({"status":"failed","code":403,"message":"later"})");
    auto device = lirionDevice(6);
    auto accept = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
    accept->markingCodes = {"QQ==", "Qg==", "Qw=="};
    const QFuture<PromiseAnswer> answer = device->addTask(accept);
    QVERIFY(lirionWait(answer));
    // Every code ran; the first failed accept is the result.
    QCOMPARE(script.types().count("acceptMarkingCode"), 3);
    QCOMPARE(answer.result().errorCode, 402);
    QCOMPARE(answer.result().error, QStringLiteral("Marking code accept is failed"));
}

void TstLirionKktDevice::acceptWithoutCodes()
{
    auto device = lirionDevice(7);
    auto accept = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
    // With nothing but empty codes the chain has no steps. It must still finish, with success, and
    // leave the device free for the next task.
    accept->markingCodes = {"", ""};
    const QFuture<PromiseAnswer> answer = device->addTask(accept);
    QVERIFY(lirionWait(answer));
    QCOMPARE(answer.result().errorCode, 0);
    QCOMPARE(script.types(), QStringList{"configure"});
    QVERIFY(!device->kktBusy());
}

// A check only asks about the code, so the device follows the begin with a decline of its own. The
// caller never queues that second step.
void TstLirionKktDevice::checkDeclines()
{
    script.answer("beginMarkingCodeValidation", R"({"onlineValidation":{"imcCheckFlag":true}})");
    script.answer("declineMarkingCode", R"({"status":"failed","code":402,"message":"Marking code accept is failed"})");
    auto device = lirionDevice(8);
    QSignalSpy started(device.get(), &Kkt::IDevice::taskStartExecute);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    auto check = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
    check->journal = false;
    check->markingCode = "Q09ERTE=";
    const QFuture<PromiseAnswer> answer = device->addTask(check);
    QVERIFY(lirionWait(answer));
    QCOMPARE(script.types(), (QStringList{"configure", "beginMarkingCodeValidation", "declineMarkingCode"}));
    // Two steps with a start and an end each, again announced although the check itself has its
    // journal flag clear.
    QCOMPARE(started.size() + ended.size(), 4);
    QCOMPARE(started.at(1).at(1).toString(), QStringLiteral("DeclineMarkingCode"));
    // The decline's failure is visible in the journal, in the end signal's third argument, and
    // nowhere in the result.
    QCOMPARE(ended.at(1).at(2).toInt(), 402);
    // The result is the check's answer, though the decline failed.
    QCOMPARE(answer.result().errorCode, 0);
    QVERIFY(answer.result().answer.object().contains("onlineValidation"));
}

void TstLirionKktDevice::aChainCutByItsJournalSaysWhatWentOut_data()
{
    QTest::addColumn<bool>("acceptance");
    // The journal row, counted from 1, that cannot be stored.
    QTest::addColumn<int>("failingRow");
    QTest::addColumn<QStringList>("types");
    // The steps the answer names as sent (with the code -11).
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("code");
    // These are the step names used by the journal and the error text. The "types" column holds
    // the library's request types instead, which begin with a small letter.
    const QString begin = QStringLiteral("BeginMarkingCodeValidation");
    const QString decline = QStringLiteral("DeclineMarkingCode");
    const QString accept = QStringLiteral("AcceptMarkingCode");
    // A check: the begin (row 1) and its decline (row 2), which goes out
    // without its row; the check answers.
    QTest::newRow("check, the decline's row")
        << false << 2 << QStringList{"configure", "beginMarkingCodeValidation", "declineMarkingCode"} << QStringList{}
        << 0;
    // Two codes: begin and accept each (rows 1 and 2, then 3 and 4).
    QTest::newRow("acceptance, the accept's row: the begun code is declined")
        << true << 2 << QStringList{"configure", "beginMarkingCodeValidation", "declineMarkingCode"}
        << QStringList{begin, decline} << int(Kkt::IDevice::chainNotJournalledCode);
    // Row 3 belongs to the second code's begin, which therefore is never sent. The first code has
    // already been accepted, so there is nothing to decline and the two steps named are both its
    // own.
    QTest::newRow("acceptance, the second code's begin: the first stays accepted")
        << true << 3 << QStringList{"configure", "beginMarkingCodeValidation", "acceptMarkingCode"}
        << QStringList{begin, accept} << int(Kkt::IDevice::chainNotJournalledCode);
}

// A chained task whose later journal row cannot be stored says what reached
// the register, and a check begun there is declined before it answers.
void TstLirionKktDevice::aChainCutByItsJournalSaysWhatWentOut()
{
    QFETCH(bool, acceptance);
    QFETCH(int, failingRow);
    QFETCH(QStringList, types);
    QFETCH(QStringList, sent);
    QFETCH(int, code);
    script.answer("beginMarkingCodeValidation", R"({"onlineValidation":{"imcCheckFlag":true}})");
    // An address of its own for each row.
    static int address = 20;
    auto device = lirionDevice(++address);
    const QString reason = QStringLiteral("database is locked");
    int rows = 0;
    // Stands in for the journal's storage and hands back a future that is already finished, either
    // stored or holding the exception. The counter also includes the row that fails, so failingRow
    // counts attempts to store, not stored rows.
    device->setJournalStore([&rows, failingRow, reason](const QString &, const QString &, const QJsonDocument &) {
        QPromise<void> row;
        row.start();
        if (++rows == failingRow)
            row.setException(KktPrintingShared::TextException(reason, QString()));
        row.finish();
        return row.future();
    });
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    QSharedPointer<Kkt::ITask> task;
    if (acceptance) {
        auto codes = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
        codes->markingCodes = {"Q09ERTE=", "Q09ERTM="};
        task = codes;
    } else {
        auto check = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
        check->markingCode = "Q09ERTE=";
        task = check;
    }
    const QFuture<PromiseAnswer> answer = device->addTask(task);
    QVERIFY(lirionWait(answer));
    QCOMPARE(answer.result().errorCode, code);
    QCOMPARE(script.types(), types);
    // The text must name the steps that reached the register as well as the storage error. In the
    // check's row the code is 0 and the begin's answer is still delivered.
    if (code == Kkt::IDevice::chainNotJournalledCode)
        QCOMPARE(answer.result().error, Kkt::IDevice::chainNotJournalledText(sent, reason));
    else
        QVERIFY(answer.result().answer.object().contains("onlineValidation"));
    // Only steps whose row was stored announce an end. With row 3 failing, the first code's begin
    // and accept give 2; the decline sent after a failing row 2 adds nothing to the 1 of the
    // begin.
    QCOMPARE(ended.size(), failingRow - 1);
    QVERIFY(!device->kktBusy());
}

void TstLirionKktDevice::destroyedDeviceDropsTheAnswer()
{
    script.answer("reportX", R"({"status":"completed"})");
    auto device = lirionDevice(9);
    // Connecting first, before the delay is set, makes sure that the slow request is the report
    // and not "configure".
    const QFuture<bool> connect = device->kktConnect();
    QVERIFY(lirionWait(connect));
    script.delay(300);
    const QFuture<PromiseAnswer> report = device->addTask(QSharedPointer<Kkt::XReportTask>::create());
    // The device may be destroyed only once the report has reached the library. Destroying it
    // earlier would test a task still in the queue, not an answer on its way.
    QVERIFY(lirionWaitFor([&script = script] { return script.types().contains("reportX"); }));
    device.reset();
    QVERIFY(lirionWait(report));
    // The caller's future is finished even though its device is gone, so nobody is left waiting.
    QCOMPARE(report.result().errorCode, Kkt::IDevice::unknownErrorCode);
    // 500 outlasts the delay of 300, so the late answer arrives while no device is there to take
    // it.
    lirionIdle(500);
    // The exchange thread is free for the next register.
    script.delay(0);
    auto next = lirionDevice(10);
    const QFuture<PromiseAnswer> again = next->addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(lirionWait(again));
    QCOMPARE(again.result().errorCode, 0);
}

void TstLirionKktDevice::clockSkew_data()
{
    // The limit is 300 seconds in either direction and is itself still allowed; the rows sit on
    // both sides of each edge.
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("warned");
    QTest::newRow("301 s ahead") << 301 << true;
    QTest::newRow("300 s ahead") << 300 << false;
    QTest::newRow("300 s behind") << -300 << false;
    QTest::newRow("301 s behind") << -301 << true;
}

void TstLirionKktDevice::clockSkew()
{
    QFETCH(int, offset);
    QFETCH(bool, warned);

    // The 600 ms are there on purpose, because the register's text has whole seconds only. Were
    // the fraction kept, the row at -300 would be 300.6 s apart and the row at 301 only 300.4 s,
    // so the comparison has to work on whole seconds.
    const QDateTime now(QDate(2026, 1, 20), QTime(12, 0, 0, 600), Qt::LocalTime);
    auto device = lirionDevice(11);
    // A fixed clock keeps the limits exact however long the test takes to run.
    device->setLocalClock([now] { return now; });
    QSignalSpy skew(device.get(), &Kkt::IDevice::dateTimeIsError);
    const QDateTime registerClock = now.addSecs(offset);
    device->readDeviceStatus(QJsonDocument(QJsonObject{
        {"deviceStatus", QJsonObject{{"shift", "opened"}, {"currentDateTime", lirionLocalText(registerClock)}}}}));
    QCOMPARE(skew.size(), warned ? 1 : 0);
    QCOMPARE(device->shiftStateName(), QStringLiteral("opened"));
    // The "Z" text is the register's local time.
    QCOMPARE(device->deviceDateTime().toString(Qt::ISODate), registerClock.toString("yyyy-MM-ddThh:mm:ss"));
}

void TstLirionKktDevice::statusHandlers()
{
    auto device = lirionDevice(12);
    QSignalSpy changed(device.get(), &Kkt::IDevice::changed);
    QSignalSpy serial(device.get(), &Kkt::IDevice::serialNumberActuallyChanged);
    // Builds the same device answer for any serial number, so that two calls differ in nothing
    // else.
    const auto info = [](const QString &number) {
        return QJsonDocument(QJsonObject{{"deviceInfo", QJsonObject{{"model", 22},
                                                                    {"modelName", "ЭМУЛЯТОР"},
                                                                    {"serial", number},
                                                                    {"configurationVersion", 24122},
                                                                    {"ffdVersion", "1.2"},
                                                                    {"fnFfdVersion", "1.05"},
                                                                    {"firmwareVersion", "A.2"},
                                                                    {"receiptLineLength", 32},
                                                                    {"receiptLineLengthPix", 576}}}});
    };
    device->readDeviceInfo(info("0012"));
    // The first serial number is merely learnt, as there was none to compare it with. Only a
    // later, different one is announced, with the old number before the new.
    QCOMPARE(serial.size(), 0);
    QCOMPARE(device->model_name, QStringLiteral("ЭМУЛЯТОР"));
    // The number in the answer is kept as text.
    QCOMPARE(device->configuration_version, QStringLiteral("24122"));
    QCOMPARE(device->receiptLineLengthPix(), 576);
    QCOMPARE(device->modelCode(), 22);
    device->readDeviceInfo(info("0013"));
    QCOMPARE(serial.size(), 1);
    QCOMPARE(serial.first(), (QVariantList{"0012", "0013"}));

    device->readFnInfo(QJsonDocument(QJsonObject{{"serial", "9999"},
                                                 {"execution", "ФН-1.2"},
                                                 {"validityDate", "2028-06-30T00:00:00Z"},
                                                 {"numberOfRegistrations", 1},
                                                 {"registrationsRemaining", 29},
                                                 {"warnings", QJsonObject{{"ofdTimeout", true}}}}));
    QCOMPARE(device->fn_number, QStringLiteral("9999"));
    QCOMPARE(device->fnModel(), QStringLiteral("ФН-1.2"));
    // The answer has no such key, and its warnings name only the OFD timeout, so both absent flags
    // must read as false.
    QVERIFY(!device->fnContainsKeysUpdaterServerUri());
    QVERIFY(device->fnOfdTimeout());
    QVERIFY(!device->fnCriticalError());
    // Here the "Z" is taken at its word, as UTC, unlike the register's currentDateTime, whose "Z"
    // text is local time.
    QCOMPARE(device->fn_validity_date, QDateTime(QDate(2028, 6, 30), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    QCOMPARE(device->fnRegistrationsRemaining(), 29);
    // Two device answers and one FN answer were read, and each gives one signal.
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed.last().first().toBool(), false);
}

void TstLirionKktDevice::ofdDiagnostics()
{
    const QString libraryAnswer = R"({"errors":{"fn":{"code":0,"description":""},"network":{"code":2,"description":"нет сети"},)"
                                  R"("ofd":{"code":0,"description":""}},"logs":[],)"
                                  R"("status":{"notSentCount":3,"notSentFirstDocDateTime":"2026-01-20T10:00:00Z","notSentFirstDocNumber":17}})";
    script.answer("ofdExchangeStatus", libraryAnswer);
    auto device = lirionDevice(13);
    const QFuture<QJsonObject> diagnostics = device->ofdDiagnostics();
    QVERIFY(lirionWait(diagnostics));
    const QJsonObject flat = diagnostics.result();
    // The answer carries none of these four, yet the page must have them, as null, so that a
    // reader finds the key and sees that the value is unknown.
    for (const char *key : {"documentNumber", "fnCommandCode", "lastSuccessConnectionDateTime", "lastSuccessKeysUpdate"}) {
        QVERIFY2(flat.contains(key), key);
        QVERIFY2(flat.value(key).isNull(), key);
    }
    QVERIFY(!flat.contains("dataForSendIsEmpty"));
    QCOMPARE(flat.value("networkCode").toInt(), 2);
    QCOMPARE(flat.value("networkDescription").toString(), QStringLiteral("нет сети"));
    QCOMPARE(flat.value("notSentCount").toInt(), 3);
    QCOMPARE(flat.value("notSentFirstDocNumber").toInt(), 17);
    // The nested answer becomes flat: code and description for fn, network and ofd make 6, the
    // three status values 3 and the nulls above 4, together 13. The logs do not go into the page.
    QCOMPARE(flat.size(), 13);
    // Not a status task: the row keeps its values.
    QCOMPARE(device->not_sent_count, qint64(0));

    script.answer("ofdExchangeStatus", R"({"status":"failed","code":32775,"message":"system error"})");
    const QFuture<QJsonObject> failed = device->ofdDiagnostics();
    QVERIFY(lirionWait(failed));
    // A failed answer gives no page: the error, with its code.
    QVERIFY(failed.isFinished());
    // The failure is stored in the future as an exception, and result() throws it again, which is
    // why the call sits in a try block.
    try {
        (void)failed.result();
        QFAIL("the failed diagnostics gave a page");
    } catch (const KktPrintingShared::AppException &e) {
        QVERIFY(!e.message().isEmpty());
        QVERIFY2(e.description().startsWith(QStringLiteral("Код ошибки: ")), qPrintable(e.description()));
    }
    // An answer with a warnings object gets the key even when the warning itself is absent, as
    // null; the answer above had no such object, and its page has no such key.
    QCOMPARE(Lirion::KktDevice::ofdDiagnosticsOf(QJsonObject{{"warnings", QJsonObject{}}}),
             (QJsonObject{{"dataForSendIsEmpty", QJsonValue::Null}}));
}

// No window system is needed, only an event loop. The .moc include that follows is required
// because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TstLirionKktDevice)
#include "tst_lirionkktdevice.moc"
