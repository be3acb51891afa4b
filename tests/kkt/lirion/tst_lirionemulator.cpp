// The Lirion register device over the built driver library, against the
// register emulator of the driver library's tests (127.0.0.1 or a
// pseudo-terminal).
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include "../printing/printingtestdocument.h"
#include "emulator.h"
#include "memorykktlist.h"
#include "memoryprinterlist.h"
#include "printedpicture.h"
#include "tarnek/codepages.h"

#include "kkt/device/factorypasswords.h"
#include "kkt/lirion/lirionanswereparser.h"
#include "kkt/lirion/lirionkktdevice.h"
#include "kkt/printing/kktprinter.h"
#include "kkt/printing/primitives.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"

using PromiseAnswer = Kkt::IDevice::PromiseAnswer;

namespace {

// Every Qt message of the test, to look for secrets in.
QMutex lirionMessagesLock;
// Messages can arrive from any thread, so the list is touched only under lirionMessagesLock. It
// grows over the whole run, except that maskedPasswordIsPutBack() empties it before the task whose
// messages it checks.
QStringList lirionMessages;
// What qInstallMessageHandler() returned in initTestCase(). It may be null, hence the check before
// the call in lirionCaptureMessage(), and cleanupTestCase() hands it back to Qt.
QtMessageHandler lirionPreviousHandler = nullptr;

void lirionCaptureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The inner block releases the lock before the message is passed on. QMutex is not
        // recursive, so a previous handler that logged something itself would otherwise deadlock
        // here.
        QMutexLocker lock(&lirionMessagesLock);
        lirionMessages << text;
    }
    if (lirionPreviousHandler)
        lirionPreviousHandler(type, context, text);
}

// Copies the bytes as they are, with no change of encoding, so it suits digits and other ASCII
// text. Cyrillic text goes through lirionCp866() instead.
kktemu::Bytes lirionBytes(const std::string &text)
{
    return kktemu::Bytes(text.begin(), text.end());
}

// Takes UTF-8, as the string literals here and QString::toStdString() give it. Each Cyrillic
// letter, two bytes in UTF-8, becomes one byte.
kktemu::Bytes lirionCp866(const std::string &utf8)
{
    return lirionBytes(tarnek::utf8ToCp866(utf8));
}

