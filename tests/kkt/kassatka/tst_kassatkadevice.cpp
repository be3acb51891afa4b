/*
 * Drives the Kassatka device against an HTTP server played by the test, from parsing of the
 * register's answers to the whole path of a task. The parsing tests pass built JSON straight to
 * the read methods and compare the device's fields. The task tests script replies by command, add
 * a task, and then compare the future's answer, the device's signals and the requests the server
 * recorded. Connecting sends a request of its own, so tests that compare request totals connect
 * first and count from there.
 */
#include <QSignalSpy>
#include <QTest>

#include "kkt/shared/appexception.h"

#include "httptestsupport.h"
#include "kkt/device/factorypasswords.h"
#include "kkt/device/kktfamilies.h"
#include "kkt/kassatka/kassatkaanswereparser.h"
#include "kkt/kassatka/kassatkakktdevice.h"
#include "../printing/printingtestdocument.h"
#include "kkt/printing/primitives.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/receiptitems.h"
#include "kkt/tasks/tasks.h"
#include "services/logs/logger.h"

using Answer = Kkt::IDevice::PromiseAnswer;

namespace {

QJsonObject deviceSettings(const QString &address)
{
    return QJsonObject{{"type", "kassatka"}, {"address", address}};
}

// A device of the register played by the server, named "Касса 1".
std::unique_ptr<Kassatka::KktDevice> deviceFor(const httptest::HttpServer &server)
{
    // The device gets the server's base address and adds the API path itself; commandPath() has to
    // match that path.
    auto device = std::make_unique<Kassatka::KktDevice>(deviceSettings(server.url(QString()).toString()));
    device->name = QStringLiteral("Касса 1");
    return device;
}

template<typename T>
bool settles(const QFuture<T> &future, int timeoutMs = 10000)
{
    // Polls instead of calling result() on an unfinished future, which would block the thread the
    // device was created in. On time-out it returns false, so callers wrap it in QVERIFY before
    // they read the result.
    return httptest::waitFor([&] { return future.isFinished(); }, timeoutMs);
}

QJsonDocument inResponse(const QJsonObject &payload)
{
    // The register puts its payload under "Response"; longStatus() adds the "Status" level inside
    // it.
    return QJsonDocument(QJsonObject{{"Response", payload}});
}

QJsonDocument longStatus(const QJsonObject &status)
{
    return inResponse(QJsonObject{{"Status", status}});
}

QJsonObject clockStatus(const QDateTime &at)
{
    // The year is sent without its century and the time in whole seconds: 14:07:09 on 5 March 2024
    // becomes Year 24, Month 3, Day 5, Hour 14, Minute 7, Second 9. Milliseconds are lost, which
    // clockWarning() has to allow for.
    return QJsonObject{{"CurrentDate", QJsonObject{{"Year", at.date().year() - 2000},
                                                   {"Month", at.date().month()},
                                                   {"Day", at.date().day()}}},
                       {"CurrentTime", QJsonObject{{"Hour", at.time().hour()},
                                                   {"Minute", at.time().minute()},
                                                   {"Second", at.time().second()}}}};
}

// A sale of one line.
class KassatkaDeviceSale : public Kkt::BaseSellTask
{
public:
    KassatkaDeviceSale()
    {
        type = TYPE_FULL;
        auto *line = new Kkt::ReceiptItem;
        line->name = QStringLiteral("Борщ");
        // One unit at 25000 against a cash payment of 25000: the sale is paid exactly.
        line->price_amount = 25000;
        line->quantity = 1;
        line->vat = QStringLiteral("vat20");
        items << line;
        payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 25000};
    }
};

// The log records written while it lives: (level, text).
struct KassatkaLogCapture
{
    // Static because the hook's lambda captures nothing. The list outlives the object, so the
    // constructor empties it of what an earlier capture left.
    static inline QList<QPair<int, QString>> records;
    KassatkaLogCapture()
    {
        records.clear();
        Logger::writeToDb = [](const QString &text, const char *, const char *, int, int level) {
            records.append({level, text});
        };
    }
    // The hook is set to null, not back to its former value, so captures must not overlap: the end
    // of one would silence the other.
    ~KassatkaLogCapture() { Logger::writeToDb = nullptr; }
};

QByteArray commandPath(const char *command)
{
    return QByteArray("/fr/api/v2/") + command;
}

// A loopback address of these tests' own.
QHostAddress kassatkaTextsAddress()
{
    return QHostAddress(QStringLiteral("127.0.110.7"));
}

// A document of the given primitives.
QSharedPointer<PrintingTestDocument> kassatkaDocument(const QList<Printing::Primitive *> &primitives)
{
    auto document = QSharedPointer<PrintingTestDocument>::create();
    for (Printing::Primitive *primitive : primitives)
        document->add(primitive);
    return document;
}

// The request bodies sent to `command`.
QList<QJsonObject> kassatkaBodies(const httptest::HttpServer &server, const char *command)
{
    QList<QJsonObject> bodies;
    // Bodies come in order of arrival. One that isn't a JSON object is added as an empty object,
    // so the list's size still equals the number of requests.
    for (const httptest::Request &request : server.requests) {
        if (request.target == commandPath(command))
            bodies << QJsonDocument::fromJson(request.body).object();
    }
    return bodies;
}

} // namespace

