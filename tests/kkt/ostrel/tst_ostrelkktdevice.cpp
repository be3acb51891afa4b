/*
 * Drives Ostrel::KktDevice against a fake libkdrv10.so whose answers, delays and hangs are
 * scripted through fakekdrv::Control. A test scripts the library, creates a device, queues a task
 * and waits for its future with the event loop running; then it compares the library's log, the
 * device's signals and the answer. The script has to be set before the calls it should govern,
 * because the library works on another thread. init() gives each test an empty script and the full
 * library folder, and cleanup() waits until no library call hangs. For the quit test the same
 * executable starts itself again as a child process, and main() picks that role by an environment
 * variable.
 */
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "kkt/shared/appexception.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#include <signal.h>

#include "kkt/device/kktfamilies.h"
#include "kkt/device/programfolder.h"
#include "kkt/ostrel/mockkktdevice.h"
#include "kkt/ostrel/ostrelkktdevice.h"
#include "kkt/printing/kktprinter.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"

#include "../printing/printingtestdocument.h"
#include "fakekdrv/fakekdrvcontrol.h"
#include "memorykktlist.h"
#include "memoryprinterlist.h"
#include "printedpicture.h"

using Answer = Kkt::IDevice::PromiseAnswer;

namespace {

// The debug and critical records written while it lives.
class OstrelRecordCapture
{
public:
    // Empties the shared list before the handler goes in, so records of an earlier capture are not
    // counted. While the capture lives, messages are only stored and not passed on to the previous
    // handler, so they are missing from the test's output.
    OstrelRecordCapture()
    {
        records().clear();
        m_previous = qInstallMessageHandler(&OstrelRecordCapture::handle);
    }
    // Puts back the handler found at construction. Nested captures would have to end in the
    // reverse order of their creation for the right handler to return.
    ~OstrelRecordCapture() { qInstallMessageHandler(m_previous); }

    // Static because Qt takes a plain function as message handler, with no object to hand the
    // records to. All captures therefore share this one list.
    static QStringList &records()
    {
        static QStringList list;
        return list;
    }
    // Records are stored as the type's number, a colon and the text. A critical message
    // (QtCriticalMsg is 2) is kept as "2:libkdrv10.so not found" and comes back without the "2:".
    // An empty part matches each record of the type, which is how a test counts them all.
    QStringList matching(QtMsgType type, const QString &part) const
    {
        QStringList out;
        for (const QString &record : records()) {
            // The first colon is the one handle() put in, so colons inside the message itself
            // survive the cut.
            if (record.startsWith(QString::number(int(type)) + QLatin1Char(':')) && record.contains(part))
                out << record.mid(record.indexOf(QLatin1Char(':')) + 1);
        }
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        records().append(QString::number(int(type)) + QLatin1Char(':') + message);
    }
    QtMessageHandler m_previous = nullptr;
};

// Compact text of an object, used both to build scripted answers and to compare received ones.
// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// filled in.
QString ostrelJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A library reply in the form the script takes: the answer is JSON text inside a string, not a
// nested object, with the code and the error text beside it. The defaults describe success, code 0
// and no error.
QJsonObject ostrelAnswer(const QJsonObject &answer, int code = 0, const QString &error = QString())
{
    return QJsonObject{{QStringLiteral("answer"), ostrelJson(answer)},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("error"), error}};
}

// The code is repeated as "poll" inside the answer text, so two polls can be told apart by their
// answers and not only by their codes. ostrelStatusAnswer(false, 3) carries
// {"poll":3,"ready":false} with code 3.
QJsonObject ostrelStatusAnswer(bool ready, int code = 0)
{
    return ostrelAnswer(QJsonObject{{QStringLiteral("ready"), ready}, {QStringLiteral("poll"), code}}, code,
                        code ? QStringLiteral("ошибка %1").arg(code) : QString());
}

// Waits with the event loop running, so that queued signals and timers on the main thread are
// handled meanwhile. A blocking wait on the future would hold up that thread. False means the time
// ran out.
template<typename T>
bool ostrelFinishes(const QFuture<T> &future, int timeoutMs = 5000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// The task types the library processed, in order.
QStringList ostrelProcessed(fakekdrv::Control &control)
{
    QStringList types;
    for (const QString &entry : control.log()) {
        // The prefix "process_json:" is 13 characters long, so "process_json:sell" gives "sell".
        // Other log entries, such as "open" or "set_param_str", are left out.
        if (entry.startsWith(QStringLiteral("process_json:")))
            types << entry.mid(13);
    }
    return types;
}

// Adds nothing to BaseSellTask but a public constructor, so the sale tests run the base class's
// own behaviour.
class OstrelTestSale : public Kkt::BaseSellTask
{
public:
    OstrelTestSale() = default;
};

// A fresh receipt on each call, whose sums agree: one item, quantity 1 at 10000, total 10000, paid
// by one payment of 10000.
QSharedPointer<Kkt::ITask> ostrelSale()
{
    auto task = QSharedPointer<OstrelTestSale>::create();
    task->type = Kkt::BaseSellTask::TYPE_FULL;
    task->taxation = QStringLiteral("osn");
    task->payments = {Kkt::PaymentItem{0, 10000}};
    auto *item = new Kkt::ReceiptItem;
    item->name = QStringLiteral("Морс");
    item->quantity = 1;
    item->price_amount = 10000;
    item->total_amount = 10000;
    item->vat = QStringLiteral("vat20");
    item->measurement_code = 796;
    task->items.append(item);
    return task;
}

// The print tasks the library was given, whole.
QList<QJsonObject> ostrelPrints(fakekdrv::Control &control)
{
    // Reads the whole requests, because a log entry names only the task type and these tests also
    // need the printed items.
    QList<QJsonObject> prints;
    for (const QJsonObject &request : control.requests()) {
        if (request.value(QStringLiteral("type")).toString() == QLatin1String("nonFiscal"))
            prints << request;
    }
    return prints;
}

// A register of the list "ostrel-1" used by the printer "p1" (a pre-check
// printer) in the print mode given.
struct OstrelPrinting
{
    // The register gets its uuid and enters the list before update() runs, since the printer row
    // refers to it as "ostrel-1". The register is created with empty settings and is not scanned,
    // so its paper width in dots is still 0.
    explicit OstrelPrinting(const QString &typePrint)
    {
        device = new Ostrel::KktDevice(QJsonObject{});
        device->uuid = QStringLiteral("ostrel-1");
        kkts.add(device);
        printers.setRow(printtest::kktPrinterRow(QStringLiteral("p1"), QStringLiteral("ostrel-1"), typePrint));
        printers.update();
    }
    // The order of the members matters: printers is built with a pointer to kkts, so kkts has to
    // come first. Destruction runs the other way, and the printer list goes before the register
    // list it points to.
    printtest::MemoryKktList kkts;
    Ostrel::KktDevice *device = nullptr;
    printtest::MemoryPrinterList printers{&kkts};
};

} // namespace

// Qt Test calls the private slots in turn. A slot whose name ends in _data supplies the rows for
// the slot of the same name without that ending, and init() and cleanup() run around each row, not
// just around each test. A new test has to be declared here among the slots to be run at all.
class TestOstrelKktDevice : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void familyLineBuildsTheLibraryDevice();
    void withoutLibraryThereIsNoTransport();
    void damagedLibraryMakesTheRegisterUnavailable();
    void hungCallAnswersUnknownAndLaterTasksFailAtOnce();
    void failedResultFailsTheXReportAndThePrint_data();
    void failedResultFailsTheXReportAndThePrint();
    void quitEndsWhileALibraryCallHangs();
    void statusScanFillsTheRow();
    void clockTolerance_data();
    void clockTolerance();
    void validationPollsAndDeclines_data();
    void validationPollsAndDeclines();
    void acceptanceRunsEveryCode_data();
    void acceptanceRunsEveryCode();
    void aChainCutByItsJournalSaysWhatWentOut_data();
    void aChainCutByItsJournalSaysWhatWentOut();
    void journalLogAndSale();
    void saleGoesOutOnlyOnceItsRowIsStored();
    void transportFailuresEndTheTaskOnce();
    void isShared_data();
    void isShared();
    void connection();
    void ofdDiagnostics_data();
    void ofdDiagnostics();
    void ofdDiagnosticsRefused();
    void destroyingDuringATaskDestroysTheHandleOnce();
    void librarysUnknownOutcomeReadsTheStateFirst_data();
    void librarysUnknownOutcomeReadsTheStateFirst();
    void printerListReadAgainWhileTheRegisterPrints();
    void pictureWithoutPaperWidthIsNotPrinted_data();
    void pictureWithoutPaperWidthIsNotPrinted();
    void transparentLogoPrintsItsInk();
    void aPictureTakesThePaperWidthReadSinceItWasQueued();

private:
    // One control serves all the tests of this object, so what one test scripts would reach the
    // next if init() did not replace it.
    fakekdrv::Control m_control;
};

// An empty script makes the library answer in its default way, without delay or hang. Tests that
// need another folder or script set it themselves afterwards, before they create their device.
void TestOstrelKktDevice::init()
{
    QVERIFY(m_control.ok());
    m_control.script({});
    Kkt::setProgramLibraryFolder(fakekdrv::folder("full"));
}

// Runs after a failed test too, where a QVERIFY may have returned in the middle with a call still
// hanging.
void TestOstrelKktDevice::cleanup()
{
    Kkt::setProgramLibraryFolder(QString());
    // A call a test left hanging returns before the next test.
    m_control.release();
    // release() only lets the hanging call go on; its thread leaves the library a little later, so
    // the count is polled. Without the wait that thread could still write to the log of the next
    // test.
    QTRY_COMPARE_WITH_TIMEOUT(m_control.hanging(), 0, 5000);
}

