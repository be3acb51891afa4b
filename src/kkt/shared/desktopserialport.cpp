/*
 * Keeps a map of open serial ports by name and brings work on them to the thread this object lives
 * on. The public calls that touch a port go through runHere, which runs the matching internal
 * method directly or blocks until the owning thread has run it; the port map therefore needs no
 * lock. Received bytes take the other way: a port's readyRead stores them as the last data and
 * then signals them. That last data is the one thing read straight from other threads, under the
 * mutex.
 */
#include "kkt/shared/desktopserialport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSerialPortInfo>
#include <QThread>

#include "shared/handoff.h"

namespace KktPrintingShared {

DesktopSerialPort::DesktopSerialPort(QObject *parent)
    : ISerialPort(parent)
{
}

DesktopSerialPort::~DesktopSerialPort() = default;

template<typename Work>
void DesktopSerialPort::runHere(Work &&work) const
{
    // On the owning thread the work must run directly: a blocking queued call to one's own thread
    // would wait for itself forever.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The call is handed over with what this thread wrote (the arguments),
    // and back with what it wrote (the result), for the thread sanitizer
    // too, which cannot see into Qt's own wait.
    invokeHanded(const_cast<DesktopSerialPort *>(this), [&work] { work(); }, Qt::BlockingQueuedConnection);
    handOffTaken();
}

QStringList DesktopSerialPort::availablePorts() const
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names << info.portName();
    return names;
}

bool DesktopSerialPort::open(const QString &name, int baudRate)
{
    bool opened = false;
    // Capturing locals by reference is sound because runHere doesn't return before the work is
    // done.
    runHere([this, &opened, &name, baudRate] { opened = openInternal(name, baudRate); });
    return opened;
}

void DesktopSerialPort::close(const QString &name)
{
    runHere([this, &name] { closeInternal(name); });
}

bool DesktopSerialPort::isOpen(const QString &name) const
{
    bool open = false;
    runHere([this, &open, &name] { open = isOpenInternal(name); });
    return open;
}

void DesktopSerialPort::write(const QString &name, const QByteArray &data)
{
    runHere([this, &name, &data] { writeInternal(name, data); });
}

void DesktopSerialPort::readWaiting(const QString &name)
{
    runHere([this, &name] {
        // A zero wait picks up pending input and emits readyRead from inside the call, so the
        // handler connected in openInternal runs before this returns.
        if (QSerialPort *port = m_ports.value(name); port && port->isOpen())
            port->waitForReadyRead(0);
    });
}

QByteArray DesktopSerialPort::readLast(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return m_lastData.value(name);
}

bool DesktopSerialPort::openInternal(const QString &name, int baudRate)
{
    // A name already in the map keeps its settings: opening at 9600 and then at 115200 returns
    // true and stays at 9600.
    if (m_ports.contains(name))
        return true;

    auto *port = new QSerialPort(this);
    port->setPortName(name);
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    // The signals are connected only after a successful open, so a failed one is reported by the
    // return value alone, with no error signal.
    if (!port->open(QIODevice::ReadWrite)) {
        delete port;
        return false;
    }

    connect(port, &QSerialPort::readyRead, this, [this, port, name] {
        const QByteArray bytes = port->readAll();
        {
            // The lock ends before the signal is emitted, so a directly connected receiver can
            // call readLast without deadlocking. Each read replaces the previous bytes, it doesn't
            // add to them.
            QMutexLocker lock(&m_mutex);
            m_lastData.insert(name, bytes);
        }
        emit newReadData(name, bytes);
    });
    connect(port, &QSerialPort::errorOccurred, this,
            [this, name](QSerialPort::SerialPortError code) { emit error(name, errorToText(code)); });

    m_ports.insert(name, port);
    return true;
}

void DesktopSerialPort::closeInternal(const QString &name)
{
    QSerialPort *port = m_ports.value(name);
    if (!port)
        return;
    {
        // Forgetting the last data keeps a later opening of the same name from showing bytes of
        // the earlier session.
        QMutexLocker lock(&m_mutex);
        m_lastData.remove(name);
    }
    port->close();
    port->disconnect();
    m_ports.remove(name);
    delete port;
}

void DesktopSerialPort::writeInternal(const QString &name, const QByteArray &data)
{
    if (QSerialPort *port = m_ports.value(name))
        port->write(data);
}

bool DesktopSerialPort::isOpenInternal(const QString &name) const
{
    const QSerialPort *port = m_ports.value(name);
    return port && port->isOpen();
}

QString DesktopSerialPort::errorToText(QSerialPort::SerialPortError error)
{
    // The lambda names the translation context explicitly, as a static lookup outside the tr() of
    // QObject.
    const auto tr = [](const char *text) { return QCoreApplication::translate("KktPrintingShared::DesktopSerialPort", text); };
    switch (error) {
    case QSerialPort::NoError: return tr("Нет ошибок");
    case QSerialPort::DeviceNotFoundError: return tr("Устройство не найдено");
    case QSerialPort::PermissionError: return tr("Нет прав");
    case QSerialPort::OpenError: return tr("Ошибка при открытии порта");
    case QSerialPort::WriteError: return tr("Ошибка записи");
    case QSerialPort::ReadError: return tr("Ошибка чтения");
    case QSerialPort::ResourceError: return tr("Ресурс не найден");
    case QSerialPort::UnsupportedOperationError: return tr("Неподдерживаемая операция");
    case QSerialPort::TimeoutError: return tr("Время вышло");
    case QSerialPort::NotOpenError: return tr("Неудалось открыть порт");
    default: return tr("Неизвестная ошибка");
    }
}

} // namespace KktPrintingShared