// Each slot makes its own device and, where requests are sent, its own server, so no register
// state passes from one test to the next.
class TstKassatkaDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void familyListBuildsTheDeviceAndParser();
    void shiftState_data();
    void shiftState();
    void clockWarning_data();
    void clockWarning();
    void longStatusFields();
    void fnStatusFlags_data();
    void fnStatusFlags();
    void exchangeStatus();
    void tableData();
    void scanFillsTheRow();
    void acceptingMarkingCodesAnswersAtOnce();
    void unsupportedTaskAnswersUnsent();
    void journalledTaskAnnouncesStartAndEnd();
    void unjournalledTaskOnlyAnswers();
    void emptyAddressDoesNotConnect();
    void failedCheckDoesNotConnect();
    void ofdDiagnostics_data();
    void ofdDiagnostics();
    void ofdDiagnosticsUnreachable();
    void lostRequestEndsOnceAndIsNotResent_data();
    void lostRequestEndsOnceAndIsNotResent();
    void tasksReachTheRegisterOneAtATime();
    void answerNotTheRegistersIsAnUnknownOutcome();
    void closedAfterTheSaleThenStatusBeforeTheNextSale();
    void printOfTextFailsUnsent_data();
    void printOfTextFailsUnsent();
    void saleTextsReachTheRegisterAndUnprintedOnesAreWarned_data();
    void saleTextsReachTheRegisterAndUnprintedOnesAreWarned();
};

void TstKassatkaDevice::familyListBuildsTheDeviceAndParser()
{
    // create() returns a raw pointer for the caller to own, unlike parser() below, which returns a
    // unique_ptr.
    std::unique_ptr<Kkt::IDevice> device(Kkt::DeviceFamilies::create(deviceSettings("http://192.168.1.20")));
    QVERIFY(dynamic_cast<Kassatka::KktDevice *>(device.get()));
    QCOMPARE(device->deviceType, Kkt::IDevice::Kassatka);
    // The connection object exists as soon as the device is built, before kktConnect().
    QVERIFY(device->constConnection());
    QCOMPARE(device->statusInfoCommands().size(), 3);
    // Both must be the same shared task, not equal copies: lostRequestEndsOnceAndIsNotResent()
    // recognises the state read by this pointer.
    QCOMPARE(device->statusCommand(), device->statusInfoCommands().at(0));
    const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(Kkt::IDevice::Kassatka);
    QVERIFY(dynamic_cast<KassatkaAnswereParser *>(parser.get()));
}

void TstKassatkaDevice::shiftState_data()
{
    QTest::addColumn<QJsonValue>("mode");
    QTest::addColumn<QString>("state");
    for (int mode : {0, 4, 255})
        QTest::addRow("mode %d", mode) << QJsonValue(mode) << "closed";
    QTest::newRow("mode 3") << QJsonValue(3) << "expired";
    for (int mode : {1, 2, 5})
        QTest::addRow("mode %d", mode) << QJsonValue(mode) << "opened";
    // Undefined stands for a status without the "Mode" key, which must read as closed, like mode
    // 0.
    QTest::newRow("no mode") << QJsonValue(QJsonValue::Undefined) << "closed";
}

void TstKassatkaDevice::shiftState()
{
    QFETCH(QJsonValue, mode);
    QFETCH(QString, state);
    Kassatka::KktDevice device(deviceSettings("http://192.168.1.20"));
    QJsonObject status;
    if (!mode.isUndefined())
        status.insert("Mode", mode);
    // One status read must give one changed signal, even when the status holds nothing.
    QSignalSpy changed(&device, &Kkt::IDevice::changed);
    device.readLongStatus(longStatus(status));
    QCOMPARE(device.shiftStateName(), state);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
}

void TstKassatkaDevice::clockWarning_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("warns");
    // The limit lies at 300 seconds in either direction. The exact value has no row, since time
    // passes between building the clock and reading it.
    QTest::newRow("301 s ahead") << 301 << true;
    QTest::newRow("301 s behind") << -301 << true;
    QTest::newRow("299 s ahead") << 299 << false;
    QTest::newRow("299 s behind") << -299 << false;
}

void TstKassatkaDevice::clockWarning()
{
    QFETCH(int, offset);
    QFETCH(bool, warns);
    Kassatka::KktDevice device(deviceSettings("http://192.168.1.20"));
    QSignalSpy wrongClock(&device, &Kkt::IDevice::dateTimeIsError);
    // The register's clock has whole seconds: start at the beginning of one.
    QVERIFY(QTest::qWaitFor([] { return QTime::currentTime().msec() < 200; }, 2000));
    // Cutting the milliseconds moves the register's clock back by up to a second. Starting in the
    // first 200 ms keeps the "301 s ahead" row at 300.8 or more; a start at 900 ms would leave
    // 300.1, where a short delay would cross the limit.
    const QDateTime registerClock = QDateTime::currentDateTime().addSecs(offset);
    device.readLongStatus(longStatus(clockStatus(registerClock)));
    QCOMPARE(wrongClock.size(), warns ? 1 : 0);
    // Rebuilt without milliseconds, as the status can't carry them.
    const QDateTime expected(registerClock.date(), QTime(registerClock.time().hour(), registerClock.time().minute(),
                                                         registerClock.time().second()));
    // The register's time is stored whether or not it causes a warning.
    QCOMPARE(device.deviceDateTime(), expected);
    if (warns)
        QCOMPARE(wrongClock.at(0).at(0).toDateTime(), expected);
}