// The same family line must give the library device, or the mock one when is_mock is set. create()
// returns the base type, so the cast tells which class was built.
void TestOstrelKktDevice::familyLineBuildsTheLibraryDevice()
{
    std::unique_ptr<Kkt::IDevice> real(Kkt::DeviceFamilies::create(QJsonObject{{"type", "ostrel"}}));
    QVERIFY(dynamic_cast<Ostrel::KktDevice *>(real.get()));
    QCOMPARE(real->deviceType, Kkt::IDevice::Ostrel);
    std::unique_ptr<Kkt::IDevice> mock(Kkt::DeviceFamilies::create(QJsonObject{{"type", "ostrel"}, {"is_mock", true}}));
    // The expected log entry uses toJson() without an argument, which writes the indented form.
    // The comparison is of whole text, so compact settings or an extra key would fail here. It is
    // polled because the call comes from another thread.
    QVERIFY(dynamic_cast<Mock::KktDevice *>(mock.get()));
    // The settings go to the library whole, on the library's own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m_control.log().contains(QStringLiteral("set_settings:") + QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "ostrel"}}).toJson())), 5000);
}

// Two ways of having no usable library. First the folder holds none, so the device has no
// transport from the start. Then the library loads but gives no handle, which the device learns
// only later. In both cases a task must end with code -3 and the reason in its text.
void TestOstrelKktDevice::withoutLibraryThereIsNoTransport()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    Kkt::setProgramLibraryFolder(empty.path());
    // Capturing has to begin before create(), because the critical record about the absent library
    // is written while the device is being built.
    OstrelRecordCapture capture;
    std::unique_ptr<Kkt::IDevice> device(Kkt::DeviceFamilies::create(QJsonObject{{"type", "ostrel"}}));
    auto *ostrel = dynamic_cast<Ostrel::KktDevice *>(device.get());
    QVERIFY(ostrel);
    QVERIFY(!ostrel->hasTransport());
    QCOMPARE(capture.matching(QtCriticalMsg, QString()).size(), 1);
    QVERIFY(capture.matching(QtCriticalMsg, QString()).first().contains(QStringLiteral("libkdrv10.so not found")));

    QSignalSpy errors(device.get(), &Kkt::IDevice::error);
    const QFuture<bool> connected = device->kktConnect();
    // Checked without running the event loop: with no transport the answer must be there when
    // kktConnect() returns.
    QVERIFY(connected.isFinished());
    QCOMPARE(connected.result(), false);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("ККТ не готов, возможно не заданы настройки"));
    QCOMPARE(device->kktDisconnect().result(), false);
    // The disconnect writes a critical record of its own, matched here by the method's name, so it
    // is counted apart from the record about the library.
    QCOMPARE(capture.matching(QtCriticalMsg, QStringLiteral("Ostrel::KktDevice::kktDisconnect()")).size(), 1);

    // A queued task ends with the failed connection, not an exception.
    const QFuture<Answer> task = device->addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
    QVERIFY(ostrelFinishes(task));
    QCOMPARE(task.result().errorCode, -3);

    // The owner is told why.
    QCOMPARE(task.result().error, QStringLiteral("ККТ  не отвечает: libkdrv10.so not found"));
    QCOMPARE(device->unavailableReason(), QStringLiteral("libkdrv10.so not found"));

    // A library that gives no handle (created off the caller's thread): the
    // register cannot be used, and says why.
    Kkt::setProgramLibraryFolder(fakekdrv::folder("full"));
    // Makes the library's create call return -2 instead of a handle. The script is set before the
    // device is built, since that call follows from the construction.
    m_control.script(QJsonObject{{"create", -2}});
    Ostrel::KktDevice noHandle(QJsonObject{});
    noHandle.name = QStringLiteral("Касса 2");
    // The handle is asked for on another thread, so the reason appears some time after the
    // constructor and is polled. Only then is the next task refused at once, which the check of
    // isFinished() relies on.
    QTRY_COMPARE_WITH_TIMEOUT(noHandle.unavailableReason(), QStringLiteral("Invalid [id] format"), 5000);
    QVERIFY(capture.matching(QtCriticalMsg, QStringLiteral("Invalid [id] format")).size() == 1);
    const QFuture<Answer> refused = noHandle.addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
    QVERIFY(refused.isFinished());
    QCOMPARE(refused.result().errorCode, -3);
    QCOMPARE(refused.result().error, QStringLiteral("ККТ Касса 2 не отвечает: Invalid [id] format"));
    QCOMPARE(noHandle.scanKktSettings().result(), false);
    // Without a handle nothing may try to open a connection, neither the task nor the scan.
    QCOMPARE(m_control.count(QStringLiteral("open")), 0);
}

// A damaged file has to be noticed before it is used: the device exists, but refuses tasks and
// scans with the loader's reason.
void TestOstrelKktDevice::damagedLibraryMakesTheRegisterUnavailable()
{
    // The library cut to 4 KiB: refused before the loader maps it.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(fakekdrv::writeLibrary(folder.path(), fakekdrv::wholeLibrary().left(4096)));
    Kkt::setProgramLibraryFolder(folder.path());
    std::unique_ptr<Kkt::IDevice> device(Kkt::DeviceFamilies::create(QJsonObject{{"type", "ostrel"}}));
    device->name = QStringLiteral("Касса 1");
    // Only the start of the reason is fixed here. The task's error is then compared with the whole
    // reason as the device gives it, so the two texts cannot drift apart.
    const QString reason = device->unavailableReason();
    QVERIFY2(reason.startsWith(QStringLiteral("libkdrv10.so cannot be loaded: file cut short (4096 bytes")),
             qPrintable(reason));
    const QFuture<Answer> task = device->addTask(QSharedPointer<Kkt::XReportTask>::create());
    // The future is finished without the event loop having run, so the refusal happens inside
    // addTask() itself.
    QVERIFY(task.isFinished());
    QCOMPARE(task.result().errorCode, -3);
    QCOMPARE(task.result().error, QStringLiteral("ККТ Касса 1 не отвечает: ") + reason);
    QCOMPARE(device->scanKktSettings().result(), false);
}

// Follows one sale through a library call that does not return in time: the caller is answered at
// the limit, later tasks are refused, and after the call returns its answer is delivered
// separately and the register is usable again.
void TestOstrelKktDevice::hungCallAnswersUnknownAndLaterTasksFailAtOnce()
{
    // The hang names the log entry to stop at. The answer scripted beside it is not lost: the call
    // returns it after release(), as document 7.
    m_control.script(QJsonObject{{"hang", QJsonArray{"process_json:sell"}},
                                 {"answers", QJsonObject{{"sell", ostrelAnswer(QJsonObject{{"fiscalDocumentNumber", 7}})}}}});
    // A limit of 1000 ms gives the "1 с" in the expected reason and stays well below the 5000 ms
    // that ostrelFinishes() waits.
    Ostrel::KktDevice device(QJsonObject{{Ostrel::KktDevice::callLimitKey, 1000}});
    device.name = QStringLiteral("Касса 1");
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSignalSpy settled(&device, &Kkt::IDevice::taskSettledLate);
    const QString reason = QStringLiteral("драйвер ККТ не ответил за 1 с (process_json)");

    // The sale whose call never returns answers at the limit: unknown.
    const QFuture<Answer> sale = device.addTask(ostrelSale());
    QVERIFY(ostrelFinishes(sale));
    // Code -1 alone would not be enough for the caller. The library already has the sale and may
    // still carry it out, so the answer is marked as unknown and not as a refusal.
    QCOMPARE(sale.result().errorCode, -1);
    QVERIFY(sale.result().outcomeUnknown);
    QCOMPARE(sale.result().error, Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(sale.result().detail, reason);
    QCOMPARE(starts.size(), 1);
    QCOMPARE(ends.size(), 1);
    // The first argument of both signals is the id of the journal row. Start and end must carry
    // the same one, and the stored answer must be recognisable as unknown as well.
    QCOMPARE(ends.at(0).at(0).toString(), starts.at(0).at(0).toString());
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(ends.at(0).at(1).value<QJsonDocument>()));
    QCOMPARE(device.unavailableReason(), reason);

    // The next task fails at once with the reason; nothing is resent.
    const QFuture<Answer> report = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(report.isFinished());
    QCOMPARE(report.result().errorCode, -3);
    QCOMPARE(report.result().error, QStringLiteral("ККТ Касса 1 не отвечает: ") + reason);
    QCOMPARE(device.scanKktSettings().result(), false);
    // The list still holds just the one sale, so neither the X report nor the scan reached the
    // library.
    QCOMPARE(ostrelProcessed(m_control), QStringList{"sell"});

    // The call returns at last: its answer settles the sale's row, and the
    // register's state is read before anything else goes to it.
    m_control.release();
    // The sale's future was answered long ago and cannot take a second result. The late answer
    // comes by taskSettledLate instead, with the sale's row id, the answer and its code, here
    // document 7 and code 0.
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
    QCOMPARE(settled.at(0).at(0).toString(), starts.at(0).at(0).toString());
    QCOMPARE(settled.at(0).at(1).value<QJsonDocument>().object().value("fiscalDocumentNumber").toInt(), 7);
    QCOMPARE(settled.at(0).at(2).toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(device.unavailableReason().isEmpty(), 5000);
    // The status request is the only thing sent between the late return and the next task, which
    // is then accepted and ends with code 0.
    QTRY_COMPARE_WITH_TIMEOUT(ostrelProcessed(m_control), (QStringList{"sell", "getDeviceStatus"}), 5000);
    const QFuture<Answer> again = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(ostrelFinishes(again));
    QCOMPARE(again.result().errorCode, 0);
    // Counted at the very end, after the recovery, because that is where a repeated sale would
    // show. It would mean a second receipt.
    QCOMPARE(m_control.count(QStringLiteral("process_json:sell")), 1);
}

// Each row is the library's name for a task type. The test uses it both as the key of the scripted
// answer and to choose the task to build.
void TestOstrelKktDevice::failedResultFailsTheXReportAndThePrint_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("X report") << QStringLiteral("reportX");
    QTest::newRow("print") << QStringLiteral("nonFiscal");
}

