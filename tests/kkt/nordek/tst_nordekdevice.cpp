/*
 * Drives Nordek::KktDevice against an emulated register over loopback TCP or a serial path and
 * checks both ends: the commands the register received, in order, and the task's result, journal
 * signals and device fields. A test usually sets replies or faults on the emulator, passes a task
 * to addTask, waits for its future with nordekWait and then compares kkt.commands. Where a command
 * must not be sent, nordekIdle first leaves time for it to arrive. With stateful set, the emulator
 * keeps a shift and receipts of its own, so the outcome of a sale is checked on the register's
 * side as well.
 */
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include "kkt/device/kktfamilies.h"
#include "kkt/nordek/nordekcomdriver.h"
#include "kkt/shared/appexception.h"
#include "kkt/nordek/nordekexception.h"
#include "kkt/nordek/nordekkktdevice.h"
#include "kkt/nordek/nordektaskbuilder.h"
#include "kkt/nordek/nordektcpdriver.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"
#include "../printing/printingtestdocument.h"
#include "nordekemulator.h"
#include "nordeksale.h"

using nordektest::NordekEmulator;
using PromiseAnswer = Kkt::IDevice::PromiseAnswer;

namespace {

// QFuture::result() blocks on an unfinished future and would stop this thread's event loop, so a
// test verifies this wait before it reads a task's result.
template<typename T>
bool nordekWait(const QFuture<T> &future, int timeoutMs = 8000)
{
    return nordektest::waitFor(future, timeoutMs);
}

// Keeps events running for the given time. A check that a command was not sent proves little
// without it, since a late command could not have arrived yet.
void nordekIdle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QJsonObject nordekTcpSettings(quint16 port, const QJsonValue &timeZone = QJsonValue())
{
    QJsonObject settings{{"type", "nordek"},
                         {"name", "Nordek 1"},
                         {"interface", "tcp/ip"},
                         {"ip", "127.0.0.1"},
                         {"ip_port", QString::number(port)}};
    if (!timeZone.isUndefined())
        settings.insert("time_zone", timeZone);
    return settings;
}

// The joined answer text of a task: each reply is followed by one space, so two plain successes
// read as two OK elements with a trailing space.
QString nordekXml(const PromiseAnswer &answer)
{
    return answer.answer.object().value("xml").toString();
}

// Marking codes reach the register as lower-case hex, while the tasks carry them as base64, so
// tests search the commands for this form.
QString nordekHex(const QByteArray &raw)
{
    return QString::fromLatin1(raw.toHex());
}

// A one-line cash sale.
QSharedPointer<nordektest::CashSale> nordekDeviceSale()
{
    // The quantity stays 1, so the total and the cash payment are 15000 kopecks, the amount
    // written into the PAY commands of closingAnswers_data.
    return QSharedPointer<nordektest::CashSale>::create(QList<nordektest::SaleLine>{{QStringLiteral("Борщ"), 15000}});
}

// Lines of the given quantities and prices (kopecks) named "Борщ",
// "Котлета", "Компот", paid in cash with the sum of the lines; a correction
// when asked.
QSharedPointer<nordektest::CashSale> nordekLinesSale(const QList<double> &quantities, const QList<qint64> &prices,
                                                     bool correction)
{
    // Names exist for three lines only, and prices must hold at least as many entries as
    // quantities, because both are read by the same index.
    const QStringList names{QStringLiteral("Борщ"), QStringLiteral("Котлета"), QStringLiteral("Компот")};
    QList<nordektest::SaleLine> lines;
    for (qsizetype i = 0; i < quantities.size(); ++i)
        lines << nordektest::SaleLine{names.value(i), prices.at(i), quantities.at(i)};
    return QSharedPointer<nordektest::CashSale>::create(lines, QStringLiteral("Кассир"), correction);
}

} // namespace

// Each slot creates the emulator and device it needs on its own stack, so no state passes between
// tests or data rows. The emulator is declared before the device and therefore outlives it, which
// keeps the register's end of the link there while the device is torn down.
class TstNordekDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settingsChooseTheTransport();
    void familyListBuildsIt();
    void statusScanFillsTheRow();
    void startItemsCancelAnOpenReceipt();
    void clockSkew_data();
    void clockSkew();
    void commandsStopAtTheFirstFailure();
    void journalledTask();
    void unansweredTaskIsSentOnce();
    void answerThatIsNotTheRegistersIsUnknown_data();
    void answerThatIsNotTheRegistersIsUnknown();
    void journalRowRepeatsAsItsCommands();
    void saleGivesFiscalData();
    void unansweredSaleIsSentOnce();
    void closingAnswers_data();
    void closingAnswers();
    void receiptTotalIsChecked_data();
    void receiptTotalIsChecked();
    void printAsAPictureFailsUnsent();
    void listenerGoneMidTask();
    void unreachableRegister();
    void serialRegister();
    void missingPortFailsTheConnect();
    void checkDeclinesAlways();
    void acceptCodesOneByOne();
    void acceptWithAFailingCode();
    void acceptWithoutCodes();
    void aChainCutByItsJournalSaysWhatWentOut_data();
    void aChainCutByItsJournalSaysWhatWentOut();
    void aShiftChangedIsNotFailedByItsPrint_data();
    void aShiftChangedIsNotFailedByItsPrint();
};

void TstNordekDevice::settingsChooseTheTransport()
{
    // The interface name is compared with its case: "TCP/IP" is not "tcp/ip", so these settings
    // lead to the serial driver.
    Nordek::KktDevice upper(QJsonObject{{"interface", "TCP/IP"}, {"com_file", "/dev/ttyS9"}, {"baud_rate", 9600}});
    auto *serial = dynamic_cast<Nordek::ComDriver *>(upper.transport());
    QVERIFY(serial);
    QCOMPARE(serial->portName(), QStringLiteral("/dev/ttyS9"));
    // The JSON number 9600 does not take effect and the rate is 115200, whereas the text "fast"
    // further down gives 0.
    QCOMPARE(serial->baudRate(), 115200);
    QCOMPARE(upper.deviceType, Kkt::IDevice::Nordek);
    QVERIFY(!upper.constConnection());

    Nordek::KktDevice bare(QJsonObject{{"interface", "tcp/ip"}});
    auto *tcp = dynamic_cast<Nordek::TcpDriver *>(bare.transport());
    QVERIFY(tcp);
    QCOMPARE(tcp->host(), QString());
    // A missing ip_port gives 32040. A port that is present but too large, like 99999999999 below,
    // gives 0 instead of a truncated number.
    QCOMPARE(tcp->port(), 32040);
    // An empty host alone does not make the driver null; unreachableRegister has the case of an
    // empty host together with port 0.
    QVERIFY(!tcp->isNull());
    QCOMPARE(bare.timeZoneNumber(), QStringLiteral("1"));

    Nordek::KktDevice badBaud(QJsonObject{{"baud_rate", "fast"}, {"time_zone", 2}});
    QCOMPARE(dynamic_cast<Nordek::ComDriver *>(badBaud.transport())->baudRate(), 0);
    // The zone may be a JSON number: 2 is held as the text "2", and without the setting it is "1",
    // as above.
    QCOMPARE(badBaud.timeZoneNumber(), QStringLiteral("2"));
    Nordek::KktDevice badPort(QJsonObject{{"interface", "tcp/ip"}, {"ip", "10.0.0.5"}, {"ip_port", "99999999999"}});
    QCOMPARE(dynamic_cast<Nordek::TcpDriver *>(badPort.transport())->port(), 0);

    // Other tests pick commands from this list by position: 0 reads the clock, 4 the registration
    // data, 5 the shift state and 6 the document state. Reordering the list silently changes what
    // those tests send.
    QCOMPARE(upper.statusInfoCommands().size(), 8);
    QCOMPARE(upper.statusCommand(), upper.statusInfoCommands().at(5));
    QCOMPARE(upper.statusCommand()->getNameTask(), QStringLiteral("Custom"));
    QVERIFY(!upper.statusCommand()->journal);
    QVERIFY(nordekWait(upper.ofdDiagnostics()));
    QVERIFY(upper.ofdDiagnostics().result().isEmpty());
}