void TstKassatkaDevice::longStatusFields()
{
    Kassatka::KktDevice device(deviceSettings("http://192.168.1.20"));
    QJsonObject status = clockStatus(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // The parts are joined as strings. The number 1 adds nothing, so the result is "3.2".
    status.insert("Version", QJsonArray{"3.", 1, "2"});
    // The storage number comes as character codes: 57, 57, 48 are "9", "9", "0". It stands next to
    // "Status", not inside it.
    device.readLongStatus(inResponse(QJsonObject{{"Status", status}, {"FNSerialNumber", QJsonArray{57, 57, 48}}}));
    QCOMPARE(device.configuration_version, QStringLiteral("3.2"));
    QCOMPARE(device.fn_number, QStringLiteral("990"));
    // The status names neither the FFD version nor the line length, so the device supplies both by
    // itself.
    QCOMPARE(device.ffd_version, QStringLiteral("1.2"));
    QCOMPARE(device.fnFfdVersion(), QStringLiteral("1.2"));
    QCOMPARE(device.firmwareVersion(), QStringLiteral("1.2"));
    QCOMPARE(device.receiptLineLength(), 80);
    // The status holds the clock, not the fiscal storage's validity date.
    QCOMPARE(device.fn_validity_date, qint64(0));

    // Without a "Response" object the values are read at the top.
    device.readLongStatus(QJsonDocument(QJsonObject{{"Status", QJsonObject{{"Mode", 3}}},
                                                    {"FNSerialNumber", QJsonArray{49}}}));
    QCOMPARE(device.shiftStateName(), QStringLiteral("expired"));
    // Code 49 is "1". The second read replaces "990" instead of adding to it.
    QCOMPARE(device.fn_number, QStringLiteral("1"));
}

void TstKassatkaDevice::fnStatusFlags_data()
{
    QTest::addColumn<int>("fnStatus");
    QTest::addColumn<QList<bool>>("flags"); // replacement, exhausted, overflow, ofd, critical
    QTest::addColumn<QString>("phase");
    QTest::newRow("1") << 1 << QList<bool>{true, false, false, false, false}
                       << "Срочная замена КС (до окончания срока действия 3 дня)";
    QTest::newRow("8") << 8 << QList<bool>{false, false, false, true, false}
                       << "Превышено время ожидания ответа ОФД";
    QTest::newRow("128") << 128 << QList<bool>{false, false, false, false, true} << "Критическая ошибка ФН";
    // As a bit mask 3 would be 1 and 2 together, yet no flag is expected: the status is matched as
    // a whole value.
    QTest::newRow("3") << 3 << QList<bool>{false, false, false, false, false} << "";
}

void TstKassatkaDevice::fnStatusFlags()
{
    QFETCH(int, fnStatus);
    QFETCH(QList<bool>, flags);
    QFETCH(QString, phase);
    Kassatka::KktDevice device(deviceSettings("http://192.168.1.20"));
    device.readLongStatus(longStatus(QJsonObject{{"FNStatus", fnStatus}}));
    // The getters must be listed in the order given at the "flags" column, as the lists are
    // compared by position.
    const QList<bool> read{device.fnNeedReplacement(), device.fnResourceExhausted(), device.fnMemoryOverflow(),
                           device.fnOfdTimeout(), device.fnCriticalError()};
    QCOMPARE(read, flags);
    QCOMPARE(device.fnLivePhase(), phase);
}

void TstKassatkaDevice::exchangeStatus()
{
    Kassatka::KktDevice device(deviceSettings("http://192.168.1.20"));
    // A leftover count shows that a status without data resets it to 0 and doesn't keep the old
    // value.
    device.not_sent_count = 9;
    device.readExchangeStatus(inResponse(QJsonObject{{"Status", QJsonObject()}}));
    QCOMPARE(device.network_error, QStringLiteral("Отсутствует канал связи"));
    QCOMPARE(device.not_sent_count, 0);
    QCOMPARE(device.not_sent_first_doc_number, 0);

    // 4100000000 is above 2147483647, the largest 32-bit int, so the document number has to be
    // kept in 64 bits all the way.
    device.readExchangeStatus(inResponse(QJsonObject{{"Status", QJsonObject{{"DocumentNumber", 4100000000.0},
                                                                            {"SendQueueLen", 2}}}}));
    QCOMPARE(device.network_error, QString());
    QCOMPARE(device.not_sent_count, 2);
    QCOMPARE(device.not_sent_first_doc_number, Q_INT64_C(4100000000));

    // A missing "Status" counts as no channel, like an empty one, and the error returns after a
    // good read had cleared it.
    device.readExchangeStatus(inResponse(QJsonObject()));
    QCOMPARE(device.network_error, QStringLiteral("Отсутствует канал связи"));
}

void TstKassatkaDevice::tableData()
{
    Kassatka::KktDevice device(deviceSettings("http://192.168.1.20"));
    QSignalSpy serialChanged(&device, &Kkt::IDevice::serialNumberActuallyChanged);
    const auto values = [](const QJsonArray &list) { return inResponse(QJsonObject{{"Values", list}}); };
    const auto field = [](int number, const QJsonValue &value) {
        return QJsonObject{{"Field", number}, {"Value", value}};
    };
    // The entries are matched by their "Field" number, not by position. Field 5 is one the device
    // doesn't use; it must not disturb the others.
    device.readTableData(values({field(1, "7701234567"), field(2, "0001"), field(3, "reg"), field(4, 63),
                                 field(6, "ООО Ромашка"), field(7, "Москва"), field(13, "ОФД"),
                                 field(16, "9999"), field(5, "ignored")}));
    QCOMPARE(device.organization_inn, QStringLiteral("7701234567"));
    QCOMPARE(device.serial_number, QStringLiteral("0001"));
    // Field 4 is a bit mask. 63 sets the six lowest bits, but bit 8 has no name, as the later read
    // with 8 alone shows, so five systems remain.
    QCOMPARE(device.registration_number, QStringLiteral("reg"));
    QCOMPARE(device.taxation_types,
             (QJsonArray{"osn", "usnIncome", "usnIncomeOutcome", "esnAgriculture", "patent"}));
    QCOMPARE(device.organization_name, QStringLiteral("ООО Ромашка"));
    QCOMPARE(device.organization_address, QStringLiteral("Москва"));
    QCOMPARE(device.ofd_name, QStringLiteral("ОФД"));
    // This is the same member that readLongStatus() fills from FNSerialNumber.
    QCOMPARE(device.fn_number, QStringLiteral("9999"));
    // Filling an empty serial number is not a change of register, so nothing is signalled.
    QCOMPARE(serialChanged.size(), 0);

    // The new mask replaces the earlier list, leaving it empty. The repeated serial number again
    // gives no signal.
    device.readTableData(values({field(4, 8), field(2, "0001")}));
    QCOMPARE(device.taxation_types, QJsonArray());
    QCOMPARE(serialChanged.size(), 0);
    device.readTableData(values({field(2, "0002")}));
    QCOMPARE(serialChanged.size(), 1);
    // The signal carries the old number first, then the new one.
    QCOMPARE(serialChanged.at(0).at(0).toString(), QStringLiteral("0001"));
    QCOMPARE(serialChanged.at(0).at(1).toString(), QStringLiteral("0002"));
}

void TstKassatkaDevice::scanFillsTheRow()
{
    httptest::HttpServer server;
    server.route("POST", commandPath("LongDeviceStatus"),
                 httptest::Reply::json(200, longStatus(QJsonObject{{"Mode", 1}}).object()));
    server.route("POST", commandPath("GetFDOExchangeStatus"),
                 httptest::Reply::json(200, inResponse(QJsonObject{{"Status", QJsonObject{{"SendQueueLen", 5}}}}).object()));
    server.route("POST", commandPath("GetTableData"),
                 httptest::Reply::json(200, inResponse(QJsonObject{{"Values", QJsonArray{QJsonObject{
                                                                       {"Field", 1}, {"Value", "7701"}}}}}).object()));
    auto device = deviceFor(server);
    // No kktConnect() comes before this: the scan reaches the register without it. Each of the
    // three answers fills a different field checked below.
    const QFuture<bool> scan = device->scanKktSettings();
    QVERIFY(settles(scan));
    QVERIFY(scan.result());
    QCOMPARE(device->shiftStateName(), QStringLiteral("opened"));
    QCOMPARE(device->not_sent_count, 5);
    QCOMPARE(device->organization_inn, QStringLiteral("7701"));
    // value(0) gives a default request if none came, so a missing one fails the comparisons
    // instead of reading out of range.
    const QJsonObject table = server.requestsTo("POST", commandPath("GetTableData")).value(0).json().object();
    QCOMPARE(table.value("Table").toInt(), 100);
    QCOMPARE(table.value("Row").toInt(), 1);
    // The table is read with the system administrator's password, while OpenTurn goes out with the
    // operator's.
    QCOMPARE(table.value("Password").toInt(), Kkt::factoryPasswords().sysAdminPassword);
}

void TstKassatkaDevice::acceptingMarkingCodesAnswersAtOnce()
{
    httptest::HttpServer server;
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    // Taken after connecting, so the connection check isn't counted as a request of the task.
    const qsizetype before = server.requests.size();
    const QFuture<Answer> future = device->addTask(QSharedPointer<Kkt::AcceptMarkingCodesTask>::create());
    QVERIFY(settles(future));
    QCOMPARE(future.result().errorCode, 0);
    // Success with an empty answer: the device settles this task by itself and asks the register
    // nothing.
    QVERIFY(future.result().answer.isEmpty());
    QCOMPARE(server.requests.size(), before);
}

void TstKassatkaDevice::unsupportedTaskAnswersUnsent()
{
    httptest::HttpServer server;
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    QSignalSpy started(device.get(), &Kkt::IDevice::taskStartExecute);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    const qsizetype before = server.requests.size();
    for (const QSharedPointer<Kkt::ITask> &task :
         QList<QSharedPointer<Kkt::ITask>>{QSharedPointer<Kkt::CashInTask>::create(),
                                           QSharedPointer<Kkt::CustomTask>::create(QJsonObject())}) {
        const QFuture<Answer> future = device->addTask(task);
        QVERIFY(settles(future));
        // The same number KktException uses for an unsupported command, though the text here is
        // the device's own.
        QCOMPARE(future.result().errorCode, -9);
        QCOMPARE(future.result().error, QStringLiteral("Операция не поддерживается"));
    }
    // The future settles before anything could be seen on the wire; the pause gives a request sent
    // by mistake time to arrive.
    QTest::qWait(100);
    QCOMPARE(server.requests.size(), before);
    // A refused task leaves no trace in the journal: neither its start nor its end is announced.
    QCOMPARE(started.size(), 0);
    QCOMPARE(ended.size(), 0);
}

void TstKassatkaDevice::journalledTaskAnnouncesStartAndEnd()
{
    httptest::HttpServer server;
    // The "n" mark has no meaning for the device; it shows that the register's whole answer
    // reaches the end signal.
    server.route("POST", commandPath("OpenTurn"), httptest::Reply::raw(200, R"({"Response":{"Error":0},"n":1})"));
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    QStringList order;
    QString startId;
    QString endId;
    connect(device.get(), &Kkt::IDevice::taskStartExecute, this,
            [&](const QString &uuid, const QString &name, const QJsonDocument &body) {
                // The server's count is taken at the moment of the signal. "sent=0" proves that
                // the start is announced before the request leaves, so the journal knows of a task
                // whose answer never comes.
                order << QStringLiteral("start %1 sent=%2").arg(name).arg(server.count("POST", commandPath("OpenTurn")));
                startId = uuid;
                // The signal carries the request body itself. A failed QCOMPARE leaves just this
                // lambda, but the test is still marked as failed.
                QCOMPARE(body.object().value("Password").toInt(), Kkt::factoryPasswords().operatorPassword);
            });
    connect(device.get(), &Kkt::IDevice::taskEndExecute, this,
            [&](const QString &uuid, const QJsonDocument &answer, int code, const QString &) {
                order << QStringLiteral("end %1 %2").arg(code).arg(answer.object().value("n").toInt());
                endId = uuid;
            });
    connect(device.get(), &Kkt::IDevice::_taskExecuted, this, [&] { order << QStringLiteral("executed"); });
    const auto task = QSharedPointer<Kkt::OpenShiftTask>::create();
    // Journalling is on by default for this task; the next test turns it off by hand.
    QVERIFY(task->journal);
    const QFuture<Answer> future = device->addTask(task);
    QVERIFY(settles(future));
    QCOMPARE(future.result().errorCode, 0);
    // One string compares order and content at once: start before sending, end with code 0 and the
    // mark 1, then the internal signal.
    QCOMPARE(order, (QStringList{"start OpenShift sent=0", "end 0 1", "executed"}));
    QVERIFY(!startId.isEmpty());
    // The shared id is what joins the end of a task to its start.
    QCOMPARE(endId, startId);
    // Parsing and printing the id must give it back unchanged, so it is a valid UUID in lower case
    // without braces.
    QCOMPARE(QUuid(startId).toString(QUuid::WithoutBraces), startId);
}

void TstKassatkaDevice::unjournalledTaskOnlyAnswers()
{
    httptest::HttpServer server;
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    QSignalSpy started(device.get(), &Kkt::IDevice::taskStartExecute);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    QSignalSpy executed(device.get(), &Kkt::IDevice::_taskExecuted);
    const auto task = QSharedPointer<Kkt::XReportTask>::create();
    // The flag silences just the two journal signals; the task is still sent and _taskExecuted
    // still comes.
    task->journal = false;
    const QFuture<Answer> future = device->addTask(task);
    QVERIFY(settles(future));
    // StateReport has no route here, so the device must take the server's default reply as
    // success. Other tests rely on this for the commands they leave unrouted.
    QCOMPARE(future.result().errorCode, 0);
    QCOMPARE(executed.size(), 1);
    QCOMPARE(started.size(), 0);
    QCOMPARE(ended.size(), 0);
    QCOMPARE(server.count("POST", commandPath("StateReport")), 1);
}

void TstKassatkaDevice::emptyAddressDoesNotConnect()
{
    // An address of spaces alone counts as empty.
    Kassatka::KktDevice device(deviceSettings(QStringLiteral("   ")));
    QSignalSpy errors(&device, &Kkt::IDevice::error);
    const QFuture<bool> connected = device.kktConnect();
    // Checked without waiting: with no address the future is already finished on return.
    QVERIFY(connected.isFinished());
    QCOMPARE(connected.result(), false);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("ККТ не готов, возможно не заданы настройки"));
    QVERIFY(!device.kktConnected());
}