void TestOstrelKktDevice::failedResultFailsTheXReportAndThePrint()
{
    QFETCH(QString, type);
    // The library's call says -1 and its error code 0.
    m_control.script(QJsonObject{{"answers", QJsonObject{{type, QJsonObject{{"result", -1}, {"code", 0}, {"answer", "{}"}}}}}});
    Ostrel::KktDevice device(QJsonObject{});
    QSharedPointer<Kkt::ITask> task;
    if (type == QLatin1String("reportX")) {
        task = QSharedPointer<Kkt::XReportTask>::create();
    } else {
        auto document = QSharedPointer<PrintingTestDocument>::create();
        document->add(new Printing::Text(QStringLiteral("Чек"), Qt::AlignCenter, false, false));
        auto print = QSharedPointer<Kkt::PrintTask>::create();
        print->document = document;
        print->width = 384;
        // Printed as JSON items and not as a picture, so a paper width read from the register is
        // not needed.
        print->asJson = true;
        task = print;
    }
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    const QFuture<Answer> done = device.addTask(task);
    QVERIFY(ostrelFinishes(done));
    QCOMPARE(ostrelProcessed(m_control), QStringList{type});
    // The failure comes without a code that would explain it, so it must end as -1 with an unknown
    // outcome. The journal gets the same -1, checked below as the third argument of the end
    // signal.
    QCOMPARE(done.result().errorCode, -1);
    QVERIFY(done.result().outcomeUnknown);
    QCOMPARE(done.result().detail, QStringLiteral("Драйвер ККТ вернул -1 без кода ошибки"));
    QCOMPARE(ends.size(), 1);
    QCOMPARE(ends.at(0).at(2).toInt(), -1);
}

// Scripts one answer for each of the five requests of a scan and checks where every value lands.
// The second half repeats only the first request, to see when a changed serial number is
// announced.
void TestOstrelKktDevice::statusScanFillsTheRow()
{
    // Only the serial differs between calls, so a second answer differs from the first in nothing
    // else.
    const auto deviceInfo = [](const QString &serial) {
        return ostrelAnswer(QJsonObject{{"deviceInfo",
                                         QJsonObject{{"model", 67},
                                                     {"modelName", "ОСТРЕЛ 30Ф"},
                                                     {"serial", serial},
                                                     {"configurationVersion", "5.8.100"},
                                                     {"ffdVersion", "1.2"},
                                                     {"fnFfdVersion", "1.2"},
                                                     {"firmwareVersion", "5.8.100.0"},
                                                     {"receiptLineLength", 48},
                                                     {"receiptLineLengthPix", 576}}}});
    };
    // Keyed by request type. The script is replaced as a whole each time, which is why this map is
    // kept and changed later instead of being written out again.
    QJsonObject answers{
        {"getDeviceInfo", deviceInfo("00106900000001")},
        {"getDeviceStatus",
         ostrelAnswer(QJsonObject{{"deviceStatus",
                                   QJsonObject{{"shift", "opened"},
                                               {"currentDateTime", QDateTime::currentDateTime().toString(Qt::ISODate)}}}})},
        {"getFnInfo",
         ostrelAnswer(QJsonObject{{"fnInfo",
                                   QJsonObject{{"serial", "9999078900012345"},
                                               {"execution", "Эвотор-ФН"},
                                               {"livePhase", "fiscalMode"},
                                               {"numberOfRegistrations", 2},
                                               {"registrationsRemaining", 28},
                                               {"validityDate", "2027-03-01T00:00:00+03:00"},
                                               {"version", "fn v 2.13"},
                                               {"criticalError", false},
                                               {"memoryOverflow", true},
                                               {"needReplacement", false},
                                               {"ofdTimeout", true},
                                               {"resourceExhausted", true},
                                               // A nested object of the same names is not read.
                                               {"warnings", QJsonObject{{"criticalError", true}}}}}})},
        {"ofdExchangeStatus",
         ostrelAnswer(QJsonObject{
             {"errors",
              QJsonObject{{"lastSuccessConnectionDateTime", "2026-12-01T10:00:00.250+03:00"},
                          {"network", QJsonObject{{"code", 1}, {"description", "Нет сети"}}},
                          {"ofd", QJsonObject{{"code", 0}, {"description", "Ошибок нет"}}},
                          {"fn", QJsonObject{{"code", 2}, {"description", "ФН не отвечает"}}}}},
             {"status", QJsonObject{{"notSentFirstDocNumber", 4294967301LL}, {"notSentCount", 12}}}})},
        {"getRegistrationInfo",
         ostrelAnswer(QJsonObject{{"device", QJsonObject{{"registrationNumber", "0000000001046555"}}},
                                  {"ofd", QJsonObject{{"name", "Такском"}}},
                                  {"organization",
                                   QJsonObject{{"name", "ООО Ромашка"},
                                               {"vatin", "7700000000"},
                                               {"address", "Москва"},
                                               {"taxationTypes", QJsonArray{"osn", "usnIncome"}}}}})},
    };
    m_control.script(QJsonObject{{"answers", answers}});
    Ostrel::KktDevice device(QJsonObject{});
    QSignalSpy serials(&device, &Kkt::IDevice::serialNumberActuallyChanged);
    QSignalSpy changes(&device, &Kkt::IDevice::changed);
    const QFuture<bool> scan = device.scanKktSettings();
    QVERIFY(ostrelFinishes(scan));
    QCOMPARE(scan.result(), true);
    // The order is part of the check: device, status, fiscal storage, exchange with the operator,
    // registration.
    QCOMPARE(ostrelProcessed(m_control),
             (QStringList{"getDeviceInfo", "getDeviceStatus", "getFnInfo", "ofdExchangeStatus", "getRegistrationInfo"}));
    // Each answer read refreshes the row without saving it; the scan's end
    // saves it.
    QCOMPARE(changes.size(), 6);
    // Five answers and the end of the scan make six signals. Those with index 0 to 4 carry false,
    // and only index 5 carries true, so one scan saves the row once.
    for (int i = 0; i < changes.size(); ++i)
        QCOMPARE(changes.at(i).at(0).toBool(), i == 5);

    QCOMPARE(device.modelCode(), 67);
    QCOMPARE(device.model_name, QStringLiteral("ОСТРЕЛ 30Ф"));
    QCOMPARE(device.serial_number, QStringLiteral("00106900000001"));
    QCOMPARE(device.configuration_version, QStringLiteral("5.8.100"));
    QCOMPARE(device.firmwareVersion(), QStringLiteral("5.8.100.0"));
    QCOMPARE(device.receiptLineLengthPix(), 576);
    QCOMPARE(device.shiftStateName(), QStringLiteral("opened"));
    QCOMPARE(device.fn_number, QStringLiteral("9999078900012345"));
    QCOMPARE(device.fnModel(), QStringLiteral("Эвотор-ФН"));
    QCOMPARE(device.fnRegistrationsRemaining(), 28);
    QCOMPARE(device.fn_validity_date, QDateTime::fromString("2027-03-01T00:00:00+03:00", Qt::ISODate).toSecsSinceEpoch());
    QCOMPARE(device.fnCriticalError(), false);
    QCOMPARE(device.fnMemoryOverflow(), true);
    QCOMPARE(device.fnOfdTimeout(), true);
    QCOMPARE(device.fnResourceExhausted(), true);
    QCOMPARE(device.fnNeedReplacement(), false);
    // The scripted time has a fraction, 10:00:00.250, while the expected one has none. Both fall
    // into the same second, and the field holds whole seconds.
    QCOMPARE(device.last_success_connection_at,
             QDateTime::fromString("2026-12-01T10:00:00+03:00", Qt::ISODate).toSecsSinceEpoch());
    // 4294967301 is 2^32 + 5. Read through a 32-bit integer it would come out as 5, so this value
    // proves that the number is kept in 64 bits.
    QCOMPARE(device.not_sent_first_doc_number, 4294967301LL);
    QCOMPARE(device.not_sent_count, 12);
    QCOMPARE(device.network_error, QStringLiteral("Нет сети"));
    // Errors with a code other than 0 bring their description into the row: code 2 for the fiscal
    // storage here, code 1 for the network in the line before.
    QCOMPARE(device.fn_error, QStringLiteral("ФН не отвечает"));
    QCOMPARE(device.registration_number, QStringLiteral("0000000001046555"));
    QCOMPARE(device.ofd_name, QStringLiteral("Такском"));
    QCOMPARE(device.organization_inn, QStringLiteral("7700000000"));
    QCOMPARE(device.taxation_types, (QJsonArray{"osn", "usnIncome"}));
    // The first serial raised nothing.
    QCOMPARE(serials.size(), 0);

    // The same serial again: nothing; another one: old and new.
    const auto readInfo = [&device] {
        const QFuture<Answer> info = device.addTask(device.statusInfoCommands().first(), true);
        return ostrelFinishes(info) && info.result().errorCode == 0;
    };
    QVERIFY(readInfo());
    QCOMPARE(serials.size(), 0);
    answers.insert("getDeviceInfo", deviceInfo("00106900000002"));
    m_control.script(QJsonObject{{"answers", answers}});
    QVERIFY(readInfo());
    QCOMPARE(serials.size(), 1);
    // The signal gives the old serial first and the new one second. The count of 1 covers both
    // reads so far, so the read with the same serial added nothing.
    QCOMPARE(serials.at(0).at(0).toString(), QStringLiteral("00106900000001"));
    QCOMPARE(serials.at(0).at(1).toString(), QStringLiteral("00106900000002"));

    // A failed status answer changes nothing.
    m_control.script(QJsonObject{{"answers", QJsonObject{{"getDeviceInfo", ostrelAnswer(QJsonObject{}, 5, "нет")}}}});
    // Code 5 comes with an empty answer. If the device read it anyway, the serial number would be
    // emptied or changed.
    QVERIFY(!readInfo());
    QCOMPARE(device.serial_number, QStringLiteral("00106900000002"));
}

// The distance allowed between the register's clock and the computer's is 300 s in either
// direction. Exactly 300 s ahead is still accepted.
void TestOstrelKktDevice::clockTolerance_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<bool>("raised");
    // Behind: the distance only grows while the test runs; ahead: it shrinks.
    QTest::newRow("301 s behind") << qint64(-301) << true;
    // If the test takes a second, 300 s ahead has become 299 and stays accepted. The next row uses
    // 302 and not 301, so that after the same second it is still 301 and over the limit.
    QTest::newRow("300 s ahead") << qint64(300) << false;
    QTest::newRow("302 s ahead") << qint64(302) << true;
    // Zero marks a status without any time, not a clock that agrees. The test leaves the field out
    // for it, and a missing time must not count as a clock error.
    QTest::newRow("no time") << qint64(0) << false;
}