// Builds one block: the tag in two bytes, the length in two bytes, both low byte first, then the
// value. Tag 1062 (0x0426) with the value {0x11} gives 26 04 01 00 11. The value's length must fit
// in 16 bits, as higher bits are dropped.
kktemu::Bytes lirionTlv(std::uint16_t tag, const kktemu::Bytes &value)
{
    kktemu::Bytes out = {static_cast<std::uint8_t>(tag & 0xFF), static_cast<std::uint8_t>(tag >> 8),
                         static_cast<std::uint8_t>(value.size() & 0xFF), static_cast<std::uint8_t>(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// A registered register with its registration report and an FN number of
// the test's choosing.
std::unique_ptr<kktemu::Emulator> lirionEmulator(kktemu::Link link, const std::string &fnNumber)
{
    kktemu::Options options;
    options.protocol = kktemu::Protocol::V1;
    options.link = link;
    auto emulator = std::make_unique<kktemu::Emulator>(options);
    emulator->update([&fnNumber](kktemu::State &s) {
        // The values below are the ones scanFillsTheRow() expects in the device's fields, so a
        // change here needs the same change there.
        auto &tags = s.fn.registrationTags;
        tags[{1, 1048}] = lirionTlv(1048, lirionCp866("ООО Ромашка"));
        // Ten digits padded with two spaces to twelve characters. The scan is expected to keep the
        // spaces.
        tags[{1, 1018}] = lirionTlv(1018, lirionBytes("7712345678  "));
        tags[{1, 1009}] = lirionTlv(1009, lirionCp866("г. Москва, ул. Тестовая, д. 1"));
        // 0x11 has bits 0 and 4 set, and the scan test expects it to come out as two taxation
        // types, "osn" and "esn".
        tags[{1, 1062}] = lirionTlv(1062, {0x11});
        tags[{1, 1037}] = lirionTlv(1037, lirionBytes("0000000001012345"));
        tags[{1, 1046}] = lirionTlv(1046, lirionCp866("ОФД Тест"));
        s.fn.number = lirionBytes(fnNumber);
    });
    return emulator;
}

// The keys decide how the device connects: a ComFile for the pseudo-terminal, an address and port
// for TCP. Both the path and the port are read from the running emulator, so it must exist before
// its settings are made.
QJsonObject lirionSettingsOf(const kktemu::Emulator &emulator, kktemu::Link link)
{
    if (link == kktemu::Link::Pty)
        return QJsonObject{{"type", "lirion"}, {"name", "Lirion pty"}, {"ComFile", QString::fromStdString(emulator.ptyPath())}};
    return QJsonObject{{"type", "lirion"},
                       {"name", "Lirion tcp"},
                       {"IPAddress", "127.0.0.1"},
                       {"IPPort", QString::number(emulator.port())}};
}

// Waits by running this thread's event loop in slices of up to 10 ms, so queued signals and events
// the task may depend on are still delivered. A blocking wait on the future would hold them up.
// Gives up after `ms` milliseconds and returns false.
template<typename T>
bool lirionWait(const QFuture<T> &future, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A cancelled future is finished but may hold no result. Asking for the count as well means
    // that after true the caller can read result().
    return future.isFinished() && future.resultCount() > 0;
}

QSharedPointer<Kkt::CustomTask> lirionCustom(const QJsonObject &body)
{
    auto task = QSharedPointer<Kkt::CustomTask>::create(body, QStringLiteral("repeat"));
    task->journal = false;
    return task;
}

// A one-line cash sale of `amount` kopecks.
class LirionEmulatorSale : public Kkt::BaseSellTask
{
public:
    // Price, line total and payment are all the same amount with a quantity of one, so the receipt
    // adds up and is paid exactly, with no change. An amount of 15050 is a sale of 150.50 roubles.
    explicit LirionEmulatorSale(qint64 amount)
    {
        type = TYPE_FULL;
        taxation = QStringLiteral("osn");
        cashierName = QStringLiteral("Кассир");
        auto *line = new Kkt::ReceiptItem();
        line->name = QStringLiteral("Чай");
        line->price_amount = amount;
        line->total_amount = amount;
        line->quantity = 1;
        line->vat = QStringLiteral("vat20");
        line->measurement_code = 796;
        line->payment_object = 1;
        items << line;
        payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, amount};
    }
};

// Puts the emulator straight into an open shift, without a task of the device. The sale tests call
// it before they add a sale; saleGivesTheRegistersFiscalData() looks for the session number 7 in
// the answer.
void lirionOpenShift(kktemu::Emulator &emulator)
{
    emulator.update([](kktemu::State &s) {
        s.mode = kktemu::ModeShiftOpen;
        s.sessionNumber = 7;
        s.receiptNumber = 3;
        s.documentNumber = 41;
    });
}

// Counts the commands in the emulator's log that came with the given kind of password. Entries of
// other kinds are passed over, and emulator.clearLog() beforehand limits the count to what
// follows.
std::size_t lirionCommandsWith(const kktemu::Emulator &emulator, kktemu::PasswordUse use)
{
    std::size_t count = 0;
    for (const kktemu::LogEntry &entry : emulator.log())
        count += entry.kind == kktemu::LogEntry::Kind::Command && entry.password == use;
    return count;
}

// The value of the first tag `tag` among a receipt's TLV blocks, or none.
std::optional<kktemu::Bytes> lirionTagValue(const kktemu::ClosedReceipt &receipt, std::uint16_t tag)
{
    // Reads the layout lirionTlv() writes. Tag 1021 is 0x03FD, so its block starts FD 03. Blocks
    // shorter than the four header bytes are skipped, which also keeps the two index reads in
    // range, and the value is everything after the header.
    for (const kktemu::Bytes &block : receipt.tlv) {
        if (block.size() >= 4 && (block[0] | block[1] << 8) == tag)
            return kktemu::Bytes(block.begin() + 4, block.end());
    }
    return std::nullopt;
}

// The text of a printed line: the register pads it with zero bytes.
QByteArray lirionPrintedText(const kktemu::PrintedItem &item)
{
    // The size is passed explicitly so that the zero padding is copied too; the cut at the first
    // zero is made below. A line without any zero byte is returned whole.
    const QByteArray data(reinterpret_cast<const char *>(item.data.data()), qsizetype(item.data.size()));
    const qsizetype end = data.indexOf('\0');
    return end < 0 ? data : data.left(end);
}

// The expected bytes are compared with what the register holds, so `text` should already be the
// text as held: a character the code page lacks is written as "?" by the caller.
QByteArray lirionCp1251(const QString &text)
{
    const std::string bytes = tarnek::toDeviceText(text.toStdString(), 0);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

// Each test starts its own emulator and its own device, so registers' states do not carry over
// from one test to the next. What they do share is the driver library with its log file, and the
// captured Qt messages. Slots ending in _data supply the rows for the test of the same name.
class TstLirionEmulator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void scanFillsTheRow_data();
    void scanFillsTheRow();
    void taskWithoutBodyFails();
    void maskedPasswordIsPutBack();
    void twoRegistersInterleaved();
    void saleGivesTheRegistersFiscalData();
    void lostSaleAnswerIsNeverResent();
    void twoRegistersSellInTurn();
    void ofdDiagnosticsOfTheLibrary();
    void textsArriveAsWritten_data();
    void textsArriveAsWritten();
    void longCashierAndNameAreShortened();
    void ticketIntoAnOpenReceiptIsNotPrinted();
    void printerListReadAgainWhileTheRegisterPrints();
    void transparentLogoPrintsItsInk();

private:
    // Holds the library's log for the whole run. It is a member so that the folder outlives every
    // test and is still there when maskedPasswordIsPutBack() reads the log; it is removed with the
    // test object.
    QTemporaryDir logDir;
};

void TstLirionEmulator::initTestCase()
{
    QVERIFY(logDir.isValid());
    // The library reads its log settings when it starts, on the first task.
    qputenv("TARNEK_LOG_PATH", logDir.filePath("tarnek.log").toLocal8Bit());
    // The folder comes from the build as a macro that must be a string literal, since
    // QStringLiteral pastes a prefix onto it.
    Kkt::setProgramLibraryFolder(QStringLiteral(NV_LIRION_LIBRARY_DIR));
    lirionPreviousHandler = qInstallMessageHandler(lirionCaptureMessage);
}

// Undoes the process-wide settings of initTestCase(): first the message handler, then the library
// folder.
void TstLirionEmulator::cleanupTestCase()
{
    qInstallMessageHandler(lirionPreviousHandler);
    Kkt::setProgramLibraryFolder(QString());
}

// The link travels as an int and is cast back in the test. The same expectations are then checked
// over both links.
void TstLirionEmulator::scanFillsTheRow_data()
{
    QTest::addColumn<int>("link");
    QTest::newRow("tcp") << int(kktemu::Link::Tcp);
    QTest::newRow("pty") << int(kktemu::Link::Pty);
}

void TstLirionEmulator::scanFillsTheRow()
{
    QFETCH(int, link);
    const auto emulator = lirionEmulator(kktemu::Link(link), "9999000000000042");
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link(link)));
    // Has to be connected before the scan starts, or signals sent early in it would be missed by
    // the count below.
    QSignalSpy changed(&device, &Kkt::IDevice::changed);
    const QFuture<bool> scan = device.scanKktSettings();
    QVERIFY(lirionWait(scan));
    QCOMPARE(scan.result(), true);

    // The model, the serial number and the values from the shift state on are not set by
    // lirionEmulator(): they are the emulator's own defaults. The others come from the
    // registration tags and the FN number given above.
    QCOMPARE(device.model_name, QStringLiteral("ЭМУЛЯТОР ВЕЛКОР-Ф"));
    QCOMPARE(device.serial_number, QStringLiteral("0012008800420051"));
    QCOMPARE(device.fn_number, QStringLiteral("9999000000000042"));
    QCOMPARE(device.registration_number, QStringLiteral("0000000001012345"));
    QCOMPARE(device.organization_name, QStringLiteral("ООО Ромашка"));
    QCOMPARE(device.organization_inn, QStringLiteral("7712345678  "));
    QCOMPARE(device.organization_address, QStringLiteral("г. Москва, ул. Тестовая, д. 1"));
    QCOMPARE(device.ofd_name, QStringLiteral("ОФД Тест"));
    QCOMPARE(device.taxation_types, (QJsonArray{"osn", "esn"}));
    QCOMPARE(device.shiftStateName(), QStringLiteral("closed"));
    QCOMPARE(device.receiptLineLengthPix(), 576);
    QCOMPARE(device.fnLivePhase(), QStringLiteral("fiscalMode"));
    QCOMPARE(device.not_sent_count, qint64(2));
    // The row is announced in steps while the scan runs, so at least five signals are asked for
    // rather than an exact number.
    QVERIFY(changed.size() >= 5);
    QVERIFY(device.kktConnected());
}