void TstKassatkaDevice::failedCheckDoesNotConnect()
{
    httptest::HttpServer server;
    server.route("POST", commandPath("NoOperation"), httptest::Reply::raw(200, R"({"Response":{"Error":1}})"));
    auto device = deviceFor(server);
    // The task is added to a device that isn't connected, so the connection check runs first. Its
    // error ends the task with -3 and StateReport is never sent.
    const QFuture<Answer> future = device->addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(settles(future));
    QCOMPARE(future.result().errorCode, -3);
    QCOMPARE(server.count("POST", commandPath("StateReport")), 0);

    // A check that times out answers false as well.
    httptest::HttpServer silent;
    silent.route("POST", commandPath("NoOperation"), httptest::Reply::withMode(httptest::Reply::Mode::NoReply));
    auto quiet = deviceFor(silent);
    // Shortens the wait for a register that never replies, well inside the limit of settles().
    quiet->setRequestTimeout(200);
    const QFuture<bool> check = quiet->kktConnect();
    QVERIFY(settles(check));
    QCOMPARE(check.result(), false);
}

void TstKassatkaDevice::ofdDiagnostics_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QJsonObject>("result");
    // An error from the register is part of the page, not a failure of the future. SendQueueLen
    // becomes notSentCount.
    QTest::newRow("register error")
        << QByteArray(R"({"Response":{"Error":17,"ErrorMessages":["Нет связи с ОФД"],"Status":{"SendQueueLen":3}}})")
        << QJsonObject{{"ErrorCode", 17}, {"ErrorMessages", QJsonArray{"Нет связи с ОФД"}}, {"notSentCount", 3}};
    // Messages of the wrong type become an empty array, but the key stays. Without "Status" there
    // is no notSentCount at all.
    QTest::newRow("register error, messages not an array")
        << QByteArray(R"({"Response":{"Error":17,"ErrorMessages":"x"}})")
        << QJsonObject{{"ErrorCode", 17}, {"ErrorMessages", QJsonArray()}};
    // With Error 0 both error keys are left out. A queue of 0 is still given, so "nothing waiting"
    // differs from "not known".
    QTest::newRow("no error") << QByteArray(R"({"Response":{"Error":0,"Status":{"SendQueueLen":0}}})")
                              << QJsonObject{{"notSentCount", 0}};
}