void TestOstrelKktDevice::clockTolerance()
{
    QFETCH(qint64, offset);
    QFETCH(bool, raised);
    // Qt::ISODate writes no milliseconds, so the time sent can be up to a second earlier than this
    // one. For the same reason the comparison at the end is made in whole seconds.
    const QDateTime registerTime = QDateTime::currentDateTime().addSecs(offset);
    QJsonObject status{{"shift", "closed"}};
    if (offset != 0)
        status.insert("currentDateTime", registerTime.toString(Qt::ISODate));
    m_control.script(QJsonObject{
        {"answers", QJsonObject{{"getDeviceStatus", ostrelAnswer(QJsonObject{{"deviceStatus", status}})}}}});
    Ostrel::KktDevice device(QJsonObject{});
    QSignalSpy clock(&device, &Kkt::IDevice::dateTimeIsError);
    const QFuture<Answer> done = device.addTask(device.statusCommand(), true);
    QVERIFY(ostrelFinishes(done));
    QCOMPARE(device.shiftStateName(), QStringLiteral("closed"));
    QCOMPARE(clock.size(), raised ? 1 : 0);
    if (raised)
        QCOMPARE(clock.at(0).at(0).toDateTime().toSecsSinceEpoch(), registerTime.toSecsSinceEpoch());
}

// The rows give the answer to the begin, the scripted status answers and the number of polls
// expected until the device stops asking.
void TestOstrelKktDevice::validationPollsAndDeclines_data()
{
    QTest::addColumn<QJsonObject>("begin");
    QTest::addColumn<QJsonArray>("statuses");
    QTest::addColumn<int>("polls");
    QTest::newRow("ready on the first poll") << ostrelAnswer(QJsonObject{}) << QJsonArray{ostrelStatusAnswer(true)} << 1;
    QTest::newRow("ready on the third poll")
        << ostrelAnswer(QJsonObject{})
        << QJsonArray{ostrelStatusAnswer(false), ostrelStatusAnswer(false), ostrelStatusAnswer(true)} << 3;
    // Two things at once: a begin that fails with 421 does not stop the polling, and a code that
    // is not ready is asked for ten times and then given up. Only two answers are scripted; the
    // library repeats the last one for the remaining polls.
    QTest::newRow("never ready, with errors")
        << ostrelAnswer(QJsonObject{}, 421, QStringLiteral("нет связи с ФН"))
        << QJsonArray{ostrelStatusAnswer(false, 3), ostrelStatusAnswer(false, 4)} << 10;
}

// A check is one task for the caller but a chain for the library: begin, polls until ready or
// given up, then a decline that closes the check. Each step has its own journal row, while the
// caller gets a single answer.
void TestOstrelKktDevice::validationPollsAndDeclines()
{
    QFETCH(QJsonObject, begin);
    QFETCH(QJsonArray, statuses);
    QFETCH(int, polls);
    m_control.script(QJsonObject{{"answers",
                                  QJsonObject{{"beginMarkingCodeValidation", begin},
                                              {"getMarkingCodeValidationStatus", statuses},
                                              {"declineMarkingCode", ostrelAnswer(QJsonObject{{"declined", true}}, 9)}}}});
    Ostrel::KktDevice device(QJsonObject{});
    // A pause of 5 ms between polls keeps the row with ten polls short.
    device.setPollInterval(5);
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSignalSpy executed(&device, &Kkt::IDevice::_taskExecuted);
    auto task = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
    task->markingCode = QByteArray("MDEwNDYwNzQyODY3OTA5MDIxNmVKSWpvV0g1NERkVSA5MWZmZDAgOTJzejZrU1BpckFwZk1CZnR2TGJvRTFkbFdDLzU4aEV4UVVxdjdCQmtabWs0PQ==");
    const QFuture<Answer> done = device.addTask(task);
    QVERIFY(ostrelFinishes(done));

    QStringList expected{"beginMarkingCodeValidation"};
    for (int i = 0; i < polls; ++i)
        expected << "getMarkingCodeValidationStatus";
    expected << "declineMarkingCode";
    QCOMPARE(ostrelProcessed(m_control), expected);

    // The journal uses other names than the library: the second argument of the start signal is
    // "BeginMarkingCodeValidation" where the library is sent "beginMarkingCodeValidation". Both
    // lists are checked.
    QStringList names;
    for (const auto &args : starts)
        names << args.at(1).toString();
    QStringList expectedNames{"BeginMarkingCodeValidation"};
    for (int i = 0; i < polls; ++i)
        expectedNames << "GetMarkingCodeValidationStatus";
    expectedNames << "DeclineMarkingCode";
    QCOMPARE(names, expectedNames);
    // Every step that started also ended, and the ids match position by position, so the steps run
    // one after another and do not overlap.
    QCOMPARE(ends.size(), starts.size());
    for (int i = 0; i < starts.size(); ++i)
        QCOMPARE(ends.at(i).at(0).toString(), starts.at(i).at(0).toString());
    QCOMPARE(ends.last().at(2).toInt(), 9); // the decline's own code

    // The task's answer is the last status answer, with its own code.
    const QJsonObject lastStatus = statuses.at(qMin(polls, int(statuses.size())) - 1).toObject();
    // One signal for the whole chain, although as many as twelve library calls stand behind it.
    // The decline's code 9 must not appear in the task's answer.
    QCOMPARE(executed.size(), 1);
    QCOMPARE(done.result().errorCode, lastStatus.value("code").toInt());
    QCOMPARE(ostrelJson(done.result().answer.object()), lastStatus.value("answer").toString());
    QVERIFY(!device.kktBusy());
}

// resultIndex says which of the scripted accept answers the task must return: the last one when
// all succeed, the failed one otherwise, and -1 when there was nothing to accept.
void TestOstrelKktDevice::acceptanceRunsEveryCode_data()
{
    QTest::addColumn<QList<QByteArray>>("codes");
    QTest::addColumn<QJsonArray>("accepts");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("resultIndex");
    const QJsonArray allOk{ostrelAnswer(QJsonObject{{"n", 1}}), ostrelAnswer(QJsonObject{{"n", 2}}),
                           ostrelAnswer(QJsonObject{{"n", 3}})};
    const QJsonArray secondFails{ostrelAnswer(QJsonObject{{"n", 1}}), ostrelAnswer(QJsonObject{{"n", 2}}, 17, "код отклонён"),
                                 ostrelAnswer(QJsonObject{{"n", 3}})};
    // Five entries, two of them empty. Empty ones are skipped, so three codes remain and three
    // accept answers are used.
    const QList<QByteArray> three{"Y29kZTE=", "", "Y29kZTI=", "Y29kZTM=", ""};
    QTest::newRow("three codes") << three << allOk << 3 << 2;
    // The second accept fails with code 17, yet the third code is still processed (3 accepted).
    // The task returns the answer with index 1, so the later success does not hide the failure.
    QTest::newRow("the second accept fails") << three << secondFails << 3 << 1;
    QTest::newRow("no code") << QList<QByteArray>{"", ""} << allOk << 0 << -1;
}

// Runs each code through begin, poll and accept before the next one starts. The accept closes the
// check, so no decline appears in the expected list.
void TestOstrelKktDevice::acceptanceRunsEveryCode()
{
    QFETCH(QList<QByteArray>, codes);
    QFETCH(QJsonArray, accepts);
    QFETCH(int, accepted);
    QFETCH(int, resultIndex);
    m_control.script(QJsonObject{{"answers",
                                  QJsonObject{{"getMarkingCodeValidationStatus", ostrelStatusAnswer(true)},
                                              {"acceptMarkingCode", accepts}}}});
    Ostrel::KktDevice device(QJsonObject{});
    device.setPollInterval(5);
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSignalSpy executed(&device, &Kkt::IDevice::_taskExecuted);
    auto task = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
    task->markingCodes = codes;
    const QFuture<Answer> done = device.addTask(task);
    QVERIFY(ostrelFinishes(done));

    QStringList expected;
    for (int i = 0; i < accepted; ++i)
        expected << "beginMarkingCodeValidation" << "getMarkingCodeValidationStatus" << "acceptMarkingCode";
    QCOMPARE(ostrelProcessed(m_control), expected);
    // Three journal rows for each code. This count also protects the search below, which would run
    // past the end of the list if a begin were missing.
    QCOMPARE(starts.size(), accepted * 3);
    QCOMPARE(ends.size(), accepted * 3);
    // Each code in its order.
    int begin = 0;
    // Walks the codes and the started steps side by side. With three codes the begins stand at
    // positions 0, 3 and 6; after each match the position moves on, so a code sent twice or out of
    // order does not fit.
    for (const QByteArray &code : codes) {
        if (code.isEmpty())
            continue;
        while (starts.at(begin).at(1).toString() != QStringLiteral("BeginMarkingCodeValidation"))
            ++begin;
        // The third argument is the request as journalled. The code must be in it unchanged, under
        // params.imc.
        const QJsonObject params = starts.at(begin++).at(2).toJsonDocument().object().value("params").toObject();
        QCOMPARE(params.value("imc").toString(), QString::fromLatin1(code));
    }
    QCOMPARE(executed.size(), 1);
    // With nothing to accept the task still ends, with code 0 and a null document as answer.
    if (resultIndex < 0) {
        QCOMPARE(done.result().errorCode, 0);
        QVERIFY(done.result().answer.isNull());
    } else {
        const QJsonObject result = accepts.at(resultIndex).toObject();
        QCOMPARE(done.result().errorCode, result.value("code").toInt());
        QCOMPARE(done.result().error, result.value("error").toString());
        QCOMPARE(ostrelJson(done.result().answer.object()), result.value("answer").toString());
    }
    QVERIFY(!device.kktBusy());
}

