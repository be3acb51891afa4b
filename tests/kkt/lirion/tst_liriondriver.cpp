/*
 * Runs LirionDriver, the device built on it and the library wrapper against the scripted library,
 * with no register attached. A typical test scripts an answer per task type, starts a connect or a
 * task, waits in the event loop for the signal or the future, then compares the result and the
 * requests the library received. Those requests show what was sent, in which order and how often,
 * which the driver's own result cannot. The drivers in the process share one script, so it is
 * reset before each test.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "kkt/lirion/liriondriver.h"
#include "kkt/lirion/lirionkktdevice.h"
#include "lirionscript.h"

namespace {

const char *const lirionCompleted = R"({"status":"completed","uri":"x"})";

QJsonObject lirionTaskObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class TstLirionDriver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void deviceUris_data();
    void deviceUris();
    void answers_data();
    void answers();
    void oneConfigureAtATime();
    void failedConfigure();
    void tasksAfterAnotherRegisterConfigured();
    void failedConfigureLeavesTheTaskUnsent();
    void exchangeWithoutText();
    void noLibrary();
    void libraryIsNeverSearchedByName();

private:
    LirionScript script;
};

void TstLirionDriver::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so none of them calls
    // through a null pointer of the script.
    QVERIFY(script.isValid());
}

void TstLirionDriver::init()
{
    // Qt Test calls init() before each test function and each data row, so request numbers start
    // again at 1 and no answer of an earlier test is left.
    script.reset();
}

// A serial port wins over a LAN address, a port that is no usable number falls back to 7778, and a
// baud rate may be text or a number. A baud rate alone names no device and gives an empty URI.
void TstLirionDriver::deviceUris_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("uri");

    QTest::newRow("serial and LAN") << QJsonObject{{"ComFile", "/dev/ttyS0"}, {"IPAddress", "10.0.0.5"}}
                                    << "serial:///dev/ttyS0?timeout=1500&protocol=v1&baudrate=115200";
    QTest::newRow("neither") << QJsonObject{{"BaudRate", "9600"}} << "";
    QTest::newRow("LAN, port abc") << QJsonObject{{"IPAddress", "10.0.0.5"}, {"IPPort", "abc"}}
                                   << "tcp://10.0.0.5:7778?timeout=30000&plain_transfer=auto";
    QTest::newRow("LAN, port too large") << QJsonObject{{"IPAddress", "10.0.0.5"}, {"IPPort", "99999999999"}}
                                         << "tcp://10.0.0.5:7778?timeout=30000&plain_transfer=auto";
    QTest::newRow("LAN, port 7000") << QJsonObject{{"IPAddress", "10.0.0.5"}, {"IPPort", "7000"}}
                                    << "tcp://10.0.0.5:7000?timeout=30000&plain_transfer=auto";
    QTest::newRow("baud rate as a number") << QJsonObject{{"ComFile", "/dev/ttyS0"}, {"BaudRate", 57600}}
                                           << "serial:///dev/ttyS0?timeout=1500&protocol=v1&baudrate=57600";
}

void TstLirionDriver::deviceUris()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QString, uri);

    // The folder is set outside the device and just around its construction. It is emptied before
    // the first check, because a failed check returns at once and would leave it set for later
    // tests.
    Kkt::setProgramLibraryFolder(LirionScript::folder());
    Lirion::KktDevice device(settings);
    Kkt::setProgramLibraryFolder(QString());
    QCOMPARE(device.driver().uri(), uri);

    if (!uri.isEmpty())
        return;
    // Without an address the device does not even try; the driver's
    // configure carries the empty URI (the library then searches).
    QSignalSpy errors(&device, &Kkt::IDevice::error);
    const QFuture<bool> connect = device.kktConnect();
    // The refusal is decided inside kktConnect(): the future is finished on return, with no event
    // loop run, and the error signal has already come.
    QVERIFY(connect.isFinished());
    QCOMPARE(connect.result(), false);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("ККТ не готов, возможно не заданы настройки"));
    QCOMPARE(script.requests().size(), 0);

    LirionDriver driver(nullptr, LirionScript::folder());
    driver.setComPort(QString());
    driver.setPort(0);
    QCOMPARE(driver.port(), 7778);
    QCOMPARE(lirionTaskObject(driver.configureTask()), (QJsonObject{{"type", "configure"}, {"uri", ""}}));
    QVERIFY(driver.configureTask().contains('\n'));
}

// Text passes through unchanged unless it says failed or is no JSON object; a missing status, or
// one that is an object, is not a failure. Unreadable or empty text gives code 0 with an empty
// answer, so at this level the code alone does not tell it from success. From execTask() the same
// text is expected as -1, as exchangeWithoutText() checks.
void TstLirionDriver::answers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString completed = R"({"status":"completed","fiscalParams":{"total":1}})";
    const QString statusless = R"({"deviceStatus":{"shift":"opened"}})";
    const QString objectStatus = R"({"status":{"notSentCount":0}})";
    QTest::newRow("completed") << completed << completed << 0 << "";
    QTest::newRow("no status") << statusless << statusless << 0 << "";
    QTest::newRow("status an object") << objectStatus << objectStatus << 0 << "";
    QTest::newRow("failed, Cyrillic") << R"({"status":"failed","code":32769,"message":"нет бумаги"})" << "" << 32769
                                      << "нет бумаги";
    QTest::newRow("not JSON") << "<html>" << "" << 0 << "";
    QTest::newRow("empty") << "" << "" << 0 << "";
}

void TstLirionDriver::answers()
{
    QFETCH(QString, text);
    QFETCH(QString, answer);
    QFETCH(int, code);
    QFETCH(QString, message);
    const LirionDriver::LirionAnswer read = LirionDriver::processAnswer(text);
    QCOMPARE(read.answer, answer);
    QCOMPARE(read.code, code);
    QCOMPARE(read.message, message);
}

void TstLirionDriver::oneConfigureAtATime()
{
    script.answer("configure", lirionCompleted);
    LirionDriver driver(nullptr, LirionScript::folder());
    driver.setIpAddress(QStringLiteral("10.0.1.1"));
    QSignalSpy changed(&driver, &LirionDriver::kktConnectedChanged);
    driver.connect();
    driver.connect();
    // Checked before the event loop has run, while the first connect() is still open; the second
    // call must not send another configure.
    QVERIFY(driver.connecting());
    QVERIFY(changed.wait(5000));
    // The wait above returns at the first signal; this pause lets a second configure or signal
    // show up before both are counted.
    lirionIdle(100);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toBool(), true);
    QVERIFY(driver.connected());
    QCOMPARE(script.types(), QStringList{"configure"});
    QCOMPARE(lirionTaskObject(script.requests().first()).value("uri").toString(),
             QStringLiteral("tcp://10.0.1.1:7778?timeout=30000&plain_transfer=auto"));
}

void TstLirionDriver::failedConfigure()
{
    script.answer("configure", R"({"status":"failed","code":32771,"message":"unable connect device"})");
    LirionDriver driver(nullptr, LirionScript::folder());
    driver.setComPort(QStringLiteral("/dev/ttyLirion"));
    QSignalSpy changed(&driver, &LirionDriver::kktConnectedChanged);
    driver.connect();
    QVERIFY(changed.wait(5000));
    // The signal comes for a failed configure too, with false, so a caller waiting on it gets an
    // answer either way.
    QCOMPARE(changed.first().first().toBool(), false);
    QVERIFY(!driver.connected());
    QVERIFY(!driver.connecting());
}

void TstLirionDriver::tasksAfterAnotherRegisterConfigured()
{
    script.answer("configure", lirionCompleted);
    // {n} is replaced by the request's number, counted over both drivers, so the answers below
    // prove the order: the configures are 1, 2 and 3, the reports 4 and 5.
    script.answer("reportX", R"({"status":"completed","n":{n}})");
    LirionDriver first(nullptr, LirionScript::folder());
    first.setIpAddress(QStringLiteral("10.0.2.1"));
    LirionDriver second(nullptr, LirionScript::folder());
    second.setIpAddress(QStringLiteral("10.0.2.2"));

    QSignalSpy firstChanged(&first, &LirionDriver::kktConnectedChanged);
    first.connect();
    QVERIFY(firstChanged.wait(5000));
    // The second connect starts after the first has finished, which fixes requests 1 and 2 and
    // leaves the library configured for the second register.
    QSignalSpy secondChanged(&second, &LirionDriver::kktConnectedChanged);
    second.connect();
    QVERIFY(secondChanged.wait(5000));

    // The first register's task follows the second's configure: its own
    // configure goes first, in the same turn; a second task needs none.
    const QFuture<LirionDriver::LirionAnswer> one = first.execTask(R"({"type":"reportX"})");
    const QFuture<LirionDriver::LirionAnswer> two = first.execTask(R"({"type":"reportX"})");
    QVERIFY(lirionWait(two));
    QVERIFY(one.isFinished());
    QCOMPARE(one.result().answer, QStringLiteral(R"({"status":"completed","n":4})"));
    QCOMPARE(two.result().answer, QStringLiteral(R"({"status":"completed","n":5})"));
    QCOMPARE(script.types(), (QStringList{"configure", "configure", "configure", "reportX", "reportX"}));
    // Index 2 is the third request, the repeated configure; it has to carry the first driver's
    // address, not the second's.
    QCOMPARE(lirionTaskObject(script.requests().at(2)).value("uri").toString(),
             QStringLiteral("tcp://10.0.2.1:7778?timeout=30000&plain_transfer=auto"));
}

void TstLirionDriver::failedConfigureLeavesTheTaskUnsent()
{
    script.answer("configure", R"({"status":"failed","code":32771,"message":"unable connect device"})");
    // Scripted to succeed, so a task sent in spite of the failed configure would show as a success
    // and as a second request.
    script.answer("openShift", R"({"status":"completed"})");
    LirionDriver driver(nullptr, LirionScript::folder());
    driver.setIpAddress(QStringLiteral("10.0.3.1"));
    // No connect() comes before: execTask() sends the configure itself, and the code and message
    // of its failure become the result of the task.
    const QFuture<LirionDriver::LirionAnswer> task = driver.execTask(R"({"type":"openShift"})");
    QVERIFY(lirionWait(task));
    QCOMPARE(task.result().code, 32771);
    QCOMPARE(task.result().message, QStringLiteral("unable connect device"));
    QCOMPARE(script.types(), QStringList{"configure"});

    // A configure that gives nothing fails the same way, with -1.
    script.reset();
    script.answer("openShift", R"({"status":"completed"})");
    // The failed configure is not remembered as done, so the same driver tries it again before
    // this task.
    const QFuture<LirionDriver::LirionAnswer> again = driver.execTask(R"({"type":"openShift"})");
    QVERIFY(lirionWait(again));
    QCOMPARE(again.result().code, LirionDriver::noAnswerCode);
    QCOMPARE(again.result().message, QStringLiteral("Нет ответа от драйвера ККТ"));
    QCOMPARE(script.types(), QStringList{"configure"});
}

void TstLirionDriver::exchangeWithoutText()
{
    script.answer("configure", lirionCompleted);
    script.answer("sell", "not json at all");
    LirionDriver driver(nullptr, LirionScript::folder());
    driver.setIpAddress(QStringLiteral("10.0.4.1"));
    // A task nobody answers, one whose answer is no JSON, and the library's
    // own -1 (outcome unknown): each a failure, never a success.
    for (const char *type : {"openShift", "sell"}) {
        // openShift has no scripted answer, so request returns 0; the answer to sell arrives but
        // is no JSON. The caller sees the same code and message for both.
        const QFuture<LirionDriver::LirionAnswer> task =
            driver.execTask(QStringLiteral(R"({"type":"%1"})").arg(QLatin1String(type)));
        QVERIFY(lirionWait(task));
        QCOMPARE(task.result().code, -1);
        QCOMPARE(task.result().message, QStringLiteral("Нет ответа от драйвера ККТ"));
    }
    // Here the -1 comes from the library with its own message, which must reach the caller in
    // place of the general no-answer text.
    script.answer("closeShift", R"({"status":"failed","code":-1,"message":"FNCloseCheckEx is failed"})");
    const QFuture<LirionDriver::LirionAnswer> unknown = driver.execTask(R"({"type":"closeShift"})");
    QVERIFY(lirionWait(unknown));
    QCOMPARE(unknown.result().code, -1);
    QCOMPARE(unknown.result().message, QStringLiteral("FNCloseCheckEx is failed"));
    // A failure without a code must not come out as code 0; it becomes -1 and keeps its message.
    script.answer("reportX", R"({"status":"failed","message":"odd"})");
    const QFuture<LirionDriver::LirionAnswer> codeless = driver.execTask(R"({"type":"reportX"})");
    QVERIFY(lirionWait(codeless));
    QCOMPARE(codeless.result().code, -1);
    QCOMPARE(codeless.result().message, QStringLiteral("odd"));
    // Each was sent once.
    QCOMPARE(script.types().count("sell"), 1);
    // A task with an unknown outcome may have been carried out, so a repeat could register it
    // twice.
    QCOMPARE(script.types().count("closeShift"), 1);
}

void TstLirionDriver::noLibrary()
{
    // With an empty folder there is no library to load; connect() still ends in the signal, and a
    // task ends with the same result as an unanswered one.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    LirionDriver driver(nullptr, empty.path());
    driver.setIpAddress(QStringLiteral("10.0.5.1"));
    QSignalSpy changed(&driver, &LirionDriver::kktConnectedChanged);
    driver.connect();
    QVERIFY(changed.wait(5000));
    QCOMPARE(changed.first().first().toBool(), false);
    const QFuture<LirionDriver::LirionAnswer> task = driver.execTask(R"({"type":"reportX"})");
    QVERIFY(lirionWait(task));
    QCOMPARE(task.result().code, -1);
    QCOMPARE(task.result().message, QStringLiteral("Нет ответа от драйвера ККТ"));
}

void TstLirionDriver::libraryIsNeverSearchedByName()
{
    // No folder, or a folder without the file: nothing is loaded, even
    // where the system's library search would find one.
    LirionLibraryWrapper none{QString()};
    QVERIFY(!none.isLoaded());
    // A call without a library gives the zero value of its return type, here 0, which is also what
    // request returns when there is no answer.
    QCOMPARE(none.call<int>("request", "{}"), 0);
    QTemporaryDir empty;
    LirionLibraryWrapper missing(empty.path());
    QVERIFY(!missing.isLoaded());
    QCOMPARE(missing.call<bool>("response", static_cast<char *>(nullptr)), false);

    // A file cut short, or a link to the library elsewhere: never handed to
    // the loader (a cut file would fault the process inside it).
    const QString whole = QDir(LirionScript::folder()).absoluteFilePath("libclassic_json_tarnekx.so");
    QFile original(whole);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QTemporaryDir cut;
    QFile cutFile(QDir(cut.path()).absoluteFilePath("libclassic_json_tarnekx.so"));
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    QCOMPARE(cutFile.write(original.read(4096)), qint64(4096));
    // QFile buffers writes; closing hands the 4096 bytes to the file before the wrapper looks at
    // it.
    cutFile.close();
    LirionLibraryWrapper damaged(cut.path());
    QVERIFY(!damaged.isLoaded());
    QCOMPARE(damaged.call<int>("request", "{}"), 0);
    QTemporaryDir linked;
    // The target is the intact library, so the refusal below is due to the link alone.
    QVERIFY(QFile::link(whole, QDir(linked.path()).absoluteFilePath("libclassic_json_tarnekx.so")));
    LirionLibraryWrapper link(linked.path());
    QVERIFY(!link.isLoaded());
    QCOMPARE(link.call<int>("request", "{}"), 0);

    // The counterpart of the refusals above: a whole, plain file is loaded, and a name it does not
    // export gives 0 as well.
    LirionLibraryWrapper scripted(LirionScript::folder());
    QVERIFY(scripted.isLoaded());
    QCOMPARE(scripted.path(), QDir(LirionScript::folder()).absoluteFilePath("libclassic_json_tarnekx.so"));
    QCOMPARE(scripted.call<int>("unknown", "{}"), 0);
    QCOMPARE(script.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TstLirionDriver)
#include "tst_liriondriver.moc"