void TstNordekDevice::familyListBuildsIt()
{
    // The cast, not just a non-null result, shows that the type "nordek" leads to this family's
    // device.
    std::unique_ptr<Kkt::IDevice> device(Kkt::DeviceFamilies::create(nordekTcpSettings(40000)));
    QVERIFY(dynamic_cast<Nordek::KktDevice *>(device.get()));
    QVERIFY(Kkt::DeviceFamilies::isKnown(QJsonObject{{"type", "nordek"}}));
}

void TstNordekDevice::statusScanFillsTheRow()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    // Replies are looked up by the command's full text, spaces included, so a change in how a
    // command is spelled shows here as a field left unfilled.
    kkt.answers["<GET DATE='?' TIME='?' />"] = "<OK DATE='2026-06-01' TIME='12:00:00'/>";
    kkt.answers["<GET DEV='?' />"] = "<OK DEV='Nordek-F'/>";
    kkt.answers["<GET VER='?' />"] = "<OK VER='3.1' SERIAL='0012345'/>";
    kkt.answers["<GET INFO='F'/>"] = "<OK FN='7281440500000001' FFD='1.2' VALID='2027-05-31'/>";
    kkt.answers["<GET REG='?'/>"] = "<OK T1037='0000000001052436' T1062='0,5' T1018='7701234567'>"
                                    "<T1048>ООО &quot;Ромашка&quot;</T1048></OK>";
    kkt.answers["<GET INFO='0'/>"] = "<OK STATE='5'/>";
    kkt.answers["<GET DOC='0'/>"] = "<OK STATE='0'/>";
    kkt.answers["<GET INFO='O'/>"] = "<OK DATE='2026-06-01' TIME='11:59' FIRST='17' COUNT='3'/>";

    Nordek::KktDevice device(nordekTcpSettings(kkt.port(), 6));
    // The host clock is pinned to the time the register answers with, so the scan does not depend
    // on when the test runs.
    device.setClock([] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); });
    QSignalSpy changed(&device, &Kkt::IDevice::changed);
    const QFuture<bool> scan = device.scanKktSettings();
    QVERIFY(nordekWait(scan));
    QVERIFY(scan.result());

    QCOMPARE(device.deviceDateTime(), QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
    QCOMPARE(device.model_name, QStringLiteral("Nordek-F"));
    QCOMPARE(device.configuration_version, QStringLiteral("3.1"));
    QCOMPARE(device.serial_number, QStringLiteral("0012345"));
    QCOMPARE(device.fn_number, QStringLiteral("7281440500000001"));
    QCOMPARE(device.ffd_version, QStringLiteral("1.2"));
    // One FFD attribute feeds all three: ffd_version, fn_version and fnFfdVersion().
    QCOMPARE(device.fn_version, QStringLiteral("1.2"));
    QCOMPARE(device.fnFfdVersion(), QStringLiteral("1.2"));
    // The date alone is given, so the validity is held as the start of that day in local time.
    QCOMPARE(device.fn_validity_date, QDate(2027, 5, 31).startOfDay().toSecsSinceEpoch());
    QCOMPARE(device.registration_number, QStringLiteral("0000000001052436"));
    // T1062 lists tax systems by number: "0,5" becomes osn and patent. A number without a name,
    // such as the 3 sent at the end of this test, becomes an empty string in the array rather than
    // being dropped.
    QCOMPARE(device.taxation_types, (QJsonArray{"osn", "patent"}));
    QCOMPARE(device.organization_inn, QStringLiteral("7701234567"));
    QCOMPARE(device.organization_name, QStringLiteral("ООО \"Ромашка\""));
    // 5 is a number without a state name, so the shift reads unknown. That differs from a value
    // that is no number at all, which reads closed below.
    QCOMPARE(device.shiftStateName(), QStringLiteral("unknown"));
    QCOMPARE(device.last_success_connection_at, QDateTime(QDate(2026, 6, 1), QTime(11, 59)).toSecsSinceEpoch());
    QCOMPARE(device.not_sent_first_doc_number, 17);
    QCOMPARE(device.not_sent_count, 3);
    QVERIFY(changed.count() >= 7);

    // The document state starts the register's start commands.
    QTRY_VERIFY(kkt.commands.contains("<DEVICE JOB='1'/>"));
    const qsizetype zone = kkt.commands.indexOf("<SET TIMEZONE='6'/>");
    // The index is -1 when the command was never sent and 0 when it came before the status reads;
    // both would be wrong here.
    QVERIFY(zone > 0);
    QCOMPARE(kkt.commands.mid(zone, 3), (QStringList{"<SET TIMEZONE='6'/>", "<DEVICE JOB='2'/>", "<DEVICE JOB='1'/>"}));
    // The document state was answered with 0, no open receipt, so the start commands run without a
    // cancel. startItemsCancelAnOpenReceipt covers state 1.
    QVERIFY(!kkt.commands.contains("<DO CHECK='CANCEL'/>"));

    // Shift states by number; a value that is not a number reads closed.
    const QList<QPair<QString, QString>> states{{"<OK STATE='1'/>", "opened"},
                                                {"<OK STATE='9'/>", "expired"},
                                                {"<OK STATE='x'/>", "closed"}};
    for (const auto &state : states) {
        kkt.answers["<GET INFO='0'/>"] = state.first;
        QVERIFY(nordekWait(device.addTask(device.statusCommand(), true)));
        QCOMPARE(device.shiftStateName(), state.second);
    }
    kkt.answers["<GET REG='?'/>"] = "<OK T1062='3'/>";
    QVERIFY(nordekWait(device.addTask(device.statusInfoCommands().at(4), true)));
    QCOMPARE(device.taxation_types, QJsonArray{""});
}