void TstLirionEmulator::taskWithoutBodyFails()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000001");
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    // The cash drawer has no task: {} goes out and the library refuses it.
    const QFuture<PromiseAnswer> drawer = device.addTask(QSharedPointer<Kkt::OpenCashDrawTask>::create());
    QVERIFY(lirionWait(drawer));
    // The library's refusal has to reach the caller as an ordinary finished answer with its code
    // and text, not as a future that stays open.
    QCOMPARE(drawer.result().errorCode, 32769);
    QCOMPARE(drawer.result().error, QStringLiteral("type is not defined"));
}

void TstLirionEmulator::maskedPasswordIsPutBack()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000002");
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    // Connecting first and then clearing the emulator's log leaves only the commands of the
    // repeated task to be counted. Otherwise the passwords used while connecting would satisfy the
    // check by themselves.
    const QFuture<bool> connect = device.kktConnect();
    QVERIFY(lirionWait(connect));
    emulator->clearLog();
    {
        QMutexLocker lock(&lirionMessagesLock);
        lirionMessages.clear();
    }

    // A journalled body, masked, repeated.
    const QFuture<PromiseAnswer> status =
        device.addTask(lirionCustom(QJsonObject{{"type", "getDeviceStatus"}, {"password", "***"}}));
    QVERIFY(lirionWait(status));
    QCOMPARE(status.result().errorCode, 0);
    QCOMPARE(status.result().answer.object().value("deviceStatus").toObject().value("shift").toString(),
             QStringLiteral("closed"));
    // The first count shows that the real password reached the register in place of "***"; the
    // second that the mask itself was not sent as a password, not even once before a correct one.
    QVERIFY(lirionCommandsWith(*emulator, kktemu::PasswordUse::SysAdmin) > 0);
    QCOMPARE(lirionCommandsWith(*emulator, kktemu::PasswordUse::Wrong), std::size_t(0));

    // No log line shows it: neither ours nor the library's.
    const QString password = QString::number(Kkt::factoryPasswords().sysAdminPassword);
    // The password is searched for together with its key, since its bare digits could turn up in a
    // log by chance. The two forms cover JSON written without and with a space after the colon.
    const QStringList forms{QStringLiteral("\"password\":") + password, QStringLiteral("\"password\": ") + password};
    {
        // The lock is held for the whole loop because another thread may still append. A failed
        // check returns from the test, and the locker then releases the mutex.
        QMutexLocker lock(&lirionMessagesLock);
        for (const QString &line : std::as_const(lirionMessages))
            for (const QString &form : forms)
                QVERIFY2(!line.contains(form), qPrintable(line));
    }
    QFile log(logDir.filePath("tarnek.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // These two checks give the search below its meaning: the log does contain this task and its
    // masked password, so finding no real one is not due to an empty or wrong file.
    QVERIFY(text.contains(QStringLiteral("getDeviceStatus")));
    QVERIFY(text.contains(QStringLiteral("\"password\":\"***\"")));
    for (const QString &form : forms)
        QVERIFY(!text.contains(form));
}

void TstLirionEmulator::twoRegistersInterleaved()
{
    const auto first = lirionEmulator(kktemu::Link::Tcp, "9999000000000011");
    const auto second = lirionEmulator(kktemu::Link::Tcp, "9999000000000022");
    Lirion::KktDevice one(lirionSettingsOf(*first, kktemu::Link::Tcp));
    Lirion::KktDevice two(lirionSettingsOf(*second, kktemu::Link::Tcp));

    // Each connects once; then their tasks alternate, every one reaching
    // its own register.
    const QFuture<bool> connectOne = one.kktConnect();
    const QFuture<bool> connectTwo = two.kktConnect();
    QVERIFY(lirionWait(connectOne));
    QVERIFY(lirionWait(connectTwo));
    const QJsonObject fnInfo{{"type", "getFnInfo"}, {"password", Kkt::factoryPasswords().sysAdminPassword}};
    QList<QFuture<PromiseAnswer>> ones;
    QList<QFuture<PromiseAnswer>> twos;
    // The answers are not awaited here, so three tasks per device are under way or queued while
    // the other device has its own. A mix-up between the two connections would show as the other
    // register's serial below.
    for (int round = 0; round < 3; ++round) {
        ones << one.addTask(lirionCustom(fnInfo));
        twos << two.addTask(lirionCustom(fnInfo));
    }
    for (int round = 0; round < 3; ++round) {
        QVERIFY(lirionWait(ones.at(round)));
        QVERIFY(lirionWait(twos.at(round)));
        QCOMPARE(ones.at(round).result().answer.object().value("serial").toString(), QStringLiteral("9999000000000011"));
        QCOMPARE(twos.at(round).result().answer.object().value("serial").toString(), QStringLiteral("9999000000000022"));
    }
}

void TstLirionEmulator::saleGivesTheRegistersFiscalData()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000004");
    lirionOpenShift(*emulator);
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    const QFuture<PromiseAnswer> sale = device.addTask(QSharedPointer<LirionEmulatorSale>::create(15050));
    QVERIFY(lirionWait(sale));
    QCOMPARE(sale.result().errorCode, 0);

    // A copy taken once the sale is done, so the checks below all look at the same moment.
    const kktemu::State state = emulator->state();
    QCOMPARE(state.closedReceipts.size(), std::size_t(1));
    const kktemu::ClosedReceipt &receipt = state.closedReceipts.front();
    QCOMPARE(receipt.total, std::uint64_t(15050));
    // The answer goes through the parser, and its fields are then compared with what the emulator
    // recorded for the receipt. This ties the library's answer to the register's state instead of
    // to fixed numbers.
    const SellAnswerData data = LirionAnswereParser().sellAnswereParser(sale.result().answer.object());
    QCOMPARE(data.documentNumber, int(receipt.documentNumber));
    QCOMPARE(data.fiscalSign, QString::number(receipt.fiscalSign));
    // Still in kopecks: the parser does not turn 15050 into 150.50.
    QCOMPARE(data.total, 15050.0);
    // The session number set by lirionOpenShift().
    QCOMPARE(data.shiftNumber, 7);
    QVERIFY(data.dateTime > 0);
}