void TestOstrelKktDevice::aChainCutByItsJournalSaysWhatWentOut_data()
{
    QTest::addColumn<bool>("acceptance");
    // The journal row, counted from 1, that cannot be stored.
    QTest::addColumn<int>("failingRow");
    QTest::addColumn<QStringList>("processed");
    // The steps the answer names as sent (with the code -11).
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("code");
    const QString begin = QStringLiteral("BeginMarkingCodeValidation");
    const QString poll = QStringLiteral("GetMarkingCodeValidationStatus");
    const QString decline = QStringLiteral("DeclineMarkingCode");
    const QString accept = QStringLiteral("AcceptMarkingCode");
    // A check: the begin (row 1), two polls (rows 2 and 3), the decline
    // (row 4).
    QTest::newRow("check, the begin's row: nothing sent")
        << false << 1 << QStringList{} << QStringList{} << int(Kkt::IDevice::notJournalledCode);
    QTest::newRow("check, the first poll's row")
        << false << 2 << QStringList{"beginMarkingCodeValidation", "declineMarkingCode"} << QStringList{begin, decline}
        << int(Kkt::IDevice::chainNotJournalledCode);
    QTest::newRow("check, the second poll's row")
        << false << 3
        << QStringList{"beginMarkingCodeValidation", "getMarkingCodeValidationStatus", "declineMarkingCode"}
        << QStringList{begin, poll, decline} << int(Kkt::IDevice::chainNotJournalledCode);
    // The closing decline goes out without its row; the check answers.
    QTest::newRow("check, the decline's row")
        << false << 4
        << QStringList{"beginMarkingCodeValidation", "getMarkingCodeValidationStatus",
                       "getMarkingCodeValidationStatus", "declineMarkingCode"}
        << QStringList{} << 0;
    // Two codes: begin, poll, accept each (rows 1 to 3, then 4 to 6).
    QTest::newRow("acceptance, the accept's row: the begun code is declined")
        << true << 3
        << QStringList{"beginMarkingCodeValidation", "getMarkingCodeValidationStatus", "declineMarkingCode"}
        << QStringList{begin, poll, decline} << int(Kkt::IDevice::chainNotJournalledCode);
    QTest::newRow("acceptance, the second code's begin: the first stays accepted")
        << true << 4
        << QStringList{"beginMarkingCodeValidation", "getMarkingCodeValidationStatus", "acceptMarkingCode"}
        << QStringList{begin, poll, accept} << int(Kkt::IDevice::chainNotJournalledCode);
}

// A chained task whose later journal row cannot be stored (the database
// locked) says what reached the register, and a check begun there is
// declined before it answers.
void TestOstrelKktDevice::aChainCutByItsJournalSaysWhatWentOut()
{
    QFETCH(bool, acceptance);
    QFETCH(int, failingRow);
    QFETCH(QStringList, processed);
    QFETCH(QStringList, sent);
    QFETCH(int, code);
    // The check needs two polls, not ready and then ready, so that the rows 2 and 3 exist. For the
    // acceptance one ready answer serves both codes, which keeps each at a single poll.
    const QJsonValue statuses = acceptance ? QJsonValue(ostrelStatusAnswer(true))
                                           : QJsonValue(QJsonArray{ostrelStatusAnswer(false), ostrelStatusAnswer(true)});
    m_control.script(QJsonObject{{"answers", QJsonObject{{"getMarkingCodeValidationStatus", statuses}}}});
    Ostrel::KktDevice device(QJsonObject{});
    device.setPollInterval(5);
    const QString reason = QStringLiteral("database is locked");
    int rows = 0;
    // Counts the rows and returns a future that is already finished, with an exception in it for
    // the row chosen. The test for equality hits once, so rows stored later, such as that of the X
    // report at the end, succeed.
    device.setJournalStore([&rows, failingRow, reason](const QString &, const QString &, const QJsonDocument &) {
        QPromise<void> row;
        row.start();
        if (++rows == failingRow)
            row.setException(KktPrintingShared::TextException(reason, QString()));
        row.finish();
        return row.future();
    });
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSharedPointer<Kkt::ITask> task;
    if (acceptance) {
        auto codes = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
        codes->markingCodes = {"Y29kZTE=", "Y29kZTI="};
        task = codes;
    } else {
        auto check = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
        check->markingCode = "Y29kZTE=";
        task = check;
    }
    const QFuture<Answer> done = device.addTask(task);
    QVERIFY(ostrelFinishes(done));
    QCOMPARE(done.result().errorCode, code);
    QCOMPARE(ostrelProcessed(m_control), processed);
    // The text has to list the steps that were sent, in order, as well as the database's reason.
    // With notJournalledCode nothing was sent, and the text holds the reason alone.
    if (code == Kkt::IDevice::chainNotJournalledCode)
        QCOMPARE(done.result().error, Kkt::IDevice::chainNotJournalledText(sent, reason));
    else if (code == Kkt::IDevice::notJournalledCode)
        QCOMPARE(done.result().error, Kkt::IDevice::notJournalledText(reason));
    // Storing a row comes before sending the step, so a row that fails leaves no doubt about what
    // went out. That is why this is not reported as an unknown outcome.
    QVERIFY(!done.result().outcomeUnknown);
    // Every row stored was ended; the decline without a row has none.
    QCOMPARE(ends.size(), failingRow - 1);
    QVERIFY(!device.kktBusy());
    // The register takes the next task.
    const QFuture<Answer> next = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(ostrelFinishes(next));
    QCOMPARE(next.result().errorCode, 0);
}

// Compares a task that is not journalled with one that is. Both are reported by _taskExecuted, but
// only the second one gives start and end signals.
void TestOstrelKktDevice::journalLogAndSale()
{
    m_control.script(QJsonObject{{"answers",
                                  QJsonObject{{"sell", QJsonObject{{"result", -1},
                                                                   {"code", 115},
                                                                   {"error", "Смена превысила 24 часа"}}}}}});
    Ostrel::KktDevice device(QJsonObject{});
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSignalSpy executed(&device, &Kkt::IDevice::_taskExecuted);

    // Not journalled, 2000 bytes, a password inside: logged masked and cut,
    // sent whole.
    const QJsonObject body{{"type", "printText"},
                           {"password", "s3cr3t-word"},
                           {"text", QString(1950, QLatin1Char('x'))}};
    // The keys are written sorted, so the size is 26 bytes up to "text", 1960 for the text and 19
    // for the type: 2005 together. The password comes before the long text and so lies within the
    // part of the record that is kept.
    const int fullSize = ostrelJson(body).size();
    QVERIFY(fullSize >= 2000);
    OstrelRecordCapture capture;
    const QFuture<Answer> custom = device.addTask(QSharedPointer<Kkt::CustomTask>::create(body, "Печать"));
    QVERIFY(ostrelFinishes(custom));
    QCOMPARE(custom.result().errorCode, 0);
    QCOMPARE(starts.size(), 0);
    QCOMPARE(ends.size(), 0);
    QCOMPARE(executed.size(), 1);
    const QStringList records = capture.matching(QtDebugMsg, QStringLiteral("[KKT][OSTREL] op=task json="));
    QCOMPARE(records.size(), 1);
    const QByteArray logged = records.first().mid(QStringLiteral("[KKT][OSTREL] op=task json=").size()).toUtf8();
    // The record is cut to exactly 1024 bytes, measured in UTF-8 after the prefix is taken off.
    QCOMPARE(logged.size(), 1024);
    QVERIFY(!logged.contains("s3cr3t-word"));
    QVERIFY(logged.contains("\"password\":\"***\""));
    // The log entry ends with the length of the text the library was handed. It is the full size,
    // so masking and cutting touch only the record and not the request.
    QVERIFY(m_control.log().contains(QStringLiteral("set_param_str:65645:%1").arg(fullSize)));

    // Journalled: start and end under one uuid; a failed sale reaches the
    // library once and its code and text reach the caller.
    const QFuture<Answer> sale = device.addTask(ostrelSale());
    QVERIFY(ostrelFinishes(sale));
    QCOMPARE(sale.result().errorCode, 115);
    QCOMPARE(sale.result().error, QStringLiteral("Смена превысила 24 часа"));
    QCOMPARE(starts.size(), 1);
    QCOMPARE(ends.size(), 1);
    QCOMPARE(starts.at(0).at(0).toString(), ends.at(0).at(0).toString());
    // 36 characters is a uuid in text form without braces.
    QCOMPARE(starts.at(0).at(0).toString().size(), 36);
    QCOMPARE(ends.at(0).at(2).toInt(), 115);
    // Gives a repeated sale time to appear before the calls are counted. Without the pause the
    // count could be taken too early to see it.
    QTest::qWait(300);
    QCOMPARE(m_control.count(QStringLiteral("process_json:sell")), 1);
    // Two over the whole test, one for the custom task and one for the failed sale.
    QCOMPARE(executed.size(), 2);
}

// The test holds the promises of the journal rows itself, so it decides when a row counts as
// stored and can look at the library in between.
void TestOstrelKktDevice::saleGoesOutOnlyOnceItsRowIsStored()
{
    Ostrel::KktDevice device(QJsonObject{});
    QList<QSharedPointer<QPromise<void>>> rows;
    device.setJournalStore([&rows](const QString &, const QString &, const QJsonDocument &) {
        // A QPromise can be moved but not copied, so it is kept behind a shared pointer. The list
        // holds it alive until the test finishes it.
        auto row = QSharedPointer<QPromise<void>>::create();
        row->start();
        rows.append(row);
        return row->future();
    });

    // The row is still being written: nothing reaches the library.
    const QFuture<Answer> sale = device.addTask(ostrelSale());
    QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 1, 5000);
    // Shows that something does not happen, so it has to wait a while: the sale must stay back for
    // as long as its row is open.
    QTest::qWait(300);
    QCOMPARE(m_control.count(QStringLiteral("process_json:sell")), 0);
    QVERIFY(!sale.isFinished());
    rows.at(0)->finish();
    QVERIFY(ostrelFinishes(sale));
    QCOMPARE(sale.result().errorCode, 0);
    QCOMPARE(m_control.count(QStringLiteral("process_json:sell")), 1);

    // A row that cannot be stored: the sale is never sent, and says why.
    const QFuture<Answer> refused = device.addTask(ostrelSale());
    QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 2, 5000);
    rows.at(1)->setException(KktPrintingShared::TextException(QStringLiteral("database is locked"), QString()));
    // The exception alone does not finish the future, so finish() is needed after it as well.
    rows.at(1)->finish();
    QVERIFY(ostrelFinishes(refused));
    QCOMPARE(refused.result().errorCode, Kkt::IDevice::notJournalledCode);
    QVERIFY(refused.result().error.contains(QStringLiteral("database is locked")));
    QTest::qWait(300);
    // Still 1, the first sale. The refused one has not added a call even after the pause.
    QCOMPARE(m_control.count(QStringLiteral("process_json:sell")), 1);
    QVERIFY(!device.kktBusy());
}