void TstKassatkaDevice::ofdDiagnostics()
{
    QFETCH(QByteArray, reply);
    QFETCH(QJsonObject, result);
    httptest::HttpServer server;
    server.route("POST", commandPath("GetFDOExchangeStatus"), httptest::Reply::raw(200, reply));
    auto device = deviceFor(server);
    // readExchangeStatus() would replace this mark either way, with an empty string or with the
    // text about a missing channel.
    device->network_error = QStringLiteral("untouched");
    const QFuture<QJsonObject> diagnostics = device->ofdDiagnostics();
    QVERIFY(settles(diagnostics));
    QCOMPARE(diagnostics.result(), result);
    // An ordinary task: the status handler did not run.
    QCOMPARE(device->network_error, QStringLiteral("untouched"));
}

// A register that cannot be reached gives no page: the diagnostics fail
// with the transport's error and code.
void TstKassatkaDevice::ofdDiagnosticsUnreachable()
{
    httptest::HttpServer server;
    server.route("POST", commandPath("GetFDOExchangeStatus"),
                 httptest::Reply::withMode(httptest::Reply::Mode::CloseAtOnce));
    auto device = deviceFor(server);
    device->setRequestTimeout(400);
    const QFuture<QJsonObject> diagnostics = device->ofdDiagnostics();
    QVERIFY(settles(diagnostics, 5000));
    // result() rethrows the exception kept in the future. QFAIL returns instead of throwing, so
    // the catch below can't swallow it.
    try {
        (void)diagnostics.result();
        QFAIL("the diagnostics of an unreachable register gave a page");
    } catch (const KktPrintingShared::AppException &e) {
        QVERIFY(!e.message().isEmpty());
        // Only the start is compared, since the number after it depends on how the transport
        // failed.
        QVERIFY2(e.description().startsWith(QStringLiteral("Код ошибки: ")), qPrintable(e.description()));
    }
}