void TstLirionEmulator::lostSaleAnswerIsNeverResent()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000005");
    lirionOpenShift(*emulator);
    // Breaks the connection once, part of the way through the answer to command 0xFF45. The
    // register has carried the command out by then, but the driver does not get the whole answer.
    emulator->setFaultFor(0xFF45, kktemu::Fault::CloseMidAnswer, 1);
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    QSignalSpy executed(&device, &Kkt::IDevice::_taskExecuted);
    const QFuture<PromiseAnswer> sale = device.addTask(QSharedPointer<LirionEmulatorSale>::create(5000));
    QVERIFY(lirionWait(sale));
    // The library settles the lost answer from the register, which closed
    // the receipt: the sale succeeds, is not sent again and is not marked.
    QCOMPARE(sale.result().errorCode, 0);
    QVERIFY(!sale.result().outcomeUnknown);
    QCOMPARE(emulator->state().closedReceipts.size(), std::size_t(1));
    // Keeps the event loop running for another 1.5 seconds, so that a late repeat of the command
    // has time to reach the emulator. Checked at once, the count of one would prove little.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCOMPARE(emulator->commandCount(0xFF45), std::size_t(1));
    // Settled, so nothing more is needed of the register.
    QCOMPARE(executed.size(), 1);
}

void TstLirionEmulator::twoRegistersSellInTurn()
{
    const auto first = lirionEmulator(kktemu::Link::Tcp, "9999000000000031");
    const auto second = lirionEmulator(kktemu::Link::Tcp, "9999000000000032");
    lirionOpenShift(*first);
    lirionOpenShift(*second);
    Lirion::KktDevice one(lirionSettingsOf(*first, kktemu::Link::Tcp));
    Lirion::KktDevice two(lirionSettingsOf(*second, kktemu::Link::Tcp));
    QList<QFuture<PromiseAnswer>> sales;
    // The amount tells both the device and the round: 100 and 101 belong to the first, 200 and 201
    // to the second. A receipt sent to the wrong register, or out of order, shows in the totals
    // below.
    for (int round = 0; round < 2; ++round) {
        sales << one.addTask(QSharedPointer<LirionEmulatorSale>::create(100 + round));
        sales << two.addTask(QSharedPointer<LirionEmulatorSale>::create(200 + round));
    }
    for (const QFuture<PromiseAnswer> &sale : std::as_const(sales)) {
        QVERIFY(lirionWait(sale));
        QCOMPARE(sale.result().errorCode, 0);
    }
    // Each register closed only its own device's receipts.
    const auto totals = [](const kktemu::Emulator &emulator) {
        QList<quint64> out;
        for (const kktemu::ClosedReceipt &receipt : emulator.state().closedReceipts)
            out << receipt.total;
        return out;
    };
    QCOMPARE(totals(*first), (QList<quint64>{100, 101}));
    QCOMPARE(totals(*second), (QList<quint64>{200, 201}));
}