void TstNordekDevice::startItemsCancelAnOpenReceipt()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    kkt.answers["<GET DOC='0'/>"] = "<OK STATE='1'/>";
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    const QSharedPointer<Kkt::ITask> documentState = device.statusInfoCommands().at(6);
    QVERIFY(nordekWait(device.addTask(documentState, true)));
    QTRY_VERIFY(kkt.commands.contains("<DEVICE JOB='1'/>"));
    // The slice runs to the end of the list, so it proves the order and also that nothing follows
    // the last start command.
    QCOMPARE(kkt.commands.mid(kkt.commands.indexOf("<DO CHECK='CANCEL'/>")),
             (QStringList{"<DO CHECK='CANCEL'/>", "<SET TIMEZONE='1'/>", "<DEVICE JOB='2'/>", "<DEVICE JOB='1'/>"}));

    // A failing start command stops the rest.
    kkt.commands.clear();
    // With the cancel refused, neither the time zone nor the two DEVICE commands may follow. The
    // status read itself still succeeds, since the start commands are sent after it.
    kkt.answers["<DO CHECK='CANCEL'/>"] = "<ERROR No='37'/>";
    QVERIFY(nordekWait(device.addTask(documentState, true)));
    QTRY_VERIFY(kkt.commands.contains("<DO CHECK='CANCEL'/>"));
    nordekIdle(300);
    QVERIFY(!kkt.commands.contains("<SET TIMEZONE='1'/>"));
}

void TstNordekDevice::clockSkew_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("warns");
    // The limit is inclusive: 300 seconds pass and 301 warn, whichever of the two clocks is ahead.
    QTest::newRow("300 s ahead") << 300 << false;
    QTest::newRow("301 s ahead") << 301 << true;
    QTest::newRow("301 s behind") << -301 << true;
}

void TstNordekDevice::clockSkew()
{
    QFETCH(int, seconds);
    QFETCH(bool, warns);
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    const QDateTime registerClock(QDate(2026, 6, 1), QTime(12, 0));
    kkt.answers["<GET DATE='?' TIME='?' />"] = "<OK DATE='2026-06-01' TIME='12:00:00'/>";
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    // The host clock is shifted, not the register's: for 301 it is set to 11:54:59 against the
    // register's 12:00:00, which puts the register 301 seconds ahead.
    device.setClock([registerClock, seconds] { return registerClock.addSecs(-seconds); });
    QSignalSpy skew(&device, &Kkt::IDevice::dateTimeIsError);
    QVERIFY(nordekWait(device.addTask(device.statusInfoCommands().at(0), true)));
    QCOMPARE(skew.count(), warns ? 1 : 0);
    // The signal must carry the register's time, not the host's, so the two cannot be swapped
    // unnoticed.
    if (warns)
        QCOMPARE(skew.at(0).at(0).toDateTime(), registerClock);
}

void TstNordekDevice::commandsStopAtTheFirstFailure()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    kkt.answers["<B/>"] = "<ERROR No='12' TEXT='it''s'/>";
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    device.name = QStringLiteral("Nordek 1");
    const QJsonArray three{QJsonObject{{"xml", "<A/>"}}, QJsonObject{{"xml", "<B/>"}}, QJsonObject{{"xml", "<C/>"}}};
    const QFuture<PromiseAnswer> future = device.addTask(QSharedPointer<Kkt::CustomTask>::create(three));
    QVERIFY(nordekWait(future));
    const PromiseAnswer answer = future.result();
    QCOMPARE(kkt.commands, (QStringList{"<A/>", "<B/>"}));
    QCOMPARE(answer.kktName, QStringLiteral("Nordek 1"));
    QCOMPARE(answer.errorCode, 12);
    // The register's own TEXT is not used for the message; the text comes from the table by
    // number, followed by a space.
    QCOMPARE(answer.error, Nordek::Exception::parseError(12) + QLatin1Char(' '));
    // Only the failing reply is kept, without the success of the first command. Its apostrophes
    // are first undoubled, it''s to it's, and then every one is doubled, so No='12' becomes
    // No=''12'' and it's becomes it''s again.
    QCOMPARE(nordekXml(answer), QStringLiteral("<ERROR No=''12'' TEXT=''it''s''/> "));

    kkt.commands.clear();
    const QJsonArray two{QJsonObject{{"xml", "<A V='1'/>"}}, QJsonObject{{"xml", "<C/>"}}};
    const QFuture<PromiseAnswer> ok = device.addTask(QSharedPointer<Kkt::CustomTask>::create(two));
    QVERIFY(nordekWait(ok));
    QCOMPARE(ok.result().errorCode, 0);
    QVERIFY(ok.result().error.isEmpty());
    QCOMPARE(nordekXml(ok.result()), QStringLiteral("<OK/> <OK/> "));
    // The command goes out exactly as given. Doubled apostrophes belong to the stored and returned
    // text, not to what the register receives.
    QCOMPARE(kkt.commands, (QStringList{"<A V='1'/>", "<C/>"}));
}

void TstNordekDevice::journalledTask()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSignalSpy connection(&device, &Kkt::IDevice::kktConnectedChanged);
    const QFuture<PromiseAnswer> future = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 0);
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.at(0).at(1).toString(), QStringLiteral("XReport"));
    // The journal's text joins the task's commands without a separator and doubles their
    // apostrophes; what was sent had single ones.
    QCOMPARE(starts.at(0).at(2).value<QJsonDocument>().object().value("xml").toString(),
             QStringLiteral("<MAKE REPORT=''X''/><PRINT/>"));
    QCOMPARE(ends.count(), 1);
    // Start and end carry the same row id, which is how an end finds the row it closes. The id is
    // written without braces.
    QCOMPARE(ends.at(0).at(0), starts.at(0).at(0));
    QVERIFY(!starts.at(0).at(0).toString().contains(QLatin1Char('{')));
    // Connected for the work, let go once the queue ran empty.
    QTRY_VERIFY(!device.kktConnected());
    // At least two changes: one when the link came up for the task and one when it was let go.
    QVERIFY(connection.count() >= 2);
    QVERIFY(!device.kktBusy());
}

void TstNordekDevice::answerThatIsNotTheRegistersIsUnknown_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("hangup");
    QTest::addColumn<bool>("unknown");
    // An unreadable reply leaves open whether the register did the work, so it counts as unknown,
    // the same as a link lost after sending. A refusal with a proper number is a known outcome
    // even though it is a failure.
    QTest::newRow("frame garbled") << "<BUSY/>" << false << true;
    QTest::newRow("error number not a number") << "<ERROR No='x'/>" << false << true;
    QTest::newRow("link closed after sending") << QString() << true << true;
    QTest::newRow("known refusal") << "<ERROR No='12'/>" << false << false;
}

void TstNordekDevice::answerThatIsNotTheRegistersIsUnknown()
{
    QFETCH(QString, reply);
    QFETCH(bool, hangup);
    QFETCH(bool, unknown);
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    if (hangup)
        kkt.faults["<MAKE REPORT='X'/>"] = NordekEmulator::Fault::Hangup;
    else
        kkt.answers["<MAKE REPORT='X'/>"] = reply;
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    // A short answer timeout lets a task that gets no reply end well within the 8 seconds
    // nordekWait allows.
    device.transport()->setAnswerTimeout(400);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    const QFuture<PromiseAnswer> future = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(nordekWait(future));
    QVERIFY(future.result().errorCode != 0);
    QCOMPARE(future.result().outcomeUnknown, unknown);
    QCOMPARE(ends.count(), 1);
    // The journal's document must carry the same mark as the result, so that a stored row can
    // still be told apart from a plain failure.
    QCOMPARE(Kkt::IDevice::isOutcomeUnknown(ends.at(0).at(1).value<QJsonDocument>()), unknown);
    if (unknown) {
        QCOMPARE(future.result().error, Kkt::IDevice::outcomeUnknownText(QStringLiteral("XReport")));
        QVERIFY(future.result().detail.contains(QStringLiteral("результат неизвестен")));
    } else
        QCOMPARE(future.result().error, Nordek::Exception::parseError(12) + QLatin1Char(' '));
    // Longer than the 400 ms answer timeout, so a command repeated after the timeout would be
    // seen. A report sent twice could be carried out twice.
    nordekIdle(600);
    QCOMPARE(kkt.commands.count("<MAKE REPORT='X'/>"), 1);
    QVERIFY(!kkt.commands.contains("<PRINT/>"));
    // After an unknown outcome the document state is the next command.
    QCOMPARE(kkt.commands.value(1) == QStringLiteral("<GET DOC='0'/>"), unknown);
}