void TestOstrelKktDevice::librarysUnknownOutcomeReadsTheStateFirst_data()
{
    QTest::addColumn<QJsonObject>("sell");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("processed");
    const QJsonObject notSettled{{"result", -1}, {"code", -1}, {"error", "Исход неизвестен"}};
    // The same words as in the unsettled row, but with code 115. So the code decides whether the
    // outcome is unknown, and not the text.
    const QJsonObject refused{{"result", -1}, {"code", 115}, {"error", "Исход неизвестен"}};
    QTest::newRow("outcome not settled (-1)") << notSettled << -1 << true << "Исход неизвестен"
                                              << QStringList{"sell", "getDeviceStatus"};
    QTest::newRow("known refusal") << refused << 115 << false << "" << QStringList{"sell"};
    // The library's call throws once it has the task: the command may have
    // gone out.
    QTest::newRow("library call throws after sending") << QJsonObject{{"throws", "обрыв линии"}} << -1 << true
                                                       << "обрыв линии" << QStringList{"sell", "getDeviceStatus"};
}

// After an unknown outcome the device reads the register's state by itself, and it must not send
// the sale again. After a known refusal it does neither.
void TestOstrelKktDevice::librarysUnknownOutcomeReadsTheStateFirst()
{
    QFETCH(QJsonObject, sell);
    QFETCH(int, code);
    QFETCH(bool, unknown);
    QFETCH(QString, detail);
    QFETCH(QStringList, processed);
    m_control.script(QJsonObject{{"answers", QJsonObject{{"sell", sell}}}});
    Ostrel::KktDevice device(QJsonObject{});
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    const QFuture<Answer> sale = device.addTask(ostrelSale());
    QVERIFY(ostrelFinishes(sale));
    QCOMPARE(sale.result().errorCode, code);
    QCOMPARE(sale.result().outcomeUnknown, unknown);
    // An unknown outcome is told in the common words, the library's own kept
    // beside them.
    QCOMPARE(sale.result().error, unknown ? Kkt::IDevice::outcomeUnknownText() : QStringLiteral("Исход неизвестен"));
    QCOMPARE(sale.result().detail, detail);
    QCOMPARE(ends.size(), 1);
    // The mark must also be in the journalled answer, so that the stored row tells an unknown
    // outcome from a refusal.
    QCOMPARE(Kkt::IDevice::isOutcomeUnknown(ends.at(0).at(1).value<QJsonDocument>()), unknown);
    // The status request goes out after the sale's answer, so the log is read later. For the known
    // refusal the same pause shows that no request follows.
    QTest::qWait(300);
    QStringList got = ostrelProcessed(m_control);
    // Begins at the sale, so that requests sent before it do not count.
    got = got.mid(got.indexOf(QStringLiteral("sell")));
    QCOMPARE(got, processed);
    QCOMPARE(m_control.count(QStringLiteral("process_json:sell")), 1);
}

void TestOstrelKktDevice::transportFailuresEndTheTaskOnce()
{
    // A library without libkdrv_process_json: the task ends once with that
    // text, and the next one runs.
    {
        // A control for the other library, with its own script and log. m_control belongs to
        // "full" and would not see these calls.
        fakekdrv::Control noProcess("noprocess");
        QVERIFY(noProcess.ok());
        noProcess.script({});
        Kkt::setProgramLibraryFolder(fakekdrv::folder("noprocess"));
        Ostrel::KktDevice device(QJsonObject{});
        QSignalSpy executed(&device, &Kkt::IDevice::_taskExecuted);
        // The second round shows that the first failure left the device free to take tasks.
        for (int i = 0; i < 2; ++i) {
            const QFuture<Answer> task = device.addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
            QVERIFY(ostrelFinishes(task));
            QCOMPARE(task.result().errorCode, -1);
            QCOMPARE(task.result().error, QStringLiteral("method libkdrv_process_json() not found"));
            QCOMPARE(executed.size(), i + 1);
        }
        // Once per round: the request is handed to the library first, and the missing function is
        // noticed only after that.
        QCOMPARE(noProcess.count(QStringLiteral("set_param_str")), 2);
    }
    // A transport busy with a connect refuses: the task ends with -8 and the
    // device is free again; nothing reaches the library.
    Kkt::setProgramLibraryFolder(fakekdrv::folder("full"));
    // The delay keeps the connect with the library for 300 ms, long enough for the task to meet a
    // busy transport.
    m_control.script(QJsonObject{{"delay_ms", 300}});
    Ostrel::KktDevice device(QJsonObject{});
    QSignalSpy executed(&device, &Kkt::IDevice::_taskExecuted);
    QSignalSpy errors(&device, &Kkt::IDevice::error);
    const QFuture<bool> connecting = device.kktConnect();
    // taskExecute() is called directly instead of queueing the task with addTask(), so that the
    // task arrives while the connect is still running.
    device.taskExecute(QSharedPointer<Kkt::XReportTask>::create());
    QTRY_COMPARE_WITH_TIMEOUT(executed.size(), 1, 5000);
    QCOMPARE(executed.at(0).at(2).toInt(), -8);
    QCOMPARE(executed.at(0).at(3).toString(), QStringLiteral("выполнение задачи отменено, ККТ занят"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("выполнение задачи отменено, ККТ занят"));
    QVERIFY(!device.kktBusy());
    // The refused task must not disturb the connect, which goes on and succeeds. Only after it has
    // ended is it checked that no task reached the library.
    QVERIFY(ostrelFinishes(connecting));
    QCOMPARE(connecting.result(), true);
    QCOMPARE(m_control.count(QStringLiteral("process_json")), 0);
}

// A register is shared only if both hold: the connection is made on demand and Port is 2. If
// const_connection is missing it counts as true, so the row with the port alone is not shared.
void TestOstrelKktDevice::isShared_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<bool>("shared");
    QTest::newRow("on demand, TCP/IP") << QJsonObject{{"const_connection", false}, {"Port", 2}} << true;
    QTest::newRow("constant, TCP/IP") << QJsonObject{{"const_connection", true}, {"Port", 2}} << false;
    QTest::newRow("constant by default") << QJsonObject{{"Port", 2}} << false;
    for (int port : {0, 1, 3})
        QTest::addRow("on demand, port %d", port) << QJsonObject{{"const_connection", false}, {"Port", port}} << false;
    QTest::newRow("on demand, no port") << QJsonObject{{"const_connection", false}} << false;
}

void TestOstrelKktDevice::isShared()
{
    QFETCH(QJsonObject, settings);
    QFETCH(bool, shared);
    Ostrel::KktDevice device(settings);
    QCOMPARE(device.isShared(), shared);
    QCOMPARE(device.constConnection(), settings.value("const_connection").toBool(true));
}

// Checks that connects and disconnects asked for close together each get their own right answer,
// and that the library is called no more often than needed.
void TestOstrelKktDevice::connection()
{
    // Slows the library down so that the first connect is still running when the second one is
    // asked for.
    m_control.script(QJsonObject{{"delay_ms", 100}});
    Ostrel::KktDevice device(QJsonObject{});
    QSignalSpy changed(&device, &Kkt::IDevice::kktConnectedChanged);
    // Not connected: a disconnect is false at once.
    const QFuture<bool> early = device.kktDisconnect();
    QVERIFY(early.isFinished());
    QCOMPARE(early.result(), false);

    // A second connect while the first is with the library shares its future.
    const QFuture<bool> first = device.kktConnect();
    const QFuture<bool> second = device.kktConnect();
    QVERIFY(!first.isFinished());
    QVERIFY(!second.isFinished());
    QVERIFY(ostrelFinishes(first));
    QVERIFY(second.isFinished());
    QCOMPARE(first.result(), true);
    QCOMPARE(second.result(), true);
    QVERIFY(device.kktConnected());
    // Two requests, but a single change of state and a single open call.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_control.count(QStringLiteral("open")), 1);

    // Connected: true at once, no open call.
    const QFuture<bool> again = device.kktConnect();
    QVERIFY(again.isFinished());
    QCOMPARE(again.result(), true);
    QCOMPARE(m_control.count(QStringLiteral("open")), 1);

    const QFuture<bool> closing = device.kktDisconnect();
    QVERIFY(ostrelFinishes(closing));
    // False is the normal result of a disconnect: it is what the caller gets both after closing
    // and when there was nothing to close.
    QCOMPARE(closing.result(), false);
    QVERIFY(!device.kktConnected());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(m_control.count(QStringLiteral("close")), 1);

    // Quick library calls may return before the request is even handed
    // back: every request still answers.
    m_control.script({});
    // Many quick rounds, because a library call that returns before the caller holds its future
    // happens only now and then.
    for (int cycle = 0; cycle < 40; ++cycle) {
        const QFuture<bool> up = device.kktConnect();
        QVERIFY(ostrelFinishes(up));
        QCOMPARE(up.result(), true);
        const QFuture<bool> down = device.kktDisconnect();
        QVERIFY(ostrelFinishes(down));
        QCOMPARE(down.result(), false);
    }
    // The connect and disconnect above gave 2 changes, and 40 rounds of two changes each give 80
    // more.
    QCOMPARE(changed.size(), 82);

    // A connect asked for while a disconnect is on its way follows it, and
    // the other way round.
    QVERIFY(ostrelFinishes(device.kktConnect()));
    // The connect is asked for without waiting for the disconnect. The first request must be
    // finished by the time the second is, and the state afterwards is that of the last request.
    for (int cycle = 0; cycle < 20; ++cycle) {
        QVERIFY(device.kktConnected());
        const QFuture<bool> down = device.kktDisconnect();
        const QFuture<bool> up = device.kktConnect();
        QVERIFY(ostrelFinishes(up));
        QCOMPARE(up.result(), true);
        QVERIFY(down.isFinished());
        QCOMPARE(down.result(), false);
        QVERIFY(device.kktConnected());
    }
    QVERIFY(ostrelFinishes(device.kktDisconnect()));
    for (int cycle = 0; cycle < 20; ++cycle) {
        QVERIFY(!device.kktConnected());
        const QFuture<bool> up = device.kktConnect();
        const QFuture<bool> down = device.kktDisconnect();
        QVERIFY(ostrelFinishes(down));
        QCOMPARE(down.result(), false);
        QVERIFY(up.isFinished());
        // The connect still answers true although the register is disconnected again by now: it
        // reports how its own request ended.
        QCOMPARE(up.result(), true);
        QVERIFY(!device.kktConnected());
    }

    // An open that fails answers false.
    m_control.script(QJsonObject{{"opens", false}});
    const QFuture<bool> failed = device.kktConnect();
    QVERIFY(ostrelFinishes(failed));
    QCOMPARE(failed.result(), false);
    QVERIFY(!device.kktConnected());
}