void TstLirionEmulator::ofdDiagnosticsOfTheLibrary()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000003");
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    const QFuture<QJsonObject> diagnostics = device.ofdDiagnostics();
    QVERIFY(lirionWait(diagnostics));
    const QJsonObject flat = diagnostics.result();
    // These keys must be present with a null value, unlike dataForSendIsEmpty, which must be
    // absent altogether. The key doubles as the failure message, to tell which pass of the loop
    // failed.
    for (const char *key : {"documentNumber", "fnCommandCode", "lastSuccessConnectionDateTime", "lastSuccessKeysUpdate"}) {
        QVERIFY2(flat.contains(key) && flat.value(key).isNull(), key);
    }
    QVERIFY(!flat.contains("dataForSendIsEmpty"));
    QCOMPARE(flat.value("notSentCount").toInt(), 2);
    QCOMPARE(flat.value("notSentFirstDocNumber").toInt(), 11);
    QCOMPARE(flat.value("fnDescription").toString(), QStringLiteral("Нет ошибок"));
}

void TstLirionEmulator::textsArriveAsWritten_data()
{
    QTest::addColumn<QString>("text");
    // What the register holds, in Windows-1251 (the name and the printed
    // line) and so in the cashier's tag (code page 866).
    QTest::addColumn<QString>("held");
    // The emoji takes two UTF-16 units in a QString, yet one "?" is expected for it, so
    // replacement has to go by whole characters.
    QTest::newRow("emoji") << QStringLiteral("Пицца 🍕 ok") << QStringLiteral("Пицца ? ok");
    QTest::newRow("outside Windows-1251") << QStringLiteral("Crème ā 中 ş ok") << QStringLiteral("Cr?me ? ? ? ok");
    // The zero, the 0x17 and the tab each become one space. A zero let through would also end the
    // printed line early: lirionPrintedText() would return just the first word.
    QTest::newRow("control bytes") << (QStringLiteral("Чай") + QChar(0) + QStringLiteral("с") + QChar(0x17) + QStringLiteral("лимоном\tok"))
                                   << QStringLiteral("Чай с лимоном ok");
    // Quotes, angle brackets and ampersands have to arrive unchanged, neither escaped nor taken as
    // markup on the way to the register.
    QTest::newRow("command-like text") << QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" it's <b> & <i>")
                                       << QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" it's <b> & <i>");
}

