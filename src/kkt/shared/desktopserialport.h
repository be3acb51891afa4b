#pragma once

#include <QMap>
#include <QMutex>
#include <QSerialPort>

#include "kkt/shared/iserialport.h"

namespace KktPrintingShared {

// Serial ports over QSerialPort (8 data bits, no parity, one stop bit, no
// flow control). The ports live on this object's thread: open, close, isOpen
// and write called from another thread wait until that thread has run them,
// so that thread must run an event loop and never wait for a caller. Reads
// and errors are signalled there.
class DesktopSerialPort : public ISerialPort
{
    Q_OBJECT
public:
    explicit DesktopSerialPort(QObject *parent = nullptr);
    ~DesktopSerialPort() override;

    QStringList availablePorts() const override;
    // True when the port is open, by this call or an earlier one (whose
    // settings stay).
    bool open(const QString &name, int baudRate) override;
    void close(const QString &name) override;
    bool isOpen(const QString &name) const override;
    // Hands the bytes to the port; they leave when this object's thread
    // turns its event loop. A port that is not open ignores them.
    void write(const QString &name, const QByteArray &data) override;
    QByteArray readLast(const QString &name) const override;
    // Takes what the port has received by now, without waiting for the
    // event loop: its bytes go to the readers (newReadData) before this
    // returns.
    void readWaiting(const QString &name);

    static QString errorToText(QSerialPort::SerialPortError error);

private:
    bool openInternal(const QString &name, int baudRate);
    void closeInternal(const QString &name);
    void writeInternal(const QString &name, const QByteArray &data);
    bool isOpenInternal(const QString &name) const;
    // Runs `work` on this object's thread, waiting for it from another one.
    template<typename Work>
    void runHere(Work &&work) const;

    // Guards the last data only.
    mutable QMutex m_mutex;
    QMap<QString, QByteArray> m_lastData;
    QMap<QString, QSerialPort *> m_ports;
};

} // namespace KktPrintingShared