// The nested answer becomes one flat object. A part with a code and a description gives two keys,
// so "fn" becomes "fnCode" and "fnDescription". The rows list the keys expected from the groups
// that were sent.
void TestOstrelKktDevice::ofdDiagnostics_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QStringList>("keys");
    const QJsonObject noErrors{{"code", 0}, {"description", "Ошибок нет"}};
    const QJsonObject errors{{"documentNumber", 17},
                             {"fn", QJsonObject{{"code", 2}, {"description", "ФН"}}},
                             {"fnCommandCode", 3},
                             {"lastSuccessConnectionDateTime", "2026-12-01T10:00:00+03:00"},
                             {"network", noErrors},
                             {"ofd", QJsonObject{{"code", 4}, {"description", "ОФД"}}}};
    const QJsonObject status{{"lastSuccessKeysUpdate", "2026-11-01T00:00:00+03:00"},
                             {"notSentCount", 5},
                             {"notSentFirstDocDateTime", "2026-12-01T09:00:00+03:00"},
                             {"notSentFirstDocNumber", 12}};
    const QStringList errorKeys{"documentNumber", "fnCode", "fnDescription", "fnCommandCode",
                                "lastSuccessConnectionDateTime", "networkCode", "networkDescription", "ofdCode",
                                "ofdDescription"};
    const QStringList statusKeys{"lastSuccessKeysUpdate", "notSentCount", "notSentFirstDocDateTime",
                                 "notSentFirstDocNumber"};
    QTest::newRow("all groups") << QJsonObject{{"errors", errors}, {"status", status},
                                               {"warnings", QJsonObject{{"dataForSendIsEmpty", true}}}}
                                << errorKeys + statusKeys + QStringList{"dataForSendIsEmpty"};
    QTest::newRow("status only") << QJsonObject{{"status", status}} << statusKeys;
    // A key a sent group lacks is left out, not written as null.
    QTest::newRow("warnings without its key") << QJsonObject{{"warnings", QJsonObject{}}} << QStringList{};
    QTest::newRow("nothing") << QJsonObject{} << QStringList{};
}

// A register that answers its error with nothing of the exchange: the
// diagnostics fail with its error and code, never an empty page.
void TestOstrelKktDevice::ofdDiagnosticsRefused()
{
    // Code 3 with an empty answer object: there is nothing to show, so only the error can be
    // reported.
    m_control.script(QJsonObject{{"answers", QJsonObject{{"ofdExchangeStatus", ostrelAnswer({}, 3, "ошибка")}}}});
    Ostrel::KktDevice device(QJsonObject{});
    const QFuture<QJsonObject> done = device.ofdDiagnostics();
    QVERIFY(ostrelFinishes(done));
    // result() throws the exception stored in the future, so the failure can be caught here. QFAIL
    // is reached only if it did not throw.
    try {
        (void)done.result();
        QFAIL("the diagnostics succeeded");
    } catch (const KktPrintingShared::AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("ошибка"));
        QCOMPARE(e.description(), QStringLiteral("Код ошибки: 3"));
    }
}

void TestOstrelKktDevice::ofdDiagnostics()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QStringList, keys);
    // What came is read whatever the code; an answer that gives nothing
    // only with code 0 (see ofdDiagnosticsRefused).
    const int code = keys.isEmpty() ? 0 : 3;
    m_control.script(QJsonObject{{"answers", QJsonObject{{"ofdExchangeStatus", ostrelAnswer(answer, code, code ? "ошибка" : "")}}}});
    Ostrel::KktDevice device(QJsonObject{});
    const QFuture<QJsonObject> done = device.ofdDiagnostics();
    QVERIFY(ostrelFinishes(done));
    const QJsonObject result = done.result();
    QStringList sortedKeys = keys;
    // QJsonObject returns its keys sorted, so the expected list has to be sorted too. Comparing
    // the whole lists also catches a key too many.
    sortedKeys.sort();
    QCOMPARE(result.keys(), sortedKeys);
    const auto at = [&answer](const char *group, const char *key) {
        return answer.value(group).toObject().value(key);
    };
    if (keys.contains("fnCode")) {
        QCOMPARE(result.value("documentNumber"), at("errors", "documentNumber"));
        QCOMPARE(result.value("fnCode"), QJsonValue(2));
        QCOMPARE(result.value("fnDescription"), QJsonValue("ФН"));
        QCOMPARE(result.value("fnCommandCode"), QJsonValue(3));
        QCOMPARE(result.value("networkDescription"), QJsonValue("Ошибок нет"));
        QCOMPARE(result.value("ofdCode"), QJsonValue(4));
        QCOMPARE(result.value("ofdDescription"), QJsonValue("ОФД"));
        QCOMPARE(result.value("dataForSendIsEmpty"), QJsonValue(true));
    }
    if (keys.contains("notSentCount")) {
        QCOMPARE(result.value("notSentCount"), at("status", "notSentCount"));
        QCOMPARE(result.value("notSentFirstDocNumber"), at("status", "notSentFirstDocNumber"));
        QCOMPARE(result.value("notSentFirstDocDateTime"), at("status", "notSentFirstDocDateTime"));
    }
    // An ordinary task: the status fields stay as they were.
    QCOMPARE(device.not_sent_count, 0);
}

// The device is deleted while its library call is running. The caller must get an answer, and the
// handle must outlast the call.
void TestOstrelKktDevice::destroyingDuringATaskDestroysTheHandleOnce()
{
    m_control.script(QJsonObject{{"delay_ms", 300}});
    int executed = 0;
    QFuture<Answer> pending;
    {
        auto device = std::make_unique<Ostrel::KktDevice>(QJsonObject{});
        connect(device.get(), &Kkt::IDevice::_taskExecuted, this, [&executed] { ++executed; });
        pending = device->addTask(QSharedPointer<Kkt::XReportTask>::create());
        // Waits until the library has the task, which it then holds for 300 ms. Leaving the block
        // earlier would test a task that is still in the queue.
        QVERIFY(QTest::qWaitFor([this] { return m_control.count(QStringLiteral("process_json:")) == 1; }, 5000));
    }
    // The destructor itself finishes the future, with code -7. Nothing runs the event loop between
    // the end of the block and this line.
    QVERIFY(pending.isFinished());
    QCOMPARE(pending.result().errorCode, -7);
    QTest::qWait(100);
    // No signal may come from a device that is being destroyed; the pause before gives a late one
    // time to arrive.
    QCOMPARE(executed, 0);
    const QStringList log = m_control.log();
    QCOMPARE(m_control.count(QStringLiteral("destroy")), 1);
    // Destroying comes after the task's call, and the last two entries are the close and then the
    // destroy. The other order would take the handle away from a running call.
    QVERIFY(log.indexOf(QStringLiteral("destroy")) > log.indexOf(QRegularExpression(QStringLiteral("^process_json:"))));
    QCOMPARE(log.mid(log.size() - 2), (QStringList{"close", "destroy"}));
}

// The printer list read again (a sync of the printers' table) while the
// register still prints a pre-check: the job waits for the register and ends
// with its answer, printed by that printer; the register got the document
// once and nothing of it again. A print after the change goes to the printer
// listed now.
void TestOstrelKktDevice::printerListReadAgainWhileTheRegisterPrints()
{
    m_control.script(QJsonObject{{"hang", QJsonArray{"process_json:nonFiscal"}}});
    OstrelPrinting setup(QStringLiteral("text"));
    auto document = QSharedPointer<PrintingTestDocument>::create(Printing::DocPredCheck);
    QStringList lines;
    // Numbered lines make a missing, repeated or misplaced one visible when the printed items are
    // compared with the list.
    for (int i = 1; i <= 27; ++i) {
        lines << QStringLiteral("Позиция %1").arg(i);
        document->add(new Printing::Text(lines.last()));
    }
    const QFuture<Printing::PrintOutcome> outcome = setup.printers.printDocumentOutcome(document);
    QTRY_COMPARE_WITH_TIMEOUT(m_control.hanging(), 1, 5000);

    // A QPointer turns null when its object is deleted, so the test can follow the old printer
    // without keeping it alive.
    const QPointer<Printing::IPrinterDevice> first = setup.printers.byUuid(QStringLiteral("p1"));
    setup.printers.update();
    // update() has built a new object for the same uuid. The job still belongs to the old one,
    // which may go only after it has reported the result.
    QVERIFY(setup.printers.byUuid(QStringLiteral("p1")) != first.data());
    QCoreApplication::processEvents();
    QVERIFY2(!outcome.isFinished(), "the job ended before the register answered");

    m_control.release();
    QVERIFY(ostrelFinishes(outcome));
    const Printing::PrintOutcome result = outcome.result();
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.ok, true);
    QCOMPARE(result.printed, QStringList{QStringLiteral("p1")});
    // The printer that had it went once it had reported it.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 5000);

    // Waits until the register has nothing left to do, so that a second copy of the document would
    // already be among the requests counted below.
    QTRY_VERIFY_WITH_TIMEOUT(setup.device->isIdle(), 5000);
    const QList<QJsonObject> prints = ostrelPrints(m_control);
    QCOMPARE(prints.size(), 1);
    QStringList printed;
    for (const QJsonValue &item : prints.first().value("items").toArray())
        printed << item.toObject().value("text").toString();
    QCOMPARE(printed, lines);

    // The next print goes to the printer listed now.
    m_control.script({});
    const QFuture<Printing::PrintOutcome> next = setup.printers.printDocumentOutcome(document);
    QVERIFY(ostrelFinishes(next));
    QCOMPARE(next.result().ok, true);
    // One and not two, because setting the script above also began the record of requests anew.
    QCOMPARE(ostrelPrints(m_control).size(), 1);
}