// Sends one text along three routes in a single sale: as the cashier's name, as the item's name
// and as a line printed before the receipt. Each is then read back from its own place in the
// emulator's state and compared in that place's code page.
void TstLirionEmulator::textsArriveAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, held);
    const auto emulator = lirionEmulator(kktemu::Link::Pty, "9999000000000031");
    lirionOpenShift(*emulator);
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Pty));
    auto sale = QSharedPointer<LirionEmulatorSale>::create(1000);
    sale->cashierName = text;
    // The sale's constructor puts exactly one ReceiptItem into the list, which is what makes the
    // cast and first() valid.
    static_cast<Kkt::ReceiptItem *>(sale->items.first())->name = text;
    sale->preItems << new Printing::Text(text);
    const QFuture<PromiseAnswer> done = device.addTask(sale);
    QVERIFY(lirionWait(done));
    QCOMPARE(done.result().errorCode, 0);
    // Replacing characters is not reported: a warning is expected when a text is shortened, as in
    // longCashierAndNameAreShortened(). The whole answer is printed if the check fails.
    QVERIFY2(!done.result().answer.object().contains("warnings"), done.result().answer.toJson().constData());

    const kktemu::State state = emulator->state();
    QCOMPARE(state.closedReceipts.size(), std::size_t(1));
    const kktemu::ClosedReceipt &receipt = state.closedReceipts.front();
    QCOMPARE(receipt.operations.size(), std::size_t(1));
    const kktemu::Bytes &name = receipt.operations.front().text;
    // Compared at full length, without the cut at a zero byte that printed lines need, so any
    // padding in the name would fail the test.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(name.data()), qsizetype(name.size())), lirionCp1251(held));
    const std::optional<kktemu::Bytes> cashier = lirionTagValue(receipt, 1021);
    QVERIFY(cashier.has_value());
    QCOMPARE(*cashier, lirionCp866(held.toStdString()));
    QVERIFY(!state.printed.empty());
    QCOMPARE(lirionPrintedText(state.printed.front()), lirionCp1251(held));
    // No byte below 0x20 of the data reached a field.
    for (const std::uint8_t byte : name)
        QVERIFY(byte >= 0x20);
    for (const std::uint8_t byte : *cashier)
        QVERIFY(byte >= 0x20);
}

void TstLirionEmulator::longCashierAndNameAreShortened()
{
    const auto emulator = lirionEmulator(kktemu::Link::Pty, "9999000000000032");
    lirionOpenShift(*emulator);
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Pty));
    auto sale = QSharedPointer<LirionEmulatorSale>::create(1000);
    // A different letter for each field, so that swapped values would be noticed. Both letters
    // take one byte in their code page, so the lengths count characters and bytes alike: of 300,
    // the cashier keeps 64 and the item name 128.
    sale->cashierName = QString(300, QChar(0x041A));
    static_cast<Kkt::ReceiptItem *>(sale->items.first())->name = QString(300, QChar(0x0429));
    const QFuture<PromiseAnswer> done = device.addTask(sale);
    QVERIFY(lirionWait(done));
    QCOMPARE(done.result().errorCode, 0);
    // The sale still succeeds with error code 0. The shortened fields are named in the warnings,
    // the cashier first and then the item by its index.
    QCOMPARE(done.result().answer.object().value("warnings").toObject().value("textShortened").toArray(),
             (QJsonArray{QStringLiteral("cashierName"), QStringLiteral("items[0].name")}));

    const kktemu::State state = emulator->state();
    QCOMPARE(state.closedReceipts.size(), std::size_t(1));
    const kktemu::ClosedReceipt &receipt = state.closedReceipts.front();
    const kktemu::Bytes &name = receipt.operations.front().text;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(name.data()), qsizetype(name.size())),
             lirionCp1251(QString(128, QChar(0x0429))));
    const std::optional<kktemu::Bytes> cashier = lirionTagValue(receipt, 1021);
    QVERIFY(cashier.has_value());
    QCOMPARE(*cashier, lirionCp866(QString(64, QChar(0x041A)).toStdString()));
}

