/*
 * Drives NativeSerialPort through a pseudo-terminal pair: the service opens the slave path as its
 * serial port, while the test sends and receives at the other end. The service keeps its state per
 * port name: whether the port is open, its one subscriber and the last chunk read. Data and errors
 * arrive through the event loop, so the tests wait with QTRY macros or farEndReceives() instead of
 * checking at once. A separate data-driven test covers the texts for error codes.
 */
#include <QDeadlineTimer>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "kkt/shared/desktopserialport.h"
#include "kkt/shared/nativeserialport.h"
#include "ptypair.h"

using KktPrintingShared::NativeSerialPort;
using ptytest::PtyPair;

namespace {

// Target for the member-function form of subscribe(). The test destroys one while it is subscribed
// to see that the subscription copes with its end.
class Receiver : public QObject
{
public:
    void onRead(const QByteArray &data) { read += data; }
    void onError(const QString &message) { errors << message; }
    QByteArray read;
    QStringList errors;
};

// What the far end receives while the event loop turns.
QByteArray farEndReceives(const PtyPair &pty, qsizetype size, int timeoutMs = 3000)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (got.size() < size && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        got += pty.receive(10);
    }
    return got;
}

} // namespace

class TstKktSerialPort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openTwiceKeepsFirstSpeed();
    void bytesReachTheOneSubscriber();
    void writeFromPoolThreadArrives();
    void memberFunctionSubscriberAndItsEnd();
    void closeAndUnknownNames();
    void processWideService();
    void portErrorsReachTheSubscriber();
    void errorTexts_data();
    void errorTexts();
};

void TstKktSerialPort::openTwiceKeepsFirstSpeed()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    NativeSerialPort service;
    QVERIFY(!service.isOpen(pty.slavePath()));
    QVERIFY(service.open(pty.slavePath(), 115200));
    QCOMPARE(pty.speed(), speed_t(B115200));
    // A second open of an open port succeeds but changes nothing: the terminal still reports
    // 115200, not 9600.
    QVERIFY(service.open(pty.slavePath(), 9600));
    QCOMPARE(pty.speed(), speed_t(B115200));
    QVERIFY(service.isOpen(pty.slavePath()));
    // A failed open must leave no trace, so the name does not count as open afterwards.
    QVERIFY(!service.open(QStringLiteral("/dev/nonexistent-port"), 9600));
    QVERIFY(!service.isOpen(QStringLiteral("/dev/nonexistent-port")));
}

void TstKktSerialPort::bytesReachTheOneSubscriber()
{
    PtyPair pty;
    NativeSerialPort service;
    const QString port = pty.slavePath();
    QByteArray first;
    QByteArray second;
    // Subscribing is allowed before the port is open, and either callback may be left empty. The
    // second subscribe is refused and does not replace the first, which is why "second" stays
    // empty to the end.
    QVERIFY(service.subscribe(port, [&](const QByteArray &d) { first += d; }, {}));
    QVERIFY(!service.subscribe(port, [&](const QByteArray &d) { second += d; }, {}));
    QVERIFY(service.readLast(port).isEmpty());
    QVERIFY(service.open(port, 9600));

    QVERIFY(pty.send("hello"));
    QTRY_COMPARE(first, QByteArray("hello"));
    QTRY_COMPARE(service.readLast(port), QByteArray("hello"));
    QVERIFY(pty.send("world!"));
    QTRY_COMPARE(first, QByteArray("helloworld!"));
    // The last chunk only, not what came before it.
    QCOMPARE(service.readLast(port), QByteArray("world!"));
    QVERIFY(second.isEmpty());

    // Without a subscriber bytes are only kept as the last data.
    service.unsubscribe(port);
    QVERIFY(pty.send("quiet"));
    // Waiting for readLast() first proves that the service has handled the bytes; only then does
    // an unchanged "first" show that the removed subscriber was not called.
    QTRY_COMPARE(service.readLast(port), QByteArray("quiet"));
    QCOMPARE(first, QByteArray("helloworld!"));
    QVERIFY(service.isOpen(port));
}

void TstKktSerialPort::writeFromPoolThreadArrives()
{
    PtyPair pty;
    NativeSerialPort service;
    const QString port = pty.slavePath();
    QVERIFY(service.open(port, 115200));
    // The lambda holds the service by reference, so the pool call must be finished before the
    // service goes out of scope. QTRY_VERIFY keeps the main loop turning while the pool thread
    // works.
    const QFuture<bool> fromPool = QtConcurrent::run([&service, port] {
        service.write(port, QByteArrayLiteral("ping"));
        return service.isOpen(port);
    });
    QTRY_VERIFY(fromPool.isFinished());
    QVERIFY(fromPool.result());
    QCOMPARE(farEndReceives(pty, 4), QByteArray("ping"));
}