void TstKassatkaDevice::lostRequestEndsOnceAndIsNotResent_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("code");
    // Three ways to lose an answer after the request has gone out. The codes differ, but the
    // outcome must be reported as unknown in each. The modes travel as int and are cast back in
    // the test.
    QTest::newRow("silent register") << int(httptest::Reply::Mode::NoReply) << int(QNetworkReply::TimeoutError);
    QTest::newRow("connection closed unanswered")
        << int(httptest::Reply::Mode::CloseAtOnce) << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("closed after the headers")
        << int(httptest::Reply::Mode::CloseAfterHeaders) << int(QNetworkReply::RemoteHostClosedError);
}

void TstKassatkaDevice::lostRequestEndsOnceAndIsNotResent()
{
    QFETCH(int, mode);
    QFETCH(int, code);
    httptest::HttpServer server;
    server.route("POST", commandPath("Complex"), httptest::Reply::withMode(httptest::Reply::Mode(mode)));
    auto device = deviceFor(server);
    // Set before connecting; the sale then gives up after 400 ms, which the 3000 ms bound below
    // confirms with room to spare.
    device->setRequestTimeout(400);
    QVERIFY(settles(device->kktConnect()));
    QSignalSpy executed(device.get(), &Kkt::IDevice::_taskExecuted);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    QElapsedTimer clock;
    clock.start();
    const QFuture<Answer> future = device->addTask(QSharedPointer<KassatkaDeviceSale>::create());
    QVERIFY(settles(future, 5000));
    QVERIFY(clock.elapsed() < 3000);
    // The transport's code is kept for the caller although the text no longer speaks of it.
    QCOMPARE(future.result().errorCode, code);
    // The request went out: what the register did is not known, and the
    // answer says so in our words, not as a time-out of the connection.
    QVERIFY(future.result().outcomeUnknown);
    QCOMPARE(future.result().error, Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(future.result().detail, KassatkaKkt_driver::outcomeUnknownText());
    QCOMPARE(future.result().answer.object(), (QJsonObject{{Kkt::IDevice::outcomeUnknownKey, true}}));
    // Longer than the 400 ms time-out, so a second attempt at the sale would show up in the counts
    // below.
    QTest::qWait(600);
    // The sale once, then the state read that follows an unknown outcome.
    QCOMPARE(executed.size(), 2);
    // The same shared task as statusCommand(), so the second signal belongs to the state read and
    // not to a repeated sale.
    QCOMPARE(executed.at(1).at(0).value<QSharedPointer<Kkt::ITask>>(), device->statusCommand());
    // The state read isn't journalled: the one end signal is the sale's.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(2).toInt(), code);
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(ended.at(0).at(1).value<QJsonDocument>()));
    // Sending it again could register the sale twice, as the first request may have been carried
    // out.
    QCOMPARE(server.count("POST", commandPath("Complex")), 1);
    // The register's state was read right after it.
    QTRY_COMPARE(server.requests.last().path, commandPath("LongDeviceStatus"));
    // An unknown outcome must not leave the device locked for the next task.
    QVERIFY(!device->kktBusy());
}