// A kitchen ticket through a Lirion register used as a kitchen printer,
// with a customer's sale receipt open on it: nothing is printed, the ticket
// is reported not printed with the library's reason, and the receipt stays
// open as it was. Once the receipt is gone the same ticket prints.
void TstLirionEmulator::ticketIntoAnOpenReceiptIsNotPrinted()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000007");
    lirionOpenShift(*emulator);
    emulator->update([](kktemu::State &s) {
        // The low four bits hold the mode and the bits above them the kind of receipt, here a
        // sale. The open receipt is written into the state directly, as if someone else's sale
        // were in progress.
        s.mode = kktemu::ModeReceipt | (kktemu::Sale << 4);
        kktemu::Operation line;
        line.quantity = 1000000;
        line.price = 15050;
        line.sum = 15050;
        line.department = 1;
        line.text = lirionBytes("Tea");
        s.operations = {line};
    });
    printtest::MemoryKktList kkts;
    auto *device = new Lirion::KktDevice(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    // The printer finds its register in the list by this uuid, so it must equal the kkt_uuid given
    // below.
    device->uuid = QStringLiteral("lirion-kitchen");
    kkts.add(device);
    // Declared after the list it is given a pointer to, so it is destroyed before that list.
    Printing::KktPrinter printer(QJsonObject{{"type", "kkt"},
                                             {"name", "Кухня"},
                                             {"kkt_uuid", "lirion-kitchen"},
                                             {"type_print", "text"}},
                                 &kkts);
    QSignalSpy finished(&printer, &Printing::IPrinterDevice::printingFinished);
    QStringList reasons;
    // The reason is read at the moment the signal arrives and kept, because the same printer is
    // used for a second ticket later.
    connect(&printer, &Printing::IPrinterDevice::printingFinished, this,
            [&printer, &reasons] { reasons << printer.failureReason(); });
    QSignalSpy executed(device, &Kkt::IDevice::_taskExecuted);
    // Builds a new document for each call, so the second print does not depend on what the first
    // did with its document.
    const auto ticket = [] {
        auto document = QSharedPointer<PrintingTestDocument>::create(Printing::DocDepartment);
        document->add(new Printing::Text(QStringLiteral("Borscht x2")));
        return document;
    };

    printer.print(ticket());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // The second argument of the signal tells whether the ticket was printed.
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    // The printer's failure says why, as the kitchen is told it.
    QCOMPARE(reasons.value(0), QStringLiteral("a receipt is open on the register"));
    QTRY_COMPARE_WITH_TIMEOUT(executed.size(), 1, 30000);
    QCOMPARE(executed.at(0).at(2).toInt(), 74);
    QCOMPARE(executed.at(0).at(3).toString(), QStringLiteral("a receipt is open on the register"));
    const kktemu::State state = emulator->state();
    QVERIFY(state.printed.empty());
    // Neither the command for a text line nor the one that ends a document was sent at all, so the
    // refusal came before any printing rather than halfway through.
    QCOMPARE(emulator->commandCount(0x2F), std::size_t(0));
    QCOMPARE(emulator->commandCount(0x53), std::size_t(0));
    QVERIFY(state.receiptOpen());
    // The receipt is as it was: still open, with its single line, and not closed.
    QCOMPARE(state.operations.size(), std::size_t(1));
    QCOMPARE(emulator->commandCount(0x88), std::size_t(0));
    QVERIFY(state.closedReceipts.empty());

    // The receipt's own task ended it: the next ticket prints.
    emulator->update([](kktemu::State &s) {
        s.mode = kktemu::ModeShiftOpen;
        s.operations.clear();
    });
    printer.print(ticket());
    // The spy keeps the first signal, so the second ticket brings the count to two and its result
    // is at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    QCOMPARE(finished.at(1).at(1).toBool(), true);
    const kktemu::State after = emulator->state();
    QVERIFY(!after.printed.empty());
    QCOMPARE(lirionPrintedText(after.printed.front()), QByteArray("Borscht x2"));
}