void TstKktSerialPort::memberFunctionSubscriberAndItsEnd()
{
    PtyPair pty;
    NativeSerialPort service;
    const QString port = pty.slavePath();
    auto receiver = std::make_unique<Receiver>();
    // The service gets a plain pointer; the unique_ptr in the test remains the owner. Subscribing
    // the same receiver again is refused like any other second subscriber.
    QVERIFY(service.subscribe(port, receiver.get(), &Receiver::onRead, &Receiver::onError));
    QVERIFY(!service.subscribe(port, receiver.get(), &Receiver::onRead, &Receiver::onError));
    QVERIFY(service.open(port, 9600));
    QVERIFY(pty.send("abc"));
    QTRY_COMPARE(receiver->read, QByteArray("abc"));

    // A destroyed receiver drops what comes; the port goes on reading.
    receiver.reset();
    QVERIFY(pty.send("def"));
    // The last data is updated even without a live receiver, so this shows that the port still
    // reads.
    QTRY_COMPARE(service.readLast(port), QByteArray("def"));
}

void TstKktSerialPort::closeAndUnknownNames()
{
    PtyPair pty;
    NativeSerialPort service;
    const QString port = pty.slavePath();
    // Upper-casing makes a name that was never opened, for example "/DEV/PTS/3" for "/dev/pts/3".
    const QString unknown = port.toUpper();
    QVERIFY(service.open(port, 9600));
    QVERIFY(pty.send("x"));
    QTRY_COMPARE(service.readLast(port), QByteArray("x"));

    // Names that differ in case are other ports.
    QVERIFY(!service.isOpen(unknown));
    // Write, unsubscribe and close on an unknown name do nothing, and the open port keeps its
    // state.
    service.write(unknown, "nothing");
    service.unsubscribe(unknown);
    service.close(unknown);
    QVERIFY(service.readLast(unknown).isEmpty());
    QVERIFY(service.isOpen(port));

    // Closing without a subscriber still closes the port.
    service.close(port);
    QVERIFY(!service.isOpen(port));
    // Closing also forgets the last data: the "x" read earlier is gone.
    QVERIFY(service.readLast(port).isEmpty());
    // And it opens again.
    QVERIFY(service.open(port, 9600));
    QVERIFY(service.isOpen(port));
}

void TstKktSerialPort::processWideService()
{
    NativeSerialPort *service = NativeSerialPort::instance();
    QVERIFY(service);
    QCOMPARE(NativeSerialPort::instance(), service);
    QCOMPARE(service->thread(), QThread::currentThread());
    // A call from a pool thread must return the same object, which lives on the main thread, and
    // not create one for the calling thread.
    const QFuture<NativeSerialPort *> fromPool = QtConcurrent::run([] { return NativeSerialPort::instance(); });
    QTRY_VERIFY(fromPool.isFinished());
    QCOMPARE(fromPool.result(), service);
}

void TstKktSerialPort::portErrorsReachTheSubscriber()
{
    PtyPair pty;
    NativeSerialPort service;
    const QString port = pty.slavePath();
    QStringList errors;
    QVERIFY(service.subscribe(port, {}, [&](const QString &m) { errors << m; }));
    QVERIFY(service.open(port, 9600));
    // One byte through the port first shows that it is reading before the far end goes away.
    QVERIFY(pty.send("a"));
    QTRY_COMPARE(service.readLast(port), QByteArray("a"));
    pty.closeMaster();
    QTRY_VERIFY(!errors.isEmpty());
    // Losing the far end may surface as a resource error or a read error, codes 6 and 5 in the
    // table below, so either text is accepted.
    QVERIFY(errors.contains(QStringLiteral("Ресурс не найден")) || errors.contains(QStringLiteral("Ошибка чтения")));
    // The layer neither closes nor reopens the port.
    QVERIFY(service.isOpen(port));
    service.close(port);
}

void TstKktSerialPort::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Нет ошибок";
    QTest::newRow("1") << 1 << "Устройство не найдено";
    QTest::newRow("2") << 2 << "Нет прав";
    QTest::newRow("3") << 3 << "Ошибка при открытии порта";
    QTest::newRow("4") << 4 << "Ошибка записи";
    QTest::newRow("5") << 5 << "Ошибка чтения";
    QTest::newRow("6") << 6 << "Ресурс не найден";
    QTest::newRow("7") << 7 << "Неподдерживаемая операция";
    QTest::newRow("8") << 8 << "Неизвестная ошибка";
    QTest::newRow("9") << 9 << "Время вышло";
    QTest::newRow("10") << 10 << "Неудалось открыть порт";
    // A code outside the known ones falls back to the text of code 8.
    QTest::newRow("77") << 77 << "Неизвестная ошибка";
}

void TstKktSerialPort::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The cast lets the table pass plain numbers, including 77, for which no named value is
    // needed.
    QCOMPARE(KktPrintingShared::DesktopSerialPort::errorToText(QSerialPort::SerialPortError(code)), text);
}

QTEST_MAIN(TstKktSerialPort)
#include "tst_kktserialport.moc"