void TstKassatkaDevice::answerNotTheRegistersIsAnUnknownOutcome()
{
    httptest::HttpServer server;
    // Status 200 with a body that isn't JSON: the transport succeeded, so the device has to find
    // the fault in the answer itself.
    server.route("POST", commandPath("Complex"), httptest::Reply::raw(200, "<html>busy"));
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    // Created after connecting, so the records start with the sale. The hook is removed when the
    // test leaves this scope, also on a failed check.
    KassatkaLogCapture capture;
    const QFuture<Answer> future = device->addTask(QSharedPointer<KassatkaDeviceSale>::create());
    QVERIFY(settles(future));
    QCOMPARE(future.result().errorCode, KassatkaKkt_driver::malformedAnswerCode);
    QVERIFY(future.result().outcomeUnknown);
    QCOMPARE(future.result().error, Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(future.result().detail, KassatkaKkt_driver::malformedAnswerText());
    // The journal keeps what came, marked.
    QCOMPARE(ended.size(), 1);
    const QJsonObject journal = ended.at(0).at(1).value<QJsonDocument>().object();
    // The body can't be kept as JSON, so its raw text goes under "answer".
    QCOMPARE(journal.value("answer").toString(), QStringLiteral("<html>busy"));
    QCOMPARE(journal.value(Kkt::IDevice::outcomeUnknownKey).toBool(), true);
    // Other records may be written as well, so one match among them is enough: level 3, the mark
    // and the raw body.
    bool logged = false;
    for (const auto &record : std::as_const(KassatkaLogCapture::records))
        logged = logged || (record.first == 3 && record.second.contains("malformed-answer")
                            && record.second.contains("<html>busy"));
    QVERIFY(logged);
    // Retried because the state read starts after the sale's future has settled.
    QTRY_COMPARE(server.requests.last().path, commandPath("LongDeviceStatus"));
    QCOMPARE(server.count("POST", commandPath("Complex")), 1);
}

void TstKassatkaDevice::closedAfterTheSaleThenStatusBeforeTheNextSale()
{
    httptest::HttpServer server;
    server.route("POST", commandPath("Complex"), httptest::Reply::withMode(httptest::Reply::Mode::CloseAtOnce));
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    // Leaves the requests made while connecting out of the comparison at the end.
    const qsizetype before = server.requests.size();
    const QFuture<Answer> first = device->addTask(QSharedPointer<KassatkaDeviceSale>::create());
    QVERIFY(settles(first));
    QVERIFY(first.result().outcomeUnknown);
    QCOMPARE(server.count("POST", commandPath("Complex")), 1);
    // The next sale: the register's state is asked first.
    server.route("POST", commandPath("Complex"), httptest::Reply::raw(200, R"({"Response":{"Error":0}})"));
    // Added as soon as the first sale settles, without waiting for the state read, so the order
    // below must come from the device's own queue.
    const QFuture<Answer> second = device->addTask(QSharedPointer<KassatkaDeviceSale>::create());
    QVERIFY(settles(second));
    QCOMPARE(second.result().errorCode, 0);
    QVERIFY(!second.result().outcomeUnknown);
    QStringList paths;
    for (qsizetype i = before; i < server.requests.size(); ++i)
        paths << QString::fromUtf8(server.requests.at(i).path);
    // The exact list also rules out a repeated first sale and a second state read.
    QCOMPARE(paths, (QStringList{"/fr/api/v2/Complex", "/fr/api/v2/LongDeviceStatus", "/fr/api/v2/Complex"}));
}

void TstKassatkaDevice::tasksReachTheRegisterOneAtATime()
{
    httptest::HttpServer server;
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    // Set after connecting, since a held reply would stall the connection check too.
    server.holdReplies = true;
    const QFuture<Answer> first = device->addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
    const QFuture<Answer> second = device->addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(httptest::waitFor([&] { return server.count("POST", commandPath("OpenTurn")) == 1; }));
    // The first reply is held back; the pause gives a second request time to arrive if the device
    // didn't wait for it.
    QTest::qWait(400);
    QVERIFY(device->kktBusy());
    QCOMPARE(server.count("POST", commandPath("StateReport")), 0);
    server.releaseReplies();
    QVERIFY(settles(first));
    QVERIFY(settles(second));
    QCOMPARE(second.result().errorCode, 0);
    const QList<httptest::Request> sent = server.requests;
    QCOMPARE(sent.last().path, commandPath("StateReport"));
    // The two commands are neighbours: nothing else went out between them.
    QCOMPARE(sent.at(sent.size() - 2).path, commandPath("OpenTurn"));
}

void TstKassatkaDevice::printOfTextFailsUnsent_data()
{
    QTest::addColumn<bool>("asJson");
    QTest::addColumn<bool>("withText");
    QTest::newRow("text as print items") << true << true;
    // Here the document has no text at all; asJson being false is enough to be refused.
    QTest::newRow("a picture of the document") << false << false;
}

void TstKassatkaDevice::printOfTextFailsUnsent()
{
    QFETCH(bool, asJson);
    QFETCH(bool, withText);
    httptest::HttpServer server(httptest::HttpServer::Plain, 0, kassatkaTextsAddress());
    // Some systems set up just the usual loopback address, and binding to another one fails there;
    // the test then stops at this line.
    QVERIFY(server.isListening());
    // The server would accept the job, so the error below can come from the device alone.
    server.route("POST", commandPath("Batch"), httptest::Reply::raw(200, R"({"Response":{"Error":0}})"));
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    QList<Printing::Primitive *> primitives{new Printing::Primitive(Printing::Primitive::LineKind)};
    if (withText)
        primitives << new Printing::Text(QStringLiteral("Пицца 🍕 ok"));
    auto task = QSharedPointer<Kkt::PrintTask>::create();
    task->document = kassatkaDocument(primitives);
    task->asJson = asJson;
    const QFuture<Answer> future = device->addTask(task);
    QVERIFY(settles(future));
    QCOMPARE(future.result().errorCode, -9);
    // The code is the one for unsupported tasks, but the text tells the user what can't be
    // printed.
    QCOMPARE(future.result().error, QStringLiteral("Это семейство ККТ не печатает текст из программы"));
    QCOMPARE(server.count("POST", commandPath("Batch")), 0);

    // Separator lines alone are what the register prints: they go.
    auto lines = QSharedPointer<Kkt::PrintTask>::create();
    lines->document = kassatkaDocument({new Printing::Primitive(Printing::Primitive::LineKind)});
    lines->asJson = true;
    // The same device takes the next job at once, so a refusal doesn't block it.
    const QFuture<Answer> printed = device->addTask(lines);
    QVERIFY(settles(printed));
    QCOMPARE(printed.result().errorCode, 0);
    QCOMPARE(kassatkaBodies(server, "Batch").size(), 1);
    // One separator line makes one entry in "Requests".
    QCOMPARE(kassatkaBodies(server, "Batch").first().value("Requests").toArray().size(), 1);
}

void TstKassatkaDevice::saleTextsReachTheRegisterAndUnprintedOnesAreWarned_data()
{
    QTest::addColumn<QString>("text");
    // The line's description and the cashier as the request carries them.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QJsonArray>("shortened");
    // This family's request carries Unicode: characters outside Windows-1251 go through unchanged,
    // with no "?" in their place.
    QTest::newRow("emoji") << QStringLiteral("Пицца 🍕 ok") << QStringLiteral("Пицца 🍕 ok")
                           << QStringLiteral("Пицца 🍕 ok") << QJsonArray();
    QTest::newRow("other scripts") << QStringLiteral("Crème ā 中 ş ok") << QStringLiteral("Crème ā 中 ş ok")
                                   << QStringLiteral("Crème ā 中 ş ok") << QJsonArray();
    // NUL and 0x17 each become one space and "\r\n" together another, which gives "Чай с лимоном
    // ok".
    const QString control = QStringLiteral("Чай") + QChar(0) + QStringLiteral("с") + QChar(0x17)
                            + QStringLiteral("лимоном\r\nok");
    QTest::newRow("control bytes") << control << QStringLiteral("Чай с лимоном ok")
                                   << QStringLiteral("Чай с лимоном ok") << QJsonArray();
    const QString injection = QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" <b> & <i>");
    // The text is expected back unchanged after the server's JSON is parsed, so quotes and
    // brackets stay part of the value.
    QTest::newRow("command-like text") << injection << injection << injection << QJsonArray();
    // One text meets two limits: 128 characters for the item's name and 64 for the cashier. Both
    // cuts are reported, cashier first.
    QTest::newRow("300 characters") << QString(300, QChar(0x0416)) << QString(128, QChar(0x0416))
                                    << QString(64, QChar(0x0416))
                                    << QJsonArray{QStringLiteral("cashierName"), QStringLiteral("items[0].name")};
}