void TstNordekDevice::journalRowRepeatsAsItsCommands()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QVERIFY(nordekWait(device.addTask(QSharedPointer<Kkt::XReportTask>::create())));
    QCOMPARE(starts.count(), 1);
    const QJsonObject body = starts.at(0).at(2).value<QJsonDocument>().object();
    // Besides the joined text, the body keeps the commands as an array with their apostrophes
    // untouched. The array is what allows a repeat to go out command by command.
    QCOMPARE(body.value("commands").toArray(), (QJsonArray{"<MAKE REPORT='X'/>", "<PRINT/>"}));
    // The stored body sent again goes as the two commands it was.
    kkt.commands.clear();
    auto repeat = QSharedPointer<Kkt::CustomTask>::create(body);
    // The repeat is sent without asking for a journal row of its own.
    repeat->journal = false;
    const QFuture<PromiseAnswer> again = device.addTask(repeat);
    QVERIFY(nordekWait(again));
    QCOMPARE(again.result().errorCode, 0);
    QCOMPARE(kkt.commands, (QStringList{"<MAKE REPORT='X'/>", "<PRINT/>"}));
}

void TstNordekDevice::unansweredTaskIsSentOnce()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    kkt.faults["<MAKE REPORT='X'/>"] = NordekEmulator::Fault::Silence;
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    device.transport()->setAnswerTimeout(400);
    const QFuture<PromiseAnswer> future = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(nordekWait(future));
    // A lost answer gives the general code 1, so the code alone does not tell it from other
    // failures; outcomeUnknown does.
    QCOMPARE(future.result().errorCode, 1);
    // Said as what it is: the command went out and no answer came.
    QVERIFY(future.result().outcomeUnknown);
    QCOMPARE(future.result().error, Kkt::IDevice::outcomeUnknownText(QStringLiteral("XReport")));
    QVERIFY(future.result().detail.startsWith(QStringLiteral("Команда отправлена, ответ ККТ не получен")));
    QVERIFY(future.result().detail.contains(QStringLiteral("Истек таймаут")));
    // With no reply to return, the answer holds a fixed text where the register's XML would stand.
    QCOMPARE(nordekXml(future.result()), QStringLiteral("Не удалось отправить "));
    nordekIdle(1000);
    QCOMPARE(kkt.commands.count("<MAKE REPORT='X'/>"), 1);
    QVERIFY(!kkt.commands.contains("<PRINT/>"));
    // Its outcome unknown, the register's state is read next.
    QCOMPARE(kkt.commands.value(1), QStringLiteral("<GET DOC='0'/>"));

    // An unanswered status read is not followed by another read.
    kkt.commands.clear();
    // The whole register is silent now. If an unanswered read led to another read, the device
    // would go on polling for as long as the silence lasts.
    kkt.faultForAll = NordekEmulator::Fault::Silence;
    QVERIFY(nordekWait(device.addTask(device.statusCommand(), true)));
    nordekIdle(800);
    QCOMPARE(kkt.commands, QStringList{"<GET INFO='0'/>"});
}

void TstNordekDevice::saleGivesFiscalData()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    // Only the closing carries fiscal data. The other commands get the emulator's plain success,
    // so the parser has to find this reply among ten joined ones.
    kkt.answers["<DO CHECK='CLOSE'/>"] =
        "<OK CHECK='5' TOTAL='15000' FD='301' FP='1234567890' DATE='2026-06-01' TIME='12:00:00'/>";
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    const QFuture<PromiseAnswer> future = device.addTask(nordekDeviceSale());
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 0);
    // The line is at index 3 and the closing at 8, as unansweredSaleIsSentOnce checks, which
    // leaves the print as the tenth and last command.
    QCOMPARE(kkt.commands.size(), 10);
    QCOMPARE(kkt.commands.at(3), QStringLiteral("<ADD Item='1' Tax='1' Price='15000' Unit='0' Type='1'><Name>Борщ</Name></ADD>"));
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.at(0).at(1).toString(), QStringLiteral("Sell"));
    // The result goes through the family's parser exactly as the device returned it, so the shape
    // of the answer and the parser are tested against each other.
    const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(device.deviceType);
    const SellAnswerData data = parser->sellAnswereParser(future.result().answer.object());
    QCOMPARE(data.receiptNumber, 5);
    QCOMPARE(data.documentNumber, 301);
    QCOMPARE(data.fiscalSign, QStringLiteral("1234567890"));
    QCOMPARE(data.total, 15000.0);
    QCOMPARE(data.dateTime, QDateTime(QDate(2026, 6, 1), QTime(12, 0)).toSecsSinceEpoch());
}

void TstNordekDevice::unansweredSaleIsSentOnce()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    // The closing is the critical step: its answer is lost, so a second closing could act on a
    // receipt that was already made.
    kkt.faults["<DO CHECK='CLOSE'/>"] = NordekEmulator::Fault::Silence;
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    device.transport()->setAnswerTimeout(400);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    const QFuture<PromiseAnswer> future = device.addTask(nordekDeviceSale());
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 1);
    QCOMPARE(ends.count(), 1);
    // The end signal's third argument is the error code, equal to the one in the task's result.
    QCOMPARE(ends.at(0).at(2).toInt(), 1);
    nordekIdle(1000);
    QCOMPARE(kkt.commands.count("<DO CHECK='CLOSE'/>"), 1);
    // Eight commands come before it, so nothing earlier was repeated or left out on the way to the
    // closing.
    QCOMPARE(kkt.commands.indexOf("<DO CHECK='CLOSE'/>"), 8);
    QVERIFY(!kkt.commands.contains("<PRINT/>"));
    // Before anything else the register's document state is read (an open
    // receipt is cancelled by the start commands).
    QCOMPARE(kkt.commands.value(9), QStringLiteral("<GET DOC='0'/>"));

    // A refusal is a known outcome: nothing is read after it.
    kkt.commands.clear();
    // The silence set for the closing must go first, otherwise the refusal set on the next line
    // would not be the reply under test.
    kkt.faults.clear();
    kkt.answers["<DO CHECK='CLOSE'/>"] = "<ERROR No='121'/>";
    const QFuture<PromiseAnswer> refused = device.addTask(nordekDeviceSale());
    QVERIFY(nordekWait(refused));
    QCOMPARE(refused.result().errorCode, 121);
    nordekIdle(300);
    QVERIFY(!kkt.commands.contains("<GET DOC='0'/>"));
}