// The printer list read again (a sync of the printers' table) while a slow
// register (300 ms a command) still prints a pre-check: the job waits for the
// register and ends with its answer, printed by that printer; the register
// printed each line once and nothing of it again.
void TstLirionEmulator::printerListReadAgainWhileTheRegisterPrints()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000061");
    printtest::MemoryKktList kkts;
    auto *device = new Lirion::KktDevice(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    device->uuid = QStringLiteral("lirion-1");
    kkts.add(device);
    printtest::MemoryPrinterList printers(&kkts);
    printers.setRow(printtest::kktPrinterRow(QStringLiteral("p1"), QStringLiteral("lirion-1"), QStringLiteral("text")));
    printers.update();
    QVERIFY(lirionWait(device->kktConnect()));
    // Set only after the connection is made, so the delay slows the printing and not the
    // connecting. It lasts until clearFaults() below.
    emulator->setFault(kktemu::Fault::AnswerDelay, -1, 300);

    auto document = QSharedPointer<PrintingTestDocument>::create(Printing::DocPredCheck);
    QList<QByteArray> lines;
    for (int i = 1; i <= 8; ++i) {
        // Numbered lines make a missing, repeated or misplaced one visible when the whole list is
        // compared at the end.
        lines << QByteArray("Line ") + QByteArray::number(i);
        document->add(new Printing::Text(QString::fromLatin1(lines.last())));
    }
    const QFuture<Printing::PrintOutcome> outcome = printers.printDocumentOutcome(document);
    // Waits for the first line to be on paper, so that the list is read again in the middle of the
    // job and not before it starts.
    QTRY_VERIFY_WITH_TIMEOUT(!emulator->state().printed.empty(), 30000);

    // A QPointer turns null when its object is deleted. It is used further down to see that the
    // replaced printer is let go once its job has ended.
    const QPointer<Printing::IPrinterDevice> first = printers.byUuid(QStringLiteral("p1"));
    printers.update();
    QVERIFY(printers.byUuid(QStringLiteral("p1")) != first.data());
    // Delivers what the update queued, so that a job ended too early by the replacement would show
    // as finished in the next check.
    QCoreApplication::processEvents();
    QVERIFY2(!outcome.isFinished(), "the job ended before the register answered");

    QVERIFY(lirionWait(outcome, 60000));
    const Printing::PrintOutcome result = outcome.result();
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.ok, true);
    QCOMPARE(result.printed, QStringList{QStringLiteral("p1")});
    // Deletion may come through the event loop some time after the job's answer, hence the wait
    // rather than a direct check.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 5000);

    emulator->clearFaults();
    // The register must have nothing left to do before its lines are counted, or a repeat still on
    // its way would be missed.
    QTRY_VERIFY_WITH_TIMEOUT(device->isIdle(), 30000);
    // Its lines, then the end of the document, once.
    QList<QByteArray> printed;
    int ends = 0;
    for (const kktemu::PrintedItem &item : emulator->state().printed) {
        if (item.code == 0x2F)
            printed << lirionPrintedText(item);
        ends += item.code == 0x53 ? 1 : 0;
    }
    QCOMPARE(printed, lines);
    QCOMPARE(ends, 1);
    // Eight lines and one end of document make nine items. The total also rules out items with
    // other codes, which the loop above does not collect.
    QCOMPARE(emulator->state().printed.size(), std::size_t(lines.size() + 1));
}

// The point's logo on a transparent background printed in text mode: the
// register's graphics memory holds the logo's ink as drawn on white paper,
// no block of ink where the background is.
void TstLirionEmulator::transparentLogoPrintsItsInk()
{
    const auto emulator = lirionEmulator(kktemu::Link::Tcp, "9999000000000062");
    Lirion::KktDevice device(lirionSettingsOf(*emulator, kktemu::Link::Tcp));
    const QImage logo = printtest::transparentLogo(240, 80);
    auto document = QSharedPointer<PrintingTestDocument>::create(Printing::DocPredCheck);
    document->add(new Printing::Image(printtest::pngDataUrl(logo), 240, 80, Qt::AlignCenter));
    auto print = QSharedPointer<Kkt::PrintTask>::create();
    print->document = document;
    // The same width in dots that scanFillsTheRow() expects as the register's line length, so the
    // 240-dot logo fits on it.
    print->width = 576;
    print->asJson = true;
    const QFuture<PromiseAnswer> done = device.addTask(print);
    QVERIFY(lirionWait(done));
    QCOMPARE(done.result().errorCode, 0);

    const kktemu::State state = emulator->state();
    // The picture, then the end of the document.
    QCOMPARE(state.printed.size(), std::size_t(2));
    QCOMPARE(state.printed.front().code, std::uint16_t(0x4D));
    // Memory line n + 1 holds row n, its dots a bit each from the lowest.
    QCOMPARE(state.graphicsLines.size(), std::size_t(80));
    const printtest::DotsMatch match = printtest::matchDots(logo, 240, 80, [&state](int x, int y) {
        const auto line = state.graphicsLines.find(std::uint16_t(y + 1));
        if (line == state.graphicsLines.end() || std::size_t(x / 8) >= line->second.size())
            return false;
        return (line->second[std::size_t(x / 8)] >> (x % 8) & 1) != 0;
    });
    // An empty text means that the dots match; otherwise it describes the difference and becomes
    // the failure message.
    const QString why = printtest::inkMismatch(match, 240 * 80);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// Runs the tests under a QCoreApplication: there is an event loop for lirionWait() to turn, but no
// display is needed. The generated file is included below because the class with Q_OBJECT is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TstLirionEmulator)
#include "tst_lirionemulator.moc"
