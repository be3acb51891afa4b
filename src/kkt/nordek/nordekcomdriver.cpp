/*
 * Carries Nordek commands over a serial port. write() wraps a command in a frame and hands it to
 * the shared port object; incoming bytes collect in "buffer" until takeFrames() can cut out a
 * whole frame, whose payload goes to m_answer and is announced by readyRead(). Bytes count as an
 * answer only while a command is both pending and written.
 */
#include "kkt/nordek/nordekcomdriver.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstring>

#include "kkt/shared/nativeserialport.h"

namespace {

constexpr char nordekStx = 0x02;
constexpr char nordekEtx = 0x03;

QByteArray nordekToCp1251(const QByteArray &utf8)
{
    QByteArray out = Nordek::IDriver::toWindows1251(QString::fromUtf8(utf8));
    out.replace('"', '\'');
    return out;
}

} // namespace

namespace Nordek {

ComDriver::ComDriver(const QString &portName, int baudRate, QObject *parent)
    : IDriver(parent)
    , m_portName(portName)
    , m_baudRate(baudRate)
    , serialPort(KktPrintingShared::NativeSerialPort::instance())
{
}

// A driver that never became the port's reader leaves the port alone.
ComDriver::~ComDriver()
{
    if (m_subscribed)
        serialPort->close(m_portName);
}

// Frame layout: start byte, payload length as two bytes with the low one first, payload, end byte,
// XOR of everything before it. For the payload "A" that is 02 01 00 41 03 41. The length is
// measured after conversion and trimming, so a Cyrillic letter counts as one byte. An empty result
// means that the payload is too long.
QByteArray ComDriver::makeMessage(const QByteArray &command)
{
    const QByteArray payload = nordekToCp1251(command).trimmed();
    const qsizetype n = payload.size();
    if (n > maxPayload)
        return QByteArray();
    QByteArray frame;
    frame.reserve(n + 5);
    frame.append(nordekStx);
    frame.append(char(n & 0xFF));
    frame.append(char((n >> 8) & 0xFF));
    frame.append(payload);
    frame.append(nordekEtx);
    char check = 0;
    for (const char c : std::as_const(frame))
        check ^= c;
    frame.append(check);
    return frame;
}

bool ComDriver::isConnected() const
{
    return serialPort->isOpen(m_portName);
}

bool ComDriver::isNull() const
{
    return m_portName.isEmpty() && m_baudRate == 0;
}

void ComDriver::connectToKkt()
{
    if (!isConnected()) {
        if (!serialPort->open(m_portName, m_baudRate)) {
            // A port that does not open is no connection.
            qCritical() << "void Nordek::ComDriver::connectToKkt()" << m_portName << "open failed";
            // Deferred to the event loop, so the signal arrives after this call has returned.
            QTimer::singleShot(0, this, [this] { emit timoutConnect(); });
            return;
        }
    }
    // Keeps a repeated connect from subscribing a second time.
    if (!m_subscribed) {
        m_subscribed = serialPort->subscribe(m_portName, this, &ComDriver::_readyRead, &ComDriver::_errorOccurred);
        if (!m_subscribed)
            qCritical() << "void Nordek::ComDriver::connectToKkt()" << m_portName << "has another reader";
    }
    QTimer::singleShot(askTimeout(), this, [this] {
        if (isConnected())
            emit connected();
        else
            emit timoutConnect();
    });
}

void ComDriver::disconnectFromKkt()
{
    emit disconnected();
}

void ComDriver::write(const QByteArray &command, int length)
{
    const QByteArray frame = makeMessage(command);
    if (frame.isEmpty()) {
        endCurrent(transportError(QCoreApplication::translate("Nordek::ComDriver", "Команда слишком длинная")));
        return;
    }
    // A negative length, or one that reaches the frame's size, sends the whole frame; a smaller
    // one sends its beginning.
    const QByteArray bytes = (length < 0 || length >= frame.size()) ? frame : frame.left(length);
    // Set before the bytes go out, otherwise an answer arriving at once would be put aside as
    // stale.
    commandWritten = true;
    serialPort->write(m_portName, bytes);
}

qint64 ComDriver::bytesAvailable() const
{
    return m_answer.size();
}

qint64 ComDriver::read(char *destination, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(m_answer.size(), qMax<qint64>(0, maxSize));
    if (count > 0) {
        std::memcpy(destination, m_answer.constData(), size_t(count));
        m_answer.remove(0, count);
    }
    return count;
}

QByteArray ComDriver::readAll()
{
    return std::exchange(m_answer, QByteArray());
}

// Drops a half-received frame as well, so that it cannot be joined to the next answer.
void ComDriver::abandonExchange()
{
    buffer.clear();
    m_answer.clear();
}

void ComDriver::_readyRead(const QByteArray &bytes)
{
    noteBytes();
    // Bytes for no waiting command (a late answer, a copy of one) are held
    // until the next command is written, which drops them.
    if (!commandPending() || !commandWritten) {
        keepStale(bytes);
        return;
    }
    buffer.append(bytes);
    takeFrames();
}

void ComDriver::readWaiting()
{
    if (m_subscribed)
        serialPort->readWaiting(m_portName);
}

QByteArray ComDriver::takeUnread()
{
    return std::exchange(buffer, QByteArray()) + std::exchange(m_answer, QByteArray());
}

void ComDriver::takeFrames()
{
    // Asked again after each frame, since a slot on readyRead() may finish the command.
    while (commandPending()) {
        const qsizetype stx = buffer.indexOf(nordekStx);
        if (stx < 0) {
            buffer.clear();
            return;
        }
        buffer.remove(0, stx);
        if (buffer.size() < 3)
            return;
        // The casts stop bytes above 0x7F from turning negative. Length bytes 2C 01 give 300, so
        // the loop waits for 305 bytes.
        const int n = quint8(buffer.at(1)) | (quint8(buffer.at(2)) << 8);
        if (buffer.size() < n + 5)
            return;
        const QByteArray frame = buffer.left(n + 5);
        // Removed before the check and the signal, so neither a bad frame nor a nested call meets
        // it again.
        buffer.remove(0, n + 5);
        char check = 0;
        for (qsizetype i = 0; i < n + 4; ++i)
            check ^= frame.at(i);
        if (frame.at(3 + n) != nordekEtx || frame.at(4 + n) != check) {
            endCurrent(transportError(QCoreApplication::translate("Nordek::ComDriver", "Неверный кадр ответа")));
            return;
        }
        m_answer = frame.mid(3, n);
        emit readyRead();
    }
}

void ComDriver::_errorOccurred(const QString &text)
{
    qCritical() << "void Nordek::ComDriver::_errorOccurred(const QString&)" << text << "error";
}

} // namespace Nordek