void TstNordekDevice::closingAnswers_data()
{
    // The columns receipts and cancels are the emulator's own counts, so each row states what the
    // register did as well as what the task reported in code.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("receipts");
    QTest::addColumn<int>("cancels");
    // The register runs the command before it answers with the reply.
    QTest::addColumn<bool>("runs");
    // The register made the receipt: a print refused after it does not
    // undo it, and the answer says it was not printed.
    QTest::newRow("print refused after the closing") << "<PRINT/>" << "<ERROR No='5'/>" << 0 << 1 << 0 << false;
    // A closing answered without its document: the receipt is still open,
    // and it is cancelled.
    QTest::newRow("closing answered without its document") << "<DO CHECK='CLOSE'/>" << "<OK/>" << 1 << 0 << 1 << false;
    // The payment answered with a total: a total is no other command's
    // data, so the answer is the payment's own.
    QTest::newRow("payment answered with a total")
        << "<DO CHECK='PAY' PA='15000' PB='0'/>" << "<OK TOTAL='15000'/>" << 0 << 1 << 0 << true;
    // The payment answered with a state or a receipt's document: another
    // command's answer; the receipt is cancelled before it is closed.
    QTest::newRow("payment answered with a state")
        << "<DO CHECK='PAY' PA='15000' PB='0'/>" << "<OK STATE='1' FD='300'/>" << 1 << 0 << 1 << true;
    QTest::newRow("payment answered with a document")
        << "<DO CHECK='PAY' PA='15000' PB='0'/>" << "<OK CHECK='4' TOTAL='15000' FD='300'/>" << 1 << 0 << 1 << true;
}

void TstNordekDevice::closingAnswers()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(int, code);
    QFETCH(int, receipts);
    QFETCH(int, cancels);
    QFETCH(bool, runs);
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    // From here the emulator keeps a shift and a receipt and acts on the commands. The shift is
    // opened up front so that the sale alone decides the outcome.
    kkt.stateful = true;
    kkt.reg.shiftOpen = true;
    // A null string means no override, and the emulator handles the command itself. Any other
    // string is sent instead, and the command has no effect on the register unless it is run here.
    kkt.responder = [&kkt, command, reply, runs](const QString &received) {
        if (received != command)
            return QString();
        // Carries out the payment while a foreign reply goes back. The rows thus separate what the
        // register did from what it said.
        if (runs)
            kkt.reg.run(received);
        return reply;
    };
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    device.transport()->setQuietTime(50);
    const QFuture<PromiseAnswer> future = device.addTask(nordekDeviceSale());
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, code);
    // Neither a made receipt nor a cancelled one is in doubt, so the unknown mark must stay off in
    // every row.
    QVERIFY(!future.result().outcomeUnknown);
    QCOMPARE(kkt.reg.receipts(), receipts);
    QCOMPARE(kkt.reg.cancelled, cancels);
    // However the sale ends, no receipt may stay open, because it would stand in the way of the
    // next one.
    QCOMPARE(kkt.reg.open, 0);
    QCOMPARE(kkt.commands.count(command), 1);
    const QJsonObject warnings = future.result().answer.object().value("warnings").toObject();
    if (receipts) {
        const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(device.deviceType);
        // The number the parser reads must be that of the document the emulator recorded, not of a
        // foreign reply such as FD='300'.
        QCOMPARE(parser->sellAnswereParser(future.result().answer.object()).documentNumber, kkt.reg.documents.last().fd);
        // The warning and the register's printed flag are opposites: only the row that refuses the
        // print expects notPrinted.
        QCOMPARE(warnings.value("notPrinted").toBool(), command == QStringLiteral("<PRINT/>"));
        QCOMPARE(kkt.reg.documents.last().printed, command != QStringLiteral("<PRINT/>"));
    } else {
        // With no receipt made, the answer has to say that it was cancelled, nothing may be
        // printed, and the message must tell the cashier that the receipt did not go through.
        QVERIFY(future.result().answer.object().value("warnings").toObject().value("receiptCancelled").toBool());
        QVERIFY(!kkt.commands.contains("<PRINT/>"));
        QVERIFY(future.result().error.contains(QStringLiteral("чек не пробит")));
    }
}

void TstNordekDevice::receiptTotalIsChecked_data()
{
    QTest::addColumn<bool>("correction");
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QList<qint64>>("prices");
    // The register takes the second line's command without holding it.
    QTest::addColumn<bool>("skipsLine2");
    // The register's answer to the total (null: its own).
    QTest::addColumn<QString>("totalAnswer");
    // Empty: the receipt is made; else the register's total and the lines'
    // sum in the task's message.
    QTest::addColumn<QString>("registerSum");
    QTest::addColumn<QString>("linesSum");

    const QList<double> ones{1, 1, 1};
    const QList<qint64> three{10000, 8000, 5000};
    // 99.5 + 99.5 + 499.5 kopecks: 700 rounded line by line.
    const QList<double> halves{0.5, 0.5, 1.5};
    const QList<qint64> odd{199, 199, 333};
    QTest::newRow("three lines") << false << ones << three << false << QString() << QString() << QString();
    QTest::newRow("fractional quantities") << false << halves << odd << false << QString() << QString() << QString();
    // Every line rounded down gives 99 + 99 + 499 = 697, three kopecks below 700. One kopeck for
    // each of the three lines is taken as rounding, and the receipt is made.
    QTest::newRow("register rounds each line the other way")
        << false << halves << odd << false << "<OK TOTAL='697'/>" << QString() << QString();
    // 696 is four kopecks below 700, more than three lines can differ by rounding, so the receipt
    // is cancelled and both sums are named.
    QTest::newRow("a kopeck more than the lines' rounding")
        << false << halves << odd << false << "<OK TOTAL='696'/>" << "6.96" << "7.00";
    // Without the 8000 of the second line the register holds 10000 + 5000, hence 150.00 against
    // 230.00.
    QTest::newRow("register skipped a line") << false << ones << three << true << QString() << "150.00" << "230.00";
    // The check works in both directions: a register total above the sum of the lines is refused
    // too.
    QTest::newRow("register answers another total")
        << false << ones << three << false << "<OK TOTAL='23100'/>" << "231.00" << "230.00";
    // A total answered with a plain success: the closing's total checks
    // the lines; a receipt made with another total says so.
    QTest::newRow("total answered without a total") << false << ones << three << false << "<OK/>" << QString()
                                                    << QString();
    // Nothing can be compared before the payment, so the receipt is made from two lines, and the
    // difference shows only as a warning in the result.
    QTest::newRow("total answered without a total, register skipped a line")
        << false << ones << three << true << "<OK/>" << QString() << QString();
    QTest::newRow("correction") << true << ones << three << false << QString() << QString() << QString();
    QTest::newRow("correction, register skipped a line") << true << ones << three << true << QString() << "150.00"
                                                         << "230.00";
}

