/*
 * Checks the two transports of a Nordek register, serial (ComDriver) and TCP (TcpDriver), against
 * an emulator that plays the register. Framing and the search for an answer's end are tested as
 * plain functions; the rest sends commands through execTask() and looks at the answers, the
 * connection signals and the list of commands the emulator received. Driver and emulator run on
 * the test's own thread, so nothing moves unless the event loop turns, and the helpers here turn
 * it while they wait. That list of received commands is also the proof that a command was not
 * written twice after a fault.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "kkt/nordek/nordekcomdriver.h"
#include "kkt/nordek/nordektcpdriver.h"
#include "kkt/shared/nativeserialport.h"
#include "nordekemulator.h"

using Nordek::IDriver;
using nordektest::NordekEmulator;
using NordekAnswer = Nordek::IDriver::NordekAnswer;

namespace {

// The answer of one command, waited for while the event loop turns.
NordekAnswer nordekExchange(IDriver &driver, const QByteArray &command, int timeoutMs = 5000)
{
    QFuture<NordekAnswer> future = driver.execTask(command);
    QElapsedTimer clock;
    clock.start();
    // The loop must keep turning here: driver and emulator need this same thread, and a blocking
    // wait on the future would stop the answer it waits for.
    while (!future.isFinished() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // result() needs a stored result, so a future that timed out or ended without one is turned
    // into an answer with code -100, which none of the tests expects from a driver.
    if (!future.isFinished() || future.resultCount() == 0)
        return {QStringLiteral("unfinished"), -100, QString()};
    return future.result();
}

// A TCP port on 127.0.0.1 that nobody listens on.
quint16 nordekDeadPort()
{
    // Listening on port 0 makes the system pick a free port. Once the server is closed, a
    // connection to that number is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Unlike a sleep, this lets timers, sockets and the emulator go on working while the time passes.
void nordekSpin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

// Each test builds its own emulator and driver, so faults, answers and recorded commands don't
// carry over from one to the next.
class TstNordekTransport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serialFrames();
    void tcpPieces();
    void answerEnds();
    void serialExchanges();
    void serialFaults();
    void serialLineOutOfStep();
    void serialAnswerInTimeWhileHeldUp();
    void serialPortMissing();
    void serialPortGivenBack();
    void tcpExchanges();
    void tcpFaults();
    void tcpUnreachable();
    void tcpListenerGoneAndBack();
    void emptyCommand();
};

void TstNordekTransport::serialFrames()
{
    // The frame is 02, the payload length in two bytes, the payload, 03 and a check byte. The
    // check byte matches the XOR of all bytes before it: 02^03^00^61^62^63^03 = 62.
    QCOMPARE(Nordek::ComDriver::makeMessage("abc"), QByteArray::fromHex("0203006162630362"));
    const QByteArray frame300 = Nordek::ComDriver::makeMessage(QByteArray(300, 'x'));
    // The length goes low byte first: 300 is 0x012c and is written as 2c 01. The five bytes around
    // the payload make the frame 305 long.
    QCOMPARE(frame300.mid(1, 2), QByteArray::fromHex("2c01"));
    QCOMPARE(frame300.size(), 305);
    // 2040 bytes is the longest payload. One byte more gives an empty frame, which execTask()
    // turns into an error, as serialFaults() shows.
    QCOMPARE(Nordek::ComDriver::makeMessage(QByteArray(2040, 'x')).size(), 2045);
    QVERIFY(Nordek::ComDriver::makeMessage(QByteArray(2041, 'x')).isEmpty());
    // Blanks around the payload go; double quotes travel as apostrophes;
    // Cyrillic in Windows-1251.
    QCOMPARE(Nordek::ComDriver::makeMessage("  <A B=\"1\"/> \n").mid(3, 10), QByteArray("<A B='1'/>"));
    // The letter is two bytes in UTF-8 and one byte, 0xdf, in the frame.
    QCOMPARE(Nordek::ComDriver::makeMessage(QStringLiteral("Я").toUtf8()).mid(3, 1), QByteArray("\xdf"));
}

void TstNordekTransport::tcpPieces()
{
    // A piece carries up to 535 bytes of the command, and every piece but the last ends with an
    // extra 0x17. A command that fits has no separator.
    const QList<QByteArray> one = Nordek::TcpDriver::makeMessage(QByteArray(535, 'a'));
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.first().size(), 535);
    const QList<QByteArray> two = Nordek::TcpDriver::makeMessage(QByteArray(536, 'a'));
    QCOMPARE(two.size(), 2);
    QCOMPARE(two.at(0), QByteArray(535, 'a') + char(0x17));
    QCOMPARE(two.at(1), QByteArray(1, 'a'));
    const QList<QByteArray> three = Nordek::TcpDriver::makeMessage(QByteArray(1200, 'a'));
    QCOMPARE(three.size(), 3);
    QCOMPARE(three.at(0).size(), 536);
    QCOMPARE(three.at(1).size(), 536);
    // 1200 = 535 + 535 + 130, and the last piece is sent without a separator.
    QCOMPARE(three.at(2).size(), 130);
    // 1070 is exactly two full pieces. The last one is the second full piece, and no empty piece
    // follows it.
    QCOMPARE(Nordek::TcpDriver::makeMessage(QByteArray(1070, 'a')).last().size(), 535);
    // Blanks stay; double quotes become apostrophes.
    QCOMPARE(Nordek::TcpDriver::makeMessage(" <A B=\"1\"/> ").first(), QByteArray(" <A B='1'/> "));
}

void TstNordekTransport::answerEnds()
{
    QVERIFY(Nordek::TcpDriver::answerComplete("<OK/>"));
    // Inside quotes of either kind, ">" and "/" are plain characters and don't end the answer.
    QVERIFY(Nordek::TcpDriver::answerComplete("<OK A='x>y' B=\"/\"/>"));
    QVERIFY(!Nordek::TcpDriver::answerComplete("<OK A='x>y"));
    // With nested elements the answer ends only at the closing tag of its root, so the end of an
    // inner element is not enough.
    QVERIFY(!Nordek::TcpDriver::answerComplete("<OK><T1048>a</T1048>"));
    QVERIFY(Nordek::TcpDriver::answerComplete("<OK><T1048>a</T1048></OK>"));
    QVERIFY(Nordek::TcpDriver::answerComplete("<ERROR No='12'/>"));
    // Text with no element in it is not a complete answer.
    QVERIFY(!Nordek::TcpDriver::answerComplete("noise"));
}

void TstNordekTransport::serialExchanges()
{
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    // The emulator's answers are looked up by the command as received. The test sends double
    // quotes, so the key has to be spelled with apostrophes.
    kkt.answers[QStringLiteral("<GET VER='?' />")] = QStringLiteral("<OK VER='1.2' SERIAL='Ромашка'/>");
    kkt.answers[QStringLiteral("<X/>")] = QStringLiteral("<ERROR No='12'/>");
    kkt.answers[QStringLiteral("<Y/>")] = QStringLiteral("<ERROR/>");

    Nordek::ComDriver driver(kkt.serialPath(), 115200);
    QVERIFY(!driver.isNull());
    QSignalSpy changes(&driver, &IDriver::kktConnectedChanged);
    driver.connectToHost();
    QVERIFY(driver.isConnected());
    // The port is open as soon as connectToHost() returns, but the signal comes only when the
    // event loop turns. Code that waits for the signal must therefore not expect it within the
    // call.
    QCOMPARE(changes.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 3000);
    QCOMPARE(changes.at(0).at(0).toBool(), true);

    const NordekAnswer version = nordekExchange(driver, "<GET VER=\"?\" />");
    QCOMPARE(version.errorCode, 0);
    QCOMPARE(version.answer, QStringLiteral("<OK VER='1.2' SERIAL='Ромашка'/>"));
    QCOMPARE(kkt.commands, QStringList{"<GET VER='?' />"});

    const NordekAnswer refused = nordekExchange(driver, "<X/>");
    // The code is taken from the No attribute of an ERROR answer. Without that attribute, as for
    // "<Y/>", it is 1.
    QCOMPARE(refused.errorCode, 12);
    QCOMPARE(refused.error, QStringLiteral("error"));
    QCOMPARE(nordekExchange(driver, "<Y/>").errorCode, 1);

    // A second connect on an open port changes nothing; a disconnect is
    // reported once.
    driver.disconnectFromHost();
    // The loop has not turned since the disconnect, so this signal is sent within the call, unlike
    // the one for connecting.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
}

void TstNordekTransport::serialFaults()
{
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    kkt.answers[QStringLiteral("<SPLIT/>")] = QStringLiteral("<OK A='1'/>");
    kkt.faults[QStringLiteral("<SPLIT/>")] = NordekEmulator::Fault::SplitAfterNoise;
    kkt.faults[QStringLiteral("<NOISE/>")] = NordekEmulator::Fault::Noise;
    kkt.faults[QStringLiteral("<BAD/>")] = NordekEmulator::Fault::BadCheck;
    kkt.faults[QStringLiteral("<SILENT/>")] = NordekEmulator::Fault::Silence;

    Nordek::ComDriver driver(kkt.serialPath(), 115200);
    // Shortened so that the unanswered command ends soon. It must stay longer than the emulator's
    // split answer takes.
    driver.setAnswerTimeout(400);
    driver.connectToHost();

    // The answer arrives in parts with noise before it. The driver has to skip to the start of the
    // frame and collect bytes until the frame is whole.
    const NordekAnswer split = nordekExchange(driver, "<SPLIT/>");
    QCOMPARE(split.errorCode, 0);
    QCOMPARE(split.answer, QStringLiteral("<OK A='1'/>"));
    QCOMPARE(nordekExchange(driver, "<NOISE/>").answer, QStringLiteral("<OK/>"));

    const NordekAnswer bad = nordekExchange(driver, "<BAD/>");
    // A damaged frame gets a text of its own, different from the one for silence, although both
    // have code 1.
    QCOMPARE(bad.answer, QStringLiteral("Неверный кадр ответа"));
    QCOMPARE(bad.errorCode, 1);
    QCOMPARE(bad.error, QStringLiteral("error"));

    QElapsedTimer waited;
    waited.start();
    const NordekAnswer silent = nordekExchange(driver, "<SILENT/>");
    // The bound is a little under the 400 ms time-out, since a timer may fire somewhat early.
    QVERIFY(waited.elapsed() >= 350);
    QCOMPARE(silent.answer, QStringLiteral("Не удалось отправить"));
    QCOMPARE(silent.errorCode, 1);
    QCOMPARE(silent.error, QStringLiteral("Истек таймаут"));
    // Its answer, late, is no answer of the next command: it is held while
    // no command waits and dropped as the next one is written, and the line
    // is then out of step (the answers before it may not be their own).
    QVERIFY(!driver.takeOutOfStep());
    kkt.sendSerial(NordekEmulator::frame("<OK LATE='1'/>"));
    nordekSpin(150);
    QCOMPARE(nordekExchange(driver, "<NEXT/>").answer, QStringLiteral("<OK/>"));
    // takeOutOfStep() reads the mark and removes it, so a second call right after it returns
    // false.
    QVERIFY(driver.takeOutOfStep());
    QVERIFY(!driver.takeOutOfStep());

    // Too long to frame: ended at once, nothing written.
    const int before = kkt.commands.size();
    QElapsedTimer quick;
    quick.start();
    const NordekAnswer tooLong = nordekExchange(driver, QByteArray(2041, 'x'));
    QVERIFY(quick.elapsed() < 300);
    QCOMPARE(tooLong.answer, QStringLiteral("Команда слишком длинная"));
    QCOMPARE(tooLong.errorCode, 1);
    // Leaves time for a stray write to arrive before the emulator's commands are counted again.
    nordekSpin(100);
    QCOMPARE(kkt.commands.size(), before);
    // Every command was written once.
    QCOMPARE(kkt.commands, (QStringList{"<SPLIT/>", "<NOISE/>", "<BAD/>", "<SILENT/>", "<NEXT/>"}));
}

void TstNordekTransport::serialLineOutOfStep()
{
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    Nordek::ComDriver driver(kkt.serialPath(), 115200);
    driver.setAnswerTimeout(400);
    // The time without incoming bytes after which drain() takes the line as quiet.
    driver.setQuietTime(80);
    driver.connectToHost();

    // An answer twice: the first is the command's, the copy is dropped as
    // the next command goes out and marks the line out of step.
    kkt.faults[QStringLiteral("<TWICE/>")] = NordekEmulator::Fault::Silence;
    // The Silence fault keeps the emulator from answering by itself, so the two frames sent here
    // in one write are the only bytes that come back.
    kkt.onCommand = [&kkt](const QString &command) {
        if (command == QStringLiteral("<TWICE/>"))
            kkt.sendSerial(NordekEmulator::frame("<OK A='1'/>") + NordekEmulator::frame("<OK A='1'/>"));
    };
    QCOMPARE(nordekExchange(driver, "<TWICE/>").answer, QStringLiteral("<OK A='1'/>"));
    QVERIFY(!driver.takeOutOfStep());
    // Gives the driver a chance to read the second copy while no command is waiting. It is judged
    // only when "<AFTER/>" is sent.
    nordekSpin(100);
    QCOMPARE(nordekExchange(driver, "<AFTER/>").answer, QStringLiteral("<OK/>"));
    QVERIFY(driver.takeOutOfStep());

    // Noise for no command is dropped too, and is no answer: the line stays
    // in step.
    kkt.sendSerial(QByteArray("\xff noise \x01"));
    // The noise has to arrive before the next command goes out, otherwise it would count as the
    // start of that command's answer.
    nordekSpin(100);
    QCOMPARE(nordekExchange(driver, "<QUIET/>").answer, QStringLiteral("<OK/>"));
    QVERIFY(!driver.takeOutOfStep());

    // A drain waits until nothing has come for the quiet time and says
    // whether anything came meanwhile.
    bool drained = false;
    bool dropped = false;
    QElapsedTimer clock;
    clock.start();
    // This frame lands inside the 80 ms quiet time and starts it anew, so the drain ends at about
    // 50 + 80 = 130 ms. The check below asks for at least 120.
    QTimer::singleShot(50, [&kkt] { kkt.sendSerial(NordekEmulator::frame("<OK LATE='1'/>")); });
    driver.drain([&](bool anything) {
        drained = true;
        dropped = anything;
    });
    QTRY_VERIFY(drained);
    QVERIFY(clock.elapsed() >= 120);
    QVERIFY(dropped);
    // An answer dropped by a drain does not mark the line, because the drain has already told its
    // caller about it.
    QVERIFY(!driver.takeOutOfStep());
    drained = false;
    driver.drain([&](bool anything) {
        drained = true;
        dropped = anything;
    });
    QTRY_VERIFY(drained);
    // The flag still held true from the first drain, so false here shows that the callback set it
    // for a line on which nothing came.
    QVERIFY(!dropped);
    QCOMPARE(nordekExchange(driver, "<LAST/>").answer, QStringLiteral("<OK/>"));
    QCOMPARE(kkt.commands, (QStringList{"<TWICE/>", "<AFTER/>", "<QUIET/>", "<LAST/>"}));
}

// The register answers within the time-out, but the program's thread is
// held up past it (a loaded machine): when the thread runs again, the
// answer and the time-out are both due. The answer that came in time is the
// command's answer.
void TstNordekTransport::serialAnswerInTimeWhileHeldUp()
{
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    kkt.faults[QStringLiteral("<HELD/>")] = NordekEmulator::Fault::Silence;
    Nordek::ComDriver driver(kkt.serialPath(), 115200);
    constexpr int timeoutMs = 300;
    driver.setAnswerTimeout(timeoutMs);
    driver.connectToHost();
    // A first exchange gets the connection and its queued work out of the way, so that the next
    // command is written as soon as the posted events are delivered.
    QCOMPARE(nordekExchange(driver, "<FIRST/>").answer, QStringLiteral("<OK/>"));

    QFuture<NordekAnswer> future = driver.execTask("<HELD/>");
    // The command is written (its time-out running) ...
    QCoreApplication::sendPostedEvents(&driver);
    QVERIFY(!future.isFinished());
    // ... and its answer comes 1 ms later, while this thread is held up
    // until the time-out has passed: both are due at its next turn, the
    // answer first.
    QTimer::singleShot(1, Qt::PreciseTimer, &driver, [&kkt] { kkt.sendSerial(NordekEmulator::frame("<OK HELD='1'/>")); });
    // msleep() is used on purpose where nordekSpin() would not do: it stops the event loop for 400
    // ms, past the 300 ms time-out, so neither timer can be handled on time.
    QThread::msleep(timeoutMs + 100);
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QVERIFY(future.isFinished() && future.resultCount() == 1);
    QCOMPARE(future.result().answer, QStringLiteral("<OK HELD='1'/>"));
    QCOMPARE(future.result().errorCode, 0);
    // The answer was taken as the command's own, so the driver must not also report that the
    // outcome is unknown.
    QVERIFY(!driver.takeUnknownOutcome());
    QCOMPARE(kkt.commands, (QStringList{"<FIRST/>", "<HELD/>"}));
}

void TstNordekTransport::serialPortMissing()
{
    Nordek::ComDriver driver(QStringLiteral("/dev/pts/nordek-no-such-port"), 115200);
    QSignalSpy changes(&driver, &IDriver::kktConnectedChanged);
    driver.connectToHost();
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 2000);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
    // Waits well past the first failure to show that it is reported once and not again for as long
    // as the state stays the same.
    nordekSpin(1200);
    QCOMPARE(changes.count(), 1);
    QVERIFY(!driver.reportedConnected());
    // A driver with neither a path nor a speed counts as null. With a speed alone it does not.
    QVERIFY(Nordek::ComDriver(QString(), 0).isNull());
    QVERIFY(!Nordek::ComDriver(QString(), 115200).isNull());
}

void TstNordekTransport::serialPortGivenBack()
{
    NordekEmulator kkt;
    QVERIFY(kkt.startSerial());
    {
        // The block ends the first driver's life before the second one is made. Open ports are
        // tracked by the shared NativeSerialPort instance, so a port left open there would outlast
        // its driver.
        Nordek::ComDriver first(kkt.serialPath(), 115200);
        first.connectToHost();
        QCOMPARE(nordekExchange(first, "<ONE/>").errorCode, 0);
    }
    // A register rebuilt on the same port (its settings saved again) reads
    // its answers: the driver that went gave the port back.
    QVERIFY(!KktPrintingShared::NativeSerialPort::instance()->isOpen(kkt.serialPath()));
    Nordek::ComDriver second(kkt.serialPath(), 115200);
    second.connectToHost();
    QCOMPARE(nordekExchange(second, "<TWO/>").errorCode, 0);
    QCOMPARE(kkt.commands, (QStringList{"<ONE/>", "<TWO/>"}));
}

void TstNordekTransport::tcpExchanges()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    kkt.answers[QStringLiteral("<X/>")] = QStringLiteral("<ERROR No='12'/>");
    kkt.answers[QStringLiteral("<TWO/>")] = QStringLiteral("<OK><T1048>ООО &quot;Ромашка&quot;</T1048></OK>");
    // The answer comes in two parts, so the driver must hold back the first until answerComplete()
    // finds the closing tag of the root.
    kkt.faults[QStringLiteral("<TWO/>")] = NordekEmulator::Fault::TwoSegments;

    Nordek::TcpDriver driver(QStringLiteral("127.0.0.1"), kkt.port());
    QSignalSpy changes(&driver, &IDriver::kktConnectedChanged);
    driver.connectToHost();
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), true);

    QCOMPARE(nordekExchange(driver, "<X/>").errorCode, 12);
    const NordekAnswer two = nordekExchange(driver, "<TWO/>");
    QCOMPARE(two.errorCode, 0);
    QCOMPARE(two.answer, QStringLiteral("<OK><T1048>ООО &quot;Ромашка&quot;</T1048></OK>"));
    // Every exchange has its own connection, and the socket's closing
    // after an answer is no disconnection.
    QCOMPARE(kkt.connections, 2);
    QVERIFY(driver.reportedConnected());

    // These 1213 bytes travel as pieces of 535, 535 and 143. The emulator must see one command
    // again, without the separators.
    const QByteArray longCommand = "<TEXT>" + QByteArray(1200, 'z') + "</TEXT>";
    QCOMPARE(nordekExchange(driver, longCommand).errorCode, 0);
    QCOMPARE(kkt.commands.last(), QString::fromLatin1(longCommand));
    QCOMPARE(kkt.connections, 3);

    driver.disconnectFromHost();
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
}

void TstNordekTransport::tcpFaults()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    kkt.faults[QStringLiteral("<SILENT/>")] = NordekEmulator::Fault::Silence;
    kkt.faults[QStringLiteral("<HANGUP/>")] = NordekEmulator::Fault::Hangup;
    // Far longer than the driver accepts. It ends as a bad frame instead of being collected
    // without limit, and the exchange after it works as usual.
    kkt.answers[QStringLiteral("<HUGE/>")] = QStringLiteral("<OK A='") + QString(70000, QLatin1Char('a')) + QStringLiteral("'/>");

    Nordek::TcpDriver driver(QStringLiteral("127.0.0.1"), kkt.port());
    driver.setAnswerTimeout(400);

    // connectToHost() was not called: an exchange over TCP opens its own connection.
    const NordekAnswer silent = nordekExchange(driver, "<SILENT/>");
    QCOMPARE(silent.errorCode, 1);
    QCOMPARE(silent.error, QStringLiteral("Истек таймаут"));
    const NordekAnswer hangup = nordekExchange(driver, "<HANGUP/>");
    // A connection closed without an answer is reported with the same texts as a time-out, so a
    // caller can't tell the two apart by them.
    QCOMPARE(hangup.answer, QStringLiteral("Не удалось отправить"));
    QCOMPARE(hangup.error, QStringLiteral("Истек таймаут"));
    const NordekAnswer huge = nordekExchange(driver, "<HUGE/>");
    QCOMPARE(huge.answer, QStringLiteral("Неверный кадр ответа"));
    QCOMPARE(huge.errorCode, 1);
    QCOMPARE(nordekExchange(driver, "<AFTER/>").answer, QStringLiteral("<OK/>"));
    QCOMPARE(kkt.commands, (QStringList{"<SILENT/>", "<HANGUP/>", "<HUGE/>", "<AFTER/>"}));
}

void TstNordekTransport::tcpUnreachable()
{
    Nordek::TcpDriver driver(QStringLiteral("127.0.0.1"), nordekDeadPort());
    QSignalSpy changes(&driver, &IDriver::kktConnectedChanged);
    QElapsedTimer call;
    call.start();
    driver.connectToHost();
    // The attempt does not hold the thread.
    QVERIFY(call.elapsed() < 200);
    // The ticks count turns of the event loop during the attempt. If the refusal comes in under 20
    // ms, the 10 ms timer may not have fired yet, so the check further down allows for zero.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(10);
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 3000);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
    QVERIFY(call.elapsed() < 2600);
    QVERIFY(ticks > 0 || call.elapsed() < 20);

    const NordekAnswer answer = nordekExchange(driver, "<GET VER='?' />");
    QCOMPARE(answer.answer, QStringLiteral("Не удалось отправить"));
    QCOMPARE(answer.errorCode, 1);
}

void TstNordekTransport::tcpListenerGoneAndBack()
{
    NordekEmulator kkt;
    QVERIFY(kkt.listenTcp());
    // Kept because the emulator has to return on the same port after stopTcp(), as the driver's
    // address is fixed when it is built.
    const quint16 port = kkt.port();
    Nordek::TcpDriver driver(QStringLiteral("127.0.0.1"), port);
    QCOMPARE(nordekExchange(driver, "<FIRST/>").errorCode, 0);
    kkt.stopTcp();
    const NordekAnswer lost = nordekExchange(driver, "<SECOND/>");
    QCOMPARE(lost.error, QStringLiteral("Истек таймаут"));
    // Back again: the ended command is not written.
    QVERIFY(kkt.listenTcp(port));
    // Long enough for a repeated attempt to show up. "<SECOND/>" has already been reported as
    // failed, and writing it now would carry out a command its caller has given up.
    nordekSpin(500);
    QCOMPARE(kkt.commands, QStringList{"<FIRST/>"});
    QCOMPARE(nordekExchange(driver, "<THIRD/>").errorCode, 0);
    QCOMPARE(kkt.commands, (QStringList{"<FIRST/>", "<THIRD/>"}));
}

void TstNordekTransport::emptyCommand()
{
    Nordek::TcpDriver driver(QString(), 0);
    QVERIFY(driver.isNull());
    QFuture<NordekAnswer> future = driver.execTask(QByteArray());
    // An empty command ends within the call, with code 0 and an empty answer, even on a null
    // driver. TaskBuilder yields such commands for custom elements without "xml".
    QVERIFY(future.isFinished());
    QCOMPARE(future.result().errorCode, 0);
    QVERIFY(future.result().answer.isEmpty());
    // As with the serial driver, one setting is enough: a port without an address is not null.
    QVERIFY(!Nordek::TcpDriver(QString(), 32040).isNull());
}

QTEST_GUILESS_MAIN(TstNordekTransport)
#include "tst_nordektransport.moc"