// Two ways to a picture: the printer's image mode, and a document type that is drawn as a picture
// even in text mode. The type is passed as int and turned back into the enum in the test.
void TestOstrelKktDevice::pictureWithoutPaperWidthIsNotPrinted_data()
{
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<int>("docType");
    QTest::newRow("image mode") << QStringLiteral("image") << int(Printing::DocPredCheck);
    QTest::newRow("alcohol receipt in text mode") << QStringLiteral("text") << int(Printing::DocEgais);
}

// A register whose device information gave no paper width in dots cannot
// be given a document as one picture: the job fails with that reason and
// nothing reaches the register.
void TestOstrelKktDevice::pictureWithoutPaperWidthIsNotPrinted()
{
    QFETCH(QString, typePrint);
    QFETCH(int, docType);
    OstrelPrinting setup(typePrint);
    // Makes sure the precondition holds: the register has not been scanned, so the width is 0.
    QCOMPARE(setup.device->receiptLineLengthPix(), 0);
    auto document = QSharedPointer<PrintingTestDocument>::create(Printing::DocType(docType));
    document->add(new Printing::Text(QStringLiteral("Склад: остатки")));
    const QFuture<Printing::PrintOutcome> outcome = setup.printers.printDocumentOutcome(document);
    QVERIFY(ostrelFinishes(outcome));
    QCOMPARE(outcome.result().ok, false);
    QCOMPARE(outcome.result().printed, QStringList());
    QCOMPARE(outcome.result().failures.size(), 1);
    QCOMPARE(outcome.result().failures.first().reason, Kkt::IDevice::noPaperWidthText());
    // The job may fail before the register is done with it, so the requests are looked at only
    // once the register is idle.
    QTRY_VERIFY_WITH_TIMEOUT(setup.device->isIdle(), 5000);
    QCOMPARE(ostrelPrints(m_control).size(), 0);
}

// A print as a picture queued before the register's paper width was read
// (it carries none) is drawn at the width the register gave by the time it
// prints.
void TestOstrelKktDevice::aPictureTakesThePaperWidthReadSinceItWasQueued()
{
    m_control.script(QJsonObject{
        {"answers", QJsonObject{{"getDeviceInfo", ostrelAnswer(QJsonObject{{"deviceInfo",
                                                                             QJsonObject{{"receiptLineLengthPix", 384}}}})}}}});
    Ostrel::KktDevice device(QJsonObject{});
    // The width arrives only through this scan, and it is checked before the print so that a
    // failure below is not blamed on the scan.
    const QFuture<bool> scan = device.scanKktSettings();
    QVERIFY(ostrelFinishes(scan));
    QCOMPARE(device.receiptLineLengthPix(), 384);
    auto document = QSharedPointer<PrintingTestDocument>::create(Printing::DocPredCheck);
    document->add(new Printing::Text(QStringLiteral("Склад: остатки")));
    auto print = QSharedPointer<Kkt::PrintTask>::create();
    print->document = document;
    // Zero is what a task holds when it was made before the width was known. The width of 384 in
    // the printed item can therefore only come from the device.
    print->width = 0;
    print->asJson = false;
    const QFuture<Answer> done = device.addTask(print);
    QVERIFY(ostrelFinishes(done));
    QCOMPARE(done.result().errorCode, 0);
    const QList<QJsonObject> prints = ostrelPrints(m_control);
    QCOMPARE(prints.size(), 1);
    const QJsonArray items = prints.first().value("items").toArray();
    // The text was drawn into one picture, so there is a single item of type "pixels" and no text
    // item.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().toObject().value("type").toString(), QStringLiteral("pixels"));
    QCOMPARE(items.first().toObject().value("width").toInt(), 384);
}

// The point's logo on a transparent background printed in text mode: the
// dots of the picture item are the logo's ink as drawn on white paper, no
// block of ink where the background is.
void TestOstrelKktDevice::transparentLogoPrintsItsInk()
{
    // Text mode, so the logo is sent as an item of its own and keeps its width of 240 instead of
    // being drawn to the paper's width.
    OstrelPrinting setup(QStringLiteral("text"));
    const QImage logo = printtest::transparentLogo(240, 80);
    auto document = QSharedPointer<PrintingTestDocument>::create(Printing::DocPredCheck);
    document->add(new Printing::Image(printtest::pngDataUrl(logo), 240, 80, Qt::AlignCenter));
    const QFuture<Printing::PrintOutcome> outcome = setup.printers.printDocumentOutcome(document);
    QVERIFY(ostrelFinishes(outcome));
    QCOMPARE(outcome.result().ok, true);

    const QList<QJsonObject> prints = ostrelPrints(m_control);
    QCOMPARE(prints.size(), 1);
    const QJsonArray items = prints.first().value("items").toArray();
    QCOMPARE(items.size(), 1);
    const QJsonObject picture = items.first().toObject();
    QCOMPARE(picture.value("type").toString(), QStringLiteral("pixels"));
    const int width = picture.value("width").toInt();
    QCOMPARE(width, 240);
    const QByteArray dots = QByteArray::fromBase64(picture.value("pixels").toString().toLatin1());
    // One byte for each dot, 240 * 80 = 19200 bytes, and not eight dots packed into a byte.
    QCOMPARE(dots.size(), 240 * 80);
    // The height follows from the size: 19200 / 240 = 80 rows. Dots lie row by row, so the one at
    // x = 5, y = 2 is byte 2 * 240 + 5 = 485. Any value other than 0 is ink.
    const printtest::DotsMatch match = printtest::matchDots(logo, width, int(dots.size() / width), [&](int x, int y) {
        return dots.at(qsizetype(y) * width + x) != 0;
    });
    const QString why = printtest::inkMismatch(match, 240 * 80);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

namespace {

// Set in a child: it runs one register whose sale hangs in the library and
// quits on SIGTERM as the program does, through the destructors.
constexpr char kQuitChild[] = "NV_TEST_OSTREL_QUIT_CHILD";
// Written by the signal handler and read by the timer in the event loop. Atomic, because the
// handler can interrupt the program at any point.
std::atomic<bool> ostrelQuitAsked{false};

// Does nothing but set the flag. Qt functions must not be called from a signal handler, so
// quitting is left to the timer.
void ostrelOnQuitSignal(int)
{
    ostrelQuitAsked.store(true);
}

void ostrelSay(const char *text)
{
    // Written to a pipe, stdout is buffered in large blocks. Without the flush the parent would
    // not see "hanging" until the child ended, and it waits for that word before it sends the
    // signal.
    std::fprintf(stdout, "child: %s\n", text);
    std::fflush(stdout);
}

// The child's side of quitEndsWhileALibraryCallHangs(). It reports its progress in words the
// parent looks for, and returns 5 if the library cannot be controlled.
int ostrelQuitChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Kkt::setProgramLibraryFolder(fakekdrv::folder("full"));
    fakekdrv::Control control;
    if (!control.ok())
        return 5;
    control.script(QJsonObject{{"hang", QJsonArray{"process_json:sell"}}});
    // Set before "hanging" can be printed. The parent sends SIGTERM once it reads that word, and
    // without the handler the signal would end the process outright.
    std::signal(SIGTERM, ostrelOnQuitSignal);
    int code = 0;
    {
        Ostrel::KktDevice device(QJsonObject{});
        const QFuture<Answer> sale = device.addTask(ostrelSale());
        QTimer poll;
        bool told = false;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            // Says it once, and only when the call is really inside the library, so the signal
            // cannot come too early. The same timer looks for the request to quit every 20 ms.
            if (!told && control.hanging() == 1) {
                told = true;
                ostrelSay("hanging");
            }
            if (ostrelQuitAsked.load())
                app.quit();
        });
        poll.start(20);
        code = app.exec();
        ostrelSay("quitting");
    }
    // Outside the block, so it is printed only after the device's destructor has returned with the
    // call still hanging.
    ostrelSay("ended");
    return code;
}

} // namespace

// The quit has to be tested in a process of its own, because only then can a real SIGTERM be sent
// and the exit status be read.
void TestOstrelKktDevice::quitEndsWhileALibraryCallHangs()
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kQuitChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Joins both output channels, so the device's log records arrive in the same text as the words
    // from ostrelSay().
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    QVERIFY(child.waitForStarted(20000));
    QByteArray output;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Blocks for up to 50 ms at a time, while qWaitFor() repeats it for up to 30 s. A
            // child that has ended also stops the wait, so an early failure shows at once, with
            // its output.
            child.waitForReadyRead(50);
            output += child.readAll();
            return output.contains("child: hanging") || child.state() == QProcess::NotRunning;
        },
        30000));
    QVERIFY2(child.state() == QProcess::Running, output.constData());
    QElapsedTimer quitting;
    quitting.start();
    QVERIFY(::kill(pid_t(child.processId()), SIGTERM) == 0);
    QVERIFY2(child.waitForFinished(30000), output.constData());
    output += child.readAll();
    // A few seconds for the hung call, then the process ends.
    QVERIFY2(quitting.elapsed() < 20000, QByteArray::number(quitting.elapsed()));
    // A normal exit with code 0 means the child left through main() and its destructors, and was
    // not ended by the signal.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(child.exitCode(), 0);
    // The destructor cannot destroy a handle that a hanging call still uses. It has to say in the
    // log that it left it behind.
    QVERIFY2(output.contains("op=destroy status=left-behind"), output.constData());
    QVERIFY2(output.contains("child: ended"), output.constData());
}

int main(int argc, char **argv)
{
    // Decided before any application object exists: the child creates its own QCoreApplication,
    // and a process can hold only one.
    if (qEnvironmentVariableIsSet(kQuitChild))
        return ostrelQuitChild(argc, argv);
    // Documents are drawn as pictures here.
    QGuiApplication app(argc, argv);
    TestOstrelKktDevice test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ostrelkktdevice.moc"