void TstNordekDevice::receiptTotalIsChecked()
{
    QFETCH(bool, correction);
    QFETCH(QList<double>, quantities);
    QFETCH(QList<qint64>, prices);
    QFETCH(bool, skipsLine2);
    QFETCH(QString, totalAnswer);
    QFETCH(QString, registerSum);
    QFETCH(QString, linesSum);
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    kkt.stateful = true;
    kkt.reg.shiftOpen = true;
    // Answering the second line here keeps it from the emulator's receipt: the device sees a
    // success while the register holds one line fewer.
    kkt.responder = [skipsLine2, totalAnswer](const QString &command) {
        if (skipsLine2 && command.startsWith(QStringLiteral("<ADD Item=")) && command.contains(QStringLiteral("Котлета")))
            return QStringLiteral("<OK/>");
        // Null and not merely empty is tested, because a null column means that the register gives
        // its own total.
        if (!totalAnswer.isNull() && command == QStringLiteral("<DO CHECK='TOTAL'/>"))
            return totalAnswer;
        return QString();
    };
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    device.transport()->setQuietTime(50);
    const QFuture<PromiseAnswer> future =
        device.addTask(nordekLinesSale(quantities, prices, correction));
    QVERIFY(nordekWait(future));
    const PromiseAnswer answer = future.result();
    // The total is asked for once, also when the reply carries no sum.
    QCOMPARE(kkt.commands.count("<DO CHECK='TOTAL'/>"), 1);
    QCOMPARE(kkt.reg.open, 0);
    QVERIFY(!answer.outcomeUnknown);

    // An empty registerSum marks the rows where the receipt is made. The others continue below
    // with the cancelled receipt.
    if (registerSum.isEmpty()) {
        // Made with the lines the register holds.
        QCOMPARE(answer.errorCode, 0);
        QCOMPARE(kkt.reg.receipts(), 1);
        QCOMPARE(kkt.reg.cancelled, 0);
        const QStringList names{"Борщ", "Котлета", "Компот"};
        QStringList held;
        qint64 sum = 0;
        for (qsizetype i = 0; i < quantities.size(); ++i) {
            if (skipsLine2 && i == 1)
                continue;
            held << names.at(i);
            // The same rounding per line as in CashSale. Summing first and rounding afterwards
            // would expect 699 instead of 700 for the fractional rows.
            sum += qRound64(quantities.at(i) * double(prices.at(i)));
        }
        QCOMPARE(kkt.reg.documents.last().items, held);
        QCOMPARE(kkt.reg.documents.last().total, sum);
        QCOMPARE(kkt.commands.count("<PRINT/>"), 1);
        // A correction is closed by its payment, which answers without
        // the document.
        const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(device.deviceType);
        QCOMPARE(parser->sellAnswereParser(answer.answer.object()).total, correction ? 0.0 : double(sum));
        // The warning is expected exactly where a line was skipped. In the row with 697 the
        // emulator's receipt still holds 700, so there is no warning there.
        QCOMPARE(answer.answer.object().value("warnings").toObject().value("totalDiffers").toBool(), skipsLine2);
        return;
    }
    // Cancelled before its payment: nothing paid, closed or printed.
    QVERIFY(answer.errorCode != 0);
    QCOMPARE(kkt.reg.receipts(), 0);
    QCOMPARE(kkt.reg.cancelled, 1);
    QCOMPARE(kkt.commands.count("<DO CHECK='CANCEL'/>"), 1);
    // Filtered by the beginning of the command, so a payment of any amount would be caught.
    QCOMPARE(kkt.commands.filter(QStringLiteral("<DO CHECK='PAY'")).size(), 0);
    QVERIFY(!kkt.commands.contains("<DO CHECK='CLOSE'/>"));
    QVERIFY(!kkt.commands.contains("<PRINT/>"));
    QVERIFY(answer.answer.object().value("warnings").toObject().value("receiptCancelled").toBool());
    // Both sums are shown in roubles with two decimals, 696 kopecks as 6.96, and the message ends
    // with a space like the other error texts.
    QCOMPARE(answer.error, QStringLiteral("Итог чека в ККТ %1 не равен сумме позиций %2, чек отменён ")
                               .arg(registerSum, linesSum));

    // The register is left ready: the next sale goes through.
    kkt.responder = {};
    const QFuture<PromiseAnswer> next =
        device.addTask(nordekLinesSale(quantities, prices, correction));
    QVERIFY(nordekWait(next));
    QCOMPARE(next.result().errorCode, 0);
    QCOMPARE(kkt.reg.receipts(), 1);
}

void TstNordekDevice::printAsAPictureFailsUnsent()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    auto doc = QSharedPointer<PrintingTestDocument>::create();
    doc->add(new Printing::Text(QStringLiteral("Стол 5")));

    // A picture: the register prints none, and nothing goes to it.
    auto picture = QSharedPointer<Kkt::PrintTask>::create();
    picture->document = doc;
    picture->width = 576;
    // This flag alone separates the two cases: false asks for a picture, true for text. Document
    // and width are the same in both.
    picture->asJson = false;
    const QFuture<PromiseAnswer> failed = device.addTask(picture);
    QVERIFY(nordekWait(failed));
    QCOMPARE(failed.result().errorCode, int(Kkt::IDevice::unsupportedCode));
    QCOMPARE(failed.result().error, QStringLiteral("Это семейство ККТ не печатает документы картинкой"));
    QCOMPARE(failed.result().error, Kkt::IDevice::noPicturePrintedText());
    QVERIFY(kkt.commands.isEmpty());
    // Refused before the journal as well, so no row is opened for a task that never went out.
    QCOMPARE(starts.count(), 0);

    // The same document as text prints.
    auto text = QSharedPointer<Kkt::PrintTask>::create();
    text->document = doc;
    text->width = 576;
    text->asJson = true;
    const QFuture<PromiseAnswer> printed = device.addTask(text);
    QVERIFY(nordekWait(printed));
    QCOMPARE(printed.result().errorCode, 0);
    QCOMPARE(kkt.commands, (QStringList{"<DO CHECK='TXT'/>", "<ADD FORM='011100'><TEXT>Стол 5</TEXT></ADD>",
                                        "<DO CHECK='CLOSE'/>", "<PRINT/>"}));
}

void TstNordekDevice::listenerGoneMidTask()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    // Kept before the listener stops, because it has to come back on the port that is written in
    // the device's settings.
    const quint16 port = kkt.port();
    kkt.faults["<B/>"] = NordekEmulator::Fault::Silence;
    // The stop is put off to the next turn of the event loop, so the emulator finishes handling
    // the command before its listener and connection are taken away.
    kkt.onCommand = [&kkt](const QString &command) {
        if (command == QStringLiteral("<B/>"))
            QTimer::singleShot(0, [&kkt] { kkt.stopTcp(); });
    };
    Nordek::KktDevice device(nordekTcpSettings(port));
    const QJsonArray three{QJsonObject{{"xml", "<A/>"}}, QJsonObject{{"xml", "<B/>"}}, QJsonObject{{"xml", "<C/>"}}};
    const QFuture<PromiseAnswer> future = device.addTask(QSharedPointer<Kkt::CustomTask>::create(three));
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 1);
    QCOMPARE(nordekXml(future.result()), QStringLiteral("Не удалось отправить "));
    // Removed before listening again, otherwise a second arrival of the same command would stop
    // the listener once more and confuse the result.
    kkt.onCommand = {};
    QVERIFY(kkt.listenTcp(port));
    nordekIdle(700);
    // Back again: the ended command is not written again, nor the one after
    // it; all the register gets is the reading of its state.
    QCOMPARE(kkt.commands.mid(0, 2), (QStringList{"<A/>", "<B/>"}));
    QCOMPARE(kkt.commands.count("<B/>"), 1);
    QVERIFY(!kkt.commands.contains("<C/>"));
    // The default equals the expected text, so the check passes whether or not the state read has
    // arrived by now, and fails for any other third command.
    QCOMPARE(kkt.commands.value(2, "<GET DOC='0'/>"), QStringLiteral("<GET DOC='0'/>"));
}