void TstKassatkaDevice::saleTextsReachTheRegisterAndUnprintedOnesAreWarned()
{
    QFETCH(QString, text);
    QFETCH(QString, description);
    QFETCH(QString, person);
    QFETCH(QJsonArray, shortened);
    httptest::HttpServer server(httptest::HttpServer::Plain, 0, kassatkaTextsAddress());
    QVERIFY(server.isListening());
    server.route("POST", commandPath("Complex"), httptest::Reply::raw(200, R"({"Response":{"Error":0},"n":2})"));
    auto device = deviceFor(server);
    QVERIFY(settles(device->kktConnect()));
    auto sale = QSharedPointer<KassatkaDeviceSale>::create();
    sale->cashierName = text;
    static_cast<Kkt::ReceiptItem *>(sale->items.first())->name = text;
    // Text to be printed before the receipt doesn't stop the sale; it is skipped and reported in
    // the answer.
    sale->preItems << new Printing::Text(text);
    const QFuture<Answer> future = device->addTask(sale);
    QVERIFY(settles(future));
    QCOMPARE(future.result().errorCode, 0);
    const QJsonObject warnings = future.result().answer.object().value("warnings").toObject();
    // Compared as a JSON value, so a number or a string in place of true would fail.
    QCOMPARE(warnings.value("preTextNotPrinted"), QJsonValue(true));
    QVERIFY(!warnings.contains("postTextNotPrinted"));
    // toArray() gives an empty array for a missing key, so rows without cuts pass whether the key
    // is absent or empty.
    QCOMPARE(warnings.value("textShortened").toArray(), shortened);
    // The register's own fields must survive the adding of warnings.
    QCOMPARE(future.result().answer.object().value("n").toInt(), 2);

    const QList<QJsonObject> bodies = kassatkaBodies(server, "Complex");
    QCOMPARE(bodies.size(), 1);
    QCOMPARE(bodies.first().value("Person").toString(), person);
    QCOMPARE(bodies.first().value("Lines").toArray().first().toObject().value("Description").toString(), description);
}

// Creates an application object, as the requests, time-outs and waits here need a running event
// loop.
QTEST_MAIN(TstKassatkaDevice)
#include "tst_kassatkadevice.moc"
