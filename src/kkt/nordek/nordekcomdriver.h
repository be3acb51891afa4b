#pragma once

#include "kkt/nordek/nordekdriver.h"

namespace KktPrintingShared {
class NativeSerialPort;
}

namespace Nordek {

// A Nordek register on a serial port, through the process-wide serial-port
// service. A command goes out as one frame: STX, the payload's length (two
// bytes, low first), the payload (Windows-1251, double quotes sent as
// apostrophes, blanks trimmed, at most 2040 bytes), ETX and the exclusive or
// of all bytes before it. An answer comes framed the same way: noise before
// its STX is dropped, it is complete when its length has arrived, and a
// frame whose ETX or check byte is wrong ends the command with
// {"Неверный кадр ответа", 1, "error"}. What follows an answer in the same
// bytes, and what comes while no command waits, is held until the next
// command and dropped then (the base marks the line out of step).
class ComDriver : public IDriver
{
public:
    static constexpr int maxPayload = 2040;
    static constexpr int connectDelayMs = 1000;

    ComDriver(const QString &portName, int baudRate, QObject *parent = nullptr);
    // Gives the port back (its subscription and the port) when this driver
    // held it.
    ~ComDriver() override;

    // The frame of a command; empty when its payload is longer than 2040
    // bytes.
    static QByteArray makeMessage(const QByteArray &command);

    QString portName() const { return m_portName; }
    int baudRate() const { return m_baudRate; }

    bool isConnected() const override;
    bool isNull() const override;
    void connectToKkt() override;
    void disconnectFromKkt() override;
    void write(const QByteArray &command, int length) override;
    qint64 bytesAvailable() const override;
    qint64 read(char *buffer, qint64 maxSize) override;
    QByteArray readAll() override;
    int askTimeout() const override { return connectDelayMs; }

protected:
    void abandonExchange() override;
    QByteArray takeUnread() override;
    void readWaiting() override;

private:
    void _readyRead(const QByteArray &bytes);
    void _errorOccurred(const QString &text);
    // Takes complete frames out of the received bytes.
    void takeFrames();

    QString m_portName;
    int m_baudRate = 0;
    KktPrintingShared::NativeSerialPort *serialPort = nullptr;
    // Received bytes not yet framed.
    QByteArray buffer;
    // The payload of the answer waiting to be read.
    QByteArray m_answer;
    bool m_subscribed = false;
};

} // namespace Nordek