void TstNordekDevice::unreachableRegister()
{
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of the block,
        // which leaves a port number where nobody is expected to listen.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    Nordek::KktDevice device(nordekTcpSettings(port));
    // Counts turns of the event loop while the device tries to connect. More than five ticks of 20
    // ms show that the attempt did not block the thread.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(20);
    const QFuture<PromiseAnswer> future = device.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(nordekWait(future, 10000));
    // Nothing was sent, so the code differs from the 1 that an unanswered command gives.
    QCOMPARE(future.result().errorCode, int(Kkt::IDevice::notConnectedCode));
    QVERIFY(ticks > 5);
    QVERIFY(!device.kktConnected());

    Nordek::KktDevice nowhere(QJsonObject{{"interface", "tcp/ip"}, {"ip", ""}, {"ip_port", "0"}});
    QSignalSpy errors(&nowhere, &Kkt::IDevice::error);
    const QFuture<bool> connect = nowhere.kktConnect();
    // With no usable settings the future is already finished on return, without any event loop
    // turn, and the reason is given through the error signal.
    QVERIFY(connect.isFinished());
    QVERIFY(!connect.result());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("ККТ не готов, возможно не заданы настройки"));
}

void TstNordekDevice::serialRegister()
{
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    kkt.answers["<GET INFO='0'/>"] = "<OK STATE='1'/>";
    // No interface is named here, which selects the serial driver, and the rate is given as text.
    Nordek::KktDevice device(QJsonObject{{"name", "Nordek COM"}, {"com_file", kkt.serialPath()}, {"baud_rate", "115200"}});
    // A second connect while the first waits shares its outcome.
    QFuture<bool> first = device.kktConnect();
    QFuture<bool> second = device.kktConnect();
    // Confirms that the two calls really overlap: the first connect was still waiting when the
    // second was made.
    QVERIFY(!first.isFinished());
    QVERIFY(nordekWait(first));
    QVERIFY(nordekWait(second));
    QVERIFY(first.result());
    QVERIFY(second.result());
    QVERIFY(device.kktConnected());
    QVERIFY(nordekWait(device.kktConnect()));

    const QFuture<PromiseAnswer> status = device.addTask(device.statusCommand(), true);
    QVERIFY(nordekWait(status));
    QCOMPARE(status.result().errorCode, 0);
    QCOMPARE(device.shiftStateName(), QStringLiteral("opened"));
    // The status read is the only command seen, so neither the connects nor the repeated connect
    // on an open link write anything to the register.
    QCOMPARE(kkt.commands, QStringList{"<GET INFO='0'/>"});
}

void TstNordekDevice::missingPortFailsTheConnect()
{
    // A serial path that does not exist must end the connect with false instead of leaving its
    // future waiting.
    Nordek::KktDevice device(QJsonObject{{"com_file", "/dev/pts/nordek-missing"}, {"baud_rate", "115200"}});
    const QFuture<bool> connect = device.kktConnect();
    QVERIFY(nordekWait(connect));
    QVERIFY(!connect.result());
    QVERIFY(!device.kktConnected());
}

void TstNordekDevice::checkDeclinesAlways()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    const QByteArray code("0104600000000000215abc");
    auto check = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
    check->journal = false;
    check->markingCode = code.toBase64();
    QFuture<PromiseAnswer> future = device.addTask(check);
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 0);
    // Two rows appear although the task's journal flag is off: one for the check and one for the
    // decline that follows it.
    QCOMPARE(starts.count(), 2);
    QCOMPARE(starts.at(0).at(1).toString(), QStringLiteral("BeginMarkingCodeValidation"));
    QCOMPARE(starts.at(1).at(1).toString(), QStringLiteral("DeclineMarkingCode"));
    QCOMPARE(ends.count(), 2);
    // Three commands make up the check, and the fourth resets the code so that it does not stay
    // with the register.
    QCOMPARE(kkt.commands.size(), 4);
    QCOMPARE(kkt.commands.last(), QStringLiteral("< Do Mark='RESET'/>"));

    // A failed check is declined as well, and reports the check's failure.
    kkt.commands.clear();
    starts.clear();
    ends.clear();
    kkt.answers[QStringLiteral("<DO MARK='TRY'><KM>%1</KM></DO>").arg(nordekHex(code))] = "<ERROR No='451'/>";
    future = device.addTask(check);
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 451);
    QCOMPARE(future.result().error, Nordek::Exception::parseError(451) + QLatin1Char(' '));
    // The check stops at its first refused command, and the reset is still sent. Without it the
    // register would keep a check that nobody finishes.
    QCOMPARE(kkt.commands.size(), 2);
    QCOMPARE(kkt.commands.last(), QStringLiteral("< Do Mark='RESET'/>"));
    QCOMPARE(starts.count(), 2);
    QCOMPARE(ends.count(), 2);
    // Each row ends with its own code: 451 for the check and 0 for the decline. The decline's
    // success must not hide the failure in the task's result.
    QCOMPARE(ends.at(0).at(2).toInt(), 451);
    QCOMPARE(ends.at(1).at(2).toInt(), 0);
}

void TstNordekDevice::acceptCodesOneByOne()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    QSignalSpy starts(&device, &Kkt::IDevice::taskStartExecute);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    auto accept = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
    accept->journal = false;
    accept->status = Kkt::ITask::PieceReturn;
    // The empty code in the middle is skipped altogether: it takes no journal row and no command,
    // so three entries give two rows and 2 x 4 commands.
    accept->markingCodes = {QByteArray("a-code").toBase64(), QByteArray(), QByteArray("c-code").toBase64()};
    const QFuture<PromiseAnswer> future = device.addTask(accept);
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 0);
    QCOMPARE(starts.count(), 2);
    QCOMPARE(starts.at(0).at(1).toString(), QStringLiteral("AcceptMarkingCode"));
    // Every journal row that was opened is closed, journalled task or not.
    QCOMPARE(ends.count(), 2);
    QCOMPARE(kkt.commands.size(), 8);
    QVERIFY(kkt.commands.at(0).contains(nordekHex("a-code")));
    // The task's status PieceReturn is sent as ST='3', and ITEM is 1 for each code, as each is
    // handled on its own.
    QCOMPARE(kkt.commands.at(2), QStringLiteral("<DO MARK='REQ' ITEM='1' ST='3'/>"));
    QCOMPARE(kkt.commands.at(3), QStringLiteral("<DO Mark='SAVE'/>"));
    QVERIFY(kkt.commands.at(4).contains(nordekHex("c-code")));
}

void TstNordekDevice::acceptWithAFailingCode()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    // This is the second of the four commands for a code, so the failing code stops after two of
    // them.
    kkt.answers[QStringLiteral("<DO MARK='GET' ITEM='1'><KM>%1</KM></DO>").arg(nordekHex("b-code"))] = "<ERROR No='453'/>";
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    auto accept = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
    accept->markingCodes = {QByteArray("a-code").toBase64(), QByteArray("b-code").toBase64(), QByteArray("c-code").toBase64()};
    const QFuture<PromiseAnswer> future = device.addTask(accept);
    QVERIFY(nordekWait(future));
    // The failure of one code decides the result of the whole task, even though the code after it
    // was accepted.
    QCOMPARE(future.result().errorCode, 453);
    QCOMPARE(future.result().error, Nordek::Exception::parseError(453) + QLatin1Char(' '));
    // b stopped at its failing command; c was still sent whole.
    QCOMPARE(kkt.commands.size(), 4 + 2 + 4);
    // Index 6 follows the four commands of the first code and the two of the failed one, so the
    // third code starts right there, with no reset in between.
    QVERIFY(kkt.commands.at(6).contains(nordekHex("c-code")));
    QCOMPARE(kkt.commands.last(), QStringLiteral("<DO Mark='SAVE'/>"));
    QCOMPARE(ends.count(), 3);
    QCOMPARE(ends.at(1).at(2).toInt(), 453);
}

void TstNordekDevice::acceptWithoutCodes()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    auto accept = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
    // Nothing but empty codes: the task succeeds without sending a command, so the sale that needs
    // it is not held up.
    accept->markingCodes = {QByteArray(), QByteArray()};
    const QFuture<PromiseAnswer> future = device.addTask(accept);
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, 0);
    QVERIFY(kkt.commands.isEmpty());
    // A task that sends nothing must release the device too, or the tasks queued after it would
    // never start.
    QVERIFY(!device.kktBusy());
}

void TstNordekDevice::aChainCutByItsJournalSaysWhatWentOut_data()
{
    QTest::addColumn<bool>("acceptance");
    // The journal row, counted from 1, that cannot be stored.
    QTest::addColumn<int>("failingRow");
    // The commands the register got, and the last of them.
    QTest::addColumn<int>("commands");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("code");
    // A check (row 1) and its decline (row 2), which goes out without its
    // row; the check answers.
    QTest::newRow("check, the decline's row") << false << 2 << 4 << "< Do Mark='RESET'/>" << 0;
    // Each code is checked and accepted under one row: the second code's
    // row not stored, the first stays accepted and nothing else is sent.
    QTest::newRow("acceptance, the second code's row")
        << true << 2 << 4 << "<DO Mark='SAVE'/>" << int(Kkt::IDevice::chainNotJournalledCode);
}

// A chained task whose later journal row cannot be stored says what reached
// the register, and a check begun there is declined before it answers.
void TstNordekDevice::aChainCutByItsJournalSaysWhatWentOut()
{
    QFETCH(bool, acceptance);
    QFETCH(int, failingRow);
    QFETCH(int, commands);
    QFETCH(QString, last);
    QFETCH(int, code);
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    const QString reason = QStringLiteral("database is locked");
    int rows = 0;
    // Stands in for the journal's storage. It counts the rows from 1, as failingRow does, and
    // fails exactly one of them with the given reason.
    device.setJournalStore([&rows, failingRow, reason](const QString &, const QString &, const QJsonDocument &) {
        QPromise<void> row;
        row.start();
        if (++rows == failingRow)
            row.setException(KktPrintingShared::TextException(reason, QString()));
        // The future is finished before it is returned, so the device learns at once whether the
        // row was stored, including the row that carries the exception.
        row.finish();
        return row.future();
    });
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSharedPointer<Kkt::ITask> task;
    if (acceptance) {
        auto codes = QSharedPointer<Kkt::AcceptMarkingCodesTask>::create();
        codes->markingCodes = {QByteArray("a-code").toBase64(), QByteArray("b-code").toBase64()};
        task = codes;
    } else {
        auto check = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
        check->markingCode = QByteArray("a-code").toBase64();
        task = check;
    }
    const QFuture<PromiseAnswer> future = device.addTask(task);
    QVERIFY(nordekWait(future));
    QCOMPARE(future.result().errorCode, code);
    // Four in both rows, for different reasons: three check commands and the reset, or all four
    // commands of the first accepted code.
    QCOMPARE(kkt.commands.size(), commands);
    QCOMPARE(kkt.commands.last(), last);
    QVERIFY(!kkt.commands.join(QString()).contains(nordekHex("b-code")));
    // The message names one AcceptMarkingCode, the step that reached the register, along with the
    // reason the next row was not stored, so an operator can see how far the task went.
    if (code == Kkt::IDevice::chainNotJournalledCode)
        QCOMPARE(future.result().error,
                 Kkt::IDevice::chainNotJournalledText({QStringLiteral("AcceptMarkingCode")}, reason));
    // A row that was not stored is not closed either: with the second row failing, one end signal
    // remains.
    QCOMPARE(ends.count(), failingRow - 1);
    QVERIFY(!device.kktBusy());
}

void TstNordekDevice::aShiftChangedIsNotFailedByItsPrint_data()
{
    QTest::addColumn<bool>("open");
    // The print's answer is lost (else the print is refused: no paper).
    QTest::addColumn<bool>("printLost");
    QTest::newRow("opened, print refused") << true << false;
    QTest::newRow("closed, print refused") << false << false;
    QTest::newRow("opened, print's answer lost") << true << true;
    QTest::newRow("closed, print's answer lost") << false << true;
}

// A shift opened or closed whose print then fails is done: a success with
// the not-printed warning, as a sale is, journalled so and never followed
// by a state read as an unknown outcome would be.
void TstNordekDevice::aShiftChangedIsNotFailedByItsPrint()
{
    QFETCH(bool, open);
    QFETCH(bool, printLost);
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    kkt.stateful = true;
    // The register starts in the opposite state, so the command has something to change and the
    // final state proves that it was carried out.
    kkt.reg.shiftOpen = !open;
    // Silence makes the print's answer time out, while the other branch has the register refuse it
    // at once. Both have to lead to the same result.
    if (printLost)
        kkt.faults["<PRINT/>"] = NordekEmulator::Fault::Silence;
    else
        kkt.answers["<PRINT/>"] = "<ERROR No='5'/>";
    Nordek::KktDevice device(nordekTcpSettings(kkt.port()));
    device.transport()->setAnswerTimeout(400);
    device.transport()->setQuietTime(50);
    QSignalSpy ends(&device, &Kkt::IDevice::taskEndExecute);
    QSharedPointer<Kkt::ITask> task;
    if (open)
        task = QSharedPointer<Kkt::OpenShiftTask>::create();
    else
        task = QSharedPointer<Kkt::CloseShiftTask>::create();
    const QFuture<PromiseAnswer> future = device.addTask(task);
    QVERIFY(nordekWait(future));
    // The shift command's own answer decides the result; the failed print adds only the warning.
    QCOMPARE(future.result().errorCode, 0);
    QVERIFY(!future.result().outcomeUnknown);
    QVERIFY(future.result().answer.object().value("warnings").toObject().value("notPrinted").toBool());
    QCOMPARE(kkt.reg.shiftOpen, open);
    // The print is not tried again, neither after a refusal nor after a lost answer.
    QCOMPARE(kkt.commands.count("<PRINT/>"), 1);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.at(0).at(2).toInt(), 0);
    // Leaves time for a state read to arrive, because it would be sent after the task has already
    // answered.
    nordekIdle(300);
    QVERIFY(!kkt.commands.contains("<GET DOC='0'/>"));
}

QTEST_GUILESS_MAIN(TstNordekDevice)
#include "tst_nordekdevice.moc"
